// tesk::ClickPanel: a transparent panel laid over a clickable stretch of a rich text. It holds the
// index of that text's first character; a left press posts "ClickPanel" {int "index"} to its
// action-signal targets (the rich text), any other press goes to the rich text's own handler.
// The rich text owns it as a child. UI thread only.
#pragma once

#include "toolkit/Panel.h"

namespace tesk {

class ClickPanel : public Panel
{
    DECLARE_TESK_PANEL(ClickPanel, Panel);

  public:
    // The parent becomes the action-signal target.
    explicit ClickPanel(Panel* pParent);

    void SetTextIndex(int nIndex) { m_nTextIndex = nIndex; }
    int GetTextIndex() const { return m_nTextIndex; }

    void OnMousePressed(MouseCode nCode) override;

  private:
    int m_nTextIndex = 0;
};

} // namespace tesk
