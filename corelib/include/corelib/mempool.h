// CMemPool hands out fixed-size blocks carved from larger allocations (blobs) and keeps the
// free ones on a list threaded through the blocks themselves. Blocks go back to the allocator
// only with their blob (FreeAll). CClassMemoryPool holds objects and destroys the ones still in
// use when cleared. Neither is locked: one thread at a time.
#pragma once

#include <cstddef>
#include <new>

enum class MemPoolGrowMode {
    None = 0, // one blob only
    Fast = 1, // each new blob holds one more unit of blocks than the one before
    Slow = 2, // every blob holds one unit
};

class CMemPool
{
  public:
    // Blocks are at least pointer-sized (the free list runs through them) and a multiple of the
    // alignment (0 means 1; raised to a power of two). The first blob is allocated at once.
    CMemPool(int nBlockSize, int nBlocksPerBlob, MemPoolGrowMode growMode = MemPoolGrowMode::Fast,
             const char* pszName = nullptr, int nAlignment = 0);
    virtual ~CMemPool();
    CMemPool(const CMemPool&) = delete;
    CMemPool& operator=(const CMemPool&) = delete;

    // A block, not cleared; null when the pool may not grow or the allocator fails.
    void* Alloc();
    // Null without touching the pool when nSize exceeds the block size.
    void* AllocSized(size_t nSize);
    // Returns a block of this pool to the free list; null is ignored.
    void Free(void* pBlock);
    // Frees every blob; every block becomes invalid.
    void FreeAll();
    // Reports blocks still in use to the leak hook (when installed), then FreeAll.
    void Purge();

    int Count() const { return m_nBlocksAllocated; }
    int PeakCount() const { return m_nPeakAlloc; }
    int BlockSize() const { return m_nBlockSize; }
    int BlobCount() const { return m_nNumBlobs; }
    // Number of blocks in the blob list, used or free.
    int BlockCapacity() const;
    const char* GetName() const { return m_pszName; }
    bool IsEmptyFreeList() const { return m_pHeadOfFreeList == nullptr; }

    // Called by Purge with a format and the number of blocks left; none by default.
    using LeakReportFn = void (*)(const char* pszFormat, ...);
    static void SetLeakReportHook(LeakReportFn pfnReport) { s_pfnLeakReport = pfnReport; }

  protected:
    struct Blob_t
    {
        Blob_t* m_pPrev;
        Blob_t* m_pNext;
        int m_nNumBytes; // of the block area
    };

    // Adds a blob and threads its blocks onto the (empty) free list.
    void AddBlob();
    char* FirstBlockOf(Blob_t* pBlob) const;
    // Calls pfnDestroy on every block that is not on the free list, blob by blob in address
    // order; the blocks stay allocated.
    void DestroyUsedBlocks(void (*pfnDestroy)(void* pBlock));
    const Blob_t* BlobListHead() const { return &m_BlobHead; }

  private:
    static void* ReadLink(const void* pBlock);
    static void WriteLink(void* pBlock, void* pNext);

    int m_nBlockSize;
    int m_nBlocksPerBlob;
    MemPoolGrowMode m_GrowMode;
    void* m_pHeadOfFreeList = nullptr;
    int m_nBlocksAllocated = 0;
    int m_nPeakAlloc = 0;
    unsigned short m_nAlignment;
    unsigned short m_nNumBlobs = 0;
    const char* m_pszName;
    Blob_t m_BlobHead; // circular list of blobs; the head is no blob

    static LeakReportFn s_pfnLeakReport;
};

// A pool of T objects: Alloc constructs, Free destroys, Clear destroys every object still in
// use before freeing the blobs.
template <class T> class CClassMemoryPool : public CMemPool
{
  public:
    explicit CClassMemoryPool(int nBlocksPerBlob, MemPoolGrowMode growMode = MemPoolGrowMode::Fast,
                              const char* pszName = nullptr)
        : CMemPool(sizeof(T), nBlocksPerBlob, growMode, pszName, alignof(T))
    {
    }
    ~CClassMemoryPool() override { Clear(); }

    template <class... ARGS> T* Alloc(ARGS&&... args)
    {
        void* pBlock = CMemPool::Alloc();
        return pBlock ? new (pBlock) T(static_cast<ARGS&&>(args)...) : nullptr;
    }
    void Free(T* pObject)
    {
        if (!pObject)
            return;
        pObject->~T();
        CMemPool::Free(pObject);
    }
    void Clear()
    {
        DestroyUsedBlocks(&DestroyBlock);
        FreeAll();
    }

  private:
    static void DestroyBlock(void* pBlock) { static_cast<T*>(pBlock)->~T(); }
};
