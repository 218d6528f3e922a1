// CQelMapPublishApp: the tool's application object, the inner group that the runner executes.
// It adds the input and UI core modules, checks the file system and the Plovik client at
// pre-initialisation, mounts the game's search paths, builds the root panel and runs the frame
// loop until the UI core stops. It hands its settings and the command line's options down to the
// windows it makes; nothing below reads them back from here. One static object for the process;
// one thread runs the loop, the client's callbacks and every handler.
#pragma once

#include "PublishSettings.h"
#include "appframework/TeskPlovikApp.h"
#include "corelib/utlheapstring.h"

namespace tesk {
class Panel;
struct ClassMessageMap;
struct ClassAnimationMap;
struct ClassKeyBindingMap;
} // namespace tesk
class CAppPanel;

class CQelMapPublishApp : public CTeskPlovikApp
{
  public:
    CQelMapPublishApp();
    ~CQelMapPublishApp() override;

    // Adds {"kavrel.dll", "KavrelVersion001"} and {"tesk2.dll", "TESK_itesk008"}.
    bool Create() override;
    // The toolkit layer, the file system, the Plovik client, then the search paths "" (LOCAL),
    // "../platform" (PLATFORM), "../quendry" and "qelmap_publish" (MOD). False after the
    // message box of a missing interface or client, with the toolkit layer undone.
    bool PreInitialize() override;
    // Builds the user interface and runs the frame loop: 1, or 0 when the interface could not be
    // built.
    int Run() override;
    void Destroy() override {}

    // The root panel, the scheme, the localisation files, the UI core's start and the browser
    // window (in -map mode when either option is given). False after a message box when the
    // scheme cannot be loaded.
    bool CreateUserInterface();

    // The class maps of "CQelMapPublishApp" (no rows of their own; based on "CTeskPlovikApp").
    tesk::ClassMessageMap* GetMessageMap();
    tesk::ClassAnimationMap* GetAnimationMap();
    tesk::ClassKeyBindingMap* GetKeyBindingMap();
    static const char* GetMapClassName() { return "CQelMapPublishApp"; }

    // The published-file browser window, null while there is none.
    tesk::Panel* GetBrowserWindow() const;
    // The options of the command line, empty when absent.
    static const CUtlHeapString& GetMapOption() { return s_MapOption; }
    static const CUtlHeapString& GetPreviewOption() { return s_PreviewOption; }
    CAppPanel* GetRootPanel() const { return m_pRootPanel; }
    // The tool's settings file, read when the user interface is built (empty before and when
    // the file cannot be read).
    static const CPublishSettings& GetSettings() { return s_Settings; }

  protected:
    // One pass of the frame loop: sleep 10 ms, the client's callbacks, one UI core frame.
    virtual void RunFramePass();

  private:
    void DestroyUserInterface();

    // Owned and deleted after the loop, as is the browser window that the root panel watches.
    CAppPanel* m_pRootPanel = nullptr;
    static CUtlHeapString s_MapOption;
    static CUtlHeapString s_PreviewOption;
    static CPublishSettings s_Settings;
};
