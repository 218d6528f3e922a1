// Start-up of the control library, the control factory and the table every control class is
// registered from. The table lives here, beside InitTeskControls, so linking the library into a
// program always links the table and with it every control class.
#include "toolkit/Controls.h"

#include "corelib/convar.h"
#include "corelib/interface.h"
#include "corelib/memoverride.h"
#include "corelib/strtools.h"
#include "corelib/utlsymbol.h"
#include "kelm0/dbg.h"
#include "toolkit/AnimatingImagePanel.h"
#include "toolkit/Button.h"
#include "toolkit/CBitmapImagePanel.h"
#include "toolkit/CTreeViewListControl.h"
#include "toolkit/CheckButton.h"
#include "toolkit/CircularProgressBar.h"
#include "toolkit/ComboBox.h"
#include "toolkit/ContinuousProgressBar.h"
#include "toolkit/CvarToggleCheckButton.h"
#include "toolkit/Divider.h"
#include "toolkit/EditablePanel.h"
#include "toolkit/ExpandButton.h"
#include "toolkit/GraphPanel.h"
#include "toolkit/ImagePanel.h"
#include "toolkit/Label.h"
#include "toolkit/ListPanel.h"
#include "toolkit/ListViewPanel.h"
#include "toolkit/Menu.h"
#include "toolkit/MenuBar.h"
#include "toolkit/MenuButton.h"
#include "toolkit/MenuItem.h"
#include "toolkit/MessageBox.h"
#include "toolkit/Panel.h"
#include "toolkit/ProgressBar.h"
#include "toolkit/RadioButton.h"
#include "toolkit/RichText.h"
#include "toolkit/ScalableImagePanel.h"
#include "toolkit/ScrollBar.h"
#include "toolkit/TextEntry.h"
#include "toolkit/ToggleButton.h"
#include "toolkit/TreeView.h"
#include "toolkit/URLLabel.h"

#include <clocale>

namespace tesk {

namespace {

CBuildFactoryHelper* s_pFactoryHead = nullptr;
bool s_bInitialised = false;
char s_szModuleName[256] = "";

ConVar s_PanelTestTitleSafe("panel_test_title_safe", "0", 0x4000,
                            "Test tesk panel positioning with title safe indentation");

template <class T> Panel* CreateControl()
{
    return new T();
}

// Controls whose constructor wants a parent and a name get neither.
template <class T> Panel* CreateUnnamedControl()
{
    return new T(nullptr, nullptr);
}

Panel* CreateCvarToggleCheckButton()
{
    return new CvarToggleCheckButton(nullptr, nullptr, "", nullptr, false);
}

Panel* CreateURLLabel()
{
    return new URLLabel(nullptr, nullptr, "URLLabel", nullptr);
}

// Five visible lines, editing allowed.
Panel* CreateComboBox()
{
    return new ComboBox(nullptr, nullptr, 5, true);
}

Panel* CreateBitmapImagePanel()
{
    return new CBitmapImagePanel(nullptr, nullptr, "BitmapImagePanel");
}

// Text controls show their class name until a layout gives them a text.
template <class T> Panel* CreateTextControl()
{
    return new T(nullptr, nullptr, T::GetPanelClassName());
}

Panel* CreateMessageBox()
{
    return new MessageBox("MessageBox", "MessageBoxText");
}

template <bool bVertical> Panel* CreateScrollBar()
{
    return new ScrollBar(nullptr, nullptr, bVertical);
}

// Every control class, in registration order: the factory lists them from the last to the first.
// clang-format off
CBuildFactoryHelper s_Factories[] = {
    {"Panel", &CreateControl<Panel>},
    {"MessageBox", &CreateMessageBox},
    {"ImagePanel", &CreateUnnamedControl<ImagePanel>},
    {"EditablePanel", &CreateControl<EditablePanel>},
    {"ListPanel", &CreateUnnamedControl<ListPanel>},
    {"Button", &CreateTextControl<Button>},
    {"Label", &CreateTextControl<Label>},
    {"ToggleButton", &CreateTextControl<ToggleButton>},
    {"AnimatingImagePanel", &CreateUnnamedControl<AnimatingImagePanel>},
    {"CBitmapImagePanel", &CreateBitmapImagePanel},
    {"CheckButton", &CreateTextControl<CheckButton>},
    {"ComboBox", &CreateComboBox},
    {"CvarToggleCheckButton", &CreateCvarToggleCheckButton},
    {"Divider", &CreateUnnamedControl<Divider>},
    {"ExpandButton", &CreateUnnamedControl<ExpandButton>},
    {"GraphPanel", &CreateUnnamedControl<GraphPanel>},
    {"ListViewPanel", &CreateUnnamedControl<ListViewPanel>},
    {"Menu", &CreateUnnamedControl<Menu>},
    {"MenuBar", &CreateUnnamedControl<MenuBar>},
    {"MenuButton", &CreateTextControl<MenuButton>},
    {"MenuItem", &CreateTextControl<MenuItem>},
    {"ProgressBar", &CreateUnnamedControl<ProgressBar>},
    {"ContinuousProgressBar", &CreateUnnamedControl<ContinuousProgressBar>},
    {"CircularProgressBar", &CreateUnnamedControl<CircularProgressBar>},
    {"RadioButton", &CreateTextControl<RadioButton>},
    {"RichText", &CreateUnnamedControl<RichText>},
    {"ScalableImagePanel", &CreateUnnamedControl<ScalableImagePanel>},
    {"ScrollBar_Vertical", &CreateScrollBar<true>},
    {"ScrollBar_Horizontal", &CreateScrollBar<false>},
    {"ScrollBar", &CreateScrollBar<false>},
    {"TextEntry", &CreateUnnamedControl<TextEntry>},
    {"TreeView", &CreateUnnamedControl<TreeView>},
    {"CTreeViewListControl", &CreateUnnamedControl<CTreeViewListControl>},
    {"URLLabel", &CreateURLLabel},
};
// clang-format on

} // namespace

CBuildFactoryHelper::CBuildFactoryHelper(const char* pszClassName, PanelCreateFn pfnCreate)
    : m_pNext(nullptr), m_pfnCreate(pfnCreate), m_pszClassName(pszClassName)
{
    for (const CBuildFactoryHelper* p = s_pFactoryHead; p; p = p->m_pNext) {
        if (K_CompareNoCase(p->m_pszClassName, pszClassName) == 0)
            Error("CBuildFactoryHelper:  Factory for '%s' already exists!!!!\n", pszClassName);
    }
    m_pNext = s_pFactoryHead;
    s_pFactoryHead = this;
}

CBuildFactoryHelper* CBuildFactoryHelper::GetHead()
{
    return s_pFactoryHead;
}

Panel* InstancePanel(const char* pszClassName)
{
    if (!pszClassName)
        return nullptr;
    for (const CBuildFactoryHelper* p = s_pFactoryHead; p; p = p->GetNext()) {
        if (K_CompareNoCase(p->GetClassName(), pszClassName) == 0)
            return p->CreatePanel();
    }
    return nullptr;
}

void GetFactoryNames(CUtlGrowArray<const char*>& names)
{
    for (const CBuildFactoryHelper* p = s_pFactoryHead; p; p = p->GetNext())
        names.AddToTail(p->GetClassName());
}

bool InitTeskControls(const char* pszModuleName, InterfaceFactoryFn*, int)
{
    s_bInitialised = true;
    if (AllocatorOverrideLinked() != 1)
        Error("Must include memoverride in your project.");
    K_CopyString(s_szModuleName, pszModuleName ? pszModuleName : "", sizeof(s_szModuleName));
    // Numbers in layout and scheme files are always read and written with '.'.
    const int categories[] = {LC_CTYPE, LC_TIME, LC_COLLATE, LC_MONETARY};
    for (int nCategory : categories)
        setlocale(nCategory, "");
    if (g_pTeskCore && g_pTeskInput && g_pTeskPanel && g_pTeskSurface && g_pTeskScheme &&
        g_pTeskSystem)
        return true;
    Warning("tesk_controls is missing a required interface!\n");
    return false;
}

const char* GetControlsModuleName()
{
    return s_szModuleName;
}

int FoldJoystickButton(int nCode)
{
    if (nCode >= 114 && nCode <= 241)
        return 114 + (nCode - 114) % 32;
    if (nCode >= 242 && nCode <= 257)
        return 242 + (nCode - 242) % 4;
    if (nCode >= 258 && nCode <= 305)
        return 258 + (nCode - 258) % 12;
    return nCode;
}

ConVar& GetPanelTestTitleSafe()
{
    return s_PanelTestTitleSafe;
}

CUtlNameTable& GetAnimationControllerNames()
{
    static CUtlNameTable s_Names(0, 128, true);
    return s_Names;
}

CUtlNameTable& GetButtonNames()
{
    static CUtlNameTable s_Names(0, 16, false);
    return s_Names;
}

} // namespace tesk
