/*
 * Starts the UI core once per test process and gives the toolkit tests their fixtures on it.
 * LoadModules brings the core up headless or on an X server and GetModules keeps the result, so
 * tests share one core while each fixture builds and deletes its own root. A test changes panels
 * or sends input, runs frames so the core handles it, then reads back pixels or logged messages.
 * Derived SetUps run the base before touching panels, and derived TearDowns let go of input before
 * the base deletes the tree.
 */
#include "ToolkitTestSupport.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "imagelib/imageloader.h"
#include "kelm0/commandline.h"
#include "kelm0/memalloc.h"
#include "testsupport/ReferencePicture.h"
#include "testsupport/XdoTool.h"
#include "toolkit/ControlFactory.h"
#include "toolkit/Label.h"
#include "toolkit/Panel.h"

#ifdef TOOLKIT_TEST_WINDOW_MANAGER
#include "XWindowQuery.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace toolkit_test {

namespace {

// On a failed start or connect this returns an untouched Modules, which the fixtures recognise by
// its null m_pTesk.
Modules LoadModules()
{
    // Unhandled messages are reported (as developer lines) so the tests can see them.
    CommandLine()->AppendOption("-teskmessages");
    Modules modules;
#ifdef TOOLKIT_TEST_XVFB
    // The window tests: an X server of the process's own, each popup an OS window; a window
    // manager on it when the tests are built to run under one.
    tesk2_support::TeskStartOptions options{tesk2_support::TeskDisplay::Xvfb, 1024, 768};
#ifdef TOOLKIT_TEST_WINDOW_MANAGER
    // Set before StartTesk, because the window manager has to be running before the core opens
    // windows on that server.
    options.m_OnXServer = StartXWindowManager;
#endif
    const tesk2_support::TeskModules& tesk = tesk2_support::StartTesk(options);
#else
    const tesk2_support::TeskModules& tesk =
        tesk2_support::StartTesk({tesk2_support::TeskDisplay::Headless, 640, 480});
#endif
    if (!tesk.m_pTesk)
        return modules;
    // The path is relative to the binaries' folder, so the tests find the platform resources from
    // whatever directory they are run in.
    tesk.m_pFileSystem->AddSearchPath((tesk2_support::GetBinFolder() + "/../platform").c_str(),
                                      "PLATFORM");
    InterfaceFactoryFn factories[] = {tesk2_support::TeskFactory, tesk2_support::FileSystemFactory};
    ConnectInterfaces(factories, 2);
    if (!tesk::InitTeskControls("ToolkitTests", factories, 2))
        return modules;
    // Copied only once the controls are initialised, so a failure there leaves m_pTesk null too.
    // The assignment fills the base part alone; m_hScheme is set after it.
    static_cast<tesk2_support::TeskModules&>(modules) = tesk;
    modules.m_hScheme = g_pTeskScheme->LoadSchemeFromFile("resource/TeskScheme.res", "Tesk");
    return modules;
}

} // namespace

const Modules& GetModules()
{
    // The static is initialised on the first call and kept for the process. A failed load is kept
    // as well: later tests fail at once instead of trying to start the core again.
    static const Modules s_Modules = LoadModules();
    return s_Modules;
}

// ---- PaintRoot ----

PaintRoot::PaintRoot() : ClientPanelStub("PaintRoot")
{
    // The modules are used unchecked here, so a fixture must have asserted that the core loaded
    // before it creates a PaintRoot.
    const Modules& modules = GetModules();
    m_hPanel = modules.m_pTesk->AllocatePanel();
    modules.m_pPanel->BindClientPanel(m_hPanel, this);
}

PaintRoot::~PaintRoot()
{
    GetModules().m_pTesk->ReleasePanel(m_hPanel);
}

// Push and pop bracket the callback, so what it draws is placed in this panel's own coordinates.
// Outside Render there is no callback and nothing is drawn.
void PaintRoot::PaintTree(bool, bool)
{
    ITeskSurface* pSurface = GetModules().m_pSurface;
    pSurface->PushPanelContext(m_hPanel, true);
    if (m_OnPaint)
        m_OnPaint();
    pSurface->PopPanelContext(m_hPanel);
}

void PaintRoot::GetClipRect(int& x0, int& y0, int& x1, int& y1)
{
    GetModules().m_pPanel->GetClipRect(m_hPanel, x0, y0, x1, y1);
}

// ---- Picture ----

bool Picture::operator==(const Picture& other) const
{
    return m_nWide == other.m_nWide && m_nTall == other.m_nTall && m_Bytes == other.m_Bytes;
}

namespace {
// Ink is any pixel that is not pure black; alpha is ignored. Rows are packed at four bytes a
// pixel, so in a picture 10 wide the pixel (3, 2) starts at byte 4 * (2 * 10 + 3) = 92. There is
// no range check: callers keep x and y inside the picture.
bool IsInked(const Picture& picture, int x, int y)
{
    const unsigned char* p = &picture.m_Bytes[4 * (y * picture.m_nWide + x)];
    return p[0] || p[1] || p[2];
}
} // namespace

// Scans column by column from the left. A blank picture gives its full width, a column no ink can
// have.
int Picture::InkLeft() const
{
    for (int x = 0; x < m_nWide; ++x)
        for (int y = 0; y < m_nTall; ++y)
            if (IsInked(*this, x, y))
                return x;
    return m_nWide;
}

// The edge is exclusive: ink in columns 3 to 7 gives 8, so InkRight minus InkLeft is the inked
// width, 5. A blank picture gives 0.
int Picture::InkRight() const
{
    for (int x = m_nWide - 1; x >= 0; --x)
        for (int y = 0; y < m_nTall; ++y)
            if (IsInked(*this, x, y))
                return x + 1;
    return 0;
}

// Exclusive like InkRight: ink whose lowest row is 11 gives 12, and a blank picture gives 0.
int Picture::InkBottom() const
{
    for (int y = m_nTall - 1; y >= 0; --y)
        for (int x = 0; x < m_nWide; ++x)
            if (IsInked(*this, x, y))
                return y + 1;
    return 0;
}

// ---- ToolkitTest ----

void ToolkitTest::SetUp()
{
    m = GetModules();
    // A failed assertion leaves SetUp here with m_pRoot still unset. GoogleTest skips the test
    // body then but still calls TearDown, which copes with a null root.
    ASSERT_NE(m.m_pTesk, nullptr) << "tesk2.so did not load, start or connect";
    m_pTemp = std::make_unique<CTempFolder>("toolkit");
    m_TempDir = m_pTemp->Path();
    ASSERT_FALSE(m_TempDir.empty());
    m_pRoot = new PaintRoot();
    m.m_pSurface->CreatePopupWindow(m_pRoot->Handle(), false, true, false, true, true);
}

void ToolkitTest::TearDown()
{
    // The root goes while the core is still running, since its destructor hands the panel handle
    // back to it.
    delete m_pRoot;
    m_pRoot = nullptr;
    m_pTemp.reset();
}

// Takes the last popup each time, asking for the count again because a deletion may change it. The
// number of rounds is fixed at the start, so the loop ends even if a deleted popup stays listed
// until the next frame.
void DeleteOpenPopups(const Modules& m)
{
    for (int n = m.m_pSurface->GetPopupCount(); n > 0; --n) {
        const PanelHandle hPopup = m.m_pSurface->GetPopup(m.m_pSurface->GetPopupCount() - 1);
        if (!hPopup)
            break;
        m.m_pPanel->DeletePanel(hPopup);
    }
}

// Returns the font from a scheme holding just that size, or 0 if the file cannot be written or the
// scheme has no data. The scheme is registered under a tag such as "DejaVu16", so a later call for
// 16 finds it by name and neither writes nor needs the file, whose temporary folder may be gone by
// then.
HFont LoadDejaVuFont(const Modules& m, const std::string& folder, int nTall)
{
    const std::string tag = "DejaVu" + std::to_string(nTall);
    SchemeHandle hScheme = m.m_pSchemes->GetSchemeByName(tag.c_str());
    if (!hScheme) {
        const std::string path = folder + "/" + tag + ".res";
        if (!testsupport::WriteWholeFile(
                path,
                "Scheme { \"Fonts\" { \"Body\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"" +
                    std::to_string(nTall) + "\" \"weight\" \"400\" \"antialias\" \"1\" } } } }"))
            return 0;
        hScheme = m.m_pSchemes->LoadSchemeFromFile(path.c_str(), tag.c_str());
    }
    ITeskScheme* pScheme = m.m_pSchemes->GetSchemeData(hScheme);
    return pScheme ? pScheme->GetFont("Body", false) : 0;
}

HFont ToolkitTest::DejaVuFont(int nTall)
{
    return LoadDejaVuFont(m, m_TempDir, nTall);
}

// Paints one frame through the callback and returns the pixels from the window's top left corner.
// The area is filled with black first, which is what the ink measurements take as empty.
Picture ToolkitTest::Render(int nWide, int nTall, const std::function<void()>& paint)
{
    m.m_pPanel->SetPos(m_pRoot->Handle(), 0, 0);
    m.m_pPanel->SetSize(m_pRoot->Handle(), nWide, nTall);
    m_pRoot->m_OnPaint = [&]() {
        m.m_pSurface->SetDrawColorRGBA(0, 0, 0, 255);
        m.m_pSurface->FillRect(0, 0, nWide, nTall);
        paint();
    };
    // Without this the frame might find nothing changed and leave the old picture up.
    m.m_pSurface->InvalidatePanel(m_pRoot->Handle());
    m.m_pTesk->RunFrame();
    // The callback refers to this call's parameters, so it must not outlive the call.
    m_pRoot->m_OnPaint = nullptr;
    Picture picture;
    picture.m_nWide = nWide;
    picture.m_nTall = nTall;
    // Widened before multiplying, so the byte count is not computed in int.
    picture.m_Bytes.resize(static_cast<size_t>(nWide) * nTall * 4);
    EXPECT_TRUE(m.m_pSurfaceTest->ReadPixels(0, 0, nWide, nTall, picture.m_Bytes.data()));
    return picture;
}

// ---- PanelTreeTest ----

void PanelTreeTest::SetUp()
{
    m = GetModules();
#ifdef TOOLKIT_TEST_X11
    // The window tests need an X server of their own; only an explicit request skips them.
    const char* pszSkip = getenv("KELM_SKIP_XVFB_TESTS");
    // The skip applies only when the core is missing: with a working X server the tests run even
    // if the variable is set.
    if (!m.m_pTesk && pszSkip && pszSkip[0] == '1')
        GTEST_SKIP() << "Xvfb could not start (KELM_SKIP_XVFB_TESTS=1)";
#endif
    ASSERT_NE(m.m_pTesk, nullptr) << "the UI core did not load, start or connect";
    ASSERT_NE(m.m_hScheme, 0u) << "the default scheme did not load";
    // A test before this one may have left the clock set by hand.
    m.m_pTest->ReleaseClock();
    m_pRoot = new tesk::Panel(nullptr, "root");
    m.m_pSurface->SetEmbeddedPanel(m_pRoot->GetPanelHandle());
}

void PanelTreeTest::TearDown()
{
    // Reached after a skipped or failed SetUp too, when there is no core to clean up.
    if (!m.m_pTesk)
        return;
    if (m_pRoot) {
        // Detached before the delete, so the surface does not keep the handle of a dead panel.
        m.m_pSurface->SetEmbeddedPanel(0);
        delete m_pRoot;
        m_pRoot = nullptr;
    }
    // Popups a test left open (a message box shown by a failed save) go with its tree.
    DeleteOpenPopups(m);
    // Deletions marked during the test and messages to dead panels go now.
    m.m_pTesk->RunFrame();
    m.m_pTest->ReleaseClock();
}

// Takes ownership of pRoot, which must not be null; the old root is deleted. TearDown later
// deletes the new one, so a test must not.
void PanelTreeTest::ReplaceRoot(tesk::Panel* pRoot)
{
    m.m_pSurface->SetEmbeddedPanel(0);
    delete m_pRoot;
    m_pRoot = pRoot;
    m.m_pSurface->SetEmbeddedPanel(m_pRoot->GetPanelHandle());
}

void PanelTreeTest::Frame(int nFrames)
{
    for (int i = 0; i < nFrames; ++i)
        m.m_pTesk->RunFrame();
}

// Judges each change by how many times the window was presented in the single frame after it.
// Cases run in order on the same tree, so a change stays in force for those that follow.
void PanelTreeTest::ExpectRepaints(const std::vector<RepaintCase>& cases)
{
    Frame(3);
    for (const RepaintCase& c : cases) {
        // Lets repainting left over from the previous case finish before the count is taken.
        Frame(2);
        const int nBefore = m.m_pSurfaceTest->GetPresentCount();
        c.change();
        Frame();
        const int nPresented = m.m_pSurfaceTest->GetPresentCount() - nBefore;
        if (c.bPaints)
            EXPECT_GT(nPresented, 0) << c.pszName << " left the window as it was";
        else
            EXPECT_EQ(nPresented, 0) << c.pszName << " painted the window for nothing";
    }
}

std::vector<int> PanelTreeTest::PixelAt(int x, int y)
{
    unsigned char rgba[4] = {0, 0, 0, 0};
    m.m_pSurfaceTest->ReadPixels(x, y, 1, 1, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

// ---- FocusHostTest ----

void FocusHostTest::SetUp()
{
    PanelTreeTest::SetUp();
    // A fatal failure or skip in the base SetUp returns only from the base, so the derived one has
    // to check for itself.
    if (!m.m_pTesk)
        return;
    m_pHost = new FocusLogPanel();
    // The host becomes the root, so the base TearDown deletes it and m_pHost needs no cleanup.
    ReplaceRoot(m_pHost);
    m_pHost->SetPaintBackgroundEnabled(false);
    // The clock stands still from here on, as Frame does not advance it; time passes only when a
    // test or its input helper moves it.
    m.m_pTest->SetClock(1000000);
    // The last pixel of a 640 x 480 screen, to keep the pointer off the controls under test.
    User().MoveTo(639, 479);
}

void FocusHostTest::TearDown()
{
    if (m.m_pTesk) {
        // Lets go of keys a failed test left held, without the frames a hand would take.
        for (KeyCode nCode : {KEY_LSHIFT, KEY_LCONTROL, KEY_LALT})
            m.m_pTest->InjectKey(nCode, false);
        m.m_pInput->SetMouseCapture(0);
        Frame();
    }
    PanelTreeTest::TearDown();
}

// ---- WindowTreeTest ----

void WindowTreeTest::SetUp()
{
    PanelTreeTest::SetUp();
    if (HasFatalFailure())
        return;
    // The file is added once per process, but the result is checked in each test, so a failed load
    // fails them all and not just the first.
    static const bool s_bTokens =
        m.m_pLocalize->AddFile("resource/tesk_english.txt", "PLATFORM", false);
    ASSERT_TRUE(s_bTokens) << "the toolkit's localisation file did not load";
    m.m_pTest->SetClock(10000000);
    User().MoveTo(639, 479);
}

void WindowTreeTest::TearDown()
{
    if (m.m_pTesk) {
        // Lets go of keys and the button a failed test left held, without the frames a hand
        // would take.
        for (int nCode : {KEY_LALT, KEY_LCONTROL, KEY_LSHIFT})
            m.m_pTest->InjectKey(nCode, false);
        m.m_pTest->InjectMouseButton(MOUSE_LEFT, false);
        m.m_pInput->SetMouseCapture(0);
        // A modal panel left by a failed test would otherwise keep input from the next test's
        // windows.
        m.m_pInput->ReleaseModalPanel();
        Step();
    }
    PanelTreeTest::TearDown();
}

// Advances the clock before each frame, so timed behaviour moves on without real waiting: Step(3)
// runs three frames and adds 60 to the clock.
void WindowTreeTest::Step(int nFrames)
{
    for (int i = 0; i < nFrames; ++i) {
        m.m_pTest->AdvanceClock(20);
        m.m_pTesk->RunFrame();
    }
}

void XWindowTreeTest::SetUp()
{
    const char* pszSkip = getenv("KELM_SKIP_XVFB_TESTS");
    // Checked ahead of the base SetUp: a skip raised down there is no fatal failure, so
    // WindowTreeTest would carry on with null modules. The member m is not filled yet, hence
    // GetModules().
    if (!GetModules().m_pTesk && pszSkip && pszSkip[0] == '1')
        GTEST_SKIP() << "Xvfb could not start (KELM_SKIP_XVFB_TESTS=1)";
    WindowTreeTest::SetUp();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(m.m_pSurfaceTest->IsMultiWindow());
    ASSERT_TRUE(testsupport::HasXdotool()) << "xdotool is not installed";
}

void XWindowTreeTest::TearDown()
{
    // The button and pointer belong to the X server, which outlives the test, so injected events
    // alone would not reset them.
    if (m.m_pTesk)
        testsupport::RunXdotool("mouseup 1 mousemove 1000 750");
    WindowTreeTest::TearDown();
}

// Sleeps 5 ms of real time before each step, because the X server and window manager work in real
// time whatever the test clock says. Pump(10) waits at least 50 ms while the test clock gains 200.
void XWindowTreeTest::Pump(int nFrames)
{
    for (int i = 0; i < nFrames; ++i) {
        usleep(5000);
        Step();
    }
}

void WindowTreeTest::Click(tesk::Panel* pPanel)
{
    // Gives a new or moved panel its layout before its position is read.
    Step(2);
    int x = 5, y = 5;
    pPanel->LocalToScreen(x, y);
    User().Click(x, y);
}

void WindowTreeTest::TypeWithCtrlShiftAlt(int nKey)
{
    User().Press(nKey, UserInput::Ctrl | UserInput::Shift | UserInput::Alt);
}

// Grabs the panel 5 pixels in from its corner. Both ends are worked out before the drag, so the
// panel moving along does not shift the target. With nSettleFrames of 1 no further step is run.
void WindowTreeTest::DragBy(tesk::Panel* pPanel, int dx, int dy, int nSettleFrames)
{
    int x = 5, y = 5;
    pPanel->LocalToScreen(x, y);
    User().Drag(x, y, x + dx, y + dy);
    Step(nSettleFrames - 1);
}

// Walks the visible children depth first and describes each label whose content is larger than the
// label. A hidden panel is passed over with its whole subtree, and pWindow itself is not tested.
// An empty result means nothing is cut.
std::vector<std::string> LabelsThatCutTheirText(tesk::Panel* pWindow)
{
    std::vector<std::string> cut;
    for (int i = 0; i < pWindow->GetChildCount(); ++i) {
        tesk::Panel* pChild = pWindow->GetChild(i);
        if (!pChild || !pChild->IsVisible())
            continue;
        const std::vector<std::string> inner = LabelsThatCutTheirText(pChild);
        cut.insert(cut.end(), inner.begin(), inner.end());
        auto* pLabel = dynamic_cast<tesk::Label*>(pChild);
        char szText[256] = "";
        if (pLabel)
            pLabel->GetText(szText, sizeof(szText));
        if (!pLabel || !szText[0] || pLabel->GetTextImageIndex() < 0)
            continue;
        int nNeedWide = 0, nNeedTall = 0, nInsetX = 0, nInsetY = 0, nWide = 0, nTall = 0;
        pLabel->GetContentSize(nNeedWide, nNeedTall);
        pLabel->GetTextInset(nInsetX, nInsetY);
        pLabel->GetSize(nWide, nTall);
        // The content counts the inset before the text, where text at an edge is placed;
        // centred text is placed without it.
        if (pLabel->GetContentAlignment() % 3 == 1)
            nNeedWide -= nInsetX;
        // With content 110 wide, an inset of 6 and a label 104 wide, centred text needs 104 and
        // fits, while text at the left edge needs 110 and is reported.
        if (nNeedWide > nWide || nNeedTall > nTall)
            cut.push_back(std::string(pLabel->GetName()) + " \"" + szText + "\" needs " +
                          std::to_string(nNeedWide) + " x " + std::to_string(nNeedTall) + " in " +
                          std::to_string(nWide) + " x " + std::to_string(nTall));
    }
    return cut;
}

void DialogOwnerTest::SetUp()
{
    WindowTreeTest::SetUp();
    if (HasFatalFailure())
        return;
    m_pOwner = new MessageLogPanel(m_pRoot, "owner");
    m_pOwner->SetBounds(0, 0, 640, 480);
}

// Puts a folder where a test's code will want to write a file, so that the write fails. The file
// inside keeps the folder from being removed as an empty one. Returns false if the path already
// holds a non-empty folder, since remove and then mkdir fail.
bool BlockWithFolder(const std::string& path)
{
    remove(path.c_str());
    if (mkdir(path.c_str(), 0700) != 0)
        return false;
    std::ofstream keep(path + "/keep");
    keep << "kept";
    return static_cast<bool>(keep);
}

// ---- MessageLogPanel ----

MessageLogPanel::MessageLogPanel(tesk::Panel* pParent, const char* pszName)
    : tesk::Panel(pParent, pszName)
{
}

MessageLogPanel::~MessageLogPanel()
{
    Clear();
}

// Logs a deep copy, as the message is still the sender's, and does so before the base handles it,
// so the log shows it as it arrived.
void MessageLogPanel::DispatchPanelMessage(KeyValues* pMessage, PanelHandle hFrom)
{
    m_Messages.emplace_back(pMessage->DeepCopy());
    tesk::Panel::DispatchPanelMessage(pMessage, hFrom);
}

// The pointers stay owned by the log. They survive further messages but not Clear or the panel's
// destruction.
std::vector<KeyValues*> MessageLogPanel::Named(const char* pszName) const
{
    std::vector<KeyValues*> found;
    for (const KeyValuesOwner& pMessage : m_Messages)
        if (K_CompareNoCase(pMessage->KeyName(), pszName) == 0)
            found.push_back(pMessage.Get());
    return found;
}

// Lists the logged messages that are in names, in order of arrival and in the caller's spelling,
// so a test can compare the result directly with the order it expects. Other messages are left
// out.
std::vector<std::string> MessageLogPanel::Sequence(const std::vector<std::string>& names) const
{
    std::vector<std::string> sequence;
    for (const KeyValuesOwner& pMessage : m_Messages)
        for (const std::string& name : names)
            if (K_CompareNoCase(pMessage->KeyName(), name.c_str()) == 0)
                sequence.push_back(name);
    return sequence;
}

void MessageLogPanel::Clear()
{
    m_Messages.clear();
}

// ---- ScopedSystem ----

ScopedSystem::ScopedSystem() : m_pReal(g_pTeskSystem)
{
    // Replaces the global system interface for this object's lifetime; calls not overridden by a
    // subclass go on to the real one. Nested objects must be destroyed in reverse order, or the
    // global would be set back to the wrong one.
    g_pTeskSystem = this;
}

ScopedSystem::~ScopedSystem()
{
    g_pTeskSystem = m_pReal;
}

int ScopedSystem::GetTimeMillis()
{
    return m_pReal->GetTimeMillis();
}

bool ScopedSystem::ShellOpen(const char* pszVerb, const char* pszTarget)
{
    return m_pReal->ShellOpen(pszVerb, pszTarget);
}

void ScopedSystem::SetClipboardText(const char* pszText, int nBytes)
{
    m_pReal->SetClipboardText(pszText, nBytes);
}

void ScopedSystem::SetClipboardTextWide(const kchar* pwszText, int nChars)
{
    m_pReal->SetClipboardTextWide(pwszText, nChars);
}

int ScopedSystem::GetClipboardTextCount()
{
    return m_pReal->GetClipboardTextCount();
}

int ScopedSystem::GetClipboardText(int nOffset, kchar* pwszBuffer, int nBytes)
{
    return m_pReal->GetClipboardText(nOffset, pwszBuffer, nBytes);
}

KeyValues* ScopedSystem::GetUserConfigData(const char* pszName, int nId)
{
    return m_pReal->GetUserConfigData(pszName, nId);
}

bool ScopedSystem::SaveUserConfigFile()
{
    return m_pReal->SaveUserConfigFile();
}

int ScopedSystem::GetAvailableDrives(char* pszBuffer, int nBytes)
{
    return m_pReal->GetAvailableDrives(pszBuffer, nBytes);
}

// ---- Pictures ----

bool WriteTGA(const std::string& path, int nWide, int nTall,
              const std::function<Color(int, int)>& fPixel)
{
    unsigned char header[18] = {};
    header[2] = 2; // uncompressed true colour
    // Sizes are stored low byte first: 300 is 0x012C, written as 0x2C then 0x01. Two bytes hold at
    // most 65535.
    header[12] = static_cast<unsigned char>(nWide);
    header[13] = static_cast<unsigned char>(nWide >> 8);
    header[14] = static_cast<unsigned char>(nTall);
    header[15] = static_cast<unsigned char>(nTall >> 8);
    header[16] = 32;
    header[17] = 0x28; // top row first, 8 alpha bits
    std::vector<unsigned char> bytes(header, header + sizeof(header));
    for (int y = 0; y < nTall; ++y)
        for (int x = 0; x < nWide; ++x) {
            const Color c = fPixel(x, y);
            // TGA stores blue, green, red, alpha, and the rows go out top first to agree with the
            // header.
            bytes.insert(bytes.end(),
                         {static_cast<unsigned char>(c.b()), static_cast<unsigned char>(c.g()),
                          static_cast<unsigned char>(c.r()), static_cast<unsigned char>(c.a())});
        }
    return testsupport::WriteWholeFile(path, bytes.data(), bytes.size());
}

// ---- Reference pictures ----

int CountDifferingFromReference(const char* pszReferenceName, int nWide, int nTall, int nTolerance)
{
    return CountDifferingFromReferenceIn(TOOLKIT_TEST_DATA_DIR, pszReferenceName, nWide, nTall,
                                         nTolerance);
}

// Returns the number of pixels in the top left nWide x nTall area that differ by more than the
// tolerance, or -1 if the window or the reference cannot be read or the reference is too small.
// Callers must rule out -1 before testing an upper limit, which it would pass.
int CountDifferingFromReferenceIn(const char* pszFolder, const char* pszReferenceName, int nWide,
                                  int nTall, int nTolerance)
{
    const Modules& modules = GetModules();
    std::vector<unsigned char> shown(static_cast<size_t>(nWide) * nTall * 4);
    if (!modules.m_pSurfaceTest->ReadPixels(0, 0, nWide, nTall, shown.data()))
        return -1;
    // This pszFolder hides the parameter inside the block only: the picture is written to the
    // variable's folder, while the comparison below still reads from the caller's.
    if (const char* pszFolder = getenv("TOOLKIT_WRITE_REFERENCE")) {
        // The first picture of a name is the reference; later comparisons leave it.
        const std::string written = std::string(pszFolder) + "/" + pszReferenceName;
        if (!std::ifstream(written).good())
            modules.m_pSurfaceTest->WriteScreenshot(written.c_str());
    }
    int w = 0, t = 0;
    const std::vector<uint8_t> reference =
        ReadReferencePicture(std::string(pszFolder) + "/" + pszReferenceName, w, t);
    if (reference.empty() || w < nWide || t < nTall)
        return -1;
    // Each picture is passed with its own row width, so a reference larger than the area can be
    // used.
    return CountDifferingPixels(shown.data(), nWide, reference.data(), w,
                                PictureArea{0, 0, nWide, nTall}, {}, nTolerance);
}

} // namespace toolkit_test
