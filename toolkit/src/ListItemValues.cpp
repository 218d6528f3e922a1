/*
 * Turns a flat key-value tree into one contiguous byte block and back, and reads single values out
 * of either form. Pack checks the tree with IsFlat, then runs WriteTree twice over the same nodes:
 * once to count bytes and once to fill the allocation. ForEachValue is the reading counterpart;
 * Find and Unpack both go through it. The layout exists only as the agreement between WriteTree,
 * FixedBytes and ForEachValue, so a change to one has to be made in the others. Texts in the block
 * are lent out as pointers, not copied.
 */
#include "ListItemValues.h"

#include "morvane/ikeyvaluessystem.h"
#include "morvane/morvane.h"

#include <cstring>
#include <vector>

namespace tesk {

namespace {

// The block: the root's two symbols and the count of children, then each child: its two symbols,
// its type and its value. Numbers take their size; a text takes its length in units (uint32), a
// wide text padded to an even offset, then its units and a terminator.
struct BlockHead
{
    // The exact symbol gives back the name as it was spelled; the caseless one serves lookups.
    int32_t m_nExact;
    int32_t m_nCaseless;
    uint32_t m_nCount;
};
// In memory this struct is padded to 12 bytes, while an entry head in the block takes
// kEntryHeadBytes, which is 9. Its fields are therefore copied one at a time on both sides and
// never as a whole struct.
struct EntryHead
{
    int32_t m_nExact;
    int32_t m_nCaseless;
    uint8_t m_nType;
};
constexpr size_t kEntryHeadBytes = 2 * sizeof(int32_t) + 1;

// Relies on the numeric order of the enum: a type numbered up to TYPE_UINT64 passes. A type added
// below that bound would pass too, so WriteTree, FixedBytes and the ListItemValue switches would
// need a case for it first.
bool IsPackableType(KeyValues::KeyValueType eType)
{
    return eType <= KeyValues::TYPE_UINT64;
}

// The bytes of a value of that type after its entry head at nAt (texts without their units).
size_t FixedBytes(KeyValues::KeyValueType eType)
{
    // ForEachValue advances by these sizes, so each must equal what WriteTree puts for that type;
    // one wrong size misplaces every entry after it.
    switch (eType) {
        case KeyValues::TYPE_INT:
        case KeyValues::TYPE_FLOAT:
        case KeyValues::TYPE_COLOR:
            return 4;
        case KeyValues::TYPE_PTR:
        case KeyValues::TYPE_UINT64:
            return 8;
        case KeyValues::TYPE_STRING:
        case KeyValues::TYPE_WSTRING:
            return sizeof(uint32_t);
        default:
            return 0;
    }
}

// Counts units up to the terminator, which is left out: u"abc" gives 3, stored as 8 bytes with its
// terminator.
size_t WideLength(const kchar* pwszText)
{
    size_t n = 0;
    while (pwszText[n])
        ++n;
    return n;
}

// Writes a packed tree into pOut (null: only counts); the bytes it takes.
class CBlockWriter
{
  public:
    explicit CBlockWriter(unsigned char* pOut) : m_pOut(pOut) {}
    // The offset advances even when nothing is written, which is how the counting pass arrives at
    // the exact size the writing pass needs.
    void Put(const void* pData, size_t nBytes)
    {
        if (m_pOut)
            memcpy(m_pOut + m_nAt, pData, nBytes);
        m_nAt += nBytes;
    }
    // Padding depends on the offset within the block and not on an address, so the counting and
    // the writing pass add the same bytes.
    void Pad(size_t nAlign)
    {
        while (m_nAt % nAlign) {
            const unsigned char zero = 0;
            Put(&zero, 1);
        }
    }
    size_t GetBytes() const { return m_nAt; }

  private:
    // Borrowed; Pack allocates it and hands it to the ListItemValues.
    unsigned char* m_pOut;
    size_t m_nAt = 0;
};

// Reads of a node of its own type change nothing in it; the tree's read calls are not const.
KeyValues* Mutable(const KeyValues* pNode)
{
    return const_cast<KeyValues*>(pNode);
}

void WriteTree(const KeyValues& tree, CBlockWriter& out)
{
    // The count stands before the entries in the block, so the children are walked once just to
    // count them.
    uint32_t nCount = 0;
    for (const KeyValues* pChild = tree.FirstChild(); pChild; pChild = pChild->NextSibling())
        ++nCount;
    // Three 4-byte fields leave no padding, so this head, unlike an entry's, can be copied whole.
    // The first entry starts at offset 12.
    const BlockHead head = {tree.CaseSensitiveKeySymbol(), tree.KeySymbol(), nCount};
    out.Put(&head, sizeof(head));
    for (const KeyValues* pChild = tree.FirstChild(); pChild; pChild = pChild->NextSibling()) {
        KeyValues* pNode = Mutable(pChild);
        const KeyValues::KeyValueType eType = pNode->ValueType();
        const EntryHead entry = {pChild->CaseSensitiveKeySymbol(), pChild->KeySymbol(),
                                 uint8_t(eType)};
        out.Put(&entry.m_nExact, sizeof(entry.m_nExact));
        out.Put(&entry.m_nCaseless, sizeof(entry.m_nCaseless));
        out.Put(&entry.m_nType, 1);
        // The value borrows its texts from the node, which outlives this loop step.
        ListItemValue value(pNode);
        switch (eType) {
            case KeyValues::TYPE_STRING: {
                const uint32_t nLength = uint32_t(strlen(value.GetText()));
                out.Put(&nLength, sizeof(nLength));
                // The terminator is stored too, so a reader can use the text in place. An entry
                // holding "ab" takes 9 + 4 + 3 = 16 bytes.
                out.Put(value.GetText(), nLength + 1);
                break;
            }
            case KeyValues::TYPE_WSTRING: {
                const uint32_t nLength = uint32_t(WideLength(value.GetWideText()));
                out.Put(&nLength, sizeof(nLength));
                // With a wide text as the first child, the length ends at 12 + 9 + 4 = 25, so one
                // zero byte moves the units to offset 26.
                out.Pad(alignof(kchar));
                out.Put(value.GetWideText(), (nLength + 1) * sizeof(kchar));
                break;
            }
            case KeyValues::TYPE_NONE:
                break;
            case KeyValues::TYPE_INT: {
                const int nValue = value.GetInt();
                out.Put(&nValue, sizeof(nValue));
                break;
            }
            case KeyValues::TYPE_FLOAT: {
                const float flValue = value.GetFloat();
                out.Put(&flValue, sizeof(flValue));
                break;
            }
            case KeyValues::TYPE_COLOR: {
                const Color color = value.ReadColor(Color());
                // Stored channel by channel, in the order in which ForEachValue's copy lands in
                // m_rgColor.
                const uint8_t rgColor[4] = {color[0], color[1], color[2], color[3]};
                out.Put(rgColor, sizeof(rgColor));
                break;
            }
            case KeyValues::TYPE_PTR: {
                const void* pValue = value.GetPointer();
                out.Put(&pValue, sizeof(pValue));
                break;
            }
            // After IsFlat this is reached for TYPE_UINT64; the other types handled by FixedBytes
            // have their own case above.
            default: {
                const uint64_t nValue = value.GetUint64();
                out.Put(&nValue, sizeof(nValue));
                break;
            }
        }
    }
}

// Whatever the block has no room for rules a tree out: a value on the root, a grandchild, the
// escapes setting or an unknown type. A root without children passes and packs to the 12-byte head
// alone.
bool IsFlat(const KeyValues& tree)
{
    if (Mutable(&tree)->ValueType() != KeyValues::TYPE_NONE || tree.UsesEscapes())
        return false;
    for (const KeyValues* pChild = tree.FirstChild(); pChild; pChild = pChild->NextSibling()) {
        if (pChild->FirstChild() || pChild->UsesEscapes() ||
            !IsPackableType(Mutable(pChild)->ValueType()))
            return false;
    }
    return true;
}

} // namespace

// ---- One value ----

ListItemValue::ListItemValue(KeyValues* pNode)
{
    // The member defaults already describe a value that was not found.
    if (!pNode)
        return;
    // Set before the type is looked at: a node without a value counts as found with TYPE_NONE,
    // which differs from having no node.
    m_bFound = true;
    m_eType = pNode->ValueType();
    switch (m_eType) {
        case KeyValues::TYPE_STRING:
            m_pszText = pNode->ReadString();
            break;
        case KeyValues::TYPE_WSTRING:
            m_pwszText = pNode->ReadWideString();
            break;
        case KeyValues::TYPE_INT:
            m_nInt = pNode->ReadInt();
            break;
        case KeyValues::TYPE_FLOAT:
            m_flFloat = pNode->ReadFloat();
            break;
        case KeyValues::TYPE_PTR:
            m_pPointer = pNode->ReadPointer();
            break;
        case KeyValues::TYPE_UINT64:
            m_nUint64 = pNode->ReadUint64();
            break;
        case KeyValues::TYPE_COLOR: {
            const Color color = pNode->ReadColor();
            for (int i = 0; i < 4; ++i)
                m_rgColor[i] = color[i];
            break;
        }
        default:
            break;
    }
}

// The null key makes each writer act on the node itself instead of on a child of it.
void ListItemValue::WriteTo(KeyValues* pNode) const
{
    switch (m_eType) {
        case KeyValues::TYPE_STRING:
            pNode->WriteString(nullptr, GetText());
            break;
        case KeyValues::TYPE_WSTRING:
            pNode->WriteWideString(nullptr, GetWideText());
            break;
        case KeyValues::TYPE_INT:
            pNode->WriteInt(nullptr, m_nInt);
            break;
        case KeyValues::TYPE_FLOAT:
            pNode->WriteFloat(nullptr, m_flFloat);
            break;
        case KeyValues::TYPE_PTR:
            pNode->WritePointer(nullptr, m_pPointer);
            break;
        case KeyValues::TYPE_UINT64:
            pNode->WriteUint64(nullptr, m_nUint64);
            break;
        case KeyValues::TYPE_COLOR:
            pNode->WriteColor(nullptr,
                              Color(m_rgColor[0], m_rgColor[1], m_rgColor[2], m_rgColor[3]));
            break;
        default:
            break;
    }
}

KeyValues* ListItemValue::MakeNode() const
{
    auto* pNode = new KeyValues("value");
    WriteTo(pNode);
    return pNode;
}

int ListItemValue::ReadInt(int nDefault) const
{
    if (!m_bFound)
        return nDefault;
    // The matching type is answered directly; the others cost a temporary node, so that KeyValues
    // does the conversion.
    if (m_eType == KeyValues::TYPE_INT)
        return m_nInt;
    KeyValuesOwner pNode(MakeNode());
    return pNode->ReadInt(nullptr, nDefault);
}

uint64_t ListItemValue::ReadUint64(uint64_t nDefault) const
{
    if (!m_bFound)
        return nDefault;
    if (m_eType == KeyValues::TYPE_UINT64)
        return m_nUint64;
    KeyValuesOwner pNode(MakeNode());
    return pNode->ReadUint64(nullptr, nDefault);
}

Color ListItemValue::ReadColor(const Color& defaultColor) const
{
    if (!m_bFound)
        return defaultColor;
    // There is no direct path here: even a stored colour goes through a temporary node, which the
    // owner frees on return.
    KeyValuesOwner pNode(MakeNode());
    return pNode->ReadColor(nullptr, defaultColor);
}

// ---- The block ----

std::unique_ptr<ListItemValues> ListItemValues::Pack(const KeyValues& tree)
{
    // Must come before WriteTree, which doesn't look at the root's own value, at grandchildren or
    // at escapes and would drop them silently.
    if (!IsFlat(tree))
        return nullptr;
    CBlockWriter counter(nullptr);
    WriteTree(tree, counter);
    // The tree must not change between the two passes, since the buffer has exactly the counted
    // size.
    auto* pBlock = new unsigned char[counter.GetBytes()];
    CBlockWriter writer(pBlock);
    WriteTree(tree, writer);
    return std::unique_ptr<ListItemValues>(new ListItemValues(pBlock));
}

ListItemValues::~ListItemValues()
{
    delete[] m_pBlock;
}

// Entries vary in length, so the only way to one of them is to step over those before it.
template <typename VisitFn> void ListItemValues::ForEachValue(VisitFn&& visit) const
{
    BlockHead head;
    memcpy(&head, m_pBlock, sizeof(head));
    size_t nAt = sizeof(head);
    for (uint32_t i = 0; i < head.m_nCount; ++i) {
        EntryHead entry;
        // Entry heads can start at odd offsets, so the numbers are copied out instead of being
        // read through a cast pointer.
        memcpy(&entry.m_nExact, m_pBlock + nAt, sizeof(entry.m_nExact));
        memcpy(&entry.m_nCaseless, m_pBlock + nAt + sizeof(int32_t), sizeof(entry.m_nCaseless));
        entry.m_nType = m_pBlock[nAt + 2 * sizeof(int32_t)];
        nAt += kEntryHeadBytes;
        ListItemValue value;
        value.m_bFound = true;
        value.m_eType = KeyValues::KeyValueType(entry.m_nType);
        const size_t nFixed = FixedBytes(value.m_eType);
        if (value.m_eType == KeyValues::TYPE_STRING || value.m_eType == KeyValues::TYPE_WSTRING) {
            uint32_t nLength = 0;
            memcpy(&nLength, m_pBlock + nAt, sizeof(nLength));
            nAt += sizeof(nLength);
            if (value.m_eType == KeyValues::TYPE_STRING) {
                value.m_pszText = reinterpret_cast<const char*>(m_pBlock + nAt);
                // The stored length saves scanning the text; the extra one skips the terminator.
                nAt += nLength + 1;
            } else {
                // Mirrors Pad for two-byte units: an odd offset such as 25 gains 25 % 2 = 1 and
                // becomes 26, an even one gains nothing.
                nAt += nAt % alignof(kchar);
                value.m_pwszText = reinterpret_cast<const kchar*>(m_pBlock + nAt);
                nAt += (nLength + 1) * sizeof(kchar);
            }
        } else {
            // The union's members share one address, so these bytes fill the member that the type
            // selects. TYPE_NONE copies nothing and leaves zero.
            memcpy(&value.m_nUint64, m_pBlock + nAt, nFixed);
            nAt += nFixed;
        }
        if (!visit(entry.m_nExact, entry.m_nCaseless, value))
            return;
    }
}

ListItemValue ListItemValues::Find(HKeySymbol symbol) const
{
    ListItemValue found;
    // An invalid symbol matches nothing, not even an entry that might carry the same number.
    if (symbol == INVALID_KEY_SYMBOL)
        return found;
    ForEachValue([&](int32_t, int32_t nCaseless, const ListItemValue& value) {
        if (nCaseless != symbol)
            return true;
        // The copy still points into the block for texts, so it must not outlive this object.
        // Returning false ends the walk at the first match.
        found = value;
        return false;
    });
    return found;
}

const char* ListItemValues::GetName() const
{
    BlockHead head;
    memcpy(&head, m_pBlock, sizeof(head));
    return KeyValuesSystem()->NameForSymbol(head.m_nExact);
}

KeyValues* ListItemValues::Unpack() const
{
    IKeyValuesSystem* pSymbols = KeyValuesSystem();
    auto* pTree = new KeyValues(GetName());
    ForEachValue([&](int32_t nExact, int32_t, const ListItemValue& value) {
        // The exact symbol restores the spelling of the name, and WriteTo restores the value with
        // its original type.
        value.WriteTo(pTree->NewChild(pSymbols->NameForSymbol(nExact)));
        return true;
    });
    return pTree;
}

} // namespace tesk
