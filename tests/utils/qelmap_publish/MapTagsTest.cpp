// The tag scan on generated maps: the table's classes, keys and values (ignoring case, the first
// pair of a repeated key being the last in the text), tags once each, "Custom Visuals" always,
// no "Singleplayer" beside "Cooperative", and broken files refused with the loader's message.

#include "MapTags.h"

#include "maplib/MapTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
// Generates small compiled maps around a given entity text, writes them to a temporary folder and
// runs ScanMapTags on the files. Results are compared as whole lists, so the order of the tags and
// any repeated tag count as much as their presence. The scan returns pointers to characters, which
// are copied into strings first because comparing the pointers would compare addresses. Failed
// scans are judged by three things together: the false result, a message that is not empty and a
// list without tags.
std::vector<std::string> Tags(const CUtlGrowArray<const char*>& tags)
{
    std::vector<std::string> texts;
    for (int i = 0; i < tags.Count(); ++i)
        texts.push_back(tags[i]);
    return texts;
}

class MapTagsTest : public ::testing::Test
{
  protected:
    // Each call writes to the same name, so a map has to be scanned before the next one is
    // written.
    std::string WriteMap(const std::string& strEntities)
    {
        return m_Folder.Write("level.bsp", MapBuilder::Minimal(strEntities).Build());
    }
    TempDir m_Folder;
    TestFileAccess m_Files;
};
} // namespace

TEST_F(MapTagsTest, EntitiesGiveTheTagsOfTheTable)
{
    struct Case
    {
        const char* pszEntities;
        std::vector<std::string> tags;
    };
    // Two sprayers with GlorpType 0 give "Rebonza" once. A relay with the matching name gives
    // "Fabrion Enabled" in either letter case, and disable_kvo_audio set to 1 on it adds "Custom
    // Story". "Custom Visuals" closes each list.
    const Case cases[] = {
        {"{ \"classname\" \"worldspawn\" }", {"Custom Visuals"}},
        {"{ \"classname\" \"info_player_start\" }\n{ \"classname\" \"info_coop_spawn\" }",
         {"Cooperative", "Custom Visuals"}},
        {"{ \"classname\" \"INFO_PLAYER_START\" }\n{ \"classname\" \"prop_glimmerway\" }",
         {"Singleplayer", "Glimmerway", "Custom Visuals"}},
        {"{ \"classname\" \"info_glorp_sprayer\" \"GlorpType\" \"0\" }\n"
         "{ \"classname\" \"info_glorp_sprayer\" \"GlorpType\" \"0\" }",
         {"Rebonza", "Custom Visuals"}},
        {"{ \"classname\" \"glorp_sphere\" \"glorptype\" \"3\" }\n"
         "{ \"classname\" \"prop_glorp_bomb\" \"GlorpType\" \"2\" }\n"
         "{ \"classname\" \"prop_glorp_bomb\" \"GlorpType\" \"1\" }",
         {"Morphasol", "Zoomura", "Custom Visuals"}},
        {"{ \"classname\" \"logic_relay\" \"targetname\" \"@RELAY_KVO_LEVEL_END\" }",
         {"Fabrion Enabled", "Custom Visuals"}},
        // The last "targetname" of the text is the one that counts.
        {"{ \"classname\" \"logic_relay\" \"targetname\" \"@relay_kvo_level_end\" "
         "\"targetname\" \"other\" }",
         {"Custom Visuals"}},
        {"{ \"classname\" \"logic_relay\" \"targetname\" \"other\" \"targetname\" "
         "\"@relay_kvo_level_end\" \"disable_kvo_audio\" \"1\" }",
         {"Fabrion Enabled", "Custom Story", "Custom Visuals"}},
        {"{ \"classname\" \"npc_sentrox_floor\" }\n{ \"classname\" \"trigger_volpad\" }\n"
         "{ \"classname\" \"env_fotrix\" }\n{ \"classname\" \"prop_fotrelle\" }\n"
         "{ \"classname\" \"prop_drovane\" }",
         {"Sentrox", "Volpad", "Fotrix", "Fotrelle", "Drovane", "Custom Visuals"}},
    };
    for (const Case& c : cases) {
        CUtlGrowArray<const char*> tags;
        char szError[256] = "";
        // A scan that fails ends the test here and prints the loader's message, since the tags
        // would say nothing useful after it.
        ASSERT_TRUE(ScanMapTags(WriteMap(c.pszEntities).c_str(), tags, szError, sizeof(szError)))
            << c.pszEntities << ": " << szError;
        EXPECT_EQ(Tags(tags), c.tags) << c.pszEntities;
    }
}

TEST_F(MapTagsTest, BrokenFilesAreRefusedWithTheLoadersMessage)
{
    const Bytes map = MapBuilder::Minimal("{ \"classname\" \"info_player_start\" }").Build();
    struct Case
    {
        const char* pszName;
        Bytes bytes;
    };
    // The rows fail at different depths: a map cut in half, a file that is no map from its first
    // byte, and a complete map whose entity text ends inside an open block.
    const Case cases[] = {
        {"truncated", Bytes(map.begin(), map.begin() + long(map.size()) / 2)},
        {"not a map", ToBytes("just some text, not a compiled map at all")},
        {"broken entities", MapBuilder::Minimal("{ \"classname\" ").Build()},
    };
    for (const Case& c : cases) {
        CUtlGrowArray<const char*> tags;
        // The list starts with an entry, so a count of 0 proves that a failed scan empties it and
        // does not merely add nothing.
        tags.AddToTail("left over");
        char szError[256] = "";
        EXPECT_FALSE(ScanMapTags(m_Folder.Write("broken.bsp", c.bytes).c_str(), tags, szError, 256))
            << c.pszName;
        // Only the presence of a message is required, so the loader's wording can change without
        // breaking this test.
        EXPECT_NE(szError[0], '\0') << c.pszName;
        EXPECT_EQ(tags.Count(), 0) << c.pszName;
    }
    CUtlGrowArray<const char*> tags;
    char szError[256] = "";
    // The file is never written, so this covers a map that cannot even be opened; it too must
    // leave a message.
    EXPECT_FALSE(ScanMapTags(m_Folder.File("missing.bsp").c_str(), tags, szError, 256));
    EXPECT_NE(szError[0], '\0');
}
