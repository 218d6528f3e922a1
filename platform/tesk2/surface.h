// The surface object behind ITeskSurface and ITeskSurfaceTest. It owns the render targets (one
// in-memory virtual screen, or one OS window per visible popup), the textures, the fonts and
// the paint-context stack. Drawing goes through SDL's software renderer into each target's own
// SDL_Surface, which is then shown in the target's window when it has one. Its code goes by
// topic: surface.cpp (screen, windows, the paint pass), surfacedraw.cpp, surfacetextures.cpp and
// surfacetext.cpp. Frame-loop thread only.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "displayhost.h"
#include "fonts.h"
#include "sound.h"
#include "tesk/itesksurface.h"
#include "textlayout.h"
#include "windowtarget.h"

#include <SDL2/SDL.h>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tesk2 {

// x / 255 rounded down, for x <= 255 * 255: the division of SDL's software blends.
inline unsigned Div255(unsigned x)
{
    return (x + 1 + (x >> 8)) >> 8;
}

#if defined(__SSE2__)
// The same in each 16-bit lane.
inline __m128i Div255Lanes(__m128i x)
{
    const __m128i t = _mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8));
    return _mm_srli_epi16(t, 8);
}
#endif

// What a white pixel of a glyph's page (one of coverage alpha) adds, blended in one colour (RGBA,
// its alpha already times the surface's multiplier): the colour premultiplied by the coverage
// scaled by that alpha, that scaled coverage as the alpha byte, for each coverage 0..255, as the
// bytes of an ARGB8888 pixel. The pixel below keeps (255 - that alpha byte) / 255 of itself.
struct GlyphInkTable
{
    uint32_t m_nColor = 0; // the colour as 0xRRGGBBAA
    bool m_bFilled = false;
    uint32_t m_Added[256];
};

// Decoded RGBA pixels of a texture file, shared by every texture made from that file.
struct TextureImage
{
    std::vector<uint8_t> m_Rgba; // w x t x 4 bytes R, G, B, A; empty when the file failed
    int m_nWide = 0;
    int m_nTall = 0;
};

class CTeskSurface final : public ITeskSurface, public ITeskSurfaceTest, public IWindowTargetHost
{
  public:
    CTeskSurface();
    ~CTeskSurface() override;

    // Display control. The host, and the panel store it reaches, stay for the module's life.
    void SetHost(IDisplayHost* pHost)
    {
        m_pHost = pHost;
        m_pPanels = pHost ? pHost->GetPanelStore() : nullptr;
    }
    IDisplayHost* GetHost() const { return m_pHost; }
    bool Init();
    void Shutdown();
    void PaintFrame();
    // While a partial repaint is under way: true, with the screen rectangle it paints (x1, y1
    // exclusive).
    bool GetPaintRegion(int& x0, int& y0, int& x1, int& y1) const;
    void PanelReleased(PanelHandle hPanel);
    bool IsMultiWindowMode() const { return m_bMultiWindow; }
    bool WindowToScreen(uint32_t nWindowId, int& x, int& y);
    PanelHandle GetWindowPanel(uint32_t nWindowId);
    void HandleEvent(const SDL_Event& event);
    // Marks every target dirty (a texture, the screen size or the popup order changed).
    void InvalidateAll();
    // The screen position of the SDL window with that id; false for an unknown window.
    bool GetWindowScreenPos(uint32_t nWindowId, int& x, int& y);
    // Hands the input method's candidate position (screen coordinates) to the SDL window that
    // has the keyboard, in that window's coordinates.
    void SetTextInputPos(int x, int y);
    // A press in one of the windows: the active window takes the X input focus at the end of
    // the frame, from whoever holds it.
    void ClaimInputFocus() { m_bFocusClaimed = true; }
    CFontManager& GetFonts() { return m_Fonts; }
    // Loads (once) the decoded pixels of a texture file; null when it cannot be read.
    std::shared_ptr<const TextureImage> LoadImageFile(const char* pszName);
    // Whether SetTextureFile asked for linear scaling; false for an unknown id.
    bool IsTextureFiltered(int nTextureId);

    // ITeskSurface: roots and windows.
    void SetEmbeddedPanel(PanelHandle hPanel) override;
    PanelHandle GetEmbeddedPanel() override { return m_hEmbedded; }
    void CreatePopupWindow(PanelHandle hPanel, bool bMinimized, bool bShowTaskbarIcon,
                           bool bDisabled, bool bMouseInput, bool bKeyboardInput) override;
    void MovePopupToFront(PanelHandle hPanel) override;
    int GetPopupCount() override { return static_cast<int>(m_Popups.size()); }
    PanelHandle GetPopup(int nIndex) override;
    bool ShouldPaintChild(PanelHandle hChild) override;
    void SetTopLevelFocus(PanelHandle hPanel) override;
    bool IsWithinApp(int x, int y) override;
    void GetScreenSize(int& nWide, int& nTall) override;
    bool IsScreenSizeOverridden() override { return m_bScreenOverride; }
    void SetScreenSizeOverride(bool bOn, int nWide, int nTall) override;
    void GetScreenSizeOverride(int& nWide, int& nTall) override;
    void GetWorkAreaBounds(int& x, int& y, int& nWide, int& nTall) override;
    void GetProportionalBase(int& nWide, int& nTall) override;
    void SetWindowTitle(PanelHandle hPanel, const kchar* pwszTitle) override;
    void SetMinimized(PanelHandle hPanel, bool bMinimized) override;
    bool IsMinimized(PanelHandle hPanel) override;
    void FlashWindow(PanelHandle hPanel, bool bFlash) override;
    void DeactivateWindow(PanelHandle hPanel) override;
    bool SupportsFeature(int nFeature) override;
    void NotifyBuildDialogPanel(PanelHandle, bool) override {}
    void ApplySchemeAndLayoutTree(PanelHandle hPanel, bool bForce) override;
    void PaintPanelNow(PanelHandle hPanel) override;

    // Paint context and drawing.
    void PushPanelContext(PanelHandle hPanel, bool bPaintForeground) override;
    void PopPanelContext(PanelHandle hPanel) override;
    // Marks the area where the panel shows dirty in the window that shows it: the next frame
    // paints it again (and whatever else shows there).
    void InvalidatePanel(PanelHandle hPanel) override;
    void InvalidatePanelArea(PanelHandle hPanel, int x0, int y0, int x1, int y1) override;
    void ScrollPanelArea(PanelHandle hPanel, int x0, int y0, int x1, int y1, int nDy) override;
    void PresentPanel(PanelHandle) override {}
    bool GetDrawClip(int& x0, int& y0, int& x1, int& y1) override;
    float GetAlphaMultiplier() override { return m_flAlpha; }
    void SetAlphaMultiplier(float flAlpha) override;
    void SetDrawColor(Color color) override { m_DrawColor = color; }
    void SetDrawColorRGBA(int r, int g, int b, int a) override { m_DrawColor = Color(r, g, b, a); }
    void FillRect(int x0, int y0, int x1, int y1) override;
    void FillRectFade(int x0, int y0, int x1, int y1, unsigned int nAlpha0, unsigned int nAlpha1,
                      bool bHorizontal) override;
    void DrawRectOutline(int x0, int y0, int x1, int y1) override;
    void DrawLine(int x0, int y0, int x1, int y1) override;
    void DrawPolyLine(const int* pXs, const int* pYs, int nPoints) override;
    void BindTexture(int nTextureId) override { m_nBoundTexture = nTextureId; }
    void DrawTexturedRect(int x0, int y0, int x1, int y1) override;
    void DrawTexturedPolygon(int nVertices, const TeskVertex_t* pVertices, bool bClip) override;

    // Textures.
    int CreateTexture(bool bProcedural) override;
    void DestroyTexture(int nTextureId) override;
    int FindTexture(const char* pszFileName) override;
    void SetTextureFile(int nTextureId, const char* pszFileName, int nFilter,
                        bool bForceReload) override;
    bool GetTextureFile(int nTextureId, char* pszBuffer, int nBufferSize) override;
    void GetTextureSize(int nTextureId, int& nWide, int& nTall) override;
    void SetTextureRGBA(int nTextureId, const unsigned char* pPixels, int nWide,
                        int nTall) override;

    // Text.
    void SetTextFont(HFont hFont) override { m_hTextFont = hFont; }
    void SetTextColor(Color color) override { m_TextColor = color; }
    void SetTextColorRGBA(int r, int g, int b, int a) override { m_TextColor = Color(r, g, b, a); }
    void SetTextPos(int x, int y) override;
    void GetTextPos(int& x, int& y) override;
    void PrintText(const kchar* pwszText, int nLength, int nDrawType) override;
    void PrintChar(kchar ch, int nDrawType) override;
    void FlushText() override {}
    int GetFontHeight(HFont hFont) override { return m_Fonts.GetHeight(hFont); }
    int GetCharWidth(HFont hFont, int ch) override;
    void GetCharABC(HFont hFont, int ch, int& a, int& b, int& c) override;
    void GetTextSize(HFont hFont, const kchar* pwszText, int& nWide, int& nTall) override;
    int LayoutText(HFont hFont, const kchar* pwszText, int nLength, TeskTextUnit* pUnits) override;
    void PrintTextSelected(const kchar* pwszText, int nLength, int nFirst, int nEnd,
                           Color selected) override;

    // Cursor, sound, icons.
    void SetCursor(int nCursorCode) override;
    bool IsCursorVisible() override { return true; }
    void UpdateMouseVisibility() override {}
    void PlaySound(const char* pszFileName) override;
    tesk::IImage* GetFileIconImage(const char*) override { return nullptr; }
    void GetTextInkBeyondLine(HFont hFont, const kchar* pwszText, int nLength, int& nAbove,
                              int& nBelow) override;

    // ITeskSurfaceTest.
    bool IsMultiWindow() override { return m_bMultiWindow; }
    bool ReadPixels(int x, int y, int nWide, int nTall, unsigned char* pOut) override;
    bool WriteScreenshot(const char* pszPath) override;
    bool GetPopupWindowPos(PanelHandle hPanel, int& x, int& y) override;
    uint32_t GetPopupWindowId(PanelHandle hPanel) override;
    int GetPresentCount() override { return m_nPresents; }
    void RepaintAll() override { InvalidateAll(); }
    bool GetTextInputPos(int& x, int& y) override;
    int GetSoundRequestCount() override { return m_nSoundRequests; }
    int64_t GetPaintedPixelCount() override { return m_nPaintedPixels; }
    int GetXFocusQueryCount() override;
    int64_t GetPresentedPixelCount() override;
    int GetPresentWaitCount() override;
    void SetWorkAreaOverride(bool bOn, int x, int y, int nWide, int nTall) override;
    void SetDirectDrawing(bool bOn) override
    {
        m_bDirectDrawing = bOn;
        m_bDirectKnown = false;
    }

  private:
    struct Texture
    {
        std::string m_Name; // file name as given; "" for procedural textures
        std::string m_Key;  // FileNameKey of m_Name, which m_TextureByName may view
        std::shared_ptr<const TextureImage> m_pImage;
        int m_nVersion = 0;       // grows with every change of the pixels
        bool m_bFiltered = false; // scaled linearly when drawn, else nearest pixel
        // Some window has drawn it, or the id's texture before it: a change of its pixels
        // repaints every window.
        bool m_bDrawn = false;
        bool m_bIdDrawn = false;
        struct PerTarget
        {
            int m_nSerial;
            SDL_Texture* m_pTexture;
            int m_nVersion;
        };
        std::vector<PerTarget> m_Uploads;
    };
    struct Context
    {
        PanelHandle m_hPanel;
        int m_nOriginX, m_nOriginY; // screen coordinates of the panel's top-left
        SDL_Rect m_Clip;            // screen coordinates, within the area being painted
        SDL_Rect m_PanelClip;       // the panel's clip rectangle, screen coordinates
    };

    // Drawing
    // The current context's origin in target coordinates; false when nothing can be drawn (no
    // target, no context, or an empty clip).
    bool GetDrawOrigin(int& x, int& y) const;
    Texture* LookupTexture(int nTextureId);
    // Takes the texture's name out of m_TextureByName when the entry is the texture's own (before
    // its m_Key changes or it goes).
    void ForgetTextureName(const Texture& texture, int nTextureId);
    SDL_Texture* GetSDLTexture(Texture& texture);
    void InvalidateIfShown(const Texture& texture);
    SDL_Texture* GetPageTexture(int nPage);
    // Sets the renderer's clip for a drawing (the current context's, or the area being painted),
    // after the clear that the area still waits for.
    void ApplyClip(bool bClip);
    void SetRendererClip(bool bClip); // ApplyClip without the clear
    // The area being painted is cleared to black once a drawing other than a fill that
    // FillPendingClear takes reaches it, or its painting ends; these start and carry out
    // that clear.
    void DeferClear(CWindowTarget& target, const SDL_Rect& rect);
    void FlushPendingClear();
    // A fill of the colour over the rectangle (target coordinates) where it draws only into
    // pixels that wait for their clear, or into none: those take the fill's pixels over black
    // at once, the rest wait on. False when it would draw over pixels drawn before, or the
    // pixels cannot be drawn into straight.
    bool FillPendingClear(const SDL_Rect& rect, Color c);
    // The areas of the target being painted known to hold one pixel value each (target
    // coordinates, apart from one another): what the last fills wrote there, until something
    // else is drawn over them. A translucent fill wholly inside one of them is one value too.
    // Known only while one root is painted; keeping fewer is always right.
    void NoteKnownFill(const SDL_Rect& rect, uint32_t nPixel);
    void ForgetKnownFills(const SDL_Rect& rect); // something else is drawn into the rectangle
    const uint32_t* FindKnownFill(const SDL_Rect& rect) const; // the value all of it holds
    struct KnownFill;
    static void KeepKnownFill(KnownFill* pKnown, int& nKnown, const KnownFill& fill);
    Color Modulate(Color color) const;
    // The backing pixels (ARGB8888) for drawing into them straight, as SDL's software renderer
    // would, after what it has queued: null when it draws otherwise. area: the part that drawing
    // may change now (the renderer's viewport and clip inside the pixels; empty when none), in
    // target coordinates.
    SDL_Surface* GetDirectPixels(SDL_Rect& area);
    SDL_Surface* FindDirectPixels(SDL_Rect& area); // GetDirectPixels asking the renderer
    void DrawGlyph(int ch);                        // ch: a code point; advances the text position
    void DrawGlyphImage(const Glyph& glyph, int x, int y, Color color); // panel-local pen
    void DrawUnderline(int nWide); // under nWide pixels from the text position
    // The ink table of the colour, made when it is not among the last few used.
    const GlyphInkTable& GetGlyphInkTable(Color color);
    // IWindowTargetHost.
    int NewRendererSerial() override { return m_nNextTargetSerial++; }
    void ReleaseRendererTextures(int nSerial) override;
    void LoadTextureFile(Texture& texture);

    // Screen and windows
    CWindowTarget* FindTarget(PanelHandle hPanel);
    CWindowTarget* EnsurePopupWindow(PanelHandle hPanel);
    // Keeps the released popup's window hidden as the spare (see m_pSpareWindow), or lets it go.
    void ParkWindow(std::unique_ptr<CWindowTarget> pTarget, bool bMinimized);
    void PaintRoot(PanelHandle hPanel, CWindowTarget& target);
    void PaintRoots(CWindowTarget& target, PanelHandle hRoot);
    void SyncPopupWindows();
    void RepaintTarget(CWindowTarget& target, PanelHandle hRoot);
    // Leaves what the windows of the popups in front of m_Popups[nPopup] cover unpainted.
    void HideCoveredParts(CWindowTarget& target, size_t nPopup);
    // For a drawing that clipping does not cut as a whole repaint would (where its clipped part
    // starts decides its pixels), drawn while a dirty rectangle is painted: the part of the
    // screen rectangle that its clip (the context's when bClip, else the target) lets show joins
    // the area when it reaches outside it.
    void KeepWhole(SDL_Rect area, bool bClip);
    void HandleScreenWindowEvent(int nEvent);
    // The target that shows the root's pixels, or null (an overlay popup is drawn into every
    // window; a popup without a shown window shows nowhere).
    CWindowTarget* FindRootTarget(PanelHandle hRoot);
    // Whether anything but the panel's own drawing shows in the screen rectangle of it: a child
    // or a panel after it in paint order over the rectangle, or a popup drawn after its root
    // into the same target.
    bool IsDrawnOver(PanelHandle hPanel, PanelHandle hRoot, const SDL_Rect& area);
    bool IsOverlayPopup(PanelHandle hPanel);
    // The window of the active top level, else the frontmost shown one that takes keys.
    CWindowTarget* FindActiveWindow();
    // Windows came, went or were activated: the frame's end sees that the X input focus is
    // where it belongs, and so does the end of each frame after news of the focus for a while
    // (a window manager maps windows and moves the focus some time after such a change).
    void WatchInputFocus();
    // The X focus moved (FocusIn, FocusOut) or a window of ours showed: while watching, the
    // frame's end looks again. No frame asks the X server without such news.
    void OnFocusNews();
    // After such a change, a press, or when another window became the active one: the active
    // window takes the X input focus when no window holds it or one of ours does (after a
    // press: whoever does).
    void SyncInputFocus();
    void LazyInit();
    // Opens the virtual screen's window; false, saying why, when it cannot show anything.
    bool OpenScreenWindow(const char* pszDriver);

    IDisplayHost* m_pHost = nullptr;
    ITeskPanel* m_pPanels = nullptr; // the host's panel store; null without a host
    CFontManager m_Fonts;
    CTextShaper m_Shaper{m_Fonts};
    CSoundPlayer m_Sound;
    bool m_bInitTried = false;
    bool m_bVideo = false;       // SDL video is up
    bool m_bMultiWindow = false; // one OS window per popup
    bool m_bWorkAreaOverride = false;
    SDL_Rect m_WorkAreaOverride{0, 0, 0, 0};
    // The OS's usable area as asked in this frame pass (w 0: it gave none); forgotten when the
    // pass paints, so a change of the desktop shows from the next pass on.
    bool m_bWorkAreaKnown = false;
    SDL_Rect m_WorkArea{0, 0, 0, 0};
    PanelHandle m_hEmbedded = 0;
    std::vector<PanelHandle> m_Popups; // back to front
    struct PopupInfo
    {
        bool m_bTaskbar = true;
        bool m_bDisabled = false;
        bool m_bMinimized = false;
        std::string m_Title;
    };
    std::unordered_map<PanelHandle, PopupInfo> m_PopupInfo;
    CWindowTarget m_Screen{*this}; // the virtual screen
    std::vector<std::unique_ptr<CWindowTarget>> m_Windows;
    // The hidden window of the last popup released, kept for the next popup that opens one of
    // the same kind (a wait box per listing): its window, image and renderer are not made anew.
    std::unique_ptr<CWindowTarget> m_pSpareWindow;
    static constexpr uint64_t kFocusWatchMillis = 1000;
    uint64_t m_nFocusWatchEnd = 0;   // SDL ticks until which focus news is looked at
    bool m_bFocusCheck = false;      // the frame's end looks where the X focus is
    PanelHandle m_hFocusChecked = 0; // the active window's popup at the last check
    bool m_bFocusClaimed = false;    // a press in one of the windows this frame
    int m_nNextTargetSerial = 1;
    int m_nScreenWide = 1280, m_nScreenTall = 800;
    bool m_bScreenOverride = false;
    int m_nOverrideWide = 0, m_nOverrideTall = 0;
    int m_nPaintDepth = 0;
    // SyncPopupWindows runs when the panels' shapes changed since it last ran (the host's shape
    // version then), or when the popup list, the screen or the OS changed something.
    uint64_t m_nSyncedShapeVersion = 0;
    bool m_bPopupSyncNeeded = true;
    int m_nPresents = 0;            // targets presented so far
    int64_t m_nPaintedPixels = 0;   // pixels painted so far (GetPaintedPixelCount)
    std::vector<SDL_Rect> m_Covers; // scratch of HideCoveredParts
    int m_nSoundRequests = 0;
    bool m_bTextInputPos = false;
    int m_nTextInputX = 0, m_nTextInputY = 0; // last candidate position, window coordinates

    // Paint state.
    CWindowTarget* m_pTarget = nullptr;
    bool m_bDirectDrawing = true; // see GetDirectPixels
    std::vector<Context> m_Contexts;
    SDL_Rect m_AppliedClip{0, 0, -1, -1};
    bool m_bClipApplied = false;
    // What GetDirectPixels found for the renderer's clip as it stands (m_bDirectKnown), kept
    // until the clip or the target changes: a text asks it for every glyph.
    bool m_bDirectKnown = false;
    SDL_Surface* m_pDirectPixels = nullptr;
    SDL_Rect m_DirectArea{0, 0, 0, 0};
    // While a dirty rectangle is painted: that rectangle, screen coordinates; every context's
    // clip lies within it.
    SDL_Rect m_PaintRegion{0, 0, 0, 0};
    bool m_bPaintRegion = false;
    // The parts of the area being painted on m_pClearTarget (target coordinates, apart from one
    // another) still to clear to black before anything else is drawn into them; none when
    // m_pClearTarget is null.
    static constexpr int kMaxPendingClears = 16;
    CWindowTarget* m_pClearTarget = nullptr;
    SDL_Rect m_PendingClears[kMaxPendingClears];
    int m_nPendingClears = 0;
    std::vector<SDL_Rect> m_PaintRects; // the dirty rectangles of the pass under way
    struct KnownFill
    {
        SDL_Rect m_Rect;
        uint32_t m_nPixel;
    };
    static constexpr int kMaxKnownFills = 8;
    static constexpr int64_t kMinKnownFillArea = 1024; // pixels; a smaller part is let go
    KnownFill m_KnownFills[kMaxKnownFills];
    int m_nKnownFills = 0;
    std::vector<SDL_Rect> m_PaintGrowth; // screen areas KeepWhole adds after the pass
    float m_flAlpha = 1.0f;
    Color m_DrawColor{255, 255, 255, 255};
    Color m_TextColor{255, 255, 255, 255};
    HFont m_hTextFont = 0;
    int m_nTextX = 0, m_nTextY = 0;    // panel-local
    kchar m_nPendingHighSurrogate = 0; // PrintChar's first half of a pair, 0 when none
    int m_nBoundTexture = 0;

    // Textures: id = index + 1.
    std::vector<std::unique_ptr<Texture>> m_Textures;
    struct FreeTextureId
    {
        int m_nId;
        bool m_bDrawn; // its last texture was drawn
    };
    std::vector<FreeTextureId> m_FreeTextureIds;
    // A texture's m_Key -> its id; the key views the string of the texture it names.
    std::unordered_map<std::string_view, int> m_TextureByName;
    std::unordered_map<std::string, std::shared_ptr<const TextureImage>> m_FileCache;
    struct PageTexture
    {
        int m_nSerial = 0;
        SDL_Texture* m_pTexture = nullptr;
        int m_nVersion = -1;
        int m_nTall = 0; // the page's height when the texture was made
    };
    std::vector<std::vector<PageTexture>> m_PageTextures; // per atlas page
    std::vector<SDL_Vertex> m_Vertices;                   // scratch for geometry
    // A fading window draws its text in a handful of colours at each alpha, label by label.
    static constexpr int kGlyphInkTables = 16;
    GlyphInkTable m_GlyphInkTables[kGlyphInkTables];
    int m_nNextGlyphInkTable = 0;
    int m_nLastGlyphInkTable = 0; // the one a line's next glyph most likely uses
    std::vector<int> m_Indices;
    SDL_Cursor* m_Cursors[16] = {};
    int m_nCursorCode = -1;
};

CTeskSurface& GetSurfaceObject();

} // namespace tesk2
