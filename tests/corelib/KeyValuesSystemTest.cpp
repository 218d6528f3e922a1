// The utility module's key-value system: name symbols and node memory shared by every module.
#include "morvane/ikeyvaluessystem.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

// A name has two symbols: the returned one stands for the exact spelling, the one written through
// the pointer is shared by spellings that differ only in case.
TEST(IKeyValuesSystem, SymbolsIgnoreCaseAndKeepEachSpelling)
{
    IKeyValuesSystem* pSystem = KeyValuesSystem();
    ASSERT_EQ(pSystem, KeyValuesSystem());
    HKeySymbol caselessA = INVALID_KEY_SYMBOL, caselessB = INVALID_KEY_SYMBOL;
    const HKeySymbol exactA = pSystem->CaseSensitiveSymbolForName("SymbolTestName", &caselessA);
    const HKeySymbol exactB = pSystem->CaseSensitiveSymbolForName("SYMBOLTESTNAME", &caselessB);
    EXPECT_NE(exactA, exactB);
    EXPECT_EQ(caselessA, caselessB);
    EXPECT_STREQ(pSystem->NameForSymbol(exactA), "SymbolTestName");
    EXPECT_STREQ(pSystem->NameForSymbol(exactB), "SYMBOLTESTNAME");
    // With false the call only looks up: a known name gives its caseless symbol, an unknown one
    // INVALID_KEY_SYMBOL.
    EXPECT_EQ(pSystem->SymbolForName("symboltestname", false), caselessA);
    EXPECT_EQ(pSystem->CaseSensitiveSymbolForName("SymbolTestName", nullptr), exactA);
    EXPECT_EQ(pSystem->SymbolForName("never-made-symbol-xyz", false), INVALID_KEY_SYMBOL);
    // A null name gives no symbol even when creation is asked for.
    EXPECT_EQ(pSystem->SymbolForName(nullptr, true), INVALID_KEY_SYMBOL);
    EXPECT_STREQ(pSystem->NameForSymbol(INVALID_KEY_SYMBOL), "");
    // A number that was not handed out as a symbol gives an empty name, not a null pointer.
    EXPECT_STREQ(pSystem->NameForSymbol(0x7FFFFFF), "");
    EXPECT_LE(exactB, 0xFFFFFF); // symbols are 24-bit
}

// Only the ASCII letters fold, at every position of names of every length (names are hashed a
// word at a time).
TEST(IKeyValuesSystem, OnlyAsciiLettersFoldAtEveryPosition)
{
    IKeyValuesSystem* pSystem = KeyValuesSystem();
    struct Case
    {
        char cSmall, cOther;
        bool bSame;
    };
    // Most of the false pairs differ in bit 0x20 alone, just as 'a' and 'A' do: '[' is 0x5B and
    // '{' is 0x7B. A fold that set this bit without checking for a letter would merge them.
    const Case cases[] = {{'a', 'A', true},  {'z', 'Z', true},  {'m', 'M', true},
                          {'[', '{', false}, {'@', '`', false}, {'\xe1', '\xc1', false},
                          {'^', '~', false}, {'1', '2', false}};
    for (size_t nLength = 1; nLength <= 20; ++nLength) {
        for (size_t nAt = 0; nAt < nLength; ++nAt) {
            for (const Case& c : cases) {
                // The number keeps names of different lengths apart. For length 3 and position 1
                // the base is "fold3qqq", index 8 - 3 + 1 = 6 is replaced, and "fold3qaq" is
                // compared with "fold3qAq".
                std::string small = "fold" + std::to_string(nLength) + std::string(nLength, 'q');
                std::string other = small;
                small[small.size() - nLength + nAt] = c.cSmall;
                other[other.size() - nLength + nAt] = c.cOther;
                HKeySymbol caselessSmall = INVALID_KEY_SYMBOL, caselessOther = INVALID_KEY_SYMBOL;
                pSystem->CaseSensitiveSymbolForName(small.c_str(), &caselessSmall);
                pSystem->CaseSensitiveSymbolForName(other.c_str(), &caselessOther);
                EXPECT_EQ(caselessSmall == caselessOther, c.bSame) << small << " / " << other;
            }
        }
    }
}

// Node memory freed on another thread, and by threads that end, is used again.
TEST(IKeyValuesSystem, NodeMemoryMovesBetweenThreads)
{
    IKeyValuesSystem* pSystem = KeyValuesSystem();
    std::vector<void*> blocks(5000);
    std::thread maker([&] {
        for (size_t i = 0; i < blocks.size(); ++i) {
            blocks[i] = pSystem->AllocNodeMemory(48);
            // Each block is filled with the low byte of its index, so block 300 holds 44. Reading
            // the last byte after the thread has ended shows whether a neighbour overwrote it.
            std::memset(blocks[i], static_cast<int>(i), 48);
        }
    });
    maker.join();
    for (size_t i = 0; i < blocks.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char*>(blocks[i])[47], static_cast<unsigned char>(i));
    std::thread freer([&] {
        for (void* pBlock : blocks)
            pSystem->FreeNodeMemory(pBlock);
    });
    freer.join();
    std::vector<void*> again;
    for (size_t i = 0; i < blocks.size(); ++i)
        again.push_back(pSystem->AllocNodeMemory(40));
    // Sorting puts equal addresses side by side, which is what adjacent_find needs to detect a
    // block given out twice.
    std::sort(again.begin(), again.end());
    EXPECT_EQ(std::adjacent_find(again.begin(), again.end()), again.end()); // no cell twice
    for (void* pBlock : again)
        pSystem->FreeNodeMemory(pBlock);
}

TEST(IKeyValuesSystem, ThreadsAgreeOnSymbols)
{
    IKeyValuesSystem* pSystem = KeyValuesSystem();
    constexpr int kThreads = 4;
    constexpr int kNames = 20000; // grows the tables while other threads read them
    std::vector<std::vector<HKeySymbol>> seen(kThreads, std::vector<HKeySymbol>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, pSystem, &seen] {
            for (int i = 0; i < kNames; ++i) {
                // 7 and 20000 share no factor, so each thread visits each name exactly once. The
                // offset starts the threads at 0, 5003, 10006 and 15009, so they create different
                // names at the same time and meet the others' names later.
                const int n = (i * 7 + t * 5003) % kNames;
                const std::string name = "thread_symbol_" + std::to_string(n);
                const HKeySymbol symbol =
                    pSystem->CaseSensitiveSymbolForName(name.c_str(), nullptr);
                // The name is read back at once, while other threads may still be adding theirs.
                if (name != pSystem->NameForSymbol(symbol))
                    ADD_FAILURE() << name;
                // Each thread writes only its own row, so the results need no lock; they are
                // compared after the joins.
                seen[t][n] = symbol;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int n = 0; n < kNames; ++n) {
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(seen[t][n], seen[0][n]) << n;
    }
}

TEST(IKeyValuesSystem, NodeMemoryAndConditionValues)
{
    IKeyValuesSystem* pSystem = KeyValuesSystem();
    std::vector<void*> blocks;
    for (int nSize : {1, 16, 48, 64, 200, 256}) {
        void* p = pSystem->AllocNodeMemory(nSize);
        ASSERT_NE(p, nullptr);
        // Writing the full requested size lets a sanitizer or a damaged neighbour reveal a block
        // that is too small.
        std::memset(p, 0xAB, static_cast<size_t>(nSize));
        blocks.push_back(p);
    }
    for (void* p : blocks)
        pSystem->FreeNodeMemory(p);
    pSystem->FreeNodeMemory(nullptr);

    // A condition that was not set reads as false, the same as one set to false; a null name does
    // too. Case is ignored in the lookup.
    EXPECT_FALSE(pSystem->ConditionSymbolValue("KV_TEST_FLAG"));
    pSystem->SetConditionSymbolValue("KV_TEST_FLAG", true);
    EXPECT_TRUE(pSystem->ConditionSymbolValue("kv_test_flag"));
    pSystem->SetConditionSymbolValue("KV_TEST_FLAG", false);
    EXPECT_FALSE(pSystem->ConditionSymbolValue("KV_TEST_FLAG"));
    EXPECT_FALSE(pSystem->ConditionSymbolValue(nullptr));
}
