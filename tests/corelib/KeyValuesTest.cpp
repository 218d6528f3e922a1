/*
 * Checks the KeyValues tree: typed values read and written by slash-separated paths, conversion
 * between types, and copying, merging, renaming and deleting of nodes. Tests build small trees
 * held by a KeyValuesOwner, which deletes them at the end of the scope, so a sanitizer run also
 * checks ownership. Reading a value as text can convert the node in place, so the order of reads
 * matters and some tests build a new tree for each getter. The last tests cover deletion of very
 * long sibling chains and the owner's moves, resets and releases.
 */
#include "corelib/keyvalues.h"

#include "testsupport/Deadline.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <utility>

namespace {
KeyValuesOwner MakeTree(const char* pszName)
{
    return KeyValuesOwner(new KeyValues(pszName));
}

// Counts direct children only; it does not descend into them.
int CountChildren(KeyValues* pNode)
{
    int n = 0;
    for (KeyValues* p = pNode->FirstChild(); p; p = p->NextSibling())
        ++n;
    return n;
}

// Narrows each 16-bit unit to one byte, which is correct only for ASCII, so use it only where the
// expected text is ASCII.
std::string Utf8(const kchar* pwsz)
{
    std::string out;
    for (; *pwsz; ++pwsz)
        out += static_cast<char>(*pwsz);
    return out;
}

// Needs more than 32 bits, so that a value slot or getter that cuts the pointer shows. It is an
// invented address and must not be dereferenced.
void* const kPointer = reinterpret_cast<void*>(uintptr_t{0x1234567890});
constexpr int kPointerLow = 0x34567890;

// One node of each type under the key "v".
enum class Source { String, Int, Float, Pointer, Wide, Colour, Uint64, None };

// Gives a new tree on each call, because a text getter may change the type of the node and so
// influence the next getter.
KeyValuesOwner MakeSource(Source source)
{
    KeyValuesOwner tree = MakeTree("root");
    switch (source) {
        case Source::String:
            tree->WriteString("v", "12");
            break;
        case Source::Int:
            tree->WriteInt("v", -7);
            break;
        case Source::Float:
            tree->WriteFloat("v", 2.75f);
            break;
        case Source::Pointer:
            tree->WritePointer("v", kPointer);
            break;
        case Source::Wide:
            tree->WriteWideString("v", u"34");
            break;
        case Source::Colour:
            tree->WriteColor("v", Color(1, 2, 3, 4));
            break;
        case Source::Uint64:
            tree->WriteUint64("v", UINT64_MAX);
            break;
        case Source::None:
            // The key exists but has no value. Unlike an absent key, it reads as 0 and not as the
            // caller's default when a number is asked for.
            tree->NewChild("v");
            break;
    }
    return tree;
}
} // namespace

TEST(KeyValues, GettersFollowTheConversionTable)
{
    struct Case
    {
        Source source;
        const char* pszName;
        int nInt;
        uint64_t nUint64;
        float flFloat;
        const char* pszString; // null: the default ("dflt") and the node is not converted
        KeyValues::KeyValueType typeAfterString;
        void* pPointer;
    };
    // The colour 1, 2, 3, 4 packs with red in the lowest byte, giving 0x04030201. The pointer
    // gives its low 32 bits as a number, 0x34567890, which is 878082192 as text. The largest
    // uint64 reads as 0 through ReadInt but as -1 through the float and text getters.
    const Case cases[] = {
        {Source::String, "string", 12, 12, 12.0f, "12", KeyValues::TYPE_STRING, nullptr},
        {Source::Int, "int", -7, uint64_t(-7), -7.0f, "-7", KeyValues::TYPE_STRING, nullptr},
        {Source::Float, "float", 2, 2, 2.75f, "2.750000", KeyValues::TYPE_STRING, nullptr},
        {Source::Pointer, "pointer", kPointerLow, uint64_t(kPointerLow), 0.0f, "878082192",
         KeyValues::TYPE_STRING, kPointer},
        {Source::Wide, "wide", 34, 34, 34.0f, "34", KeyValues::TYPE_STRING, nullptr},
        {Source::Colour, "colour", 0x04030201, 0x04030201, 0.0f, nullptr, KeyValues::TYPE_COLOR,
         nullptr},
        {Source::Uint64, "uint64", 0, UINT64_MAX, -1.0f, "-1", KeyValues::TYPE_STRING, nullptr},
        {Source::None, "none", 0, 0, 0.0f, nullptr, KeyValues::TYPE_NONE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The defaults of 99 appear in no row, so a getter that fell back to its default on an
        // existing node would fail here.
        EXPECT_EQ(MakeSource(c.source)->ReadInt("v", 99), c.nInt);
        EXPECT_EQ(MakeSource(c.source)->ReadUint64("v", 99), c.nUint64);
        EXPECT_EQ(MakeSource(c.source)->ReadFloat("v", 99.0f), c.flFloat);
        // Its address serves as a default that differs from null: an existing node of another type
        // must give null, not this default.
        int nMarker = 0;
        EXPECT_EQ(MakeSource(c.source)->ReadPointer("v", &nMarker), c.pPointer);

        KeyValuesOwner tree = MakeSource(c.source);
        EXPECT_STREQ(tree->ReadString("v", "dflt"), c.pszString ? c.pszString : "dflt");
        EXPECT_EQ(tree->ValueType("v"), c.typeAfterString);

        KeyValuesOwner wideTree = MakeSource(c.source);
        const std::string wide = Utf8(wideTree->ReadWideString("v", u"dflt"));
        EXPECT_EQ(wide, c.pszString ? c.pszString : "dflt");
        // Rows without text got the default, so there is no converted type to check.
        if (c.pszString) {
            EXPECT_EQ(wideTree->ValueType("v"), KeyValues::TYPE_WSTRING);
        }
    }
}

TEST(KeyValues, ConversionsGoBackAndForth)
{
    // One node goes from int to string, to wide string and back to string. Each text getter
    // replaces the stored form, and the number must survive the round trip.
    KeyValuesOwner tree = MakeTree("root");
    tree->WriteInt("n", 7);
    EXPECT_STREQ(tree->ReadString("n"), "7");
    EXPECT_EQ(tree->ValueType("n"), KeyValues::TYPE_STRING);
    EXPECT_EQ(Utf8(tree->ReadWideString("n")), "7");
    EXPECT_EQ(tree->ValueType("n"), KeyValues::TYPE_WSTRING);
    EXPECT_STREQ(tree->ReadString("n"), "7");
    EXPECT_EQ(tree->ValueType("n"), KeyValues::TYPE_STRING);
    EXPECT_EQ(tree->ReadInt("n"), 7);
}

TEST(KeyValues, TextGettersStayWithinTheirRanges)
{
    struct Case
    {
        const char* pszText;
        int nInt;
        float flFloat;
        uint64_t nUint64;
    };
    // Leading blanks are skipped and parsing stops at the first character that does not fit. So
    // "1e3" is 1 as an integer, where the 'e' ends it, but 1000 as a float. A negative number read
    // as uint64 wraps modulo 2^64.
    const Case cases[] = {
        {"3000000000", INT_MAX, 3e9f, 3000000000u}, // long is 64-bit here; ints saturate
        {"-3000000000", INT_MIN, -3e9f, uint64_t(-3000000000LL)},
        {"0x10", 0, 0.0f, 0}, // no hex floats
        {"nan", 0, 0.0f, 0},  // no "nan"
        {"inf", 0, 0.0f, 0},  // no "inf"
        {"abc", 0, 0.0f, 0},  // no number at all: 0, not the default
        {" 12xyz", 12, 12.0f, 12},
        {"1e3", 1, 1000.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszText);
        KeyValuesOwner tree = MakeTree("root");
        tree->WriteString("v", c.pszText);
        EXPECT_EQ(tree->ReadInt("v", 5), c.nInt);
        EXPECT_EQ(tree->ReadFloat("v", 5.0f), c.flFloat);
        EXPECT_EQ(tree->ReadUint64("v", 5), c.nUint64);
        // Number getters leave the node as text, which is why the three reads above can share one
        // tree.
        EXPECT_EQ(tree->ValueType("v"), KeyValues::TYPE_STRING);
    }
}

TEST(KeyValues, ReadColorCases)
{
    const Color dflt(9, 8, 7, 6);
    struct Case
    {
        const char* pszName;
        void (*pfnSet)(KeyValues*);
        Color expected;
    };
    // Components are cut to a whole number and then to their low byte: 1.9 gives 1, and 300 gives
    // 300 - 256 = 44. Components not supplied come from the default 9, 8, 7, 6. Parsing ends at
    // the first word that is no number, so the digits after "nan" are not used.
    const Case cases[] = {
        {"four numbers", [](KeyValues* p) { p->WriteString("c", "255 128 0 64"); },
         Color(255, 128, 0, 64)},
        {"fractions truncate", [](KeyValues* p) { p->WriteString("c", "1.9 2.5 3.1 300"); },
         Color(1, 2, 3, 44)},
        {"two numbers keep the rest", [](KeyValues* p) { p->WriteString("c", "10 20"); },
         Color(10, 20, 7, 6)},
        {"no number", [](KeyValues* p) { p->WriteString("c", "nan 1 2 3"); }, dflt},
        {"int sets red to its low byte", [](KeyValues* p) { p->WriteInt("c", 300); },
         Color(44, 8, 7, 6)},
        {"float sets red", [](KeyValues* p) { p->WriteFloat("c", 12.9f); }, Color(12, 8, 7, 6)},
        {"colour", [](KeyValues* p) { p->WriteColor("c", Color(1, 2, 3, 4)); }, Color(1, 2, 3, 4)},
        {"uint64 gives the default", [](KeyValues* p) { p->WriteUint64("c", 5); }, dflt},
        {"absent", [](KeyValues*) {}, dflt},
    };
    for (const Case& c : cases) {
        KeyValuesOwner tree = MakeTree("root");
        c.pfnSet(tree.Get());
        const Color got = tree->ReadColor("c", dflt);
        EXPECT_EQ(got, c.expected)
            << c.pszName << ": " << got.r() << ' ' << got.g() << ' ' << got.b() << ' ' << got.a();
    }
}

TEST(KeyValues, AbsentPathsGiveDefaultsAndCreateNothing)
{
    KeyValuesOwner tree = MakeTree("root");
    EXPECT_EQ(tree->ReadInt("x", 5), 5);
    EXPECT_STREQ(tree->ReadString("x/y", "d"), "d");
    EXPECT_EQ(tree->ReadPointer("never-seen-name-42"), nullptr);
    EXPECT_EQ(tree->ValueType("x"), KeyValues::TYPE_NONE);
    EXPECT_TRUE(tree->IsEmptyAt("x"));
    // None of the reads above may have added a node on the way to its default.
    EXPECT_EQ(tree->FirstChild(), nullptr);
}

TEST(KeyValues, SettersCreateThePath)
{
    KeyValuesOwner tree = MakeTree("root");
    tree->WriteString("a", "text");
    // "a" held text, but a node that gets a child gives up its own value, so its type becomes
    // TYPE_NONE.
    tree->WriteInt("a/b", 1);
    KeyValues* pA = tree->FindByPath("a");
    ASSERT_NE(pA, nullptr);
    EXPECT_EQ(pA->ValueType(), KeyValues::TYPE_NONE);
    EXPECT_EQ(tree->ReadInt("a/b"), 1);
    EXPECT_FALSE(tree->IsEmptyAt("a"));

    tree->WriteFloat("p/q/r", 1.5f);
    // Case is ignored at each level of the path, not just for the last name.
    EXPECT_EQ(tree->ReadFloat("P/Q/R"), 1.5f);
    // The two are "a" and "p"; the deeper nodes hang below them.
    EXPECT_EQ(CountChildren(tree.Get()), 2);

    // A component longer than 255 characters is still one exact name.
    const std::string longName(300, 'k');
    tree->WriteInt((longName + "/x").c_str(), 3);
    EXPECT_EQ(tree->ReadInt((longName + "/x").c_str()), 3);
    // The first 255 characters alone must not match; if long names were cut to that length, this
    // would find 3 instead of the default -1.
    EXPECT_EQ(tree->ReadInt((longName.substr(0, 255) + "/x").c_str(), -1), -1);
}

TEST(KeyValues, NamesIgnoreCaseForLookupAndKeepTheirSpelling)
{
    KeyValuesOwner tree = MakeTree("Root");
    tree->WriteInt("key", 1);
    KeyValues* pKey = tree->FindByPath("KEY");
    ASSERT_NE(pKey, nullptr);
    EXPECT_STREQ(pKey->KeyName(), "key");
    // The node's own symbol finds it again without its name being looked up.
    EXPECT_EQ(tree->FindBySymbol(pKey->KeySymbol()), pKey);
    EXPECT_EQ(tree->FindChild("Key"), pKey);
    // The node stays where it is in the tree; only its name changes, so the old name no longer
    // finds it and the pointer stays valid.
    pKey->Rename("OtherKey");
    EXPECT_STREQ(pKey->KeyName(), "OtherKey");
    EXPECT_EQ(tree->FindByPath("otherkey"), pKey);
    EXPECT_EQ(tree->FindByPath("key"), nullptr);
    EXPECT_STREQ(tree->KeyName(), "Root");
}

// A KeyValuesName can be used again and again in place of a string, and must reach the same nodes
// as a textual path does.
TEST(KeyValues, ANameLookedUpOnceMakesAndFindsKeysAsThePathsDo)
{
    const KeyValuesName message("SliderMoved");
    const KeyValuesName position("Position");
    KeyValuesOwner tree(new KeyValues(message));
    EXPECT_STREQ(tree->KeyName(), "SliderMoved");
    // A null path addresses the node itself rather than a child.
    tree->WriteString(nullptr, "was text"); // a node that gets a child holds no value any more
    tree->WriteInt("first", 1);
    KeyValues* pMade = tree->FindOrNewChild(position);
    pMade->WriteInt(nullptr, 7);
    EXPECT_STREQ(pMade->KeyName(), "Position");
    EXPECT_EQ(tree->ValueType(), KeyValues::TYPE_NONE);
    EXPECT_EQ(tree->ReadInt("position"), 7) << "found by the paths, ignoring case";
    EXPECT_EQ(tree->FirstChild()->NextSibling(), pMade) << "made after the others";
    // A different spelling must reach the node made through KeyValuesName; a second node would
    // raise the count below to 3.
    tree->WriteInt("POSITION", 8);
    EXPECT_EQ(tree->FindOrNewChild(position), pMade) << "one key, whoever made it";
    EXPECT_EQ(pMade->ReadInt(), 8);
    EXPECT_EQ(CountChildren(tree.Get()), 2);
}

TEST(KeyValues, ValueSlotHoldsAFullPointerAndUint64)
{
    KeyValuesOwner tree = MakeTree("root");
    tree->WritePointer("p", kPointer);
    EXPECT_EQ(tree->ReadPointer("p"), kPointer);
    // The highest and lowest bits are both set, so losing either half, or passing through a
    // double, changes the value.
    tree->WriteUint64("u", 0x8000000000000001ull);
    EXPECT_EQ(tree->ReadUint64("u"), 0x8000000000000001ull);
    // The text form is signed: 0x8000000000000001 is 2^63 + 1, which less 2^64 is
    // -9223372036854775807.
    EXPECT_STREQ(tree->ReadString("u"), "-9223372036854775807");
}

TEST(KeyValues, WideTextConvertsWhole)
{
    KeyValuesOwner tree = MakeTree("root");
    tree->WriteWideString("w", u"gr\u00fc\u00dfe \u6f22\U0001F600");
    // The emoji is a surrogate pair in UTF-16 and must become one four-byte sequence, not two of
    // three bytes. The literal is split because the 'e' is a hex digit and would otherwise be read
    // as part of \x9f.
    EXPECT_STREQ(tree->ReadString("w"), "gr\xc3\xbc\xc3\x9f"
                                        "e \xe6\xbc\xa2\xf0\x9f\x98\x80");
    // The node holds UTF-8 since the read above, so this converts back and checks that direction
    // too.
    const kchar* pwsz = tree->ReadWideString("w");
    EXPECT_EQ(std::u16string(pwsz), u"gr\u00fc\u00dfe \u6f22\U0001F600");

    // Longer than the 512 bytes of a fixed work buffer: nothing is cut.
    std::u16string longText(400, u'\u00e9');
    tree->WriteWideString("long", longText.c_str());
    // Each of the 400 characters takes two bytes in UTF-8, hence 800.
    EXPECT_EQ(std::strlen(tree->ReadString("long")), 800u);
    EXPECT_EQ(std::u16string(tree->ReadWideString("long")), longText);
}

TEST(KeyValues, ConvenienceConstructors)
{
    // After the node's name come one or two pairs of key and value; the type of the value argument
    // picks the type of the child.
    KeyValuesOwner a(new KeyValues("Command", "command", "Close"));
    EXPECT_STREQ(a->ReadString("command"), "Close");
    KeyValuesOwner b(new KeyValues("Msg", "x", 1, "y", 2));
    EXPECT_EQ(b->ReadInt("x") + b->ReadInt("y"), 3);
    KeyValuesOwner c(new KeyValues("Msg", "a", "1", "b", "2"));
    EXPECT_STREQ(c->ReadString("b"), "2");
    KeyValuesOwner d(new KeyValues("Msg", "w", u"wide"));
    EXPECT_EQ(d->ValueType("w"), KeyValues::TYPE_WSTRING);
    KeyValuesOwner e(new KeyValues("Msg", "n", 4));
    EXPECT_EQ(e->ReadInt("n"), 4);
}

TEST(KeyValues, DeepCopyCopiesValuesAndChildrenNotSiblings)
{
    KeyValuesOwner tree = MakeTree("root");
    tree->WriteString("s", "text");
    tree->WriteWideString("w", u"wide");
    tree->WriteUint64("u", 42);
    tree->WriteColor("c", Color(1, 2, 3, 4));
    tree->WriteInt("sub/i", 5);
    // The owner deletes this sibling together with the root, so it needs no owner of its own.
    tree->SetNextSibling(new KeyValues("sibling"));

    KeyValuesOwner copy(tree->DeepCopy());
    EXPECT_EQ(copy->NextSibling(), nullptr);
    EXPECT_STREQ(copy->KeyName(), "root");
    EXPECT_STREQ(copy->ReadString("s"), "text");
    // Compares addresses, not text: a shared buffer would be freed twice when both trees go.
    EXPECT_NE(copy->ReadString("s"), tree->ReadString("s")); // its own text
    EXPECT_EQ(std::u16string(copy->ReadWideString("w")), u"wide");
    EXPECT_EQ(copy->ReadUint64("u"), 42u);
    EXPECT_EQ(copy->ReadColor("c"), Color(1, 2, 3, 4));
    EXPECT_EQ(copy->ReadInt("sub/i"), 5);
    // The copy keeps the children in the order in which they were made.
    const char* order[] = {"s", "w", "u", "c", "sub"};
    int i = 0;
    for (KeyValues* p = copy->FirstChild(); p; p = p->NextSibling(), ++i)
        EXPECT_STREQ(p->KeyName(), order[i]);
    EXPECT_EQ(i, 5);
}

TEST(KeyValues, CopyChildrenToReplacesTheOldChildren)
{
    KeyValuesOwner source = MakeTree("source");
    source->WriteInt("a", 1);
    source->WriteInt("b/c", 2);
    KeyValuesOwner target = MakeTree("target");
    target->WriteString("old", "freed"); // the leak checker sees it if it is lost
    source->CopyChildrenTo(target.Get());
    EXPECT_EQ(CountChildren(target.Get()), 2);
    EXPECT_EQ(target->FindByPath("old"), nullptr);
    EXPECT_EQ(target->ReadInt("b/c"), 2);

    source->CopyChildrenTo(source.Get()); // onto itself: copies first, then the swap
    EXPECT_EQ(CountChildren(source.Get()), 2);
    EXPECT_EQ(source->ReadInt("a"), 1);

    // The source holds a = 1 and b with c = 2. Copies of both replace the children of "b", so c
    // moves to b/b/c and b/a appears. The copy has to be complete before the old children go,
    // since they are part of what is copied.
    source->CopyChildrenTo(source->FindByPath("b")); // into its own subtree
    EXPECT_EQ(source->ReadInt("b/a"), 1);
    EXPECT_EQ(source->ReadInt("b/b/c"), 2);
}

TEST(KeyValues, MergeTreeKeepsValuesAndAppendsMissingKeys)
{
    // On a clash the value already in "mine" wins; blocks present on both sides are merged key by
    // key, so block/inner stays 1 while block/extra is added.
    KeyValuesOwner mine = MakeTree("mine");
    mine->WriteInt("x", 5);
    mine->WriteInt("block/inner", 1);
    KeyValuesOwner other = MakeTree("other");
    other->WriteInt("x", 1);
    other->WriteInt("y", 2);
    other->WriteInt("block/inner", 9);
    other->WriteInt("block/extra", 3);
    // NewChild adds a node without looking for an existing one, so "other" has both "x" and "X".
    // The merge treats "X" as missing and appends it, but ReadInt("x") still finds the first
    // match, 5.
    other->NewChild("X")->WriteInt(nullptr, 7); // names compare by their exact bytes

    mine->MergeTree(other.Get());
    EXPECT_EQ(mine->ReadInt("x"), 5);
    EXPECT_EQ(mine->ReadInt("y"), 2);
    EXPECT_EQ(mine->ReadInt("block/inner"), 1);
    EXPECT_EQ(mine->ReadInt("block/extra"), 3);
    // The tree's own keys keep their places and the added ones follow in the order of "other".
    const char* order[] = {"x", "block", "y", "X"};
    int i = 0;
    for (KeyValues* p = mine->FirstChild(); p; p = p->NextSibling(), ++i)
        ASSERT_STREQ(p->KeyName(), order[i]);
    EXPECT_EQ(i, 4);
}

TEST(KeyValues, ApplyNameSuffixReplacesTheBaseKey)
{
    struct Case
    {
        const char* pszName;
        const char* pszFirst;
        const char* pszSecond;
    };
    // Both orders: the replaced key may come before or after the suffixed one.
    const Case cases[] = {{"base first", "wide", "wide_minmode"},
                          {"suffixed first", "WIDE_MINMODE", "wide"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        KeyValuesOwner tree = MakeTree("root");
        // The value follows the name, not the order: the plain key gets 10 and the suffixed one 5.
        // Reading 5 from "wide" afterwards shows that the suffixed node won in both cases.
        tree->WriteInt(c.pszFirst, std::strcmp(c.pszFirst, "wide") == 0 ? 10 : 5);
        tree->WriteInt(c.pszSecond, std::strcmp(c.pszSecond, "wide") == 0 ? 10 : 5);
        tree->WriteInt("tall", 1);
        EXPECT_TRUE(tree->ApplyNameSuffix("_minmode"));
        // The plain node is removed, not just hidden: "wide" and "tall" are left out of three.
        EXPECT_EQ(CountChildren(tree.Get()), 2);
        EXPECT_EQ(tree->ReadInt("wide"), 5);
        EXPECT_EQ(tree->ReadInt("tall"), 1);
    }
}

TEST(KeyValues, ApplyNameSuffixEdges)
{
    KeyValuesOwner tree = MakeTree("root");
    EXPECT_FALSE(tree->ApplyNameSuffix("_minmode")); // no children
    tree->WriteInt("a/b", 1);
    tree->WriteInt("a/b_minmode", 2);          // nested blocks first
    tree->WriteInt("xpos_minmode_minmode", 3); // the first occurrence is not the end
    tree->WriteInt("_minmode", 4);             // the base name is empty
    EXPECT_FALSE(tree->ApplyNameSuffix(nullptr));
    // The suffix matches although its case differs from that in the keys.
    EXPECT_TRUE(tree->ApplyNameSuffix("_MinMode"));
    EXPECT_EQ(tree->ReadInt("a/b"), 2);
    EXPECT_EQ(CountChildren(tree->FindByPath("a")), 1);
    EXPECT_EQ(tree->ReadInt("xpos_minmode_minmode"), 3);
    // With the suffix removed the name is empty, and the node is still found under it.
    EXPECT_EQ(tree->FindChild("")->ReadInt(), 4);

    // The base name is looked up among the direct children, never as a path.
    KeyValuesOwner paths = MakeTree("root");
    paths->WriteInt("a/b", 1);
    // NewChild takes the slash as part of the name, so this is one direct child of the root and
    // not a node below "a".
    KeyValues* pOdd = paths->NewChild("a/b_minmode");
    pOdd->WriteInt(nullptr, 2);
    EXPECT_TRUE(paths->ApplyNameSuffix("_minmode"));
    // The path still walks through "a" to the nested "b", which keeps its 1, while FindChild
    // matches the whole name "a/b" and finds the renamed node.
    EXPECT_EQ(paths->ReadInt("a/b"), 1);
    EXPECT_EQ(paths->FindChild("a/b"), pOdd);
}

TEST(KeyValues, DetachAndDelete)
{
    KeyValuesOwner tree = MakeTree("root");
    KeyValues* pA = tree->NewChild("a");
    KeyValues* pB = tree->NewChild("b");
    KeyValues* pC = tree->NewChild("c");
    tree->DetachChild(pB);
    // The link must be cleared, because DeleteTree also frees the siblings that follow; otherwise
    // deleting pB would free pC while the tree still holds it.
    EXPECT_EQ(pB->NextSibling(), nullptr);
    EXPECT_EQ(pA->NextSibling(), pC);
    pB->DeleteTree();
    tree->DetachChild(nullptr);

    // Deleting a first child without detaching it frees the siblings after it as well.
    KeyValues* pList = new KeyValues("first");
    pList->SetNextSibling(new KeyValues("second"));
    pList->NextSibling()->WriteString("x", "y");
    pList->DeleteTree();

    // Only the contents go; the root itself stays usable and remains with its owner.
    tree->ClearTree();
    EXPECT_EQ(tree->FirstChild(), nullptr);
    EXPECT_EQ(tree->ValueType(), KeyValues::TYPE_NONE);
}

// A delete that recursed once per sibling would need megabytes of stack for this chain; it runs
// on a thread of 256 KiB, in a child, so that an overflow fails the test instead of the run.
TEST(KeyValues, LongSiblingChainsDeleteWithoutDeepRecursion)
{
    KeyValues* pRoot = new KeyValues("root");
    KeyValues* pLast = pRoot->NewChild("k");
    // Linking at the remembered last node builds the chain without a walk to its end for each of
    // the 200000 nodes.
    for (int i = 0; i < 200000; ++i) {
        KeyValues* pNext = new KeyValues("k");
        pLast->SetNextSibling(pNext);
        pLast = pNext;
    }
    testsupport::ExpectFinishesWithin(60000, [pRoot] {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        // If the small stack were refused without notice, the thread would run on a larger default
        // one and a deep recursion could pass the test.
        ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
        pthread_t thread;
        // A lambda without captures converts to the plain function pointer that pthread_create
        // takes, so the tree is passed through the void pointer.
        auto deleteTree = [](void* pTree) -> void* {
            static_cast<KeyValues*>(pTree)->DeleteTree();
            return nullptr;
        };
        ASSERT_EQ(pthread_create(&thread, &attributes, deleteTree, pRoot), 0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
    });
    pRoot->DeleteTree(); // the child's delete freed only the child's copy
}

// The owner holds one tree at a time and deletes it (with the siblings after its root) exactly
// once; the sanitizer run shows a leak or a second delete.
TEST(KeyValuesOwner, HoldsOneTreeAndHandsItOn)
{
    KeyValuesOwner first(new KeyValues("first"));
    first->WriteInt("n", 1);
    first->SetNextSibling(new KeyValues("sibling"));
    // The move hands over the root with its sibling and leaves "first" empty, so its destructor
    // has nothing to delete.
    KeyValuesOwner second(std::move(first));
    EXPECT_FALSE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->ReadInt("n"), 1);

    second = KeyValuesOwner(new KeyValues("replacement")); // the first tree goes here
    EXPECT_STREQ(second->KeyName(), "replacement");
    second.Reset(second.Get()); // the same tree is kept, not deleted
    EXPECT_STREQ((*second).KeyName(), "replacement");

    // Release gives up the tree without deleting it, so the caller must delete it or, as here,
    // give it to another owner.
    KeyValues* pTree = second.Release();
    EXPECT_FALSE(second);
    EXPECT_EQ(second.Get(), nullptr);
    const KeyValuesOwner third(pTree);
    EXPECT_EQ(third.Get(), pTree);
    second.Reset(); // holding nothing, nothing to delete
}
