// CUtlLinkedList: a doubly linked list of T, its nodes in one CUtlGrowMemory linked by index (I:
// int, uint16_t or uint8_t; all ones is the invalid index), with a free list of removed nodes.
// When no node can be had, adding warns (at most ten times per text and instantiation) and
// returns InvalidIndex() with the list unchanged. The list owns its elements (relocatable by a
// byte move). No locking: one thread at a time.
#pragma once

#include "corelib/utlgrowmemory.h"
#include "kelm0/dbg.h"

#include <cassert>
#include <new>

template <class T, class I = int> class CUtlLinkedList
{
  public:
    using ElemType = T;
    using IndexType = I;

    struct Node
    {
        T m_Element;
        I m_Previous;
        I m_Next;
    };

    explicit CUtlLinkedList(int nGrowSize = 0, int nInitSize = 0) : m_Memory(nGrowSize, nInitSize)
    {
        RefreshView();
    }
    ~CUtlLinkedList() { Purge(); }
    CUtlLinkedList(const CUtlLinkedList&) = delete;
    CUtlLinkedList& operator=(const CUtlLinkedList&) = delete;

    static constexpr I InvalidIndex() { return static_cast<I>(-1); }

    // Adding: each returns the new node's index, or InvalidIndex() when no node could be had.
    I AddToTail(const T& value) { return InsertBefore(InvalidIndex(), value); }
    I AddToTail() { return InsertBefore(InvalidIndex()); }
    I AddToHead(const T& value) { return InsertBefore(m_Head, value); }
    I AddToHead() { return InsertBefore(m_Head); }
    I InsertBefore(I before, const T& value)
    {
        if (IsInNodeMemory(&value)) {
            // An element of this list may move when the node memory grows: insert a copy.
            T copy(value);
            return InsertBefore(before, copy);
        }
        const I node = AllocNode();
        if (node == InvalidIndex())
            return node;
        new (&m_Memory[ToInt(node)].m_Element) T(value);
        LinkBefore(before, node);
        return node;
    }
    I InsertBefore(I before)
    {
        const I node = AllocNode();
        if (node == InvalidIndex())
            return node;
        new (&m_Memory[ToInt(node)].m_Element) T();
        LinkBefore(before, node);
        return node;
    }
    I InsertAfter(I after, const T& value)
    {
        return InsertBefore(after == InvalidIndex() ? m_Head : Next(after), value);
    }
    // A node with a default-constructed element that is in no list (it links to itself); link it
    // with LinkBefore or LinkToTail, or free it with Free.
    I Alloc()
    {
        const I node = AllocNode();
        if (node != InvalidIndex())
            new (&m_Memory[ToInt(node)].m_Element) T();
        return node;
    }

    // Puts an allocated node before `before` (InvalidIndex() = at the tail), unlinking it first.
    void LinkBefore(I before, I node)
    {
        assert(IsValidIndex(node));
        Unlink(node);
        Node& n = m_Memory[ToInt(node)];
        n.m_Next = before;
        n.m_Previous = before == InvalidIndex() ? m_Tail : m_Memory[ToInt(before)].m_Previous;
        if (n.m_Previous == InvalidIndex())
            m_Head = node;
        else
            m_Memory[ToInt(n.m_Previous)].m_Next = node;
        if (before == InvalidIndex())
            m_Tail = node;
        else
            m_Memory[ToInt(before)].m_Previous = node;
        ++m_ElementCount;
    }
    void LinkToTail(I node) { LinkBefore(InvalidIndex(), node); }
    // Takes a node out of the list; it stays allocated and links to itself. Indices beyond the
    // nodes handed out and nodes in no list are ignored.
    void Unlink(I node)
    {
        if (node == InvalidIndex() || ToInt(node) >= m_Memory.NumAllocated() ||
            m_LastAlloc == InvalidIndex() || ToInt(node) > ToInt(m_LastAlloc))
            return;
        Node& n = m_Memory[ToInt(node)];
        if (n.m_Previous == node || n.m_Next == node)
            return;
        if (n.m_Previous == InvalidIndex())
            m_Head = n.m_Next;
        else
            m_Memory[ToInt(n.m_Previous)].m_Next = n.m_Next;
        if (n.m_Next == InvalidIndex())
            m_Tail = n.m_Previous;
        else
            m_Memory[ToInt(n.m_Next)].m_Previous = n.m_Previous;
        n.m_Previous = node;
        n.m_Next = node;
        --m_ElementCount;
    }

    // Unlinks the node, destroys its element and puts it first on the free list.
    void Remove(I node)
    {
        assert(IsValidIndex(node));
        Unlink(node);
        Free(node);
    }
    // Destroys the element of a node in no list and frees the node.
    void Free(I node)
    {
        assert(IsValidIndex(node));
        m_Memory[ToInt(node)].m_Element.~T();
        PushFree(node);
    }
    // Removes the first element equal to value; true when one was found.
    bool FindAndRemove(const T& value)
    {
        const I node = Find(value);
        if (node == InvalidIndex())
            return false;
        Remove(node);
        return true;
    }
    // Index of the first element equal to value from the head, or InvalidIndex().
    I Find(const T& value) const
    {
        for (I node = m_Head; node != InvalidIndex(); node = Next(node)) {
            if (Element(node) == value)
                return node;
        }
        return InvalidIndex();
    }

    // Destroys every element in the list and puts the whole chain in front of the free list;
    // the memory stays.
    void RemoveAll()
    {
        if (m_Head == InvalidIndex())
            return;
        for (I node = m_Head; node != InvalidIndex(); node = m_Memory[ToInt(node)].m_Next) {
            m_Memory[ToInt(node)].m_Element.~T();
            m_Memory[ToInt(node)].m_Previous = node;
        }
        m_Memory[ToInt(m_Tail)].m_Next = m_FirstFree;
        m_FirstFree = m_Head;
        m_Head = InvalidIndex();
        m_Tail = InvalidIndex();
        m_ElementCount = 0;
    }
    // RemoveAll, destroys the elements of allocated nodes in no list, frees the memory.
    void Purge()
    {
        RemoveAll();
        for (int i = 0; i < MaxElementIndex(); ++i) {
            const Node& n = m_Memory[i];
            if (n.m_Previous == static_cast<I>(i) && n.m_Next == static_cast<I>(i))
                m_Memory[i].m_Element.~T();
        }
        m_Memory.Purge();
        m_FirstFree = InvalidIndex();
        m_LastAlloc = InvalidIndex();
        RefreshView();
    }

    I Head() const { return m_Head; }
    I Tail() const { return m_Tail; }
    I Next(I node) const { return m_Memory[ToInt(node)].m_Next; }
    I Previous(I node) const { return m_Memory[ToInt(node)].m_Previous; }
    int Count() const { return ToInt(m_ElementCount); }
    bool IsEmpty() const { return m_Head == InvalidIndex(); }
    // Nodes ever handed out: every valid index lies below this.
    int MaxElementIndex() const
    {
        return m_LastAlloc == InvalidIndex() ? 0 : ToInt(m_LastAlloc) + 1;
    }
    int NumAllocated() const { return m_Memory.NumAllocated(); }
    T& Element(I node) { return m_Memory[ToInt(node)].m_Element; }
    const T& Element(I node) const { return m_Memory[ToInt(node)].m_Element; }
    T& operator[](I node) { return Element(node); }
    const T& operator[](I node) const { return Element(node); }
    // True for a node that is allocated (in the list or linking to itself), false for a free
    // node or an index never handed out (negative ones included).
    bool IsValidIndex(I node) const
    {
        if (node == InvalidIndex() || ToInt(node) < 0 || ToInt(node) >= MaxElementIndex())
            return false;
        const Node& n = m_Memory[ToInt(node)];
        return n.m_Previous != node || n.m_Next == node;
    }
    bool IsInList(I node) const
    {
        return IsValidIndex(node) && m_Memory[ToInt(node)].m_Previous != node;
    }

  private:
    static int ToInt(I node) { return static_cast<int>(node); }
    bool IsInNodeMemory(const T* p) const
    {
        const void* pBase = m_Memory.Base();
        const void* pEnd = m_Memory.Base() + m_Memory.NumAllocated();
        return pBase && static_cast<const void*>(p) >= pBase && static_cast<const void*>(p) < pEnd;
    }

    // The first free node, else the next fresh index (growing the memory by the usual rule).
    // InvalidIndex() after a warning when neither is possible; nothing changes then.
    I AllocNode()
    {
        I node;
        if (m_FirstFree != InvalidIndex()) {
            node = m_FirstFree;
            m_FirstFree = m_Memory[ToInt(node)].m_Next;
        } else {
            const long long nNext = m_LastAlloc == InvalidIndex() ? 0 : ToInt(m_LastAlloc) + 1LL;
            if (nNext >= CUtlGrowMemory<Node, I>::MaxCount() ||
                static_cast<I>(nNext) == InvalidIndex()) {
                WarnOverflow(s_nIndexRangeWarnings,
                             "CUtlLinkedList overflow! (exhausted index range)\n");
                return InvalidIndex();
            }
            if (nNext >= m_Memory.NumAllocated()) {
                m_Memory.Grow(1);
                RefreshView();
                if (nNext >= m_Memory.NumAllocated()) {
                    WarnOverflow(s_nMemoryWarnings,
                                 "CUtlLinkedList overflow! (exhausted memory allocator)\n");
                    return InvalidIndex();
                }
            }
            node = static_cast<I>(nNext);
            m_LastAlloc = node;
        }
        m_Memory[ToInt(node)].m_Previous = node;
        m_Memory[ToInt(node)].m_Next = node;
        return node;
    }
    void PushFree(I node)
    {
        m_Memory[ToInt(node)].m_Previous = node;
        m_Memory[ToInt(node)].m_Next = m_FirstFree;
        m_FirstFree = node;
    }
    // At most ten warnings per text and instantiation; the counters are shared by every list of
    // the instantiation, on any thread (counted atomically without <atomic>, which would cost
    // each includer thousands of lines).
    static void WarnOverflow(int& nCount, const char* pszText)
    {
        if (__atomic_fetch_add(&nCount, 1, __ATOMIC_RELAXED) < 10)
            Warning("%s", pszText);
    }
    void RefreshView() { m_pElements = m_Memory.Base(); }

    static inline int s_nIndexRangeWarnings = 0;
    static inline int s_nMemoryWarnings = 0;

    CUtlGrowMemory<Node, I> m_Memory;
    I m_Head = InvalidIndex();
    I m_Tail = InvalidIndex();
    I m_FirstFree = InvalidIndex();
    I m_ElementCount = 0;
    I m_LastAlloc = InvalidIndex();
    Node* m_pElements = nullptr; // debugger view of the node memory; nothing reads it
};
