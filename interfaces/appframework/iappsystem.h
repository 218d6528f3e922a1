// The interface factory and the base face of every system that the application framework
// creates from a module. A factory answers a version name with an interface pointer (null when
// it has none) and sets the return code to 0 (found) or 1 (not found).
#pragma once

enum InterfaceReturnCode_t : int
{
    IFACE_OK = 0,
    IFACE_FAILED = 1,
};

using InterfaceFactoryFn = void* (*)(const char* pszName, int* pReturnCode);

struct AppSystemDependency
{
    const char* m_pszModuleName;
    const char* m_pszInterfaceName; // null or "" ends a dependency list
};

enum InitReturnVal_t : int
{
    INIT_FAILED = 0,
    INIT_OK = 1,
};

class IAppSystem
{
public:
    virtual bool Connect(InterfaceFactoryFn pfnFactory) = 0;
    virtual void Disconnect() = 0;
    virtual void* GetInterface(const char* pszInterfaceName) = 0;
    virtual int Init() = 0; // INIT_OK on success
    virtual void Shutdown() = 0;
    virtual const AppSystemDependency* GetDependencyList() = 0;

protected:
    virtual ~IAppSystem() = default;
};

// Every loadable module exports this factory with default visibility.
#define KELM_EXPORT_FACTORY extern "C" __attribute__((visibility("default")))
