// glibc's own heap functions, for a program that replaces malloc and its family to count the
// calls (a test's or a benchmark's executable) and forwards to them. Not for the sanitizer
// builds, whose run time owns malloc.
#pragma once

#include <cstddef>

extern "C" {
void* __libc_malloc(size_t nSize);
void* __libc_calloc(size_t nCount, size_t nSize);
void* __libc_realloc(void* pBlock, size_t nSize);
void __libc_free(void* pBlock);
void* __libc_memalign(size_t nAlign, size_t nSize);
}
