// Names as the UI core's caches key them: scheme entries, localisation tokens, images, textures
// and sounds are found with the ASCII letters folded, file names with either separator.
#pragma once

#include <cstddef>
#include <forward_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace tesk2 {

// A copy with the 26 ASCII capitals lower-cased; null reads as "".
std::string LowerCaseName(const char* pszText);
// As LowerCaseName, with every '\' turned into '/': the cache key of a file name.
std::string FileNameKey(const char* pszName);

// A name's LowerCaseName copy (its FileNameKey with bFileName), kept in the object itself when
// it is short (as nearly every name asked for is), so that finding a name takes no block of the
// heap.
class CFoldedName
{
  public:
    explicit CFoldedName(const char* pszName, bool bFileName = false);
    CFoldedName(const CFoldedName&) = delete;
    CFoldedName& operator=(const CFoldedName&) = delete;
    std::string_view View() const
    {
        return m_Long.empty() ? std::string_view(m_szShort, m_nShortLength) : m_Long;
    }

  private:
    char m_szShort[64];
    size_t m_nShortLength = 0;
    std::string m_Long; // the copy of a name of 64 characters or more
};

// A name as it is given, for lookups that tell capitals apart; null reads as "".
class CExactName
{
  public:
    explicit CExactName(const char* pszName) : m_View(pszName ? pszName : "") {}
    std::string_view View() const { return m_View; }

  private:
    std::string_view m_View;
};

// Values by name, the name found with its ASCII capitals folded (exactly as given without
// bFoldCase); a lookup copies the name only as CFoldedName does. Keys are never removed one by
// one, only all at once.
template <typename Value, bool bFoldCase = true> class CNameMap
{
    using Key = std::conditional_t<bFoldCase, CFoldedName, CExactName>;

  public:
    // The name's value, null when it has none.
    Value* Find(const char* pszName)
    {
        const Key key(pszName);
        auto it = m_Values.find(key.View());
        return it == m_Values.end() ? nullptr : &it->second;
    }
    // The name's value, made (value-initialised) when it has none.
    Value& operator[](const char* pszName)
    {
        const Key key(pszName);
        auto it = m_Values.find(key.View());
        if (it != m_Values.end())
            return it->second;
        m_Keys.emplace_front(key.View());
        return m_Values[m_Keys.front()];
    }
    void Clear()
    {
        m_Values.clear();
        m_Keys.clear();
    }

  private:
    std::unordered_map<std::string_view, Value> m_Values; // keys view the strings of m_Keys
    std::forward_list<std::string> m_Keys;                // as looked up, never moved
};

} // namespace tesk2
