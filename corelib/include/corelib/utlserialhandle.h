// CUtlSerialHandleTable: hands out 32-bit handles (serial << 20 | index) to pointer-sized data.
// Removing a handle bumps its entry's serial, so a stale handle reads null; an entry whose serial
// reaches 2047 is retired for good, so a valid handle never has bit 31 set. The table does not
// own the data. No locking: one thread at a time.
#pragma once

#include "corelib/utlgrowarray.h"
#include "kelm0/dbg.h"

#include <cstdint>

using CUtlSerialHandle = uint32_t;
constexpr CUtlSerialHandle kInvalidSerialHandle = 0xFFFFFFFFu;

namespace utl_detail {
template <class T> constexpr bool kIsPointer = false;
template <class T> constexpr bool kIsPointer<T*> = true;
} // namespace utl_detail

template <class T = void*> class CUtlSerialHandleTable
{
    static_assert(utl_detail::kIsPointer<T>, "the table holds pointers");

  public:
    static constexpr uint32_t kIndexBits = 20;
    static constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
    static constexpr uint32_t kFreeBit = 0x80000000u;
    static constexpr uint32_t kSerialMask = 0x7FFFFFFFu;
    static constexpr uint32_t kRetiredSerial = 2047;

    CUtlSerialHandleTable() = default;
    CUtlSerialHandleTable(const CUtlSerialHandleTable&) = delete;
    CUtlSerialHandleTable& operator=(const CUtlSerialHandleTable&) = delete;

    // A new handle with null data: the oldest reusable entry, else a new one. More than 2^20
    // entries is fatal.
    CUtlSerialHandle AddHandle()
    {
        int nIndex;
        if (m_FreeIndices.Count() > 0) {
            nIndex = m_FreeIndices[0];
            m_FreeIndices.Remove(0);
        } else {
            if (static_cast<uint32_t>(m_Entries.Count()) > kIndexMask)
                Error("CUtlSerialHandleTable overflow!\n");
            nIndex = m_Entries.AddToTail(Entry{0, nullptr});
        }
        Entry& entry = m_Entries[nIndex];
        entry.m_nSerialWord &= ~kFreeBit;
        entry.m_pData = nullptr;
        ++m_nLiveHandles;
        return (entry.m_nSerialWord & kSerialMask) << kIndexBits | static_cast<uint32_t>(nIndex);
    }
    // Sets a valid handle's data; other handles are ignored.
    void SetData(CUtlSerialHandle handle, T pData)
    {
        Entry* pEntry = FindEntry(handle);
        if (pEntry)
            pEntry->m_pData = pData;
    }
    // The data of a valid handle; null for -1, a stale, foreign or removed handle.
    T Get(CUtlSerialHandle handle) const
    {
        const Entry* pEntry = FindEntry(handle);
        return pEntry ? pEntry->m_pData : nullptr;
    }
    bool IsHandleValid(CUtlSerialHandle handle) const { return FindEntry(handle) != nullptr; }

    // Retires a valid handle: its serial moves on and the entry is reused later unless the
    // serial reached 2047. A stale, foreign or already removed handle is ignored, so it can
    // neither kill a newer handle of the entry nor queue the entry for reuse twice.
    void RemoveHandle(CUtlSerialHandle handle)
    {
        Entry* pEntry = FindEntry(handle);
        if (!pEntry)
            return;
        const uint32_t nSerial = ((pEntry->m_nSerialWord & kSerialMask) + 1) & kSerialMask;
        pEntry->m_nSerialWord = nSerial | kFreeBit;
        pEntry->m_pData = nullptr;
        --m_nLiveHandles;
        if (nSerial < kRetiredSerial)
            m_FreeIndices.AddToTail(static_cast<int>(handle & kIndexMask));
    }

    int GetHandleCount() const { return m_nLiveHandles; }
    // Entries ever created, live or not.
    int GetEntryCount() const { return m_Entries.Count(); }

  private:
    struct Entry
    {
        uint32_t m_nSerialWord; // bit 31: free; bits 0..30: serial
        T m_pData;
    };

    const Entry* FindEntry(CUtlSerialHandle handle) const
    {
        if (handle == kInvalidSerialHandle)
            return nullptr;
        const uint32_t nIndex = handle & kIndexMask;
        if (nIndex >= static_cast<uint32_t>(m_Entries.Count()))
            return nullptr;
        const Entry& entry = m_Entries[static_cast<int>(nIndex)];
        if ((entry.m_nSerialWord & kFreeBit) != 0 ||
            (entry.m_nSerialWord & kSerialMask) != (handle >> kIndexBits))
            return nullptr;
        return &entry;
    }
    Entry* FindEntry(CUtlSerialHandle handle)
    {
        return const_cast<Entry*>(
            static_cast<const CUtlSerialHandleTable*>(this)->FindEntry(handle));
    }

    CUtlGrowArray<Entry> m_Entries;
    CUtlGrowArray<int> m_FreeIndices; // reusable entries, oldest first
    int m_nLiveHandles = 0;
};
