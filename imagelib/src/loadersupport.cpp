// What the picture loaders share: pixel blocks, the size limit and whole-file reads through the
// file system or from operating-system paths.
#include "loadersupport.h"

#include "corelib/interface.h"
#include "corelib/strtools.h"
#include "corelib/utlbytestream.h"
#include "kelm0/memalloc.h"
#include "kelm0/platform.h"
#include "trovash/ifilesystem.h"

#include <algorithm>
#include <cstdio>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
IFileAccess* s_pFileAccess = nullptr;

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

// Reads an open file to its end into a block of the process allocator (*pBlock, freed by the
// caller; null when nothing could be held) and returns the bytes read. *pCode is
// kImageLoadNoMemory or kImageLoadCannotDecode (larger than kImageMaxFileBytes) when the file
// cannot be held; the block is then freed.
size_t ReadToEnd(FILE* pFile, uint8_t** pBlock, int* pCode)
{
    // One byte beyond the limit shows that a file is too large.
    constexpr size_t kLimit = size_t(kImageMaxFileBytes) + 1;
    constexpr size_t kFirstChunk = size_t(1) << 16;
    uint8_t* pData = nullptr;
    size_t nSize = 0, nCapacity = 0;
    *pCode = kImageLoadOK;
    for (;;) {
        if (nSize == nCapacity) {
            if (nCapacity == kLimit) {
                *pCode = kImageLoadCannotDecode;
                break;
            }
            const size_t nGrown = std::min(kLimit, nCapacity ? nCapacity * 2 : kFirstChunk);
            void* pGrown = g_pMemAlloc->Realloc(pData, nGrown);
            if (!pGrown) {
                *pCode = kImageLoadNoMemory;
                break;
            }
            pData = static_cast<uint8_t*>(pGrown);
            nCapacity = nGrown;
        }
        const size_t nRead = fread(pData + nSize, 1, nCapacity - nSize, pFile);
        if (nRead == 0)
            break;
        nSize += nRead;
    }
    if (*pCode != kImageLoadOK) {
        FreePixels(pData);
        pData = nullptr;
        nSize = 0;
    }
    *pBlock = pData;
    return nSize;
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
    K_SetSlashes(&path[0], '/');
    return path;
}

void SetImageFileAccess(IFileAccess* pFileAccess)
{
    s_pFileAccess = pFileAccess;
}

bool ImageReadWholeFile(const char* pszPath, CUtlByteStream& buffer)
{
    IFileAccess* pAccess = s_pFileAccess;
    if (!pAccess && g_pFileSystem)
        pAccess = g_pFileSystem;
    if (!pAccess || !pszPath)
        return false;
    return pAccess->ReadWholeFile(pszPath, nullptr, buffer, 0, 0, nullptr);
}

uint8_t* LoadOSFileWith(ImageMemoryDecoder pfnDecode, const char* pszPath, int* pWidth,
                        int* pHeight, int* pResult)
{
    FILE* pFile = Plat_OpenRegularFileStream(ImageOSPath(pszPath).c_str(), false);
    if (!pFile)
        return FailLoad(pResult, kImageLoadCannotOpen);
    uint8_t* pData = nullptr;
    int nCode = kImageLoadOK;
    const size_t nSize = ReadToEnd(pFile, &pData, &nCode);
    fclose(pFile);
    if (nCode != kImageLoadOK)
        return FailLoad(pResult, nCode);
    uint8_t* pPixels = pfnDecode(pData, nSize, pWidth, pHeight, pResult);
    FreePixels(pData);
    return pPixels;
}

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
