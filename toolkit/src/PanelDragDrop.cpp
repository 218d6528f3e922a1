// Panel drag and drop: the panel's drag-and-drop record and the hooks drag sources and drop
// targets override. In this build no drag ever starts: StartDragging and BeginDragOnPress do
// nothing, so the feedback and drop hooks are never reached.
#include "corelib/keyvalues.h"
#include "toolkit/Panel.h"

#include <cstdlib>

namespace tesk {

DragDropInfo::~DragDropInfo()
{
    ClearDragData();
}

// The record owns its messages, so each tree is freed before the list lets go of the pointers. The
// drag panels are only forgotten, never deleted here.
void DragDropInfo::ClearDragData()
{
    for (int i = 0; i < m_DragData.Count(); ++i)
        m_DragData[i]->DeleteTree();
    m_DragData.RemoveAll();
    m_DragPanels.RemoveAll();
}

void Panel::SetDragEnabled(bool bEnabled)
{
    // Switching dragging off in mid-drag ends that drag first, which also frees its data.
    if (!bEnabled && m_pDragDrop->m_bDragging)
        FinishDragging(false, -1, false);
    m_pDragDrop->m_bDragEnabled = bEnabled;
}

bool Panel::IsDragEnabled()
{
    return m_pDragDrop->m_bDragEnabled;
}

void Panel::SetShowDragHelper(bool bEnabled)
{
    m_pDragDrop->m_bShowDragHelper = bEnabled;
}

void Panel::SetBlockDragChaining(bool bBlock)
{
    m_pDragDrop->m_bPreventChaining = bBlock;
}

bool Panel::IsBlockingDragChaining()
{
    return m_pDragDrop->m_bPreventChaining;
}

int Panel::GetDragStartTolerance()
{
    return m_pDragDrop->m_nDragStartTolerance;
}

void Panel::SetDragStartTolerance(int nTolerance)
{
    m_pDragDrop->m_nDragStartTolerance = nTolerance;
}

void Panel::SetDropEnabled(bool bEnabled, float flHoverContextTime)
{
    // Both values are stored on each call, so switching drops off replaces the hover time too.
    m_pDragDrop->m_bDropEnabled = bEnabled;
    m_pDragDrop->m_flHoverContextTime = flHoverContextTime;
}

bool Panel::IsDropEnabled()
{
    return m_pDragDrop->m_bDropEnabled;
}

DragDropInfo* Panel::GetDragDropInfo()
{
    return m_pDragDrop;
}

void Panel::OnDropMissed(CUtlGrowArray<KeyValues*>&) {}

bool Panel::CreateDropMenu(Menu*, CUtlGrowArray<KeyValues*>&)
{
    return false;
}

void Panel::OnDropHoverElapsed(CUtlGrowArray<KeyValues*>&) {}
void Panel::OnDropHoverRestart(CUtlGrowArray<KeyValues*>&) {}
void Panel::GetExtraDragPanels(CUtlGrowArray<Panel*>&) {}
void Panel::FillDragData(KeyValues*) {}

bool Panel::AcceptsDrop(CUtlGrowArray<KeyValues*>&)
{
    return false;
}

void Panel::PaintDragFeedback() {}
void Panel::PaintDropFeedback(CUtlGrowArray<KeyValues*>&, CUtlGrowArray<Panel*>&) {}
void Panel::OnDrop(CUtlGrowArray<KeyValues*>&) {}
void Panel::OnDragEnteredTarget(CUtlGrowArray<KeyValues*>&) {}
void Panel::OnDragLeftTarget(CUtlGrowArray<KeyValues*>&) {}

Panel* Panel::GetDropTarget(CUtlGrowArray<KeyValues*>& data)
{
    // The nearest panel going up from this one wins if it both has drops enabled and accepts the
    // data. The default AcceptsDrop refuses, so a target must override it; past the root the
    // answer is null.
    if (IsDropEnabled() && AcceptsDrop(data))
        return this;
    Panel* pParent = GetParent();
    return pParent ? pParent->GetDropTarget(data) : nullptr;
}

Panel* Panel::GetDragPanel()
{
    // Blocking is tested before enabling, so a blocking panel yields null even when its own
    // dragging is enabled, and it stops the climb for its children.
    if (IsBlockingDragChaining())
        return nullptr;
    if (IsDragEnabled())
        return this;
    Panel* pParent = GetParent();
    return pParent ? pParent->GetDragPanel() : nullptr;
}

bool Panel::IsBeingDragged()
{
    // The panel's own drag counts even when it blocks chaining. Blocking only keeps a parent's
    // drag from being reported for it.
    if (m_pDragDrop->m_bDragging)
        return true;
    if (IsBlockingDragChaining())
        return false;
    Panel* pParent = GetParent();
    return pParent && pParent->IsBeingDragged();
}

CursorCode Panel::GetDropCursor(CUtlGrowArray<KeyValues*>&)
{
    return CURSOR_ARROW;
}

CursorCode Panel::GetNoDropCursor()
{
    return CURSOR_NO;
}

bool Panel::IsDragBeyondTolerance(int nPressedX, int nPressedY, int x, int y)
{
    const int nTolerance = m_pDragDrop->m_nDragStartTolerance;
    // Each axis is tested alone and the limit itself is still within tolerance: with 8, a move of
    // (8, 8) is not beyond it, while (9, 0) is.
    return std::abs(x - nPressedX) > nTolerance || std::abs(y - nPressedY) > nTolerance;
}

void Panel::StartDragging() {}
void Panel::ContinueDragging() {}

void Panel::FinishDragging(bool, MouseCode, bool)
{
    // The arguments are ignored and no drop is delivered. Callers that need m_bDragStarted must
    // read it first, as ReceiveMouseReleased does.
    m_pDragDrop->m_bDragging = false;
    m_pDragDrop->m_bDragStarted = false;
    m_pDragDrop->ClearDragData();
}

void Panel::BeginDragOnPress() {}

void Panel::GetDragData(CUtlGrowArray<KeyValues*>& data)
{
    // Appends to whatever the caller's list holds. The pointers stay owned by the record and
    // dangle once ClearDragData runs.
    for (int i = 0; i < m_pDragDrop->m_DragData.Count(); ++i)
        data.AddToTail(m_pDragDrop->m_DragData[i]);
}

void Panel::CreateDragData() {}

void Panel::OnFrameUpdate() {}

} // namespace tesk
