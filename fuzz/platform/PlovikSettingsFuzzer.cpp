// The local service's settings interpretation on arbitrary text, as the client applies the file
// at start-up: text that does not parse leaves every setting at its default; text that parses
// keeps every number within the range the service accepts, and reads the same a second time.
#include "ploviksettings.h"
#include "testsupport/FuzzSupport.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {
bool SameSettings(const plovik::Settings& a, const plovik::Settings& b)
{
    return a.strUserName == b.strUserName && a.nUserId == b.nUserId && a.nAppId == b.nAppId &&
           a.nQuotaBytes == b.nQuotaBytes && a.nLatencyMs == b.nLatencyMs &&
           a.nCallbackBudgetMs == b.nCallbackBudgetMs &&
           a.nServiceEnvironment == b.nServiceEnvironment &&
           a.bServiceRunning == b.bServiceRunning &&
           a.nFirstPublishedFileId == b.nFirstPublishedFileId &&
           a.nFirstContentHandle == b.nFirstContentHandle &&
           memcmp(a.rgbRefuse, b.rgbRefuse, sizeof(a.rgbRefuse)) == 0 &&
           memcmp(a.rgbFail, b.rgbFail, sizeof(a.rgbFail)) == 0 &&
           memcmp(a.rgbIOFail, b.rgbIOFail, sizeof(a.rgbIOFail)) == 0 &&
           a.bFailDiskWrites == b.bFailDiskWrites;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    SilenceFuzzLog();
    if (nSize > (1 << 16))
        return 0;
    const std::string text(reinterpret_cast<const char*>(pData), nSize);
    const plovik::Settings defaults;
    plovik::Settings settings;
    int nErrorLine = -1;
    if (!plovik::ApplySettingsText(text, settings, &nErrorLine)) {
        FuzzCheck(nErrorLine > 0);
        FuzzCheck(SameSettings(settings, defaults));
        return 0;
    }
    FuzzCheck(nErrorLine == 0);
    FuzzCheck(!settings.strUserName.empty() && settings.nUserId != 0);
    FuzzCheck(settings.nQuotaBytes >= 0);
    FuzzCheck(settings.nLatencyMs >= 0 && settings.nLatencyMs <= 600000);
    FuzzCheck(settings.nCallbackBudgetMs >= 0 && settings.nCallbackBudgetMs <= 1000);
    FuzzCheck(settings.nServiceEnvironment >= 1 && settings.nServiceEnvironment <= 3);
    plovik::Settings again;
    FuzzCheck(plovik::ApplySettingsText(text, again) && SameSettings(settings, again));
    return 0;
}
