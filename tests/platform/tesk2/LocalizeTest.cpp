// Localisation: the shipped token files, UTF-8 files, lookups with and without '#', variables
// that are never formats, conversions cut to fit.
#include "TeskTestSupport.h"
#include "testsupport/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace tesk2_test {
namespace {

// Checks how localised texts are loaded, looked up, filled with variables and converted between
// UTF-8 and UTF-16. The fixture mounts the platform folder beside the binaries as "PLATFORM";
// WriteTokens can mount a temporary folder as "TESKTEST", and TearDown unmounts both. Tests bring
// texts in with AddFile or AddString and read them back by name or by index. Tokens are not
// removed again, so a test sets the names it relies on itself: "Dialog" is given its text in two
// tests.
class Localize : public TeskTest
{
  protected:
    void SetUp() override
    {
        TeskTest::SetUp();
        ASSERT_NE(m.m_pFileSystem, nullptr);
        // Drops whatever was mounted under this name, so that the token files come from the folder
        // added next.
        m.m_pFileSystem->RemoveSearchPaths("PLATFORM");
        m.m_pFileSystem->AddSearchPath((GetBinFolder() + "/../platform").c_str(), "PLATFORM");
    }
    void TearDown() override
    {
        m.m_pFileSystem->RemoveSearchPaths("PLATFORM");
        m.m_pFileSystem->RemoveSearchPaths("TESKTEST");
        TeskTest::TearDown();
    }
    // A token file in a fresh temporary folder mounted as "TESKTEST".
    std::string WriteTokens(const std::string& text)
    {
        // A non-fatal check, because Google Test's fatal ones can only be used in functions that
        // return void.
        EXPECT_FALSE(m_Folder.Path().empty());
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before its folder is mounted. Binary mode keeps the bytes as given.
        std::ofstream(m_Folder.File("tokens.txt"), std::ios::binary) << text;
        m.m_pFileSystem->AddSearchPath(m_Folder.Path().c_str(), "TESKTEST");
        return "tokens.txt";
    }
    CTempFolder m_Folder{"tesk"}; // removed after TearDown
};

TEST_F(Localize, TheShippedFilesHoldTheToolkitsTokens)
{
    // The name is passed with %language% still in it; filling that in is left to AddFile.
    ASSERT_TRUE(m.m_pLocalize->AddFile("resource/platform_%language%.txt", nullptr, false));
    ASSERT_TRUE(m.m_pLocalize->AddFile("resource/tesk_%language%.txt", nullptr, false));
    const char* const tokens[] = {"#MessageBox_OK",
                                  "#MessageBox_Cancel",
                                  "#Tesk_OK",
                                  "#Tesk_Cancel",
                                  "#Frame_Untitled",
                                  "#SysMenu_Minimize",
                                  "#SysMenu_Maximize",
                                  "#SysMenu_Close",
                                  "#TextEntry_Cut",
                                  "#TextEntry_Copy",
                                  "#TextEntry_Paste",
                                  "#TextEntry_Language",
                                  "#TextEntry_ConversionMode",
                                  "#TextEntry_SentenceMode",
                                  "#TextEntry_AppendText",
                                  "#TextEntry_PrependText",
                                  "#TextEntry_ReplaceText",
                                  "#FileOpenDialog_Open",
                                  "#FileOpenDialog_Save",
                                  "#FileOpenDialog_Cancel",
                                  "#FileOpenDialog_Look_in",
                                  "#FileOpenDialog_File_name",
                                  "#FileOpenDialog_File_type",
                                  "#FileOpenDialog_Col_Name",
                                  "#FileOpenDialog_Col_Size",
                                  "#FileOpenDialog_Col_Type",
                                  "#FileOpenDialog_Col_DateModified",
                                  "#FileOpenDialog_Col_Attributes",
                                  "#FileOpenDialog_FileType_Folder",
                                  "#FileOpenDialog_NewFolder_InputTitle",
                                  "#FileOpenDialog_NewFolderPrompt",
                                  "#FileOpenDialog_NewFolder_DefaultName",
                                  "#FileOpenDialog_NewFolder_InvalidName",
                                  "#FileOpenDialog_ToolTip_Up",
                                  "#FileOpenDialog_ToolTip_NewFolder",
                                  "#FileOpenDialog_ToolTip_OpenInExplorerButton"};
    for (const char* pszToken : tokens) {
        const kchar* pwszText = m.m_pLocalize->Find(pszToken);
        ASSERT_NE(pwszText, nullptr) << pszToken;
        EXPECT_NE(pwszText[0], 0) << pszToken;
        // Skips the '#'. The pointers are compared, not the texts, so both spellings must lead to
        // the same stored entry.
        EXPECT_EQ(m.m_pLocalize->Find(pszToken + 1), pwszText) << "found without '#' too";
    }
    EXPECT_EQ(std::u16string(m.m_pLocalize->Find("#messagebox_ok")), u"OK") << "caseless";
    EXPECT_EQ(m.m_pLocalize->Find("#No_Such_Token"), nullptr);
    EXPECT_FALSE(m.m_pLocalize->AddFile("resource/missing_%language%.txt", nullptr, false));
}

TEST_F(Localize, FilesAreUTF8AndLaterTextsReplaceEarlierOnes)
{
    // The text is given as raw UTF-8 bytes, among them a four-byte character that needs two UTF-16
    // units once loaded.
    const std::string file = WriteTokens("\"lang\"\n{\n\"Language\" \"English\"\n\"Tokens\"\n{\n"
                                         "\"Greeting\" \"Gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80\"\n"
                                         "\"Dialog\" \"%name% has %count% items, 100%% %name%\"\n"
                                         "}\n}\n");
    ASSERT_TRUE(m.m_pLocalize->AddFile(file.c_str(), "TESKTEST", false));
    EXPECT_EQ(std::u16string(m.m_pLocalize->Find("#Greeting")), u"Grüß 😀");
    const StringIndex_t nIndex = m.m_pLocalize->FindIndex("Greeting");
    ASSERT_NE(nIndex, INVALID_LOCALIZE_STRING_INDEX);
    // The name comes back without '#', the form in which the file gives it, and both spellings
    // give the same index.
    EXPECT_STREQ(m.m_pLocalize->GetNameByIndex(nIndex), "Greeting");
    EXPECT_EQ(m.m_pLocalize->FindIndex("#Greeting"), nIndex);
    EXPECT_EQ(m.m_pLocalize->FindIndex("Nothing"), INVALID_LOCALIZE_STRING_INDEX);
    // Replacing a text keeps its entry: the index found before now yields "Hi".
    m.m_pLocalize->AddString("Greeting", u"Hi", "");
    EXPECT_EQ(m.m_pLocalize->FindIndex("Greeting"), nIndex) << "indexes stay stable";
    EXPECT_EQ(std::u16string(m.m_pLocalize->GetValueByIndex(nIndex)), u"Hi");
    // Percent signs in a token's name are plain characters for the lookup and are not taken for a
    // variable.
    m.m_pLocalize->AddString("var_%x%", u"v", "");
    EXPECT_EQ(std::u16string(m.m_pLocalize->Find("var_%x%")), u"v");
}

TEST_F(Localize, ReturnedTextsStayPutWhileOtherTokensAreAdded)
{
    // Two lengths, because a short text may sit inside its string object and move along with it,
    // while a long one has memory of its own. Both have to stay where they are.
    m.m_pLocalize->AddString("Short", u"OK", "");
    m.m_pLocalize->AddString("Long", u"A text longer than any inline string buffer", "");
    const kchar* pwszShort = m.m_pLocalize->Find("Short");
    const kchar* pwszLong = m.m_pLocalize->Find("Long");
    const char* pszName = m.m_pLocalize->GetNameByIndex(m.m_pLocalize->FindIndex("Short"));
    // Enough additions to make a growing container move its entries, which would change the
    // pointers taken above.
    for (int i = 0; i < 2000; ++i)
        m.m_pLocalize->AddString(("Filler" + std::to_string(i)).c_str(), u"x", "");
    EXPECT_EQ(m.m_pLocalize->Find("Short"), pwszShort);
    EXPECT_EQ(m.m_pLocalize->Find("Long"), pwszLong);
    // Reads through the old pointers, so the characters must be intact as well as the addresses.
    EXPECT_EQ(std::u16string(pwszShort), u"OK");
    EXPECT_EQ(std::u16string(pwszLong), u"A text longer than any inline string buffer");
    EXPECT_STREQ(pszName, "Short");
}

TEST_F(Localize, VariablesAreTextNeverFormats)
{
    m.m_pLocalize->AddString("Dialog", u"%name% has %count% items, 100%% %missing%!", "");
    const KeyValuesOwner pVariables(new KeyValues("vars"));
    // This value looks like format codes and holds percent signs of its own. It has to be copied
    // as it is and not searched for variables again.
    pVariables->WriteString("name", "%s%n%x");
    pVariables->WriteInt("count", 3);
    kchar szOut[1024];
    m.m_pLocalize->ConstructStringFromIndex(szOut, sizeof(szOut),
                                            m.m_pLocalize->FindIndex("Dialog"), pVariables.Get());
    // %name% and %count% are replaced, %% becomes a single percent sign, and %missing%, which has
    // no value, leaves nothing between the space and the exclamation mark.
    EXPECT_EQ(std::u16string(szOut), u"%s%n%x has 3 items, 100% !");
    // Cut to fit, terminated.
    kchar szSmall[6];
    m.m_pLocalize->ConstructStringFromIndex(szSmall, sizeof(szSmall),
                                            m.m_pLocalize->FindIndex("Dialog"), pVariables.Get());
    EXPECT_EQ(std::u16string(szSmall), u"%s%n%");
    // szOut still holds the text from above, so a zero in front shows that the buffer is written
    // even for an invalid index and no variables.
    m.m_pLocalize->ConstructStringFromIndex(szOut, sizeof(szOut), INVALID_LOCALIZE_STRING_INDEX,
                                            nullptr);
    EXPECT_EQ(szOut[0], 0);
}

TEST_F(Localize, ConversionsAreUTF8CutAtWholeCharacters)
{
    kchar szWide[8];
    // Eight units hold seven characters and the terminator, so the text ends ahead of the two-byte
    // ö. The result counts the characters without the terminator.
    EXPECT_EQ(m.m_pLocalize->ConvertAnsiToUnicode("/home/j\xC3\xB6rg", szWide, sizeof(szWide)), 7);
    EXPECT_EQ(std::u16string(szWide), u"/home/j");
    kchar szRoom[16];
    m.m_pLocalize->ConvertAnsiToUnicode("j\xC3\xB6rg", szRoom, sizeof(szRoom));
    EXPECT_EQ(std::u16string(szRoom), u"jörg");
    char szNarrow[16];
    // The emoji is two UTF-16 units and has to be joined into one four-byte sequence. With five
    // bytes for "jörg" and the terminator that makes ten of the sixteen bytes.
    m.m_pLocalize->ConvertUnicodeToAnsi(u"jörg😀", szNarrow, sizeof(szNarrow));
    EXPECT_STREQ(szNarrow, "j\xC3\xB6rg\xF0\x9F\x98\x80");
    char szCut[8];
    // Eight bytes leave seven for text. "jörg" takes five and the emoji needs four, so it is
    // dropped whole and the last two bytes stay unused.
    m.m_pLocalize->ConvertUnicodeToAnsi(u"jörg😀", szCut, sizeof(szCut));
    EXPECT_STREQ(szCut, "j\xC3\xB6rg") << "the emoji does not fit whole";
}

} // namespace
} // namespace tesk2_test
