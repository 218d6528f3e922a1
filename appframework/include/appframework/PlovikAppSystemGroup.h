// CPlovikAppSystemGroup: an application group that loads its modules through the file system
// (from "EXECUTABLE_PATH"). The runner hands it the file system and itself as the parent before
// running it.
#pragma once

#include "appframework/AppSystemGroup.h"

class IKFileSystem;

class CPlovikAppSystemGroup : public CAppSystemGroup
{
  public:
    // The second argument is not used.
    explicit CPlovikAppSystemGroup(IKFileSystem* pFileSystem = nullptr,
                                   CAppSystemGroup* pUnused = nullptr);

    void SetParentAndFileSystem(IKFileSystem* pFileSystem, CAppSystemGroup* pParent);
    // Null without a file system.
    ModuleHandle_t LoadModule(const char* pszName) override;

    IKFileSystem* GetFileSystem() const { return m_pFileSystem; }

  private:
    IKFileSystem* m_pFileSystem;
};
