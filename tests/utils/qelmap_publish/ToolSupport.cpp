/*
 * Runs the publishing tool inside the test process and records the order of its stages. RunTool
 * hands the traced runner to RunWindowedApplication; the overrides of the runner and the
 * application add a line to Trace(), and most then call the base class. PostInitialize creates a
 * hidden panel whose ticks drive CountFrame, which posts the message that closes the tool at the
 * chosen frame. PreShutdown deletes that panel again.
 */
#include "ToolSupport.h"

#include "PublishedFileBrowserDialog.h"
#include "appframework/filesystem_init.h"
#include "appframework/windowedapp.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/itesk.h"
#include "tesk/itesksurface.h"
#include "testsupport/ModuleLoading.h"
#include "toolkit/Panel.h"
#include "trovash/ifilesystem.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace tool_test {

namespace {
#if defined(QELMAP_TEST_PIN_MODULES)
// Sanitizer builds: the UI core keeps module-lifetime objects on the heap, which become
// unreachable (and so "leaked") when a group's DESTRUCTION unloads the module. An extra
// reference for the life of the process keeps the modules, and those objects, in place.
const bool s_bModulesPinned = [] {
    // The lambda is called where it is defined, so the modules are loaded during static
    // initialisation, before a test can load and unload them.
    char szBin[kFileSystemMaxPath];
    if (!FileSystem_GetExecutableDir(szBin, sizeof(szBin)))
        return false;
    for (const char* pszModule : {"trovash.so", "kavrel.so", "tesk2.so"})
        testsupport::LoadModule(szBin, pszModule);
    return true;
}();
#endif

} // namespace

// Counts the UI core's frames through a tick signal and closes the tool the way the user does:
// "Close" to the browser window (or, without one, "ChildClosed" to the root panel).
class CTracedApp::CFrameCounter : public tesk::Panel
{
  public:
    explicit CFrameCounter(CTracedApp* pApp) : tesk::Panel(nullptr, "FrameCounter"), m_pApp(pApp)
    {
        SetVisible(false);
        g_pTeskCore->AddTickSignal(GetPanelHandle(), 0);
    }
    void OnTickSignal() override { m_pApp->CountFrame(); }

  private:
    CTracedApp* m_pApp;
};

CTracedApp::CTracedApp() = default;
CTracedApp::~CTracedApp() = default;

bool CTracedApp::Create()
{
    Trace().push_back("app Create");
    return CQelMapPublishApp::Create();
}

bool CTracedApp::PreInitialize()
{
    Trace().push_back("app PreInitialize");
    return CQelMapPublishApp::PreInitialize();
}

bool CTracedApp::PostInitialize()
{
    Trace().push_back("app PostInitialize");
    if (m_OnPostInitialize)
        m_OnPostInitialize();
    // The counter is created after the hook, so no frame is counted while the hook runs.
    m_pCounter = new CFrameCounter(this);
    return true;
}

int CTracedApp::Run()
{
    Trace().push_back("app Run");
    const int nResult = CQelMapPublishApp::Run();
    Trace().push_back("app Run gives " + std::to_string(nResult));
    return nResult;
}

void CTracedApp::CountFrame()
{
    ++m_nFrames;
    // The count is raised first, so the hook sees 1 on the first frame. It runs before the
    // comparison and may still change m_nFramesBeforeClose. With the default of 3, frames 1 and 2
    // stop at the check, frame 3 posts the closing message, and later frames stop at the check
    // again, so it is posted once.
    if (m_OnFrame)
        m_OnFrame(m_nFrames);
    if (m_nFrames != m_nFramesBeforeClose)
        return;
    if (CPublishedFileBrowserDialog* pBrowser = CPublishedFileBrowserDialog::GetInstance()) {
        Trace().push_back("frame " + std::to_string(m_nFrames) + ": Close");
        g_pTeskCore->PostMessage(pBrowser->GetPanelHandle(), new KeyValues("Close"),
                                 m_pCounter->GetPanelHandle());
        return;
    }
    Trace().push_back("frame " + std::to_string(m_nFrames) + ": ChildClosed");
    g_pTeskCore->PostMessage(g_pTeskSurface->GetEmbeddedPanel(), new KeyValues("ChildClosed"),
                             m_pCounter->GetPanelHandle());
}

void CTracedApp::PreShutdown()
{
    Trace().push_back("app PreShutdown");
    // The panel is deleted here, ahead of PostShutdown and Destroy. If PostInitialize never ran,
    // the pointer is null and the delete does nothing.
    delete m_pCounter;
    m_pCounter = nullptr;
}

void CTracedApp::PostShutdown()
{
    Trace().push_back("app PostShutdown");
    CQelMapPublishApp::PostShutdown();
}

void CTracedApp::Destroy()
{
    Trace().push_back("app Destroy");
    // The hook runs ahead of the base class, so it sees the application before its own Destroy has
    // taken anything down.
    if (m_OnDestroy)
        m_OnDestroy();
    CQelMapPublishApp::Destroy();
}

bool CTracedRunner::Create()
{
    Trace().push_back("runner Create");
    return CPlovikApplication::Create();
}

int CTracedRunner::Run()
{
    Trace().push_back("runner Run");
    return CPlovikApplication::Run();
}

void CTracedRunner::PreShutdown()
{
    Trace().push_back("runner PreShutdown");
    CPlovikApplication::PreShutdown();
}

void CTracedRunner::PostShutdown()
{
    Trace().push_back("runner PostShutdown");
    CPlovikApplication::PostShutdown();
}

void CTracedRunner::Destroy()
{
    Trace().push_back("runner Destroy");
    CPlovikApplication::Destroy();
}

int RunTool(CTracedRunner& runner, const std::vector<std::string>& args)
{
    // The first entry stands in for the program name. The others point into the strings of args,
    // which outlive the call.
    std::vector<const char*> argv = {"qelmap_publish_tests"};
    for (const std::string& strArg : args)
        argv.push_back(strArg.c_str());
    return ExitCodeOfResult(
        RunWindowedApplication(static_cast<int>(argv.size()), argv.data(), &runner));
}

std::vector<std::string> SearchPaths(const char* pszPathID)
{
    std::vector<std::string> folders;
    // The first call, without a buffer, only asks for the length. The extra element keeps the
    // zero-filled buffer from being empty, so it can be read as a string even when the length is
    // 0.
    const int nLength = g_pFileSystem->GetSearchPath(pszPathID, nullptr, 0);
    std::vector<char> buffer(static_cast<size_t>(nLength) + 1);
    g_pFileSystem->GetSearchPath(pszPathID, buffer.data(), static_cast<int>(buffer.size()));
    std::string strList = buffer.data();
    size_t nStart = 0;
    // For "/a/;/b/" the first separator is at 3, which gives "/a/" and moves on to 4; no further
    // one is found, so the rest, "/b/", is taken and the loop ends. An empty list gives no
    // folders, and a trailing separator adds no empty one.
    while (nStart < strList.size()) {
        const size_t nEnd = strList.find(';', nStart);
        folders.push_back(strList.substr(nStart, nEnd - nStart));
        nStart = nEnd == std::string::npos ? strList.size() : nEnd + 1;
    }
    return folders;
}

std::string BinFolder()
{
    char szBin[kFileSystemMaxPath];
    EXPECT_TRUE(FileSystem_GetExecutableDir(szBin, sizeof(szBin)));
    return szBin;
}

} // namespace tool_test
