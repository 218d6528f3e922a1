// Byte-order conversion of map lumps. Every count read from a lump is checked against the
// lump's bytes before it is used.
#include "maplib/bspswap.h"

#include "bramox/ibramoxcollision.h"
#include "corelib/interface.h"
#include "kelm0/dbg.h"
#include "maplib/bspfile.h"
#include "maplib/bsplib.h"
#include "trovash/ifilesystem.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
// Takes precedence over the physics module in GetCollision while it is set; null means the module
// is looked up.
IBramoxCollision* g_pCollisionOverride = nullptr;

bool Fail(char* pszError, int nErrorSize, const char* pszFormat, ...) KELM0_PRINTF(3, 4);
// Writes the message only if there is a buffer for it and returns false either way, so callers can
// return the call itself.
bool Fail(char* pszError, int nErrorSize, const char* pszFormat, ...)
{
    if (pszError && nErrorSize > 0) {
        va_list args;
        va_start(args, pszFormat);
        vsnprintf(pszError, static_cast<size_t>(nErrorSize), pszFormat, args);
        va_end(args);
    }
    return false;
}

// Gives the override, else the physics module's interface, else null. Null is an ordinary answer:
// SwapPhysCollideLump then warns and goes on without the lump.
IBramoxCollision* GetCollision()
{
    if (g_pCollisionOverride)
        return g_pCollisionOverride;
    if (!g_pFileSystem)
        return nullptr;
    // The module stays loaded for the rest of the process once found.
    static IBramoxCollision* s_pCollision = nullptr;
    // Only an interface that was found is remembered, so a failed lookup is tried again on the
    // next call.
    if (!s_pCollision) {
        ModuleHandle_t hModule = g_pFileSystem->LoadModuleFile("bramox.dll", nullptr, true);
        if (!hModule)
            return nullptr;
        InterfaceFactoryFn pfnFactory = GetModuleFactory(hModule);
        if (!pfnFactory)
            return nullptr;
        int nCode = 0;
        s_pCollision =
            static_cast<IBramoxCollision*>(pfnFactory(BRAMOX_COLLISION_INTERFACE_VERSION, &nCode));
    }
    return s_pCollision;
}

// Copies through memcpy because lump data need not be aligned. The conversion follows the current
// state of g_MapSwapper, so the swapper must be set up before lumps are converted.
int32_t ReadInt(const uint8_t* p)
{
    int32_t n;
    memcpy(&n, p, 4);
    g_MapSwapper.SwapFourByteArray(&n, nullptr, 1);
    return n;
}

// Copies a count-prefixed array of records: the count converted, then the records.
bool SwapCountedRecords(const uint8_t*& pSource, uint8_t*& pDest, const uint8_t* pEnd,
                        int nRecordSize, const char* pszDesc, char* pszError, int nErrorSize)
{
    if (pEnd - pSource < 4)
        return Fail(pszError, nErrorSize, "SwapGameLump: game lump ends inside a count");
    // Read into a local for the check; the line after it writes the converted count to the output.
    const int32_t nCount = ReadInt(pSource);
    g_MapSwapper.SwapFourByteArray(pDest, pSource, 1);
    pSource += 4;
    pDest += 4;
    // Dividing keeps the test free of overflow: with 100 bytes left and 24-byte records, a count
    // of 4 passes and 5 fails.
    if (nCount < 0 || nCount > (pEnd - pSource) / nRecordSize)
        return Fail(pszError, nErrorSize, "SwapGameLump: bad record count %d", nCount);
    SwapMapRecords(pDest, pSource, nCount, nRecordSize, FindMapDataDesc(pszDesc));
    // Both cursors are references and move by the same amount, so the next call continues at the
    // following array with input and output in step.
    pSource += static_cast<ptrdiff_t>(nCount) * nRecordSize;
    pDest += static_cast<ptrdiff_t>(nCount) * nRecordSize;
    return true;
}

// Turns a version into the record size and the description's name. Size 0 marks an unknown
// version, and *ppszDesc is then left untouched.
int StaticPropSize(int nVersion, const char** ppszDesc)
{
    switch (nVersion) {
        case 4:
            *ppszDesc = "StaticPropLumpV4_t";
            return STATICPROPLUMP_V4_SIZE;
        case 5:
            *ppszDesc = "StaticPropLumpV5_t";
            return STATICPROPLUMP_V5_SIZE;
        case 6:
            *ppszDesc = "StaticPropLumpV6_t";
            return STATICPROPLUMP_V6_SIZE;
        case 7:
            *ppszDesc = "StaticPropLumpV7_t";
            return STATICPROPLUMP_V7_SIZE;
        case 8:
            *ppszDesc = "StaticPropLumpV8_t";
            return STATICPROPLUMP_V8_SIZE;
        case 9:
            *ppszDesc = "StaticPropLump_t";
            return STATICPROPLUMP_SIZE;
        default:
            return 0;
    }
}
} // namespace

// Only the pointer is stored, so the object has to live as long as lumps may be converted. Null
// returns GetCollision to the module.
void SetBramoxCollisionOverride(IBramoxCollision* pCollision)
{
    g_pCollisionOverride = pCollision;
}

// Copies first and then converts each record where it landed, so both pointers may name the same
// buffer. Record sizes do not change. A null pointer or a count of 0 or less does nothing.
void SwapMapRecords(void* pDest, const void* pSource, int nCount, int nRecordSize,
                    const DataDescMap* pMap)
{
    if (!pDest || !pSource || nCount <= 0)
        return;
    auto* pOut = static_cast<uint8_t*>(pDest);
    const auto* pIn = static_cast<const uint8_t*>(pSource);
    // memmove, so that buffers which partly overlap are copied correctly too.
    if (pOut != pIn)
        memmove(pOut, pIn, static_cast<size_t>(nCount) * static_cast<size_t>(nRecordSize));
    // Without a description the records stay in the source's byte order.
    if (!pMap)
        return;
    for (int i = 0; i < nCount; ++i) {
        uint8_t* pRecord = pOut + static_cast<size_t>(i) * static_cast<size_t>(nRecordSize);
        g_MapSwapper.SwapFields(pRecord, pRecord, pMap);
    }
}

// Converts the cluster count and the two 32-bit values per cluster that follow it; the rest of the
// lump is copied as bytes.
bool SwapVisibilityLump(int nBytes, void* pDest, const void* pSource, char* pszError,
                        int nErrorSize)
{
    if (nBytes < 4)
        return Fail(pszError, nErrorSize, "SwapVisibilityLump: lump of %d bytes", nBytes);
    const auto* pIn = static_cast<const uint8_t*>(pSource);
    const int32_t nClusters = ReadInt(pIn);
    // The limit is what fits: a 40-byte lump has 10 words, 9 after the count, so at most 4
    // clusters. With 4, nWords is 9, so 36 bytes are converted and the last 4 copied.
    if (nClusters < 0 || nClusters > (nBytes / 4 - 1) / 2)
        return Fail(pszError, nErrorSize, "SwapVisibilityLump: bad cluster count %d", nClusters);
    const int nWords = 2 * nClusters + 1;
    g_MapSwapper.SwapFourByteArray(pDest, pSource, nWords);
    memcpy(static_cast<uint8_t*>(pDest) + nWords * 4, pIn + nWords * 4,
           static_cast<size_t>(nBytes - nWords * 4));
    return true;
}

// The lump is a 16-bit count, that many 16-bit values, and further data that is copied as bytes.
// The output is as long as the input.
bool SwapPhysDispLump(int nBytes, void* pDest, const void* pSource, char* pszError, int nErrorSize)
{
    if (nBytes < 2)
        return Fail(pszError, nErrorSize, "SwapPhysDispLump: lump of %d bytes", nBytes);
    uint16_t nCount;
    memcpy(&nCount, pSource, 2);
    g_MapSwapper.SwapTwoByteArray(&nCount, nullptr, 1);
    // One more than the count, for the count itself: a count of 3 converts 4 values, or 8 bytes.
    // The sum is an int, so 65535 gives 65536 and does not wrap.
    const int nValues = nCount + 1;
    if (nValues * 2 > nBytes)
        return Fail(pszError, nErrorSize, "SwapPhysDispLump: bad displacement count %d", nCount);
    g_MapSwapper.SwapTwoByteArray(pDest, pSource, nValues);
    memcpy(static_cast<uint8_t*>(pDest) + nValues * 2,
           static_cast<const uint8_t*>(pSource) + nValues * 2,
           static_cast<size_t>(nBytes - nValues * 2));
    return true;
}

namespace {
// First pass: models converted, solids and key data padded to multiples of 4.
bool PadPhysModels(const uint8_t* pIn, int nBytes, std::vector<uint8_t>& work, char* pszError,
                   int nErrorSize)
{
    const DataDescMap* pModelDesc = FindMapDataDesc("dphysmodel_t");
    int nPos = 0;
    auto Append = [&work](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        work.insert(work.end(), b, b + n);
    };
    // A tail shorter than a model record ends the walk without an error, and its bytes are not
    // carried over.
    while (nBytes - nPos >= static_cast<int>(sizeof(dphysmodel_t))) {
        dphysmodel_t model;
        SwapMapRecords(&model, pIn + nPos, 1, sizeof(model), pModelDesc);
        nPos += sizeof(model);
        // Kept as an offset because appending can move the vector's storage. The record is written
        // again at this place once its sizes are final.
        const size_t nModelAt = work.size();
        Append(&model, sizeof(model));
        // A model without data ends the list. Its record has already been appended, so the second
        // pass stops at the same point.
        if (model.dataSize < 1)
            return true;
        // Negative values have to be caught here, since a negative key size would turn into a huge
        // size_t further down.
        if (model.solidCount < 0 || model.keydataSize < 0)
            return Fail(pszError, nErrorSize, "SwapPhysCollideLump: bad model record");
        for (int i = 0; i < model.solidCount; ++i) {
            if (nBytes - nPos < 4)
                return Fail(pszError, nErrorSize, "SwapPhysCollideLump: solid runs past the lump");
            int32_t nSize = ReadInt(pIn + nPos);
            nPos += 4;
            if (nSize < 0 || nSize > nBytes - nPos)
                return Fail(pszError, nErrorSize, "SwapPhysCollideLump: bad solid size %d", nSize);
            // Rounds up to a multiple of 4: a solid of 13 bytes becomes 16, gets three zero bytes
            // after it and adds 3 to dataSize, while 16 stays 16.
            const int32_t nPadded = (nSize + 3) & ~3;
            model.dataSize += nPadded - nSize;
            Append(&nPadded, 4);
            Append(pIn + nPos, static_cast<size_t>(nSize));
            work.resize(work.size() + static_cast<size_t>(nPadded - nSize), 0);
            nPos += nSize;
        }
        if (model.keydataSize > nBytes - nPos)
            return Fail(pszError, nErrorSize, "SwapPhysCollideLump: key data runs past the lump");
        const int32_t nKeyPadded = (model.keydataSize + 3) & ~3;
        Append(pIn + nPos, static_cast<size_t>(model.keydataSize));
        work.resize(work.size() + static_cast<size_t>(nKeyPadded - model.keydataSize), 0);
        nPos += model.keydataSize;
        // Padding of the key data is recorded in keydataSize and not in dataSize, which grows only
        // with the solids.
        model.keydataSize = nKeyPadded;
        memcpy(work.data() + nModelAt, &model, sizeof(model));
    }
    return true;
}

// Second pass: solid headers converted, solids rewritten by the physics module.
bool RewritePhysModels(IBramoxCollision* pCollision, const std::vector<uint8_t>& work,
                       CUtlGrowArray<uint8_t>& dest, char* pszError, int nErrorSize)
{
    std::vector<uint8_t> out;
    size_t nPos = 0;
    // Sizes found in the work buffer are used without new range checks, because PadPhysModels
    // checked them and wrote the padded values itself. The two passes must agree on the layout.
    while (work.size() - nPos >= sizeof(dphysmodel_t)) {
        dphysmodel_t model; // already in host order
        memcpy(&model, work.data() + nPos, sizeof(model));
        const size_t nModelAt = out.size();
        out.insert(out.end(), work.data() + nPos, work.data() + nPos + sizeof(model));
        nPos += sizeof(model);
        if (model.dataSize < 1)
            break;
        const size_t nSolidsAt = nPos;
        size_t nSolidBytes = 0;
        // The module takes all solids of a model as one buffer, so their total is needed first,
        // prefixes included: solids of 16 and 8 bytes make 20 + 12 = 32.
        for (int i = 0; i < model.solidCount; ++i) {
            int32_t nSize;
            memcpy(&nSize, work.data() + nSolidsAt + nSolidBytes, 4);
            nSolidBytes += 4 + static_cast<size_t>(nSize);
        }
        vcollide_t collide = {};
        pCollision->LoadCollideFromBuffer(&collide, model.solidCount,
                                          reinterpret_cast<const char*>(work.data() + nSolidsAt),
                                          static_cast<int>(nSolidBytes), true);
        int32_t nNewDataSize = 0;
        // Bounded by both counts, so no entry beyond those the module unpacked is used.
        for (int i = 0; i < model.solidCount && i < collide.solidCount; ++i) {
            const int nSize = pCollision->GetSolidSize(collide.solids[i]);
            if (nSize < 0)
                break;
            const size_t nAt = out.size();
            // Makes room for the announced size, then shrinks to what was written. If 100 bytes
            // are announced and 96 written, the prefix says 96 and the model's data size grows by
            // 100, prefix included.
            out.resize(nAt + 4 + static_cast<size_t>(nSize));
            const int nWritten = pCollision->WriteSolidToBuffer(
                reinterpret_cast<char*>(out.data() + nAt + 4), nSize, collide.solids[i], false);
            const int32_t nSolidSize = std::clamp(nWritten, 0, nSize);
            out.resize(nAt + 4 + static_cast<size_t>(nSolidSize));
            // The module writes the solid whole, its header included, in this machine's order.
            memcpy(out.data() + nAt, &nSolidSize, 4);
            nNewDataSize += 4 + nSolidSize;
        }
        // Has to wait until the last solid is written, as collide.solids is read in the loop
        // above.
        pCollision->DestroyCollide(&collide);
        nPos = nSolidsAt + nSolidBytes;
        const size_t nKey = std::min(work.size() - nPos, static_cast<size_t>(model.keydataSize));
        out.insert(out.end(), work.data() + nPos, work.data() + nPos + nKey);
        nPos += nKey;
        // The rewritten solids may differ in length, so the old dataSize no longer holds. The key
        // data was copied as it stood and keeps its size.
        model.dataSize = nNewDataSize;
        memcpy(out.data() + nModelAt, &model, sizeof(model));
    }
    // The destination array takes its size as an int, so a longer result could not be stored.
    if (out.size() > static_cast<size_t>(INT32_MAX))
        return Fail(pszError, nErrorSize, "SwapPhysCollideLump: converted lump too large");
    dest.RemoveAll();
    dest.EnsureCapacity(static_cast<int>(out.size()));
    dest.AddManyToTail(static_cast<int>(out.size()));
    if (!out.empty())
        memcpy(dest.Base(), out.data(), out.size());
    return true;
}
} // namespace

// Works in two passes: PadPhysModels converts the model records and aligns the data in a work
// buffer, then RewritePhysModels has the physics module write the solids anew. The result may
// differ in length from nBytes, so dest is sized here and not by the caller.
bool SwapPhysCollideLump(CUtlGrowArray<uint8_t>& dest, const void* pSource, int nBytes,
                         char* pszError, int nErrorSize)
{
    dest.RemoveAll();
    IBramoxCollision* pCollision = GetCollision();
    if (!pCollision) {
        Warning("!!! WARNING: Can't swap the physcollide lump!\n");
        // Counts as success with an empty dest, so a map still loads where the physics module
        // cannot be found.
        return true;
    }
    std::vector<uint8_t> work;
    // Only a starting capacity; the vector grows if padding needs more.
    work.reserve(static_cast<size_t>(nBytes) * 2);
    if (!PadPhysModels(static_cast<const uint8_t*>(pSource), nBytes, work, pszError, nErrorSize))
        return false;
    return RewritePhysModels(pCollision, work, dest, pszError, nErrorSize);
}

// pDest must hold nBytes, as the length does not change. Arrays are converted in the order they
// are stored, each call moving pIn and pOut to the next. After a failure the output may be
// converted only in part, so callers must not use it.
bool SwapGameLump(int32_t nId, int nVersion, void* pDest, const void* pSource, int nBytes,
                  char* pszError, int nErrorSize)
{
    const auto* pIn = static_cast<const uint8_t*>(pSource);
    auto* pOut = static_cast<uint8_t*>(pDest);
    const uint8_t* pEnd = pIn + nBytes;
    // Bytes that no record covers arrive raw.
    memcpy(pOut, pIn, static_cast<size_t>(nBytes));
    switch (nId) {
        case GAMELUMP_DETAIL_PROP_LIGHTING:
        case GAMELUMP_DETAIL_PROP_LIGHTING_HDR:
            return SwapCountedRecords(pIn, pOut, pEnd, sizeof(DetailPropLightstylesLump_t),
                                      "DetailPropLightstylesLump_t", pszError, nErrorSize);
        case GAMELUMP_DETAIL_PROPS:
            if (!SwapCountedRecords(pIn, pOut, pEnd, sizeof(DetailObjectDictLump_t),
                                    "DetailObjectDictLump_t", pszError, nErrorSize))
                return false;
            // Other versions end after the first array; what follows stays as copied.
            if (nVersion != 4)
                return true;
            return SwapCountedRecords(pIn, pOut, pEnd, sizeof(DetailSpriteDictLump_t),
                                      "DetailSpriteDictLump_t", pszError, nErrorSize) &&
                   SwapCountedRecords(pIn, pOut, pEnd, DETAILOBJECTLUMP_SIZE, "DetailObjectLump_t",
                                      pszError, nErrorSize);
        case GAMELUMP_STATIC_PROPS: {
            const char* pszDesc = nullptr;
            const int nPropSize = StaticPropSize(nVersion, &pszDesc);
            // Tested before any array is converted, because the record size of the last array
            // depends on the version.
            if (!nPropSize)
                return Fail(pszError, nErrorSize,
                            "Unknown Static Prop Lump version %d didn't get swapped!\n", nVersion);
            return SwapCountedRecords(pIn, pOut, pEnd, sizeof(StaticPropDictLump_t),
                                      "StaticPropDictLump_t", pszError, nErrorSize) &&
                   SwapCountedRecords(pIn, pOut, pEnd, sizeof(StaticPropLeafLump_t),
                                      "StaticPropLeafLump_t", pszError, nErrorSize) &&
                   SwapCountedRecords(pIn, pOut, pEnd, nPropSize, pszDesc, pszError, nErrorSize);
        }
        // An unknown id does not fail the load: the payload stays as copied and the caller
        // continues.
        default: {
            char szId[5];
            memcpy(szId, &nId, 4); // the id's bytes in file order
            szId[4] = '\0';
            Warning("Unknown game lump '%s' didn't get swapped!\n", szId);
            return true;
        }
    }
}
