// The table every control class is registered from, and the library's start-up. Only programs
// include this file's header, never the toolkit: the table names every control, and starting the
// library from here links the table, and with it every control class, into each program.
#include "toolkit/ControlFactory.h"

#include "corelib/interface.h"
#include "corelib/memoverride.h"
#include "corelib/strtools.h"
#include "kelm0/dbg.h"
#include "toolkit/AnimatingImagePanel.h"
#include "toolkit/Button.h"
#include "toolkit/CBitmapImagePanel.h"
#include "toolkit/CTreeViewListControl.h"
#include "toolkit/CheckButton.h"
#include "toolkit/CircularProgressBar.h"
#include "toolkit/ComboBox.h"
#include "toolkit/ContinuousProgressBar.h"
#include "toolkit/Controls.h"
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

bool InitTeskControls(const char* pszModuleName, InterfaceFactoryFn*, int)
{
    if (AllocatorOverrideLinked() != 1)
        Error("Must include memoverride in your project.");
    MarkControlsStarted(pszModuleName);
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

} // namespace tesk
