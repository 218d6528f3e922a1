#include "ToolkitTestSupport.h"

#include "corelib/interface.h"
#include "kelm0/commandline.h"
#include "toolkit/Controls.h"

#include <cstdlib>

namespace toolkit_test {

namespace {

void* TeskFactory(const char* pszName, int* pReturnCode)
{
    static InterfaceFactoryFn s_pfnTesk = tesk2_support::LoadModuleFactory("tesk2.so");
    if (!s_pfnTesk) {
        if (pReturnCode)
            *pReturnCode = 1;
        return nullptr;
    }
    return s_pfnTesk(pszName, pReturnCode);
}

Modules LoadModules()
{
    setenv("KELM_HEADLESS", "1", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("TESK_SCREEN_SIZE", "640x480", 1);
    // Unhandled messages are reported (as developer lines) so the tests can see them.
    CommandLine()->AppendOption("-teskmessages");
    Modules modules;
    IKFileSystem* pFileSystem = static_cast<IKFileSystem*>(
        tesk2_support::FileSystemFactory(KFILESYSTEM_INTERFACE_VERSION, nullptr));
    ITesk* pTesk = static_cast<ITesk*>(TeskFactory(TESK_INTERFACE_VERSION, nullptr));
    if (!pFileSystem || !pTesk)
        return modules;
    pFileSystem->Connect(tesk2_support::FileSystemFactory);
    pFileSystem->Init();
    pFileSystem->AddSearchPath((tesk2_support::GetBinFolder() + "/../platform").c_str(),
                               "PLATFORM");
    InterfaceFactoryFn factories[] = {&TeskFactory, &tesk2_support::FileSystemFactory};
    ConnectInterfaces(factories, 2);
    if (!pTesk->Connect(tesk2_support::FileSystemFactory) || pTesk->Init() != INIT_OK)
        return modules;
    if (!tesk::InitTeskControls("ToolkitTests", factories, 2))
        return modules;
    modules.m_pPanel = g_pTeskPanel;
    modules.m_pSurface = g_pTeskSurface;
    modules.m_pSchemes = g_pTeskScheme;
    modules.m_pInput = g_pTeskInput;
    modules.m_pSurfaceTest =
        static_cast<ITeskSurfaceTest*>(TeskFactory(TESK_SURFACE_TEST_INTERFACE_VERSION, nullptr));
    modules.m_pTest = static_cast<ITeskTest*>(TeskFactory(TESK_TEST_INTERFACE_VERSION, nullptr));
    modules.m_pFileSystem = pFileSystem;
    modules.m_hScheme = g_pTeskScheme->LoadSchemeFromFile("resource/TeskScheme.res", "Tesk");
    pTesk->Start();
    modules.m_pTesk = pTesk;
    return modules;
}

} // namespace

const Modules& GetModules()
{
    static const Modules s_Modules = LoadModules();
    return s_Modules;
}

LogCapture::LogCapture() : m_nOldDeveloperLevel(GetDeveloperLevel())
{
    SetDeveloperLevel(1);
    LoggingSystem_RegisterLoggingListener(this);
}

LogCapture::~LogCapture()
{
    LoggingSystem_UnregisterLoggingListener(this);
    SetDeveloperLevel(m_nOldDeveloperLevel);
}

void LogCapture::Log(const LoggingContext_t*, const char* pszMessage)
{
    m_Lines.emplace_back(pszMessage ? pszMessage : "");
}

int LogCapture::Count(const std::string& fragment) const
{
    int nCount = 0;
    for (const std::string& line : m_Lines)
        nCount += line.find(fragment) != std::string::npos ? 1 : 0;
    return nCount;
}

void ToolkitTest::SetUp()
{
    m = GetModules();
    ASSERT_NE(m.m_pTesk, nullptr) << "the UI core did not load or start";
    ASSERT_NE(m.m_hScheme, 0u) << "the default scheme did not load";
    m.m_pTest->ReleaseClock();
    m_pRoot = new tesk::Panel(nullptr, "root");
    m.m_pSurface->SetEmbeddedPanel(m_pRoot->GetPanelHandle());
}

void ToolkitTest::TearDown()
{
    if (!m.m_pTesk)
        return;
    if (m_pRoot) {
        m.m_pSurface->SetEmbeddedPanel(0);
        delete m_pRoot;
        m_pRoot = nullptr;
    }
    // Deletions marked during the test and messages to dead panels go now.
    m.m_pTesk->RunFrame();
    m.m_pTest->ReleaseClock();
}

void ToolkitTest::Frame(int nFrames)
{
    for (int i = 0; i < nFrames; ++i)
        m.m_pTesk->RunFrame();
}

std::vector<int> ToolkitTest::PixelAt(int x, int y)
{
    unsigned char rgba[4] = {0, 0, 0, 0};
    m.m_pSurfaceTest->ReadPixels(x, y, 1, 1, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

} // namespace toolkit_test
