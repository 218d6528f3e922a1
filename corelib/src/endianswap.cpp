// Byte-order conversion of value arrays and described records. Values are read and written
// through memcpy, so file images need no alignment, and each value passes through a temporary,
// so in-place conversion works.
#include "corelib/endianswap.h"

#include <cstring>

namespace {
// Reverses the byte order of 2-, 4- and 8-byte values, in flat arrays and in records described by
// a DataDescMap. A record walk starts in SwapFields, which covers the base map first and then
// hands each field to ConvertField; the field type picks the element width, and the work ends in
// ConvertArray or CopyBytes. The array methods follow the swapper's IsSwappingBytes() setting and
// become plain copies when it is off, while SwapValue64 swaps regardless of it.
template <class U> U ReverseBytes(U value)
{
    if constexpr (sizeof(U) == 2)
        return __builtin_bswap16(value);
    else if constexpr (sizeof(U) == 4)
        return __builtin_bswap32(value);
    else
        return __builtin_bswap64(value);
}

template <class U> void ConvertArray(void* pDest, const void* pSource, int nCount, bool bSwap)
{
    if (nCount <= 0 || !pDest)
        return;
    // A null source means the destination is converted in place.
    if (!pSource)
        pSource = pDest;
    unsigned char* d = static_cast<unsigned char*>(pDest);
    const unsigned char* s = static_cast<const unsigned char*>(pSource);
    if (!bSwap) {
        if (d != s)
            memmove(d, s, static_cast<size_t>(nCount) * sizeof(U));
        return;
    }
    // Elements go front to back, so source and destination may be the same address, but a
    // destination that starts partway into the source would overwrite elements not yet read.
    for (int i = 0; i < nCount; ++i, d += sizeof(U), s += sizeof(U)) {
        U value;
        memcpy(&value, s, sizeof(U));
        value = ReverseBytes(value);
        memcpy(d, &value, sizeof(U));
    }
}

void CopyBytes(unsigned char* pDest, const unsigned char* pSource, int nBytes)
{
    // A null source needs no work here: single bytes have no order, so in-place data is already
    // right.
    if (nBytes > 0 && pDest && pSource && pDest != pSource)
        memmove(pDest, pSource, static_cast<size_t>(nBytes));
}
} // namespace

void CEndianSwapper::SwapTwoByteArray(void* pDest, const void* pSource, int nCount) const
{
    ConvertArray<uint16_t>(pDest, pSource, nCount, IsSwappingBytes());
}

void CEndianSwapper::SwapFourByteArray(void* pDest, const void* pSource, int nCount) const
{
    ConvertArray<uint32_t>(pDest, pSource, nCount, IsSwappingBytes());
}

void CEndianSwapper::SwapArray64(void* pDest, const void* pSource, int nCount) const
{
    ConvertArray<uint64_t>(pDest, pSource, nCount, IsSwappingBytes());
}

void CEndianSwapper::SwapValue64(void* pDest, const void* pSource)
{
    ConvertArray<uint64_t>(pDest, pSource, 1, true);
}

void CEndianSwapper::SwapFields(void* pDest, const void* pSource, const DataDescMap* pMap) const
{
    if (!pMap)
        return;
    // Base fields are converted against the same record start, so the base map's offsets count
    // from there too.
    if (pMap->m_pBaseMap)
        SwapFields(pDest, pSource, pMap->m_pBaseMap);
    unsigned char* pDestBytes = static_cast<unsigned char*>(pDest);
    const unsigned char* pSourceBytes = static_cast<const unsigned char*>(pSource);
    for (int i = 0; i < pMap->m_nFields; ++i) {
        const DataDescField& field = pMap->m_pFields[i];
        // Null stays null instead of becoming null plus an offset, which would defeat the null
        // checks further down.
        unsigned char* d = pDestBytes ? pDestBytes + field.m_nOffset : nullptr;
        const unsigned char* s = pSourceBytes ? pSourceBytes + field.m_nOffset : nullptr;
        ConvertField(d, s, field);
    }
}

void CEndianSwapper::ConvertField(unsigned char* d, const unsigned char* s,
                                  const DataDescField& field) const
{
    const int nCount = field.m_nCount;
    switch (field.m_Type) {
        case DataDescFieldType::Float:
        case DataDescFieldType::Int32:
            SwapFourByteArray(d, s, nCount);
            break;
        case DataDescFieldType::Float2:
            // The count is in elements, not floats: three Float2 values are six 4-byte swaps.
            SwapFourByteArray(d, s, nCount * 2);
            break;
        case DataDescFieldType::Vector:
            SwapFourByteArray(d, s, nCount * 3);
            break;
        case DataDescFieldType::Float4:
            SwapFourByteArray(d, s, nCount * 4);
            break;
        case DataDescFieldType::Int16:
            SwapTwoByteArray(d, s, nCount);
            break;
        case DataDescFieldType::Int64:
            SwapArray64(d, s, nCount);
            break;
        case DataDescFieldType::Bool:
        case DataDescFieldType::Char:
            CopyBytes(d, s, nCount);
            break;
        case DataDescFieldType::Color32:
            CopyBytes(d, s, nCount * 4);
            break;
        case DataDescFieldType::Embedded:
            // Each element starts at its own offset: the embedded map's field offsets are
            // relative to the element, so nothing more is added.
            if (!field.m_pEmbeddedMap || !d)
                break;
            for (int i = 0; i < nCount; ++i) {
                SwapFields(d, s, field.m_pEmbeddedMap);
                // The stride is the size of one element: with a count of 3 and a size of 16, the
                // elements start at 0, 16 and 32. A null source stays null, so each element is
                // converted in place.
                d += field.m_nSizeInBytes;
                if (s)
                    s += field.m_nSizeInBytes;
            }
            break;
        default:
            break; // 16-byte values and unknown codes are not converted
    }
}
