/*
 * Gives each test a file system and a service state of its own. SetUp clears the search paths,
 * points "LOCAL" and "MOD" at a temporary folder and swaps g_pFileSystem; TearDown shuts the
 * client library down, clears the paths and puts the old pointer back. The service is not started
 * by SetUp, so a test that needs it calls StartService first.
 */
#include "ServiceFixture.h"

#include "ServiceCalls.h"
#include "ToolSupport.h"
#include "corelib/interface.h"
#include "testsupport/ModuleLoading.h"
#include "testsupport/WholeFile.h"

#include <cstdlib>

namespace tool_test {

namespace {
// These are cleared both before and after a test, because the file-system module outlives the
// tests and would carry their paths along.
const char* const kPathIDs[] = {"LOCAL", "MOD", "PLATFORM", "EXECUTABLE_PATH",
                                "DEFAULT_WRITE_PATH"};

// The file-system module of the bin folder, loaded once per process and kept.
IKFileSystem* LoadFileSystem()
{
    // The static is filled on the first call only. A null result is kept too, and the first ASSERT
    // in SetUp then fails for every later test.
    static IKFileSystem* s_pFileSystem = testsupport::LoadModuleInterface<IKFileSystem>(
        testsupport::TestBinFolder("."), "trovash.so", KFILESYSTEM_INTERFACE_VERSION);
    return s_pFileSystem;
}

// The whole file, or "<failed>" when it cannot be read.
std::string ReadRaw(const std::string& strPath)
{
    std::string strBytes;
    // The marker keeps an unreadable file apart from one that is merely empty.
    return testsupport::ReadWholeFile(strPath, strBytes) ? strBytes : "<failed>";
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
    // The paths are removed while g_pFileSystem still points at the module the test used; after
    // the next step it is the previous one again.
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
    EXPECT_TRUE(testsupport::WriteWholeFile(LocalPath(strName), strData));
}

std::string ServiceFixture::ReadLocal(const std::string& strName) const
{
    return ReadRaw(LocalPath(strName));
}

std::string ServiceFixture::ReadCloud(const std::string& strName) const
{
    // The name is appended as it stands, so folders in it need forward slashes: "mymaps/old.bsp"
    // is looked up as cloud/5000000001/mymaps/old.bsp under the state root.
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
