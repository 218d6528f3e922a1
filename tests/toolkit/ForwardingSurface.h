// A surface that hands every call to the real one; tests derive from it and change the few calls
// they watch or fake (work area, features, window captions). While it lives it is the toolkit's
// g_pTeskSurface. UI thread only.
#pragma once

#include "corelib/interface.h"
#include "tesk/itesksurface.h"

namespace toolkit_test {

// Construction puts this object in the place of the global surface and destruction puts the
// previous one back; in between, each call made through the global lands here and goes on to the
// saved pointer with its arguments and result unchanged. No drawing, text or window state is kept
// at this layer. Virtual dispatch lets a derived override see calls coming in through the global,
// but not calls the wrapped surface makes on itself. Objects may be stacked, and must then be
// destroyed in the reverse order of their creation.
class ForwardingSurface : public ITeskSurface
{
  public:
    // The initializer must read the global before the body overwrites it, or m_pReal would point
    // to this object and each forward would recurse without end. With R installed, creating A and
    // then B gives B to A to R. The global must already be set, since no forward checks for null.
    ForwardingSurface() : m_pReal(g_pTeskSurface) { g_pTeskSurface = this; }
    // Restores what was saved without checking that this object is still the installed one. With B
    // stacked on A, destroying A first would leave B forwarding to a dead object. The wrapped
    // surface is not deleted.
    ~ForwardingSurface() override { g_pTeskSurface = m_pReal; }
    // A copy would never install itself, yet its destructor would still write the global.
    ForwardingSurface(const ForwardingSurface&) = delete;
    // Assignment would overwrite m_pReal: with B wrapping A, A = B would make A forward to itself.
    ForwardingSurface& operator=(const ForwardingSurface&) = delete;

    void SetEmbeddedPanel(PanelHandle hPanel) override { m_pReal->SetEmbeddedPanel(hPanel); }
    PanelHandle GetEmbeddedPanel() override { return m_pReal->GetEmbeddedPanel(); }
    void CreatePopupWindow(PanelHandle hPanel, bool bMinimized, bool bShowTaskbarIcon,
                           bool bDisabled, bool bMouseInput, bool bKeyboardInput) override
    {
        // The four flags are all bool, so the compiler would not notice two of them swapped here.
        m_pReal->CreatePopupWindow(hPanel, bMinimized, bShowTaskbarIcon, bDisabled, bMouseInput,
                                   bKeyboardInput);
    }
    void MovePopupToFront(PanelHandle hPanel) override { m_pReal->MovePopupToFront(hPanel); }
    int GetPopupCount() override { return m_pReal->GetPopupCount(); }
    PanelHandle GetPopup(int nIndex) override { return m_pReal->GetPopup(nIndex); }
    bool ShouldPaintChild(PanelHandle hChild) override { return m_pReal->ShouldPaintChild(hChild); }
    void SetTopLevelFocus(PanelHandle hPanel) override { m_pReal->SetTopLevelFocus(hPanel); }
    bool IsWithinApp(int x, int y) override { return m_pReal->IsWithinApp(x, y); }
    void GetScreenSize(int& nWide, int& nTall) override { m_pReal->GetScreenSize(nWide, nTall); }
    bool IsScreenSizeOverridden() override { return m_pReal->IsScreenSizeOverridden(); }
    void SetScreenSizeOverride(bool bOn, int nWide, int nTall) override
    {
        m_pReal->SetScreenSizeOverride(bOn, nWide, nTall);
    }
    void GetScreenSizeOverride(int& nWide, int& nTall) override
    {
        m_pReal->GetScreenSizeOverride(nWide, nTall);
    }
    void GetWorkAreaBounds(int& x, int& y, int& nWide, int& nTall) override
    {
        // The real surface writes straight into the caller's variables, so a derived class can
        // call this first and then adjust single values. Faking GetScreenSize does not change this
        // result, because the call does not pass through that override.
        m_pReal->GetWorkAreaBounds(x, y, nWide, nTall);
    }
    void GetProportionalBase(int& nWide, int& nTall) override
    {
        m_pReal->GetProportionalBase(nWide, nTall);
    }
    void SetWindowTitle(PanelHandle hPanel, const kchar* pwszTitle) override
    {
        // The text pointer is handed on, not copied; a derived class that records captions should
        // store its own copy.
        m_pReal->SetWindowTitle(hPanel, pwszTitle);
    }
    void SetMinimized(PanelHandle hPanel, bool bMinimized) override
    {
        m_pReal->SetMinimized(hPanel, bMinimized);
    }
    bool IsMinimized(PanelHandle hPanel) override { return m_pReal->IsMinimized(hPanel); }
    void FlashWindow(PanelHandle hPanel, bool bFlash) override
    {
        m_pReal->FlashWindow(hPanel, bFlash);
    }
    void DeactivateWindow(PanelHandle hPanel) override { m_pReal->DeactivateWindow(hPanel); }
    // An override that fakes one feature should pass the other numbers on to this method, so that
    // they keep their real answers.
    bool SupportsFeature(int nFeature) override { return m_pReal->SupportsFeature(nFeature); }
    void NotifyBuildDialogPanel(PanelHandle hPanel, bool bRecursive) override
    {
        m_pReal->NotifyBuildDialogPanel(hPanel, bRecursive);
    }
    void ApplySchemeAndLayoutTree(PanelHandle hPanel, bool bForce) override
    {
        m_pReal->ApplySchemeAndLayoutTree(hPanel, bForce);
    }
    // Code that uses the global surface while this call runs enters this object again before it
    // returns, so a derived override must cope with re-entry.
    void PaintPanelNow(PanelHandle hPanel) override { m_pReal->PaintPanelNow(hPanel); }
    // No depth is counted here. An override that swallows a push must swallow the matching pop
    // too, or the real surface sees an unbalanced pair.
    void PushPanelContext(PanelHandle hPanel, bool bPaintForeground) override
    {
        m_pReal->PushPanelContext(hPanel, bPaintForeground);
    }
    void PopPanelContext(PanelHandle hPanel) override { m_pReal->PopPanelContext(hPanel); }
    void InvalidatePanel(PanelHandle hPanel) override { m_pReal->InvalidatePanel(hPanel); }
    void InvalidatePanelArea(PanelHandle hPanel, int x0, int y0, int x1, int y1) override
    {
        m_pReal->InvalidatePanelArea(hPanel, x0, y0, x1, y1);
    }
    void PresentPanel(PanelHandle hPanel) override { m_pReal->PresentPanel(hPanel); }
    float GetAlphaMultiplier() override { return m_pReal->GetAlphaMultiplier(); }
    void SetAlphaMultiplier(float flAlpha) override { m_pReal->SetAlphaMultiplier(flAlpha); }
    // This and SetDrawColorRGBA reach the real surface separately, so a test that watches draw
    // colors has to override both.
    void SetDrawColor(Color color) override { m_pReal->SetDrawColor(color); }
    void SetDrawColorRGBA(int r, int g, int b, int a) override
    {
        m_pReal->SetDrawColorRGBA(r, g, b, a);
    }
    void FillRect(int x0, int y0, int x1, int y1) override { m_pReal->FillRect(x0, y0, x1, y1); }
    void FillRectFade(int x0, int y0, int x1, int y1, unsigned int nAlpha0, unsigned int nAlpha1,
                      bool bHorizontal) override
    {
        m_pReal->FillRectFade(x0, y0, x1, y1, nAlpha0, nAlpha1, bHorizontal);
    }
    void DrawRectOutline(int x0, int y0, int x1, int y1) override
    {
        m_pReal->DrawRectOutline(x0, y0, x1, y1);
    }
    void DrawLine(int x0, int y0, int x1, int y1) override { m_pReal->DrawLine(x0, y0, x1, y1); }
    void DrawPolyLine(const int* pXs, const int* pYs, int nPoints) override
    {
        m_pReal->DrawPolyLine(pXs, pYs, nPoints);
    }
    void BindTexture(int nTextureId) override { m_pReal->BindTexture(nTextureId); }
    void DrawTexturedRect(int x0, int y0, int x1, int y1) override
    {
        m_pReal->DrawTexturedRect(x0, y0, x1, y1);
    }
    void DrawTexturedPolygon(int nVertices, const TeskVertex_t* pVertices, bool bClip) override
    {
        m_pReal->DrawTexturedPolygon(nVertices, pVertices, bClip);
    }
    // Texture ids belong to the real surface and pass through untranslated, so ids obtained before
    // this object was installed still work through it. A fake that invents ids must also catch the
    // other texture calls that take them.
    int CreateTexture(bool bProcedural) override { return m_pReal->CreateTexture(bProcedural); }
    void DestroyTexture(int nTextureId) override { m_pReal->DestroyTexture(nTextureId); }
    int FindTexture(const char* pszFileName) override { return m_pReal->FindTexture(pszFileName); }
    void SetTextureFile(int nTextureId, const char* pszFileName, int nFilter,
                        bool bForceReload) override
    {
        m_pReal->SetTextureFile(nTextureId, pszFileName, nFilter, bForceReload);
    }
    bool GetTextureFile(int nTextureId, char* pszBuffer, int nBufferSize) override
    {
        return m_pReal->GetTextureFile(nTextureId, pszBuffer, nBufferSize);
    }
    void GetTextureSize(int nTextureId, int& nWide, int& nTall) override
    {
        m_pReal->GetTextureSize(nTextureId, nWide, nTall);
    }
    void SetTextureRGBA(int nTextureId, const unsigned char* pPixels, int nWide, int nTall) override
    {
        m_pReal->SetTextureRGBA(nTextureId, pPixels, nWide, nTall);
    }
    void SetTextFont(HFont hFont) override { m_pReal->SetTextFont(hFont); }
    void SetTextColor(Color color) override { m_pReal->SetTextColor(color); }
    void SetTextColorRGBA(int r, int g, int b, int a) override
    {
        m_pReal->SetTextColorRGBA(r, g, b, a);
    }
    void SetTextPos(int x, int y) override { m_pReal->SetTextPos(x, y); }
    void GetTextPos(int& x, int& y) override { m_pReal->GetTextPos(x, y); }
    // Text can also arrive through PrintChar and PrintTextSelected; overriding this method alone
    // misses both.
    void PrintText(const kchar* pwszText, int nLength, int nDrawType) override
    {
        m_pReal->PrintText(pwszText, nLength, nDrawType);
    }
    void PrintChar(kchar ch, int nDrawType) override { m_pReal->PrintChar(ch, nDrawType); }
    void FlushText() override { m_pReal->FlushText(); }
    int GetFontHeight(HFont hFont) override { return m_pReal->GetFontHeight(hFont); }
    int GetCharWidth(HFont hFont, int ch) override { return m_pReal->GetCharWidth(hFont, ch); }
    void GetCharABC(HFont hFont, int ch, int& a, int& b, int& c) override
    {
        m_pReal->GetCharABC(hFont, ch, a, b, c);
    }
    void GetTextSize(HFont hFont, const kchar* pwszText, int& nWide, int& nTall) override
    {
        m_pReal->GetTextSize(hFont, pwszText, nWide, nTall);
    }
    int LayoutText(HFont hFont, const kchar* pwszText, int nLength, TeskTextUnit* pUnits) override
    {
        // The return value and the contents of pUnits come from the same call, so a fake that
        // changes one must keep the other in step.
        return m_pReal->LayoutText(hFont, pwszText, nLength, pUnits);
    }
    void PrintTextSelected(const kchar* pwszText, int nLength, int nFirst, int nEnd,
                           Color selected) override
    {
        m_pReal->PrintTextSelected(pwszText, nLength, nFirst, nEnd, selected);
    }
    void SetCursor(int nCursorCode) override { m_pReal->SetCursor(nCursorCode); }
    bool IsCursorVisible() override { return m_pReal->IsCursorVisible(); }
    void UpdateMouseVisibility() override { m_pReal->UpdateMouseVisibility(); }
    void PlaySound(const char* pszFileName) override { m_pReal->PlaySound(pszFileName); }
    tesk::IImage* GetFileIconImage(const char* pszFullPath) override
    {
        return m_pReal->GetFileIconImage(pszFullPath);
    }
    void GetTextInkBeyondLine(HFont hFont, const kchar* pwszText, int nLength, int& nAbove,
                              int& nBelow) override
    {
        m_pReal->GetTextInkBeyondLine(hFont, pwszText, nLength, nAbove, nBelow);
    }
    void ScrollPanelArea(PanelHandle hPanel, int x0, int y0, int x1, int y1, int nDy) override
    {
        m_pReal->ScrollPanelArea(hPanel, x0, y0, x1, y1, nDy);
    }
    bool GetDrawClip(int& x0, int& y0, int& x1, int& y1) override
    {
        // The result and the four bounds are the real surface's; nothing is filled in here when it
        // returns false.
        return m_pReal->GetDrawClip(x0, y0, x1, y1);
    }

  protected:
    // Not owned, and must outlive this object. Nothing in this class changes it after
    // construction. Derived classes can use it to reach the wrapped surface directly.
    ITeskSurface* m_pReal;
};

} // namespace toolkit_test
