// The build-mode editor on the real UI core, headless: a container loaded from a layout file in a
// temporary folder, build mode opened on it and driven through the editor's rows, buttons, boxes
// and the group's messages: the rows a control's description gives, storing and applying them,
// unique names, new controls, Next and Prev, the variables menu, undo, the scratch settings,
// long texts, saving (without the editor's own block, and onto a read-only file), leaving build
// mode and the stored picture of the editor. Then build mode on the publish dialog's layout in a
// frame, opened with Ctrl+Shift+Alt+B, a control moved, saved, reloaded and left again.
#include "toolkit/BuildModeDialog.h"

#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "tesk/itesksurface.h"
#include "toolkit/BuildGroup.h"
#include "toolkit/Button.h"
#include "toolkit/CBuildModeNavCombo.h"
#include "toolkit/ComboBox.h"
#include "toolkit/Controls.h"
#include "toolkit/EditablePanel.h"
#include "toolkit/Frame.h"
#include "toolkit/Label.h"
#include "toolkit/Menu.h"
#include "toolkit/MenuButton.h"
#include "toolkit/MessageBox.h"
#include "toolkit/TextEntry.h"
#include "toolkit/TextImage.h"
#include "trovash/ifilesystem.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace toolkit_test {
namespace {

// A control whose description ends in a key it writes only while asked to.
class ScratchProbe final : public tesk::Panel
{
  public:
    ScratchProbe(tesk::Panel* pParent, const char* pszName, const char* pszDescription)
        : tesk::Panel(pParent, pszName), m_Description(pszDescription)
    {
    }
    const char* DescribeResourceSettings() override { return m_Description.c_str(); }
    void WriteResourceSettings(KeyValues* pBlock) override
    {
        tesk::Panel::WriteResourceSettings(pBlock);
        if (m_bWriteProbe)
            pBlock->WriteString("probeValue", "written");
    }
    bool m_bWriteProbe = true;

  private:
    std::string m_Description;
};

// "block/key=value" for every key of every block; the keys that follow the key focus (a focused
// button's border and default state) are left out.
std::vector<std::string> LayoutKeys(const std::string& text)
{
    KeyValuesOwner pTree(new KeyValues("layout"));
    std::vector<std::string> keys;
    if (!pTree->LoadFromBuffer("layout", text.c_str()))
        return keys;
    for (KeyValues* pBlock = pTree->FirstChild(); pBlock; pBlock = pBlock->NextSibling()) {
        for (KeyValues* pKey = pBlock->FirstChild(); pKey; pKey = pKey->NextSibling()) {
            if (K_CompareNoCase(pKey->KeyName(), "border") == 0 ||
                K_CompareNoCase(pKey->KeyName(), "default") == 0)
                continue;
            keys.push_back(std::string(pBlock->KeyName()) + "/" + pKey->KeyName() + "=" +
                           pKey->ReadString());
        }
    }
    return keys;
}

std::string TextOf(tesk::Panel* pPanel)
{
    std::vector<char> buffer(8192);
    if (auto* pEntry = dynamic_cast<tesk::TextEntry*>(pPanel))
        pEntry->GetText(buffer.data(), static_cast<int>(buffer.size()));
    else if (auto* pLabel = dynamic_cast<tesk::Label*>(pPanel))
        pLabel->GetText(buffer.data(), static_cast<int>(buffer.size()));
    return buffer.data();
}

// The texts of a combo box's menu items, in display order (the names are ASCII).
std::vector<std::string> MenuItemTexts(tesk::ComboBox* pBox)
{
    std::vector<std::string> items;
    for (int i = 0; i < pBox->GetItemCount(); ++i) {
        kchar wszText[64];
        pBox->GetMenu()->GetItemText(pBox->GetMenu()->GetMenuID(i), wszText, sizeof(wszText));
        std::string narrow;
        for (const kchar* p = wszText; *p; ++p)
            narrow += static_cast<char>(*p);
        items.push_back(narrow);
    }
    return items;
}

// The message boxes shown as popups, by their text.
std::vector<std::string> MessageBoxTexts(const Modules& m)
{
    std::vector<std::string> texts;
    for (int i = 0; i < m.m_pSurface->GetPopupCount(); ++i) {
        tesk::Panel* pPanel =
            m.m_pPanel->GetPanelObject(m.m_pSurface->GetPopup(i), tesk::GetControlsModuleName());
        auto* pBox = dynamic_cast<tesk::MessageBox*>(pPanel);
        if (pBox && pBox->IsVisible()) {
            char szTitle[256];
            pBox->GetTitleImage()->GetText(szTitle, sizeof(szTitle));
            texts.push_back(std::string(szTitle) + "|" + TextOf(pBox->GetTextLabel()));
        }
    }
    return texts;
}

const char* const kLayout = R"("editor.res"
{
    "Title" { "ControlName" "Label" "fieldName" "Title" "xpos" "12" "ypos" "20" "wide" "80"
              "tall" "20" "labelText" "Title" }
    "Name"  { "ControlName" "TextEntry" "fieldName" "Name" "xpos" "12" "ypos" "50" "wide" "120"
              "tall" "20" }
    "Go"    { "ControlName" "Button" "fieldName" "Go" "xpos" "12" "ypos" "80" "wide" "60"
              "tall" "20" "labelText" "Go" "command" "Go" }
}
)";

// A window tree with a temporary folder mounted as "MOD", holding one layout file; the cursor
// goes back to the screen's corner at the end.
class LayoutFolderTest : public WindowTreeTest
{
  protected:
    void SetUpFolder(const char* pszFile, const std::string& text)
    {
        m_pTemp = std::make_unique<CTempFolder>("buildmode");
        m_Dir = m_pTemp->Path();
        ASSERT_FALSE(m_Dir.empty());
        std::ofstream(m_Dir + "/" + pszFile) << text;
        m.m_pFileSystem->AddSearchPath(m_Dir.c_str(), "MOD");
        m_pRoot->SetBounds(0, 0, 640, 480);
    }
    void TearDown() override
    {
        if (m.m_pTest) {
            User().MoveTo(639, 479);
            Step();
        }
        if (m.m_pFileSystem)
            m.m_pFileSystem->RemoveSearchPaths("MOD");
        WindowTreeTest::TearDown();
        m_pTemp.reset();
    }
    static std::vector<int> Bounds(tesk::Panel* pPanel)
    {
        int x = 0, y = 0, w = 0, t = 0;
        pPanel->GetBounds(x, y, w, t);
        return {x, y, w, t};
    }

    std::unique_ptr<CTempFolder> m_pTemp;
    std::string m_Dir;
};

class BuildModeEditor : public LayoutFolderTest
{
  protected:
    void SetUp() override
    {
        WindowTreeTest::SetUp();
        if (HasFatalFailure())
            return;
        SetUpFolder("editor.res", kLayout);
        if (HasFatalFailure())
            return;
        m_pContainer = new tesk::EditablePanel(m_pRoot, "Editor");
        m_pContainer->SetBounds(320, 0, 320, 300);
    }
    void TearDown() override
    {
        if (m_pContainer) {
            m_pContainer->GetBuildGroup()->SetEnabled(false);
            Step(2);
            delete m_pContainer;
            m_pContainer = nullptr;
        }
        LayoutFolderTest::TearDown();
    }
    // Loads the layout and opens build mode; the editor placed at the screen's corner.
    tesk::BuildModeDialog* Open()
    {
        m_pContainer->LoadControlSettings("editor.res", "MOD");
        Group()->SetEnabled(true);
        Step(20);
        tesk::BuildModeDialog* pDialog = Dialog();
        if (pDialog)
            pDialog->SetPos(0, 0);
        Step(2);
        return pDialog;
    }
    tesk::BuildGroup* Group() { return m_pContainer->GetBuildGroup(); }
    tesk::BuildModeDialog* Dialog()
    {
        return dynamic_cast<tesk::BuildModeDialog*>(Group()->GetBuildDialog());
    }
    tesk::Panel* Control(const char* pszName) { return m_pContainer->FindChildNamed(pszName); }
    // A click on the control, which the group turns into its selection.
    void Select(tesk::Panel* pPanel)
    {
        int x = 3, y = 3;
        pPanel->LocalToScreen(x, y);
        User().Click(x, y);
        Step();
    }
    int Row(const char* pszKey)
    {
        for (int i = 0; i < Dialog()->GetRowCount(); ++i)
            if (K_CompareNoCase(Dialog()->GetRowKeyName(i), pszKey) == 0)
                return i;
        return -1;
    }
    tesk::TextEntry* RowEntry(const char* pszKey)
    {
        return dynamic_cast<tesk::TextEntry*>(Dialog()->GetRowEditor(Row(pszKey)));
    }
    tesk::Button* DialogButton(const char* pszName)
    {
        return dynamic_cast<tesk::Button*>(Dialog()->FindChildNamed(pszName));
    }
    // The dialog's unnamed box whose list holds the factory's classes.
    tesk::ComboBox* NewControlBox()
    {
        CUtlGrowArray<const char*> names;
        tesk::GetFactoryNames(names);
        for (int i = 0; i < Dialog()->GetChildCount(); ++i) {
            auto* pBox = dynamic_cast<tesk::ComboBox*>(Dialog()->GetChild(i));
            if (pBox && !pBox->GetName()[0] && pBox->GetItemCount() == names.Count() + 1)
                return pBox;
        }
        return nullptr;
    }

    tesk::EditablePanel* m_pContainer = nullptr;
};

TEST_F(BuildModeEditor, OpensOnTheContainerAndShowsALabelsRowsInDescriptionOrder)
{
    tesk::BuildModeDialog* pDialog = Open();
    ASSERT_NE(pDialog, nullptr);
    EXPECT_TRUE(pDialog->IsVisible());
    EXPECT_STREQ(pDialog->GetName(), "BuildModeDialog");
    char szTitle[64];
    pDialog->GetTitleImage()->GetText(szTitle, sizeof(szTitle));
    EXPECT_STREQ(szTitle, "TESK Build Mode Editor");
    EXPECT_EQ(pDialog->GetCurrentPanel(), m_pContainer);
    EXPECT_FALSE(pDialog->IsBuildModeActive()) << "the editor is not edited";
    EXPECT_FALSE(DialogButton("SaveButton")->IsBuildModeActive());

    Select(Control("Title"));
    ASSERT_EQ(pDialog->GetCurrentPanel(), Control("Title"));
    const char* expected[] = {
        "fieldName", "xpos",          "ypos",      "wide",       "tall",        "visible",
        "enabled",   "tabPosition",   "pinCorner", "autoResize", "tooltiptext", "labelText",
        "associate", "textAlignment", "wrap",      "dulltext",   "brighttext",  "font"};
    ASSERT_EQ(pDialog->GetRowCount(), 18);
    for (int i = 0; i < 18; ++i) {
        EXPECT_STREQ(pDialog->GetRowKeyName(i), expected[i]);
        EXPECT_EQ(TextOf(pDialog->GetRowLabel(i)), expected[i]);
    }
    KeyValuesOwner pWritten(new KeyValues("Title"));
    Control("Title")->WriteResourceSettings(pWritten.Get());
    struct Case
    {
        const char* pszKey;
        bool bChoice;
        std::string text;
    };
    const Case cases[] = {
        {"fieldName", false, "Title"},
        {"xpos", false, "12"},
        {"pinCorner", true, "4 - no pin"},
        {"autoResize", true, "0 - no auto-resize"},
        {"textAlignment", true, pWritten->ReadString("textAlignment")},
        {"labelText", false, "Title"},
    };
    for (const Case& c : cases) {
        tesk::Panel* pEditor = pDialog->GetRowEditor(Row(c.pszKey));
        EXPECT_EQ(dynamic_cast<tesk::ComboBox*>(pEditor) != nullptr, c.bChoice) << c.pszKey;
        EXPECT_EQ(TextOf(pEditor), c.text) << c.pszKey;
    }
    EXPECT_EQ(TextOf(pDialog->FindChildNamed("StatusLabel")), "Label: 'Title'");
    EXPECT_EQ(TextOf(pDialog->FindChildNamed("FileSelectionCombo")), "editor.res");
    EXPECT_FALSE(pDialog->FindChildNamed("FileSelectionCombo")->IsEnabled()) << "one file";
    EXPECT_TRUE(DialogButton("DeletePanelButton")->IsEnabled()) << "a loaded control";
}

TEST_F(BuildModeEditor, StoredRowsKeepChoiceNumbersAsIntegersAndEverythingElseAsText)
{
    tesk::BuildModeDialog* pDialog = Open();
    ASSERT_NE(pDialog, nullptr);
    Select(Control("Title"));
    dynamic_cast<tesk::ComboBox*>(pDialog->GetRowEditor(Row("autoResize")))->ActivateItemByRow(3);
    Step(2);
    EXPECT_EQ(TextOf(pDialog->GetRowEditor(Row("autoResize"))), "3 - down & right");
    RowEntry("xpos")->SetText("24");
    const KeyValuesOwner pStored(pDialog->StoreSettings());
    EXPECT_STREQ(pStored->KeyName(), "Title");
    struct Case
    {
        const char* pszKey;
        KeyValues::KeyValueType nType;
        const char* pszValue;
    };
    const Case cases[] = {
        {"autoResize", KeyValues::TYPE_INT, "3"},       {"pinCorner", KeyValues::TYPE_INT, "4"},
        {"xpos", KeyValues::TYPE_STRING, "24"},         {"visible", KeyValues::TYPE_STRING, "1"},
        {"labelText", KeyValues::TYPE_STRING, "Title"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pStored->ValueType(c.pszKey), c.nType) << c.pszKey;
        EXPECT_STREQ(pStored->ReadString(c.pszKey), c.pszValue) << c.pszKey;
    }
    pDialog->ApplyDataToControls();
    EXPECT_EQ(Bounds(Control("Title"))[0], 24);
    EXPECT_EQ(Control("Title")->GetAutoResize(), 3);
    EXPECT_FALSE(DialogButton("ApplyButton")->IsEnabled());
    EXPECT_TRUE(DialogButton("SaveButton")->IsEnabled());
}

TEST_F(BuildModeEditor, ANameAnotherControlHasIsRefusedAndTheControlsOwnNameInOtherCaseApplies)
{
    tesk::BuildModeDialog* pDialog = Open();
    ASSERT_NE(pDialog, nullptr);
    tesk::Panel* pTitle = Control("Title");
    Select(pTitle);
    struct Case
    {
        const char* pszName;
        const char* pszAfter;
        bool bRefused;
    };
    const Case cases[] = {{"name", "Title", true}, {"TITLE", "TITLE", false}};
    for (const Case& c : cases) {
        RowEntry("fieldName")->SetText(c.pszName);
        RowEntry("xpos")->SetText("30");
        pDialog->ApplyDataToControls();
        Step(2);
        const std::vector<std::string> boxes = MessageBoxTexts(m);
        const bool bShown = std::find(boxes.begin(), boxes.end(),
                                      std::string("Cannot Apply|Fieldname is not unique: ") +
                                          c.pszName + "\nRename it and try again.") != boxes.end();
        EXPECT_EQ(bShown, c.bRefused) << c.pszName;
        EXPECT_STREQ(pTitle->GetName(), c.pszAfter) << c.pszName;
        EXPECT_EQ(Bounds(pTitle)[0], c.bRefused ? 12 : 30) << c.pszName;
        EXPECT_EQ(TextOf(RowEntry("fieldName")), c.pszAfter) << "the rows show the control";
        m.m_pInput->ReleaseModalPanel();
    }
}

TEST_F(BuildModeEditor, TheNewControlListIsInByteOrderAndChoosingAClassCreatesItAtTheCorner)
{
    tesk::BuildModeDialog* pDialog = Open();
    ASSERT_NE(pDialog, nullptr);
    tesk::ComboBox* pBox = NewControlBox();
    ASSERT_NE(pBox, nullptr);
    EXPECT_EQ(TextOf(pBox), "None");
    const std::vector<std::string> items = MenuItemTexts(pBox);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0], "None");
    EXPECT_TRUE(std::is_sorted(items.begin() + 1, items.end()));
    const auto at = [&items](const char* pszName) {
        return std::find(items.begin(), items.end(), pszName) - items.begin();
    };
    EXPECT_LT(at("CBitmapImagePanel"), at("CheckButton")) << "upper case sorts first";
    EXPECT_LT(at("CTreeViewListControl"), at("CheckButton"));
    EXPECT_LT(at("ComboBox"), at("CvarToggleCheckButton"));
    CUtlGrowArray<const char*> names;
    tesk::GetFactoryNames(names);
    EXPECT_EQ(static_cast<int>(items.size()), names.Count() + 1) << "every class once";

    pBox->ActivateItemByRow(static_cast<int>(at("Label")));
    Step(3);
    tesk::Panel* pMade = Control("Label1");
    ASSERT_NE(pMade, nullptr);
    EXPECT_STREQ(pMade->GetClassName(), "Label");
    EXPECT_EQ(Bounds(pMade)[0], 0);
    EXPECT_EQ(Bounds(pMade)[1], 0);
    EXPECT_EQ(pDialog->GetCurrentPanel(), pMade);
    EXPECT_EQ(TextOf(pBox), "None");
    EXPECT_TRUE(DialogButton("SaveButton")->IsEnabled());

    pDialog->CreateNewControl("NoSuchClass");
    pDialog->CreateNewControl("none");
    Step(2);
    EXPECT_EQ(pDialog->GetCurrentPanel(), pMade) << "nothing was made";
}

TEST_F(BuildModeEditor, NextAndPrevWrapSkipTheEditorAndStartAtTheFirstChild)
{
    tesk::BuildModeDialog* pDialog = Open();
    ASSERT_NE(pDialog, nullptr);
    // The container's children in the UI core's order: the three controls, then the editor.
    ASSERT_EQ(m_pContainer->GetChildCount(), 4);
    tesk::Panel* pFirst = m_pContainer->GetChild(0);
    tesk::Panel* pLast = m_pContainer->GetChild(2);
    ASSERT_EQ(m_pContainer->GetChild(3), pDialog);
    struct Case
    {
        const char* pszWhat;
        tesk::Panel* pFrom; // null: nothing selected
        int nDirection;
        tesk::Panel* pTo;
    };
    const Case cases[] = {
        {"nothing selected, Next", nullptr, 1, pFirst},
        {"nothing selected, Prev", nullptr, -1, pFirst},
        {"the container, Prev", m_pContainer, -1, pFirst},
        {"Next", pFirst, 1, m_pContainer->GetChild(1)},
        {"Next on the last wraps past the editor", pLast, 1, pFirst},
        {"Prev on the first wraps to the last", pFirst, -1, pLast},
    };
    for (const Case& c : cases) {
        pDialog->SetActiveControl(c.pFrom);
        pDialog->OnChangeChild(c.nDirection);
        EXPECT_EQ(pDialog->GetCurrentPanel(), c.pTo) << c.pszWhat;
    }
    DialogButton("NextChild")->PressButton();
    Step(2);
    EXPECT_EQ(pDialog->GetCurrentPanel(), m_pContainer->GetChild(0)) << "the button's message";
}

TEST_F(BuildModeEditor, UndoRestoresOnlyTheControlItWasTakenFrom)
{
    tesk::BuildModeDialog* pDialog = Open();
    ASSERT_NE(pDialog, nullptr);
    tesk::Panel* pTitle = Control("Title");
    tesk::Panel* pName = Control("Name");
    struct Case
    {
        const char* pszWhat;
        bool bStepAway; // Next changes the control between the move and the undo
        std::vector<int> titleAfter;
    };
    const Case cases[] = {
        {"undo right after the move", false, {12, 20, 80, 20}},
        {"undo after Next", true, {13, 20, 80, 20}},
    };
    for (const Case& c : cases) {
        pTitle->SetBounds(12, 20, 80, 20);
        Select(pTitle);
        ASSERT_TRUE(pDialog->HasUndo()) << c.pszWhat;
        EXPECT_TRUE(Group()->KeyCodeTyped(KEY_RIGHT, pTitle));
        Step(2);
        ASSERT_EQ(Bounds(pTitle)[0], 13) << c.pszWhat;
        if (c.bStepAway) {
            pDialog->OnChangeChild(1);
            EXPECT_EQ(pDialog->GetCurrentPanel(), pName) << c.pszWhat;
            EXPECT_FALSE(pDialog->HasUndo()) << c.pszWhat;
        }
        pDialog->Undo();
        Step(2);
        EXPECT_EQ(Bounds(pTitle), c.titleAfter) << c.pszWhat;
        EXPECT_EQ(Bounds(pName), (std::vector<int>{12, 50, 120, 20})) << c.pszWhat;
        EXPECT_STREQ(pName->GetName(), "Name") << c.pszWhat;
        EXPECT_FALSE(pDialog->HasUndo()) << c.pszWhat;
    }
}

TEST_F(BuildModeEditor, RowsShowOnlyWhatTheControlWritesNow)
{
    tesk::BuildModeDialog* pDialog = Open();
    ASSERT_NE(pDialog, nullptr);
    auto* pProbe =
        new ScratchProbe(m_pContainer, "Probe", "string fieldName, int xpos, string probeValue");
    pProbe->SetBounds(150, 150, 40, 20);
    pDialog->SetActiveControl(pProbe);
    EXPECT_EQ(TextOf(RowEntry("probeValue")), "written");
    pProbe->m_bWriteProbe = false;
    pDialog->UpdateControlData(pProbe);
    EXPECT_EQ(TextOf(RowEntry("probeValue")), "") << "no value left over from the last write";
    pDialog->SetActiveControl(nullptr);
    delete pProbe;
}

TEST_F(BuildModeEditor, LongTextsAndWordsAreReadWholeOrCutSafely)
{
    tesk::BuildModeDialog* pDialog = Open();
    ASSERT_NE(pDialog, nullptr);
    tesk::Panel* pTitle = Control("Title");
    Select(pTitle);
    std::string longText;
    // Past the 512 bytes a row was once read into, within what a label holds.
    for (int i = 0; longText.size() < 800; ++i)
        longText += "word" + std::to_string(i) + " ";
    RowEntry("labelText")->SetText(longText.c_str());
    RowEntry("tooltiptext")->SetText(longText.c_str());
    pDialog->ApplyDataToControls();
    EXPECT_EQ(TextOf(pTitle), longText) << "the whole row text reaches the control";
    const KeyValuesOwner pStored(pDialog->StoreSettings());
    EXPECT_EQ(std::string(pStored->ReadString("tooltiptext")), longText);

    // A key name far past the row's and the word buffer's sizes.
    const std::string longKey(300, 'k');
    auto* pProbe =
        new ScratchProbe(m_pContainer, "Probe", ("int " + longKey + ", int xpos").c_str());
    pDialog->SetActiveControl(pProbe);
    ASSERT_EQ(pDialog->GetRowCount(), 2);
    EXPECT_EQ(std::string(pDialog->GetRowKeyName(0)), std::string(63, 'k'));
    EXPECT_STREQ(pDialog->GetRowKeyName(1), "xpos");
    pDialog->SetActiveControl(nullptr);
    delete pProbe;
}

TEST_F(BuildModeEditor, TheVariablesMenuCopiesWholeNamesAndIsOffWithoutVariables)
{
    const std::string longName = "a_dialog_variable_with_a_long_name";
    struct Case
    {
        bool bVariables;
    };
    for (const Case& c : {Case{false}, Case{true}}) {
        if (c.bVariables)
            m_pContainer->SetDialogVariable(longName.c_str(), "value");
        tesk::BuildModeDialog* pDialog = Open();
        ASSERT_NE(pDialog, nullptr);
        auto* pVars = dynamic_cast<tesk::MenuButton*>(pDialog->FindChildNamed("VarsButton"));
        ASSERT_NE(pVars, nullptr);
        EXPECT_EQ(pVars->IsEnabled(), c.bVariables);
        EXPECT_EQ(pVars->GetMenu() != nullptr, c.bVariables);
        if (c.bVariables) {
            m.m_pTest->UseInProcessClipboard(true);
            pVars->GetMenu()->ActivateItemByRow(0);
            Step(2);
            kchar wszClip[128] = {};
            const int nChars = g_pTeskSystem->GetClipboardText(0, wszClip, sizeof(wszClip));
            std::string clip;
            for (int i = 0; i < nChars && wszClip[i]; ++i)
                clip += static_cast<char>(wszClip[i]);
            EXPECT_EQ(clip, "%" + longName + "%");
            m.m_pTest->UseInProcessClipboard(false);
        }
        Group()->SetEnabled(false);
        Step(2);
    }
}

TEST_F(BuildModeEditor, SaveWritesTheLayoutWithoutTheEditorAndAReadOnlyFileShowsTheError)
{
    tesk::BuildModeDialog* pDialog = Open();
    ASSERT_NE(pDialog, nullptr);
    Select(Control("Go"));
    RowEntry("xpos")->SetText("40");
    pDialog->OnCommand("Save");
    Step(2);
    const std::string saved = testsupport::ReadWholeFile(m_Dir + "/editor.res");
    EXPECT_NE(saved.find("\"Go\""), std::string::npos);
    EXPECT_NE(saved.find("\"xpos\"\t\t\"40\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("BuildModeDialog"), std::string::npos) << "the editor is not saved";
    EXPECT_FALSE(DialogButton("SaveButton")->IsEnabled());

    chmod((m_Dir + "/editor.res").c_str(), 0400);
    chmod(m_Dir.c_str(), 0500);
    if (access((m_Dir + "/editor.res").c_str(), W_OK) != 0) {
        pDialog->EnableSaveButton();
        pDialog->OnCommand("Save");
        Step(2);
        const std::vector<std::string> boxes = MessageBoxTexts(m);
        EXPECT_NE(std::find(boxes.begin(), boxes.end(),
                            "BuildMode - Error saving file|Error: Could not save changes.  File "
                            "is most likely read only."),
                  boxes.end());
        EXPECT_TRUE(DialogButton("SaveButton")->IsEnabled());
        EXPECT_EQ(testsupport::ReadWholeFile(m_Dir + "/editor.res"), saved);
        m.m_pInput->ReleaseModalPanel();
    }
    chmod(m_Dir.c_str(), 0700);
    chmod((m_Dir + "/editor.res").c_str(), 0600);
}

TEST_F(BuildModeEditor, ExitClosesTheEditorAndGivesTheContainerItsModalityBack)
{
    m_pContainer->LoadControlSettings("editor.res", "MOD");
    m.m_pInput->SetModalPanel(m_pContainer->GetPanelHandle());
    Group()->SetEnabled(true);
    Step(5);
    tesk::BuildModeDialog* pDialog = Dialog();
    ASSERT_NE(pDialog, nullptr);
    EXPECT_EQ(m.m_pInput->GetModalPanel(), 0u);
    const tesk::SafePanelHandle hDialog(pDialog);
    DialogButton("ExitButton")->PressButton();
    Step(20);
    EXPECT_FALSE(Group()->IsEnabled());
    EXPECT_EQ(hDialog.Get(), nullptr) << "the editor deleted itself";
    EXPECT_EQ(m.m_pInput->GetModalPanel(), m_pContainer->GetPanelHandle());
    EXPECT_FALSE(Control("Title")->IsBuildModeActive());
}

TEST_F(BuildModeEditor, CopyAndPasteMakeAControlWithTheCopiedSettingsUnderTheCursor)
{
    tesk::BuildModeDialog* pDialog = Open();
    ASSERT_NE(pDialog, nullptr);
    pDialog->Paste();
    Step(2);
    EXPECT_EQ(m_pContainer->GetChildCount(), 4) << "nothing copied, nothing pasted";
    Select(Control("Go"));
    pDialog->Copy();
    int x = 100, y = 150;
    m_pContainer->LocalToScreen(x, y);
    User().MoveTo(x, y);
    pDialog->Paste();
    Step(3);
    tesk::Panel* pPasted = Control("Button1");
    ASSERT_NE(pPasted, nullptr);
    EXPECT_EQ(Bounds(pPasted), (std::vector<int>{100, 150, 60, 20}));
    EXPECT_EQ(TextOf(pPasted), "Go");
    EXPECT_EQ(pDialog->GetCurrentPanel(), pPasted);
    EXPECT_STREQ(Control("Go")->GetName(), "Go") << "the original keeps its name";
}

TEST_F(BuildModeEditor, ARightPressOnTheContainerOpensTheNewControlMenuThatCreatesThere)
{
    tesk::BuildModeDialog* pDialog = Open();
    ASSERT_NE(pDialog, nullptr);
    int x = 200, y = 220;
    m_pContainer->LocalToScreen(x, y);
    User().Click(x, y, MOUSE_RIGHT);
    Step(2);
    auto* pMenu = dynamic_cast<tesk::Menu*>(pDialog->FindChildNamed("NewControls"));
    ASSERT_NE(pMenu, nullptr);
    EXPECT_TRUE(pMenu->IsVisible());
    CUtlGrowArray<const char*> names;
    tesk::GetFactoryNames(names);
    EXPECT_EQ(pMenu->GetItemCount(), names.Count() + 1);
    pDialog->CreateNewControl("CheckButton");
    Step(3);
    tesk::Panel* pMade = Control("CheckButton1");
    ASSERT_NE(pMade, nullptr);
    EXPECT_EQ(Bounds(pMade)[0], 200);
    EXPECT_EQ(Bounds(pMade)[1], 220);
}

TEST_F(BuildModeEditor, ChoosingAnotherFileClearsTheRowsUntilTheGroupSelectsTheContainer)
{
    std::ofstream(m_Dir + "/other.res")
        << R"("other.res" { "Other" { "ControlName" "Label" "labelText" "x" } })";
    m_pContainer->RegisterControlSettingsFile("other.res");
    tesk::BuildModeDialog* pDialog = Open();
    ASSERT_NE(pDialog, nullptr);
    auto* pFiles = dynamic_cast<tesk::ComboBox*>(pDialog->FindChildNamed("FileSelectionCombo"));
    ASSERT_NE(pFiles, nullptr);
    EXPECT_TRUE(pFiles->IsEnabled()) << "two files";
    Select(Control("Title"));
    ASSERT_GT(pDialog->GetRowCount(), 0);
    pFiles->ActivateItemByRow(0); // "other.res", registered first
    Step();
    Step();
    EXPECT_STREQ(Group()->GetResourceName(), "other.res");
    EXPECT_NE(Control("Other"), nullptr);
    Step(2);
    EXPECT_EQ(pDialog->GetCurrentPanel(), m_pContainer) << "the group's selection arrived";
    EXPECT_EQ(TextOf(pDialog->FindChildNamed("StatusLabel")), "EditablePanel: 'Editor'");
}

TEST_F(BuildModeEditor, TheNavigationBoxesListContainersAboveAndInside)
{
    auto* pInner = new tesk::EditablePanel(m_pContainer, nullptr);
    pInner->SetBounds(200, 200, 50, 50);
    auto* pHidden = new tesk::EditablePanel(m_pContainer, "Hidden");
    pHidden->SetVisible(false);
    tesk::BuildModeDialog* pDialog = Open();
    ASSERT_NE(pDialog, nullptr);
    struct Case
    {
        bool bParents;
        std::vector<std::string> items;
    };
    // The editor is a container inside the edited one, so it is listed too.
    const Case cases[] = {{false, {"unnamed", "BuildModeDialog"}}, {true, {}}};
    std::vector<tesk::ComboBox*> boxes;
    for (int i = 0; i < pDialog->GetChildCount(); ++i) {
        auto* pBox = dynamic_cast<tesk::CBuildModeNavCombo*>(pDialog->GetChild(i));
        if (pBox)
            boxes.push_back(pBox);
    }
    ASSERT_EQ(boxes.size(), 2u) << "ancestors, then children";
    for (const Case& c : cases) {
        tesk::ComboBox* pBox = boxes[c.bParents ? 0 : 1];
        pBox->OnShowMenu(pBox->GetMenu());
        const std::vector<std::string> items = MenuItemTexts(pBox);
        EXPECT_EQ(items, c.items) << (c.bParents ? "ancestors" : "children");
    }
    // The inner container is in a group of its own but inside the edited one: it can be shown.
    pDialog->SetActiveControl(pInner);
    EXPECT_EQ(pDialog->GetCurrentPanel(), pInner);
    pDialog->SetActiveControl(m_pRoot);
    EXPECT_EQ(pDialog->GetCurrentPanel(), nullptr) << "a panel outside the edited container";
    // Choosing the inner container starts its own build mode; this editor stays.
    tesk::ComboBox* pChildren = boxes[1];
    pChildren->GetMenu()->ActivateItemByRow(0);
    pChildren->OnMenuItemSelected();
    Step(3);
    EXPECT_TRUE(pInner->GetBuildGroup()->IsEnabled());
    EXPECT_TRUE(Group()->IsEnabled());
    pInner->GetBuildGroup()->SetEnabled(false);
    Step(2);
}

TEST_F(BuildModeEditor, RevertToSavedReadsTheFileAgainInAFreshEditor)
{
    tesk::BuildModeDialog* pDialog = Open();
    ASSERT_NE(pDialog, nullptr);
    const tesk::SafePanelHandle hFirst(pDialog);
    std::string changed = kLayout;
    changed.replace(changed.find("\"xpos\" \"12\""), 11, "\"xpos\" \"77\"");
    std::ofstream(m_Dir + "/editor.res") << changed;
    pDialog->OnCommand("RevertToSaved");
    Step(3);
    EXPECT_EQ(hFirst.Get(), nullptr) << "the old editor is gone";
    ASSERT_NE(Dialog(), nullptr) << "and a new one is open";
    EXPECT_TRUE(Dialog()->IsVisible());
    EXPECT_TRUE(Group()->IsEnabled());
    ASSERT_NE(Control("Title"), nullptr);
    EXPECT_EQ(Bounds(Control("Title"))[0], 77);
}

TEST_F(BuildModeEditor, TheHelpBoxListsWhatTheEditorAndTheKeysDo)
{
    tesk::BuildModeDialog* pDialog = Open();
    ASSERT_NE(pDialog, nullptr);
    pDialog->OnCommand("ShowHelp");
    Step(2);
    std::string help;
    for (const std::string& box : MessageBoxTexts(m))
        if (box.rfind("Build Mode Help|", 0) == 0)
            help = box.substr(strlen("Build Mode Help|"));
    EXPECT_EQ(help.rfind("In the Build Mode Dialog Window:\nDelete button - ", 0), 0u) << help;
    EXPECT_NE(help.find("creates a new panel in the upper left corner.\n\nIn the Context Panel:"),
              std::string::npos);
    EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 18) << "19 lines";
    EXPECT_NE(help.find("\n  Does nothing to multiple selections."), std::string::npos);
    m.m_pInput->ReleaseModalPanel();
}

TEST_F(BuildModeEditor, TheEditorLooksAsStored)
{
    tesk::BuildModeDialog* pDialog = Open();
    ASSERT_NE(pDialog, nullptr);
    Select(Control("Title"));
    User().MoveTo(639, 479);
    Step(19);
    EXPECT_EQ(CountDifferingFromReference("build_mode_dialog.png", 300, 420, 24), 0);
}

// Build mode on the publish dialog's own layout, shown modal in a frame of that name.
class BuildModeOnALayout : public LayoutFolderTest
{
  protected:
    void SetUp() override
    {
        WindowTreeTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Original =
            testsupport::ReadWholeFile(std::string(QELMAP_RESOURCE_DIR) + "/PublishFileDialog.res");
        ASSERT_FALSE(m_Original.empty());
        SetUpFolder("PublishFileDialog.res", m_Original);
    }
    void TearDown() override
    {
        for (tesk::Frame* pFrame : {m_pEdited, m_pReloaded}) {
            if (pFrame) {
                pFrame->GetBuildGroup()->SetEnabled(false);
                delete pFrame;
            }
        }
        LayoutFolderTest::TearDown();
    }
    tesk::Frame* LoadFrame()
    {
        auto* pFrame = new tesk::Frame(m_pRoot, "PublishFileDialog");
        pFrame->LoadControlSettings("PublishFileDialog.res", "MOD");
        return pFrame;
    }

    std::string m_Original;
    tesk::Frame* m_pEdited = nullptr;
    tesk::Frame* m_pReloaded = nullptr;
};

TEST_F(BuildModeOnALayout, OpenMoveSaveReloadAndExit)
{
    m_pEdited = LoadFrame();
    m_pEdited->ShowModal();
    Step(15);
    const PanelHandle hFrame = m_pEdited->GetPanelHandle();
    ASSERT_EQ(m.m_pInput->GetModalPanel(), hFrame);
    tesk::Panel* pBrowse = m_pEdited->FindChildNamed("PreviewBrowse");
    ASSERT_NE(pBrowse, nullptr);
    const std::vector<int> before = Bounds(pBrowse);

    TypeWithCtrlShiftAlt(KEY_B);
    auto* pDialog =
        dynamic_cast<tesk::BuildModeDialog*>(m_pEdited->GetBuildGroup()->GetBuildDialog());
    ASSERT_NE(pDialog, nullptr) << "Ctrl+Shift+Alt+B opens the editor";
    EXPECT_TRUE(m_pEdited->GetBuildGroup()->IsEnabled());
    Step(15);
    pDialog->SetPos(340, 0);
    Step(2);

    DragBy(pBrowse, 16, 8);
    EXPECT_EQ(Bounds(pBrowse),
              (std::vector<int>{before[0] + 16, before[1] + 8, before[2], before[3]}));
    EXPECT_EQ(pDialog->GetCurrentPanel(), pBrowse);
    auto* pSave = dynamic_cast<tesk::Button*>(pDialog->FindChildNamed("SaveButton"));
    ASSERT_NE(pSave, nullptr);
    EXPECT_TRUE(pSave->IsEnabled()) << "the move enabled Save";
    pSave->PressButton();
    Step(2);
    EXPECT_FALSE(pSave->IsEnabled()) << "saved";
    const std::string saved = testsupport::ReadWholeFile(m_Dir + "/PublishFileDialog.res");
    EXPECT_NE(saved, m_Original);
    EXPECT_EQ(saved.find("BuildModeDialog"), std::string::npos) << "the editor's block";

    // The copy gives the same layout again, and saving it again changes nothing.
    m_pReloaded = LoadFrame();
    m_pReloaded->Activate();
    Step(15);
    KeyValuesOwner pSavedTree(new KeyValues("saved"));
    ASSERT_TRUE(pSavedTree->LoadFile(m.m_pFileSystem, "PublishFileDialog.res", "MOD"));
    int nBlocks = 0;
    for (KeyValues* pBlock = pSavedTree->FirstChild(); pBlock; pBlock = pBlock->NextSibling()) {
        ++nBlocks;
        tesk::Panel* pEdited = K_CompareNoCase(pBlock->KeyName(), "PublishFileDialog") == 0
                                   ? m_pEdited
                                   : m_pEdited->FindChildNamed(pBlock->KeyName());
        tesk::Panel* pAgain = K_CompareNoCase(pBlock->KeyName(), "PublishFileDialog") == 0
                                  ? m_pReloaded
                                  : m_pReloaded->FindChildNamed(pBlock->KeyName());
        ASSERT_NE(pEdited, nullptr) << pBlock->KeyName();
        ASSERT_NE(pAgain, nullptr) << pBlock->KeyName();
        EXPECT_STREQ(pAgain->GetClassName(), pEdited->GetClassName()) << pBlock->KeyName();
        if (pEdited != m_pEdited) {
            EXPECT_EQ(Bounds(pAgain), Bounds(pEdited)) << pBlock->KeyName();
        }
    }
    EXPECT_GT(nBlocks, 10);
    EXPECT_EQ(Bounds(m_pReloaded->FindChildNamed("PreviewBrowse")), Bounds(pBrowse));
    ASSERT_TRUE(m_pReloaded->GetBuildGroup()->SaveControlSettings());
    const std::vector<std::string> keys = LayoutKeys(saved);
    EXPECT_GT(keys.size(), 100u);
    EXPECT_EQ(LayoutKeys(testsupport::ReadWholeFile(m_Dir + "/PublishFileDialog.res")), keys);

    const tesk::SafePanelHandle hDialog(pDialog);
    dynamic_cast<tesk::Button*>(pDialog->FindChildNamed("ExitButton"))->PressButton();
    Step(20);
    EXPECT_EQ(hDialog.Get(), nullptr);
    EXPECT_FALSE(m_pEdited->GetBuildGroup()->IsEnabled());
    EXPECT_EQ(m.m_pInput->GetModalPanel(), hFrame) << "the dialog is modal again";
    EXPECT_FALSE(pBrowse->IsBuildModeActive());
}

} // namespace
} // namespace toolkit_test
