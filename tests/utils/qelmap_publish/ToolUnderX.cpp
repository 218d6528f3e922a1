/*
 * Runs the staged tool as a separate process on a virtual X display and works it from outside, as
 * a user would. A CToolUnderX builds a private run folder, Start launches the tool there, windows
 * are found by title, and xdotool sends the input to places worked out from the layout files.
 * StartTestDisplay comes first, because Start refuses to run without DISPLAY. The methods share
 * m_nPid, which is positive from Start until the process is reaped. Published entries are read or
 * made in this process through the client library, and only while the tool is not running.
 */
#include "ToolUnderX.h"

#include "TeskHarness.h"
#include "corelib/keyvalues.h"
#include "testsupport/CallResultCapture.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/ReferencePicture.h"
#include "testsupport/WholeFile.h"
#include "testsupport/XdoTool.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tesk2 {
// The UI core's screenshot writer, compiled into this test.
bool WritePNGFile(const char* pszPath, const uint8_t* pRgba, int nWide, int nTall);
} // namespace tesk2

namespace tool_test {

namespace {
// ReportWindows grabs this same area, so its picture covers the whole virtual screen.
constexpr int kScreenWide = 1024;
constexpr int kScreenTall = 768;

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// Only the bytes are copied, so the mode is set afterwards; without it the copied tool could not
// be executed.
bool CopyFile(const std::string& strFrom, const std::string& strTo)
{
    std::string strBytes;
    return ReadWholeFile(strFrom, strBytes) && WriteWholeFile(strTo, strBytes) &&
           chmod(strTo.c_str(), 0755) == 0;
}

// Runs at process exit. Our own connection is closed before the server behind it is stopped.
void StopTestDisplay()
{
    tool_x::CloseDisplay();
    tesk2_support::StopXvfb();
}

// The staged files of the tool, where the build put them.
std::string StagedFile(const std::string& strName)
{
    return std::string(QELMAP_STAGED_BIN_DIR) + "/qelmap_publish/" + strName;
}

using testsupport::RunXdotool;

// A shell word holding the text as it stands.
std::string Quoted(const std::string& strText)
{
    // Within single quotes the shell leaves everything alone except the quote itself, which is
    // written by closing the word, adding an escaped quote and opening it again: it's becomes
    // 'it'\''s'.
    std::string strQuoted = "'";
    for (char c : strText) {
        if (c == '\'')
            strQuoted += "'\\''";
        else
            strQuoted += c;
    }
    return strQuoted + "'";
}
} // namespace

bool StartTestDisplay()
{
    // The static makes this one attempt per process. A failed start is remembered as well, so
    // later calls return false without trying again, and the exit handler is registered only when
    // there is a server to stop.
    static const bool s_bStarted = [] {
        if (!tesk2_support::StartXvfb(kScreenWide, kScreenTall))
            return false;
        atexit(StopTestDisplay);
        return true;
    }();
    return s_bStarted;
}

// The numbers are those of the layout, relative to the window; Click adds the window's place on
// the screen. A control that the layout does not have gives a default ControlRect.
ControlRect LayoutRect(const char* pszLayoutFile, const char* pszControl)
{
    ControlRect rect;
    const std::string strText = ReadWholeFile(StagedFile(pszLayoutFile));
    KeyValuesOwner pLayout(new KeyValues(pszLayoutFile));
    pLayout->LoadFromBuffer(pszLayoutFile, strText.c_str());
    KeyValues* pControl = pLayout->FindChild(pszControl);
    if (!pControl)
        return rect;
    rect.m_nX = pControl->ReadInt("xpos");
    rect.m_nY = pControl->ReadInt("ypos");
    rect.m_nWide = pControl->ReadInt("wide");
    rect.m_nTall = pControl->ReadInt("tall");
    return rect;
}

// Looks the token up in the staged English texts, so tests can expect what the tool shows without
// repeating it. An unknown token gives an empty string.
std::string ToolText(const char* pszToken)
{
    const std::string strText = ReadWholeFile(StagedFile("qelmap_publish_english.txt"));
    KeyValuesOwner pFile(new KeyValues("lang"));
    pFile->LoadFromBuffer("qelmap_publish_english.txt", strText.c_str());
    return pFile->ReadString((std::string("Tokens/") + pszToken).c_str(), "");
}

// ---- The run folder and the process ----

CToolUnderX::CToolUnderX()
{
    // A constructor cannot return a failure, so it is kept in m_bReady, and Start then refuses to
    // run.
    m_bReady = !m_Folder.Path().empty() && MakeTree();
}

CToolUnderX::~CToolUnderX()
{
    // The tool is killed and reaped here, before the members are destroyed, so it has ended by the
    // time m_Folder goes.
    if (m_nPid > 0) {
        kill(m_nPid, SIGKILL);
        waitpid(m_nPid, nullptr, 0);
    }
}

// Makes an install tree in a new folder: bin/ links to the staged files one by one, platform is a
// link and quendry is an empty folder. The executable alone is copied. On Linux /proc/self/exe
// names the target of a link, so a linked executable would appear to run from the staged folder
// instead of this tree.
bool MakeToolTree(const std::string& strTree)
{
    const std::string strStaged = QELMAP_STAGED_BIN_DIR;
    // The order matters, as strTree must exist before its subfolders. mkdir also fails for a
    // folder that is already there, so a tree cannot be built twice in the same place.
    for (const std::string& strFolder : {strTree, strTree + "/bin", strTree + "/quendry"})
        if (mkdir(strFolder.c_str(), 0755) != 0)
            return false;
    // A link stores its target as written and resolves a relative one from its own folder, so
    // QELMAP_STAGED_BIN_DIR has to be an absolute path.
    if (symlink((strStaged + "/../platform").c_str(), (strTree + "/platform").c_str()) != 0)
        return false;
    DIR* pDir = opendir(strStaged.c_str());
    if (!pDir)
        return false;
    bool bLinked = true;
    while (const dirent* pEntry = readdir(pDir)) {
        const std::string strName = pEntry->d_name;
        if (strName == "." || strName == ".." || strName == "qelmap_publish.x86_64")
            continue;
        // One failed link makes the whole tree fail, but the loop runs on so that closedir is
        // reached.
        bLinked &= symlink((strStaged + "/" + strName).c_str(),
                           (strTree + "/bin/" + strName).c_str()) == 0;
    }
    closedir(pDir);
    return bLinked && CopyFile(strStaged + "/qelmap_publish.x86_64", ToolInTree(strTree));
}

std::string ToolInTree(const std::string& strTree)
{
    return strTree + "/bin/qelmap_publish.x86_64";
}

// The install tree (MakeToolTree) in tree/, the state root, HOME, and the recorder with the
// service's settings beside them.
bool CToolUnderX::MakeTree()
{
    for (const std::string& strFolder :
         {m_Folder.File("state"), m_Folder.File("home"), m_Folder.File("recorder")})
        if (mkdir(strFolder.c_str(), 0755) != 0)
            return false;
    if (!MakeToolTree(m_Folder.File("tree")))
        return false;

    const std::string strRecorder = m_Folder.File("recorder/xdg-open");
    if (!WriteWholeFile(strRecorder, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> " +
                                         Quoted(m_Folder.File("opened.txt")) + "\n") ||
        chmod(strRecorder.c_str(), 0755) != 0)
        return false;
    // The user written here must be kUserId, because ReadCloudFile builds its path from the same
    // number.
    return WriteWholeFile(m_Folder.File("state/settings.txt"),
                          "\"PlovikLocal\"\n{\n\t\"UserId\"\t\"" + std::to_string(kUserId) +
                              "\"\n}\n");
}

// The text goes into the tree's own quendry folder. Writing to the file in bin/ would follow the
// link and change the staged settings for every other test.
void CToolUnderX::OverrideToolSettings(const std::string& strText)
{
    WriteWholeFile(m_Folder.File("tree/quendry/qelmap_publish_settings.txt"), strText);
}

// One process at a time: the call is refused while m_nPid is set. It stays set after the tool has
// ended until IsRunning or WaitForExit reaps it, so one of them must come before a second Start.
bool CToolUnderX::Start(const std::vector<std::string>& args)
{
    if (!m_bReady || m_nPid > 0 || !getenv("DISPLAY"))
        return false;
    const std::string strHome = m_Folder.File("home");
    // HOME and the XDG folders all lie in the run folder, which keeps the settings of the person
    // running the tests out of the result and unchanged.
    std::vector<std::string> env = {
        std::string("DISPLAY=") + getenv("DISPLAY"),
        "HOME=" + strHome,
        "XDG_CONFIG_HOME=" + strHome + "/.config",
        "XDG_DATA_HOME=" + strHome + "/.local/share",
        "XDG_CACHE_HOME=" + strHome + "/.cache",
        "PLOVIK_LOCAL_ROOT=" + StateRoot(),
        "PATH=" + m_Folder.File("recorder") + ":/usr/bin:/bin",
        "SDL_AUDIODRIVER=dummy",
        // No session bus: the tool would otherwise try to start one for its X display.
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + m_Folder.File("no-session-bus"),
    };
#if defined(QELMAP_TEST_PIN_MODULES)
    env.push_back("ASAN_OPTIONS=detect_leaks=0"); // the modules unload: see ToolProcessTest
#endif
    testsupport::PassVariables(env);
    testsupport::PassVariables(env, {"LANG"});
    const std::string strOutput = m_Folder.File("output.txt");
    const std::string strProgram = ToolInTree(m_Folder.File("tree"));
    // Standard output and standard error share output.txt. It lies beside tree/, not in it, so it
    // can be written even when the tree is read-only.
    m_nPid = m_bTreeReadOnly
                 ? testsupport::SpawnProgramWithFolderReadOnly(m_Folder.File("tree"), strProgram,
                                                               args, env, strOutput, strOutput)
                 : testsupport::SpawnProgram(strProgram, args, env, strOutput, strOutput);
    if (m_nPid <= 0)
        return false;
    // Forgets the status of an earlier run; -1 stands until Reap stores a new one.
    m_nExitStatus = -1;
    return true;
}

// Tries the read-only start on /bin/true and counts only exit code 0 as success, so a test can
// find out beforehand whether this system allows it.
bool CToolUnderX::CanMakeTreeReadOnly() const
{
    const std::string strOutput = m_Folder.File("read-only-check.txt");
    const pid_t pid = testsupport::SpawnProgramWithFolderReadOnly(
        m_Folder.File("tree"), "/bin/true", {}, {}, strOutput, strOutput);
    int nStatus = 0;
    return pid > 0 && waitpid(pid, &nStatus, 0) == pid && WIFEXITED(nStatus) &&
           WEXITSTATUS(nStatus) == 0;
}

// Follows the shell's convention: an exit with 3 gives 3, and an end by SIGTERM, signal 15, gives
// 128 + 15 = 143. Clearing m_nPid keeps later calls from signalling or waiting for a number the
// system may have reused.
void CToolUnderX::Reap(int nStatus)
{
    m_nPid = -1;
    m_nExitStatus = WIFEXITED(nStatus)     ? WEXITSTATUS(nStatus)
                    : WIFSIGNALED(nStatus) ? 128 + WTERMSIG(nStatus)
                                           : -1;
}

// Asking also reaps: the first call after the tool has ended stores its status and clears m_nPid,
// and later calls return at the first check.
bool CToolUnderX::IsRunning()
{
    if (m_nPid <= 0)
        return false;
    int nStatus = 0;
    if (waitpid(m_nPid, &nStatus, WNOHANG) != m_nPid)
        return true;
    Reap(nStatus);
    return false;
}

void CToolUnderX::Signal(int nSignal)
{
    if (m_nPid > 0)
        kill(m_nPid, nSignal);
}

// A tool that was already reaped gives its stored status at once. One that outlasts the timeout is
// killed and gives -1, so a hang cannot be taken for a normal exit.
int CToolUnderX::WaitForExit(int nTimeoutMs)
{
    if (m_nPid > 0 && !WaitUntil([this] { return !IsRunning(); }, nTimeoutMs)) {
        kill(m_nPid, SIGKILL);
        waitpid(m_nPid, nullptr, 0);
        m_nPid = -1;
        return -1;
    }
    return m_nExitStatus;
}

std::string CToolUnderX::Output() const
{
    return ReadWholeFile(m_Folder.File("output.txt"));
}

std::vector<std::string> CToolUnderX::OpenedAddresses() const
{
    std::vector<std::string> addresses;
    std::istringstream lines(ReadWholeFile(m_Folder.File("opened.txt")));
    for (std::string strLine; std::getline(lines, strLine);)
        addresses.push_back(strLine);
    return addresses;
}

// ---- The service's state ----

bool CToolUnderX::ReadPublishedEntries(
    std::vector<RemoteStorageGetPublishedFileDetailsResult_t>& entries)
{
    entries.clear();
    // The tool and this process would otherwise work on the same state root at once. The entries
    // are cleared before this check, so a refused call leaves none from earlier.
    if (IsRunning())
        return false;
    setenv("PLOVIK_LOCAL_ROOT", StateRoot().c_str(), 1);
    bool bOk = PlovikAPI_Init();
    // Reads page by page, moving nStart on by what each page returned. If 70 entries came in pages
    // of 50, the calls would start at 0 and 50, and the loop would end as 70 reaches the total. A
    // page that returns nothing also ends it, since nStart would no longer move.
    for (uint32_t nStart = 0; bOk;) {
        testsupport::CCallResultCapture<RemoteStorageEnumerateUserPublishedFilesResult_t> page;
        page.Attach(PlovikRemoteStorage()->EnumerateUserPublishedFiles(nStart));
        bOk = page.Wait(5000) && page.IsOk();
        for (int32_t i = 0; bOk && i < page.m_Record.m_nResultsReturned; ++i) {
            testsupport::CCallResultCapture<RemoteStorageGetPublishedFileDetailsResult_t> details;
            details.Attach(PlovikRemoteStorage()->GetPublishedFileDetails(
                page.m_Record.m_rgPublishedFileId[i]));
            bOk = details.Wait(5000) && details.IsOk();
            // The record is added even when its call failed, so the list counts only if the method
            // returns true.
            entries.push_back(details.m_Record);
        }
        nStart += static_cast<uint32_t>(page.m_Record.m_nResultsReturned);
        if (page.m_Record.m_nResultsReturned <= 0 ||
            nStart >= static_cast<uint32_t>(page.m_Record.m_nTotalResultCount))
            break;
    }
    // Reached after a failure as well, so the library and the variable do not stay set for the
    // next user in this process.
    PlovikAPI_Shutdown();
    unsetenv("PLOVIK_LOCAL_ROOT");
    return bOk;
}

bool CToolUnderX::PublishEntries(const std::vector<std::string>& titles)
{
    if (IsRunning())
        return false;
    setenv("PLOVIK_LOCAL_ROOT", StateRoot().c_str(), 1);
    bool bOk = PlovikAPI_Init();
    // One map of 4096 equal bytes serves all the titles; the entries have no preview, description
    // or tags.
    const std::string strMap(4096, 'm');
    bOk = bOk && PlovikRemoteStorage()->WriteCloudFile("mymaps\\level.bsp", strMap.data(),
                                                       int32_t(strMap.size()));
    // Stops at the first failure, and the titles before it stay published.
    for (size_t i = 0; bOk && i < titles.size(); ++i) {
        testsupport::CCallResultCapture<RemoteStoragePublishFileResult_t> published;
        published.Attach(PlovikRemoteStorage()->PublishFile(
            "mymaps\\level.bsp", "", 1, titles[i].c_str(), "", 0, nullptr, false));
        bOk = published.Wait(5000) && published.IsOk();
    }
    PlovikAPI_Shutdown();
    unsetenv("PLOVIK_LOCAL_ROOT");
    return bOk;
}

std::string CToolUnderX::ReadCloudFile(const std::string& strName) const
{
    std::string strPath = StateRoot() + "/cloud/" + std::to_string(kUserId) + "/" + strName;
    // Cloud names use backslashes while the service keeps real folders: "mymaps\level.bsp" is read
    // from mymaps/level.bsp in the user's cloud folder.
    for (char& c : strPath)
        if (c == '\\')
            c = '/';
    std::string strBytes;
    return ReadWholeFile(strPath, strBytes) ? strBytes : "<missing>";
}

// ---- Windows and input ----

bool CToolUnderX::FindWindow(const std::string& strTitle, tool_x::XWindowInfo& window)
{
    // The title must match exactly. With several such windows the first one listed is taken, and
    // without a match the caller's window is left as it was.
    for (const tool_x::XWindowInfo& info : tool_x::ListMappedWindows())
        if (info.m_strTitle == strTitle) {
            window = info;
            return true;
        }
    return false;
}

bool CToolUnderX::WaitForMappedWindows(const std::vector<std::string>& titles,
                                       tool_x::XWindowInfo& window, int nTimeoutMs)
{
    // Sorting both lists makes the order irrelevant but keeps the number: an extra window, or a
    // second one with the same title, keeps the wait going. The unsorted titles are still needed,
    // as the first of them is the window handed back.
    std::vector<std::string> wanted = titles;
    std::sort(wanted.begin(), wanted.end());
    const bool bShown = WaitUntil(
        [&] {
            std::vector<std::string> shown;
            for (const tool_x::XWindowInfo& info : tool_x::ListMappedWindows())
                shown.push_back(info.m_strTitle);
            std::sort(shown.begin(), shown.end());
            return IsRunning() && shown == wanted;
        },
        nTimeoutMs);
    // The window is looked up anew, because it may have closed since the wait last listed it.
    if (!bShown || titles.empty() || !FindWindow(titles[0], window)) {
        ReportWindows(bShown ? "the windows went away" : "the windows never showed as wanted");
        return false;
    }
    return true;
}

bool CToolUnderX::WaitForWindows(const std::vector<std::string>& titles,
                                 tool_x::XWindowInfo& window, int nTimeoutMs)
{
    if (!WaitForMappedWindows(titles, window, nTimeoutMs))
        return false;
    // A mapped window may not have drawn itself yet, so each one must also hold still before a
    // test clicks in it or compares its picture.
    for (const std::string& strTitle : titles) {
        tool_x::XWindowInfo shown;
        if (!FindWindow(strTitle, shown)) {
            ReportWindows("\"" + strTitle + "\" went away");
            return false;
        }
        if (SettledPicture(shown).m_Bytes.empty()) {
            ReportWindows("\"" + strTitle + "\" never stopped changing");
            return false;
        }
    }
    return true;
}

// What a failed wait saw, on standard error for the test's log: the mapped windows, whether the
// tool still runs and, when it does, where its threads are (gdb, when installed); a picture of
// the screen beside the temporary folders.
void CToolUnderX::ReportWindows(const std::string& strWhat)
{
    std::ostringstream report;
    report << "wait for windows: " << strWhat << "\n  mapped:";
    for (const tool_x::XWindowInfo& info : tool_x::ListMappedWindows())
        report << " \"" << info.m_strTitle << "\" (" << info.m_nWide << "x" << info.m_nTall << "+"
               << info.m_nX << "+" << info.m_nY << ")";
    // Called before the report is put together, because it reaps a tool that has ended and so
    // fills in m_nExitStatus.
    const bool bRunning = IsRunning();
    report << "\n  the tool " << (bRunning ? "runs" : "ended with " + std::to_string(m_nExitStatus))
           << "\n  its output: " << Output() << "\n";
    fputs(report.str().c_str(), stderr);
    const tool_x::ScreenPicture screen = tool_x::GrabScreen(0, 0, kScreenWide, kScreenTall);
    const char* pszTemp = getenv("TMPDIR");
    // The process number in the name keeps test processes that run side by side from overwriting
    // each other's picture.
    const std::string strPicture = std::string(pszTemp && pszTemp[0] ? pszTemp : "/tmp") +
                                   "/qelmap-e2e-screen-" + std::to_string(getpid()) + ".png";
    if (!screen.m_Bytes.empty() && WritePicturePNG(screen, strPicture))
        fprintf(stderr, "  the screen: %s\n", strPicture.c_str());
    // The order of the redirections matters: gdb's output first goes to where standard error
    // points, and only then are its own complaints dropped. The other way round both would be
    // lost.
    if (bRunning && system("command -v gdb >/dev/null") == 0 &&
        system(("gdb -p " + std::to_string(m_nPid) +
                " -batch -nx -ex 'thread apply all bt 20' 1>&2 2>/dev/null")
                   .c_str()) != 0)
        fputs("  gdb could not read the tool's threads\n", stderr);
}

// A tool that has ended passes too, since its windows go with it; a test that needs it alive must
// also ask IsRunning.
bool CToolUnderX::WaitForWindowGone(const std::string& strTitle, int nTimeoutMs)
{
    tool_x::XWindowInfo window;
    return WaitUntil([&] { return !FindWindow(strTitle, window); }, nTimeoutMs);
}

bool CToolUnderX::MovePointer(int x, int y)
{
    // xdotool's --sync waits for the pointer to move, so it is not asked to go where it is.
    int nPointerX = -1, nPointerY = -1;
    if (tool_x::QueryPointer(nPointerX, nPointerY) && nPointerX == x && nPointerY == y)
        return true;
    return RunXdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
}

bool CToolUnderX::ClickAt(int x, int y, int nButton)
{
    return MovePointer(x, y) && RunXdotool("click " + std::to_string(nButton));
}

bool CToolUnderX::Click(const tool_x::XWindowInfo& window, const ControlRect& rect, int nButton)
{
    if (rect.IsEmpty())
        return false;
    // Aims at the middle of the control: a window at x 100 with a control at 20 and 81 wide is
    // clicked at 100 + 20 + 40 = 160.
    return ClickAt(window.m_nX + rect.m_nX + rect.m_nWide / 2,
                   window.m_nY + rect.m_nY + rect.m_nTall / 2, nButton);
}

bool CToolUnderX::Type(const std::string& strText)
{
    // The "--" ends the options, so text that begins with a dash is typed instead of being read as
    // a switch.
    return RunXdotool("type --delay 15 -- " + Quoted(strText));
}

bool CToolUnderX::Key(const std::string& strKeys)
{
    // The keys are not quoted, so several of them separated by spaces reach xdotool as separate
    // strokes.
    return RunXdotool("key --delay 15 " + strKeys);
}

bool CToolUnderX::Focus(const tool_x::XWindowInfo& window)
{
    return RunXdotool("windowfocus --sync " + std::to_string(window.m_nWindow));
}

// Waits until three grabs in a row are the same. For the pictures A, B, B, B the count goes 0, 0,
// 1, 2 and the wait ends; a change or an empty grab sets it back to 0. On a timeout the result is
// an empty picture, which callers recognise by its m_Bytes.
tool_x::ScreenPicture CToolUnderX::SettledPicture(const tool_x::XWindowInfo& window, int nTimeoutMs)
{
    tool_x::ScreenPicture last;
    int nAgreeing = 0;
    const bool bSettled = WaitUntil(
        [&] {
            tool_x::ScreenPicture now =
                tool_x::GrabScreen(window.m_nX, window.m_nY, window.m_nWide, window.m_nTall);
            nAgreeing = !now.m_Bytes.empty() && now == last ? nAgreeing + 1 : 0;
            last = std::move(now);
            // The pause spaces the grabs out; taken back to back, they could agree while the
            // window is still drawing.
            usleep(30000);
            return nAgreeing >= 2;
        },
        nTimeoutMs);
    return bSettled ? last : tool_x::ScreenPicture();
}

// ---- Reference pictures ----

bool WritePicturePNG(const tool_x::ScreenPicture& picture, const std::string& strPath)
{
    return tesk2::WritePNGFile(strPath.c_str(), picture.m_Bytes.data(), picture.m_nWide,
                               picture.m_nTall);
}

// Gives the number of pixels outside the ignored areas that differ by more than the tolerance
// allows, so 0 is a match. A missing reference or one of another size gives -1, which a test must
// not take for a small difference.
int CountDifferingFromReference(const tool_x::ScreenPicture& picture, const char* pszName,
                                const std::vector<ControlRect>& ignored, int nTolerance)
{
    // Written before the reference is read, so when the variable names the test data folder the
    // new picture is the one compared against.
    if (const char* pszFolder = getenv("QELMAP_WRITE_REFERENCE"))
        WritePicturePNG(picture, std::string(pszFolder) + "/" + pszName);
    int nWide = 0, nTall = 0;
    const std::vector<uint8_t> reference =
        ReadReferencePicture(std::string(QELMAP_TEST_DATA_DIR) + "/" + pszName, nWide, nTall);
    int nDiffering = -1;
    if (!reference.empty() && nWide == picture.m_nWide && nTall == picture.m_nTall) {
        std::vector<PictureArea> skipped;
        for (const ControlRect& rect : ignored)
            skipped.push_back(PictureArea{rect.m_nX, rect.m_nY, rect.m_nWide, rect.m_nTall});
        nDiffering = CountDifferingPixels(picture.m_Bytes.data(), nWide, reference.data(), nWide,
                                          PictureArea{0, 0, nWide, nTall}, skipped, nTolerance);
    }
    // The -1 counts here too, so the shown picture is also kept when there was no usable
    // reference.
    if (nDiffering != 0 && !picture.m_Bytes.empty()) {
        const char* pszTemp = getenv("TMPDIR");
        WritePicturePNG(picture, std::string(pszTemp && pszTemp[0] ? pszTemp : "/tmp") +
                                     "/qelmap-e2e-shown-" + pszName);
    }
    return nDiffering;
}

} // namespace tool_test
