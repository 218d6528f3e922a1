// Text reaching a TextEntry as a person sends it: typed text, pasted text, the input method's
// composition and the editing keys, each taken in by a frame of the UI core (headless, started
// once). The first two bytes set the entry up (multi-line, hidden, limits, ...); the rest are
// steps. After every frame the cursor lies within the text, the text holds no NUL and no more
// characters than the limit allows.
#include "ToolkitTestSupport.h"
#include "corelib/interface.h"
#include "tesk/itesksystem.h"
#include "testsupport/FuzzSupport.h"
#include "toolkit/TextEntry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {
constexpr KeyCode k_rgnKeys[] = {
    KEY_LEFT,     KEY_RIGHT,     KEY_UP,     KEY_DOWN,  KEY_HOME, KEY_END,    KEY_PAGEUP,
    KEY_PAGEDOWN, KEY_BACKSPACE, KEY_DELETE, KEY_ENTER, KEY_TAB,  KEY_INSERT, KEY_ESCAPE,
    KEY_SPACE,    KEY_A,         KEY_C,      KEY_V,     KEY_X,    KEY_Z,      KEY_Y,
};
constexpr int k_nMaxSteps = 24;

// Reads the input front to back; past the end every read gives 0.
class InputReader
{
  public:
    InputReader(const uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}
    bool AtEnd() const { return m_nPos >= m_nSize; }
    uint8_t Byte() { return AtEnd() ? 0 : m_pData[m_nPos++]; }
    std::string Text(size_t nLength)
    {
        const size_t n = std::min(nLength, m_nSize - std::min(m_nPos, m_nSize));
        std::string text(reinterpret_cast<const char*>(m_pData + m_nPos), n);
        m_nPos += n;
        return text;
    }

  private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

const toolkit_test::Modules& Start(tesk::Panel*& pRoot)
{
    const toolkit_test::Modules& m = toolkit_test::GetModules();
    if (!m.m_pTesk)
        return m;
    m.m_pTest->UseInProcessClipboard(true);
    m.m_pTest->SetClock(10000000);
    pRoot = new tesk::Panel(nullptr, "root");
    pRoot->SetBounds(0, 0, 640, 480);
    m.m_pSurface->SetEmbeddedPanel(pRoot->GetPanelHandle());
    return m;
}

void Frame(const toolkit_test::Modules& m)
{
    m.m_pTest->AdvanceClock(16);
    m.m_pTesk->RunFrame();
}

void Press(const toolkit_test::Modules& m, KeyCode nCode, int nModifiers)
{
    const KeyCode rgnModifiers[] = {KEY_LSHIFT, KEY_LCONTROL};
    for (int i = 0; i < 2; ++i) {
        if (nModifiers & (1 << i))
            m.m_pTest->InjectKey(rgnModifiers[i], true);
    }
    m.m_pTest->InjectKey(nCode, true);
    m.m_pTest->InjectKey(nCode, false);
    for (int i = 0; i < 2; ++i) {
        if (nModifiers & (1 << i))
            m.m_pTest->InjectKey(rgnModifiers[i], false);
    }
}

void Configure(tesk::TextEntry* pEntry, uint8_t nFlags, uint8_t nLimit)
{
    pEntry->SetMultiline(nFlags & 1);
    pEntry->SetTextHidden(nFlags & 2);
    pEntry->SetEnterInsertsNewLine(nFlags & 4);
    pEntry->SetHorizontalScrolling(nFlags & 8);
    pEntry->SetVerticalScrollBarVisible(nFlags & 16);
    pEntry->SetTabInsertsSpaces(nFlags & 32);
    pEntry->SetAppendOnly(nFlags & 64);
    pEntry->SetEditable(!(nFlags & 128));
    pEntry->SetMaximumCharCount(nLimit == 0 ? -1 : nLimit);
}

void Step(const toolkit_test::Modules& m, InputReader& in)
{
    const uint8_t nOp = in.Byte();
    switch (nOp % 4) {
        case 0:
            m.m_pTest->InjectText(in.Text(in.Byte() % 32).c_str());
            break;
        case 1: {
            const std::string text = in.Text(in.Byte());
            g_pTeskSystem->SetClipboardText(text.data(), int(text.size()));
            Press(m, KEY_V, 2);
            break;
        }
        case 2:
            // Shift from the step's top bit, Ctrl from the next byte's lowest.
            Press(m, k_rgnKeys[(nOp / 4) % std::size(k_rgnKeys)],
                  (nOp >> 7) | (in.Byte() & 1) << 1);
            break;
        default:
            m.m_pTest->InjectComposition(in.Text(in.Byte() % 32).c_str());
            if (nOp & 4)
                m.m_pTest->InjectComposition("");
            break;
    }
}

void CheckText(tesk::TextEntry* pEntry)
{
    const int nLength = pEntry->GetTextLength();
    FuzzCheck(nLength >= 0);
    const int nLimit = pEntry->GetMaximumCharCount();
    FuzzCheck(nLimit < 0 || nLength <= nLimit);
    FuzzCheck(pEntry->GetCursorPos() >= 0 && pEntry->GetCursorPos() <= nLength);
    std::vector<kchar> text(size_t(nLength) + 2, kchar(1));
    pEntry->GetTextWide(text.data(), int(text.size() * sizeof(kchar)));
    for (int i = 0; i < nLength; ++i)
        FuzzCheck(text[size_t(i)] != 0);
    FuzzCheck(text[size_t(nLength)] == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    SilenceFuzzLog();
    static tesk::Panel* s_pRoot = nullptr;
    static const toolkit_test::Modules& m = Start(s_pRoot);
    FuzzCheck(m.m_pTesk != nullptr);
    if (nSize > 4096)
        return 0;
    InputReader in(pData, nSize);
    auto* pEntry = new tesk::TextEntry(s_pRoot, "entry");
    pEntry->SetBounds(10, 10, 300, 60);
    const uint8_t nFlags = in.Byte();
    Configure(pEntry, nFlags, in.Byte());
    pEntry->RequestFocus();
    Frame(m);
    for (int i = 0; i < k_nMaxSteps && !in.AtEnd(); ++i) {
        Step(m, in);
        Frame(m);
        CheckText(pEntry);
    }
    delete pEntry;
    Frame(m);
    return 0;
}
