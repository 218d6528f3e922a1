// CUtlStringDictionary: a red-black tree of {copied text key, value}, ordered by a byte-wise or an
// ASCII-caseless comparison. The dictionary owns its key copies (from g_pMemAlloc) and its
// values; a null key is kept as null and sorts after every text. Equal keys are all kept, in
// insertion order; Find returns one of them. No locking: one thread at a time.
#pragma once

#include "corelib/strtools.h"
#include "corelib/utlrbtree.h"
#include "kelm0/memalloc.h"

#include <cstring>

// Key orders of the dictionary: false when a is null, true when only b is null.
inline bool CaseSensitiveKeyLess(const char* pszA, const char* pszB)
{
    if (!pszA)
        return false;
    if (!pszB)
        return true;
    return K_CompareStrings(pszA, pszB) < 0;
}
inline bool CaselessKeyLess(const char* pszA, const char* pszB)
{
    if (!pszA)
        return false;
    if (!pszB)
        return true;
    return K_CompareNoCase(pszA, pszB) < 0;
}

template <class V, class I = int> class CUtlStringDictionary
{
  public:
    using KeyLessFunc = bool (*)(const char*, const char*);

    struct Entry
    {
        char* m_pszKey;
        V m_Value;
    };
    // Orders entries by their keys with the dictionary's key order.
    struct EntryLess
    {
        KeyLessFunc m_pfnKeyLess;
        bool operator()(const Entry& a, const Entry& b) const
        {
            return m_pfnKeyLess(a.m_pszKey, b.m_pszKey);
        }
    };
    using Tree = CUtlRBTree<Entry, I, EntryLess>;

    explicit CUtlStringDictionary(KeyLessFunc pfnKeyLess = CaseSensitiveKeyLess, int nGrowSize = 0,
                                  int nInitSize = 0)
        : m_Tree(EntryLess{pfnKeyLess}, nGrowSize, nInitSize)
    {
    }
    ~CUtlStringDictionary() { Purge(); }
    CUtlStringDictionary(const CUtlStringDictionary&) = delete;
    CUtlStringDictionary& operator=(const CUtlStringDictionary&) = delete;

    static constexpr I InvalidIndex() { return Tree::InvalidIndex(); }

    // Inserts a copy of the key with the value and returns its index.
    I Insert(const char* pszKey, const V& value)
    {
        char* pszCopy = CopyKey(pszKey);
        return m_Tree.Insert(Entry{pszCopy, value});
    }
    I Insert(const char* pszKey) { return Insert(pszKey, V()); }

    // Index of an entry with an equal key, or InvalidIndex().
    I Find(const char* pszKey) const
    {
        const KeyLessFunc pfnLess = m_Tree.GetLessFunc().m_pfnKeyLess;
        I node = m_Tree.Root();
        while (node != InvalidIndex()) {
            const char* pszNodeKey = m_Tree.Element(node).m_pszKey;
            if (pfnLess(pszKey, pszNodeKey))
                node = m_Tree.LeftOf(node);
            else if (!pfnLess(pszNodeKey, pszKey))
                return node;
            else
                node = m_Tree.RightOf(node);
        }
        return InvalidIndex();
    }
    bool HasElement(const char* pszKey) const { return Find(pszKey) != InvalidIndex(); }

    // Removes one entry and frees its key copy.
    void RemoveAt(I node)
    {
        char* pszKey = m_Tree.Element(node).m_pszKey;
        m_Tree.Remove(node);
        FreeKey(pszKey);
    }
    // Removes an entry with an equal key; true when there was one.
    bool Remove(const char* pszKey)
    {
        const I node = Find(pszKey);
        if (node == InvalidIndex())
            return false;
        RemoveAt(node);
        return true;
    }
    // Frees every key copy (in order), then empties the tree; the node memory stays.
    void RemoveAll()
    {
        FreeKeys();
        m_Tree.RemoveAll();
    }
    // RemoveAll, then frees the node memory.
    void Purge()
    {
        FreeKeys();
        m_Tree.Purge();
    }

    V& operator[](I node) { return m_Tree.Element(node).m_Value; }
    const V& operator[](I node) const { return m_Tree.Element(node).m_Value; }
    V& Element(I node) { return m_Tree.Element(node).m_Value; }
    const V& Element(I node) const { return m_Tree.Element(node).m_Value; }
    // The stored key copy (null for a null key).
    const char* GetElementName(I node) const { return m_Tree.Element(node).m_pszKey; }

    int Count() const { return m_Tree.Count(); }
    bool IsValidIndex(I node) const { return m_Tree.IsValidIndex(node); }
    // In-order walk by key.
    I First() const { return m_Tree.Leftmost(); }
    I Next(I node) const { return m_Tree.Successor(node); }
    const Tree& GetTree() const { return m_Tree; }

  private:
    static char* CopyKey(const char* pszKey)
    {
        if (!pszKey)
            return nullptr;
        const size_t nBytes = strlen(pszKey) + 1;
        char* pszCopy = static_cast<char*>(g_pMemAlloc->Alloc(nBytes));
        memcpy(pszCopy, pszKey, nBytes);
        return pszCopy;
    }
    static void FreeKey(char* pszKey)
    {
        if (pszKey)
            g_pMemAlloc->Free(pszKey);
    }
    void FreeKeys()
    {
        for (I node = m_Tree.Leftmost(); node != InvalidIndex(); node = m_Tree.Successor(node)) {
            FreeKey(m_Tree.Element(node).m_pszKey);
            m_Tree.Element(node).m_pszKey = nullptr;
        }
    }

    Tree m_Tree;
};
