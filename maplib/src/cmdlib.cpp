// Command-line tool functions. Console colours are ANSI escape sequences on a terminal.
#include "maplib/cmdlib.h"

#include "corelib/strtools.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

// Gives command-line tools file loading, base-path lookup, path resolution, formatted file output,
// coloured console output and two logging listeners. File access goes through one shared interface
// pointer; while it is null, opens fail and formatted writes return 0. Reads try the registered
// base paths when the name starts with one of them, so base paths have to be added before files
// are loaded. The console listener sets a colour, prints, then puts back the colour it was handed,
// while the file listener writes through the same formatted output as other callers.
IFileAccess* g_pCmdLibFileAccess = nullptr;

namespace {
char g_szBasePaths[CMDLIB_MAX_BASE_PATHS][CMDLIB_MAX_PATH];
int g_nBasePaths = 0;
char g_szBasePathPrefix[CMDLIB_MAX_PATH] = "";
// Shared by all calls that resolve a path: a returned pointer shows the newest result, so copy the
// text before resolving another.
char g_szResolvedPath[1024];

// Bit 2 is red, bit 1 green, bit 0 blue; bit 3 (8) adds intensity.
constexpr uint16_t kDefaultColor = 4 | 2 | 1; // white
uint16_t g_nCurrentColor = kDefaultColor;
bool g_bQuiet = false;
bool g_bPauseAtExit = false;

void FormatError(char* pszError, int nErrorSize, const char* pszFormat, const char* pszArg)
{
    if (pszError && nErrorSize > 0)
        snprintf(pszError, static_cast<size_t>(nErrorSize), pszFormat, pszArg);
}

// A name under a base path is retried under each base in the order added, not starting with the
// one it matched. With bases /a/ and /b/, the name /b/maps/x.txt leaves maps/x.txt, so
// /a/maps/x.txt is tried before /b/maps/x.txt.
FileHandle_t TryOpenForRead(const char* pszFileName)
{
    if (!g_pCmdLibFileAccess || !pszFileName)
        return FILESYSTEM_INVALID_HANDLE;
    int nBaseLength = 0;
    if (!CmdLib_MatchBasePath(pszFileName, &nBaseLength))
        return g_pCmdLibFileAccess->Open(pszFileName, "rb", nullptr);
    const char* pszRest = pszFileName + nBaseLength;
    for (int i = 0; i < g_nBasePaths; ++i) {
        const std::string path = std::string(g_szBasePaths[i]) + pszRest;
        FileHandle_t hFile = g_pCmdLibFileAccess->Open(path.c_str(), "rb", nullptr);
        if (hFile)
            return hFile;
    }
    return FILESYSTEM_INVALID_HANDLE;
}

void PauseAtExit()
{
    if (!g_bPauseAtExit)
        return;
    Warning("\nPress any key to quit.\n");
    termios saved;
    bool bTerminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (bTerminal) {
        // Without ICANON a single key ends the wait, with no Enter needed; without ECHO that key
        // is not shown. The saved copy stays untouched because terminal settings outlive the
        // process and must be put back.
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    getchar();
    if (bTerminal)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}
} // namespace

// Returns the size, or -1 with *ppBuffer null and a message in pszError. On success the caller
// owns the buffer and frees it with delete[].
int CmdLib_TryLoadFile(const char* pszFileName, uint8_t** ppBuffer, char* pszError, int nErrorSize)
{
    *ppBuffer = nullptr;
    FileHandle_t hFile = TryOpenForRead(pszFileName);
    if (!hFile) {
        FormatError(pszError, nErrorSize, "Error opening %s", pszFileName ? pszFileName : "");
        return -1;
    }
    const int64_t nSize = g_pCmdLibFileAccess->Size(hFile);
    // INT_MAX itself is refused too, which keeps the size within the int result and leaves room
    // for the extra byte.
    if (nSize < 0 || nSize >= INT_MAX) {
        g_pCmdLibFileAccess->Close(hFile);
        FormatError(pszError, nErrorSize, "%s", "File read failure");
        return -1;
    }
    // The extra byte holds a terminating zero not counted in the result, so text can be used as a
    // C string; an empty file yields a one-byte buffer and 0.
    auto* pBuffer = new (std::nothrow) uint8_t[static_cast<size_t>(nSize) + 1];
    if (!pBuffer) {
        g_pCmdLibFileAccess->Close(hFile);
        FormatError(pszError, nErrorSize, "%s", "File read failure");
        return -1;
    }
    const int nRead = g_pCmdLibFileAccess->Read(pBuffer, static_cast<int>(nSize), hFile);
    g_pCmdLibFileAccess->Close(hFile);
    if (nRead != nSize) {
        delete[] pBuffer;
        FormatError(pszError, nErrorSize, "%s", "File read failure");
        return -1;
    }
    pBuffer[nSize] = 0;
    *ppBuffer = pBuffer;
    return static_cast<int>(nSize);
}

int CmdLib_LoadFile(const char* pszFileName, uint8_t** ppBuffer)
{
    char szError[1200];
    int nSize = CmdLib_TryLoadFile(pszFileName, ppBuffer, szError, sizeof(szError));
    if (nSize < 0)
        Error("%s", szError);
    return nSize;
}

FileHandle_t CmdLib_OpenForRead(const char* pszFileName)
{
    FileHandle_t hFile = TryOpenForRead(pszFileName);
    if (!hFile) {
        int nLength = 0;
        if (CmdLib_MatchBasePath(pszFileName, &nLength))
            Error("Error opening %s\n", pszFileName);
        Error("Error opening %s", pszFileName ? pszFileName : "");
    }
    return hFile;
}

bool CmdLib_MatchBasePath(const char* pszPath, int* pnLength)
{
    if (!pszPath)
        return false;
    // Both separators compare alike, letters without regard to case.
    auto Fold = [](char c) { return c == '/' ? '\\' : K_ToLowerASCII(c); };
    for (int i = 0; i < g_nBasePaths; ++i) {
        const char* pszBase = g_szBasePaths[i];
        size_t n = 0;
        while (pszBase[n] && pszPath[n] && Fold(pszBase[n]) == Fold(pszPath[n]))
            ++n;
        // The whole base must be consumed, and n > 0 keeps an empty base from matching every path.
        if (n > 0 && pszBase[n] == '\0') {
            if (pnLength)
                *pnLength = static_cast<int>(n);
            return true;
        }
    }
    return false;
}

bool CmdLib_AddBasePath(const char* pszBasePath)
{
    if (!pszBasePath || g_nBasePaths >= CMDLIB_MAX_BASE_PATHS)
        return false;
    snprintf(g_szBasePaths[g_nBasePaths++], CMDLIB_MAX_PATH, "%s", pszBasePath);
    return true;
}

void CmdLib_ClearBasePaths()
{
    g_nBasePaths = 0;
}

void CmdLib_SetBasePathPrefix(const char* pszPrefix)
{
    snprintf(g_szBasePathPrefix, sizeof(g_szBasePathPrefix), "%s", pszPrefix ? pszPrefix : "");
}

// Rooted paths and those with a colon second are copied as they are; others get the prefix glued
// on with no separator added, so the prefix must bring its own. Prefix /src/ and maps/a.txt give
// /src/maps/a.txt.
const char* CmdLib_ResolveRelativePath(const char* pszPath)
{
    if (!pszPath)
        pszPath = "";
    if (pszPath[0] == '/' || pszPath[0] == '\\' || (pszPath[0] && pszPath[1] == ':'))
        snprintf(g_szResolvedPath, sizeof(g_szResolvedPath), "%s", pszPath);
    else
        snprintf(g_szResolvedPath, sizeof(g_szResolvedPath), "%s%s", g_szBasePathPrefix, pszPath);
    return g_szResolvedPath;
}

char* CmdLib_DupString(const char* pszText)
{
    if (!pszText)
        pszText = "";
    const size_t nLength = strlen(pszText);
    char* pszCopy = new char[nLength + 1];
    memcpy(pszCopy, pszText, nLength + 1);
    return pszCopy;
}

int CmdLib_FPrintf(FileHandle_t hFile, const char* pszFormat, ...)
{
    // Kept between calls, so space grown for one long text is reused.
    static std::vector<char> s_Buffer(1024);
    for (;;) {
        // vsnprintf consumes the argument list, so each retry has to start it afresh.
        va_list args;
        va_start(args, pszFormat);
        int nLength = vsnprintf(s_Buffer.data(), s_Buffer.size(), pszFormat, args);
        va_end(args);
        if (nLength < 0)
            return 0;
        // Strictly less, because the terminator needs a byte: 1024 characters do not fit in 1024
        // bytes, and the buffer doubles to 2048.
        if (static_cast<size_t>(nLength) < s_Buffer.size())
            return g_pCmdLibFileAccess ? g_pCmdLibFileAccess->Write(s_Buffer.data(), nLength, hFile)
                                       : 0;
        if (s_Buffer.size() > static_cast<size_t>(INT_MAX) / 2)
            Error("CmdLib_FPrintf: can't allocate space for text.");
        s_Buffer.resize(s_Buffer.size() * 2);
    }
}

uint16_t CmdLib_SetConsoleColor(bool bRed, bool bGreen, bool bBlue, bool bIntensity)
{
    const uint16_t nPrevious = g_nCurrentColor;
    uint16_t nColor = static_cast<uint16_t>((bRed ? 4 : 0) | (bGreen ? 2 : 0) | (bBlue ? 1 : 0) |
                                            (bIntensity ? 8 : 0));
    CmdLib_RestoreConsoleColor(nColor);
    return nPrevious;
}

void CmdLib_RestoreConsoleColor(uint16_t nColor)
{
    // Recorded even when output is redirected, so the previous colour handed to callers stays
    // correct.
    g_nCurrentColor = nColor;
    if (!isatty(STDOUT_FILENO))
        return;
    if (nColor == kDefaultColor) {
        fputs("\033[0m", stdout);
        return;
    }
    // ANSI colour numbers put red in bit 0 and blue in bit 2.
    const int nAnsi = ((nColor & 4) ? 1 : 0) | ((nColor & 2) ? 2 : 0) | ((nColor & 1) ? 4 : 0);
    // Bright yellow is 4|2|8 = 14, which maps to 1|2 = 3 and prints as 1;33.
    fprintf(stdout, "\033[%d;%dm", (nColor & 8) ? 1 : 0, 30 + nAnsi);
}

void CmdLib_SetQuiet(bool bQuiet)
{
    g_bQuiet = bQuiet;
}

void CmdLib_SetPauseAtExit(bool bPause)
{
    // The handler is registered once, however often this is called; it reads the flag at exit, so
    // a later false still cancels the pause.
    static bool s_bRegistered = false;
    g_bPauseAtExit = bPause;
    if (bPause && !s_bRegistered) {
        s_bRegistered = true;
        atexit(PauseAtExit);
    }
}

void CCmdLibStandardLoggingListener::Log(const LoggingContext_t* pContext, const char* pszMessage)
{
    if (pContext->m_Flags & LCF_DO_NOT_ECHO)
        return;
    uint16_t nPrevious;
    // A nonzero alpha marks an explicit colour, which wins over severity; each channel is reduced
    // to on or off at 127.
    if (pContext->m_Color.a != 0)
        nPrevious = CmdLib_SetConsoleColor(pContext->m_Color.r > 127, pContext->m_Color.g > 127,
                                           pContext->m_Color.b > 127, true);
    else if (pContext->m_Severity == LS_MESSAGE)
        nPrevious = CmdLib_SetConsoleColor(true, true, true, false);
    else if (pContext->m_Severity == LS_WARNING)
        nPrevious = CmdLib_SetConsoleColor(true, true, false, true);
    else
        nPrevious = CmdLib_SetConsoleColor(true, false, false, true);
    // Quiet mode still lets errors through.
    if (!g_bQuiet || pContext->m_Severity == LS_ERROR)
        fprintf(stdout, "%s", pszMessage);
    if (pContext->m_Severity == LS_ERROR)
        fputs("\n", stdout);
    fflush(stdout);
    CmdLib_RestoreConsoleColor(nPrevious);
}

// Closes any earlier log first, then appends to the named file, keeping its existing content.
void CCmdLibFileLoggingListener::Open(const char* pszFileName)
{
    Close();
    if (g_pCmdLibFileAccess)
        m_hFile = g_pCmdLibFileAccess->Open(pszFileName, "a", nullptr);
}

void CCmdLibFileLoggingListener::Close()
{
    if (m_hFile && g_pCmdLibFileAccess)
        g_pCmdLibFileAccess->Close(m_hFile);
    // Clearing the handle makes a second close harmless and turns later logging into a no-op.
    m_hFile = FILESYSTEM_INVALID_HANDLE;
}

void CCmdLibFileLoggingListener::Log(const LoggingContext_t* pContext, const char* pszMessage)
{
    if (!m_hFile || (pContext->m_Flags & LCF_CONSOLE_ONLY))
        return;
    CmdLib_FPrintf(m_hFile, "%s", pszMessage);
    // Flushed after every message so that the log is passed on even if the tool ends abruptly.
    g_pCmdLibFileAccess->Flush(m_hFile);
}
