// The loader dispatcher and the helpers the loaders share.
#include "imagelib/imageloader.h"

#include "imageloader_internal.h"
#include "kelm0/memalloc.h"

#include <cstdio>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
// The text after the last '.' that is not the final character, unless a path separator follows
// that dot directly; null when there is none. The search does not stop at separators.
const char* ExtensionOf(const char* pszPath)
{
    size_t nLength = 0;
    while (pszPath[nLength])
        ++nLength;
    if (nLength < 2)
        return nullptr;
    for (size_t i = nLength - 1; i-- > 0;) {
        if (pszPath[i] != '.')
            continue;
        const char cNext = pszPath[i + 1];
        return (cNext == '/' || cNext == '\\') ? nullptr : pszPath + i + 1;
    }
    return nullptr;
}

bool EqualsNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb)
            return false;
        if (!ca)
            return true;
    }
}
} // namespace

bool IsAcceptedPictureSize(int64_t nWidth, int64_t nHeight)
{
    if (nWidth <= 0 || nHeight <= 0 || nWidth > kImageMaxPixelBytes ||
        nHeight > kImageMaxPixelBytes)
        return false;
    return nWidth * nHeight * 4 <= kImageMaxPixelBytes;
}

std::string ImageOSPath(const char* pszPath)
{
    std::string path(pszPath ? pszPath : "");
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

namespace {
// A large pixel block is written once from end to end right after it is allocated; asking for
// huge pages spares one page fault per 4 KB (16384 for a 4096 x 4096 picture). Only the part of
// the block that covers whole huge pages is marked; a refusal changes nothing.
void HintHugePages(uint8_t* pBlock, int64_t nBytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    if (nBytes < int64_t(4 * kHugePage))
        return;
    const uintptr_t nStart =
        (reinterpret_cast<uintptr_t>(pBlock) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t nEnd =
        (reinterpret_cast<uintptr_t>(pBlock) + uintptr_t(nBytes)) & ~(kHugePage - 1);
    if (nEnd > nStart)
        madvise(reinterpret_cast<void*>(nStart), nEnd - nStart, MADV_HUGEPAGE);
#else
    (void)pBlock;
    (void)nBytes;
#endif
}
} // namespace

uint8_t* AllocPixels(int64_t nBytes)
{
    if (nBytes <= 0 || nBytes > kImageMaxPixelBytes)
        return nullptr;
    uint8_t* pBlock = static_cast<uint8_t*>(g_pMemAlloc->Alloc(size_t(nBytes)));
    if (pBlock)
        HintHugePages(pBlock, nBytes);
    return pBlock;
}

void FreePixels(void* pBlock)
{
    if (pBlock)
        g_pMemAlloc->Free(pBlock);
}

uint8_t* FailLoad(int* pResult, int nCode)
{
    *pResult = nCode;
    return nullptr;
}

uint8_t* LoadImageByExtension(const char* pszPath, int* pWidth, int* pHeight, int* pResult)
{
    const char* pszExtension = pszPath ? ExtensionOf(pszPath) : nullptr;
    if (!pszExtension)
        return FailLoad(pResult, kImageLoadUnsupported);
    if (EqualsNoCase(pszExtension, "bmp"))
        return LoadBMPImage(pszPath, pWidth, pHeight, pResult);
    if (EqualsNoCase(pszExtension, "jpg") || EqualsNoCase(pszExtension, "jpeg"))
        return LoadJPEGImage(pszPath, pWidth, pHeight, pResult);
    if (EqualsNoCase(pszExtension, "png"))
        return LoadPNGImage(pszPath, pWidth, pHeight, pResult);
    if (EqualsNoCase(pszExtension, "tga"))
        return LoadTGAImage(pszPath, pWidth, pHeight, pResult);
    return FailLoad(pResult, kImageLoadUnsupported);
}
