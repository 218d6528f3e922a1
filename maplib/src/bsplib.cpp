// The compiled-map loader. The file image is outside input: every lump's range is checked
// against the file, every record count against its table, before a byte is copied. Failures are
// collected in one report; the fatal entry points hand it to Error, TryLoadCompiledMap returns it.
#include "maplib/bsplib.h"

#include "maplib/bspswap.h"
#include "maplib/cmdlib.h"
#include "maplib/zip.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

// Reads a whole map file into memory, checks its header, then copies each lump into global tables,
// converting byte order when g_bMapNeedsSwap is set. A load first clears what the previous one
// left. The lump readers share a pattern: get a checked byte range, derive a count, size the
// table, copy or swap. The first failure stays in g_Report and makes LumpBytes refuse from then
// on, so long lists of calls need few checks in between. Lumps no reader claimed are kept raw at
// the end. A full load then releases the image, apart from the reference the map's package may
// share.
MapTables g_MapTables;
// Points at g_MapHeader only while a file image is held: ReadHeader sets it and ReleaseMapImage
// clears it, so it is null again after a full load.
BSPHeader_t* g_pMapHeader = nullptr;
// Set by a reader as it starts on a lump, even if the read then fails. ReadUnknownLumps uses it to
// find the lumps that nobody claimed.
bool g_LumpWasRead[HEADER_LUMPS];
CUtlGrowArray<uint8_t> g_UnknownLumps[HEADER_LUMPS];
CUtlGrowArray<GameLump> g_GameLumps;
int32_t g_MapRevision = 0;
CUtlGrowArray<char> g_EntityText;
CZip* g_pMapPakFile = nullptr;
// Must be set before a load starts: ReadHeader and the lump readers consult it, and nothing here
// changes it.
bool g_bMapNeedsSwap = false;
// Switched on by ReadHeader when the map needs swapping and off again by ReleaseMapImage, so
// conversions have to run between the two.
CEndianSwapper g_MapSwapper;

namespace {
constexpr int kAnyVersion = -1;
constexpr int kNoLimit = INT_MAX;
// Upper bound on the game lump count, applied on top of the check against the lump's own bytes.
constexpr int kMaxGameLumps = 65535;

// The loader's own copy of the header, converted in place when swapping. It keeps its contents
// after the image is released; only g_pMapHeader goes null.
BSPHeader_t g_MapHeader;
// Shared with the map's package, whose entries point into it.
std::shared_ptr<uint8_t> g_pMapImage;
// Kept in 64 bits so that range checks on 32-bit offsets and lengths can subtract without
// overflow.
int64_t g_nMapImageSize = 0;

// The first failure of a load; later steps stop at once.
struct LoadReport
{
    char m_szText[1200] = "";
    bool m_bFailed = false;

    // Keeps the first message and ignores later ones, so the report names the cause and not its
    // consequences. The constant false lets a checker return the call itself. Text beyond the
    // buffer is cut off.
    bool Fail(const char* pszFormat, ...) KELM0_PRINTF(2, 3)
    {
        if (!m_bFailed) {
            va_list args;
            va_start(args, pszFormat);
            vsnprintf(m_szText, sizeof(m_szText), pszFormat, args);
            va_end(args);
            m_bFailed = true;
        }
        return false;
    }
};
LoadReport g_Report;

// The name must match the table's record type, since the description alone tells SwapMapRecords
// which fields to convert.
const DataDescMap* Desc(const char* pszName)
{
    return FindMapDataDesc(pszName);
}

const lump_t& Lump(int nLump)
{
    return g_MapHeader.lumps[nLump];
}

// The lump's bytes inside the file image, or a failure report.
bool LumpBytes(int nLump, const uint8_t** ppData, int* pnLength)
{
    *ppData = nullptr;
    *pnLength = 0;
    if (g_Report.m_bFailed)
        return false; // nothing more is read once the load has failed
    const lump_t& lump = Lump(nLump);
    // A negative length would slip past the range test below, which looks only at positive ones.
    if (lump.filelen < 0)
        return g_Report.Fail("ValidateLump: bad size %d for lump %d", lump.filelen, nLump);
    // Compares by subtraction so that no sum can overflow: in a 1000-byte image, offset 900 with
    // length 200 fails because 200 > 1000 - 900. The offset of an empty lump is not looked at, as
    // its data pointer stays null.
    if (lump.filelen > 0 && (lump.fileofs < 0 || lump.fileofs > g_nMapImageSize ||
                             lump.filelen > g_nMapImageSize - lump.fileofs))
        return g_Report.Fail("ValidateLump: lump %d lies outside the file", nLump);
    *ppData = lump.filelen > 0 ? g_pMapImage.get() + lump.fileofs : nullptr;
    *pnLength = lump.filelen;
    return true;
}

// The reader step shared by every record lump: mark, check size, version and capacity.
bool ValidateLump(int nLump, int nRecordSize, int nVersion, int nCapacity, const uint8_t** ppData,
                  int* pnCount)
{
    g_LumpWasRead[nLump] = true;
    int nLength = 0;
    if (!LumpBytes(nLump, ppData, &nLength))
        return false;
    // A remainder is refused instead of rounded away: 50 bytes of 20-byte records would leave 10
    // bytes that belong to no record.
    if (nLength % nRecordSize)
        return g_Report.Fail("ValidateLump: odd size for lump %d", nLump);
    // Applies to empty lumps as well, so a caller that demands a version of an optional lump has
    // to skip it at length 0.
    if (nVersion != kAnyVersion && Lump(nLump).version != nVersion)
        return g_Report.Fail("ValidateLump: old version for lump %d in map!", nLump);
    *pnCount = nLength / nRecordSize;
    // A count equal to the capacity still passes.
    if (*pnCount > nCapacity)
        return g_Report.Fail("ValidateLump: lump %d holds %d records, more than %d", nLump,
                             *pnCount, nCapacity);
    return true;
}

// Leaves the table with exactly nCount elements whatever it held before. Callers then fill the
// elements through Base() or by index.
template <class T> void SizeTable(CUtlGrowArray<T>& table, int nCount)
{
    table.RemoveAll();
    table.EnsureCapacity(nCount);
    table.AddManyToTail(nCount);
}

// Records through their description: copied, and converted when the map needs swapping.
template <class T>
int CopyLump(int nLump, CUtlGrowArray<T>& table, const char* pszDesc, int nVersion = kAnyVersion,
             int nCapacity = kNoLimit)
{
    const uint8_t* pData = nullptr;
    int nCount = 0;
    // Emptied before validation, so a refused or empty lump leaves an empty table and no older
    // records.
    table.RemoveAll();
    // The in-memory type doubles as the file layout: its size divides the lump, so changing T
    // changes which files are accepted.
    if (!ValidateLump(nLump, static_cast<int>(sizeof(T)), nVersion, nCapacity, &pData, &nCount))
        return 0;
    SizeTable(table, nCount);
    if (nCount <= 0)
        return 0;
    if (g_bMapNeedsSwap)
        SwapMapRecords(table.Base(), pData, nCount, sizeof(T), Desc(pszDesc));
    else
        memcpy(table.Base(), pData, static_cast<size_t>(nCount) * sizeof(T));
    return nCount;
}

// How the values of a plain element lump are converted when swapping.
enum class ElementSwap {
    Bytes, // copied
    Two,   // per 16-bit value
    Four,  // per 32-bit value
    // Begins with 32-bit values and ends in plain bytes, so SwapVisibilityLump has to work out
    // where conversion stops.
    Visibility,
};

// The lump is measured in elements of nElementSize bytes but stored as T, and the two sizes may
// differ. Capacity and return value count elements; the table's size counts T.
template <class T>
int CopyElementLump(int nLump, CUtlGrowArray<T>& table, int nElementSize, ElementSwap swap,
                    int nCapacity = kNoLimit, int nVersion = kAnyVersion)
{
    const uint8_t* pData = nullptr;
    int nCount = 0;
    table.RemoveAll();
    if (!ValidateLump(nLump, nElementSize, nVersion, nCapacity, &pData, &nCount))
        return 0;
    // Gives the lump's length again, since validation left no remainder, so the product cannot
    // overflow.
    const int nBytes = nCount * nElementSize;
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 12);
    SizeTable(table, nBytes / static_cast<int>(sizeof(T)));
    // An empty visibility lump has to leave here, because SwapVisibilityLump refuses fewer than 4
    // bytes.
    if (nBytes == 0)
        return 0;
    // The swapper is given counts of values, not of elements: three 4-byte edges are 12 bytes and
    // so 6 two-byte values, two 12-byte normals are 24 bytes and so 6 four-byte values.
    void* pDest = table.Base();
    if (!g_bMapNeedsSwap || swap == ElementSwap::Bytes)
        memcpy(pDest, pData, static_cast<size_t>(nBytes));
    else if (swap == ElementSwap::Two)
        g_MapSwapper.SwapTwoByteArray(pDest, pData, nBytes / 2);
    else if (swap == ElementSwap::Four)
        g_MapSwapper.SwapFourByteArray(pDest, pData, nBytes / 4);
    else {
        char szError[256];
        if (!SwapVisibilityLump(nBytes, pDest, pData, szError, sizeof(szError))) {
            // Passed as an argument and not as the format, so a percent sign in the message stays
            // literal.
            g_Report.Fail("%s", szError);
            return 0;
        }
    }
    return nCount;
}

// LUMP_PHYSDISP, LUMP_PHYSCOLLIDE and LUMP_PHYSLEVEL: heap blocks of the lump's bytes.
void CopyHeapLump(int nLump, CUtlGrowArray<uint8_t>& block)
{
    const uint8_t* pData = nullptr;
    int nCount = 0;
    block.RemoveAll();
    // With a record size of 1 the count is a byte count. An empty lump leaves the block empty and
    // never reaches the converters.
    if (!ValidateLump(nLump, 1, kAnyVersion, kNoLimit, &pData, &nCount) || nCount == 0)
        return;
    char szError[256];
    // Handled before the block is sized: rewriting the solids can change the length, so the
    // converter sizes the block itself.
    if (g_bMapNeedsSwap && nLump == LUMP_PHYSCOLLIDE) {
        if (!SwapPhysCollideLump(block, pData, nCount, szError, sizeof(szError)))
            g_Report.Fail("%s", szError);
        return;
    }
    SizeTable(block, nCount);
    // This conversion keeps the length, so it can write straight into the block sized above.
    if (g_bMapNeedsSwap && nLump == LUMP_PHYSDISP) {
        if (!SwapPhysDispLump(nCount, block.Base(), pData, szError, sizeof(szError)))
            g_Report.Fail("%s", szError);
        return;
    }
    // The physics-level lump has no conversion: it is kept as it stands.
    if (g_bMapNeedsSwap && nLump == LUMP_PHYSLEVEL)
        Warning("Physics level lump %d kept in the file's byte order\n", nLump);
    memcpy(block.Base(), pData, static_cast<size_t>(nCount));
}

// Version 1 leaves are copied as they are. Version 0 leaves carry their light cube inside the
// record, so loading them also fills the LDR ambient tables. The returned count tells
// LoadLeafAmbientLighting how many leaves to serve.
int LoadLeafs()
{
    const int nVersion = Lump(LUMP_LEAFS).version;
    if (nVersion == 1)
        return CopyLump(LUMP_LEAFS, g_MapTables.m_Leafs, "dleaf_t", kAnyVersion, MAX_MAP_LEAFS);
    if (nVersion != 0) {
        g_Report.Fail("Unknown LUMP_LEAFS version\n");
        return 0;
    }

    // This path uses LumpBytes directly, so it repeats the mark, size and capacity steps that
    // ValidateLump does for other record lumps.
    g_LumpWasRead[LUMP_LEAFS] = true;
    const uint8_t* pData = nullptr;
    int nLength = 0;
    if (!LumpBytes(LUMP_LEAFS, &pData, &nLength))
        return 0;
    if (nLength % static_cast<int>(sizeof(dleaf_version_0_t))) {
        g_Report.Fail("odd size for LUMP_LEAFS\n");
        return 0;
    }
    const int nCount = nLength / static_cast<int>(sizeof(dleaf_version_0_t));
    if (nCount > MAX_MAP_LEAFS) {
        g_Report.Fail("ValidateLump: lump %d holds %d records, more than %d", LUMP_LEAFS, nCount,
                      MAX_MAP_LEAFS);
        return 0;
    }
    MapTables& t = g_MapTables;
    SizeTable(t.m_Leafs, nCount);
    // One sample and one index entry per leaf, which lets leaf i use sample i.
    SizeTable(t.m_LeafAmbientLighting, nCount);
    SizeTable(t.m_LeafAmbientIndex, nCount);
    for (int i = 0; i < nCount; ++i) {
        dleaf_version_0_t old;
        // Copied to a local first, because a record inside the image need not be aligned for its
        // type.
        memcpy(&old, pData + static_cast<size_t>(i) * sizeof(old), sizeof(old));
        // Converting in place works because SwapMapRecords accepts the same address as source and
        // destination.
        if (g_bMapNeedsSwap)
            SwapMapRecords(&old, &old, 1, sizeof(old), Desc("dleaf_version_0_t"));
        t.m_LeafAmbientIndex[i] = {1, static_cast<uint16_t>(i)};
        // Relies on the old record beginning with the fields of dleaf_t in the same layout. The
        // copy also overwrites pad with old bytes, so pad has to be cleared after it and not
        // before.
        memcpy(&t.m_Leafs[i], &old, sizeof(dleaf_t));
        t.m_Leafs[i].pad = 0;
        dleafambientlighting_t& sample = t.m_LeafAmbientLighting[i];
        sample.cube = old.m_AmbientLighting;
        sample.x = sample.y = sample.z = sample.pad = 0;
    }
    return nCount;
}

// The older ambient layout: one light cube per leaf in LUMP_LEAF_AMBIENT_LIGHTING (LDR) and
// LUMP_LEAF_AMBIENT_LIGHTING_HDR.
void LoadOldAmbientLighting(int nLeafCount)
{
    MapTables& t = g_MapTables;
    struct Set
    {
        int nLump;
        CUtlGrowArray<dleafambientindex_t>& index;
        CUtlGrowArray<dleafambientlighting_t>& samples;
    };
    Set sets[] = {
        {LUMP_LEAF_AMBIENT_LIGHTING, t.m_LeafAmbientIndex, t.m_LeafAmbientLighting},
        {LUMP_LEAF_AMBIENT_LIGHTING_HDR, t.m_LeafAmbientIndexHDR, t.m_LeafAmbientLightingHDR}};
    for (Set& set : sets) {
        const uint8_t* pData = nullptr;
        int nLength = 0;
        if (!LumpBytes(set.nLump, &pData, &nLength))
            return;
        // Too few cubes is a failure, an empty lump is accepted and extra cubes are ignored: for
        // 100 leaves, 99 cubes fail while 120 load the first 100.
        if (nLength > 0 && nLength / static_cast<int>(sizeof(CompressedLightCube)) < nLeafCount) {
            g_Report.Fail("LoadLeafAmbientLighting: lump %d holds fewer than %d light cubes",
                          set.nLump, nLeafCount);
            return;
        }
        // Sized by the leaf count even when the lump is empty, so each leaf still has an index
        // entry and a zeroed sample.
        SizeTable(set.index, nLeafCount);
        SizeTable(set.samples, nLeafCount);
        for (int i = 0; i < nLeafCount; ++i) {
            set.index[i] = {1, static_cast<uint16_t>(i)};
            memset(&set.samples[i], 0, sizeof(dleafambientlighting_t));
            if (nLength == 0)
                continue;
            CompressedLightCube cube;
            memcpy(&cube, pData + static_cast<size_t>(i) * sizeof(cube), sizeof(cube));
            if (g_bMapNeedsSwap)
                SwapMapRecords(&cube, &cube, 1, sizeof(cube), Desc("CompressedLightCube"));
            set.samples[i].cube = cube;
        }
    }
    // The index lumps are marked too, although nothing is copied from them; otherwise
    // ReadUnknownLumps would store any that hold data.
    for (int nLump : {LUMP_LEAF_AMBIENT_INDEX_HDR, LUMP_LEAF_AMBIENT_INDEX,
                      LUMP_LEAF_AMBIENT_LIGHTING_HDR, LUMP_LEAF_AMBIENT_LIGHTING})
        g_LumpWasRead[nLump] = true;
}

// Chooses between the ambient layouts and must run after LoadLeafs. Version 0 leaves have already
// filled the tables there, so touching them again would lose that data; the older layout needs the
// leaf count to know how many cubes to take.
void LoadLeafAmbientLighting(int nLeafCount)
{
    if (Lump(LUMP_LEAFS).version == 0)
        return;
    MapTables& t = g_MapTables;
    // An empty index lump is what identifies the older layout.
    if (Lump(LUMP_LEAF_AMBIENT_INDEX).filelen == 0) {
        LoadOldAmbientLighting(nLeafCount);
        return;
    }
    // Skipped at length 0. A negative length is skipped as well, but it leaves the lump unmarked,
    // so ReadUnknownLumps comes to it later and LumpBytes reports the bad size.
    if (Lump(LUMP_LEAF_AMBIENT_LIGHTING).filelen > 0)
        CopyLump(LUMP_LEAF_AMBIENT_LIGHTING, t.m_LeafAmbientLighting, "dleafambientlighting_t");
    // Each 4-byte entry is a pair of 16-bit values, hence the swap per two bytes.
    CopyElementLump(LUMP_LEAF_AMBIENT_INDEX, t.m_LeafAmbientIndex, 4, ElementSwap::Two);
    if (Lump(LUMP_LEAF_AMBIENT_LIGHTING_HDR).filelen > 0)
        CopyLump(LUMP_LEAF_AMBIENT_LIGHTING_HDR, t.m_LeafAmbientLightingHDR,
                 "dleafambientlighting_t");
    if (Lump(LUMP_LEAF_AMBIENT_INDEX_HDR).filelen > 0)
        CopyElementLump(LUMP_LEAF_AMBIENT_INDEX_HDR, t.m_LeafAmbientIndexHDR, 4, ElementSwap::Two);
}

// Version 1 records are copied directly. Version 0 records are rebuilt field by field, with
// shadow_cast_offset set to zero.
int LoadWorldLights(int nLump, CUtlGrowArray<dworldlight_t>& table)
{
    if (nLump != LUMP_WORLDLIGHTS && nLump != LUMP_WORLDLIGHTS_HDR) {
        g_Report.Fail("Unexpected worldlight lumpnum %d\n", nLump);
        return 0;
    }
    table.RemoveAll();
    // Tested before the version, so an empty lump is accepted whatever version it states.
    if (Lump(nLump).filelen == 0)
        return 0;
    const int nVersion = Lump(nLump).version;
    if (nVersion == 1)
        return CopyLump(nLump, table, "dworldlight_t", kAnyVersion, MAX_MAP_WORLDLIGHTS);
    if (nVersion != 0) {
        g_Report.Fail("Unexpected worldlights lump version %d\n", nVersion);
        return 0;
    }

    const uint8_t* pData = nullptr;
    int nCount = 0;
    if (!ValidateLump(nLump, sizeof(dworldlight_version0_t), kAnyVersion, MAX_MAP_WORLDLIGHTS,
                      &pData, &nCount))
        return 0;
    SizeTable(table, nCount);
    for (int i = 0; i < nCount; ++i) {
        dworldlight_version0_t old;
        memcpy(&old, pData + static_cast<size_t>(i) * sizeof(old), sizeof(old));
        if (g_bMapNeedsSwap)
            SwapMapRecords(&old, &old, 1, sizeof(old), Desc("dworldlight_version0_t"));
        dworldlight_t& light = table[i];
        light.origin = old.origin;
        light.intensity = old.intensity;
        light.normal = old.normal;
        light.shadow_cast_offset = {0.0f, 0.0f, 0.0f};
        // cluster .. owner: 13 words in the same order.
        memcpy(&light.cluster, &old.cluster, 13 * sizeof(int32_t));
    }
    return nCount;
}

// Reads count-prefixed records of the occlusion lump from a bounded cursor.
struct LumpCursor
{
    const uint8_t* m_pData;
    int m_nLength;
    int m_nPos = 0;

    // With fewer than 4 bytes left, neither the position nor *pValue changes. The value may be
    // unaligned, so it is copied bytewise and then converted in place.
    bool ReadInt(int32_t* pValue)
    {
        if (m_nLength - m_nPos < 4)
            return false;
        memcpy(pValue, m_pData + m_nPos, 4);
        if (g_bMapNeedsSwap)
            g_MapSwapper.SwapFourByteArray(pValue, nullptr, 1);
        m_nPos += 4;
        return true;
    }
    int Remaining() const { return m_nLength - m_nPos; }
};

// Occlusion arrays hold at most this many records each; a count above it cannot be a real map.
constexpr int kMaxOcclusionRecords = 1 << 20;

// A count and that many records. Records that the lump cannot supply whole are stored as zeros,
// and once the lump has run out every later count reads as 0.
template <class T>
bool ReadOcclusionRecords(LumpCursor& cursor, CUtlGrowArray<T>& table, const char* pszDesc)
{
    int32_t nCount = 0;
    if (!cursor.ReadInt(&nCount)) {
        // Moving to the end makes later count reads come out the same way, even if 1 to 3 stray
        // bytes were left.
        cursor.m_nPos = cursor.m_nLength;
        return true; // a lump that ends early holds no more records
    }
    // Has to come before SizeTable, because the table is sized by the claimed count and not by the
    // bytes that are present.
    if (nCount < 0 || nCount > kMaxOcclusionRecords)
        return g_Report.Fail("LoadOcclusionLump: bad record count %d", nCount);
    SizeTable(table, nCount);
    if (nCount == 0)
        return true;
    // With a count of 10 and bytes for 3 whole records, nWhole is 3: three records are read, seven
    // are zeroed, and the cursor jumps to the end, dropping any partial record.
    const int nWhole = std::min(nCount, cursor.Remaining() / static_cast<int>(sizeof(T)));
    const uint8_t* pSource = cursor.m_pData + cursor.m_nPos;
    // A null description stands for plain 32-bit values, so T must be 4 bytes wide in that case.
    if (nWhole > 0 && pszDesc && g_bMapNeedsSwap)
        SwapMapRecords(table.Base(), pSource, nWhole, sizeof(T), Desc(pszDesc));
    else if (nWhole > 0 && g_bMapNeedsSwap)
        g_MapSwapper.SwapFourByteArray(table.Base(), pSource, nWhole);
    else if (nWhole > 0)
        memcpy(table.Base(), pSource, static_cast<size_t>(nWhole) * sizeof(T));
    memset(static_cast<void*>(table.Base() + nWhole), 0,
           static_cast<size_t>(nCount - nWhole) * sizeof(T));
    cursor.m_nPos =
        nWhole < nCount ? cursor.m_nLength : cursor.m_nPos + nWhole * static_cast<int>(sizeof(T));
    return true;
}

void LoadOcclusionLump()
{
    MapTables& t = g_MapTables;
    t.m_Occluders.RemoveAll();
    t.m_OccluderPolys.RemoveAll();
    t.m_OccluderVertexIndices.RemoveAll();
    g_LumpWasRead[LUMP_OCCLUSION] = true;
    LumpCursor cursor{nullptr, 0};
    if (!LumpBytes(LUMP_OCCLUSION, &cursor.m_pData, &cursor.m_nLength))
        return;
    const int nVersion = Lump(LUMP_OCCLUSION).version;
    // Not a failure: the tables stay empty. The lump is already marked, so its bytes are not kept
    // as unknown either.
    if (nVersion == 0)
        return;
    if (nVersion != 2) {
        g_Report.Fail("Unknown occlusion lump version!\n");
        return;
    }
    // The arrays lie back to back in the lump, so the order of these calls is part of the format.
    // A bad count ends the chain.
    if (ReadOcclusionRecords(cursor, t.m_Occluders, "doccluderdata_t") &&
        ReadOcclusionRecords(cursor, t.m_OccluderPolys, "doccluderpolydata_t"))
        ReadOcclusionRecords(cursor, t.m_OccluderVertexIndices, nullptr);
}

void ClearGameLumps()
{
    g_GameLumps.RemoveAll();
}

// The lump is a directory: a count, then records whose offsets are measured from the start of the
// file and not of the lump. That is why each payload is checked against the whole image.
void LoadGameLumps()
{
    ClearGameLumps();
    g_LumpWasRead[LUMP_GAME_LUMP] = true;
    LumpCursor cursor{nullptr, 0};
    if (!LumpBytes(LUMP_GAME_LUMP, &cursor.m_pData, &cursor.m_nLength) || cursor.m_nLength == 0)
        return;
    int32_t nCount = 0;
    // Dividing the remaining bytes avoids multiplying an unchecked count. If records were 16 bytes
    // long and 100 bytes were left, a count of 6 would pass and 7 would fail.
    if (!cursor.ReadInt(&nCount) || nCount < 0 ||
        nCount > cursor.Remaining() / static_cast<int>(sizeof(dgamelump_t)) ||
        nCount > kMaxGameLumps) {
        g_Report.Fail("LoadGameLumps: bad game lump count %d", nCount);
        return;
    }
    g_GameLumps.EnsureCapacity(nCount);
    for (int i = 0; i < nCount; ++i) {
        dgamelump_t record;
        memcpy(&record, cursor.m_pData + cursor.m_nPos, sizeof(record));
        cursor.m_nPos += sizeof(record);
        if (g_bMapNeedsSwap)
            SwapMapRecords(&record, &record, 1, sizeof(record), Desc("dgamelump_t"));
        if (record.filelen < 0 || record.fileofs < 0 || record.fileofs > g_nMapImageSize ||
            record.filelen > g_nMapImageSize - record.fileofs) {
            g_Report.Fail("LoadGameLumps: game lump %d lies outside the file", i);
            return;
        }
        GameLump& lump = g_GameLumps[g_GameLumps.AddToTail()];
        lump.m_nId = record.id;
        lump.m_nFlags = record.flags;
        lump.m_nVersion = record.version;
        // The payload's exact length is enough, because SwapGameLump converts without changing
        // sizes.
        SizeTable(lump.m_Data, record.filelen);
        if (record.filelen == 0)
            continue;
        const uint8_t* pSource = g_pMapImage.get() + record.fileofs;
        char szError[256];
        // A plain copy needs no knowledge of the payload, so an unfamiliar id or version matters
        // only when swapping.
        if (!g_bMapNeedsSwap)
            memcpy(lump.m_Data.Base(), pSource, static_cast<size_t>(record.filelen));
        else if (!SwapGameLump(record.id, record.version, lump.m_Data.Base(), pSource,
                               record.filelen, szError, sizeof(szError))) {
            g_Report.Fail("%s", szError);
            return;
        }
    }
}

void LoadPackage()
{
    g_LumpWasRead[LUMP_PAKFILE] = true;
    const uint8_t* pData = nullptr;
    int nLength = 0;
    if (!LumpBytes(LUMP_PAKFILE, &pData, &nLength))
        return;
    // Created on first use and kept for later loads.
    if (!g_pMapPakFile)
        g_pMapPakFile = NewZipPackage(nullptr, false);
    // A map without a package still ends up with a package object, emptied and not null.
    if (nLength <= 0) {
        g_pMapPakFile->Reset();
        return;
    }
    // The package is always little-endian. Its entries point into the file image, which the
    // package keeps alive: no copy of what is most of a map's bytes.
    g_pMapPakFile->ActivateByteSwapping(false);
    // An unreadable package is only worth a warning; the rest of the map still loads.
    if (!g_pMapPakFile->ParseFromSharedImage(g_pMapImage, pData, nLength))
        Warning("The map's package lump holds no readable package\n");
}

// Has to run after the other readers: it takes non-empty lumps that are still unmarked, so a
// reader placed after it would have its lump stored twice.
void ReadUnknownLumps()
{
    for (int i = 0; i < HEADER_LUMPS && !g_Report.m_bFailed; ++i) {
        if (g_LumpWasRead[i] || Lump(i).filelen == 0)
            continue;
        // Kept as raw bytes even when swapping, since there is no description to convert them by.
        CopyElementLump(i, g_UnknownLumps[i], 1, ElementSwap::Bytes);
        if (!g_Report.m_bFailed)
            Msg("Reading unknown lump #%d (%d bytes)\n", i, Lump(i).filelen);
    }
}

void ClearTables()
{
    // Rebuilding the object in place resets its members without a list that must be kept up to
    // date, and its address stays the same for code that refers to it.
    g_MapTables.~MapTables();
    new (&g_MapTables) MapTables();
    ClearGameLumps();
    g_EntityText.RemoveAll();
    for (CUtlGrowArray<uint8_t>& block : g_UnknownLumps)
        block.FreeAll();
    // The package may hold the previous map's image.
    if (g_pMapPakFile)
        g_pMapPakFile->Reset();
}

// Starts a load: drops the previous map's tables and image, reads the file, then converts and
// checks the header. Lump is meaningful only once this has succeeded. On failure the caller has to
// release the image.
bool ReadHeader(const char* pszFileName)
{
    ClearTables();
    memset(g_LumpWasRead, 0, sizeof(g_LumpWasRead));
    // Also turns the swapper off, so it has to come before the activation further down.
    ReleaseMapImage();

    uint8_t* pImage = nullptr;
    char szError[1200];
    const int nSize = CmdLib_TryLoadFile(pszFileName, &pImage, szError, sizeof(szError));
    if (nSize < 0)
        return g_Report.Fail("%s", szError);
    // From here the shared pointer owns the buffer. The array deleter is spelled out because
    // shared_ptr<uint8_t> would otherwise use plain delete.
    g_pMapImage.reset(pImage, std::default_delete<uint8_t[]>());
    g_nMapImageSize = nSize;
    // The size has to be known to cover a header before one is copied out of the image.
    if (nSize < BSPHEADER_SIZE)
        return g_Report.Fail("%s is not a IBSP file", pszFileName);
    memcpy(&g_MapHeader, pImage, sizeof(g_MapHeader));
    g_pMapHeader = &g_MapHeader;
    // Converted before the tests below, because an ident still in the other byte order would not
    // match IDBSPHEADER.
    if (g_bMapNeedsSwap) {
        g_MapSwapper.ActivateByteSwapping(true);
        g_MapSwapper.SetTargetBigEndian(true);
        SwapMapRecords(&g_MapHeader, &g_MapHeader, 1, sizeof(g_MapHeader), Desc("BSPHeader_t"));
    }
    if (g_MapHeader.ident != IDBSPHEADER)
        return g_Report.Fail("%s is not a IBSP file", pszFileName);
    // Both ends of the range are accepted.
    if (g_MapHeader.m_nVersion < MIN_BSPVERSION || g_MapHeader.m_nVersion > BSPVERSION)
        return g_Report.Fail("%s is version %i, not %i", pszFileName, g_MapHeader.m_nVersion,
                             BSPVERSION);
    g_MapRevision = g_MapHeader.mapRevision;
    return true;
}

// The copies need no checks between them: after a failure LumpBytes refuses, and each copy just
// leaves its table empty. The readers that inspect the header themselves are guarded separately.
void LoadRecordLumps()
{
    MapTables& t = g_MapTables;
    CopyLump(LUMP_MODELS, t.m_Models, "dmodel_t", kAnyVersion, MAX_MAP_MODELS);
    CopyLump(LUMP_VERTEXES, t.m_Vertexes, "dvertex_t", kAnyVersion, MAX_MAP_VERTS);
    CopyLump(LUMP_PLANES, t.m_Planes, "dplane_t", kAnyVersion, MAX_MAP_PLANES);
    const int nLeafs = g_Report.m_bFailed ? 0 : LoadLeafs();
    CopyLump(LUMP_NODES, t.m_Nodes, "dnode_t", kAnyVersion, MAX_MAP_NODES);
    CopyLump(LUMP_TEXINFO, t.m_TexInfo, "texinfo_t");
    CopyLump(LUMP_TEXDATA, t.m_TexData, "dtexdata_t", kAnyVersion, MAX_MAP_TEXDATA);
    CopyLump(LUMP_DISPINFO, t.m_DispInfo, "ddispinfo_t");
    CopyLump(LUMP_DISP_VERTS, t.m_DispVerts, "CDispVert");
    CopyLump(LUMP_DISP_TRIS, t.m_DispTris, "CDispTri");
    CopyLump(LUMP_DISP_MULTIBLEND, t.m_DispMultiBlend, "CDispMultiBlend");
    CopyElementLump(LUMP_DISP_LIGHTMAP_SAMPLE_POSITIONS, t.m_DispLightmapSamplePositions, 1,
                    ElementSwap::Bytes);
    CopyLump(LUMP_FACE_MACRO_TEXTURE_INFO, t.m_FaceMacroTextureInfo, "CFaceMacroTextureInfo");
    // Plain faces must be version 1 even if the lump is empty, while HDR faces are held to that
    // only when there are some.
    CopyLump(LUMP_FACES, t.m_Faces, "dface_t", 1, MAX_MAP_FACES);
    if (Lump(LUMP_FACES_HDR).filelen > 0)
        CopyLump(LUMP_FACES_HDR, t.m_FacesHDR, "dface_t", 1, MAX_MAP_FACES);
    if (Lump(LUMP_FACEIDS).filelen > 0)
        CopyLump(LUMP_FACEIDS, t.m_FaceIds, "dfaceid_t");
    CopyLump(LUMP_PRIMITIVES, t.m_Primitives, "dprimitive_t", kAnyVersion, MAX_MAP_PRIMITIVES);
    CopyLump(LUMP_PRIMVERTS, t.m_PrimVerts, "dprimvert_t", kAnyVersion, MAX_MAP_PRIMVERTS);
    CopyElementLump(LUMP_PRIMINDICES, t.m_PrimIndices, 2, ElementSwap::Two, MAX_MAP_PRIMINDICES);
    CopyLump(LUMP_ORIGINALFACES, t.m_OrigFaces, "dface_t", kAnyVersion, MAX_MAP_FACES);
    CopyElementLump(LUMP_LEAFFACES, t.m_LeafFaces, 2, ElementSwap::Two, MAX_MAP_LEAFFACES);
    CopyElementLump(LUMP_LEAFBRUSHES, t.m_LeafBrushes, 2, ElementSwap::Two, MAX_MAP_LEAFBRUSHES);
    CopyElementLump(LUMP_FACEBRUSHES, t.m_FaceBrushes, 2, ElementSwap::Two);
    CopyLump(LUMP_FACEBRUSHLIST, t.m_FaceBrushList, "dfacebrushlist_t");
    CopyElementLump(LUMP_SURFEDGES, t.m_SurfEdges, 4, ElementSwap::Four, MAX_MAP_SURFEDGES);
    // An edge is two 16-bit vertex indices: swapped per 16-bit value.
    CopyElementLump(LUMP_EDGES, t.m_Edges, 4, ElementSwap::Two, MAX_MAP_EDGES);
    CopyLump(LUMP_BRUSHES, t.m_Brushes, "dbrush_t", kAnyVersion, MAX_MAP_BRUSHES);
    CopyLump(LUMP_BRUSHSIDES, t.m_BrushSides, "dbrushside_t", kAnyVersion, MAX_MAP_BRUSHSIDES);
    CopyLump(LUMP_AREAS, t.m_Areas, "darea_t", kAnyVersion, MAX_MAP_AREAS);
    CopyLump(LUMP_AREAPORTALS, t.m_AreaPortals, "dareaportal_t", kAnyVersion, MAX_MAP_AREAPORTALS);
    CopyElementLump(LUMP_VISIBILITY, t.m_Visibility, 1, ElementSwap::Visibility,
                    MAX_MAP_VISIBILITY);
    if (Lump(LUMP_LIGHTING).filelen > 0)
        CopyElementLump(LUMP_LIGHTING, t.m_Lighting, 1, ElementSwap::Bytes, kNoLimit, 1);
    if (Lump(LUMP_LIGHTING_HDR).filelen > 0)
        CopyElementLump(LUMP_LIGHTING_HDR, t.m_LightingHDR, 1, ElementSwap::Bytes, kNoLimit, 1);
    if (!g_Report.m_bFailed)
        LoadLeafAmbientLighting(nLeafs);
}

void LoadRemainingLumps()
{
    MapTables& t = g_MapTables;
    CopyElementLump(LUMP_ENTITIES, g_EntityText, 1, ElementSwap::Bytes);
    if (!g_Report.m_bFailed)
        LoadWorldLights(LUMP_WORLDLIGHTS, t.m_WorldLights);
    if (!g_Report.m_bFailed)
        LoadWorldLights(LUMP_WORLDLIGHTS_HDR, t.m_WorldLightsHDR);
    CopyLump(LUMP_LEAFWATERDATA, t.m_LeafWaterData, "dleafwaterdata_t", kAnyVersion,
             MAX_MAP_LEAFWATERDATA);
    CopyHeapLump(LUMP_PHYSCOLLIDE, t.m_PhysCollide);
    CopyHeapLump(LUMP_PHYSLEVEL, t.m_PhysLevel);
    CopyHeapLump(LUMP_PHYSDISP, t.m_PhysDisp);
    CopyElementLump(LUMP_VERTNORMALS, t.m_VertNormals, 12, ElementSwap::Four, MAX_MAP_VERTNORMALS);
    CopyElementLump(LUMP_VERTNORMALINDICES, t.m_VertNormalIndices, 2, ElementSwap::Two,
                    MAX_MAP_VERTNORMALINDICES);
    CopyElementLump(LUMP_CLIPPORTALVERTS, t.m_ClipPortalVerts, 12, ElementSwap::Four,
                    MAX_MAP_PORTALVERTS);
    CopyLump(LUMP_CUBEMAPS, t.m_Cubemaps, "dcubemapsample_t", kAnyVersion, MAX_MAP_CUBEMAPSAMPLES);
    CopyElementLump(LUMP_TEXDATA_STRING_DATA, t.m_TexDataStringData, 1, ElementSwap::Bytes);
    CopyElementLump(LUMP_TEXDATA_STRING_TABLE, t.m_TexDataStringTable, 4, ElementSwap::Four);
    CopyLump(LUMP_OVERLAYS, t.m_Overlays, "doverlay_t", kAnyVersion, MAX_MAP_OVERLAYS);
    CopyLump(LUMP_WATEROVERLAYS, t.m_WaterOverlays, "dwateroverlay_t", kAnyVersion,
             MAX_MAP_WATEROVERLAYS);
    CopyLump(LUMP_OVERLAY_FADES, t.m_OverlayFades, "doverlayfade_t", kAnyVersion, MAX_MAP_OVERLAYS);
    CopyLump(LUMP_OVERLAY_SYSTEM_LEVELS, t.m_OverlaySystemLevels, "doverlaysystemlevel_t",
             kAnyVersion, MAX_MAP_OVERLAYS);
    // Stays 0 when the lump is missing. The capacity of 1 makes a lump with several records fail
    // the load.
    t.m_LevelFlags = 0;
    if (Lump(LUMP_MAP_FLAGS).filelen > 0) {
        CUtlGrowArray<dflagslump_t> flags;
        if (CopyLump(LUMP_MAP_FLAGS, flags, "dflagslump_t", kAnyVersion, 1) == 1)
            t.m_LevelFlags = flags[0].m_LevelFlags;
    }
    if (!g_Report.m_bFailed)
        LoadOcclusionLump();
    CopyElementLump(LUMP_LEAFMINDISTTOWATER, t.m_LeafMinDistToWater, 2, ElementSwap::Two,
                    MAX_MAP_LEAFS);
    if (!g_Report.m_bFailed)
        LoadPackage();
    if (!g_Report.m_bFailed)
        LoadGameLumps();
    if (!g_Report.m_bFailed)
        ReadUnknownLumps();
}

// The whole load; false with the report filled on the first failure.
bool LoadAll(const char* pszFileName)
{
    // Cleared first, since a failure left from an earlier load would make the readers refuse at
    // once.
    g_Report = LoadReport();
    if (ReadHeader(pszFileName)) {
        LoadRecordLumps();
        if (!g_Report.m_bFailed)
            LoadRemainingLumps();
    }
    // Done after success as well, because the tables hold their own copies and the package holds
    // its own reference to the image.
    ReleaseMapImage();
    // No half-loaded map stays visible: the tables are emptied, while the report keeps its text
    // for the caller.
    if (g_Report.m_bFailed) {
        ClearTables();
        return false;
    }
    return true;
}
} // namespace

// Gives up the loader's reference and returns the swapper to its idle state. The bytes are freed
// once the package has let go of them too.
void ReleaseMapImage()
{
    g_pMapImage.reset();
    g_nMapImageSize = 0;
    g_pMapHeader = nullptr;
    g_MapSwapper.ActivateByteSwapping(false);
    g_MapSwapper.SetTargetBigEndian(false);
}

// Reads only the header, yet still clears the tables of a map loaded before. On success the image,
// the header and the swapper state stay in place until ReleaseMapImage or the next load.
void LoadMapHeader(const char* pszFileName)
{
    g_Report = LoadReport();
    if (!ReadHeader(pszFileName)) {
        // Cleanup comes before Error, so it does not depend on Error returning.
        ReleaseMapImage();
        Error("%s", g_Report.m_szText);
    }
}

void LoadCompiledMap(const char* pszFileName)
{
    if (!LoadAll(pszFileName))
        Error("%s", g_Report.m_szText);
}

// On success the buffer receives an empty string, on failure the first error, cut to nErrorSize -
// 1 characters. A null or zero-sized buffer is left alone and the result still tells the outcome.
bool TryLoadCompiledMap(const char* pszFileName, char* pszError, int nErrorSize)
{
    const bool bLoaded = LoadAll(pszFileName);
    if (pszError && nErrorSize > 0)
        snprintf(pszError, static_cast<size_t>(nErrorSize), "%s", bLoaded ? "" : g_Report.m_szText);
    return bLoaded;
}
