// The interface factory side of the core library: the registration list that an executable's
// exported CreateInterface searches, the global interface pointers of this module and their
// connection from a list of factories, and the loading of modules from the executable's bin
// folder. Connection and loading run on the main thread during start-up and shut-down.
#pragma once

#include "appframework/iappsystem.h"

class IKEngineCvar;
class IKFileSystem;
class IResourceSystem;
class IPrecacheSystem;
class ITesk;
class ITeskInput;
class ITeskPanel;
class ITeskSurface;
class ITeskSchemeManager;
class ITeskSystem;
class ILocalize;

// The global interface pointers of this module, filled by ConnectInterfaces (null when no
// factory answers).
extern IKEngineCvar* g_pCvarModule;
extern IKFileSystem* g_pFileSystem;
extern IResourceSystem* g_pResourceSystem;
extern IPrecacheSystem* g_pPrecacheSystem;
extern ITesk* g_pTeskCore;
extern ITeskInput* g_pTeskInput;
extern ITeskPanel* g_pTeskPanel;
extern ITeskSurface* g_pTeskSurface;
extern ITeskSchemeManager* g_pTeskScheme;
extern ITeskSystem* g_pTeskSystem;
extern ILocalize* g_pLocalize;

// One row of the interface table: a version name and the global it fills.
struct InterfaceGlobal_t
{
    const char* m_pszVersion;
    void** m_ppGlobal;
};
// The table ConnectInterfaces walks, in order, and its row count.
const InterfaceGlobal_t* GetInterfaceTable(int* pnRows);

// Fills every global of the table from the factories (see the .cpp for the rules of first and
// later connections); DisconnectInterfaces clears what the matching connect filled.
void ConnectInterfaces(InterfaceFactoryFn* pFactoryList, int nFactoryCount);
void DisconnectInterfaces();
void ConnectCoreLibrary(InterfaceFactoryFn* pFactoryList, int nFactoryCount);
void DisconnectCoreLibrary();
// Register this module's resource types with the resource and precache systems, when those
// are connected (never in this tool).
void RegisterResourceTypes(InterfaceFactoryFn* pFactoryList, int nFactoryCount);
void UnregisterResourceTypes();

// Interfaces an executable exposes through its own CreateInterface. Registered by static
// objects; the list is searched by exact version name.
using InstantiateInterfaceFn = void* (*)();
class InterfaceReg
{
  public:
    InterfaceReg(InstantiateInterfaceFn pfnCreate, const char* pszVersion);
    InterfaceReg(const InterfaceReg&) = delete;
    InterfaceReg& operator=(const InterfaceReg&) = delete;

    InstantiateInterfaceFn m_pfnCreate;
    const char* m_pszVersion;
    InterfaceReg* m_pNext;
    static InterfaceReg* s_pInterfaceRegs;
};

// Looks the name up in the registration list: the interface and code 0, or null and code 1.
void* FindRegisteredInterface(const char* pszName, int* pReturnCode);

// Defines the exported CreateInterface of an executable (use once, in an executable's source;
// modules define their own factory).
#define KELM_EXECUTABLE_FACTORY()                                                                  \
    KELM_EXPORT_FACTORY void* CreateInterface(const char* pszName, int* pReturnCode)               \
    {                                                                                              \
        return FindRegisteredInterface(pszName, pReturnCode);                                      \
    }

// A loaded module; opaque.
using ModuleHandle_t = struct LoadedModule_t*;

// Loads a module. Absolute names load as given; relative names load only from the executable's
// bin folder, never from the current folder. Null when it cannot be loaded (the reason goes to
// DevWarning). A module that exports "BuiltDebug" is fatal unless the command line has
// "-allowdebug" or a debugger is attached.
ModuleHandle_t LoadModuleByName(const char* pszName);
// Unloads it; null is ignored.
void ReleaseModule(ModuleHandle_t hModule);
// The module's exported "CreateInterface", or null.
InterfaceFactoryFn GetModuleFactory(ModuleHandle_t hModule);

// The steps of LoadModuleByName, for callers that need the names it tries. Each returns false
// when its result did not fit the buffer: a cut name names another file and is never loaded.
// The path a relative name is tried at: "%s/%s" when the name begins with "bin/" or the folder
// ends in "bin", else "%s/bin/%s". The folder loses one trailing separator first.
bool BuildModuleCandidatePath(const char* pszFolder, const char* pszName, char* pszOut,
                              int nOutSize);
// The name with the suffix put before the extension of its last component ("x/tesk2.dll",
// "_ds" gives "x/tesk2_ds"; the extension is added back when the module is loaded).
bool BuildModuleVariantName(const char* pszName, const char* pszSuffix, char* pszOut, int nOutSize);
// The file the OS loads: ".dll" appended unless the name holds ".dll" (ignoring case), then
// every '\' made '/' and a trailing ".dll" made ".so".
bool BuildModuleFileName(const char* pszName, char* pszOut, int nOutSize);
// The folder of the running executable (no trailing separator); false when it is unknown.
bool GetExecutableFolder(char* pszOut, int nOutSize);
