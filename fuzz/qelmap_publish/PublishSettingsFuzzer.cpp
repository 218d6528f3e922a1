// The tool's own settings file on arbitrary text, read as the application reads it at start-up
// (through the file system, "#include" and "#base" resolving to nothing else). Whatever it holds,
// a site address has no trailing '/', and an address built on it is the base and the path
// exactly, or "" with false when there is no base or the buffer is too small.
#include "PublishSettings.h"
#include "corelib/FakeFileSystem.h"
#include "testsupport/FuzzSupport.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {
void CheckAddresses(const CPublishSettings& settings, int32_t nEnvironment)
{
    const std::string base = settings.GetCommunitySite(nEnvironment);
    FuzzCheck(base.empty() || base.back() != '/');
    static const char* const s_rgpszPaths[] = {"", "/sharedfiles/filedetails/?id=1", nullptr};
    for (const char* pszPath : s_rgpszPaths) {
        const std::string expected = base + (pszPath ? pszPath : "");
        for (int nSize : {1, 16, 256, 4096}) {
            char szAddress[4096];
            memset(szAddress, 'x', sizeof(szAddress));
            const bool bBuilt =
                settings.BuildCommunityAddress(nEnvironment, pszPath, szAddress, nSize);
            const bool bFits = !base.empty() && expected.size() < size_t(nSize);
            FuzzCheck(bBuilt == bFits);
            FuzzCheck(bBuilt ? expected == szAddress : szAddress[0] == '\0');
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    SilenceFuzzLog();
    if (nSize > (1 << 16))
        return 0;
    FakeFileSystem fs;
    fs.AddFile(kPublishSettingsFile, std::string(reinterpret_cast<const char*>(pData), nSize));
    CPublishSettings settings;
    if (!settings.Load(&fs)) {
        FuzzCheck(settings.GetConsumerAppId() == 0 && !settings.GetMapHelpPage()[0]);
        FuzzCheck(!settings.GetCommunitySite(k_EServiceEnvironmentPublic)[0]);
        return 0;
    }
    CheckAddresses(settings, k_EServiceEnvironmentPublic);
    CheckAddresses(settings, k_EServiceEnvironmentBeta);
    return 0;
}
