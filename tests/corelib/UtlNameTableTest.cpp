/*
 * Checks the name hashes, the table that maps texts to small ids, and CUtlName, whose ids are
 * shared by the whole process. AddString returns the existing id for a text it already knows or
 * stores a new entry, Find only looks up, and String turns an id back into text. Entries lie in
 * pool blocks as a 2-byte hash followed by the text, and String returns pointers into memory that
 * must not move as the table grows. The last test makes names from several threads at once and
 * compares the ids they got.
 */
#include "corelib/utlsymbol.h"
#include "testsupport/FatalError.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

TEST(NameHash, FirstLaneUsesThePermutation)
{
    // A one-character text hashes to T[c] << 8; T starts 238, 164, 191, 168.
    EXPECT_EQ(HashNameCaseSensitive("\x01"), 164 << 8);
    EXPECT_EQ(HashNameCaseSensitive("\x02"), 191 << 8);
    EXPECT_EQ(HashNameCaseSensitive("\x03"), 168 << 8);
    EXPECT_EQ(HashNameCaseSensitive(""), 0);
}

TEST(NameHash, CaselessHashFoldsAsciiLettersOnly)
{
    EXPECT_EQ(HashNameCaseless("PanelName"), HashNameCaseless("PANELNAME"));
    // Folding goes to upper case: the caseless hash equals the case-sensitive hash of the text in
    // capitals.
    EXPECT_EQ(HashNameCaseless("PanelName"), HashNameCaseSensitive("PANELNAME"));
    EXPECT_NE(HashNameCaseSensitive("ab"), HashNameCaseSensitive("AB"));
    // Bytes above 127 are not letters.
    EXPECT_EQ(HashNameCaseless("\xe9t\xe9"), HashNameCaseSensitive("\xe9T\xe9"));
}

TEST(CUtlNameTable, SameTextGivesSameId)
{
    struct Case
    {
        bool bCaseless;
        bool bSameId; // 'Name' vs 'NAME'
    };
    const Case cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        CUtlNameTable table(0, 16, c.bCaseless);
        const UtlNameId id = table.AddString("Name");
        EXPECT_EQ(table.AddString("Name"), id);
        EXPECT_EQ(table.AddString("NAME") == id, c.bSameId) << "caseless " << c.bCaseless;
        // The stored spelling is that of the first AddString, even after "NAME" has matched the
        // same entry in a caseless table.
        EXPECT_STREQ(table.String(id), "Name");
        EXPECT_EQ(table.Count(), c.bSameId ? 1 : 2);
    }
}

TEST(CUtlNameTable, NullAndInvalidIds)
{
    CUtlNameTable table;
    EXPECT_EQ(table.AddString(nullptr), UTL_INVALID_NAME);
    EXPECT_EQ(table.Find(nullptr), UTL_INVALID_NAME);
    EXPECT_STREQ(table.String(UTL_INVALID_NAME), "");
    EXPECT_STREQ(table.String(7), ""); // never handed out
    EXPECT_EQ(table.Find("missing"), UTL_INVALID_NAME);
    EXPECT_EQ(table.Count(), 0); // Find never adds
}

TEST(CUtlNameTable, EntriesArePackedIntoPoolBlocks)
{
    CUtlNameTable table(0, 16, false);
    int nBlock = -1, nOffset = -1;

    const UtlNameId first = table.AddString("alpha"); // 2 bytes hash + 6 bytes text
    ASSERT_TRUE(table.GetLocation(first, &nBlock, &nOffset));
    EXPECT_EQ(nBlock, 0);
    EXPECT_EQ(nOffset, 0);
    EXPECT_EQ(table.PoolBlockUsed(0), 8);
    EXPECT_EQ(table.PoolBlockCapacity(0), 2048 - 12);

    // The 2-byte hash, 4 characters and terminator take 7 bytes, rounded up to 8 so that the next
    // entry starts at an even offset.
    const UtlNameId four = table.AddString("four"); // (4 + 4) & ~1 = 8
    ASSERT_TRUE(table.GetLocation(four, &nBlock, &nOffset));
    EXPECT_EQ(nOffset, 8);
    EXPECT_EQ(table.PoolBlockUsed(0), 16);

    // The entry needs (3000 + 4) & ~1 = 3004 bytes, more than a normal block's 2036, so it gets a
    // block of exactly its own size.
    const std::string longText(3000, 'x');
    const UtlNameId big = table.AddString(longText.c_str());
    ASSERT_TRUE(table.GetLocation(big, &nBlock, &nOffset));
    EXPECT_EQ(nBlock, 1);
    EXPECT_EQ(nOffset, 0);
    EXPECT_EQ(table.PoolBlockCapacity(1), 3004); // a block of 3016 bytes
    EXPECT_EQ(table.PoolBlockUsed(1), 3004);

    // Block 1 is full and block 0 has used only 16 of its 2036 bytes, so the search returns to the
    // earlier block.
    const UtlNameId next = table.AddString("short");
    ASSERT_TRUE(table.GetLocation(next, &nBlock, &nOffset));
    EXPECT_EQ(nBlock, 0); // the first block with room
    EXPECT_EQ(nOffset, 16);
    EXPECT_EQ(table.String(big), longText);
}

TEST(CUtlNameTable, ManyNamesKeepIdsAndStablePointers)
{
    for (bool bCaseless : {false, true}) {
        CUtlNameTable table(0, 32, bCaseless);
        std::vector<std::string> names;
        std::vector<const char*> pointers;
        std::set<UtlNameId> ids;
        for (int i = 0; i < 5000; ++i) {
            // The number differs for each i, so the names are all distinct; the 0 to 12 trailing
            // letters vary the entry sizes and with them the packing.
            names.push_back("name_" + std::to_string(i * 7919) + std::string(i % 13, 'q'));
            const UtlNameId id = table.AddString(names.back().c_str());
            EXPECT_TRUE(ids.insert(id).second) << names.back();
            pointers.push_back(table.String(id));
        }
        // Every text is found again (hash collisions fall back to the text order) and the
        // text pointers handed out earlier still hold their texts.
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(pointers[i], names[i]);
            // Both sides are char pointers, so this compares addresses, whereas the line above
            // compares text because one side is a std::string.
            EXPECT_EQ(table.String(table.Find(names[i].c_str())), pointers[i]);
        }
        EXPECT_EQ(table.Count(), 5000);
        // The pool blocks go away with the entries, so the pointers collected above must not be
        // read after this call.
        table.RemoveAll();
        EXPECT_EQ(table.Count(), 0);
        EXPECT_EQ(table.PoolBlockCount(), 0);
        EXPECT_EQ(table.Find(names[0].c_str()), UTL_INVALID_NAME);
    }
}

TEST(CUtlNameTable, MoreThan65535NamesIsFatal)
{
    CUtlNameTable table;
    char name[16];
    // The hexadecimal texts "0" to "fffe" are distinct and take ids 0 to 65534 in order of
    // insertion; one more name exceeds the index range of the tree behind the table.
    for (int i = 0; i < 65535; ++i) {
        snprintf(name, sizeof(name), "%x", i);
        ASSERT_EQ(table.AddString(name), static_cast<UtlNameId>(i));
    }
    EXPECT_FATAL(table.AddString("one too many"), "CUtlRBTree overflow!");
}

TEST(CUtlName, SharesIdsAcrossThreads)
{
    const CUtlName first("shared-name");
    EXPECT_TRUE(first.IsValid());
    EXPECT_EQ(CUtlName("shared-name"), first);
    EXPECT_STREQ(first.String(), "shared-name");
    EXPECT_STREQ(CUtlName().String(), "");

    // Writers and readers at once: every thread sees the same ids for the same texts.
    constexpr int kThreads = 4;
    constexpr int kNames = 300;
    std::vector<std::vector<UtlNameId>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while threads run. Each thread
        // appends only to its own seen[t], and the outer vector was sized beforehand, so no lock
        // is needed.
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < kNames; ++i) {
                // The offset of 37 names per thread makes the threads meet the same texts at
                // different times, so some add a name while others look it up.
                const std::string text = "thread-name-" + std::to_string((i + t * 37) % kNames);
                const CUtlName name(text.c_str());
                if (text != name.String())
                    ADD_FAILURE() << text;
                seen[t].push_back(name.Id());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kNames; ++i) {
        const std::string text = "thread-name-" + std::to_string(i);
        const UtlNameId id = CUtlName(text.c_str()).Id();
        // This inverts the offset used by the thread: for t = 2 and i = 10 the position is (10 -
        // 74 + 300) % 300 = 236, and (236 + 74) % 300 is 10 again.
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(seen[t][static_cast<size_t>((i - t * 37 % kNames + kNames) % kNames)], id);
    }
}
