// The tool headless in this process with a local service in a temporary state root: the stages
// of both groups, the search paths, the scheme and localisation, the frame loop and its end,
// and the failures of start-up (no service, no scheme, no localisation).

#include "PublishedFileBrowserDialog.h"
#include "ToolSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "kelm0/dbg.h"
#include "morvane/ikenginecvar.h"
#include "plovik/plovik_api.h"
#include "tesk/ilocalize.h"
#include "tesk/itesk.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "testsupport/LogCapture.h"
#include "testsupport/MessageBoxCapture.h"
#include "trovash/ifilesystem.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

using namespace tool_test;

namespace {
// Gives each test a headless environment and a state root of its own, and afterwards puts back the
// process-wide logging and group pointers, which would otherwise reach into the next test.
class QelMapPublishAppTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The trace is shared by the whole process, so lines of an earlier run would spoil the
        // comparisons.
        Trace().clear();
        setenv("KELM_HEADLESS", "1", 1);
        // SDL's offscreen and dummy drivers let the tool open its window and sound without a
        // display or an audio device.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("PLOVIK_LOCAL_ROOT", m_StateRoot.Path().c_str(), 1);
        m_pPreviousDefault = g_pDefaultLoggingListener;
    }
    void TearDown() override
    {
        unsetenv("PLOVIK_LOCAL_ROOT");
        // The old listener is back in place before m_pLog is destroyed, so that nothing logged
        // later can reach a deleted object.
        g_pDefaultLoggingListener = m_pPreviousDefault;
        LoggingSystem_ResetCurrentLoggingState();
        m_pLog.reset();
        // The groups are locals of the test body and already destroyed here, so a pointer left to
        // one would dangle.
        g_pCurrentAppSystemGroup = nullptr;
    }
    void WriteSettings(const std::string& strLines)
    {
        // The lines are put inside the root key, so each one passed in has to bring its own line
        // break.
        EXPECT_TRUE(testsupport::WriteWholeFile(m_StateRoot.File("settings.txt"),
                                                "\"PlovikLocal\"\n{\n" + strLines + "}\n"));
    }
    // Logs into m_pLog from now on, also after a group's DESTRUCTION; the warnings logged.
    void CaptureWarnings()
    {
        m_pLog = std::make_unique<CLogCapture>();
        g_pDefaultLoggingListener = m_pLog.get();
    }
    // Without a preceding CaptureWarnings() this is empty, the same as a run that logged no
    // warning.
    std::string Warnings() const { return m_pLog ? m_pLog->Text(LS_WARNING) : std::string(); }

    CTempFolder m_StateRoot;
    std::unique_ptr<CLogCapture> m_pLog;
    ILoggingListener* m_pPreviousDefault = nullptr;
};

// The app's whole life lies inside the runner's: it starts after "runner Run" and is destroyed
// before "runner PreShutdown". Frames count from 0, so "frame 3" is the fourth.
const char* const kFullRun[] = {
    "runner Create",       "runner Run",       "app Create",     "app PreInitialize",
    "app PostInitialize",  "app Run",          "frame 3: Close", "app Run gives 1",
    "app PreShutdown",     "app PostShutdown", "app Destroy",    "runner PreShutdown",
    "runner PostShutdown", "runner Destroy",
};
} // namespace

TEST_F(QelMapPublishAppTest, RunsFramesUntilChildClosedAndLeavesInReverseOrder)
{
    CTracedApp app;
    CTracedRunner runner(&app);
    std::vector<std::string> searchPaths, executablePath, local, platform, mod;
    bool bSchemeLoaded = false;
    std::vector<std::string> tokens;
    int nStageInFrames = -1;
    bool bRunning = false;
    // The paths are copied while the groups are up, because the file system is no longer connected
    // when RunTool returns.
    app.m_OnPostInitialize = [&] {
        searchPaths = SearchPaths(nullptr);
        executablePath = SearchPaths("EXECUTABLE_PATH");
        local = SearchPaths("LOCAL");
        platform = SearchPaths("PLATFORM");
        mod = SearchPaths("MOD");
    };
    bool bBrowserShown = false;
    app.m_OnFrame = [&](int nFrame) {
        // One look is enough, and a second would append the tokens again. Frame 1 lies well before
        // the closing frame 3.
        if (nFrame != 1)
            return;
        // The root panel ends nothing while the browser window lives.
        g_pTeskCore->PostMessage(g_pTeskSurface->GetEmbeddedPanel(), new KeyValues("ChildClosed"),
                                 0);
        CPublishedFileBrowserDialog* pBrowser = CPublishedFileBrowserDialog::GetInstance();
        bBrowserShown =
            pBrowser && pBrowser->IsVisible() && !pBrowser->IsMapMode() && !pBrowser->IsResizable();
        nStageInFrames = app.GetCurrentStage();
        bRunning = g_pTeskCore->IsRunning();
        bSchemeLoaded = g_pTeskScheme->GetSchemeByName("qelmap_publish_scheme") != 0;
        // A token that is not found leaves "missing" in its place, so a failure shows which one it
        // was.
        for (const char* pszToken : {"Platform_OK", "MessageBox_OK", "QelMapPublish_Title"})
            tokens.push_back(g_pLocalize->Find(pszToken) ? pszToken : "missing");
    };
    bool bDisconnectedAtDestroy = false;
    // By the time of Destroy the app must already have let go of its interfaces.
    app.m_OnDestroy = [&] { bDisconnectedAtDestroy = !g_pTeskCore && !g_pTeskSurface; };

    EXPECT_EQ(RunTool(runner), 0);

    std::string strExpected;
    for (const char* pszLine : kFullRun)
        strExpected += std::string(pszLine) + "\n";
    EXPECT_EQ(TraceText(), strExpected);
    EXPECT_EQ(app.m_nFrames, 4); // the frame that closes the browser window is the last
    EXPECT_TRUE(bBrowserShown);
    // The instance pointer has to be null again, or a later run in this process would find a dead
    // window.
    EXPECT_EQ(CPublishedFileBrowserDialog::GetInstance(), nullptr) << "deleted after the loop";
    EXPECT_EQ(nStageInFrames, CAppSystemGroup::RUNNING);
    EXPECT_TRUE(bRunning);
    EXPECT_EQ(app.GetCurrentStage(), CAppSystemGroup::DESTRUCTION);
    EXPECT_EQ(runner.GetCurrentStage(), CAppSystemGroup::DESTRUCTION);
    EXPECT_TRUE(bDisconnectedAtDestroy);

    const std::string strBin = BinFolder();
    // BinFolder() has no slash at its end, so cutting at the last one gives the parent: "/x/bin"
    // becomes "/x".
    const std::string strGame = strBin.substr(0, strBin.rfind('/'));
    EXPECT_EQ(executablePath, std::vector<std::string>{strBin + "/"});
    EXPECT_EQ(local, std::vector<std::string>{strBin + "/"});
    EXPECT_EQ(platform, std::vector<std::string>{strGame + "/platform/"});
    // The order matters, as the first path is searched first: the game's folder goes before the
    // tool's own.
    EXPECT_EQ(mod, (std::vector<std::string>{strGame + "/quendry/", strBin + "/qelmap_publish/"}));
    // Asked for without a path id, all paths come in the order they were added. The bin folder
    // shows up twice, once as EXECUTABLE_PATH and once as LOCAL.
    EXPECT_EQ(searchPaths,
              (std::vector<std::string>{strBin + "/", strBin + "/", strGame + "/platform/",
                                        strGame + "/quendry/", strBin + "/qelmap_publish/"}));
    EXPECT_TRUE(bSchemeLoaded);
    EXPECT_EQ(tokens,
              (std::vector<std::string>{"Platform_OK", "MessageBox_OK", "QelMapPublish_Title"}));
    // The settings file beside the layouts ("MOD").
    EXPECT_GT(CQelMapPublishApp::GetSettings().GetConsumerAppId(), 0u);
    EXPECT_STRNE(CQelMapPublishApp::GetSettings().GetMapHelpPage(), "");
}

// One run of the tool per case (each case is a process of its own under CTest).
struct OptionsCase
{
    std::vector<std::string> args;
    const char* pszMap;
    const char* pszPreview;
    bool bMapMode; // either option given
};

// A case reads as its command line in the test's name and failures.
void PrintTo(const OptionsCase& c, std::ostream* pOut)
{
    *pOut << "args:";
    // GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
    // OptionsCase. The quotes keep values with blanks readable.
    for (const std::string& strArg : c.args)
        *pOut << " \"" << strArg << "\"";
}

class QelMapPublishOptionsTest : public QelMapPublishAppTest,
                                 public ::testing::WithParamInterface<OptionsCase>
{
};

TEST_P(QelMapPublishOptionsTest, KeepWholeValuesAndAreEmptyWithoutOne)
{
    const OptionsCase& c = GetParam();
    CTracedApp app;
    app.m_nFramesBeforeClose = 1;
    bool bMapMode = false;
    // The mode has to be read during a frame, since the browser is deleted once the loop has
    // ended.
    app.m_OnFrame = [&](int) {
        bMapMode = CPublishedFileBrowserDialog::GetInstance() &&
                   CPublishedFileBrowserDialog::GetInstance()->IsMapMode();
    };
    CTracedRunner runner(&app);
    EXPECT_EQ(RunTool(runner, c.args), 0);
    EXPECT_EQ(bMapMode, c.bMapMode);
    // The options are static and outlive the run, so they can be read after RunTool returns.
    EXPECT_STREQ(CQelMapPublishApp::GetMapOption().Text(), c.pszMap);
    EXPECT_STREQ(CQelMapPublishApp::GetPreviewOption().Text(), c.pszPreview);
}

// Blanks and a non-ASCII letter have to survive whole, and a preview alone is enough for map mode.
// In the last case "-map" is not taken as the value of "-preview" and has none itself, so both
// stay empty and map mode stays off.
INSTANTIATE_TEST_SUITE_P(
    Options, QelMapPublishOptionsTest,
    ::testing::Values(OptionsCase{{}, "", "", false},
                      OptionsCase{{"-map", "/maps/my map ü.bsp", "-preview", "/p/a b.jpg"},
                                  "/maps/my map ü.bsp",
                                  "/p/a b.jpg",
                                  true},
                      OptionsCase{{"-preview", "/p/a b.jpg"}, "", "/p/a b.jpg", true},
                      OptionsCase{{"-preview", "-map"}, "", "", false}));

TEST_F(QelMapPublishAppTest, WithoutTheServiceTheToolSaysSoAndEndsWith255)
{
    struct Case
    {
        const char* pszName;
        std::string strRoot; // empty: the fixture's root, with the service switched off
    };
    const Case cases[] = {
        {"service switched off", ""},
        {"state root that cannot be made", "/proc/qelmap-no-such-root/state"},
    };
    for (const Case& c : cases) {
        Trace().clear();
        WriteSettings("\"ServiceRunning\" \"0\"\n");
        // Nothing can create folders under /proc, so this root fails even for a privileged user.
        // The settings written above lie in the fixture's root and play no part in this case.
        if (!c.strRoot.empty())
            setenv("PLOVIK_LOCAL_ROOT", c.strRoot.c_str(), 1);
        CMessageBoxCapture boxes;
        CTracedApp app;
        CTracedRunner runner(&app);
        bool bReleasedAtDestroy = false;
        app.m_OnDestroy = [&] {
            // The console variables are looked up through the runner, which is still up while the
            // app is being destroyed. A missing interface counts as a failure, and a variable
            // still registered would mean that a module was not released.
            IKEngineCvar* pCvars = static_cast<IKEngineCvar*>(runner.FindSystem("KEngineCvar007"));
            bReleasedAtDestroy = !g_pTeskCore && !g_pFileSystem && pCvars &&
                                 !pCvars->FindConVar("panel_test_title_safe");
        };
        EXPECT_EQ(RunTool(runner), 255) << c.pszName;
        // An assertion that stops the test, because the next lines index the first box.
        ASSERT_EQ(CMessageBoxCapture::Boxes().size(), 1u) << c.pszName;
        EXPECT_EQ(CMessageBoxCapture::Boxes()[0].m_strTitle, "Error");
        EXPECT_EQ(CMessageBoxCapture::Boxes()[0].m_strText,
                  "Plovik must be running for this application to function!");
        // PreInitialize fails, so the app has neither Run nor the two shutdown stages and goes
        // straight to Destroy. The runner had started in full and therefore leaves through all of
        // its stages.
        EXPECT_EQ(TraceText(), "runner Create\nrunner Run\napp Create\napp PreInitialize\n"
                               "app Destroy\nrunner PreShutdown\nrunner PostShutdown\n"
                               "runner Destroy\n")
            << c.pszName;
        EXPECT_TRUE(bReleasedAtDestroy) << c.pszName;
        setenv("PLOVIK_LOCAL_ROOT", m_StateRoot.Path().c_str(), 1);
    }
}

TEST_F(QelMapPublishAppTest, AMissingSchemeIsABoxAndExit255)
{
    CMessageBoxCapture boxes;
    CTracedApp app;
    // The tool's own folder is one of the MOD paths, so without them the scheme cannot be found,
    // although start-up itself has succeeded.
    app.m_OnPostInitialize = [] { g_pFileSystem->RemoveSearchPaths("MOD"); };
    CTracedRunner runner(&app);
    EXPECT_EQ(RunTool(runner), 255);
    ASSERT_EQ(CMessageBoxCapture::Boxes().size(), 1u);
    EXPECT_EQ(CMessageBoxCapture::Boxes()[0].m_strText,
              "Unable to load the scheme file qelmap_publish_scheme.res.");
    EXPECT_EQ(app.m_nFrames, 0);
    // Run's result is not the exit code: here it gives 0 and the tool ends with 255, while in a
    // full run it gives 1 and the tool ends with 0.
    EXPECT_NE(TraceText().find("app Run gives 0\n"), std::string::npos) << TraceText();
}

TEST_F(QelMapPublishAppTest, AMissingLocalizationFileIsOnlyAWarning)
{
    // Has to come before the run, as the warnings are logged while it starts.
    CaptureWarnings();
    CTracedApp app;
    // Two of the localisation files are looked up under PLATFORM. Losing them costs a warning
    // each, and all four frames still run.
    app.m_OnPostInitialize = [] { g_pFileSystem->RemoveSearchPaths("PLATFORM"); };
    CTracedRunner runner(&app);
    EXPECT_EQ(RunTool(runner), 0);
    EXPECT_EQ(app.m_nFrames, 4);
    EXPECT_NE(
        Warnings().find("Unable to load the localization file resource/platform_%language%.txt.\n"),
        std::string::npos)
        << Warnings();
    EXPECT_NE(
        Warnings().find("Unable to load the localization file resource/tesk_%language%.txt.\n"),
        std::string::npos);
    EXPECT_EQ(Warnings().find("qelmap_publish_english.txt"), std::string::npos);
}

TEST_F(QelMapPublishAppTest, AHostCanDriveBothGroupsWithoutRun)
{
    CTracedApp app;
    CTracedRunner runner(&app);
    // Startup() brings both groups to RUNNING without entering Run, so the host keeps control and
    // must call Shutdown() itself.
    EXPECT_EQ(runner.Startup(), 1);
    EXPECT_EQ(runner.GetCurrentStage(), CAppSystemGroup::RUNNING);
    EXPECT_EQ(app.GetCurrentStage(), CAppSystemGroup::RUNNING);
    EXPECT_NE(g_pTeskCore, nullptr);
    EXPECT_EQ(SearchPaths("EXECUTABLE_PATH"), std::vector<std::string>{BinFolder() + "/"});
    runner.Shutdown();
    PlovikAPI_Shutdown();
    EXPECT_EQ(app.GetCurrentStage(), CAppSystemGroup::DESTRUCTION);
    EXPECT_EQ(runner.GetCurrentStage(), CAppSystemGroup::DESTRUCTION);
    // The same nesting as in a full run, only without the two Run lines and the frames between
    // start and shutdown.
    EXPECT_EQ(TraceText(), "runner Create\napp Create\napp PreInitialize\napp PostInitialize\n"
                           "app PreShutdown\napp PostShutdown\napp Destroy\nrunner PreShutdown\n"
                           "runner PostShutdown\nrunner Destroy\n");
}
