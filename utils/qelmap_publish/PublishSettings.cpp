/*
 * Turns a small key-value text into typed settings. Load and LoadFromText both empty the old
 * values first, parse into a temporary tree and pass it to ReadTree, which stores a checked id and
 * base addresses trimmed of trailing '/'. BuildCommunityAddress relies on that trimming when it
 * joins a base and a path.
 */
#include "PublishSettings.h"

#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "kelm0/dbg.h"

#include <cstdlib>

namespace {
// An address is used without its trailing '/', so that paths are joined with exactly one.
std::string BaseAddress(const char* pszAddress)
{
    std::string strAddress = pszAddress ? pszAddress : "";
    while (!strAddress.empty() && strAddress.back() == '/')
        strAddress.pop_back();
    return strAddress;
}

// A decimal id from 1 to 2^32 - 1, else 0.
AppId_t ParseAppId(const char* pszText)
{
    // strtoull itself would accept leading blanks and a sign, so the first character must already
    // be a digit.
    if (!pszText || pszText[0] < '0' || pszText[0] > '9')
        return 0;
    char* pEnd = nullptr;
    const unsigned long long nValue = strtoull(pszText, &pEnd, 10);
    // Text after the digits spoils the id: "12x" gives 0, and so does 4294967296, one above the
    // limit. A number too large for strtoull comes back as its maximum and fails the same test.
    return (*pEnd == '\0' && nValue <= UINT32_MAX) ? AppId_t(nValue) : 0;
}
} // namespace

void CPublishSettings::Clear()
{
    m_nConsumerAppId = 0;
    m_strCommunitySite.clear();
    m_strCommunitySiteBeta.clear();
    m_strMapHelpPage.clear();
}

void CPublishSettings::ReadTree(KeyValues* pRoot)
{
    m_nConsumerAppId = ParseAppId(pRoot->ReadString("ConsumerAppId"));
    m_strCommunitySite = BaseAddress(pRoot->ReadString("CommunitySite"));
    m_strCommunitySiteBeta = BaseAddress(pRoot->ReadString("CommunitySiteBeta"));
    m_strMapHelpPage = pRoot->ReadString("MapHelpPage");
}

bool CPublishSettings::Load(IKFileSystem* pFileSystem, const char* pszFileName,
                            const char* pszPathID)
{
    Clear();
    KeyValuesOwner pRoot(new KeyValues("QelMapPublishSettings"));
    bool bSyntaxError = false;
    if (!pFileSystem ||
        !pRoot->LoadFile(pFileSystem, pszFileName, pszPathID, nullptr, &bSyntaxError) ||
        bSyntaxError) {
        Warning("Unable to read the settings file %s.\n", pszFileName);
        return false;
    }
    ReadTree(pRoot.Get());
    // A missing id only causes a warning and Load still succeeds, so callers must be ready for 0.
    if (m_nConsumerAppId == 0)
        Warning("The settings file %s names no consumer application id.\n", pszFileName);
    return true;
}

bool CPublishSettings::LoadFromText(const char* pszText)
{
    Clear();
    KeyValuesOwner pRoot(new KeyValues("QelMapPublishSettings"));
    if (pRoot->LoadFromBufferAndFindError(kPublishSettingsFile, pszText) != 0)
        return false;
    ReadTree(pRoot.Get());
    return true;
}

const char* CPublishSettings::GetCommunitySite(int32_t nServiceEnvironment) const
{
    return nServiceEnvironment == k_EServiceEnvironmentBeta ? m_strCommunitySiteBeta.c_str()
                                                            : m_strCommunitySite.c_str();
}

bool CPublishSettings::BuildCommunityAddress(int32_t nServiceEnvironment, const char* pszPath,
                                             char* pszBuffer, int nSize) const
{
    const char* pszBase = GetCommunitySite(nServiceEnvironment);
    // The path is appended as it stands and has to bring its own '/'. A base of 20 characters and
    // a path of 12 need nSize of at least 33, because of the terminator.
    if (!pszBase[0] ||
        K_Format(pszBuffer, nSize, "%s%s", pszBase, pszPath ? pszPath : "") >= nSize) {
        K_CopyString(pszBuffer, "", nSize);
        return false;
    }
    return true;
}
