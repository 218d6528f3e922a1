// The face through which the UI core calls a panel of the toolkit back: per-frame updates,
// painting, hit testing, focus requests and message delivery. The toolkit's Panel implements it
// as a virtual base and binds it with ITeskPanel::BindClientPanel; the UI core never owns it.
#pragma once

#include "tesk/tesktypes.h"

class KeyValues;

namespace tesk {

class Panel;

class IClientPanel
{
  public:
    virtual PanelHandle GetPanelHandle() = 0;

    // Every panel, every frame, visible or not; a panel whose client said that both calls do
    // nothing now (ITeskPanel::SetFrameUpdateIdle) is passed over until that changes.
    virtual void FrameUpdate() = 0;
    // Before painting; also run at once by ITeskSurface::ApplySchemeAndLayoutTree.
    virtual void ApplyPendingScheme() = 0;
    // Paints the panel and its children (the UI core starts it at the embedded panel and at each
    // popup).
    virtual void PaintTree(bool bForceRepaint, bool bAllowForce) = 0;
    virtual void Repaint() = 0;
    // The panel under the screen point within this subtree, 0 none.
    virtual PanelHandle HitTest(int x, int y, bool bIncludePopups) = 0;

    // The client's own views of store values; they call back into the store, so the store never
    // calls them.
    virtual void GetInset(int& nLeft, int& nTop, int& nRight, int& nBottom) = 0;
    virtual void GetClipRect(int& x0, int& y0, int& x1, int& y1) = 0;

    // The store calls these synchronously: after ITeskPanel::SetParent gave this panel a child,
    // and when ITeskPanel::SetSize really changed the size.
    virtual void OnChildAdded(PanelHandle hChild) = 0;
    virtual void OnSizeChanged(int nNewWide, int nNewTall) = 0;
    virtual void ReservedClientHook(int nArgument) = 0;

    // Answers a query in place; false when nobody on the way answered.
    virtual bool QueryInfo(KeyValues* pOutData) = 0;
    virtual void RequestFocus(int nDirection) = 0;
    virtual bool RequestFocusPrevious(PanelHandle hExisting) = 0;
    virtual bool RequestFocusNext(PanelHandle hExisting) = 0;
    // Delivers a message; the caller keeps ownership of the tree.
    virtual void DispatchPanelMessage(KeyValues* pMessage, PanelHandle hFrom) = 0;
    // The child that holds the keyboard focus within this panel, 0 none.
    virtual PanelHandle GetKeyFocusHandle() = 0;
    virtual int GetTabPosition() = 0;

    virtual const char* GetName() = 0;
    virtual const char* GetClassName() = 0;
    virtual SchemeHandle GetScheme() = 0;
    virtual bool IsProportional() = 0;
    virtual bool IsAutoDelete() = 0;
    // Deletes the panel object; its destructor releases the handle.
    virtual void DeletePanel() = 0;

    virtual void* GetInterface(int nWhich) = 0;
    virtual Panel* GetPanel() = 0;
    // The name of the toolkit module the panel belongs to (compared ignoring case).
    virtual const char* GetModuleName() = 0;

    virtual void OnTickSignal() = 0;

  protected:
    ~IClientPanel() = default;
};

} // namespace tesk
