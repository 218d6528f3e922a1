// The zip reader from disk (ParseFromDisk, entries read through the descriptor) against the
// memory reader on the same bytes: what the disk reader accepts the memory reader accepts too,
// with the same entries and the same contents.
#include "corelib/utlbytestream.h"
#include "maplib/zip.h"
#include "testsupport/FuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
struct Entry
{
    std::string m_Name;
    int m_nSize;
};

std::vector<Entry> ListEntries(CZip& zip)
{
    std::vector<Entry> entries;
    char szName[ZIP_MAX_NAME + 1];
    int nFileSize = 0;
    for (int nId = zip.NextFileName(-1, szName, sizeof(szName), nFileSize); nId >= 0;
         nId = zip.NextFileName(nId, szName, sizeof(szName), nFileSize))
        entries.push_back({szName, nFileSize});
    return entries;
}

// One file for the whole run, rewritten for every input.
const std::string& PackagePath()
{
    static const std::string s_Path = FuzzFolder() + "/package.zip";
    return s_Path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize > (1u << 20))
        return 0;
    WriteFuzzFile(PackagePath(), pData, nSize);

    CZip memory(nullptr, false);
    const bool bInMemory = memory.ParseFromBuffer(pData, static_cast<int>(nSize));
    CZip disk(nullptr, false);
    const int fd = disk.ParseFromDisk(PackagePath().c_str());
    // The package file reader is the stricter one: it refuses compressed entries, which it could
    // not read later; the memory reader keeps their bytes as they stand.
    FuzzCheck(bInMemory || fd < 0);
    if (fd < 0)
        return 0;
    const std::vector<Entry> fromMemory = ListEntries(memory);
    const std::vector<Entry> fromDisk = ListEntries(disk);
    FuzzCheck(fromMemory.size() == fromDisk.size());
    for (size_t i = 0; i < fromMemory.size(); ++i) {
        FuzzCheck(fromMemory[i].m_Name == fromDisk[i].m_Name);
        FuzzCheck(fromMemory[i].m_nSize == fromDisk[i].m_nSize);
        CUtlByteStream a, b;
        const bool bReadA = memory.ReadFile(fromMemory[i].m_Name.c_str(), false, a);
        const bool bReadB = disk.ReadFileFromHandle(fd, fromDisk[i].m_Name.c_str(), false, b);
        FuzzCheck(bReadA == bReadB);
        if (bReadA && a.TellPut() > 0)
            FuzzCheck(a.TellPut() == b.TellPut() &&
                      std::memcmp(a.Base(), b.Base(), static_cast<size_t>(a.TellPut())) == 0);
        else if (bReadA)
            FuzzCheck(b.TellPut() == 0);
    }
    close(fd);
    return 0;
}
