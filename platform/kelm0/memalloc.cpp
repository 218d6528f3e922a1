// The process allocator over the C heap. Constant-initialised, so allocations made by static
// constructors of any module (which may run before this library's own) find it ready.

#include "kelm0/memalloc.h"

#include <cstdlib>
#include <malloc.h>

namespace {
class CStdMemAlloc final : public IMemoryAllocator
{
  public:
    constexpr CStdMemAlloc() = default;

    void* Alloc(size_t nSize) override { return malloc(nSize); }
    void* Realloc(void* pBlock, size_t nSize) override { return realloc(pBlock, nSize); }
    void Free(void* pBlock) override { free(pBlock); }
    size_t BlockSize(const void* pBlock) override
    {
        return pBlock ? malloc_usable_size(const_cast<void*>(pBlock)) : 0;
    }
};

CStdMemAlloc s_StdMemAlloc;
} // namespace

extern "C" IMemoryAllocator* const g_pMemAlloc = &s_StdMemAlloc;
