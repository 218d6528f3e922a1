// The process allocator of the platform module. g_pMemAlloc is constant-initialised, so it can
// be used before any static constructor runs; it forwards to the C heap, which the run time,
// zlib, libjpeg and libpng share with it. Thread-safe.
#pragma once

#include "kelm0/dbg.h"

#include <cstddef>

class IMemoryAllocator
{
  public:
    virtual void* Alloc(size_t nSize) = 0;
    virtual void* Realloc(void* pBlock, size_t nSize) = 0;
    virtual void Free(void* pBlock) = 0;
    // Usable bytes of a block from Alloc/Realloc; 0 for null.
    virtual size_t BlockSize(const void* pBlock) = 0;

  protected:
    ~IMemoryAllocator() = default;
};

extern "C" KELM0_API IMemoryAllocator* const g_pMemAlloc;
