// Descriptions of binary records: a DataDescMap lists the fields of one record type (type, name,
// byte offset, element count, embedded record) and drives CEndianSwapper::SwapFields. Maps and
// fields are plain aggregates, filled once at start-up by their owners and read-only after.
#pragma once

#include <cstdint>

struct DataDescMap;

// Field type codes as stored in a description; codes not listed here are never converted.
enum class DataDescFieldType : int32_t {
    None = 0,
    Float = 1,     // 32-bit float, count values
    Vector = 3,    // three floats
    Float4 = 4,    // four floats
    Int32 = 5,     // 32-bit int
    Bool = 6,      // one byte, copied
    Int16 = 7,     // 16-bit int
    Char = 8,      // one byte, copied
    Color32 = 9,   // four bytes, copied
    Embedded = 10, // count records described by m_pEmbeddedMap, m_nSizeInBytes apart
    Float2 = 28,   // two floats
    Int64 = 29,    // 64-bit value
    Bytes16 = 30,  // 16 bytes, never converted (nothing is written)
};

struct DataDescField
{
    DataDescFieldType m_Type;
    const char* m_pszName;
    int m_nOffset;                     // byte offset in the record
    uint16_t m_nCount;                 // element count
    uint16_t m_nFlags;                 // not read by the conversion
    const DataDescMap* m_pEmbeddedMap; // Embedded only
    int m_nSizeInBytes;                // size of one element: the step between embedded records
};

struct DataDescMap
{
    const DataDescField* m_pFields;
    int m_nFields;
    const char* m_pszName;         // record name, e.g. "BSPHeader_t"
    const DataDescMap* m_pBaseMap; // converted before the record's own fields; null when none
    int m_nReserved[2];            // left 0
};

// Field of nCount plain values (every type but Embedded).
constexpr DataDescField DataDescPlainField(DataDescFieldType type, const char* pszName, int nOffset,
                                           int nCount = 1)
{
    return DataDescField{type, pszName, nOffset, static_cast<uint16_t>(nCount), 0, nullptr, 0};
}
// Field of nCount embedded records of nRecordSize bytes each.
constexpr DataDescField DataDescEmbeddedField(const char* pszName, int nOffset, int nCount,
                                              const DataDescMap* pMap, int nRecordSize)
{
    return DataDescField{DataDescFieldType::Embedded,
                         pszName,
                         nOffset,
                         static_cast<uint16_t>(nCount),
                         0,
                         pMap,
                         nRecordSize};
}
