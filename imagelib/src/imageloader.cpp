// The loader dispatcher: picks the loader by the path's extension.
#include "imagelib/imageloader.h"

#include "corelib/strtools.h"

// Chooses a picture decoder by the path's extension alone, never by the file's content, and passes
// the caller's output pointers on to it. A missing or unlisted extension sets the result to
// kImageLoadUnsupported and returns null, with width and height left unwritten.
uint8_t* LoadImageByExtension(const char* pszPath, int* pWidth, int* pHeight, int* pResult)
{
    const char* pszExtension = K_ExtensionOf(pszPath);
    if (pszExtension) {
        if (K_CompareNoCase(pszExtension, "bmp") == 0)
            return LoadBMPImage(pszPath, pWidth, pHeight, pResult);
        if (K_CompareNoCase(pszExtension, "jpg") == 0 || K_CompareNoCase(pszExtension, "jpeg") == 0)
            return LoadJPEGImage(pszPath, pWidth, pHeight, pResult);
        if (K_CompareNoCase(pszExtension, "png") == 0)
            return LoadPNGImage(pszPath, pWidth, pHeight, pResult);
        if (K_CompareNoCase(pszExtension, "tga") == 0)
            return LoadTGAImage(pszPath, pWidth, pHeight, pResult);
    }
    *pResult = kImageLoadUnsupported;
    return nullptr;
}
