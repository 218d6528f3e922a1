// Panel core: construction and destruction, the tree, geometry, schemes, layout, action signals,
// message dispatch and the IClientPanel face. Painting, input, resource settings and drag and
// drop live in PanelPaint.cpp, PanelInput.cpp, PanelSettings.cpp and DragDrop.cpp.
#include "toolkit/Panel.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "corelib/utlsymbol.h"
#include "kelm0/commandline.h"
#include "morvane/morvane.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "toolkit/BaseTooltip.h"
#include "toolkit/Controls.h"
#include "toolkit/IPanelBuildGroup.h"
#include "toolkit/ToolkitSeams.h"

#include <cstring>
#include <iterator>
#include <typeinfo>

namespace tesk {

namespace {

// The last step that reached nothing prints the unhandled message when "-teskmessages" is given.
bool ShouldReportUnhandledMessages()
{
    // The command line is read at the first call and the answer kept for the rest of the run.
    static const bool s_bReport = CommandLine() && CommandLine()->HasOption("-teskmessages");
    return s_bReport;
}

void DebugPrint(const char* pszFormat, const char* pszMessage, const char* pszPanel)
{
    if (g_pTeskCore)
        g_pTeskCore->DebugPrintf(pszFormat, pszMessage, pszPanel);
}

} // namespace

CUtlNameTable& GetPanelResourceNames()
{
    static CUtlNameTable s_Names(0, 128, true);
    return s_Names;
}

// ---- Class maps ----

void Panel::RegisterPanelMaps()
{
    // Panel is the root of the class maps, so its base name is null. The names given after a
    // message name are the sub-keys from which DecodeParam reads the arguments of the handler.
    ClassMapBuilder<Panel> maps("Panel", nullptr, &Panel::GetPanelClassName);
    // Panel's own OnFrameUpdate must not count as work, or HasFrameWork would keep a plain panel
    // busy in all frames.
    maps.SetAddsToFrameUpdate(false);
    // HasFrameWork compares this type with the real type of the object to notice a derived class
    // that did not declare maps of its own.
    maps.SetClassType(typeid(Panel));
    maps.Message<&Panel::Repaint>("Repaint");
    maps.Message<&Panel::OnCommand>("Command", "command");
    maps.Message<&Panel::OnMouseCaptureLost>("MouseCaptureLost");
    maps.Message<&Panel::OnSetFocus>("SetFocus");
    maps.Message<&Panel::OnKillFocus>("KillFocus");
    maps.Message<&Panel::OnDelete>("Delete");
    maps.Message<&Panel::OnCursorMoved>("OnCursorMoved", "x", "y");
    maps.Message<&Panel::OnMouseFocusTicked>("OnMouseFocusTicked");
    maps.Message<&Panel::OnNavigateTo>("OnNavigateTo", "panelName");
    maps.Message<&Panel::OnNavigateFrom>("OnNavigateFrom", "panelName");
    // The focus request carries raw panel handles in int keys.
    maps.MessageAs<&Panel::OnRequestFocus>("OnRequestFocus", MessageParamType::Int, "subFocus",
                                           MessageParamType::Int, "defaultPanel");
    maps.Message<&Panel::OnScreenSizeChanged>("OnScreenSizeChanged", "oldwide", "oldtall");
    maps.Message<&Panel::ReceiveCursorMoved>("CursorMoved", "xpos", "ypos");
    maps.Message<&Panel::ReceiveCursorEntered>("CursorEntered");
    maps.Message<&Panel::ReceiveCursorExited>("CursorExited");
    maps.Message<&Panel::ReceiveMousePressed>("MousePressed", "code");
    maps.Message<&Panel::ReceiveMouseDoublePressed>("MouseDoublePressed", "code");
    maps.Message<&Panel::ReceiveMouseTriplePressed>("MouseTriplePressed", "code");
    maps.Message<&Panel::ReceiveMouseReleased>("MouseReleased", "code");
    maps.Message<&Panel::ReceiveMouseWheeled>("MouseWheeled", "delta");
    maps.Message<&Panel::ReceiveKeyCodePressed>("KeyCodePressed", "code");
    maps.Message<&Panel::ReceiveKeyCodeTyped>("KeyCodeTyped", "code");
    maps.Message<&Panel::ReceiveKeyTyped>("KeyTyped", "unichar");
    maps.Message<&Panel::ReceiveKeyCodeReleased>("KeyCodeReleased", "code");
    maps.Message<&Panel::ReceiveKeyFocusTicked>("KeyFocusTicked");
    maps.Message<&Panel::ReceiveMouseFocusTicked>("MouseFocusTicked");
    maps.Message<&Panel::ReceiveInvalidate>("Invalidate");
    maps.Message<&Panel::ReceiveMove>("Move");

    // Each variable carries its script name, the type name that selects the converter, and its
    // default as text, which InitAnimationVariables applies.
    TESK_ANIMATION_VARIABLE(maps, m_flAlpha, "alpha", "float", "255");
    TESK_ANIMATION_VARIABLE(maps, m_nPaintBackgroundType, "PaintBackgroundType", "int", "0");
    TESK_ANIMATION_VARIABLE(maps, m_nBgTextureId1, "Texture1", "textureid", "tesk/hud/800corner1");
    TESK_ANIMATION_VARIABLE(maps, m_nBgTextureId2, "Texture2", "textureid", "tesk/hud/800corner2");
    TESK_ANIMATION_VARIABLE(maps, m_nBgTextureId3, "Texture3", "textureid", "tesk/hud/800corner3");
    TESK_ANIMATION_VARIABLE(maps, m_nBgTextureId4, "Texture4", "textureid", "tesk/hud/800corner4");
}

void Panel::RegisterClassMapsOnce()
{
    // The initializer of a local static runs once, so the many constructors and map getters that
    // come through here do not add the rows again.
    static const bool s_bRegistered = (RegisterPanelMaps(), true);
    (void)s_bRegistered;
}

ClassMessageMap* Panel::GetMessageMap()
{
    // The comma expression registers the maps before it fetches one, so the first caller already
    // sees Panel's rows.
    static ClassMessageMap* s_pMap = (RegisterClassMapsOnce(), GetClassMessageMap("Panel"));
    return s_pMap;
}

ClassAnimationMap* Panel::GetAnimationMap()
{
    static ClassAnimationMap* s_pMap = (RegisterClassMapsOnce(), GetClassAnimationMap("Panel"));
    return s_pMap;
}

ClassKeyBindingMap* Panel::GetKeyBindingMap()
{
    static ClassKeyBindingMap* s_pMap = (RegisterClassMapsOnce(), GetClassKeyBindingMap("Panel"));
    return s_pMap;
}

ClassMessageMap* Panel::GetStaticMessageMap()
{
    // This second table stands outside the registry and is searched after the class maps. Its rows
    // are run with bStaticTable set, which turns handle parameters into Panel pointers.
    static ClassMessageMap* s_pMap = [] {
        static ClassMessageMap s_Map;
        ClassMapBuilder<Panel> maps(&s_Map);
        maps.Message<&Panel::RequestFocus>("RequestFocus", "direction");
        s_Map.m_pfnClassName = &Panel::GetPanelClassName;
        return &s_Map;
    }();
    return s_pMap;
}

// ---- Construction and destruction ----

Panel::Panel() : Panel(nullptr, nullptr) {}

Panel::Panel(Panel* pParent) : Panel(pParent, nullptr) {}

// The order matters: Init allocates the panel handle, and SetParentHandle needs that handle to
// attach the panel. A panel starts at 0, 0 with a size of 64 by 24, and a null parent leaves it
// without one.
Panel::Panel(Panel* pParent, const char* pszName) : m_pDragDrop(nullptr)
{
    RegisterClassMapsOnce();
    Init(0, 0, 64, 24);
    SetName(pszName);
    SetParentHandle(pParent ? pParent->GetPanelHandle() : 0);
    m_nBuildModeFlags |= BUILDMODE_EDITABLE;
}

void Panel::Init(int x, int y, int nWide, int nTall)
{
    // The handle comes first because all calls to the UI core below address the panel by it.
    m_hPanel = g_pTeskCore->AllocatePanel();
    g_pTeskPanel->BindClientPanel(m_hPanel, this);
    g_pTeskPanel->SetPos(m_hPanel, x, y);
    g_pTeskPanel->SetSize(m_hPanel, nWide, nTall);
    m_nFlags |= PANEL_INIT_FLAGS;
    // This is allocated for each panel, and the destructor reads it without a null check.
    m_pDragDrop = new DragDropInfo;
    // The entries point at this panel's own colour members, so SetOverrideColorsAgain can write an
    // override straight into them.
    AddOverridableColor("fgcolor_override", &m_clrFg);
    AddOverridableColor("bgcolor_override", &m_clrBg);
}

Panel::~Panel()
{
    // A tooltip made by GetTooltip belongs to the panel and dies with it; one given to SetTooltip
    // stays with its giver.
    if (m_pTooltip && !m_bTooltipNotOwned)
        delete m_pTooltip;
    m_pTooltip = nullptr;
    if (GetKeyBindingsContext() != -1)
        SetKeyBindingsContext(-1);
    // Marked deleted first: a drag of this panel ends as a missed drop, never on a target.
    m_nFlags = static_cast<uint16_t>((m_nFlags & ~PANEL_AUTO_DELETE) | PANEL_DELETED);
    if (m_pDragDrop->m_bDragging)
        FinishDragging(false, -1, false);
    SetParentHandle(0);
    // Child 0 is taken in each round, because the child just handled has left the list. Children
    // with auto-delete die with their parent; the others live on without a parent.
    while (g_pTeskPanel->GetChildCount(m_hPanel) > 0) {
        const PanelHandle hChild = g_pTeskPanel->GetChild(m_hPanel, 0);
        if (g_pTeskPanel->IsAutoDeleteSet(hChild))
            g_pTeskPanel->DeletePanel(hChild);
        else
            g_pTeskPanel->SetParent(hChild, 0);
    }
    // The handle is released after the detaching and the child loop, which still need it. Zeroing
    // it makes MarkFrameBusy return early from here on.
    g_pTeskCore->ReleasePanel(m_hPanel);
    m_hPanel = 0;
    // The name is freed this late because SetParentHandle above ends in ApplySiblingPin, which
    // still reads it.
    delete[] m_pszPinToSibling;
    delete m_pDragDrop;
}

void Panel::MarkForDeletion()
{
    // A panel already marked is left alone, so asking twice does not delete it twice.
    if (HasFlag(PANEL_DELETED))
        return;
    // Without auto-delete, a parent destroyed in the meantime lets go of this panel instead of
    // deleting it as well.
    m_nFlags = static_cast<uint16_t>((m_nFlags & ~PANEL_AUTO_DELETE) | PANEL_DELETED);
    // While the UI core runs, it deletes the panel later, so a handler may mark its own panel and
    // still return. Otherwise the panel is gone when this call ends.
    if (g_pTeskCore->IsRunning())
        g_pTeskCore->MarkPanelForDeletion(m_hPanel);
    else
        delete this;
}

// Unlike MarkForDeletion this deletes at once, so the caller must not touch the panel afterwards.
void Panel::DeletePanel()
{
    m_nFlags = static_cast<uint16_t>((m_nFlags & ~PANEL_AUTO_DELETE) | PANEL_DELETED);
    delete this;
}

namespace {

// The flags that give the frame update or the scheme step work.
constexpr uint16_t kFrameWorkFlags = Panel::PANEL_NEEDS_LAYOUT | Panel::PANEL_NEEDS_SCHEME_UPDATE |
                                     Panel::PANEL_NEEDS_DEFAULT_SETTINGS_APPLIED;

} // namespace

void Panel::SetFlag(uint16_t nFlag, bool bOn)
{
    if (bOn) {
        m_nFlags |= nFlag;
        // Turning on a flag that means frame work wakes an idle panel; without that, a layout
        // asked for while idle would wait. Clearing a flag wakes nothing, as FrameUpdate decides
        // about idling itself.
        if (nFlag & kFrameWorkFlags)
            MarkFrameBusy();
    } else {
        m_nFlags = static_cast<uint16_t>(m_nFlags & ~nFlag);
    }
}

void Panel::MarkFrameBusy()
{
    // The UI core is told only on the change from idle to busy, so repeated calls cost little.
    if (!m_bFrameIdle || !m_hPanel)
        return;
    m_bFrameIdle = false;
    g_pTeskPanel->SetFrameUpdateIdle(m_hPanel, false);
}

// A class that overrides a frame call may do work in any frame, unless it says when it has some
// (HasOwnFrameWork), and so may one derived from a declared class without DECLARE_TESK_PANEL
// (its maps are its base's, its type is its own).
// Panel's own OnFrameUpdate works only for the source of a drag, and the tooltip and a layout
// wait while the panel is hidden (showing it makes it busy again in the UI core).
bool Panel::HasFrameWork()
{
    constexpr uint16_t kSchemeWork =
        PANEL_NEEDS_SCHEME_UPDATE | PANEL_NEEDS_DEFAULT_SETTINGS_APPLIED;
    // A pending scheme or pending defaults keep the panel busy even while it is hidden, unlike the
    // layout and the tooltip below.
    if (HasFlag(kSchemeWork) || GetDragSource().Get() == this)
        return true;
    if ((m_pTooltip || HasFlag(PANEL_NEEDS_LAYOUT)) && IsVisible())
        return true;
    const ClassMessageMap* pMap = GetMessageMap();
    if (!pMap->m_pClassType || *pMap->m_pClassType != typeid(*this))
        return true;
    // A class that adds to the frame update is busy in all frames, unless it declared that it can
    // be asked; then HasOwnFrameWork decides for this frame.
    return pMap->m_bAddsToFrameUpdate && (!pMap->m_bAsksFrameWork || HasOwnFrameWork());
}

// ---- Visibility and state ----

void Panel::SetVisible(bool bVisible)
{
    g_pTeskPanel->SetVisible(m_hPanel, bVisible);
}

bool Panel::IsVisible()
{
    return g_pTeskPanel && g_pTeskPanel->IsVisible(m_hPanel);
}

bool Panel::IsFullyVisible()
{
    return g_pTeskPanel->IsFullyVisible(m_hPanel);
}

void Panel::SetEnabled(bool bEnabled)
{
    // An unchanged state returns here, which spares the layout, the repaint and the move of the
    // key focus.
    if (bEnabled == g_pTeskPanel->IsEnabled(m_hPanel))
        return;
    g_pTeskPanel->SetEnabled(m_hPanel, bEnabled);
    InvalidateLayout(false, false);
    Repaint();
    // A disabled panel takes no keys: the parent's key focus moves on to the next control.
    const PanelHandle hParent = GetParentHandle();
    if (!bEnabled && hParent && g_pTeskPanel->GetCurrentKeyFocus(hParent) == m_hPanel)
        g_pTeskPanel->RequestFocusNext(hParent, m_hPanel);
}

bool Panel::IsEnabled()
{
    return g_pTeskPanel->IsEnabled(m_hPanel);
}

bool Panel::IsPopup()
{
    return g_pTeskPanel->IsPopup(m_hPanel);
}

void Panel::MoveToFront()
{
    // The order of popups is kept by the surface, that of other panels by the panel interface, so
    // each kind has its own call.
    if (IsPopup())
        g_pTeskSurface->MovePopupToFront(m_hPanel);
    else
        g_pTeskPanel->MoveToFront(m_hPanel);
}

void Panel::SetBgColor(Color color)
{
    // Setting the same colour again costs no repaint. The other setters for painting below follow
    // the same pattern, so they can be called freely.
    if (m_clrBg == color)
        return;
    m_clrBg = color;
    Repaint();
}

void Panel::SetFgColor(Color color)
{
    if (m_clrFg == color)
        return;
    m_clrFg = color;
    Repaint();
}

Color Panel::GetBgColor()
{
    return m_clrBg;
}

Color Panel::GetFgColor()
{
    return m_clrFg;
}

void Panel::SetCursor(CursorCode nCursor)
{
    m_nCursor = nCursor;
}

CursorCode Panel::GetCursor()
{
    return m_nCursor;
}

bool Panel::HasFocus()
{
    return g_pTeskInput->GetFocus() == m_hPanel;
}

bool Panel::HasFocusWithin()
{
    const PanelHandle hFocus = g_pTeskInput->GetFocus();
    return hFocus && g_pTeskPanel->HasParent(hFocus, m_hPanel);
}

void Panel::SetTabPosition(int nPosition)
{
    // The position is stored in one byte, so it is clamped first: -1 becomes 0 and 300 becomes 255
    // instead of wrapping round to 44.
    m_nTabPosition = static_cast<uint8_t>(nPosition < 0 ? 0 : (nPosition > 255 ? 255 : nPosition));
}

int Panel::GetTabPosition()
{
    return m_nTabPosition;
}

// The border itself is not owned. Its name is kept beside the pointer so that ApplyScheme can look
// the border up again in another scheme. A border also brings its insets and background type; null
// clears the name and the insets but leaves the background type as it was.
void Panel::SetBorder(ITeskBorder* pBorder)
{
    m_pBorder = pBorder;
    if (pBorder) {
        m_BorderName = CUtlName(pBorder->GetName());
        int nLeft = 0, nTop = 0, nRight = 0, nBottom = 0;
        pBorder->GetInset(nLeft, nTop, nRight, nBottom);
        g_pTeskPanel->SetInset(m_hPanel, nLeft, nTop, nRight, nBottom);
        SetPaintBackgroundType(pBorder->GetBackgroundType());
    } else {
        m_BorderName = CUtlName();
        g_pTeskPanel->SetInset(m_hPanel, 0, 0, 0, 0);
    }
    Repaint();
}

ITeskBorder* Panel::GetBorder()
{
    return m_pBorder;
}

void Panel::SetPaintFlag(uint16_t nFlag, bool bState)
{
    // An unchanged flag returns early, so the four public setters below repaint only on a real
    // change.
    if (HasFlag(nFlag) == bState)
        return;
    SetFlag(nFlag, bState);
    Repaint();
}

void Panel::SetPaintBorderEnabled(bool bState)
{
    SetPaintFlag(PANEL_PAINT_BORDER, bState);
}

void Panel::SetPaintBackgroundEnabled(bool bState)
{
    SetPaintFlag(PANEL_PAINT_BACKGROUND, bState);
}

void Panel::SetPaintEnabled(bool bState)
{
    SetPaintFlag(PANEL_PAINT, bState);
}

void Panel::SetPostChildPaintEnabled(bool bState)
{
    SetPaintFlag(PANEL_POST_CHILD_PAINT, bState);
}

void Panel::SetPaintBackgroundType(int nType)
{
    // Types run from 0 to 2 and other values go to the nearer end, so 5 becomes 2. The clamped
    // value is compared, so asking for 5 twice repaints once.
    const int nClamped = nType < 0 ? 0 : (nType > 2 ? 2 : nType);
    if (m_nPaintBackgroundType == nClamped)
        return;
    m_nPaintBackgroundType = nClamped;
    Repaint();
}

int Panel::GetPaintBackgroundType()
{
    return m_nPaintBackgroundType;
}

void Panel::SetRoundedCorners(int nMask)
{
    // One bit per corner, four in all: a mask of 31 is stored as 15, and 16 as 0.
    const uint8_t nNew = static_cast<uint8_t>(nMask & 15);
    if (m_nRoundedCorners == nNew)
        return;
    m_nRoundedCorners = nNew;
    Repaint();
}

void Panel::SetAlpha(float flAlpha)
{
    if (m_flAlpha == flAlpha)
        return;
    m_flAlpha = flAlpha;
    Repaint();
}

void Panel::SetBackgroundCutoutPanel(Panel* pCutout)
{
    SafePanelHandle hNew(pCutout);
    if (hNew == m_hBackgroundCutout)
        return;
    m_hBackgroundCutout = hNew;
    Repaint();
}

void Panel::GetInsideSize(int& nWide, int& nTall)
{
    GetSize(nWide, nTall);
    if (!m_pBorder)
        return;
    int nLeft = 0, nTop = 0, nRight = 0, nBottom = 0;
    m_pBorder->GetInset(nLeft, nTop, nRight, nBottom);
    // The insets of the border are taken off both sides: 100 by 50 with an inset of 2 all round
    // leaves 96 by 46. Without a border the full size is returned.
    nWide -= nLeft + nRight;
    nTall -= nTop + nBottom;
}

bool Panel::IsCursorNone()
{
    return GetCursor() == 0;
}

bool Panel::IsCursorOver()
{
    int x = 0, y = 0;
    g_pTeskInput->GetCursorPos(x, y);
    return IsWithinClipRect(x, y);
}

bool Panel::IsWithinClipRect(int x, int y)
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    g_pTeskPanel->GetClipRect(m_hPanel, x0, y0, x1, y1);
    // The right and bottom edges are outside: a rectangle from 10 to 20 holds 10 and 19 but not
    // 20, so two panels that share an edge do not both claim the same point.
    return x >= x0 && x < x1 && y >= y0 && y < y1;
}

bool Panel::IsLayoutInvalid()
{
    return HasFlag(PANEL_NEEDS_LAYOUT);
}

Panel* Panel::FindHotkeyPanel(kchar)
{
    return nullptr;
}

bool Panel::IsOpaque()
{
    // All three must hold: a hidden panel, one that paints no background, or one with a background
    // alpha below 255 lets what lies behind it show.
    return IsVisible() && HasFlag(PANEL_PAINT_BACKGROUND) && m_clrBg.a() == 255;
}

bool Panel::CoversItsArea()
{
    return false;
}

void Panel::RepaintAnimatedVariable(const char*)
{
    Repaint();
}

void Panel::SetAutoDelete(bool bAutoDelete)
{
    SetFlag(PANEL_AUTO_DELETE, bAutoDelete);
}

bool Panel::IsAutoDelete()
{
    return HasFlag(PANEL_AUTO_DELETE);
}

bool Panel::IsProportional()
{
    return HasFlag(PANEL_IS_PROPORTIONAL);
}

bool Panel::ReservedQuery(int, int, int, int, int)
{
    return false;
}

void Panel::SetMouseInputEnabled(bool bEnabled)
{
    g_pTeskPanel->SetMouseInputEnabled(m_hPanel, bEnabled);
    g_pTeskSurface->UpdateMouseVisibility();
}

bool Panel::IsMouseInputEnabled()
{
    return g_pTeskPanel->IsMouseInputEnabled(m_hPanel);
}

bool Panel::IsKeyboardInputEnabled()
{
    return g_pTeskPanel->IsKeyboardInputEnabled(m_hPanel);
}

// ---- Tree ----

Panel* Panel::GetParent()
{
    const PanelHandle hParent = GetParentHandle();
    // The lookup goes through the module name, as in GetChild. Its result can be null, and the
    // loops over children in this class test for that.
    return hParent ? g_pTeskPanel->GetPanelObject(hParent, GetControlsModuleName()) : nullptr;
}

PanelHandle Panel::GetParentHandle()
{
    return g_pTeskPanel ? g_pTeskPanel->GetParent(m_hPanel) : 0;
}

void Panel::SetParent(Panel* pNewParent)
{
    SetParentHandle(pNewParent ? pNewParent->GetPanelHandle() : 0);
}

// All changes of parent pass through here, from the constructor to the destructor, which passes 0.
// The parent is read back from the UI core after the change, and the steps below work with that
// answer.
void Panel::SetParentHandle(PanelHandle hNewParent)
{
    g_pTeskPanel->SetParent(m_hPanel, hNewParent);
    const PanelHandle hParent = GetParentHandle();
    // A popup keeps its own proportional, keyboard and mouse settings; any other panel takes over
    // those of its new parent.
    if (hParent && !IsPopup()) {
        SetProportional(g_pTeskPanel->IsProportional(hParent));
        const bool bParentKeyboard = g_pTeskPanel->IsKeyboardInputEnabled(hParent);
        // The setters are called only on a difference; the one for the mouse also makes the
        // surface update the mouse visibility.
        if (bParentKeyboard != IsKeyboardInputEnabled())
            SetKeyboardInputEnabled(bParentKeyboard);
        const bool bParentMouse = g_pTeskPanel->IsMouseInputEnabled(hParent);
        if (bParentMouse != IsMouseInputEnabled())
            SetMouseInputEnabled(bParentMouse);
    }
    // The inherited context goes to popups as well, and down through the whole subtree, since the
    // children took theirs from the former place in the tree.
    if (hParent)
        SetInheritedContextTree(g_pTeskPanel->GetInheritedContext(hParent));
    // A pin is stored by name, so a sibling that was not found before is looked for again among
    // the children of the new parent.
    ApplySiblingPin();
}

void Panel::SetInheritedContextTree(int nContext)
{
    g_pTeskPanel->SetInheritedContext(m_hPanel, nContext);
    const int nChildren = GetChildCount();
    for (int i = 0; i < nChildren; ++i) {
        if (Panel* pChild = GetChild(i))
            pChild->SetInheritedContextTree(nContext);
    }
}

bool Panel::HasAncestor(PanelHandle hAncestor)
{
    return hAncestor != 0 && g_pTeskPanel->HasParent(m_hPanel, hAncestor);
}

int Panel::GetChildCount()
{
    return g_pTeskPanel ? g_pTeskPanel->GetChildCount(m_hPanel) : 0;
}

Panel* Panel::GetChild(int nIndex)
{
    const PanelHandle hChild = g_pTeskPanel->GetChild(m_hPanel, nIndex);
    return hChild ? g_pTeskPanel->GetPanelObject(hChild, GetControlsModuleName()) : nullptr;
}

// The search is depth first: a child is compared, then its whole subtree, then the next child. A
// match deep below the first child is therefore found before the second child itself. Case is
// ignored, and the first match wins.
Panel* Panel::FindChildNamed(const char* pszName, bool bRecurse)
{
    const int nChildren = GetChildCount();
    for (int i = 0; i < nChildren; ++i) {
        Panel* pChild = GetChild(i);
        if (!pChild)
            continue;
        if (K_CompareNoCase(pChild->GetName(), pszName) == 0)
            return pChild;
        if (bRecurse) {
            if (Panel* pFound = pChild->FindChildNamed(pszName, true))
                return pFound;
        }
    }
    return nullptr;
}

Panel* Panel::FindSiblingNamed(const char* pszName)
{
    Panel* pParent = GetParent();
    // The search covers all children of the parent, so a panel that asks for its own name can get
    // itself back.
    return pParent ? pParent->FindChildNamed(pszName, false) : nullptr;
}

void Panel::SetName(const char* pszName)
{
    // Null is stored as an empty name, so GetName has a string to return in either case.
    m_Name = pszName ? pszName : "";
}

const char* Panel::GetName()
{
    return m_Name.Text();
}

const char* Panel::GetClassName()
{
    ClassMessageMap* pMap = GetMessageMap();
    // The name comes from the map that GetMessageMap returns; "Panel" stands in when there is no
    // map or no name function.
    return pMap && pMap->m_pfnClassName ? pMap->m_pfnClassName() : "Panel";
}

// ---- Geometry ----

void Panel::SetPos(int x, int y)
{
    g_pTeskPanel->SetPos(m_hPanel, x, y);
}

void Panel::GetPos(int& x, int& y)
{
    g_pTeskPanel->GetPos(m_hPanel, x, y);
}

void Panel::SetSize(int nWide, int nTall)
{
    g_pTeskPanel->SetSize(m_hPanel, nWide, nTall);
}

void Panel::GetSize(int& nWide, int& nTall)
{
    g_pTeskPanel->GetSize(m_hPanel, nWide, nTall);
}

void Panel::SetBounds(int x, int y, int nWide, int nTall)
{
    SetPos(x, y);
    SetSize(nWide, nTall);
}

void Panel::GetBounds(int& x, int& y, int& nWide, int& nTall)
{
    GetPos(x, y);
    GetSize(nWide, nTall);
}

int Panel::GetWide()
{
    int nWide = 0, nTall = 0;
    GetSize(nWide, nTall);
    return nWide;
}

int Panel::GetTall()
{
    int nWide = 0, nTall = 0;
    GetSize(nWide, nTall);
    return nTall;
}

void Panel::SetWide(int nWide)
{
    // The UI core sets both dimensions at once, so the height is read first and passed back
    // unchanged.
    SetSize(nWide, GetTall());
}

void Panel::SetTall(int nTall)
{
    SetSize(GetWide(), nTall);
}

void Panel::SetMinimumSize(int nWide, int nTall)
{
    g_pTeskPanel->SetMinimumSize(m_hPanel, nWide, nTall);
}

void Panel::GetMinimumSize(int& nWide, int& nTall)
{
    g_pTeskPanel->GetMinimumSize(m_hPanel, nWide, nTall);
}

void Panel::SetZPos(int z)
{
    g_pTeskPanel->SetZPos(m_hPanel, z);
}

int Panel::GetZPos()
{
    return g_pTeskPanel->GetZPos(m_hPanel);
}

void Panel::LocalToScreen(int& x, int& y)
{
    int nAbsX = 0, nAbsY = 0;
    g_pTeskPanel->GetAbsPos(m_hPanel, nAbsX, nAbsY);
    // A panel at 100, 50 on the screen turns the local point 5, 5 into 105, 55; ScreenToLocal
    // subtracts the same offset again.
    x += nAbsX;
    y += nAbsY;
}

void Panel::ScreenToLocal(int& x, int& y)
{
    int nAbsX = 0, nAbsY = 0;
    g_pTeskPanel->GetAbsPos(m_hPanel, nAbsX, nAbsY);
    x -= nAbsX;
    y -= nAbsY;
}

void Panel::ParentLocalToScreen(int& x, int& y)
{
    int nAbsX = 0, nAbsY = 0;
    const PanelHandle hParent = GetParentHandle();
    // Without a parent the offset stays 0, since the coordinates are then relative to the screen
    // already.
    if (hParent)
        g_pTeskPanel->GetAbsPos(hParent, nAbsX, nAbsY);
    x += nAbsX;
    y += nAbsY;
}

void Panel::MakePopup(bool bShowTaskbarIcon, bool bDisabled)
{
    g_pTeskSurface->CreatePopupWindow(m_hPanel, false, bShowTaskbarIcon, bDisabled, true, true);
}

void Panel::GetInset(int& nLeft, int& nTop, int& nRight, int& nBottom)
{
    g_pTeskPanel->GetInset(m_hPanel, nLeft, nTop, nRight, nBottom);
}

void Panel::GetClipRect(int& x0, int& y0, int& x1, int& y1)
{
    g_pTeskPanel->GetClipRect(m_hPanel, x0, y0, x1, y1);
}

void Panel::GetLayoutMinimumSize(int& nWide, int& nTall)
{
    nWide = 5;
    nTall = 5;
}

void Panel::GetLayoutArea(int& x, int& y, int& nWide, int& nTall)
{
    x = 0;
    y = 0;
    GetSize(nWide, nTall);
}

// ---- Pinning ----

void Panel::SetPinCorner(int nCorner, int nOffsetX, int nOffsetY)
{
    // The resize direction and offsets are set to 0 as well, so this call undoes an earlier
    // SetAutoResize.
    SetAutoResize(nCorner, 0, nOffsetX, nOffsetY, 0, 0);
}

void Panel::SetAutoResize(int nPinCorner, int nResizeDir, int nPinOffsetX, int nPinOffsetY,
                          int nResizeOffsetX, int nResizeOffsetY)
{
    // Corner and direction share one byte, the corner in the low four bits: corner 3 with
    // direction 2 is stored as 0x23. GetPinCorner masks the 3 out again and GetAutoResize shifts
    // down to the 2. The offsets below are kept in 16 bits, so they must lie between -32768 and
    // 32767.
    m_nPinCornerAndResize = static_cast<uint8_t>((nPinCorner & 0x0F) | (nResizeDir & 0x0F) << 4);
    m_nPinDeltaX = static_cast<int16_t>(nPinOffsetX);
    m_nPinDeltaY = static_cast<int16_t>(nPinOffsetY);
    m_nResizeDeltaX = static_cast<int16_t>(nResizeOffsetX);
    m_nResizeDeltaY = static_cast<int16_t>(nResizeOffsetY);
}

int Panel::GetPinCorner()
{
    return m_nPinCornerAndResize & 0x0F;
}

void Panel::GetPinOffset(int& dx, int& dy)
{
    dx = m_nPinDeltaX;
    dy = m_nPinDeltaY;
}

int Panel::GetAutoResize()
{
    return m_nPinCornerAndResize >> 4;
}

void Panel::GetResizeOffset(int& dx, int& dy)
{
    dx = m_nResizeDeltaX;
    dy = m_nResizeDeltaY;
}

void Panel::PinToSibling(const char* pszSibling, int nMyCorner, int nSiblingCorner)
{
    m_nPinCornerToSibling = static_cast<uint8_t>(nMyCorner);
    m_nPinToSiblingCorner = static_cast<uint8_t>(nSiblingCorner);
    if (m_pszPinToSibling && pszSibling && std::strcmp(m_pszPinToSibling, pszSibling) == 0)
        return;
    if (!m_pszPinToSibling && !pszSibling)
        return;
    delete[] m_pszPinToSibling;
    m_pszPinToSibling = nullptr;
    if (pszSibling) {
        const size_t nBytes = std::strlen(pszSibling) + 1;
        m_pszPinToSibling = new char[nBytes];
        std::memcpy(m_pszPinToSibling, pszSibling, nBytes);
    }
    // The handle still refers to the sibling of the old name. Once it is cleared, ApplySiblingPin
    // searches by the new one; a null name ends the pin there.
    m_hPinnedSibling.Clear();
    ApplySiblingPin();
}

void Panel::ApplySiblingPin()
{
    if (!m_pszPinToSibling) {
        g_pTeskPanel->SetSiblingPin(m_hPanel, 0, 0, 0);
        return;
    }
    // The sibling may be created after the pin is set, so the name is resolved when it can be.
    // SetParentHandle, ApplyPendingScheme and ApplySchemeAndLayoutNow all come here again. Once
    // found, the sibling is kept by handle and the search is skipped.
    if (!m_hPinnedSibling.Get()) {
        Panel* pParent = GetParent();
        Panel* pSibling = pParent ? pParent->FindChildNamed(m_pszPinToSibling, false) : nullptr;
        m_hPinnedSibling.Set(pSibling);
    }
    Panel* pSibling = m_hPinnedSibling.Get();
    // A sibling not found leaves the panel unpinned for now, but the name is kept for the next
    // attempt.
    if (pSibling)
        g_pTeskPanel->SetSiblingPin(m_hPanel, pSibling->GetPanelHandle(), m_nPinCornerToSibling,
                                    m_nPinToSiblingCorner);
    else
        g_pTeskPanel->SetSiblingPin(m_hPanel, 0, 0, 0);
}

// ---- Build mode ----

void Panel::SetBuildGroup(IPanelBuildGroup* pGroup)
{
    // The panel keeps a handle to its group, not a pointer, and looks the group up at each use.
    // Null for the group ends the membership.
    const CUtlSerialHandle hNew = pGroup ? pGroup->GetHandle() : kInvalidSerialHandle;
    if (hNew == m_hBuildGroup)
        return;
    // The old group is left before the new one is joined, and m_hBuildGroup already names the new
    // group when AddPanel runs.
    if (IPanelBuildGroup* pOld = FindPanelBuildGroup(m_hBuildGroup))
        pOld->RemovePanel(this);
    m_hBuildGroup = hNew;
    if (IPanelBuildGroup* pNewGroup = FindPanelBuildGroup(m_hBuildGroup))
        pNewGroup->AddPanel(this);
}

bool Panel::IsBuildModeActive()
{
    // This global question comes first, so that panels outside build mode skip the lookup and the
    // climb through the parents.
    if (!IsAnyPanelBuildGroupEnabled())
        return false;
    IPanelBuildGroup* pGroup = FindPanelBuildGroup(m_hBuildGroup);
    if (!pGroup)
        return false;
    if (pGroup->IsEnabled())
        return true;
    // A group that is not enabled passes the question up to the parent, whereas a panel without a
    // group has already answered no.
    Panel* pParent = GetParent();
    return pParent && pParent->IsBuildModeActive();
}

void Panel::SetBuildModeEditable(bool bEditable)
{
    m_nBuildModeFlags = static_cast<uint16_t>(bEditable ? m_nBuildModeFlags | BUILDMODE_EDITABLE
                                                        : m_nBuildModeFlags & ~BUILDMODE_EDITABLE);
}

void Panel::SetBuildModeDeletable(bool bDeletable)
{
    m_nBuildModeFlags =
        static_cast<uint16_t>(bDeletable ? m_nBuildModeFlags | BUILDMODE_DELETABLE
                                         : m_nBuildModeFlags & ~BUILDMODE_DELETABLE);
}

bool Panel::IsBuildModeEditable()
{
    return (m_nBuildModeFlags & BUILDMODE_EDITABLE) != 0;
}

bool Panel::IsBuildModeDeletable()
{
    return (m_nBuildModeFlags & BUILDMODE_DELETABLE) != 0;
}

void Panel::SetKeyBindingChainToParent(bool bChain)
{
    SetFlag(PANEL_KEY_BINDINGS_CHAIN_TO_PARENT, bChain);
}

bool Panel::IsKeyBindingChainToParent()
{
    return HasFlag(PANEL_KEY_BINDINGS_CHAIN_TO_PARENT);
}

// ---- Tooltip ----

BaseTooltip* Panel::GetTooltip()
{
    // The tooltip is made when first asked for, and the panel owns it. The panel is then marked
    // busy, because FrameUpdate lays the tooltip out and an idle panel would not get there.
    if (!m_pTooltip) {
        m_pTooltip = CreateDefaultTooltip(this);
        m_bTooltipNotOwned = false;
        MarkFrameBusy();
    }
    return m_pTooltip;
}

// The panel uses the given tooltip without owning it, so it must stay alive while it is set here.
// One the panel made itself is deleted first. Null removes the tooltip, and the next GetTooltip
// makes a default one.
void Panel::SetTooltip(BaseTooltip* pTooltip, const char* pszText)
{
    if (m_pTooltip && !m_bTooltipNotOwned)
        delete m_pTooltip;
    m_pTooltip = pTooltip;
    m_bTooltipNotOwned = pTooltip != nullptr;
    if (m_pTooltip)
        MarkFrameBusy();
    if (m_pTooltip && pszText)
        m_pTooltip->SetText(pszText);
}

// ---- Messages and action signals ----

void Panel::PostMessage(Panel* pTarget, KeyValues* pMessage, float flDelay)
{
    PostMessageToHandle(pTarget ? pTarget->GetPanelHandle() : 0, pMessage, flDelay);
}

void Panel::PostMessageToHandle(PanelHandle hTarget, KeyValues* pMessage, float flDelay)
{
    g_pTeskCore->PostMessage(hTarget, pMessage, m_hPanel, flDelay);
}

void Panel::AddActionSignalTargetHandle(PanelHandle hTarget)
{
    SafePanelHandle hSafe;
    hSafe.SetHandle(hTarget);
    // An unset handle or a target already in the list is refused, so adding a target twice does
    // not bring it the signal twice.
    if (!hSafe.IsSet() || m_ActionSignalTargets.HasElement(hSafe))
        return;
    m_ActionSignalTargets.AddToTail(hSafe);
}

void Panel::AddActionSignalTarget(Panel* pTarget)
{
    if (pTarget)
        AddActionSignalTargetHandle(pTarget->GetPanelHandle());
}

void Panel::RemoveActionSignalTarget(Panel* pTarget)
{
    m_ActionSignalTargets.FindAndRemove(SafePanelHandle(pTarget));
}

// Takes over pMessage. The first target receives the message itself and the others get copies, so
// three targets cost two copies.
void Panel::PostActionSignal(KeyValues* pMessage)
{
    // The owner frees the message on the early return for blocked signals, and also when there is
    // no first target to receive it.
    KeyValuesOwner message(pMessage);
    if (m_nSettingsFlags & SETTINGS_ACTION_SIGNALS_BLOCKED)
        return;
    static const KeyValuesName s_Panel("panel");
    // The sender is written into the message before any copy is made, so all receivers can read it
    // from "panel".
    message->FindOrNewChild(s_Panel)->WritePointer(nullptr, this);
    // The loop stops at index 1 and leaves the first target for the end, because handing over the
    // original there ends the use of it here.
    for (int i = m_ActionSignalTargets.Count() - 1; i >= 1; --i) {
        const PanelHandle hTarget = m_ActionSignalTargets[i].GetHandle();
        if (hTarget)
            g_pTeskCore->PostMessage(hTarget, message->DeepCopy(), m_hPanel, 0.0f);
    }
    const PanelHandle hFirst =
        m_ActionSignalTargets.Count() > 0 ? m_ActionSignalTargets[0].GetHandle() : 0;
    if (hFirst)
        g_pTeskCore->PostMessage(hFirst, message.Release(), m_hPanel, 0.0f);
}

void Panel::SetActionSignalsBlocked(bool bBlocked)
{
    m_nSettingsFlags =
        static_cast<uint8_t>(bBlocked ? m_nSettingsFlags | SETTINGS_ACTION_SIGNALS_BLOCKED
                                      : m_nSettingsFlags & ~SETTINGS_ACTION_SIGNALS_BLOCKED);
}

void Panel::SetDoubleClickReceiver(Panel* pReceiver)
{
    m_hDoubleClickReceiver.Set(pReceiver);
}

bool Panel::QueryChildInfo(const char* pszChildName, KeyValues* pOutData)
{
    Panel* pChild = FindChildNamed(pszChildName, false);
    return pChild && pChild->QueryInfo(pOutData);
}

void Panel::PostMessageToChild(const char* pszChildName, KeyValues* pMessage)
{
    // The owner frees the message when no direct child has that name; otherwise Release passes it
    // on to the post.
    KeyValuesOwner message(pMessage);
    if (Panel* pChild = FindChildNamed(pszChildName, false))
        PostMessage(pChild, message.Release(), 0.0f);
}

void Panel::ForwardToParent(KeyValues* pMessage)
{
    const KeyValuesOwner message(pMessage);
    const PanelHandle hParent = GetParentHandle();
    // The parent only borrows the message during the call, and the owner frees it on return, with
    // or without a parent.
    if (hParent)
        g_pTeskPanel->SendMessage(hParent, message.Get(), m_hPanel);
}

bool Panel::ApplyInfo(KeyValues* pInfo)
{
    // The key name of the message is the script name of the variable. When there is no such
    // variable, or no converter for its type, the result is false and nothing changes.
    const AnimationVariableEntry* pEntry =
        FindAnimationVariable(pInfo->KeyName(), GetAnimationMap());
    IPanelAnimationPropertyConverter* pConverter =
        pEntry ? FindPropertyConverter(pEntry->m_pszTypeName) : nullptr;
    if (!pConverter)
        return false;
    pConverter->SetData(this, pInfo, *pEntry);
    Repaint();
    return true;
}

bool Panel::QueryInfo(KeyValues* pOutData)
{
    const AnimationVariableEntry* pEntry =
        FindAnimationVariable(pOutData->KeyName(), GetAnimationMap());
    IPanelAnimationPropertyConverter* pConverter =
        pEntry ? FindPropertyConverter(pEntry->m_pszTypeName) : nullptr;
    if (pConverter) {
        pConverter->GetData(this, pOutData, *pEntry);
        return true;
    }
    // A variable this panel does not know is asked of its parent, so the question climbs the tree
    // until a panel answers or there is no parent left.
    const PanelHandle hParent = GetParentHandle();
    return hParent && g_pTeskPanel->RequestInfo(hParent, pOutData);
}

void Panel::OnCommand(const char* pszCommand)
{
    // By default the command text becomes the name of a new message to the action signal targets:
    // "OnOk" goes out as a message called OnOk. Classes such as MessageBox override this to act on
    // the command themselves.
    PostActionSignal(new KeyValues(pszCommand ? pszCommand : ""));
}

// ---- Dispatch ----

namespace {

// Names are turned into symbols once per map, so that finding a row compares numbers instead of
// strings. AppendMessageRow resets the mark, and the next search then prepares all rows of the map
// again.
void PrepareMap(ClassMessageMap* pMap)
{
    IKeyValuesSystem* pSymbols = KeyValuesSystem();
    auto symbolOf = [pSymbols](const char* pszName) {
        // A missing name gets the invalid symbol, which tells DecodeParam to read from the message
        // itself.
        return pszName && *pszName ? pSymbols->SymbolForName(pszName, true) : INVALID_KEY_SYMBOL;
    };
    for (int i = 0; i < pMap->m_Rows.Count(); ++i) {
        MessageMapRow& row = pMap->m_Rows[i];
        row.m_NameSymbol = symbolOf(row.m_pszName);
        row.m_FirstSymbol = symbolOf(row.m_pszFirstName);
        row.m_SecondSymbol = symbolOf(row.m_pszSecondName);
    }
    pMap->m_bPrepared = true;
}

bool IsAcceptedPair(MessageParamType first, MessageParamType second)
{
    using T = MessageParamType;
    struct Pair
    {
        T m_First;
        T m_Second;
    };
    static constexpr Pair kPairs[] = {
        {T::Int, T::Int},
        {T::Pointer, T::Int},
        {T::String, T::Int},
        {T::String, T::String},
        {T::Int, T::String},
        {T::Pointer, T::String},
        {T::Pointer, T::WideString},
        {T::Handle, T::String},
        {T::Handle, T::WideString},
    };
    for (const Pair& pair : kPairs) {
        // The order within a pair counts: a pointer followed by an int is accepted, an int
        // followed by a pointer is not.
        if (pair.m_First == first && pair.m_Second == second)
            return true;
    }
    return false;
}

// Reads one parameter: from the sub-key of that name, else from the message itself. A handle
// becomes a PanelHandle, or in static tables the Panel of this module.
bool DecodeParam(MessageParamType type, HKeySymbol symbol, KeyValues* pMessage, bool bStaticTable,
                 MessageArg& arg)
{
    KeyValues* pSub = symbol != INVALID_KEY_SYMBOL ? pMessage->FindBySymbol(symbol) : nullptr;
    // When the sub-key is absent, the value of the message itself is read, so a message with a
    // single value needs no sub-key.
    KeyValues* pNode = pSub ? pSub : pMessage;
    switch (type) {
        case MessageParamType::String:
            arg.m_pszString = pNode->ReadString();
            return true;
        case MessageParamType::Int:
            // Widening through the signed type keeps the sign: -1 fills all 64 bits and is -1
            // again once narrowed to an int.
            arg.m_nInteger = static_cast<uint64_t>(static_cast<int64_t>(pNode->ReadInt()));
            return true;
        case MessageParamType::Float:
            arg.m_flValue = pNode->ReadFloat();
            return true;
        case MessageParamType::Pointer:
            arg.m_pPointer = pNode->ReadPointer();
            return true;
        case MessageParamType::Bool:
            arg.m_nInteger = pNode->ReadInt() != 0 ? 1 : 0;
            return true;
        case MessageParamType::KeyValues:
            // Here there is no fallback: a named sub-key that is absent gives null, while a row
            // without a parameter name gets the whole message.
            arg.m_pKeyValues = symbol != INVALID_KEY_SYMBOL ? pSub : pMessage;
            return true;
        case MessageParamType::WideString:
            arg.m_pwszString = pNode->ReadWideString();
            return true;
        case MessageParamType::Uint64:
            arg.m_nInteger = pNode->ReadUint64();
            return true;
        case MessageParamType::Handle: {
            const PanelHandle hPanel = g_pTeskCore->HandleToPanel(pNode->ReadInt(nullptr, -1));
            if (bStaticTable)
                arg.m_pPointer = hPanel
                                     ? g_pTeskPanel->GetPanelObject(hPanel, GetControlsModuleName())
                                     : nullptr;
            else
                arg.m_nInteger = hPanel;
            return true;
        }
        case MessageParamType::None:
            break;
    }
    return false;
}

// Runs a matched row. Unsupported types are reported and the row still counts as handled.
void RunRow(Panel* pPanel, const MessageMapRow& row, KeyValues* pMessage, bool bStaticTable)
{
    MessageArg args[2];
    // Only rows with two parameters are checked against the table; a single parameter is judged by
    // DecodeParam alone.
    if (row.m_nParams == 2 && !IsAcceptedPair(row.m_FirstType, row.m_SecondType)) {
        DebugPrint("Message '%s', sent to '%s', has invalid parameter types\n", pMessage->KeyName(),
                   pPanel->GetName());
        return;
    }
    const MessageParamType types[2] = {row.m_FirstType, row.m_SecondType};
    const HKeySymbol symbols[2] = {row.m_FirstSymbol, row.m_SecondSymbol};
    for (int i = 0; i < row.m_nParams && i < 2; ++i) {
        // All parameters are decoded before the handler runs, so a bad second one means that the
        // handler is not called at all.
        if (!DecodeParam(types[i], symbols[i], pMessage, bStaticTable, args[i])) {
            DebugPrint("Message '%s', sent to '%s', has an invalid parameter type\n",
                       pMessage->KeyName(), pPanel->GetName());
            return;
        }
    }
    row.m_pfnThunk(pPanel, args);
}

// The first row of the chain for the message's symbol, or null.
const MessageMapRow* SearchRow(ClassMessageMap* pMap, HKeySymbol nameSymbol)
{
    // The derived class comes before its bases, so its row replaces one of the same name further
    // down. Within one map the row added first wins.
    for (; pMap; pMap = pMap->m_pBase) {
        // Symbols are made at the first search, after classes have had the chance to add their
        // rows, and again when rows were added later.
        if (!pMap->m_bPrepared)
            PrepareMap(pMap);
        const int nRows = pMap->m_Rows.Count();
        for (int i = 0; i < nRows; ++i) {
            if (pMap->m_Rows[i].m_NameSymbol == nameSymbol)
                return &pMap->m_Rows[i];
        }
    }
    return nullptr;
}

// SearchRow, through the rows found last from the map.
const MessageMapRow* FindRow(ClassMessageMap* pMap, HKeySymbol nameSymbol)
{
    if (!pMap)
        return nullptr;
    // The symbol picks a slot by remainder, so two messages can share one and push each other out;
    // with 8 slots, symbols 3 and 11 would both use slot 3. That is why the symbol is compared as
    // well.
    FoundMessageRow& found =
        pMap->m_Found[static_cast<uint32_t>(nameSymbol) % std::size(pMap->m_Found)];
    const uint32_t nGeneration = messagemap_detail::GetMessageMapGeneration();
    // An older generation means that a map has changed since, and the kept pointer may lead to a
    // row that has moved. A null result is remembered too, so a message without a handler does not
    // walk the chain each time.
    if (found.m_nGeneration != nGeneration || found.m_NameSymbol != nameSymbol) {
        found.m_pRow = SearchRow(pMap, nameSymbol);
        found.m_NameSymbol = nameSymbol;
        found.m_nGeneration = nGeneration;
    }
    return found.m_pRow;
}

} // namespace

void Panel::DispatchPanelMessage(KeyValues* pMessage, PanelHandle)
{
    const HKeySymbol nameSymbol = pMessage->KeySymbol();
    // The class maps come before the static table and the first match ends the search, so a
    // message runs at most one handler.
    if (const MessageMapRow* pRow = FindRow(GetMessageMap(), nameSymbol)) {
        RunRow(this, *pRow, pMessage, false);
        return;
    }
    if (const MessageMapRow* pRow = FindRow(GetStaticMessageMap(), nameSymbol)) {
        RunRow(this, *pRow, pMessage, true);
        return;
    }
    if (ShouldReportUnhandledMessages())
        DebugPrint("Message '%s' not handled by panel '%s'\n", pMessage->KeyName(), GetName());
}

// ---- Schemes and layout ----

void Panel::SetScheme(SchemeHandle hScheme)
{
    m_hScheme = hScheme;
}

void Panel::SetSchemeByName(const char* pszTag)
{
    if (!pszTag || !*pszTag)
        return;
    const SchemeHandle hScheme = g_pTeskScheme->GetSchemeByName(pszTag);
    // An unknown tag leaves the present scheme in place.
    if (hScheme)
        SetScheme(hScheme);
}

SchemeHandle Panel::GetScheme()
{
    // The panel's own scheme comes first, then that of its parent, and the default scheme only for
    // a panel without a parent.
    if (m_hScheme)
        return m_hScheme;
    const PanelHandle hParent = GetParentHandle();
    if (hParent)
        return g_pTeskPanel->GetScheme(hParent);
    return g_pTeskScheme->GetDefaultScheme();
}

Color Panel::GetSchemeColor(const char* pszKey, Color defaultColor, ITeskScheme* pScheme)
{
    return pScheme->GetColor(pszKey, defaultColor);
}

Color Panel::GetSchemeColorOrWhite(const char* pszKey, ITeskScheme* pScheme)
{
    return pScheme->GetColor(pszKey, Color(255, 255, 255, 255));
}

void Panel::ApplyScheme(ITeskScheme* pScheme)
{
    // Without this flag the colours set by code stay as they are when the scheme is applied.
    if (m_nSettingsFlags & SETTINGS_USE_SCHEME_COLORS) {
        m_clrFg = GetSchemeColorOrWhite("Panel.FgColor", pScheme);
        m_clrBg = GetSchemeColorOrWhite("Panel.BgColor", pScheme);
    }
    m_clrDragFrame = GetSchemeColor("DragDrop.DragFrame", Color(255, 255, 255, 192), pScheme);
    m_clrDropFrame = GetSchemeColor("DragDrop.DropFrame", Color(150, 255, 150, 255), pScheme);
    m_hDragCountFont = pScheme->GetFont("DefaultVerySmall", false);
    if (m_BorderName.IsValid()) {
        // The border comes from the scheme of this panel, which may differ from the one passed in.
        // If that scheme has no border of the name, SetBorder gets null and the name is dropped
        // too.
        ITeskScheme* pOwnScheme = g_pTeskScheme->GetSchemeData(GetScheme());
        SetBorder(pOwnScheme ? pOwnScheme->GetBorder(m_BorderName.String()) : nullptr);
    }
    // The flag is cleared here, not by the caller. An override of ApplyScheme therefore has to
    // call its base, or the scheme stays pending and HasFrameWork keeps the panel busy.
    SetFlag(PANEL_NEEDS_SCHEME_UPDATE, false);
    if (IsBuildModeActive()) {
        if (IPanelBuildGroup* pGroup = FindPanelBuildGroup(m_hBuildGroup))
            pGroup->ApplySchemeSettings(pScheme);
    }
}

void Panel::AddOverridableColor(const char* pszKey, Color* pMember)
{
    for (int i = 0; i < m_OverrideColors.Count(); ++i) {
        // The first entry for a key stays, and a later one of the same name is ignored whatever
        // its case.
        if (K_CompareNoCase(m_OverrideColors[i].m_pszKey, pszKey) == 0)
            return;
    }
    m_OverrideColors.AddToTail(
        OverrideColorEntry{pszKey, pMember, Color(0, 0, 0, 0), UTL_INVALID_NAME, false});
}

void Panel::SetOverrideColorsAgain(ITeskScheme* pScheme)
{
    for (int i = 0; i < m_OverrideColors.Count(); ++i) {
        OverrideColorEntry& entry = m_OverrideColors[i];
        if (!entry.m_bOverridden)
            continue;
        // An override given as a scheme colour is looked up in the new scheme and falls back on
        // the colour the member has now; an override given as a value is written as it is.
        if (entry.m_SchemeColorName != UTL_INVALID_NAME)
            *entry.m_pColor = pScheme->GetColor(
                GetPanelResourceNames().String(entry.m_SchemeColorName), *entry.m_pColor);
        else
            *entry.m_pColor = entry.m_OverrideColor;
    }
}

void Panel::ApplyPendingScheme()
{
    // The defaults go first, so that what the scheme sets can replace them.
    if (HasFlag(PANEL_NEEDS_DEFAULT_SETTINGS_APPLIED))
        InitAnimationVariables(this, GetAnimationMap());
    if (!HasFlag(PANEL_NEEDS_SCHEME_UPDATE))
        return;
    ITeskScheme* pScheme = g_pTeskScheme->GetSchemeData(GetScheme());
    // Without scheme data the flag stays set, so the scheme is tried again at the next call.
    if (!pScheme)
        return;
    ApplyScheme(pScheme);
    // The overrides come after ApplyScheme, which may just have written the scheme's colours over
    // them.
    SetOverrideColorsAgain(pScheme);
    ApplySiblingPin();
    Repaint();
}

void Panel::ApplySchemeAndLayoutNow()
{
    ApplyPendingScheme();
    ApplySiblingPin();
    RunPerformLayout();
    Repaint();
}

void Panel::RunPerformLayout()
{
    SetFlag(PANEL_IN_PERFORM_LAYOUT, true);
    // The flag is cleared before PerformLayout, so a layout asked for during the call is kept for
    // the next frame instead of being wiped out afterwards.
    SetFlag(PANEL_NEEDS_LAYOUT, false);
    PerformLayout();
    SetFlag(PANEL_IN_PERFORM_LAYOUT, false);
}

void Panel::InvalidateLayout(bool bLayoutNow, bool bReloadScheme)
{
    // With both arguments false this is all that happens: the flag wakes the panel, and
    // FrameUpdate does the layout later. Many calls within a frame thus lead to one layout.
    SetFlag(PANEL_NEEDS_LAYOUT, true);
    if (bReloadScheme) {
        SetFlag(PANEL_NEEDS_SCHEME_UPDATE, true);
        const int nChildren = GetChildCount();
        // The children are done before the panel itself. With bLayoutNow they already have their
        // new scheme and layout when PerformLayout of the parent runs and measures them.
        for (int i = 0; i < nChildren; ++i) {
            if (Panel* pChild = GetChild(i))
                pChild->InvalidateLayout(bLayoutNow, true);
        }
        ApplyPendingScheme();
    }
    if (bLayoutNow) {
        RunPerformLayout();
        Repaint();
    }
}

void Panel::SetProportional(bool bProportional)
{
    // The setting goes down the tree only when it changes here, but the layout below is
    // invalidated in either case.
    if (bProportional != HasFlag(PANEL_IS_PROPORTIONAL)) {
        SetFlag(PANEL_IS_PROPORTIONAL, bProportional);
        const int nChildren = GetChildCount();
        for (int i = 0; i < nChildren; ++i) {
            if (Panel* pChild = GetChild(i))
                pChild->SetProportional(bProportional);
        }
    }
    InvalidateLayout(false, false);
}

void Panel::FrameUpdate()
{
    // Visibility is asked only when there is something to do: every panel passes here every
    // frame.
    if ((m_pTooltip || HasFlag(PANEL_NEEDS_LAYOUT)) && IsVisible()) {
        if (m_pTooltip)
            m_pTooltip->PerformLayout();
        // A layout may move or change what the panel shows, so it repaints.
        if (HasFlag(PANEL_NEEDS_LAYOUT)) {
            RunPerformLayout();
            Repaint();
        }
    }
    // Decided before OnFrameUpdate, which may end a drag and with it this panel; for a panel
    // without frame work it does nothing. Told every time: the UI core may have turned the panel
    // busy on its own.
    if (!HasFrameWork()) {
        // The local mark is set along with the one in the UI core; MarkFrameBusy relies on it to
        // know that the core must be told of new work.
        m_bFrameIdle = true;
        g_pTeskPanel->SetFrameUpdateIdle(m_hPanel, true);
    }
    OnFrameUpdate();
}

void Panel::PerformLayout() {}

void Panel::OnSizeChanged(int, int)
{
    InvalidateLayout(false, false);
}

void Panel::OnChildAdded(PanelHandle) {}

void Panel::ReservedClientHook(int) {}

void Panel::OnTickSignal() {}

void Panel::OnScreenSizeChanged(int nOldWide, int nOldTall)
{
    int nChildren = 0;
    // The children get the message by post and handle it themselves, which is why the scheme flag
    // below is set for this panel alone.
    const PanelHandle* pChildren = g_pTeskPanel->GetChildList(m_hPanel, &nChildren);
    for (int i = 0; i < nChildren; ++i)
        PostMessageToHandle(
            pChildren[i],
            new KeyValues("OnScreenSizeChanged", "oldwide", nOldWide, "oldtall", nOldTall), 0.0f);
    int x = 0, y = 0, nWide = 0, nTall = 0;
    GetBounds(x, y, nWide, nTall);
    // A panel that covered exactly the old screen is taken for a full-screen one: going from 800
    // by 600 to 1024 by 768, a panel of 800 by 600 at 0, 0 grows along, and one of 400 by 300
    // keeps its bounds.
    if (x == 0 && y == 0 && nWide == nOldWide && nTall == nOldTall) {
        int nScreenWide = 0, nScreenTall = 0;
        g_pTeskSurface->GetScreenSize(nScreenWide, nScreenTall);
        SetBounds(0, 0, nScreenWide, nScreenTall);
    }
    SetFlag(PANEL_NEEDS_SCHEME_UPDATE, true);
    InvalidateLayout(false, false);
}

PanelHandle Panel::HitTest(int x, int y, bool bIncludePopups)
{
    // A panel without mouse input hides its whole subtree from the test, not just itself.
    if (!IsVisible() || !IsMouseInputEnabled())
        return 0;
    // A hidden child answers nothing, so only the shown ones are asked: a parent of thousands of
    // hidden rows costs its shown rows.
    int nChildren = 0;
    const PanelHandle* pChildren = g_pTeskPanel->GetVisibleChildList(m_hPanel, &nChildren);
    const auto candidate = [pChildren](int i, bool bPopup) {
        return g_pTeskPanel->IsPopup(pChildren[i]) == bPopup;
    };
    if (bIncludePopups) {
        for (int nPass = 0; nPass < 2; ++nPass) {
            // Popups are asked in the first pass and the other children in the second, so a popup
            // wins where they overlap. Within a pass the last child is asked first.
            const bool bWantPopups = nPass == 0;
            for (int i = nChildren - 1; i >= 0; --i) {
                if (!candidate(i, bWantPopups))
                    continue;
                if (const PanelHandle hHit = g_pTeskPanel->HitTestSubtree(pChildren[i], x, y, true))
                    return hHit;
            }
        }
        // The panel's own rectangle is checked after the children here, since a popup may lie
        // outside its parent.
        if (!IsWithinClipRect(x, y))
            return 0;
    } else {
        // Without popups a point outside the rectangle ends the test at once and spares the walk
        // over the children.
        if (!IsWithinClipRect(x, y))
            return 0;
        for (int i = nChildren - 1; i >= 0; --i) {
            if (!candidate(i, false))
                continue;
            if (const PanelHandle hHit = g_pTeskPanel->HitTestSubtree(pChildren[i], x, y, false))
                return hHit;
        }
    }
    // The point is inside and no child claimed it, so the panel itself is hit.
    return m_hPanel;
}

// ---- IClientPanel plumbing ----

PanelHandle Panel::GetPanelHandle()
{
    return m_hPanel;
}

void Panel::Repaint()
{
    // This flag is not among the frame work flags, so a repaint does not wake an idle panel.
    SetFlag(PANEL_REPAINT, true);
    if (g_pTeskSurface)
        g_pTeskSurface->InvalidatePanel(m_hPanel);
}

void* Panel::GetInterface(int nWhich)
{
    return nWhich == 0 ? this : nullptr;
}

Panel* Panel::GetPanel()
{
    return this;
}

const char* Panel::GetModuleName()
{
    return GetControlsModuleName();
}

void Panel::RequestFocus(int)
{
    // The direction is ignored. The request starts with the panel's own handle and no default
    // panel, and goes through OnRequestFocus, which is also the handler for the message of that
    // name.
    OnRequestFocus(m_hPanel, 0);
}

bool Panel::RequestFocusPrevious(PanelHandle)
{
    const PanelHandle hParent = GetParentHandle();
    // The parent picks the neighbour, starting from this panel; the argument is not used. A panel
    // without a parent has no one to ask and answers false, and RequestFocusNext works the same
    // way.
    return hParent && g_pTeskPanel->RequestFocusPrevious(hParent, m_hPanel);
}

bool Panel::RequestFocusNext(PanelHandle)
{
    const PanelHandle hParent = GetParentHandle();
    return hParent && g_pTeskPanel->RequestFocusNext(hParent, m_hPanel);
}

PanelHandle Panel::GetKeyFocusHandle()
{
    return 0;
}

void Panel::ApplyUserConfigSettings(KeyValues*) {}

void Panel::WriteUserConfigSettings(KeyValues*) {}

bool Panel::HasUserConfigSettings()
{
    return false;
}

} // namespace tesk
