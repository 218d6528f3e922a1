// The UI core's panel store ("TESK_Panel009"): per handle the tree, geometry, visibility, z order,
// popup state, insets, input switches and sibling pins, read back exactly as set, plus forwarders
// to the bound client panel. Stale or 0 handles read as defaults (0, false, null) and writes to
// them are ignored. UI thread only.
#pragma once

#include "tesk/tesktypes.h"

class KeyValues;

namespace tesk {
class IClientPanel;
class Panel;
} // namespace tesk

constexpr const char* TESK_PANEL_INTERFACE_VERSION = "TESK_Panel009";

// Corners of a sibling pin.
enum PinCorner : int {
    PIN_TOPLEFT = 0,
    PIN_TOPRIGHT = 1,
    PIN_BOTTOMLEFT = 2,
    PIN_BOTTOMRIGHT = 3,
};

class ITeskPanel
{
  public:
    // Geometry. Positions are relative to the parent; a popup's position is in screen
    // coordinates. SetSize clamps to the minimum size and calls the client's OnSizeChanged when
    // the size really changes.
    virtual void SetPos(PanelHandle hPanel, int x, int y) = 0;
    virtual void GetPos(PanelHandle hPanel, int& x, int& y) = 0;
    virtual void SetSize(PanelHandle hPanel, int nWide, int nTall) = 0;
    virtual void GetSize(PanelHandle hPanel, int& nWide, int& nTall) = 0;
    virtual void SetMinimumSize(PanelHandle hPanel, int nWide, int nTall) = 0;
    virtual void GetMinimumSize(PanelHandle hPanel, int& nWide, int& nTall) = 0;
    // Siblings are painted in rising z, then in the order they joined the parent.
    virtual void SetZPos(PanelHandle hPanel, int z) = 0;
    virtual int GetZPos(PanelHandle hPanel) = 0;
    // Top-left corner in screen coordinates (a sibling pin included).
    virtual void GetAbsPos(PanelHandle hPanel, int& x, int& y) = 0;
    // The panel's screen rectangle cut by every ancestor up to the first popup (popups are not
    // clipped by their parent); x1, y1 exclusive. Empty rectangles have x1 <= x0 or y1 <= y0.
    virtual void GetClipRect(PanelHandle hPanel, int& x0, int& y0, int& x1, int& y1) = 0;
    virtual void SetInset(PanelHandle hPanel, int nLeft, int nTop, int nRight, int nBottom) = 0;
    virtual void GetInset(PanelHandle hPanel, int& nLeft, int& nTop, int& nRight, int& nBottom) = 0;

    // Visibility and input switches. IsFullyVisible: the panel and every ancestor are visible.
    virtual void SetVisible(PanelHandle hPanel, bool bVisible) = 0;
    virtual bool IsVisible(PanelHandle hPanel) = 0;
    virtual bool IsFullyVisible(PanelHandle hPanel) = 0;
    virtual void SetEnabled(PanelHandle hPanel, bool bEnabled) = 0;
    virtual bool IsEnabled(PanelHandle hPanel) = 0;
    virtual void SetMouseInputEnabled(PanelHandle hPanel, bool bEnabled) = 0;
    virtual void SetKeyboardInputEnabled(PanelHandle hPanel, bool bEnabled) = 0;
    virtual bool IsMouseInputEnabled(PanelHandle hPanel) = 0;
    virtual bool IsKeyboardInputEnabled(PanelHandle hPanel) = 0;

    // The tree. SetParent (0 detaches) appends the panel to the new parent's children and calls
    // the new parent's OnChildAdded. A panel cannot become its own ancestor.
    virtual void SetParent(PanelHandle hPanel, PanelHandle hNewParent) = 0;
    virtual PanelHandle GetParent(PanelHandle hPanel) = 0;
    // Children in paint order (z, then insertion order).
    virtual int GetChildCount(PanelHandle hPanel) = 0;
    virtual PanelHandle GetChild(PanelHandle hPanel, int nIndex) = 0;
    // The children in paint order and their count; the array stays valid until the panel's
    // children change (copy it before calling code that may change them).
    virtual const PanelHandle* GetChildList(PanelHandle hPanel, int* pnCount) = 0;
    // The same for the children whose own visible flag is set: a parent of thousands of hidden
    // children gives the few shown ones without a look at the others. Valid until a child is
    // shown, hidden, added, removed or moved.
    virtual const PanelHandle* GetVisibleChildList(PanelHandle hPanel, int* pnCount) = 0;
    // True when hAncestor is hPanel itself or one of its ancestors.
    virtual bool HasParent(PanelHandle hPanel, PanelHandle hAncestor) = 0;
    // Puts the panel last (painted on top) or first among siblings of its z.
    virtual void MoveToFront(PanelHandle hPanel) = 0;
    virtual void MoveToBack(PanelHandle hPanel) = 0;

    // Popups (made by ITeskSurface::CreatePopupWindow) and sibling pins. A pinned panel stands at
    // the sibling's corner plus its own position minus its own corner.
    virtual bool IsPopup(PanelHandle hPanel) = 0;
    virtual void SetTopmostPopup(PanelHandle hPanel, bool bTopmost) = 0;
    virtual bool IsTopmostPopup(PanelHandle hPanel) = 0;
    virtual void SetSiblingPin(PanelHandle hPanel, PanelHandle hSibling, int nMyCorner,
                               int nSiblingCorner) = 0;

    // Opaque values kept for the toolkit.
    virtual void SetInheritedContext(PanelHandle hPanel, int nValue) = 0;
    virtual int GetInheritedContext(PanelHandle hPanel) = 0;
    virtual void SetPanelState(PanelHandle hPanel, int nState) = 0;
    virtual int GetPanelState(PanelHandle hPanel) = 0;

    // The client face. GetPanelObject gives the client's Panel when its module name equals
    // pszModuleName ignoring case, else null.
    virtual void BindClientPanel(PanelHandle hPanel, tesk::IClientPanel* pClient) = 0;
    virtual tesk::IClientPanel* GetClientPanel(PanelHandle hPanel) = 0;
    virtual tesk::Panel* GetPanelObject(PanelHandle hPanel, const char* pszModuleName) = 0;
    // The client tells whether its FrameUpdate and ApplyPendingScheme do nothing now (bIdle) and
    // tells again when that changes: the frame walk passes idle panels over. A new panel, a panel
    // bound to another client and one shown or hidden are not idle, so a client that never tells
    // gets every call.
    virtual void SetFrameUpdateIdle(PanelHandle hPanel, bool bIdle) = 0;

    // Forwarders to the bound client (no client: nothing, 0, false or null).
    // SendMessage delivers at once; the caller keeps the message.
    virtual void SendMessage(PanelHandle hPanel, KeyValues* pMessage, PanelHandle hFrom) = 0;
    virtual bool RequestInfo(PanelHandle hPanel, KeyValues* pOutData) = 0;
    virtual bool RequestFocusPrevious(PanelHandle hPanel, PanelHandle hExisting) = 0;
    virtual bool RequestFocusNext(PanelHandle hPanel, PanelHandle hExisting) = 0;
    virtual PanelHandle GetCurrentKeyFocus(PanelHandle hPanel) = 0;
    virtual int GetTabPosition(PanelHandle hPanel) = 0;
    virtual const char* GetName(PanelHandle hPanel) = 0;
    virtual const char* GetClassName(PanelHandle hPanel) = 0;
    virtual SchemeHandle GetScheme(PanelHandle hPanel) = 0;
    virtual bool IsProportional(PanelHandle hPanel) = 0;
    virtual bool IsAutoDeleteSet(PanelHandle hPanel) = 0;
    // The client's DeletePanel. The panel always ends up detached from its parent, client or
    // not, so a parent's loop over its children always ends.
    virtual void DeletePanel(PanelHandle hPanel) = 0;
    virtual void PaintChildTree(PanelHandle hPanel, bool bForceRepaint, bool bAllowForce) = 0;
    virtual PanelHandle HitTestSubtree(PanelHandle hPanel, int x, int y, bool bIncludePopups) = 0;

  protected:
    ~ITeskPanel() = default;
};
