// CUtlRBTree: a red-black tree of T ordered by a less function, its nodes in one CUtlGrowMemory
// linked by index (I: int, uint16_t or uint8_t; all ones is the invalid index), so indices stay
// valid when the memory grows. Equal elements are all kept, in insertion order; freed nodes are
// reused first; running out of indices is fatal. The tree owns its elements (relocatable by a
// byte move). No locking: one thread at a time.
#pragma once

#include "corelib/utlgrowmemory.h"
#include "kelm0/dbg.h"

#include <cassert>
#include <new>

template <class T, class I = int, class L = bool (*)(const T&, const T&)> class CUtlRBTree
{
  public:
    using ElemType = T;
    using IndexType = I;
    using LessFunc = L;

    enum NodeColor_t { RED = 0, BLACK = 1 };

    struct Links
    {
        I m_Left;
        I m_Right;
        I m_Parent;
        I m_Tag; // colour: RED or BLACK
    };
    struct Node
    {
        Links m_Links;
        T m_Data;
    };

    explicit CUtlRBTree(L lessFunc = L(), int nGrowSize = 0, int nInitSize = 0)
        : m_LessFunc(lessFunc), m_Elements(nGrowSize, nInitSize)
    {
        RefreshView();
    }
    ~CUtlRBTree() { Purge(); }
    CUtlRBTree(const CUtlRBTree&) = delete;
    CUtlRBTree& operator=(const CUtlRBTree&) = delete;

    static constexpr I InvalidIndex() { return static_cast<I>(-1); }

    // Inserts a copy of value after every element equal to it and returns its index.
    I Insert(const T& value)
    {
        if (IsInNodeMemory(&value)) {
            // An element of this tree may move when the node memory grows: insert a copy.
            T copy(value);
            return Insert(copy);
        }
        bool bLeft = false;
        const I parent = FindInsertParent(value, &bLeft);
        const I node = AllocNode();
        LinkToParent(node, parent, bLeft);
        new (&m_Elements[ToInt(node)].m_Data) T(value);
        ++m_NumElements;
        FixAfterInsert(node);
        return node;
    }

    // Inserts a copy of value right after node in the order (before every element for
    // InvalidIndex()) without comparing, and returns its index: the caller keeps the order. A
    // value inserted after the last element takes the place Insert gives an element that sorts
    // after all others, so building a tree from sorted values this way makes the same tree,
    // each new node the last one, without a walk from the root per value.
    I InsertAfter(I node, const T& value)
    {
        if (IsInNodeMemory(&value)) {
            T copy(value);
            return InsertAfter(node, copy);
        }
        I parent = node;
        bool bLeft = false;
        if (node == InvalidIndex()) {
            parent = LeftmostOf(m_Root);
            bLeft = true;
        } else if (RightOf(node) != InvalidIndex()) {
            parent = LeftmostOf(RightOf(node));
            bLeft = true;
        }
        const I newNode = AllocNode();
        LinkToParent(newNode, parent, bLeft);
        new (&m_Elements[ToInt(newNode)].m_Data) T(value);
        ++m_NumElements;
        FixAfterInsert(newNode);
        return newNode;
    }

    // Index of an element equal to value, or InvalidIndex().
    I Find(const T& value) const
    {
        I current = m_Root;
        while (current != InvalidIndex()) {
            if (m_LessFunc(value, Element(current)))
                current = LeftOf(current);
            else if (!m_LessFunc(Element(current), value))
                return current;
            else
                current = RightOf(current);
        }
        return InvalidIndex();
    }
    // Finds an element equal to value and removes it; true when there was one.
    bool RemoveElement(const T& value)
    {
        const I node = Find(value);
        if (node == InvalidIndex())
            return false;
        Remove(node);
        return true;
    }

    // Removes the node: its successor takes its place when it has two children. Removing a
    // black node without children does not rebalance: the order stays right, the balance may
    // suffer.
    void Remove(I node)
    {
        assert(IsValidIndex(node));
        const I y = (LeftOf(node) == InvalidIndex() || RightOf(node) == InvalidIndex())
                        ? node
                        : LeftmostOf(RightOf(node));
        const I x = LeftOf(y) != InvalidIndex() ? LeftOf(y) : RightOf(y);
        const I yParent = ParentOf(y);
        if (x != InvalidIndex())
            SetParent(x, yParent);
        ReplaceChild(yParent, y, x);
        const int nRemovedColor = NodeColor(y);
        if (y != node)
            TakePlace(y, node);
        if (x != InvalidIndex() && nRemovedColor == BLACK)
            FixAfterRemove(x);
        FreeNode(node);
    }

    // Destroys every element and puts every node on the free list (increasing index order, so
    // the highest index is reused first); the memory stays.
    void RemoveAll()
    {
        if (m_LastAlloc != InvalidIndex()) {
            for (int i = 0; i <= ToInt(m_LastAlloc); ++i) {
                const I node = static_cast<I>(i);
                if (IsFreeNode(node))
                    continue;
                m_Elements[i].m_Data.~T();
                PushFree(node);
            }
        }
        m_Root = InvalidIndex();
        m_NumElements = 0;
    }
    // RemoveAll, then frees the node memory.
    void Purge()
    {
        RemoveAll();
        m_FirstFree = InvalidIndex();
        m_LastAlloc = InvalidIndex();
        m_Elements.Purge();
        RefreshView();
    }

    T& Element(I node) { return m_Elements[ToInt(node)].m_Data; }
    const T& Element(I node) const { return m_Elements[ToInt(node)].m_Data; }
    T& operator[](I node) { return Element(node); }
    const T& operator[](I node) const { return Element(node); }

    int Count() const { return ToInt(m_NumElements); }
    // Nodes ever handed out: valid indices lie below this.
    int MaxElement() const { return m_LastAlloc == InvalidIndex() ? 0 : ToInt(m_LastAlloc) + 1; }
    int NumAllocated() const { return m_Elements.NumAllocated(); }
    I Root() const { return m_Root; }
    // True for an index that names a node in use (callers check indices that may be stale).
    bool IsValidIndex(I node) const
    {
        return node != InvalidIndex() && ToInt(node) < m_Elements.NumAllocated() &&
               m_LastAlloc != InvalidIndex() && ToInt(node) <= ToInt(m_LastAlloc) &&
               !IsFreeNode(node);
    }
    L GetLessFunc() const { return m_LessFunc; }
    void SetLessFunc(L lessFunc) { m_LessFunc = lessFunc; }

    // In-order walk: Leftmost, then Successor until InvalidIndex().
    I Leftmost() const { return LeftmostOf(m_Root); }
    I Rightmost() const
    {
        I node = m_Root;
        while (node != InvalidIndex() && RightOf(node) != InvalidIndex())
            node = RightOf(node);
        return node;
    }
    I Successor(I node) const
    {
        if (node == InvalidIndex())
            return InvalidIndex();
        if (RightOf(node) != InvalidIndex())
            return LeftmostOf(RightOf(node));
        I parent = ParentOf(node);
        while (parent != InvalidIndex() && RightOf(parent) == node) {
            node = parent;
            parent = ParentOf(node);
        }
        return parent;
    }
    I Predecessor(I node) const
    {
        if (node == InvalidIndex())
            return InvalidIndex();
        if (LeftOf(node) != InvalidIndex()) {
            node = LeftOf(node);
            while (RightOf(node) != InvalidIndex())
                node = RightOf(node);
            return node;
        }
        I parent = ParentOf(node);
        while (parent != InvalidIndex() && LeftOf(parent) == node) {
            node = parent;
            parent = ParentOf(node);
        }
        return parent;
    }

    // Links and colour; the invalid index reads as the black nil node with invalid links.
    I LeftOf(I node) const { return IsNil(node) ? InvalidIndex() : LinksOf(node).m_Left; }
    I RightOf(I node) const { return IsNil(node) ? InvalidIndex() : LinksOf(node).m_Right; }
    I ParentOf(I node) const { return IsNil(node) ? InvalidIndex() : LinksOf(node).m_Parent; }
    int NodeColor(I node) const { return IsNil(node) ? BLACK : ToInt(LinksOf(node).m_Tag); }
    bool IsRed(I node) const { return NodeColor(node) == RED; }
    bool IsLeftOfParent(I node) const
    {
        const I parent = ParentOf(node);
        return parent != InvalidIndex() && LeftOf(parent) == node;
    }

  private:
    static int ToInt(I node) { return static_cast<int>(node); }
    bool IsNil(I node) const { return node == InvalidIndex(); }
    const Links& LinksOf(I node) const { return m_Elements[ToInt(node)].m_Links; }
    Links& LinksOf(I node) { return m_Elements[ToInt(node)].m_Links; }
    // Writes to the nil node are dropped, so the fix-ups need no special cases for it.
    void SetLeft(I node, I child)
    {
        if (!IsNil(node))
            LinksOf(node).m_Left = child;
    }
    void SetRight(I node, I child)
    {
        if (!IsNil(node))
            LinksOf(node).m_Right = child;
    }
    void SetParent(I node, I parent)
    {
        if (!IsNil(node))
            LinksOf(node).m_Parent = parent;
    }
    void SetColor(I node, int nColor)
    {
        if (!IsNil(node))
            LinksOf(node).m_Tag = static_cast<I>(nColor);
    }
    bool IsFreeNode(I node) const { return LinksOf(node).m_Left == node; }
    bool IsInNodeMemory(const T* p) const
    {
        const void* pBase = m_Elements.Base();
        const void* pEnd = m_Elements.Base() + m_Elements.NumAllocated();
        return pBase && static_cast<const void*>(p) >= pBase && static_cast<const void*>(p) < pEnd;
    }
    I LeftmostOf(I node) const
    {
        while (node != InvalidIndex() && LeftOf(node) != InvalidIndex())
            node = LeftOf(node);
        return node;
    }

    // Takes the first free node, else the next fresh index, growing the memory when needed.
    I AllocNode()
    {
        if (m_FirstFree != InvalidIndex()) {
            const I node = m_FirstFree;
            m_FirstFree = LinksOf(node).m_Right;
            return node;
        }
        const long long nNext = m_LastAlloc == InvalidIndex() ? 0 : ToInt(m_LastAlloc) + 1LL;
        if (nNext >= m_Elements.NumAllocated()) {
            m_Elements.Grow(1);
            RefreshView();
        }
        if (nNext >= m_Elements.NumAllocated() || static_cast<I>(nNext) == InvalidIndex())
            Error("CUtlRBTree overflow!\n");
        m_LastAlloc = static_cast<I>(nNext);
        return m_LastAlloc;
    }
    void PushFree(I node)
    {
        LinksOf(node).m_Left = node;
        LinksOf(node).m_Right = m_FirstFree;
        m_FirstFree = node;
    }
    void FreeNode(I node)
    {
        m_Elements[ToInt(node)].m_Data.~T();
        PushFree(node);
        --m_NumElements;
    }

    // The node under which value goes; *pbLeft tells the side. Equal elements go right.
    I FindInsertParent(const T& value, bool* pbLeft) const
    {
        I parent = InvalidIndex();
        I current = m_Root;
        *pbLeft = false;
        while (current != InvalidIndex()) {
            parent = current;
            *pbLeft = m_LessFunc(value, Element(current));
            current = *pbLeft ? LeftOf(current) : RightOf(current);
        }
        return parent;
    }
    void LinkToParent(I node, I parent, bool bLeft)
    {
        Links& links = LinksOf(node);
        links.m_Parent = parent;
        links.m_Left = InvalidIndex();
        links.m_Right = InvalidIndex();
        links.m_Tag = static_cast<I>(RED);
        if (parent == InvalidIndex())
            m_Root = node;
        else if (bLeft)
            SetLeft(parent, node);
        else
            SetRight(parent, node);
    }
    // Puts child where oldChild was under parent (or as the root).
    void ReplaceChild(I parent, I oldChild, I child)
    {
        if (parent == InvalidIndex())
            m_Root = child;
        else if (LeftOf(parent) == oldChild)
            SetLeft(parent, child);
        else
            SetRight(parent, child);
    }
    // y takes node's links, colour and place in the tree.
    void TakePlace(I y, I node)
    {
        const Links links = LinksOf(node);
        LinksOf(y) = links;
        ReplaceChild(links.m_Parent, node, y);
        SetParent(links.m_Left, y);
        SetParent(links.m_Right, y);
    }

    void RotateLeft(I node)
    {
        const I right = RightOf(node);
        SetRight(node, LeftOf(right));
        SetParent(LeftOf(right), node);
        SetParent(right, ParentOf(node));
        ReplaceChild(ParentOf(node), node, right);
        SetLeft(right, node);
        SetParent(node, right);
    }
    void RotateRight(I node)
    {
        const I left = LeftOf(node);
        SetLeft(node, RightOf(left));
        SetParent(RightOf(left), node);
        SetParent(left, ParentOf(node));
        ReplaceChild(ParentOf(node), node, left);
        SetRight(left, node);
        SetParent(node, left);
    }

    void FixAfterInsert(I node)
    {
        while (node != m_Root && IsRed(ParentOf(node))) {
            I parent = ParentOf(node);
            const I grandparent = ParentOf(parent);
            const bool bParentLeft = LeftOf(grandparent) == parent;
            const I uncle = bParentLeft ? RightOf(grandparent) : LeftOf(grandparent);
            if (IsRed(uncle)) {
                SetColor(parent, BLACK);
                SetColor(uncle, BLACK);
                SetColor(grandparent, RED);
                node = grandparent;
                continue;
            }
            if (bParentLeft && node == RightOf(parent)) {
                node = parent;
                RotateLeft(node);
            } else if (!bParentLeft && node == LeftOf(parent)) {
                node = parent;
                RotateRight(node);
            }
            parent = ParentOf(node);
            SetColor(parent, BLACK);
            SetColor(grandparent, RED);
            if (bParentLeft)
                RotateRight(grandparent);
            else
                RotateLeft(grandparent);
        }
        SetColor(m_Root, BLACK);
    }

    // The textbook deletion fix-up from a real node x. A missing sibling can only occur in a
    // tree that lost its balance through a black-leaf removal; the walk then moves up.
    void FixAfterRemove(I x)
    {
        while (x != m_Root && NodeColor(x) == BLACK) {
            const I parent = ParentOf(x);
            const bool bLeft = LeftOf(parent) == x;
            I sibling = bLeft ? RightOf(parent) : LeftOf(parent);
            if (sibling == InvalidIndex()) {
                x = parent;
                continue;
            }
            if (IsRed(sibling)) {
                SetColor(sibling, BLACK);
                SetColor(parent, RED);
                bLeft ? RotateLeft(parent) : RotateRight(parent);
                sibling = bLeft ? RightOf(parent) : LeftOf(parent);
                if (sibling == InvalidIndex()) {
                    x = parent;
                    continue;
                }
            }
            I nearChild = bLeft ? LeftOf(sibling) : RightOf(sibling);
            I farChild = bLeft ? RightOf(sibling) : LeftOf(sibling);
            if (!IsRed(nearChild) && !IsRed(farChild)) {
                SetColor(sibling, RED);
                x = parent;
                continue;
            }
            if (!IsRed(farChild)) {
                SetColor(nearChild, BLACK);
                SetColor(sibling, RED);
                bLeft ? RotateRight(sibling) : RotateLeft(sibling);
                sibling = bLeft ? RightOf(parent) : LeftOf(parent);
                farChild = bLeft ? RightOf(sibling) : LeftOf(sibling);
            }
            SetColor(sibling, NodeColor(parent));
            SetColor(parent, BLACK);
            SetColor(farChild, BLACK);
            bLeft ? RotateLeft(parent) : RotateRight(parent);
            x = m_Root;
        }
        SetColor(x, BLACK);
    }

    void RefreshView() { m_pElements = m_Elements.Base(); }

    L m_LessFunc;
    CUtlGrowMemory<Node, I> m_Elements;
    I m_Root = InvalidIndex();
    I m_NumElements = 0;
    I m_FirstFree = InvalidIndex();
    I m_LastAlloc = InvalidIndex();
    Node* m_pElements = nullptr; // debugger view of the node memory; nothing reads it
};
