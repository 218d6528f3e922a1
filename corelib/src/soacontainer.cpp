// Structure-of-arrays planes, 16-byte aligned, with parallel row-chunk copies and fills.

#include "corelib/soacontainer.h"

#include "corelib/jobs.h"
#include "kelm0/dbg.h"
#include "kelm0/memalloc.h"

#include <climits>
#include <cstring>

namespace {
// AllocatePlanes compares columns times rows, before padding, with this limit: 16 x 16 = 256 stays
// on the calling thread, 17 x 16 = 272 is split into jobs.
constexpr int kParallelThreshold = 256; // elements per slice
// A divisor for the row count rather than a cap on jobs. The division in RowsPerJob rounds down,
// so 100 rows give 3 rows per job and 34 jobs.
constexpr int kJobsPerOperation = 32;
constexpr size_t kAlignment = 16;
// The raw address is kept in a pointer-sized header just below the aligned block.
constexpr size_t kHeaderSize = sizeof(void*);

// Target of attributes that have no type. Together with zero strides it gives ElementPointer a
// valid address for them. It is shared by all containers, so it must not be used as storage.
alignas(16) unsigned char s_UndefinedPlaceholder[64];

// Over-allocates by the header plus 15 bytes so that an aligned address with room for the header
// below it fits in the block. With 8-byte pointers and a raw address of 0x1004, the result is
// 0x1010 and the header occupies 0x1008 to 0x100F. Returns null when the allocator does.
void* AllocAligned(size_t nBytes)
{
    void* pRaw = g_pMemAlloc->Alloc(nBytes + kHeaderSize + kAlignment - 1);
    if (!pRaw)
        return nullptr;
    const uintptr_t nRaw = reinterpret_cast<uintptr_t>(pRaw);
    const uintptr_t nAligned = (nRaw + kHeaderSize + kAlignment - 1) & ~(kAlignment - 1);
    unsigned char* pAligned = static_cast<unsigned char*>(pRaw) + (nAligned - nRaw);
    memcpy(pAligned - kHeaderSize, &pRaw, sizeof(pRaw));
    return pAligned;
}

// Takes only pointers from AllocAligned, since it reads the raw address from the bytes just below
// the block. Null is accepted, which lets FreePlanes run on a container that holds nothing.
void FreeAligned(void* pBlock)
{
    if (!pBlock)
        return;
    void* pRaw;
    memcpy(&pRaw, static_cast<unsigned char*>(pBlock) - kHeaderSize, sizeof(pRaw));
    g_pMemAlloc->Free(pRaw);
}

// Repeats one 32-bit pattern over a whole quad, so that fills can store four columns with one
// copy.
SOAQuad_t MakeQuad(uint32_t nValue)
{
    SOAQuad_t quad;
    for (uint32_t& n : quad.m_nValues)
        n = nValue;
    return quad;
}
} // namespace

// Gives each attribute the state FreePlanes would leave it in, and marks it as having no type. No
// plane memory is allocated here.
CSOAContainer::CSOAContainer()
{
    for (int i = 0; i < kSOAMaxAttributes; ++i) {
        m_pAttributeData[i] = s_UndefinedPlaceholder;
        m_nDataType[i] = SOA_ATTR_UNDEFINED;
        m_nElementSize[i] = m_nRowStride[i] = m_nSliceStride[i] = 0;
        m_pSeparateDataMemory[i] = nullptr;
    }
}

// Zero means that the type has no storage. PlaneSize passes that zero on, and CopyAttribute uses
// it to stop before touching the placeholder.
int CSOAContainer::TypeSize(SOAAttributeType type)
{
    switch (type) {
        case SOA_ATTR_FLOAT:
        case SOA_ATTR_INT32:
        case SOA_ATTR_UINT32:
            return 4;
        case SOA_ATTR_FLOAT3:
            return 12;
        default:
            return 0;
    }
}

// The minimum of 1 matters: with fewer than 32 rows the quotient is 0, and the loop in
// RunInRowChunks would not advance.
int CSOAContainer::RowsPerJob(int nRows)
{
    const int nPerJob = nRows / kJobsPerOperation;
    return nPerJob > 0 ? nPerJob : 1;
}

bool CSOAContainer::IsValidAttribute(int nAttribute) const
{
    return nAttribute >= 0 && nAttribute < kSOAMaxAttributes;
}

SOAAttributeType CSOAContainer::GetAttributeType(int nAttribute) const
{
    return IsValidAttribute(nAttribute) ? m_nDataType[nAttribute] : SOA_ATTR_UNDEFINED;
}

// Bytes including column padding. A float plane of 10 x 3 x 2 pads to 12 columns and takes 4 * 12
// * 3 * 2 = 288 bytes. A constant attribute takes four elements whatever the grid size. The type
// and the full-plane choice must be stored before the call.
size_t CSOAContainer::PlaneSize(int nAttribute) const
{
    const size_t nSize = static_cast<size_t>(TypeSize(m_nDataType[nAttribute]));
    if (!nSize)
        return 0;
    if (!IsFullPlane(nAttribute))
        return nSize * 4;
    return nSize * static_cast<size_t>(m_nPaddedColumns) * static_cast<size_t>(m_nRows) *
           static_cast<size_t>(m_nSlices);
}

// Derives the strides from the padded width, so the grid dimensions must be set first. For FLOAT3
// with 10 columns and 3 rows they are 12, 12 * 12 = 144 and 144 * 3 = 432 bytes.
void CSOAContainer::SetFullStrides(int nAttribute)
{
    m_nElementSize[nAttribute] = TypeSize(m_nDataType[nAttribute]);
    m_nRowStride[nAttribute] = m_nElementSize[nAttribute] * m_nPaddedColumns;
    m_nSliceStride[nAttribute] = m_nRowStride[nAttribute] * m_nRows;
}

// With zero strides, every x, y and z leads to the same address, so readers can treat a constant
// attribute like a full plane.
void CSOAContainer::SetConstantStrides(int nAttribute)
{
    m_nElementSize[nAttribute] = m_nRowStride[nAttribute] = m_nSliceStride[nAttribute] = 0;
}

// Before allocation this only records the type and the full-plane choice for AllocatePlanes to
// use. Afterwards it can still define an attribute that has no type yet, which then gets a block
// of its own.
void CSOAContainer::SetAttributeType(int nAttribute, SOAAttributeType type, bool bFullPlane)
{
    if (!IsValidAttribute(nAttribute))
        return;
    const uint32_t nBit = 1u << nAttribute;
    if (!m_bAllocated) {
        // An undefined type drops its full-plane bit too, so the mask marks only attributes that
        // have a type.
        if (type == SOA_ATTR_UNDEFINED || !bFullPlane)
            m_nFullAttributeMask &= ~nBit;
        else
            m_nFullAttributeMask |= nBit;
        m_nDataType[nAttribute] = type;
        return;
    }
    // Existing storage was sized for the current type, so it stays as it is. Repeating the same
    // type is a silent no-op, even when bFullPlane differs from the earlier call.
    if (m_nDataType[nAttribute] != SOA_ATTR_UNDEFINED) {
        if (m_nDataType[nAttribute] != type)
            Warning("CSOAContainer::SetAttributeType - ERROR, trying to change type of "
                    "previously-defined attribute %d!\n",
                    nAttribute);
        return;
    }
    m_nDataType[nAttribute] = type;
    if (type == SOA_ATTR_UNDEFINED)
        return;
    if (bFullPlane) {
        m_nFullAttributeMask |= nBit;
        SetFullStrides(nAttribute);
    } else {
        m_nFullAttributeMask &= ~nBit;
        SetConstantStrides(nAttribute);
    }
    const size_t nBytes = PlaneSize(nAttribute);
    // The shared blocks were sized in AllocatePlanes and have no space left for a new plane.
    // FreePlanes releases this block but keeps the type, so the next AllocatePlanes places the
    // attribute in a shared block.
    m_pSeparateDataMemory[nAttribute] = AllocAligned(nBytes);
    m_pAttributeData[nAttribute] = m_pSeparateDataMemory[nAttribute];
    // Constants start at zero, as they do in AllocatePlanes. Full planes are left uninitialised in
    // both places.
    if (!bFullPlane && m_pAttributeData[nAttribute])
        memset(m_pAttributeData[nAttribute], 0, nBytes);
}

// Drops the old planes first, so their contents are lost even when the new size is then rejected.
// Attribute types survive. A non-positive dimension leaves the container empty.
void CSOAContainer::AllocatePlanes(int nColumns, int nRows, int nSlices)
{
    FreePlanes();
    if (nColumns <= 0 || nRows <= 0 || nSlices <= 0)
        return;
    // Rounds up to a multiple of four columns, for example 10 to 12, so that rows divide into
    // whole quads. Widening first keeps the + 3 from overflowing int.
    const long long nPadded = (static_cast<long long>(nColumns) + 3) & ~3LL;
    // Strides are ints: a grid whose 12-byte slice would not fit is refused.
    if (nPadded * 12 * nRows > INT_MAX) {
        Warning("CSOAContainer::AllocatePlanes - %d x %d x %d is too large\n", nColumns, nRows,
                nSlices);
        return;
    }
    m_nColumns = nColumns;
    m_nRows = nRows;
    m_nSlices = nSlices;
    m_nPaddedColumns = static_cast<int>(nPadded);
    m_nColumnQuads = m_nPaddedColumns / 4;

    size_t nFullBytes = 0, nConstantBytes = 0;
    // This pass only adds up sizes, so that all full planes can share one block and all constants
    // another. The second loop must visit attributes in the same way to hand the space out.
    for (int i = 0; i < kSOAMaxAttributes; ++i) {
        if (m_nDataType[i] == SOA_ATTR_UNDEFINED)
            continue;
        (IsFullPlane(i) ? nFullBytes : nConstantBytes) += PlaneSize(i);
    }
    if (nFullBytes)
        m_pDataMemory = AllocAligned(nFullBytes);
    if (nConstantBytes) {
        m_pConstantDataMemory = AllocAligned(nConstantBytes);
        if (m_pConstantDataMemory)
            memset(m_pConstantDataMemory, 0, nConstantBytes);
    }

    unsigned char* pFull = static_cast<unsigned char*>(m_pDataMemory);
    unsigned char* pConstant = static_cast<unsigned char*>(m_pConstantDataMemory);
    // If a block could not be allocated, its attributes get a null data pointer while their
    // strides are still set. CopyAttribute and FillAttribute test for that null.
    for (int i = 0; i < kSOAMaxAttributes; ++i) {
        if (m_nDataType[i] == SOA_ATTR_UNDEFINED) {
            m_pAttributeData[i] = s_UndefinedPlaceholder;
            SetConstantStrides(i);
        } else if (IsFullPlane(i)) {
            // A full plane's size is a multiple of 16 bytes, because it holds a multiple of four
            // elements of 4 or 12 bytes. Each plane in the block therefore starts aligned.
            m_pAttributeData[i] = pFull;
            SetFullStrides(i);
            if (pFull)
                pFull += PlaneSize(i);
        } else {
            m_pAttributeData[i] = pConstant;
            SetConstantStrides(i);
            if (pConstant)
                pConstant += PlaneSize(i);
        }
    }
    m_bAllocated = true;
    m_bParallel = static_cast<long long>(nColumns) * nRows > kParallelThreshold;
}

// Keeps the types and the full-plane mask, so AllocatePlanes can rebuild the same layout at
// another size. Reset is the call that forgets them.
void CSOAContainer::FreePlanes()
{
    FreeAligned(m_pDataMemory);
    FreeAligned(m_pConstantDataMemory);
    m_pDataMemory = m_pConstantDataMemory = nullptr;
    for (int i = 0; i < kSOAMaxAttributes; ++i) {
        FreeAligned(m_pSeparateDataMemory[i]);
        m_pSeparateDataMemory[i] = nullptr;
        m_pAttributeData[i] = s_UndefinedPlaceholder;
        m_nElementSize[i] = m_nRowStride[i] = m_nSliceStride[i] = 0;
    }
    m_nColumns = m_nRows = m_nSlices = m_nPaddedColumns = m_nColumnQuads = 0;
    m_bParallel = false;
    m_bAllocated = false;
}

void CSOAContainer::Reset()
{
    FreePlanes();
    for (int i = 0; i < kSOAMaxAttributes; ++i)
        m_nDataType[i] = SOA_ATTR_UNDEFINED;
    m_nFullAttributeMask = 0;
}

// Does no range checks. For a float plane of 10 x 3 x 2, element (2, 1, 1) lies at 2 * 4 + 1 * 48
// + 1 * 144 = 200 bytes. The products are widened because an offset over several slices can exceed
// int.
void* CSOAContainer::ElementPointer(int nAttribute, int x, int y, int z) const
{
    unsigned char* pData = static_cast<unsigned char*>(m_pAttributeData[nAttribute]);
    return pData + static_cast<ptrdiff_t>(x) * m_nElementSize[nAttribute] +
           static_cast<ptrdiff_t>(y) * m_nRowStride[nAttribute] +
           static_cast<ptrdiff_t>(z) * m_nSliceStride[nAttribute];
}

// Compares element sizes rather than types, so a float attribute may be copied from an int32 one.
// A null source or a bad index fails silently, while a mismatch also prints a warning.
bool CSOAContainer::CanCopyFrom(const CSOAContainer* pSource, int nAttribute,
                                int nSrcAttribute) const
{
    if (!pSource || !IsValidAttribute(nAttribute) || !IsValidAttribute(nSrcAttribute))
        return false;
    const bool bSameShape = pSource->m_nColumns == m_nColumns && pSource->m_nRows == m_nRows &&
                            pSource->m_nSlices == m_nSlices;
    const bool bSameKind =
        TypeSize(pSource->m_nDataType[nSrcAttribute]) == TypeSize(m_nDataType[nAttribute]) &&
        pSource->IsFullPlane(nSrcAttribute) == IsFullPlane(nAttribute);
    if (bSameShape && bSameKind)
        return true;
    Warning("CSOAContainer::CopyAttribute - attribute %d does not match source attribute %d\n",
            nAttribute, nSrcAttribute);
    return false;
}

// Splits the rows, not the slices: each job covers its rows in all slices. The row ranges do not
// overlap, so jobs write to separate memory. makeFunctor is called only while the queue is being
// built, on the calling thread.
template <class MAKE> void CSOAContainer::RunInRowChunks(MAKE makeFunctor)
{
    const int nPerJob = RowsPerJob(m_nRows);
    CCallQueueT queue;
    for (int nRow = 0; nRow < m_nRows; nRow += nPerJob) {
        // The last chunk takes what is left: with 100 rows and 3 per job, the job starting at row
        // 99 gets a single row.
        const int nCount = nRow + nPerJob <= m_nRows ? nPerJob : m_nRows - nRow;
        queue.Add(makeFunctor(nRow, nCount));
    }
    queue.RunAll(g_pThreadPool);
    queue.FreeNodes();
}

// A negative nSrcAttribute selects the same index in the source.
void CSOAContainer::CopyAttribute(const CSOAContainer* pSource, int nAttribute, int nSrcAttribute)
{
    if (nSrcAttribute < 0)
        nSrcAttribute = nAttribute;
    if (!CanCopyFrom(pSource, nAttribute, nSrcAttribute))
        return;
    const size_t nBytes = PlaneSize(nAttribute);
    void* pDest = m_pAttributeData[nAttribute];
    const void* pSrc = pSource->m_pAttributeData[nSrcAttribute];
    if (!nBytes || !pDest || !pSrc)
        return;
    // A constant attribute has no rows to split: its value is copied in one move.
    if (!m_bParallel || !IsFullPlane(nAttribute)) {
        // Planes are contiguous, padding included, so a small one is also copied in a single move.
        memcpy(pDest, pSrc, nBytes);
        return;
    }
    RunInRowChunks([&](int nRow, int nCount) {
        return CreateMemberFunctor(this, &CSOAContainer::CopyRows, nRow, nCount, 0, m_nSlices,
                                   pSource, nAttribute, nSrcAttribute);
    });
}

// Rows are adjacent within a slice, so one memcpy per slice moves the whole chunk. The
// destination's row stride serves both sides, because CanCopyFrom has matched the shape and
// element size.
void CSOAContainer::CopyRows(int nFirstRow, int nRowCount, int nFirstSlice, int nEndSlice,
                             const CSOAContainer* pSource, int nAttribute, int nSrcAttribute)
{
    const size_t nBytes = static_cast<size_t>(nRowCount) * m_nRowStride[nAttribute];
    for (int z = nFirstSlice; z < nEndSlice; ++z)
        memcpy(ElementPointer(nAttribute, 0, nFirstRow, z),
               pSource->ElementPointer(nSrcAttribute, 0, nFirstRow, z), nBytes);
}

// Passes the float on as its bit pattern, so 1.0f becomes 0x3F800000 and no numeric conversion
// takes place.
void CSOAContainer::FillAttribute(int nAttribute, float flValue)
{
    uint32_t nBits;
    memcpy(&nBits, &flValue, sizeof(nBits));
    FillAttribute(nAttribute, nBits);
}

void CSOAContainer::FillAttribute(int nAttribute, uint32_t nValue)
{
    if (!IsValidAttribute(nAttribute) || !m_bAllocated || !m_pAttributeData[nAttribute])
        return;
    if (TypeSize(m_nDataType[nAttribute]) != 4) {
        // The fill stores 4-byte values; on wider elements it would leave rows half written.
        Warning("CSOAContainer::FillAttribute - attribute %d does not hold 4-byte elements\n",
                nAttribute);
        return;
    }
    const SOAQuad_t quad = MakeQuad(nValue);
    // A constant of a 4-byte type owns exactly four elements, so one quad fills it.
    if (!IsFullPlane(nAttribute)) {
        memcpy(m_pAttributeData[nAttribute], &quad, sizeof(quad));
        return;
    }
    if (!m_bParallel) {
        FillRows(0, m_nRows, 0, m_nSlices, nAttribute, quad);
        return;
    }
    RunInRowChunks([&](int nRow, int nCount) {
        return CreateMemberFunctor(this, &CSOAContainer::FillRows, nRow, nCount, 0, m_nSlices,
                                   nAttribute, quad);
    });
}

// Writes whole quads and so fills the padding columns too: 10 columns take 3 quads, or 12 values.
// This matches the row stride only for 4-byte elements, which FillAttribute checks beforehand.
void CSOAContainer::FillRows(int nFirstRow, int nRowCount, int nFirstSlice, int nEndSlice,
                             int nAttribute, SOAQuad_t value)
{
    for (int z = nFirstSlice; z < nEndSlice; ++z) {
        for (int y = nFirstRow; y < nFirstRow + nRowCount; ++y) {
            unsigned char* pRow = static_cast<unsigned char*>(ElementPointer(nAttribute, 0, y, z));
            for (int q = 0; q < m_nColumnQuads; ++q)
                memcpy(pRow + q * sizeof(SOAQuad_t), &value, sizeof(SOAQuad_t));
        }
    }
}
