// The process command line: a list of arguments, the first being the program. Options are
// arguments that begin with '-' or '+'; their value is the next argument unless that is an
// option itself.

#include "kelm0/commandline.h"

#include "corelib/asciicase.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {
// A negative number such as "-5" also counts as an option, so it is never taken as the value of
// the argument before it.
bool IsOption(const std::string& text)
{
    return !text.empty() && (text[0] == '-' || text[0] == '+');
}

// m_Args holds the truth and m_Text is derived from it, so every method that changes the list must
// end with RebuildText. Pointers handed out point into these two members and last only until the
// next change.
class CCommandLine final : public ICommandLine
{
  public:
    // Quotes group text and are dropped: app -map "my level" gives app, -map and my level. They
    // may also open mid-argument, so a"b c"d gives ab cd.
    void CreateFromString(const char* pszCommandLine) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Args.clear();
        std::string current;
        bool bInQuotes = false;
        // Kept apart from current being empty, so that a quoted empty string still yields an
        // argument.
        bool bHaveArg = false;
        for (const char* p = pszCommandLine ? pszCommandLine : ""; *p; ++p) {
            const char c = *p;
            if (c == '"') {
                bInQuotes = !bInQuotes;
                bHaveArg = true;
            } else if (!bInQuotes && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
                if (bHaveArg)
                    m_Args.push_back(current);
                current.clear();
                bHaveArg = false;
            } else {
                current += c;
                bHaveArg = true;
            }
        }
        // The last argument has no separator after it; text after an unclosed quote ends up here
        // too.
        if (bHaveArg)
            m_Args.push_back(current);
        RebuildText();
    }

    void CreateFromArgs(int nArgs, const char* const* ppszArgs) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Args.clear();
        // A null entry becomes an empty argument, which keeps the later indexes in step with the
        // caller's array.
        for (int i = 0; i < nArgs; ++i)
            m_Args.emplace_back(ppszArgs[i] ? ppszArgs[i] : "");
        RebuildText();
    }

    const char* GetCmdLine() const override { return m_Text.c_str(); }

    // The default is returned both when the option is missing and when it stands without a value.
    const char* GetOptionValue(const char* pszOption, const char* pszDefault) const override
    {
        const char* pszValue = nullptr;
        return FindOption(pszOption, &pszValue) && pszValue ? pszValue : pszDefault;
    }

    // Text that is not a number gives 0 from atoi, not nDefault.
    int GetOptionValueInt(const char* pszOption, int nDefault) const override
    {
        const char* pszValue = GetOptionValue(pszOption, nullptr);
        return pszValue ? atoi(pszValue) : nDefault;
    }

    float GetOptionValueFloat(const char* pszOption, float flDefault) const override
    {
        const char* pszValue = GetOptionValue(pszOption, nullptr);
        return pszValue ? static_cast<float>(atof(pszValue)) : flDefault;
    }

    int FindOption(const char* pszOption, const char** ppszValue) const override
    {
        if (ppszValue)
            *ppszValue = nullptr;
        if (!pszOption)
            return 0;
        // The search skips the program at index 0, which leaves 0 free to mean "not found". The
        // first match wins.
        for (size_t i = 1; i < m_Args.size(); ++i) {
            if (K_CompareNoCase(m_Args[i].c_str(), pszOption) != 0)
                continue;
            if (ppszValue && i + 1 < m_Args.size() && !IsOption(m_Args[i + 1]))
                *ppszValue = m_Args[i + 1].c_str();
            return static_cast<int>(i);
        }
        return 0;
    }

    bool HasOption(const char* pszOption) const override
    {
        return FindOption(pszOption, nullptr) != 0;
    }

    void AppendOption(const char* pszOption, const char* pszValue) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Args.empty())
            m_Args.emplace_back("");
        m_Args.emplace_back(pszOption ? pszOption : "");
        if (pszValue)
            m_Args.emplace_back(pszValue);
        RebuildText();
    }

    // Removes every occurrence with its value: app -w 640 -w 800 -full becomes app -full. The
    // index stays put after an erase, because the next argument has moved into that place.
    void RemoveOption(const char* pszOption) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (size_t i = 1; i < m_Args.size();) {
            if (K_CompareNoCase(m_Args[i].c_str(), pszOption) != 0) {
                ++i;
                continue;
            }
            const bool bHasValue = i + 1 < m_Args.size() && !IsOption(m_Args[i + 1]);
            m_Args.erase(m_Args.begin() + static_cast<long>(i),
                         m_Args.begin() + static_cast<long>(i + (bHasValue ? 2 : 1)));
        }
        RebuildText();
    }

    int ArgC() const override { return static_cast<int>(m_Args.size()); }

    // An index out of range gives an empty string, never null.
    const char* ArgV(int i) const override
    {
        return (i >= 0 && i < ArgC()) ? m_Args[static_cast<size_t>(i)].c_str() : "";
    }

  private:
    // Takes no lock itself; callers already hold m_Mutex, which is not recursive.
    void RebuildText()
    {
        m_Text.clear();
        for (const std::string& arg : m_Args) {
            // Works even after an empty first argument, since that one has already written two
            // quote characters.
            if (!m_Text.empty())
                m_Text += ' ';
            // Quoted when it holds a byte that separates arguments, so that the text splits back.
            const bool bQuote = arg.empty() || arg.find_first_of(" \t\n\r") != std::string::npos;
            m_Text += bQuote ? '"' + arg + '"' : arg;
        }
    }

    std::mutex m_Mutex;
    std::vector<std::string> m_Args;
    std::string m_Text;
};
} // namespace

ICommandLine* CommandLine()
{
    // Created on the first call and never deleted, so it stays usable while static objects are
    // being destroyed at exit.
    static CCommandLine* s_pCommandLine = new CCommandLine; // lives until the process ends
    return s_pCommandLine;
}
