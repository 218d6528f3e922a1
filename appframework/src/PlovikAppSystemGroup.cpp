/*
 * Replaces the base group's module loading with a call into the file system, which can be supplied
 * at construction or later through SetParentAndFileSystem.
 */
#include "appframework/PlovikAppSystemGroup.h"

#include "trovash/ifilesystem.h"

CPlovikAppSystemGroup::CPlovikAppSystemGroup(IKFileSystem* pFileSystem,
                                             CAppSystemGroup* /*pUnused*/)
    : CAppSystemGroup(nullptr), m_pFileSystem(pFileSystem)
{
}

void CPlovikAppSystemGroup::SetParentAndFileSystem(IKFileSystem* pFileSystem,
                                                   CAppSystemGroup* pParent)
{
    m_pFileSystem = pFileSystem;
    SetParent(pParent);
}

ModuleHandle_t CPlovikAppSystemGroup::LoadModule(const char* pszName)
{
    // A null result makes AddModuleByName warn and return -1.
    return m_pFileSystem ? m_pFileSystem->LoadModuleFile(pszName, nullptr, true) : nullptr;
}
