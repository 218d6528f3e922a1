// Layout files applied through the control factory: each input is a layout (.res) file's text,
// parsed in memory (its "#include" and "#base" files looked for in the fuzz folder, where there
// are none) and handed to LoadControlSettings on a new EditablePanel, which creates a control of
// every class the file names and hands each its block; a frame then lays out and paints the
// tree, and the panel goes with everything it made. The UI core runs headless, started once.
// Each control costs its creation, scheme and paint, so inputs stay small: at most 2 KB (a few
// controls; each seed holds one, placed within the panel) on an 80 x 60 panel, whose paint is a
// sixty-fourth of a 640 x 480 one.
#include "ToolkitTestSupport.h"
#include "testsupport/FuzzSupport.h"
#include "toolkit/EditablePanel.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
constexpr size_t kMaxInputBytes = 2048; // as -max_len below
constexpr int kPanelWide = 80;
constexpr int kPanelTall = 60;

struct Harness
{
    const toolkit_test::Modules* m_pModules = nullptr;
    tesk::Panel* m_pRoot = nullptr;
};

const Harness& Start()
{
    static Harness s_Harness;
    const toolkit_test::Modules& m = toolkit_test::GetModules();
    if (!m.m_pTesk)
        return s_Harness;
    m.m_pFileSystem->AddSearchPath(FuzzFolder().c_str(), "FUZZ");
    m.m_pTest->SetClock(10000000);
    s_Harness.m_pModules = &m;
    s_Harness.m_pRoot = new tesk::Panel(nullptr, "root");
    s_Harness.m_pRoot->SetBounds(0, 0, kPanelWide, kPanelTall);
    m.m_pSurface->SetEmbeddedPanel(s_Harness.m_pRoot->GetPanelHandle());
    return s_Harness;
}
} // namespace

// A run reaches thousands of coverage features; weighing each by its rarity (libFuzzer's
// default schedule) then costs more than the run itself. Longer inputs are not made.
extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    AddDefaultFuzzFlags(pArgc, pArgv, {"-entropic=0", "-max_len=2048"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    SilenceFuzzLog();
    static const Harness& s_Harness = Start();
    FuzzCheck(s_Harness.m_pModules != nullptr);
    if (nSize > kMaxInputBytes)
        return 0;
    const toolkit_test::Modules& m = *s_Harness.m_pModules;
    // The text ends at its first NUL, as a file's does; a block of the input's own size keeps a
    // read past the end in sight of the address sanitizer.
    std::vector<char> text(nSize + 1, '\0');
    memcpy(text.data(), pData, nSize);
    const KeyValuesOwner pLayout(new KeyValues("layout.res"));
    pLayout->LoadFromBuffer("layout.res", text.data(), m.m_pFileSystem, "FUZZ");
    auto* pPanel = new tesk::EditablePanel(s_Harness.m_pRoot, "FuzzLayout");
    pPanel->SetBounds(0, 0, kPanelWide, kPanelTall);
    pPanel->LoadControlSettings("layout.res", "FUZZ", pLayout.Get());
    m.m_pTest->AdvanceClock(20);
    m.m_pTesk->RunFrame();
    delete pPanel;
    // Popups a layout opened (a message box, a menu) go with it.
    toolkit_test::DeleteOpenPopups(m);
    m.m_pTesk->RunFrame();
    return 0;
}
