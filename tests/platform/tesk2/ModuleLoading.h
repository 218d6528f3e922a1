// What the UI core's tests and benchmarks share to reach the real modules: the staged bin
// folder, a module's factory through dlopen, and the file system's factory that the UI core is
// connected to.
#pragma once

#include "appframework/iappsystem.h"

#include <string>

namespace tesk2_support {

// $KELM_TEST_BIN_DIR, else the build tree's game/bin.
std::string GetBinFolder();
// The CreateInterface of a module in the bin folder; null (with a line on stderr) when it does
// not load.
InterfaceFactoryFn LoadModuleFactory(const char* pszModule);
// trovash.so's factory, loaded on first use; answers nothing when the module is missing.
void* FileSystemFactory(const char* pszName, int* pReturnCode);

} // namespace tesk2_support
