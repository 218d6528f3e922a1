// The preview picture of an entry apart from its panel: fitting a loaded picture to the
// thumbnail size, the JPEG thumbnail writer over libjpeg, and the upload of a local file to the
// player's cloud storage. Pixel blocks are RGBA8888, packed rows, from g_pMemAlloc; files go
// through the file system's IFileAccess face. UI thread only.
#pragma once

#include "plovik/plovik_api.h"

#include <cstddef>
#include <cstdint>

class IFileAccess;

// The cloud folder of the tool's files and the largest picture block a fit may make.
constexpr const char* kCloudFolder = "mymaps";
constexpr int64_t kPreviewMaxFitBytes = int64_t(1) << 28;

// The size a picture of nWidth x nHeight is scaled to by FitPreviewImage: the smallest that
// covers nPreviewWide x nPreviewTall with its aspect kept. Its bytes (wide x tall x 4).
int64_t PreviewFitSize(int nWidth, int nHeight, int nPreviewWide, int nPreviewTall,
                       int64_t* pNewWide, int64_t* pNewTall);

// Scales the picture (nWidth x nHeight, nSize bytes) to cover nPreviewWide x nPreviewTall with
// its aspect kept, then cuts the centred window of that size out of it. True with the new block
// (nPreviewWide x nPreviewTall x 4 bytes, owned by the caller, g_pMemAlloc) in *ppPreview. False,
// *ppPreview untouched, for a size that does not hold the pixels, a fit larger than
// kPreviewMaxFitBytes, a failed allocation or a failed resize.
bool FitPreviewImage(const uint8_t* pPixels, int64_t nSize, int nWidth, int nHeight,
                     int nPreviewWide, int nPreviewTall, uint8_t** ppPreview);

// Copies the nWidth x nHeight window at (x, y) of the source (nSourceWide pixels a row) into the
// packed destination. The window must lie inside the source. Always true.
bool CropRGBA(int x, int y, int nSourceWide, int nSourceTall, int nWidth, int nHeight,
              const uint8_t* pSource, uint8_t* pDest);

// Encodes the pixels as a baseline RGB JPEG of quality 100 and writes it to the path ("LOCAL")
// in one write. True when writing FAILED: no RGB copy, an encoder error, a file that does not
// open, a short write or a failed close.
bool WriteJPEGFile(const uint8_t* pPixels, int nWidth, int nHeight, const char* pszPath);
// The same write for the tool's own callers, with a plain result: true when the file was
// written.
inline bool SaveJPEGFile(const uint8_t* pPixels, int nWidth, int nHeight, const char* pszPath)
{
    return !WriteJPEGFile(pPixels, nWidth, nHeight, pszPath);
}

// The cloud name of a local file: "mymaps\" and the file's name without its folder.
void MakeCloudFileName(const char* pszLocalPath, char* pszCloudName, int nSize);

// The thumbnail of a map: the map's file name without folder and extension, followed by
// "_thumb.jpg".
void MakeThumbnailPath(const char* pszMapPath, char* pszBuffer, int nSize);

// The longest name of one folder entry and the longest cloud name, in bytes.
constexpr int kFileNameMaxBytes = 255;
constexpr int kCloudNameMaxBytes = k_cchFilenameMax - 1;

// Whether a publish from the map can store its files under their names, checked before anything
// is stored: the map's cloud name (with bMap), the thumbnail's file name and its cloud name (with
// bThumbnail). False with the message for the player naming the name that does not fit.
bool CheckPublishedNames(const char* pszMapPath, bool bMap, bool bThumbnail, char* pszMessage,
                         int nMessageSize);

// Stores the local file in the player's cloud storage under its cloud name. False after a
// refusal or failure, with the message for the player in pszMessage (nMessageSize bytes): no
// cloud storage, no such file, not strictly below the free bytes, a failed read, a failed cloud
// write. Nothing is written to the cloud unless the whole file was read.
bool UploadFileToCloud(const char* pszPath, char* pszMessage, int nMessageSize);
