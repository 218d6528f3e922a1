// Fontconfig's answers kept from one run of a program to the next.
#include "fontanswers.h"

#include "kelm0/platform.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tesk2 {

namespace {
constexpr const char* kFormatLine = "tesk2 font answers 1";
// What fontconfig reads from the environment that can change an answer: its own variables, the
// locale's language and the folders of the user's configuration, fonts and caches.
constexpr const char* kVariables[] = {"FONTCONFIG_FILE",
                                      "FONTCONFIG_PATH",
                                      "FONTCONFIG_SYSROOT",
                                      "FC_DEBUG",
                                      "FC_LANG",
                                      "LC_ALL",
                                      "LC_CTYPE",
                                      "LANG",
                                      "HOME",
                                      "XDG_CONFIG_HOME",
                                      "XDG_DATA_HOME",
                                      "XDG_DATA_DIRS",
                                      "XDG_CACHE_HOME"};
// A kept file is a few kilobytes; anything much larger is not one.
constexpr long kMaxFileBytes = 1 << 20;

std::string ValueOf(const std::vector<std::string>& environment, const char* pszName)
{
    const size_t nName = strlen(pszName);
    for (const std::string& entry : environment)
        if (entry.compare(0, nName, pszName) == 0 && entry.size() > nName && entry[nName] == '=')
            return entry.substr(nName + 1);
    return std::string();
}

// Whether answers are kept in this environment at all: someone who debugs fontconfig wants to see
// it answer, and a configuration under another root may name its files as seen from there.
bool KeepsAnswers(const std::vector<std::string>& environment)
{
    return ValueOf(environment, "FC_DEBUG").empty() &&
           ValueOf(environment, "FONTCONFIG_SYSROOT").empty();
}

// A line of the file holds no line break, and a family no tab (it ends the family).
bool FitsALine(const std::string& text)
{
    return text.find_first_of("\n\r\t") == std::string::npos;
}

std::string ProgramPath()
{
    char szPath[4096];
    return Plat_GetModuleFilename(szPath, sizeof(szPath)) ? szPath : "";
}

// The program's file among the kept ones; "" without a folder for caches.
std::string AnswersPath(const std::vector<std::string>& environment)
{
    std::string strFolder = ValueOf(environment, "XDG_CACHE_HOME");
    if (strFolder.empty() || strFolder[0] != '/') {
        const std::string strHome = ValueOf(environment, "HOME");
        if (strHome.empty() || strHome[0] != '/')
            return std::string();
        strFolder = strHome + "/.cache";
    }
    uint64_t nHash = 14695981039346656037ull; // FNV-1a of the program's path
    for (const char ch : ProgramPath())
        nHash = (nHash ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    char szName[64];
    snprintf(szName, sizeof(szName), "/tesk2/font-answers-%016" PRIx64, nHash);
    return strFolder + szName;
}

std::string ParentOf(const std::string& path)
{
    const size_t nSlash = path.rfind('/');
    return nSlash == std::string::npos || nSlash == 0 ? std::string() : path.substr(0, nSlash);
}

// A file or folder as it is now: its kind, identity, size and change times (the time of the last
// change to its contents and to its entry), then its path; a missing one is its path alone.
std::string StampOf(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return "- - - - - " + path;
    const char chKind = S_ISDIR(st.st_mode) ? 'd' : (S_ISREG(st.st_mode) ? 'f' : 'o');
    char szFields[160];
    snprintf(szFields, sizeof(szFields), "%c %ju %ju %jd.%09ld %jd.%09ld ", chKind,
             static_cast<uintmax_t>(st.st_ino), static_cast<uintmax_t>(st.st_size),
             static_cast<intmax_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
             static_cast<intmax_t>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
    return szFields + path;
}

// The path of a stamp: what follows its five fields.
std::string PathOfStamp(const std::string& stamp)
{
    size_t nAt = 0;
    for (int i = 0; i < 5 && nAt != std::string::npos; ++i) {
        nAt = stamp.find(' ', nAt);
        if (nAt != std::string::npos)
            ++nAt;
    }
    return nAt == std::string::npos ? std::string() : stamp.substr(nAt);
}

void AddPaths(FcStrList* pList, std::vector<std::string>& paths)
{
    if (!pList)
        return;
    while (const FcChar8* pszPath = FcStrListNext(pList))
        paths.emplace_back(reinterpret_cast<const char*>(pszPath));
    FcStrListDone(pList);
}

bool StartsWith(const std::string& line, const char* pszPrefix, std::string& rest)
{
    const size_t nPrefix = strlen(pszPrefix);
    if (line.compare(0, nPrefix, pszPrefix) != 0)
        return false;
    rest = line.substr(nPrefix);
    return true;
}

// "weight italic char index family<TAB>file"
bool ParseAnswer(const std::string& text, FontQuestion& question, FontAnswer& answer)
{
    int nWeight = 0, nItalic = 0, nChar = 0, nIndex = 0, nUsed = 0;
    if (sscanf(text.c_str(), "%d %d %d %d %n", &nWeight, &nItalic, &nChar, &nIndex, &nUsed) != 4 ||
        nUsed <= 0)
        return false;
    const size_t nTab = text.find('\t', static_cast<size_t>(nUsed));
    if (nTab == std::string::npos)
        return false;
    question = FontQuestion(text.substr(static_cast<size_t>(nUsed), nTab - nUsed), nWeight,
                            nItalic != 0, nChar);
    answer.m_File = text.substr(nTab + 1);
    answer.m_nIndex = nIndex;
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& text)
{
    // A start must never wait on a pipe left in its place.
    FILE* pFile = path.empty() ? nullptr : Plat_OpenRegularFileStream(path.c_str(), false);
    if (!pFile)
        return false;
    char buffer[8192];
    size_t nRead = 0;
    while ((nRead = fread(buffer, 1, sizeof(buffer), pFile)) > 0 &&
           text.size() + nRead <= static_cast<size_t>(kMaxFileBytes))
        text.append(buffer, nRead);
    const bool bWhole = feof(pFile) != 0;
    fclose(pFile);
    return bWhole;
}
} // namespace

std::vector<std::string> CKeptFontAnswers::ReadEnvironment()
{
    std::vector<std::string> environment;
    for (const char* pszName : kVariables) {
        const char* pszValue = getenv(pszName);
        environment.push_back(pszValue ? std::string(pszName) + "=" + pszValue : pszName);
    }
    return environment;
}

std::vector<std::string> CKeptFontAnswers::ReadStamps(FcConfig* pConfig,
                                                      const std::vector<std::string>& environment)
{
    std::vector<std::string> paths;
    AddPaths(FcConfigGetConfigFiles(pConfig), paths);
    AddPaths(FcConfigGetConfigDirs(pConfig), paths);
    AddPaths(FcConfigGetFontDirs(pConfig), paths);
    // The folders that hold them change when a file or folder is added beside them.
    for (size_t i = 0, nNamed = paths.size(); i < nNamed; ++i)
        paths.push_back(ParentOf(paths[i]));
    // A configuration of the user's own, not there yet, would appear in one of these.
    const std::string strHome = ValueOf(environment, "HOME");
    std::string strConfig = ValueOf(environment, "XDG_CONFIG_HOME");
    if (strConfig.empty() && !strHome.empty())
        strConfig = strHome + "/.config";
    for (const std::string& path : {strHome, strConfig, strConfig + "/fontconfig"})
        paths.push_back(path);
    std::vector<std::string> stamps;
    std::set<std::string> seen;
    for (const std::string& path : paths)
        if (!path.empty() && path[0] == '/' && FitsALine(path) && seen.insert(path).second)
            stamps.push_back(StampOf(path));
    return stamps;
}

bool CKeptFontAnswers::Holds()
{
    if (!m_bRead) {
        m_bRead = true;
        m_Environment = ReadEnvironment();
        std::string text;
        m_bHold = KeepsAnswers(m_Environment) && ReadWholeFile(AnswersPath(m_Environment), text) &&
                  TakeIfCurrent(text);
        if (!m_bHold)
            m_Answers.clear();
    }
    return m_bHold;
}

bool CKeptFontAnswers::TakeIfCurrent(const std::string& strText)
{
    std::vector<std::string> lines;
    for (size_t nAt = 0; nAt < strText.size();) {
        const size_t nEnd = std::min(strText.find('\n', nAt), strText.size());
        lines.push_back(strText.substr(nAt, nEnd - nAt));
        nAt = nEnd + 1;
    }
    char szVersion[32];
    snprintf(szVersion, sizeof(szVersion), "fontconfig %d", FcGetVersion());
    if (lines.size() < 3 || lines[0] != kFormatLine || lines[1] != szVersion ||
        lines[2] != "program " + ProgramPath())
        return false;
    std::vector<std::string> environment;
    std::string rest;
    for (size_t i = 3; i < lines.size(); ++i) {
        FontQuestion question;
        FontAnswer answer;
        if (StartsWith(lines[i], "env ", rest))
            environment.push_back(rest);
        else if (StartsWith(lines[i], "stamp ", rest))
            m_Stamps.push_back(rest);
        else if (StartsWith(lines[i], "answer ", rest) && ParseAnswer(rest, question, answer))
            m_Answers[question] = answer;
        else if (!lines[i].empty())
            return false;
    }
    if (environment != m_Environment || m_Stamps.empty() || m_Answers.empty())
        return false;
    return std::all_of(m_Stamps.begin(), m_Stamps.end(), [](const std::string& stamp) {
        return StampOf(PathOfStamp(stamp)) == stamp;
    });
}

const FontAnswer* CKeptFontAnswers::Find(const FontQuestion& question) const
{
    if (!m_bHold || m_bFresh || ReadEnvironment() != m_Environment)
        return nullptr;
    auto it = m_Answers.find(question);
    return it == m_Answers.end() ? nullptr : &it->second;
}

void CKeptFontAnswers::Restart(const std::vector<std::string>& environment,
                               const std::vector<std::string>& stamps)
{
    if (!m_bHold || environment != m_Environment || stamps != m_Stamps)
        m_Answers.clear();
    m_Environment = environment;
    m_Stamps = stamps;
    m_bHold = false;
    m_bFresh = true;
}

void CKeptFontAnswers::Add(const FontQuestion& question, const FontAnswer& answer)
{
    if (!m_bFresh || !FitsALine(std::get<0>(question)) || !FitsALine(answer.m_File) ||
        ReadEnvironment() != m_Environment)
        return;
    auto [it, bNew] = m_Answers.try_emplace(question, answer);
    if (!bNew && it->second.m_File == answer.m_File && it->second.m_nIndex == answer.m_nIndex)
        return;
    it->second = answer;
    m_bChanged = true;
}

void CKeptFontAnswers::Save()
{
    const std::string path = AnswersPath(m_Environment);
    if (!m_bChanged || path.empty() || !KeepsAnswers(m_Environment) ||
        !std::all_of(m_Environment.begin(), m_Environment.end(), FitsALine))
        return;
    m_bChanged = false;
    const std::string folder = ParentOf(path);
    mkdir(ParentOf(folder).c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    // Written whole beside it, then put in its place: a reader never sees half a file.
    const std::string temporary = path + "." + std::to_string(getpid());
    FILE* pFile = fopen(temporary.c_str(), "wb");
    if (!pFile)
        return;
    const std::string text = Text();
    const bool bWritten = fwrite(text.data(), 1, text.size(), pFile) == text.size();
    if (fclose(pFile) != 0 || !bWritten || rename(temporary.c_str(), path.c_str()) != 0)
        unlink(temporary.c_str());
}

std::string CKeptFontAnswers::Text() const
{
    char szVersion[32];
    snprintf(szVersion, sizeof(szVersion), "fontconfig %d\n", FcGetVersion());
    std::string text =
        std::string(kFormatLine) + "\n" + szVersion + "program " + ProgramPath() + "\n";
    for (const std::string& entry : m_Environment)
        text += "env " + entry + "\n";
    for (const std::string& stamp : m_Stamps)
        text += "stamp " + stamp + "\n";
    for (const auto& [question, answer] : m_Answers) {
        char szNumbers[64];
        snprintf(szNumbers, sizeof(szNumbers), "answer %d %d %d %d ", std::get<1>(question),
                 std::get<2>(question) ? 1 : 0, std::get<3>(question), answer.m_nIndex);
        text += szNumbers + std::get<0>(question) + "\t" + answer.m_File + "\n";
    }
    return text;
}

} // namespace tesk2
