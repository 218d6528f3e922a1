/*
 * Gives the toolkit its clock, clipboard, folder and address opening, and saved dialog settings on
 * top of POSIX, SDL and KeyValues. Clipboard text is kept as UTF-16 with LF line ends, turned to
 * UTF-8 for SDL and given CR LF line ends on the way out, so both setters meet in WriteClipboard
 * and both getters in ReadClipboard. Opened targets leave child processes whose pids wait in
 * m_Children until ReapChildren collects them. Settings load on the first request for a dialog's
 * data, so the file system must be set before that.
 */
#include "tesksystem.h"

#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "corelib/utf8.h"
#include "kelm0/dbg.h"
#include "morvane/morvane.h"
#include "trovash/ifilesystem.h"

#include <SDL.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace tesk2 {

namespace {

// The clock starts here, so a stored time of 0 never looks recent.
constexpr int64_t kClockBase = 10000000;
constexpr const char* kUserConfigFile = "cfg/tesk_userconfig.txt";
constexpr const char* kUserConfigPathID = "DEFAULT_WRITE_PATH";

// CLOCK_MONOTONIC does not jump when the system's date is changed, so differences between two
// readings stay usable.
int64_t MonotonicMillis()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::u16string Utf8ToUtf16(const char* pszText)
{
    // One UTF-8 byte never yields more than one UTF-16 unit, so a unit per byte plus the
    // terminator is enough. A two-byte "é" gets room for 3 units and is then cut to 1.
    const size_t nBytes = (strlen(pszText) + 1) * 2;
    std::u16string out(nBytes / 2, u'\0');
    K_UTF8ToUnicode(pszText, &out[0], static_cast<int>(nBytes));
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
    return out;
}

std::string Utf16ToUtf8(const std::u16string& text)
{
    // A UTF-16 unit needs at most 3 bytes; a surrogate pair needs 4 and has 6 reserved.
    std::string out(text.size() * 3 + 1, '\0');
    K_UnicodeToUTF8(text.c_str(), &out[0], static_cast<int>(out.size()));
    out.resize(strlen(out.c_str()));
    return out;
}

// Drops a CR only when an LF follows directly; a lone CR stays.
std::u16string WithoutCR(const std::u16string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n'))
            out += text[i];
    return out;
}

std::u16string WithCRLF(const std::u16string& text)
{
    std::u16string out;
    for (char16_t ch : text) {
        if (ch == u'\n')
            out += u'\r';
        out += ch;
    }
    return out;
}

// SDL's clipboard belongs to its video subsystem, so it is used only once that has been
// initialised.
bool SystemClipboardUsable()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

} // namespace

int64_t CTeskSystem::GetTime64()
{
    // Negative means not pinned, so the clock can be pinned at 0 too.
    if (m_nPinnedClock >= 0)
        return m_nPinnedClock;
    // The first unpinned call sets the start; 1500 ms later the result is 10001500. Real time runs
    // on while the clock is pinned and shows again after ReleaseClock.
    static const int64_t s_nStart = MonotonicMillis();
    return kClockBase + (MonotonicMillis() - s_nStart);
}

// ---- Shell open ----

bool IsOpenableTarget(const char* pszTarget, std::string* pOut)
{
    if (!pszTarget || !pszTarget[0])
        return false;
    if (K_CompareNoCaseN(pszTarget, "http://", 7) == 0 ||
        K_CompareNoCaseN(pszTarget, "https://", 8) == 0) {
        const size_t nSchemeLength = pszTarget[4] == ':' ? 7 : 8;
        if (!pszTarget[nSchemeLength])
            return false;
        // The unsigned cast keeps bytes from 0x80 up, which may be negative as char, from counting
        // as below a space.
        for (const char* p = pszTarget; *p; ++p)
            if (static_cast<unsigned char>(*p) <= ' ' || *p == 0x7F)
                return false;
        if (pOut)
            *pOut = pszTarget;
        return true;
    }
    // A folder goes as its absolute path, so it can never be read as an option.
    char resolved[PATH_MAX];
    struct stat st;
    // realpath fails for a path that does not exist and follows links, so stat judges the final
    // destination; a plain file is refused.
    if (!realpath(pszTarget, resolved) || stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (pOut)
        *pOut = resolved;
    return true;
}

bool CTeskSystem::ShellOpen(const char* pszVerb, const char* pszTarget)
{
    std::string target;
    if (!pszVerb || K_CompareNoCase(pszVerb, "open") != 0 ||
        !IsOpenableTarget(pszTarget, &target)) {
        DevWarning("ShellOpen: refused \"%s\"\n", pszTarget ? pszTarget : "");
        return false;
    }
    char szProgram[] = "xdg-open";
    // The target is a single argument with no shell in between, so spaces in a folder name need no
    // quoting.
    char* argv[] = {szProgram, &target[0], nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        DevWarning("ShellOpen: xdg-open could not be started\n");
        return false;
    }
    // Success means only that the opener started. Its pid is kept because a finished child stays a
    // zombie until it is waited for.
    m_Children.push_back(pid);
    return true;
}

void CTeskSystem::ReapChildren()
{
    for (size_t i = 0; i < m_Children.size();) {
        int nStatus;
        // With WNOHANG, 0 means still running. A pid (finished) or -1 (nothing to wait for) both
        // drop the entry, and i stays put because the next pid moves into its place.
        if (waitpid(m_Children[i], &nStatus, WNOHANG) != 0) {
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        ++i;
    }
}

// ---- Clipboard ----

std::u16string CTeskSystem::ReadClipboard()
{
    // Falls back to the in-process copy when SDL is switched off, not ready or holds no text.
    if (m_bUseSystemClipboard && SystemClipboardUsable() && SDL_HasClipboardText()) {
        if (char* pszText = SDL_GetClipboardText()) {
            std::u16string text = Utf8ToUtf16(pszText);
            SDL_free(pszText);
            return WithCRLF(text);
        }
    }
    return WithCRLF(m_Clipboard);
}

void CTeskSystem::WriteClipboard(const std::u16string& text)
{
    // The in-process copy is written in either case, so copy and paste work without a display.
    m_Clipboard = WithoutCR(text);
    if (m_bUseSystemClipboard && SystemClipboardUsable())
        SDL_SetClipboardText(Utf16ToUtf8(m_Clipboard).c_str());
}

void CTeskSystem::SetClipboardText(const char* pszText, int nTextBytes)
{
    if (!pszText || nTextBytes <= 0) {
        WriteClipboard(std::u16string());
        return;
    }
    // Stops at the byte count or the first zero, whichever comes first, so the input need not be
    // terminated.
    const std::string text(pszText, strnlen(pszText, nTextBytes));
    WriteClipboard(Utf8ToUtf16(text.c_str()));
}

void CTeskSystem::SetClipboardTextWide(const kchar* pwszText, int nTextChars)
{
    std::u16string text;
    for (int i = 0; pwszText && i < nTextChars && pwszText[i]; ++i)
        text += pwszText[i];
    WriteClipboard(text);
}

int CTeskSystem::GetClipboardTextCount()
{
    const std::u16string text = ReadClipboard();
    // Counts UTF-16 units with the CRs added and the terminator: "a\nb" gives 5, empty text 0.
    return text.empty() ? 0 : static_cast<int>(text.size()) + 1;
}

int CTeskSystem::GetClipboardText(int nOffset, kchar* pwszBuffer, int nBufferBytes)
{
    // The size is in bytes: 10 bytes hold 5 units, that is 4 of text and the terminator, which the
    // returned count leaves out. A negative offset reads from the start.
    const int nUnits = nBufferBytes / 2;
    if (!pwszBuffer || nUnits <= 0)
        return 0;
    const std::u16string text = ReadClipboard();
    int nCopied = 0;
    for (size_t i = nOffset > 0 ? nOffset : 0; i < text.size() && nCopied < nUnits - 1; ++i)
        pwszBuffer[nCopied++] = text[i];
    // Never end on the first half of a surrogate pair.
    if (nCopied > 0 && K_IsHighSurrogate(pwszBuffer[nCopied - 1]) &&
        nCopied < static_cast<int>(text.size()) - (nOffset > 0 ? nOffset : 0))
        --nCopied;
    pwszBuffer[nCopied] = 0;
    return nCopied;
}

// ---- User configuration ----

void CTeskSystem::LoadUserConfig()
{
    if (m_bUserConfigLoaded)
        return;
    // Set before reading, so the file is tried once and later calls keep the changes made in
    // memory.
    m_bUserConfigLoaded = true;
    m_pUserConfig.Reset(new KeyValues("UserConfig"));
    if (m_pFileSystem && m_pFileSystem->FileExists(kUserConfigFile, kUserConfigPathID))
        m_pUserConfig->LoadFile(m_pFileSystem, kUserConfigFile, kUserConfigPathID);
}

KeyValues* CTeskSystem::GetUserConfigData(const char* pszDialogName, int nDialogID)
{
    if (!pszDialogName || !pszDialogName[0])
        return nullptr;
    LoadUserConfig();
    char szName[256];
    // "Options" with ID 3 uses the key "Options_3"; ID 0 uses the bare name.
    if (nDialogID)
        snprintf(szName, sizeof(szName), "%s_%d", pszDialogName, nDialogID);
    else
        snprintf(szName, sizeof(szName), "%s", pszDialogName);
    // A missing entry is created, and the tree in m_pUserConfig keeps ownership of what is
    // returned.
    KeyValues* pData = m_pUserConfig->FindChild(szName);
    return pData ? pData : m_pUserConfig->NewChild(szName);
}

bool CTeskSystem::SaveUserConfigFile()
{
    if (!m_pUserConfig || !m_pFileSystem)
        return false;
    m_pFileSystem->CreateFolderPath("cfg", kUserConfigPathID);
    return m_pUserConfig->SaveToFile(m_pFileSystem, kUserConfigFile, kUserConfigPathID);
}

void CTeskSystem::Shutdown()
{
    // An empty or never loaded configuration is not written, so the file on disk is left as it is.
    if (m_pUserConfig && m_pUserConfig->FirstChild())
        SaveUserConfigFile();
    ReapChildren();
}

int CTeskSystem::GetAvailableDrives(char* pszBuffer, int nBufferBytes)
{
    if (!pszBuffer || nBufferBytes < 4)
        return 0;
    // Clears all four bytes, hence the minimum size, so the single entry "/" is followed by an
    // empty string that ends the list.
    memset(pszBuffer, 0, 4);
    pszBuffer[0] = '/';
    return 1;
}

} // namespace tesk2
