// Shared fixture of the UI core's tests, over the UI core's test harness: the modules started
// headless once per process, a recording client panel for each test and a clean queue, clock
// and input state.
#pragma once

#include "TeskHarness.h"
#include "corelib/keyvalues.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tesk2_test {

using Modules = tesk2_support::TeskModules;
// Started headless on first use (a 1280 x 800 virtual screen); m_pTesk null on failure.
const Modules& GetModules();
using tesk2_support::GetBinFolder;

// One delivered message, as a test panel recorded it.
struct Delivery
{
    std::string m_Panel;   // the receiver's name
    std::string m_Message; // the message name
    PanelHandle m_hSender;
    int m_nCode; // "code", "delta", "unichar" or -1
};

// A client panel that records what it receives in a shared log, hit-tests by its geometry and
// deletes itself (detaching or deleting its children as the toolkit's Panel does).
class TestPanel final : public tesk2_support::ClientPanelStub
{
  public:
    TestPanel(const char* pszName, std::vector<Delivery>* pLog, PanelHandle hParent = 0);
    ~TestPanel() override;

    PanelHandle Handle() const { return m_hPanel; }
    void SetKeyFocus(PanelHandle hFocus) { m_hKeyFocus = hFocus; }
    void SetAutoDelete(bool bAutoDelete) { m_bAutoDelete = bAutoDelete; }
    // Runs inside DispatchPanelMessage after the message was logged.
    std::function<void(KeyValues*)> m_OnMessage;
    // Runs inside FrameUpdate after it was counted.
    std::function<void()> m_OnFrameUpdate;
    int m_nSizeChanges = 0;
    std::vector<PanelHandle> m_ChildrenAdded;
    KeyValuesOwner m_pLastMessageCopy; // copy of the last message

    void FrameUpdate() override
    {
        ++m_nFrameUpdates;
        if (m_pFrameUpdateLog)
            m_pFrameUpdateLog->push_back(m_Name);
        if (m_OnFrameUpdate)
            m_OnFrameUpdate();
    }
    PanelHandle HitTest(int x, int y, bool bIncludePopups) override;
    void GetInset(int& l, int& t, int& r, int& b) override;
    void GetClipRect(int& x0, int& y0, int& x1, int& y1) override;
    void OnChildAdded(PanelHandle hChild) override { m_ChildrenAdded.push_back(hChild); }
    void OnSizeChanged(int, int) override { ++m_nSizeChanges; }
    void DispatchPanelMessage(KeyValues* pMessage, PanelHandle hFrom) override;
    PanelHandle GetKeyFocusHandle() override { return m_hKeyFocus; }
    const char* GetName() override { return m_Name.c_str(); }
    bool IsAutoDelete() override { return m_bAutoDelete; }
    tesk::Panel* GetPanel() override { return reinterpret_cast<tesk::Panel*>(this); }
    void OnTickSignal() override { ++m_nTicks; }

    int m_nFrameUpdates = 0;
    std::vector<std::string>* m_pFrameUpdateLog = nullptr; // names in FrameUpdate order, not owned
    int m_nTicks = 0;
    bool m_bLogTicks = false; // log "KeyFocusTicked" and "MouseFocusTicked" too
    int m_nFocusTicks = 0;
    // Counts destructor runs of every TestPanel (a double deletion shows as an extra count).
    static int s_nDestroyed;

  private:
    PanelHandle m_hKeyFocus = 0;
    bool m_bAutoDelete = true;
    std::string m_Name;
    std::vector<Delivery>* m_pLog;
};

class TeskTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // A panel owned by the fixture (deleted in TearDown unless it was deleted before).
    TestPanel* NewPanel(const char* pszName, PanelHandle hParent = 0);
    // The recorded message names, in order, for one panel ("" = every panel, "name:message").
    std::vector<std::string> Names(const std::string& panel = std::string()) const;
    void Frame(int nFrames = 1);

    Modules m;
    std::vector<Delivery> m_Log;
    std::vector<HPanel> m_Owned; // serials of the fixture's panels
};

} // namespace tesk2_test
