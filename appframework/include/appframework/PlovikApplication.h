// CPlovikApplication: the outer group of a windowed tool. CREATION puts the Plovik client's
// install folder on PATH and adds the console-variable system and the file system from the bin
// folder; RUNNING mounts the bin folder as "EXECUTABLE_PATH" and executes the inner group (the
// application object) with itself as the parent. One static object per tool.
#pragma once

#include "appframework/AppSystemGroup.h"

class IKFileSystem;
class CPlovikAppSystemGroup;

class CPlovikApplication : public CAppSystemGroup
{
  public:
    explicit CPlovikApplication(CPlovikAppSystemGroup* pAppSystemGroup);

    bool Create() override;
    bool PreInitialize() override { return true; }
    // The inner group's Execute result; 0 when "EXECUTABLE_PATH" cannot be mounted.
    int Run() override;
    void PostShutdown() override {}
    void Destroy() override;
    // For a host that drives the stages: the own start-up stages, then the inner group's.
    int Startup() override;
    void Shutdown() override;

    // "<bin folder>/trovash.dll"; false without a bin folder.
    virtual bool GetFileSystemModulePath(char* pszBuffer, int nBufferSize, bool* pbFlag);

    IKFileSystem* GetFileSystem() const { return m_pFileSystem; }

  private:
    IKFileSystem* m_pFileSystem = nullptr;
    CPlovikAppSystemGroup* m_pChildAppSystemGroup;
    bool m_bModulePathFlag = false;
};
