// Data descriptions of the compiled-map records and the byte-order conversion of map lumps.
// The descriptions are constant tables, complete before any code runs; the converters use the
// process-wide g_MapSwapper. A converter never reads or writes outside the byte counts given.
#pragma once

#include "corelib/datadesc.h"
#include "corelib/utlgrowarray.h"

#include <cstdint>

class IBramoxCollision;

// The 69 map record descriptions in registration order, and lookup by record name.
int GetMapDataDescCount();
const DataDescMap* GetMapDataDesc(int nIndex);
const DataDescMap* FindMapDataDesc(const char* pszName);

// Converts nCount records of nRecordSize bytes: each record is first copied whole (so padding,
// 16-byte fields and undescribed bytes arrive raw) and then converted field by field.
void SwapMapRecords(void* pDest, const void* pSource, int nCount, int nRecordSize,
                    const DataDescMap* pMap);

// Converters of the lumps that are not plain record arrays. Each returns false with a message in
// pszError (cut to nErrorSize) when the lump's own counts do not fit its bytes; the destination
// then holds nothing useful.
bool SwapVisibilityLump(int nBytes, void* pDest, const void* pSource, char* pszError,
                        int nErrorSize);
bool SwapPhysDispLump(int nBytes, void* pDest, const void* pSource, char* pszError, int nErrorSize);
// The output is sized from what the physics module writes (solid padding can make it grow).
// Without a physics module: the warning "!!! WARNING: Can't swap the physcollide lump!\n",
// an empty output and true.
bool SwapPhysCollideLump(CUtlGrowArray<uint8_t>& dest, const void* pSource, int nBytes,
                         char* pszError, int nErrorSize);
bool SwapGameLump(int32_t nId, int nVersion, void* pDest, const void* pSource, int nBytes,
                  char* pszError, int nErrorSize);

// The physics module used by SwapPhysCollideLump: by default "bramox.dll" loaded through the
// file-system module; an override (tools that link one, tests) replaces it. Null restores.
void SetBramoxCollisionOverride(IBramoxCollision* pCollision);
