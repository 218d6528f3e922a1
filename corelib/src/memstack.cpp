// The memory stack over reserved address space: mmap reserves with no access, mprotect commits
// read-write, madvise + mprotect decommit, munmap releases.

#include "corelib/memstack.h"

#include "kelm0/dbg.h"

#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {
// Serves allocations by moving a pointer upwards through one address range and releases them by
// moving it back to a mark. Init reserves the range and CommitTo shifts the border of its usable
// part as Alloc and FreeToAllocPoint need; InitPhysical maps all of it as usable at once. The
// pointers stay ordered as base, next allocation, commit limit, reserve limit. One of the Init
// functions must succeed before Alloc can return memory, and Term or the destructor unmaps the
// range.
constexpr const char* kDefaultName = "CMemoryStack unattributed";
constexpr const char* kMismatchText =
    "CMemoryStack: ERROR - mismatched RegisterAllocation/RegisterDeallocation!\n";
constexpr size_t kDefaultCommitStep = 64 * 1024;

size_t PageSize()
{
    const long nPage = sysconf(_SC_PAGESIZE);
    return nPage > 0 ? static_cast<size_t>(nPage) : 4096;
}

// Works for any non-zero step, not just powers of two: 70000 with step 65536 gives 131072.
size_t RoundUp(size_t n, size_t nStep)
{
    return (n + nStep - 1) / nStep * nStep;
}
} // namespace

CMemoryStack::~CMemoryStack()
{
    Term();
    delete[] m_pszName;
    m_pszName = nullptr;
}

// The stack owns its copy. The old name is released first, so pszName must not point into it.
void CMemoryStack::SetName(const char* pszName)
{
    delete[] m_pszName;
    m_pszName = nullptr;
    if (pszName) {
        const size_t nLength = strlen(pszName) + 1;
        m_pszName = new char[nLength];
        memcpy(m_pszName, pszName, nLength);
    }
}

const char* CMemoryStack::GetName() const
{
    return m_pszName ? m_pszName : kDefaultName;
}

size_t CMemoryStack::RaiseToStep(size_t nBytes) const
{
    return RoundUp(nBytes, m_nCommitStep);
}

bool CMemoryStack::Init(const char* pszName, size_t nMaxSize, size_t nCommitStep, size_t nMinCommit,
                        int nAlignment)
{
    Term();
    SetName(pszName);
    m_nAlignment = nAlignment > 0 ? nAlignment : 16;
    // Protection changes work on whole pages, so the step is made a multiple of the page size:
    // with 4096-byte pages, 100 becomes 4096.
    m_nCommitStep = RoundUp(nCommitStep ? nCommitStep : kDefaultCommitStep, PageSize());
    // With no maximum given, one commit step is reserved. Rounding the reserve to the step also
    // means that rounding an offset inside it cannot pass its end.
    const size_t nReserve = RaiseToStep(nMaxSize ? nMaxSize : m_nCommitStep);
    void* pRange =
        mmap(nullptr, nReserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (pRange == MAP_FAILED) {
        Warning("CMemoryStack: %s could not reserve %zu bytes\n", GetName(), nReserve);
        return false;
    }
    m_pBase = static_cast<char*>(pRange);
    m_pNextAlloc = m_pCommitLimit = m_pBase;
    m_pAllocLimit = m_pBase + nReserve;
    // The minimum is cut to the reserve, as CommitTo refuses anything beyond it.
    m_nMinCommit = nMinCommit > nReserve ? nReserve : nMinCommit;
    if (m_nMinCommit && !CommitTo(m_pBase + m_nMinCommit)) {
        Term();
        return false;
    }
    return true;
}

bool CMemoryStack::InitPhysical(const char* pszName, size_t nSize, int nAlignment)
{
    Term();
    SetName(pszName);
    m_nAlignment = nAlignment > 0 ? nAlignment : 16;
    const size_t nBytes = RoundUp(nSize ? nSize : 1, PageSize());
    void* pRange =
        mmap(nullptr, nBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pRange == MAP_FAILED) {
        Warning("CMemoryStack: %s could not allocate %zu bytes\n", GetName(), nBytes);
        return false;
    }
    m_bPhysical = true;
    m_nPhysicalSize = nBytes;
    m_pBase = m_pNextAlloc = static_cast<char*>(pRange);
    // With both limits equal, an allocation that fits is already within the usable part, so Alloc
    // does not call CommitTo.
    m_pCommitLimit = m_pAllocLimit = m_pBase + nBytes;
    return true;
}

// Moves the commit limit up or down to the given address, rounded up to a commit step. It refuses
// physical stacks, stacks without a range and targets beyond the reserve.
bool CMemoryStack::CommitTo(char* pNextAlloc)
{
    if (m_bPhysical || !m_pBase)
        return false;
    size_t nOffset = RaiseToStep(static_cast<size_t>(pNextAlloc - m_pBase));
    if (nOffset > static_cast<size_t>(m_pAllocLimit - m_pBase))
        return false;
    char* pTarget = m_pBase + nOffset;
    if (pTarget > m_pCommitLimit) {
        // The registration stands for the whole committed size, so it is taken back before the
        // limit moves and made again afterwards. Before the first commit there is nothing to take
        // back.
        if (m_pCommitLimit != m_pBase)
            RegisterDeallocation();
        const size_t nGrow = static_cast<size_t>(pTarget - m_pCommitLimit);
        if (mprotect(m_pCommitLimit, nGrow, PROT_READ | PROT_WRITE) != 0) {
            Warning("CMemoryStack: %s could not commit %zu more bytes\n", GetName(), nGrow);
            // The limit has not moved, so the former registration is restored.
            RegisterAllocation();
            return false;
        }
    } else {
        // Space below m_pNextAlloc is in use, so the target is raised to cover it.
        if (pTarget < m_pNextAlloc) {
            Warning("ATTEMPTED TO DECOMMIT OWNED MEMORY STACK SPACE\n");
            nOffset = RaiseToStep(static_cast<size_t>(m_pNextAlloc - m_pBase));
            pTarget = m_pBase + nOffset;
        }
        // After rounding, the target can equal the present limit, which leaves nothing to
        // decommit.
        if (pTarget >= m_pCommitLimit)
            return true;
        RegisterDeallocation();
        const size_t nShrink = static_cast<size_t>(m_pCommitLimit - pTarget);
        // This drops the pages and their contents; PROT_NONE then makes a stray access fault.
        // Pages committed again later read as zero.
        madvise(pTarget, nShrink, MADV_DONTNEED);
        mprotect(pTarget, nShrink, PROT_NONE);
    }
    m_pCommitLimit = pTarget;
    RegisterAllocation();
    return true;
}

// The flag says whether the committed space is currently reported as allocated.
void CMemoryStack::RegisterAllocation()
{
    if (GetCommitted() == 0)
        return;
    if (m_bRegistered)
        Warning("%s", kMismatchText);
    m_bRegistered = true;
}

void CMemoryStack::RegisterDeallocation()
{
    if (GetCommitted() == 0)
        return;
    if (!m_bRegistered)
        Warning("%s", kMismatchText);
    m_bRegistered = false;
}

void* CMemoryStack::Alloc(size_t nSize, bool bClear)
{
    if (!m_pBase)
        return nullptr;
    const uintptr_t nAlign = static_cast<uintptr_t>(m_nAlignment);
    const uintptr_t nNext = reinterpret_cast<uintptr_t>(m_pNextAlloc);
    // The outer remainder turns a full step into 0: with alignment 16, an address ending in 8
    // needs 8 bytes and an aligned one none.
    const size_t nPad = static_cast<size_t>((nAlign - nNext % nAlign) % nAlign);
    const size_t nLeft = static_cast<size_t>(m_pAllocLimit - m_pNextAlloc);
    // Subtracting from the space left, rather than adding to nSize, keeps a huge size from
    // wrapping round.
    if (nPad > nLeft || nSize > nLeft - nPad)
        return nullptr;
    char* pBlock = m_pNextAlloc + nPad;
    char* pEnd = pBlock + nSize;
    if (pEnd > m_pCommitLimit && !CommitTo(pEnd))
        return nullptr;
    // Moved only after the commit has succeeded, so a failed call leaves the stack as it was.
    m_pNextAlloc = pEnd;
    // Space reused after FreeToAllocPoint may still hold old data, so zeroes need this request.
    if (bClear)
        memset(pBlock, 0, nSize);
    return pBlock;
}

CMemoryStack::Mark_t CMemoryStack::GetCurrentAllocPoint() const
{
    return static_cast<Mark_t>(m_pNextAlloc - m_pBase);
}

// Ends the life of everything allocated since the mark, without running destructors. A mark above
// the used size is ignored.
void CMemoryStack::FreeToAllocPoint(Mark_t mark, bool bDecommit)
{
    if (!m_pBase || mark > GetUsed())
        return;
    // Has to come before CommitTo, which does not decommit below m_pNextAlloc.
    m_pNextAlloc = m_pBase + mark;
    if (bDecommit && !m_bPhysical) {
        // The minimum commit survives: with a minimum of 65536, a mark of 200 still keeps 65536
        // bytes.
        const size_t nKeep = mark > m_nMinCommit ? mark : m_nMinCommit;
        CommitTo(m_pBase + nKeep);
    }
}

void CMemoryStack::Term()
{
    if (!m_pBase)
        return;
    // Gives up all allocations, so that CommitTo may shrink down to the minimum.
    m_pNextAlloc = m_pBase;
    if (m_bPhysical) {
        munmap(m_pBase, m_nPhysicalSize);
    } else {
        CommitTo(m_pBase + m_nMinCommit);
        if (GetCommitted())
            RegisterDeallocation();
        munmap(m_pBase, static_cast<size_t>(m_pAllocLimit - m_pBase));
    }
    // With the base null, a second Term returns at once and Alloc gives null until the next Init.
    m_pBase = m_pNextAlloc = m_pCommitLimit = m_pAllocLimit = nullptr;
    m_bRegistered = false;
    m_bPhysical = false;
    m_nPhysicalSize = 0;
    m_nMinCommit = 0;
}

// Includes the padding that Alloc put in for alignment.
size_t CMemoryStack::GetUsed() const
{
    return static_cast<size_t>(m_pNextAlloc - m_pBase);
}

size_t CMemoryStack::GetCommitted() const
{
    return static_cast<size_t>(m_pCommitLimit - m_pBase);
}

size_t CMemoryStack::GetMaxSize() const
{
    return static_cast<size_t>(m_pAllocLimit - m_pBase);
}
