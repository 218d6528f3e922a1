// The tool in this test process: the application object and the runner, each traced stage by
// stage, run headless from this executable's own install tree (build/apptree: bin/ holds this
// executable beside links to the staged modules, "../platform" and "qelmap_publish" link to the
// staged files, "../quendry" is empty) against a local service in a temporary state root.
#pragma once

#include "QelMapPublishApp.h"
#include "appframework/PlovikApplication.h"
#include "testsupport/CallTrace.h"
#include "testsupport/TempFolder.h"
#include "testsupport/WholeFile.h"

#include <functional>
#include <string>
#include <vector>

namespace tool_test {

using testsupport::Trace;
using testsupport::TraceText;

// The application object with every stage traced. PostInitialize runs the test's hook (while
// every system is up) and starts a frame counter that closes the browser window (or posts
// "ChildClosed" to the root panel when there is none) after m_nFramesBeforeClose frames; each
// frame runs m_OnFrame first.
class CTracedApp : public CQelMapPublishApp
{
  public:
    CTracedApp();
    ~CTracedApp() override;

    bool Create() override;
    bool PreInitialize() override;
    bool PostInitialize() override;
    int Run() override;
    void PreShutdown() override;
    void PostShutdown() override;
    void Destroy() override;

    void CountFrame();

    int m_nFramesBeforeClose = 3;
    int m_nFrames = 0;
    std::function<void()> m_OnPostInitialize;
    std::function<void(int)> m_OnFrame;
    std::function<void()> m_OnDestroy;

  private:
    class CFrameCounter;
    CFrameCounter* m_pCounter = nullptr;
};

class CTracedRunner : public CPlovikApplication
{
  public:
    explicit CTracedRunner(CPlovikAppSystemGroup* pApp) : CPlovikApplication(pApp) {}

    bool Create() override;
    int Run() override;
    void PreShutdown() override;
    void PostShutdown() override;
    void Destroy() override;
};

// Runs the tool the way main does, with these arguments after the program; the exit code.
int RunTool(CTracedRunner& runner, const std::vector<std::string>& args = {});

// The folders of every search path in search order, and of one path ID.
std::vector<std::string> SearchPaths(const char* pszPathID);
std::string BinFolder();

} // namespace tool_test
