// KeyValues nodes: names, links, paths, typed getters and setters, copying and merging. The
// text format lives in keyvaluestext.cpp.

#include "corelib/keyvalues.h"

#include "corelib/strtools.h"
#include "kvnumbers.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Holds a tree of named, typed values in which m_pSub leads to a node's first child and m_pPeer to
// its next sibling. Names are kept as a pair of symbols, the caseless one for look-ups and the
// exact one for the spelling. Readers and writers both resolve a slash-separated path through
// FindByPath, but only writers create the nodes that are absent. Numbers, pointers and colours
// share one 8-byte slot, while texts are separate copies owned by the node. Reading a value as
// text converts the node itself, so the returned pointer lasts only until that text is replaced or
// freed.
IKeyValuesSystem* KVSystem()
{
    static IKeyValuesSystem* const s_pSystem = KeyValuesSystem();
    return s_pSystem;
}

// String values of up to this many bytes (with the terminator) live in the key-value system's
// node memory, which costs no lock and no heap call; longer ones are heap blocks. The node notes
// which (bOnHeap), so that freeing a text does not read it (a list's old rows are cold).
constexpr size_t kMaxNodeMemoryText = 256;

char* DuplicateString(const char* pszText, bool& bOnHeap)
{
    const size_t nLength = std::strlen(pszText);
    // The terminator counts: 255 characters still go to node memory and 256 go to the heap. The
    // caller must keep the flag with the pointer, because FreeString has no other way to tell the
    // two apart.
    bOnHeap = nLength + 1 > kMaxNodeMemoryText;
    char* pszCopy =
        bOnHeap ? new char[nLength + 1]
                : static_cast<char*>(KVSystem()->AllocNodeMemory(static_cast<int>(nLength + 1)));
    std::memcpy(pszCopy, pszText, nLength + 1);
    return pszCopy;
}

void FreeString(char* pszText, bool bOnHeap)
{
    // delete[] accepts null by itself; the node memory branch does its own check.
    if (bOnHeap)
        delete[] pszText;
    else if (pszText)
        KVSystem()->FreeNodeMemory(pszText);
}

kchar* DuplicateWide(const kchar* pwszText)
{
    const size_t nLength = static_cast<size_t>(K_WideStringLength(pwszText));
    // Wide copies are heap blocks whatever their length, which is why FreeStrings can use delete[]
    // on them without a flag.
    kchar* pwszCopy = new kchar[nLength + 1];
    std::memcpy(pwszCopy, pwszText, (nLength + 1) * sizeof(kchar));
    return pwszCopy;
}

// UTF-16 to UTF-8 in a buffer sized for the whole text (3 bytes per unit at most).
bool WideToUTF8(const kchar* pwszText, std::vector<char>& out)
{
    const size_t nUnits = static_cast<size_t>(K_WideStringLength(pwszText));
    out.resize(nUnits * 3 + 1);
    return K_UnicodeToUTF8(pwszText, out.data(), static_cast<int>(out.size())) > 0;
}

// UTF-8 to UTF-16 in a buffer sized for the whole text (one unit per byte at most).
bool UTF8ToWide(const char* pszText, std::vector<kchar>& out)
{
    const size_t nBytes = std::strlen(pszText);
    out.resize(nBytes + 1);
    return K_UTF8ToUnicode(pszText, out.data(), static_cast<int>(out.size() * sizeof(kchar))) > 0;
}

// sscanf "%lld" as a key-value string is read: 0 when no number starts the text.
int64_t ParseInt64Text(const char* pszText)
{
    char* pEnd = nullptr;
    errno = 0;
    // A number beyond the int64 range comes back as the nearest limit, since strtoll clamps it.
    const long long nValue = std::strtoll(pszText, &pEnd, 10);
    return pEnd == pszText ? 0 : static_cast<int64_t>(nValue);
}

int SlotAsInt(const void* pSlot)
{
    int nValue;
    // Takes the first four bytes of the 8-byte slot, which on a little-endian machine are the low
    // half of a pointer.
    std::memcpy(&nValue, pSlot, sizeof(nValue));
    return nValue;
}
} // namespace

void* KeyValues::Allocate(size_t nSize)
{
    return KVSystem()->AllocNodeMemory(static_cast<int>(nSize));
}

void* KeyValues::operator new(size_t nSize)
{
    return Allocate(nSize);
}

void KeyValues::operator delete(void* pMemory)
{
    // This must match Allocate, as node cells belong to the key-value system and not to the heap.
    KVSystem()->FreeNodeMemory(pMemory);
}

void KeyValues::Init()
{
    static_assert(sizeof(m_nUint64) == 8 && sizeof(m_pValue) == 8,
                  "the value slot holds a pointer or a uint64");
    // Every constructor gets here before it sets a name or value. The text pointers must be null
    // by then, because the first AssignString frees whatever they hold.
    m_nKeyNameWord = 0;
    m_iDataType = TYPE_NONE;
    m_bHasEscapes = 0;
    m_bTextOnHeap = 0;
    m_nKeyNameHigh = 0;
    m_pszValue = nullptr;
    m_pwszValue = nullptr;
    m_nUint64 = 0;
    m_pPeer = nullptr;
    m_pSub = nullptr;
}

KeyValues::KeyValues(const char* pszName)
{
    Init();
    SetName(pszName);
}

KeyValues::KeyValues(const char* pszName, const char* pszKey, const char* pszValue)
    : KeyValues(pszName)
{
    // The delegated constructor has finished the node by now, so the ordinary path writer can be
    // used. The key is a path, and a null key puts the value on this node itself.
    WriteString(pszKey, pszValue);
}

KeyValues::KeyValues(const char* pszName, const char* pszKey, const kchar* pwszValue)
    : KeyValues(pszName)
{
    WriteWideString(pszKey, pwszValue);
}

KeyValues::KeyValues(const char* pszName, const char* pszKey, int nValue) : KeyValues(pszName)
{
    WriteInt(pszKey, nValue);
}

KeyValues::KeyValues(const char* pszName, const char* pszKey1, const char* pszValue1,
                     const char* pszKey2, const char* pszValue2)
    : KeyValues(pszName)
{
    WriteString(pszKey1, pszValue1);
    WriteString(pszKey2, pszValue2);
}

KeyValues::KeyValues(const char* pszName, const char* pszKey1, int nValue1, const char* pszKey2,
                     int nValue2)
    : KeyValues(pszName)
{
    WriteInt(pszKey1, nValue1);
    WriteInt(pszKey2, nValue2);
}

KeyValues::KeyValues(HKeySymbol exact, HKeySymbol caseless)
{
    Init();
    SetSymbols(exact, caseless);
}

KeyValuesName::KeyValuesName(const char* pszName) : m_Caseless(INVALID_KEY_SYMBOL)
{
    // Both symbols are looked up once here, so a name used for many nodes costs no further string
    // look-ups.
    m_Exact = KVSystem()->CaseSensitiveSymbolForName(pszName ? pszName : "", &m_Caseless);
}

KeyValues::KeyValues(const KeyValuesName& name) : KeyValues(name.Exact(), name.Caseless()) {}

void KeyValues::SetName(const char* pszName)
{
    HKeySymbol caseless = INVALID_KEY_SYMBOL;
    const HKeySymbol exact =
        KVSystem()->CaseSensitiveSymbolForName(pszName ? pszName : "", &caseless);
    SetSymbols(exact, caseless);
}

void KeyValues::SetSymbols(HKeySymbol exact, HKeySymbol caseless)
{
    const uint32_t nExact = static_cast<uint32_t>(exact);
    // Two 24-bit symbols are packed into 32 plus 16 bits: exact 0x012345 and caseless 0x000678
    // give the word 0x45000678 and the high part 0x0123. Bits above the 24th are lost.
    m_nKeyNameWord = (static_cast<uint32_t>(caseless) & 0xFFFFFF) | (nExact & 0xFF) << 24;
    m_nKeyNameHigh = static_cast<uint16_t>(nExact >> 8);
}

const char* KeyValues::KeyName() const
{
    return KVSystem()->NameForSymbol(CaseSensitiveKeySymbol());
}

void KeyValues::Rename(const char* pszName)
{
    SetName(pszName);
}

KeyValues* KeyValues::FindBySymbol(HKeySymbol symbol) const
{
    // Among children with the same name the first one wins.
    for (KeyValues* pChild = m_pSub; pChild; pChild = pChild->m_pPeer) {
        if (pChild->KeySymbol() == symbol)
            return pChild;
    }
    return nullptr;
}

KeyValues* KeyValues::FindChild(const char* pszName) const
{
    const HKeySymbol symbol = KVSystem()->SymbolForName(pszName, false);
    // A name without a symbol cannot belong to any child, so the walk is skipped.
    return symbol == INVALID_KEY_SYMBOL ? nullptr : FindBySymbol(symbol);
}

void KeyValues::AppendChild(KeyValues* pNode)
{
    if (!pNode)
        return;
    if (!m_pSub) {
        m_pSub = pNode;
        return;
    }
    // Nothing checks for an equal name, so duplicates are possible here, unlike in FindOrAddChild.
    // The node's own sibling link is left alone, so a whole chain can be appended by its first
    // node.
    KeyValues* pLast = m_pSub;
    while (pLast->m_pPeer)
        pLast = pLast->m_pPeer;
    pLast->m_pPeer = pNode;
}

KeyValues* KeyValues::FindOrNewChild(const KeyValuesName& name)
{
    return FindOrAddChild(name.Exact(), name.Caseless());
}

KeyValues* KeyValues::FindOrAddChild(HKeySymbol exact, HKeySymbol caseless)
{
    // The search remembers the last child it passed, so a miss can append without a second walk.
    KeyValues* pLast = nullptr;
    for (KeyValues* pChild = m_pSub; pChild; pChild = pChild->m_pPeer) {
        if (pChild->KeySymbol() == caseless)
            return pChild;
        pLast = pChild;
    }
    KeyValues* pChild = new KeyValues(exact, caseless);
    pChild->m_bHasEscapes = m_bHasEscapes;
    if (pLast)
        pLast->m_pPeer = pChild;
    else
        m_pSub = pChild;
    // A node that gains a child this way stops having a value of its own. Its old text stays
    // allocated until the strings are next freed.
    m_iDataType = TYPE_NONE;
    return pChild;
}

KeyValues* KeyValues::NewChild(const char* pszName)
{
    KeyValues* pChild = new KeyValues(pszName);
    pChild->m_bHasEscapes = m_bHasEscapes;
    AppendChild(pChild);
    return pChild;
}

void KeyValues::DetachChild(KeyValues* pChild)
{
    if (!pChild)
        return;
    // Walking the links instead of the nodes lets the first child be unlinked in the same way as a
    // later one.
    for (KeyValues** ppLink = &m_pSub; *ppLink; ppLink = &(*ppLink)->m_pPeer) {
        if (*ppLink == pChild) {
            *ppLink = pChild->m_pPeer;
            // Without this, a DeleteTree on the detached node would go on to free the siblings it
            // was taken from. The node now belongs to the caller.
            pChild->m_pPeer = nullptr;
            return;
        }
    }
}

KeyValues* KeyValues::FindByPath(const char* pszPath, bool bCreate)
{
    // A null or empty path names this node. For "a/b" the loop looks up "a" among the children
    // here, then "b" among the children of "a".
    KeyValues* pNode = this;
    std::string longComponent;
    while (pszPath && *pszPath) {
        const char* pszSlash = std::strchr(pszPath, '/');
        const char* pszComponent = pszPath;
        char component[256];
        if (pszSlash) {
            const size_t nLength = static_cast<size_t>(pszSlash - pszPath);
            // Components of up to 255 characters fit the stack buffer with their terminator;
            // longer ones take the std::string.
            if (nLength < sizeof(component)) {
                std::memcpy(component, pszPath, nLength);
                component[nLength] = '\0';
                pszComponent = component;
            } else {
                longComponent.assign(pszPath, nLength);
                pszComponent = longComponent.c_str();
            }
        }
        if (bCreate) {
            // Both symbols in one look-up, for a new node as well.
            HKeySymbol symbol = INVALID_KEY_SYMBOL;
            const HKeySymbol exact = KVSystem()->CaseSensitiveSymbolForName(pszComponent, &symbol);
            if (symbol == INVALID_KEY_SYMBOL)
                return nullptr;
            pNode = pNode->FindOrAddChild(exact, symbol);
        } else {
            const HKeySymbol symbol = KVSystem()->SymbolForName(pszComponent, false);
            pNode = symbol == INVALID_KEY_SYMBOL ? nullptr : pNode->FindBySymbol(symbol);
            if (!pNode)
                return nullptr;
        }
        // A slash at the end leaves an empty rest, so "a/" gives the same node as "a".
        pszPath = pszSlash ? pszSlash + 1 : nullptr;
    }
    return pNode;
}

int KeyValues::ReadInt(const char* pszPath, int nDefault)
{
    const KeyValues* pNode = FindByPath(pszPath);
    if (!pNode)
        return nDefault;
    switch (pNode->m_iDataType) {
        case TYPE_STRING:
            return kvnumbers::ParseInt32(pNode->m_pszValue ? pNode->m_pszValue : "");
        case TYPE_INT:
            return pNode->m_iValue;
        case TYPE_FLOAT:
            return kvnumbers::TruncateToInt(pNode->m_flValue);
        case TYPE_WSTRING: {
            std::vector<char> utf8;
            if (!pNode->m_pwszValue || !WideToUTF8(pNode->m_pwszValue, utf8))
                return 0;
            return kvnumbers::ParseInt32(utf8.data());
        }
        case TYPE_UINT64:
            // A uint64 is not narrowed to an int: it reads as 0 even when the value would fit.
            return 0;
        default:
            // Pointers, colours and untyped nodes give the first four bytes of the slot. Losing
            // the type does not clear the slot, so a node that held 5 before it gained a child
            // through FindOrAddChild still reads as 5.
            return SlotAsInt(&pNode->m_nUint64);
    }
}

uint64_t KeyValues::ReadUint64(const char* pszPath, uint64_t nDefault)
{
    const KeyValues* pNode = FindByPath(pszPath);
    if (!pNode)
        return nDefault;
    switch (pNode->m_iDataType) {
        case TYPE_STRING:
            return static_cast<uint64_t>(
                ParseInt64Text(pNode->m_pszValue ? pNode->m_pszValue : ""));
        case TYPE_INT:
            // The int is sign-extended first, so -1 becomes a uint64 with all bits set.
            return static_cast<uint64_t>(static_cast<int64_t>(pNode->m_iValue));
        case TYPE_FLOAT:
            return static_cast<uint64_t>(kvnumbers::TruncateToInt64(pNode->m_flValue));
        case TYPE_WSTRING: {
            std::vector<char> utf8;
            if (!pNode->m_pwszValue || !WideToUTF8(pNode->m_pwszValue, utf8))
                return 0;
            return static_cast<uint64_t>(ParseInt64Text(utf8.data()));
        }
        case TYPE_UINT64:
            return pNode->m_nUint64;
        default:
            return static_cast<uint64_t>(static_cast<int64_t>(SlotAsInt(&pNode->m_nUint64)));
    }
}

float KeyValues::ReadFloat(const char* pszPath, float flDefault)
{
    const KeyValues* pNode = FindByPath(pszPath);
    if (!pNode)
        return flDefault;
    switch (pNode->m_iDataType) {
        case TYPE_STRING:
            return static_cast<float>(
                kvnumbers::ParseDecimalFloat(pNode->m_pszValue ? pNode->m_pszValue : ""));
        case TYPE_INT:
            return static_cast<float>(pNode->m_iValue);
        case TYPE_FLOAT:
            return pNode->m_flValue;
        case TYPE_WSTRING: {
            std::vector<char> utf8;
            if (!pNode->m_pwszValue || !WideToUTF8(pNode->m_pwszValue, utf8))
                return 0.0f;
            return static_cast<float>(kvnumbers::ParseDecimalFloat(utf8.data()));
        }
        case TYPE_UINT64:
            // The value passes through a signed type, so one with the top bit set reads as a
            // negative float.
            return static_cast<float>(static_cast<int64_t>(pNode->m_nUint64));
        default:
            return 0.0f;
    }
}

void* KeyValues::ReadPointer(const char* pszPath, void* pDefault)
{
    const KeyValues* pNode = FindByPath(pszPath);
    if (!pNode)
        return pDefault;
    // The default is only for an absent node; a node of another type gives null.
    return pNode->m_iDataType == TYPE_PTR ? pNode->m_pValue : nullptr;
}

const char* KeyValues::ReadString(const char* pszPath, const char* pszDefault)
{
    KeyValues* pNode = FindByPath(pszPath);
    return pNode ? pNode->ReadStringConverting(pszDefault) : pszDefault;
}

// The text of a number-like value (int, float, pointer, uint64) in the conversion table's
// formats; false for every other type.
bool KeyValues::FormatNumber(char* pszBuffer, size_t nSize) const
{
    switch (m_iDataType) {
        case TYPE_INT:
            std::snprintf(pszBuffer, nSize, "%d", m_iValue);
            return true;
        case TYPE_FLOAT:
            std::snprintf(pszBuffer, nSize, "%f", static_cast<double>(m_flValue));
            return true;
        case TYPE_PTR:
            std::snprintf(pszBuffer, nSize, "%d", SlotAsInt(&m_nUint64));
            return true;
        case TYPE_UINT64:
            std::snprintf(pszBuffer, nSize, "%lld", static_cast<long long>(m_nUint64));
            return true;
        default:
            return false;
    }
}

const char* KeyValues::ReadStringConverting(const char* pszDefault)
{
    // The longest text is the "%f" form of the largest float: a sign, 39 digits, the point and 6
    // decimals make 47 characters, which leaves room in 64.
    char buffer[64];
    if (FormatNumber(buffer, sizeof(buffer))) {
        // The node turns into a string node: an int 5 becomes the text "5", ValueType then reports
        // a string, and a later ReadInt parses the text again.
        AssignString(buffer);
        return m_pszValue;
    }
    switch (m_iDataType) {
        case TYPE_STRING:
            return m_pszValue ? m_pszValue : "";
        case TYPE_WSTRING: {
            std::vector<char> utf8;
            if (!m_pwszValue || !WideToUTF8(m_pwszValue, utf8))
                return pszDefault;
            AssignString(utf8.data());
            return m_pszValue;
        }
        default:
            return pszDefault;
    }
}

const kchar* KeyValues::ReadWideString(const char* pszPath, const kchar* pwszDefault)
{
    KeyValues* pNode = FindByPath(pszPath);
    return pNode ? pNode->ReadWideConverting(pwszDefault) : pwszDefault;
}

const kchar* KeyValues::ReadWideConverting(const kchar* pwszDefault)
{
    char buffer[64];
    if (!FormatNumber(buffer, sizeof(buffer))) {
        switch (m_iDataType) {
            case TYPE_WSTRING:
                // The text is handed out directly, so it remains the node's property and the
                // caller must not free it.
                return m_pwszValue ? m_pwszValue : u"";
            case TYPE_STRING: {
                std::vector<kchar> wide;
                if (!UTF8ToWide(m_pszValue ? m_pszValue : "", wide))
                    return pwszDefault;
                // As in ReadStringConverting, the node changes type, and the narrow text is freed
                // by this call.
                AssignWideString(wide.data());
                return m_pwszValue;
            }
            default:
                return pwszDefault;
        }
    }
    kchar wide[64];
    int i = 0;
    // The formatted number is plain ASCII, so each byte widens to one UTF-16 unit without a
    // decoder, and an equally long buffer is enough.
    for (; buffer[i]; ++i)
        wide[i] = static_cast<kchar>(static_cast<unsigned char>(buffer[i]));
    wide[i] = 0;
    AssignWideString(wide);
    return m_pwszValue;
}

Color KeyValues::ReadColor(const char* pszPath, const Color& defaultColor)
{
    Color color = defaultColor;
    const KeyValues* pNode = FindByPath(pszPath);
    if (!pNode)
        return color;
    switch (pNode->m_iDataType) {
        case TYPE_COLOR:
            for (int i = 0; i < 4; ++i)
                color[i] = pNode->m_Color[i];
            break;
        case TYPE_INT:
            // Only the first component is taken from a number and the other three keep the
            // default. The cast keeps the low 8 bits, so 300 gives 44.
            color[0] = static_cast<uint8_t>(pNode->m_iValue);
            break;
        case TYPE_FLOAT:
            color[0] = static_cast<uint8_t>(kvnumbers::TruncateToInt(pNode->m_flValue));
            break;
        case TYPE_STRING: {
            // Up to four blank-separated numbers; components the text does not give keep the
            // default's value.
            const char* p = pNode->m_pszValue ? pNode->m_pszValue : "";
            for (int i = 0; i < 4; ++i) {
                int nUsed = 0;
                const double flValue = kvnumbers::ParseDecimalFloat(p, &nUsed);
                // Nothing consumed means the text has ended or is not a number. With the default 0
                // 0 0 255, the text "10 20" gives 10 20 0 255.
                if (nUsed == 0)
                    break;
                color[i] = static_cast<uint8_t>(kvnumbers::TruncateToInt(flValue));
                p += nUsed;
            }
            break;
        }
        default:
            break;
    }
    return color;
}

KeyValues::KeyValueType KeyValues::ValueType(const char* pszPath)
{
    const KeyValues* pNode = FindByPath(pszPath);
    // An absent node and a node without a value both report TYPE_NONE; IsEmptyAt also looks at the
    // children.
    return pNode ? static_cast<KeyValueType>(pNode->m_iDataType) : TYPE_NONE;
}

bool KeyValues::IsEmptyAt(const char* pszPath)
{
    const KeyValues* pNode = FindByPath(pszPath);
    // A node that only holds children has no type either, so the child link decides whether it
    // counts as empty.
    return !pNode || (pNode->m_iDataType == TYPE_NONE && !pNode->m_pSub);
}

void KeyValues::FreeStrings()
{
    FreeString(m_pszValue, m_bTextOnHeap);
    // The pointers are cleared along with the flag, so a second call finds nothing to free.
    m_pszValue = nullptr;
    m_bTextOnHeap = 0;
    delete[] m_pwszValue;
    m_pwszValue = nullptr;
}

void KeyValues::AssignString(const char* pszValue)
{
    // Copy first: the text may be this node's own.
    bool bOnHeap = false;
    char* pszCopy = DuplicateString(pszValue ? pszValue : "", bOnHeap);
    FreeStrings();
    // The pointer and its flag are set after FreeStrings, which resets both.
    m_pszValue = pszCopy;
    m_bTextOnHeap = bOnHeap;
    m_iDataType = TYPE_STRING;
}

void KeyValues::AssignWideString(const kchar* pwszValue)
{
    // The copy comes before FreeStrings for the same reason as in AssignString.
    kchar* pwszCopy = DuplicateWide(pwszValue ? pwszValue : u"");
    FreeStrings();
    m_pwszValue = pwszCopy;
    m_iDataType = TYPE_WSTRING;
}

void KeyValues::WriteString(const char* pszPath, const char* pszValue)
{
    FindByPath(pszPath, true)->AssignString(pszValue);
}

void KeyValues::WriteWideString(const char* pszPath, const kchar* pwszValue)
{
    FindByPath(pszPath, true)->AssignWideString(pwszValue);
}

void KeyValues::WriteInt(const char* pszPath, int nValue)
{
    KeyValues* pNode = FindByPath(pszPath, true);
    // The int fills only half of the slot, so the rest of an earlier pointer or uint64 must be
    // cleared: CopyValueFrom copies all eight bytes. An old text is not freed here but stays with
    // the node, unused, until the strings are next freed.
    pNode->m_nUint64 = 0;
    pNode->m_iValue = nValue;
    pNode->m_iDataType = TYPE_INT;
}

void KeyValues::WriteFloat(const char* pszPath, float flValue)
{
    KeyValues* pNode = FindByPath(pszPath, true);
    pNode->m_nUint64 = 0;
    pNode->m_flValue = flValue;
    pNode->m_iDataType = TYPE_FLOAT;
}

void KeyValues::WritePointer(const char* pszPath, void* pValue)
{
    KeyValues* pNode = FindByPath(pszPath, true);
    pNode->m_pValue = pValue;
    pNode->m_iDataType = TYPE_PTR;
}

void KeyValues::WriteColor(const char* pszPath, const Color& value)
{
    KeyValues* pNode = FindByPath(pszPath, true);
    pNode->m_nUint64 = 0;
    for (int i = 0; i < 4; ++i)
        pNode->m_Color[i] = value[i];
    pNode->m_iDataType = TYPE_COLOR;
}

void KeyValues::WriteUint64(const char* pszPath, uint64_t nValue)
{
    KeyValues* pNode = FindByPath(pszPath, true);
    // Unlike the int, float, pointer and colour writers, this one releases old texts immediately.
    pNode->FreeStrings();
    pNode->m_nUint64 = nValue;
    pNode->m_iDataType = TYPE_UINT64;
}

void KeyValues::CopyValueFrom(const KeyValues& other)
{
    // Meant for a node that holds no text yet, as DeepCopy's new one: the text pointers are
    // overwritten without being freed. Each text is duplicated, so the two nodes can be deleted
    // independently.
    m_iDataType = other.m_iDataType;
    m_nUint64 = other.m_nUint64;
    if (other.m_iDataType == TYPE_STRING && other.m_pszValue) {
        bool bOnHeap = false;
        m_pszValue = DuplicateString(other.m_pszValue, bOnHeap);
        m_bTextOnHeap = bOnHeap;
    } else if (other.m_iDataType == TYPE_WSTRING && other.m_pwszValue)
        m_pwszValue = DuplicateWide(other.m_pwszValue);
}

KeyValues* KeyValues::DeepCopy() const
{
    // The copy takes this node's symbols: its name is not looked up again.
    KeyValues* pCopy = new KeyValues(CaseSensitiveKeySymbol(), KeySymbol());
    pCopy->CopyValueFrom(*this);
    KeyValues* pLast = nullptr;
    // Children are copied recursively and in order, but this node's own siblings are not, so the
    // copy stands alone.
    for (const KeyValues* pChild = m_pSub; pChild; pChild = pChild->m_pPeer) {
        KeyValues* pChildCopy = pChild->DeepCopy();
        if (pLast)
            pLast->m_pPeer = pChildCopy;
        else
            pCopy->m_pSub = pChildCopy;
        pLast = pChildCopy;
    }
    return pCopy;
}

void KeyValues::CopyChildrenTo(KeyValues* pOther) const
{
    if (!pOther)
        return;
    // Copy first: pOther may be this node or lie inside this tree.
    KeyValues* pFirst = nullptr;
    KeyValues* pLast = nullptr;
    for (const KeyValues* pChild = m_pSub; pChild; pChild = pChild->m_pPeer) {
        KeyValues* pChildCopy = pChild->DeepCopy();
        if (pLast)
            pLast->m_pPeer = pChildCopy;
        else
            pFirst = pChildCopy;
        pLast = pChildCopy;
    }
    // Deleting the first child takes the whole sibling chain with it. The old children are
    // replaced, not merged, so a source without children leaves pOther without any.
    if (pOther->m_pSub)
        pOther->m_pSub->DeleteTree();
    pOther->m_pSub = pFirst;
}

void KeyValues::MergeTree(const KeyValues* pOther)
{
    if (!pOther)
        return;
    // Existing values win: merging a=2, b=3 into a=1 gives a=1, b=3. Where a name is on both sides
    // only the levels below it are merged.
    for (const KeyValues* pChild = pOther->m_pSub; pChild; pChild = pChild->m_pPeer) {
        // Equal case-sensitive symbols mean byte-for-byte equal names.
        const HKeySymbol exact = pChild->CaseSensitiveKeySymbol();
        KeyValues* pMine = nullptr;
        KeyValues* pLast = nullptr;
        for (KeyValues* pCandidate = m_pSub; pCandidate; pCandidate = pCandidate->m_pPeer) {
            if (pCandidate->CaseSensitiveKeySymbol() == exact) {
                pMine = pCandidate;
                break;
            }
            // After a search without a match this is the last child, which is where the copy is
            // linked.
            pLast = pCandidate;
        }
        if (pMine) {
            pMine->MergeTree(pChild);
            continue;
        }
        KeyValues* pCopy = pChild->DeepCopy();
        if (pLast)
            pLast->m_pPeer = pCopy;
        else
            m_pSub = pCopy;
    }
}

bool KeyValues::ApplyNameSuffix(const char* pszSuffix)
{
    if (!pszSuffix || !m_pSub)
        return false;
    for (KeyValues* pChild = m_pSub; pChild;) {
        // Deeper levels are handled first, while this child still has its old name. The result
        // tells only whether there was a suffix and a child to look at, not whether anything was
        // renamed.
        pChild->ApplyNameSuffix(pszSuffix);
        ApplyNameSuffixToChild(pChild, pszSuffix);
        // Read the link only now: the sibling that was removed is never pChild itself.
        pChild = pChild->m_pPeer;
    }
    return true;
}

bool KeyValues::ApplyNameSuffixToChild(KeyValues* pChild, const char* pszSuffix)
{
    const std::string name = pChild->KeyName();
    const char* pszMatch = K_FindNoCase(name.c_str(), pszSuffix);
    // The match has to reach the end of the name: for the suffix "_big", "tall_big" qualifies and
    // "tall_bigger" does not.
    if (!pszMatch || K_CompareNoCase(pszMatch, pszSuffix) != 0)
        return false;
    const std::string baseName(name.c_str(), static_cast<size_t>(pszMatch - name.c_str()));
    // With children "tall" and "tall_big", the plain "tall" is removed and "tall_big" takes over
    // its name, keeping its own value and place in the list.
    KeyValues* pBase = FindChild(baseName.c_str());
    if (pBase && pBase != pChild) {
        // Detaching has to come first, since DeleteTree follows the sibling link and would free
        // the rest of the list.
        DetachChild(pBase);
        pBase->DeleteTree();
    }
    pChild->Rename(baseName.c_str());
    return true;
}

void KeyValues::FreeChildrenAndStrings()
{
    if (m_pSub)
        m_pSub->DeleteTree();
    // The node lives on, so the link to the freed children must not remain.
    m_pSub = nullptr;
    FreeStrings();
}

void KeyValues::ClearTree()
{
    FreeChildrenAndStrings();
    // The siblings after this node are deleted as well, not just its children. The node itself and
    // its name stay.
    if (m_pPeer)
        m_pPeer->DeleteTree();
    m_pPeer = nullptr;
    m_iDataType = TYPE_NONE;
}

void KeyValues::DeleteTree()
{
    // Siblings iteratively, children recursively: the stack depth is the tree's depth. A node is
    // freed before its children, in the order the reader made them, so that the next tree's
    // nodes reuse the cells in address order.
    KeyValues* pNode = this;
    while (pNode) {
        // Both links are saved before the cell is given back. Since the walk goes on to later
        // siblings, a single node of a list must be detached before it is deleted.
        KeyValues* pNext = pNode->m_pPeer;
        KeyValues* pSub = pNode->m_pSub;
        pNode->m_pSub = nullptr;
        pNode->FreeStrings();
        pNode->~KeyValues();
        KVSystem()->FreeNodeMemory(pNode);
        if (pSub)
            pSub->DeleteTree();
        pNode = pNext;
    }
}
