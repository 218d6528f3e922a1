// One empty frame of a bare program: the tool's modules (trovash, kavrel, tesk2) loaded from the
// bin folder, SDL started without a display, and one cleared and presented frame of a software
// renderer in memory, the way the UI core paints when it runs headless. For the floors of the
// tool's start-up, memory and publish dialog benchmarks; the modules alone for the floor of its
// start under X.
#pragma once

#include "testsupport/ModuleLoading.h"

#include <SDL.h>
#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <string>

namespace process_bench {

// The tool's modules loaded from the bin folder as long as the object lives.
class CToolModules
{
  public:
    // False (with a line on standard error) from IsLoaded when one did not load.
    explicit CToolModules(const std::string& strBin)
    {
        const char* const rgpszModules[] = {"trovash.so", "kavrel.so", "tesk2.so"};
        for (int i = 0; i < kModules; ++i) {
            m_rgpModules[i] = testsupport::LoadModule(strBin, rgpszModules[i]);
            m_bLoaded &= m_rgpModules[i] != nullptr;
        }
    }
    ~CToolModules()
    {
        for (void* pModule : m_rgpModules) {
            if (pModule)
                dlclose(pModule);
        }
    }
    CToolModules(const CToolModules&) = delete;
    CToolModules& operator=(const CToolModules&) = delete;

    bool IsLoaded() const { return m_bLoaded; }

  private:
    static constexpr int kModules = 3;
    void* m_rgpModules[kModules] = {};
    bool m_bLoaded = true;
};

// onPainted runs after the frame, before anything is released; false (with a line on standard
// error) when a module did not load or SDL did not start.
inline bool PaintBareFrame(const std::string& strBin, const std::function<void()>& onPainted = {})
{
    constexpr int kScreenWide = 1280; // the UI core's screen when it runs headless
    constexpr int kScreenTall = 800;
    const CToolModules modules(strBin);
    const bool bStarted = modules.IsLoaded() && SDL_Init(SDL_INIT_EVENTS) == 0;
    if (bStarted) {
        SDL_Surface* pScreen = SDL_CreateRGBSurfaceWithFormat(0, kScreenWide, kScreenTall, 32,
                                                              SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* pRenderer = SDL_CreateSoftwareRenderer(pScreen);
        SDL_SetRenderDrawColor(pRenderer, 0, 0, 0, 255);
        SDL_RenderClear(pRenderer);
        SDL_RenderPresent(pRenderer);
        if (onPainted)
            onPainted();
        SDL_DestroyRenderer(pRenderer);
        SDL_FreeSurface(pScreen);
        SDL_Quit();
    }
    return bStarted;
}

} // namespace process_bench
