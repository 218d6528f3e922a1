// The UI core's readers of scheme files and localisation files, reached through its interfaces
// as the application reaches them: the UI core is started headless once, and each input is
// written to a file that is read as a scheme (first byte even) or a localisation file (odd).
// What was read is then asked for: colours, fonts and borders by the names the default scheme
// uses, tokens by their names and texts built from them with variables.
#include "TeskHarness.h"
#include "corelib/keyvalues.h"
#include "kelm0/dbg.h"
#include "testsupport/FuzzSupport.h"
#include "testsupport/TempFolder.h"
#include "testsupport/WholeFile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {
// A file named with the suffix in the run's own temporary folder, removed at the end.
std::string TempFile(const char* pszSuffix)
{
    static const CTempFolder s_Folder("kelm-resfuzz");
    FuzzCheck(!s_Folder.Path().empty());
    return s_Folder.File(std::string("input") + pszSuffix);
}

void AskScheme(const tesk2_support::TeskModules& m, const std::string& path)
{
    static const SchemeHandle s_hScheme = m.m_pSchemes->LoadSchemeFromFile(path.c_str(), "Fuzz");
    if (s_hScheme == 0) {
        m.m_pSchemes->LoadSchemeFromFile(path.c_str(), "Fuzz");
        return;
    }
    m.m_pSchemes->ReloadSchemes();
    ITeskScheme* pScheme = m.m_pSchemes->GetSchemeData(s_hScheme);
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

void AskLocalize(const tesk2_support::TeskModules& m, const std::string& path)
{
    if (!m.m_pLocalize->AddFile(path.c_str(), nullptr, false))
        return;
    const KeyValuesOwner pVariables(new KeyValues("vars", "s1", "one"));
    pVariables->WriteString("s2", "two");
    for (StringIndex_t i = m.m_pLocalize->GetFirstStringIndex(); i != INVALID_LOCALIZE_STRING_INDEX;
         i = m.m_pLocalize->GetNextStringIndex(i)) {
        const char* pszName = m.m_pLocalize->GetNameByIndex(i);
        // Every listed token is found by its name written as a token reference ("#name"; a
        // leading '#' is the reference mark, so a name that itself starts with one needs it).
        FuzzCheck(m.m_pLocalize->Find(("#" + std::string(pszName)).c_str()) != nullptr);
        kchar wszOut[256];
        m.m_pLocalize->ConstructStringFromIndex(wszOut, sizeof(wszOut), i, pVariables.Get());
        char szNarrow[512];
        m.m_pLocalize->ConvertUnicodeToAnsi(wszOut, szNarrow, sizeof(szNarrow));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    SilenceFuzzLog();
    static const tesk2_support::TeskModules& m = tesk2_support::StartTesk({});
    static const std::string s_Scheme = TempFile(".res");
    static const std::string s_Localize = TempFile("_english.txt");
    if (!m.m_pTesk || nSize < 1 || nSize > (1 << 16))
        return 0;
    const bool bScheme = (pData[0] & 1) == 0;
    const std::string& path = bScheme ? s_Scheme : s_Localize;
    FuzzCheck(testsupport::WriteWholeFile(path, pData + 1, nSize - 1));
    if (bScheme)
        AskScheme(m, path);
    else
        AskLocalize(m, path);
    return 0;
}
