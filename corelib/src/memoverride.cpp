// Routes operator new and delete to the process allocator and handles pure virtual calls.

#include "corelib/memoverride.h"

#include "kelm0/memalloc.h"
#include "kelm0/platform.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Gives the process one heap: the Routed functions and the replaced global operator new and delete
// hand their work to g_pMemAlloc, which must be set before the first allocation. Throwing new goes
// through NewBlock, over-aligned new through AlignedBlock, and each form of delete ends in the
// allocator's Free. Apart from that, a pure virtual call is turned into a dump and a process exit.
void* RoutedAlloc(size_t nSize)
{
    return g_pMemAlloc->Alloc(nSize);
}

void RoutedFree(void* pBlock)
{
    g_pMemAlloc->Free(pBlock);
}

void* RoutedCalloc(size_t nCount, size_t nSize)
{
    size_t nBytes = 0;
    // A product that wraps would yield a block far too small: on 64 bits, 2^33 items of 2^31 bytes
    // come to 0. Such a request returns null.
    if (__builtin_mul_overflow(nCount, nSize, &nBytes))
        return nullptr;
    void* pBlock = g_pMemAlloc->Alloc(nBytes);
    if (pBlock)
        memset(pBlock, 0, nBytes);
    return pBlock;
}

void* RoutedRealloc(void* pBlock, size_t nSize)
{
    return g_pMemAlloc->Realloc(pBlock, nSize);
}

void* RoutedRecalloc(void* pBlock, size_t nCount, size_t nSize)
{
    size_t nBytes = 0;
    // On overflow the old block is left untouched and still belongs to the caller.
    if (__builtin_mul_overflow(nCount, nSize, &nBytes))
        return nullptr;
    void* pResult = g_pMemAlloc->Realloc(pBlock, nBytes);
    if (pResult)
        memset(pResult, 0, g_pMemAlloc->BlockSize(pResult));
    return pResult;
}

size_t RoutedBlockSize(const void* pBlock)
{
    return g_pMemAlloc->BlockSize(pBlock);
}

// The copy comes from the process allocator, so it is released with RoutedFree. Null input gives
// null.
char* RoutedStrdup(const char* pszText)
{
    if (!pszText)
        return nullptr;
    const size_t nBytes = strlen(pszText) + 1;
    char* pszCopy = static_cast<char*>(g_pMemAlloc->Alloc(nBytes));
    if (pszCopy)
        memcpy(pszCopy, pszText, nBytes);
    return pszCopy;
}

// Creates nothing; it only reports whether the allocator pointer is set.
bool RoutedHeapInit()
{
    return g_pMemAlloc != nullptr;
}

int AllocatorOverrideLinked()
{
    return 1;
}

void PureCallHandler()
{
    // The debugger gets its stop first, while the faulty call is still on the stack; the dump has
    // to be written before the process ends.
    if (Plat_IsInDebugSession())
        Plat_DebugBreak();
    WriteMiniDump();
    Plat_ExitProcess(1);
}

// The C++ run time calls this for a pure virtual call.
extern "C" void __cxa_pure_virtual()
{
    PureCallHandler();
}

namespace {
// operator new must not return null: it retries through the new-handler, then throws.
void* NewBlock(size_t nSize)
{
    // Even a request for 0 bytes must give a non-null pointer, so one byte is asked for.
    if (nSize == 0)
        nSize = 1;
    for (;;) {
        if (void* pBlock = g_pMemAlloc->Alloc(nSize))
            return pBlock;
        std::new_handler pfnHandler = std::get_new_handler();
        if (!pfnHandler)
            throw std::bad_alloc();
        // The handler is expected to release memory, throw or end the process. If it simply
        // returns, the allocation is tried again.
        pfnHandler();
    }
}

// The platform allocator is the C heap; aligned blocks come from posix_memalign so that a
// block may be released by this routing or by the run time's own operator delete alike.
void* AlignedBlock(size_t nSize, std::align_val_t alignment)
{
    size_t nAlign = static_cast<size_t>(alignment);
    // posix_memalign takes only powers of two that are multiples of the pointer size, so on 64
    // bits an alignment of 4 becomes 8.
    if (nAlign < sizeof(void*))
        nAlign = sizeof(void*);
    for (;;) {
        void* pBlock = nullptr;
        if (posix_memalign(&pBlock, nAlign, nSize ? nSize : 1) == 0)
            return pBlock;
        std::new_handler pfnHandler = std::get_new_handler();
        if (!pfnHandler)
            throw std::bad_alloc();
        pfnHandler();
    }
}

void FreeAlignedBlock(void* pBlock)
{
    g_pMemAlloc->Free(pBlock);
}
} // namespace

void* operator new(size_t nSize)
{
    return NewBlock(nSize);
}

void* operator new[](size_t nSize)
{
    return NewBlock(nSize);
}

// A failed allocation is returned as null straight away, without a call to the new-handler.
void* operator new(size_t nSize, const std::nothrow_t&) noexcept
{
    return g_pMemAlloc->Alloc(nSize ? nSize : 1);
}

void* operator new[](size_t nSize, const std::nothrow_t&) noexcept
{
    return g_pMemAlloc->Alloc(nSize ? nSize : 1);
}

// The compiler picks this form for types aligned more strictly than plain operator new guarantees.
void* operator new(size_t nSize, std::align_val_t alignment)
{
    return AlignedBlock(nSize, alignment);
}

void* operator new[](size_t nSize, std::align_val_t alignment)
{
    return AlignedBlock(nSize, alignment);
}

void operator delete(void* pBlock) noexcept
{
    g_pMemAlloc->Free(pBlock);
}

void operator delete[](void* pBlock) noexcept
{
    g_pMemAlloc->Free(pBlock);
}

// The size is ignored, since Free needs only the pointer.
void operator delete(void* pBlock, size_t) noexcept
{
    g_pMemAlloc->Free(pBlock);
}

void operator delete[](void* pBlock, size_t) noexcept
{
    g_pMemAlloc->Free(pBlock);
}

// Called by the run time when a constructor throws inside a nothrow new expression.
void operator delete(void* pBlock, const std::nothrow_t&) noexcept
{
    g_pMemAlloc->Free(pBlock);
}

void operator delete[](void* pBlock, const std::nothrow_t&) noexcept
{
    g_pMemAlloc->Free(pBlock);
}

void operator delete(void* pBlock, std::align_val_t) noexcept
{
    FreeAlignedBlock(pBlock);
}

void operator delete[](void* pBlock, std::align_val_t) noexcept
{
    FreeAlignedBlock(pBlock);
}

// Neither size nor alignment is needed, because aligned blocks go to the same Free.
void operator delete(void* pBlock, size_t, std::align_val_t) noexcept
{
    FreeAlignedBlock(pBlock);
}

void operator delete[](void* pBlock, size_t, std::align_val_t) noexcept
{
    FreeAlignedBlock(pBlock);
}
