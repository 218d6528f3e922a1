// Application system groups on fake systems: the calls of each stage scenario with their
// warnings and Execute results, module and system records, dependency loading and ordering
// (cycles included), and the look-up through systems and parent groups.

#include "FakeSystems.h"

#include <gtest/gtest.h>

using namespace appfw_test;

namespace {
// Gives each test an empty trace, no fake systems and its own log listener. The warnings end up in
// the same trace as the calls of the groups and systems, so one text comparison checks both,
// including where a warning falls between two calls.
class AppSystemGroupTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Trace().clear();
        ClearFakeSystems();
        // Kept for TearDown: m_Log is a member of the fixture and dies with it, so the global
        // pointer must not keep its address after the test.
        m_pPreviousDefault = g_pDefaultLoggingListener;
        g_pDefaultLoggingListener = &m_Log;
        LoggingSystem_RegisterLoggingListener(&m_Log);
    }
    void TearDown() override
    {
        LoggingSystem_UnregisterLoggingListener(&m_Log);
        g_pDefaultLoggingListener = m_pPreviousDefault;
        LoggingSystem_ResetCurrentLoggingState();
        ClearFakeSystems();
        // Some tests set this global to a group on their own stack; clearing it keeps a test that
        // stopped early from leaving a dangling pointer to the next one.
        g_pCurrentAppSystemGroup = nullptr;
    }

    CTraceLog m_Log;
    ILoggingListener* m_pPreviousDefault = nullptr;
};

// Ends every line with a newline, the form in which TraceText gives the trace, so an expected text
// can be compared as a whole and a missing or additional call shows up.
std::string Lines(std::initializer_list<const char*> lines)
{
    std::string strText;
    for (const char* pszLine : lines)
        strText += std::string(pszLine) + "\n";
    return strText;
}

// The part that all stage scenarios share: even when Create returns false or a dependency is
// missing, the three modules have been loaded by then. The expected traces of the cases begin
// after these lines.
const char* const kStartABC[] = {"Create", "Load a.dll", "Load b.dll", "Load c.dll"};
} // namespace

// Each scenario: three systems A, B, C from three modules, one thing going wrong.
TEST_F(AppSystemGroupTest, StageScenariosRunTheMatchingShutdownSteps)
{
    struct Case
    {
        const char* pszName;
        // A plain function pointer, so the lambdas capture nothing; what they change is the group
        // passed in or the global table of fake systems.
        void (*pfnSetUp)(CTraceGroup& group);
        int nResult;
        std::string strTrace; // after the loads of Create
    };
    const Case cases[] = {
        {"Create false", [](CTraceGroup& g) { g.m_bCreate = false; }, -1, Lines({"Destroy"})},
        {"missing dependency",
         [](CTraceGroup&) {
             // B asks for a module that cannot be loaded. This is found after all three systems
             // were added but before the first Connect, so only Destroy follows the warnings.
             FakeBehaviour b;
             b.m_Dependencies = {{"missing.dll", "X001"}};
             DefineFakeSystem("B", b);
         },
         -1,
         Lines({"Load missing.dll", "warn: AppFramework : Unable to load module missing.dll!",
                "warn: Unable to load interface X001 from missing.dll (Dependency of B)",
                "Destroy"})},
        {"connect fails at the second",
         [](CTraceGroup&) {
             // The failing system is the second of three, which shows both sides of the failure: C
             // is never connected, and A, although connected, gets no Disconnect, as the group
             // goes straight to Destroy.
             FakeBehaviour b;
             b.m_bConnect = false;
             DefineFakeSystem("B", b);
         },
         -1,
         Lines({"Connect A", "Connect B", "warn: System (B) failed during stage CONNECTION",
                "Destroy"})},
        {"init fails at the second",
         [](CTraceGroup&) {
             // Only systems whose Init succeeded are shut down, here A alone, and that happens
             // before the warning. All three were connected, so all three are disconnected, in
             // reverse order. PreShutdown and PostShutdown do not appear, because the group never
             // reached PostInitialize.
             FakeBehaviour b;
             b.m_nInit = INIT_FAILED;
             DefineFakeSystem("B", b);
         },
         -1,
         Lines({"Connect A", "Connect B", "Connect C", "PreInitialize", "Init A", "Init B",
                "Shutdown A", "warn: System (B) failed during stage INITIALIZATION", "Disconnect C",
                "Disconnect B", "Disconnect A", "Destroy"})},
        {"PreInitialize false", [](CTraceGroup& g) { g.m_bPreInitialize = false; }, -1,
         Lines({"Connect A", "Connect B", "Connect C", "PreInitialize", "Disconnect C",
                "Disconnect B", "Disconnect A", "Destroy"})},
        {"PostInitialize false", [](CTraceGroup& g) { g.m_bPostInitialize = false; }, -1,
         Lines({"Connect A", "Connect B", "Connect C", "PreInitialize", "Init A", "Init B",
                "Init C", "PostInitialize", "PreShutdown", "Shutdown C", "Shutdown B", "Shutdown A",
                "PostShutdown", "Disconnect C", "Disconnect B", "Disconnect A", "Destroy"})},
        {"Run 0", [](CTraceGroup& g) { g.m_nRun = 0; }, 0,
         Lines({"Connect A", "Connect B", "Connect C", "PreInitialize", "Init A", "Init B",
                "Init C", "PostInitialize", "Run", "PreShutdown", "Shutdown C", "Shutdown B",
                "Shutdown A", "PostShutdown", "Disconnect C", "Disconnect B", "Disconnect A",
                "Destroy"})},
    };
    for (const Case& c : cases) {
        Trace().clear();
        ClearFakeSystems();
        DefineFakeSystem("A");
        DefineFakeSystem("B");
        DefineFakeSystem("C");
        CTraceGroup group;
        group.m_Systems = {{"a.dll", "A"}, {"b.dll", "B"}, {"c.dll", "C"}};
        // Has to come after the plain definitions of A, B and C, since several cases define B
        // anew, and before Execute, which creates the systems.
        c.pfnSetUp(group);
        // A stage that fails gives -1, while the last case gives 0 from Run, so a result of 0 is
        // passed on and not mistaken for a failure.
        EXPECT_EQ(group.Execute(), c.nResult) << c.pszName;
        std::string strExpected;
        for (const char* pszLine : kStartABC)
            strExpected += std::string(pszLine) + "\n";
        EXPECT_EQ(TraceText(), strExpected + c.strTrace) << c.pszName;
        // After Execute the group must be as empty as before it, whichever stage it stopped at: no
        // modules, no systems, the stage at DESTRUCTION and no current group.
        EXPECT_EQ(group.GetModuleCount(), 0) << c.pszName << ": modules are freed";
        EXPECT_EQ(group.GetSystemCount(), 0) << c.pszName;
        EXPECT_EQ(group.GetCurrentStage(), CAppSystemGroup::DESTRUCTION) << c.pszName;
        EXPECT_EQ(g_pCurrentAppSystemGroup, nullptr) << c.pszName;
    }
}

TEST_F(AppSystemGroupTest, AModuleIsLoadedOnceWhateverItsExtensionAndCase)
{
    CTraceGroup group;
    const int nFirst = group.AddModuleByName("tesk2.dll");
    ASSERT_GE(nFirst, 0);
    EXPECT_EQ(group.AddModuleByName("TESK2"), nFirst);
    EXPECT_EQ(group.AddModuleByName("Tesk2.DLL"), nFirst);
    // The same index alone would not prove that the module was loaded once; the load counter shows
    // that the second and third name never reached the loader.
    EXPECT_EQ(group.m_nLoads, 1);
    EXPECT_EQ(group.GetModuleCount(), 1);
    // A factory is recorded as a module of its own, at index 1 after the named module at 0. Adding
    // the same function again finds that record, and a null factory is refused with -1 without
    // adding one.
    EXPECT_EQ(group.AddModuleByFactory(&FakeFactory), 1);
    EXPECT_EQ(group.AddModuleByFactory(&FakeFactory), 1);
    EXPECT_EQ(group.AddModuleByFactory(nullptr), -1);
    EXPECT_EQ(group.GetModuleCount(), 2);
}

TEST_F(AppSystemGroupTest, ADuplicateInterfaceNameKeepsTheFirstSystem)
{
    DefineFakeSystem("A");
    CTraceGroup group;
    IAppSystem* pFirst = group.AddSystem(group.AddModuleByName("a.dll"), "A");
    ASSERT_NE(pFirst, nullptr);
    // Drops the line for loading a.dll, so that the comparison below sees only what the second
    // AddSystem reports.
    Trace().clear();
    // The second request comes through a different module, yet the caller gets the first system
    // back and not null: the interface name alone decides, and the count stays at 1.
    EXPECT_EQ(group.AddSystem(group.AddModuleByFactory(&FakeFactory), "A"), pFirst);
    EXPECT_EQ(TraceText(),
              Lines({"warn: AppFramework : Attempted to add two systems with the same interface "
                     "name A!"}));
    EXPECT_EQ(group.GetSystemCount(), 1);
    EXPECT_STREQ(group.SystemName(0), "A");
    EXPECT_EQ(group.SystemName(1), nullptr);
}

TEST_F(AppSystemGroupTest, ModulesThatCannotCreateTheSystemAreReported)
{
    struct Case
    {
        const char* pszModule;
        const char* pszInterface;
        std::string strWarnings;
    };
    // The first two modules cannot be loaded at all; the other two load but yield no system, one
    // for want of a factory and one because the interface is unknown. The first warning tells
    // these apart, while the second names the interface, the module and who asked for it.
    const Case cases[] = {
        {"missing.dll", "A",
         Lines({"warn: AppFramework : Unable to load module missing.dll!",
                "warn: Unable to load interface A from missing.dll, requested from EXE."})},
        {"appfw_broken.dll", "A",
         Lines({"warn: AppFramework : Unable to load module appfw_broken.dll!",
                "warn: Unable to load interface A from appfw_broken.dll, requested from EXE."})},
        {"appfw_nofactory.dll", "A",
         Lines({"warn: AppFramework : Unable to create system A!",
                "warn: Unable to load interface A from appfw_nofactory.dll, requested from "
                "EXE."})},
        {"a.dll", "Unknown001",
         Lines({"warn: AppFramework : Unable to create system Unknown001!",
                "warn: Unable to load interface Unknown001 from a.dll, requested from EXE."})},
    };
    DefineFakeSystem("A");
    for (const Case& c : cases) {
        Trace().clear();
        CTraceGroup group;
        // The second entry is there to prove that the group stops at the first failure: b.dll must
        // not even be loaded.
        group.m_Systems = {{c.pszModule, c.pszInterface}, {"b.dll", "B"}};
        EXPECT_EQ(group.Execute(), -1) << c.pszModule;
        std::string strTrace = TraceText();
        // Only the loads, the warnings and Destroy: nothing more runs.
        std::string strWarnings;
        for (const std::string& strLine : Trace()) {
            // rfind with position 0 looks only at the start of the line, so it works as a test for
            // a prefix.
            if (strLine.rfind("warn: ", 0) == 0)
                strWarnings += strLine + "\n";
            else
                EXPECT_TRUE(strLine == "Create" || strLine.rfind("Load ", 0) == 0 ||
                            strLine == "Destroy")
                    << c.pszModule << ": " << strLine;
        }
        EXPECT_EQ(strWarnings, c.strWarnings) << c.pszModule;
        EXPECT_EQ(strTrace.find("Load b.dll"), std::string::npos) << c.pszModule;
    }
}

TEST_F(AppSystemGroupTest, DependenciesAreAddedAndOrderedBeforeTheirUsers)
{
    struct Case
    {
        const char* pszName;
        std::map<std::string, std::vector<std::string>> needs; // system -> needed systems
        std::vector<std::string> created;
        std::vector<std::string> order;
        bool bCycleWarned;
    };
    // Systems without a need keep the order of creation. When A needs C, B stays first and A moves
    // behind C: B, C, A. In a cycle no order can satisfy everybody, so its members keep the order
    // of creation and a warning is given; D, which needs A from the cycle, still comes after it.
    const Case cases[] = {
        {"A needs C", {{"A", {"C"}}}, {"A", "B", "C"}, {"B", "C", "A"}, false},
        {"chain", {{"A", {"B"}}, {"B", {"C"}}}, {"A", "B", "C"}, {"C", "B", "A"}, false},
        {"independent", {}, {"A", "B", "C"}, {"A", "B", "C"}, false},
        {"2-cycle", {{"A", {"B"}}, {"B", {"A"}}}, {"A", "B", "C"}, {"A", "B", "C"}, true},
        {"3-cycle",
         {{"A", {"B"}}, {"B", {"C"}}, {"C", {"A"}}},
         {"A", "B", "C"},
         {"A", "B", "C"},
         true},
        {"cycle and a user",
         {{"A", {"B"}}, {"B", {"A"}}, {"C", {}}, {"D", {"A"}}},
         {"D", "C", "A", "B"},
         {"C", "A", "B", "D"},
         true},
    };
    for (const Case& c : cases) {
        Trace().clear();
        ClearFakeSystems();
        // All module names are built before any system is defined, because a system may need one
        // that is created later: in the first case A looks up C at index 2. The vector also no
        // longer grows once pointers into its strings are taken.
        std::vector<std::string> modules;
        for (const std::string& strName : c.created)
            modules.push_back(strName + ".dll");
        for (const std::string& strName : c.created) {
            FakeBehaviour b;
            auto it = c.needs.find(strName);
            if (it != c.needs.end()) {
                for (const std::string& strNeeded : it->second) {
                    const size_t k = static_cast<size_t>(
                        std::find(c.created.begin(), c.created.end(), strNeeded) -
                        c.created.begin());
                    b.m_Dependencies.push_back({modules[k].c_str(), c.created[k].c_str()});
                }
            }
            DefineFakeSystem(strName, b);
        }
        CTraceGroup group;
        for (size_t k = 0; k < c.created.size(); ++k)
            group.m_Systems.push_back({modules[k].c_str(), c.created[k].c_str()});
        // A cycle is no error: Execute must run through to its normal result in every case, not
        // return -1.
        EXPECT_EQ(group.Execute(), 1) << c.pszName;
        EXPECT_EQ(group.m_Order, c.order) << c.pszName;
        int nCycleWarnings = 0;
        // Only the start of the warning is compared, and below only whether there was one, so the
        // test does not fix which library is named or how often.
        for (const std::string& strLine : Trace())
            nCycleWarnings +=
                strLine.rfind("warn: Encountered a circular dependency with library ", 0) == 0;
        EXPECT_EQ(nCycleWarnings > 0, c.bCycleWarned) << c.pszName << "\n" << TraceText();
    }
}

TEST_F(AppSystemGroupTest, LoadingDependenciesAddsTheMissingSystemsOnce)
{
    FakeBehaviour a;
    // D is needed by both A and B but belongs to neither list of the group, so it must be added
    // once and placed before both. E001 is answered by C, which is already there, so e.dll is
    // never loaded.
    a.m_Dependencies = {{"d.dll", "D"}, {"e.dll", "E001"}};
    DefineFakeSystem("A", a);
    FakeBehaviour b;
    b.m_Dependencies = {{"d.dll", "D"}};
    DefineFakeSystem("B", b);
    FakeBehaviour c;
    c.m_Answers = {"E001"}; // answered through GetInterface: nothing is added for it
    DefineFakeSystem("C", c);
    DefineFakeSystem("D");

    CTraceGroup group;
    group.m_Systems = {{"a.dll", "A"}, {"b.dll", "B"}, {"c.dll", "C"}};
    EXPECT_EQ(group.Execute(), 1);
    EXPECT_EQ(group.m_Order, (std::vector<std::string>{"D", "A", "B", "C"}));
    EXPECT_EQ(TraceText().find("warn"), std::string::npos) << TraceText();
    // The count would be 5 if D were loaded for each of its users or if e.dll were loaded for
    // E001.
    EXPECT_EQ(group.m_nLoads, 4); // a, b, c and d
}

TEST_F(AppSystemGroupTest, FindSystemAsksTheSystemsAndThenTheParent)
{
    FakeBehaviour a;
    a.m_Answers = {"Extra001"};
    DefineFakeSystem("A", a);
    DefineFakeSystem("B");
    CTraceGroup outer;
    outer.m_strTag = "outer ";
    ASSERT_NE(outer.AddSystem(outer.AddModuleByName("a.dll"), "A"), nullptr);
    // The parent is given here and the two groups hold one system each, so any answer about A from
    // the inner group must have come through the outer one.
    CTraceGroup inner(&outer);
    ASSERT_NE(inner.AddSystem(inner.AddModuleByName("b.dll"), "B"), nullptr);

    EXPECT_EQ(inner.FindSystem("B"), static_cast<IAppSystem*>(FindFakeSystem("B")));
    EXPECT_EQ(inner.FindSystem("A"), static_cast<IAppSystem*>(FindFakeSystem("A")));
    // Extra001 is no system's name; A answers for it through its own interface query, and the
    // pointer returned is A itself.
    EXPECT_EQ(inner.FindSystem("Extra001"), FindFakeSystem("A"));
    EXPECT_EQ(inner.FindSystem("a"), nullptr); // names compare with regard to case
    EXPECT_EQ(inner.FindSystem(nullptr), nullptr);

    // The factory function takes no group and asks the current one, so the pointer is set by hand
    // here. A comes from the parent of that group. With no current group, the same request for A
    // fails with a code and does not crash.
    g_pCurrentAppSystemGroup = &inner;
    int nCode = -1;
    EXPECT_NE(AppSystemGroupFactory("A", &nCode), nullptr);
    EXPECT_EQ(nCode, IFACE_OK);
    EXPECT_EQ(AppSystemGroupFactory("Nothing001", &nCode), nullptr);
    EXPECT_EQ(nCode, IFACE_FAILED);
    g_pCurrentAppSystemGroup = nullptr;
    EXPECT_EQ(AppSystemGroupFactory("A", &nCode), nullptr);
    EXPECT_EQ(nCode, IFACE_FAILED);
}

// The inner group runs inside the outer's Run; each leaves its stages in reverse order, and the
// current group is the outer one again once the inner has finished.
class CNestingGroup : public CTraceGroup
{
  public:
    // The base call only adds the "outer Run" line; its result is dropped and that of the inner
    // group returned. The line about the current group is written after the inner Execute, to show
    // that it put back the pointer it found. m_pInner must be set before the outer group is
    // executed.
    int Run() override
    {
        CTraceGroup::Run();
        const int nResult = m_pInner->Execute();
        Trace().push_back(g_pCurrentAppSystemGroup == this ? "current: outer" : "current: ?");
        return nResult;
    }
    CTraceGroup* m_pInner = nullptr;
};

TEST_F(AppSystemGroupTest, NestedGroupsAnswerFromTheInnermostAndUnwindInOrder)
{
    DefineFakeSystem("A");
    DefineFakeSystem("B");
    CNestingGroup outer;
    outer.m_strTag = "outer ";
    outer.m_Systems = {{"a.dll", "A"}};
    CTraceGroup inner(&outer);
    inner.m_strTag = "inner ";
    inner.m_Systems = {{"b.dll", "B"}};
    // An unusual value, so that the 7 from the outer Execute can only have come from the inner
    // Run, through the inner Execute and the outer Run.
    inner.m_nRun = 7;
    outer.m_pInner = &inner;
    EXPECT_EQ(outer.Execute(), 7);
    // The inner group's whole life, from Create to Destroy, lies between "outer Run" and "outer
    // PreShutdown". A therefore stays connected and initialised for as long as B is in use. The
    // tags tell the groups apart; the systems' own lines carry none.
    EXPECT_EQ(TraceText(), Lines({"outer Create",
                                  "outer Load a.dll",
                                  "Connect A",
                                  "outer PreInitialize",
                                  "Init A",
                                  "outer PostInitialize",
                                  "outer Run",
                                  "inner Create",
                                  "inner Load b.dll",
                                  "Connect B",
                                  "inner PreInitialize",
                                  "Init B",
                                  "inner PostInitialize",
                                  "inner Run",
                                  "inner PreShutdown",
                                  "Shutdown B",
                                  "inner PostShutdown",
                                  "Disconnect B",
                                  "inner Destroy",
                                  "current: outer",
                                  "outer PreShutdown",
                                  "Shutdown A",
                                  "outer PostShutdown",
                                  "Disconnect A",
                                  "outer Destroy"}));
}
