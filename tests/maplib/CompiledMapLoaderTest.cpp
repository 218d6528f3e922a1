/*
 * Builds small map files with MapBuilder, writes them to a temporary folder, loads them and
 * inspects the global tables that the loader fills. Most tests go through the fixture's non-fatal
 * load, which returns false and leaves a message on failure; one test covers the entry points that
 * end the program. Entities need a second step, since loading only stores their text and
 * TryParseEntity turns it into records. Because the tables are global, the closing tests check
 * that a later load, successful or not, leaves nothing of the one before.
 */
#include "MapTestSupport.h"
#include "corelib/utlbytestream.h"
#include "maplib/bsplib.h"
#include "maplib/mapentities.h"
#include "maplib/zip.h"
#include "testsupport/FatalError.h"

#include <gtest/gtest.h>

namespace {
class CompiledMapLoader : public ::testing::Test
{
  protected:
    // The byte-order flag is global, so it is cleared on both sides of a test to keep a big-endian
    // run from changing how the next map is read.
    void SetUp() override { g_bMapNeedsSwap = false; }
    void TearDown() override { g_bMapNeedsSwap = false; }

    // Writes the map and loads it through the non-fatal entry; the error text is kept.
    bool Load(const MapBuilder& builder)
    {
        // Each call overwrites the same file, so a test can load several maps in turn, and Path()
        // names the latest one.
        const std::string path = m_Dir.Write("test.bsp", builder.Build());
        return TryLoadCompiledMap(path.c_str(), m_szError, sizeof(m_szError));
    }
    std::string Path() const { return m_Dir.File("test.bsp"); }

    TempDir m_Dir;
    TestFileAccess m_Files;
    char m_szError[1200] = "";
};

// Zero-filled by default and sized to whole records, so that the odd-size check passes and a test
// can reach the limit on the record count.
template <class T> Bytes RecordBytes(int nCount, uint8_t nFill = 0)
{
    return Bytes(sizeof(T) * static_cast<size_t>(nCount), nFill);
}

// Values depend on the index so that swapped or repeated leaves are noticed: leaf 0 holds the
// ambient bytes 0 to 23, leaf 1 holds 24 to 47. The negative fields check that signs survive the
// conversion.
dleaf_version_0_t OldLeaf(int nIndex)
{
    dleaf_version_0_t leaf = {};
    leaf.contents = 100 + nIndex;
    leaf.cluster = static_cast<int16_t>(nIndex);
    leaf.mins[0] = -5;
    leaf.leafWaterDataID = -1;
    for (int i = 0; i < 24; ++i)
        leaf.m_AmbientLighting.m_Color[i] = static_cast<uint8_t>(nIndex * 24 + i);
    return leaf;
}
} // namespace

TEST_F(CompiledMapLoader, SmallestValidMapLoadsAndYieldsItsEntities)
{
    MapBuilder builder = MapBuilder::Minimal("{\n\"classname\" \"worldspawn\"\n}\n");
    const Bytes file = builder.Build();
    ASSERT_GE(file.size(), static_cast<size_t>(BSPHEADER_SIZE));
    ASSERT_TRUE(Load(builder)) << m_szError;
    EXPECT_EQ(g_MapRevision, 7);
    // The header pointer is reset once loading ends, so code that runs afterwards must use the
    // tables instead.
    EXPECT_EQ(g_pMapHeader, nullptr);
    ASSERT_TRUE(TryParseEntity(m_szError, sizeof(m_szError))) << m_szError;
    ASSERT_EQ(num_entities, 1);
    EXPECT_STREQ(ValueForKey(entities[0], "classname"), "worldspawn");
    // A map without packed files still gets a package object, just one with no entries.
    ASSERT_NE(g_pMapPakFile, nullptr);
    EXPECT_EQ(g_pMapPakFile->GetEntryCount(), 0);
}

TEST_F(CompiledMapLoader, ValidationFailuresReportTheirMessage)
{
    // Each case spoils one thing in an otherwise valid map, so the message shows which check
    // refused it. The message is searched for as a part of the error text, because some errors
    // start with the file path.
    struct Case
    {
        const char* pszWhat;
        MapBuilder builder;
        std::string message;
    };
    auto Base = [] { return MapBuilder::Minimal("{\n}\n"); };
    std::vector<Case> cases;
    cases.push_back({"ident", Base().SetIdent("VBSP"), " is not a IBSP file"});
    cases.push_back({"version 18", Base().SetVersion(18), " is version 18, not 21"});
    cases.push_back({"version 22", Base().SetVersion(22), " is version 22, not 21"});
    cases.push_back({"faces version 0", Base().SetLump(LUMP_FACES, Bytes(), 0),
                     "ValidateLump: old version for lump 7 in map!"});
    // A version is required exactly: a newer one is refused as well.
    cases.push_back({"faces version 2", Base().SetLump(LUMP_FACES, Bytes(), 2),
                     "ValidateLump: old version for lump 7 in map!"});
    cases.push_back({"lighting version 2", Base().SetLump(LUMP_LIGHTING, Bytes(8), 2),
                     "ValidateLump: old version for lump 8 in map!"});
    // 30 bytes is not a whole number of plane records.
    cases.push_back({"planes 30 bytes", Base().SetLump(LUMP_PLANES, Bytes(30)),
                     "ValidateLump: odd size for lump 1"});
    // Leaves have a version check of their own, as layouts 0 and 1 are both readable. Version 2 is
    // refused even though the lump is empty.
    cases.push_back({"leafs version 2", Base().SetLump(LUMP_LEAFS, Bytes(), 2),
                     "Unknown LUMP_LEAFS version\n"});
    cases.push_back({"old leafs 100 bytes", Base().SetLump(LUMP_LEAFS, Bytes(100), 0),
                     "odd size for LUMP_LEAFS\n"});
    cases.push_back({"world lights version 3", Base().SetLump(LUMP_WORLDLIGHTS, Bytes(100), 3),
                     "Unexpected worldlights lump version 3\n"});
    cases.push_back({"occlusion version 1", Base().SetLump(LUMP_OCCLUSION, Bytes(4), 1),
                     "Unknown occlusion lump version!\n"});
    cases.push_back({"faces HDR version 0", Base().SetLump(LUMP_FACES_HDR, Bytes(56), 0),
                     "ValidateLump: old version for lump 58 in map!"});
    // Eight bytes of data make the version count here; an empty lighting lump passes with any
    // version.
    cases.push_back({"lighting version 0", Base().SetLump(LUMP_LIGHTING, Bytes(8), 0),
                     "ValidateLump: old version for lump 8 in map!"});
    cases.push_back({"lump past the end", Base().SetDirectoryEntry(LUMP_PLANES, 1036, 2000),
                     "ValidateLump: lump 1 lies outside the file"});
    // Offset plus length is 0 here, so testing only the end of the range would let this entry
    // through.
    cases.push_back({"lump offset negative", Base().SetDirectoryEntry(LUMP_VERTEXES, -12, 12),
                     "ValidateLump: lump 3 lies outside the file"});
    // In 32 bits the sum wraps to 0xFFFFFFE0, which is -32 when signed and would look as if it
    // were inside the file.
    cases.push_back({"offset + length overflows",
                     Base().SetDirectoryEntry(LUMP_VERTEXES, 0x7FFFFFF0, 0x7FFFFFF0),
                     "ValidateLump: lump 3 lies outside the file"});
    cases.push_back({"negative length", Base().SetDirectoryEntry(LUMP_EDGES, 1036, -4),
                     "ValidateLump: bad size -4 for lump 12"});
    // The range check also covers lumps that the loader merely keeps as raw bytes.
    cases.push_back({"unknown lump past the end", Base().SetDirectoryEntry(24, 1036, 1 << 20),
                     "ValidateLump: lump 24 lies outside the file"});
    // One record above the limit, with a valid size, so the count is the only thing to object to.
    cases.push_back({"1025 models", Base().SetLump(LUMP_MODELS, RecordBytes<dmodel_t>(1025)),
                     "ValidateLump: lump 14 holds 1025 records, more than 1024"});
    cases.push_back({"257 areas", Base().SetLump(LUMP_AREAS, RecordBytes<darea_t>(257)),
                     "ValidateLump: lump 20 holds 257 records, more than 256"});
    cases.push_back({"two map-flag records", Base().SetLump(LUMP_MAP_FLAGS, Bytes(8)),
                     "ValidateLump: lump 59 holds 2 records, more than 1"});
    // The lump declares 1000 entries but holds nothing after the count.
    cases.push_back({"game lump count", Base().SetValues32(LUMP_GAME_LUMP, {1000}),
                     "LoadGameLumps: bad game lump count 1000"});
    cases.push_back({"game lump outside",
                     Base().SetValues32(LUMP_GAME_LUMP, {1, 0x73707270, 0, 5000000, 16}),
                     "LoadGameLumps: game lump 0 lies outside the file"});
    cases.push_back({"negative occluder count", Base().SetValues32(LUMP_OCCLUSION, {-1}, 2),
                     "LoadOcclusionLump: bad record count -1"});
    // The first word declares no occluders, so the second is read as the polygon count. Such a
    // count is an error, whereas a small count with too little data behind it is accepted and
    // filled with zeros.
    cases.push_back({"huge polygon count", Base().SetValues32(LUMP_OCCLUSION, {0, 0x7FFFFFFF}, 2),
                     "LoadOcclusionLump: bad record count 2147483647"});
    // Three leaves need 3 x 24 = 72 bytes of light cubes, and 48 bytes hold only two.
    cases.push_back({"short old ambient lump",
                     Base()
                         .SetRecords(LUMP_LEAFS, std::vector<dleaf_t>(3), "dleaf_t", 1)
                         .SetLump(LUMP_LEAF_AMBIENT_LIGHTING, Bytes(48)),
                     "LoadLeafAmbientLighting: lump 56 holds fewer than 3 light cubes"});
    for (const Case& c : cases) {
        EXPECT_FALSE(Load(c.builder)) << c.pszWhat;
        EXPECT_NE(std::string(m_szError).find(c.message), std::string::npos)
            << c.pszWhat << ": " << m_szError;
        EXPECT_EQ(g_pMapHeader, nullptr) << c.pszWhat;
    }
}

TEST_F(CompiledMapLoader, FatalEntryPointsEndWithTheSameMessages)
{
    // Written directly rather than through Load, because the fatal entry points take a path and
    // must find the bad file already on disk.
    m_Dir.Write("test.bsp", MapBuilder::Minimal("").SetLump(LUMP_PLANES, Bytes(30)).Build());
    EXPECT_FATAL(LoadCompiledMap(Path().c_str()), "ValidateLump: odd size for lump 1");
    m_Dir.Write("test.bsp", MapBuilder::Minimal("").SetVersion(18).Build());
    EXPECT_FATAL(LoadMapHeader(Path().c_str()), (Path() + " is version 18, not 21").c_str());
    EXPECT_FATAL(LoadCompiledMap(m_Dir.File("missing.bsp").c_str()), "Error opening ");
}

TEST_F(CompiledMapLoader, TruncatedFilesAreRefused)
{
    const Bytes full = MapBuilder::Minimal("{\n}\n").Build();
    // An empty file, one that holds just the four identifier bytes, and one cut off at 1035 bytes.
    // The latter two begin with the right identifier but still get the identifier message, since a
    // complete header is required first.
    for (size_t nSize : {size_t(0), size_t(4), size_t(1035)}) {
        m_Dir.Write("test.bsp", Bytes(full.begin(), full.begin() + static_cast<long>(nSize)));
        EXPECT_FALSE(TryLoadCompiledMap(Path().c_str(), m_szError, sizeof(m_szError))) << nSize;
        EXPECT_NE(std::string(m_szError).find("is not a IBSP file"), std::string::npos);
    }
}

TEST_F(CompiledMapLoader, VersionsNineteenToTwentyOneLoadAlike)
{
    // The range takes in one refused version on each side, so both ends of the accepted span are
    // tested.
    for (int nVersion = 18; nVersion <= 22; ++nVersion) {
        const bool bLoaded = Load(MapBuilder::Minimal("{\n}\n").SetVersion(nVersion));
        EXPECT_EQ(bLoaded, nVersion >= 19 && nVersion <= 21) << nVersion << ": " << m_szError;
    }
}

TEST_F(CompiledMapLoader, EmptyLightingLumpOfAnyVersionIsAccepted)
{
    // With no data there is nothing to misread, so version 5 is let through. The second map has 12
    // bytes at version 1, and the table then counts bytes, not colour records.
    EXPECT_TRUE(Load(MapBuilder::Minimal("").SetLump(LUMP_LIGHTING, Bytes(), 5))) << m_szError;
    EXPECT_TRUE(Load(MapBuilder::Minimal("").SetLump(LUMP_LIGHTING, Bytes(12), 1))) << m_szError;
    EXPECT_EQ(g_MapTables.m_Lighting.Count(), 12);
}

TEST_F(CompiledMapLoader, OldLeafLayoutIsConverted)
{
    // A version 0 leaf carries its light cube inside the record. Loading moves the cube into a
    // separate sample table and gives each leaf an index entry with one sample, so leaf i points
    // at sample i.
    ASSERT_TRUE(Load(MapBuilder::Minimal("").SetRecords(
        LUMP_LEAFS, std::vector<dleaf_version_0_t>{OldLeaf(0), OldLeaf(1)}, "dleaf_version_0_t",
        0)))
        << m_szError;
    const MapTables& t = g_MapTables;
    ASSERT_EQ(t.m_Leafs.Count(), 2);
    ASSERT_EQ(t.m_LeafAmbientIndex.Count(), 2);
    ASSERT_EQ(t.m_LeafAmbientLighting.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(t.m_Leafs[i].contents, 100 + i);
        EXPECT_EQ(t.m_Leafs[i].cluster, i);
        EXPECT_EQ(t.m_Leafs[i].mins[0], -5);
        EXPECT_EQ(t.m_Leafs[i].leafWaterDataID, -1);
        EXPECT_EQ(t.m_LeafAmbientIndex[i].ambientSampleCount, 1);
        EXPECT_EQ(t.m_LeafAmbientIndex[i].firstAmbientSample, i);
        const dleafambientlighting_t& sample = t.m_LeafAmbientLighting[i];
        const dleaf_version_0_t expected = OldLeaf(i);
        EXPECT_EQ(memcmp(&sample.cube, &expected.m_AmbientLighting, 24), 0);
        // The old layout has no sample position, so the converted sample gets zeros there.
        EXPECT_EQ(sample.x + sample.y + sample.z + sample.pad, 0);
    }
}

TEST_F(CompiledMapLoader, OldAmbientLumpsGiveOneCubePerLeaf)
{
    Bytes cubes(2 * 24);
    // Numbering the bytes from 1 makes the second cube start with 25, the value at byte 24, which
    // proves the 24-byte step.
    for (size_t i = 0; i < cubes.size(); ++i)
        cubes[i] = static_cast<uint8_t>(i + 1);
    ASSERT_TRUE(Load(MapBuilder::Minimal("")
                         .SetRecords(LUMP_LEAFS, std::vector<dleaf_t>(2), "dleaf_t", 1)
                         .SetLump(LUMP_LEAF_AMBIENT_LIGHTING, cubes)))
        << m_szError;
    const MapTables& t = g_MapTables;
    ASSERT_EQ(t.m_LeafAmbientLighting.Count(), 2);
    // The file has no HDR cubes, yet the HDR tables still get one black sample per leaf, so both
    // sets can be indexed alike.
    ASSERT_EQ(t.m_LeafAmbientLightingHDR.Count(), 2);
    EXPECT_EQ(t.m_LeafAmbientLighting[1].cube.m_Color[0], 25);
    EXPECT_EQ(t.m_LeafAmbientLightingHDR[1].cube.m_Color[0], 0);
    EXPECT_EQ(t.m_LeafAmbientIndexHDR[1].firstAmbientSample, 1);
    // A lump that was converted must not also be kept among the unknown ones.
    EXPECT_EQ(g_UnknownLumps[LUMP_LEAF_AMBIENT_LIGHTING].Count(), 0);
}

TEST_F(CompiledMapLoader, OldWorldLightsAreConverted)
{
    dworldlight_version0_t old = {};
    old.origin = {1, 2, 3};
    old.intensity = {4, 5, 6};
    old.normal = {0, 0, 1};
    old.cluster = 11;
    old.type = 2;
    old.radius = 512.0f;
    old.quadratic_attn = 0.25f;
    old.owner = 99;
    // Two equal records are stored and the second is checked, so a wrong record size would show up
    // as shifted fields.
    ASSERT_TRUE(Load(MapBuilder::Minimal("").SetRecords(
        LUMP_WORLDLIGHTS, std::vector<dworldlight_version0_t>{old, old}, "dworldlight_version0_t",
        0)))
        << m_szError;
    ASSERT_EQ(g_MapTables.m_WorldLights.Count(), 2);
    const dworldlight_t& light = g_MapTables.m_WorldLights[1];
    EXPECT_EQ(light.origin.z, 3);
    EXPECT_EQ(light.intensity.x, 4);
    // The old record has no shadow offset. It must be zero, and the fields around it must still
    // land in their own places.
    EXPECT_EQ(light.shadow_cast_offset.x + light.shadow_cast_offset.y, 0);
    EXPECT_EQ(light.shadow_cast_offset.z, 0);
    EXPECT_EQ(light.cluster, 11);
    EXPECT_EQ(light.type, 2);
    EXPECT_EQ(light.radius, 512.0f);
    EXPECT_EQ(light.quadratic_attn, 0.25f);
    EXPECT_EQ(light.owner, 99);
}

// Occlusion records past the end of the lump are stored as zeros, in either byte order; once the
// lump has run out, every later count is 0.
TEST_F(CompiledMapLoader, OcclusionRecordsTheLumpCannotSupplyAreZeros)
{
    // Ten words make one occluder and three words one polygon. The values differ, so a record read
    // from the wrong position does not compare equal.
    const int32_t occluder[10] = {1, 2, 3, 0, 0, 0, 0, 0, 0, 4};
    const int32_t poly[3] = {5, 6, 7};
    struct Case
    {
        const char* pszWhat;
        std::vector<int32_t> values;
        int nOccluders, nPolys, nVertices; // counts expected
        int nWholeOccluders, nWholePolys;  // records taken from the lump
        std::vector<int32_t> vertices;
    };
    // Strings the pieces into the flat word order of the lump: occluder count, occluders, polygon
    // count, polygons, vertex count, vertices.
    auto Join = [&](std::vector<std::vector<int32_t>> parts) {
        std::vector<int32_t> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const std::vector<int32_t> one(occluder, occluder + 10), onePoly(poly, poly + 3);
    // In the first case five occluders are declared but one word is left, less than a record, so
    // all five are zeros and both later counts are 0. In the second, the stray 9, 9, 9 must not
    // appear in the cut occluder: a partial record is dropped whole. Vertices are single words, so
    // 7, 8, 9 are kept and only the fourth becomes 0.
    const Case cases[] = {
        {"five occluders declared, one word held", {5, 1}, 5, 0, 0, 0, 0, {}},
        {"second occluder cut", Join({{2}, one, {9, 9, 9}}), 2, 0, 0, 1, 0, {}},
        {"second polygon missing", Join({{1}, one, {2}, onePoly}), 1, 2, 0, 1, 1, {}},
        {"fourth vertex missing",
         Join({{1}, one, {1}, onePoly, {4, 7, 8, 9}}),
         1,
         1,
         4,
         1,
         1,
         {7, 8, 9, 0}},
        {"complete", Join({{1}, one, {1}, onePoly, {2, 7, 8}}), 1, 1, 2, 1, 1, {7, 8}},
    };
    for (bool bBigEndian : {false, true}) {
        for (const Case& c : cases) {
            // Must match the byte order of the file being built while it loads. It is cleared
            // straight afterwards, before the assertions that could leave the test early.
            g_bMapNeedsSwap = bBigEndian;
            const bool bLoaded = Load(MapBuilder::Minimal("")
                                          .SetBigEndian(bBigEndian)
                                          .SetValues32(LUMP_OCCLUSION, c.values, 2));
            g_bMapNeedsSwap = false;
            const std::string what = std::string(c.pszWhat) + (bBigEndian ? " (big)" : "");
            ASSERT_TRUE(bLoaded) << what << ": " << m_szError;
            const MapTables& t = g_MapTables;
            ASSERT_EQ(t.m_Occluders.Count(), c.nOccluders) << what;
            ASSERT_EQ(t.m_OccluderPolys.Count(), c.nPolys) << what;
            ASSERT_EQ(t.m_OccluderVertexIndices.Count(), c.nVertices) << what;
            const int32_t zero[10] = {};
            // Compares all 40 bytes of a record: those the lump held in full must match the source
            // words, the rest must be zeros.
            for (int i = 0; i < c.nOccluders; ++i)
                EXPECT_EQ(memcmp(&t.m_Occluders[i], i < c.nWholeOccluders ? occluder : zero,
                                 sizeof(zero)),
                          0)
                    << what << " occluder " << i;
            for (int i = 0; i < c.nPolys; ++i) {
                const int32_t expected = i < c.nWholePolys ? 5 : 0;
                EXPECT_EQ(t.m_OccluderPolys[i].firstvertexindex, expected) << what << " " << i;
                EXPECT_EQ(t.m_OccluderPolys[i].planenum, i < c.nWholePolys ? 7 : 0) << what;
            }
            for (int i = 0; i < c.nVertices; ++i)
                EXPECT_EQ(t.m_OccluderVertexIndices[i], c.vertices[static_cast<size_t>(i)])
                    << what << " vertex " << i;
        }
    }
}

TEST_F(CompiledMapLoader, MapFlagsAreReadOrZero)
{
    // This map has no flags set, and the table must then read 0.
    ASSERT_TRUE(Load(MapBuilder::Minimal(""))) << m_szError;
    EXPECT_EQ(g_MapTables.m_LevelFlags, 0u);
    ASSERT_TRUE(Load(MapBuilder::Minimal("").SetValues32(LUMP_MAP_FLAGS, {0x5}))) << m_szError;
    EXPECT_EQ(g_MapTables.m_LevelFlags, 5u);
}

TEST_F(CompiledMapLoader, UnknownLumpsAreKeptRawAndLogged)
{
    // Has to exist before the load, as it collects the messages logged while it is alive.
    CLogCapture log;
    const Bytes raw = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Ten bytes, not a multiple of four, since raw lumps are bound to no record size.
    ASSERT_TRUE(Load(MapBuilder::Minimal("").SetLump(LUMP_UNUSED1, raw))) << m_szError;
    EXPECT_TRUE(log.Contains("Reading unknown lump #24 (10 bytes)\n")) << log.Text();
    ASSERT_EQ(g_UnknownLumps[24].Count(), 10);
    EXPECT_EQ(memcmp(g_UnknownLumps[24].Base(), raw.data(), 10), 0);
}

TEST_F(CompiledMapLoader, PackageLumpIsListed)
{
    ASSERT_TRUE(Load(MapBuilder::Minimal("").SetLump(
        LUMP_PAKFILE, ZipBuilder().Add("Materials/A.vmt", "abc").Add("b.txt", "1").Build())))
        << m_szError;
    ASSERT_NE(g_pMapPakFile, nullptr);
    EXPECT_EQ(g_pMapPakFile->GetEntryCount(), 2);
    // Names are matched without regard to case: the entry was added as "Materials/A.vmt".
    EXPECT_TRUE(g_pMapPakFile->FileExists("materials/a.vmt"));
    // The entries stay readable after the loader has released its file image.
    CUtlByteStream buffer;
    ASSERT_TRUE(g_pMapPakFile->ReadFile("MATERIALS/a.vmt", false, buffer));
    EXPECT_EQ(std::string(static_cast<const char*>(buffer.Base()), 3), "abc");
    // The next map has no package, so the listing must be emptied. The global is read again here
    // instead of being held in a local across the load.
    ASSERT_TRUE(Load(MapBuilder::Minimal(""))) << m_szError;
    EXPECT_EQ(g_pMapPakFile->GetEntryCount(), 0);
}

TEST_F(CompiledMapLoader, GameLumpsKeepDirectoryOrder)
{
    // The second game lump has no data but still needs its own entry, or the third would move up
    // to index 1. The third shows that an id made up for this test is kept too, with flags 7 and
    // version 2 not mixed up.
    ASSERT_TRUE(Load(MapBuilder::Minimal("")
                         .AddGameLump(GAMELUMP_STATIC_PROPS, 1, 10, {1, 2, 3})
                         .AddGameLump(GAMELUMP_DETAIL_PROPS, 0, 4, {})
                         .AddGameLump(MakeGameLumpId('a', 'b', 'c', 'd'), 7, 2, {9})))
        << m_szError;
    ASSERT_EQ(g_GameLumps.Count(), 3);
    EXPECT_EQ(g_GameLumps[0].m_nId, GAMELUMP_STATIC_PROPS);
    EXPECT_EQ(g_GameLumps[0].m_nFlags, 1);
    EXPECT_EQ(g_GameLumps[0].m_nVersion, 10);
    EXPECT_EQ(g_GameLumps[0].m_Data.Count(), 3);
    EXPECT_EQ(g_GameLumps[1].m_nId, GAMELUMP_DETAIL_PROPS);
    EXPECT_EQ(g_GameLumps[1].m_Data.Count(), 0);
    EXPECT_EQ(g_GameLumps[2].m_nFlags, 7);
    EXPECT_EQ(g_GameLumps[2].m_Data[0], 9);
}

TEST_F(CompiledMapLoader, SecondMapLeavesNothingOfTheFirst)
{
    ASSERT_TRUE(Load(MapBuilder::Minimal("{\n\"a\" \"1\"\n}\n")
                         .SetLump(LUMP_UNUSED2, Bytes(6, 1))
                         .AddGameLump(GAMELUMP_STATIC_PROPS, 0, 9, {1})))
        << m_szError;
    // Makes sure the first map really filled the table, since the zero count after the second load
    // would otherwise prove nothing.
    ASSERT_EQ(g_GameLumps.Count(), 1);
    ASSERT_TRUE(Load(MapBuilder::Minimal("{\n\"b\" \"2\"\n}\n"))) << m_szError;
    EXPECT_EQ(g_GameLumps.Count(), 0);
    EXPECT_EQ(g_UnknownLumps[LUMP_UNUSED2].Count(), 0);
    ASSERT_TRUE(TryParseEntity(m_szError, sizeof(m_szError)));
    ASSERT_EQ(num_entities, 1);
    // ValueForKey returns null for a key that the entity lacks, so the first map's entity is gone
    // and not merged with the new one.
    EXPECT_EQ(ValueForKey(entities[0], "a"), nullptr);
    EXPECT_STREQ(ValueForKey(entities[0], "b"), "2");
}

TEST_F(CompiledMapLoader, FailedLoadLeavesTheTablesEmpty)
{
    // Fills the tables with three planes first, so that the failing load has something to clear.
    ASSERT_TRUE(Load(MapBuilder::Minimal("{\n}\n").SetRecords(LUMP_PLANES, std::vector<dplane_t>(3),
                                                              "dplane_t")))
        << m_szError;
    EXPECT_EQ(g_MapTables.m_Planes.Count(), 3);
    // 33 bytes is no whole number of records, so this load fails. The entity text ends up empty
    // too, although the refused map has some of its own: nothing of either map may remain.
    EXPECT_FALSE(Load(MapBuilder::Minimal("{\n}\n").SetLump(LUMP_TEXDATA, Bytes(33))));
    EXPECT_EQ(g_MapTables.m_Planes.Count(), 0);
    EXPECT_EQ(g_EntityText.Count(), 0);
}
