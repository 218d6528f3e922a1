// What the tool's benchmarks share: wall and CPU clocks, the application object stopped after a
// number of frame passes (a hook sees each pass), running it as main does with a command line,
// the headless environment, and the bare floor's one painted frame. Benchmark code; the frame
// loop's thread.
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

  protected:
    void RunFramePass() override;

  private:
    int m_nFrames = 0;
};

// Runs the tool the way main does, with these arguments after the program; the exit code.
int RunTool(CBenchApp& app, const std::vector<std::string>& args = {});

// The UI core headless, SDL without display and sound, the service's state in that folder.
void SetHeadlessEnvironment(const std::string& strStateRoot);

// One empty frame of a bare program: the tool's modules loaded, SDL started without a display,
// and one cleared and presented frame of a software renderer in memory, the way the UI core
// paints when it runs headless.
void PaintBareFrame();

} // namespace tool_bench
