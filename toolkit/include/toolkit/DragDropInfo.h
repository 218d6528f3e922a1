// The drag-and-drop state a panel owns (one record per panel, created with it): whether it may be
// dragged or dropped on, the drag in progress, its data and the current drop target. The drag
// data trees are owned by the record.
#pragma once

#include "corelib/utlgrowarray.h"
#include "toolkit/SafePanelHandle.h"

class KeyValues;

namespace tesk {

struct DragDropInfo
{
    DragDropInfo() = default;
    DragDropInfo(const DragDropInfo&) = delete;
    DragDropInfo& operator=(const DragDropInfo&) = delete;
    ~DragDropInfo();
    // Deletes the data trees and empties the lists.
    void ClearDragData();

    bool m_bDragEnabled = false;
    bool m_bShowDragHelper = true;
    bool m_bDragging = false;
    bool m_bDragStarted = false;   // the cursor left the tolerance; the data exists
    int m_nDragStartTolerance = 8; // pixels in x or in y
    int m_nPressedX = 0;
    int m_nPressedY = 0;
    int m_nLastMouseX = 0;
    int m_nLastMouseY = 0;
    CUtlGrowArray<KeyValues*> m_DragData;        // one "DragDrop" tree per dragged panel, owned
    CUtlGrowArray<SafePanelHandle> m_DragPanels; // the source first
    bool m_bDropEnabled = false;
    float m_flHoverContextTime = 0.0f; // seconds before the drop menu opens; 0 never
    SafePanelHandle m_hCurrentDrop;
    int m_nHoverContextStart = 0; // ms
    bool m_bHoverContextDone = false;
    SafePanelHandle m_hDropContextMenu;
    bool m_bPreventChaining = false;
};

// The panel whose drag is under way, process-wide; a drag is in progress while it resolves to a
// panel of this module.
SafePanelHandle& GetDragSource();

} // namespace tesk
