// The process-wide key-value system: slab memory for key-value nodes and the table of key names.
// Names live in pool blocks that never move, so NameForSymbol's text stays valid for the whole
// process. Symbols are indices into one list of distinct spellings; the case-insensitive symbol
// of a name is the symbol of the first spelling seen of it.

#include "corelib/strtools.h"
#include "kelm0/dbg.h"
#include "morvane/ikeyvaluessystem.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <pthread.h>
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
    return static_cast<unsigned char>(K_ToLowerASCII(static_cast<char>(c)));
}

// Up to 8 bytes of a name as one little-endian word, zero-filled past nLength.
inline uint64_t LoadWord(const char* psz, size_t nLength)
{
    uint64_t nWord = 0;
    std::memcpy(&nWord, psz, nLength < 8 ? nLength : 8);
    return nWord;
}

// ASCII capitals of all eight bytes made small at once: 0x20 is added to every byte of A..Z.
inline uint64_t FoldWord(uint64_t nWord)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t nLow = nWord & ~kHigh; // bytes 0..127: sums below never carry across bytes
    const uint64_t nAtLeastA = (nLow + (kOnes * (128 - 'A'))) & kHigh;
    const uint64_t nAboveZ = (nLow + (kOnes * (127 - 'Z'))) & kHigh;
    const uint64_t nCapital = nAtLeastA & ~nAboveZ & ~nWord;
    return nWord | (nCapital >> 2);
}

inline uint64_t MixWord(uint64_t nHash, uint64_t nWord)
{
    nHash = (nHash ^ nWord) * 0x9E3779B97F4A7C15ull;
    return nHash ^ (nHash >> 29);
}

// Word-at-a-time hash of a name; with bFold, names that differ only in the case of ASCII
// letters hash alike.
template <bool bFold> inline uint32_t HashName(const char* psz, size_t nLength)
{
    uint64_t nHash = 0xCBF29CE484222325ull ^ nLength;
    for (size_t i = 0; i < nLength; i += 8) {
        const uint64_t nWord = LoadWord(psz + i, nLength - i);
        nHash = MixWord(nHash, bFold ? FoldWord(nWord) : nWord);
    }
    nHash *= 0xFF51AFD7ED558CCDull;
    return static_cast<uint32_t>(nHash >> 32);
}

inline uint32_t HashExact(const char* psz, size_t nLength)
{
    return HashName<false>(psz, nLength);
}

inline uint32_t HashFolded(const char* psz, size_t nLength)
{
    return HashName<true>(psz, nLength);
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

// Fixed-size cells for nodes, by 16-byte size class, cut from 64 KiB slabs. Cells are never
// returned to the heap; freed cells are reused. Each thread keeps its own free cells and the
// rest of its newest slab per class, so allocating and freeing take no lock: only whole batches
// of free cells move between a thread and the shared stack of batches (under the lock), and a
// thread that ends gives its cells back there. Under AddressSanitizer every node is a heap block
// of its own, so the sanitizer sees use after free.
class CNodeAllocator
{
  public:
    static constexpr int kMaxNodeSize = 256;

    // One per process, never destroyed: trees may be freed at any time until the process ends.
    CNodeAllocator()
    {
        s_pInstance = this;
        if (pthread_key_create(&m_ThreadKey, ReleaseThreadCache) != 0)
            Error("KeyValuesSystem: no thread key for the node caches\n");
    }

    void* Alloc(int nSize)
    {
        if (nSize <= 0 || nSize > kMaxNodeSize)
            Error("KeyValuesSystem: node size %d is not supported\n", nSize);
#if defined(KELM_KV_PLAIN_HEAP)
        return std::malloc(static_cast<size_t>(nSize));
#else
        const int nClass = (nSize + 15) / 16 - 1;
        ClassCache& cache = Cache().m_Classes[nClass];
        if (FreeCell* pCell = cache.m_pFree) {
            cache.m_pFree = pCell->m_pNext;
            // Cells freed long ago are cold, and each one names the next: the one after the
            // next is fetched now (its address was noted when this cell was freed), so that it
            // has arrived when it is asked for. A stale note (a batch head's link) only fetches
            // a line for nothing.
            __builtin_prefetch(pCell->m_pAfterNext, 1);
            if (cache.m_nFree > 0)
                --cache.m_nFree;
            return pCell;
        }
        if (cache.m_pSpare) {
            FreeCell* pCell = cache.m_pSpare;
            cache.m_pFree = pCell->m_pNext;
            cache.m_nFree = kBatch - 1;
            cache.m_pSpare = nullptr;
            return pCell;
        }
        return AllocSlow(nClass, cache);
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
        const int nClass = reinterpret_cast<const SlabHeader*>(base)->m_nClass;
        ClassCache& cache = Cache().m_Classes[nClass];
        FreeCell* pCell = static_cast<FreeCell*>(pMemory);
        pCell->m_pNext = cache.m_pFree;
        pCell->m_pAfterNext = cache.m_pFree ? cache.m_pFree->m_pNext : nullptr;
        cache.m_pFree = pCell;
        if (++cache.m_nFree >= kBatch) {
            // A full batch becomes the spare; an older spare goes to the shared stack.
            if (cache.m_pSpare)
                PushBatch(nClass, cache.m_pSpare);
            cache.m_pSpare = cache.m_pFree;
            cache.m_pFree = nullptr;
            cache.m_nFree = 0;
        }
#endif
    }

  private:
    static constexpr uintptr_t kSlabSize = 64 * 1024;
    static constexpr int kClasses = kMaxNodeSize / 16;
    // Free cells a thread collects before a batch is set aside.
    static constexpr int kBatch = 256;

    // A free cell; the first cell of a batch on the shared stack links the next batch in place
    // of the cell after its next one.
    struct FreeCell
    {
        FreeCell* m_pNext;
        union {
            FreeCell* m_pAfterNext; // a hint for fetching ahead: may be stale
            FreeCell* m_pNextBatch;
        };
    };
    struct alignas(16) SlabHeader
    {
        int m_nClass;
    };
    struct ClassCache
    {
        FreeCell* m_pFree;  // free cells, linked
        int m_nFree;        // about how many (a batch taken from the stack counts as full)
        FreeCell* m_pSpare; // a full batch, or null
        char* m_pBump;      // the unused rest of the thread's newest slab
        char* m_pBumpEnd;
    };
    struct ThreadCache
    {
        ClassCache m_Classes[kClasses];
        bool m_bRegistered;
    };

    // The calling thread's cache (trivially destructible, so frees during process exit still find
    // it). A thread that ends gives its cells back through the thread key's destructor. Every
    // node allocation asks for it: a pointer in the initial-exec model reads it without a call
    // into the dynamic loader; the cache itself is looked up that way once per thread.
    ThreadCache& Cache()
    {
        static thread_local ThreadCache* t_pCache __attribute__((tls_model("initial-exec"))) =
            nullptr;
        if (__builtin_expect(t_pCache == nullptr, 0))
            t_pCache = &RegisterThreadCache();
        return *t_pCache;
    }
    ThreadCache& RegisterThreadCache()
    {
        static thread_local ThreadCache s_Cache;
        if (!s_Cache.m_bRegistered) {
            s_Cache.m_bRegistered = true;
            pthread_setspecific(m_ThreadKey, &s_Cache);
        }
        return s_Cache;
    }

    static size_t CellSize(int nClass)
    {
        return static_cast<size_t>(nClass + 1) * 16;
    }

    // No free cell in the thread: the rest of its slab, a batch from the stack, or a new slab.
    void* AllocSlow(int nClass, ClassCache& cache)
    {
        const size_t nCellSize = CellSize(nClass);
        if (cache.m_pBump && static_cast<size_t>(cache.m_pBumpEnd - cache.m_pBump) >= nCellSize) {
            void* pCell = cache.m_pBump;
            cache.m_pBump += nCellSize;
            return pCell;
        }
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (FreeCell* pBatch = m_pBatches[nClass]) {
                m_pBatches[nClass] = pBatch->m_pNextBatch;
                cache.m_pFree = pBatch->m_pNext;
                cache.m_nFree = kBatch - 1;
                return pBatch;
            }
        }
        char* pSlab = static_cast<char*>(std::aligned_alloc(kSlabSize, kSlabSize));
        if (!pSlab)
            Error("KeyValuesSystem: out of node memory\n");
        reinterpret_cast<SlabHeader*>(pSlab)->m_nClass = nClass;
        char* pFirst = pSlab + sizeof(SlabHeader);
        cache.m_pBump = pFirst + nCellSize;
        cache.m_pBumpEnd = pFirst + (kSlabSize - sizeof(SlabHeader)) / nCellSize * nCellSize;
        return pFirst;
    }

    void PushBatch(int nClass, FreeCell* pBatch)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        pBatch->m_pNextBatch = m_pBatches[nClass];
        m_pBatches[nClass] = pBatch;
    }

    // A thread's free cells and the rest of its slabs go to the shared stack.
    static void ReleaseThreadCache(void* pThreadCache)
    {
        for (int nClass = 0; nClass < kClasses; ++nClass) {
            ClassCache& cache = static_cast<ThreadCache*>(pThreadCache)->m_Classes[nClass];
            const size_t nCellSize = CellSize(nClass);
            while (cache.m_pBump &&
                   static_cast<size_t>(cache.m_pBumpEnd - cache.m_pBump) >= nCellSize) {
                FreeCell* pCell = reinterpret_cast<FreeCell*>(cache.m_pBump);
                pCell->m_pNext = cache.m_pFree;
                cache.m_pFree = pCell;
                cache.m_pBump += nCellSize;
            }
            for (FreeCell* pBatch : {cache.m_pFree, cache.m_pSpare}) {
                if (pBatch)
                    s_pInstance->PushBatch(nClass, pBatch);
            }
            cache = ClassCache{};
        }
    }

    static CNodeAllocator* s_pInstance;
    pthread_key_t m_ThreadKey;
    std::mutex m_Mutex;
    FreeCell* m_pBatches[kClasses] = {};
};
CNodeAllocator* CNodeAllocator::s_pInstance = nullptr;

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
