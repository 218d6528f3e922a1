// tesk::ListItemValues: the data of a list item kept in one block instead of a key-value tree (a
// tree is a node per value and a block per longer text): the root's name and each child's name,
// type and value, in the tree's order. Only a flat tree packs: a root without a value whose
// children all are leaves, none with escapes; its tree comes back exactly (names, order, types
// and values). tesk::ListItemValue reads one value of either a block or a tree. Private to the
// list panel's sources; UI thread only.
#pragma once

#include "corelib/color.h"
#include "corelib/keyvalues.h"

#include <cstdint>
#include <memory>

namespace tesk {

// One value of an item's data: a child of its tree or an entry of its block. Borrows what it
// reads; valid while the item's data is unchanged.
class ListItemValue
{
  public:
    // No value (TYPE_NONE, not found).
    ListItemValue() = default;
    // The node's value; a null node is no value.
    explicit ListItemValue(KeyValues* pNode);

    bool IsFound() const { return m_bFound; }
    KeyValues::KeyValueType GetType() const { return m_eType; }
    // The value of the type it has (anything else for another type is 0, null or "").
    int GetInt() const { return m_eType == KeyValues::TYPE_INT ? m_nInt : 0; }
    const char* GetText() const { return m_pszText ? m_pszText : ""; }
    const kchar* GetWideText() const { return m_pwszText ? m_pwszText : u""; }
    void* GetPointer() const { return m_eType == KeyValues::TYPE_PTR ? m_pPointer : nullptr; }
    uint64_t GetUint64() const { return m_eType == KeyValues::TYPE_UINT64 ? m_nUint64 : 0; }
    float GetFloat() const { return m_eType == KeyValues::TYPE_FLOAT ? m_flFloat : 0.0f; }
    // Read as the tree's node would read it (KeyValues::ReadInt, ReadUint64 and ReadColor),
    // conversions included; the default without a value.
    int ReadInt(int nDefault) const;
    uint64_t ReadUint64(uint64_t nDefault) const;
    Color ReadColor(const Color& defaultColor) const;

  private:
    friend class ListItemValues;
    // Writes the value into the node as the tree's own writers do (nothing for TYPE_NONE).
    void WriteTo(KeyValues* pNode) const;
    // A lone node holding the value, for the tree's own conversions (owned by the caller).
    KeyValues* MakeNode() const;

    bool m_bFound = false;
    KeyValues::KeyValueType m_eType = KeyValues::TYPE_NONE;
    union {
        int m_nInt;
        float m_flFloat;
        void* m_pPointer;
        uint64_t m_nUint64 = 0;
        uint8_t m_rgColor[4];
    };
    const char* m_pszText = nullptr;
    const kchar* m_pwszText = nullptr;
};

class ListItemValues
{
  public:
    // The tree packed, or null when it does not pack (see the top of the file). The tree stays
    // as it is.
    static std::unique_ptr<ListItemValues> Pack(const KeyValues& tree);
    ~ListItemValues();
    ListItemValues(const ListItemValues&) = delete;
    ListItemValues& operator=(const ListItemValues&) = delete;

    // The tree back, a new one owned by the caller.
    KeyValues* Unpack() const;
    // The first child whose name has that case-insensitive symbol, as KeyValues::FindBySymbol.
    ListItemValue Find(HKeySymbol symbol) const;
    // The root's name.
    const char* GetName() const;

  private:
    explicit ListItemValues(unsigned char* pBlock) : m_pBlock(pBlock) {}
    // Calls visit(exact symbol, case-insensitive symbol, value) for each child in order, until
    // visit returns false.
    template <typename VisitFn> void ForEachValue(VisitFn&& visit) const;

    unsigned char* m_pBlock; // owned (new[])
};

} // namespace tesk
