// Fontconfig's answers kept from one run of a program to the next, through the UI core in
// processes of its own (FrameLoopProgram): a later run draws with the kept answers without
// asking fontconfig, and drops them when the configuration, the environment fontconfig reads or
// the place of a user's configuration has changed, or the kept file is damaged.
#include "testsupport/ChildProcess.h"
#include "testsupport/TempFolder.h"
#include "testsupport/WholeFile.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

constexpr const char* kOwnFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kMonoFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

struct Widths
{
    int m_nNarrow = -1; // "iii"
    int m_nWide = -1;   // "MMM"
};

class KeptFontAnswers : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        // Each in a folder of its own: a file made beside a configuration file changes what the
        // answers rest on.
        for (const char* pszFolder : {"home", "config", "out"})
            ASSERT_EQ(mkdir(m_Folder.File(pszFolder).c_str(), 0700), 0);
        // The system's configuration through a file of the test's own, which a case can change.
        ASSERT_TRUE(testsupport::WriteWholeFile(
            m_Folder.File("config/fonts.conf"),
            "<?xml version=\"1.0\"?>\n<fontconfig><include>/etc/fonts/fonts.conf</include>"
            "</fontconfig>\n"));
        ASSERT_TRUE(testsupport::WriteWholeFile(
            m_Folder.File("widths.res"),
            "Scheme { \"Fonts\" { \"Body\" { \"1\" { \"name\" \"DejaVu Sans\" \"tall\" \"20\" } "
            "} } }"));
    }

    // The widths the UI core measures in a process of its own, with these variables besides
    // its usual ones.
    Widths Measure(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> env = {"KELM_HEADLESS=1",
                                        "SDL_VIDEODRIVER=offscreen",
                                        "SDL_AUDIODRIVER=dummy",
                                        "LANG=C.UTF-8",
                                        "HOME=" + m_Folder.File("home"),
                                        "XDG_CACHE_HOME=" + m_Folder.File("cache"),
                                        "FONTCONFIG_FILE=" + m_Folder.File("config/fonts.conf")};
        env.insert(env.end(), extra.begin(), extra.end());
        const std::string output = m_Folder.File("out/output.txt");
        const pid_t pid = testsupport::SpawnProgram(TESK2_FRAMELOOP_PROGRAM,
                                                    {"--text-widths", m_Folder.File("widths.res")},
                                                    env, output, output);
        int nStatus = -1;
        EXPECT_TRUE(pid > 0 && waitpid(pid, &nStatus, 0) == pid);
        EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << nStatus;
        const std::string text = testsupport::ReadWholeFile(output);
        Widths widths;
        const size_t nAt = text.find("widths ");
        EXPECT_NE(nAt, std::string::npos) << text;
        if (nAt != std::string::npos)
            sscanf(text.c_str() + nAt, "widths %d %d", &widths.m_nNarrow, &widths.m_nWide);
        return widths;
    }

    // The one file of kept answers; "" when there is none.
    std::string KeptFile()
    {
        const std::string folder = m_Folder.File("cache/tesk2");
        std::string found;
        if (DIR* pDir = opendir(folder.c_str())) {
            while (const dirent* pEntry = readdir(pDir))
                if (pEntry->d_name[0] != '.')
                    found = folder + "/" + pEntry->d_name;
            closedir(pDir);
        }
        return found;
    }

    // Makes the kept answers current, then has them name the monospaced face for the
    // proportional family: a run that draws monospaced took them without asking fontconfig.
    void KeepAMonospacedAnswer()
    {
        Measure();
        const std::string path = KeptFile();
        std::string text = testsupport::ReadWholeFile(path);
        const size_t nAt = text.find(std::string("\t") + kOwnFile);
        ASSERT_NE(nAt, std::string::npos) << text;
        text.replace(nAt + 1, strlen(kOwnFile), kMonoFile);
        ASSERT_TRUE(testsupport::WriteWholeFile(path, text));
        const Widths widths = Measure();
        ASSERT_EQ(widths.m_nNarrow, widths.m_nWide) << "the kept answer was not taken";
    }

    CTempFolder m_Folder{"kept-font-answers"};
};

TEST_F(KeptFontAnswers, ALaterRunDrawsWithTheAnswersOfTheFirst)
{
    const Widths first = Measure();
    EXPECT_GT(first.m_nNarrow, 0);
    EXPECT_LT(first.m_nNarrow, first.m_nWide) << "DejaVu Sans is proportional";
    const std::string text = testsupport::ReadWholeFile(KeptFile());
    EXPECT_NE(text.find(std::string("DejaVu Sans\t") + kOwnFile), std::string::npos) << text;

    const Widths later = Measure();
    EXPECT_EQ(later.m_nNarrow, first.m_nNarrow);
    EXPECT_EQ(later.m_nWide, first.m_nWide);
    EXPECT_EQ(testsupport::ReadWholeFile(KeptFile()), text) << "nothing new to keep";

    KeepAMonospacedAnswer();
}

TEST_F(KeptFontAnswers, AreDroppedWhenWhatTheyRestOnHasChanged)
{
    struct Case
    {
        const char* pszChange;
        std::function<void()> change;
        std::vector<std::string> env; // for the run after the change
    };
    const Case cases[] = {
        {"a configuration file is written",
         [this] {
             const std::string path = m_Folder.File("config/fonts.conf");
             ASSERT_TRUE(testsupport::WriteWholeFile(path, testsupport::ReadWholeFile(path)));
         },
         {}},
        {"a variable fontconfig reads is set", [] {}, {"FC_LANG=de"}},
        {"the folder of the user's configuration appears",
         [this] { ASSERT_EQ(mkdir(m_Folder.File("home/.config").c_str(), 0700), 0); },
         {}},
        {"the kept file is cut short",
         [this] {
             const std::string path = KeptFile();
             const std::string text = testsupport::ReadWholeFile(path);
             ASSERT_TRUE(testsupport::WriteWholeFile(path, text.substr(0, text.size() / 2)));
         },
         {}},
        {"the kept file is not one",
         [this] { ASSERT_TRUE(testsupport::WriteWholeFile(KeptFile(), std::string(100, '\0'))); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszChange);
        KeepAMonospacedAnswer();
        c.change();
        const Widths widths = Measure(c.env);
        EXPECT_GT(widths.m_nNarrow, 0);
        EXPECT_LT(widths.m_nNarrow, widths.m_nWide) << "fontconfig was asked again";
        EXPECT_EQ(testsupport::ReadWholeFile(KeptFile()).find(kMonoFile), std::string::npos);
    }
}

} // namespace
