// Fixed-size block pools over blobs from the process allocator.

#include "corelib/mempool.h"

#include "corelib/utlrbtree.h"
#include "kelm0/memalloc.h"

#include <cstdint>
#include <cstring>

// Hands out blocks of one size from larger blobs. AddBlob takes a blob from the process allocator
// and threads its blocks into a free list whose links lie inside the free blocks; Alloc pops the
// head of that list and Free pushes onto it. The blobs form a ring around m_BlobHead, which the
// functions that release, count or visit blocks walk. No lock is taken here, so callers on several
// threads must serialize their calls.
CMemPool::LeakReportFn CMemPool::s_pfnLeakReport = nullptr;

namespace {
// The alignment is kept in 16 bits: larger requests are capped at the largest power of two
// that fits (which also keeps the doubling loop from overflowing).
constexpr int kMaxAlignment = 0x8000;

// Gives 32 for 24, 1 for anything below 2, and 0x8000 for 40000 because of the cap.
int RaiseToPowerOfTwo(int n)
{
    int nPower = 1;
    while (nPower < n && nPower < kMaxAlignment)
        nPower <<= 1;
    return nPower;
}

bool AddressLess(const uintptr_t& a, const uintptr_t& b)
{
    return a < b;
}
} // namespace

CMemPool::CMemPool(int nBlockSize, int nBlocksPerBlob, MemPoolGrowMode growMode,
                   const char* pszName, int nAlignment)
    : m_nBlocksPerBlob(nBlocksPerBlob > 0 ? nBlocksPerBlob : 1), m_GrowMode(growMode),
      m_pszName(pszName ? pszName : "mempool.cpp")
{
    const int nAlign = RaiseToPowerOfTwo(nAlignment > 0 ? nAlignment : 1);
    m_nAlignment = static_cast<unsigned short>(nAlign);
    // The free list keeps a pointer in every free block, so no block is smaller than one.
    const int nMinimum = static_cast<int>(sizeof(void*));
    const int nSize = nBlockSize < nMinimum ? nMinimum : nBlockSize;
    // Rounds up to a multiple of the alignment, so that each block is aligned once the first one
    // is: size 20 with alignment 8 gives 27 & -8 = 24.
    m_nBlockSize = ((nSize - 1) + nAlign) & -nAlign;
    // An empty ring points at itself, which spares AddBlob any null checks. It must be set up
    // before the first AddBlob.
    m_BlobHead.m_pPrev = m_BlobHead.m_pNext = &m_BlobHead;
    m_BlobHead.m_nNumBytes = 0;
    AddBlob();
}

CMemPool::~CMemPool()
{
    Purge();
}

void* CMemPool::ReadLink(const void* pBlock)
{
    void* pNext;
    memcpy(&pNext, pBlock, sizeof(pNext)); // blocks need not be pointer-aligned
    return pNext;
}

void CMemPool::WriteLink(void* pBlock, void* pNext)
{
    memcpy(pBlock, &pNext, sizeof(pNext));
}

// The blocks start at the first aligned address behind the header: with alignment 16, a header
// ending at 0x1008 puts them at 0x1010.
char* CMemPool::FirstBlockOf(Blob_t* pBlob) const
{
    const uintptr_t nStart = reinterpret_cast<uintptr_t>(pBlob + 1);
    const uintptr_t nAligned =
        (nStart + m_nAlignment - 1) & ~static_cast<uintptr_t>(m_nAlignment - 1);
    return reinterpret_cast<char*>(pBlob) + (nAligned - reinterpret_cast<uintptr_t>(pBlob));
}

// Failure is not returned but shows in the free list, which then stays empty; Alloc tests for
// that.
void CMemPool::AddBlob()
{
    if (m_GrowMode == MemPoolGrowMode::None && m_nNumBlobs > 0)
        return;
    // In Slow mode blobs keep one size, otherwise they grow with the count: at 64 blocks per blob
    // they hold 64, 128, then 192.
    const int nUnits = m_GrowMode == MemPoolGrowMode::Slow ? 1 : m_nNumBlobs + 1;
    const long long nBlocks = static_cast<long long>(nUnits) * m_nBlocksPerBlob;
    const long long nAreaBytes = nBlocks * m_nBlockSize;
    // The byte count is stored in an int, hence the limit.
    if (nAreaBytes > 0x7FFFFFFF)
        return;
    // The extra m_nAlignment bytes cover the shift that FirstBlockOf may add.
    const size_t nTotal = sizeof(Blob_t) + m_nAlignment + static_cast<size_t>(nAreaBytes);
    Blob_t* pBlob = static_cast<Blob_t*>(g_pMemAlloc->Alloc(nTotal));
    if (!pBlob)
        return;
    pBlob->m_nNumBytes = static_cast<int>(nAreaBytes);
    pBlob->m_pPrev = m_BlobHead.m_pPrev;
    pBlob->m_pNext = &m_BlobHead;
    m_BlobHead.m_pPrev->m_pNext = pBlob;
    m_BlobHead.m_pPrev = pBlob;

    char* pBlock = FirstBlockOf(pBlob);
    // This replaces the list head, so AddBlob may run only while the free list is empty; otherwise
    // those blocks would be lost.
    m_pHeadOfFreeList = pBlock;
    for (long long i = 1; i < nBlocks; ++i) {
        WriteLink(pBlock, pBlock + m_nBlockSize);
        pBlock += m_nBlockSize;
    }
    WriteLink(pBlock, nullptr);
    ++m_nNumBlobs;
}

void* CMemPool::Alloc()
{
    if (!m_pHeadOfFreeList) {
        // A pool that may not grow still gets one blob here after FreeAll, which sets the blob
        // count back to 0.
        if (m_GrowMode == MemPoolGrowMode::None && m_nNumBlobs > 0)
            return nullptr;
        AddBlob();
        if (!m_pHeadOfFreeList)
            return nullptr;
    }
    void* pBlock = m_pHeadOfFreeList;
    m_pHeadOfFreeList = ReadLink(pBlock);
    ++m_nBlocksAllocated;
    if (m_nBlocksAllocated > m_nPeakAlloc)
        m_nPeakAlloc = m_nBlocksAllocated;
    return pBlock;
}

void* CMemPool::AllocSized(size_t nSize)
{
    if (nSize > static_cast<size_t>(m_nBlockSize))
        return nullptr;
    return Alloc();
}

// The block must come from this pool and must not be free already. Its first bytes are overwritten
// by the link.
void CMemPool::Free(void* pBlock)
{
    if (!pBlock)
        return;
    WriteLink(pBlock, m_pHeadOfFreeList);
    m_pHeadOfFreeList = pBlock;
    --m_nBlocksAllocated;
}

// Outstanding blocks become invalid and no destructor is run for them. The pool stays usable,
// since the next Alloc adds a blob.
void CMemPool::FreeAll()
{
    Blob_t* pBlob = m_BlobHead.m_pNext;
    while (pBlob != &m_BlobHead) {
        // The link must be read before the blob that holds it is released.
        Blob_t* pNext = pBlob->m_pNext;
        g_pMemAlloc->Free(pBlob);
        pBlob = pNext;
    }
    m_BlobHead.m_pPrev = m_BlobHead.m_pNext = &m_BlobHead;
    m_pHeadOfFreeList = nullptr;
    m_nBlocksAllocated = 0;
    m_nPeakAlloc = 0;
    m_nNumBlobs = 0;
}

void CMemPool::Purge()
{
    // The report comes first because FreeAll clears the count.
    if (m_nBlocksAllocated > 0 && s_pfnLeakReport)
        s_pfnLeakReport("Memory leak: mempool blocks left in memory: %d\n", m_nBlocksAllocated);
    FreeAll();
}

int CMemPool::BlockCapacity() const
{
    int nBlocks = 0;
    // The stored byte count is an exact multiple of the block size and leaves out header and
    // padding.
    for (const Blob_t* pBlob = m_BlobHead.m_pNext; pBlob != &m_BlobHead; pBlob = pBlob->m_pNext)
        nBlocks += pBlob->m_nNumBytes / m_nBlockSize;
    return nBlocks;
}

// Used blocks are not recorded anywhere, so they are found by elimination: the free addresses go
// into a tree, and each block missing from it is passed to pfnDestroy. The free list and the
// counts stay as they are.
void CMemPool::DestroyUsedBlocks(void (*pfnDestroy)(void* pBlock))
{
    // An int-indexed tree: a pool may well hold more than 65535 free blocks.
    CUtlRBTree<uintptr_t, int> freeBlocks(&AddressLess);
    for (void* pFree = m_pHeadOfFreeList; pFree; pFree = ReadLink(pFree))
        freeBlocks.Insert(reinterpret_cast<uintptr_t>(pFree));
    for (Blob_t* pBlob = m_BlobHead.m_pNext; pBlob != &m_BlobHead; pBlob = pBlob->m_pNext) {
        char* pBlock = FirstBlockOf(pBlob);
        const int nBlocks = pBlob->m_nNumBytes / m_nBlockSize;
        for (int i = 0; i < nBlocks; ++i, pBlock += m_nBlockSize) {
            if (freeBlocks.Find(reinterpret_cast<uintptr_t>(pBlock)) == freeBlocks.InvalidIndex())
                pfnDestroy(pBlock);
        }
    }
    freeBlocks.Purge();
}
