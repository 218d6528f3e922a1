// CPublishSettings: the tool's own settings, read from a key-value text file beside its layouts
// ("qelmap_publish_settings.txt" on the "MOD" search path): the game's application id on the
// service (the consumer of every published entry), the community site's base address for the
// public and for the beta service environment, and the map-compatibility help page. The
// application owns one; windows borrow it. UI thread only.
#pragma once

#include "plovik/plovik_api.h"

#include <string>

class IKFileSystem;
class KeyValues;

constexpr const char* kPublishSettingsFile = "qelmap_publish_settings.txt";

class CPublishSettings
{
  public:
    CPublishSettings() = default;

    // Reads the file; false, with every setting empty, when it cannot be read or parsed.
    bool Load(IKFileSystem* pFileSystem, const char* pszFileName = kPublishSettingsFile,
              const char* pszPathID = "MOD");
    // The same from text held in memory.
    bool LoadFromText(const char* pszText);
    void Clear();

    // 0 when the file gives none.
    AppId_t GetConsumerAppId() const { return m_nConsumerAppId; }
    // The base address for the service environment (k_EServiceEnvironmentBeta: the beta one),
    // without a trailing '/'; "" when not set.
    const char* GetCommunitySite(int32_t nServiceEnvironment) const;
    const char* GetMapHelpPage() const { return m_strMapHelpPage.c_str(); }

    // The community site's base address for the environment followed by the path. False, with
    // "" in the buffer, when that base is not set or the address does not fit: nothing is to be
    // opened then.
    bool BuildCommunityAddress(int32_t nServiceEnvironment, const char* pszPath, char* pszBuffer,
                               int nSize) const;

  private:
    void ReadTree(KeyValues* pRoot);

    AppId_t m_nConsumerAppId = 0;
    std::string m_strCommunitySite;
    std::string m_strCommunitySiteBeta;
    std::string m_strMapHelpPage;
};
