// A client panel that answers every call of the UI core with nothing: the tests' and the
// benchmark's panels derive from it and override only what they use.
#pragma once

#include "tesk/iclientpanel.h"

namespace tesk2_support {

// Only the handle and the class name are stored; a derived panel puts its handle into m_hPanel, as
// LoopPanel does in its constructor, and overrides the paint and clip calls it needs.
class ClientPanelStub : public tesk::IClientPanel
{
  public:
    explicit ClientPanelStub(const char* pszClassName) : m_pszClassName(pszClassName) {}
    virtual ~ClientPanelStub() = default;

    PanelHandle GetPanelHandle() override { return m_hPanel; }
    void FrameUpdate() override {}
    void ApplyPendingScheme() override {}
    void PaintTree(bool, bool) override {}
    void Repaint() override {}
    PanelHandle HitTest(int, int, bool) override { return 0; }
    void GetInset(int& l, int& t, int& r, int& b) override { l = t = r = b = 0; }
    // An empty clip rectangle, so a panel that paints has to override this as well as PaintTree.
    void GetClipRect(int& x0, int& y0, int& x1, int& y1) override { x0 = y0 = x1 = y1 = 0; }
    void OnChildAdded(PanelHandle) override {}
    void OnSizeChanged(int, int) override {}
    void ReservedClientHook(int) override {}
    bool QueryInfo(KeyValues*) override { return false; }
    void RequestFocus(int) override {}
    bool RequestFocusPrevious(PanelHandle) override { return false; }
    bool RequestFocusNext(PanelHandle) override { return false; }
    void DispatchPanelMessage(KeyValues*, PanelHandle) override {}
    PanelHandle GetKeyFocusHandle() override { return 0; }
    int GetTabPosition() override { return 0; }
    const char* GetName() override { return m_pszClassName; }
    const char* GetClassName() override { return m_pszClassName; }
    SchemeHandle GetScheme() override { return 0; }
    bool IsProportional() override { return false; }
    bool IsAutoDelete() override { return false; }
    // Valid only for a panel made with new; LoopPanel, for one, lives on the stack of main. The
    // virtual destructor makes this run the derived class's destructor too.
    void DeletePanel() override { delete this; }
    // Every interface number gets the same pointer.
    void* GetInterface(int) override { return this; }
    tesk::Panel* GetPanel() override { return nullptr; }
    const char* GetModuleName() override { return "TeskTests"; }
    void OnTickSignal() override {}

  protected:
    PanelHandle m_hPanel = 0;

  private:
    // The pointer is kept, not the text, so the string must outlive the panel; a literal does.
    const char* m_pszClassName;
};

} // namespace tesk2_support
