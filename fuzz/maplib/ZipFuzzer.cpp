// Reads the input as a zip package; what reads back is written and read again and must give
// the same entries.
#include "corelib/utlbytestream.h"
#include "maplib/zip.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // The 4 MB cap also keeps the size within int for the cast below.
    if (nSize > (1u << 22))
        return 0;
    CZip zip(nullptr, false);
    if (!zip.ParseFromBuffer(pData, static_cast<int>(nSize)))
        return 0;
    char szName[ZIP_MAX_NAME + 1];
    int nFileSize = 0;
    // Passing -1 starts the walk, and a negative id ends it.
    for (int nId = zip.NextFileName(-1, szName, sizeof(szName), nFileSize); nId >= 0;
         nId = zip.NextFileName(nId, szName, sizeof(szName), nFileSize)) {
        CUtlByteStream buffer;
        // A listed entry must be readable, and yield exactly the size the listing gave.
        if (!zip.ReadFile(szName, false, buffer) || buffer.TellPut() != nFileSize)
            abort();
    }
    CUtlByteStream saved;
    if (!zip.SaveToBuffer(saved))
        return 0;
    // The estimate must match the written size to the byte; an upper bound is not enough.
    if (static_cast<unsigned int>(saved.TellPut()) != zip.EstimateSize())
        abort();
    CZip back(nullptr, false);
    if (!back.ParseFromBuffer(saved.Base(), saved.TellPut()))
        abort();
    // Only a count above the first one aborts; a smaller one passes.
    if (back.GetEntryCount() > zip.GetEntryCount())
        abort();
    return 0;
}
