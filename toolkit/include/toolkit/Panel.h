// tesk::Panel: the base of every window and control of the toolkit. The UI core owns the panel
// tree, geometry, visibility, input routing and drawing and knows the panel only by its
// PanelHandle; the Panel keeps what the toolkit decides itself (name, colours, border, paint
// switches, scheme, pending work, action-signal targets, pinning, navigation names) and answers
// the UI core through its IClientPanel face. A panel deletes its auto-delete children and detaches
// the others when it dies; during a frame it is deleted through MarkForDeletion. Position, size,
// visibility, parent, z order and enabled state are never cached here. UI thread only.
#pragma once

#include "corelib/color.h"
#include "corelib/utlgrowarray.h"
#include "corelib/utlheapstring.h"
#include "corelib/utlname.h"
#include "corelib/utlserialhandle.h"
#include "tesk/iclientpanel.h"
#include "tesk/tesktypes.h"
#include "toolkit/DragDropInfo.h"
#include "toolkit/MessageMap.h"
#include "toolkit/SafePanelHandle.h"

#include <cstdint>

class CUtlNameTable;
class ITeskBorder;
class ITeskScheme;
class KeyValues;

namespace tesk {

class BaseTooltip;
class IPanelBuildGroup;
class Menu;
struct PanelFieldTable;

// A colour member that a layout key may override ("fgcolor_override"); the override survives
// every scheme application.
struct OverrideColorEntry
{
    const char* m_pszKey; // static text
    Color* m_pColor;      // the member, inside the panel
    Color m_OverrideColor;
    UtlNameId m_SchemeColorName; // in the panel resource names; UTL_INVALID_NAME none
    bool m_bOverridden;
};

// The resource-name table shared by all panels (scheme colour names of overrides); 128 initial
// nodes, case ignored.
CUtlNameTable& GetPanelResourceNames();

// The input gate of the UI core's modal subtree: outside one every panel gets input; with one,
// the panels inside it get input exactly when the subtree does.
bool PassesInputGate(PanelHandle hPanel);
bool PassesInputGate(Panel* pPanel);

class Panel : public virtual IClientPanel
{
  public:
    // The name of this class's maps, and their once-per-process registration; derived classes
    // get both from DECLARE_TESK_PANEL.
    using ThisClass = Panel;
    static const char* GetPanelClassName() { return "Panel"; }
    static void RegisterClassMapsOnce();

    Panel();
    explicit Panel(Panel* pParent);
    Panel(Panel* pParent, const char* pszName);
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // ---- Class tables ----
    virtual ClassMessageMap* GetMessageMap();
    virtual ClassAnimationMap* GetAnimationMap();
    virtual ClassKeyBindingMap* GetKeyBindingMap();
    virtual const PanelFieldTable* GetFieldDescriptions();

    virtual ~Panel();

    // ---- Visibility ----
    virtual void SetVisible(bool bVisible);
    virtual bool IsVisible();
    virtual bool IsFullyVisible();

    // ---- Messages ----
    // Queued for a later frame, sender = this panel; the UI core frees the message.
    virtual void PostMessage(Panel* pTarget, KeyValues* pMessage, float flDelay = 0.0f);
    virtual void PostMessageToHandle(PanelHandle hTarget, KeyValues* pMessage,
                                     float flDelay = 0.0f);
    virtual void OnMove();

    // ---- Tree ----
    virtual Panel* GetParent();
    virtual PanelHandle GetParentHandle();
    virtual void SetParentHandle(PanelHandle hNewParent);
    virtual void SetParent(Panel* pNewParent);
    virtual bool HasAncestor(PanelHandle hAncestor);
    virtual bool ReservedQuery(int nArg1, int nArg2, int nArg3, int nArg4, int nArg5);
    virtual void SetAutoDelete(bool bAutoDelete);

    // ---- Action signals ----
    virtual void AddActionSignalTargetHandle(PanelHandle hTarget);
    virtual void AddActionSignalTarget(Panel* pTarget);
    virtual void RemoveActionSignalTarget(Panel* pTarget);
    // Takes the message: a copy to every live target but the first, the message itself to the
    // first (deleted when it is gone, when there are none, or when signals are blocked).
    virtual void PostActionSignal(KeyValues* pMessage);
    virtual bool QueryChildInfo(const char* pszChildName, KeyValues* pOutData);
    // Takes the message (deleted when there is no such child).
    virtual void PostMessageToChild(const char* pszChildName, KeyValues* pMessage);
    virtual bool ApplyInfo(KeyValues* pInfo);
    virtual void SetActionSignalsBlocked(bool bBlocked);
    virtual void SetDoubleClickReceiver(Panel* pReceiver);

    // ---- State and colours ----
    virtual void SetEnabled(bool bEnabled);
    virtual bool IsEnabled();
    virtual bool IsPopup();
    virtual void MoveToFront();
    virtual void SetBgColor(Color color);
    virtual void SetFgColor(Color color);
    virtual Color GetBgColor();
    virtual Color GetFgColor();
    virtual void SetCursor(CursorCode nCursor);
    virtual CursorCode GetCursor();
    virtual bool HasFocus();
    // The key focus is on this panel or on one inside it (a popup parented to it included).
    bool HasFocusWithin();
    virtual void InvalidateLayout(bool bLayoutNow = false, bool bReloadScheme = false);
    virtual void SetTabPosition(int nPosition);
    virtual void SetBorder(ITeskBorder* pBorder);
    virtual ITeskBorder* GetBorder();
    virtual void SetPaintBorderEnabled(bool bState);
    virtual void SetPaintBackgroundEnabled(bool bState);
    virtual void SetPaintEnabled(bool bState);
    virtual void SetPostChildPaintEnabled(bool bState);
    // Clamped to 0..2 (type 3 comes only through the "PaintBackgroundType" variable).
    virtual void SetPaintBackgroundType(int nType);
    virtual void GetInsideSize(int& nWide, int& nTall);
    virtual void SetBuildGroup(IPanelBuildGroup* pGroup);
    virtual bool IsBuildModeActive();
    virtual bool IsCursorNone();
    virtual bool IsCursorOver();
    virtual void MarkForDeletion();
    virtual bool IsLayoutInvalid();
    virtual Panel* FindHotkeyPanel(kchar hotkey);
    virtual bool IsOpaque();
    // Whether every pixel of the panel's rectangle is its own, drawn opaquely, so that nothing
    // of its parent shows through it: false unless the class knows it paints that way.
    virtual bool CoversItsArea();
    // Marks the panel for painting where no child that covers its area lies over it: for a
    // change that only the panel's own drawing shows (its background colour, its title bar),
    // so that a large child such as a list is not painted again for it.
    void RepaintUncovered();
    // Whether the panel's own drawing is all that shows in the rectangle x0, y0 to x1, y1 of it
    // (exclusive): it covers its area, and neither it nor an ancestor up to its window is
    // translucent or draws after its children there (a border painted last, a post-child pass).
    // What lies over it (children, later siblings, popups) is the UI core's to see.
    bool IsOwnDrawingShownIn(int x0, int y0, int x1, int y1);
    // An animation changed the variable (a script name such as "alpha"): repaints the panel.
    virtual void RepaintAnimatedVariable(const char* pszVariable);
    // The panel got or lost the key focus: repaints it.
    virtual void RepaintForFocus();

    // ---- Schemes ----
    virtual void SetScheme(SchemeHandle hScheme);
    virtual void SetSchemeByName(const char* pszTag);
    virtual Color GetSchemeColor(const char* pszKey, Color defaultColor, ITeskScheme* pScheme);
    virtual Color GetSchemeColorOrWhite(const char* pszKey, ITeskScheme* pScheme);
    // Derived classes call the base first, then read their own colours, fonts and borders.
    virtual void ApplyScheme(ITeskScheme* pScheme);

    // ---- Resource settings ----
    virtual void ApplyResourceSettings(KeyValues* pBlock);
    virtual void FreezeResourceSettings(int nValue);
    virtual void WriteResourceSettings(KeyValues* pBlock);
    virtual const char* DescribeResourceSettings();
    virtual void ApplyUserConfigSettings(KeyValues* pUserConfig);
    virtual void WriteUserConfigSettings(KeyValues* pUserConfig);
    virtual bool HasUserConfigSettings();

    // ---- Input hooks (derived classes override these, not the receivers) ----
    virtual void OnCommand(const char* pszCommand);
    virtual void OnMouseCaptureLost();
    virtual void OnSetFocus();
    virtual void OnKillFocus();
    virtual void OnDelete();
    virtual void OnFrameUpdate();
    virtual void OnCursorMoved(int x, int y);
    virtual void OnCursorEntered();
    virtual void OnCursorExited();
    virtual void OnMousePressed(MouseCode nCode);
    virtual void OnMouseDoublePressed(MouseCode nCode);
    virtual void OnMouseReleased(MouseCode nCode);
    virtual void OnMouseWheeled(int nDelta);
    virtual void SetTripleClickEnabled(bool bEnabled);
    virtual bool IsTripleClickEnabled();
    virtual void OnMouseTriplePressed(MouseCode nCode);
    virtual void SetKeyBindingsContext(int nContextId);
    virtual int GetKeyBindingsContext();
    virtual bool HasKeyBindingsContext();
    virtual bool HandleKeyBinding(KeyCode nCode, int nModifiers);
    virtual bool IsKeyBindingBlocked(KeyCode nCode, int nModifiers);
    virtual void AddKeyBinding(const char* pszBindingName, int nKeyCode, int nModifiers);
    virtual void ReservedHook();
    virtual const char* GetKeyBindingsContextName();
    virtual const char* GetKeyBindingsContextPath();
    virtual void OnKeyCodePressed(KeyCode nCode);
    virtual void OnKeyCodeTyped(KeyCode nCode);
    virtual void OnKeyTyped(kchar unichar);
    virtual void OnKeyCodeReleased(KeyCode nCode);
    virtual void OnKeyFocusTicked();
    virtual void OnMouseFocusTicked();

    // ---- Painting (coordinates are the panel's own) ----
    virtual void PaintBackground();
    virtual void Paint();
    virtual void PaintBorder();
    virtual void PaintOutline();
    virtual void PostChildPaint();
    virtual void PerformLayout();

    // The class's static message table ("RequestFocus"); searched after the message maps.
    virtual ClassMessageMap* GetStaticMessageMap();

    virtual void SetProportional(bool bProportional);
    virtual void SetMouseInputEnabled(bool bEnabled);
    virtual void SetKeyboardInputEnabled(bool bEnabled);
    virtual bool IsMouseInputEnabled();
    virtual bool IsKeyboardInputEnabled();

    // ---- Box painters; the alpha scale multiplies the colour's alpha ----
    virtual void DrawTexturedBox(int x, int y, int nWide, int nTall, Color color,
                                 float flNormalizedAlpha);
    virtual void DrawBox(int x, int y, int nWide, int nTall, Color color, float flNormalizedAlpha,
                         bool bHollow = false);
    virtual void DrawFadedBox(int x, int y, int nWide, int nTall, Color color,
                              float flNormalizedAlpha, int nAlpha0, int nAlpha1, bool bHorizontal,
                              bool bHollow = false);
    virtual void DrawCornerTextureBox(int x, int y, int nWide, int nTall, Color color,
                                      float flNormalizedAlpha, int nCornerWide, int nCornerTall);
    virtual void DrawHollowBox(int x, int y, int nWide, int nTall, Color color,
                               float flNormalizedAlpha);

    // ---- Drag and drop (data lists hold one "DragDrop" tree per dragged panel) ----
    virtual void SetDragEnabled(bool bEnabled);
    virtual bool IsDragEnabled();
    virtual void SetShowDragHelper(bool bEnabled);
    virtual void OnDropMissed(CUtlGrowArray<KeyValues*>& data);
    virtual void SetBlockDragChaining(bool bBlock);
    virtual bool IsBlockingDragChaining();
    virtual int GetDragStartTolerance();
    virtual void SetDragStartTolerance(int nTolerance);
    virtual void SetDropEnabled(bool bEnabled, float flHoverContextTime = 0.0f);
    virtual bool IsDropEnabled();
    virtual bool CreateDropMenu(Menu* pMenu, CUtlGrowArray<KeyValues*>& data);
    virtual void OnDropHoverElapsed(CUtlGrowArray<KeyValues*>& data);
    virtual void OnDropHoverRestart(CUtlGrowArray<KeyValues*>& data);
    virtual DragDropInfo* GetDragDropInfo();
    virtual void GetExtraDragPanels(CUtlGrowArray<Panel*>& panels);
    virtual void FillDragData(KeyValues* pData);
    virtual bool AcceptsDrop(CUtlGrowArray<KeyValues*>& data);
    virtual void PaintDragFeedback();
    virtual void PaintDropFeedback(CUtlGrowArray<KeyValues*>& data,
                                   CUtlGrowArray<Panel*>& draggedPanels);
    virtual void OnDrop(CUtlGrowArray<KeyValues*>& data);
    virtual void OnDragEnteredTarget(CUtlGrowArray<KeyValues*>& data);
    virtual void OnDragLeftTarget(CUtlGrowArray<KeyValues*>& data);
    virtual Panel* GetDropTarget(CUtlGrowArray<KeyValues*>& data);
    virtual Panel* GetDragPanel();
    virtual bool IsBeingDragged();
    virtual CursorCode GetDropCursor(CUtlGrowArray<KeyValues*>& data);
    virtual CursorCode GetNoDropCursor();
    virtual bool IsDragBeyondTolerance(int nPressedX, int nPressedY, int x, int y);

    // Fills the rectangle around the other panel (the cut-out of PaintBackground).
    virtual void FillAroundPanel(Color color, int x, int y, int nWide, int nTall, Panel* pOther);
    virtual int GetPaintBackgroundType();
    // The size of the top-left corner texture; 0, 0 without it.
    virtual void GetCornerTextureSize(int& nWide, int& nTall);
    virtual void SetBackgroundCutoutPanel(Panel* pCutout);

    // ---- Key navigation ----
    virtual Panel* NavigateUp();
    virtual Panel* NavigateDown();
    virtual Panel* NavigateLeft();
    virtual Panel* NavigateRight();
    virtual void NavigateTo();
    virtual void NavigateFrom();
    virtual void NavigateToChild(Panel* pNavigateTo);
    virtual void OnNavigateTo(const char* pszPanelName);
    virtual void OnNavigateFrom(const char* pszPanelName);

    virtual void StartDragging();
    virtual void ContinueDragging();
    virtual void FinishDragging(bool bMouseUp, MouseCode nCode, bool bAborted = false);
    virtual void BeginDragOnPress();
    // Copies the source's data pointers; the source keeps them.
    virtual void GetDragData(CUtlGrowArray<KeyValues*>& data);
    virtual void CreateDragData();

    virtual void OnRequestFocus(PanelHandle hSubFocus, PanelHandle hDefaultPanel);
    virtual void OnScreenSizeChanged(int nOldWide, int nOldTall);

    // ---- Receivers of the UI core's input messages ----
    virtual void ReceiveCursorMoved(int x, int y);
    virtual void ReceiveCursorEntered();
    virtual void ReceiveCursorExited();
    virtual void ReceiveMousePressed(MouseCode nCode);
    virtual void ReceiveMouseDoublePressed(MouseCode nCode);
    virtual void ReceiveMouseTriplePressed(MouseCode nCode);
    virtual void ReceiveMouseReleased(MouseCode nCode);
    virtual void ReceiveMouseWheeled(int nDelta);
    virtual void ReceiveKeyCodePressed(KeyCode nCode);
    virtual void ReceiveKeyCodeTyped(KeyCode nCode);
    virtual void ReceiveKeyTyped(kchar unichar);
    virtual void ReceiveKeyCodeReleased(KeyCode nCode);
    virtual void ReceiveKeyFocusTicked();
    virtual void ReceiveMouseFocusTicked();
    virtual void ReceiveInvalidate();
    virtual void ReceiveMove();

    virtual void GetLayoutMinimumSize(int& nWide, int& nTall);
    virtual void GetLayoutArea(int& x, int& y, int& nWide, int& nTall);

    // ---- IClientPanel ----
    PanelHandle GetPanelHandle() override;
    void FrameUpdate() override;
    void ApplyPendingScheme() override;
    void PaintTree(bool bForceRepaint, bool bAllowForce) override;
    // Marks the panel for painting and its window dirty; every change of what the panel shows
    // goes through here.
    void Repaint() override;
    PanelHandle HitTest(int x, int y, bool bIncludePopups) override;
    void GetInset(int& nLeft, int& nTop, int& nRight, int& nBottom) override;
    void GetClipRect(int& x0, int& y0, int& x1, int& y1) override;
    void OnChildAdded(PanelHandle hChild) override;
    void OnSizeChanged(int nNewWide, int nNewTall) override;
    void ReservedClientHook(int nArgument) override;
    bool QueryInfo(KeyValues* pOutData) override;
    void RequestFocus(int nDirection = 0) override;
    bool RequestFocusPrevious(PanelHandle hExisting = 0) override;
    bool RequestFocusNext(PanelHandle hExisting = 0) override;
    void DispatchPanelMessage(KeyValues* pMessage, PanelHandle hFrom) override;
    PanelHandle GetKeyFocusHandle() override;
    int GetTabPosition() override;
    const char* GetName() override;
    const char* GetClassName() override;
    SchemeHandle GetScheme() override;
    bool IsProportional() override;
    bool IsAutoDelete() override;
    void DeletePanel() override;
    void* GetInterface(int nWhich) override;
    Panel* GetPanel() override;
    const char* GetModuleName() override;
    void OnTickSignal() override;

    // ---- Geometry (all kept by the UI core) ----
    void SetPos(int x, int y);
    void GetPos(int& x, int& y);
    void SetSize(int nWide, int nTall);
    void GetSize(int& nWide, int& nTall);
    void SetBounds(int x, int y, int nWide, int nTall);
    void GetBounds(int& x, int& y, int& nWide, int& nTall);
    int GetWide();
    int GetTall();
    void SetWide(int nWide);
    void SetTall(int nTall);
    void SetMinimumSize(int nWide, int nTall);
    void GetMinimumSize(int& nWide, int& nTall);
    void SetZPos(int z);
    int GetZPos();
    void LocalToScreen(int& x, int& y);
    void ScreenToLocal(int& x, int& y);
    void ParentLocalToScreen(int& x, int& y);
    void MakePopup(bool bShowTaskbarIcon = true, bool bDisabled = false);
    // x, y in screen coordinates.
    bool IsWithinClipRect(int x, int y);
    void SetAlpha(float flAlpha);
    float GetAlpha() const { return m_flAlpha; }

    // ---- Names and children ----
    void SetName(const char* pszName);
    int GetChildCount();
    // The child as a Panel of this module, or null.
    Panel* GetChild(int nIndex);
    // The first child named so (ignoring case); with bRecurse each child's subtree is searched
    // right after the child.
    Panel* FindChildNamed(const char* pszName, bool bRecurse = false);
    Panel* FindSiblingNamed(const char* pszName);
    // Delivers the message to the parent at once and deletes it.
    void ForwardToParent(KeyValues* pMessage);
    // Created on first use, owned by the panel.
    BaseTooltip* GetTooltip();

    // ---- Pinning and auto-resize ----
    void SetPinCorner(int nCorner, int nOffsetX, int nOffsetY);
    void SetAutoResize(int nPinCorner, int nResizeDir, int nPinOffsetX, int nPinOffsetY,
                       int nResizeOffsetX, int nResizeOffsetY);
    int GetPinCorner();
    void GetPinOffset(int& dx, int& dy);
    int GetAutoResize();
    void GetResizeOffset(int& dx, int& dy);
    // A null name clears the pin.
    void PinToSibling(const char* pszSibling, int nMyCorner, int nSiblingCorner);
    void ApplySchemeAndLayoutNow();

    // ---- Build mode ----
    void SetBuildModeEditable(bool bEditable);
    void SetBuildModeDeletable(bool bDeletable);
    bool IsBuildModeEditable();
    bool IsBuildModeDeletable();
    void SetKeyBindingChainToParent(bool bChain);
    bool IsKeyBindingChainToParent();

    // Adds a colour member that the layout key may override (controls add their own).
    void AddOverridableColor(const char* pszKey, Color* pMember);

    // ---- Small accessors ----
    int GetRoundedCorners() const { return m_nRoundedCorners; }
    void SetRoundedCorners(int nMask);
    bool IsTooltipOwned() const { return !m_bTooltipNotOwned; }
    // A tooltip that belongs to somebody else (not freed with the panel); null gives the panel
    // its own again on the next GetTooltip.
    void SetTooltip(BaseTooltip* pTooltip, const char* pszText);
    int GetFlags() const { return m_nFlags; }
    int GetSettingsFlags() const { return m_nSettingsFlags; }
    int GetBuildModeFlags() const { return m_nBuildModeFlags; }
    bool IsDeleted() const { return (m_nFlags & PANEL_DELETED) != 0; }
    // Run by InitAnimationVariables: the defaults of the class chain are in place.
    void ClearDefaultSettingsPending() { SetFlag(PANEL_NEEDS_DEFAULT_SETTINGS_APPLIED, false); }
    int GetActionSignalTargetCount() const { return m_ActionSignalTargets.Count(); }
    CUtlSerialHandle GetBuildGroupHandle() const { return m_hBuildGroup; }

    // m_nFlags bits.
    enum : uint16_t {
        PANEL_DELETED = 0x0001,
        PANEL_REPAINT = 0x0002,
        PANEL_PAINT_BORDER = 0x0004,
        PANEL_PAINT_BACKGROUND = 0x0008,
        PANEL_PAINT = 0x0010,
        PANEL_POST_CHILD_PAINT = 0x0020,
        PANEL_AUTO_DELETE = 0x0040,
        PANEL_NEEDS_LAYOUT = 0x0080,
        PANEL_NEEDS_SCHEME_UPDATE = 0x0100,
        PANEL_NEEDS_DEFAULT_SETTINGS_APPLIED = 0x0200,
        PANEL_KEY_BINDINGS_CHAIN_TO_PARENT = 0x0400,
        PANEL_IN_PERFORM_LAYOUT = 0x0800,
        PANEL_IS_PROPORTIONAL = 0x1000,
        PANEL_TRIPLE_PRESS_ALLOWED = 0x2000,
        PANEL_INIT_FLAGS = 0x07DC,
    };
    // m_nSettingsFlags bits.
    enum : uint8_t {
        SETTINGS_FROZEN = 0x01,
        SETTINGS_USE_SCHEME_COLORS = 0x02,
        SETTINGS_ACTION_SIGNALS_BLOCKED = 0x04,
    };
    // m_nBuildModeFlags bits.
    enum : uint16_t {
        BUILDMODE_EDITABLE = 0x0001,
        BUILDMODE_DELETABLE = 0x0002,
        BUILDMODE_XPOS_RIGHT = 0x0004,
        BUILDMODE_XPOS_CENTER = 0x0008,
        BUILDMODE_YPOS_BOTTOM = 0x0010,
        BUILDMODE_YPOS_CENTER = 0x0020,
        BUILDMODE_WIDE_FILL = 0x0040,
        BUILDMODE_TALL_FILL = 0x0080,
        BUILDMODE_PROPORTIONAL_TO_PARENT = 0x0100,
        BUILDMODE_PERCENT = 0x0200,
        BUILDMODE_LAYOUT_BITS = 0x03FC,
    };

  protected:
    // Sets or clears flag bits; the one funnel of m_nFlags.
    void SetFlag(uint16_t nFlag, bool bOn);
    // A class whose OnFrameUpdate has work only in some states says here whether it has some
    // now, and calls MarkFrameBusy() as soon as it may have again; the frame walk passes the
    // panel over meanwhile. Asked only of the class that overrides OnFrameUpdate last (see
    // ClassMessageMap::m_bAsksFrameWork), so a class below it that adds work of its own still
    // gets every frame update.
    virtual bool HasOwnFrameWork() { return true; }
    // The UI core's frame walk passes an idle panel over. A panel turns idle in its own frame
    // update, once that update and the scheme step have nothing to do and its class adds nothing
    // to either; whatever gives them work turns it busy again at once.
    void MarkFrameBusy();
    bool HasFlag(uint16_t nFlag) const { return (m_nFlags & nFlag) != 0; }
    // A paint switch that changed repaints the panel.
    void SetPaintFlag(uint16_t nFlag, bool bState);
    // Sets the background colour without asking for a repaint: the caller marks what it shows.
    void SetBgColorQuietly(Color color) { m_clrBg = color; }

  private:
    void Init(int x, int y, int nWide, int nTall);
    void ApplySiblingPin();
    void RunPerformLayout();
    void SetInheritedContextTree(int nContext);
    Panel* ResolveNavTarget(int nDirection);
    // Steps of reading and writing the resource settings.
    void ApplyNavigationNames(KeyValues* pBlock);
    void ApplyPinning(KeyValues* pBlock, int x, int y, int nWide, int nTall);
    void ApplyStateSettings(KeyValues* pBlock);
    void ApplyOverrideColors(KeyValues* pBlock);
    void WritePinning(KeyValues* pBlock);
    void WriteStateSettings(KeyValues* pBlock);
    void SetOverrideColorsAgain(ITeskScheme* pScheme);
    static void RegisterPanelMaps();
    bool HasFrameWork();

    DragDropInfo* m_pDragDrop;
    Color m_clrDragFrame;
    Color m_clrDropFrame;
    // What every panel's frame update reads (the flags also its scheme step), kept together.
    BaseTooltip* m_pTooltip = nullptr;
    bool m_bTooltipNotOwned = false;
    // As last told to the UI core; false always means busy there (the UI core may turn a panel
    // busy on its own, never idle).
    bool m_bFrameIdle = false;
    uint16_t m_nFlags = 0;
    SafePanelHandle m_hBackgroundCutout;
    int m_nLastDoublePressTime = 0;
    HFont m_hDragCountFont = 0;
    int m_nKeyBindingsContext = -1;
    PanelHandle m_hPanel = 0;
    CUtlHeapString m_Name;
    ITeskBorder* m_pBorder = nullptr;
    CUtlGrowArray<SafePanelHandle> m_ActionSignalTargets;
    CUtlGrowArray<OverrideColorEntry> m_OverrideColors;
    Color m_clrFg;
    Color m_clrBg;
    CUtlSerialHandle m_hBuildGroup = kInvalidSerialHandle;
    int16_t m_nPinDeltaX = 0;
    int16_t m_nPinDeltaY = 0;
    int16_t m_nResizeDeltaX = 0;
    int16_t m_nResizeDeltaY = 0;
    CursorCode m_nCursor = CURSOR_ARROW;
    uint16_t m_nBuildModeFlags = 0;
    uint8_t m_nPinCornerAndResize = 4; // low 4 bits pinned corner, high 4 bits resize direction
    uint8_t m_nTabPosition = 0;
    SchemeHandle m_hScheme = 0;
    uint8_t m_nSettingsFlags = SETTINGS_USE_SCHEME_COLORS;
    char* m_pszPinToSibling = nullptr; // owned
    uint8_t m_nPinToSiblingCorner = 0;
    uint8_t m_nPinCornerToSibling = 0;
    SafePanelHandle m_hPinnedSibling;
    SafePanelHandle m_hDoubleClickReceiver;
    CUtlName m_BorderName;
    CUtlHeapString m_NavUpName;
    SafePanelHandle m_hNavUp;
    CUtlHeapString m_NavDownName;
    SafePanelHandle m_hNavDown;
    CUtlHeapString m_NavLeftName;
    SafePanelHandle m_hNavLeft;
    CUtlHeapString m_NavRightName;
    SafePanelHandle m_hNavRight;

  protected:
    // Animation variables ("alpha", "PaintBackgroundType", "Texture1".."Texture4").
    float m_flAlpha = 255.0f;
    int m_nPaintBackgroundType = 0;              // 0 flat, 1 textured, 2 rounded box, 3 faded box
    textureid m_nBgTextureId1 = INVALID_TEXTURE; // top-left
    textureid m_nBgTextureId2 = INVALID_TEXTURE; // top-right
    textureid m_nBgTextureId3 = INVALID_TEXTURE; // bottom-right
    textureid m_nBgTextureId4 = INVALID_TEXTURE; // bottom-left
    uint8_t m_nRoundedCorners = 15; // 1 top-left, 2 top-right, 4 bottom-left, 8 bottom-right
};

// The field description of a class: rows of editable members, ended by a row with a null name,
// chained to the base class's table.
struct PanelFieldDescription
{
    const char* m_pszName;
    const char* m_pszDefault;
    int m_nType;                        // 5 text, 8 colour, 2 integer
    void* (*m_pfnField)(Panel* pPanel); // the member described
    int m_nFieldBytes;
    uint8_t m_nBitMask; // for a bit field, else 0
};

struct PanelFieldTable
{
    const PanelFieldDescription* m_pRows;
    const PanelFieldTable* m_pBase;
};

} // namespace tesk
