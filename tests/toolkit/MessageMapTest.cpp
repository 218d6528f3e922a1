// Message maps and dispatch: the registries, rows shadowing their base's, every accepted
// parameter form, the two diagnostics, and the property converters of animation variables.
#include "toolkit/MessageMap.h"

#include "ToolkitTestSupport.h"
#include "corelib/keyvalues.h"
#include "toolkit/Panel.h"

#include <cstdio>
#include <string>

namespace toolkit_test {
namespace {

// Checks that a message reaches the right handler with the right argument, and that text settings
// land in member variables. The dispatch handlers write what they received into this one string.
// Each test that reads it clears it first, dispatches a KeyValues message and compares the text,
// so an empty string means that no handler ran. The converter tests work on a panel whose members
// are registered with a type name and a default. They check the members once after the defaults
// are applied and again after a block of new values.
std::string g_Received; // what the last handler saw

class DispatchBase : public tesk::Panel
{
    // The macro declares DeclareClassMaps, which is why the function can be defined outside the
    // class below.
    DECLARE_TESK_PANEL(DispatchBase, tesk::Panel);

  public:
    explicit DispatchBase(tesk::Panel* pParent) : tesk::Panel(pParent, "dispatch") {}
    void OnPing() { g_Received = "base ping"; }
    void OnShared(int n) { g_Received = "base shared " + std::to_string(n); }
};

// Each row ties a message name to a handler given as a template argument. The text after the name
// is the key in the message that the argument is read from, so "Shared" with value 7 calls
// OnShared(7).
void DispatchBase::DeclareClassMaps(tesk::ClassMapBuilder<DispatchBase>& maps)
{
    maps.Message<&DispatchBase::OnPing>("Ping");
    maps.Message<&DispatchBase::OnShared>("Shared", "value");
}

// Every parameter form dispatch accepts, one row each, and the two forms it refuses.
class DispatchDerived : public DispatchBase
{
    DECLARE_TESK_PANEL(DispatchDerived, DispatchBase);

  public:
    explicit DispatchDerived(tesk::Panel* pParent) : DispatchBase(pParent) {}

    // Hides the base's OnShared rather than overriding it, as neither is virtual. Which of the two
    // runs is therefore decided by the row that dispatch finds, and that is what the shadowing
    // test relies on.
    void OnShared(int n) { g_Received = "derived shared " + std::to_string(n); }
    void OnString(const char* psz) { g_Received = std::string("string ") + psz; }
    void OnInt(int n) { g_Received = "int " + std::to_string(n); }
    void OnFloat(float fl) { g_Received = "float " + std::to_string(fl); }
    // The test stores the address of the same DispatchDerived object, converted to void*, so
    // comparing with this shows that the pointer came through unchanged.
    void OnPointer(void* p) { g_Received = p == this ? "pointer self" : "pointer other"; }
    void OnBool(bool b) { g_Received = b ? "bool true" : "bool false"; }
    void OnSubKey(KeyValues* pKey)
    {
        // A message without the "data" key still calls the handler, with null, so the null check
        // is needed here. OnWhole needs none because it gets the message itself.
        g_Received = pKey ? std::string("key ") + pKey->KeyName() : "key null";
    }
    void OnWhole(KeyValues* pKey) { g_Received = std::string("whole ") + pKey->KeyName(); }
    void OnWide(const kchar* pwsz)
    {
        // Reads two characters without looking for the end, so the text sent must not be empty.
        // "AB" gives "wide 65,66".
        g_Received = "wide " + std::to_string(pwsz[0]) + "," + std::to_string(pwsz[1]);
    }
    void OnUint64(uint64_t n) { g_Received = "u64 " + std::to_string(n); }
    void OnHandle(PanelHandle h)
    {
        // Any handle but the panel's own is reported as "handle 0", so the text tells only self
        // from not self.
        g_Received = h == GetPanelHandle() ? "handle self" : "handle 0";
    }
    void OnIntInt(int a, int b)
    {
        g_Received = "ii " + std::to_string(a) + " " + std::to_string(b);
    }
    void OnPtrInt(void* p, int b)
    {
        // Only "p" or "0" is written for a pointer, since an address changes between runs and the
        // expected texts are constants. The handle forms below do the same.
        g_Received = std::string("pi ") + (p ? "p " : "0 ") + std::to_string(b);
    }
    void OnStrInt(const char* a, int b)
    {
        g_Received = std::string("si ") + a + " " + std::to_string(b);
    }
    void OnStrStr(const char* a, const char* b) { g_Received = std::string("ss ") + a + " " + b; }
    void OnIntStr(int a, const char* b) { g_Received = "is " + std::to_string(a) + " " + b; }
    void OnPtrStr(void* p, const char* b)
    {
        g_Received = std::string("ps ") + (p ? "p " : "0 ") + b;
    }
    void OnPtrWide(void* p, const kchar* b)
    {
        g_Received = std::string("pw ") + (p ? "p " : "0 ") + std::to_string(b[0]);
    }
    void OnHandleStr(PanelHandle h, const char* b)
    {
        g_Received = std::string("hs ") + (h ? "h " : "0 ") + b;
    }
    void OnHandleWide(PanelHandle h, const kchar* b)
    {
        g_Received = std::string("hw ") + (h ? "h " : "0 ") + std::to_string(b[0]);
    }
    // The text would betray a call: the test of refused forms expects g_Received to stay empty.
    void OnFloatFloat(float, float) { g_Received = "ff called"; }
    void OnBadType(int) { g_Received = "bad type called"; }
};

// Message takes no type from the caller, so the handler's signature is what says how the argument
// is to be read. A new handler form needs a row here and a case in the test that goes through the
// forms.
void DispatchDerived::DeclareClassMaps(tesk::ClassMapBuilder<DispatchDerived>& maps)
{
    using T = tesk::MessageParamType;
    // Same name and key as the base's row. "Ping" has no row in this map, so it must be found in
    // the base's.
    maps.Message<&DispatchDerived::OnShared>("Shared", "value");
    maps.Message<&DispatchDerived::OnString>("AString", "text");
    maps.Message<&DispatchDerived::OnInt>("AnInt", "value");
    maps.Message<&DispatchDerived::OnFloat>("AFloat", "value");
    maps.Message<&DispatchDerived::OnPointer>("APointer", "panel");
    maps.Message<&DispatchDerived::OnBool>("ABool", "state");
    maps.Message<&DispatchDerived::OnSubKey>("ASubKey", "data");
    // Without a key name, a KeyValues parameter receives the whole message. The row above names
    // "data" and receives that child instead.
    maps.Message<&DispatchDerived::OnWhole>("AWhole", nullptr);
    maps.Message<&DispatchDerived::OnWide>("AWide", "text");
    maps.Message<&DispatchDerived::OnUint64>("AUint64", "id");
    maps.Message<&DispatchDerived::OnHandle>("AHandle", "panel");
    maps.Message<&DispatchDerived::OnIntInt>("IntInt", "a", "b");
    maps.Message<&DispatchDerived::OnPtrInt>("PtrInt", "a", "b");
    maps.Message<&DispatchDerived::OnStrInt>("StrInt", "a", "b");
    maps.Message<&DispatchDerived::OnStrStr>("StrStr", "a", "b");
    maps.Message<&DispatchDerived::OnIntStr>("IntStr", "a", "b");
    maps.Message<&DispatchDerived::OnPtrStr>("PtrStr", "a", "b");
    maps.Message<&DispatchDerived::OnPtrWide>("PtrWide", "a", "b");
    maps.Message<&DispatchDerived::OnHandleStr>("HandleStr", "a", "b");
    maps.Message<&DispatchDerived::OnHandleWide>("HandleWide", "a", "b");
    maps.Message<&DispatchDerived::OnFloatFloat>("FloatFloat", "a", "b");
    // MessageAs sets the parameter type by hand. The handler takes an int, but the row says None,
    // so dispatch has no form to read "a" in and reports the row instead of calling it.
    maps.MessageAs<&DispatchDerived::OnBadType>("BadType", T::None, "a");
}

// A parent that records which panel asked it for the focus.
struct FocusParent : tesk::Panel
{
    using tesk::Panel::Panel;
    // Does not call the base, so the request ends at this panel and the handle stays readable
    // afterwards. Zero means that nobody has asked yet.
    void OnRequestFocus(PanelHandle hSubFocus, PanelHandle) override { m_hAsked = hSubFocus; }
    PanelHandle m_hAsked = 0;
};

using MessageMapTest = PanelTreeTest;

TEST_F(MessageMapTest, ClassNamesFindTheSameMapWithOrWithoutPrefixAndCase)
{
    EXPECT_EQ(tesk::GetClassMessageMap("tesk::Frame"), tesk::GetClassMessageMap("frame"));
    EXPECT_EQ(tesk::GetClassMessageMap("Panel"), tesk::GetClassMessageMap("PANEL"));
    EXPECT_NE(tesk::GetClassMessageMap("Panel"), tesk::GetClassMessageMap("Frame"));
    EXPECT_EQ(tesk::GetClassAnimationMap("TESK::panel"), tesk::GetClassAnimationMap("Panel"));
    EXPECT_EQ(tesk::GetClassKeyBindingMap("tesk::Label"), tesk::GetClassKeyBindingMap("label"));

    DispatchDerived panel(m_pRoot);
    tesk::ClassMessageMap* pMap = panel.GetMessageMap();
    ASSERT_NE(pMap, nullptr);
    EXPECT_STREQ(panel.GetClassName(), "DispatchDerived");
    ASSERT_NE(pMap->m_pBase, nullptr);
    EXPECT_EQ(pMap->m_pBase, tesk::GetClassMessageMap("DispatchBase"));
    EXPECT_EQ(pMap->m_pBase->m_pBase, tesk::GetClassMessageMap("Panel"));
    // Pins the number of rows in Panel's own class map. Adding or removing a message there means
    // changing this number.
    EXPECT_EQ(pMap->m_pBase->m_pBase->m_Rows.Count(), 28);
    // Panel is the root of the chain, and a null base is what ends a walk from derived to base.
    EXPECT_EQ(pMap->m_pBase->m_pBase->m_pBase, nullptr);
}

TEST_F(MessageMapTest, TheDerivedRowShadowsTheBaseAndBaseRowsStillServe)
{
    DispatchDerived derived(m_pRoot);
    DispatchBase base(m_pRoot);
    struct Case
    {
        tesk::Panel* pPanel;
        const char* pszMessage;
        const char* pszExpected;
    };
    // The value is 7 in each case. The second row shows that message names ignore case, the third
    // that the derived row does not leak into the base class, and the last that a name missing
    // from the derived map is looked up in the base's.
    const Case cases[] = {
        {&derived, "Shared", "derived shared 7"},
        {&derived, "SHARED", "derived shared 7"},
        {&base, "Shared", "base shared 7"},
        {&derived, "Ping", "base ping"},
    };
    for (const Case& c : cases) {
        g_Received.clear();
        // "Ping" carries the value as well; its handler has no parameter, so the extra key is
        // ignored.
        KeyValuesOwner pMessage(new KeyValues(c.pszMessage, "value", 7));
        c.pPanel->DispatchPanelMessage(pMessage.Get(), 0);
        EXPECT_EQ(g_Received, c.pszExpected) << c.pszMessage;
    }
}

TEST_F(MessageMapTest, EveryAcceptedParameterFormReachesTheHandler)
{
    DispatchDerived panel(m_pRoot);
    // Messages carry a panel as this HPanel number, stored as an int. Dispatch turns it back into
    // the PanelHandle that the handler compares with its own.
    const HPanel hSerial = m.m_pTesk->PanelToHandle(panel.GetPanelHandle());
    auto build = [&](const char* pszName) { return new KeyValues(pszName); };
    struct Case
    {
        const char* pszMessage;
        // A plain function pointer accepts only lambdas without captures, so the panel and its
        // serial are passed in as arguments.
        void (*pfnFill)(KeyValues*, void* pSelf, HPanel hSerial);
        const char* pszExpected;
    };
    // Several rows pin conversions: the int 12 read as a string gives "12", the string "x1" read
    // as an int gives 0, and so does a missing key. For a bool, 2 counts as true. 1ull << 40 is
    // 1099511627776, too large for 32 bits, so a cut value would show. The number 987654 belongs
    // to no panel here and must not come out as the panel's own handle.
    const Case cases[] = {
        {"AString", [](KeyValues* k, void*, HPanel) { k->WriteString("text", "hi"); }, "string hi"},
        {"AString", [](KeyValues* k, void*, HPanel) { k->WriteInt("text", 12); }, "string 12"},
        {"AnInt", [](KeyValues* k, void*, HPanel) { k->WriteInt("value", -3); }, "int -3"},
        {"AnInt", [](KeyValues* k, void*, HPanel) { k->WriteString("value", "x1"); }, "int 0"},
        {"AnInt", [](KeyValues*, void*, HPanel) {}, "int 0"},
        {"AFloat", [](KeyValues* k, void*, HPanel) { k->WriteFloat("value", 1.5f); },
         "float 1.500000"},
        {"APointer", [](KeyValues* k, void* p, HPanel) { k->WritePointer("panel", p); },
         "pointer self"},
        {"ABool", [](KeyValues* k, void*, HPanel) { k->WriteInt("state", 2); }, "bool true"},
        {"ABool", [](KeyValues* k, void*, HPanel) { k->WriteInt("state", 0); }, "bool false"},
        {"ASubKey", [](KeyValues* k, void*, HPanel) { k->NewChild("data")->WriteInt("x", 1); },
         "key data"},
        {"ASubKey", [](KeyValues*, void*, HPanel) {}, "key null"},
        {"AWhole", [](KeyValues*, void*, HPanel) {}, "whole AWhole"},
        {"AWide", [](KeyValues* k, void*, HPanel) { k->WriteString("text", "AB"); }, "wide 65,66"},
        {"AUint64", [](KeyValues* k, void*, HPanel) { k->WriteUint64("id", 1ull << 40); },
         "u64 1099511627776"},
        {"AHandle", [](KeyValues* k, void*, HPanel h) { k->WriteInt("panel", h); }, "handle self"},
        {"AHandle", [](KeyValues* k, void*, HPanel) { k->WriteInt("panel", 987654); }, "handle 0"},
        {"IntInt",
         [](KeyValues* k, void*, HPanel) {
             k->WriteInt("a", 1);
             k->WriteInt("b", 2);
         },
         "ii 1 2"},
        {"PtrInt",
         [](KeyValues* k, void* p, HPanel) {
             k->WritePointer("a", p);
             k->WriteInt("b", 2);
         },
         "pi p 2"},
        {"StrInt",
         [](KeyValues* k, void*, HPanel) {
             k->WriteString("a", "x");
             k->WriteInt("b", 2);
         },
         "si x 2"},
        {"StrStr",
         [](KeyValues* k, void*, HPanel) {
             k->WriteString("a", "x");
             k->WriteString("b", "y");
         },
         "ss x y"},
        {"IntStr",
         [](KeyValues* k, void*, HPanel) {
             k->WriteInt("a", 5);
             k->WriteString("b", "y");
         },
         "is 5 y"},
        {"PtrStr",
         [](KeyValues* k, void* p, HPanel) {
             k->WritePointer("a", p);
             k->WriteString("b", "y");
         },
         "ps p y"},
        {"PtrWide",
         [](KeyValues* k, void* p, HPanel) {
             k->WritePointer("a", p);
             // Written as a narrow string and received as a wide one; 'Z' has the code 90, hence
             // "pw p 90".
             k->WriteString("b", "Z");
         },
         "pw p 90"},
        {"HandleStr",
         [](KeyValues* k, void*, HPanel h) {
             k->WriteInt("a", h);
             k->WriteString("b", "y");
         },
         "hs h y"},
        {"HandleWide",
         [](KeyValues* k, void*, HPanel h) {
             k->WriteInt("a", h);
             k->WriteString("b", "Z");
         },
         "hw h 90"},
    };
    for (const Case& c : cases) {
        // Needed because neighbouring cases can expect the same text. Two "AnInt" rows in a row
        // expect "int 0", and without clearing, the second would pass even if its handler never
        // ran.
        g_Received.clear();
        KeyValuesOwner pMessage(build(c.pszMessage));
        c.pfnFill(pMessage.Get(), &panel, hSerial);
        panel.DispatchPanelMessage(pMessage.Get(), 0);
        EXPECT_EQ(g_Received, c.pszExpected) << c.pszMessage;
    }
}

TEST_F(MessageMapTest, UnsupportedFormsAndUnhandledMessagesAreReportedAndDropped)
{
    DispatchDerived panel(m_pRoot);
    struct Case
    {
        const char* pszMessage;
        const char* pszLine;
    };
    const Case cases[] = {
        {"FloatFloat", "Message 'FloatFloat', sent to 'dispatch', has invalid parameter types\n"},
        {"BadType", "Message 'BadType', sent to 'dispatch', has an invalid parameter type\n"},
        {"NobodyListens", "Message 'NobodyListens' not handled by panel 'dispatch'\n"},
    };
    for (const Case& c : cases) {
        // Made anew for each message, so the count of 1 below covers this dispatch alone.
        LogCapture log;
        g_Received.clear();
        // Both keys are present with int values, so a refusal comes from the types in the row and
        // not from missing data.
        KeyValuesOwner pMessage(new KeyValues(c.pszMessage, "a", 1, "b", 2));
        panel.DispatchPanelMessage(pMessage.Get(), 0);
        EXPECT_EQ(g_Received, "") << c.pszMessage << ": the handler must not run";
        EXPECT_EQ(log.Count(c.pszLine), 1) << c.pszMessage;
    }
}

TEST_F(MessageMapTest, TheStaticTableAnswersRequestFocus)
{
    // A panel asks its parent for the focus through "OnRequestFocus"; the recording parent sees
    // the handle of the panel that asked.
    auto* pParent = new FocusParent(m_pRoot, "parent");
    auto* pChild = new tesk::Panel(pParent, "child");
    // None of the maps declared here has a "RequestFocus" row, so the answer has to come from the
    // table that Panel supplies itself.
    KeyValuesOwner pMessage(new KeyValues("RequestFocus", "direction", 0));
    pChild->DispatchPanelMessage(pMessage.Get(), 0);
    EXPECT_EQ(pParent->m_hAsked, pChild->GetPanelHandle());
}

// A static table of its own, chained to Panel's: a handle parameter arrives as the Panel.
class StaticTablePanel : public tesk::Panel
{
  public:
    explicit StaticTablePanel(tesk::Panel* pParent) : tesk::Panel(pParent, "static") {}
    tesk::ClassMessageMap* GetStaticMessageMap() override
    {
        // The lambda runs once, on the first call, and all panels of this class then share the
        // table. It captures this only to reach the base's member function while the table is
        // built.
        static tesk::ClassMessageMap* s_pMap = [this] {
            // Static as well, so that the address returned from the lambda stays valid after it
            // ends.
            static tesk::ClassMessageMap s_Map;
            tesk::ClassMapBuilder<StaticTablePanel> maps(&s_Map);
            maps.MessageAs<&StaticTablePanel::OnAdopt>("Adopt", tesk::MessageParamType::Handle,
                                                       "panel");
            // The qualified name calls Panel's version directly. An unqualified call would be
            // virtual and come back into this function while s_pMap is still being initialised.
            // Without this link "RequestFocus" would not be found through this table.
            s_Map.m_pBase = tesk::Panel::GetStaticMessageMap();
            return &s_Map;
        }();
        return s_pMap;
    }
    void OnAdopt(tesk::Panel* pPanel)
    {
        m_pAdopted = pPanel;
        // Counts calls because a null m_pAdopted alone could not tell a call with null from no
        // call.
        ++m_nCalls;
    }
    tesk::Panel* m_pAdopted = nullptr;
    int m_nCalls = 0;
};

TEST_F(MessageMapTest, StaticTablesPassHandlesAsPanelsAndChainToTheBase)
{
    StaticTablePanel panel(m_pRoot);
    auto* pOther = new tesk::Panel(m_pRoot, "other");
    struct Case
    {
        HPanel hSerial;
        tesk::Panel* pExpected;
    };
    // The first serial belongs to a live panel and must arrive as that panel. The second matches
    // none, and the handler must still run, with null.
    const Case cases[] = {{m.m_pTesk->PanelToHandle(pOther->GetPanelHandle()), pOther},
                          {123456, nullptr}};
    for (const Case& c : cases) {
        // Preset to a value that neither case expects, so a result left over from before cannot
        // pass.
        panel.m_pAdopted = &panel;
        const int nCalls = panel.m_nCalls;
        KeyValuesOwner pMessage(new KeyValues("Adopt", "panel", c.hSerial));
        panel.DispatchPanelMessage(pMessage.Get(), 0);
        EXPECT_EQ(panel.m_nCalls, nCalls + 1);
        EXPECT_EQ(panel.m_pAdopted, c.pExpected);
    }
    // Panel's own static row is still found through the chain.
    auto* pParent = new FocusParent(m_pRoot, "parent");
    StaticTablePanel child(pParent);
    KeyValuesOwner pMessage(new KeyValues("RequestFocus", "direction", 0));
    child.DispatchPanelMessage(pMessage.Get(), 0);
    EXPECT_EQ(pParent->m_hAsked, child.GetPanelHandle());
}

// ---- Converters ----

class ConverterPanel : public tesk::Panel
{
    DECLARE_TESK_PANEL(ConverterPanel, tesk::Panel);

  public:
    explicit ConverterPanel(tesk::Panel* pParent) : tesk::Panel(pParent, "converters") {}

    float m_flValue = 0;
    int m_nValue = 0;
    bool m_bValue = false;
    Color m_Color;
    // Room for seven characters and the terminator. "default" fits exactly; the longer text
    // applied later is cut to "a text ", with its trailing space.
    char m_szText[8] = "";
    HFont m_hFont = 0;
    textureid m_nTexture = 0;
    float m_flProportional = 0;
    int m_nProportional = 0;
    int m_nXPos = 0;
    int m_nYPos = 0;
    int m_nInert = 0;
};

// Each line gives the member, the name used in settings, the type name that selects the converter,
// and the default as text. The defaults differ from the members' initial values, so a default that
// was not applied shows up.
void ConverterPanel::DeclareClassMaps(tesk::ClassMapBuilder<ConverterPanel>& maps)
{
    TESK_ANIMATION_VARIABLE(maps, m_flValue, "f", "float", "2.5");
    TESK_ANIMATION_VARIABLE(maps, m_nValue, "i", "int", "7");
    TESK_ANIMATION_VARIABLE(maps, m_bValue, "b", "bool", "TRUE");
    TESK_ANIMATION_VARIABLE(maps, m_Color, "c", "Color", "Panel.BgColor");
    TESK_ANIMATION_VARIABLE(maps, m_szText, "s", "string", "default");
    TESK_ANIMATION_VARIABLE(maps, m_hFont, "font", "HFont", "Default");
    TESK_ANIMATION_VARIABLE(maps, m_nTexture, "tex", "textureid", "tesk/hud/800corner1");
    TESK_ANIMATION_VARIABLE(maps, m_flProportional, "pf", "proportional_float", "10");
    TESK_ANIMATION_VARIABLE(maps, m_nProportional, "pi", "proportional_int", "10");
    TESK_ANIMATION_VARIABLE(maps, m_nXPos, "px", "proportional_xpos", "r10");
    TESK_ANIMATION_VARIABLE(maps, m_nYPos, "py", "proportional_ypos", "c2");
    // No converter exists for this type name, so neither the default 5 nor the later 9 is stored
    // and the member stays 0.
    TESK_ANIMATION_VARIABLE(maps, m_nInert, "inert", "no_such_type", "5");
    // An int member registered as bool is left alone rather than half written.
    TESK_ANIMATION_VARIABLE(maps, m_nValue, "wrongsize", "bool", "1");
}

TEST_F(MessageMapTest, ConvertersReadDefaultsAndLayoutValuesIntoTheirVariables)
{
    ConverterPanel panel(m_pRoot);
    // Must come before the defaults are applied, because positions are worked out from the size at
    // that moment. With 200 by 100, "r10" gives 200 - 10 = 190 and "c2" gives 50 + 2 = 52.
    panel.SetSize(200, 100);
    panel.ApplyPendingScheme(); // defaults of the class chain
    ITeskScheme* pScheme = m.m_pSchemes->GetSchemeData(m.m_hScheme);
    // The expected value is asked from the scheme manager, so the test does not depend on a fixed
    // scale factor.
    const int nScaled10 = m.m_pSchemes->ScaleProportional(m.m_hScheme, 10);
    EXPECT_EQ(panel.m_flValue, 2.5f);
    EXPECT_EQ(panel.m_nValue, 7) << "a mis-sized variable keeps its value";
    EXPECT_TRUE(panel.m_bValue);
    EXPECT_EQ(panel.m_Color, pScheme->GetColor("Panel.BgColor", Color(1, 2, 3, 4)));
    EXPECT_STREQ(panel.m_szText, "default");
    EXPECT_EQ(panel.m_hFont, pScheme->GetFont("Default", false));
    EXPECT_EQ(panel.m_nTexture, m.m_pSurface->FindTexture("tesk/hud/800corner1"));
    EXPECT_EQ(panel.m_flProportional, static_cast<float>(nScaled10));
    EXPECT_EQ(panel.m_nProportional, nScaled10);
    EXPECT_EQ(panel.m_nXPos, 190);
    EXPECT_EQ(panel.m_nYPos, 52);
    EXPECT_EQ(panel.m_nInert, 0);
    EXPECT_EQ(panel.GetAlpha(), 255.0f) << "the base's variables too";

    KeyValuesOwner pBlock(new KeyValues("block"));
    pBlock->WriteString("f", "abc");
    // Reading stops at the first character that is not a digit, so this gives 12, while "abc"
    // above has no digits and gives 0.
    pBlock->WriteString("i", "12xyz");
    pBlock->WriteString("b", "0");
    pBlock->WriteString("c", "10 20 30 40");
    pBlock->WriteString("s", "a text longer than the buffer");
    // An empty name stands for no texture and must replace the default one with INVALID_TEXTURE.
    pBlock->WriteString("tex", "");
    // Half of the width 200, less 5, gives 95. The "30" below has no letter and is taken as it
    // stands.
    pBlock->WriteString("px", "c-5");
    pBlock->WriteString("py", "30");
    pBlock->WriteString("inert", "9");
    // Matches no variable and must be passed over without disturbing the others. "alpha" below is
    // not declared by ConverterPanel either, but is found in the base's map.
    pBlock->WriteString("unknown", "1");
    pBlock->WriteString("alpha", "100");
    tesk::ApplyAnimationVariables(&panel, panel.GetAnimationMap(), pBlock.Get());
    EXPECT_EQ(panel.m_flValue, 0.0f) << "not a number reads as 0";
    EXPECT_EQ(panel.m_nValue, 12);
    EXPECT_FALSE(panel.m_bValue);
    EXPECT_EQ(panel.m_Color, Color(10, 20, 30, 40));
    EXPECT_STREQ(panel.m_szText, "a text ") << "cut to the buffer, terminated";
    EXPECT_EQ(panel.m_nTexture, INVALID_TEXTURE);
    EXPECT_EQ(panel.m_nXPos, 95);
    EXPECT_EQ(panel.m_nYPos, 30);
    EXPECT_EQ(panel.m_nInert, 0);
    EXPECT_EQ(panel.GetAlpha(), 100.0f);

    // Queries write the value under the variable's name.
    KeyValuesOwner pQuery(new KeyValues("i"));
    // The name of the KeyValues selects the variable, and the value is written into it under the
    // same key. The 12 is what the block left there.
    EXPECT_TRUE(panel.QueryInfo(pQuery.Get()));
    EXPECT_EQ(pQuery->ReadInt("i"), 12);
}

TEST_F(MessageMapTest, BoolDefaultsAndPositionRules)
{
    struct BoolCase
    {
        const char* pszDefault;
        bool bExpected;
    };
    // "true" counts in any case; other text is read as a number, and anything but 0 is true. So
    // "2" is true, while "no" reads as 0 and is false.
    const BoolCase bools[] = {
        {"TRUE", true}, {"true", true}, {"0", false}, {"2", true}, {"no", false}};
    for (const BoolCase& c : bools) {
        ConverterPanel panel(m_pRoot);
        // A copy, so the default changed below stays local and the entry shared by the whole class
        // keeps "TRUE". The lookup result is dereferenced unchecked, so "b" must stay registered.
        tesk::AnimationVariableEntry entry =
            *tesk::FindAnimationVariable("b", panel.GetAnimationMap());
        entry.m_pszDefaultValue = c.pszDefault;
        tesk::FindPropertyConverter("bool")->InitFromDefault(&panel, entry);
        EXPECT_EQ(panel.m_bValue, c.bExpected) << c.pszDefault;
    }
    struct PosCase
    {
        const char* pszText;
        int nExpected;
    };
    // Worked out for a size of 200: "r" counts back from the end, "c" counts from the middle at
    // 100, and either letter may be a capital. "x" is no number and gives 0, not the default 3.
    const PosCase positions[] = {{"r10", 190}, {"R10", 190}, {"c-5", 95},
                                 {"C0", 100},  {"30", 30},   {"x", 0}};
    for (const PosCase& c : positions)
        EXPECT_EQ(tesk::ComputeProportionalPos(c.pszText, 200, 3, false, m.m_hScheme), c.nExpected)
            << c.pszText;
    // The default, 3, is returned only when there is no text at all.
    EXPECT_EQ(tesk::ComputeProportionalPos(nullptr, 200, 3, false, m.m_hScheme), 3);
}

TEST_F(MessageMapTest, ASecondConverterForATypeIsRefused)
{
    LogCapture log;
    tesk::IPanelAnimationPropertyConverter* pFirst = tesk::FindPropertyConverter("float");
    // Without this check, a missing converter would make the comparison below pass as null equal
    // to null.
    ASSERT_NE(pFirst, nullptr);
    // Offers the int converter under a name that differs only in case, so a replacement would be
    // seen as a changed pointer. The first registration must win, with one line in the log.
    tesk::RegisterPropertyConverter("FLOAT", tesk::FindPropertyConverter("int"));
    EXPECT_EQ(tesk::FindPropertyConverter("float"), pFirst);
    EXPECT_EQ(log.Count("Already have converter for type FLOAT, ignoring...\n"), 1);
    EXPECT_EQ(tesk::FindPropertyConverter("char"), tesk::FindPropertyConverter("string"));
    EXPECT_EQ(tesk::FindPropertyConverter("HFont"), tesk::FindPropertyConverter("tesk::HFont"));
    EXPECT_EQ(tesk::FindPropertyConverter("no_such_type"), nullptr);
}

TEST_F(MessageMapTest, InitialisingClearsThePendingFlagEvenWithoutVariables)
{
    tesk::Panel panel(m_pRoot, "plain");
    // The flag has to be set beforehand, or finding it clear at the end would prove nothing.
    ASSERT_NE(panel.GetFlags() & tesk::Panel::PANEL_NEEDS_DEFAULT_SETTINGS_APPLIED, 0);
    // No variables are declared under this class name, so there is nothing to initialise. The flag
    // must be cleared all the same, or the panel would go on counting as waiting for its defaults.
    tesk::InitAnimationVariables(&panel, tesk::GetClassAnimationMap("NoVariablesHere"));
    EXPECT_EQ(panel.GetFlags() & tesk::Panel::PANEL_NEEDS_DEFAULT_SETTINGS_APPLIED, 0);
}

} // namespace
} // namespace toolkit_test
