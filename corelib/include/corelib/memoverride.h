// Heap routing: every allocation operator of a binary that links the core library goes to the
// platform module's allocator (g_pMemAlloc), and pure virtual calls end the process in order.
// The C heap functions are not interposed: the platform allocator is the C heap itself, so
// blocks from either side may be freed by the other.
#pragma once

#include <cstddef>

void* RoutedAlloc(size_t nSize);
void RoutedFree(void* pBlock);
// Null when nCount * nSize overflows; otherwise a zeroed block (null when out of memory).
void* RoutedCalloc(size_t nCount, size_t nSize);
void* RoutedRealloc(void* pBlock, size_t nSize);
// Resizes to nCount * nSize bytes and zeroes the whole resulting block, old contents included.
// Null when the product overflows (the block is left as it was).
void* RoutedRecalloc(void* pBlock, size_t nCount, size_t nSize);
size_t RoutedBlockSize(const void* pBlock);
// A heap copy of the text, or null when allocation fails (or the text is null).
char* RoutedStrdup(const char* pszText);
// True when the process allocator is present.
bool RoutedHeapInit();
// 1 when the routing is linked into this binary; the toolkit refuses to start otherwise.
int AllocatorOverrideLinked();

// Called for a pure virtual call: breaks into an attached debugger, writes a crash report and
// ends the process with exit code 1.
[[noreturn]] void PureCallHandler();
