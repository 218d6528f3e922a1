// ITeskSurface: the UI core's drawing, text, texture, window and screen services. Every call
// runs on the frame-loop thread. Drawing calls are valid only inside a paint (between
// PushPanelContext and PopPanelContext): coordinates are then the pushed panel's own, with 0, 0
// at its top-left corner, and everything is clipped to that panel's clip rectangle.
// Texture ids are ints >= 1 (-1 none; BindTexture(0) unbinds). Fonts are HFont values >= 1
// (0 draws and measures nothing). The surface owns every texture and font.
#pragma once

#include "corelib/color.h"
#include "morvane/morvane.h"
#include "tesk/tesktypes.h"

#include <cstdint>

namespace tesk {
class IImage;
}

constexpr const char* TESK_SURFACE_INTERFACE_VERSION = "TESK_Surface031";

// One vertex of DrawTexturedPolygon: a position in the current paint context's coordinates and
// its texture coordinate (0..1).
struct TeskVertex_t
{
    float x;
    float y;
    float u;
    float v;
};

// Where one code unit of a laid-out line of text stands (LayoutText).
struct TeskTextUnit
{
    int m_nX;             // left edge of the unit's cluster, from the line's start
    int m_nWide;          // the cluster's width on its first unit (in text order), 0 on the rest
    bool m_bClusterStart; // the unit is its cluster's first
    bool m_bRightToLeft;  // the cluster reads right to left
};

// Features queried with SupportsFeature.
enum TeskSurfaceFeature : int {
    TESK_FEATURE_ESCAPE_KEY = 3, // Escape closes a modal frame
    TESK_FEATURE_OPENING_BEFORE_MULTIPLE_FRAMES = 4,
    TESK_FEATURE_FRAME_MINIMIZE_MAXIMIZE = 5, // the OS can minimise windows
};

class ITeskSurface
{
  public:
    // Roots and windows. Popups are listed back to front; each popup paints as its own root,
    // so ShouldPaintChild is false for popups.
    virtual void SetEmbeddedPanel(PanelHandle hPanel) = 0; // also sizes it to the screen
    virtual PanelHandle GetEmbeddedPanel() = 0;
    // bMinimized is always false and the last two always true where the toolkit calls it.
    virtual void CreatePopupWindow(PanelHandle hPanel, bool bMinimized, bool bShowTaskbarIcon,
                                   bool bDisabled, bool bMouseInput, bool bKeyboardInput) = 0;
    virtual void MovePopupToFront(PanelHandle hPanel) = 0;
    virtual int GetPopupCount() = 0;
    virtual PanelHandle GetPopup(int nIndex) = 0; // 0 back .. count - 1 front; 0 when out of range
    virtual bool ShouldPaintChild(PanelHandle hChild) = 0;
    // Activates the popup's window; toolkit focus moves only to keyboard-enabled popups.
    virtual void SetTopLevelFocus(PanelHandle hPanel) = 0;
    virtual bool IsWithinApp(int x, int y) = 0;             // screen coordinates
    virtual void GetScreenSize(int& nWide, int& nTall) = 0; // never 0 x 0
    virtual bool IsScreenSizeOverridden() = 0;
    virtual void SetScreenSizeOverride(bool bOn, int nWide, int nTall) = 0;
    virtual void GetScreenSizeOverride(int& nWide, int& nTall) = 0;
    virtual void GetWorkAreaBounds(int& x, int& y, int& nWide, int& nTall) = 0;
    // The screen size that proportional layouts were designed for.
    virtual void GetProportionalBase(int& nWide, int& nTall) = 0;
    virtual void SetWindowTitle(PanelHandle hPanel, const kchar* pwszTitle) = 0;
    virtual void SetMinimized(PanelHandle hPanel, bool bMinimized) = 0;
    virtual bool IsMinimized(PanelHandle hPanel) = 0;
    virtual void FlashWindow(PanelHandle hPanel, bool bFlash) = 0;
    virtual void DeactivateWindow(PanelHandle hPanel) = 0;
    virtual bool SupportsFeature(int nFeature) = 0;
    virtual void NotifyBuildDialogPanel(PanelHandle hPanel, bool bRecursive) = 0;
    // ApplyPendingScheme then FrameUpdate over the subtree, now.
    virtual void ApplySchemeAndLayoutTree(PanelHandle hPanel, bool bForce) = 0;
    // Paints the subtree inside the current paint (PaintTree(true, true)).
    virtual void PaintPanelNow(PanelHandle hPanel) = 0;

    // Paint context. Contexts nest; the bool is accepted and ignored.
    virtual void PushPanelContext(PanelHandle hPanel, bool bPaintForeground) = 0;
    virtual void PopPanelContext(PanelHandle hPanel) = 0;
    virtual void InvalidatePanel(PanelHandle hPanel) = 0;
    // Marks only part of the panel dirty: x0, y0 to x1, y1 exclusive, in the panel's own
    // coordinates, cut to where the panel shows.
    virtual void InvalidatePanelArea(PanelHandle hPanel, int x0, int y0, int x1, int y1) = 0;
    virtual void PresentPanel(PanelHandle hPanel) = 0;
    virtual float GetAlphaMultiplier() = 0;
    virtual void SetAlphaMultiplier(float flAlpha) = 0; // 0..1, multiplies every alpha drawn

    // Drawing. Rectangles run from x0, y0 to the exclusive corner x1, y1.
    virtual void SetDrawColor(Color color) = 0;
    virtual void SetDrawColorRGBA(int r, int g, int b, int a) = 0;
    virtual void FillRect(int x0, int y0, int x1, int y1) = 0;
    // Alpha = draw colour alpha x a / 255, linear from nAlpha0 at the left (horizontal) or top
    // edge to nAlpha1 at the other.
    virtual void FillRectFade(int x0, int y0, int x1, int y1, unsigned int nAlpha0,
                              unsigned int nAlpha1, bool bHorizontal) = 0;
    virtual void DrawRectOutline(int x0, int y0, int x1, int y1) = 0;
    virtual void DrawLine(int x0, int y0, int x1, int y1) = 0;
    virtual void DrawPolyLine(const int* pXs, const int* pYs, int nPoints) = 0;
    virtual void BindTexture(int nTextureId) = 0;
    virtual void DrawTexturedRect(int x0, int y0, int x1, int y1) = 0; // tinted by draw colour
    // A convex polygon (vertices in order); bClip clips it to the paint context.
    virtual void DrawTexturedPolygon(int nVertices, const TeskVertex_t* pVertices,
                                     bool bClip = true) = 0;

    // Textures. A texture whose file failed to load is kept as an empty 0 x 0 texture under its
    // name, so FindTexture still finds it and it draws nothing.
    virtual int CreateTexture(bool bProcedural) = 0;
    virtual void DestroyTexture(int nTextureId) = 0;
    virtual int FindTexture(const char* pszFileName) = 0; // -1 when no texture has the name
    // File name without extension (".png" then ".tga" are tried), through the file system.
    virtual void SetTextureFile(int nTextureId, const char* pszFileName, int nFilter,
                                bool bForceReload) = 0;
    virtual bool GetTextureFile(int nTextureId, char* pszBuffer, int nBufferSize) = 0;
    virtual void GetTextureSize(int nTextureId, int& nWide, int& nTall) = 0;
    // pPixels: nWide x nTall pixels of the bytes B, G, R, A.
    virtual void SetTextureRGBA(int nTextureId, const unsigned char* pPixels, int nWide,
                                int nTall) = 0;

    // Text. PrintText and PrintChar draw at the text position and advance it. A surrogate pair
    // is one character: PrintChar draws it when its second unit arrives. GetCharWidth and
    // GetCharABC take a code point (up to U+10FFFF); half of a pair alone measures 0.
    virtual void SetTextFont(HFont hFont) = 0;
    virtual void SetTextColor(Color color) = 0;
    virtual void SetTextColorRGBA(int r, int g, int b, int a) = 0;
    virtual void SetTextPos(int x, int y) = 0;
    virtual void GetTextPos(int& x, int& y) = 0;
    virtual void PrintText(const kchar* pwszText, int nLength, int nDrawType = 0) = 0;
    virtual void PrintChar(kchar ch, int nDrawType = 0) = 0;
    virtual void FlushText() = 0;
    virtual int GetFontHeight(HFont hFont) = 0;
    virtual int GetCharWidth(HFont hFont, int ch) = 0; // a + b + c
    virtual void GetCharABC(HFont hFont, int ch, int& a, int& b, int& c) = 0;
    // Width of the longest line and the height of all lines ('\n' starts a line).
    virtual void GetTextSize(HFont hFont, const kchar* pwszText, int& nWide, int& nTall) = 0;
    // Shaped text. PrintText draws a line of text as a whole: letters joined and marks placed
    // as their script needs, and right-to-left runs (Arabic, Hebrew) in display order, the
    // line's direction taken from its first strong character. So that callers who walk a text
    // unit by unit (carets, selections, cuts, wraps) agree with what PrintText draws, LayoutText
    // fills pUnits[0 .. nLength - 1] with where each unit of the line stands and returns the
    // line's width, which is what PrintText advances. A cluster is what the line keeps whole
    // (a letter and its marks, a surrogate pair, an emoji sequence, a ligature); a caret stands
    // only before a cluster's first unit or at the end. Control characters take no room. Font 0
    // lays out nothing (width 0, every unit at 0).
    virtual int LayoutText(HFont hFont, const kchar* pwszText, int nLength,
                           TeskTextUnit* pUnits) = 0;
    // PrintText, with the clusters of units nFirst .. nEnd - 1 drawn in the second colour
    // (a selection; its background is the caller's).
    virtual void PrintTextSelected(const kchar* pwszText, int nLength, int nFirst, int nEnd,
                                   Color selected) = 0;

    // Cursor, sound and icons.
    virtual void SetCursor(int nCursorCode) = 0;
    virtual bool IsCursorVisible() = 0;
    virtual void UpdateMouseVisibility() = 0;
    virtual void PlaySound(const char* pszFileName) = 0; // '\' and '/' alike, any case
    virtual tesk::IImage* GetFileIconImage(const char* pszFullPath) = 0; // null on Linux

    // Rows of ink that a line of text drawn as PrintText draws it puts above its line (nAbove)
    // and below it (nBelow): the font's own letters lie within the line, but letters of a
    // script the font lacks, drawn from another font at the same size, may reach beyond it.
    // 0, 0 when every glyph lies within the line (and for font 0).
    virtual void GetTextInkBeyondLine(HFont hFont, const kchar* pwszText, int nLength, int& nAbove,
                                      int& nBelow) = 0;

    // For a panel whose drawing in its rectangle x0, y0 to x1, y1 (exclusive, its own
    // coordinates) has moved nDy pixels down (up when negative), as a list's rows do when it
    // scrolls: the pixels the window keeps of that rectangle move with it, and only the rows
    // that came into view, and what was marked there already, are painted again; the next
    // present shows the rectangle. The caller's word is that its own drawing is all that shows
    // there (nothing of its ancestors draws over it or shows through it) and that it moved as
    // a whole. Where the kept pixels cannot stand for it (other panels or popups over the
    // rectangle, a part of it hidden, no whole picture kept yet, a paint under way), the
    // rectangle is marked dirty as InvalidatePanelArea does.
    virtual void ScrollPanelArea(PanelHandle hPanel, int x0, int y0, int x1, int y1, int nDy) = 0;
    // Inside a paint: the rectangle that drawing in the current context reaches (the panel's
    // clip rectangle cut to the area being painted), in the context's coordinates, x1 and y1
    // exclusive, so that a panel of many parts draws only those this paint shows. False
    // outside a paint, and when drawing reaches nothing.
    virtual bool GetDrawClip(int& x0, int& y0, int& x1, int& y1) = 0;

  protected:
    virtual ~ITeskSurface() = default;
};

constexpr const char* TESK_SURFACE_TEST_INTERFACE_VERSION = "TESK_SurfaceTest001";

// Test hooks of the drawing side: read back what was painted and where the OS windows stand.
class ITeskSurfaceTest
{
  public:
    // True when each popup has its own OS window (X11); false on the virtual screen.
    virtual bool IsMultiWindow() = 0;
    // Copies the last painted frame of the screen area x, y, w, t (screen coordinates) as
    // R, G, B, A bytes into pOut (w x t x 4 bytes); false when nothing has been painted.
    // On the virtual screen this reads the screen buffer; with OS windows it composes the
    // windows' own buffers back to front.
    virtual bool ReadPixels(int x, int y, int nWide, int nTall, unsigned char* pOut) = 0;
    // Writes the whole screen (as ReadPixels) to a PNG file at an OS path.
    virtual bool WriteScreenshot(const char* pszPath) = 0;
    // The OS window position of a popup's window; false when it has none.
    virtual bool GetPopupWindowPos(PanelHandle hPanel, int& x, int& y) = 0;
    // The SDL window id of a popup's window (0 when it has none), for tests that ask the
    // window system directly.
    virtual uint32_t GetPopupWindowId(PanelHandle hPanel) = 0;
    // Targets presented so far (the virtual screen or OS windows): a frame in which nothing
    // changed presents none.
    virtual int GetPresentCount() = 0;
    // Pixels painted so far, summed over every target and paint pass: a frame that paints one
    // panel of 100 x 20 again adds 2,000 (more when a drawing reached outside the area).
    virtual int64_t GetPaintedPixelCount() = 0;
    // Round trips made so far to ask the X server where its input focus is (0 without X).
    virtual int GetXFocusQueryCount() = 0;
    // Pixels sent to the X server's windows so far, summed over the rectangles of every present
    // (0 without X): a scroll that moved an area and repainted a strip under it adds both once.
    virtual int64_t GetPresentedPixelCount() = 0;
    // Round trips made so far to wait until the X server had read a present before its pixels
    // were drawn again (0 without X): none when an answer to a later request came first.
    virtual int GetPresentWaitCount() = 0;
    // Marks every window dirty, so the next frame paints and presents all of them whole.
    virtual void RepaintAll() = 0;
    // The input method's candidate position last handed to the OS, in the coordinates of the
    // window that has the keyboard; false when none was set.
    virtual bool GetTextInputPos(int& x, int& y) = 0;
    // PlaySound calls with a name so far, whether or not a sound could be played.
    virtual int GetSoundRequestCount() = 0;
    // Pins what GetWorkAreaBounds answers (the usable desktop area of a real display, which
    // often does not start at 0, 0) until it is switched off again.
    virtual void SetWorkAreaOverride(bool bOn, int x, int y, int nWide, int nTall) = 0;
    // Whether translucent fills and glyphs in a colour are blended straight into a window's
    // pixels (the default) or drawn by SDL's renderer, whose pixels they must give.
    virtual void SetDirectDrawing(bool bOn) = 0;

  protected:
    virtual ~ITeskSurfaceTest() = default;
};
