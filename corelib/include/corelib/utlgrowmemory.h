// CUtlGrowMemory: a block of elements from g_pMemAlloc that grows by a fixed rule: first about
// 32 bytes' worth, then doubling (grow size 0) or the next multiple of the grow size (> 0). A
// negative grow size marks caller memory: never grown, never freed. The block moves by the
// allocator's resize (T must be relocatable by a byte move); elements are not constructed here.
// I caps the count at what an index type can address. No locking: one owner thread at a time.
#pragma once

#include "kelm0/memalloc.h"

#include <cassert>
#include <climits>
#include <cstddef>
#include <cstring>

template <class T, class I = int> class CUtlGrowMemory
{
    static_assert(I(3) / I(2) == I(1), "the index type is an integer");

  public:
    // Owned memory; allocates nInitAllocationCount elements when it is above 0.
    explicit CUtlGrowMemory(int nGrowSize = 0, int nInitAllocationCount = 0)
        : m_nGrowSize(nGrowSize < 0 ? 0 : nGrowSize)
    {
        if (nInitAllocationCount > 0)
            EnsureCapacity(nInitAllocationCount);
    }
    // Caller memory of nElements elements: never grown, never freed.
    CUtlGrowMemory(T* pMemory, int nElements)
        : m_pMemory(pMemory), m_nAllocationCount(nElements), m_nGrowSize(-1)
    {
    }
    ~CUtlGrowMemory() { Purge(); }

    CUtlGrowMemory(const CUtlGrowMemory&) = delete;
    CUtlGrowMemory& operator=(const CUtlGrowMemory&) = delete;

    // Largest element count the index type can address (its all-ones value stays invalid).
    static constexpr int MaxCount()
    {
        // The largest I: all ones, without the sign bit for a signed type.
        constexpr bool bSigned = static_cast<I>(-1) < static_cast<I>(0);
        constexpr int nBits = static_cast<int>(sizeof(I)) * 8 - (bSigned ? 1 : 0);
        return nBits >= 31 ? INT_MAX : static_cast<int>((1u << nBits) - 1u);
    }

    // Makes room for at least NumAllocated() + nExtra elements by the growth rule. External
    // memory, or a need beyond MaxCount(), leaves the block unchanged: callers compare
    // NumAllocated() with what they need.
    void Grow(int nExtra = 1)
    {
        if (IsExternallyAllocated() || nExtra <= 0)
            return;
        const long long nNeeded = static_cast<long long>(m_nAllocationCount) + nExtra;
        if (nNeeded > MaxCount())
            return;
        Resize(CalcNewCount(static_cast<int>(nNeeded)));
    }

    // Resizes owned memory to exactly nCount elements when it holds fewer (no growth rule).
    void EnsureCapacity(int nCount)
    {
        if (IsExternallyAllocated() || nCount <= m_nAllocationCount || nCount > MaxCount())
            return;
        Resize(nCount);
    }

    // Frees owned memory; external memory is only forgotten and stays external (a later Grow
    // does nothing). The allocation count becomes 0 either way.
    void Purge()
    {
        if (!IsExternallyAllocated() && m_pMemory)
            g_pMemAlloc->Free(m_pMemory);
        m_pMemory = nullptr;
        m_nAllocationCount = 0;
    }

    // Frees owned memory, then uses nElements elements of caller memory (grow size -1).
    void SetExternalBuffer(T* pMemory, int nElements)
    {
        Purge();
        m_pMemory = pMemory;
        m_nAllocationCount = nElements;
        m_nGrowSize = -1;
    }
    // Drops caller memory without touching it and becomes empty owned memory with the grow size.
    void ReleaseExternalBuffer(int nGrowSize = 0)
    {
        if (IsExternallyAllocated()) {
            m_pMemory = nullptr;
            m_nAllocationCount = 0;
        }
        SetGrowSize(nGrowSize);
    }
    // Copies caller memory into an owned block of the same size and makes it growable with
    // nGrowSize (>= 0). Owned memory only takes the new grow size.
    void ConvertToGrowableMemory(int nGrowSize)
    {
        if (IsExternallyAllocated()) {
            T* pOld = m_pMemory;
            const int nCount = m_nAllocationCount;
            m_pMemory = nullptr;
            m_nAllocationCount = 0;
            m_nGrowSize = 0;
            if (nCount > 0) {
                Resize(nCount);
                memcpy(static_cast<void*>(m_pMemory), pOld,
                       static_cast<size_t>(nCount) * sizeof(T));
            }
        }
        SetGrowSize(nGrowSize);
    }

    // Exchanges blocks, counts and grow sizes.
    void Swap(CUtlGrowMemory& other)
    {
        T* pMemory = m_pMemory;
        const int nCount = m_nAllocationCount, nGrow = m_nGrowSize;
        m_pMemory = other.m_pMemory;
        m_nAllocationCount = other.m_nAllocationCount;
        m_nGrowSize = other.m_nGrowSize;
        other.m_pMemory = pMemory;
        other.m_nAllocationCount = nCount;
        other.m_nGrowSize = nGrow;
    }

    // Owned memory only: a negative value is ignored (use SetExternalBuffer).
    void SetGrowSize(int nGrowSize)
    {
        if (!IsExternallyAllocated() && nGrowSize >= 0)
            m_nGrowSize = nGrowSize;
    }

    T& operator[](int i)
    {
        assert(IsIdxValid(i));
        return m_pMemory[i];
    }
    const T& operator[](int i) const
    {
        assert(IsIdxValid(i));
        return m_pMemory[i];
    }
    T& Element(int i) { return (*this)[i]; }
    const T& Element(int i) const { return (*this)[i]; }

    T* Base() { return m_pMemory; }
    const T* Base() const { return m_pMemory; }
    int NumAllocated() const { return m_nAllocationCount; }
    int GetGrowSize() const { return m_nGrowSize; }
    bool IsExternallyAllocated() const { return m_nGrowSize < 0; }
    bool IsIdxValid(int i) const { return i >= 0 && i < m_nAllocationCount; }

    // First allocation of the doubling rule: about 32 bytes' worth, at least one element.
    static constexpr int FirstAllocationCount()
    {
        return static_cast<int>((31 + sizeof(T)) / sizeof(T));
    }

  private:
    // The growth rule for a need of nNeeded (<= MaxCount()) elements, capped to MaxCount().
    int CalcNewCount(int nNeeded) const
    {
        long long nNew;
        if (m_nGrowSize > 0) {
            nNew = static_cast<long long>(m_nGrowSize) * ((nNeeded - 1) / m_nGrowSize + 1);
            // A multiple beyond the index range moves halfway towards the need until it fits.
            while (nNew > MaxCount())
                nNew = (nNew + nNeeded) / 2;
            return static_cast<int>(nNew);
        }
        nNew = m_nAllocationCount > 0 ? m_nAllocationCount : FirstAllocationCount();
        while (nNew < nNeeded)
            nNew *= 2;
        // Doubling past the index range (or past 2^31) takes the largest count that fits.
        return nNew > MaxCount() ? MaxCount() : static_cast<int>(nNew);
    }

    void Resize(int nCount)
    {
        const size_t nBytes = static_cast<size_t>(nCount) * sizeof(T);
        void* pNew =
            m_pMemory ? g_pMemAlloc->Realloc(m_pMemory, nBytes) : g_pMemAlloc->Alloc(nBytes);
        m_pMemory = static_cast<T*>(pNew);
        m_nAllocationCount = nCount;
    }

    T* m_pMemory = nullptr;
    int m_nAllocationCount = 0;
    int m_nGrowSize = 0;
};
