// A popup for the tests of real input: it records the messages it gets, with the modifier and
// button state asked while handling each, and can follow the pointer as a frame's caption does.
#pragma once

#include "DrawTestSupport.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskinput.h"

#include <string>
#include <vector>

namespace tesk2_draw_test {

inline ITeskInput* GetInput()
{
    static ITeskInput* s_pInput = [] {
        InterfaceFactoryFn pfn = tesk2_support::LoadModuleFactory("tesk2.so");
        return pfn ? static_cast<ITeskInput*>(pfn(TESK_INPUT_INTERFACE_VERSION, nullptr)) : nullptr;
    }();
    return s_pInput;
}

// One message as the panel saw it, with the modifier and button state asked while handling it.
struct Seen
{
    std::string m_Name;
    int m_nCode;
    bool m_bControl, m_bShift;
    int m_nCursorX, m_nCursorY;
};

// A popup that records its messages and, while captured, follows the pointer as a frame's
// caption does: the point grabbed at the press stays under the pointer.
class XPanel final : public tesk2_support::ClientPanelStub
{
  public:
    explicit XPanel(const Modules& modules) : ClientPanelStub("XPanel"), m(modules)
    {
        m_hPanel = m.m_pTesk->AllocatePanel();
        m.m_pPanel->BindClientPanel(m_hPanel, this);
    }
    ~XPanel() override { m.m_pTesk->ReleasePanel(m_hPanel); }
    PanelHandle Handle() const { return m_hPanel; }

    void PaintTree(bool, bool) override
    {
        int w = 0, t = 0;
        m.m_pPanel->GetSize(m_hPanel, w, t);
        m.m_pSurface->PushPanelContext(m_hPanel, true);
        m.m_pSurface->SetDrawColorRGBA(60, 90, 160, 255);
        m.m_pSurface->FillRect(0, 0, w, t);
        m.m_pSurface->PopPanelContext(m_hPanel);
    }
    PanelHandle HitTest(int x, int y, bool) override
    {
        int ax = 0, ay = 0, w = 0, t = 0;
        m.m_pPanel->GetAbsPos(m_hPanel, ax, ay);
        m.m_pPanel->GetSize(m_hPanel, w, t);
        return x >= ax && y >= ay && x < ax + w && y < ay + t ? m_hPanel : 0;
    }
    void GetClipRect(int& x0, int& y0, int& x1, int& y1) override
    {
        m.m_pPanel->GetClipRect(m_hPanel, x0, y0, x1, y1);
    }
    void DispatchPanelMessage(KeyValues* pMessage, PanelHandle) override
    {
        ITeskInput* pInput = GetInput();
        Seen seen{pMessage->KeyName(),
                  pMessage->ReadInt("code", -1),
                  pInput->IsKeyDown(KEY_LCONTROL),
                  pInput->IsKeyDown(KEY_LSHIFT),
                  0,
                  0};
        pInput->GetCursorPos(seen.m_nCursorX, seen.m_nCursorY);
        m_Seen.push_back(seen);
        if (!m_bDraggable)
            return;
        int x = 0, y = 0;
        m.m_pPanel->GetPos(m_hPanel, x, y);
        if (seen.m_Name == "MousePressed") {
            m_nGrabX = seen.m_nCursorX - x;
            m_nGrabY = seen.m_nCursorY - y;
            pInput->SetMouseCapture(m_hPanel);
        } else if (seen.m_Name == "CursorMoved" && pInput->GetMouseCapture() == m_hPanel) {
            m.m_pPanel->SetPos(m_hPanel, seen.m_nCursorX - m_nGrabX, seen.m_nCursorY - m_nGrabY);
        } else if (seen.m_Name == "MouseReleased") {
            pInput->SetMouseCapture(0);
        }
    }

    // The messages seen with that name (and code, when not -1).
    std::vector<Seen> Find(const char* pszName, int nCode = -1) const
    {
        std::vector<Seen> found;
        for (const Seen& seen : m_Seen)
            if (seen.m_Name == pszName && (nCode == -1 || seen.m_nCode == nCode))
                found.push_back(seen);
        return found;
    }

    std::vector<Seen> m_Seen;
    bool m_bDraggable = false;

  private:
    const Modules& m;
    int m_nGrabX = 0, m_nGrabY = 0;
};

} // namespace tesk2_draw_test
