// The publish and update requests against the local service, through a host that records what
// the dialog would show: the call sequences, only changed fields sent (letter case alone is no
// change), bounded texts cut at a character, failures that leave the entry as it was, and the
// details page in both service environments.

#include "EntryPublisher.h"

#include "PreviewPicture.h"
#include "PublishSettings.h"
#include "ServiceFixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tool_test;

namespace {
const char* const kSettings = "\"QelMapPublishSettings\"\n{\n"
                              "\"ConsumerAppId\" \"97101\"\n"
                              "\"CommunitySite\" \"https://site.test/\"\n"
                              "\"CommunitySiteBeta\" \"https://beta.site.test\"\n"
                              "\"MapHelpPage\" \"https://site.test/help\"\n}\n";

// Records the host calls as text; uploads and thumbnails do the real work.
class CRecordingHost final : public CEntryPublisher::IHost
{
  public:
    void GetTitleText(char* pszBuffer, int nSize) override { Copy(m_strTitle, pszBuffer, nSize); }
    void GetDescriptionText(char* pszBuffer, int nSize) override
    {
        Copy(m_strDescription, pszBuffer, nSize);
    }
    bool WritePreviewThumbnail(const char* pszPath) override
    {
        m_Calls.push_back(std::string("thumbnail ") + pszPath);
        const std::vector<uint8_t> pixels(555 * 312 * 4, 128);
        return !m_bFailThumbnail && !WriteJPEGFile(pixels.data(), 555, 312, pszPath);
    }
    bool UploadFileToCloud(const char* pszPath) override
    {
        m_Calls.push_back(std::string("upload ") + pszPath);
        char szMessage[256];
        const bool bUploaded = ::UploadFileToCloud(pszPath, szMessage, sizeof(szMessage));
        if (!bUploaded)
            m_Calls.push_back(std::string("message ") + szMessage);
        return bUploaded;
    }
    void ShowMessage(const char* pszText) override
    {
        m_Calls.push_back(std::string("message ") + pszText);
    }
    void ShowWaitBox(const char* pszText) override
    {
        m_Calls.push_back(std::string("wait ") + pszText);
    }
    void CloseWaitBox() override { m_Calls.push_back("close wait"); }
    void OpenWebPage(const char* pszAddress) override
    {
        m_Calls.push_back(std::string("open ") + pszAddress);
    }
    void OnEntryChanged(PublishedFileId_t nId) override
    {
        m_Calls.push_back("changed " + std::to_string(nId));
    }

    std::string m_strTitle = "My level";
    std::string m_strDescription = "A level to share";
    bool m_bFailThumbnail = false;
    std::vector<std::string> m_Calls;

  private:
    // Cut by bytes, as a careless text source would: the publisher must mend the cut.
    static void Copy(const std::string& strText, char* pszBuffer, int nSize)
    {
        const size_t n = std::min(strText.size(), size_t(nSize - 1));
        memcpy(pszBuffer, strText.data(), n);
        pszBuffer[n] = '\0';
    }
};

class EntryPublisherTest : public ServiceFixture
{
  protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        ASSERT_TRUE(m_Settings.LoadFromText(kSettings));
        WriteLocal("level.bsp", "compiled map bytes");
    }
    PublishTagList Tags()
    {
        static const char* s_rgpszTags[] = {"Cooperative", "Fabrion Enabled", "Custom Visuals"};
        return PublishTagList{s_rgpszTags, 3};
    }
    // Runs the callbacks until the request's result was taken.
    void Finish(CEntryPublisher& publisher)
    {
        EXPECT_TRUE(PumpUntil([&] { return !publisher.IsPending(); }));
    }

    CPublishSettings m_Settings;
    CRecordingHost m_Host;
};
} // namespace

TEST_F(EntryPublisherTest, PublishStoresBothFilesSendsTheEntryAndOpensItsPage)
{
    for (const char* pszEnvironment : {"public", "beta"}) {
        SCOPED_TRACE(pszEnvironment);
        PlovikAPI_Shutdown();
        ASSERT_TRUE(StartService(std::string("\"ServiceEnvironment\" \"") + pszEnvironment +
                                 "\"\n\"FirstPublishedFileId\" \"9000000000\"\n"));
        m_Host.m_Calls.clear();
        CEntryPublisher publisher(&m_Host, m_Settings);
        ASSERT_TRUE(publisher.PublishEntry("level.bsp", "level_thumb.jpg", Tags()));
        const std::vector<std::string> sent = {"upload level.bsp", "thumbnail level_thumb.jpg",
                                               "upload level_thumb.jpg",
                                               "wait Publishing file, please wait..."};
        EXPECT_EQ(m_Host.m_Calls, sent);
        Finish(publisher);
        ASSERT_EQ(m_Host.m_Calls.size(), 7u);
        const std::string strId = m_Host.m_Calls.back().substr(strlen("changed "));
        EXPECT_GE(std::stoull(strId), 9000000000ull);
        const std::string strBase =
            std::string(pszEnvironment) == "beta" ? "https://beta.site.test" : "https://site.test";
        EXPECT_EQ(m_Host.m_Calls[4], "close wait");
        EXPECT_EQ(m_Host.m_Calls[5], "open " + strBase + "/sharedfiles/filedetails/?id=" + strId);

        const RemoteStorageGetPublishedFileDetailsResult_t details = Details(std::stoull(strId));
        EXPECT_STREQ(details.m_rgchTitle, "My level");
        EXPECT_STREQ(details.m_rgchDescription, "A level to share");
        EXPECT_STREQ(details.m_rgchTags, "Cooperative,Fabrion Enabled,Custom Visuals");
        EXPECT_STREQ(details.m_pchFileName, "mymaps\\level.bsp");
        EXPECT_STREQ(details.m_rgchPreviewFileName, "mymaps\\level_thumb.jpg");
        EXPECT_EQ(details.m_nConsumerAppID, 97101u);
        EXPECT_EQ(ReadCloud("mymaps/level_thumb.jpg"), ReadLocal("level_thumb.jpg"));
    }
}

TEST_F(EntryPublisherTest, PublishFailuresLeaveTheDialogWithAMessage)
{
    struct Case
    {
        const char* pszSettings;
        bool bFailThumbnail;
        bool bSent;
        const char* pszLastCall;
    };
    const Case cases[] = {
        {"\"IOFailRequests\" \"PublishFile\"\n", false, true, "message Failed to publish file!"},
        {"\"FailRequests\" \"PublishFile\"\n", false, true, "message Failed to publish file!"},
        {"\"RefuseRequests\" \"PublishFile\"\n", false, false,
         "message Failed to publish the file to Plovik!"},
        // A thumbnail that was not written is not uploaded.
        {"", true, false, "thumbnail level_thumb.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszLastCall);
        PlovikAPI_Shutdown();
        ASSERT_TRUE(StartService(c.pszSettings));
        m_Host.m_Calls.clear();
        m_Host.m_bFailThumbnail = c.bFailThumbnail;
        CEntryPublisher publisher(&m_Host, m_Settings);
        EXPECT_EQ(publisher.PublishEntry("level.bsp", "level_thumb.jpg", Tags()), c.bSent);
        Finish(publisher);
        ASSERT_FALSE(m_Host.m_Calls.empty());
        EXPECT_EQ(m_Host.m_Calls.back(), c.pszLastCall);
        for (const std::string& strCall : m_Host.m_Calls)
            EXPECT_NE(strCall.rfind("changed", 0), 0u) << strCall;
    }
}

TEST_F(EntryPublisherTest, UpdatesSendOnlyWhatChanged)
{
    struct Case
    {
        const char* pszTitle;
        const char* pszDescription;
        int nFlags;
        const char* pszStoredTitle; // afterwards
        const char* pszStoredDescription;
        const char* pszFile;
        const char* pszPreview;
        const char* pszTags;
        std::vector<std::string> calls; // before the result
    };
    const char* const kWait = "wait Updating, please wait...";
    const Case cases[] = {
        {"Old title",
         "Old description",
         0,
         "Old title",
         "Old description",
         "mymaps\\old.bsp",
         "mymaps\\old_thumb.jpg",
         "Singleplayer,Custom Visuals",
         {kWait}},
        {"New title",
         "Old description",
         0,
         "New title",
         "Old description",
         "mymaps\\old.bsp",
         "mymaps\\old_thumb.jpg",
         "Singleplayer,Custom Visuals",
         {kWait}},
        {"OLD TITLE",
         "old DESCRIPTION",
         0,
         "Old title",
         "Old description",
         "mymaps\\old.bsp",
         "mymaps\\old_thumb.jpg",
         "Singleplayer,Custom Visuals",
         {kWait}},
        {"Old title",
         "New description",
         0,
         "Old title",
         "New description",
         "mymaps\\old.bsp",
         "mymaps\\old_thumb.jpg",
         "Singleplayer,Custom Visuals",
         {kWait}},
        {"Old title",
         "Old description",
         CEntryPublisher::k_EChangedPreview,
         "Old title",
         "Old description",
         "mymaps\\old.bsp",
         "mymaps\\level_thumb.jpg",
         "Singleplayer,Custom Visuals",
         {kWait, "thumbnail level_thumb.jpg", "upload level_thumb.jpg"}},
        {"Old title",
         "Old description",
         CEntryPublisher::k_EChangedMap,
         "Old title",
         "Old description",
         "mymaps\\level.bsp",
         "mymaps\\old_thumb.jpg",
         "Cooperative,Fabrion Enabled,Custom Visuals",
         {kWait, "upload level.bsp"}},
        {"T",
         "D",
         CEntryPublisher::k_EChangedMap | CEntryPublisher::k_EChangedPreview,
         "T",
         "D",
         "mymaps\\level.bsp",
         "mymaps\\level_thumb.jpg",
         "Cooperative,Fabrion Enabled,Custom Visuals",
         {kWait, "thumbnail level_thumb.jpg", "upload level_thumb.jpg", "upload level.bsp"}},
    };
    ASSERT_TRUE(StartService());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszTitle) + " / " + c.pszDescription + " / " +
                     std::to_string(c.nFlags));
        const PublishedFileId_t nId = PublishDirectly("Old title", "Old description");
        ASSERT_NE(nId, 0u);
        const RemoteStorageGetPublishedFileDetailsResult_t stored = Details(nId);
        m_Host.m_Calls.clear();
        m_Host.m_strTitle = c.pszTitle;
        m_Host.m_strDescription = c.pszDescription;
        CEntryPublisher publisher(&m_Host, m_Settings);
        publisher.UpdateEntry(stored, "level.bsp", c.nFlags, Tags());
        EXPECT_EQ(m_Host.m_Calls, c.calls);
        Finish(publisher);
        std::vector<std::string> all = c.calls;
        all.push_back("close wait");
        all.push_back("changed " + std::to_string(nId));
        EXPECT_EQ(m_Host.m_Calls, all);

        const RemoteStorageGetPublishedFileDetailsResult_t after = Details(nId);
        EXPECT_STREQ(after.m_rgchTitle, c.pszStoredTitle);
        EXPECT_STREQ(after.m_rgchDescription, c.pszStoredDescription);
        EXPECT_STREQ(after.m_pchFileName, c.pszFile);
        EXPECT_STREQ(after.m_rgchPreviewFileName, c.pszPreview);
        EXPECT_STREQ(after.m_rgchTags, c.pszTags);
    }
}

TEST_F(EntryPublisherTest, FailedUpdatesChangeNothing)
{
    struct Case
    {
        const char* pszSettings;
        int nFlags;
        bool bFailThumbnail;
        std::vector<std::string> calls;
    };
    const char* const kWait = "wait Updating, please wait...";
    const Case cases[] = {
        {"\"FailRequests\" \"SubmitPublishedFileUpdate\"\n",
         0,
         false,
         {kWait, "close wait", "message Failed to update file! Please try again later."}},
        {"\"RefuseRequests\" \"SubmitPublishedFileUpdate\"\n",
         0,
         false,
         {kWait, "close wait", "message Unable to update file in Plovik!"}},
        {"",
         CEntryPublisher::k_EChangedPreview,
         true,
         {kWait, "thumbnail level_thumb.jpg", "close wait"}},
        {"\"FailRequests\" \"WriteCloudFile\"\n",
         CEntryPublisher::k_EChangedMap,
         false,
         {kWait, "upload level.bsp",
          "message Failed to write file mymaps\\level.bsp to Plovik Cloud!\nPlease verify the "
          "filename and try again.",
          "close wait"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls.back());
        PlovikAPI_Shutdown();
        ASSERT_TRUE(StartService());
        const PublishedFileId_t nId = PublishDirectly("Old title", "Old description");
        ASSERT_NE(nId, 0u);
        const RemoteStorageGetPublishedFileDetailsResult_t stored = Details(nId);
        PlovikAPI_Shutdown();
        ASSERT_TRUE(StartService(c.pszSettings));
        m_Host.m_Calls.clear();
        m_Host.m_strTitle = "New title";
        m_Host.m_bFailThumbnail = c.bFailThumbnail;
        CEntryPublisher publisher(&m_Host, m_Settings);
        publisher.UpdateEntry(stored, "level.bsp", c.nFlags, Tags());
        Finish(publisher);
        EXPECT_EQ(m_Host.m_Calls, c.calls);
        PlovikAPI_Shutdown();
        ASSERT_TRUE(StartService());
        EXPECT_STREQ(Details(nId).m_rgchTitle, "Old title");
    }
}

TEST_F(EntryPublisherTest, TextsAreBoundedAndCutAtACharacter)
{
    ASSERT_TRUE(StartService());
    // 127 ASCII bytes and a two-byte letter: the letter would end at byte 129.
    const std::string strTitle = std::string(127, 't') + "\xC3\xA9" + "tail";
    // 7998 bytes and a three-byte character, then more; and a 5000-character text sent whole.
    const std::string strLong = std::string(7998, 'd') + "\xE2\x82\xAC" + "more";
    const std::string strWhole(5000, 'w');
    struct Case
    {
        std::string strDescription;
        std::string strStored;
    };
    const Case cases[] = {{strLong, std::string(7998, 'd')}, {strWhole, strWhole}};
    for (const Case& c : cases) {
        m_Host.m_strTitle = strTitle;
        m_Host.m_strDescription = c.strDescription;
        CEntryPublisher publisher(&m_Host, m_Settings);
        m_Host.m_Calls.clear();
        ASSERT_TRUE(publisher.PublishEntry("level.bsp", "level_thumb.jpg", Tags()));
        Finish(publisher);
        const std::string strId = m_Host.m_Calls.back().substr(strlen("changed "));
        const RemoteStorageGetPublishedFileDetailsResult_t details = Details(std::stoull(strId));
        EXPECT_EQ(std::string(details.m_rgchTitle), std::string(127, 't'));
        EXPECT_EQ(std::string(details.m_rgchDescription), c.strStored);

        // The same texts as an update.
        const PublishedFileId_t nOld = PublishDirectly("Old title", "Old description");
        CEntryPublisher updater(&m_Host, m_Settings);
        updater.UpdateEntry(Details(nOld), "level.bsp", 0, Tags());
        Finish(updater);
        const RemoteStorageGetPublishedFileDetailsResult_t updated = Details(nOld);
        EXPECT_EQ(std::string(updated.m_rgchTitle), std::string(127, 't'));
        EXPECT_EQ(std::string(updated.m_rgchDescription), c.strStored);
    }
}

TEST(PublishSettings, AnEmptyCommunityAddressOpensNothing)
{
    CPublishSettings settings;
    ASSERT_TRUE(settings.LoadFromText("\"S\" { \"ConsumerAppId\" \"12\" \"CommunitySite\" \"\" "
                                      "\"CommunitySiteBeta\" \"https://b.test//\" }"));
    EXPECT_EQ(settings.GetConsumerAppId(), 12u);
    char szAddress[64] = "unchanged";
    EXPECT_FALSE(settings.BuildCommunityAddress(k_EServiceEnvironmentPublic, "/x", szAddress,
                                                sizeof(szAddress)));
    EXPECT_STREQ(szAddress, "");
    EXPECT_TRUE(settings.BuildCommunityAddress(k_EServiceEnvironmentBeta, "/x", szAddress,
                                               sizeof(szAddress)));
    EXPECT_STREQ(szAddress, "https://b.test/x");
    // An address that does not fit is not cut into another one.
    char szShort[8];
    EXPECT_FALSE(
        settings.BuildCommunityAddress(k_EServiceEnvironmentBeta, "/x", szShort, sizeof(szShort)));
    EXPECT_FALSE(settings.LoadFromText("\"S\" { \"ConsumerAppId\" "));
}
