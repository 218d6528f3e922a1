// The publish dialog on the real UI core, headless: the toolkit tests' window tree with the
// tool's layout folder on the "MOD" search path, its localisation, a temporary "LOCAL" folder
// for maps, pictures and thumbnails, the map library reading through the file system, and the
// local service in a temporary state root.
#pragma once

#include "CFilePublishDialog.h"
#include "PublishSettings.h"
#include "ToolkitTestSupport.h"
#include "plovik/plovik_api.h"
#include "testsupport/TempFolder.h"
#include "testsupport/WholeFile.h"

#include <functional>
#include <string>
#include <vector>

namespace publish_test {

class FilePublishDialogTest : public toolkit_test::WindowTreeTest
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the service's settings ("key" "value" lines) and (re)starts the client library.
    bool StartService(const std::string& strSettings = std::string());
    // Runs frames (and with them the client's callbacks) until the condition holds, at most
    // about two seconds.
    bool StepUntil(const std::function<bool()>& done);

    // A new dialog under the root, shown modally, its scheme applied.
    CFilePublishDialog* Open(const RemoteStorageGetPublishedFileDetailsResult_t* pStored = nullptr,
                             const char* pszFileName = nullptr, const char* pszMap = nullptr,
                             const char* pszPreview = nullptr);
    // Closes the dialog as its title bar does and waits until it is gone.
    void CloseDialog();
    // Whether the dialog still exists after its close ran.
    bool IsAlive() const { return m_hDialog.Get() != nullptr; }

    // A generated map in the local folder with these entities; its absolute path.
    std::string WriteMap(const std::string& strName, const std::string& strEntities) const;
    // A map made for sharing, with these entities besides the sharing relay.
    std::string WriteSharedMap(const std::string& strName,
                               const std::string& strEntities = std::string()) const;
    // A w x h TGA picture in the local folder, left half red, right half blue.
    std::string WritePicture(const std::string& strName, int nWide, int nTall) const;
    std::string LocalPath(const std::string& strName) const { return m_Local.File(strName); }

    // The texts of the message boxes open over the dialog, oldest first (the wait box too).
    std::vector<std::string> OpenBoxTexts() const;
    // The width of the widest message box open over the dialog (0 with none).
    int WidestOpenBox() const;
    // Closes every message box open over the dialog.
    void CloseBoxes();
    // Sends the command as the dialog's buttons do, then runs a frame.
    void Command(const char* pszCommand);
    // Types the text into the entry as the keyboard would.
    void TypeInto(const char* pszControl, const std::u16string& strText);
    bool IsPublishEnabled() const;
    std::vector<std::string> DialogTags() const;

    CTempFolder m_Local{"publishdlg-local"};
    CTempFolder m_StateRoot{"publishdlg-state"};
    CPublishSettings m_Settings;
    CFilePublishDialog* m_pDialog = nullptr; // valid while IsAlive()
    tesk::SafePanelHandle m_hDialog;
    toolkit_test::MessageLogPanel* m_pBrowser = nullptr; // stands in for the browser window
    static constexpr uint64_t kUserId = 5000000001ull;
};

} // namespace publish_test
