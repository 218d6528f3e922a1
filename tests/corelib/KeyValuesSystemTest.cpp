// The utility module's key-value system: name symbols and node memory shared by every module.
#include "morvane/ikeyvaluessystem.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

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
    EXPECT_EQ(pSystem->SymbolForName("symboltestname", false), caselessA);
    EXPECT_EQ(pSystem->CaseSensitiveSymbolForName("SymbolTestName", nullptr), exactA);
    EXPECT_EQ(pSystem->SymbolForName("never-made-symbol-xyz", false), INVALID_KEY_SYMBOL);
    EXPECT_EQ(pSystem->SymbolForName(nullptr, true), INVALID_KEY_SYMBOL);
    EXPECT_STREQ(pSystem->NameForSymbol(INVALID_KEY_SYMBOL), "");
    EXPECT_STREQ(pSystem->NameForSymbol(0x7FFFFFF), "");
    EXPECT_LE(exactB, 0xFFFFFF); // symbols are 24-bit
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
                const int n = (i * 7 + t * 5003) % kNames;
                const std::string name = "thread_symbol_" + std::to_string(n);
                const HKeySymbol symbol =
                    pSystem->CaseSensitiveSymbolForName(name.c_str(), nullptr);
                if (name != pSystem->NameForSymbol(symbol))
                    ADD_FAILURE() << name;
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
        std::memset(p, 0xAB, static_cast<size_t>(nSize));
        blocks.push_back(p);
    }
    for (void* p : blocks)
        pSystem->FreeNodeMemory(p);
    pSystem->FreeNodeMemory(nullptr);

    EXPECT_FALSE(pSystem->ConditionSymbolValue("KV_TEST_FLAG"));
    pSystem->SetConditionSymbolValue("KV_TEST_FLAG", true);
    EXPECT_TRUE(pSystem->ConditionSymbolValue("kv_test_flag"));
    pSystem->SetConditionSymbolValue("KV_TEST_FLAG", false);
    EXPECT_FALSE(pSystem->ConditionSymbolValue("KV_TEST_FLAG"));
    EXPECT_FALSE(pSystem->ConditionSymbolValue(nullptr));
}
