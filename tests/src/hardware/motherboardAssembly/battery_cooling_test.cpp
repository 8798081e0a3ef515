// Battery and cooling monitors over simulated minutes on the simulated
// motherboard: warnings by run time, charge inhibit when hot, the
// temperature and empty events, the charger fault, mains and battery
// transitions, the access switch, and the fan and over-temperature events.
#include <string>
#include <utility>
#include <vector>

#include "motherboard_fixture.h"
#include "tests/support/call_trace.h"
#include "tests/support/popup_requests.h"

namespace {

// Kernel ticks in one simulated minute, which makes a tick 10 ms. kernelAdvance takes ticks and
// tickGet returns them, so this one constant converts both ways.
constexpr uint32_t MINUTE = 6000;

// Logs notifications in arrival order. The minute is a whole-number division: an event at tick
// 5999 belongs to minute 0, one at tick 6000 to minute 1. Tests can therefore compare exact pairs
// although a poll takes a few ticks to finish.
class Recorder : public ListenerBase {
public:
    void eventOccurred(NotifierBase* n) override { events.push_back({tickGet() / MINUTE, n->GetEvent()}); }
    std::vector<std::pair<uint32_t, uint32_t>> events;   // (minute, event)
};

class BatteryTest : public MotherboardFixture {
protected:
    void SetUp() override {
        MotherboardFixture::SetUp();
        battery = mb->GetBatteryCtrlHandle();
        MotherboardBatteryEvents* ev = mb->GetBatteryEventsHandle();
        // The event values are single bits joined into one mask, so rec hears these five and tests
        // can compare its log without other battery events in between.
        battery->attach(ev->EVENT_BATT_OVER_CHARGED | ev->EVENT_BATT_OVER_TEMP | ev->EVENT_BATT_EMPTY |
                            ev->EVENT_BATT_TEMP_HIGH_THRESHOLD | ev->EVENT_BATT_TEMP_LOW_THRESHOLD,
                        &rec);
        // Empties the trace of whatever the set-up left there, so that the first popUps() of a
        // test returns nothing older than the test itself.
        callTrace_take();
    }
    void TearDown() override {
        // The monitor holds a pointer to rec, a member of the test, so it has to let go before the
        // test object and the fixture's board are torn down.
        battery->detach(&rec);
        MotherboardFixture::TearDown();
    }
    // Reads the current conditions, changes a few fields and writes all of them back, so earlier
    // settings stay in force. The parameter is a plain function pointer, which accepts lambdas
    // without captures; tests that need a loop variable do the same three steps by hand.
    void set(void (*change)(MbConditions&)) {
        MbConditions c = motherboardConditions();
        change(c);
        motherboardSetConditions(c);
    }
    // Starts the monitor's task and lets its first poll run.
    void start() {
        eventSend(battery_process_pid, MotherboardBatteryCtrl::BATTERY_QUERYSTART_EVENT);
        // Stopping half a minute after the start puts later checks midway between two polls. Each
        // minutes(1) then covers exactly one poll, and a condition changed between two calls is
        // seen by the next one.
        kernelAdvance(MINUTE / 2);
    }
    void minutes(int n) { kernelAdvance(MINUTE * uint32_t(n)); }
    // Returns what the operator would notice since the last call and empties both sources.
    // Conditions come first and pop-ups after them, whatever their order in time. Other trace
    // entries, clearCondition among them, are dropped, so a test that wants those must call
    // callTrace_take itself.
    std::vector<std::string> popUps() {
        std::vector<std::string> p;
        for (const std::string& t : callTrace_take())
            if (t.rfind("setCondition", 0) == 0) p.push_back(t);
        for (const std::string& t : takePopUpShows()) p.push_back(t);   // after the conditions: so it runs
        return p;
    }

    MotherboardBatteryCtrl* battery = nullptr;
    Recorder rec;
};

// The three warnings exclude one another: 3 to 10 minutes left is low, 2 is critical, 1 or 0 is
// empty. Both edges of the low range are tried, and 11 shows the first value without a warning.
TEST_F(BatteryTest, WarningsByRunTime) {
    ensurePopUpManager();
    struct Case {
        int runTime;
        bool low, critical, empty;
    } cases[] = {{11, false, false, false}, {10, true, false, false}, {3, true, false, false},
                 {2, false, true, false},   {1, false, false, true},  {0, false, false, true}};
    set([](MbConditions& c) { c.ac = false; c.batteryCharge = 40; });
    start();
    for (const Case& c : cases) {
        MbConditions cond = motherboardConditions();
        cond.batteryRunTime = c.runTime;
        motherboardSetConditions(cond);
        // One poll per case. The monitor is started once, so its state carries over from case to
        // case as the run time falls.
        minutes(1);
        EXPECT_EQ(bool(battery->IsLowBattery()), c.low) << c.runTime;
        EXPECT_EQ(bool(battery->IsCriticalBattery()), c.critical) << c.runTime;
        EXPECT_EQ(bool(battery->IsEmptyBattery()), c.empty) << c.runTime;
    }
    MotherboardBatteryEvents* ev = mb->GetBatteryEventsHandle();
    // rec also listens to the temperature and charge events, so the empty events are picked out
    // first. Run times 1 and 0 each last for one poll, which makes two.
    std::vector<std::pair<uint32_t, uint32_t>> empties;
    for (auto& e : rec.events)
        if (e.second == ev->EVENT_BATT_EMPTY) empties.push_back(e);
    EXPECT_EQ(empties.size(), 2u) << "once a minute while empty";
}

TEST_F(BatteryTest, EachWarningShowsOncePerEpisode) {
    ensurePopUpManager();
    set([](MbConditions& c) { c.ac = false; c.batteryCharge = 40; c.batteryRunTime = 11; });
    start();
    EXPECT_EQ(popUps(), (std::vector<std::string>{"popup 7  Running under \n battery power "}));
    set([](MbConditions& c) { c.batteryRunTime = 10; });
    minutes(1);
    EXPECT_EQ(popUps(), (std::vector<std::string>{"setCondition 11 0", "popup 7  Battery power low "}));
    // The run time is still 10 at this second poll: the warning is already up, so neither the
    // condition nor the pop-up comes again.
    minutes(1);
    EXPECT_EQ(popUps(), std::vector<std::string>{});
    set([](MbConditions& c) { c.batteryRunTime = 2; });
    minutes(1);
    EXPECT_EQ(popUps(), (std::vector<std::string>{"setCondition 12 0", "popup 7  Battery power critical"}));
    set([](MbConditions& c) { c.batteryRunTime = 1; });
    minutes(1);
    // An empty battery sets condition 13 but brings no pop-up, unlike the low and critical steps
    // before it.
    EXPECT_EQ(popUps(), (std::vector<std::string>{"setCondition 13 0"}));
}

TEST_F(BatteryTest, MainsAndBatteryTransitions) {
    ensurePopUpManager();
    set([](MbConditions& c) { c.ac = false; c.batteryCharge = 40; });
    start();
    EXPECT_EQ(popUps(), (std::vector<std::string>{"popup 7  Running under \n battery power "}));
    set([](MbConditions& c) { c.ac = true; });
    minutes(1);
    // popUps() would throw the clearCondition entries away, so the trace is read directly. The
    // return of mains clears all three conditions, although none of them had been set in this run.
    std::vector<std::string> cleared;
    for (const std::string& t : callTrace_take())
        if (t.rfind("clearCondition", 0) == 0) cleared.push_back(t);
    EXPECT_EQ(cleared, (std::vector<std::string>{"clearCondition 11 0", "clearCondition 12 0", "clearCondition 13 0"}));
    EXPECT_TRUE(battery->IsACPresent());
    set([](MbConditions& c) { c.ac = false; });
    minutes(1);
    // Mains in between ended the first episode, so the notice about running on battery is shown a
    // second time.
    EXPECT_EQ(popUps(), (std::vector<std::string>{"popup 7  Running under \n battery power "}));
}

// The limit has no hysteresis: one degree down from 45 to 44 releases the charger at the next
// poll. The cases switch back and forth, so both directions are covered.
TEST_F(BatteryTest, ChargeInhibitedAt45AllowedAt44) {
    struct Case {
        int temperature;
        bool inhibited;
    } cases[] = {{45, true}, {44, false}, {46, true}, {25, false}};
    start();
    for (const Case& c : cases) {
        MbConditions cond = motherboardConditions();
        cond.batteryTemperature = c.temperature;
        motherboardSetConditions(cond);
        minutes(1);
        EXPECT_EQ(battery->driver->IsChargeInhibited(), c.inhibited) << c.temperature;
    }
}

TEST_F(BatteryTest, HighTemperatureEventOncePerRun) {
    MotherboardBatteryEvents* ev = mb->GetBatteryEventsHandle();
    start();
    // 49 is still below the limit and the first 50 raises the event. The second 50 does not repeat
    // it, and neither does 55 after cooling to 25: a cooler battery does not arm the event again.
    for (int t : {49, 50, 50, 25, 55}) {
        MbConditions cond = motherboardConditions();
        cond.batteryTemperature = t;
        motherboardSetConditions(cond);
        minutes(1);
    }
    std::vector<uint32_t> events;
    for (auto& e : rec.events) events.push_back(e.second);
    EXPECT_EQ(events, std::vector<uint32_t>{ev->EVENT_BATT_TEMP_HIGH_THRESHOLD});
}

// The capacity stands still while the battery is present and neither full
// nor empty: the tenth such poll reports the charger fault and restarts the
// count.
TEST_F(BatteryTest, ChargerFaultOnTheTenthPoll) {
    set([](MbConditions& c) { c.batteryCharge = 50; });
    start();
    // The poll inside start() leaves the count at 0, so the ten counted polls begin with the first
    // minute of the loop.
    EXPECT_EQ(battery->ChargerFaultCount(), 0);
    std::vector<int> counts;
    for (int i = 0; i < 11; ++i) {
        minutes(1);
        counts.push_back(battery->ChargerFaultCount());
    }
    // Nine polls bring the count to 9. The tenth shows 0 because the fault restarts it, and the
    // eleventh begins again at 1.
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));
    set([](MbConditions& c) { c.batteryCapacity += 6; });
    // The count stood at 1 before this poll, far from ten, so a 0 here can come from the changed
    // capacity alone.
    minutes(1);
    EXPECT_EQ(battery->ChargerFaultCount(), 0) << "a capacity that moves restarts the count";
}

TEST_F(BatteryTest, NoSmbusTrafficWhileAccessIsOff) {
    start();
    battery->enable_battery_access = false;
    // Taken after the switch is off, so the traffic of the first poll is already included and any
    // later transfer would show as a difference.
    unsigned before = motherboardSmbusTransactions();
    minutes(3);
    // A direct call has to respect the switch as well, not just the polls of the task.
    battery->checkStatus();
    EXPECT_EQ(motherboardSmbusTransactions(), before);
    battery->enable_battery_access = true;
    // The task went on running while access was off, so switching it on is enough for polling to
    // resume; no second start event is sent.
    minutes(1);
    EXPECT_GT(motherboardSmbusTransactions(), before);
}

// The test leaves out start(). The monitor's task waits for that event: two minutes pass without a
// transfer, and the self test does not count as passed.
TEST_F(BatteryTest, NothingBeforeTheStartEvent) {
    unsigned before = motherboardSmbusTransactions();
    minutes(2);
    EXPECT_EQ(motherboardSmbusTransactions(), before);
    EXPECT_FALSE(battery->IsSelfTestOK());
}

// Calls the driver directly, without starting the monitor and without advancing the time, so no
// poll gets between a fault setting and the read it is meant for.
TEST_F(BatteryTest, DriverReadsAndFaults) {
    BatteryDriver* d = battery->driver;
    int16_t current = 0;
    set([](MbConditions& c) { c.batteryCurrent = -100; c.batteryTemperature = 24; });
    EXPECT_TRUE(d->getCurrent(current));
    EXPECT_EQ(current, -100);
    uint16_t t = 0;
    EXPECT_TRUE(d->getTemperature(t));
    EXPECT_EQ(t, 24);
    motherboardSetSmbusFault(MbSmbusFault::MissingStop);
    // 77 marks the variable, so a failed read that wrote to its output anyway would be noticed.
    uint16_t v = 77;
    EXPECT_FALSE(d->getVoltage(v));
    EXPECT_EQ(v, 77) << "the output is left when the stop never comes";
    motherboardSetSmbusFault(MbSmbusFault::Error);
    // This call has no separate error result: a transfer that fails is answered as no mains.
    EXPECT_FALSE(d->IsACPowerPresent());
    motherboardSetSmbusFault(MbSmbusFault::None);
    // The true result stands for a completed transfer, not for an inhibited charger. The fault has
    // to be cleared first, or this write would meet it too.
    EXPECT_TRUE(d->setInhibitCharger(2));
    EXPECT_FALSE(d->IsChargeInhibited()) << "only 1 inhibits";
}

class CoolingTest : public MotherboardFixture {
protected:
    void SetUp() override {
        MotherboardFixture::SetUp();
        temp = mb->GetTempCtrlHandle();
        // Bit 0x1 is the fan failure and bit 0x2 the over-temperature, the same values the tests
        // find in rec.events. No start event is sent in these tests; the monitor already polls
        // once the fixture is up.
        temp->attach(0x3, &rec);
    }
    void TearDown() override {
        temp->detach(&rec);
        MotherboardFixture::TearDown();
    }
    MotherboardTempCtrl* temp = nullptr;
    Recorder rec;
};

TEST_F(CoolingTest, FanFailurePresentAtStart) {
    MbConditions c = motherboardConditions();
    c.fanFailed = true;
    motherboardSetConditions(c);
    kernelAdvance(5 * MINUTE + 10);
    // Two bad polls make one event and the count then starts afresh: minutes 0 and 1 give the
    // first event, 2 and 3 the second, 4 and 5 the third. The 10 extra ticks let the poll at
    // minute 5 finish.
    EXPECT_EQ(rec.events, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {3, 1}, {5, 1}}));
}

TEST_F(CoolingTest, OneBadPollRaisesNothing) {
    // The fault lasts from minute 0.5 to 1.5, so exactly one poll, at minute 1, sees it. Starting
    // on a full minute would leave it open whether one poll or two fell inside.
    kernelAdvance(MINUTE / 2);
    MbConditions c = motherboardConditions();
    c.overTemperature = true;
    motherboardSetConditions(c);
    kernelAdvance(MINUTE);
    c.overTemperature = false;
    motherboardSetConditions(c);
    kernelAdvance(3 * MINUTE);
    EXPECT_TRUE(rec.events.empty());
}

TEST_F(CoolingTest, FanBeforeOverTemperatureInTheSamePoll) {
    MbConditions c = motherboardConditions();
    c.fanFailed = true;
    c.overTemperature = true;
    motherboardSetConditions(c);
    kernelAdvance(MINUTE + 10);
    // Both events carry minute 1, so their order in the log is the order in which a single poll
    // raised them.
    EXPECT_EQ(rec.events, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {1, 2}}));
    EXPECT_TRUE(temp->IsFanFail());
    EXPECT_TRUE(temp->IsOverTemperature());
}

TEST_F(CoolingTest, FanDrive) {
    mb->GetFanDrvHandle()->EnableFan();
    // Masked, because the general control register holds other bits beside the fan drive.
    EXPECT_EQ(rd(mbreg::GENERAL_CTRL) & MB_GC_FAN_DRIVE, MB_GC_FAN_DRIVE);
    mb->GetFanDrvHandle()->DisableFan();
    EXPECT_EQ(rd(mbreg::GENERAL_CTRL) & MB_GC_FAN_DRIVE, 0);
}

}  // namespace
