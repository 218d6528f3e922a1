// CEndianSwapper: copies arrays of 2-, 4- and 8-byte values and whole described records from a
// source to a destination, reversing the bytes of every value while swapping is active. Works
// on unaligned memory (file images); a null source converts in place. A value type, no state
// beyond its flags word; use one per thread.
#pragma once

#include "corelib/datadesc.h"

#include <cstdint>

class CEndianSwapper
{
  public:
    enum : uint32_t {
        kSwapActive = 1u,      // every converted value has its bytes reversed
        kTargetBigEndian = 2u, // informative: the conversion reads only kSwapActive
    };

    CEndianSwapper() = default;

    void ActivateByteSwapping(bool bActive) { SetFlag(kSwapActive, bActive); }
    void SetTargetBigEndian(bool bBigEndian) { SetFlag(kTargetBigEndian, bBigEndian); }
    bool IsSwappingBytes() const { return (m_nFlags & kSwapActive) != 0; }
    bool IsTargetBigEndian() const { return (m_nFlags & kTargetBigEndian) != 0; }
    uint32_t GetFlags() const { return m_nFlags; }
    void SetFlags(uint32_t nFlags) { m_nFlags = nFlags; }

    // Convert nCount values from pSource (null = in place) to pDest. Nothing happens for
    // nCount <= 0 or a null destination; without swapping the values are copied.
    void SwapTwoByteArray(void* pDest, const void* pSource, int nCount) const;
    void SwapFourByteArray(void* pDest, const void* pSource, int nCount) const;
    void SwapArray64(void* pDest, const void* pSource, int nCount) const;
    // Reverses the 8 bytes of one value, whatever the flags (pSource may equal pDest).
    static void SwapValue64(void* pDest, const void* pSource);

    // Converts one record described by pMap (base description first, then each field by its
    // type). Copied types (bool, char, colour) copy only between distinct addresses; 16-byte
    // fields and unknown codes leave the destination's bytes as they were.
    void SwapFields(void* pDest, const void* pSource, const DataDescMap* pMap) const;

  private:
    void SetFlag(uint32_t nFlag, bool bOn)
    {
        m_nFlags = bOn ? (m_nFlags | nFlag) : (m_nFlags & ~nFlag);
    }
    void ConvertField(unsigned char* pDest, const unsigned char* pSource,
                      const DataDescField& field) const;

    uint32_t m_nFlags = 0;
};
