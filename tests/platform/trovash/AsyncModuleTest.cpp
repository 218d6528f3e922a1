// Asynchronous writes (status, failure, handles, order) and module loading from the bin folder
// only, plus the module's own factory.
#include "TrovashFixture.h"
#include "kelm0/memalloc.h"
#include "testsupport/Deadline.h"
#include "testsupport/ModuleLoading.h"

#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace trovash_test {
namespace {

// Runs the module's asynchronous writes and its module loading through m_pFS and checks the
// results on disk with plain file helpers. A write is queued by AsyncWriteFile, followed by
// GetAsyncStatus or FinishAsync and ended by ReleaseAsync, after which its handle is unknown. The
// write tests share one folder mounted as LOCAL, where relative names go. The loading tests vary
// the search paths, the working directory and the spelling of the name to show that
// EXECUTABLE_PATH alone decides what loads, and they close the handles they get.
class TrovashAsyncWrite : public TrovashTest
{
  protected:
    void SetUp() override
    {
        TrovashTest::SetUp();
        m_Local = Folder("local");
        m_pFS->AddSearchPath(m_Local.c_str(), "LOCAL");
    }
    std::string m_Local;
};

TEST_F(TrovashAsyncWrite, ARequestRunsToDoneAndReplacesTheFile)
{
    EXPECT_TRUE(WriteWholeFile(m_Local + "/12345_thumb.jpg", "old"));
    const std::string content(200000, 'j');
    FSAsyncControl_t request = 0;
    ASSERT_EQ(m_pFS->AsyncWriteFile("12345_thumb.jpg", content.data(),
                                    static_cast<int>(content.size()), false, false, &request),
              FSASYNC_OK);
    ASSERT_NE(request, 0);
    // Polled as the frame loop does: running states until it is done.
    int nStatus = FSASYNC_STATUS_PENDING;
    // The lambda leaves the last status in nStatus, so if the wait runs out, the check below fails
    // on a running state instead of the test hanging.
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            nStatus = m_pFS->GetAsyncStatus(request);
            return nStatus != FSASYNC_STATUS_PENDING && nStatus != FSASYNC_STATUS_INPROGRESS;
        },
        10000, 1));
    EXPECT_EQ(nStatus, FSASYNC_OK);
    // Finishing a request that is already done returns its result again and keeps the handle
    // valid; only the release below ends it.
    EXPECT_EQ(m_pFS->FinishAsync(request, true), FSASYNC_OK);
    m_pFS->ReleaseAsync(request);
    EXPECT_EQ(m_pFS->GetAsyncStatus(request), FSASYNC_ERR_FAILURE) << "released: unknown";
    EXPECT_EQ(ReadWholeFile(m_Local + "/12345_thumb.jpg"), content);
    // The folder holds the target alone, so no temporary file is left behind by the write.
    EXPECT_EQ(ListFolder(m_Local), (std::vector<std::string>{"12345_thumb.jpg"}));
}

TEST_F(TrovashAsyncWrite, FailuresAreReportedOnlyAsMinusOne)
{
    // Starts at a non-zero value so that the check for 0 proves that a failing call resets the
    // handle.
    FSAsyncControl_t request = 77;
    // Relative names need a default write path; with none the call itself fails.
    m_pFS->RemoveSearchPaths("LOCAL");
    EXPECT_EQ(m_pFS->AsyncWriteFile("x.jpg", "x", 1, false, false, &request), -1);
    EXPECT_EQ(request, 0);
    EXPECT_EQ(m_pFS->AsyncWriteFile(nullptr, "x", 1, false, false, &request), -1);
    EXPECT_EQ(m_pFS->AsyncWriteFile(Tmp("y.jpg").c_str(), nullptr, 1, false, false, &request), -1);
    EXPECT_EQ(m_pFS->AsyncWriteFile(Tmp("y.jpg").c_str(), "x", -1, false, false, &request), -1);

    // A folder that does not exist fails in the worker: the status turns -1.
    ASSERT_EQ(
        m_pFS->AsyncWriteFile(Tmp("no/such/folder/z.jpg").c_str(), "z", 1, false, false, &request),
        FSASYNC_OK);
    // The name was accepted and queued, so the error first appears here. Waiting does not use it
    // up: GetAsyncStatus reports the same failure until the release.
    EXPECT_EQ(m_pFS->FinishAsync(request, true), FSASYNC_ERR_FAILURE);
    EXPECT_EQ(m_pFS->GetAsyncStatus(request), FSASYNC_ERR_FAILURE);
    m_pFS->ReleaseAsync(request);
    // Handles that were never given out, 0 included, answer like a failed request, and releasing
    // one does nothing.
    EXPECT_EQ(m_pFS->GetAsyncStatus(0), FSASYNC_ERR_FAILURE);
    EXPECT_EQ(m_pFS->FinishAsync(123456, true), FSASYNC_ERR_FAILURE);
    m_pFS->ReleaseAsync(123456);
    // None of these failures writes to the log; the return values are the only report.
    EXPECT_EQ(m_pLog->Text(), "");
}

TEST_F(TrovashAsyncWrite, RequestsRunInOrderAndStaleHandlesStayStale)
{
    const std::string first(100000, '1'), second = "2", appended = "+3";
    const std::string target = m_Local + "/order.bin";
    FSAsyncControl_t a = 0, b = 0, c = 0;
    ASSERT_EQ(m_pFS->AsyncWriteFile(target.c_str(), first.data(), 100000, false, false, &a), 0);
    ASSERT_EQ(m_pFS->AsyncWriteFile(target.c_str(), second.data(), 1, false, false, &b), 0);
    // The last flag appends instead of replacing. In order, the file holds 100000 ones, then "2",
    // then "2+3"; had the append run before the second write, only "2" would remain.
    ASSERT_EQ(m_pFS->AsyncWriteFile(target.c_str(), appended.data(), 2, false, true, &c), 0);
    EXPECT_NE(a, b);
    // Waiting for the last request alone is enough, because the earlier ones must have finished
    // before it could run.
    EXPECT_EQ(m_pFS->FinishAsync(c, true), FSASYNC_OK);
    EXPECT_EQ(m_pFS->GetAsyncStatus(a), FSASYNC_OK) << "queued earlier, finished earlier";
    EXPECT_EQ(ReadWholeFile(target), "2+3");

    // Releasing frees the slot for reuse under a new handle.
    m_pFS->ReleaseAsync(a);
    FSAsyncControl_t d = 0;
    ASSERT_EQ(m_pFS->AsyncWriteFile(target.c_str(), "4", 1, false, false, &d), 0);
    EXPECT_NE(d, a);
    // The old handle must not report on the request that may now use its slot, whether that one is
    // still running or done.
    EXPECT_EQ(m_pFS->GetAsyncStatus(a), FSASYNC_ERR_FAILURE);
    EXPECT_EQ(m_pFS->FinishAsync(d, true), FSASYNC_OK);
    // a is left out because it was released above.
    for (FSAsyncControl_t request : {b, c, d})
        m_pFS->ReleaseAsync(request);
}

TEST_F(TrovashAsyncWrite, ReleaseWaitsSoTheCallerMayFreeItsBytes)
{
    // The module reads the caller's bytes in place; once ReleaseAsync returns they are no longer
    // touched (the sanitizer build catches a late read of the freed block).
    const int nSize = 8 << 20;
    char* pData = static_cast<char*>(g_pMemAlloc->Alloc(nSize));
    memset(pData, 'q', nSize);
    FSAsyncControl_t request = 0;
    ASSERT_EQ(m_pFS->AsyncWriteFile("big.bin", pData, nSize, false, false, &request), 0);
    // There is no FinishAsync before this, so the release itself has to wait for the 8,388,608
    // bytes to be written. The Free below depends on that.
    m_pFS->ReleaseAsync(request);
    g_pMemAlloc->Free(pData);
    EXPECT_EQ(ReadWholeFile(m_Local + "/big.bin").size(), static_cast<size_t>(nSize));

    // With bFreeMemory the module frees the block itself when the write is done.
    char* pOwned = static_cast<char*>(g_pMemAlloc->Alloc(16));
    // The text is exactly 16 characters, so it fills the block with no terminator. The test never
    // frees pOwned, since the true flag below hands the block to the module.
    memcpy(pOwned, "owned by trovash", 16);
    ASSERT_EQ(m_pFS->AsyncWriteFile("owned.bin", pOwned, 16, true, false, &request), 0);
    EXPECT_EQ(m_pFS->FinishAsync(request, true), FSASYNC_OK);
    m_pFS->ReleaseAsync(request);
    EXPECT_EQ(ReadWholeFile(m_Local + "/owned.bin"), "owned by trovash");
}

// Loads modules by name through m_pFS. CopyModule supplies a loadable file under a name of the
// test's choosing, so a refusal cannot be put down to a bad file.
class TrovashModuleLoading : public TrovashTest
{
  protected:
    // A copy of trovash.so under another name, in the folder.
    std::string CopyModule(const std::string& folder, const char* pszName)
    {
        const std::string target = folder + "/" + pszName;
        EXPECT_TRUE(WriteWholeFile(target, ReadWholeFile(GetBinFolder() + "/trovash.so")));
        return target;
    }
    static void Release(ModuleHandle_t hModule)
    {
        // Tests that expect a refusal pass null here, and dlclose must not be given null.
        if (hModule)
            dlclose(hModule);
    }
};

TEST_F(TrovashModuleLoading, ModulesLoadFromTheExecutablePath)
{
    m_pFS->AddSearchPath(GetBinFolder().c_str(), "EXECUTABLE_PATH");
    // Each spelling has to lead to the one file trovash.so: the .dll ending is swapped, a missing
    // ending is added and upper case is folded.
    for (const char* pszName : {"trovash.dll", "TROVASH.DLL", "trovash", "trovash.so"}) {
        ModuleHandle_t hModule = m_pFS->LoadModuleFile(pszName, nullptr, true);
        ASSERT_NE(hModule, nullptr) << pszName;
        EXPECT_NE(testsupport::ModuleFactory(hModule), nullptr);
        Release(hModule);
    }
}

TEST_F(TrovashModuleLoading, NoOtherFolderIsEverUsed)
{
    const std::string elsewhere = Folder("elsewhere");
    const std::string copy = CopyModule(elsewhere, "fsplugin.so");
    m_pFS->AddSearchPath(elsewhere.c_str(), "MOD");
    m_pFS->AddSearchPath(elsewhere.c_str(), "LOCAL");
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    // The working directory becomes the folder with the copy, so the relative names below would
    // load it if that directory counted.
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);

    // Asked while no EXECUTABLE_PATH is mounted: with no bin folder, nothing may load, although
    // the file is in both MOD and LOCAL.
    ModuleHandle_t hUnmounted = m_pFS->LoadModuleFile("fsplugin.dll", nullptr, true);
    m_pFS->AddSearchPath(GetBinFolder().c_str(), "EXECUTABLE_PATH");
    ModuleHandle_t hFromMod = m_pFS->LoadModuleFile("fsplugin.dll", "MOD", true);
    ModuleHandle_t hAbsolute = m_pFS->LoadModuleFile(copy.c_str(), nullptr, true);
    ModuleHandle_t hDotted = m_pFS->LoadModuleFile("../elsewhere/fsplugin.dll", nullptr, true);
    ModuleHandle_t hFolder = m_pFS->LoadModuleFile("./fsplugin.dll", nullptr, true);
    // The directory is restored before the results are checked, so a failed check cannot leave
    // later tests running in the wrong folder.
    ASSERT_EQ(chdir(previous), 0);
    for (ModuleHandle_t hModule : {hUnmounted, hFromMod, hAbsolute, hDotted, hFolder}) {
        EXPECT_EQ(hModule, nullptr);
        Release(hModule);
    }

    // Once that folder is the bin folder, the same names load, absolute ones too.
    m_pFS->RemoveSearchPaths("EXECUTABLE_PATH");
    m_pFS->AddSearchPath(elsewhere.c_str(), "EXECUTABLE_PATH");
    // "FsPlugin.dll" must find fsplugin.so through both case folding and the swapped ending; copy
    // is the absolute name that was refused above.
    for (const std::string& name : {std::string("FsPlugin.dll"), copy}) {
        ModuleHandle_t hModule = m_pFS->LoadModuleFile(name.c_str(), nullptr, true);
        EXPECT_NE(hModule, nullptr) << name;
        Release(hModule);
    }
}

TEST_F(TrovashModuleLoading, TheFactoryAnswersOnlyItsVersion)
{
    void* pModule = testsupport::LoadModule(GetBinFolder(), "trovash.so");
    ASSERT_NE(pModule, nullptr);
    const InterfaceFactoryFn pfnFactory = testsupport::ModuleFactory(pModule);
    ASSERT_NE(pfnFactory, nullptr);
    int nCode = -1;
    // Loading the module again in the same process gives the same instance, so its factory returns
    // the very object the fixture uses.
    EXPECT_EQ(pfnFactory("KFileSystem017", &nCode), static_cast<void*>(m_pFS));
    EXPECT_EQ(nCode, IFACE_OK);
    EXPECT_EQ(pfnFactory("KFileSystem016", &nCode), nullptr);
    EXPECT_EQ(nCode, IFACE_FAILED);
    // The return code pointer is optional, and a null version is answered with null.
    EXPECT_EQ(pfnFactory(nullptr, nullptr), nullptr);

    // The second face is the same object's IFileAccess; the system needs nothing else.
    EXPECT_EQ(m_pFS->GetInterface("KFileSystem017"), static_cast<void*>(m_pFS));
    EXPECT_TRUE(m_pFS->Connect(pfnFactory));
    EXPECT_EQ(m_pFS->Init(), INIT_OK);
    EXPECT_EQ(m_pFS->GetDependencyList(), nullptr);
    dlclose(pModule);
}

} // namespace
} // namespace trovash_test
