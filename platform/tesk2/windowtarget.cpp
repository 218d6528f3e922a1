// A render target: its OS window, backing pixels and software renderer.
#include "windowtarget.h"

#include "kelm0/dbg.h"
#include "xfocus.h"
#include "xpresenter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tesk2 {

namespace {
// A window's backing pixels grow by this much beyond the size asked for.
constexpr int kBackingStep = 64;
// More separate dirty rectangles than this become their bounding box: each costs a paint pass.
constexpr size_t kMaxDirtyRects = 8;

// Whether the rectangles share pixels. Rectangles that only share an edge stay apart: each is
// painted on its own as a whole repaint would, and a ring of them around a panel that did not
// change must not become a box over it.
bool Overlap(const SDL_Rect& a, const SDL_Rect& b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
int64_t Area(const SDL_Rect& rect)
{
    return static_cast<int64_t>(rect.w) * rect.h;
}
} // namespace

const char* LastSDLError()
{
    const char* pszError = SDL_GetError();
    return pszError && *pszError ? pszError : "SDL gave no reason";
}

CWindowTarget::CWindowTarget(IWindowTargetHost& host) : m_Host(host) {}

CWindowTarget::~CWindowTarget()
{
    Release();
}

bool CWindowTarget::OpenWindow(const char* pszTitle, int x, int y, int nWide, int nTall,
                               uint32_t nFlags)
{
    m_pWindow = SDL_CreateWindow(pszTitle, x, y, std::max(1, nWide), std::max(1, nTall), nFlags);
    m_nWindowFlags = nFlags;
    m_nScreenX = x;
    m_nScreenY = y;
    if (m_pWindow)
        DropXKeymapEvents(m_pWindow);
    m_pPresenter = CXPresenter::Create(m_pWindow);
    return m_pWindow != nullptr;
}

bool CWindowTarget::SetSize(int nWide, int nTall)
{
    nWide = std::max(1, nWide);
    nTall = std::max(1, nTall);
    if (m_nWide != nWide || m_nTall != nTall)
        SetDirty();
    m_nWide = nWide;
    m_nTall = nTall;
    if (m_pSurface && m_pSurface->w >= nWide && m_pSurface->h >= nTall) {
        const SDL_Rect viewport{0, 0, nWide, nTall};
        SDL_RenderSetViewport(m_pRenderer, &viewport);
        return true;
    }
    const int nStep = m_pWindow ? kBackingStep : 0;
    if (m_pSurface) {
        nWide = std::max(nWide + nStep, m_pSurface->w);
        nTall = std::max(nTall + nStep, m_pSurface->h);
    }
    ReleaseRenderer();
    FreeBackingPixels();
    m_bHoldsPicture = false;
    m_pSurface = MakeBackingPixels(nWide, nTall);
    if (!m_pSurface)
        return false;
    m_pRenderer = SDL_CreateSoftwareRenderer(m_pSurface);
    if (!m_pRenderer)
        return false;
    SDL_SetRenderDrawBlendMode(m_pRenderer, SDL_BLENDMODE_BLEND);
    const SDL_Rect viewport{0, 0, m_nWide, m_nTall};
    SDL_RenderSetViewport(m_pRenderer, &viewport);
    m_nSerial = m_Host.NewRendererSerial();
    return true;
}

SDL_Surface* CWindowTarget::MakeBackingPixels(int nWide, int nTall)
{
    if (m_pPresenter && m_pPresenter->Reserve(nWide, nTall))
        return SDL_CreateRGBSurfaceWithFormatFrom(
            m_pPresenter->GetPixels(), m_pPresenter->GetWide(), m_pPresenter->GetTall(), 32,
            m_pPresenter->GetPitch(), SDL_PIXELFORMAT_ARGB8888);
    // Without an image of its own the window shows its pixels through SDL.
    m_pPresenter.reset();
#if defined(__linux__)
    // Large pixels (a virtual screen) in huge pages where the system gives them: zeroed as
    // SDL's own, they are touched a page fault per 2 MB instead of one per 4 KB, which is most
    // of a headless start's making of its screen.
    constexpr size_t kHugePage = size_t{2} << 20;
    const size_t nBytes = static_cast<size_t>(nWide) * nTall * 4;
    if (nBytes >= kHugePage) {
        const size_t nMapped = (nBytes + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
        void* pMapped =
            mmap(nullptr, nMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pMapped != MAP_FAILED) {
            const uintptr_t nAt = reinterpret_cast<uintptr_t>(pMapped);
            const uintptr_t nAligned = (nAt + kHugePage - 1) & ~(kHugePage - 1);
            madvise(reinterpret_cast<void*>(nAligned), nMapped - (nAligned - nAt), MADV_HUGEPAGE);
            SDL_Surface* pSurface =
                SDL_CreateRGBSurfaceWithFormatFrom(reinterpret_cast<void*>(nAligned), nWide, nTall,
                                                   32, nWide * 4, SDL_PIXELFORMAT_ARGB8888);
            if (pSurface) {
                m_pOwnPixels = pMapped;
                m_nOwnBytes = nMapped;
                return pSurface;
            }
            munmap(pMapped, nMapped);
        }
    }
#endif
    return SDL_CreateRGBSurfaceWithFormat(0, nWide, nTall, 32, SDL_PIXELFORMAT_ARGB8888);
}

void CWindowTarget::FreeBackingPixels()
{
    if (m_pSurface)
        SDL_FreeSurface(m_pSurface);
    m_pSurface = nullptr;
#if defined(__linux__)
    if (m_pOwnPixels)
        munmap(m_pOwnPixels, m_nOwnBytes);
#endif
    m_pOwnPixels = nullptr;
    m_nOwnBytes = 0;
}

void CWindowTarget::ReleaseRenderer()
{
    if (!m_pRenderer)
        return;
    m_Host.ReleaseRendererTextures(m_nSerial);
    SDL_DestroyRenderer(m_pRenderer);
    m_pRenderer = nullptr;
}

void FillPixels(SDL_Surface* pSurface, SDL_Rect rect, uint32_t nPixel)
{
    const SDL_Rect bounds{0, 0, pSurface->w, pSurface->h};
    if (!SDL_IntersectRect(&rect, &bounds, &rect))
        return;
#if defined(__SSE2__)
    const __m128i vPixel = _mm_set1_epi32(static_cast<int>(nPixel));
#endif
    for (int y = rect.y; y < rect.y + rect.h; ++y) {
        uint32_t* p = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pSurface->pixels) +
                                                  y * pSurface->pitch) +
                      rect.x;
        int n = rect.w;
#if defined(__SSE2__)
        // Four pixels a store: a pixel at a time the clear of a frame's area costs more than
        // the painting over it.
        for (; n >= 4; n -= 4, p += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), vPixel);
#endif
        std::fill(p, p + n, nPixel);
    }
}

void CWindowTarget::Release()
{
    ReleaseRenderer();
    FreeBackingPixels();
    m_pPresenter.reset(); // before its window
    if (m_pWindow)
        SDL_DestroyWindow(m_pWindow);
    m_pSurface = nullptr;
    m_pWindow = nullptr;
    m_nSerial = 0;
    m_nScreenX = m_nScreenY = 0;
    m_nWide = m_nTall = 0;
    m_hPanel = 0;
    m_nWindowFlags = 0;
    m_bShown = false;
    m_bEverShown = false;
    m_bFlashed = false;
    m_bHoldsPicture = false;
    m_bExposed = false;
    SetDirty();
}

void CWindowTarget::Clear()
{
    // The whole of the pixels, as SDL's clear does.
    ClearRect({0, 0, m_pSurface ? m_pSurface->w : m_nWide, m_pSurface ? m_pSurface->h : m_nTall});
}

void CWindowTarget::ClearRect(const SDL_Rect& rect)
{
    SDL_RenderSetClipRect(m_pRenderer, nullptr);
    if (m_pSurface && m_pSurface->format->BytesPerPixel == 4) {
        SDL_RenderFlush(m_pRenderer); // whatever SDL has yet to draw goes first
        FillPixels(m_pSurface, rect, SDL_MapRGBA(m_pSurface->format, 0, 0, 0, 255));
        return;
    }
    SDL_SetRenderDrawColor(m_pRenderer, 0, 0, 0, 255);
    SDL_SetRenderDrawBlendMode(m_pRenderer, SDL_BLENDMODE_NONE);
    SDL_RenderFillRect(m_pRenderer, &rect);
    SDL_SetRenderDrawBlendMode(m_pRenderer, SDL_BLENDMODE_BLEND);
}

void CWindowTarget::SetDirty()
{
    m_bWhollyDirty = true;
    m_DirtyRects.clear();
    m_MovedRects.clear();
    m_Hidden = SDL_Rect{0, 0, 0, 0};
}

bool CWindowTarget::IsShownAsAsked() const
{
    if (!m_pWindow || !m_bShown ||
        (SDL_GetWindowFlags(m_pWindow) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)))
        return false;
    int x = 0, y = 0;
    SDL_GetWindowPosition(m_pWindow, &x, &y);
    return x == m_nScreenX && y == m_nScreenY;
}

void CWindowTarget::HideCovered(const std::vector<SDL_Rect>& covers)
{
    if (!m_bHoldsPicture || covers.empty() || !IsDirty())
        return;
    m_Pieces.clear();
    if (m_bWhollyDirty)
        m_Pieces.push_back({0, 0, m_nWide, m_nTall});
    else
        m_Pieces = m_DirtyRects;
    int64_t nDirtyArea = 0, nHiddenArea = 0;
    for (const SDL_Rect& piece : m_Pieces)
        nDirtyArea += Area(piece);
    SDL_Rect hidden = m_Hidden;
    for (const SDL_Rect& screenCover : covers) {
        const SDL_Rect cover{screenCover.x - m_nScreenX, screenCover.y - m_nScreenY, screenCover.w,
                             screenCover.h};
        m_NextPieces.clear();
        for (const SDL_Rect& piece : m_Pieces) {
            SDL_Rect under;
            if (!SDL_IntersectRect(&piece, &cover, &under)) {
                m_NextPieces.push_back(piece);
                continue;
            }
            nHiddenArea += Area(under);
            if (hidden.w > 0)
                SDL_UnionRect(&hidden, &under, &hidden);
            else
                hidden = under;
            // What is left of the piece around the covered part.
            SDL_Rect around[4];
            const int nAround = SplitAround(piece, under, around);
            m_NextPieces.insert(m_NextPieces.end(), around, around + nAround);
        }
        m_Pieces.swap(m_NextPieces);
    }
    // Each piece left is painted on its own, a walk of the window's panels: a cover that hides
    // less than half of the dirty area would cost more pieces than it saves pixels.
    if (nHiddenArea == 0 || nHiddenArea * 2 < nDirtyArea)
        return;
    m_Hidden = hidden;
    m_bWhollyDirty = false;
    m_DirtyRects.clear();
    for (const SDL_Rect& piece : m_Pieces)
        AddDirtyRect(piece);
}

void CWindowTarget::UncoverHidden()
{
    const SDL_Rect hidden = m_Hidden;
    m_Hidden = SDL_Rect{0, 0, 0, 0};
    if (hidden.w > 0)
        AddDirtyRect(hidden);
}

void CWindowTarget::AddDirtyRect(SDL_Rect rect)
{
    const SDL_Rect whole{0, 0, m_nWide, m_nTall};
    if (m_bWhollyDirty || !SDL_IntersectRect(&rect, &whole, &rect))
        return;
    // Inside a dirty rectangle already (a control that asks again and again in one frame), it
    // adds nothing.
    for (const SDL_Rect& dirty : m_DirtyRects) {
        if (rect.x >= dirty.x && rect.y >= dirty.y && rect.x + rect.w <= dirty.x + dirty.w &&
            rect.y + rect.h <= dirty.y + dirty.h)
            return;
    }
    for (;;) {
        // Merging may make the box overlap rectangles it did not overlap before: merge until
        // none does.
        for (size_t i = 0; i < m_DirtyRects.size();) {
            if (Overlap(m_DirtyRects[i], rect)) {
                SDL_UnionRect(&m_DirtyRects[i], &rect, &rect);
                m_DirtyRects.erase(m_DirtyRects.begin() + static_cast<std::ptrdiff_t>(i));
                i = 0;
            } else {
                ++i;
            }
        }
        if (m_DirtyRects.size() < kMaxDirtyRects)
            break;
        // Too many: the rectangle joins the one that its box with it grows least, so that far
        // apart changes (a box and the window beside it) stay apart.
        size_t nBest = 0;
        int64_t nBestGrowth = INT64_MAX;
        for (size_t i = 0; i < m_DirtyRects.size(); ++i) {
            SDL_Rect joined;
            SDL_UnionRect(&m_DirtyRects[i], &rect, &joined);
            const int64_t nGrowth = Area(joined) - Area(m_DirtyRects[i]) - Area(rect);
            if (nGrowth < nBestGrowth) {
                nBestGrowth = nGrowth;
                nBest = i;
            }
        }
        SDL_UnionRect(&m_DirtyRects[nBest], &rect, &rect);
        m_DirtyRects.erase(m_DirtyRects.begin() + static_cast<std::ptrdiff_t>(nBest));
    }
    m_DirtyRects.push_back(rect);
}

void CWindowTarget::MoveArea(SDL_Rect area, int nDy)
{
    // Pixels kept stale under another window must not move into view stale.
    UncoverHidden();
    const SDL_Rect whole{0, 0, m_nWide, m_nTall};
    if (m_bWhollyDirty || nDy == 0 || !SDL_IntersectRect(&area, &whole, &area))
        return;
    if (!m_bHoldsPicture || std::abs(nDy) >= area.h) {
        AddDirtyRect(area);
        return;
    }
    // A dirty rectangle inside the area moves with it; one that reaches out of it stays too.
    SDL_Rect dirty[2 * kMaxDirtyRects];
    size_t nDirty = 0;
    for (const SDL_Rect& rect : m_DirtyRects) {
        SDL_Rect part;
        const bool bOverlaps = SDL_IntersectRect(&rect, &area, &part);
        if (!bOverlaps || !SDL_RectEquals(&part, &rect))
            dirty[nDirty++] = rect;
        if (!bOverlaps)
            continue;
        part.y += nDy;
        if (SDL_IntersectRect(&part, &area, &part))
            dirty[nDirty++] = part;
    }
    m_DirtyRects.clear();
    SDL_RenderFlush(m_pRenderer);
    AwaitPresentRead();
    // Row by row, from the end the rows move towards, so no row is read after it was written.
    const int nPitch = m_pSurface->pitch;
    const size_t nRowBytes = static_cast<size_t>(area.w) * m_pSurface->format->BytesPerPixel;
    Uint8* pLeft = static_cast<Uint8*>(m_pSurface->pixels) +
                   static_cast<size_t>(area.x) * m_pSurface->format->BytesPerPixel;
    const int nKept = area.h - std::abs(nDy);
    for (int i = 0; i < nKept; ++i) {
        const int nTo = nDy < 0 ? area.y + i : area.y + area.h - 1 - i;
        memcpy(pLeft + static_cast<ptrdiff_t>(nTo) * nPitch,
               pLeft + static_cast<ptrdiff_t>(nTo - nDy) * nPitch, nRowBytes);
    }
    AddDirtyRect(nDy > 0 ? SDL_Rect{area.x, area.y, area.w, nDy}
                         : SDL_Rect{area.x, area.y + nKept, area.w, -nDy});
    for (size_t i = 0; i < nDirty; ++i)
        AddDirtyRect(dirty[i]);
    for (const SDL_Rect& shown : m_MovedRects)
        if (SDL_RectEquals(&shown, &area))
            return;
    m_MovedRects.push_back(area);
}

void CWindowTarget::MarkExposed()
{
    if (m_bHoldsPicture)
        m_bExposed = true;
    else
        SetDirty();
}

int SplitAround(const SDL_Rect& rect, const SDL_Rect& cut, SDL_Rect* pOut)
{
    int n = 0;
    if (cut.y > rect.y)
        pOut[n++] = {rect.x, rect.y, rect.w, cut.y - rect.y};
    if (cut.y + cut.h < rect.y + rect.h)
        pOut[n++] = {rect.x, cut.y + cut.h, rect.w, rect.y + rect.h - cut.y - cut.h};
    if (cut.x > rect.x)
        pOut[n++] = {rect.x, cut.y, cut.x - rect.x, cut.h};
    if (cut.x + cut.w < rect.x + rect.w)
        pOut[n++] = {cut.x + cut.w, cut.y, rect.x + rect.w - cut.x - cut.w, cut.h};
    return n;
}

void JoinPresentRects(const std::vector<SDL_Rect>& moved, const std::vector<SDL_Rect>& dirty,
                      std::vector<SDL_Rect>& out)
{
    out.assign(moved.begin(), moved.end());
    for (const SDL_Rect& rect : dirty) {
        bool bJoined = false;
        for (SDL_Rect& shown : out) {
            SDL_Rect both;
            SDL_UnionRect(&shown, &rect, &both);
            // Inside it, or beside it along a whole edge: their box is no larger than the two.
            const bool bInside = SDL_RectEquals(&both, &shown);
            const bool bBeside = (rect.x == shown.x && rect.w == shown.w &&
                                  (rect.y == shown.y + shown.h || rect.y + rect.h == shown.y)) ||
                                 (rect.y == shown.y && rect.h == shown.h &&
                                  (rect.x == shown.x + shown.w || rect.x + rect.w == shown.x));
            if (bInside || bBeside) {
                shown = both;
                bJoined = true;
                break;
            }
        }
        if (!bJoined)
            out.push_back(rect);
    }
}

void CWindowTarget::Present()
{
    SDL_RenderFlush(m_pRenderer);
    SDL_Rect whole{0, 0, m_nWide, m_nTall};
    const bool bWhole = m_bWhollyDirty || m_bExposed;
    JoinPresentRects(m_MovedRects, m_DirtyRects, m_PresentRects);
    const SDL_Rect* pRects = bWhole ? &whole : m_PresentRects.data();
    const int nRects = bWhole ? 1 : static_cast<int>(m_PresentRects.size());
    m_bHoldsPicture = m_bHoldsPicture || m_bWhollyDirty;
    m_bExposed = false;
    if (m_pWindow && m_pPresenter) {
        m_pPresenter->Present(pRects, nRects);
    } else if (m_pWindow) {
        const bool bShown = PresentThroughWindowSurface(pRects, nRects);
        if (!bShown && !m_bPresentFailed)
            Warning("tesk2: a window cannot show what was drawn: %s\n", LastSDLError());
        m_bPresentFailed = !bShown;
    }
    m_bWhollyDirty = false;
    m_DirtyRects.clear();
    m_MovedRects.clear();
}

void CWindowTarget::AwaitPresentRead()
{
    if (m_pPresenter)
        m_pPresenter->AwaitRead();
}

bool CWindowTarget::PresentThroughWindowSurface(const SDL_Rect* pRects, int nRects)
{
    SDL_ClearError();
    SDL_Surface* pWindowSurface = SDL_GetWindowSurface(m_pWindow);
    if (!pWindowSurface)
        return false;
    SDL_SetSurfaceBlendMode(m_pSurface, SDL_BLENDMODE_NONE);
    for (int i = 0; i < nRects; ++i) {
        SDL_Rect area = pRects[i];
        if (SDL_BlitSurface(m_pSurface, &pRects[i], pWindowSurface, &area) != 0)
            return false;
    }
    return SDL_UpdateWindowSurfaceRects(m_pWindow, pRects, nRects) == 0;
}

bool CWindowTarget::CanPresent() const
{
    SDL_ClearError();
    return m_pWindow && (m_pPresenter || SDL_GetWindowSurface(m_pWindow));
}

void CWindowTarget::CopyPixels(int x, int y, int nWide, int nTall, unsigned char* pOut) const
{
    if (!m_pSurface)
        return;
    for (int row = 0; row < nTall; ++row) {
        const int sy = y + row - m_nScreenY;
        if (sy < 0 || sy >= m_nTall)
            continue;
        const Uint32* pSrc = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(m_pSurface->pixels) + sy * m_pSurface->pitch);
        for (int col = 0; col < nWide; ++col) {
            const int sx = x + col - m_nScreenX;
            if (sx < 0 || sx >= m_nWide)
                continue;
            const Uint32 p = pSrc[sx];
            unsigned char* pDst = pOut + (static_cast<size_t>(row) * nWide + col) * 4;
            pDst[0] = static_cast<unsigned char>(p >> 16);
            pDst[1] = static_cast<unsigned char>(p >> 8);
            pDst[2] = static_cast<unsigned char>(p);
            pDst[3] = 255;
        }
    }
}

void CWindowTarget::ShowAt(int x, int y, int nWide, int nTall)
{
    int nWindowWide = 0, nWindowTall = 0;
    SDL_GetWindowSize(m_pWindow, &nWindowWide, &nWindowTall);
    if (nWindowWide != nWide || nWindowTall != nTall)
        SDL_SetWindowSize(m_pWindow, nWide, nTall);
    // Each placing is several round trips to an X server. A window never shown stands where
    // it was made, and a hidden one where it was last placed or moved to (SDL follows the
    // moves): only the placing after the show (a window manager may have put it elsewhere) is
    // needed then.
    int nWindowX = 0, nWindowY = 0;
    SDL_GetWindowPosition(m_pWindow, &nWindowX, &nWindowY);
    if (x != m_nScreenX || y != m_nScreenY ||
        (!m_bShown && m_bEverShown && (nWindowX != x || nWindowY != y)))
        SDL_SetWindowPosition(m_pWindow, x, y);
    m_nScreenX = x;
    m_nScreenY = y;
    SetSize(nWide, nTall);
    if (!m_bShown) {
        SDL_ShowWindow(m_pWindow);
        // SDL already holds the window at x, y: the move after the show is only asked for (a
        // window manager may have put the window elsewhere), not waited on.
        if (!MoveXWindow(m_pWindow, x, y))
            SDL_SetWindowPosition(m_pWindow, x, y);
        m_bShown = true;
        m_bEverShown = true;
        SetDirty();
    }
}

void CWindowTarget::Hide()
{
    if (m_bShown)
        SDL_HideWindow(m_pWindow);
    m_bShown = false;
}

void CWindowTarget::Raise()
{
    if (m_bShown)
        SDL_RaiseWindow(m_pWindow);
}

void CWindowTarget::SetTitle(const char* pszTitle)
{
    if (m_pWindow)
        SDL_SetWindowTitle(m_pWindow, pszTitle);
}

void CWindowTarget::SetMinimized(bool bMinimized)
{
    if (!m_pWindow)
        return;
    if (bMinimized)
        SDL_MinimizeWindow(m_pWindow);
    else
        SDL_RestoreWindow(m_pWindow);
}

void CWindowTarget::Flash(bool bFlash)
{
    if (m_pWindow)
        SDL_FlashWindow(m_pWindow, bFlash ? SDL_FLASH_UNTIL_FOCUSED : SDL_FLASH_CANCEL);
    m_bFlashed = m_pWindow && bFlash;
}

void CWindowTarget::GetWindowPosition(int& x, int& y) const
{
    if (m_pWindow)
        SDL_GetWindowPosition(m_pWindow, &x, &y);
}

uint32_t CWindowTarget::GetWindowId() const
{
    return m_pWindow ? SDL_GetWindowID(m_pWindow) : 0;
}

bool CWindowTarget::ContainsScreenPoint(int x, int y) const
{
    return m_bShown && x >= m_nScreenX && y >= m_nScreenY && x < m_nScreenX + m_nWide &&
           y < m_nScreenY + m_nTall;
}

void CWindowTarget::SetScreenPos(int x, int y)
{
    m_nScreenX = x;
    m_nScreenY = y;
}

} // namespace tesk2
