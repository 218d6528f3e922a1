// The input module answers its version name, and nothing else, as an application system.

#include "corelib/interface.h"
#include "kavrel/ikavrel.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

// Loads the library from the folder in KELM_TEST_BIN_DIR, gets the object from its factory, then
// takes it through Connect, Init, Shutdown and Disconnect before the module is released. The
// asserts end the test early because later steps use the pointers they check.
TEST(Kavrel, AnswersItsVersionNameOnly)
{
    const char* pszBin = getenv("KELM_TEST_BIN_DIR");
    ASSERT_NE(pszBin, nullptr);
    ModuleHandle_t hModule = LoadModuleByName((std::string(pszBin) + "/kavrel.dll").c_str());
    ASSERT_NE(hModule, nullptr);
    InterfaceFactoryFn pfnFactory = GetModuleFactory(hModule);
    ASSERT_NE(pfnFactory, nullptr);

    int nCode = -1;
    IAppSystem* pInput = static_cast<IAppSystem*>(pfnFactory(KAVREL_INTERFACE_VERSION, &nCode));
    ASSERT_NE(pInput, nullptr);
    EXPECT_EQ(nCode, IFACE_OK);
    const char* const rgpszOthers[] = {"KavrelVersion002", "kavrelversion001", "", "TESK_itesk008"};
    for (const char* pszName : rgpszOthers) {
        // Reset for each name, so a failure code left by the previous name cannot satisfy the
        // check.
        nCode = -1;
        EXPECT_EQ(pfnFactory(pszName, &nCode), nullptr) << pszName;
        EXPECT_EQ(nCode, IFACE_FAILED) << pszName;
        EXPECT_EQ(pInput->GetInterface(pszName), nullptr) << pszName;
    }
    // A null name yields null, and the return code pointer may be null too.
    EXPECT_EQ(pfnFactory(nullptr, nullptr), nullptr);

    EXPECT_TRUE(pInput->Connect(&FindRegisteredInterface));
    EXPECT_EQ(pInput->GetInterface(KAVREL_INTERFACE_VERSION), pInput);
    EXPECT_EQ(pInput->Init(), INIT_OK);
    EXPECT_EQ(pInput->GetDependencyList(), nullptr);
    pInput->Shutdown();
    pInput->Disconnect();
    ReleaseModule(hModule);
}
