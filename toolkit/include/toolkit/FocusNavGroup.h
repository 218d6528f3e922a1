// The Tab order of an editable panel: moves the keyboard focus through the container's children by
// tab position, hands the focus on to the parent container at either end (or wraps), finds
// controls by hot key and tracks the default button (the one Enter presses) and the current
// default button (the one drawn as default now). Every tesk::EditablePanel holds one; the group
// keeps only weak handles. UI thread only; the count of nested next-focus requests is
// process-wide.
#pragma once

#include "tesk/tesktypes.h"
#include "toolkit/SafePanelHandle.h"

namespace tesk {

class EditablePanel;
class Panel;

class FocusNavGroup
{
  public:
    // Nested next-focus requests stop going to the parent container at this depth, so two
    // containers that hand the focus back and forth end.
    static constexpr int kMaxNestedRequests = 15;

    explicit FocusNavGroup(EditablePanel* pMainPanel);
    virtual ~FocusNavGroup() = default;
    FocusNavGroup(const FocusNavGroup&) = delete;
    FocusNavGroup& operator=(const FocusNavGroup&) = delete;

    // The first child (in child order) at tab position 1, or null.
    virtual Panel* GetDefaultPanel();
    // Null clears it; a new default button also becomes the current one.
    virtual void SetDefaultButton(Panel* pPanel);
    virtual PanelHandle GetDefaultButton();
    virtual PanelHandle GetCurrentDefaultButton();
    // The first child's hot-key panel that is visible and enabled, or null.
    virtual Panel* FindPanelByHotkey(kchar hotkey);
    // Moves the focus to the child before the given one (none: to the last child). True when the
    // focus moved, here or in a parent container.
    virtual bool RequestFocusPrev(PanelHandle hPanel = 0);
    // Moves the focus to the child after the given one (none: to the first child). True when the
    // focus moved, here or in a parent container.
    virtual bool RequestFocusNext(PanelHandle hPanel = 0);
    // The child that last received the focus through this group. One that is no longer fully
    // visible first moves the focus on once.
    virtual Panel* GetCurrentFocus();
    // Records the focus; without a default given, the focus itself when it can be a default
    // button, else the default button, becomes the current default button. Returns that one.
    virtual PanelHandle SetCurrentFocus(PanelHandle hFocus, PanelHandle hDefaultPanel);
    // When set, the focus never leaves the container at its ends.
    virtual void SetFocusTopLevel(bool bState);
    // With bSendMessages the old and the new button are told ("SetAsCurrentDefaultButton").
    virtual void SetCurrentDefaultButton(PanelHandle hPanel, bool bSendMessages = true);

    // How many next-focus requests are running now, nested in each other.
    static int GetNestedRequestCount();

  private:
    // True when the panel answers "CanBeDefaultButton" with 1.
    bool CanButtonBeDefault(PanelHandle hPanel);
    // The visible, enabled child to take after or before the tab position, or null.
    Panel* FindChildAfter(int nTabPosition);
    Panel* FindChildBefore(int nTabPosition);
    // Gives the found child the focus and settles the current default button.
    void TakeFocus(Panel* pChild, int nDirection);

    SafePanelHandle m_hDefaultButton;
    SafePanelHandle m_hCurrentDefaultButton;
    SafePanelHandle m_hCurrentFocus;
    EditablePanel* m_pMainPanel;
    bool m_bTopLevelFocus = false;
};

} // namespace tesk
