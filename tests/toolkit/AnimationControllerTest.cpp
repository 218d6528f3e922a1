#include "toolkit/AnimationController.h"

#include "ToolkitTestSupport.h"
#include "toolkit/Panel.h"

#include <cmath>

namespace {

using toolkit_test::PanelTreeTest;

// A panel with a colour variable "BgColor", as the window frame has.
class TintedPanel : public tesk::Panel
{
    DECLARE_TESK_PANEL(TintedPanel, tesk::Panel);

  public:
    explicit TintedPanel(tesk::Panel* pParent) : Panel(pParent, "Tinted")
    {
        RegisterClassMapsOnce();
    }
    Color m_clrTint;
};

void TintedPanel::DeclareClassMaps(tesk::ClassMapBuilder<TintedPanel>& maps)
{
    TESK_ANIMATION_VARIABLE(maps, m_clrTint, "BgColor", "Color", "");
}

class AnimationControllerTest : public PanelTreeTest
{
  protected:
    void SetUp() override
    {
        PanelTreeTest::SetUp();
        if (HasFatalFailure())
            return;
        m_pController = tesk::GetAnimationControllerInstance();
        ASSERT_NE(m_pController, nullptr);
        // The controller counts seconds, in floats, from the clock it saw when it was made (in
        // whichever test of the process came first). The clock is pinned at that moment, so the
        // times the tests compare stay small and exact however long the process has run.
        m.m_pTest->SetClock(k_nClock);
        m.m_pTesk->RunFrame();
        const long nSinceMade = std::lround(double(m_pController->GetCurrentTime()) * 1000.0);
        m.m_pTest->SetClock(int(k_nClock - nSinceMade));
        m.m_pTesk->RunFrame();
        ASSERT_EQ(m_pController->GetCurrentTime(), 0.0f);
    }
    static constexpr int k_nClock = 10000000;
    // Moves the clock on and runs one frame of the UI core.
    void Advance(int nMillis)
    {
        m.m_pTest->AdvanceClock(nMillis);
        m.m_pTesk->RunFrame();
    }
    int CommandsOf(tesk::Panel* pPanel) const
    {
        int nCount = 0;
        for (int i = 0; i < m_pController->GetCommandCount(); ++i)
            nCount += m_pController->GetCommand(i).m_hPanel.Get() == pPanel;
        return nCount;
    }

    tesk::AnimationController* m_pController = nullptr;
};

TEST_F(AnimationControllerTest, FadeOutAndInFollowTheClock)
{
    tesk::Panel* pPanel = new tesk::Panel(m_pRoot, "Faded");
    pPanel->SetBounds(10, 10, 20, 20);
    Advance(0);
    pPanel->SetBgColor(Color(255, 255, 255, 255));
    Advance(0);
    ASSERT_FLOAT_EQ(pPanel->GetAlpha(), 255.0f);
    ASSERT_EQ(PixelAt(20, 20)[0], 255);
    const int nUnder = PixelAt(40, 40)[0]; // what shows through the faded panel
    ASSERT_LT(nUnder, 200);

    struct Step
    {
        int nAdvance; // ms before the frame
        float flAlpha;
        int nCommands;
    };
    // Out: 255 to 0 over one second, at once.
    m_pController->QueueFloatAnimation(pPanel, "alpha", 0.0f, 0.0f, 1.0f);
    const Step fadeOut[] = {{250, 191.25f, 1}, {250, 127.5f, 1}, {250, 63.75f, 1}, {250, 0, 0}};
    for (const Step& step : fadeOut) {
        Advance(step.nAdvance);
        EXPECT_NEAR(pPanel->GetAlpha(), step.flAlpha, 0.01f) << step.nAdvance;
        EXPECT_EQ(CommandsOf(pPanel), step.nCommands);
        // The frame shows it: white over what lies beneath, by the alpha.
        EXPECT_NEAR(PixelAt(20, 20)[0], nUnder + (255 - nUnder) * step.flAlpha / 255.0f, 2.0f)
            << step.flAlpha;
    }
    // In: after 0.2 s, from the value it then has to 255 over half a second.
    m_pController->QueueFloatAnimation(pPanel, "alpha", 255.0f, 0.2f, 0.5f);
    pPanel->SetAlpha(40.0f);
    const Step fadeIn[] = {{100, 40.0f, 1}, {100, 40.0f, 1}, {250, 147.5f, 1}, {300, 255, 0}};
    for (const Step& step : fadeIn) {
        Advance(step.nAdvance);
        EXPECT_NEAR(pPanel->GetAlpha(), step.flAlpha, 0.01f) << step.nAdvance;
        EXPECT_EQ(CommandsOf(pPanel), step.nCommands);
    }
    delete pPanel;
}

TEST_F(AnimationControllerTest, ColourVariablesMoveEveryChannel)
{
    TintedPanel* pPanel = new TintedPanel(m_pRoot);
    Advance(0); // the first frame sets the variables to their defaults
    pPanel->m_clrTint = Color(10, 20, 30, 255);
    m_pController->QueueColorAnimation(pPanel, "BgColor", Color(110, 220, 30, 55), 0.0f, 0.4f);
    Advance(100);
    EXPECT_EQ(pPanel->m_clrTint, Color(35, 70, 30, 205));
    Advance(300);
    EXPECT_EQ(pPanel->m_clrTint, Color(110, 220, 30, 55));
    EXPECT_EQ(CommandsOf(pPanel), 0);
    delete pPanel;
}

TEST_F(AnimationControllerTest, QueueingReplacesTheSameVariableOnly)
{
    tesk::Panel* pPanel = new tesk::Panel(m_pRoot, "Queued");
    tesk::Panel* pOther = new tesk::Panel(m_pRoot, "Other");
    const int nBefore = m_pController->GetCommandCount();
    m_pController->QueueFloatAnimation(pPanel, "alpha", 0.0f, 0.0f, 0.3f);
    m_pController->QueueFloatAnimation(pOther, "alpha", 0.0f, 0.0f, 0.3f);
    m_pController->QueueColorAnimation(pPanel, "BgColor", Color(1, 2, 3, 4), 0.0f, 0.3f);
    m_pController->QueueFloatAnimation(pPanel, "ALPHA", 100.0f, 0.5f, 0.3f);
    ASSERT_EQ(m_pController->GetCommandCount(), nBefore + 3);
    EXPECT_EQ(m_pController->GetCommand(nBefore).m_hPanel.Get(), pOther);
    const tesk::AnimationCommand& last = m_pController->GetCommand(nBefore + 2);
    EXPECT_EQ(last.m_hPanel.Get(), pPanel);
    EXPECT_FLOAT_EQ(last.m_flEndValue[0], 100.0f) << "the later alpha command, at the end";
    EXPECT_FLOAT_EQ(last.m_flEndTime - last.m_flStartTime, 0.3f);
    EXPECT_FLOAT_EQ(last.m_flStartTime, m_pController->GetCurrentTime() + 0.5f);

    // Commands of a panel that is gone are dropped in the next frame.
    delete pPanel;
    delete pOther;
    Advance(10);
    EXPECT_EQ(m_pController->GetCommandCount(), nBefore);
}

} // namespace
