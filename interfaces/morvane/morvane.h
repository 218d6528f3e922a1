// The utility module: UTF-8 <-> UTF-16 conversion, the process-wide key-value system, the thread
// pool, and the factory of the console-variable system. One instance of each for the whole
// process, shared by every module.
#pragma once

#include "appframework/iappsystem.h"

#include <cstdint>

#if defined(MORVANE_BUILD)
#define MORVANE_API __attribute__((visibility("default")))
#else
#define MORVANE_API
#endif

// Wide text is 16-bit everywhere.
using kchar = char16_t;

class IKeyValuesSystem;
class IThreadPool;

// UTF-8 to UTF-16 into nOutBytes bytes (2 per unit), cut to fit at a whole character and always
// terminated. Ill-formed bytes become U+FFFD. Returns the bytes written including the
// terminator, or 0 when nothing fits (no room even for the terminator).
MORVANE_API int K_UTF8ToUnicode(const char* pszUTF8, kchar* pwszOut, int nOutBytes);
// UTF-16 to UTF-8 into nOutBytes bytes, cut to fit at a whole character, always terminated.
// Unpaired surrogates become U+FFFD. Returns the bytes written including the terminator, or 0
// when nothing fits.
MORVANE_API int K_UnicodeToUTF8(const kchar* pwszUnicode, char* pszOut, int nOutBytes);

// Node memory and name symbols of every key-value tree in the process.
MORVANE_API IKeyValuesSystem* KeyValuesSystem();
// Worker threads for parallel jobs; created on first use.
extern "C" MORVANE_API IThreadPool* g_pThreadPool;
// Answers "KEngineCvar007" with the process's console-variable system.
MORVANE_API InterfaceFactoryFn Morvane_GetICVarFactory();
