/*
 * Checks that a compiled map stored in big-endian order loads to the same tables as its
 * little-endian twin, and that lumps which cannot be converted are kept raw, dropped with a
 * warning or refused. A MapBuilder assembles the map in the chosen order, the MapSwap fixture
 * writes it to a temporary directory and loads it, and the tests then read g_MapTables,
 * g_GameLumps, the log or the error text. The swap flag, the swapper and the collision override
 * are global, so they are put back after use. Physics data goes through a fake collision module
 * whose output is easy to predict.
 */
#include "MapTestSupport.h"
#include "bramox/ibramoxcollision.h"
#include "maplib/bsplib.h"
#include "maplib/bspswap.h"
#include "testsupport/FatalError.h"

#include <gtest/gtest.h>
#include <map>

namespace {
// Stands in for the physics module: a solid is its bytes with every 4-byte group reversed, and
// it writes each solid 4 bytes longer than it read it (a real module may change sizes too).
class FakeCollision final : public IBramoxCollision
{
  public:
    // Reads solidCount entries, each a 4-byte size followed by that many bytes. The size is taken
    // in host order, so the caller must have converted it already. Each solid is a heap-allocated
    // Bytes passed around as an opaque CPhysCollide pointer, and the other methods cast it back.
    void LoadCollideFromBuffer(vcollide_t* pOutput, int solidCount, const char* pBuffer,
                               int bufferSize, bool bSwap) override
    {
        m_bLastSwap = bSwap;
        pOutput->solidCount = static_cast<uint16_t>(solidCount);
        pOutput->solids = new CPhysCollide*[static_cast<size_t>(solidCount)];
        int nPos = 0;
        for (int i = 0; i < solidCount && nPos + 4 <= bufferSize; ++i) {
            int32_t nSize;
            memcpy(&nSize, pBuffer + nPos, 4);
            auto* pSolid = new Bytes(pBuffer + nPos + 4, pBuffer + nPos + 4 + nSize);
            // Bytes 1 2 3 4 become 4 3 2 1. A tail shorter than four bytes is left as it is.
            for (size_t at = 0; at + 4 <= pSolid->size(); at += 4)
                std::swap((*pSolid)[at], (*pSolid)[at + 3]),
                    std::swap((*pSolid)[at + 1], (*pSolid)[at + 2]);
            // Added after the reversal, so the stored solid is four bytes longer than its size
            // field said, and GetSolidSize reports the longer length.
            pSolid->insert(pSolid->end(), {0xAB, 0xAB, 0xAB, 0xAB});
            pOutput->solids[i] = reinterpret_cast<CPhysCollide*>(pSolid);
            // Steps by the size in the input, not by the grown solid, to reach the next size
            // field.
            nPos += 4 + nSize;
        }
    }
    int GetSolidSize(const CPhysCollide* pSolid) override
    {
        return static_cast<int>(reinterpret_cast<const Bytes*>(pSolid)->size());
    }
    int WriteSolidToBuffer(char* pDest, int nDestSize, const CPhysCollide* pSolid, bool) override
    {
        const Bytes& solid = *reinterpret_cast<const Bytes*>(pSolid);
        // A solid that does not fit is not written at all, and the result 0 tells the caller so.
        if (static_cast<int>(solid.size()) > nDestSize)
            return 0;
        memcpy(pDest, solid.data(), solid.size());
        return static_cast<int>(solid.size());
    }
    void DestroyCollide(vcollide_t* pCollide) override
    {
        // The solids must be deleted as Bytes, the type they were created with, before the array
        // that holds their pointers goes.
        for (int i = 0; i < pCollide->solidCount; ++i)
            delete reinterpret_cast<Bytes*>(pCollide->solids[i]);
        delete[] pCollide->solids;
        ++m_nDestroyed;
    }

    // The bSwap argument of the latest load, so a test can see that conversion was really asked
    // for.
    bool m_bLastSwap = false;
    // Counts calls, not solids, so it can be matched against the number of loads.
    int m_nDestroyed = 0;
};

// Gives each test its own directory, file access and error buffer, and a Load that goes through
// the real file path of the loader.
class MapSwap : public ::testing::Test
{
  protected:
    // The fake module is a local variable of the test body, so its address must not stay
    // registered when the next test runs.
    void TearDown() override
    {
        g_bMapNeedsSwap = false;
        SetBramoxCollisionOverride(nullptr);
    }
    bool Load(const MapBuilder& builder, bool bSwap)
    {
        const std::string path = m_Dir.Write("swap.bsp", builder.Build());
        // The flag is raised only around the load and cleared on success and failure alike, so a
        // later load in the same test starts from false.
        g_bMapNeedsSwap = bSwap;
        const bool bLoaded = TryLoadCompiledMap(path.c_str(), m_szError, sizeof(m_szError));
        g_bMapNeedsSwap = false;
        return bLoaded;
    }

    TempDir m_Dir;
    TestFileAccess m_Files;
    char m_szError[1200] = "";
};

template <class T> std::vector<T> Pattern(int nCount, int nSeed)
{
    std::vector<T> records(static_cast<size_t>(nCount));
    auto* p = reinterpret_cast<uint8_t*>(records.data());
    // Seed 3 gives 3, 10, 17 and so on, modulo 256. As 7 is odd, a value comes back only after 256
    // bytes, so the bytes within a field differ and a missing or misplaced swap shows. The records
    // are filled as raw memory, which suits only plain data types.
    for (size_t i = 0; i < records.size() * sizeof(T); ++i)
        p[i] = static_cast<uint8_t>(nSeed + i * 7);
    return records;
}

// Appends a 32-bit value in the builder's order.
void Put32(const MapBuilder& b, Bytes& out, int32_t n)
{
    n = b.Value32(n);
    const auto* p = reinterpret_cast<const uint8_t*>(&n);
    out.insert(out.end(), p, p + 4);
}

template <class T>
void PutRecords(const MapBuilder& b, Bytes& out, const std::vector<T>& records, const char* pszDesc)
{
    // Converts a copy, so the caller's records stay in host order.
    Bytes bytes(records.size() * sizeof(T));
    memcpy(bytes.data(), records.data(), bytes.size());
    b.ConvertRecords(bytes, sizeof(T), pszDesc);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// A map with every kind of lump the converter handles, in the builder's byte order.
MapBuilder RichMap(bool bBigEndian)
{
    MapBuilder b = MapBuilder::Minimal("{\n\"classname\" \"worldspawn\"\n}\n");
    // Must come before the records: Value32 and ConvertRecords take the byte order from the
    // builder, and the nested lumps below are encoded as they are put together.
    b.SetBigEndian(bBigEndian);
    // Each Pattern call in this function has its own seed, from 1 to 34, so data that ends up in
    // the wrong table does not pass for the right one.
    b.SetRecords(LUMP_PLANES, Pattern<dplane_t>(3, 1), "dplane_t");
    b.SetRecords(LUMP_VERTEXES, Pattern<dvertex_t>(4, 2), "dvertex_t");
    b.SetRecords(LUMP_NODES, Pattern<dnode_t>(2, 3), "dnode_t");
    b.SetRecords(LUMP_TEXINFO, Pattern<texinfo_t>(2, 4), "texinfo_t");
    b.SetRecords(LUMP_TEXDATA, Pattern<dtexdata_t>(2, 5), "dtexdata_t");
    b.SetRecords(LUMP_FACES, Pattern<dface_t>(3, 6), "dface_t", 1);
    b.SetRecords(LUMP_ORIGINALFACES, Pattern<dface_t>(1, 7), "dface_t");
    b.SetRecords(LUMP_LEAFS, Pattern<dleaf_t>(2, 8), "dleaf_t", 1);
    b.SetRecords(LUMP_EDGES, Pattern<dedge_t>(5, 9), "dedge_t");
    b.SetValues32(LUMP_SURFEDGES, {1, -2, 3, -4});
    b.SetRecords(LUMP_MODELS, Pattern<dmodel_t>(1, 10), "dmodel_t");
    b.SetRecords(LUMP_WORLDLIGHTS, Pattern<dworldlight_t>(2, 11), "dworldlight_t", 1);
    b.SetValues16(LUMP_LEAFFACES, {1, 2, 3});
    b.SetValues16(LUMP_LEAFBRUSHES, {4, 5});
    b.SetRecords(LUMP_BRUSHES, Pattern<dbrush_t>(2, 12), "dbrush_t");
    b.SetRecords(LUMP_BRUSHSIDES, Pattern<dbrushside_t>(2, 13), "dbrushside_t");
    b.SetRecords(LUMP_AREAS, Pattern<darea_t>(2, 14), "darea_t");
    b.SetRecords(LUMP_AREAPORTALS, Pattern<dareaportal_t>(2, 15), "dareaportal_t");
    b.SetRecords(LUMP_DISPINFO, Pattern<ddispinfo_t>(2, 16), "ddispinfo_t");
    b.SetRecords(LUMP_DISP_VERTS, Pattern<CDispVert>(2, 17), "CDispVert");
    b.SetRecords(LUMP_DISP_TRIS, Pattern<CDispTri>(3, 18), "CDispTri");
    b.SetRecords(LUMP_DISP_MULTIBLEND, Pattern<CDispMultiBlend>(2, 19), "CDispMultiBlend");
    b.SetRecords(LUMP_CUBEMAPS, Pattern<dcubemapsample_t>(2, 20), "dcubemapsample_t");
    b.SetRecords(LUMP_OVERLAYS, Pattern<doverlay_t>(1, 21), "doverlay_t");
    b.SetRecords(LUMP_WATEROVERLAYS, Pattern<dwateroverlay_t>(1, 22), "dwateroverlay_t");
    b.SetRecords(LUMP_LEAFWATERDATA, Pattern<dleafwaterdata_t>(2, 23), "dleafwaterdata_t");
    b.SetRecords(LUMP_PRIMITIVES, Pattern<dprimitive_t>(2, 24), "dprimitive_t");
    b.SetRecords(LUMP_FACEBRUSHLIST, Pattern<dfacebrushlist_t>(2, 25), "dfacebrushlist_t");
    b.SetRecords(LUMP_LEAF_AMBIENT_LIGHTING, Pattern<dleafambientlighting_t>(2, 26),
                 "dleafambientlighting_t");
    b.SetRecords(LUMP_LEAF_AMBIENT_INDEX, Pattern<dleafambientindex_t>(2, 27),
                 "dleafambientindex_t");
    b.SetRecords(LUMP_OVERLAY_FADES, Pattern<doverlayfade_t>(1, 28), "doverlayfade_t");
    b.SetValues32(LUMP_TEXDATA_STRING_TABLE, {0, 8});
    // The length is explicit because the data contains zeros; 10 includes the literal's own
    // terminator. Offset 0 in the string table is "a", and offset 8 points at a zero, an empty
    // string.
    b.SetLump(LUMP_TEXDATA_STRING_DATA, std::string("a\0bcdefg\0", 10));
    b.SetValues32(LUMP_VERTNORMALS, {1, 2, 3, 4, 5, 6});
    b.SetValues32(LUMP_MAP_FLAGS, {3});
    // Visibility: 2 clusters, 4 offsets, then raw bit vectors.
    Bytes vis;
    // The cluster count and four offsets take 5 * 4 = 20 bytes, so the first offset is 20. The
    // seven bytes that follow occupy 20 to 26, which keeps the last offset, 26, inside the lump.
    for (int32_t n : {2, 20, 22, 24, 26})
        Put32(b, vis, n);
    vis.insert(vis.end(), {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77});
    b.SetLump(LUMP_VISIBILITY, vis);
    // Physics displacement: count 2, two sizes, raw bytes.
    Bytes disp;
    // The sizes 3 and 1 add up to the four raw bytes appended below.
    for (uint16_t n : {uint16_t(2), uint16_t(3), uint16_t(1)}) {
        uint16_t v = bBigEndian ? __builtin_bswap16(n) : n;
        disp.insert(disp.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 2);
    }
    disp.insert(disp.end(), {9, 8, 7, 6});
    b.SetLump(LUMP_PHYSDISP, disp);
    // Occlusion version 2: one occluder, one polygon, three vertex indices.
    Bytes occ;
    // Each of the three arrays is preceded by its own count, so the converter has to turn a count
    // before it can find the next array.
    Put32(b, occ, 1);
    PutRecords(b, occ, Pattern<doccluderdata_t>(1, 29), "doccluderdata_t");
    Put32(b, occ, 1);
    PutRecords(b, occ, Pattern<doccluderpolydata_t>(1, 30), "doccluderpolydata_t");
    Put32(b, occ, 3);
    for (int32_t n : {7, 8, 9})
        Put32(b, occ, n);
    b.SetLump(LUMP_OCCLUSION, occ, 2);
    // Static props of version 9 and detail props of version 4.
    Bytes sprp;
    Put32(b, sprp, 1);
    PutRecords(b, sprp, Pattern<StaticPropDictLump_t>(1, 31), "StaticPropDictLump_t");
    Put32(b, sprp, 2);
    PutRecords(b, sprp, Pattern<StaticPropLeafLump_t>(2, 32), "StaticPropLeafLump_t");
    Put32(b, sprp, 1);
    // Built as raw bytes of STATICPROPLUMP_SIZE instead of a struct, so the record has the size
    // used in the lump whatever sizeof would give.
    Bytes prop(STATICPROPLUMP_SIZE);
    for (size_t i = 0; i < prop.size(); ++i)
        prop[i] = static_cast<uint8_t>(i * 3 + 1);
    b.ConvertRecords(prop, STATICPROPLUMP_SIZE, "StaticPropLump_t");
    sprp.insert(sprp.end(), prop.begin(), prop.end());
    b.AddGameLump(GAMELUMP_STATIC_PROPS, 0, 9, sprp);
    Bytes dprp;
    Put32(b, dprp, 1);
    PutRecords(b, dprp, Pattern<DetailObjectDictLump_t>(1, 33), "DetailObjectDictLump_t");
    Put32(b, dprp, 1);
    PutRecords(b, dprp, Pattern<DetailSpriteDictLump_t>(1, 34), "DetailSpriteDictLump_t");
    // No detail objects follow, so the lump ends with a count of zero.
    Put32(b, dprp, 0);
    b.AddGameLump(GAMELUMP_DETAIL_PROPS, 0, 4, dprp);
    return b;
}

// Every table of the loaded map, as bytes, by name.
std::map<std::string, Bytes> Snapshot()
{
    // The tables are copied out because the next load replaces the globals they come from.
    std::map<std::string, Bytes> tables;
    auto Add = [&tables](const char* pszName, const auto& table) {
        const auto* p = reinterpret_cast<const uint8_t*>(table.Base());
        // sizeof does not evaluate its operand, so the element size is known for an empty table
        // too.
        tables[pszName] = Bytes(p, p + table.Count() * sizeof(*table.Base()));
    };
    const MapTables& t = g_MapTables;
    Add("planes", t.m_Planes);
    Add("vertexes", t.m_Vertexes);
    Add("nodes", t.m_Nodes);
    Add("texinfo", t.m_TexInfo);
    Add("texdata", t.m_TexData);
    Add("faces", t.m_Faces);
    Add("origfaces", t.m_OrigFaces);
    Add("leafs", t.m_Leafs);
    Add("edges", t.m_Edges);
    Add("surfedges", t.m_SurfEdges);
    Add("models", t.m_Models);
    Add("worldlights", t.m_WorldLights);
    Add("leaffaces", t.m_LeafFaces);
    Add("leafbrushes", t.m_LeafBrushes);
    Add("brushes", t.m_Brushes);
    Add("brushsides", t.m_BrushSides);
    Add("areas", t.m_Areas);
    Add("areaportals", t.m_AreaPortals);
    Add("dispinfo", t.m_DispInfo);
    Add("dispverts", t.m_DispVerts);
    Add("disptris", t.m_DispTris);
    Add("multiblend", t.m_DispMultiBlend);
    Add("cubemaps", t.m_Cubemaps);
    Add("overlays", t.m_Overlays);
    Add("wateroverlays", t.m_WaterOverlays);
    Add("leafwaterdata", t.m_LeafWaterData);
    Add("primitives", t.m_Primitives);
    Add("facebrushlist", t.m_FaceBrushList);
    Add("ambientlighting", t.m_LeafAmbientLighting);
    Add("ambientindex", t.m_LeafAmbientIndex);
    Add("overlayfades", t.m_OverlayFades);
    Add("stringtable", t.m_TexDataStringTable);
    Add("stringdata", t.m_TexDataStringData);
    Add("vertnormals", t.m_VertNormals);
    Add("visibility", t.m_Visibility);
    Add("physdisp", t.m_PhysDisp);
    Add("occluders", t.m_Occluders);
    Add("occluderpolys", t.m_OccluderPolys);
    Add("occludervertices", t.m_OccluderVertexIndices);
    Add("entities", g_EntityText);
    // The level flags are a single structure with no Base or Count, so their four bytes are taken
    // directly.
    tables["flags"] = Bytes(reinterpret_cast<const uint8_t*>(&t.m_LevelFlags),
                            reinterpret_cast<const uint8_t*>(&t.m_LevelFlags) + 4);
    // Game lumps are named by position, so a change in their order would show as a difference.
    for (int i = 0; i < g_GameLumps.Count(); ++i)
        Add(("gamelump" + std::to_string(i)).c_str(), g_GameLumps[i].m_Data);
    return tables;
}
} // namespace

TEST(MapDataDesc, SixtyNineDescriptionsCoverTheirRecords)
{
    ASSERT_EQ(GetMapDataDescCount(), 69);
    EXPECT_STREQ(GetMapDataDesc(0)->m_pszName, "BSPHeader_t");
    EXPECT_STREQ(GetMapDataDesc(68)->m_pszName, "swapmoppsurfaceheader_t");
    const DataDescMap* pCompact = FindMapDataDesc("swapcompactsurfaceheader_t");
    ASSERT_NE(pCompact, nullptr);
    // A derived record refers to its base description through m_pBaseMap, and the pointer must be
    // the very one that the lookup by name returns.
    EXPECT_EQ(pCompact->m_pBaseMap, FindMapDataDesc("swapcollideheader_t"));
    struct Case
    {
        const char* pszName;
        int nFields;
    };
    const Case cases[] = {{"dface_t", 17},        {"ddispinfo_t", 13},    {"StaticPropLump_t", 18},
                          {"dprophulltris_t", 2}, {"CDispMultiBlend", 2}, {"lump_t", 4}};
    for (const Case& c : cases) {
        const DataDescMap* pMap = FindMapDataDesc(c.pszName);
        ASSERT_NE(pMap, nullptr) << c.pszName;
        EXPECT_EQ(pMap->m_nFields, c.nFields) << c.pszName;
    }
}

TEST(MapDataDesc, UndescribedBytesArriveRawWhenSwapping)
{
    g_MapSwapper.ActivateByteSwapping(true);
    CDispMultiBlend source = Pattern<CDispMultiBlend>(1, 40)[0];
    CDispMultiBlend dest;
    // Filling the target with 0xFF first exposes bytes that the swapper skips instead of copying.
    memset(&dest, 0xFF, sizeof(dest));
    SwapMapRecords(&dest, &source, 1, sizeof(dest), FindMapDataDesc("CDispMultiBlend"));
    EXPECT_EQ(memcmp(&dest, &source, sizeof(dest)), 0) << "16-byte fields and colours stay raw";

    Bytes prop = Pattern<uint8_t>(STATICPROPLUMP_SIZE, 41), out(STATICPROPLUMP_SIZE, 0xFF);
    SwapMapRecords(out.data(), prop.data(), 1, STATICPROPLUMP_SIZE,
                   FindMapDataDesc("StaticPropLump_t"));
    // These offsets have to come through unchanged although the fields around them are swapped.
    for (int i : {30, 31, 60, 61, 62, 63, 64, 65, 68, 69, 70, 71})
        EXPECT_EQ(out[i], prop[i]) << "byte " << i;
    // With seed 41, byte 35 is 41 + 245 = 286, stored as 30, while byte 32 is 9. A 4-byte swap of
    // the field at 32 puts 30 first; a raw copy would leave 9.
    EXPECT_EQ(out[32], prop[35]) << "m_Skin is swapped";
    // The swapper is shared by all tests and must be left inactive.
    g_MapSwapper.ActivateByteSwapping(false);
}

TEST_F(MapSwap, BigEndianMapLoadsToTheSameTablesAsItsTwin)
{
    ASSERT_TRUE(Load(RichMap(false), false)) << m_szError;
    const auto little = Snapshot();
    ASSERT_TRUE(Load(RichMap(true), true)) << m_szError;
    const auto big = Snapshot();
    for (const auto& [name, bytes] : little) {
        ASSERT_TRUE(big.count(name)) << name;
        // Two empty tables would compare equal and prove nothing, so each one must hold data.
        EXPECT_FALSE(bytes.empty()) << name << " is empty in the test map";
        EXPECT_EQ(bytes, big.at(name)) << name;
    }
    // The loop walks only the little-endian names; equal sizes rule out extra tables in the other
    // snapshot.
    EXPECT_EQ(little.size(), big.size());
    // The loader must switch the swapper off again when it is done.
    EXPECT_FALSE(g_MapSwapper.IsSwappingBytes());
}

TEST_F(MapSwap, EdgesSwapPerSixteenBitValue)
{
    MapBuilder big = MapBuilder::Minimal("");
    // The file holds the bytes 01 02 03 04. Swapped as one 32-bit value they would load as 0x0304,
    // 0x0102, with the two vertices exchanged.
    big.SetBigEndian(true).SetValues16(LUMP_EDGES, {0x0102, 0x0304});
    ASSERT_TRUE(Load(big, true)) << m_szError;
    ASSERT_EQ(g_MapTables.m_Edges.Count(), 1);
    EXPECT_EQ(g_MapTables.m_Edges[0].v[0], 0x0102);
    EXPECT_EQ(g_MapTables.m_Edges[0].v[1], 0x0304);
}

TEST_F(MapSwap, PhysicsLevelLumpIsKeptRawWithAWarning)
{
    CLogCapture log;
    MapBuilder big = MapBuilder::Minimal("");
    // The ascending bytes make a reversed group visible, and five of them cannot be split evenly
    // into 2-byte or 4-byte values.
    big.SetBigEndian(true).SetLump(LUMP_PHYSLEVEL, Bytes{1, 2, 3, 4, 5});
    ASSERT_TRUE(Load(big, true)) << m_szError;
    ASSERT_EQ(g_MapTables.m_PhysLevel.Count(), 5);
    EXPECT_EQ(g_MapTables.m_PhysLevel[4], 5);
    EXPECT_TRUE(log.Contains("Physics level lump 62 kept in the file's byte order")) << log.Text();
}

TEST_F(MapSwap, GameLumpsOfUnknownIdAreCopiedAndLoggedOnce)
{
    CLogCapture log;
    MapBuilder big = MapBuilder::Minimal("");
    big.SetBigEndian(true).AddGameLump(MakeGameLumpId('x', 'y', 'z', 'w'), 0, 1, {5, 6, 7});
    ASSERT_TRUE(Load(big, true)) << m_szError;
    ASSERT_EQ(g_GameLumps.Count(), 1);
    EXPECT_EQ(g_GameLumps[0].m_Data[2], 7);
    // An unknown id does not stop the load: the bytes are kept, and a single warning names the id,
    // printed in the reverse of the order given to MakeGameLumpId.
    EXPECT_EQ(log.Count("didn't get swapped!"), 1) << log.Text();
    EXPECT_TRUE(log.Contains("Unknown game lump 'wzyx' didn't get swapped!\n")) << log.Text();
}

TEST_F(MapSwap, StaticPropsOfAnUnknownVersionEndTheLoad)
{
    MapBuilder big = MapBuilder::Minimal("");
    // Unlike an unknown id, a known id with an unknown version is an error, since this message
    // comes back as the load's error text.
    big.SetBigEndian(true).AddGameLump(GAMELUMP_STATIC_PROPS, 0, 10, Bytes(12));
    EXPECT_FALSE(Load(big, true));
    EXPECT_STREQ(m_szError, "Unknown Static Prop Lump version 10 didn't get swapped!\n");
}

TEST_F(MapSwap, LumpCountsThatDoNotFitAreRefused)
{
    MapBuilder vis = MapBuilder::Minimal("");
    // With two offsets per cluster, 1000 clusters would need 4 + 8000 bytes, but the lump holds
    // 12. The count has to be checked before the offsets are touched.
    vis.SetBigEndian(true).SetValues32(LUMP_VISIBILITY, {1000, 0, 0});
    EXPECT_FALSE(Load(vis, true));
    EXPECT_NE(std::string(m_szError).find("SwapVisibilityLump: bad cluster count 1000"),
              std::string::npos);
    MapBuilder props = MapBuilder::Minimal("");
    Bytes sprp;
    // The lump is only its count: 50 records are announced and no bytes follow.
    Put32(props.SetBigEndian(true), sprp, 50);
    props.AddGameLump(GAMELUMP_STATIC_PROPS, 0, 9, sprp);
    EXPECT_FALSE(Load(props, true));
    EXPECT_NE(std::string(m_szError).find("bad record count 50"), std::string::npos);
}

TEST_F(MapSwap, PhysicsCollisionLumpWithoutTheModuleWarnsAndStaysEmpty)
{
    CLogCapture log;
    MapBuilder big = MapBuilder::Minimal("");
    big.SetBigEndian(true).SetLump(LUMP_PHYSCOLLIDE, Bytes(16, 0xFF));
    // The load still succeeds without a converter. The table stays empty, so no data in the wrong
    // byte order reaches its users.
    ASSERT_TRUE(Load(big, true)) << m_szError;
    EXPECT_EQ(g_MapTables.m_PhysCollide.Count(), 0);
    EXPECT_TRUE(log.Contains("!!! WARNING: Can't swap the physcollide lump!\n")) << log.Text();
}

TEST_F(MapSwap, PhysicsCollisionLumpIsSizedFromTheConverter)
{
    FakeCollision collision;
    SetBramoxCollisionOverride(&collision);
    MapBuilder big = MapBuilder::Minimal("");
    big.SetBigEndian(true);
    // One model: one solid of 6 bytes, 3 bytes of key data; then the end marker.
    Bytes lump;
    // The data size 10 covers the 4-byte size field and the 6 bytes of the solid; the 3 bytes of
    // key data are counted separately.
    PutRecords(big, lump, std::vector<dphysmodel_t>{{0, 10, 3, 1}}, "dphysmodel_t");
    Put32(big, lump, 6);
    lump.insert(lump.end(), {1, 2, 3, 4, 5, 6});
    lump.insert(lump.end(), {'k', 'e', 'y'});
    PutRecords(big, lump, std::vector<dphysmodel_t>{{-1, -1, 0, 0}}, "dphysmodel_t");
    // 16 header + 4 size + 6 solid + 3 key + 16 marker, which confirms that the input was packed
    // without padding.
    ASSERT_EQ(lump.size(), 45u);
    big.SetLump(LUMP_PHYSCOLLIDE, lump);
    ASSERT_TRUE(Load(big, true)) << m_szError;
    // 16 header + 4 size + 8 padded solid + 4 written by the converter + 4 key + 16 marker.
    const CUtlGrowArray<uint8_t>& out = g_MapTables.m_PhysCollide;
    ASSERT_EQ(out.Count(), 52);
    dphysmodel_t model;
    memcpy(&model, out.Base(), sizeof(model));
    EXPECT_EQ(model.solidCount, 1);
    // The header must describe the output, not the input: 4 for the size field plus 12 for the
    // written solid.
    EXPECT_EQ(model.dataSize, 16);
    EXPECT_EQ(model.keydataSize, 4);
    int32_t nSolid;
    memcpy(&nSolid, out.Base() + 16, 4);
    // The six bytes are padded to 8 and the fake adds 4, so the size has to come from the
    // converter and not from the file.
    EXPECT_EQ(nSolid, 12);
    // The first group, 1 2 3 4, arrives reversed, so its first byte is 4.
    EXPECT_EQ(out[20], 4) << "the converter's bytes";
    // Key data starts after the 16-byte header and 16 bytes of solid data, and its fourth byte is
    // the padding.
    EXPECT_EQ(out[32], 'k');
    EXPECT_EQ(out[35], 0) << "key data padded with zeros";
    // The end marker follows at 16 + 16 + 4 = 36 and keeps its -1 after conversion.
    memcpy(&model, out.Base() + 36, sizeof(model));
    EXPECT_EQ(model.dataSize, -1);
    EXPECT_TRUE(collision.m_bLastSwap);
    // One model was loaded, so exactly one release is due; the end marker must not cause another.
    EXPECT_EQ(collision.m_nDestroyed, 1);
}
