/*
 * Exercises a dictionary that keeps string keys sorted by a comparison function passed at
 * construction and addresses its elements by node index. Insert and Find return such an index,
 * which then goes to operator[], GetElementName or RemoveAt; InvalidIndex marks both a failed
 * search and the end of a First/Next walk. The tests compare whole walks with expected key lists,
 * because the sort order, including the place of equal and null keys, is part of what callers may
 * rely on.
 */
#include "corelib/utlgrowarray.h"
#include "corelib/utlstringdict.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
// Walks the nodes in sort order. A null key becomes "(null)", as a std::string cannot be built
// from a null pointer.
template <class Dict> std::vector<std::string> KeysInOrder(const Dict& dict)
{
    std::vector<std::string> keys;
    for (int i = dict.First(); i != Dict::InvalidIndex(); i = dict.Next(i))
        keys.push_back(dict.GetElementName(i) ? dict.GetElementName(i) : "(null)");
    return keys;
}
} // namespace

TEST(CUtlStringDictionary, EqualKeysFollowInInsertionOrder)
{
    CUtlStringDictionary<int> dict(CaselessKeyLess);
    dict.Insert("b", 1);
    dict.Insert("a", 2);
    dict.Insert("B", 3);
    std::vector<int> values;
    for (int i = dict.First(); i != dict.InvalidIndex(); i = dict.Next(i))
        values.push_back(dict[i]);
    // "a" (2) sorts first. "b" (1) and "B" (3) are equal without case, so they keep the order in
    // which they were inserted.
    EXPECT_EQ(values, (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(KeysInOrder(dict), (std::vector<std::string>{"a", "b", "B"}));
}

TEST(CUtlStringDictionary, FindHonoursTheChosenCaseRule)
{
    struct Case
    {
        const char* pszAsked;
        bool bCaselessFinds;
        bool bCaseSensitiveFinds;
    };
    const Case cases[] = {
        {"Panel", true, true},    {"PANEL", true, false}, {"panel", true, false},
        {"Panels", false, false}, {"Pane", false, false}, {"", false, false},
    };
    CUtlStringDictionary<int> caseless(CaselessKeyLess);
    CUtlStringDictionary<int> caseSensitive(CaseSensitiveKeyLess);
    // "[" and "_" lie between the capital and the small letters in ASCII, so folding to lower case
    // moves them relative to the capitals. A search that folds differently from the insertion
    // would take a wrong branch.
    for (const char* pszKey : {"Label", "Panel", "Frame", "[", "_"}) {
        caseless.Insert(pszKey, 7);
        caseSensitive.Insert(pszKey, 7);
    }
    for (const Case& c : cases) {
        EXPECT_EQ(caseless.HasElement(c.pszAsked), c.bCaselessFinds) << c.pszAsked;
        EXPECT_EQ(caseSensitive.HasElement(c.pszAsked), c.bCaseSensitiveFinds) << c.pszAsked;
    }
    const int found = caseless.Find("pAnEl");
    ASSERT_TRUE(caseless.IsValidIndex(found));
    EXPECT_STREQ(caseless.GetElementName(found), "Panel");
}

TEST(CUtlStringDictionary, CaselessOrderFoldsOnlyAsciiLetters)
{
    // Folding to lower case puts '_' (0x5F) before letters and '[' (0x5B) before them too;
    // bytes above 0x7F compare as unsigned and sort last.
    CUtlStringDictionary<int> dict(CaselessKeyLess);
    for (const char* pszKey : {"b", "\xC3\x84", "A", "_", "["})
        dict.Insert(pszKey, 0);
    EXPECT_EQ(KeysInOrder(dict), (std::vector<std::string>{"[", "_", "A", "b", "\xC3\x84"}));
    // These two bytes are the small form of the accented capital inserted above, in UTF-8.
    EXPECT_FALSE(dict.HasElement("\xC3\xA4")) << "non-ASCII bytes are not folded";
}

TEST(CUtlStringDictionary, NullKeysSortAfterEveryText)
{
    CUtlStringDictionary<int> dict;
    dict.Insert(nullptr, 1);
    dict.Insert("zzz", 2);
    dict.Insert("", 3);
    EXPECT_EQ(KeysInOrder(dict), (std::vector<std::string>{"", "zzz", "(null)"}));
    // Null is a key of its own, which Find can locate, and is distinct from the empty string.
    const int nullNode = dict.Find(nullptr);
    ASSERT_TRUE(dict.IsValidIndex(nullNode));
    EXPECT_EQ(dict[nullNode], 1);
    EXPECT_EQ(dict.GetElementName(nullNode), nullptr);
}

TEST(CUtlStringDictionary, KeepsItsOwnCopyOfEveryKey)
{
    CUtlStringDictionary<int> dict;
    char szKey[16];
    strcpy(szKey, "alpha");
    const int node = dict.Insert(szKey, 5);
    // Overwriting the caller's buffer would change the key if the dictionary had kept the pointer.
    strcpy(szKey, "omega");
    EXPECT_STREQ(dict.GetElementName(node), "alpha");
    EXPECT_NE(dict.GetElementName(node), szKey);
    EXPECT_TRUE(dict.HasElement("alpha"));
    EXPECT_FALSE(dict.HasElement("omega"));
}

TEST(CUtlStringDictionary, RemovalFreesKeysAndKeepsTheRest)
{
    // Values that own memory: the sanitizer tree checks that removal frees keys and values.
    CUtlStringDictionary<CUtlGrowArray<int>> dict(CaselessKeyLess);
    for (const char* pszKey : {"one", "two", "three", "four"}) {
        CUtlGrowArray<int> value;
        // The value is the key's length, so "three" must still lead to 5 after its neighbours are
        // gone.
        value.AddToTail(static_cast<int>(strlen(pszKey)));
        dict.Insert(pszKey, value);
    }
    EXPECT_TRUE(dict.Remove("TWO"));
    EXPECT_FALSE(dict.Remove("two"));
    EXPECT_EQ(KeysInOrder(dict), (std::vector<std::string>{"four", "one", "three"}));
    EXPECT_EQ(dict[dict.Find("three")][0], 5);
    dict.RemoveAt(dict.Find("four"));
    EXPECT_EQ(dict.Count(), 2);
    dict.RemoveAll();
    EXPECT_EQ(dict.Count(), 0);
    EXPECT_EQ(dict.First(), dict.InvalidIndex());
    // Without a value argument the new node holds an empty array, which is filled in place. It
    // also shows that the dictionary works again after RemoveAll.
    const int node = dict.Insert("again");
    dict[node].AddToTail(9);
    EXPECT_EQ(dict[dict.Find("AGAIN")][0], 9);
}

TEST(CUtlStringDictionary, SixteenBitIndicesWork)
{
    CUtlStringDictionary<int, uint16_t> dict(CaselessKeyLess);
    char szKey[16];
    // 300 nodes need indices above 255, so an index cut to one byte would show up here.
    for (int i = 0; i < 300; ++i) {
        snprintf(szKey, sizeof(szKey), "Key%03d", i);
        dict.Insert(szKey, i);
    }
    EXPECT_EQ(dict[dict.Find("KEY123")], 123);
    EXPECT_EQ(dict.Find("key300"), dict.InvalidIndex());
    EXPECT_EQ(dict.InvalidIndex(), 0xFFFF);
}
