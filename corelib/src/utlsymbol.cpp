// Name tables, the shared name table and the 16-bit name hashes.

#include "corelib/utlsymbol.h"

#include "corelib/strtools.h"
#include "kelm0/memalloc.h"

#include <cstring>

namespace {
// A fixed permutation of 0..255; it only orders the trees in memory.
// clang-format off
constexpr uint8_t kPearson[256] = {
    238, 164, 191, 168, 204, 179, 240, 170, 208, 133, 111, 248,  89, 105,  91,  78,
    207, 124, 175, 230, 132,  49,  26, 236, 122,   7, 233, 155,  25, 215, 224, 210,
     92,  56, 151, 192, 195, 246, 206, 145,  54,  64,  29,  65, 247, 231, 118,  62,
    131,  61,  98, 220,  11, 173, 211, 184,  21,  90,  86,  72,  10,  18, 249, 194,
    108,  23, 103, 114,   1, 244,  28,  60, 146, 178, 150,  68,  88,  87, 126,  27,
    229,  20, 253, 142,  33, 123,  36, 120,  94, 186,  57,  32,  69,  47, 100, 115,
    158, 174, 125, 163, 223, 213,   9,  39,  63,  80,  45, 181, 117, 203,   4, 216,
    166, 180,  58,  79,  85, 101, 183, 156, 104,  77,  53, 140, 190,  74,  31, 159,
    162, 254, 171, 119, 135, 218, 232,   0,  38, 141,  16, 185,  44, 102, 205,  43,
    138, 177, 234,  34,  99, 157, 169, 116, 121,  59, 176, 200,  13, 160, 144,  84,
    199, 154,   5,  42, 130,  81, 107, 129, 212, 187,  97, 172, 188, 227, 226, 147,
     83, 127,  17, 148,  93, 198, 189, 128, 237,  15,  46, 139, 196,  30,  67,   3,
     96, 134, 112,  52,  37,  35, 235, 214, 110, 201, 165,  19,  50, 109,  66,  22,
    241, 106,  14,   2,  41, 182,   6, 202, 136,  40,  95, 193, 255, 228,  12, 250,
    217, 221,  75, 252, 149, 251, 209, 137,  51, 197,  82, 243,  24, 152, 153, 219,
     55,  76, 161, 113, 143, 222, 167,  71,  48,  70, 239, 242, 245, 225,  73,   8,
};
// clang-format on

inline unsigned char UpperAscii(unsigned char c)
{
    return static_cast<unsigned char>(K_ToUpperASCII(static_cast<char>(c)));
}

// Chains two 8-bit hashes, each step mixing a character with the other half. For "abc", 'a' sets
// hi, 'b' with hi sets lo, and 'c' with lo sets hi again. Empty text gives 0.
template <bool CASELESS> uint16_t PearsonHash(const char* pszText)
{
    unsigned hi = 0;
    unsigned lo = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pszText);
    while (*p) {
        hi = kPearson[(CASELESS ? UpperAscii(*p) : *p) ^ lo];
        // A text of odd length ends here, leaving lo from the step before.
        if (!*++p)
            break;
        lo = kPearson[(CASELESS ? UpperAscii(*p) : *p) ^ hi];
        ++p;
    }
    return static_cast<uint16_t>(hi << 8 | lo);
}

// A key with this value in both fields stands for the text being looked up. It cannot be a stored
// entry, as entry offsets are even.
constexpr uint16_t kLookupSlot = 0xFFFF;
} // namespace

uint16_t HashNameCaseSensitive(const char* pszText)
{
    return pszText ? PearsonHash<false>(pszText) : 0;
}

uint16_t HashNameCaseless(const char* pszText)
{
    return pszText ? PearsonHash<true>(pszText) : 0;
}

// A header followed by entries, each a 16-bit hash and then the terminated text. The tree's keys
// hold only a block number and an offset into this area.
struct CUtlNameTable::PoolBlock
{
    int m_nCapacity; // bytes of the entry area
    // Also the offset of the next entry. It only grows, as single names are not removed.
    int m_nUsed;
    char* EntryArea() { return reinterpret_cast<char*>(this) + kBlockHeaderSize; }
    const char* EntryArea() const { return reinterpret_cast<const char*>(this) + kBlockHeaderSize; }
};

// The comparator keeps a pointer to this table, so the table must stay at its address while the
// tree is in use.
CUtlNameTable::CUtlNameTable(int nGrowSize, int nInitSize, bool bCaseless)
    : m_Tree(NameKeyLess{this}, nGrowSize, nInitSize), m_bCaseless(bCaseless), m_Pool(8)
{
}

uint16_t CUtlNameTable::HashOf(const char* pszText) const
{
    // Must follow the same case rule as NameKeyLess: if "Foo" and "foo" hashed apart in a caseless
    // table, they would become two names.
    return m_bCaseless ? HashNameCaseless(pszText) : HashNameCaseSensitive(pszText);
}

void CUtlNameTable::KeyText(const NameKey& key, uint16_t* pnHash, const char** ppszText) const
{
    // Lets the tree compare a text that is not in the pool, using the hash and pointer that Find
    // has set.
    if (key.m_nBlock == kLookupSlot && key.m_nOffset == kLookupSlot) {
        *pnHash = m_nLookupHash;
        *ppszText = m_pszLookup;
        return;
    }
    const char* pEntry = m_Pool[key.m_nBlock]->EntryArea() + key.m_nOffset;
    std::memcpy(pnHash, pEntry, sizeof(uint16_t));
    *ppszText = pEntry + sizeof(uint16_t);
}

bool CUtlNameTable::NameKeyLess::operator()(const NameKey& a, const NameKey& b) const
{
    uint16_t nHashA, nHashB;
    const char* pszA;
    const char* pszB;
    m_pTable->KeyText(a, &nHashA, &pszA);
    m_pTable->KeyText(b, &nHashB, &pszB);
    // Hashes decide first and the text only on a tie, so the tree is not in alphabetical order,
    // and names with colliding hashes still stay distinct.
    if (nHashA != nHashB)
        return nHashA < nHashB;
    return m_pTable->m_bCaseless ? K_CompareNoCase(pszA, pszB) < 0
                                 : K_CompareStrings(pszA, pszB) < 0;
}

UtlNameId CUtlNameTable::Find(const char* pszText)
{
    if (!pszText)
        return UTL_INVALID_NAME;
    // The tree's Find takes only a key, so the text travels through these members. This makes a
    // lookup a write to the table.
    m_nLookupHash = HashOf(pszText);
    m_pszLookup = pszText;
    const uint16_t node = m_Tree.Find(NameKey{kLookupSlot, kLookupSlot});
    // The caller's text is needed only during the search.
    m_pszLookup = nullptr;
    // The node index serves as the name's id.
    return node;
}

int CUtlNameTable::FindRoom(int nEntrySize)
{
    // First fit: a short name can still fill the end of an older block after newer ones were
    // added.
    for (int i = 0; i < m_Pool.Count(); ++i) {
        if (m_Pool[i]->m_nCapacity - m_Pool[i]->m_nUsed >= nEntrySize)
            return i;
    }
    // A name too long for a minimum block gets one of exactly its own size.
    const int nBlockSize = nEntrySize + kBlockHeaderSize > kMinBlockSize
                               ? nEntrySize + kBlockHeaderSize
                               : kMinBlockSize;
    PoolBlock* pBlock =
        static_cast<PoolBlock*>(g_pMemAlloc->Alloc(static_cast<size_t>(nBlockSize)));
    pBlock->m_nCapacity = nBlockSize - kBlockHeaderSize;
    pBlock->m_nUsed = 0;
    // Growing m_Pool moves only the block pointers, so texts handed out by String stay where they
    // are.
    return m_Pool.AddToTail(pBlock);
}

UtlNameId CUtlNameTable::AddString(const char* pszText)
{
    if (!pszText)
        return UTL_INVALID_NAME;
    // A known name keeps its id. In a caseless table the first spelling added is the one String
    // returns.
    const UtlNameId found = Find(pszText);
    if (found != UTL_INVALID_NAME)
        return found;

    const int nLength = static_cast<int>(std::strlen(pszText));
    // Two bytes of hash, the text and its terminator, rounded up to even: "ab" needs 5 and takes
    // 6, "abc" takes exactly 6.
    const int nEntrySize = (nLength + 4) & ~1;
    const int nBlock = FindRoom(nEntrySize);
    PoolBlock* pBlock = m_Pool[nBlock];
    const int nOffset = pBlock->m_nUsed;
    char* pEntry = pBlock->EntryArea() + nOffset;
    const uint16_t nHash = HashOf(pszText);
    std::memcpy(pEntry, &nHash, sizeof(nHash));
    std::memcpy(pEntry + sizeof(nHash), pszText, static_cast<size_t>(nLength) + 1);
    pBlock->m_nUsed += nEntrySize;
    // The entry must be complete by now, because the insertion compares it through the hash and
    // text in the block.
    return m_Tree.Insert(NameKey{static_cast<uint16_t>(nBlock), static_cast<uint16_t>(nOffset)});
}

const char* CUtlNameTable::String(UtlNameId id) const
{
    if (id == UTL_INVALID_NAME || !m_Tree.IsValidIndex(id))
        return "";
    uint16_t nHash;
    const char* pszText;
    KeyText(m_Tree.Element(id), &nHash, &pszText);
    return pszText;
}

void CUtlNameTable::RemoveAll()
{
    // The tree's keys refer to the blocks, so it goes first. Earlier ids and text pointers are no
    // longer usable afterwards.
    m_Tree.Purge();
    for (int i = 0; i < m_Pool.Count(); ++i)
        g_pMemAlloc->Free(m_Pool[i]);
    m_Pool.FreeAll();
}

int CUtlNameTable::PoolBlockCapacity(int nBlock) const
{
    return m_Pool.IsValidIndex(nBlock) ? m_Pool[nBlock]->m_nCapacity : 0;
}

int CUtlNameTable::PoolBlockUsed(int nBlock) const
{
    return m_Pool.IsValidIndex(nBlock) ? m_Pool[nBlock]->m_nUsed : 0;
}

bool CUtlNameTable::GetLocation(UtlNameId id, int* pnBlock, int* pnOffset) const
{
    // On failure the outputs are left untouched.
    if (id == UTL_INVALID_NAME || !m_Tree.IsValidIndex(id))
        return false;
    const NameKey& key = m_Tree.Element(id);
    *pnBlock = key.m_nBlock;
    *pnOffset = key.m_nOffset;
    return true;
}

UtlNameId CUtlSharedNameTable::AddString(const char* pszText)
{
    m_Lock.LockForWrite();
    const UtlNameId id = m_Table.AddString(pszText);
    m_Lock.UnlockWrite();
    return id;
}

UtlNameId CUtlSharedNameTable::Find(const char* pszText)
{
    // A write lock even for a lookup: under a read lock, two threads would overwrite each other's
    // lookup text and hash.
    m_Lock.LockForWrite();
    const UtlNameId id = m_Table.Find(pszText);
    m_Lock.UnlockWrite();
    return id;
}

const char* CUtlSharedNameTable::String(UtlNameId id)
{
    // Reading an entry changes nothing, so a read lock is enough. The pointer outlives the lock
    // because blocks stay in place until RemoveAll.
    m_Lock.LockForRead();
    const char* pszText = m_Table.String(id);
    m_Lock.UnlockRead();
    return pszText;
}

CUtlSharedNameTable* EnsureSharedNameTable()
{
    // Never destroyed: names may be used by static destructors.
    static CUtlSharedNameTable* const s_pTable = new CUtlSharedNameTable;
    return s_pTable;
}

// Equal texts share one id. A null text gets UTL_INVALID_NAME, which String turns into an empty
// text.
CUtlName::CUtlName(const char* pszText) : m_nId(EnsureSharedNameTable()->AddString(pszText)) {}

const char* CUtlName::String() const
{
    return EnsureSharedNameTable()->String(m_nId);
}
