// Shared fixture of the toolkit's tests: loads the real UI core (tesk2.so, headless, a 640 x 480
// virtual screen) and the file system once per process, connects this binary's interface
// globals, starts the control library and loads the default scheme. Each test gets a root panel
// set as the surface's embedded panel; the root deletes its auto-delete children at the end.
#pragma once

#include "ModuleLoading.h"
#include "kelm0/dbg.h"
#include "tesk/itesk.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskpanel.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "tesk/itesktest.h"
#include "toolkit/Panel.h"
#include "trovash/ifilesystem.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace toolkit_test {

struct Modules
{
    ITesk* m_pTesk = nullptr;
    ITeskPanel* m_pPanel = nullptr;
    ITeskSurface* m_pSurface = nullptr;
    ITeskSurfaceTest* m_pSurfaceTest = nullptr;
    ITeskTest* m_pTest = nullptr;
    ITeskInput* m_pInput = nullptr;
    ITeskSchemeManager* m_pSchemes = nullptr;
    IKFileSystem* m_pFileSystem = nullptr;
    SchemeHandle m_hScheme = 0;
};
// Loaded and started on first use; m_pTesk is null when that failed.
const Modules& GetModules();

// Collects every logged line (developer lines included) while it lives.
class LogCapture final : public ILoggingListener
{
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void Log(const LoggingContext_t* pContext, const char* pszMessage) override;
    // The lines that contain the fragment.
    int Count(const std::string& fragment) const;
    std::vector<std::string> m_Lines;

  private:
    int m_nOldDeveloperLevel;
};

class ToolkitTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;
    void Frame(int nFrames = 1);
    // R, G, B, A of one screen pixel of the last frame.
    std::vector<int> PixelAt(int x, int y);

    Modules m;
    tesk::Panel* m_pRoot = nullptr;
};

} // namespace toolkit_test
