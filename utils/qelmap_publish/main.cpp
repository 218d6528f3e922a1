// The tool's entry point and its two static groups: the application object, then the runner
// around it (constructed in this order, before main).

#include "QelMapPublishApp.h"
#include "appframework/PlovikApplication.h"
#include "appframework/windowedapp.h"
#include "corelib/interface.h"

namespace {
CQelMapPublishApp s_QelMapPublishApp;
CPlovikApplication s_PlovikApplication(&s_QelMapPublishApp);
} // namespace

// The executable's own factory: it registers no interface.
KELM_EXECUTABLE_FACTORY()

int main(int argc, char** argv)
{
    return ExitCodeOfResult(RunWindowedApplication(argc, argv, &s_PlovikApplication));
}
