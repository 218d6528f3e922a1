// The executable's factory and the connection of the global interface pointers from a list of
// factories: the first answer wins on the first connection, later connections replace, and
// disconnects clear what the matching connection filled.

#include "corelib/interface.h"
#include "testsupport/FreshTestProcess.h"

#include <cstring>
#include <gtest/gtest.h>

KELM_EXECUTABLE_FACTORY()

namespace {
int s_nExeInterface;
void* CreateExeInterface()
{
    return &s_nExeInterface;
}
InterfaceReg s_ExeInterfaceReg(&CreateExeInterface, "KelmTestExe001");

int s_FileSystemA, s_CvarA, s_FileSystemB, s_TeskB;

void* FactoryA(const char* pszName, int* pReturnCode)
{
    void* p = nullptr;
    if (strcmp(pszName, "KFileSystem017") == 0)
        p = &s_FileSystemA;
    else if (strcmp(pszName, "KEngineCvar007") == 0)
        p = &s_CvarA;
    if (pReturnCode)
        *pReturnCode = p ? IFACE_OK : IFACE_FAILED;
    return p;
}

void* FactoryB(const char* pszName, int* pReturnCode)
{
    void* p = nullptr;
    if (strcmp(pszName, "KFileSystem017") == 0)
        p = &s_FileSystemB;
    else if (strcmp(pszName, "TESK_itesk008") == 0)
        p = &s_TeskB;
    if (pReturnCode)
        *pReturnCode = p ? IFACE_OK : IFACE_FAILED;
    return p;
}

void* Of(const void* p)
{
    return const_cast<void*>(p);
}
} // namespace

TEST(ExecutableFactory, AnswersOnlyRegisteredNamesExactly)
{
    struct Case
    {
        const char* pszName;
        void* pExpected;
        int nCode;
    };
    const Case cases[] = {
        {"KFileSystem017", nullptr, IFACE_FAILED},
        {"KelmTestExe001", &s_nExeInterface, IFACE_OK},
        {"kelmtestexe001", nullptr, IFACE_FAILED},
        {"", nullptr, IFACE_FAILED},
    };
    for (const Case& c : cases) {
        int nCode = -1;
        EXPECT_EQ(CreateInterface(c.pszName, &nCode), c.pExpected) << c.pszName;
        EXPECT_EQ(nCode, c.nCode) << c.pszName;
    }
    EXPECT_EQ(CreateInterface("KFileSystem017", nullptr), nullptr);
}

TEST(InterfaceTable, NamesTheGlobalsTheProgramReads)
{
    int nRows = 0;
    const InterfaceGlobal_t* pTable = GetInterfaceTable(&nRows);
    ASSERT_GT(nRows, 0);
    auto globalOf = [&](const char* pszVersion) -> void** {
        for (int i = 0; i < nRows; ++i) {
            if (strcmp(pTable[i].m_pszVersion, pszVersion) == 0)
                return pTable[i].m_ppGlobal;
        }
        return nullptr;
    };
    EXPECT_EQ(globalOf("KEngineCvar007"), reinterpret_cast<void**>(&g_pCvarModule));
    EXPECT_EQ(globalOf("KFileSystem017"), reinterpret_cast<void**>(&g_pFileSystem));
    EXPECT_EQ(globalOf("TESK_itesk008"), reinterpret_cast<void**>(&g_pTeskCore));
    EXPECT_EQ(globalOf("TESK_Scheme010"), reinterpret_cast<void**>(&g_pTeskScheme));
    EXPECT_EQ(globalOf("Localize_001"), reinterpret_cast<void**>(&g_pLocalize));
}

// One sequence: the bookkeeping is process-wide and its first connection happens once, so it
// runs in a process of its own.
TEST(ConnectInterfaces, FirstAnswerWinsLaterConnectionsReplaceDisconnectsClear)
{
    if (testsupport::RanInFreshProcess())
        return;
    ASSERT_EQ(g_pFileSystem, nullptr);
    ASSERT_EQ(g_pCvarModule, nullptr);
    ASSERT_EQ(g_pTeskCore, nullptr);

    InterfaceFactoryFn both[] = {&FactoryA, &FactoryB};
    ConnectCoreLibrary(both, 2);
    EXPECT_EQ(Of(g_pFileSystem), &s_FileSystemA);
    EXPECT_EQ(Of(g_pCvarModule), &s_CvarA);
    EXPECT_EQ(Of(g_pTeskCore), &s_TeskB);
    EXPECT_EQ(g_pTeskInput, nullptr);

    InterfaceFactoryFn onlyB[] = {&FactoryB};
    ConnectInterfaces(onlyB, 1);
    EXPECT_EQ(Of(g_pFileSystem), &s_FileSystemB);
    EXPECT_EQ(g_pCvarModule, nullptr); // replaced by B's null answer
    EXPECT_EQ(Of(g_pTeskCore), &s_TeskB);

    // The second connection recorded nothing new, so its disconnect clears nothing.
    DisconnectInterfaces();
    EXPECT_EQ(Of(g_pFileSystem), &s_FileSystemB);
    EXPECT_EQ(Of(g_pTeskCore), &s_TeskB);

    DisconnectCoreLibrary();
    EXPECT_EQ(g_pFileSystem, nullptr);
    EXPECT_EQ(g_pTeskCore, nullptr);

    s_FileSystemB = 0;
    g_pFileSystem = reinterpret_cast<IKFileSystem*>(&s_FileSystemB);
    DisconnectInterfaces(); // one too many: changes nothing
    EXPECT_EQ(Of(g_pFileSystem), &s_FileSystemB);
    g_pFileSystem = nullptr;

    // After the unmatched disconnect, a connection and its disconnect still pair up.
    ConnectInterfaces(onlyB, 1);
    EXPECT_EQ(Of(g_pFileSystem), &s_FileSystemB);
    DisconnectInterfaces();
    EXPECT_EQ(g_pFileSystem, nullptr);
    EXPECT_EQ(g_pTeskCore, nullptr);
}
