// The tool's request and file code without its windows: the real file-system module (loaded
// from the bin folder, with a temporary folder as "LOCAL", "MOD" and "DEFAULT_WRITE_PATH" in
// g_pFileSystem) and the local service in a temporary state root with the test's settings.
#pragma once

#include "plovik/plovik_api.h"
#include "testsupport/TempFolder.h"
#include "trovash/ifilesystem.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace tool_test {

class ServiceFixture : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the service's settings ("key" "value" lines) and starts the client library.
    bool StartService(const std::string& strSettings = std::string());

    // A file in the local folder, written or read directly.
    std::string LocalPath(const std::string& strName) const { return m_Local.File(strName); }
    void WriteLocal(const std::string& strName, const std::string& strData) const;
    std::string ReadLocal(const std::string& strName) const;
    // A file of the user's cloud storage as the service keeps it ("<failed>" when missing).
    std::string ReadCloud(const std::string& strName) const;

    // Runs the callbacks until the condition holds (at most about two seconds).
    static bool PumpUntil(const std::function<bool()>& done);

    // Writes the map and preview to the cloud and publishes them; 0 on failure.
    PublishedFileId_t PublishDirectly(const std::string& strTitle,
                                      const std::string& strDescription,
                                      const std::string& strPreviewData = "preview bytes");
    RemoteStorageGetPublishedFileDetailsResult_t Details(PublishedFileId_t nId);

    static constexpr uint64_t kUserId = 5000000001ull;

    CTempFolder m_Local{"qelmap-local"};
    CTempFolder m_StateRoot{"qelmap-state"};
    IKFileSystem* m_pPreviousFileSystem = nullptr;
};

} // namespace tool_test
