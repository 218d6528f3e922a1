#include "ServiceFixture.h"

#include "ServiceCalls.h"
#include "ToolSupport.h"
#include "corelib/interface.h"

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <sstream>

namespace tool_test {

namespace {
const char* const kPathIDs[] = {"LOCAL", "MOD", "PLATFORM", "EXECUTABLE_PATH",
                                "DEFAULT_WRITE_PATH"};

// The file-system module of the bin folder, loaded once per process and kept.
IKFileSystem* LoadFileSystem()
{
    static IKFileSystem* s_pFileSystem = [] {
        const char* pszBin = getenv("KELM_TEST_BIN_DIR");
        const std::string strPath = std::string(pszBin && pszBin[0] ? pszBin : ".") + "/trovash.so";
        void* pModule = dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!pModule)
            return static_cast<IKFileSystem*>(nullptr);
        auto pfnFactory = reinterpret_cast<InterfaceFactoryFn>(dlsym(pModule, "CreateInterface"));
        return pfnFactory
                   ? static_cast<IKFileSystem*>(pfnFactory(KFILESYSTEM_INTERFACE_VERSION, nullptr))
                   : static_cast<IKFileSystem*>(nullptr);
    }();
    return s_pFileSystem;
}

std::string ReadRaw(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    if (!in)
        return "<failed>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

void ServiceFixture::SetUp()
{
    IKFileSystem* pFileSystem = LoadFileSystem();
    ASSERT_NE(pFileSystem, nullptr);
    ASSERT_FALSE(m_Local.Path().empty());
    ASSERT_FALSE(m_StateRoot.Path().empty());
    for (const char* pszID : kPathIDs)
        pFileSystem->RemoveSearchPaths(pszID);
    pFileSystem->AddSearchPath(m_Local.Path().c_str(), "LOCAL");
    pFileSystem->AddSearchPath(m_Local.Path().c_str(), "MOD");
    m_pPreviousFileSystem = g_pFileSystem;
    g_pFileSystem = pFileSystem;
    setenv("PLOVIK_LOCAL_ROOT", m_StateRoot.Path().c_str(), 1);
}

void ServiceFixture::TearDown()
{
    PlovikAPI_Shutdown();
    unsetenv("PLOVIK_LOCAL_ROOT");
    if (g_pFileSystem) {
        for (const char* pszID : kPathIDs)
            g_pFileSystem->RemoveSearchPaths(pszID);
    }
    g_pFileSystem = m_pPreviousFileSystem;
}

bool ServiceFixture::StartService(const std::string& strSettings)
{
    return StartLocalService(m_StateRoot.Path(), kUserId, strSettings);
}

void ServiceFixture::WriteLocal(const std::string& strName, const std::string& strData) const
{
    WriteTextFile(LocalPath(strName), strData);
}

std::string ServiceFixture::ReadLocal(const std::string& strName) const
{
    return ReadRaw(LocalPath(strName));
}

std::string ServiceFixture::ReadCloud(const std::string& strName) const
{
    return ReadRaw(m_StateRoot.Path() + "/cloud/" + std::to_string(kUserId) + "/" + strName);
}

bool ServiceFixture::PumpUntil(const std::function<bool()>& done)
{
    return PumpServiceUntil(done);
}

PublishedFileId_t ServiceFixture::PublishDirectly(const std::string& strTitle,
                                                  const std::string& strDescription,
                                                  const std::string& strPreviewData)
{
    return PublishEntryDirectly(strTitle, strDescription, strPreviewData);
}

RemoteStorageGetPublishedFileDetailsResult_t ServiceFixture::Details(PublishedFileId_t nId)
{
    return FetchDetails(nId);
}

} // namespace tool_test
