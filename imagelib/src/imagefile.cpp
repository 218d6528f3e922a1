// Whole-file reads for the loaders that go through the file system.
#include "corelib/interface.h"
#include "corelib/utlbytestream.h"
#include "imageloader_internal.h"
#include "trovash/ifilesystem.h"

namespace {
// Reads whole files through the access object set here, or through the global file system while
// none is set.
IFileAccess* s_pFileAccess = nullptr;
}

void SetImageFileAccess(IFileAccess* pFileAccess)
{
    // Only the pointer is stored, so the object must outlive its use; null brings back the
    // fallback.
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
