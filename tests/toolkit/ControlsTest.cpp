// The control factory and start-up: creating controls by class name, the registration order,
// refused duplicates, the missing-interface check and joystick folding.
#include "toolkit/Controls.h"

#include "ToolkitTestSupport.h"
#include "corelib/convar.h"
#include "corelib/interface.h"
#include "corelib/strtools.h"
#include "testsupport/FatalError.h"
#include "toolkit/ControlFactory.h"
#include "toolkit/Panel.h"

#include <cstddef>
#include <string>
#include <vector>

namespace toolkit_test {
namespace {

using ControlsTest = PanelTreeTest;

// InstancePanel returns an orphan: the parent handle is 0 and the name is empty, so the caller
// owns the panel and deletes it. The class name it reports is the registered spelling "Panel",
// whichever case was asked for.
TEST_F(ControlsTest, InstancePanelCreatesRegisteredClassesIgnoringCase)
{
    for (const char* pszName : {"Panel", "panel", "PANEL"}) {
        tesk::Panel* pPanel = tesk::InstancePanel(pszName);
        ASSERT_NE(pPanel, nullptr) << pszName;
        EXPECT_STREQ(pPanel->GetClassName(), "Panel");
        EXPECT_EQ(pPanel->GetParentHandle(), 0u);
        EXPECT_STREQ(pPanel->GetName(), "");
        delete pPanel;
    }
    // An unknown name and a null name both give null, not a fatal error, so callers have to check
    // the result.
    EXPECT_EQ(tesk::InstancePanel("NoSuchControl"), nullptr);
    EXPECT_EQ(tesk::InstancePanel(nullptr), nullptr);
}

TEST_F(ControlsTest, FactoryNamesRunFromTheLastRegisteredToPanel)
{
    CUtlGrowArray<const char*> names;
    tesk::GetFactoryNames(names);
    ASSERT_GT(names.Count(), 0);
    // The list runs from newest to oldest, so "Panel" at the end means it was registered before
    // everything else.
    EXPECT_STREQ(names[names.Count() - 1], "Panel");
    // Each pair is compared ignoring case, because creation ignores case too: two names differing
    // only in case could not be told apart.
    for (int i = 0; i < names.Count(); ++i)
        for (int j = i + 1; j < names.Count(); ++j)
            EXPECT_STRCASENE(names[i], names[j]);
}

TEST_F(ControlsTest, TheFactoryListsEveryControlClassAndCreatesEachByItsLowerCaseName)
{
    struct Case
    {
        const char* pszName;      // as listed, from the last registered to the first
        // Differs from the listed name where several names share one class: "ScrollBar_Horizontal"
        // and "ScrollBar_Vertical" both create a "ScrollBar".
        const char* pszClassName; // of the control it creates
    };
    // The order matters as much as the names, since the whole table is compared with the tail of
    // the factory list. A new control class needs a row at its place in the registration order.
    const Case cases[] = {
        {"URLLabel", "URLLabel"},
        {"CTreeViewListControl", "CTreeViewListControl"},
        {"TreeView", "TreeView"},
        {"TextEntry", "TextEntry"},
        {"ScrollBar", "ScrollBar"},
        {"ScrollBar_Horizontal", "ScrollBar"},
        {"ScrollBar_Vertical", "ScrollBar"},
        {"ScalableImagePanel", "ScalableImagePanel"},
        {"RichText", "RichText"},
        {"RadioButton", "RadioButton"},
        {"CircularProgressBar", "CircularProgressBar"},
        {"ContinuousProgressBar", "ContinuousProgressBar"},
        {"ProgressBar", "ProgressBar"},
        {"MenuItem", "MenuItem"},
        {"MenuButton", "MenuButton"},
        {"MenuBar", "MenuBar"},
        {"Menu", "Menu"},
        {"ListViewPanel", "ListViewPanel"},
        {"GraphPanel", "GraphPanel"},
        {"ExpandButton", "ExpandButton"},
        {"Divider", "Divider"},
        {"CvarToggleCheckButton", "CvarToggleCheckButton"},
        {"ComboBox", "ComboBox"},
        {"CheckButton", "CheckButton"},
        {"CBitmapImagePanel", "CBitmapImagePanel"},
        {"AnimatingImagePanel", "AnimatingImagePanel"},
        {"ToggleButton", "ToggleButton"},
        {"Label", "Label"},
        {"Button", "Button"},
        {"ListPanel", "ListPanel"},
        {"EditablePanel", "EditablePanel"},
        {"ImagePanel", "ImagePanel"},
        {"MessageBox", "MessageBox"},
        {"Panel", "Panel"},
    };
    CUtlGrowArray<const char*> names;
    tesk::GetFactoryNames(names);
    std::vector<std::string> listed(names.begin(), names.end());
    // Classes the tests register for themselves come first; the toolkit's own list ends the list.
    const size_t nOwn = sizeof(cases) / sizeof(cases[0]);
    // Pins the table's length, so adding or dropping a row means changing this number as well.
    ASSERT_EQ(nOwn, 34u);
    // Has to stop the test when the list is too short, because the erase below steps back nOwn
    // entries from the end.
    ASSERT_GE(listed.size(), nOwn);
    // Keeps only the last 34 names: with 36 listed, the first two go and the rest is compared in
    // order.
    listed.erase(listed.begin(), listed.end() - static_cast<std::ptrdiff_t>(nOwn));
    std::vector<std::string> expected;
    for (const Case& c : cases)
        expected.emplace_back(c.pszName);
    EXPECT_EQ(listed, expected);
    for (const Case& c : cases) {
        std::string lower = c.pszName;
        for (char& ch : lower)
            ch = K_ToLowerASCII(ch);
        // Lower case never matches the listed spelling here, so each row also goes through the
        // case-insensitive lookup.
        tesk::Panel* pPanel = tesk::InstancePanel(lower.c_str());
        ASSERT_NE(pPanel, nullptr) << lower;
        EXPECT_STREQ(pPanel->GetClassName(), c.pszClassName) << lower;
        EXPECT_EQ(pPanel->GetParentHandle(), 0u) << lower;
        delete pPanel;
    }
}

TEST_F(ControlsTest, RegisteringAClassNameTwiceIsFatal)
{
    // "pAnEl" differs from the existing "Panel" only in case, which is enough to be refused. The
    // lambda returns null as it is there only to fill the argument.
    EXPECT_FATAL(tesk::CBuildFactoryHelper("pAnEl", []() -> tesk::Panel* { return nullptr; }),
                 "CBuildFactoryHelper:  Factory for 'pAnEl' already exists!!!!\n");
    CUtlGrowArray<const char*> names;
    tesk::GetFactoryNames(names);
    int nPanels = 0;
    // Both spellings are counted, so the total would be 2 if the refused record had been linked in
    // beside the first.
    for (int i = 0; i < names.Count(); ++i)
        nPanels += std::string(names[i]) == "Panel" || std::string(names[i]) == "pAnEl";
    EXPECT_EQ(nPanels, 1) << "the refused record never joins the list";
}

// Empties one interface global while it lives.
template <class T> class ScopedMissing
{
  public:
    // The member is a reference to the global pointer itself, so the destructor writes back to the
    // global and not to a copy. The old value is saved in the initialiser list, before the body
    // clears it.
    explicit ScopedMissing(T*& pGlobal) : m_pGlobal(pGlobal), m_pSaved(pGlobal)
    {
        pGlobal = nullptr;
    }
    ~ScopedMissing() { m_pGlobal = m_pSaved; }

  private:
    T*& m_pGlobal;
    T* m_pSaved;
};

// The return value is worked out while the global is still null; the guard then restores it on the
// way out, so one row cannot affect the next.
template <class T> bool StartWithout(T*& pGlobal)
{
    ScopedMissing<T> missing(pGlobal);
    return tesk::InitTeskControls("ToolkitTests", nullptr, 0);
}

TEST_F(ControlsTest, StartUpNeedsEveryUiInterfaceButLocalisation)
{
    struct Case
    {
        const char* pszName;
        bool (*pfnStart)();
        bool bExpected;
    };
    // The lambdas capture nothing, which lets them convert to plain function pointers; the
    // interface globals need no capture.
    const Case cases[] = {
        {"all there", [] { return tesk::InitTeskControls("ToolkitTests", nullptr, 0); }, true},
        {"no core", [] { return StartWithout(g_pTeskCore); }, false},
        {"no input", [] { return StartWithout(g_pTeskInput); }, false},
        {"no panel", [] { return StartWithout(g_pTeskPanel); }, false},
        {"no surface", [] { return StartWithout(g_pTeskSurface); }, false},
        {"no scheme", [] { return StartWithout(g_pTeskScheme); }, false},
        {"no system", [] { return StartWithout(g_pTeskSystem); }, false},
        {"no localisation", [] { return StartWithout(g_pLocalize); }, true},
    };
    for (const Case& c : cases) {
        // A fresh capture per row, so the count covers that one start: a refused start logs the
        // message exactly once, an accepted one not at all.
        LogCapture log;
        EXPECT_EQ(c.pfnStart(), c.bExpected) << c.pszName;
        EXPECT_EQ(log.Count("tesk_controls is missing a required interface!\n"),
                  c.bExpected ? 0 : 1)
            << c.pszName;
    }
    EXPECT_STREQ(tesk::GetControlsModuleName(), "ToolkitTests");
}

TEST_F(ControlsTest, TheModuleNameIsCutToItsBuffer)
{
    // 300 characters go in and the first 255 come back; the start still succeeds, so a long name
    // is cut and not refused.
    const std::string longName(300, 'm');
    EXPECT_TRUE(tesk::InitTeskControls(longName.c_str(), nullptr, 0));
    EXPECT_EQ(std::string(tesk::GetControlsModuleName()), longName.substr(0, 255));
    // The module name outlives the test, so the short one is put back.
    EXPECT_TRUE(tesk::InitTeskControls("ToolkitTests", nullptr, 0));
}

TEST(FoldJoystickButton, FoldsJoysticksTwoToFourOntoTheFirst)
{
    struct Case
    {
        int nCode;
        int nFolded;
    };
    // The rows show three ranges with their own step: 146 to 114 is 32 down and 241 to 145 three
    // times 32; 250 to 242 is twice 4 and 257 to 245 three times 4; 270 to 258 is 12 and 305 to
    // 269 three times 12. Codes already in a first block (114, 258) and codes outside the ranges
    // (0, 106, 306) come back unchanged.
    const Case cases[] = {{150, 118}, {241, 145}, {250, 242}, {305, 269}, {106, 106}, {306, 306},
                          {114, 114}, {146, 114}, {257, 245}, {258, 258}, {270, 258}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(tesk::FoldJoystickButton(c.nCode), c.nFolded) << c.nCode;
}

TEST(PanelTestTitleSafe, IsRegisteredOffWithItsHelpText)
{
    // Taken by reference, so the checks read the registered variable itself.
    ConVar& var = tesk::GetPanelTestTitleSafe();
    EXPECT_STREQ(var.GetName(), "panel_test_title_safe");
    EXPECT_EQ(var.GetInt(), 0);
    EXPECT_TRUE(var.HasFlag(0x4000));
    EXPECT_STREQ(var.GetHelpText(), "Test tesk panel positioning with title safe indentation");
}

} // namespace
} // namespace toolkit_test
