// What the sources of tesk::ListPanel share and nothing else includes: the column header button
// (ColumnButton) and the resize handle between two headers (Dragger), both children owned by the
// list, and the size of a cell's text buffer. UI thread only.
#pragma once

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskscheme.h"
#include "toolkit/Button.h"

// A column's header: the second button asks the list for the column menu at once; other presses
// select it and capture the mouse without taking the focus. Its command sorts by the column.
class ColumnButton : public tesk::Button
{
    DECLARE_TESK_PANEL(ColumnButton, tesk::Button);

  public:
    ColumnButton(tesk::Panel* pParent, const char* pszName, const char* pszText)
        : tesk::Button(pParent, pszName, pszText)
    {
        RegisterClassMapsOnce();
        SetBlockDragChaining(true);
    }

    void ApplyScheme(ITeskScheme* pScheme) override
    {
        tesk::Button::ApplyScheme(pScheme);
        SetContentAlignment(ALIGN_WEST);
        SetFont(pScheme->GetFont("DefaultSmall", IsProportional()));
    }

    void OnMousePressed(MouseCode nCode) override
    {
        if (nCode == MOUSE_RIGHT) {
            ForwardToParent(new KeyValues("OpenColumnChoiceMenu"));
            return;
        }
        if (!IsEnabled() || !IsMouseClickEnabled(nCode))
            return;
        SetSelected(true);
        Repaint();
        g_pTeskInput->SetMouseCapture(GetPanelHandle());
    }
};

// The resize handle between two headers: dragging it posts "ColumnResized" {int "column",
// int "delta"} to the list for every cursor move; a double press posts "ResizeColumnToContents".
class Dragger : public tesk::Panel
{
    DECLARE_TESK_PANEL(Dragger, tesk::Panel);

  public:
    explicit Dragger(int nColumn) : m_nColumn(nColumn)
    {
        RegisterClassMapsOnce();
        SetCursor(CURSOR_SIZEWE);
        SetPaintEnabled(false);
        SetPaintBackgroundEnabled(false);
        SetPaintBorderEnabled(false);
        SetBlockDragChaining(true);
    }

    void SetColumn(int nColumn) { m_nColumn = nColumn; }

    void SetMovable(bool bMovable)
    {
        m_bMovable = bMovable;
        if (IsVisible())
            SetCursor(bMovable ? CURSOR_SIZEWE : CURSOR_ARROW);
    }

    void OnMousePressed(MouseCode) override
    {
        if (!m_bMovable)
            return;
        g_pTeskInput->SetMouseCapture(GetPanelHandle());
        m_bDragging = true;
        int y = 0;
        g_pTeskInput->GetCursorPos(m_nDragX, y);
    }

    void OnMouseDoublePressed(MouseCode) override
    {
        if (m_bMovable)
            PostToParent(new KeyValues("ResizeColumnToContents", "column", m_nColumn));
    }

    void OnCursorMoved(int, int) override
    {
        if (!m_bDragging)
            return;
        int x = 0;
        int y = 0;
        g_pTeskInput->GetCursorPos(x, y);
        PostToParent(new KeyValues("ColumnResized", "column", m_nColumn, "delta", x - m_nDragX));
        m_nDragX = x;
    }

    void OnMouseReleased(MouseCode) override
    {
        if (!m_bDragging)
            return;
        m_bDragging = false;
        g_pTeskInput->SetMouseCapture(0);
    }

  private:
    void PostToParent(KeyValues* pMessage)
    {
        g_pTeskCore->PostMessage(GetParentHandle(), pMessage, GetPanelHandle(), 0.0f);
    }

    int m_nColumn;
    int m_nDragX = 0;
    bool m_bDragging = false;
    bool m_bMovable = true;
};

namespace tesk {

// The buffer a cell's text is read into, in bytes (half as many wide characters).
constexpr int kCellTextBytes = 256;

} // namespace tesk
