#include "PreviewPicture.h"

#include "corelib/interface.h"
#include "corelib/strtools.h"
#include "corelib/utlbytestream.h"
#include "imagelib/imageloader.h"
#include "imagelib/jpegerror.h"
#include "imagelib/pixelformat.h"
#include "kelm0/dbg.h"
#include "kelm0/memalloc.h"
#include "plovik/plovik_api.h"
#include "trovash/ifilesystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
constexpr int kJPEGWindowBytes = 4096;
constexpr int kJPEGQuality = 100;
constexpr const char* kThumbnailSuffix = "_thumb.jpg";
// The blocks of a cloud upload: read and written while they stay in the processor's cache.
constexpr int kUploadBlockBytes = 256 << 10;

// A block of g_pMemAlloc, null for a size that is not positive or does not fit size_t.
uint8_t* AllocBlock(int64_t nBytes)
{
    if (nBytes <= 0 || uint64_t(nBytes) > SIZE_MAX)
        return nullptr;
    return static_cast<uint8_t*>(g_pMemAlloc->Alloc(size_t(nBytes)));
}

void FreeBlock(void* pBlock)
{
    if (pBlock)
        g_pMemAlloc->Free(pBlock);
}

// The destination: a window from the library's image pool, emptied into a byte buffer each time
// it fills up.
struct JPEGDestination
{
    jpeg_destination_mgr m_Manager;
    JOCTET* m_pWindow;
    CUtlByteStream* m_pBuffer;
};

JPEGDestination* DestinationOf(j_compress_ptr pInfo)
{
    return reinterpret_cast<JPEGDestination*>(pInfo->dest);
}

void InitDestination(j_compress_ptr pInfo)
{
    JPEGDestination* pDest = DestinationOf(pInfo);
    pDest->m_pWindow = static_cast<JOCTET*>((*pInfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(pInfo), JPOOL_IMAGE, kJPEGWindowBytes));
    pDest->m_Manager.next_output_byte = pDest->m_pWindow;
    pDest->m_Manager.free_in_buffer = kJPEGWindowBytes;
}

boolean EmptyOutputWindow(j_compress_ptr pInfo)
{
    JPEGDestination* pDest = DestinationOf(pInfo);
    pDest->m_pBuffer->WriteBytes(pDest->m_pWindow, kJPEGWindowBytes);
    pDest->m_Manager.next_output_byte = pDest->m_pWindow;
    pDest->m_Manager.free_in_buffer = kJPEGWindowBytes;
    return TRUE;
}

void TermDestination(j_compress_ptr pInfo)
{
    JPEGDestination* pDest = DestinationOf(pInfo);
    pDest->m_pBuffer->WriteBytes(pDest->m_pWindow,
                                 kJPEGWindowBytes - int(pDest->m_Manager.free_in_buffer));
}

// Compresses packed RGB888 rows into the buffer; false after a library error. Only plain
// records live in this frame, so the library's error exit may jump back into it.
bool CompressRGB(const uint8_t* pRGB, int nWidth, int nHeight, CUtlByteStream& buffer)
{
    jpeg_compress_struct info;
    JPEGErrorManager errorManager;
    JPEGDestination destination;
    memset(&info, 0, sizeof(info));
    memset(&destination, 0, sizeof(destination));
    info.err = jpeg_std_error(&errorManager.m_Manager);
    errorManager.m_Manager.error_exit = JPEGErrorExit;
    if (setjmp(errorManager.m_Recovery)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    destination.m_Manager.init_destination = InitDestination;
    destination.m_Manager.empty_output_buffer = EmptyOutputWindow;
    destination.m_Manager.term_destination = TermDestination;
    destination.m_pBuffer = &buffer;
    info.dest = &destination.m_Manager;
    info.image_width = JDIMENSION(nWidth);
    info.image_height = JDIMENSION(nHeight);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kJPEGQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t nStride = size_t(nWidth) * 3;
    while (info.next_scanline < info.image_height) {
        JSAMPROW pRow = const_cast<JSAMPLE*>(pRGB + size_t(info.next_scanline) * nStride);
        jpeg_write_scanlines(&info, &pRow, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// Writes the buffer's data to the file in one write; true when every byte reached the file.
bool WriteBufferToFile(CUtlByteStream& buffer, const char* pszPath)
{
    if (!g_pFileSystem)
        return false;
    FileHandle_t hFile = g_pFileSystem->Open(pszPath, "wb", "LOCAL");
    if (!hFile)
        return false;
    const int nBytes = buffer.TellMaxPut();
    const bool bWritten = g_pFileSystem->Write(buffer.Base(), nBytes, hFile) == nBytes;
    const bool bClosed = g_pFileSystem->Close(hFile);
    return bWritten && bClosed;
}
} // namespace

int64_t PreviewFitSize(int nWidth, int nHeight, int nPreviewWide, int nPreviewTall,
                       int64_t* pNewWide, int64_t* pNewTall)
{
    const float flTargetAspect = float(nPreviewWide) / float(nPreviewTall);
    const float flSourceAspect = float(nWidth) / float(nHeight);
    // The aspects are compared as 32-bit floats; the scaled side is computed from them in double
    // precision and truncated (312 x 3.5576923f gives 1109), into 64 bits: a long thin picture
    // scales to more than 32 bits can count.
    int64_t nNewWide = nPreviewWide;
    int64_t nNewTall = nPreviewTall;
    if (flTargetAspect > flSourceAspect)
        nNewTall = int64_t(double(nPreviewWide) / double(flSourceAspect));
    else if (flSourceAspect > flTargetAspect)
        nNewWide = int64_t(double(nPreviewTall) * double(flSourceAspect));
    // Rounding of the aspects may land one pixel short of the window; the crop needs it whole.
    *pNewWide = std::max<int64_t>(nNewWide, nPreviewWide);
    *pNewTall = std::max<int64_t>(nNewTall, nPreviewTall);
    return *pNewWide * *pNewTall * 4;
}

bool FitPreviewImage(const uint8_t* pPixels, int64_t nSize, int nWidth, int nHeight,
                     int nPreviewWide, int nPreviewTall, uint8_t** ppPreview)
{
    if (!pPixels || nWidth <= 0 || nHeight <= 0 || nPreviewWide <= 0 || nPreviewTall <= 0 ||
        nSize < int64_t(nWidth) * nHeight * 4)
        return false;
    int64_t nNewWide = 0, nNewTall = 0;
    const int64_t nFitBytes =
        PreviewFitSize(nWidth, nHeight, nPreviewWide, nPreviewTall, &nNewWide, &nNewTall);
    if (nFitBytes > kPreviewMaxFitBytes) {
        Warning("A preview picture of %d x %d cannot be fitted: it would take %lld bytes.\n",
                nWidth, nHeight, static_cast<long long>(nFitBytes));
        return false;
    }
    uint8_t* pFitted = AllocBlock(nFitBytes);
    if (!pFitted)
        return false;
    if (ResizeRGBA8888(pPixels, nWidth, nHeight, pFitted, int(nNewWide), int(nNewTall)) != 0) {
        FreeBlock(pFitted);
        return false;
    }
    uint8_t* pPreview = AllocBlock(int64_t(nPreviewWide) * nPreviewTall * 4);
    if (!pPreview) {
        FreeBlock(pFitted);
        return false;
    }
    CropRGBA(int((nNewWide - nPreviewWide) / 2), int((nNewTall - nPreviewTall) / 2), int(nNewWide),
             int(nNewTall), nPreviewWide, nPreviewTall, pFitted, pPreview);
    FreeBlock(pFitted);
    *ppPreview = pPreview;
    return true;
}

bool CropRGBA(int x, int y, int nSourceWide, int nSourceTall, int nWidth, int nHeight,
              const uint8_t* pSource, uint8_t* pDest)
{
    (void)nSourceTall;
    const size_t nSourceStride = size_t(nSourceWide) * 4;
    const size_t nRowBytes = size_t(nWidth) * 4;
    const uint8_t* pRow = pSource + size_t(y) * nSourceStride + size_t(x) * 4;
    for (int i = 0; i < nHeight; ++i) {
        memcpy(pDest, pRow, nRowBytes);
        pRow += nSourceStride;
        pDest += nRowBytes;
    }
    return true;
}

bool WriteJPEGFile(const uint8_t* pPixels, int nWidth, int nHeight, const char* pszPath)
{
    if (!pPixels || nWidth <= 0 || nHeight <= 0)
        return true;
    uint8_t* pRGB = AllocBlock(int64_t(nWidth) * 3 * nHeight);
    if (!pRGB)
        return true;
    bool bFailed = !ConvertPixelFormat(pPixels, PixelFormat::RGBA8888, pRGB, PixelFormat::RGB888,
                                       nWidth, nHeight, 0, 0);
    CUtlByteStream buffer;
    if (!bFailed)
        bFailed = !CompressRGB(pRGB, nWidth, nHeight, buffer) || !buffer.IsValid();
    FreeBlock(pRGB);
    if (!bFailed)
        bFailed = !WriteBufferToFile(buffer, pszPath);
    buffer.ClearAndFree();
    return bFailed;
}

void MakeCloudFileName(const char* pszLocalPath, char* pszCloudName, int nSize)
{
    K_JoinPath(kCloudFolder, K_FileNamePart(pszLocalPath), pszCloudName, nSize);
}

void MakeThumbnailPath(const char* pszMapPath, char* pszBuffer, int nSize)
{
    char szBaseName[k_cchFilenameMax];
    K_FileBaseName(pszMapPath, szBaseName, sizeof(szBaseName));
    K_Format(pszBuffer, nSize, "%s%s", szBaseName, kThumbnailSuffix);
}

namespace {
enum class CopyResult {
    Copied,
    ReadFailed,
    WriteFailed,
};

// Copies the local file of nSize bytes to the cloud file in blocks that stay in the processor's
// cache, so that a large map is never held in memory whole. The cloud file changes only when
// every byte was read and written: a read that fails or comes back short or long would store a
// cut file.
CopyResult CopyFileToCloud(IPlovikRemoteStorage* pStorage, const char* pszPath, int64_t nSize,
                           const char* pszCloudName)
{
    FileHandle_t hFile = g_pFileSystem->Open(pszPath, "rb", nullptr);
    if (!hFile)
        return CopyResult::ReadFailed;
    const PlovikFileWriteStreamHandle_t hStream = pStorage->FileWriteStreamOpen(pszCloudName);
    uint8_t* pBlock = AllocBlock(kUploadBlockBytes);
    CopyResult eResult = hStream == k_uFileWriteStreamHandleInvalid ? CopyResult::WriteFailed
                         : pBlock                                   ? CopyResult::Copied
                                                                    : CopyResult::ReadFailed;
    int64_t nCopied = 0;
    while (eResult == CopyResult::Copied) {
        const int nRead = g_pFileSystem->Read(pBlock, kUploadBlockBytes, hFile);
        if (nRead <= 0)
            break;
        nCopied += nRead;
        if (nCopied > nSize)
            eResult = CopyResult::ReadFailed;
        else if (!pStorage->FileWriteStreamWriteChunk(hStream, pBlock, nRead))
            eResult = CopyResult::WriteFailed;
    }
    if (eResult == CopyResult::Copied && nCopied != nSize)
        eResult = CopyResult::ReadFailed;
    FreeBlock(pBlock);
    g_pFileSystem->Close(hFile);
    if (hStream == k_uFileWriteStreamHandleInvalid)
        return eResult;
    if (eResult != CopyResult::Copied) {
        pStorage->FileWriteStreamCancel(hStream);
        return eResult;
    }
    return pStorage->FileWriteStreamClose(hStream) ? CopyResult::Copied : CopyResult::WriteFailed;
}

// The text for a message box, whole, its lines wrapped at kBoxLineBytes bytes (at the last
// space, else at a character), so that a long name or path does not make the box wider than
// the screen.
constexpr size_t kBoxLineBytes = 64;
std::string WrappedForBox(const std::string& strText)
{
    std::string strWrapped;
    size_t nLineStart = 0;
    for (const char c : strText) {
        strWrapped += c;
        if (c == '\n') {
            nLineStart = strWrapped.size();
            continue;
        }
        if (strWrapped.size() - nLineStart <= kBoxLineBytes)
            continue;
        // The line is one byte too long: it ends at its last space, else before the last
        // character that starts within the limit.
        const size_t nSpace = strWrapped.rfind(' ');
        size_t nBreak = nSpace != std::string::npos && nSpace > nLineStart ? nSpace : 0;
        if (nBreak > 0) {
            strWrapped[nBreak] = '\n';
            nLineStart = nBreak + 1;
            continue;
        }
        nBreak = strWrapped.size() - 1;
        while (nBreak > nLineStart &&
               (static_cast<unsigned char>(strWrapped[nBreak]) & 0xC0) == 0x80)
            --nBreak;
        strWrapped.insert(nBreak, 1, '\n');
        nLineStart = nBreak + 1;
    }
    return strWrapped;
}

// Formats the refusal of a name that does not fit, wrapped for its box: the heading with the
// path, the cause (a format of the name's length and the limit), the name.
void FormatNameRefusal(char* pszMessage, int nMessageSize, const char* pszHeading,
                       const char* pszPath, const char* pszCause, const std::string& strName,
                       int nLimit)
{
    char szCause[256];
    K_Format(szCause, sizeof(szCause), pszCause, int(strName.size()), nLimit);
    const std::string strText = WrappedForBox(std::string(pszHeading) + " " + pszPath) + "\n" +
                                szCause + "\n" + WrappedForBox(strName) +
                                "\nPlease choose a map with a shorter file name.";
    K_CopyString(pszMessage, strText.c_str(), nMessageSize);
}

// The cloud name of a file's name, whole: a name too long for the service is not cut.
std::string WholeCloudName(const std::string& strName)
{
    return std::string(kCloudFolder) + "\\" + strName;
}

// False with the message when the cloud name of the file is longer than the service holds.
bool CheckCloudName(const char* pszPath, const std::string& strName, char* pszMessage,
                    int nMessageSize)
{
    const std::string strCloudName = WholeCloudName(strName);
    if (strCloudName.size() <= size_t(kCloudNameMaxBytes))
        return true;
    FormatNameRefusal(pszMessage, nMessageSize, "Cannot upload file:", pszPath,
                      "Its name in Plovik Cloud would be %d bytes long,\nbut Plovik Cloud names "
                      "hold at most %d bytes:",
                      strCloudName, kCloudNameMaxBytes);
    return false;
}
} // namespace

bool CheckPublishedNames(const char* pszMapPath, bool bMap, bool bThumbnail, char* pszMessage,
                         int nMessageSize)
{
    const char* pszName = K_FileNamePart(pszMapPath);
    if (bMap && !CheckCloudName(pszMapPath, pszName, pszMessage, nMessageSize))
        return false;
    if (!bThumbnail)
        return true;
    // The base name is at most a file name long, so it fits its buffer whole.
    char szBaseName[k_cchFilenameMax];
    K_FileBaseName(pszMapPath, szBaseName, sizeof(szBaseName));
    const std::string strThumbnail = std::string(szBaseName) + kThumbnailSuffix;
    if (strThumbnail.size() > size_t(kFileNameMaxBytes)) {
        FormatNameRefusal(pszMessage, nMessageSize, "Cannot publish file:", pszMapPath,
                          "Its thumbnail's name would be %d bytes long,\nbut a file name holds "
                          "at most %d bytes:",
                          strThumbnail, kFileNameMaxBytes);
        return false;
    }
    return CheckCloudName(strThumbnail.c_str(), strThumbnail, pszMessage, nMessageSize);
}

bool UploadFileToCloud(const char* pszPath, char* pszMessage, int nMessageSize)
{
    IPlovikRemoteStorage* pStorage = PlovikRemoteStorage();
    int32_t nTotal = 0;
    int32_t nAvailable = 0;
    if (!pStorage || !pStorage->GetCloudQuota(&nTotal, &nAvailable)) {
        K_Format(pszMessage, nMessageSize,
                 "Cannot upload file: %s\nPlovik Cloud does not appear to be available!", pszPath);
        return false;
    }
    if (!g_pFileSystem || !g_pFileSystem->FileExists(pszPath, nullptr)) {
        K_Format(pszMessage, nMessageSize,
                 "Cannot upload file: %s\nThe file was not found on disk!", pszPath);
        return false;
    }
    // The free bytes compare as unsigned; a file of exactly that size is refused too. A file
    // the cloud write cannot count in 32 bits never fits.
    const int64_t nSize = g_pFileSystem->SizeByName(pszPath, nullptr);
    if (nSize < 0 || nSize > INT32_MAX || uint64_t(nSize) >= uint64_t(uint32_t(nAvailable))) {
        K_Format(pszMessage, nMessageSize,
                 "Cannot upload file: %s\nPlovik Cloud quota would be exhausted!\nOnly %d bytes "
                 "are available in your Plovik Cloud.\nPlease delete files from your cloud to "
                 "make room!",
                 pszPath, nAvailable);
        return false;
    }
    char szCloudName[k_cchFilenameMax];
    MakeCloudFileName(pszPath, szCloudName, sizeof(szCloudName));
    const CopyResult eResult = CopyFileToCloud(pStorage, pszPath, nSize, szCloudName);
    if (eResult == CopyResult::ReadFailed) {
        K_Format(pszMessage, nMessageSize,
                 "Cannot upload file: %s\nThe file was not found on disk!", pszPath);
        return false;
    }
    if (eResult == CopyResult::WriteFailed) {
        K_Format(pszMessage, nMessageSize,
                 "Failed to write file %s to Plovik Cloud!\nPlease verify the filename and try "
                 "again.",
                 szCloudName);
        return false;
    }
    return true;
}
