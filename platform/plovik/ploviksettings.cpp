// Settings file of the local service, read with the core library's key-value text reader.
#include "ploviksettings.h"

#include "corelib/keyvalues.h"
#include "corelib/strtools.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plovik {

namespace {

// Turns the text of a settings file into a Settings object and produces the default text.
// ApplySettingsText has ReadKeyValuePairs parse the text and flatten its tree into pairs, then
// passes these one by one to ApplyPair, which picks the parser and range for each key. The small
// parsers write their output only on success, so a bad value leaves the setting as it was. The
// name table is indexed by Operation, so its order must follow that enum; the fault lists are
// matched against the same names.
const char* const g_rgpszOperationNames[int(Operation::Count)] = {
    "WriteCloudFile",
    "GetCloudQuota",
    "PublishFile",
    "SubmitPublishedFileUpdate",
    "DeletePublishedFile",
    "EnumerateUserPublishedFiles",
    "GetPublishedFileDetails",
    "DownloadUGC",
};

// Appends the leaf pairs of a tree and its following siblings, in file order.
void Flatten(KeyValues* pNode, std::vector<std::pair<std::string, std::string>>& pairs)
{
    // Siblings are walked by the loop and children by recursion. Block names are dropped, so a key
    // has the same effect at any depth.
    for (; pNode; pNode = pNode->NextSibling()) {
        if (pNode->FirstChild())
            Flatten(pNode->FirstChild(), pairs);
        else if (pNode->ValueType() != KeyValues::TYPE_NONE)
            pairs.emplace_back(pNode->KeyName(), pNode->ReadString());
    }
}

bool ParseUint64(const std::string& strValue, uint64_t& nValue)
{
    // strtoull itself would skip leading blanks and accept a sign, turning "-1" into 2^64 - 1;
    // requiring a digit first rules that out.
    if (strValue.empty() || strValue[0] < '0' || strValue[0] > '9')
        return false;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // otherwise look like a failure here.
    errno = 0;
    char* pEnd = nullptr;
    const unsigned long long n = strtoull(strValue.c_str(), &pEnd, 10);
    if (errno != 0 || *pEnd != '\0')
        return false;
    nValue = n;
    return true;
}

// Parses the magnitude without its sign, so "-5" becomes 5 and then -5, while "--5" fails on the
// second sign. The limit applies to the magnitude, so INT64_MIN is refused too.
bool ParseInt64(const std::string& strValue, int64_t& nValue)
{
    const bool bNegative = !strValue.empty() && strValue[0] == '-';
    uint64_t n = 0;
    if (!ParseUint64(bNegative ? strValue.substr(1) : strValue, n) || n > uint64_t(INT64_MAX))
        return false;
    nValue = bNegative ? -int64_t(n) : int64_t(n);
    return true;
}

// Accepts 1, 0, true or false, the words in any case. Other text leaves bValue untouched, which
// lets ApplyPair ignore the result.
bool ParseBool(const std::string& strValue, bool& bValue)
{
    if (strValue == "1" || K_CompareNoCase(strValue.c_str(), "true") == 0)
        bValue = true;
    else if (strValue == "0" || K_CompareNoCase(strValue.c_str(), "false") == 0)
        bValue = false;
    else
        return false;
    return true;
}

// A list of operation names separated by commas or blanks; unknown names are ignored.
void ParseOperationList(const std::string& strValue, bool* pbFlags)
{
    // Clearing first makes each list replace the previous one: a repeated key does not add to the
    // earlier names, and an empty value switches all the flags off.
    for (int i = 0; i < int(Operation::Count); ++i)
        pbFlags[i] = false;
    size_t nPos = 0;
    while (nPos < strValue.size()) {
        const size_t nEnd = strValue.find_first_of(", \t", nPos);
        const std::string strName =
            strValue.substr(nPos, nEnd == std::string::npos ? std::string::npos : nEnd - nPos);
        for (int i = 0; i < int(Operation::Count); ++i) {
            // Neighbouring separators give an empty name. In "PublishFile, DownloadUGC" the comma
            // at 11 ends the first name, the blank at 12 yields an empty one, and the second name
            // starts at 13.
            if (!strName.empty() && K_CompareNoCase(strName.c_str(), g_rgpszOperationNames[i]) == 0)
                pbFlags[i] = true;
        }
        if (nEnd == std::string::npos)
            break;
        nPos = nEnd + 1;
    }
}

// Takes a name in any case or its number, so "beta" and "2" both give 2; "4" is refused and nValue
// stays as it was.
bool ParseEnvironment(const std::string& strValue, int32_t& nValue)
{
    int64_t n = 0;
    if (K_CompareNoCase(strValue.c_str(), "public") == 0)
        nValue = 1;
    else if (K_CompareNoCase(strValue.c_str(), "beta") == 0)
        nValue = 2;
    else if (K_CompareNoCase(strValue.c_str(), "dev") == 0)
        nValue = 3;
    else if (ParseInt64(strValue, n) && n >= 1 && n <= 3)
        nValue = int32_t(n);
    else
        return false;
    return true;
}

// A condition that fails on its value falls through to the remaining keys, none of which match, so
// the pair has no effect. Pairs are applied in file order, so the last valid value of a repeated
// key wins.
void ApplyPair(const std::string& strKey, const std::string& strValue, Settings& s)
{
    const char* pszKey = strKey.c_str();
    // Numbers are parsed at 64 bits and range-checked before they are narrowed: an AppId of
    // 4294967296 is refused instead of being cut to 0.
    uint64_t nUnsigned = 0;
    int64_t nSigned = 0;
    if (K_CompareNoCase(pszKey, "UserName") == 0 && !strValue.empty())
        s.strUserName = strValue;
    else if (K_CompareNoCase(pszKey, "UserId") == 0 && ParseUint64(strValue, nUnsigned) &&
             nUnsigned != 0)
        s.nUserId = nUnsigned;
    else if (K_CompareNoCase(pszKey, "AppId") == 0 && ParseUint64(strValue, nUnsigned) &&
             nUnsigned <= UINT32_MAX)
        s.nAppId = uint32_t(nUnsigned);
    else if (K_CompareNoCase(pszKey, "QuotaBytes") == 0 && ParseInt64(strValue, nSigned) &&
             nSigned >= 0)
        s.nQuotaBytes = nSigned;
    else if (K_CompareNoCase(pszKey, "LatencyMs") == 0 && ParseInt64(strValue, nSigned) &&
             nSigned >= 0 && nSigned <= 600000)
        s.nLatencyMs = int(nSigned);
    else if (K_CompareNoCase(pszKey, "CallbackBudgetMs") == 0 && ParseInt64(strValue, nSigned) &&
             nSigned >= 0 && nSigned <= 1000)
        s.nCallbackBudgetMs = int(nSigned);
    else if (K_CompareNoCase(pszKey, "ServiceEnvironment") == 0)
        ParseEnvironment(strValue, s.nServiceEnvironment);
    else if (K_CompareNoCase(pszKey, "ServiceRunning") == 0)
        ParseBool(strValue, s.bServiceRunning);
    else if (K_CompareNoCase(pszKey, "FirstPublishedFileId") == 0 &&
             ParseUint64(strValue, nUnsigned))
        s.nFirstPublishedFileId = nUnsigned;
    else if (K_CompareNoCase(pszKey, "FirstContentHandle") == 0 && ParseUint64(strValue, nUnsigned))
        s.nFirstContentHandle = nUnsigned;
    else if (K_CompareNoCase(pszKey, "RefuseRequests") == 0)
        ParseOperationList(strValue, s.rgbRefuse);
    else if (K_CompareNoCase(pszKey, "FailRequests") == 0)
        ParseOperationList(strValue, s.rgbFail);
    else if (K_CompareNoCase(pszKey, "IOFailRequests") == 0)
        ParseOperationList(strValue, s.rgbIOFail);
    else if (K_CompareNoCase(pszKey, "FailDiskWrites") == 0)
        ParseBool(strValue, s.bFailDiskWrites);
}

} // namespace

// The value is used directly as an index, so it must be a real operation, not Count.
const char* OperationName(Operation eOperation)
{
    return g_rgpszOperationNames[int(eOperation)];
}

bool ReadKeyValuePairs(const std::string& strText,
                       std::vector<std::pair<std::string, std::string>>& pairs, int* pnErrorLine)
{
    if (pnErrorLine)
        *pnErrorLine = 0;
    // Blank text counts as a valid file without pairs and does not reach the parser.
    if (strText.find_first_not_of(" \t\r\n") == std::string::npos)
        return true;
    const KeyValuesOwner pRoot(new KeyValues("PlovikLocal"));
    const int nErrorLine = pRoot->LoadFromBufferAndFindError("settings.txt", strText.c_str());
    // Flattened before the error is looked at, so the caller gets the pairs read ahead of it even
    // when the result is false. They are appended; pairs is not cleared.
    Flatten(pRoot.Get(), pairs);
    if (pnErrorLine)
        *pnErrorLine = nErrorLine;
    return nErrorLine == 0;
}

bool ApplySettingsText(const std::string& strText, Settings& settings, int* pnErrorLine)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    // Nothing is applied until the whole text has parsed, so the partial pairs of a broken file
    // are discarded and settings stays unchanged.
    if (!ReadKeyValuePairs(strText, pairs, pnErrorLine))
        return false;
    for (const auto& pair : pairs)
        ApplyPair(pair.first, pair.second, settings);
    return true;
}

std::string DefaultSettingsText()
{
    // A default-constructed Settings supplies the values, so a changed default for these fields
    // reaches the written file by itself.
    const Settings s;
    std::string strText;
    strText += "// Settings of the local Plovik service. Read when the client starts.\n";
    strText += "\"PlovikLocal\"\n{\n";
    strText += "\t\"UserName\"\t\t\"" + s.strUserName + "\"\n";
    strText += "\t\"UserId\"\t\t\"" + std::to_string(s.nUserId) + "\"\n";
    strText += "\t\"AppId\"\t\t\"" + std::to_string(s.nAppId) + "\"\n";
    strText += "\t\"QuotaBytes\"\t\t\"" + std::to_string(s.nQuotaBytes) + "\"\n";
    strText += "\t\"LatencyMs\"\t\t\"" + std::to_string(s.nLatencyMs) + "\"\n";
    strText +=
        "\t// Time one PlovikAPI_RunCallbacks may go on delivering the results of calls that\n";
    strText += "\t// its own handlers made (0: those wait for the next call).\n";
    strText += "\t\"CallbackBudgetMs\"\t\"" + std::to_string(s.nCallbackBudgetMs) + "\"\n";
    strText += "\t// public, beta or dev\n";
    // This value and those below are literals, not taken from s, so they must be kept in step with
    // the defaults in Settings.
    strText += "\t\"ServiceEnvironment\"\t\"public\"\n";
    strText += "\t// Fault injection for tests: 0 makes the client refuse to start.\n";
    strText += "\t\"ServiceRunning\"\t\"1\"\n";
    strText += "\t// Operation names (e.g. \"PublishFile, DownloadUGC\"): not started, failing,\n";
    strText += "\t// or delivered with the I/O-failure flag.\n";
    strText += "\t\"RefuseRequests\"\t\"\"\n";
    strText += "\t\"FailRequests\"\t\t\"\"\n";
    strText += "\t\"IOFailRequests\"\t\"\"\n";
    strText += "\t\"FailDiskWrites\"\t\"0\"\n";
    strText += "}\n";
    return strText;
}

} // namespace plovik
