// CUtlGrowArray: an ordered, growable array over a CUtlGrowMemory. Elements lie contiguous at
// indices 0 .. Count() - 1 and are moved by byte moves when the block grows or the array is
// shifted, so T must be relocatable that way (plain records, pointers, handles, and the
// library's own containers). The array owns its elements; over caller memory (negative grow
// size) it never grows, and inserting into it when full is fatal. No locking.
#pragma once

#include "corelib/utlgrowmemory.h"
#include "kelm0/dbg.h"

#include <cassert>
#include <cstring>
#include <new>

template <class T> class CUtlGrowArray
{
  public:
    explicit CUtlGrowArray(int nGrowSize = 0, int nInitAllocationCount = 0)
        : m_Memory(nGrowSize, nInitAllocationCount)
    {
        RefreshView();
    }
    // Over nElements elements of caller memory, none in use: never grown, never freed.
    CUtlGrowArray(T* pMemory, int nElements) : m_Memory(pMemory, nElements) { RefreshView(); }
    CUtlGrowArray(const CUtlGrowArray& other)
        : m_Memory(other.m_Memory.GetGrowSize() < 0 ? 0 : other.m_Memory.GetGrowSize())
    {
        CopyFrom(other);
    }
    CUtlGrowArray& operator=(const CUtlGrowArray& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    ~CUtlGrowArray() { FreeAll(); }

    // Inserts one element before nIndex (nIndex == Count() appends) and returns nIndex.
    int InsertAt(int nIndex, const T& value)
    {
        if (IsInBlock(&value)) {
            // The value lives in this array and may move while growing: insert a copy.
            T copy(value);
            return InsertAt(nIndex, copy);
        }
        OpenGap(nIndex, 1);
        new (&m_Memory[nIndex]) T(value);
        return nIndex;
    }
    int InsertAt(int nIndex)
    {
        OpenGap(nIndex, 1);
        new (&m_Memory[nIndex]) T();
        return nIndex;
    }
    // Makes room for n elements before nIndex without constructing them (plain element types
    // only) and returns nIndex; n = 0 does nothing.
    int InsertManyAt(int nIndex, int n)
    {
        if (n > 0)
            OpenGap(nIndex, n);
        return nIndex;
    }
    int AddToTail(const T& value) { return InsertAt(m_nCount, value); }
    int AddToTail() { return InsertAt(m_nCount); }
    int AddToHead(const T& value) { return InsertAt(0, value); }
    int AddManyToTail(int n) { return InsertManyAt(m_nCount, n); }

    // Destroys the element and moves the tail down by one.
    void Remove(int nIndex)
    {
        assert(IsValidIndex(nIndex));
        m_Memory[nIndex].~T();
        const int nTail = m_nCount - nIndex - 1;
        if (nTail > 0)
            memmove(static_cast<void*>(&m_Memory[nIndex]), &m_Memory[nIndex + 1],
                    static_cast<size_t>(nTail) * sizeof(T));
        --m_nCount;
    }
    // Removes the first element equal to value; true when one was found.
    bool FindAndRemove(const T& value)
    {
        const int nIndex = IndexOf(value);
        if (nIndex < 0)
            return false;
        Remove(nIndex);
        return true;
    }
    // Index of the first element equal to value, or -1.
    int IndexOf(const T& value) const
    {
        for (int i = 0; i < m_nCount; ++i) {
            if (m_Memory[i] == value)
                return i;
        }
        return -1;
    }
    bool HasElement(const T& value) const { return IndexOf(value) >= 0; }

    // Destroys the elements from the last to the first; the memory stays for reuse.
    void RemoveAll()
    {
        for (int i = m_nCount - 1; i >= 0; --i)
            m_Memory[i].~T();
        m_nCount = 0;
    }
    // RemoveAll, then frees owned memory (caller memory stays with its owner) and sets the
    // allocation count to 0.
    void FreeAll()
    {
        RemoveAll();
        m_Memory.Purge();
        RefreshView();
    }
    // Makes room for nCount elements in total without changing Count().
    void EnsureCapacity(int nCount)
    {
        m_Memory.EnsureCapacity(nCount);
        RefreshView();
    }

    T& operator[](int nIndex)
    {
        assert(IsValidIndex(nIndex));
        return m_Memory[nIndex];
    }
    const T& operator[](int nIndex) const
    {
        assert(IsValidIndex(nIndex));
        return m_Memory[nIndex];
    }
    T& Element(int nIndex) { return (*this)[nIndex]; }
    const T& Element(int nIndex) const { return (*this)[nIndex]; }
    T& Head() { return (*this)[0]; }
    T& Tail() { return (*this)[m_nCount - 1]; }

    int Count() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }
    bool IsValidIndex(int nIndex) const { return nIndex >= 0 && nIndex < m_nCount; }
    static constexpr int InvalidIndex() { return -1; }
    T* Base() { return m_Memory.Base(); }
    const T* Base() const { return m_Memory.Base(); }
    int NumAllocated() const { return m_Memory.NumAllocated(); }
    const CUtlGrowMemory<T>& Memory() const { return m_Memory; }

    // Exchanges elements and memory with the other array; nothing is moved or copied.
    void Swap(CUtlGrowArray& other)
    {
        m_Memory.Swap(other.m_Memory);
        const int nCount = m_nCount;
        m_nCount = other.m_nCount;
        other.m_nCount = nCount;
        RefreshView();
        other.RefreshView();
    }

    T* begin() { return Base(); }
    T* end() { return Base() + m_nCount; }
    const T* begin() const { return Base(); }
    const T* end() const { return Base() + m_nCount; }

  private:
    // Grows when needed, counts n new elements and moves nIndex .. old count - 1 up by n.
    void OpenGap(int nIndex, int n)
    {
        assert(nIndex >= 0 && nIndex <= m_nCount);
        // In 64 bits: a count past the int range must reach the fatal report, not wrap.
        const long long nNeeded = static_cast<long long>(m_nCount) + n;
        if (nNeeded > m_Memory.NumAllocated()) {
            if (nNeeded <= CUtlGrowMemory<T>::MaxCount())
                m_Memory.Grow(static_cast<int>(nNeeded - m_Memory.NumAllocated()));
            if (nNeeded > m_Memory.NumAllocated())
                Error("CUtlGrowArray: no room for %d more elements (%d of %d in use, %s)\n", n,
                      m_nCount, m_Memory.NumAllocated(),
                      m_Memory.IsExternallyAllocated() ? "caller memory" : "index range");
        }
        const int nTail = m_nCount - nIndex;
        m_nCount += n;
        RefreshView();
        if (nTail > 0)
            memmove(static_cast<void*>(&m_Memory[nIndex + n]), &m_Memory[nIndex],
                    static_cast<size_t>(nTail) * sizeof(T));
    }
    bool IsInBlock(const T* p) const
    {
        const T* pBase = m_Memory.Base();
        return pBase && p >= pBase && p < pBase + m_Memory.NumAllocated();
    }
    void CopyFrom(const CUtlGrowArray& other)
    {
        RemoveAll();
        EnsureCapacity(other.m_nCount);
        for (int i = 0; i < other.m_nCount; ++i)
            AddToTail(other.m_Memory[i]);
    }
    void RefreshView() { m_pElements = m_Memory.Base(); }

    CUtlGrowMemory<T> m_Memory;
    int m_nCount = 0;
    T* m_pElements = nullptr; // debugger view of the block; nothing reads it
};
