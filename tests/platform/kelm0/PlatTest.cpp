#include "kelm0/memalloc.h"
#include "kelm0/platform.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(Plat, ClockIsMonotonic)
{
    const double t0 = Plat_FloatTime();
    const uint64_t ms0 = Plat_MSTime();
    Plat_Sleep(5);
    EXPECT_GE(Plat_FloatTime() - t0, 0.004);
    EXPECT_GE(Plat_MSTime() - ms0, 4u);
}

TEST(Plat, ModuleFilenameIsTheExecutableAndIsCutToFit)
{
    char szPath[4096];
    ASSERT_TRUE(Plat_GetModuleFilename(szPath, sizeof(szPath)));
    EXPECT_NE(std::string(szPath).find("kelm0_tests"), std::string::npos);
    char szSmall[8];
    memset(szSmall, 'Z', sizeof(szSmall));
    ASSERT_TRUE(Plat_GetModuleFilename(szSmall, 5));
    EXPECT_EQ(strlen(szSmall), 4u);
    EXPECT_EQ(szSmall[5], 'Z');
}

TEST(Plat, TimeConversionOfA32BitTime)
{
    struct Case
    {
        uint64_t nTime;
        int nYear, nMonth, nDay;
    };
    const Case cases[] = {{0, 70, 0, 1}, {951782400, 100, 1, 29}, {0xFFFFFFFFull, 206, 1, 7}};
    for (const Case& c : cases) {
        struct tm result;
        ASSERT_NE(Plat_gmtime(c.nTime, &result), nullptr);
        EXPECT_EQ(result.tm_year, c.nYear) << c.nTime;
        EXPECT_EQ(result.tm_mon, c.nMonth) << c.nTime;
        EXPECT_EQ(result.tm_mday, c.nDay) << c.nTime;
    }
    struct tm local;
    EXPECT_NE(Plat_ConvertToLocalTime(86400, &local), nullptr);
    EXPECT_EQ(Plat_gmtime(0, nullptr), nullptr);
}

TEST(Plat, NoDebuggerUnderTest)
{
    // Tests do not run under a tracer; Plat_DebugBreak must then do nothing.
    if (Plat_IsInDebugSession())
        GTEST_SKIP() << "running under a debugger";
    Plat_DebugBreak();
}

TEST(Plat, AllocatorReportsUsableSize)
{
    void* pBlock = g_pMemAlloc->Alloc(40);
    ASSERT_NE(pBlock, nullptr);
    EXPECT_GE(g_pMemAlloc->BlockSize(pBlock), 40u);
    pBlock = g_pMemAlloc->Realloc(pBlock, 4000);
    EXPECT_GE(g_pMemAlloc->BlockSize(pBlock), 4000u);
    g_pMemAlloc->Free(pBlock);
    EXPECT_EQ(g_pMemAlloc->BlockSize(nullptr), 0u);
}

TEST(Plat, MessageBoxWithoutDisplayGoesToStandardError)
{
    setenv("KELM_HEADLESS", "1", 1);
    ::testing::internal::CaptureStderr();
    Plat_MessageBox("Error", "something failed");
    const std::string text = ::testing::internal::GetCapturedStderr();
    unsetenv("KELM_HEADLESS");
    EXPECT_EQ(text, "Error: something failed\n");
}
