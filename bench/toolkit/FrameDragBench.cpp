// A tesk::Frame with its own OS window under an X server of the benchmark's own (Xvfb): a frame in
// which its bottom-right grip resizes it by a pixel against one in which its caption moves it by
// a pixel, both driven by the pointer through the UI core's input, one step per frame.
#include "TeskHarness.h"
#include "corelib/interface.h"
#include "toolkit/ControlFactory.h"
#include "toolkit/Frame.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr int kFrameX = 100, kFrameY = 100, kFrameWide = 400, kFrameTall = 300;
double s_flMoveMicros = 0; // the caption drag's time per frame, the resize's floor

const tesk2_support::TeskModules* StartWindows()
{
    static const tesk2_support::TeskModules* s_pModules =
        []() -> const tesk2_support::TeskModules* {
        const tesk2_support::TeskModules& m =
            tesk2_support::StartTesk({tesk2_support::TeskDisplay::Xvfb, 1280, 1024});
        if (!m.m_pTesk || !m.m_pSurfaceTest->IsMultiWindow())
            return nullptr;
        m.m_pFileSystem->AddSearchPath((tesk2_support::GetBinFolder() + "/../platform").c_str(),
                                       "PLATFORM");
        InterfaceFactoryFn factories[] = {m.m_pfnFactory, tesk2_support::FileSystemFactory};
        ConnectInterfaces(factories, 2);
        if (!tesk::InitTeskControls("FrameDragBench", factories, 2) ||
            !m.m_pSchemes->LoadSchemeFromFile("resource/TeskScheme.res", "Tesk"))
            return nullptr;
        return &m;
    }();
    return s_pModules;
}

// A shown frame on a root panel, past its fade-in.
struct DragScene
{
    explicit DragScene(const tesk2_support::TeskModules& modules) : m(modules)
    {
        m_pRoot = std::make_unique<tesk::Panel>(nullptr, "root");
        m.m_pSurface->SetEmbeddedPanel(m_pRoot->GetPanelHandle());
        m_pFrame = new tesk::Frame(m_pRoot.get(), "frame");
        m_pFrame->SetBounds(kFrameX, kFrameY, kFrameWide, kFrameTall);
        m_pFrame->SetTitle("Drag me", true);
        m_pFrame->Activate();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        while (std::chrono::steady_clock::now() < end)
            m.m_pTesk->RunFrame();
    }
    ~DragScene()
    {
        m.m_pTest->InjectMouseButton(MOUSE_LEFT, false);
        m.m_pTesk->RunFrame();
        delete m_pFrame;
        m.m_pSurface->SetEmbeddedPanel(0);
        m_pRoot.reset();
        m.m_pTesk->RunFrame();
    }
    // Presses at x, y, then one frame per iteration with the pointer a pixel further along x
    // and y, back and forth over 50 pixels; microseconds per frame.
    double Run(benchmark::State& state, int x, int y)
    {
        m.m_pTest->InjectCursorMove(x, y);
        m.m_pTesk->RunFrame();
        m.m_pTest->InjectMouseButton(MOUSE_LEFT, true);
        m.m_pTesk->RunFrame();
        int nStep = 0;
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            const int n = (nStep / 50) % 2 == 0 ? nStep % 50 : 50 - nStep % 50;
            m.m_pTest->InjectCursorMove(x + n, y + n);
            m.m_pTesk->RunFrame();
            if (nStep == 10) {
                int bx = 0, by = 0, bw = 0, bt = 0;
                m_pFrame->GetBounds(bx, by, bw, bt);
                m_bChanged = bx != kFrameX || by != kFrameY || bw != kFrameWide || bt != kFrameTall;
            }
            ++nStep;
        }
        const double flSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return flSeconds * 1e6 / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    }

    const tesk2_support::TeskModules& m;
    std::unique_ptr<tesk::Panel> m_pRoot;
    tesk::Frame* m_pFrame = nullptr;
    bool m_bChanged = false; // the drag had moved or sized the frame ten frames in
};

void BM_CaptionMoveFrame(benchmark::State& state)
{
    const tesk2_support::TeskModules* m = StartWindows();
    if (!m) {
        state.SkipWithError("the UI core or the control library did not start on Xvfb");
        return;
    }
    DragScene scene(*m);
    // The caption, clear of the title-bar buttons.
    s_flMoveMicros = scene.Run(state, kFrameX + 150, kFrameY + 12);
    if (!scene.m_bChanged && state.iterations() > 10)
        state.SkipWithError("the caption did not move the frame");
    state.counters["us/frame"] = s_flMoveMicros;
}

void BM_GripResizeFrame(benchmark::State& state)
{
    const tesk2_support::TeskModules* m = StartWindows();
    if (!m) {
        state.SkipWithError("the UI core or the control library did not start on Xvfb");
        return;
    }
    DragScene scene(*m);
    // The bottom-right grip (18 x 18 in the corner).
    const double flMicros = scene.Run(state, kFrameX + kFrameWide - 8, kFrameY + kFrameTall - 8);
    state.counters["us/frame"] = flMicros;
    if (!scene.m_bChanged && state.iterations() > 10)
        state.SkipWithError("the grip did not resize the frame");
    if (s_flMoveMicros > 0)
        state.counters["x_move"] = flMicros / s_flMoveMicros;
}

BENCHMARK(BM_CaptionMoveFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GripResizeFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
