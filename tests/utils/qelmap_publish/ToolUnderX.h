// The staged tool as a person runs it, under an X server of the test process's own (the UI core
// tests' Xvfb, started once per process) and driven with real X input (xdotool). Each run gets
// a fresh temporary folder: an install tree (bin/ holds a copy of the executable, so that its
// bin folder and "LOCAL" are the temporary ones, beside links to the staged modules and files),
// the local service's state root, an empty HOME and a recorder that stands first on PATH in place
// of xdg-open and writes each address it is asked to open as a line of a file.
//
//     tool_test::CToolUnderX tool;
//     ASSERT_TRUE(tool.Start({"-map", map}));
//     tool_x::XWindowInfo window;
//     ASSERT_TRUE(tool.WaitForWindows({"Publish a Map", "My Published Maps"}, window));
//     tool.Click(window, tool_test::LayoutRect("PublishFileDialog.res", "ViewTerms"));
#pragma once

#include "XScreen.h"
#include "plovik/plovik_api.h"
#include "testsupport/Deadline.h"
#include "testsupport/TempFolder.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tool_test {

// Starts the X server on the first call (false when it cannot start); it stops at exit.
bool StartTestDisplay();

using testsupport::WaitUntil;

// A control's rectangle in its window, read from the staged layout file.
struct ControlRect
{
    int m_nX = 0, m_nY = 0, m_nWide = 0, m_nTall = 0;
    bool IsEmpty() const { return m_nWide <= 0 || m_nTall <= 0; }
};
ControlRect LayoutRect(const char* pszLayoutFile, const char* pszControl);
// The localised text of one of the tool's tokens (without '#'), from its staged English file.
std::string ToolText(const char* pszToken);

// Makes an install tree of the staged tool in strTree (a folder not there yet): bin/ holds a
// copy of the executable, so that its bin folder, where it writes the player's files
// (thumbnails), is the tree's, beside links to every other staged entry of bin/; platform/ is a
// link to the staged one and quendry/ is empty. False when any part could not be made.
bool MakeToolTree(const std::string& strTree);
// The executable of such a tree.
std::string ToolInTree(const std::string& strTree);

// One temporary run folder and the tool processes started in it, one at a time. The state root,
// the install tree and HOME stay from one start to the next, so that a scenario can run the tool
// several times on the same service state.
class CToolUnderX
{
  public:
    CToolUnderX();
    ~CToolUnderX(); // a tool still running is killed
    CToolUnderX(const CToolUnderX&) = delete;
    CToolUnderX& operator=(const CToolUnderX&) = delete;

    bool IsReady() const { return m_bReady; }
    const std::string& Folder() const { return m_Folder.Path(); }
    std::string StateRoot() const { return m_Folder.File("state"); }
    std::string BinFolder() const { return m_Folder.File("tree/bin"); }
    // The user id the service's settings give the player.
    static constexpr uint64_t kUserId = 5000000001ull;

    // Replaces the tool's settings file for later starts (a file in the game folder, found
    // before the tool's own).
    void OverrideToolSettings(const std::string& strText);

    // Later starts see the install tree read-only, as a system-wide install is (for the tool
    // alone, whoever it runs as).
    void SetTreeReadOnly(bool bReadOnly) { m_bTreeReadOnly = bReadOnly; }
    // Whether the system lets a child see the tree read-only (a mount namespace of its own).
    bool CanMakeTreeReadOnly() const;
    // The folder of the player's own files when the tree cannot be written.
    std::string UserFilesFolder() const { return m_Folder.File("home/.cache/qelmap_publish"); }

    // Starts the tool with these arguments; false when it cannot be started.
    bool Start(const std::vector<std::string>& args = {});
    bool IsRunning();
    // Sends the signal to the running tool (as kill or Ctrl+C in its terminal would).
    void Signal(int nSignal);
    // The exit code once the process ended within the time-out: -1 when it still runs (it is
    // then killed), 128 + signal when a signal ended it.
    int WaitForExit(int nTimeoutMs = 10000);
    // The standard output and error of the last start.
    std::string Output() const;

    // The addresses given to the recorder so far, in order.
    std::vector<std::string> OpenedAddresses() const;

    // The player's entries as the local service lists them, oldest first: read through its
    // client library, started in this process on the run's state root for the call (while no
    // tool runs). False when the service does not answer.
    bool ReadPublishedEntries(std::vector<RemoteStorageGetPublishedFileDetailsResult_t>& entries);
    // Publishes an entry of each title (the same small map, no preview) the same way, before a
    // start; false when the service does not take one.
    bool PublishEntries(const std::vector<std::string>& titles);
    // A file of the player's cloud storage as the service keeps it ("<missing>" when absent).
    std::string ReadCloudFile(const std::string& strName) const;

    // Waits until the mapped windows are exactly these, by title (no wait box or message box
    // besides them) and have painted; the window of the first title is copied out. A wait that
    // fails says on standard error what it saw.
    bool WaitForWindows(const std::vector<std::string>& titles, tool_x::XWindowInfo& window,
                        int nTimeoutMs = 30000);
    // The same without waiting for the painting to settle.
    bool WaitForMappedWindows(const std::vector<std::string>& titles, tool_x::XWindowInfo& window,
                              int nTimeoutMs = 30000);
    // Waits until no mapped window has this title.
    bool WaitForWindowGone(const std::string& strTitle, int nTimeoutMs = 10000);
    // The window as it is now (false when none of the title is mapped).
    static bool FindWindow(const std::string& strTitle, tool_x::XWindowInfo& window);

    // Real input: a click (the left button unless another is named) at the control's centre in
    // the window, typed text, and keys (xdotool names: "ctrl+a", "Return").
    static bool Click(const tool_x::XWindowInfo& window, const ControlRect& rect, int nButton = 1);
    static bool ClickAt(int x, int y, int nButton = 1);
    static bool MovePointer(int x, int y);
    static bool Type(const std::string& strText);
    static bool Key(const std::string& strKeys);
    static bool Focus(const tool_x::XWindowInfo& window);

    // The window's pixels once painting has settled: three grabs 50 ms apart that agree.
    // Empty when they never agree within the time-out.
    static tool_x::ScreenPicture SettledPicture(const tool_x::XWindowInfo& window,
                                                int nTimeoutMs = 5000);

  private:
    bool MakeTree();
    void Reap(int nStatus);
    void ReportWindows(const std::string& strWhat);

    CTempFolder m_Folder{"qelmap-e2e"};
    bool m_bReady = false;
    pid_t m_nPid = -1;
    int m_nExitStatus = -1;
    bool m_bTreeReadOnly = false;
};

// Pixels that differ from the stored reference picture (tests/utils/qelmap_publish/data) by
// more than the tolerance in any colour channel; -1 when the reference is missing or of another
// size. With QELMAP_WRITE_REFERENCE set to a folder the picture is written there under the
// reference's name first; a picture that differs is written beside the temporary folders
// ("<TMPDIR>/qelmap-e2e-shown-<name>") for a look.
// Pixels inside the ignored rectangles (what changes from run to run, as a date) do not count.
int CountDifferingFromReference(const tool_x::ScreenPicture& picture, const char* pszName,
                                const std::vector<ControlRect>& ignored = {}, int nTolerance = 24);
bool WritePicturePNG(const tool_x::ScreenPicture& picture, const std::string& strPath);

} // namespace tool_test
