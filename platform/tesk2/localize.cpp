/*
 * Keeps a table of localized texts, filled from KeyValues files or one string at a time, and
 * builds display strings from it. Loading turns each UTF-8 text into UTF-16 and passes it to
 * AddString, where a later text for the same name replaces the earlier one. Names match without
 * regard to case or a leading '#', through an index from lower-case name to position in the token
 * list. Those positions are the string indices callers hold, so tokens are appended or changed in
 * place, and only Clear removes them.
 */
#include "localize.h"

#include "corelib/keyvalues.h"
#include "corelib/utf8.h"
#include "kelm0/dbg.h"
#include "morvane/morvane.h"
#include "names.h"

#include <cstring>

namespace tesk2 {

namespace {

const char* SkipHash(const char* pszToken)
{
    return pszToken[0] == '#' ? pszToken + 1 : pszToken;
}

std::string ReplaceLanguage(const char* pszFileName)
{
    std::string name = pszFileName;
    const std::string tag = "%language%";
    // Replaces every occurrence; the loop ends because the replacement does not contain the tag.
    for (size_t at; (at = name.find(tag)) != std::string::npos;)
        name.replace(at, tag.size(), "english");
    return name;
}

} // namespace

void CLocalize::Clear()
{
    // Indices handed out earlier mean nothing after this, and with the file list gone a reload
    // reads nothing until files are added again.
    m_Tokens.clear();
    m_Index.clear();
    m_Files.clear();
}

bool CLocalize::AddFile(const char* pszFileName, const char* pszPathID, bool)
{
    if (!pszFileName || !pszFileName[0])
        return false;
    const std::string name = ReplaceLanguage(pszFileName);
    // A file that fails to load is not recorded, so a later reload does not try it. One already
    // listed is still read again here, and its texts win over those added since.
    if (!LoadFile(name, pszPathID))
        return false;
    // A null path ID and an empty one count as different entries, because the reload has to pass
    // on the same one.
    for (const LoadedFile& file : m_Files)
        if (file.m_Name == name && file.m_bHasPathID == (pszPathID != nullptr) &&
            (!pszPathID || file.m_PathID == pszPathID))
            return true;
    m_Files.push_back({name, pszPathID ? pszPathID : "", pszPathID != nullptr});
    return true;
}

bool CLocalize::LoadFile(const std::string& name, const char* pszPathID)
{
    if (!m_pFileSystem) {
        Warning("Localize: no file system to read \"%s\"\n", name.c_str());
        return false;
    }
    const KeyValuesOwner pFile(new KeyValues("lang"));
    bool bLoaded = pFile->LoadFile(m_pFileSystem, name.c_str(), pszPathID);
    KeyValues* pTokens = bLoaded ? pFile->FindChild("Tokens") : nullptr;
    if (!pTokens) {
        if (bLoaded)
            Warning("Localize: \"%s\" has no \"Tokens\" block\n", name.c_str());
        else
            DevWarning("Localize: could not load \"%s\"\n", name.c_str());
        return false;
    }
    for (KeyValues* pToken = pTokens->FirstChild(); pToken; pToken = pToken->NextSibling()) {
        if (pToken->FirstChild())
            continue; // blocks are not texts
        const char* pszText = pToken->ReadString(nullptr, "");
        // One unit per UTF-8 byte plus the terminator always suffices: a four-byte sequence
        // becomes only two units. The resize below trims the rest.
        std::u16string text(strlen(pszText) + 1, u'\0');
        K_UTF8ToUnicode(pszText, &text[0], static_cast<int>(text.size() * 2));
        text.resize(std::char_traits<char16_t>::length(text.c_str()));
        AddString(pToken->KeyName(), text.c_str(), name.c_str());
    }
    return true;
}

void CLocalize::ReloadLocalizationFiles()
{
    // Tokens are not cleared first: indices stay valid, and a token since removed from its file
    // keeps its old text. Going through the files in their recorded order lets the same file win a
    // shared name.
    const std::vector<LoadedFile> files = m_Files;
    for (const LoadedFile& file : files)
        LoadFile(file.m_Name, file.m_bHasPathID ? file.m_PathID.c_str() : nullptr);
}

const kchar* CLocalize::Find(const char* pszToken)
{
    return GetValueByIndex(FindIndex(pszToken));
}

StringIndex_t CLocalize::FindIndex(const char* pszToken)
{
    if (!pszToken)
        return INVALID_LOCALIZE_STRING_INDEX;
    auto it = m_Index.find(LowerCaseName(SkipHash(pszToken)));
    return it == m_Index.end() ? INVALID_LOCALIZE_STRING_INDEX : it->second;
}

const kchar* CLocalize::GetValueByIndex(StringIndex_t nIndex)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_Tokens.size()))
        return nullptr;
    // Points into the stored text, so it must not be kept across a change of this token or a
    // Clear.
    return m_Tokens[nIndex].m_Text.c_str();
}

const char* CLocalize::GetNameByIndex(StringIndex_t nIndex)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_Tokens.size()))
        return nullptr;
    return m_Tokens[nIndex].m_Name.c_str();
}

StringIndex_t CLocalize::GetFirstStringIndex()
{
    return m_Tokens.empty() ? INVALID_LOCALIZE_STRING_INDEX : 0;
}

StringIndex_t CLocalize::GetNextStringIndex(StringIndex_t nIndex)
{
    if (nIndex < 0 || nIndex + 1 >= static_cast<int>(m_Tokens.size()))
        return INVALID_LOCALIZE_STRING_INDEX;
    return nIndex + 1;
}

void CLocalize::AddString(const char* pszToken, const kchar* pwszText, const char* pszFileName)
{
    if (!pszToken || !pszToken[0])
        return;
    const char* pszName = SkipHash(pszToken);
    // Copied before the token is touched, so the caller may pass text that Find returned for this
    // same token.
    std::u16string text = pwszText ? std::u16string(pwszText) : std::u16string();
    const std::string key = LowerCaseName(pszName);
    auto it = m_Index.find(key);
    if (it != m_Index.end()) {
        // The index and the first spelling of the name stay; only the text and its source file
        // change.
        m_Tokens[it->second].m_Text = std::move(text);
        m_Tokens[it->second].m_File = pszFileName ? pszFileName : "";
        return;
    }
    // The size before the append is the new token's index: with three tokens stored, the fourth
    // gets 3.
    m_Index.emplace(key, static_cast<StringIndex_t>(m_Tokens.size()));
    m_Tokens.push_back({pszName, std::move(text), pszFileName ? pszFileName : ""});
}

void CLocalize::ConstructString(kchar* pwszOutput, int nOutputBytes, const kchar* pwszFormat,
                                KeyValues* pVariables)
{
    // The size is in bytes: 10 bytes give 5 units, four of text and the terminator.
    const int nUnits = nOutputBytes / 2;
    if (!pwszOutput || nUnits <= 0)
        return;
    int nOut = 0;
    auto Append = [&](const kchar* pwszText, size_t nLength) {
        for (size_t i = 0; i < nLength && nOut < nUnits - 1; ++i)
            pwszOutput[nOut++] = pwszText[i];
    };
    const kchar* p = pwszFormat ? pwszFormat : u"";
    while (*p && nOut < nUnits - 1) {
        if (*p != u'%') {
            Append(p++, 1);
            continue;
        }
        // "%name%": the name runs to the next '%' (at most 63 ASCII units, no spaces).
        const kchar* pEnd = p + 1;
        while (*pEnd && *pEnd != u'%' && *pEnd > u' ' && *pEnd < 0x7F && pEnd - p <= 64)
            ++pEnd;
        if (*pEnd != u'%') {
            Append(p++, 1); // a lone '%' stands as it is
            continue;
        }
        if (pEnd == p + 1) {
            Append(p, 1); // "%%"
            p = pEnd + 1;
            continue;
        }
        std::string name(p + 1, pEnd);
        KeyValues* pVariable = pVariables ? pVariables->FindChild(name.c_str()) : nullptr;
        if (pVariable) {
            // The value is copied as it is, so a '%' inside it is not expanded. A name without a
            // variable leaves nothing in the output.
            const kchar* pwszValue = pVariable->ReadWideString(nullptr, u"");
            Append(pwszValue, std::char_traits<char16_t>::length(pwszValue));
        }
        p = pEnd + 1;
    }
    // Never end on the first half of a surrogate pair.
    if (nOut > 0 && K_IsHighSurrogate(pwszOutput[nOut - 1]))
        --nOut;
    pwszOutput[nOut] = 0;
}

void CLocalize::ConstructStringFromIndex(kchar* pwszOutput, int nOutputBytes, StringIndex_t nIndex,
                                         KeyValues* pVariables)
{
    const kchar* pwszFormat = GetValueByIndex(nIndex);
    // An unknown index still writes an empty string, so the buffer ends up terminated.
    ConstructString(pwszOutput, nOutputBytes, pwszFormat ? pwszFormat : u"", pVariables);
}

int CLocalize::ConvertAnsiToUnicode(const char* pszSource, kchar* pwszDest, int nDestBytes)
{
    if (!pwszDest || nDestBytes < 2)
        return 0;
    const int nBytes = K_UTF8ToUnicode(pszSource ? pszSource : "", pwszDest, nDestBytes);
    // The converter's byte count includes the terminator: "abc" gives 8 bytes, hence 3 units.
    return nBytes > 0 ? nBytes / 2 - 1 : 0;
}

int CLocalize::ConvertUnicodeToAnsi(const kchar* pwszSource, char* pszDest, int nDestBytes)
{
    if (!pszDest || nDestBytes < 1)
        return 0;
    const int nBytes = K_UnicodeToUTF8(pwszSource ? pwszSource : u"", pszDest, nDestBytes);
    return nBytes > 0 ? nBytes - 1 : 0;
}

} // namespace tesk2
