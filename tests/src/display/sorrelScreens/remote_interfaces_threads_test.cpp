// The summary screen kept in step from three tasks at once: the LAN
// manager's events rewrite its status lines, the display draws it and a
// parser changes the GPIB address.  Nothing races (the sanitizer's run) and
// no text is ever read torn.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>

#include "platform/kernel.h"

#include "sorrel/display/screens_lock.h"
#include "src/display/sorrelScreens/remote_interfaces_screen.h"
#include "src/lan/lan_manager.h"
#include "tests/src/display/widgets/framework_widgets_fixture.h"
#include "tests/support/lan_board.h"

namespace {

// Sets up an in-memory network under a LAN manager, then runs one summary screen and its parameter
// collection from three tasks at once. Two spawned tasks and the test's own share a Run record on
// the test's stack, so the test must wait for both to end before it reads the results or returns.
class RemoteInterfacesThreads : public WidgetsOnFramework {
protected:
    void installBoards() override {
        bootParamsReset();
        netStartReset();
        net = new MemoryNetStack;
        netStackSet(net);
    }
    void TearDown() override {
        WidgetsOnFramework::TearDown();
        delete lanManager;
        lanManager = nullptr;
        lanBoardDown(net);
    }
    MemoryNetStack* net = nullptr;
};

TEST_F(RemoteInterfacesThreads, LanEventsDrawsAndAParserAtOnce) {
    storeNetworkFlags(0x80 | 0x02 | 0x10);
    lanManager = new LanManager;
    SystemRemoteInterfacesParameters params;
    params.open();
    LanSubject events;
    // The test notifies through its own subject, so it alone decides which events come through it
    // and in what order.
    events.Attach(LanSubject::EVENT_MASK, &params);
    const DsWindow window = createWindow(root, 1, 16, 236, 208);
    SystemRemoteInterfacesScreen summary(&params);
    summary.setParentWindow(window);
    summary.showOn(true);

    // The LAN manager's notifying task and the display task, kernel tasks
    // each; this task is the parser's.
    struct Run {
        LanSubject* events;
        SystemRemoteInterfacesScreen* summary;
        SystemRemoteInterfacesParameters* params;
        std::atomic<bool> done{false};
        std::atomic<int> torn{0};
        SEM_ID lanEnded = nullptr, dispEnded = nullptr;
    } run{&events, &summary, &params};
    // Both semaphores start empty, so each take below blocks until its task gives at its end.
    run.lanEnded = semBCreate(0, SEM_EMPTY);
    run.dispEnded = semBCreate(0, SEM_EMPTY);
    auto lan = [](long a, long, long, long, long, long, long, long, long, long) -> int {
        auto* r = reinterpret_cast<Run*>(a);
        // The order matters: the last pass has i = 99 and 99 % 5 = 4, so the IP conflict comes
        // last and fixes the text expected at the end.
        const uint32_t cycle[] = {LanSubject::EVENT_LAN_FAULT, LanSubject::EVENT_LAN_NO_FAULT,
                                  LanSubject::EVENT_NETWORK_RESTARTING, LanSubject::EVENT_NETWORK_RESTARTED,
                                  LanSubject::EVENT_LAN_FAULT_IP};
        for (int i = 0; i < 100; ++i) {
            r->events->Notify(cycle[i % 5]);
            taskDelay(0);
        }
        semGive(r->lanEnded);
        return 0;
    };
    auto disp = [](long a, long, long, long, long, long, long, long, long, long) -> int {
        auto* r = reinterpret_cast<Run*>(a);
        // A status that is out of date but whole passes; only a string outside this set counts as
        // torn.
        static const std::set<std::string> lanTexts{"Fault", "No Fault", " ", "Fault (IP Conflict)"};
        while (!r->done.load()) {
            r->summary->draw();
            if (lanTexts.count(r->params->m_lanStatusStr.getString()) == 0) r->torn.fetch_add(1);
            taskDelay(1);
        }
        semGive(r->dispEnded);
        return 0;
    };
    taskSpawn("tLanEvents", 100, 0, 40000, lan, reinterpret_cast<long>(&run));
    taskSpawn("tDispDraw", 110, 0, 40000, disp, reinterpret_cast<long>(&run));
    // Sends addresses 1 to 30, so the collection must end on 30.
    for (int i = 0; i < 30; ++i) ask("SYST:COMM:GPIB:ADDR " + std::to_string(1 + i));
    // The LAN task ends by itself after 100 events. Setting done only then keeps the drawing going
    // throughout them, and without it the display task would loop for ever.
    semTake(run.lanEnded, WAIT_FOREVER);
    run.done.store(true);
    semTake(run.dispEnded, WAIT_FOREVER);
    EXPECT_EQ(run.torn.load(), 0);
    EXPECT_EQ(params.m_lanStatusStr.text(), "Fault (IP Conflict)");
    EXPECT_EQ(params.m_gpibAddress.get(), 30);
    summary.hideOff(true);
    events.Detach(&params);
}

}  // namespace
