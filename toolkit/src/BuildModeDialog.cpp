#include "toolkit/BuildModeDialog.h"

#include "corelib/interface.h"
#include "corelib/strtools.h"
#include "corelib/utlgrowarray.h"
#include "tesk/ilocalize.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "tesk/itesksystem.h"
#include "toolkit/BuildGroup.h"
#include "toolkit/Button.h"
#include "toolkit/CBuildModeNavCombo.h"
#include "toolkit/CSmallTextEntry.h"
#include "toolkit/ComboBox.h"
#include "toolkit/Controls.h"
#include "toolkit/Divider.h"
#include "toolkit/EditablePanel.h"
#include "toolkit/Label.h"
#include "toolkit/Menu.h"
#include "toolkit/MenuButton.h"
#include "toolkit/MessageBox.h"
#include "toolkit/PanelListPanel.h"
#include "toolkit/ToolkitSeams.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace tesk {

namespace {

// Row kinds, chosen by the type word before each key of a settings description.
enum RowKind {
    ROW_TEXT = 0,
    ROW_ALIGNMENT = 3,
    ROW_AUTORESIZE = 4,
    ROW_CORNER = 5,
    ROW_LOCALIZE = 6,
};

struct ChoiceRowType
{
    const char* m_pszTypeWord;
    int m_nKind;
    int m_nVisibleLines;
    const char* const* m_ppszItems;
    int m_nItems;
};

const char* const kAlignmentItems[] = {"north-west", "north",  "north-east",
                                       "west",       "center", "east",
                                       "south-west", "south",  "south-east"};
const char* const kAutoResizeItems[] = {"0 - no auto-resize", "1 - resize right", "2 - resize down",
                                        "3 - down & right"};
const char* const kCornerItems[] = {"0 - top-left", "1 - top-right", "2 - bottom-left",
                                    "3 - bottom-right", "4 - no pin"};

const ChoiceRowType kChoiceRows[] = {
    {"alignment", ROW_ALIGNMENT, 9, kAlignmentItems, 9},
    {"autoresize", ROW_AUTORESIZE, 4, kAutoResizeItems, 4},
    {"corner", ROW_CORNER, 5, kCornerItems, 5},
};

constexpr int kCornerNoPinRow = 4;
constexpr int kWordBytes = 128;

const char* const kHelpLines[] = {
    "In the Build Mode Dialog Window:",
    "Delete button - deletes the currently selected panel if it is deletable.",
    "Apply button - applies changes to the Context Panel.",
    "Save button - saves all settings to file. ",
    "Revert to saved- reloads the last saved file.",
    "Auto Update - any changes apply instantly.",
    "Typing Enter in any text field applies changes.",
    "New Control menu - creates a new panel in the upper left corner.",
    "",
    "In the Context Panel:",
    "After selecting and moving a panel Ctrl-z will undo the move.",
    "Shift clicking panels allows multiple panels to be selected into a group.",
    "Ctrl-c copies the settings of the last selected panel.",
    "Ctrl-v creates a new panel with the copied settings at the location of the mouse pointer.",
    "Arrow keys slowly move panels, holding shift + arrow will slowly resize it.",
    "Holding right mouse button down opens a dropdown panel creation menu.",
    "  Panel will be created where the menu was opened.",
    "Delete key deletes the currently selected panel if it is deletable.",
    "  Does nothing to multiple selections.",
};

bool IsWordChar(char ch)
{
    const unsigned char c = static_cast<unsigned char>(ch);
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The next run of ASCII letters and digits after *ppszCursor, copied into one shared buffer
// (at most 127 characters; the rest of a longer run is skipped); "" at the end of the text.
const char* NextWord(const char** ppszCursor)
{
    static char s_szWord[kWordBytes];
    const char* p = *ppszCursor;
    while (*p && !IsWordChar(*p))
        ++p;
    int n = 0;
    for (; IsWordChar(*p); ++p) {
        if (n < kWordBytes - 1)
            s_szWord[n++] = *p;
    }
    s_szWord[n] = '\0';
    *ppszCursor = p;
    return s_szWord;
}

// The whole text of a text entry or label, however long.
template <class T> std::string WholeText(T* pControl)
{
    std::vector<char> buffer(512);
    for (;;) {
        pControl->GetText(buffer.data(), static_cast<int>(buffer.size()));
        // A cut text ends within the last character's width of the buffer's end.
        if (strlen(buffer.data()) + 4 < buffer.size())
            return buffer.data();
        buffer.resize(buffer.size() * 2);
    }
}

// Whether the panel is pRoot or below it; the pointer is only compared, never followed.
bool IsInTree(Panel* pRoot, const Panel* pPanel)
{
    if (!pRoot)
        return false;
    if (pRoot == pPanel)
        return true;
    for (int i = 0; i < pRoot->GetChildCount(); ++i) {
        if (IsInTree(pRoot->GetChild(i), pPanel))
            return true;
    }
    return false;
}

// The factory's class names in byte order (upper case before lower case).
std::vector<const char*> SortedFactoryNames()
{
    CUtlGrowArray<const char*> names;
    GetFactoryNames(names);
    std::vector<const char*> sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const char* a, const char* b) { return strcmp(a, b) < 0; });
    return sorted;
}

} // namespace

// One row: a label with the key name and its editor (a text entry or a choice box), or for a
// "localize" row a value button in place of the editor.
struct PropertyRow
{
    Label* m_pLabel = nullptr;
    Panel* m_pEditor = nullptr;
    ComboBox* m_pChoiceBox = nullptr;
    TextEntry* m_pTextEntry = nullptr;
    Button* m_pValueButton = nullptr;
    char m_szKeyName[64] = {};
    int m_nKind = ROW_TEXT;
};

struct BuildModeDialog::PropertyList
{
    CUtlGrowArray<PropertyRow> m_Rows;
    KeyValuesOwner m_pSettings{new KeyValues("BuildDialog")}; // scratch, one block per name
    PanelListPanel* m_pList = nullptr;
};

void BuildModeDialog::DeclareClassMaps(ClassMapBuilder<BuildModeDialog>& maps)
{
    maps.Message<&BuildModeDialog::SetActiveControl>("SetActiveControl", "PanelPtr");
    maps.Message<&BuildModeDialog::UpdateControlData>("UpdateControlData", "panel");
    maps.Message<&BuildModeDialog::StoreUndo>("StoreUndo");
    maps.Message<&BuildModeDialog::ShowNewControlMenu>("ShowNewControlMenu");
    maps.Message<&BuildModeDialog::ApplyDataToControls>("ApplyDataToControls");
    maps.Message<&BuildModeDialog::OnTextChanged>("TextChanged", "panel");
    maps.Message<&BuildModeDialog::OnDeletePanel>("DeletePanel");
    maps.Message<&BuildModeDialog::Undo>("Undo");
    maps.Message<&BuildModeDialog::Copy>("Copy");
    maps.Message<&BuildModeDialog::Paste>("Paste");
    maps.Message<&BuildModeDialog::EnableSaveButton>("EnableSaveButton");
    maps.Message<&BuildModeDialog::ExitBuildMode>("Close");
    maps.Message<&BuildModeDialog::OnPanelMoved>("PanelMoved");
    maps.Message<&BuildModeDialog::OnTextKillFocus>("TextKillFocus");
    maps.Message<&BuildModeDialog::ReloadLocalization>("ReloadLocalization");
    maps.Message<&BuildModeDialog::CreateNewControl>("CreateNewControl", "text");
    maps.Message<&BuildModeDialog::SetClipboardText>("SetClipboardText", "text");
    maps.Message<&BuildModeDialog::OnChangeChild>("OnChangeChild", "direction");
}

BuildModeDialog::BuildModeDialog(BuildGroup* pBuildGroup)
    : Frame(pBuildGroup->GetContextPanel(), "BuildModeDialog", true, true),
      m_pBuildGroup(pBuildGroup), m_pPanelList(new PropertyList())
{
    RegisterClassMapsOnce();
    SetMinimumSize(300, 256);
    SetSize(300, 420);
    MakePopup(true, false);
    SetTitle("TESK Build Mode Editor", true);
    CreateControls();
    LoadUserConfig("BuildModeDialog", 0);
}

BuildModeDialog::~BuildModeDialog()
{
    m_pPanelList->m_pList->DeleteAllItems();
    m_pPanelList->m_Rows.RemoveAll();
    delete m_pPanelList;
}

// ---- Controls ----

void BuildModeDialog::CreateControls()
{
    m_pPanelList->m_pList = new PanelListPanel(this, "BuildModeControls");

    m_pFileSelectionCombo = new ComboBox(this, "FileSelectionCombo", 10, false);
    for (int i = 0; i < m_pBuildGroup->GetRegisteredFileCount(); ++i)
        m_pFileSelectionCombo->AddItem(m_pBuildGroup->GetRegisteredFileName(i), nullptr);
    if (m_pFileSelectionCombo->GetItemCount() < 2)
        m_pFileSelectionCombo->SetEnabled(false);

    m_pStatusLabel = new Label(this, "StatusLabel", "[nothing currently selected]");
    m_pStatusLabel->SetTextColorState(Label::CS_DULL);
    m_pStatusLabel->SetTall(18);
    m_pDivider = new Divider(this, "Divider");

    m_pAddNewControlCombo = new ComboBox(this, nullptr, 30, false);
    m_pAddNewControlCombo->SetSize(116, 18);
    m_pAddNewControlCombo->SetOpenDirection(3);
    Panel* pContext = m_pBuildGroup->GetContextPanel();
    m_pParentLevelButtons = new CBuildModeNavCombo(this, nullptr, 15, false, true, pContext);
    m_pChildLevelButtons = new CBuildModeNavCombo(this, nullptr, 15, false, false, pContext);
    for (ComboBox* pBox : {static_cast<ComboBox*>(m_pParentLevelButtons),
                           static_cast<ComboBox*>(m_pChildLevelButtons)}) {
        pBox->SetSize(116, 18);
        pBox->SetOpenDirection(3);
    }

    m_pNextChild = new Button(this, "NextChild", "Next", this);
    m_pNextChild->SetCommandValues(new KeyValues("OnChangeChild", "direction", 1));
    m_pPrevChild = new Button(this, "PrevChild", "Prev", this);
    m_pPrevChild->SetCommandValues(new KeyValues("OnChangeChild", "direction", -1));
    m_pNextChild->SetContentAlignment(Label::ALIGN_CENTER);
    m_pPrevChild->SetContentAlignment(Label::ALIGN_CENTER);

    m_pAddNewControlCombo->AddItem("None", nullptr);
    for (const char* pszName : SortedFactoryNames())
        m_pAddNewControlCombo->AddItem(pszName, nullptr);
    m_pAddNewControlCombo->ActivateItemByRow(0);

    CreateBottomControls();
    CreateVariablesMenu();

    m_pApplyButton->SetTabPosition(1);
    m_pPanelList->m_pList->SetTabPosition(2);
    m_pVarsButton->SetTabPosition(3);
    m_pDeleteButton->SetTabPosition(4);
    m_pAddNewControlCombo->SetTabPosition(5);
    m_pSaveButton->SetTabPosition(6);
    m_pExitButton->SetTabPosition(7);
    m_pParentLevelButtons->SetTabPosition(8);
    m_pChildLevelButtons->SetTabPosition(9);
    m_pPrevChild->SetTabPosition(10);
    m_pNextChild->SetTabPosition(11);
    m_pReloadLocalization->SetTabPosition(12);
}

void BuildModeDialog::CreateBottomControls()
{
    struct ButtonRow
    {
        Button** m_ppButton;
        const char* m_pszName;
        const char* m_pszText;
        int m_nWide;
        const char* m_pszCommand;
    };
    const ButtonRow buttons[] = {
        {&m_pExitButton, "ExitButton", "&Exit", 64, "Exit"},
        {&m_pSaveButton, "SaveButton", "&Save", 64, "Save"},
        {&m_pApplyButton, "ApplyButton", "&Apply", 64, "Apply"},
        {&m_pReloadLocalization, "Localization", "&Reload Localization", 100, nullptr},
        {&m_pDeleteButton, "DeletePanelButton", "Delete", 64, "DeletePanel"},
    };
    for (const ButtonRow& row : buttons) {
        Button* pButton = new Button(this, row.m_pszName, row.m_pszText, this, row.m_pszCommand);
        pButton->SetSize(row.m_nWide, 18);
        pButton->SetContentAlignment(Label::ALIGN_CENTER);
        *row.m_ppButton = pButton;
    }
    m_pReloadLocalization->SetCommandValues(new KeyValues("ReloadLocalization"));
}

void BuildModeDialog::CreateVariablesMenu()
{
    m_pVarsButton = new MenuButton(this, "VarsButton", "Variables");
    m_pVarsButton->SetSize(72, 18);
    m_pVarsButton->SetOpenDirection(2);
    KeyValues* pVariables = m_pBuildGroup->GetDialogVariables();
    if (!pVariables || !pVariables->FirstChild()) {
        m_pVarsButton->SetEnabled(false);
        return;
    }
    m_pVarsButton->SetEnabled(true);
    auto* pMenu = new Menu(m_pVarsButton, "VarsMenu");
    for (KeyValues* pVariable = pVariables->FirstChild(); pVariable;
         pVariable = pVariable->NextSibling()) {
        // The variable as it is written in a text: its name between percent signs, whole.
        const std::string text = std::string("%") + pVariable->KeyName() + "%";
        pMenu->AddMenuItem(pVariable->KeyName(),
                           new KeyValues("SetClipboardText", "text", text.c_str()), this);
    }
    m_pVarsButton->SetMenu(pMenu);
}

void BuildModeDialog::ApplyScheme(ITeskScheme* pScheme)
{
    Frame::ApplyScheme(pScheme);
    const HFont hFont = pScheme->GetFont("DefaultVerySmall", IsProportional());
    m_pStatusLabel->SetFont(hFont);
    for (Button* pButton : {m_pSaveButton, m_pApplyButton, m_pExitButton, m_pDeleteButton,
                            m_pReloadLocalization, m_pNextChild, m_pPrevChild})
        pButton->SetFont(hFont);
    m_pVarsButton->SetFont(hFont);
    m_pAddNewControlCombo->SetFont(hFont);
    m_pParentLevelButtons->SetFont(hFont);
    m_pChildLevelButtons->SetFont(hFont);
}

void BuildModeDialog::PerformLayout()
{
    Frame::PerformLayout();
    int W = 0, T = 0;
    GetSize(W, T);
    const int nStatusTall = m_pStatusLabel->GetTall();
    m_pFileSelectionCombo->SetBounds(16, 40, W - 32, nStatusTall);
    m_pStatusLabel->SetBounds(16, nStatusTall + 44, W - 32, nStatusTall);
    int nStatusX = 0, nStatusY = 0;
    m_pStatusLabel->GetPos(nStatusX, nStatusY);
    const int s = nStatusY + nStatusTall + 4;
    m_pPanelList->m_pList->SetPos(16, s);
    m_pPanelList->m_pList->SetSize(W - 32, T - s - 145);

    const int y1 = T - 16 - m_pApplyButton->GetTall();
    const int nApplyX = m_pVarsButton->GetWide() + m_pAddNewControlCombo->GetWide() +
                        m_pDeleteButton->GetWide() + 28 - m_pApplyButton->GetWide();
    m_pApplyButton->SetPos(nApplyX, y1);
    const int nExitX = nApplyX - 6 - m_pExitButton->GetWide();
    m_pExitButton->SetPos(nExitX, y1);
    m_pSaveButton->SetPos(nExitX - 6 - m_pSaveButton->GetWide(), y1);

    const int y2 = y1 - 8 - m_pDivider->GetTall();
    m_pDivider->SetBounds(16, y2, W - 32, 2);
    const int y3 = y2 - 8 - m_pVarsButton->GetTall();
    m_pParentLevelButtons->SetPos(16, y3);
    m_pChildLevelButtons->SetPos(166, y3);
    const int y4 = y3 - 26;
    const int nReloadWide = m_pReloadLocalization->GetWide();
    const int nReloadTall = m_pReloadLocalization->GetTall();
    m_pReloadLocalization->SetPos(16, y4);
    m_pPrevChild->SetBounds(nReloadWide + 22, y4, 64, nReloadTall);
    m_pNextChild->SetBounds(nReloadWide + m_pPrevChild->GetWide() + 28, y4, 64, nReloadTall);
    const int y5 = y4 - 8 - m_pVarsButton->GetTall();
    m_pVarsButton->SetPos(16, y5);
    m_pDeleteButton->SetPos(m_pVarsButton->GetWide() + 22, y5);
    m_pAddNewControlCombo->SetPos(m_pVarsButton->GetWide() + m_pDeleteButton->GetWide() + 28, y5);
}

// ---- Rows ----

int BuildModeDialog::GetRowCount() const
{
    return m_pPanelList->m_Rows.Count();
}

const char* BuildModeDialog::GetRowKeyName(int nRow) const
{
    return m_pPanelList->m_Rows.IsValidIndex(nRow) ? m_pPanelList->m_Rows[nRow].m_szKeyName
                                                   : nullptr;
}

Label* BuildModeDialog::GetRowLabel(int nRow) const
{
    return m_pPanelList->m_Rows.IsValidIndex(nRow) ? m_pPanelList->m_Rows[nRow].m_pLabel : nullptr;
}

Panel* BuildModeDialog::GetRowEditor(int nRow) const
{
    if (!m_pPanelList->m_Rows.IsValidIndex(nRow))
        return nullptr;
    const PropertyRow& row = m_pPanelList->m_Rows[nRow];
    return row.m_pEditor ? row.m_pEditor : row.m_pValueButton;
}

void BuildModeDialog::ClearRows()
{
    CUtlGrowArray<PropertyRow>& rows = m_pPanelList->m_Rows;
    for (int i = 0; i < rows.Count(); ++i) {
        delete rows[i].m_pLabel;
        delete rows[i].m_pEditor; // a choice box is the editor: deleted once
        delete rows[i].m_pValueButton;
    }
    rows.RemoveAll();
    m_pPanelList->m_pList->ClearItems();
    m_pPanelList->m_pList->ScrollToTop();
}

void BuildModeDialog::AddRow(int nKind, const char* pszKeyName, int& nTabPosition)
{
    PropertyRow row;
    row.m_nKind = nKind;
    K_CopyString(row.m_szKeyName, pszKeyName, sizeof(row.m_szKeyName));
    row.m_pLabel = new Label(this, nullptr, pszKeyName);
    row.m_pLabel->SetSize(96, 18);
    row.m_pLabel->SetContentAlignment(Label::ALIGN_EAST);

    Panel* pValue = nullptr;
    if (nKind == ROW_LOCALIZE) {
        row.m_pValueButton = new Button(this, nullptr, "...");
        pValue = row.m_pValueButton;
    } else if (nKind == ROW_TEXT) {
        row.m_pTextEntry = new CSmallTextEntry(this, nullptr);
        row.m_pEditor = row.m_pTextEntry;
        pValue = row.m_pEditor;
    } else {
        for (const ChoiceRowType& type : kChoiceRows) {
            if (type.m_nKind != nKind)
                continue;
            row.m_pChoiceBox = new ComboBox(this, nullptr, type.m_nVisibleLines, false);
            for (int i = 0; i < type.m_nItems; ++i)
                row.m_pChoiceBox->AddItem(type.m_ppszItems[i], nullptr);
            if (nKind == ROW_CORNER)
                row.m_pChoiceBox->ActivateItemByRow(kCornerNoPinRow);
        }
        row.m_pTextEntry = row.m_pChoiceBox;
        row.m_pEditor = row.m_pChoiceBox;
        pValue = row.m_pEditor;
    }
    pValue->SetTall(18);
    pValue->AddActionSignalTarget(this);
    pValue->SetTabPosition(nTabPosition++);
    row.m_pLabel->SetAssociatedControl(pValue);

    ITeskScheme* pScheme = g_pTeskScheme->GetSchemeData(GetScheme());
    if (pScheme) {
        const HFont hFont = pScheme->GetFont("DefaultVerySmall", IsProportional());
        row.m_pLabel->SetFont(hFont);
        if (row.m_pTextEntry)
            row.m_pTextEntry->SetFont(hFont);
        if (row.m_pValueButton)
            row.m_pValueButton->SetFont(hFont);
    }
    m_pPanelList->m_Rows.AddToTail(row);
    m_pPanelList->m_pList->AddItem(row.m_pLabel, pValue);
}

Panel* BuildModeDialog::ResolveMember(Panel* pPanel)
{
    if (!pPanel)
        return nullptr;
    if (m_pBuildGroup->IsMember(pPanel) || IsInTree(m_pBuildGroup->GetContextPanel(), pPanel))
        return pPanel;
    return nullptr;
}

void BuildModeDialog::SetActiveControl(Panel* pPanel)
{
    pPanel = ResolveMember(pPanel);
    if (pPanel && pPanel == CurrentPanel()) {
        UpdateControlData(pPanel);
        return;
    }
    // Undo belongs to the control it was taken from.
    DropUndo();
    m_hCurrentPanel.Set(pPanel);
    ClearRows();
    if (!pPanel) {
        m_pStatusLabel->SetText("[nothing currently selected]");
        m_pStatusLabel->SetTextColorState(Label::CS_DULL);
        ClearRows();
        return;
    }
    const char* pszCursor = pPanel->DescribeResourceSettings();
    int nTabPosition = 1;
    for (;;) {
        const char* pszType = NextWord(&pszCursor);
        if (!pszType[0])
            break;
        int nKind = ROW_TEXT;
        if (K_CompareNoCase(pszType, "localize") == 0)
            nKind = ROW_LOCALIZE;
        for (const ChoiceRowType& type : kChoiceRows) {
            if (K_CompareNoCase(pszType, type.m_pszTypeWord) == 0)
                nKind = type.m_nKind;
        }
        const char* pszKey = NextWord(&pszCursor);
        AddRow(nKind, pszKey, nTabPosition);
    }
    m_pDeleteButton->SetEnabled(pPanel->IsBuildModeDeletable());
    UpdateControlData(pPanel);
    const char* pszResource = m_pBuildGroup->GetResourceName();
    m_pFileSelectionCombo->SetText(pszResource && pszResource[0]
                                       ? pszResource
                                       : "[ no resource file associated with dialog ]");
    m_pApplyButton->SetEnabled(false);
    InvalidateLayout(false, false);
    Repaint();
}

void BuildModeDialog::UpdateControlData(Panel* pPanel)
{
    pPanel = ResolveMember(pPanel);
    if (!pPanel)
        return;
    // The block is written afresh each time, so no key of an earlier write shows.
    KeyValues* pSettings = m_pPanelList->m_pSettings.Get();
    if (KeyValues* pOld = pSettings->FindChild(pPanel->GetName())) {
        pSettings->DetachChild(pOld);
        pOld->DeleteTree();
    }
    KeyValues* pBlock = pSettings->NewChild(pPanel->GetName());
    pPanel->WriteResourceSettings(pBlock);

    CUtlGrowArray<PropertyRow>& rows = m_pPanelList->m_Rows;
    for (int i = 0; i < rows.Count(); ++i) {
        PropertyRow& row = rows[i];
        const char* pszValue = pBlock->ReadString(row.m_szKeyName, "");
        if (row.m_nKind == ROW_AUTORESIZE || row.m_nKind == ROW_CORNER) {
            row.m_pChoiceBox->ActivateItemByRow(atoi(pszValue));
        } else if (row.m_nKind == ROW_LOCALIZE) {
            row.m_pValueButton->SetText(pszValue);
        } else {
            std::vector<kchar> wide(strlen(pszValue) + 1);
            g_pLocalize->ConvertAnsiToUnicode(pszValue, wide.data(),
                                              static_cast<int>(wide.size() * sizeof(kchar)));
            row.m_pTextEntry->SetTextWide(wide.data());
        }
    }
    char szStatus[512];
    K_Format(szStatus, sizeof(szStatus), "%s: '%s'", pPanel->GetClassName(), pPanel->GetName());
    m_pStatusLabel->SetText(szStatus);
    m_pStatusLabel->SetTextColorState(Label::CS_NORMAL);
}

KeyValues* BuildModeDialog::StoreSettings()
{
    auto* pTree = new KeyValues(CurrentPanel() ? CurrentPanel()->GetName() : "");
    const CUtlGrowArray<PropertyRow>& rows = m_pPanelList->m_Rows;
    for (int i = 0; i < rows.Count(); ++i) {
        const PropertyRow& row = rows[i];
        const std::string text =
            row.m_pTextEntry ? WholeText(row.m_pTextEntry) : WholeText(row.m_pValueButton);
        if (row.m_nKind == ROW_AUTORESIZE || row.m_nKind == ROW_CORNER)
            pTree->WriteInt(row.m_szKeyName, atoi(text.c_str()));
        else
            pTree->WriteString(row.m_szKeyName, text.c_str());
    }
    return pTree;
}

void BuildModeDialog::ApplyDataToControls()
{
    if (!CurrentPanel())
        return;
    const CUtlGrowArray<PropertyRow>& rows = m_pPanelList->m_Rows;
    if (rows.Count() > 0 && rows[0].m_pTextEntry) {
        const std::string name = WholeText(rows[0].m_pTextEntry);
        Panel* pNamed = m_pBuildGroup->FindPanelNamed(name.c_str());
        if (pNamed && pNamed != CurrentPanel()) {
            char szMessage[256];
            K_Format(szMessage, sizeof(szMessage),
                     "Fieldname is not unique: %s\nRename it and try again.", name.c_str());
            auto* pBox = new MessageBox("Cannot Apply", szMessage);
            pBox->ShowModalOverFrame(nullptr);
            UpdateControlData(CurrentPanel());
            m_pApplyButton->SetEnabled(false);
            return;
        }
    }
    const KeyValuesOwner pSettings(StoreSettings());
    CurrentPanel()->ApplyResourceSettings(pSettings.Get());
    if (Panel* pContext = m_pBuildGroup->GetContextPanel())
        pContext->Repaint();
    m_pApplyButton->SetEnabled(false);
    m_pSaveButton->SetEnabled(true);
}

// ---- Undo, copy and paste ----

void BuildModeDialog::DropUndo()
{
    m_pUndoSettings.Reset();
    m_hUndoPanel.Clear();
}

void BuildModeDialog::StoreUndo()
{
    DropUndo();
    if (!CurrentPanel())
        return;
    m_pUndoSettings.Reset(StoreSettings());
    m_hUndoPanel.Set(CurrentPanel());
}

void BuildModeDialog::Undo()
{
    Panel* pTaken = m_hUndoPanel.Get();
    if (m_pUndoSettings && pTaken && pTaken == CurrentPanel()) {
        CurrentPanel()->ApplyResourceSettings(m_pUndoSettings.Get());
        UpdateControlData(CurrentPanel());
    }
    DropUndo();
    m_pSaveButton->SetEnabled(true);
}

void BuildModeDialog::Copy()
{
    if (!CurrentPanel())
        return;
    m_pCopySettings.Reset(StoreSettings());
    K_CopyString(m_szCopyClassName, CurrentPanel()->GetClassName(), sizeof(m_szCopyClassName));
}

void BuildModeDialog::GetCursorInContext(int& x, int& y)
{
    g_pTeskInput->GetCursorPos(x, y);
    if (Panel* pContext = m_pBuildGroup->GetContextPanel())
        pContext->ScreenToLocal(x, y);
}

void BuildModeDialog::Paste()
{
    int x = 0, y = 0;
    GetCursorInContext(x, y);
    Panel* pControl =
        m_szCopyClassName[0] ? m_pBuildGroup->NewControlByClass(m_szCopyClassName, x, y) : nullptr;
    if (pControl) {
        m_pBuildGroup->MousePressed(MOUSE_LEFT, pControl);
        m_pBuildGroup->MouseReleased(MOUSE_LEFT, pControl);
    }
    m_pSaveButton->SetEnabled(true);
    if (!pControl)
        return;
    if (m_pCopySettings)
        pControl->ApplyResourceSettings(m_pCopySettings.Get());
    pControl->SetPos(x, y);
    char szName[256];
    m_pBuildGroup->UniqueControlName(pControl->GetClassName(), szName, sizeof(szName));
    pControl->SetName(szName);
}

// ---- New controls ----

void BuildModeDialog::CreateControlAt(const char* pszClassName, int x, int y)
{
    if (Panel* pControl = m_pBuildGroup->NewControlByClass(pszClassName, x, y)) {
        m_pBuildGroup->MousePressed(MOUSE_LEFT, pControl);
        m_pBuildGroup->MouseReleased(MOUSE_LEFT, pControl);
    }
    m_pSaveButton->SetEnabled(true);
}

void BuildModeDialog::CreateNewControl(const char* pszClassName)
{
    if (!pszClassName || K_CompareNoCase(pszClassName, "None") == 0)
        return;
    CreateControlAt(pszClassName, m_nClickX, m_nClickY);
}

void BuildModeDialog::ShowNewControlMenu()
{
    GetCursorInContext(m_nClickX, m_nClickY);
    delete m_hContextMenu.Get();
    auto* pMenu = new Menu(this, "NewControls");
    m_hContextMenu.Set(pMenu);
    pMenu->AddMenuItem("None", "None", new KeyValues("CreateNewControl", "text", "None"), this);
    for (const char* pszName : SortedFactoryNames())
        pMenu->AddMenuItem(pszName, pszName, new KeyValues("CreateNewControl", "text", pszName),
                           this);
    Menu::ShowAtCursor(this, pMenu);
}

// ---- Messages of the controls ----

void BuildModeDialog::OnTextChanged(Panel* pSender)
{
    if (pSender && pSender == m_pFileSelectionCombo) {
        const std::string file = WholeText(m_pFileSelectionCombo);
        const char* pszResource = m_pBuildGroup->GetResourceName();
        if (K_CompareNoCase(file.c_str(), pszResource ? pszResource : "") != 0) {
            SetActiveControl(nullptr);
            m_pBuildGroup->ChangeResourceFile(file.c_str());
        }
        return;
    }
    if (pSender && pSender == m_pAddNewControlCombo) {
        const std::string className = WholeText(m_pAddNewControlCombo);
        if (K_CompareNoCase(className.c_str(), "None") != 0) {
            CreateControlAt(className.c_str(), 0, 0);
            m_pAddNewControlCombo->ActivateItemByRow(0);
        }
    } else if (pSender && (pSender == m_pParentLevelButtons || pSender == m_pChildLevelButtons)) {
        auto* pBox =
            pSender == m_pParentLevelButtons ? m_pParentLevelButtons : m_pChildLevelButtons;
        if (EditablePanel* pContainer = pBox->GetActiveContainer()) {
            DropUndo();
            pContainer->ActivateBuildMode();
        }
    }
    if (CurrentPanel())
        m_pApplyButton->SetEnabled(true);
}

void BuildModeDialog::OnDeletePanel()
{
    m_pBuildGroup->DeleteSelectedPanels();
    SetActiveControl(m_pBuildGroup->GetCurrentPanel());
    DropUndo();
    m_pSaveButton->SetEnabled(true);
}

void BuildModeDialog::EnableSaveButton()
{
    m_pSaveButton->SetEnabled(true);
}

void BuildModeDialog::ExitBuildMode()
{
    m_pBuildGroup->SetEnabled(false);
}

void BuildModeDialog::OnPanelMoved()
{
    m_pApplyButton->SetEnabled(true);
}

void BuildModeDialog::OnTextKillFocus()
{
    if (CurrentPanel())
        ApplyDataToControls();
}

void BuildModeDialog::ReloadLocalization()
{
    g_pLocalize->ForwardedByBuildMode();
}

void BuildModeDialog::SetClipboardText(const char* pszText)
{
    if (pszText)
        g_pTeskSystem->SetClipboardText(pszText, static_cast<int>(strlen(pszText)));
}

void BuildModeDialog::OnChangeChild(int nDirection)
{
    Panel* pContext = m_pBuildGroup->GetContextPanel();
    if (!pContext)
        return;
    const int n = pContext->GetChildCount();
    Panel* pTarget = nullptr;
    if (CurrentPanel() && CurrentPanel() != pContext) {
        pTarget = CurrentPanel();
        int nIndex = -1;
        for (int i = 0; i < n && nIndex < 0; ++i) {
            if (pContext->GetChild(i) == CurrentPanel())
                nIndex = i;
        }
        for (int nStep = 1; nIndex >= 0 && nStep < n; ++nStep) {
            const int nCandidate = ((nIndex + nStep * nDirection) % n + n) % n;
            Panel* pChild = pContext->GetChild(nCandidate);
            if (nCandidate != nIndex && pChild && !dynamic_cast<BuildModeDialog*>(pChild)) {
                pTarget = pChild;
                break;
            }
        }
    } else {
        if (n == 0)
            return;
        pTarget = pContext->GetChild(0);
    }
    DropUndo();
    SetActiveControl(pTarget);
}

// ---- Frame ----

void BuildModeDialog::OnCommand(const char* pszCommand)
{
    if (K_CompareNoCase(pszCommand, "Save") == 0) {
        ApplyDataToControls();
        if (m_pBuildGroup->SaveControlSettings())
            m_pSaveButton->SetEnabled(false);
    } else if (K_CompareNoCase(pszCommand, "Exit") == 0) {
        if (m_pBuildGroup->HasRulersOn())
            m_pBuildGroup->ToggleRulers();
        m_pBuildGroup->SetEnabled(false);
    } else if (K_CompareNoCase(pszCommand, "Apply") == 0) {
        ApplyDataToControls();
    } else if (K_CompareNoCase(pszCommand, "DeletePanel") == 0) {
        OnDeletePanel();
    } else if (K_CompareNoCase(pszCommand, "RevertToSaved") == 0) {
        g_pTeskSurface->NotifyBuildDialogPanel(GetPanelHandle(), false);
        m_pBuildGroup->ReloadControlSettings();
    } else if (K_CompareNoCase(pszCommand, "ShowHelp") == 0) {
        std::string text = kHelpLines[0];
        for (size_t i = 1; i < std::size(kHelpLines); ++i)
            text += std::string("\n") + kHelpLines[i];
        auto* pHelp = new MessageBox("Build Mode Help", text.c_str(), this);
        pHelp->AddActionSignalTarget(this);
        pHelp->ShowModalOverFrame(nullptr);
    } else {
        Frame::OnCommand(pszCommand);
    }
}

void BuildModeDialog::OnKeyCodeTyped(KeyCode nCode)
{
    if (nCode == KEY_ENTER) {
        ApplyDataToControls();
        return;
    }
    Frame::OnKeyCodeTyped(nCode);
}

void BuildModeDialog::OnClose()
{
    if (m_pBuildGroup->IsEnabled()) {
        m_pBuildGroup->SetEnabled(false);
        return;
    }
    Frame::OnClose();
    MarkForDeletion();
}

// The seam through which an editable panel hands out its group's dialog.
Panel* CreateBuildModeDialog(BuildGroup* pGroup)
{
    return new BuildModeDialog(pGroup);
}

} // namespace tesk
