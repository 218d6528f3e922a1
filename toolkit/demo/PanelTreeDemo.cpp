// The toolkit's demo: a panel tree on the UI core. Runs until its window is closed; with
// "-screenshot <file>" it paints two frames, writes the screen to that PNG file and ends (set
// KELM_HEADLESS=1 to run it without a display).
#include "DemoScene.h"
#include "corelib/interface.h"
#include "kelm0/commandline.h"
#include "kelm0/dbg.h"
#include "tesk/itesk.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "toolkit/ControlFactory.h"
#include "trovash/ifilesystem.h"

#include <string>

namespace {

// The array needs room for two handles; main later asks the module at index 1 for its test
// interface. Returns false at the first required step that fails.
bool StartModules(ModuleHandle_t* pModules)
{
    pModules[0] = LoadModuleByName("trovash.dll");
    pModules[1] = LoadModuleByName("tesk2.dll");
    InterfaceFactoryFn factories[2] = {GetModuleFactory(pModules[0]),
                                       GetModuleFactory(pModules[1])};
    if (!factories[0] || !factories[1])
        return false;
    ConnectInterfaces(factories, 2);
    if (!g_pFileSystem || !g_pTeskCore)
        return false;
    // The file system is initialised and given its search path before the UI core connects and
    // starts.
    g_pFileSystem->Connect(factories[0]);
    g_pFileSystem->Init();
    char szBin[512];
    // For /opt/demo/bin this adds /opt/demo/bin/../platform. If the folder is unknown, startup
    // goes on without that path.
    if (GetExecutableFolder(szBin, sizeof(szBin)))
        g_pFileSystem->AddSearchPath((std::string(szBin) + "/../platform").c_str(), "PLATFORM");
    if (!g_pTeskCore->Connect(factories[0]) || g_pTeskCore->Init() != INIT_OK)
        return false;
    return tesk::InitTeskControls("PanelTreeDemo", factories, 2);
}

} // namespace

int main(int argc, char** argv)
{
    CommandLine()->CreateFromArgs(argc, argv);
    ModuleHandle_t modules[2] = {nullptr, nullptr};
    if (!StartModules(modules)) {
        Warning("PanelTreeDemo: the UI core or the file system did not start\n");
        return 1;
    }
    g_pTeskScheme->LoadSchemeFromFile("resource/TeskScheme.res", "Tesk");
    g_pTeskCore->Start();
    auto* pRoot = new tesk::Panel(nullptr, "root");
    g_pTeskSurface->SetEmbeddedPanel(pRoot->GetPanelHandle());
    tesk_demo::BuildDemoScene(pRoot);

    const char* pszShot = CommandLine()->GetOptionValue("-screenshot");
    ITeskSurfaceTest* pSurfaceTest = static_cast<ITeskSurfaceTest*>(
        GetModuleFactory(modules[1])(TESK_SURFACE_TEST_INTERFACE_VERSION, nullptr));
    int nFrames = 0;
    bool bWritten = true;
    while (g_pTeskCore->IsRunning()) {
        g_pTeskCore->RunFrame();
        // Frames are counted only when a screenshot was asked for, because && skips the increment
        // otherwise.
        if (pszShot && ++nFrames == 2) {
            // A module without the test interface gives a null pointer here, which counts as a
            // failed write.
            bWritten = pSurfaceTest && pSurfaceTest->WriteScreenshot(pszShot);
            g_pTeskCore->Stop();
        }
    }
    // The surface lets go of the root before it is deleted, and the panels go before the core that
    // serves them shuts down.
    g_pTeskSurface->SetEmbeddedPanel(0);
    delete pRoot;
    g_pTeskCore->Shutdown();
    // Without "-screenshot" bWritten is still true, so closing the window exits with 0.
    return bWritten ? 0 : 1;
}
