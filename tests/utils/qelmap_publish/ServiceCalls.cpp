/*
 * Drives the local service through the client library on behalf of the tests. StartLocalService
 * puts the settings file and the state root variable in place before it initialises the library,
 * and the other functions need that done first. Publishing and reading details are asynchronous:
 * each attaches a capture to the call it starts and then pumps callbacks until the capture is
 * done.
 */
#include "ServiceCalls.h"

#include "ToolSupport.h"
#include "testsupport/CallResultCapture.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tool_test {

bool StartLocalService(const std::string& strStateRoot, uint64_t nUserId,
                       const std::string& strSettings)
{
    // The closing brace follows strSettings directly, so extra settings must end with their own
    // newline.
    EXPECT_TRUE(testsupport::WriteWholeFile(strStateRoot + "/settings.txt",
                                            "\"PlovikLocal\"\n{\n\"UserId\" \"" +
                                                std::to_string(nUserId) + "\"\n" + strSettings +
                                                "}\n"));
    setenv("PLOVIK_LOCAL_ROOT", strStateRoot.c_str(), 1);
    return PlovikAPI_Init();
}

bool PumpServiceUntil(const std::function<bool()>& done)
{
    return testsupport::RunCallbacksUntil(done);
}

PublishedFileId_t PublishEntryDirectly(const std::string& strTitle,
                                       const std::string& strDescription,
                                       const std::string& strPreviewData)
{
    IPlovikRemoteStorage* pStorage = PlovikRemoteStorage();
    const std::string strMap = "map bytes";
    // Both files must be in the cloud before PublishFile names them; if either write fails,
    // nothing is published.
    if (!pStorage->WriteCloudFile("mymaps\\old.bsp", strMap.data(), int32_t(strMap.size())) ||
        !pStorage->WriteCloudFile("mymaps\\old_thumb.jpg", strPreviewData.data(),
                                  int32_t(strPreviewData.size())))
        return 0;
    const char* rgpszTags[] = {"Singleplayer", "Custom Visuals"};
    // The count must match the length of rgpszTags.
    const PublishTagList tags = {rgpszTags, 2};
    testsupport::CCallResultCapture<RemoteStoragePublishFileResult_t> capture;
    capture.Attach(pStorage->PublishFile("mymaps\\old.bsp", "mymaps\\old_thumb.jpg", 1,
                                         strTitle.c_str(), strDescription.c_str(), 0, &tags,
                                         false));
    if (!PumpServiceUntil([&] { return capture.IsDone(); }) || !capture.IsOk())
        return 0;
    return capture.m_Record.m_nPublishedFileId;
}

RemoteStorageGetPublishedFileDetailsResult_t FetchDetails(PublishedFileId_t nId)
{
    testsupport::CCallResultCapture<RemoteStorageGetPublishedFileDetailsResult_t> capture;
    capture.Attach(PlovikRemoteStorage()->GetPublishedFileDetails(nId));
    EXPECT_TRUE(PumpServiceUntil([&] { return capture.IsDone(); }));
    // The result of the call replaces the one in the record, so callers need to look only at
    // m_eResult.
    capture.m_Record.m_eResult = capture.Result();
    return capture.m_Record;
}

} // namespace tool_test
