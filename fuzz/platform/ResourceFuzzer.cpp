// The UI core's readers of scheme files and localisation files, reached through its interfaces
// as the application reaches them: the UI core is started headless once, and each input is
// written to a file that is read as a scheme (first byte even) or a localisation file (odd).
// What was read is then asked for: colours, fonts and borders by the names the default scheme
// uses, tokens by their names and texts built from them with variables.
#include "TeskHarness.h"
#include "corelib/keyvalues.h"
#include "kelm0/dbg.h"
#include "testsupport/FuzzSupport.h"

#include <cstdint>
#include <string>

namespace {
void AskScheme(const tesk2_support::TeskModules& m, const std::string& path)
{
    // The first file that reads as a scheme makes the scheme; later inputs reload it.
    SchemeHandle hScheme = m.m_pSchemes->GetSchemeByName("Fuzz");
    if (hScheme == 0)
        hScheme = m.m_pSchemes->LoadSchemeFromFile(path.c_str(), "Fuzz");
    else
        m.m_pSchemes->ReloadSchemes();
    ITeskScheme* pScheme = m.m_pSchemes->GetSchemeData(hScheme);
    if (!pScheme)
        return;
    for (const char* pszName : {"Button.TextColor", "FgColor", "BgColor", "Border.Bright", "x"})
        pScheme->GetColor(pszName, Color(1, 2, 3, 4));
    for (const char* pszName : {"Default", "DefaultLarge", "Marlett", "x"}) {
        pScheme->GetFontName(pScheme->GetFont(pszName, false));
        pScheme->GetFont(pszName, true);
    }
    for (const char* pszName : {"ButtonBorder", "FrameBorder", "x"}) {
        if (ITeskBorder* pBorder = pScheme->GetBorder(pszName)) {
            int nLeft, nTop, nRight, nBottom;
            pBorder->GetInset(nLeft, nTop, nRight, nBottom);
            pBorder->GetName();
        }
    }
    pScheme->GetResourceString("Frame.ClientInsetX");
}

// The tokens of this input only: the table keeps every token ever added, so walking it all
// would make each run slower than the last. The input's own tokens are read from the bytes
// already in memory, as the file holds them.
void AskLocalize(const tesk2_support::TeskModules& m, const std::string& path,
                 const std::string& text)
{
    if (!m.m_pLocalize->AddFile(path.c_str(), nullptr, false))
        return;
    const KeyValuesOwner pFile(new KeyValues("lang"));
    pFile->LoadFromBuffer(path.c_str(), text.c_str(), m.m_pFileSystem, nullptr);
    KeyValues* pTokens = pFile->FindChild("Tokens");
    FuzzCheck(pTokens != nullptr); // the file was taken, so it has them
    const KeyValuesOwner pVariables(new KeyValues("vars", "s1", "one"));
    pVariables->WriteString("s2", "two");
    for (KeyValues* pToken = pTokens->FirstChild(); pToken; pToken = pToken->NextSibling()) {
        if (pToken->FirstChild() || !pToken->KeyName()[0])
            continue;
        // A token is found by its name as the file spells it (a leading '#' is the reference
        // mark, which the file may carry or not).
        const StringIndex_t nIndex = m.m_pLocalize->FindIndex(pToken->KeyName());
        FuzzCheck(nIndex != INVALID_LOCALIZE_STRING_INDEX);
        kchar wszOut[256];
        m.m_pLocalize->ConstructStringFromIndex(wszOut, sizeof(wszOut), nIndex, pVariables.Get());
        char szNarrow[512];
        m.m_pLocalize->ConvertUnicodeToAnsi(wszOut, szNarrow, sizeof(szNarrow));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    SilenceFuzzLog();
    static const tesk2_support::TeskModules& m = tesk2_support::StartTesk({});
    static const std::string s_Scheme = FuzzFolder() + "/fuzz.res";
    static const std::string s_Localize = FuzzFolder() + "/fuzz_english.txt";
    if (!m.m_pTesk || nSize < 1 || nSize > (1 << 14))
        return 0;
    const bool bScheme = (pData[0] & 1) == 0;
    const std::string& path = bScheme ? s_Scheme : s_Localize;
    WriteFuzzFile(path, pData + 1, nSize - 1);
    if (bScheme)
        AskScheme(m, path);
    else
        AskLocalize(m, path, std::string(reinterpret_cast<const char*>(pData + 1), nSize - 1));
    return 0;
}
