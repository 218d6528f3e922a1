// Module loading: the names tried, loading from the bin folder of the executable, the "-ds" and
// "-xlsp" variants, the refusal of debug builds and the named mapping of allowed ones. The test
// modules are built into tests/bin beside this executable.

#include "corelib/interface.h"
#include "kelm0/commandline.h"
#include "kelm0/platform.h"
#include "testsupport/FatalError.h"
#include "testsupport/TempFolder.h"
#include "testsupport/Tracer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string TestBinFolder()
{
    char szFolder[1024];
    // EXPECT and not ASSERT: the ASSERT macros return without a value, so they do not compile in a
    // function that returns one.
    EXPECT_TRUE(GetExecutableFolder(szFolder, sizeof(szFolder)));
    return std::string(szFolder) + "/bin";
}

// The variant text a loaded test module answers, or "" when it answers nothing.
std::string VariantOf(ModuleHandle_t hModule)
{
    // Asks the module's factory for the test interface and checks that the return code agrees with
    // the pointer. The answer is copied into a std::string, so callers can still compare it after
    // they release the module.
    InterfaceFactoryFn pfnFactory = GetModuleFactory(hModule);
    if (!pfnFactory)
        return "";
    int nCode = -1;
    const char* pszVariant = static_cast<const char*>(pfnFactory("KelmTestVariant001", &nCode));
    EXPECT_EQ(nCode, pszVariant ? IFACE_OK : IFACE_FAILED);
    return pszVariant ? pszVariant : "";
}

// Puts an option on the command line for the life of the object.
class ScopedOption
{
  public:
    // Keeps the pointer and not the text, so the string must outlive the object; the tests pass
    // literals.
    explicit ScopedOption(const char* pszOption) : m_pszOption(pszOption)
    {
        CommandLine()->AppendOption(pszOption);
    }
    // The command line is shared by the whole process; an option left on it would change which
    // modules later tests load.
    ~ScopedOption() { CommandLine()->RemoveOption(m_pszOption); }
    // A copy would remove the option a second time, while the first object still counts on it.
    ScopedOption(const ScopedOption&) = delete;
    ScopedOption& operator=(const ScopedOption&) = delete;

  private:
    const char* m_pszOption;
};

std::string DebugMappingName(pid_t pid)
{
    // The process id is written as eight upper-case hex digits: 4660 gives
    // "/DRUMEL-MODULE-DEBUG-00001234". That is 29 characters, well inside the buffer.
    char szName[64];
    snprintf(szName, sizeof(szName), "/DRUMEL-MODULE-DEBUG-%08X", static_cast<unsigned>(pid));
    return szName;
}

// Debug mappings in /dev/shm other than this process's own.
int CountForeignDebugMappings()
{
    // shm_open names start with a slash, but the entries in /dev/shm do not, so it is dropped
    // before comparing.
    const std::string own = DebugMappingName(getpid()).substr(1);
    int nCount = 0;
    // If the folder cannot be opened the count is 0.
    if (DIR* pDir = opendir("/dev/shm")) {
        while (dirent* pEntry = readdir(pDir)) {
            const std::string name = pEntry->d_name;
            // rfind with position 0 can match only at the start, so this is a prefix test.
            if (name.rfind("DRUMEL-MODULE-DEBUG-", 0) == 0 && name != own)
                ++nCount;
        }
        closedir(pDir);
    }
    return nCount;
}

bool CopyFile(const std::string& from, const std::string& to)
{
    FILE* pIn = fopen(from.c_str(), "rb");
    // The target is opened only once the source is open, so a missing source leaves no empty file
    // behind.
    FILE* pOut = pIn ? fopen(to.c_str(), "wb") : nullptr;
    bool bOk = pIn && pOut;
    char buffer[65536];
    size_t nRead;
    while (bOk && (nRead = fread(buffer, 1, sizeof(buffer), pIn)) > 0)
        bOk = fwrite(buffer, 1, nRead, pOut) == nRead;
    if (pIn)
        fclose(pIn);
    // Buffered data may be written as late as the close, so a failed close counts as a failed
    // copy.
    if (pOut && fclose(pOut) != 0)
        bOk = false;
    return bOk;
}
} // namespace

TEST(ModuleNames, FileNameGetsOneExtensionAndForwardSlashes)
{
    struct Case
    {
        const char* pszName;
        const char* pszFile;
    };
    // A ".dll" extension in either case is replaced by ".so", not followed by it, and backslashes
    // become forward slashes in the folder part as well.
    const Case cases[] = {
        {"kavrel", "kavrel.so"},
        {"C:\\Tools\\bin/kavrel", "C:/Tools/bin/kavrel.so"},
        {"tesk2.DLL", "tesk2.so"},
        {"bin\\trovash.dll", "bin/trovash.so"},
    };
    for (const Case& c : cases) {
        char szFile[256];
        BuildModuleFileName(c.pszName, szFile, sizeof(szFile));
        EXPECT_STREQ(szFile, c.pszFile) << c.pszName;
    }
}

TEST(ModuleNames, CandidateIsInTheBinFolder)
{
    struct Case
    {
        const char* pszFolder;
        const char* pszName;
        const char* pszCandidate;
    };
    // "bin" is put in unless the folder already ends with it or the name already begins with it,
    // so it is not doubled. The same goes for a slash at the end of the folder. The separator
    // added is '/', even after a folder written with backslashes.
    const Case cases[] = {
        {"C:\\Tools\\bin", "kavrel", "C:\\Tools\\bin/kavrel"},
        {"/opt/tool/bin/", "kavrel", "/opt/tool/bin/kavrel"},
        {"/opt/tool", "kavrel", "/opt/tool/bin/kavrel"},
        {"/opt/tool", "bin/kavrel", "/opt/tool/bin/kavrel"},
        {"/opt/Bin", "kavrel", "/opt/Bin/bin/kavrel"}, // "bin" compares with case
    };
    for (const Case& c : cases) {
        char szCandidate[256];
        BuildModuleCandidatePath(c.pszFolder, c.pszName, szCandidate, sizeof(szCandidate));
        EXPECT_STREQ(szCandidate, c.pszCandidate) << c.pszFolder << " + " << c.pszName;
    }
}

TEST(ModuleNames, VariantCutsOnlyTheLastComponentsExtension)
{
    struct Case
    {
        const char* pszName;
        const char* pszSuffix;
        const char* pszVariant;
    };
    // The last two rows have a dot in a folder name. Cutting at the last dot of the whole path
    // would turn "C:\my.tools\bin\kavrel" into "C:\my_xlsp".
    const Case cases[] = {
        {"tesk2.dll", "_ds", "tesk2_ds"},
        {"kavrel", "_xlsp", "kavrel_xlsp"},
        {"/home/a.b/game/bin/tesk2.dll", "_ds", "/home/a.b/game/bin/tesk2_ds"},
        {"C:\\my.tools\\bin\\kavrel", "_xlsp", "C:\\my.tools\\bin\\kavrel_xlsp"},
    };
    for (const Case& c : cases) {
        char szVariant[260];
        BuildModuleVariantName(c.pszName, c.pszSuffix, szVariant, sizeof(szVariant));
        EXPECT_STREQ(szVariant, c.pszVariant) << c.pszName;
    }
}

TEST(ModuleLoading, LoadsRelativeNamesFromTheBinFolder)
{
    // The three spellings must end at the same file, kelmtest_plain.so.
    for (const char* pszName : {"kelmtest_plain", "kelmtest_plain.dll", "kelmtest_plain.DLL"}) {
        ModuleHandle_t hModule = LoadModuleByName(pszName);
        ASSERT_NE(hModule, nullptr) << pszName;
        EXPECT_EQ(VariantOf(hModule), "plain");
        // An unknown interface gives null, and the caller may pass null when it does not want the
        // return code.
        EXPECT_EQ(GetModuleFactory(hModule)("NoSuchInterface001", nullptr), nullptr);
        ReleaseModule(hModule);
    }
}

TEST(ModuleLoading, LoadsAbsoluteNamesAsGiven)
{
    // The ".dll" is exchanged for ".so" in absolute names too; the file on disk is
    // kelmtest_plain.so.
    const std::string path = TestBinFolder() + "/kelmtest_plain.dll";
    ModuleHandle_t hModule = LoadModuleByName(path.c_str());
    ASSERT_NE(hModule, nullptr);
    EXPECT_EQ(VariantOf(hModule), "plain");
    ReleaseModule(hModule);
}

TEST(ModuleLoading, MissingModulesAndNullHandlesGiveNull)
{
    EXPECT_EQ(LoadModuleByName("kelmtest_missing"), nullptr);
    EXPECT_EQ(LoadModuleByName(""), nullptr);
    EXPECT_EQ(GetModuleFactory(nullptr), nullptr);
    // Releasing null must do nothing: other tests here release handles they expect to be null.
    ReleaseModule(nullptr);
}

TEST(ModuleLoading, NeverResolvesAgainstTheCurrentFolder)
{
    const CTempFolder temp("kelm-modules");
    const std::string root = temp.Path();
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(mkdir((root + "/bin").c_str(), 0700), 0);
    const std::string source = TestBinFolder() + "/kelmtest_plain.so";
    // One copy for each way the current folder could be searched, directly and through its "bin".
    // The name differs from the modules beside the executable, so a successful load could only
    // come from here.
    ASSERT_TRUE(CopyFile(source, root + "/bin/kelmtest_cwdonly.so"));
    ASSERT_TRUE(CopyFile(source, root + "/kelmtest_cwdonly.so"));

    char szOldFolder[1024];
    ASSERT_NE(getcwd(szOldFolder, sizeof(szOldFolder)), nullptr);
    // The current folder belongs to the whole process. Between this line and the change back there
    // is no ASSERT, because one that failed would return and leave later tests running in the
    // temporary folder.
    ASSERT_EQ(chdir(root.c_str()), 0);
    ModuleHandle_t hModule = LoadModuleByName("kelmtest_cwdonly");
    ModuleHandle_t hInBin = LoadModuleByName("bin/kelmtest_cwdonly");
    EXPECT_EQ(chdir(szOldFolder), 0);
    EXPECT_EQ(hModule, nullptr);
    EXPECT_EQ(hInBin, nullptr);
    // If a load did succeed, its check has failed by now, but the handle is still given back.
    ReleaseModule(hModule);
    ReleaseModule(hInBin);
}

TEST(ModuleLoading, VariantOptionsTryTheVariantFirst)
{
    struct Case
    {
        const char* pszOption;
        const char* pszModule;
        const char* pszVariant;
    };
    // The module's answer tells which file was loaded: under "-ds", "kelmtest_plain.dll" becomes
    // "kelmtest_plain_ds", and that build answers "ds".
    const Case cases[] = {
        {"-ds", "kelmtest_plain.dll", "ds"},
        {"-xlsp", "kelmtest_plain", "xlsp"},
        {"-ds", "kelmtest_plain_xlsp", "xlsp"}, // no "_ds" build: the plain name loads
    };
    for (const Case& c : cases) {
        // Lives for one pass of the loop, so the option of one case is gone before the next
        // begins.
        ScopedOption option(c.pszOption);
        ModuleHandle_t hModule = LoadModuleByName(c.pszModule);
        ASSERT_NE(hModule, nullptr) << c.pszOption << ' ' << c.pszModule;
        EXPECT_EQ(VariantOf(hModule), c.pszVariant) << c.pszOption << ' ' << c.pszModule;
        ReleaseModule(hModule);
    }
    ScopedOption both("-ds");
    ScopedOption xlsp("-xlsp");
    ModuleHandle_t hModule = LoadModuleByName("kelmtest_plain");
    EXPECT_EQ(VariantOf(hModule), "xlsp"); // "-xlsp" wins over "-ds"
    ReleaseModule(hModule);
}

// A folder under a new temporary root whose absolute path is exactly nLength characters long.
std::string MakeFolderOfLength(const std::string& root, size_t nLength, char cName)
{
    // Adds folders until the length is reached. From a root of 20 characters to 243, the first
    // part is 200 long, making 221 with its slash, and the second is 21, making 243. The root must
    // be shorter than the target. Two calls on one root need different letters, or the second
    // would try to make a folder that exists.
    std::string folder = root;
    while (folder.size() < nLength) {
        // Parts stay at 200 characters because common file systems allow 255 bytes in one name.
        // The 1 is for the slash. If a single character is left, the part still gets one letter,
        // and the length check after the loop reports the overshoot.
        const size_t nPart = std::min<size_t>(200, nLength - folder.size() - 1);
        folder += "/" + std::string(std::max<size_t>(nPart, 1), cName);
        EXPECT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
    }
    EXPECT_EQ(folder.size(), nLength);
    return folder;
}

// Names that do not fit their buffers would be cut into the names of other files: the variant
// is then not tried, and a module whose own name does not fit is not loaded.
TEST(ModuleLoading, CutNamesAreNeverLoaded)
{
    const CTempFolder temp("kelm-modules");
    ASSERT_FALSE(temp.Path().empty());
    const char* pszRoot = temp.Path().c_str();
    const std::string plain = TestBinFolder() + "/kelmtest_plain.so";
    const std::string other = TestBinFolder() + "/kelmtest_plain_xlsp.so";

    // The variant ".../kelmtest_plain_ds" is 261 characters; cut to 259 it would name
    // ".../kelmtest_plain_", another module.
    const std::string folder = MakeFolderOfLength(pszRoot, 243, 'v');
    ASSERT_TRUE(CopyFile(plain, folder + "/kelmtest_plain.so"));
    // A copy of the "xlsp" build under the name the cut would produce. If it were loaded, the
    // answer would be "xlsp" and not "plain".
    ASSERT_TRUE(CopyFile(other, folder + "/kelmtest_plain_.so"));
    {
        ScopedOption option("-ds");
        // The module's own name, 262 characters with ".dll", is too long for the variant buffer
        // but not for the one used to load it, so the plain build must still be found.
        ModuleHandle_t hModule = LoadModuleByName((folder + "/kelmtest_plain.dll").c_str());
        ASSERT_NE(hModule, nullptr);
        EXPECT_EQ(VariantOf(hModule), "plain");
        ReleaseModule(hModule);
    }

    // The name is 1020 characters: with ".dll" it would be cut to "<name>.dl".
    const std::string deep = MakeFolderOfLength(pszRoot, 1018, 'n');
    // 1018 characters plus the slash and one letter make the 1020.
    const std::string name = deep + "/m";
    // No proper "<name>.so" is created, so a handle could only come from the cut name: 1020
    // characters and ".dl" make 1023.
    ASSERT_TRUE(CopyFile(plain, name + ".dl"));
    ModuleHandle_t hCut = LoadModuleByName(name.c_str());
    EXPECT_EQ(hCut, nullptr);
    ReleaseModule(hCut);

    char szOut[260];
    EXPECT_FALSE(BuildModuleVariantName(std::string(300, 'v').c_str(), "_ds", szOut, 260));
    EXPECT_FALSE(BuildModuleCandidatePath("/opt", std::string(300, 'v').c_str(), szOut, 260));
    // 257 characters with ".so" and the terminator need 261 bytes, one more than there are. The
    // 255 of the next line need 259.
    EXPECT_FALSE(BuildModuleFileName(std::string(257, 'v').c_str(), szOut, 260));
    EXPECT_TRUE(BuildModuleFileName(std::string(255, 'v').c_str(), szOut, 260)); // "v...v.so"
}

TEST(ModuleLoading, DebugBuildIsFatalWithoutAllowDebug)
{
    if (testsupport::IsTracedNow())
        GTEST_SKIP() << "an attached debugger allows debug modules";
    EXPECT_FATAL(LoadModuleByName("kelmtest_debug"), "Module kelmtest_debug is a debug build");
}

TEST(ModuleLoading, AllowedDebugBuildLoadsAndCreatesTheNamedMapping)
{
    ScopedOption option("-allowdebug");
    ModuleHandle_t hModule = LoadModuleByName("kelmtest_debug");
    ASSERT_NE(hModule, nullptr);
    EXPECT_EQ(VariantOf(hModule), "debug");
    ReleaseModule(hModule);

    // The module has been released by now, and the mapping is still expected to exist under this
    // process's name.
    const int fd = shm_open(DebugMappingName(getpid()).c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat info;
    ASSERT_EQ(fstat(fd, &info), 0);
    EXPECT_EQ(info.st_size, 1024);
    close(fd);
}

TEST(ModuleLoadingDeathTest, DebugMappingIsRemovedAtExit)
{
    // The "threadsafe" style runs the test binary afresh for the child instead of only forking, so
    // the child does not inherit a module or mapping from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child has another process id, so a mapping it left behind would count as foreign and
    // raise the second count by one.
    const int nBefore = CountForeignDebugMappings();
    // The child checks that the mapping exists before it ends, or its absence afterwards would
    // prove nothing; code 2 means it was missing. It leaves through exit, not _exit, so that exit
    // handlers run.
    EXPECT_EXIT(
        {
            CommandLine()->AppendOption("-allowdebug");
            ModuleHandle_t hModule = LoadModuleByName("kelmtest_debug");
            const bool bMapped =
                hModule && access(("/dev/shm" + DebugMappingName(getpid())).c_str(), F_OK) == 0;
            exit(bMapped ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(CountForeignDebugMappings(), nBefore);
}
