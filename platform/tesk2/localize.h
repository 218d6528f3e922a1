// ILocalize: the token table. Token names compare ignoring ASCII case; later files and AddString
// replace texts of the same name in place, so indexes stay stable. Tokens live in a deque, so the
// texts and names handed out stay where they are while other tokens are added. Frame-loop thread
// only.
#pragma once

#include "tesk/ilocalize.h"

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

class IKFileSystem;

namespace tesk2 {

class CLocalize final : public ILocalize
{
  public:
    void SetFileSystem(IKFileSystem* pFileSystem) { m_pFileSystem = pFileSystem; }
    void Clear();

    bool AddFile(const char* pszFileName, const char* pszPathID,
                 bool bIncludeFallbackSearchPaths) override;
    void ReloadLocalizationFiles() override;
    void ForwardedByBuildMode() override { ReloadLocalizationFiles(); }
    const char* GetLanguage() override { return "english"; }
    const kchar* Find(const char* pszToken) override;
    StringIndex_t FindIndex(const char* pszToken) override;
    const kchar* GetValueByIndex(StringIndex_t nIndex) override;
    const char* GetNameByIndex(StringIndex_t nIndex) override;
    StringIndex_t GetFirstStringIndex() override;
    StringIndex_t GetNextStringIndex(StringIndex_t nIndex) override;
    void AddString(const char* pszToken, const kchar* pwszText, const char* pszFileName) override;
    void ConstructString(kchar* pwszOutput, int nOutputBytes, const kchar* pwszFormat,
                         KeyValues* pVariables) override;
    void ConstructStringFromIndex(kchar* pwszOutput, int nOutputBytes, StringIndex_t nIndex,
                                  KeyValues* pVariables) override;
    int ConvertAnsiToUnicode(const char* pszSource, kchar* pwszDest, int nDestBytes) override;
    int ConvertUnicodeToAnsi(const kchar* pwszSource, char* pszDest, int nDestBytes) override;

  private:
    struct Token
    {
        std::string m_Name;
        std::u16string m_Text;
        std::string m_File;
    };
    struct LoadedFile
    {
        std::string m_Name;
        std::string m_PathID;
        bool m_bHasPathID;
    };
    bool LoadFile(const std::string& name, const char* pszPathID);

    IKFileSystem* m_pFileSystem = nullptr;
    std::deque<Token> m_Tokens;                             // never moves its elements on push_back
    std::unordered_map<std::string, StringIndex_t> m_Index; // lower-case name -> index
    std::vector<LoadedFile> m_Files;
};

} // namespace tesk2
