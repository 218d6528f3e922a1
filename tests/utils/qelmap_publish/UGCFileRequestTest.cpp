// The cloud download request against the local service: a current local file skips the
// service, forced and fresh downloads run through their states to the written file, and each
// failure ends in state -1 with its message.

#include "UGCFileRequest.h"

#include "ServiceFixture.h"

#include <gtest/gtest.h>
#include <memory>

using namespace tool_test;

namespace {
class UGCFileRequestTest : public ServiceFixture
{
  protected:
    // Publishes an entry whose preview holds the bytes; its preview handle.
    UGCHandle_t PublishPreview(const std::string& strPreview)
    {
        const PublishedFileId_t nId = PublishDirectly("Level", "A level", strPreview);
        EXPECT_NE(nId, 0u);
        return Details(nId).m_hPreviewFile;
    }
    // Polls the request every pass until it leaves states 1 and 2; the final state.
    static int Finish(CUGCFileRequest& request)
    {
        PumpUntil([&] {
            const int nState = request.PollWrite();
            return nState != CUGCFileRequest::k_EStateDownloading &&
                   nState != CUGCFileRequest::k_EStateWriting;
        });
        return request.GetState();
    }
};
} // namespace

TEST_F(UGCFileRequestTest, ACurrentLocalFileCompletesAtOnceWithoutTheService)
{
    // A request that reached the service would fail: the service refuses downloads here.
    ASSERT_TRUE(StartService("\"RefuseRequests\" \"DownloadUGC\"\n"));
    WriteLocal("42_thumb.jpg", "cached");
    CUGCFileRequest request;
    EXPECT_EQ(request.StartDownload(12345, nullptr, "42_thumb.jpg", 0, false),
              CUGCFileRequest::k_EStateComplete);
    char szPath[260];
    request.GetLocalFilePath(szPath, sizeof(szPath));
    EXPECT_STREQ(szPath, "42_thumb.jpg");
    EXPECT_EQ(ReadLocal("42_thumb.jpg"), "cached");
    // A time stamp after the file's time makes the file stale.
    EXPECT_EQ(request.StartDownload(12345, nullptr, "42_thumb.jpg", 0xFFFFFFF0u, false),
              CUGCFileRequest::k_EStateFailed);
    EXPECT_STREQ(request.GetErrorText(), "Failed to initiate download of file from cloud\n");
}

TEST_F(UGCFileRequestTest, DownloadsRunThroughTheirStatesToTheWrittenFile)
{
    ASSERT_TRUE(StartService());
    const std::string strPreview(100000, 'p');
    const UGCHandle_t hPreview = PublishPreview(strPreview);
    WriteLocal("42_thumb.jpg", "stale");
    struct Case
    {
        const char* pszFolder;
        const char* pszName;
        const char* pszPath; // GetLocalFilePath afterwards
    };
    const Case cases[] = {
        {nullptr, "42_thumb.jpg", "42_thumb.jpg"}, // forced over an existing file
        {"thumbs", "42_thumb.jpg", "thumbs/42_thumb.jpg"},
        {nullptr, nullptr, "mymaps\\old_thumb.jpg"}, // the cloud name; written by its name part
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszPath);
        CUGCFileRequest request;
        EXPECT_EQ(request.StartDownload(hPreview, c.pszFolder, c.pszName, 0, true),
                  CUGCFileRequest::k_EStateDownloading);
        EXPECT_EQ(request.PollWrite(), CUGCFileRequest::k_EStateDownloading);
        EXPECT_EQ(Finish(request), CUGCFileRequest::k_EStateComplete);
        char szPath[260];
        request.GetLocalFilePath(szPath, sizeof(szPath));
        EXPECT_STREQ(szPath, c.pszPath);
    }
    EXPECT_EQ(ReadLocal("42_thumb.jpg"), strPreview);
    EXPECT_EQ(ReadLocal("thumbs/42_thumb.jpg"), strPreview);
    EXPECT_EQ(ReadLocal("old_thumb.jpg"), strPreview);
}

TEST_F(UGCFileRequestTest, FailuresEndInStateMinusOneWithTheirMessage)
{
    struct Case
    {
        const char* pszSettings;
        const char* pszPreview; // null: the invalid content handle
        const char* pszFolder;
        const char* pszMessage;
    };
    const Case cases[] = {
        {"", nullptr, nullptr, "Failed to initiate download of file from cloud\n"},
        {"\"FailRequests\" \"DownloadUGC\"\n", "bytes", nullptr,
         "Download of file from cloud failed!\n"},
        {"\"IOFailRequests\" \"DownloadUGC\"\n", "bytes", nullptr,
         "Download of file from cloud failed!\n"},
        {"", "", nullptr, "Unable to retrieve cloud file info from Plovik\n"},
        {"", "bytes", "blocked", "Unable to write file to disc!\n"},
    };
    WriteLocal("blocked", "a file where the folder should be");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszMessage);
        PlovikAPI_Shutdown();
        ASSERT_TRUE(StartService(c.pszSettings));
        const UGCHandle_t hPreview =
            c.pszPreview ? PublishPreview(c.pszPreview) : k_UGCHandleInvalid;
        CUGCFileRequest request;
        request.StartDownload(hPreview, c.pszFolder, "42_thumb.jpg", 0, false);
        EXPECT_EQ(Finish(request), CUGCFileRequest::k_EStateFailed);
        EXPECT_EQ(request.PollWrite(), CUGCFileRequest::k_EStateFailed);
        EXPECT_STREQ(request.GetErrorText(), c.pszMessage);
    }
}

TEST_F(UGCFileRequestTest, DeletingTheRequestWaitsForItsWriteAndDropsItsDownload)
{
    ASSERT_TRUE(StartService());
    const std::string strPreview(4 << 20, 'q');
    const UGCHandle_t hPreview = PublishPreview(strPreview);
    auto pRequest = std::make_unique<CUGCFileRequest>();
    pRequest->StartDownload(hPreview, nullptr, "big_thumb.jpg", 0, false);
    ASSERT_TRUE(PumpUntil([&] { return pRequest->GetState() != 1; }));
    ASSERT_EQ(pRequest->GetState(), CUGCFileRequest::k_EStateWriting);
    pRequest.reset();
    EXPECT_EQ(ReadLocal("big_thumb.jpg"), strPreview);

    // A new download on the same request waits for the write before it reuses the buffer.
    pRequest = std::make_unique<CUGCFileRequest>();
    pRequest->StartDownload(hPreview, nullptr, "first_thumb.jpg", 0, false);
    ASSERT_TRUE(PumpUntil([&] { return pRequest->GetState() != 1; }));
    pRequest->StartDownload(hPreview, nullptr, "second_thumb.jpg", 0, false);
    EXPECT_EQ(Finish(*pRequest), CUGCFileRequest::k_EStateComplete);
    EXPECT_EQ(ReadLocal("first_thumb.jpg"), strPreview);
    EXPECT_EQ(ReadLocal("second_thumb.jpg"), strPreview);

    // A request deleted while its download is pending is never called.
    pRequest = std::make_unique<CUGCFileRequest>();
    pRequest->StartDownload(hPreview, nullptr, "other_thumb.jpg", 0, false);
    pRequest.reset();
    for (int i = 0; i < 5; ++i)
        PlovikAPI_RunCallbacks();
    EXPECT_EQ(ReadLocal("other_thumb.jpg"), "<failed>");
}
