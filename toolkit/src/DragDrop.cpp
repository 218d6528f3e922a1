// Drag and drop: the panel's drag-and-drop record, the full-screen helper popup that paints the
// feedback, and Panel's drag-and-drop slots. A drag starts when the first button is held on a
// drag-enabled panel and the cursor leaves the start tolerance; the panel under the cursor is asked
// whether it takes the data, and releasing the button drops the data on it or reports a missed
// drop to the source. UI thread only; the drag source and the helper are process-wide.
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "tesk/itesksurface.h"
#include "tesk/itesksystem.h"
#include "toolkit/Controls.h"
#include "toolkit/Panel.h"
#include "toolkit/ToolkitSeams.h"

#include <algorithm>
#include <cstdlib>

namespace tesk {

namespace {

// The drag frame is never drawn larger than this.
constexpr int kMaxDragFrame = 80;

// The full-screen popup that paints the drag and drop feedback of every running drag. It takes
// no input: its hit test never answers.
class CDragDropHelperPanel : public Panel
{
  public:
    CDragDropHelperPanel();
    // Each source is kept once.
    void AddPanel(Panel* pSource);
    void RemovePanel(Panel* pSource);
    bool HasSources() const { return m_Sources.Count() > 0; }

    PanelHandle HitTest(int, int, bool) override { return 0; }
    void PostChildPaint() override;

  private:
    CUtlGrowArray<SafePanelHandle> m_Sources;
};

CDragDropHelperPanel::CDragDropHelperPanel() : Panel(nullptr, "DragDropHelper")
{
    SetVisible(true);
    SetPaintBackgroundEnabled(false);
    SetPaintEnabled(false);
    SetPostChildPaintEnabled(true);
    SetMouseInputEnabled(false);
    g_pTeskSurface->UpdateMouseVisibility();
    SetKeyboardInputEnabled(false);
    g_pTeskPanel->SetTopmostPopup(GetPanelHandle(), true);
    int nWide = 0, nTall = 0;
    g_pTeskSurface->GetScreenSize(nWide, nTall);
    SetBounds(0, 0, nWide, nTall);
    g_pTeskSurface->CreatePopupWindow(GetPanelHandle(), false, false, false, true, true);
}

void CDragDropHelperPanel::AddPanel(Panel* pSource)
{
    const SafePanelHandle hSource(pSource);
    if (!m_Sources.HasElement(hSource))
        m_Sources.AddToTail(hSource);
}

void CDragDropHelperPanel::RemovePanel(Panel* pSource)
{
    m_Sources.FindAndRemove(SafePanelHandle(pSource));
}

void CDragDropHelperPanel::PostChildPaint()
{
    for (int i = m_Sources.Count() - 1; i >= 0; --i) {
        Panel* pSource = m_Sources[i].Get();
        if (!pSource) {
            m_Sources.Remove(i);
            continue;
        }
        DragDropInfo* pInfo = pSource->GetDragDropInfo();
        Panel* pTarget = pInfo->m_hCurrentDrop.Get();
        if (!pTarget) {
            pSource->PaintDragFeedback();
            continue;
        }
        CUtlGrowArray<Panel*> dragged;
        for (int j = 0; j < pInfo->m_DragPanels.Count(); ++j) {
            if (Panel* pDragged = pInfo->m_DragPanels[j].Get())
                dragged.AddToTail(pDragged);
        }
        pTarget->PaintDropFeedback(pInfo->m_DragData, dragged);
    }
}

SafePanelHandle& DragHelper()
{
    static SafePanelHandle s_hHelper;
    return s_hHelper;
}

CDragDropHelperPanel* GetDragHelper()
{
    return static_cast<CDragDropHelperPanel*>(DragHelper().Get());
}

// The cursor in screen coordinates, kept as the drag's last position.
void StoreLastCursor(DragDropInfo* pInfo, int& x, int& y)
{
    g_pTeskInput->GetCursorPos(x, y);
    pInfo->m_nLastMouseX = x;
    pInfo->m_nLastMouseY = y;
}

bool IsLeftButtonDown()
{
    return g_pTeskInput->IsKeyDown(MOUSE_LEFT);
}

// A panel that is gone or marked for deletion takes no drop.
bool IsLive(Panel* pPanel)
{
    return pPanel && !pPanel->IsDeleted();
}

// The panels of the subtree that the point hits, parents before their children; hidden subtrees
// and panels outside the input gate are left out.
void CollectPanelsUnder(PanelHandle hPanel, int x, int y, CUtlGrowArray<PanelHandle>& found)
{
    if (!g_pTeskPanel->IsFullyVisible(hPanel))
        return;
    if (PassesInputGate(hPanel) && g_pTeskPanel->HitTestSubtree(hPanel, x, y, false) != 0)
        found.AddToTail(hPanel);
    const int nChildren = g_pTeskPanel->GetChildCount(hPanel);
    for (int i = 0; i < nChildren; ++i)
        CollectPanelsUnder(g_pTeskPanel->GetChild(hPanel, i), x, y, found);
}

// The deepest panel of this module under the cursor: in the front-most popup that the cursor
// hits, else in the embedded panel. Null when the cursor is hidden or outside the application.
Panel* FindPanelUnderCursor()
{
    int x = 0, y = 0;
    g_pTeskInput->GetCursorPos(x, y);
    if (!g_pTeskSurface->IsCursorVisible() || !g_pTeskSurface->IsWithinApp(x, y))
        return nullptr;
    const PanelHandle hEmbedded = g_pTeskSurface->GetEmbeddedPanel();
    const PanelHandle hHelper = DragHelper().GetHandle();
    CUtlGrowArray<PanelHandle> found;
    for (int i = g_pTeskSurface->GetPopupCount() - 1; i >= 0 && found.Count() == 0; --i) {
        const PanelHandle hPopup = g_pTeskSurface->GetPopup(i);
        if (hPopup && hPopup != hEmbedded && hPopup != hHelper)
            CollectPanelsUnder(hPopup, x, y, found);
    }
    if (found.Count() == 0 && hEmbedded)
        CollectPanelsUnder(hEmbedded, x, y, found);
    for (int i = found.Count() - 1; i >= 0; --i) {
        if (Panel* pPanel = g_pTeskPanel->GetPanelObject(found[i], GetControlsModuleName()))
            return pPanel;
    }
    return nullptr;
}

bool IsSelfDroppable(CUtlGrowArray<KeyValues*>& data)
{
    return data.Count() > 0 && data[0]->ReadInt("selfDroppable", 0) != 0;
}

// The open drop menu, or null.
Panel* GetDropMenu(DragDropInfo* pInfo)
{
    Panel* pPanel = pInfo->m_hDropContextMenu.Get();
    return pPanel && !pPanel->IsDeleted() ? pPanel : nullptr;
}

// A dropped-on menu is gone with the drop or when the target changes.
void DeleteDropMenu(DragDropInfo* pInfo)
{
    if (Panel* pMenu = pInfo->m_hDropContextMenu.Get())
        pMenu->MarkForDeletion();
    pInfo->m_hDropContextMenu.Clear();
}

} // namespace

// ---- The record ----

DragDropInfo::~DragDropInfo()
{
    ClearDragData();
}

void DragDropInfo::ClearDragData()
{
    for (int i = 0; i < m_DragData.Count(); ++i)
        m_DragData[i]->DeleteTree();
    m_DragData.RemoveAll();
    m_DragPanels.RemoveAll();
}

// ---- Switches ----

void Panel::SetDragEnabled(bool bEnabled)
{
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

// ---- Hooks that sources and targets override ----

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

void Panel::OnDrop(CUtlGrowArray<KeyValues*>&) {}
void Panel::OnDragEnteredTarget(CUtlGrowArray<KeyValues*>&) {}
void Panel::OnDragLeftTarget(CUtlGrowArray<KeyValues*>&) {}

Panel* Panel::GetDropTarget(CUtlGrowArray<KeyValues*>& data)
{
    if (IsDropEnabled() && AcceptsDrop(data))
        return this;
    Panel* pParent = GetParent();
    return pParent ? pParent->GetDropTarget(data) : nullptr;
}

Panel* Panel::GetDragPanel()
{
    if (IsBlockingDragChaining())
        return nullptr;
    if (IsDragEnabled())
        return this;
    Panel* pParent = GetParent();
    return pParent ? pParent->GetDragPanel() : nullptr;
}

bool Panel::IsBeingDragged()
{
    if (GetDragSource().Get() == this)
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
    return std::abs(x - nPressedX) > nTolerance || std::abs(y - nPressedY) > nTolerance;
}

// ---- Feedback ----

void Panel::PaintDragFeedback()
{
    int nWide = 0, nTall = 0;
    GetSize(nWide, nTall);
    nWide = std::min(nWide, kMaxDragFrame);
    nTall = std::min(nTall, kMaxDragFrame);
    int x = 0, y = 0;
    g_pTeskInput->GetCursorPos(x, y);
    x -= nWide / 2;
    y -= nTall / 2;
    g_pTeskSurface->SetDrawColor(m_clrDragFrame);
    g_pTeskSurface->DrawRectOutline(x, y, x + nWide, y + nTall);
    const int nDragged = m_pDragDrop->m_DragPanels.Count();
    if (nDragged < 2)
        return;
    char szCount[32];
    K_Format(szCount, sizeof(szCount), "[ %i ]", nDragged);
    kchar wszCount[32];
    int nLength = 0;
    for (; szCount[nLength]; ++nLength)
        wszCount[nLength] = static_cast<kchar>(szCount[nLength]);
    g_pTeskSurface->SetTextFont(m_hDragCountFont);
    g_pTeskSurface->SetTextColor(m_clrDragFrame);
    g_pTeskSurface->SetTextPos(x + 5, y + 2);
    g_pTeskSurface->PrintText(wszCount, nLength, 0);
}

void Panel::PaintDropFeedback(CUtlGrowArray<KeyValues*>&, CUtlGrowArray<Panel*>& draggedPanels)
{
    if (draggedPanels.Count() == 0)
        return;
    int x = 0, y = 0, nWide = 0, nTall = 0;
    g_pTeskPanel->GetAbsPos(GetPanelHandle(), x, y);
    GetSize(nWide, nTall);
    g_pTeskSurface->SetDrawColor(m_clrDropFrame);
    g_pTeskSurface->DrawRectOutline(x, y, x + nWide, y + nTall);
    g_pTeskSurface->DrawRectOutline(x + 1, y + 1, x + nWide - 1, y + nTall - 1);
}

// ---- The drag ----

void Panel::BeginDragOnPress()
{
    if (Panel* pSource = GetDragSource().Get()) {
        // A press inside the source belongs to its drag.
        if (g_pTeskPanel->HasParent(GetPanelHandle(), pSource->GetPanelHandle()))
            return;
        const bool bStarted = pSource->GetDragDropInfo()->m_bDragStarted;
        pSource->FinishDragging(true, -1, false);
        if (bStarted)
            return;
    }
    Panel* pDragPanel = GetDragPanel();
    if (pDragPanel && pDragPanel->IsDragEnabled() && !pDragPanel->GetDragDropInfo()->m_bDragging)
        pDragPanel->StartDragging();
}

void Panel::StartDragging()
{
    if (!IsLeftButtonDown() || !IsDragEnabled() || m_pDragDrop->m_bDragging ||
        GetDragSource().Get())
        return;
    GetDragSource().Set(this);
    MarkFrameBusy();
    m_pDragDrop->m_bDragStarted = false;
    m_pDragDrop->m_bDragging = true;
    int x = 0, y = 0;
    g_pTeskInput->GetCursorPos(x, y);
    m_pDragDrop->m_nPressedX = m_pDragDrop->m_nLastMouseX = x;
    m_pDragDrop->m_nPressedY = m_pDragDrop->m_nLastMouseY = y;
    ContinueDragging();
}

void Panel::ContinueDragging()
{
    DragDropInfo* pInfo = m_pDragDrop;
    if (!IsDragEnabled() || !pInfo->m_bDragging)
        return;
    int x = 0, y = 0;
    StoreLastCursor(pInfo, x, y);
    if (!pInfo->m_bDragStarted) {
        if (!IsDragBeyondTolerance(pInfo->m_nPressedX, pInfo->m_nPressedY, x, y))
            return;
        pInfo->m_bDragStarted = true;
        CreateDragData();
    }

    // Without its helper a drag shows nothing and finds no target, so it ends as a missed drop
    // (also when another source's drag created the helper already).
    if (!pInfo->m_bShowDragHelper)
        return;
    CDragDropHelperPanel* pHelper = GetDragHelper();
    if (!pHelper) {
        pHelper = new CDragDropHelperPanel();
        DragHelper().Set(pHelper);
    }
    pHelper->AddPanel(this);
    g_pTeskSurface->SetTopLevelFocus(pHelper->GetPanelHandle());
    if (Panel* pMenu = pInfo->m_hDropContextMenu.Get()) {
        if (pMenu->IsPopup())
            g_pTeskSurface->SetTopLevelFocus(pMenu->GetPanelHandle());
    }

    CUtlGrowArray<KeyValues*>& data = pInfo->m_DragData;
    Panel* pOldTarget = pInfo->m_hCurrentDrop.Get();
    pInfo->m_hCurrentDrop.Clear();
    Panel* pTarget = nullptr;
    if (Panel* pUnder = FindPanelUnderCursor())
        pTarget = pUnder->GetDropTarget(data);
    g_pTeskSurface->SetCursor(GetNoDropCursor());
    if (IsLive(pTarget) && (pTarget != this || IsSelfDroppable(data))) {
        pInfo->m_hCurrentDrop.Set(pTarget);
        g_pTeskSurface->SetCursor(pTarget->GetDropCursor(data));
    } else {
        pTarget = nullptr;
    }

    if (pTarget != pOldTarget) {
        const SafePanelHandle hTarget(pTarget);
        if (pOldTarget)
            pOldTarget->OnDragLeftTarget(data);
        if ((pTarget = hTarget.Get()) != nullptr) {
            pTarget->OnDragEnteredTarget(data);
            if ((pTarget = hTarget.Get()) != nullptr)
                pTarget->OnDropHoverRestart(data);
        }
        pInfo->m_nHoverContextStart = g_pTeskSystem->GetTimeMillis();
        pInfo->m_bHoverContextDone = false;
        DeleteDropMenu(pInfo);
    }
    if (Panel* pMenu = GetDropMenu(pInfo)) {
        if (pInfo->m_hCurrentDrop.Get())
            TrackDropMenuItem(pMenu, x, y);
    }
    // The feedback follows the cursor.
    pHelper->Repaint();
}

void Panel::FinishDragging(bool bMouseUp, MouseCode, bool bAborted)
{
    GetDragSource().Clear();
    DragDropInfo* pInfo = m_pDragDrop;
    if (!IsDragEnabled() || !pInfo->m_bDragging)
        return;
    int x = 0, y = 0;
    StoreLastCursor(pInfo, x, y);
    // The helper is a full-screen popup: it lives only while some source is dragging.
    if (CDragDropHelperPanel* pHelper = GetDragHelper()) {
        pHelper->RemovePanel(this);
        if (pHelper->HasSources())
            pHelper->Repaint();
        else
            delete pHelper;
    }
    pInfo->m_bDragging = false;

    // The data is taken over here, so a hook that ends or starts another drag cannot free it.
    CUtlGrowArray<KeyValues*> data;
    for (int i = 0; i < pInfo->m_DragData.Count(); ++i)
        data.AddToTail(pInfo->m_DragData[i]);
    pInfo->m_DragData.RemoveAll();
    Panel* pTarget = pInfo->m_hCurrentDrop.Get();
    bool bDropped = false;
    if (pInfo->m_bDragStarted) {
        char szCommand[256];
        Panel* pMenu = bMouseUp && IsLive(pTarget) ? GetDropMenu(pInfo) : nullptr;
        GetDropMenuCommand(pMenu, x, y, szCommand, sizeof(szCommand));
        const char* pszCommand = szCommand;
        DeleteDropMenu(pInfo);
        // A dragged panel that is gone leaves no pointer behind in its tree.
        for (int i = 0; i < data.Count(); ++i) {
            Panel* pDragged = static_cast<Panel*>(data[i]->ReadPointer("panel"));
            bool bLive = false;
            for (int j = 0; j < pInfo->m_DragPanels.Count() && !bLive; ++j)
                bLive = pDragged && pInfo->m_DragPanels[j].Get() == pDragged;
            if (!bLive || pDragged->IsDeleted())
                data[i]->WritePointer("panel", nullptr);
            data[i]->WriteString("command", pszCommand);
            data[i]->WriteInt("screenx", x);
            data[i]->WriteInt("screeny", y);
        }
        // A source that is being deleted drops nothing.
        bDropped = !bAborted && IsLive(pTarget) && !IsDeleted();
        if (bDropped) {
            int nTargetX = 0, nTargetY = 0;
            g_pTeskPanel->GetAbsPos(pTarget->GetPanelHandle(), nTargetX, nTargetY);
            for (int i = 0; i < data.Count(); ++i) {
                data[i]->WriteInt("x", x - nTargetX);
                data[i]->WriteInt("y", y - nTargetY);
            }
        }
    }
    const bool bStarted = pInfo->m_bDragStarted;
    pInfo->m_bDragStarted = false;
    pInfo->m_DragPanels.RemoveAll();
    pInfo->m_hCurrentDrop.Clear();

    if (bStarted) {
        if (bDropped)
            pTarget->OnDrop(data);
        else
            OnDropMissed(data);
    }
    for (int i = 0; i < data.Count(); ++i)
        data[i]->DeleteTree();
}

void Panel::GetDragData(CUtlGrowArray<KeyValues*>& data)
{
    for (int i = 0; i < m_pDragDrop->m_DragData.Count(); ++i)
        data.AddToTail(m_pDragDrop->m_DragData[i]);
}

void Panel::CreateDragData()
{
    DragDropInfo* pInfo = m_pDragDrop;
    if (pInfo->m_DragData.Count() > 0)
        return;
    pInfo->m_DragPanels.AddToTail(SafePanelHandle(this));
    CUtlGrowArray<Panel*> extra;
    GetExtraDragPanels(extra);
    for (int i = 0; i < extra.Count(); ++i) {
        if (extra[i] && extra[i] != this)
            pInfo->m_DragPanels.AddToTail(SafePanelHandle(extra[i]));
    }
    for (int i = 0; i < pInfo->m_DragPanels.Count(); ++i) {
        Panel* pDragged = pInfo->m_DragPanels[i].Get();
        if (!pDragged)
            continue;
        KeyValues* pData = new KeyValues("DragDrop");
        pData->WritePointer("panel", pDragged);
        pDragged->FillDragData(pData);
        pInfo->m_DragData.AddToTail(pData);
    }
}

void Panel::OnFrameUpdate()
{
    // Every panel passes here every frame; without a drag nothing needs its drag state.
    if (!GetDragSource().IsSet())
        return;
    DragDropInfo* pInfo = m_pDragDrop;
    if (!pInfo->m_bDragging || !pInfo->m_bDragStarted || GetDragSource().Get() != this)
        return;
    if (g_pTeskInput->IsKeyDown(KEY_ESCAPE)) {
        ContinueDragging();
        FinishDragging(true, -1, true);
        return;
    }
    Panel* pTarget = pInfo->m_hCurrentDrop.Get();
    if (!pTarget)
        return;
    CUtlGrowArray<KeyValues*>& data = pInfo->m_DragData;
    if (!IsLeftButtonDown()) {
        ContinueDragging();
        FinishDragging(true, -1, false);
        return;
    }
    g_pTeskSurface->SetCursor(pTarget->GetDropCursor(data));
    const float flDelay = pTarget->GetDragDropInfo()->m_flHoverContextTime;
    if (pInfo->m_bHoverContextDone || flDelay == 0.0f)
        return;
    const int64_t nElapsed =
        static_cast<int64_t>(g_pTeskSystem->GetTimeMillis()) - pInfo->m_nHoverContextStart;
    if (static_cast<float>(nElapsed) / 1000.0f < flDelay)
        return;
    pInfo->m_bHoverContextDone = true;
    DeleteDropMenu(pInfo);
    const SafePanelHandle hTarget(pTarget);
    pInfo->m_hDropContextMenu.Set(OpenDropMenu(pTarget, data));
    if ((pTarget = hTarget.Get()) != nullptr)
        pTarget->OnDropHoverElapsed(data);
}

} // namespace tesk
