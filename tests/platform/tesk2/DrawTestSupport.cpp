#include "DrawTestSupport.h"

#include "corelib/utlbytestream.h"

#include <SDL2/SDL.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tesk2_draw_test {

namespace {
Modules LoadModules()
{
#ifdef TESK2_DRAW_X11
    // Windows on an X server of our own; nothing loads when it cannot start.
    if (!StartXvfb(1024, 768))
        return Modules();
    atexit(StopXvfb);
    unsetenv("KELM_HEADLESS");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // The server may take a moment to accept clients after its socket appears.
    bool bVideo = false;
    for (int i = 0; i < 50 && !bVideo; ++i) {
        bVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!bVideo)
            usleep(100000);
    }
    if (!bVideo)
        return Modules();
#else
    setenv("KELM_HEADLESS", "1", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
#endif
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("TESK_SCREEN_SIZE", "640x480", 0);
    Modules modules;
    InterfaceFactoryFn pfnTesk = tesk2_support::LoadModuleFactory("tesk2.so");
    if (!pfnTesk)
        return modules;
    modules.m_pFileSystem = static_cast<IKFileSystem*>(
        tesk2_support::FileSystemFactory(KFILESYSTEM_INTERFACE_VERSION, nullptr));
    if (!modules.m_pFileSystem)
        return modules;
    modules.m_pFileSystem->Connect(tesk2_support::FileSystemFactory);
    modules.m_pFileSystem->Init();
    ITesk* pTesk = static_cast<ITesk*>(pfnTesk(TESK_INTERFACE_VERSION, nullptr));
    modules.m_pPanel = static_cast<ITeskPanel*>(pfnTesk(TESK_PANEL_INTERFACE_VERSION, nullptr));
    modules.m_pSurface =
        static_cast<ITeskSurface*>(pfnTesk(TESK_SURFACE_INTERFACE_VERSION, nullptr));
    modules.m_pSurfaceTest =
        static_cast<ITeskSurfaceTest*>(pfnTesk(TESK_SURFACE_TEST_INTERFACE_VERSION, nullptr));
    modules.m_pSchemes =
        static_cast<ITeskSchemeManager*>(pfnTesk(TESK_SCHEME_INTERFACE_VERSION, nullptr));
    if (pTesk && pTesk->Connect(tesk2_support::FileSystemFactory) && pTesk->Init() == INIT_OK) {
        pTesk->Start();
        modules.m_pTesk = pTesk;
    }
    return modules;
}

int RemoveEntry(const char* pszPath, const struct stat*, int, struct FTW*)
{
    return remove(pszPath);
}
} // namespace

const Modules& GetModules()
{
    static const Modules s_Modules = LoadModules();
    return s_Modules;
}

PaintPanel::PaintPanel(PanelHandle hParent) : ClientPanelStub("PaintPanel")
{
    const Modules& modules = GetModules();
    m_hPanel = modules.m_pTesk->AllocatePanel();
    modules.m_pPanel->BindClientPanel(m_hPanel, this);
    if (hParent)
        modules.m_pPanel->SetParent(m_hPanel, hParent);
}

PaintPanel::~PaintPanel()
{
    GetModules().m_pTesk->ReleasePanel(m_hPanel);
}

void PaintPanel::PaintTree(bool, bool)
{
    const Modules& modules = GetModules();
    if (!modules.m_pPanel->IsVisible(m_hPanel))
        return;
    modules.m_pSurface->PushPanelContext(m_hPanel, true);
    if (m_OnPaint)
        m_OnPaint(modules.m_pSurface);
    modules.m_pSurface->PopPanelContext(m_hPanel);
    // A copy: painting a child may change the list.
    int nCount = 0;
    const PanelHandle* pChildren = modules.m_pPanel->GetChildList(m_hPanel, &nCount);
    std::vector<PanelHandle> children(pChildren, pChildren + nCount);
    for (PanelHandle hChild : children)
        if (modules.m_pSurface->ShouldPaintChild(hChild))
            modules.m_pPanel->PaintChildTree(hChild, true, true);
}

void PaintPanel::GetClipRect(int& x0, int& y0, int& x1, int& y1)
{
    GetModules().m_pPanel->GetClipRect(m_hPanel, x0, y0, x1, y1);
}

void DrawTest::SetUp()
{
    m = GetModules();
#ifdef TESK2_DRAW_X11
    // The window tests need an X server of their own; only an explicit request skips them.
    const char* pszSkip = getenv("KELM_SKIP_XVFB_TESTS");
    if (!m.m_pTesk && pszSkip && pszSkip[0] == '1')
        GTEST_SKIP() << "Xvfb could not start (KELM_SKIP_XVFB_TESTS=1)";
    ASSERT_NE(m.m_pTesk, nullptr) << "Xvfb (/usr/bin/Xvfb, package xvfb) could not start, or "
                                     "tesk2.so did not load on it";
#endif
    ASSERT_NE(m.m_pTesk, nullptr) << "tesk2.so did not load or start";
    ASSERT_NE(m.m_pSurface, nullptr);
    char szTemplate[] = "/tmp/tesk2drawXXXXXX";
    const char* pszTmp = getenv("TMPDIR");
    std::string pattern = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/tesk2drawXXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    const char* pszDir = mkdtemp(buffer.data());
    ASSERT_NE(pszDir, nullptr);
    (void)szTemplate;
    m_TempDir = pszDir;
    m.m_pFileSystem->AddSearchPath(m_TempDir.c_str(), "PLATFORM", PATH_ADD_TO_HEAD);
}

void DrawTest::TearDown()
{
    for (PaintPanel* pPanel : m_Panels)
        delete pPanel;
    m_Panels.clear();
    if (m.m_pFileSystem)
        m.m_pFileSystem->RemoveSearchPaths("PLATFORM");
    if (!m_TempDir.empty())
        nftw(m_TempDir.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
}

void DrawTest::WriteFile(const std::string& relative, const std::string& contents)
{
    std::string path = TempPath(relative);
    for (size_t i = m_TempDir.size() + 1; i < path.size(); ++i)
        if (path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0755);
    FILE* pFile = fopen(path.c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    fwrite(contents.data(), 1, contents.size(), pFile);
    fclose(pFile);
}

HFont DrawTest::SchemeFont(const char* pszTag, const char* pszFonts, const char* pszFont)
{
    const std::string file = std::string("resource/") + pszTag + ".res";
    WriteFile(file, std::string("Scheme { \"Fonts\" { ") + pszFonts + " } }");
    const SchemeHandle hScheme = m.m_pSchemes->LoadSchemeFromFile(TempPath(file).c_str(), pszTag);
    EXPECT_NE(hScheme, 0u) << pszTag;
    ITeskScheme* pScheme = m.m_pSchemes->GetSchemeData(hScheme);
    return pScheme ? pScheme->GetFont(pszFont, false) : 0;
}

PaintPanel* DrawTest::NewRoot(int x, int y, int w, int t, std::function<void(ITeskSurface*)> paint)
{
    PaintPanel* pPanel = new PaintPanel();
    pPanel->m_OnPaint = std::move(paint);
    m.m_pPanel->SetPos(pPanel->Handle(), x, y);
    m.m_pPanel->SetSize(pPanel->Handle(), w, t);
    m.m_pSurface->CreatePopupWindow(pPanel->Handle(), false, true, false, true, true);
    m_Panels.push_back(pPanel);
    return pPanel;
}

Pixel DrawTest::PixelAt(int x, int y)
{
    unsigned char rgba[4] = {0, 0, 0, 0};
    EXPECT_TRUE(m.m_pSurfaceTest->ReadPixels(x, y, 1, 1, rgba));
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

namespace {
pid_t s_XvfbPid = 0;
}

// Xvfb picks a free display itself (-displayfd) and writes its number to the pipe once it
// listens, so test processes started side by side never race for one display.
bool StartXvfb(int nWide, int nTall)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        return false;
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const std::string screen = std::to_string(nWide) + "x" + std::to_string(nTall) + "x24";
    const std::string writeFd = std::to_string(fds[1]);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        freopen("/dev/null", "w", stderr);
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", writeFd.c_str(), "-screen", "0",
              screen.c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    char szNumber[32] = {};
    size_t nRead = 0;
    while (nRead < sizeof(szNumber) - 1) {
        const ssize_t n = read(fds[0], szNumber + nRead, sizeof(szNumber) - 1 - nRead);
        if (n <= 0 || memchr(szNumber, '\n', nRead + static_cast<size_t>(n))) {
            if (n > 0)
                nRead += static_cast<size_t>(n);
            break;
        }
        nRead += static_cast<size_t>(n);
    }
    close(fds[0]);
    const int nDisplay = atoi(szNumber);
    if (nRead == 0 || szNumber[0] < '0' || szNumber[0] > '9') {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    s_XvfbPid = pid;
    setenv("DISPLAY", (":" + std::to_string(nDisplay)).c_str(), 1);
    return true;
}

void StopXvfb()
{
    if (s_XvfbPid > 0) {
        kill(s_XvfbPid, SIGTERM);
        waitpid(s_XvfbPid, nullptr, 0);
        s_XvfbPid = 0;
    }
}

} // namespace tesk2_draw_test
