/*
 * Checks that the routed heap functions and the operator new forms draw on one allocator, and that
 * a pure virtual call ends the process in a controlled way. The heap tests pass blocks from one
 * routed function to another (allocate, resize, measure, free), so they depend on those functions
 * agreeing about where a block lives. The pure-call test has to lose a process, so it forks: the
 * child makes the bad call from a constructor, and the parent learns the outcome from the exit
 * status and from the files left in a temporary folder.
 */
#include "corelib/memoverride.h"

#include "kelm0/memalloc.h"
#include "testsupport/TempFolder.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

TEST(RoutedHeap, CallocRefusesAnOverflowingProduct)
{
    struct Case
    {
        size_t nCount, nSize;
        bool bNull;
    };
    // The products wrap in size_t: (SIZE_MAX / 2 + 1) * 2 comes to 0, so a plain multiplication
    // would hand out a tiny block for a huge request. A count of 0 is no overflow and must still
    // give a block.
    const Case cases[] = {
        {SIZE_MAX, 2, true},
        {SIZE_MAX / 2 + 1, 2, true},
        {2, SIZE_MAX / 2 + 1, true},
        {16, 4, false},
        {0, 8, false},
    };
    for (const Case& c : cases) {
        void* pBlock = RoutedCalloc(c.nCount, c.nSize);
        EXPECT_EQ(pBlock == nullptr, c.bNull) << c.nCount << " x " << c.nSize;
        // The 0 x 8 block has no bytes that may be read, so its contents are skipped.
        if (pBlock && c.nCount * c.nSize > 0) {
            const unsigned char* p = static_cast<const unsigned char*>(pBlock);
            for (size_t i = 0; i < c.nCount * c.nSize; ++i)
                ASSERT_EQ(p[i], 0u);
        }
        RoutedFree(pBlock);
    }
}

TEST(RoutedHeap, RecallocZeroesTheWholeBlockAndRefusesOverflow)
{
    void* pBlock = RoutedAlloc(8);
    // Non-zero bytes make a resize that merely kept the old 8 bytes show up in the loop below.
    memset(pBlock, 0xAB, 8);
    void* pGrown = RoutedRecalloc(pBlock, 4, 16);
    ASSERT_NE(pGrown, nullptr);
    ASSERT_GE(RoutedBlockSize(pGrown), 64u);
    for (size_t i = 0; i < 64; ++i)
        ASSERT_EQ(static_cast<unsigned char*>(pGrown)[i], 0u);
    EXPECT_EQ(RoutedRecalloc(pGrown, SIZE_MAX, 2), nullptr);
    RoutedFree(pGrown); // still owned: the failed resize left it alone
}

TEST(RoutedHeap, StrdupCopiesTheTerminator)
{
    char* pszCopy = RoutedStrdup("abc");
    ASSERT_NE(pszCopy, nullptr);
    EXPECT_STREQ(pszCopy, "abc");
    // Three characters and the terminator.
    EXPECT_GE(RoutedBlockSize(pszCopy), 4u);
    RoutedFree(pszCopy);
    EXPECT_EQ(RoutedStrdup(nullptr), nullptr);
}

TEST(RoutedHeap, OperatorNewFormsShareOneHeap)
{
    EXPECT_TRUE(RoutedHeapInit());
    EXPECT_EQ(AllocatorOverrideLinked(), 1);
    // A block from new can be sized by the platform allocator: it came from there.
    std::unique_ptr<char[]> pArray(new char[100]);
    EXPECT_GE(g_pMemAlloc->BlockSize(pArray.get()), 100u);

    // 64 is above the usual default alignment of operator new, so these two allocations go through
    // the overloads that take std::align_val_t.
    struct alignas(64) Wide
    {
        char bytes[64];
    };
    std::unique_ptr<Wide> pWide(new Wide);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pWide.get()) % 64, 0u);
    std::unique_ptr<Wide[]> pWides(new Wide[3]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pWides.get()) % 64, 0u);
}

// Outside an anonymous namespace, so the optimiser cannot assume it knows every override.
struct PureCallBase;
__attribute__((noinline)) void CallPureVirtual(PureCallBase* pObject);

// Calls Pure() while only the base part exists.
struct PureCallBase
{
    // While this constructor runs the object's dynamic type is still PureCallBase, so the call
    // reaches the pure slot and not PureCallDerived::Pure().
    PureCallBase() { CallPureVirtual(this); }
    virtual ~PureCallBase() = default;
    virtual void Pure() = 0;
};

struct PureCallDerived : PureCallBase
{
    void Pure() override {}
};

void CallPureVirtual(PureCallBase* pObject)
{
    asm volatile("" : "+r"(pObject)::"memory"); // hide the dynamic type from the optimiser
    pObject->Pure();
}

TEST(PureCallHandler, EndsTheProcessWithCodeOne)
{
    const CTempFolder temp("purecall");
    ASSERT_FALSE(temp.Path().empty());
    const char* szTemp = temp.Path().c_str();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Set after the fork, so the parent's environment keeps its value.
        setenv("KELM_CRASH_DIR", szTemp, 1);
        close(STDERR_FILENO);
        PureCallDerived object; // calls Pure() from the base constructor
        // Reached only if the pure call returned; status 0 then fails the parent's check for 1.
        // _exit skips the exit handlers and stdio buffers inherited from the parent.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // An exit code can be read only after a normal exit; death by a signal such as SIGABRT stops
    // the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The crash report went to the folder we gave.
    int nReports = 0;
    for (const auto& entry : std::filesystem::directory_iterator(szTemp))
        nReports += entry.path().filename().string().rfind("crash_", 0) == 0;
    EXPECT_EQ(nReports, 1);
    std::filesystem::remove_all(szTemp);
}
