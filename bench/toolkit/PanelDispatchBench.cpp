// Message dispatch: 100,000 "Command" and "CursorMoved" messages (alternating) delivered to a
// panel three classes below tesk::Panel, each class with rows of its own, so every message walks
// the chain to Panel's rows. The floor calls the same handlers after reading the message name
// and keys by hand, with the names resolved to symbols once, as the maps resolve theirs on first
// use.
#include "ToolkitBench.h"
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "morvane/morvane.h"
#include "testsupport/ProcessClock.h"
#include "toolkit/Controls.h"
#include "toolkit/Panel.h"

#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

constexpr int kMessages = 100000;
double s_flFloorNanos = 0; // per message

class LevelOne : public tesk::Panel
{
    DECLARE_TESK_PANEL(LevelOne, tesk::Panel);

  public:
    LevelOne() : tesk::Panel(nullptr, "level") {}
    void OnOneA() {}
    void OnOneB(int) {}
    void OnOneC(const char*) {}
};

void LevelOne::DeclareClassMaps(tesk::ClassMapBuilder<LevelOne>& maps)
{
    maps.Message<&LevelOne::OnOneA>("OneA");
    maps.Message<&LevelOne::OnOneB>("OneB", "value");
    maps.Message<&LevelOne::OnOneC>("OneC", "text");
}

class LevelTwo : public LevelOne
{
    DECLARE_TESK_PANEL(LevelTwo, LevelOne);

  public:
    void OnTwoA() {}
    void OnTwoB(int, int) {}
    void OnTwoC(KeyValues*) {}
};

void LevelTwo::DeclareClassMaps(tesk::ClassMapBuilder<LevelTwo>& maps)
{
    maps.Message<&LevelTwo::OnTwoA>("TwoA");
    maps.Message<&LevelTwo::OnTwoB>("TwoB", "x", "y");
    maps.Message<&LevelTwo::OnTwoC>("TwoC", "data");
}

class LevelThree final : public LevelTwo
{
    DECLARE_TESK_PANEL(LevelThree, LevelTwo);

  public:
    void OnThreeA() {}
    void OnThreeB(float) {}
    void OnCommand(const char* pszCommand) override { m_nCommands += pszCommand[0] != 0; }
    void ReceiveCursorMoved(int x, int y) override { m_nSum += x + y; }
    long m_nCommands = 0;
    long m_nSum = 0;
};

void LevelThree::DeclareClassMaps(tesk::ClassMapBuilder<LevelThree>& maps)
{
    maps.Message<&LevelThree::OnThreeA>("ThreeA");
    maps.Message<&LevelThree::OnThreeB>("ThreeB", "value");
}

// CPU nanoseconds per message since flStart (process CPU seconds).
double NanosPerMessage(double flStart, int64_t nIterations)
{
    const double flNanos = (ProcessCpuSeconds() - flStart) * 1e9;
    return flNanos / static_cast<double>(std::max<int64_t>(nIterations, 1) * kMessages);
}

struct Messages
{
    Messages()
        : m_pCommand(new KeyValues("Command", "command", "Close")),
          m_pMoved(new KeyValues("CursorMoved", "xpos", 10, "ypos", 20))
    {
    }
    ~Messages()
    {
        m_pCommand->DeleteTree();
        m_pMoved->DeleteTree();
    }
    KeyValues* m_pCommand;
    KeyValues* m_pMoved;
};

// Runs nMessages deliveries per iteration (alternating the two messages); CPU ns per message.
template <typename DeliverFn> double RunDispatch(benchmark::State& state, DeliverFn&& deliver)
{
    if (!toolkit_bench::StartToolkit()) {
        state.SkipWithError("tesk2.so or the control library did not start");
        return 0;
    }
    LevelThree panel;
    Messages messages;
    const double flStart = ProcessCpuSeconds();
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i)
            deliver(panel, (i & 1) ? messages.m_pMoved : messages.m_pCommand);
        benchmark::DoNotOptimize(panel.m_nSum);
    }
    const double flNanos = NanosPerMessage(flStart, state.iterations());
    state.counters["ns/message"] = flNanos;
    state.SetItemsProcessed(state.iterations() * kMessages);
    return flNanos;
}

// The floor: the symbols of the two message names and of their keys are looked up once, before
// the loop, as the maps look up their rows' names once; each message then costs what the maps
// cannot avoid: its name symbol compared, its keys found by symbol and read, and the handler
// called. What the maps add (the walk down the class chain, decoding by row) is theirs.
void BM_DispatchByHand(benchmark::State& state)
{
    IKeyValuesSystem* pSymbols = KeyValuesSystem();
    const HKeySymbol symCommand = pSymbols->SymbolForName("Command", true);
    const HKeySymbol symMoved = pSymbols->SymbolForName("CursorMoved", true);
    const HKeySymbol symCommandKey = pSymbols->SymbolForName("command", true);
    const HKeySymbol symX = pSymbols->SymbolForName("xpos", true);
    const HKeySymbol symY = pSymbols->SymbolForName("ypos", true);
    // A key the message lacks reads as the message's own value, as the maps read it.
    auto keyOf = [](KeyValues* pMessage, HKeySymbol symbol) {
        KeyValues* pKey = pMessage->FindBySymbol(symbol);
        return pKey ? pKey : pMessage;
    };
    s_flFloorNanos = RunDispatch(state, [&](LevelThree& panel, KeyValues* pMessage) {
        const HKeySymbol symName = pMessage->KeySymbol();
        if (symName == symCommand)
            panel.OnCommand(keyOf(pMessage, symCommandKey)->ReadString());
        else if (symName == symMoved)
            panel.ReceiveCursorMoved(keyOf(pMessage, symX)->ReadInt(),
                                     keyOf(pMessage, symY)->ReadInt());
    });
}

void BM_DispatchThroughMaps(benchmark::State& state)
{
    const double flNanos = RunDispatch(state, [](LevelThree& panel, KeyValues* pMessage) {
        panel.DispatchPanelMessage(pMessage, 0);
    });
    if (s_flFloorNanos > 0 && flNanos > 0)
        state.counters["x_floor"] = flNanos / s_flFloorNanos;
}

BENCHMARK(BM_DispatchByHand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DispatchThroughMaps)->Unit(benchmark::kMillisecond);

} // namespace
