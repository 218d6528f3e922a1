// Shared fixtures of the toolkit's tests: load the real UI core (tesk2.so, headless, software
// renderer, a 640 x 480 virtual screen; built with TOOLKIT_TEST_XVFB, on an Xvfb of 1024 x 768) and
// the file system once per process, connect the toolkit's interface globals to them, start the
// control library and load the default scheme. ToolkitTest gives each test a temporary folder, the
// pinned DejaVu fonts, a popup root that paints through a callback and pixel reads of what it
// painted; PanelTreeTest gives each test a tesk::Panel root set as the surface's embedded panel,
// which deletes its auto-delete children at the end.
#pragma once

#include "TeskHarness.h"
#include "corelib/keyvalues.h"
#include "kelm0/dbg.h"
#include "tesk/itesksystem.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempFolder.h"
#include "testsupport/UserInput.h"
#include "testsupport/WholeFile.h"
#include "toolkit/Panel.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace toolkit_test {

using UserInput = testsupport::UserInput;
constexpr int SHIFT = UserInput::Shift;
constexpr int CTRL = UserInput::Ctrl;
constexpr int ALT = UserInput::Alt;

// The UI core's modules as the harness started them, once the toolkit is connected to them.
struct Modules : tesk2_support::TeskModules
{
    SchemeHandle m_hScheme = 0; // the default scheme, "resource/TeskScheme.res"
};
// Loaded, started and connected to the globals on first use; m_pTesk is null on failure.
const Modules& GetModules();
// Deletes every popup still open (a message box, a menu), the last opened first; they go at the
// next frame.
void DeleteOpenPopups(const Modules& m);

// A popup root that paints through m_OnPaint inside its own paint context.
class PaintRoot final : public tesk2_support::ClientPanelStub
{
  public:
    PaintRoot();
    ~PaintRoot() override;
    PanelHandle Handle() const { return m_hPanel; }
    std::function<void()> m_OnPaint;

    void PaintTree(bool bForce, bool bAllow) override;
    void GetClipRect(int& x0, int& y0, int& x1, int& y1) override;
};

// What a painted area holds: R, G, B, A bytes, row by row.
struct Picture
{
    int m_nWide = 0;
    int m_nTall = 0;
    std::vector<unsigned char> m_Bytes;
    bool operator==(const Picture& other) const;
    // Columns that hold anything but the black background.
    int InkLeft() const;
    int InkRight() const; // one past the last inked column; 0 when nothing is inked
    int InkBottom() const;
};

// A font of the pinned "DejaVu Sans" with that height in pixels; the scheme that holds it is
// written into the folder on first use (its file is read once, the folder may go afterwards).
HFont LoadDejaVuFont(const Modules& m, const std::string& folder, int nTall);

class ToolkitTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // A font of the pinned "DejaVu Sans" with that height in pixels.
    HFont DejaVuFont(int nTall);
    // Paints on black into the top-left w x t of the screen and reads it back.
    Picture Render(int nWide, int nTall, const std::function<void()>& paint);

    Modules m;
    std::unique_ptr<CTempFolder> m_pTemp; // made in SetUp, removed in TearDown
    std::string m_TempDir;
    PaintRoot* m_pRoot = nullptr;
};

// Collects every logged line (developer lines included) while it lives.
class LogCapture final : public CLogCapture
{
  public:
    LogCapture() : CLogCapture(Lines::WithDeveloperLines) {}
};

// One change of a repaint table: whether it should paint the window again.
struct RepaintCase
{
    const char* pszName;
    std::function<void()> change;
    bool bPaints;
};

class PanelTreeTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;
    void Frame(int nFrames = 1);
    // Makes pRoot the embedded panel in place of the plain root (which is deleted); the fixture
    // deletes it at the end.
    void ReplaceRoot(tesk::Panel* pRoot);
    // Runs each change between idle frames and checks that the window was presented again
    // exactly when the case says so.
    void ExpectRepaints(const std::vector<RepaintCase>& cases);
    // R, G, B, A of one screen pixel of the last frame.
    std::vector<int> PixelAt(int x, int y);
    // Keys, text, clicks, drags and the wheel as a person gives them, a frame of this fixture
    // (InputFrame) after each event.
    testsupport::UserInput User()
    {
        return testsupport::UserInput(m.m_pTest, [this] { InputFrame(); });
    }
    virtual void InputFrame() { Frame(); }

    Modules m;
    tesk::Panel* m_pRoot = nullptr;
};

// A panel tree for windows (frames, message boxes): the clock pinned, the toolkit's own tokens
// ("#Frame_Untitled", "#MessageBox_OK") loaded, the cursor parked in the screen's corner, and
// keys, buttons, capture and modality let go at the end.
class WindowTreeTest : public PanelTreeTest
{
  protected:
    void SetUp() override;
    void TearDown() override;
    // Frames of 20 ms of the pinned clock each.
    void Step(int nFrames = 1);
    void InputFrame() override { Step(); }
    // A press and release of the first button 5 pixels into the panel, once its layout settled
    // (some settle over two frames).
    void Click(tesk::Panel* pPanel);
    // The key pressed and released while Ctrl, Shift and Alt are held (the build-mode keys).
    void TypeWithCtrlShiftAlt(int nKey);
    // A left-button drag from 5 pixels into the panel by (dx, dy), then the frames to settle.
    void DragBy(tesk::Panel* pPanel, int dx, int dy, int nSettleFrames = 1);
};

// A window tree on the X server of the test's own (the window tests), driven with real X input:
// skipped only when asked to while the server cannot start; each popup an OS window.
class XWindowTreeTest : public WindowTreeTest
{
  protected:
    void SetUp() override;
    void TearDown() override; // the button up and the pointer parked off every window
    // Frames with a little real time between them, so X events arrive as they would.
    void Pump(int nFrames = 1);
};

// A panel that keeps a copy of every message it receives, then handles it as a Panel does.
class MessageLogPanel : public tesk::Panel
{
  public:
    MessageLogPanel(tesk::Panel* pParent, const char* pszName);
    ~MessageLogPanel() override;
    void DispatchPanelMessage(KeyValues* pMessage, PanelHandle hFrom) override;
    // The messages of that name (ignoring case), oldest first.
    std::vector<KeyValues*> Named(const char* pszName) const;
    int Count(const char* pszName) const { return static_cast<int>(Named(pszName).size()); }
    // The names of the messages that are one of these (ignoring case), oldest first.
    std::vector<std::string> Sequence(const std::vector<std::string>& names) const;
    void Clear();

  private:
    std::vector<KeyValuesOwner> m_Messages; // copies
};

// A window tree whose owner panel, over the whole screen, keeps every message: the parent of the
// dialogs a test opens, and the panel they answer.
class DialogOwnerTest : public WindowTreeTest
{
  protected:
    void SetUp() override;

    MessageLogPanel* m_pOwner = nullptr;
};

// An embedded panel that keeps every message and gives the key focus to the panel that last
// asked for it.
class FocusLogPanel final : public MessageLogPanel
{
  public:
    FocusLogPanel() : MessageLogPanel(nullptr, "host") {}
    PanelHandle GetKeyFocusHandle() override { return m_hFocus; }
    void OnRequestFocus(PanelHandle hSubFocus, PanelHandle) override { m_hFocus = hSubFocus; }

  private:
    PanelHandle m_hFocus = 0;
};

// Stands in for the UI core's system services while it lives: every call goes to the real one
// (Real()); a test overrides what it wants to see or stop (ShellOpen, so no browser starts).
class ScopedSystem : public ITeskSystem
{
  public:
    ScopedSystem();
    virtual ~ScopedSystem();
    ScopedSystem(const ScopedSystem&) = delete;
    ScopedSystem& operator=(const ScopedSystem&) = delete;

    int GetTimeMillis() override;
    bool ShellOpen(const char* pszVerb, const char* pszTarget) override;
    void SetClipboardText(const char* pszText, int nBytes) override;
    void SetClipboardTextWide(const kchar* pwszText, int nChars) override;
    int GetClipboardTextCount() override;
    int GetClipboardText(int nOffset, kchar* pwszBuffer, int nBytes) override;
    KeyValues* GetUserConfigData(const char* pszName, int nId) override;
    bool SaveUserConfigFile() override;
    int GetAvailableDrives(char* pszBuffer, int nBytes) override;

    ITeskSystem* Real() const { return m_pReal; }

  private:
    ITeskSystem* m_pReal;
};

// Puts a folder, holding one file "keep" with the text "kept", where the file at the OS path is,
// so that nothing can replace it: a save onto it must fail. False when that cannot be done.
bool BlockWithFolder(const std::string& path);

// Writes an uncompressed 32-bit TGA picture (top row first) of the colours fPixel(x, y) gives;
// false when the file cannot be written.
bool WriteTGA(const std::string& path, int nWide, int nTall,
              const std::function<Color(int, int)>& fPixel);

// PanelTreeTest with a FocusLogPanel as the embedded panel (painting no background), the clock
// pinned and the cursor away from the panels; held keys and the capture are let go at the end.
class FocusHostTest : public PanelTreeTest
{
  protected:
    void SetUp() override;
    void TearDown() override;

    FocusLogPanel* m_pHost = nullptr;
};

// The shown labels (buttons and column headers among them) under the panel whose text does not
// fit inside them as the scheme's font draws it, from where the label places it (after its text
// inset unless centred): "<name> \"<text>\" needs <w> x <t> in <W> x <T>" each; empty when all
// fit.
std::vector<std::string> LabelsThatCutTheirText(tesk::Panel* pWindow);

// Pixels of the top-left w x t of the screen that differ from the stored reference picture (a
// PNG in the test data folder) by more than nTolerance in any of R, G, B; -1 when the reference
// is missing or of another size. With TOOLKIT_WRITE_REFERENCE set to a folder, the screen is
// written there under the reference's name first
// (unless a file of that name is already there).
int CountDifferingFromReference(const char* pszReferenceName, int nWide, int nTall, int nTolerance);
// The same with the reference in another test data folder.
int CountDifferingFromReferenceIn(const char* pszFolder, const char* pszReferenceName, int nWide,
                                  int nTall, int nTolerance);

} // namespace toolkit_test
