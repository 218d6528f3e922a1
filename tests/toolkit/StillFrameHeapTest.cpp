// A frame in which nothing changes makes no heap call: a window of real controls (a list of
// 1,000 rows with its scroll bar, a button, a label) with the key focus on the button or the list
// and the cursor resting over the list, headless through the real UI core. Heap calls are counted
// by this executable's own malloc family, which forwards to glibc's; the UI core module and SDL
// reach it through the dynamic linker, so a call anywhere in the frame is seen. Not built with
// the sanitizers, whose run time owns malloc.
#include "PointerTest.h"
#include "ToolkitTestSupport.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskinput.h"
#include "tesk/itesktest.h"
#include "testsupport/LibcHeap.h"
#include "toolkit/Button.h"
#include "toolkit/Frame.h"
#include "toolkit/Label.h"
#include "toolkit/ListPanel.h"

#include <atomic>
#include <cstddef>
#include <string>

namespace {

std::atomic<bool> s_bCounting{false};
std::atomic<long> s_nHeapCalls{0};

void Count()
{
    if (s_bCounting.load(std::memory_order_relaxed))
        s_nHeapCalls.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

#define HEAP_EXPORT extern "C" __attribute__((visibility("default")))

HEAP_EXPORT void* malloc(size_t nSize)
{
    Count();
    return __libc_malloc(nSize);
}

HEAP_EXPORT void* calloc(size_t nCount, size_t nSize)
{
    Count();
    return __libc_calloc(nCount, nSize);
}

HEAP_EXPORT void* realloc(void* pBlock, size_t nSize)
{
    Count();
    return __libc_realloc(pBlock, nSize);
}

HEAP_EXPORT void free(void* pBlock)
{
    if (pBlock)
        Count();
    __libc_free(pBlock);
}

HEAP_EXPORT void* memalign(size_t nAlign, size_t nSize)
{
    Count();
    return __libc_memalign(nAlign, nSize);
}

HEAP_EXPORT void* aligned_alloc(size_t nAlign, size_t nSize)
{
    Count();
    return __libc_memalign(nAlign, nSize);
}

HEAP_EXPORT int posix_memalign(void** ppBlock, size_t nAlign, size_t nSize)
{
    Count();
    void* pBlock = __libc_memalign(nAlign, nSize);
    if (!pBlock)
        return 12; // ENOMEM
    *ppBlock = pBlock;
    return 0;
}

namespace toolkit_test {
namespace {

class StillFrameHeapTest : public WindowTreeTest
{
  protected:
    void SetUp() override
    {
        WindowTreeTest::SetUp();
        if (HasFatalFailure())
            return;
        m_pFrame = new tesk::Frame(m_pRoot, "window");
        m_pFrame->SetBounds(30, 20, 560, 440);
        m_pFrame->SetTitle("Still", false);
        m_pButton = new tesk::Button(m_pFrame, "refresh", "Refresh");
        m_pButton->SetBounds(20, 40, 100, 24);
        auto* pLabel = new tesk::Label(m_pFrame, "label", "Entries:");
        pLabel->SetBounds(140, 40, 100, 24);
        m_pList = new tesk::ListPanel(m_pFrame, "list");
        m_pList->SetBounds(20, 80, 520, 340);
        m_pList->AddColumn(0, "name", "Name", 300);
        m_pList->AddColumn(1, "size", "Size", 100);
        for (int i = 0; i < 1000; ++i) {
            KeyValuesOwner pRow(new KeyValues("row"));
            pRow->WriteString("name", ("map_" + std::to_string(10000 + i) + ".bsp").c_str());
            pRow->WriteInt("size", 100 * i);
            m_pList->AddItem(pRow.Get(), 0, false, false);
        }
        m_pFrame->Activate();
        int x = 0, y = 0;
        CentreOf(m_pList, x, y);
        m.m_pTest->InjectCursorMove(x, y);
        Step(60); // the frame's fade-in and every layout are over
    }

    tesk::Frame* m_pFrame = nullptr;
    tesk::Button* m_pButton = nullptr;
    tesk::ListPanel* m_pList = nullptr;
};

TEST_F(StillFrameHeapTest, AStillFramePaintsNothingAndMakesNoHeapCall)
{
    // The focus's tick climbs to the window unless a control takes it.
    tesk::Panel* const focused[] = {m_pButton, m_pList};
    for (tesk::Panel* pFocus : focused) {
        SCOPED_TRACE(pFocus->GetName());
        pFocus->RequestFocus();
        Step(10);
        ASSERT_EQ(m.m_pInput->GetFocus(), pFocus->GetPanelHandle());
        const int nPresents = m.m_pSurfaceTest->GetPresentCount();
        s_nHeapCalls = 0;
        s_bCounting = true;
        Step(30);
        s_bCounting = false;
        EXPECT_EQ(s_nHeapCalls.load(), 0);
        EXPECT_EQ(m.m_pSurfaceTest->GetPresentCount(), nPresents);
    }
}

} // namespace
} // namespace toolkit_test
