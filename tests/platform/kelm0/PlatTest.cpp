#include "kelm0/memalloc.h"
#include "kelm0/platform.h"
#include "testsupport/Deadline.h"
#include "testsupport/FreshTestProcess.h"
#include "testsupport/MessageBoxCapture.h"
#include "testsupport/ScopedVariable.h"
#include "testsupport/TempFolder.h"
#include "testsupport/Tracer.h"
#include "testsupport/WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// A debug session is a tracer attached to the process: each child here answers through its exit
// status whether the session was seen, and a break stops a traced child with SIGTRAP for its
// tracer while an untraced one runs on.
TEST(Plat, DebugSessionIsATracerAttached)
{
    if (testsupport::IsTracedNow())
        GTEST_SKIP() << "the test process itself runs under a debugger";
    EXPECT_FALSE(Plat_IsInDebugSession());

    fflush(nullptr);
    const pid_t untraced = fork();
    ASSERT_GE(untraced, 0);
    if (untraced == 0) {
        Plat_DebugBreak(); // raising SIGTRAP here would end the child by the signal
        _exit(Plat_IsInDebugSession() ? 1 : 0);
    }
    int nStatus = 0;
    ASSERT_EQ(waitpid(untraced, &nStatus, 0), untraced);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << "status " << nStatus;

    const pid_t traced = fork();
    ASSERT_GE(traced, 0);
    if (traced == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(3);
        raise(SIGSTOP); // the parent is the tracer from here on
        const bool bSeen = Plat_IsInDebugSession();
        Plat_DebugBreak();
        _exit(bSeen ? 0 : 1);
    }
    ASSERT_EQ(waitpid(traced, &nStatus, 0), traced);
    if (WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 3)
        GTEST_SKIP() << "this machine lets no process be traced";
    ASSERT_TRUE(WIFSTOPPED(nStatus) && WSTOPSIG(nStatus) == SIGSTOP) << "status " << nStatus;
    ASSERT_EQ(ptrace(PTRACE_CONT, traced, nullptr, nullptr), 0);
    ASSERT_EQ(waitpid(traced, &nStatus, 0), traced);
    EXPECT_TRUE(WIFSTOPPED(nStatus) && WSTOPSIG(nStatus) == SIGTRAP)
        << "the break did not stop the traced child: status " << nStatus;
    ptrace(PTRACE_CONT, traced, nullptr, nullptr); // on, without the signal
    ASSERT_EQ(waitpid(traced, &nStatus, 0), traced);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0)
        << "the traced child did not see its debugger: status " << nStatus;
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

TEST(Plat, MessageBoxHookTakesTheBoxInstead)
{
    {
        CMessageBoxCapture capture;
        ::testing::internal::CaptureStderr();
        Plat_MessageBox("Error", "hooked");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(CMessageBoxCapture::Boxes().size(), 1u);
        EXPECT_EQ(CMessageBoxCapture::Boxes()[0].m_strTitle, "Error");
        EXPECT_EQ(CMessageBoxCapture::Boxes()[0].m_strText, "hooked");
    }
    setenv("KELM_HEADLESS", "1", 1);
    ::testing::internal::CaptureStderr();
    Plat_MessageBox("Error", "after");
    const std::string text = ::testing::internal::GetCapturedStderr();
    unsetenv("KELM_HEADLESS");
    EXPECT_EQ(text, "Error: after\n");
}

bool IsSdlLoaded()
{
    void* hLibrary = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (hLibrary)
        dlclose(hLibrary);
    return hLibrary != nullptr;
}

// Linking the platform module does not load SDL (and the fifty libraries behind it): only a
// message box that is shown on a display loads it, at that moment. SDL stays loaded once it is,
// so this runs in a process of its own.
TEST(Plat, SdlIsLoadedOnlyWhenAMessageBoxNeedsIt)
{
    if (testsupport::RanInFreshProcess())
        return;
    ASSERT_FALSE(IsSdlLoaded());
    int nWidth = 0, nHeight = 0;
    Plat_GetDesktopResolution(&nWidth, &nHeight);
    EXPECT_GT(nWidth, 0);
    EXPECT_EQ(Plat_CreateWindow(nullptr, "none", 100, 100, 0), nullptr); // nobody started video
    setenv("KELM_HEADLESS", "1", 1);
    ::testing::internal::CaptureStderr();
    Plat_MessageBox("Headless", "no box");
    ::testing::internal::GetCapturedStderr();
    unsetenv("KELM_HEADLESS");
    EXPECT_FALSE(IsSdlLoaded());

    // A display that cannot be reached: SDL is loaded for the box, and the text is on standard
    // error whatever the box did. SDL may first run a helper program from PATH, which, unable to
    // open the display, exits as if the user had closed the box: once with no helper to be found,
    // once with one that does just that, whatever this machine has installed.
    const CTempFolder noHelper("kelm-path"), failingHelper("kelm-path");
    const std::string helper = failingHelper.File("zenity");
    ASSERT_TRUE(testsupport::WriteWholeFile(helper, "#!/bin/sh\nexit 1\n"));
    ASSERT_EQ(chmod(helper.c_str(), 0700), 0);
    const CScopedVariable display("DISPLAY", "kelm-no-such-host:99");
    const CScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
    for (const CTempFolder* pPath : {&noHelper, &failingHelper}) {
        const CScopedVariable path("PATH", pPath->Path().c_str());
        ::testing::internal::CaptureStderr();
        Plat_MessageBox("Error", "no display");
        const std::string text = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(text, "Error: no display\n") << pPath->Path();
    }
    EXPECT_TRUE(IsSdlLoaded());
}

// The crash report has a predictable name: a link planted under it is never written through.
TEST(Plat, MiniDumpNeverWritesThroughAPlantedLink)
{
    const CTempFolder temp("kelm-crash");
    const std::string folder = temp.Path();
    ASSERT_FALSE(folder.empty());
    const std::string victim = folder + "/victim.txt";
    FILE* pVictim = fopen(victim.c_str(), "w");
    ASSERT_NE(pVictim, nullptr);
    fputs("keep", pVictim);
    fclose(pVictim);

    const long nPid = static_cast<long>(getpid());
    const long nNow = static_cast<long>(time(nullptr));
    std::vector<std::string> links;
    for (long t = nNow; t <= nNow + 2; ++t) {
        links.push_back(folder + "/crash_" + std::to_string(nPid) + "_" + std::to_string(t) +
                        ".txt");
        ASSERT_EQ(symlink(victim.c_str(), links.back().c_str()), 0);
    }
    const char* pszOldTmp = getenv("TMPDIR");
    const std::string oldTmp = pszOldTmp ? pszOldTmp : "";
    setenv("KELM_CRASH_DIR", folder.c_str(), 1);
    setenv("TMPDIR", folder.c_str(), 1);
    WriteMiniDump();
    unsetenv("KELM_CRASH_DIR");
    if (pszOldTmp)
        setenv("TMPDIR", oldTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");

    char szText[16] = {};
    pVictim = fopen(victim.c_str(), "r");
    ASSERT_NE(pVictim, nullptr);
    EXPECT_EQ(fread(szText, 1, sizeof(szText) - 1, pVictim), 4u);
    fclose(pVictim);
    EXPECT_STREQ(szText, "keep");

    for (const std::string& link : links)
        unlink(link.c_str());
    unlink(victim.c_str());
    EXPECT_EQ(rmdir(folder.c_str()), 0) << "only the planted files were there";
}

// Files a user names open only when they are regular files; nothing else is waited on, and
// everything else is refused as if it were missing.
TEST(Plat, OnlyRegularFilesOpenAndNothingElseIsWaitedOn)
{
    const CTempFolder temp("platopen");
    ASSERT_FALSE(temp.Path().empty());
    FILE* pFile = fopen(temp.File("file").c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    fputs("abc", pFile);
    fclose(pFile);
    ASSERT_EQ(mkfifo(temp.File("pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(temp.File("folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink(temp.File("file").c_str(), temp.File("link").c_str()), 0);
    ASSERT_EQ(symlink(temp.File("pipe").c_str(), temp.File("pipelink").c_str()), 0);
    struct Case
    {
        std::string strPath;
        int nFlags;
        bool bOpens;
    };
    const Case cases[] = {
        {temp.File("file"), O_RDONLY, true},      {temp.File("file"), O_RDWR, true},
        {temp.File("link"), O_RDONLY, true},      {temp.File("link"), O_RDONLY | O_NOFOLLOW, false},
        {temp.File("pipe"), O_RDONLY, false},     {temp.File("pipe"), O_RDWR, false},
        {temp.File("pipelink"), O_RDONLY, false}, {temp.File("folder"), O_RDONLY, false},
        {"/dev/null", O_RDONLY, false},           {temp.File("missing"), O_RDONLY, false},
    };
    testsupport::ExpectFinishesWithin(10000, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.strPath + " " + std::to_string(c.nFlags));
            errno = 0;
            const int fd = Plat_OpenRegularFile(c.strPath.c_str(), c.nFlags);
            EXPECT_EQ(fd >= 0, c.bOpens);
            if (fd < 0) {
                EXPECT_TRUE(errno == ENOENT || (c.nFlags & O_NOFOLLOW)) << errno;
                continue;
            }
            // Open, the descriptor blocks as usual and closes on exec.
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            char szText[4] = "";
            EXPECT_EQ(read(fd, szText, 3), 3);
            EXPECT_STREQ(szText, "abc");
            close(fd);
        }
        const int nFolder = open(temp.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int fd = Plat_OpenRegularFileAt(nFolder, "file", O_RDONLY);
        EXPECT_GE(fd, 0);
        close(fd);
        EXPECT_EQ(Plat_OpenRegularFileAt(nFolder, "pipe", O_RDONLY), -1);
        close(nFolder);
        FILE* pStream = Plat_OpenRegularFileStream(temp.File("file").c_str(), true);
        ASSERT_NE(pStream, nullptr);
        EXPECT_EQ(fputc('x', pStream), 'x');
        fclose(pStream);
        EXPECT_EQ(Plat_OpenRegularFileStream(temp.File("pipe").c_str(), false), nullptr);
    });
}
