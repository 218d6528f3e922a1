/*
 * Prepares the process for a benchmark and drives the tool inside it. SetUpEnvironment picks the
 * state folder through environment variables, so it belongs before RunTool. RunTool hands the
 * application to the windowed runner, and each frame pass comes back through
 * CBenchApp::RunFramePass, which calls the hook and asks for the stop.
 */
#include "ToolBenchSupport.h"

#include "BareFrame.h"
#include "PlovikBenchSupport.h"
#include "PublishedFileBrowserDialog.h"
#include "appframework/PlovikApplication.h"
#include "appframework/windowedapp.h"
#include "kelm0/platform.h"
#include "tesk/itesk.h"
#include "testsupport/ProcessClock.h"
#include "testsupport/TempFolder.h"

#include <cstdlib>
#include <dlfcn.h>

namespace tool_bench {

double WallSeconds()
{
    return ClockSeconds(CLOCK_MONOTONIC);
}

double CpuSeconds()
{
    return ProcessCpuSeconds();
}

std::string BinFolder()
{
    char szExe[4096];
    Plat_GetModuleFilename(szExe, sizeof(szExe));
    std::string strPath = szExe;
    return strPath.substr(0, strPath.rfind('/'));
}

void CBenchApp::RunFramePass()
{
    // The hook runs after the real pass, with passes counted from 1, and before the limit is
    // tested, so a hook that changes m_nFramesWanted takes effect in the same pass.
    CQelMapPublishApp::RunFramePass();
    ++m_nFrames;
    if (m_OnFrame)
        m_OnFrame(m_nFrames);
    if (m_nFrames >= m_nFramesWanted)
        g_pTeskCore->Stop();
}

int RunTool(CBenchApp& app, const std::vector<std::string>& args)
{
    CPlovikApplication runner(&app);
    std::vector<const char*> argv = {"qelmap_publish_bench"};
    for (const std::string& strArg : args)
        argv.push_back(strArg.c_str());
    return ExitCodeOfResult(RunWindowedApplication(int(argv.size()), argv.data(), &runner));
}

void SetHeadlessEnvironment(const std::string& strStateRoot)
{
    setenv("KELM_HEADLESS", "1", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("PLOVIK_LOCAL_ROOT", strStateRoot.c_str(), 1);
}

void SetUpEnvironment(bool bEntries)
{
    static CTempFolder s_EmptyRoot("qelmap-bench");
    static CTempFolder s_ListedRoot("qelmap-bench-listed");
    // Filled once per process, on the first call, even when that call asks for the empty root.
    static const bool s_bFilled = [] {
        FillBenchState(s_ListedRoot.Path(), 4244, kListedEntries);
        PlovikAPI_Shutdown();
        return true;
    }();
    (void)s_bFilled;
    SetHeadlessEnvironment((bEntries ? s_ListedRoot : s_EmptyRoot).Path());
}

bool IsListingDone()
{
    // Also false while no browser or list exists, so polling can begin before the window opens.
    CPublishedFileBrowserDialog* pBrowser = CPublishedFileBrowserDialog::GetInstance();
    return pBrowser && pBrowser->GetList() && !pBrowser->GetListing().IsListing() &&
           !pBrowser->GetWaitBox();
}

void PaintBareFrame(const std::function<void()>& onPainted)
{
    process_bench::PaintBareFrame(BinFolder(), onPainted);
}

} // namespace tool_bench
