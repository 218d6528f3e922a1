/*
 * Brings the tool up, runs its frame loop and takes it down again. PreInitialize has to succeed
 * before Run, because Run and the windows it builds use the file system, the search paths and the
 * client connection set up there. Run stores the two options, builds the interface, repeats
 * RunFramePass until the UI core stops, then deletes the windows before it shuts the client down.
 * The root panel is the link to the browser window: GetBrowserWindow asks it, and the teardown
 * finds the window that way.
 */
#include "QelMapPublishApp.h"

#include "AppPanel.h"
#include "PublishedFileBrowserDialog.h"
#include "appframework/filesystem_init.h"
#include "corelib/interface.h"
#include "kelm0/commandline.h"
#include "kelm0/dbg.h"
#include "kelm0/platform.h"
#include "maplib/cmdlib.h"
#include "plovik/plovik_api.h"
#include "tesk/ilocalize.h"
#include "tesk/itesk.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "toolkit/MessageMap.h"
#include "trovash/ifilesystem.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
constexpr const char* kSchemeFile = "qelmap_publish_scheme.res";
constexpr const char* kSchemeTag = "qelmap_publish_scheme";
constexpr const char* const kLocalizationFiles[] = {
    "resource/platform_%language%.txt",
    "resource/tesk_%language%.txt",
    "qelmap_publish_english.txt",
};
// The pause of each pass keeps the loop at no more than about 100 passes a second (1000 / 10).
constexpr unsigned int kFrameSleepMs = 10;
constexpr const char* kUserFilesFolder = "qelmap_publish";

// The per-user folder of the tool's files: $XDG_CACHE_HOME/qelmap_publish, else
// ~/.cache/qelmap_publish; "" when neither names an absolute folder.
std::string UserFilesFolder()
{
    const char* pszCache = getenv("XDG_CACHE_HOME");
    // A relative value is ignored as if unset: XDG_CACHE_HOME "cache" with HOME "/home/a" gives
    // "/home/a/.cache/qelmap_publish".
    std::string strFolder = pszCache && pszCache[0] == '/' ? pszCache : "";
    if (strFolder.empty()) {
        const char* pszHome = getenv("HOME");
        if (!pszHome || pszHome[0] != '/')
            return std::string();
        strFolder = std::string(pszHome) + "/.cache";
    }
    return strFolder + "/" + kUserFilesFolder;
}

// The files the tool writes for the player ("LOCAL": thumbnails written and downloaded) go to
// the bin folder. Where that cannot be written (a system-wide install), the per-user folder is
// made and put first, so they are written and found there.
void AddUserFilesPath()
{
    // Mounted first so that GetSearchPath can then report which folder "LOCAL" stands for, which
    // is the one tested for writing.
    g_pFileSystem->AddSearchPath("", "LOCAL", PATH_ADD_TO_TAIL);
    char szBin[4096];
    const int nLength = g_pFileSystem->GetSearchPath("LOCAL", szBin, sizeof(szBin));
    // A missing or overlong path ends here just as a writable folder does, with the bin folder as
    // the only "LOCAL" entry.
    if (nLength <= 0 || nLength >= int(sizeof(szBin)) || access(szBin, W_OK) == 0)
        return;
    const std::string strFolder = UserFilesFolder();
    // Failure is not fatal: the tool goes on with the bin folder alone after the warning.
    if (strFolder.empty() || !g_pFileSystem->CreateFolderPath(strFolder.c_str())) {
        Warning("The bin folder %s cannot be written and there is no folder for the player's "
                "files.\n",
                szBin);
        return;
    }
    g_pFileSystem->AddSearchPath(strFolder.c_str(), "LOCAL", PATH_ADD_TO_HEAD);
}

// The class maps of the application object: registered once, based on the layer's maps.
void RegisterAppClassMaps()
{
    // A static local is initialised once, so constructing another application object does not
    // register the maps again.
    static const bool s_bRegistered = [] {
        tesk::ClassMapBuilder<CQelMapPublishApp> maps("CQelMapPublishApp", "CTeskPlovikApp",
                                                      &CQelMapPublishApp::GetMapClassName);
        return maps.GetMessageMap() != nullptr;
    }();
    (void)s_bRegistered;
}
} // namespace

CUtlHeapString CQelMapPublishApp::s_MapOption;
CUtlHeapString CQelMapPublishApp::s_PreviewOption;
CPublishSettings CQelMapPublishApp::s_Settings;

CQelMapPublishApp::CQelMapPublishApp()
{
    // Registered at construction, so the maps exist before the getters below look them up by class
    // name.
    RegisterAppClassMaps();
}

CQelMapPublishApp::~CQelMapPublishApp() = default;

tesk::ClassMessageMap* CQelMapPublishApp::GetMessageMap()
{
    static tesk::ClassMessageMap* s_pMap = tesk::GetClassMessageMap("CQelMapPublishApp");
    return s_pMap;
}

tesk::ClassAnimationMap* CQelMapPublishApp::GetAnimationMap()
{
    return tesk::GetClassAnimationMap("CQelMapPublishApp");
}

tesk::ClassKeyBindingMap* CQelMapPublishApp::GetKeyBindingMap()
{
    static tesk::ClassKeyBindingMap* s_pMap = tesk::GetClassKeyBindingMap("CQelMapPublishApp");
    return s_pMap;
}

tesk::Panel* CQelMapPublishApp::GetBrowserWindow() const
{
    // Null both before the root panel is built and after DestroyUserInterface has cleared it.
    return m_pRootPanel ? m_pRootPanel->GetBrowserWindow() : nullptr;
}

bool CQelMapPublishApp::Create()
{
    const AppSystemDependency systems[] = {
        {"kavrel.dll", "KavrelVersion001"},
        {"tesk2.dll", "TESK_itesk008"},
        {"", ""},
    };
    return AddSystems(systems);
}

bool CQelMapPublishApp::PreInitialize()
{
    // The base layer comes first; when it fails, this method has nothing of its own to undo. The
    // later failures release the core library before returning.
    if (!CTeskPlovikApp::PreInitialize())
        return false;
    if (!g_pFileSystem) {
        Plat_MessageBox("Error", "Application is missing a required interface!");
        Warning("QelMap_Publish is missing a required interface!\n");
        ReleaseCoreLibrary();
        return false;
    }
    if (!PlovikAPI_Init()) {
        Plat_MessageBox("Error", "Plovik must be running for this application to function!");
        ReleaseCoreLibrary();
        return false;
    }
    FileSystem_SetErrorMode(0);
    AddUserFilesPath();
    g_pFileSystem->AddSearchPath("../platform", "PLATFORM", PATH_ADD_TO_TAIL);
    // Both "MOD" folders are appended, so a file present in both is found in "../quendry" before
    // "qelmap_publish".
    g_pFileSystem->AddSearchPath("../quendry", "MOD", PATH_ADD_TO_TAIL);
    g_pFileSystem->AddSearchPath("qelmap_publish", "MOD", PATH_ADD_TO_TAIL);
    return true;
}

int CQelMapPublishApp::Run()
{
    // The options must be stored before CreateUserInterface, which decides on map mode from them.
    s_MapOption = CommandLine()->GetOptionValue("-map", nullptr);
    s_PreviewOption = CommandLine()->GetOptionValue("-preview", nullptr);
    g_pCmdLibFileAccess = g_pFileSystem;

    const bool bInterface = CreateUserInterface();
    while (bInterface && g_pTeskCore->IsRunning())
        RunFramePass();

    // Runs after a failed build too, to free the root panel made before the failure. It precedes
    // the shutdown so that the windows go while the client is still connected.
    DestroyUserInterface();
    PlovikAPI_Shutdown();
    return bInterface ? 1 : 0;
}

void CQelMapPublishApp::RunFramePass()
{
    Plat_Sleep(kFrameSleepMs);
    // Callbacks come before the UI frame, so what they change in the windows is handled in the
    // same pass.
    PlovikAPI_RunCallbacks();
    g_pTeskCore->RunFrame();
}

bool CQelMapPublishApp::CreateUserInterface()
{
    g_pTeskCore->SetIdleSleep(false);
    m_pRootPanel = new CAppPanel(nullptr, "TopPanel");
    m_pRootPanel->SetVisible(true);
    g_pTeskSurface->SetEmbeddedPanel(m_pRootPanel->GetPanelHandle());

    // Without its scheme every window of the tool would stay unpainted.
    if (!g_pTeskScheme->LoadSchemeFromFile(kSchemeFile, kSchemeTag)) {
        char szText[512];
        snprintf(szText, sizeof(szText), "Unable to load the scheme file %s.", kSchemeFile);
        Plat_MessageBox("Error", szText);
        // The root panel stays set here; Run's call of DestroyUserInterface deletes it.
        return false;
    }
    // Without it no web page opens and entries are published without the game's id.
    s_Settings.Load(g_pFileSystem);
    for (const char* pszFile : kLocalizationFiles) {
        if (!g_pLocalize->AddFile(pszFile, nullptr, false))
            Warning("Unable to load the localization file %s.\n", pszFile);
    }
    g_pTeskCore->Start();

    // The window is given a pointer to the static settings, which are loaded by now and outlive
    // it.
    auto* pBrowser =
        new CPublishedFileBrowserDialog(m_pRootPanel, "PublishedFileBrowserDialog", &s_Settings);
    m_pRootPanel->SetBrowserWindow(pBrowser);
    pBrowser->CenterOnScreen();
    pBrowser->Activate();
    pBrowser->SetResizable(false);
    pBrowser->SetSystemMenuButtonVisible(false);
    // One option is enough: with only -map given, the preview text is passed empty.
    if (s_MapOption.Length() > 0 || s_PreviewOption.Length() > 0)
        pBrowser->SetMapMode(s_MapOption.Text(), s_PreviewOption.Text());
    return true;
}

void CQelMapPublishApp::DestroyUserInterface()
{
    // The browser window closed (hidden) but lives until the loop has ended.
    delete GetBrowserWindow();
    if (m_pRootPanel) {
        // The surface lets go of the panel before it is deleted, so it is not left with the handle
        // of a dead panel.
        g_pTeskSurface->SetEmbeddedPanel(0);
        delete m_pRootPanel;
        m_pRootPanel = nullptr;
    }
}
