// The publish dialog's draft: a map is taken only with the sharing tag and a preview only when
// it loads and fits, a refused choice keeps the earlier one with the message for the player,
// the publish button's enable matrix, and the thumbnail written only from preview pixels.

#include "EntryDraft.h"

#include "PreviewPicture.h"
#include "ServiceFixture.h"
#include "imagelib/imageloader.h"
#include "kelm0/memalloc.h"
#include "maplib/MapTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace tool_test;

namespace {
// The draft gets this address in its constructor and quotes it when it refuses a map without the
// sharing tag, so the expected text in AMapIsTakenOnlyWithTheSharingTag has to change along with
// it.
const char* const kHelpPage = "https://help.test/maps";
const char* const kSharedMap =
    "{ \"classname\" \"info_coop_spawn\" }\n"
    "{ \"classname\" \"logic_relay\" \"targetname\" \"@relay_kvo_level_end\" }";

class EntryDraftTest : public ServiceFixture
{
  protected:
    // Builds a map around any entity text without judging the text, so a test can also write a map
    // whose entities end halfway; the refusal then has to come from ChooseMap.
    std::string WriteMap(const std::string& strName, const std::string& strEntities)
    {
        const Bytes map = MapBuilder::Minimal(strEntities).Build();
        WriteLocal(strName, std::string(map.begin(), map.end()));
        return LocalPath(strName);
    }
    // A JPEG picture of that size in the local folder; its full path.
    std::string WritePicture(const std::string& strName, int nWidth, int nHeight)
    {
        // Four bytes per pixel, each 200. The cast comes first so that the whole product is
        // computed as size_t and not as int.
        const std::vector<uint8_t> pixels(size_t(nWidth) * nHeight * 4, 200);
        // The file is written under its bare name and handed back by full path, so both must lead
        // to the same folder. EXPECT is used because a gtest ASSERT cannot stand in a function
        // that returns a value.
        EXPECT_TRUE(SaveJPEGFile(pixels.data(), nWidth, nHeight, strName.c_str()));
        return LocalPath(strName);
    }
    // The width and height of the JPEG file in the local folder; 0 x 0 when it does not decode.
    std::pair<int, int> PictureSize(const std::string& strName)
    {
        const std::string strJPEG = ReadLocal(strName);
        int nWidth = 0, nHeight = 0, nResult = -1;
        uint8_t* pPixels = DecodeJPEGFromMemory(reinterpret_cast<const uint8_t*>(strJPEG.data()),
                                                strJPEG.size(), &nWidth, &nHeight, &nResult);
        if (!pPixels)
            return {0, 0};
        // The decoder's pixels belong to the caller and go back to the engine's allocator, not to
        // delete or free. Only the two sizes are kept.
        g_pMemAlloc->Free(pPixels);
        return {nWidth, nHeight};
    }
    std::vector<std::string> Tags() const
    {
        // The list is a bare pointer and a count; copying it into strings makes the comparisons go
        // by content and not by address.
        const PublishTagList tags = m_Draft.GetTags();
        return std::vector<std::string>(tags.m_ppStrings, tags.m_ppStrings + tags.m_nNumStrings);
    }

    TestFileAccess m_MapFiles; // the map loader reads operating-system paths
    // Declared after m_MapFiles, so it is built after the file access it loads maps through and
    // destroyed before it.
    CEntryDraft m_Draft{kHelpPage};
    char m_szMessage[512] = "";
};
} // namespace

TEST_F(EntryDraftTest, AMapIsTakenOnlyWithTheSharingTag)
{
    const std::string strShared = WriteMap("shared.bsp", kSharedMap);
    ASSERT_TRUE(m_Draft.ChooseMap(strShared.c_str(), m_szMessage, sizeof(m_szMessage)))
        << m_szMessage;
    EXPECT_EQ(Tags(),
              (std::vector<std::string>{"Cooperative", "Fabrion Enabled", "Custom Visuals"}));
    EXPECT_EQ(m_Draft.GetMapPath(), strShared);
    EXPECT_EQ(m_Draft.GetChangeFlags(), CEntryDraft::k_EChangedMap);

    struct Case
    {
        std::string strPath;
        std::string strMessage; // empty: any loader message
    };
    // Building the array already writes the files, so they exist before the loop begins. The three
    // refusals are a map without the sharing tag, entity text that stops inside an entity, and a
    // path where nothing was written.
    const Case cases[] = {
        {WriteMap("plain.bsp", "{ \"classname\" \"info_player_start\" }"),
         "This map does not have proper support for Fabrion.\nPlease visit "
         "https://help.test/maps for more information."},
        {WriteMap("broken.bsp", "{ \"classname\" "), ""},
        {LocalPath("missing.bsp"), ""},
    };
    for (const Case& c : cases) {
        // Cleared for each case, or the check for any message would pass on the text left by the
        // case before.
        m_szMessage[0] = '\0';
        EXPECT_FALSE(m_Draft.ChooseMap(c.strPath.c_str(), m_szMessage, sizeof(m_szMessage)));
        if (c.strMessage.empty())
            EXPECT_NE(m_szMessage[0], '\0') << c.strPath;
        else
            EXPECT_EQ(m_szMessage, c.strMessage);
        // One draft goes through all the cases, so path, tags and validity must still be those of
        // the first map after several refusals in a row.
        EXPECT_EQ(m_Draft.GetMapPath(), strShared) << c.strPath;
        EXPECT_EQ(Tags().size(), 3u) << c.strPath;
        EXPECT_TRUE(m_Draft.IsMapValid());
    }
}

TEST_F(EntryDraftTest, APreviewIsTakenOnlyWhenItLoadsAndFits)
{
    const std::string strGood = WritePicture("good.jpg", 1000, 500);
    ASSERT_TRUE(m_Draft.ChoosePreview(strGood.c_str(), m_szMessage, sizeof(m_szMessage)));
    // The address is kept, not a copy of the pixels: the loop below expects a refused choice to
    // leave this very buffer in place.
    const uint8_t* pPreview = m_Draft.GetPreviewPixels();
    ASSERT_NE(pPreview, nullptr);
    EXPECT_EQ(m_Draft.GetChangeFlags(), CEntryDraft::k_EChangedPreview);

    WriteLocal("bad.jpg", "not a picture");
    struct Case
    {
        std::string strPath;
        const char* pszMessage;
    };
    // The message tells the stage that failed. A file that is no picture, or is missing, fails to
    // parse; the pictures one pixel high or wide load but cannot be converted.
    const Case cases[] = {
        {LocalPath("bad.jpg"),
         "Unable to parse preview image!\nPlease check your file type and try again."},
        {LocalPath("missing.png"),
         "Unable to parse preview image!\nPlease check your file type and try again."},
        {WritePicture("line.jpg", 16384, 1),
         "Unable to convert preview image!\n\nPlease check your file type and try again."},
        {WritePicture("column.jpg", 1, 16384),
         "Unable to convert preview image!\n\nPlease check your file type and try again."},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(m_Draft.ChoosePreview(c.strPath.c_str(), m_szMessage, sizeof(m_szMessage)));
        EXPECT_STREQ(m_szMessage, c.pszMessage) << c.strPath;
        EXPECT_EQ(m_Draft.GetPreviewPixels(), pPreview) << c.strPath; // the old one stays
        EXPECT_EQ(m_Draft.GetPreviewPath(), strGood);
    }
}

TEST_F(EntryDraftTest, ThePublishButtonNeedsWhatTheEntryLacks)
{
    struct Case
    {
        bool bMap, bPreview, bNewEntry, bAgreed, bEnabled;
    };
    // A new entry needs map, preview and agreement together. An existing entry already has its
    // files, so agreement alone enables the button, as the last row shows with neither file
    // chosen.
    const Case cases[] = {
        {false, false, true, true, false}, {true, false, true, true, false},
        {false, true, true, true, false},  {true, true, true, false, false},
        {true, true, true, true, true},    {false, false, false, false, false},
        {false, false, false, true, true},
    };
    for (const Case& c : cases) {
        // A fresh draft per row, because a map or preview taken in one row would still count in
        // the next.
        CEntryDraft draft(kHelpPage);
        if (c.bMap) {
            ASSERT_TRUE(draft.ChooseMap(WriteMap("m.bsp", kSharedMap).c_str(), m_szMessage, 512));
        }
        if (c.bPreview) {
            ASSERT_TRUE(
                draft.ChoosePreview(WritePicture("p.jpg", 64, 64).c_str(), m_szMessage, 512));
        }
        // A failure prints the inputs as digits in the order map, preview, new entry, agreed: the
        // third row reads 0111.
        EXPECT_EQ(draft.CanPublish(c.bNewEntry, c.bAgreed), c.bEnabled)
            << c.bMap << c.bPreview << c.bNewEntry << c.bAgreed;
    }
}

TEST_F(EntryDraftTest, TheThumbnailIsWrittenOnlyFromPreviewPixels)
{
    // No preview was chosen yet, so there are no pixels to write; the call must fail with a
    // message and leave no file behind.
    EXPECT_FALSE(m_Draft.WriteThumbnail("level_thumb.jpg", m_szMessage, sizeof(m_szMessage)));
    EXPECT_STREQ(m_szMessage, "Failed to write JPEG file level_thumb.jpg to disk!\nPlease verify "
                              "the filename and format, then try again.");
    EXPECT_EQ(ReadLocal("level_thumb.jpg"), "<failed>");

    ASSERT_TRUE(m_Draft.ChoosePreview(WritePicture("p.jpg", 555, 312).c_str(), m_szMessage, 512));
    EXPECT_TRUE(m_Draft.WriteThumbnail("level_thumb.jpg", m_szMessage, sizeof(m_szMessage)));
    EXPECT_EQ(PictureSize("level_thumb.jpg"), std::make_pair(555, 312));

    // A plain file takes the folder's name, so no path below it can be opened for writing.
    WriteLocal("notafolder", "x");
    EXPECT_FALSE(m_Draft.WriteThumbnail("notafolder/t.jpg", m_szMessage, sizeof(m_szMessage)));
    EXPECT_EQ(std::string(m_szMessage).rfind("Failed to write JPEG file notafolder/t.jpg", 0), 0u);
    // The box says it whole, however long the name.
    const std::string strLong = "notafolder/" + std::string(240, 'n') + "_thumb.jpg";
    // The name has 11 + 240 + 10 = 261 characters and the whole message about 350, which still
    // fits the 512 of m_szMessage.
    EXPECT_FALSE(m_Draft.WriteThumbnail(strLong.c_str(), m_szMessage, sizeof(m_szMessage)));
    EXPECT_EQ(std::string(m_szMessage), "Failed to write JPEG file " + strLong +
                                            " to disk!\nPlease verify the filename and format, "
                                            "then try again.");
}

// A draft made with another box fits its preview to that box and writes its thumbnail at that
// size: a picture dark on its left half and light on its right keeps them so in the box.
TEST_F(EntryDraftTest, APreviewFitsTheDraftsBox)
{
    std::vector<uint8_t> halves(64 * 36 * 4, 255);
    for (size_t i = 0; i < halves.size(); i += 4) {
        // i / 4 is the pixel and its remainder by 64 the column, so columns 0 to 31 turn black
        // while the fourth byte stays 255. At i = 128 the pixel is 32, the first white column.
        if ((i / 4) % 64 < 32)
            halves[i] = halves[i + 1] = halves[i + 2] = 0;
    }
    // This writer is expected to return false on success, the reverse of SaveJPEGFile above.
    ASSERT_FALSE(WriteJPEGFile(halves.data(), 64, 36, "halves.jpg"));
    // 64 x 36 and 16 x 9 have the same shape, so the picture shrinks four to one and fills the box
    // without borders.
    CEntryDraft draft(kHelpPage, 16, 9);
    ASSERT_TRUE(draft.ChoosePreview(LocalPath("halves.jpg").c_str(), m_szMessage, 512));
    ASSERT_EQ(draft.GetPreviewWide(), 16);
    ASSERT_EQ(draft.GetPreviewTall(), 9);
    const uint8_t* pPreview = draft.GetPreviewPixels();
    for (int y : {0, 8}) {
        // Columns 2 and 13 lie well away from the edge at column 8, and the limits 64 and 192
        // leave room for JPEG loss. In the last row the light sample is byte (8 * 16 + 13) * 4 =
        // 564.
        EXPECT_LT(pPreview[(y * 16 + 2) * 4], 64) << y;
        EXPECT_GT(pPreview[(y * 16 + 13) * 4], 192) << y;
    }
    EXPECT_TRUE(draft.WriteThumbnail("small_thumb.jpg", m_szMessage, sizeof(m_szMessage)));
    EXPECT_EQ(PictureSize("small_thumb.jpg"), std::make_pair(16, 9));
}
