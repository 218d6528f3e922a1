// The process-wide key-value system: slab memory for key-value nodes and the table of key names.
// Names live in pool blocks that never move, so NameForSymbol's text stays valid for the whole
// process. Symbols are indices into one list of distinct spellings; the case-insensitive symbol
// of a name is the symbol of the first spelling seen of it.

#include "kelm0/dbg.h"
#include "morvane/ikeyvaluessystem.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KELM_KV_PLAIN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELM_KV_PLAIN_HEAP 1
#endif
#endif

namespace {
constexpr int kMaxSymbols = 0xFFFFFF; // symbols are 24-bit
constexpr size_t kPoolBlockSize = 64 * 1024;

inline unsigned char FoldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

inline uint32_t HashExact(const char* psz, size_t nLength)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < nLength; ++i)
        h = (h ^ static_cast<unsigned char>(psz[i])) * 16777619u;
    return h;
}

inline uint32_t HashFolded(const char* psz, size_t nLength)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < nLength; ++i)
        h = (h ^ FoldAscii(static_cast<unsigned char>(psz[i]))) * 16777619u;
    return h;
}

inline bool EqualFolded(const char* a, const char* b, size_t nLength)
{
    for (size_t i = 0; i < nLength; ++i) {
        if (FoldAscii(static_cast<unsigned char>(a[i])) !=
            FoldAscii(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Open-addressing set of symbols keyed by a name hash (exact or folded spelling). Readers take
// no lock: a slot is one 64-bit word {hash, symbol + 1} published with release order after the
// symbol's entry was written, and a grown table replaces the old one, which stays allocated
// (readers may still be walking it; it only lacks the newest names). Writers hold the owner's
// mutex.
class CSymbolIndex
{
  public:
    CSymbolIndex() { m_pTable.store(NewTable(1024), std::memory_order_relaxed); }
    ~CSymbolIndex()
    {
        delete[] m_pTable.load(std::memory_order_relaxed)->m_pSlots;
        delete m_pTable.load(std::memory_order_relaxed);
        for (Table* pOld : m_Retired) {
            delete[] pOld->m_pSlots;
            delete pOld;
        }
    }
    CSymbolIndex(const CSymbolIndex&) = delete;
    CSymbolIndex& operator=(const CSymbolIndex&) = delete;

    // Walks the probe sequence of nHash and calls match(symbol) for each candidate; returns the
    // first symbol it accepts, or -1.
    template <class MATCH> int Find(uint32_t nHash, MATCH&& match) const
    {
        const Table* pTable = m_pTable.load(std::memory_order_acquire);
        const size_t mask = pTable->m_nMask;
        for (size_t i = nHash & mask;; i = (i + 1) & mask) {
            const uint64_t nSlot = pTable->m_pSlots[i].load(std::memory_order_acquire);
            if (nSlot == 0)
                return -1;
            const int nSymbol = static_cast<int>(static_cast<uint32_t>(nSlot) - 1);
            if (static_cast<uint32_t>(nSlot >> 32) == nHash && match(nSymbol))
                return nSymbol;
        }
    }

    // Under the writer's lock.
    void Insert(uint32_t nHash, int nSymbol)
    {
        Table* pTable = m_pTable.load(std::memory_order_relaxed);
        if ((m_nCount + 1) * 2 > pTable->m_nMask + 1) {
            Table* pBigger = NewTable((pTable->m_nMask + 1) * 2);
            for (size_t i = 0; i <= pTable->m_nMask; ++i) {
                const uint64_t nSlot = pTable->m_pSlots[i].load(std::memory_order_relaxed);
                if (nSlot != 0)
                    Place(pBigger, nSlot);
            }
            m_Retired.push_back(pTable);
            m_pTable.store(pBigger, std::memory_order_release);
            pTable = pBigger;
        }
        Place(pTable, static_cast<uint64_t>(nHash) << 32 | static_cast<uint32_t>(nSymbol + 1));
        ++m_nCount;
    }

  private:
    struct Table
    {
        size_t m_nMask;
        std::atomic<uint64_t>* m_pSlots;
    };

    static Table* NewTable(size_t nSlots)
    {
        Table* pTable = new Table{nSlots - 1, new std::atomic<uint64_t>[nSlots]};
        for (size_t i = 0; i < nSlots; ++i)
            pTable->m_pSlots[i].store(0, std::memory_order_relaxed);
        return pTable;
    }

    static void Place(Table* pTable, uint64_t nSlot)
    {
        size_t i = static_cast<uint32_t>(nSlot >> 32) & pTable->m_nMask;
        while (pTable->m_pSlots[i].load(std::memory_order_relaxed) != 0)
            i = (i + 1) & pTable->m_nMask;
        pTable->m_pSlots[i].store(nSlot, std::memory_order_release);
    }

    std::atomic<Table*> m_pTable;
    std::vector<Table*> m_Retired;
    size_t m_nCount = 0;
};

// Fixed-size cells for nodes, by 16-byte size class. Cells are never returned to the heap; freed
// cells are reused. Under AddressSanitizer every node is a heap block of its own, so the
// sanitizer sees use after free.
class CNodeAllocator
{
  public:
    static constexpr int kMaxNodeSize = 256;

    void* Alloc(int nSize)
    {
        if (nSize <= 0 || nSize > kMaxNodeSize)
            Error("KeyValuesSystem: node size %d is not supported\n", nSize);
#if defined(KELM_KV_PLAIN_HEAP)
        return std::malloc(static_cast<size_t>(nSize));
#else
        const int nClass = (nSize + 15) / 16 - 1;
        std::lock_guard<std::mutex> lock(m_Mutex);
        FreeCell*& pHead = m_pFree[nClass];
        if (!pHead)
            Refill(nClass);
        FreeCell* pCell = pHead;
        pHead = pCell->m_pNext;
        return pCell;
#endif
    }

    void Free(void* pMemory)
    {
        if (!pMemory)
            return;
#if defined(KELM_KV_PLAIN_HEAP)
        std::free(pMemory);
#else
        const uintptr_t base = reinterpret_cast<uintptr_t>(pMemory) & ~(kSlabSize - 1);
        const SlabHeader* pSlab = reinterpret_cast<const SlabHeader*>(base);
        std::lock_guard<std::mutex> lock(m_Mutex);
        FreeCell* pCell = static_cast<FreeCell*>(pMemory);
        pCell->m_pNext = m_pFree[pSlab->m_nClass];
        m_pFree[pSlab->m_nClass] = pCell;
#endif
    }

  private:
    static constexpr uintptr_t kSlabSize = 64 * 1024;
    struct FreeCell
    {
        FreeCell* m_pNext;
    };
    struct alignas(16) SlabHeader
    {
        int m_nClass;
    };

    void Refill(int nClass)
    {
        void* pSlab = std::aligned_alloc(kSlabSize, kSlabSize);
        if (!pSlab)
            Error("KeyValuesSystem: out of node memory\n");
        static_cast<SlabHeader*>(pSlab)->m_nClass = nClass;
        const size_t nCellSize = static_cast<size_t>(nClass + 1) * 16;
        char* pFirst = static_cast<char*>(pSlab) + sizeof(SlabHeader);
        char* pEnd = static_cast<char*>(pSlab) + kSlabSize;
        FreeCell* pHead = nullptr;
        // Link from the top down so that cells are handed out in address order.
        const size_t nCells = static_cast<size_t>(pEnd - pFirst) / nCellSize;
        for (size_t i = nCells; i-- > 0;) {
            FreeCell* pCell = reinterpret_cast<FreeCell*>(pFirst + i * nCellSize);
            pCell->m_pNext = pHead;
            pHead = pCell;
        }
        m_pFree[nClass] = pHead;
    }

    std::mutex m_Mutex;
    FreeCell* m_pFree[kMaxNodeSize / 16] = {};
};

class CKeyValuesSystem final : public IKeyValuesSystem
{
  public:
    void* AllocNodeMemory(int nSize) override { return m_Nodes.Alloc(nSize); }
    void FreeNodeMemory(void* pMemory) override { m_Nodes.Free(pMemory); }

    HKeySymbol SymbolForName(const char* pszName, bool bCreate) override
    {
        if (!pszName)
            return INVALID_KEY_SYMBOL;
        if (bCreate) {
            HKeySymbol caseless = INVALID_KEY_SYMBOL;
            CaseSensitiveSymbolForName(pszName, &caseless);
            return caseless;
        }
        const size_t nLength = std::strlen(pszName);
        return FindFolded(pszName, nLength, HashFolded(pszName, nLength));
    }

    HKeySymbol CaseSensitiveSymbolForName(const char* pszName, HKeySymbol* pCaseless) override
    {
        if (!pszName) {
            if (pCaseless)
                *pCaseless = INVALID_KEY_SYMBOL;
            return INVALID_KEY_SYMBOL;
        }
        const size_t nLength = std::strlen(pszName);
        const uint32_t nExact = HashExact(pszName, nLength);
        int nSymbol = FindExact(pszName, nLength, nExact);
        if (nSymbol < 0) {
            const uint32_t nFolded = HashFolded(pszName, nLength);
            std::lock_guard<std::mutex> lock(m_WriteLock);
            nSymbol = FindExact(pszName, nLength, nExact);
            if (nSymbol < 0)
                nSymbol = AddSymbol(pszName, nLength, nExact, nFolded);
        }
        if (pCaseless)
            *pCaseless = SymbolAt(nSymbol).m_nCaseless;
        return nSymbol;
    }

    const char* NameForSymbol(HKeySymbol symbol) override
    {
        if (symbol < 0 || symbol >= m_nSymbols.load(std::memory_order_acquire))
            return "";
        return SymbolAt(symbol).m_pszText;
    }

    bool ConditionSymbolValue(const char* pszName) override
    {
        if (!pszName)
            return false;
        std::lock_guard<std::mutex> lock(m_ConditionLock);
        auto it = m_Conditions.find(Folded(pszName));
        return it != m_Conditions.end() && it->second;
    }

    void SetConditionSymbolValue(const char* pszName, bool bValue) override
    {
        if (!pszName)
            return;
        std::lock_guard<std::mutex> lock(m_ConditionLock);
        m_Conditions[Folded(pszName)] = bValue;
    }

  private:
    struct Symbol
    {
        const char* m_pszText;
        uint32_t m_nLength;
        int32_t m_nCaseless;
    };
    static constexpr int kChunkBits = 12;
    static constexpr int kChunkSize = 1 << kChunkBits;
    static constexpr int kMaxChunks = (kMaxSymbols + kChunkSize) / kChunkSize;

    // Symbols never move: they live in chunks published once and never freed.
    const Symbol& SymbolAt(int nSymbol) const
    {
        const Symbol* pChunk = m_Chunks[nSymbol >> kChunkBits].load(std::memory_order_acquire);
        return pChunk[nSymbol & (kChunkSize - 1)];
    }

    static std::string Folded(const char* pszName)
    {
        std::string folded(pszName);
        for (char& c : folded)
            c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
        return folded;
    }

    int FindExact(const char* pszName, size_t nLength, uint32_t nHash) const
    {
        return m_Exact.Find(nHash, [&](int nSymbol) {
            const Symbol& s = SymbolAt(nSymbol);
            return s.m_nLength == nLength && std::memcmp(s.m_pszText, pszName, nLength) == 0;
        });
    }

    int FindFolded(const char* pszName, size_t nLength, uint32_t nHash) const
    {
        return m_Caseless.Find(nHash, [&](int nSymbol) {
            const Symbol& s = SymbolAt(nSymbol);
            return s.m_nLength == nLength && EqualFolded(s.m_pszText, pszName, nLength);
        });
    }

    // Under the write lock.
    int AddSymbol(const char* pszName, size_t nLength, uint32_t nExact, uint32_t nFolded)
    {
        const int nSymbol = m_nSymbols.load(std::memory_order_relaxed);
        if (nSymbol >= kMaxSymbols)
            Error("KeyValuesSystem: more than %d key names\n", kMaxSymbols);
        int nCaseless = FindFolded(pszName, nLength, nFolded);
        if (nCaseless < 0)
            nCaseless = nSymbol;
        Symbol* pChunk = m_Chunks[nSymbol >> kChunkBits].load(std::memory_order_relaxed);
        if (!pChunk) {
            pChunk = new Symbol[kChunkSize];
            m_Chunks[nSymbol >> kChunkBits].store(pChunk, std::memory_order_release);
        }
        pChunk[nSymbol & (kChunkSize - 1)] =
            Symbol{StoreText(pszName, nLength), static_cast<uint32_t>(nLength), nCaseless};
        m_nSymbols.store(nSymbol + 1, std::memory_order_release);
        // Published last: a reader that finds the slot sees the whole entry.
        if (nCaseless == nSymbol)
            m_Caseless.Insert(nFolded, nSymbol);
        m_Exact.Insert(nExact, nSymbol);
        return nSymbol;
    }

    const char* StoreText(const char* pszName, size_t nLength)
    {
        const size_t nNeed = nLength + 1;
        if (m_Pool.empty() || kPoolBlockSize - m_nPoolUsed < nNeed) {
            if (nNeed > kPoolBlockSize / 4) {
                // A long name gets a block of its own; the current block stays open.
                m_BigNames.emplace_back(new char[nNeed]);
                std::memcpy(m_BigNames.back().get(), pszName, nNeed);
                return m_BigNames.back().get();
            }
            m_Pool.emplace_back(new char[kPoolBlockSize]);
            m_nPoolUsed = 0;
        }
        char* pText = m_Pool.back().get() + m_nPoolUsed;
        std::memcpy(pText, pszName, nNeed);
        m_nPoolUsed += nNeed;
        return pText;
    }

    CNodeAllocator m_Nodes;

    std::mutex m_WriteLock;
    std::atomic<Symbol*> m_Chunks[kMaxChunks] = {};
    std::atomic<int> m_nSymbols{0};
    CSymbolIndex m_Exact;
    CSymbolIndex m_Caseless;
    std::vector<std::unique_ptr<char[]>> m_Pool;
    std::vector<std::unique_ptr<char[]>> m_BigNames;
    size_t m_nPoolUsed = 0;

    std::mutex m_ConditionLock;
    std::unordered_map<std::string, bool> m_Conditions;
};
} // namespace

IKeyValuesSystem* KeyValuesSystem()
{
    // Never destroyed: trees may be freed by static destructors of any module.
    static CKeyValuesSystem* s_pSystem = new CKeyValuesSystem;
    return s_pSystem;
}
