// Interned text: CUtlNameTable stores each distinct string once and names it by a 16-bit id
// (UtlNameId), ordered by a 16-bit hash first and the text second. Texts live in pool blocks
// that never move, so String() stays valid until RemoveAll. A table belongs to one thread;
// CUtlSharedNameTable adds a reader-writer lock and backs CUtlName, the process-wide (per
// module) 16-bit string handle.
#pragma once

#include "corelib/utlgrowarray.h"
#include "corelib/utlname.h"
#include "corelib/utlrbtree.h"
#include "kelm0/threadtools.h"

#include <cstdint>

// Two interleaved 8-bit Pearson lanes over a fixed permutation. The caseless hash folds a-z to
// A-Z first (ASCII only, so it never depends on the locale).
uint16_t HashNameCaseSensitive(const char* pszText);
uint16_t HashNameCaseless(const char* pszText);

class CUtlNameTable
{
  public:
    // nInitSize tree nodes are allocated at once (12 bytes each).
    explicit CUtlNameTable(int nGrowSize = 0, int nInitSize = 0, bool bCaseless = false);
    ~CUtlNameTable() { RemoveAll(); }
    CUtlNameTable(const CUtlNameTable&) = delete;
    CUtlNameTable& operator=(const CUtlNameTable&) = delete;

    // The id of the text, added when absent; UTL_INVALID_NAME for null. More than 65535 names
    // is fatal ("CUtlRBTree overflow!\n").
    UtlNameId AddString(const char* pszText);
    // The id, or UTL_INVALID_NAME; never adds. Not const: it uses the table's lookup slot.
    UtlNameId Find(const char* pszText);
    // "" for UTL_INVALID_NAME (and for an id the table never gave).
    const char* String(UtlNameId id) const;
    // Frees every name, the tree's nodes and the pool.
    void RemoveAll();

    int Count() const { return m_Tree.Count(); }
    bool IsCaseless() const { return m_bCaseless; }

    // Pool inspection: blocks in pool order, their entry-area capacity and bytes used, and where
    // a name's entry lies. False for an unknown id.
    int PoolBlockCount() const { return m_Pool.Count(); }
    int PoolBlockCapacity(int nBlock) const;
    int PoolBlockUsed(int nBlock) const;
    bool GetLocation(UtlNameId id, int* pnBlock, int* pnOffset) const;

  private:
    struct NameKey
    {
        uint16_t m_nBlock;  // 0xFFFF with m_nOffset 0xFFFF: the lookup slot
        uint16_t m_nOffset; // of the entry in the block's entry area
    };
    struct NameKeyLess
    {
        const CUtlNameTable* m_pTable;
        bool operator()(const NameKey& a, const NameKey& b) const;
    };
    // Block header {capacity; used}, then (at kBlockHeaderSize) the entry area. An entry is the
    // 16-bit hash followed by the text and its NUL, padded to an even size.
    struct PoolBlock;
    static constexpr int kBlockHeaderSize = 12;
    static constexpr int kMinBlockSize = 2048;

    uint16_t HashOf(const char* pszText) const;
    void KeyText(const NameKey& key, uint16_t* pnHash, const char** ppszText) const;
    int FindRoom(int nEntrySize);

    CUtlRBTree<NameKey, uint16_t, NameKeyLess> m_Tree;
    bool m_bCaseless;
    uint16_t m_nLookupHash = 0;
    const char* m_pszLookup = nullptr;
    CUtlGrowArray<PoolBlock*> m_Pool;
};

class CUtlSharedNameTable
{
  public:
    CUtlSharedNameTable() : m_Table(0, 32, false) {}

    UtlNameId AddString(const char* pszText); // under the write lock
    UtlNameId Find(const char* pszText);      // under the write lock (it uses the lookup slot)
    const char* String(UtlNameId id);         // under the read lock

  private:
    CUtlNameTable m_Table;
    CThreadSpinRWLock m_Lock;
};

// The shared table, created on first use and never destroyed.
CUtlSharedNameTable* EnsureSharedNameTable();
