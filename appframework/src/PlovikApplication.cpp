/*
 * Runs a child system group inside an outer one: the outer group loads the console variable and
 * file system modules, then hands the file system and itself to the child and starts it. Create
 * has to succeed before Run or Startup reaches the child, since both pass on the file system
 * pointer it stores.
 */
#include "appframework/PlovikApplication.h"

#include "appframework/PlovikAppSystemGroup.h"
#include "appframework/filesystem_init.h"
#include "kelm0/dbg.h"
#include "morvane/morvane.h"
#include "trovash/ifilesystem.h"

CPlovikApplication::CPlovikApplication(CPlovikAppSystemGroup* pAppSystemGroup)
    : CAppSystemGroup(nullptr), m_pChildAppSystemGroup(pAppSystemGroup)
{
}

bool CPlovikApplication::Create()
{
    FileSystem_SetErrorMode(0);
    char szModule[kFileSystemMaxPath];
    if (!GetFileSystemModulePath(szModule, sizeof(szModule), &m_bModulePathFlag))
        return false;
    // The result is dropped: a missing install folder gives a warning here and loading goes on.
    FileSystem_SetupPlovikEnvironment();
    AddSystem(AddModuleByFactory(Morvane_GetICVarFactory()), "KEngineCvar007");
    if (!AddSystem(AddModuleByName(szModule), "KFileSystem017"))
        Error("Unable to load %s", szModule);
    m_pFileSystem = static_cast<IKFileSystem*>(FindSystem("KFileSystem017"));
    return true;
}

int CPlovikApplication::Run()
{
    if (FileSystem_AddExecutablePath(m_pFileSystem) != FS_OK)
        return 0;
    m_pChildAppSystemGroup->SetParentAndFileSystem(m_pFileSystem, this);
    return m_pChildAppSystemGroup->Execute();
}

void CPlovikApplication::Destroy()
{
    m_pFileSystem = nullptr;
}

int CPlovikApplication::Startup()
{
    if (RunStartupStages() != 1)
        return -1;
    if (FileSystem_AddExecutablePath(m_pFileSystem) != FS_OK)
        return 0;
    m_pChildAppSystemGroup->SetParentAndFileSystem(m_pFileSystem, this);
    return m_pChildAppSystemGroup->Startup();
}

void CPlovikApplication::Shutdown()
{
    // The child goes down first, because it was handed this group and its file system.
    m_pChildAppSystemGroup->Shutdown();
    RunShutdownStages();
}

bool CPlovikApplication::GetFileSystemModulePath(char* pszBuffer, int nBufferSize, bool* pbFlag)
{
    return FileSystem_GetModulePath(pszBuffer, nBufferSize, pbFlag) == FS_OK;
}
