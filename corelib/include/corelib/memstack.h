// CMemoryStack: a stack allocator over one reserved range of address space that is committed
// in steps as allocations grow and decommitted when they are freed back to a mark. A physical
// stack has its whole size allocated at once and never commits or decommits. Not locked.
#pragma once

#include <cstddef>

class CMemoryStack
{
  public:
    using Mark_t = size_t; // bytes from the base

    CMemoryStack() = default;
    ~CMemoryStack();
    CMemoryStack(const CMemoryStack&) = delete;
    CMemoryStack& operator=(const CMemoryStack&) = delete;

    // Reserves nMaxSize bytes (rounded up to the commit step, 64 KiB when 0) and commits
    // nMinCommit of them, which stay committed until Term. False when the reservation fails.
    bool Init(const char* pszName, size_t nMaxSize, size_t nCommitStep = 0, size_t nMinCommit = 0,
              int nAlignment = 16);
    // Allocates nSize bytes whole: nothing is reserved, committed or decommitted later.
    bool InitPhysical(const char* pszName, size_t nSize, int nAlignment = 16);
    // Frees everything and releases the reservation; the stack can be initialised again.
    void Term();

    // nSize bytes at the stack's alignment, or null when the reservation is exhausted or the
    // commit fails.
    void* Alloc(size_t nSize, bool bClear = false);
    Mark_t GetCurrentAllocPoint() const;
    // Frees back to the mark; with bDecommit the committed space shrinks to what stays in use
    // (never below the minimum commit).
    void FreeToAllocPoint(Mark_t mark, bool bDecommit = true);
    void FreeAll(bool bDecommit = true) { FreeToAllocPoint(0, bDecommit); }

    // Commits or decommits so that the committed space ends at pNextAlloc raised to the commit
    // step. False for a physical stack, beyond the reservation or when the OS refuses.
    bool CommitTo(char* pNextAlloc);
    void RegisterAllocation();
    void RegisterDeallocation();

    size_t GetUsed() const;
    size_t GetCommitted() const;
    size_t GetMaxSize() const;
    bool IsRegistered() const { return m_bRegistered; }
    bool IsPhysical() const { return m_bPhysical; }
    const char* GetName() const;
    void* GetBase() const { return m_pBase; }

  private:
    void SetName(const char* pszName);
    size_t RaiseToStep(size_t nBytes) const;

    char* m_pNextAlloc = nullptr;
    char* m_pCommitLimit = nullptr;
    char* m_pAllocLimit = nullptr;
    char* m_pBase = nullptr;
    bool m_bRegistered = false;
    bool m_bPhysical = false;
    char* m_pszName = nullptr; // heap copy; null means the default name
    size_t m_nPhysicalSize = 0;
    int m_nAlignment = 16;
    size_t m_nCommitStep = 0;
    size_t m_nMinCommit = 0;
};
