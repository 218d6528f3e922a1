// What the tool's benchmarks share: wall and CPU clocks, the application object stopped after a
// number of frame passes (a hook sees each pass), running it as main does with a command line,
// the headless environment with or without a player's 1,000 entries, the end of a listing, the
// bare floor's one painted frame. Benchmark code; the frame loop's thread.
#pragma once

#include "QelMapPublishApp.h"

#include <functional>
#include <string>
#include <vector>

namespace tool_bench {

double WallSeconds();
double CpuSeconds();
// The folder of this executable (build/apptree/bin).
std::string BinFolder();

// The application object, stopped after m_nFramesWanted frame passes.
class CBenchApp : public CQelMapPublishApp
{
  public:
    int m_nFramesWanted = 1;
    std::function<void(int)> m_OnFrame;

    // One pass of the tool's frame loop as its own loop runs it (sleep, callbacks, one frame),
    // without the hook or the count: for a hook that drives the passes of what it measures.
    void RunPlainPass() { CQelMapPublishApp::RunFramePass(); }

  protected:
    void RunFramePass() override;

  private:
    int m_nFrames = 0;
};

// Runs the tool the way main does, with these arguments after the program; the exit code.
int RunTool(CBenchApp& app, const std::vector<std::string>& args = {});

// The UI core headless, SDL without display and sound, the service's state in that folder.
void SetHeadlessEnvironment(const std::string& strStateRoot);

// The entries of the player of the listing benchmarks.
constexpr int kListedEntries = 1000;
// The headless environment with a service state without entries, or with kListedEntries of them
// (each state made on first use and removed at exit).
void SetUpEnvironment(bool bEntries = false);

// The browser window's listing has ended and its wait box is gone.
bool IsListingDone();

// One empty frame of a bare program: the tool's modules loaded, SDL started without a display,
// and one cleared and presented frame of a software renderer in memory, the way the UI core
// paints when it runs headless. onPainted runs after the frame, before anything is released.
void PaintBareFrame(const std::function<void()>& onPainted = {});

} // namespace tool_bench
