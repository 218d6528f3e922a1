// Shows software-drawn pixels in an SDL window on a local X display through a shared-memory
// image of its own. The image is kept across size changes and grows in steps; SDL's window
// framebuffer is made anew, shared memory and its first-touch page faults included, at every
// size change. Kept apart from the rest of the module: X11's headers define names that clash
// with ours. Frame-loop thread only.
#pragma once

#include <cstdint>
#include <memory>

struct SDL_Rect;
struct SDL_Window;

namespace tesk2 {

class CXPresenter
{
  public:
    // A presenter for the window; null when it is not an X window, the display is not local or
    // cannot share memory, or its visual does not take ARGB8888 pixels as they are.
    static std::unique_ptr<CXPresenter> Create(SDL_Window* pWindow);
    ~CXPresenter();
    CXPresenter(const CXPresenter&) = delete;
    CXPresenter& operator=(const CXPresenter&) = delete;

    // Makes the image at least nWide x nTall pixels; a large enough image is kept as it is.
    // A new image invalidates GetPixels. False when it cannot be made (the presenter then has
    // no image).
    bool Reserve(int nWide, int nTall);
    // The image's ARGB8888 pixels (null when there is none), GetPitch() bytes a row.
    void* GetPixels() const;
    int GetPitch() const;
    int GetWide() const;
    int GetTall() const;
    // Shows these rectangles of the image (window coordinates) in the window: sent at once, read
    // by the X server after the call (AwaitRead before the pixels are drawn again).
    void Present(const SDL_Rect* pRects, int nRects);
    // Returns once the X server has read what was presented: at once when an answer to a later
    // request has come since (any round trip on the display, every window's included), else
    // after one.
    void AwaitRead();

    // Pixels presented and round trips made by AwaitRead so far, over every presenter.
    static int64_t GetPresentedPixelCount();
    static int GetWaitCount();

  private:
    struct State;
    explicit CXPresenter(std::unique_ptr<State> pState);
    void ReleaseImage();

    std::unique_ptr<State> m_pState;
    bool m_bUnread = false;             // presented, not yet known to be read by the server
    unsigned long m_nLastPutSerial = 0; // the request of the last rectangle presented
};

} // namespace tesk2
