// The panel store behind ITeskPanel: a slot table of panels addressed by handles that carry a
// generation, so a handle of a released panel never reaches the slot's next tenant. Handles are
// generation << 20 | slot (slot 0 unused, so 0 is never a handle); freed slots are reused
// oldest first. The store owns the tree and every per-panel value; clients are borrowed.
#pragma once

#include "tesk/iclientpanel.h"
#include "tesk/iteskpanel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesk2 {

class CPanelStore final : public ITeskPanel
{
  public:
    CPanelStore();

    PanelHandle Allocate();
    // Detaches the panel from its parent and its children from it, and frees the slot. Returns
    // false for a stale handle. Purging other references is the caller's (CTeskCore) work.
    bool Release(PanelHandle hPanel);
    bool IsValid(PanelHandle hPanel) const { return Find(hPanel) != nullptr; }
    int GetLiveCount() const { return m_nLive; }
    // Live panels that are not idle (SetFrameUpdateIdle).
    int GetBusyCount() const;
    // Turns every live panel busy, for a change that a panel's frame update may watch without
    // being told (the key focus, the modal panel, the tree); each turns idle again in its own.
    void SetAllFrameBusy();
    // Every live panel, in slot order.
    void GetAllPanels(std::vector<PanelHandle>& out) const;
    // A panel and the client bound to it when the walk order was taken.
    struct WalkEntry
    {
        PanelHandle m_hPanel;
        tesk::IClientPanel* m_pClient;
    };
    // Every live panel in pre-order over each tree (roots in slot order, children in paint
    // order), so a parent comes before its children. Reuses out's storage. The frame walk goes
    // through this order, and the store marks in it the panels that are not idle.
    void GetTreeOrder(std::vector<WalkEntry>& out);
    // The first position at or after nFrom, in the order GetTreeOrder gave last, of a panel that
    // is not idle (SetFrameUpdateIdle); that order's size when there is none. Positions of panels
    // released since are never given; panels allocated since are not in the order.
    size_t NextBusyEntry(size_t nFrom) const;
    // Changes whenever that order or a binding can have changed: a panel allocated, released,
    // moved to another parent or among its siblings, or bound to another client. While it
    // stays, an order taken earlier still holds and its client pointers are live.
    uint64_t GetTreeVersion() const { return m_nTreeVersion; }
    // Changes with the tree and whenever a panel's place, size, insets, visibility, popup flag or
    // input switches change: while it stays, a hit test answers as before and the popups' OS
    // windows stand where they should.
    uint64_t GetShapeVersion() const { return m_nShapeVersion + m_nTreeVersion; }
    // The object pointers the client gave at binding (Panel object and client face), for
    // purging pointer values that refer to a released panel.
    void GetClientPointers(PanelHandle hPanel, void*& pObject, void*& pClient) const;
    // Set by the surface's CreatePopupWindow.
    void SetPopup(PanelHandle hPanel, bool bPopup);
    // The first popup at or above the panel (the panel itself included), 0 when none.
    PanelHandle GetPopupRoot(PanelHandle hPanel);
    // The topmost ancestor (the panel itself without a parent).
    PanelHandle GetRoot(PanelHandle hPanel);
    // The screen rectangle where the panel shows (its clip rectangle) and the root that paints
    // it: the first popup at or above it, else the top of its tree. False when nothing of it
    // shows: it or an ancestor up to that root is hidden, or the rectangle is empty.
    bool GetShownArea(PanelHandle hPanel, PanelHandle& hRoot, int& x, int& y, int& nWide,
                      int& nTall);

    // ITeskPanel
    void SetPos(PanelHandle hPanel, int x, int y) override;
    void GetPos(PanelHandle hPanel, int& x, int& y) override;
    void SetSize(PanelHandle hPanel, int nWide, int nTall) override;
    void GetSize(PanelHandle hPanel, int& nWide, int& nTall) override;
    void SetMinimumSize(PanelHandle hPanel, int nWide, int nTall) override;
    void GetMinimumSize(PanelHandle hPanel, int& nWide, int& nTall) override;
    void SetZPos(PanelHandle hPanel, int z) override;
    int GetZPos(PanelHandle hPanel) override;
    void GetAbsPos(PanelHandle hPanel, int& x, int& y) override;
    void GetClipRect(PanelHandle hPanel, int& x0, int& y0, int& x1, int& y1) override;
    void SetInset(PanelHandle hPanel, int nLeft, int nTop, int nRight, int nBottom) override;
    void GetInset(PanelHandle hPanel, int& nLeft, int& nTop, int& nRight, int& nBottom) override;
    void SetVisible(PanelHandle hPanel, bool bVisible) override;
    bool IsVisible(PanelHandle hPanel) override;
    bool IsFullyVisible(PanelHandle hPanel) override;
    void SetEnabled(PanelHandle hPanel, bool bEnabled) override;
    bool IsEnabled(PanelHandle hPanel) override;
    void SetMouseInputEnabled(PanelHandle hPanel, bool bEnabled) override;
    void SetKeyboardInputEnabled(PanelHandle hPanel, bool bEnabled) override;
    bool IsMouseInputEnabled(PanelHandle hPanel) override;
    bool IsKeyboardInputEnabled(PanelHandle hPanel) override;
    void SetParent(PanelHandle hPanel, PanelHandle hNewParent) override;
    PanelHandle GetParent(PanelHandle hPanel) override;
    int GetChildCount(PanelHandle hPanel) override;
    PanelHandle GetChild(PanelHandle hPanel, int nIndex) override;
    const PanelHandle* GetChildList(PanelHandle hPanel, int* pnCount) override;
    const PanelHandle* GetVisibleChildList(PanelHandle hPanel, int* pnCount) override;
    bool HasParent(PanelHandle hPanel, PanelHandle hAncestor) override;
    void MoveToFront(PanelHandle hPanel) override;
    void MoveToBack(PanelHandle hPanel) override;
    bool IsPopup(PanelHandle hPanel) override;
    void SetTopmostPopup(PanelHandle hPanel, bool bTopmost) override;
    bool IsTopmostPopup(PanelHandle hPanel) override;
    void SetSiblingPin(PanelHandle hPanel, PanelHandle hSibling, int nMyCorner,
                       int nSiblingCorner) override;
    void SetInheritedContext(PanelHandle hPanel, int nValue) override;
    int GetInheritedContext(PanelHandle hPanel) override;
    void SetPanelState(PanelHandle hPanel, int nState) override;
    int GetPanelState(PanelHandle hPanel) override;
    void BindClientPanel(PanelHandle hPanel, tesk::IClientPanel* pClient) override;
    tesk::IClientPanel* GetClientPanel(PanelHandle hPanel) override;
    tesk::Panel* GetPanelObject(PanelHandle hPanel, const char* pszModuleName) override;
    void SetFrameUpdateIdle(PanelHandle hPanel, bool bIdle) override;
    void SendMessage(PanelHandle hPanel, KeyValues* pMessage, PanelHandle hFrom) override;
    bool RequestInfo(PanelHandle hPanel, KeyValues* pOutData) override;
    bool RequestFocusPrevious(PanelHandle hPanel, PanelHandle hExisting) override;
    bool RequestFocusNext(PanelHandle hPanel, PanelHandle hExisting) override;
    PanelHandle GetCurrentKeyFocus(PanelHandle hPanel) override;
    int GetTabPosition(PanelHandle hPanel) override;
    const char* GetName(PanelHandle hPanel) override;
    const char* GetClassName(PanelHandle hPanel) override;
    SchemeHandle GetScheme(PanelHandle hPanel) override;
    bool IsProportional(PanelHandle hPanel) override;
    bool IsAutoDeleteSet(PanelHandle hPanel) override;
    void DeletePanel(PanelHandle hPanel) override;
    void PaintChildTree(PanelHandle hPanel, bool bForceRepaint, bool bAllowForce) override;
    PanelHandle HitTestSubtree(PanelHandle hPanel, int x, int y, bool bIncludePopups) override;

  private:
    // A panel's children in paint order. A panel's destructor deletes its children first to
    // last, a tree's node removal last to first: both ends are taken off in constant time (the
    // front by moving the start; the space is reclaimed once it is half the storage).
    class ChildList
    {
      public:
        PanelHandle* begin() { return m_Handles.data() + m_nFirst; }
        PanelHandle* end() { return m_Handles.data() + m_Handles.size(); }
        const PanelHandle* begin() const { return m_Handles.data() + m_nFirst; }
        const PanelHandle* end() const { return m_Handles.data() + m_Handles.size(); }
        size_t size() const { return m_Handles.size() - m_nFirst; }
        bool empty() const { return size() == 0; }
        PanelHandle operator[](size_t i) const { return m_Handles[m_nFirst + i]; }
        void Insert(size_t nIndex, PanelHandle hChild);
        // False when the child is not in the list.
        bool Remove(PanelHandle hChild);

      private:
        std::vector<PanelHandle> m_Handles;
        size_t m_nFirst = 0;
    };

    // What hit tests and paints ask of many panels in a row (whether a handle is live, visible,
    // a popup) is kept in a dense array beside the slots, so passing over thousands of hidden
    // rows reads a few cache lines.
    struct SlotHead
    {
        uint32_t m_nGeneration = 0;
        bool m_bAlive = false;
        bool m_bVisible = true;
        bool m_bPopup = false;
        bool m_bFrameIdle = false; // the client's FrameUpdate and ApplyPendingScheme do nothing
    };

    // The rest of a panel; what layouts and the frame walk's order read comes first, within one
    // cache line of a line-aligned slot.
    struct alignas(64) Slot
    {
        PanelHandle m_hParent = INVALID_PANEL;
        bool m_bEnabled = true, m_bMouseInput = true, m_bKeyboardInput = true, m_bTopmost = false;
        tesk::IClientPanel* m_pClient = nullptr;
        int x = 0, y = 0, m_nWide = 0, m_nTall = 0, z = 0;
        ChildList m_Children;      // paint order
        void* m_pObject = nullptr; // the client's GetPanel at binding
        int64_t m_nOrder = 0;      // place among siblings of equal z
        int m_nMinWide = 0, m_nMinTall = 0;
        int m_Insets[4] = {0, 0, 0, 0};
        PanelHandle m_hPinSibling = INVALID_PANEL; // always a live panel, or none
        std::vector<PanelHandle> m_PinnedBy;       // the panels pinned to this one
        int m_nPinMyCorner = 0, m_nPinSiblingCorner = 0;
        int m_nInheritedContext = 0, m_nPanelState = 0;
        int m_nWalkPos = -1; // position in the order GetTreeOrder gave last, -1 none
        // The children whose visible flag is set, in paint order; made again on the first ask
        // after a child was shown, hidden, added, removed or moved.
        std::vector<PanelHandle> m_VisibleChildren;
        bool m_bVisibleChildrenStale = true;
    };

    // Marks the area where the panel shows dirty (a change that can alter its pixels).
    void Changed(PanelHandle hPanel);
    // Changed for the panel and every panel pinned to it, at any depth: called before and after
    // a move or a resize, so both the old and the new area are painted again.
    void Moved(PanelHandle hPanel, int nDepth = 0);
    Slot* Find(PanelHandle hPanel);
    const Slot* Find(PanelHandle hPanel) const;
    SlotHead* FindHead(PanelHandle hPanel);
    SlotHead& HeadOf(const Slot& slot)
    {
        return m_Heads[static_cast<size_t>(&slot - m_Slots.data())];
    }
    tesk::IClientPanel* Client(PanelHandle hPanel);
    void Detach(PanelHandle hPanel, Slot& slot);
    // Moves (or, when it is not among them yet, inserts) the child to its place in the parent's
    // paint order.
    void PlaceChild(Slot& parent, PanelHandle hChild, bool bListed);
    // Pins the panel to the live sibling, or unpins it for none; keeps the reverse lists.
    void SetPinTarget(PanelHandle hPanel, Slot& slot, PanelHandle hSibling);
    // Position in the parent's coordinates (or the screen's, for a popup or a root), the sibling
    // pin applied; nDepth bounds pin chains.
    void GetEffectivePos(const Slot& slot, int& x, int& y, int nDepth);
    void SetBusy(size_t nPos, bool bBusy);
    // The first word at or after nFrom that has a busy bit; the word count when none.
    size_t NextBusyWord(size_t nFrom) const;

    std::vector<Slot> m_Slots;     // slot 0 unused
    std::vector<SlotHead> m_Heads; // one per slot
    std::vector<uint32_t> m_FreeSlots;
    size_t m_nFreeHead = 0; // m_FreeSlots is a queue: reuse the oldest free slot

    // GetTreeOrder's scratch stack, kept between calls.
    std::vector<PanelHandle> m_TreeStack;
    // A bit per position of the last order: the panel there is not idle; and a bit per word of
    // those: the word is not 0. A frame over thousands of idle panels reads a few words.
    std::vector<uint64_t> m_BusyWords;
    std::vector<uint64_t> m_BusySummary;
    size_t m_nOrderSize = 0;
    int m_nLive = 0;
    uint64_t m_nTreeVersion = 1;
    uint64_t m_nShapeVersion = 0;
    int64_t m_nNextFrontOrder = 1;
    int64_t m_nNextBackOrder = -1;
};

} // namespace tesk2
