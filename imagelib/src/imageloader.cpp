// The loader dispatcher and the helpers the loaders share.
#include "imagelib/imageloader.h"

#include "imageloader_internal.h"
#include "kelm0/memalloc.h"

#include <cstdio>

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

uint8_t* AllocPixels(int64_t nBytes)
{
    if (nBytes <= 0 || nBytes > kImageMaxPixelBytes)
        return nullptr;
    return static_cast<uint8_t*>(g_pMemAlloc->Alloc(size_t(nBytes)));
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
