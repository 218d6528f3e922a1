// The local service opening a damaged store: each input is the store file (plovik.db), found in
// a state root beside content snapshots and the session marker of a process that died, so the
// opening also runs the recovery after a crash (over the snapshots the marker lists, or over
// all of them for an empty marker). Whatever opens is then used as the client uses
// it: listed, looked up, downloaded, published to, retitled and deleted from.
#include "plovikservice.h"
#include "testsupport/BootId.h"
#include "testsupport/FuzzSupport.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A process id above the kernel's largest, so never alive.
constexpr const char* k_pszDeadSession = "/sessions/4194305";
// Content snapshots the store may or may not name.
constexpr const char* k_rgpszContent[] = {"/content/0000000180000001", "/content/0000000180000002",
                                          "/content/00000001800000ff"};

const std::string& Root()
{
    static const std::string s_Root = [] {
        const std::string root = FuzzFolder() + "/root";
        for (const char* pszFolder : {"", "/sessions", "/content", "/tmp", "/cloud"})
            mkdir((root + pszFolder).c_str(), 0700);
        return root;
    }();
    return s_Root;
}

void Lay(const uint8_t* pData, size_t nSize)
{
    const std::string& root = Root();
    for (const char* pszSuffix : {"-wal", "-shm", "-journal"})
        unlink((root + "/plovik.db" + pszSuffix).c_str());
    WriteFuzzFile(root + "/plovik.db", pData, nSize);
    // The dead session's marker: empty, as an older client leaves it, for inputs of even
    // length, else listing the snapshots it touched.
    static const std::string s_Listing =
        "plovik session 1 " + testsupport::BootId() + "\n0000000180000002\n00000001800000ff\n";
    WriteFuzzFile(root + k_pszDeadSession, reinterpret_cast<const uint8_t*>(s_Listing.data()),
                  nSize % 2 ? s_Listing.size() : 0);
    static const uint8_t s_rgbContent[] = {'c', 'o', 'n', 't', 'e', 'n', 't'};
    for (const char* pszName : k_rgpszContent)
        WriteFuzzFile(root + pszName, s_rgbContent, sizeof(s_rgbContent));
}

void Use(plovik::CLocalService& service)
{
    uint64_t rgnIds[8];
    int32_t nReturned = 0, nTotal = 0;
    if (service.Enumerate(0, 8, rgnIds, nReturned, nTotal) == k_EPlovikResultOK)
        FuzzCheck(nReturned >= 0 && nReturned <= 8 && nReturned <= nTotal);
    for (int i = 0; i < nReturned; ++i) {
        const plovik::Entry* pEntry = nullptr;
        if (service.Details(rgnIds[i], &pEntry) != k_EPlovikResultOK)
            continue;
        FuzzCheck(pEntry != nullptr);
        const uint64_t hFile = pEntry->hFile, hPreview = pEntry->hPreview;
        plovik::DownloadedContent content;
        service.Download(hFile, content);
        service.Download(hPreview, content);
    }
    const plovik::Entry* pOther = nullptr;
    service.Details(0x100000001ull, &pOther);

    static const char s_szData[] = "map bytes";
    uint64_t nNewId = 0;
    if (service.WriteCloudFile("mymaps\\a.bsp", s_szData, sizeof(s_szData)) &&
        service.WriteCloudFile("mymaps\\a_thumb.jpg", s_szData, sizeof(s_szData))) {
        plovik::EntryChange change;
        change.strFile = "mymaps\\a.bsp";
        change.strPreview = "mymaps\\a_thumb.jpg";
        change.strTitle = "fuzzed";
        change.tags = {"Singleplayer"};
        service.Publish(change, nNewId);
    }
    plovik::EntryChange retitle;
    retitle.bTitle = true;
    retitle.strTitle = "retitled";
    retitle.bFile = true;
    retitle.strFile = "mymaps\\a.bsp";
    for (int i = 0; i < nReturned && i < 2; ++i)
        service.Update(rgnIds[i], retitle);
    if (nReturned > 0)
        service.Delete(rgnIds[0]);
    if (nNewId != 0)
        service.Delete(nNewId);
    service.Enumerate(0, 8, rgnIds, nReturned, nTotal);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    SilenceFuzzLog();
    if (nSize > (1 << 17))
        return 0;
    Lay(pData, nSize);
    plovik::CLocalService service;
    if (service.Open(Root(), plovik::Settings()))
        Use(service);
    service.Close();
    return 0;
}
