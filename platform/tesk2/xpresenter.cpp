// Kept apart from the rest of the module: X11's headers define names that clash with ours.
#include "xpresenter.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <cstring>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

namespace tesk2 {

struct CXPresenter::State
{
    Display* m_pDisplay = nullptr;
    Window m_Window = 0;
    Visual* m_pVisual = nullptr;
    int m_nDepth = 0;
    GC m_GC = nullptr;
    XShmSegmentInfo m_Segment{};
    XImage* m_pImage = nullptr;
};

namespace {

// Set by the error handler while a segment is attached: Xlib's error callback carries no
// context of its own, and an unhandled error would end the process. Errors of other requests go
// on to the handler that was installed before.
bool s_bAttachFailed = false;
unsigned long s_nAttachSerial = 0;
XErrorHandler s_pHandlerBeforeAttach = nullptr;

int64_t s_nPresentedPixels = 0;
int s_nWaits = 0;

int NoteAttachError(Display* pDisplay, XErrorEvent* pError)
{
    if (pError->serial == s_nAttachSerial) {
        s_bAttachFailed = true;
        return 0;
    }
    return s_pHandlerBeforeAttach ? s_pHandlerBeforeAttach(pDisplay, pError) : 0;
}

// The visual and depth SDL gives its windows without a GL or Vulkan context: those of its display,
// the same for every such window there. Kept from the first window (by the visual's id, found
// again in the display's own records) so that the next ones ask the server nothing.
struct KnownVisual
{
    Display* m_pDisplay = nullptr;
    int m_nConnection = -1;
    int m_nSdlDisplay = -1;
    VisualID m_nVisualId = 0;
    int m_nDepth = 0;
};
KnownVisual s_KnownVisual;

// The display's visual of that id and depth, from what Xlib learnt at the connection; null none.
Visual* FindVisual(Display* pDisplay, VisualID nId, int nDepth)
{
    for (int nScreen = 0; nScreen < ScreenCount(pDisplay); ++nScreen) {
        const Screen* pScreen = ScreenOfDisplay(pDisplay, nScreen);
        for (int i = 0; i < pScreen->ndepths; ++i) {
            const Depth& depth = pScreen->depths[i];
            for (int v = 0; depth.depth == nDepth && v < depth.nvisuals; ++v)
                if (depth.visuals[v].visualid == nId)
                    return &depth.visuals[v];
        }
    }
    return nullptr;
}

// The window's visual and depth; false when the server could not tell them.
bool GetWindowVisual(SDL_Window* pWindow, Display* pDisplay, Window window, Visual*& pVisual,
                     int& nDepth)
{
    const bool bDisplayVisual =
        (SDL_GetWindowFlags(pWindow) & (SDL_WINDOW_OPENGL | SDL_WINDOW_VULKAN)) == 0;
    const KnownVisual key{pDisplay, ConnectionNumber(pDisplay), SDL_GetWindowDisplayIndex(pWindow)};
    const KnownVisual& known = s_KnownVisual;
    if (bDisplayVisual && known.m_pDisplay == key.m_pDisplay &&
        known.m_nConnection == key.m_nConnection && known.m_nSdlDisplay == key.m_nSdlDisplay) {
        pVisual = FindVisual(pDisplay, known.m_nVisualId, known.m_nDepth);
        nDepth = known.m_nDepth;
        if (pVisual)
            return true;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(pDisplay, window, &attributes))
        return false;
    pVisual = attributes.visual;
    nDepth = attributes.depth;
    if (bDisplayVisual) {
        s_KnownVisual = key;
        s_KnownVisual.m_nVisualId = XVisualIDFromVisual(pVisual);
        s_KnownVisual.m_nDepth = nDepth;
    }
    return true;
}

// Shared memory reaches only an X server on this machine.
bool IsLocalDisplay(Display* pDisplay)
{
    const char* pszName = DisplayString(pDisplay);
    return pszName && (pszName[0] == ':' || strncmp(pszName, "unix:", 5) == 0);
}

} // namespace

CXPresenter::CXPresenter(std::unique_ptr<State> pState) : m_pState(std::move(pState)) {}

CXPresenter::~CXPresenter()
{
    ReleaseImage();
    XFreeGC(m_pState->m_pDisplay, m_pState->m_GC);
}

std::unique_ptr<CXPresenter> CXPresenter::Create(SDL_Window* pWindow)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!pWindow || !SDL_GetWindowWMInfo(pWindow, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    Display* pDisplay = info.info.x11.display;
    if (!pDisplay || !IsLocalDisplay(pDisplay) || !XShmQueryExtension(pDisplay))
        return nullptr;
    Visual* pVisual = nullptr;
    int nDepth = 0;
    if (!GetWindowVisual(pWindow, pDisplay, info.info.x11.window, pVisual, nDepth))
        return nullptr;
    // ARGB8888 in memory is B, G, R, A on a little-endian machine: a 24- or 32-bit true-colour
    // visual with these masks takes it unchanged.
    if ((nDepth != 24 && nDepth != 32) || pVisual->red_mask != 0xFF0000 ||
        pVisual->green_mask != 0xFF00 || pVisual->blue_mask != 0xFF ||
        ImageByteOrder(pDisplay) != LSBFirst || SDL_BYTEORDER != SDL_LIL_ENDIAN)
        return nullptr;
    auto pState = std::make_unique<State>();
    pState->m_pDisplay = pDisplay;
    pState->m_Window = info.info.x11.window;
    pState->m_pVisual = pVisual;
    pState->m_nDepth = nDepth;
    pState->m_GC = XCreateGC(pDisplay, pState->m_Window, 0, nullptr);
    if (!pState->m_GC)
        return nullptr;
    return std::unique_ptr<CXPresenter>(new CXPresenter(std::move(pState)));
}

void CXPresenter::ReleaseImage()
{
    State& s = *m_pState;
    if (!s.m_pImage)
        return;
    XShmDetach(s.m_pDisplay, &s.m_Segment);
    XSync(s.m_pDisplay, False);
    s.m_pImage->data = nullptr; // the segment is not Xlib's to free
    XDestroyImage(s.m_pImage);
    s.m_pImage = nullptr;
    shmdt(s.m_Segment.shmaddr);
    s.m_Segment = XShmSegmentInfo{};
}

bool CXPresenter::Reserve(int nWide, int nTall)
{
    State& s = *m_pState;
    if (s.m_pImage && s.m_pImage->width >= nWide && s.m_pImage->height >= nTall)
        return true;
    ReleaseImage();
    XImage* pImage = XShmCreateImage(s.m_pDisplay, s.m_pVisual, static_cast<unsigned>(s.m_nDepth),
                                     ZPixmap, nullptr, &s.m_Segment, static_cast<unsigned>(nWide),
                                     static_cast<unsigned>(nTall));
    if (!pImage)
        return false;
    if (pImage->bits_per_pixel != 32) {
        XDestroyImage(pImage);
        return false;
    }
    const size_t nBytes = static_cast<size_t>(pImage->bytes_per_line) * pImage->height;
    s.m_Segment.shmid = shmget(IPC_PRIVATE, nBytes, IPC_CREAT | 0600);
    void* pMemory = s.m_Segment.shmid >= 0 ? shmat(s.m_Segment.shmid, nullptr, 0) : nullptr;
    if (!pMemory || pMemory == reinterpret_cast<void*>(-1)) {
        if (s.m_Segment.shmid >= 0)
            shmctl(s.m_Segment.shmid, IPC_RMID, nullptr);
        XDestroyImage(pImage);
        s.m_Segment = XShmSegmentInfo{};
        return false;
    }
#if defined(MADV_POPULATE_WRITE)
    // The window's first paint writes every pixel: its pages are made in one call rather than
    // one fault each (a kernel without the call leaves them to the faults, as before).
    madvise(pMemory, nBytes, MADV_POPULATE_WRITE);
#endif
    s.m_Segment.shmaddr = static_cast<char*>(pMemory);
    s.m_Segment.readOnly = False;
    pImage->data = s.m_Segment.shmaddr;
    // One round trip: the attach's own error is told apart by its serial.
    s_bAttachFailed = false;
    s_nAttachSerial = NextRequest(s.m_pDisplay);
    s_pHandlerBeforeAttach = XSetErrorHandler(NoteAttachError);
    const bool bAttached = XShmAttach(s.m_pDisplay, &s.m_Segment) != 0;
    XSync(s.m_pDisplay, False);
    XSetErrorHandler(s_pHandlerBeforeAttach);
    s_pHandlerBeforeAttach = nullptr;
    // The segment goes away with its last user from here on.
    shmctl(s.m_Segment.shmid, IPC_RMID, nullptr);
    if (!bAttached || s_bAttachFailed) {
        pImage->data = nullptr;
        XDestroyImage(pImage);
        shmdt(s.m_Segment.shmaddr);
        s.m_Segment = XShmSegmentInfo{};
        return false;
    }
    s.m_pImage = pImage;
    return true;
}

void* CXPresenter::GetPixels() const
{
    return m_pState->m_pImage ? m_pState->m_pImage->data : nullptr;
}

int CXPresenter::GetPitch() const
{
    return m_pState->m_pImage ? m_pState->m_pImage->bytes_per_line : 0;
}

int CXPresenter::GetWide() const
{
    return m_pState->m_pImage ? m_pState->m_pImage->width : 0;
}

int CXPresenter::GetTall() const
{
    return m_pState->m_pImage ? m_pState->m_pImage->height : 0;
}

void CXPresenter::Present(const SDL_Rect* pRects, int nRects)
{
    State& s = *m_pState;
    if (!s.m_pImage)
        return;
    bool bAny = false;
    for (int i = 0; i < nRects; ++i) {
        const SDL_Rect& r = pRects[i];
        if (r.w <= 0 || r.h <= 0)
            continue;
        XShmPutImage(s.m_pDisplay, s.m_Window, s.m_GC, s.m_pImage, r.x, r.y, r.x, r.y,
                     static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), False);
        s_nPresentedPixels += static_cast<int64_t>(r.w) * r.h;
        bAny = true;
    }
    if (bAny) {
        m_bUnread = true;
        m_nLastPutSerial = NextRequest(s.m_pDisplay) - 1;
        XFlush(s.m_pDisplay);
    }
}

void CXPresenter::AwaitRead()
{
    // The server answers a client's requests in order: an answer to a later one (a reply or an
    // event) says that the image was read.
    if (m_bUnread && LastKnownRequestProcessed(m_pState->m_pDisplay) < m_nLastPutSerial) {
        XSync(m_pState->m_pDisplay, False);
        ++s_nWaits;
    }
    m_bUnread = false;
}

int64_t CXPresenter::GetPresentedPixelCount()
{
    return s_nPresentedPixels;
}

int CXPresenter::GetWaitCount()
{
    return s_nWaits;
}

} // namespace tesk2
