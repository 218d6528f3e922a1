// The display entry points of display.h, on the module's one surface object.
#include "display.h"

#include "surface.h"

namespace tesk2 {

// Forwards the module's display calls to a single surface object, which holds the state they
// share. Whichever entry point runs first creates it, so the interfaces can be fetched before
// Display_Init. Because it is held by a pointer and not deleted, no static destructor ends it at
// exit, and interface pointers handed out earlier stay valid.
CTeskSurface& GetSurfaceObject()
{
    static CTeskSurface* s_pSurface = new CTeskSurface(); // lives until the process ends
    return *s_pSurface;
}

ITeskSurface* Display_GetSurface()
{
    return &GetSurfaceObject();
}

ITeskSurfaceTest* Display_GetSurfaceTest()
{
    // The same object as Display_GetSurface returns, seen through its test interface, so the test
    // hooks act on the live surface.
    return &GetSurfaceObject();
}

void Display_SetHost(IDisplayHost* pHost)
{
    // Has to come before Display_Init, as the host is the surface's way to the panel store.
    GetSurfaceObject().SetHost(pHost);
}

bool Display_Init()
{
    return GetSurfaceObject().Init();
}

void Display_Shutdown()
{
    GetSurfaceObject().Shutdown();
}

void Display_PaintFrame()
{
    GetSurfaceObject().PaintFrame();
}

void Display_PanelReleased(PanelHandle hPanel)
{
    GetSurfaceObject().PanelReleased(hPanel);
}

bool Display_IsMultiWindow()
{
    return GetSurfaceObject().IsMultiWindowMode();
}

bool Display_WindowToScreen(uint32_t nWindowId, int& x, int& y)
{
    return GetSurfaceObject().WindowToScreen(nWindowId, x, y);
}

PanelHandle Display_GetWindowPanel(uint32_t nWindowId)
{
    return GetSurfaceObject().GetWindowPanel(nWindowId);
}

void Display_HandleEvent(const SDL_Event& event)
{
    GetSurfaceObject().HandleEvent(event);
}

bool Display_GetWindowScreenPos(uint32_t nWindowId, int& x, int& y)
{
    return GetSurfaceObject().GetWindowScreenPos(nWindowId, x, y);
}

void Display_SetTextInputPos(int x, int y)
{
    GetSurfaceObject().SetTextInputPos(x, y);
}

void Display_InvalidatePanel(PanelHandle hPanel)
{
    GetSurfaceObject().InvalidatePanel(hPanel);
}

bool Display_GetPaintRegion(int& x0, int& y0, int& x1, int& y1)
{
    return GetSurfaceObject().GetPaintRegion(x0, y0, x1, y1);
}

void Display_ClaimInputFocus()
{
    GetSurfaceObject().ClaimInputFocus();
}

} // namespace tesk2
