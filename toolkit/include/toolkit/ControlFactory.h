// The control library's start-up. Its source holds the table that registers every control class
// with the factory (Controls.h), so a program that starts the library links every control. Only
// programs and tests include this header; nothing in the toolkit does. UI thread only.
#pragma once

#include "appframework/iappsystem.h"

namespace tesk {

// Checks the UI core interfaces (already connected) and sets the locale; false with a warning
// when one is missing. Fatal when the allocator routing is not linked.
bool InitTeskControls(const char* pszModuleName, InterfaceFactoryFn* pFactoryList,
                      int nFactoryCount);

} // namespace tesk
