// The motherboard FPGA's registers, interrupts, sensor detection, chopped CW
// timing, memories and clock, driven through the raw bus accessors.
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <vector>

#include "motherboard_fixture.h"
#include "platform/board_host.h"
#include "platform/lcd.h"

namespace {

using namespace mbreg;

// A sensor for the tests: identification levels, and chop numbers as its CW words.
class TestSensor : public MbSensorFrontEnd {
public:
    TestSensor(int front, int rear) : level_{front, rear} {}
    int idLevel(int connector) const override { return level_[connector & 1]; }
    // The low word is the chop's number and the high word its complement. A handler can thus tell
    // that both halves belong to the same chop, and a lost or repeated chop shows as a break in
    // the count.
    void cwWords(uint64_t chop, uint32_t& low, uint32_t& high) override {
        low = static_cast<uint32_t>(chop);
        high = ~static_cast<uint32_t>(chop);
    }
    // The two halves of each converter word differ, so a test that reads them as separate 16-bit
    // registers notices when they are swapped.
    uint32_t calAdcWord() override { return 0x12345678; }
    uint32_t tempAdcWord() override { return 0x0ABCDEF0; }
    void outputsChanged(const MbChannelOutputs& o) override { last = o; }
    MbChannelOutputs last;

private:
    int level_[2];
};

// ---- real-time clock ------------------------------------------------------------------

// Seconds of word 0: BCD with the bits of the byte reversed.
unsigned seconds(uint16_t word0) {
    // Bit i of the high byte goes to bit 7 - i of b, which is then read as two BCD digits. For
    // 0x0CA2 the high byte is 0x0C, bits 2 and 3, which become 0x20 and 0x10: b is 0x30, so 30
    // seconds.
    unsigned b = 0;
    for (int i = 0; i < 8; ++i)
        if (word0 & (0x100u << i)) b |= 0x80u >> i;
    return (b >> 4) * 10 + (b & 0xF);
}

// The second case, in the nineties, has a year's tens digit that is not 0: it is written in bits
// 11..8 of word 3 (0x0900) but read back in bits 15..12 (0x9000). Both cases start well before the
// end of a minute, at 30 and 10 seconds, because the minutes and the words after them are compared
// exactly.
TEST_F(MotherboardTest, ClockWordsWrittenReadBackAsTheSameRecord) {
    struct Case {
        uint16_t w[4];       // write words 0..3
        uint16_t r3;         // read word 3: the year's tens in bits 15..12
    } cases[] = {
        {{0x0CA2, 0xC8CA, 0x4489, 0x0000}, 0x0000},   // Wed(3) 25.12.09 13:45:30
        {{0x089A, 0xC4E8, 0xC489, 0x0900}, 0x9000},   // Sun(7) 31.12.99 23:59:10
    };
    for (const Case& c : cases) {
        const auto written = std::chrono::steady_clock::now();
        for (int i = 0; i < 4; ++i) wr(RTC_WRITE0 + 2 * i, c.w[i]);
        uint16_t r[4];
        for (int i = 0; i < 4; ++i) r[i] = rd(RTC_READ0 + 2 * i);
        // The clock goes on with the host's: as many seconds as passed here
        // (a loaded host may take some), and one more for the second begun.
        const auto passed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - written);
        EXPECT_EQ(r[0] & 0x00FF, c.w[0] & 0x00FF) << "minutes";
        // The subtraction is unsigned, so a clock that reads earlier than the second written gives
        // a huge number and fails as well.
        EXPECT_LE(seconds(r[0]) - seconds(c.w[0]), unsigned(passed.count()) + 2u) << "seconds go on with the host clock";
        EXPECT_EQ(r[1], c.w[1]) << "hours, weekday, date";
        EXPECT_EQ(r[2], c.w[2]) << "date, month, year";
        EXPECT_EQ(r[3], c.r3);
        // The write registers keep the words as set; only the read registers follow the running
        // clock.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(rd(RTC_WRITE0 + 2 * i), c.w[i]) << "write words read back";
    }
}

TEST_F(MotherboardTest, ClockSettingSurvivesARestartAndLeavesTheHostClock) {
    time_t before = std::time(nullptr);
    const uint16_t words[] = {0x0CA2, 0xC8CA, 0x4489, 0x0000};
    for (int i = 0; i < 4; ++i) wr(RTC_WRITE0 + 2 * i, words[i]);
    int64_t offset = motherboardRtcOffset();
    EXPECT_LT(offset, -100000000) << "2009 lies far behind the host's clock";
    EXPECT_LE(std::abs(std::time(nullptr) - before), 5) << "the host clock is not set";

    // A second install stands for the restart. The offset is the distance to the host's clock and
    // does not grow with time, so it can be compared exactly, while word 0 with its seconds is
    // read but not compared.
    motherboardInstall();
    EXPECT_EQ(motherboardRtcOffset(), offset);
    rd(RTC_READ0);
    EXPECT_EQ(rd(RTC_READ0 + 2), 0xC8CA);
    EXPECT_EQ(rd(RTC_READ0 + 4), 0x4489);
}

TEST_F(MotherboardTest, ClockFieldsThatDoNotDecodeAreLeftAlone) {
    const uint16_t words[] = {0x0CA2, 0xC8CA, 0x4489, 0x0000};
    for (int i = 0; i < 4; ++i) wr(RTC_WRITE0 + 2 * i, words[i]);
    wr(RTC_WRITE0 + 4, 0x0009);   // date tens 0 with units 5 of word 1: date 5; month 0: invalid
    rd(RTC_READ0);
    uint16_t r2 = rd(RTC_READ0 + 4);
    // 0x48 is the month in BCD with its bits reversed: 0100 1000 turned round is 0001 0010, or 12.
    // The invalid month is dropped on its own, while the date from the same write is taken.
    EXPECT_EQ((r2 >> 4) & 0xFF, 0x48) << "month stays December";
    EXPECT_EQ(r2 >> 12, 0) << "date 05";
}

// ---- interrupts ---------------------------------------------------------------------------

TEST_F(MotherboardTest, StatusClearsOnReadAndHoldsOnlyEnabledSources) {
    // Each row raises one event with one enable word. The rows whose source is not enabled expect
    // 0, so such an event leaves nothing behind in the status. The events are lambdas without
    // captures, because the table holds plain function pointers.
    struct Case {
        uint16_t enable;
        void (*event)();
        uint16_t status;
    } cases[] = {
        {MB_INT_OVERRANGE_A, [] { motherboardOverRange(MB_CHANNEL_A); }, MB_INT_OVERRANGE_A},
        {MB_INT_OVERRANGE_B, [] { motherboardOverRange(MB_CHANNEL_A); }, 0},
        {MB_INT_OVERRANGE_B, [] { motherboardOverRange(MB_CHANNEL_B); }, MB_INT_OVERRANGE_B},
        {MB_INT_SENSOR_A, [] { motherboardPlug(MB_CHANNEL_A, nullptr); }, MB_INT_SENSOR_A},
        {0, [] { motherboardPlug(MB_CHANNEL_B, nullptr); }, 0},
    };
    for (const Case& c : cases) {
        // One register serves both ways: a write sets the enabled sources, a read returns the
        // pending ones and clears them. The read at the end of a row therefore leaves the next row
        // a clear status.
        wr(INT_STATUS, c.enable);
        c.event();
        EXPECT_EQ(rd(INT_STATUS), c.status) << "enable " << c.enable;
        EXPECT_EQ(rd(INT_STATUS), 0) << "read again";
    }
}

struct Dispatch {
    std::vector<uint16_t> statuses;
    // The object comes in as the long given to extIrqConnect. The handler reads until the status
    // is 0, since each read clears what it returns and a source raised meanwhile would show in the
    // next read.
    static void handler(long arg) {
        auto* d = reinterpret_cast<Dispatch*>(arg);
        uint16_t s;
        while ((s = busRead16(MB_WINDOW + INT_STATUS)) != 0) d->statuses.push_back(s);
    }
};

// The service hook runs once a tick, in every kernel session: a new session
// counts its ticks from 0 again.
int hookCalls = 0;

// Both sessions are one tick long, so the second one's tick has the same number as the last tick
// the hook saw. A model that compared tick numbers across sessions would skip it, and the count
// would stay at 1.
TEST_F(MotherboardTest, TheServiceHookRunsAtTheFirstTickOfEachSession) {
    hookCalls = 0;
    motherboardSetServiceHook([] { ++hookCalls; });
    kernelAdvance(1);
    EXPECT_EQ(hookCalls, 1);
    motherboardRemove();
    kernelShutdown();
    kernelInit(KernelClock::Virtual);
    motherboardInstall();
    kernelAdvance(1);
    EXPECT_EQ(hookCalls, 2);
    // The hook outlives removal and install, as the count of 2 shows, so it is taken out here
    // before other tests run.
    motherboardSetServiceHook(nullptr);
}

// The source is raised while the host FPGA still blocks it, and it must stay pending rather than
// be lost. Opening the path does not call the handler by itself; the next tick does. With the path
// open, a new source reaches the handler inside the call that raises it, without a tick.
TEST_F(MotherboardTest, InterruptReachesTheProcessorOnlyThroughTheHostFpga) {
    Dispatch d;
    extIrqConnect(EXT_IRQ_MOTHERBOARD_FPGA, Dispatch::handler, reinterpret_cast<long>(&d));
    wr(INT_STATUS, MB_INT_OVERRANGE_A);
    motherboardOverRange(MB_CHANNEL_A);
    EXPECT_TRUE(d.statuses.empty()) << "host FPGA enable and polarity still 0";

    enableHostInterrupt();
    EXPECT_TRUE(d.statuses.empty()) << "the pending source is passed on at the model's next tick";
    kernelAdvance(1);
    EXPECT_EQ(d.statuses, std::vector<uint16_t>{MB_INT_OVERRANGE_A});

    motherboardOverRange(MB_CHANNEL_A);
    EXPECT_EQ(d.statuses.size(), 2u) << "a new source interrupts at once";
    busWrite16(MB_HOST_FPGA + 0x0A, 0);
    motherboardOverRange(MB_CHANNEL_A);
    EXPECT_EQ(d.statuses.size(), 2u) << "polarity 0 delivers nothing";
}

// ---- chopped CW path ---------------------------------------------------------------------

struct ChopCounter {
    std::vector<uint32_t> lows;
    bool pairsMatch = true;
    // Both CW words are read inside the interrupt, before the next chop can replace them. Chops
    // are stored in the order handled, so the test can check the numbers one by one.
    static void handler(long arg) {
        auto* c = reinterpret_cast<ChopCounter*>(arg);
        uint16_t s;
        while ((s = busRead16(MB_WINDOW + INT_STATUS)) != 0) {
            if (s & MB_INT_CHOP_A) {
                uint32_t low = busRead32(MB_WINDOW + CW_RESULT_A);
                uint32_t high = busRead32(MB_WINDOW + CW_RESULT_A + 4);
                c->lows.push_back(low);
                if (high != ~low) c->pairsMatch = false;
            }
        }
    }
};

// The bounds are the rate times 10 s, rounded down and up: 781250 / 179 is 4364.5, and 781250 /
// 358 is 2182.3. One chop of play is left for where the period falls at the end of the time.
TEST_F(MotherboardTest, ChopInterruptsComeAtTheSelectedRateExactlyInVirtualTime) {
    struct Case {
        uint16_t chopperCtrl;
        uint16_t enable;
        uint64_t lo, hi;   // chops in 10 s
    } cases[] = {
        {0x0005, MB_INT_CHOP_A, 4364, 4365},   // T-Series: 78125/179 Hz
        {0x0001, MB_INT_CHOP_A, 2182, 2183},   // 78125/358 Hz
        {0x0004, MB_INT_CHOP_A, 0, 0},         // chopper stopped
        {0x0005, MB_INT_CHOP_B, 0, 0},         // chop interrupt off
    };
    for (const Case& c : cases) {
        // A fresh install for each case starts the chop numbers at 1 again, which the check of
        // every stored word relies on.
        motherboardInstall();
        TestSensor sensor(600, MB_OPEN_CONNECTOR_LEVEL);
        motherboardPlug(MB_CHANNEL_A, &sensor);
        ChopCounter counter;
        extIrqConnect(EXT_IRQ_MOTHERBOARD_FPGA, ChopCounter::handler, reinterpret_cast<long>(&counter));
        rd(INT_STATUS);
        enableHostInterrupt();
        wr(INT_STATUS, c.enable);
        wr(CHOPPER_CTRL_A, c.chopperCtrl);
        kernelAdvance(1);   // the chopper starts at this tick
        kernelAdvance(10 * static_cast<uint32_t>(sysClkRateGet()));
        uint64_t n = counter.lows.size();
        EXPECT_GE(n, c.lo) << "ctrl " << c.chopperCtrl;
        EXPECT_LE(n, c.hi) << "ctrl " << c.chopperCtrl;
        // In the last case the chopper runs with channel A's chop interrupt off, and the model's
        // own count must be 0 too, not only the handler's.
        EXPECT_EQ(motherboardChops(MB_CHANNEL_A), n);
        EXPECT_EQ(motherboardChopOverruns(MB_CHANNEL_A), 0u);
        EXPECT_TRUE(counter.pairsMatch);
        for (size_t i = 0; i < counter.lows.size(); ++i) {
            ASSERT_EQ(counter.lows[i], i + 1) << "every pair once, in order";
        }
        // The counter and the sensor live only for this pass of the loop, so the interrupt and the
        // plug let go of them before they are destroyed.
        extIrqDisconnect(EXT_IRQ_MOTHERBOARD_FPGA);
        motherboardPlug(MB_CHANNEL_A, nullptr);
    }
}

// A task woken by each chop runs before the next chop is made.
SEM_ID chopSem;
std::vector<uint64_t> seenByTask;
// The status is drained before the semaphore is given, so that the next chop raises a new
// interrupt and the task is woken once for each.
void chopSemHandler(long) {
    while (busRead16(MB_WINDOW + INT_STATUS) != 0) {
    }
    semGive(chopSem);
}
// The task reads the result only after it is woken. The semaphore is binary, so if two chops were
// made before the task ran, one number would be missing from seenByTask.
int chopTaskEntry(long, long, long, long, long, long, long, long, long, long) {
    for (;;) {
        semTake(chopSem, WAIT_FOREVER);
        seenByTask.push_back(busRead32(MB_WINDOW + CW_RESULT_A));
    }
}

TEST_F(MotherboardTest, TasksWokenByAChopRunBeforeTheNext) {
    TestSensor sensor(600, MB_OPEN_CONNECTOR_LEVEL);
    motherboardPlug(MB_CHANNEL_A, &sensor);
    chopSem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    seenByTask.clear();
    taskSpawn("tChop", 100, 0, 8192, chopTaskEntry);
    extIrqConnect(EXT_IRQ_MOTHERBOARD_FPGA, chopSemHandler, 0);
    rd(INT_STATUS);
    enableHostInterrupt();
    wr(INT_STATUS, MB_INT_CHOP_A);
    wr(CHOPPER_CTRL_A, 0x0005);
    // The first tick starts the chopper and the other 100 make one second, in which 78125 / 179 =
    // 436.4 chops fall due, hence at least 436 entries.
    kernelAdvance(101);
    ASSERT_GE(seenByTask.size(), 436u);
    for (size_t i = 0; i < seenByTask.size(); ++i) ASSERT_EQ(seenByTask[i], i + 1);
}

// A task the tick wakes runs before that tick's chops; the chop handler runs
// in interrupt context whoever serves the tick.
struct TickSeen {
    uint32_t tick;
    uint64_t handled;
};
std::vector<TickSeen> seenAtTick;
uint64_t chopsHandled;
bool handlerOutsideInterrupt;
// Counts each non-zero status as one chop, which holds because the chop interrupt is the only
// source these tests enable. The context is noted in a flag and checked after the run, outside the
// handler.
void countingHandler(long) {
    if (!intContext()) handlerOutsideInterrupt = true;
    while (busRead16(MB_WINDOW + INT_STATUS) != 0) ++chopsHandled;
}
// Wakes at each tick and stores how many chops were handled up to that moment, which shows whether
// the tick's own chops came before or after it.
int tickTaskEntry(long, long, long, long, long, long, long, long, long, long) {
    for (;;) {
        taskDelay(1);
        seenAtTick.push_back({tickGet(), chopsHandled});
    }
}

TEST_F(MotherboardTest, ATaskTheTickWakesRunsBeforeThatTicksChops) {
    seenAtTick.clear();
    chopsHandled = 0;
    handlerOutsideInterrupt = false;
    extIrqConnect(EXT_IRQ_MOTHERBOARD_FPGA, countingHandler, 0);
    rd(INT_STATUS);
    enableHostInterrupt();
    wr(INT_STATUS, MB_INT_CHOP_A);
    wr(CHOPPER_CTRL_A, 0x0005);   // T-Series: a chop every 179 / 78125 s
    // Taken before the clock is advanced, so the start is the first tick of the run and that tick
    // makes no chops itself.
    uint64_t start = tickGet64() + 1;   // the model starts the chopper at its next tick
    taskSpawn("tTick", 100, 0, 8192, tickTaskEntry);
    kernelAdvance(50);
    // Chops made by tick k: floor((k - start) * 78125 / (179 * 100)).
    auto dueBy = [start](uint64_t k) { return k <= start ? 0 : (k - start) * 78125 / 17900; };
    ASSERT_EQ(seenAtTick.size(), 50u);
    // At tick k the task must see only what was due by k - 1. The ticks after the start bring the
    // total to 4, 8 and 13 (78125 / 17900 is 4.36 a tick, rounded down), so at start + 3 the task
    // still sees 8, and 13 would mean that the chops ran first.
    for (const TickSeen& s : seenAtTick) ASSERT_EQ(s.handled, dueBy(s.tick - 1)) << "tick " << s.tick;
    EXPECT_EQ(chopsHandled, dueBy(tickGet64()));
    EXPECT_FALSE(handlerOutsideInterrupt);
}

// On the simulated clock the model rests while idle ticks pass, and a
// chopper started then starts at the next tick, as it does when the model
// serves every tick: a task woken at each tick sees the same chops either way.
SEM_ID scenarioDone;
// The whole scenario runs in a task, so that its register writes fall at ticks reached by delays.
// It records 30 ticks, stops the chopper and only then reports that it is done, so the handler
// adds nothing while the session is taken down.
int idleThenChopEntry(long, long, long, long, long, long, long, long, long, long) {
    taskDelay(40);   // idle ticks
    taskDelay(7);
    extIrqConnect(EXT_IRQ_MOTHERBOARD_FPGA, countingHandler, 0);
    busRead16(MB_WINDOW + INT_STATUS);
    busWrite16(MB_HOST_FPGA + 0x0A, 0x0004);
    busWrite16(MB_HOST_FPGA + 0x06, 0x0004);
    busWrite16(MB_WINDOW + INT_STATUS, MB_INT_CHOP_A);
    busWrite16(MB_WINDOW + CHOPPER_CTRL_A, 0x0005);
    for (int i = 0; i < 30; ++i) {
        taskDelay(1);
        seenAtTick.push_back({tickGet(), chopsHandled});
    }
    busWrite16(MB_WINDOW + CHOPPER_CTRL_A, 0x0004);
    semGive(scenarioDone);
    return 0;
}

// Runs the scenario once in a kernel session of its own and cleans up after itself, since no
// fixture does it here. The results come back as pairs because these can be compared with ==,
// which TickSeen does not define.
std::vector<std::pair<uint32_t, uint64_t>> idleThenChop(const std::filesystem::path& dir, bool keepAwake) {
    std::filesystem::remove_all(dir);
    hostSetStateDir(dir.string());
    seenAtTick.clear();
    chopsHandled = 0;
    kernelSimulatedPaceSet(200);
    kernelInit(KernelClock::Simulated);
    motherboardInstall(false);
    if (keepAwake) motherboardSetServiceHook([] {});   // works at every tick: the model never rests
    scenarioDone = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    taskSpawn("tIdle", 100, 0, 8192, idleThenChopEntry);
    // The wait has a limit, so a scenario that never ends fails the test instead of hanging it.
    EXPECT_EQ(semTake(scenarioDone, 100000), OK);
    motherboardSetServiceHook(nullptr);
    motherboardRemove();
    extIrqDisconnect(EXT_IRQ_MOTHERBOARD_FPGA);
    kernelShutdown();
    kernelSimulatedPaceSet(1);
    os_nvRamWindowClose();
    std::filesystem::remove_all(dir);
    std::vector<std::pair<uint32_t, uint64_t>> seen;
    for (const TickSeen& t : seenAtTick) seen.push_back({t.tick, t.handled});
    return seen;
}

// A plain TEST without the fixture, whose SetUp would already have started a kernel on the virtual
// clock. The run with the hook is the reference; ticks and counts must both agree. Two runs
// without a single chop would agree as well, so the reference must first show more than 100.
TEST(MotherboardSimulatedClock, AChopperStartedAfterIdleTicksStartsAsIfEveryTickWasServed) {
    const auto dir = std::filesystem::temp_directory_path() / ("duo_mb_idle_" + std::to_string(::getpid()));
    const auto awake = idleThenChop(dir, true);
    const auto resting = idleThenChop(dir, false);
    ASSERT_EQ(awake.size(), 30u);
    EXPECT_GT(awake.back().second, 100u);   // it chopped
    EXPECT_EQ(resting, awake);
}

// ---- sensor detection --------------------------------------------------------------------

// The firmware's band search on one connector: thresholds written, band found
// (6: none), threshold left.
struct Search {
    int band;
    std::vector<uint16_t> written;
    uint16_t left;
};
// Goes through the bands from the top, writing each one's lower bound until the connector's status
// bit is set, then writes the band's upper bound. For a level of 600, 966 and 702 give nothing and
// 453 sets the bit: band 2, three values in written, 702 left. The upper bound appears in left but
// not in written. With no hit all six are written and 56 stays.
Search bandSearch(int channel, int connector) {
    static const uint16_t low[] = {966, 702, 453, 298, 170, 56};
    static const uint16_t high[] = {1023, 966, 702, 453, 298, 170};
    // Each channel has two threshold registers, front and then rear, so channel B's rear one is at
    // 4 + 2 = 6 bytes from the first. The connector number also picks the bit in the channel's
    // status register.
    uint32_t thr = LEVEL_DETECT_A_FRONT + 4 * channel + 2 * connector;
    uint32_t status = channel ? SENSOR_STATUS_B : SENSOR_STATUS_A;
    Search s{6, {}, 0};
    for (int i = 0; i < 6; ++i) {
        busWrite16(MB_WINDOW + thr, low[i]);
        s.written.push_back(low[i]);
        s.left = low[i];
        if (busRead16(MB_WINDOW + status) & (1u << connector)) {
            busWrite16(MB_WINDOW + thr, high[i]);
            s.band = i;
            s.left = high[i];
            break;
        }
    }
    return s;
}

// Puts both connectors' thresholds at 1023, the top bound of the search, so that a search does not
// start from the threshold an earlier one left.
void resetDetect(int channel) {
    busWrite16(MB_WINDOW + LEVEL_DETECT_A_FRONT + 4 * channel, 1023);
    busWrite16(MB_WINDOW + LEVEL_DETECT_A_FRONT + 4 * channel + 2, 1023);
}

TEST_F(MotherboardTest, DetectionBandsFollowTheIdentificationVoltage) {
    struct Case {
        int level;
        int band;
        size_t writes;
        uint16_t left;
    } cases[] = {
        {MB_OPEN_CONNECTOR_LEVEL, 0, 1, 1023},   // no sensor
        {800, 1, 2, 966},                        // T-Series
        {600, 2, 3, 702},                        // between 453 and 702: D type
        {400, 3, 4, 453},
        {200, 4, 5, 298},
        {100, 5, 6, 170},
        {30, 6, 6, 56},                          // below 56: A type, no delta
    };
    for (const Case& c : cases) {
        TestSensor sensor(c.level, MB_OPEN_CONNECTOR_LEVEL);
        // The open connector is tested with nothing plugged in, so this row covers the model's own
        // level and not one reported by a sensor.
        motherboardPlug(MB_CHANNEL_B, c.level == MB_OPEN_CONNECTOR_LEVEL ? nullptr : &sensor);
        resetDetect(MB_CHANNEL_B);
        Search s = bandSearch(MB_CHANNEL_B, MB_FRONT_CONNECTOR);
        EXPECT_EQ(s.band, c.band) << "level " << c.level;
        EXPECT_EQ(s.written.size(), c.writes) << "level " << c.level;
        EXPECT_EQ(s.left, c.left) << "level " << c.level;
        EXPECT_EQ(rd(SENSOR_STATUS_B) & 1, 0) << "re-armed without a delta, level " << c.level;
    }
}

// Front and rear differ, so a search that used the other connector's register or status bit would
// return the two bands swapped.
TEST_F(MotherboardTest, RearConnectorIsSearchedOnItsOwnRegisters) {
    TestSensor rearOnly(MB_OPEN_CONNECTOR_LEVEL, 800);
    motherboardPlug(MB_CHANNEL_A, &rearOnly);
    resetDetect(MB_CHANNEL_A);
    EXPECT_EQ(bandSearch(MB_CHANNEL_A, MB_REAR_CONNECTOR).band, 1);
    EXPECT_EQ(bandSearch(MB_CHANNEL_A, MB_FRONT_CONNECTOR).band, 0);
}

TEST_F(MotherboardTest, PlugAndUnplugAfterTheSearchRaiseTheChangeInterrupt) {
    wr(INT_STATUS, MB_INT_SENSOR_A);
    // The search must come before the plug: it leaves the threshold against which a change is
    // noticed. It also sets the status bit on its way, and the read after it makes sure that this
    // alone is no interrupt.
    resetDetect(MB_CHANNEL_A);
    ASSERT_EQ(bandSearch(MB_CHANNEL_A, MB_FRONT_CONNECTOR).band, 0);
    EXPECT_EQ(rd(INT_STATUS), 0) << "the search itself raises nothing";

    TestSensor sensor(800, MB_OPEN_CONNECTOR_LEVEL);
    motherboardPlug(MB_CHANNEL_A, &sensor);
    EXPECT_EQ(rd(INT_STATUS), MB_INT_SENSOR_A);
    // The level of 800 is below the 1023 left by the search and the bit is set all the same, so it
    // marks a change since then and not just a level above the threshold.
    EXPECT_EQ(rd(SENSOR_STATUS_A) & 1, 1);
    resetDetect(MB_CHANNEL_A);
    EXPECT_EQ(bandSearch(MB_CHANNEL_A, MB_FRONT_CONNECTOR).band, 1);

    motherboardPlug(MB_CHANNEL_A, nullptr);
    EXPECT_EQ(rd(INT_STATUS), MB_INT_SENSOR_A);
    resetDetect(MB_CHANNEL_A);
    EXPECT_EQ(bandSearch(MB_CHANNEL_A, MB_FRONT_CONNECTOR).band, 0);
}

// ---- peak path, outputs, housekeeping ------------------------------------------------------

TEST_F(MotherboardTest, PeakAdcDataIsAvailableAfterAShortConversion) {
    TestSensor sensor(800, MB_OPEN_CONNECTOR_LEVEL);
    motherboardPlug(MB_CHANNEL_B, &sensor);
    // Each converter has its two data halves at 0 and 2, its start at 4 and its ready bit at 6;
    // the calibration converter follows the temperature one 8 bytes on.
    const uint32_t cal = PEAK_ADC_B + 8, temp = PEAK_ADC_B;
    EXPECT_EQ(rd(cal + 6) & 1, 1) << "a free-running converter has data";
    wr(cal + 4, 1);   // start
    EXPECT_EQ(rd(cal + 6) & 1, 0);
    // Processor time alone finishes this conversion, with no tick passing, so code that polls the
    // ready bit without giving up the processor still gets its data.
    hostCpuConsume(1'000'000);
    EXPECT_EQ(rd(cal + 6) & 1, 1) << "1 ms of processor time";
    EXPECT_EQ(rd(cal), 0x1234);
    EXPECT_EQ(rd(cal + 2), 0x5678);

    wr(temp + 4, 1);
    EXPECT_EQ(rd(temp + 6) & 1, 0);
    kernelAdvance(1);
    EXPECT_EQ(rd(temp + 6) & 1, 1) << "or the model's next tick";
    EXPECT_EQ(rd(temp), 0x0ABC);
    EXPECT_EQ(rd(temp + 2), 0xDEF0);
}

TEST_F(MotherboardTest, ChannelOutputsReachThePluggedSensor) {
    TestSensor sensor(800, MB_OPEN_CONNECTOR_LEVEL);
    motherboardPlug(MB_CHANNEL_B, &sensor);
    // Pairs each register with the output field it must reach, through a pointer to member, so one
    // loop can check them all.
    struct Case {
        uint32_t off;
        uint16_t MbChannelOutputs::*field;
    } cases[] = {
        {CHOP_LEVEL_B, &MbChannelOutputs::chopLevel1},   {CHOP_LEVEL_B + 2, &MbChannelOutputs::chopLevel2},
        {CHOPPER_CTRL_B, &MbChannelOutputs::chopperCtrl}, {PATH_CTRL_B, &MbChannelOutputs::pathCtrl},
        {METER_LATCH_B, &MbChannelOutputs::meterLatch},   {PEAK_DAC_B, &MbChannelOutputs::calDac},
        {PEAK_DAC_B + 6, &MbChannelOutputs::highGainDac}, {0x110, &MbChannelOutputs::wexelLowGainDac},
        {REF_CALIBRATOR, &MbChannelOutputs::refCalibrator},
    };
    uint16_t v = 0x100;
    for (const Case& c : cases) {
        bool shared = c.off == REF_CALIBRATOR;
        // The value goes up with each row, starting at 0x101, so a field still holding an earlier
        // row's value cannot pass. It also lets the last check tell whether channel A got the same
        // write, which is expected only for the reference calibrator.
        wr(c.off, ++v);
        EXPECT_EQ(sensor.last.*(c.field), v) << std::hex << c.off;
        EXPECT_EQ(motherboardOutputs(MB_CHANNEL_B).*(c.field), v) << std::hex << c.off;
        EXPECT_EQ(motherboardOutputs(MB_CHANNEL_A).*(c.field) == v, shared) << std::hex << c.off;
    }
}

TEST_F(MotherboardTest, RangeCalibratorWordsReachBothChannels) {
    TestSensor sensor(800, MB_OPEN_CONNECTOR_LEVEL);
    motherboardPlug(MB_CHANNEL_A, &sensor);
    wr(RANGE_CAL_ROUTING, 0x0041);
    wr(RANGE_CAL_DATA, 0x0012);       // positive code 0x00123456
    wr(RANGE_CAL_DATA + 2, 0x3456);
    wr(RANGE_CAL_DATA + 4, 0xFFED);   // and its two's complement
    wr(RANGE_CAL_DATA + 6, 0xCBAA);
    wr(RANGE_CAL_DATA + 10, 1);
    // The sensor sits on channel A and the other copy is channel B's, so one loop covers both
    // channels. Each code is joined from two writes, upper half first: 0xFFED and 0xCBAA give
    // 0xFFEDCBAA, which is 0x00123456 inverted plus 1.
    for (const MbChannelOutputs& o : {sensor.last, motherboardOutputs(MB_CHANNEL_B)}) {
        EXPECT_EQ(o.rangeCalRouting, 0x0041);
        EXPECT_EQ(o.rangeCalPositive, 0x00123456u);
        EXPECT_EQ(o.rangeCalNegative, 0xFFEDCBAAu);
        EXPECT_TRUE(o.rangeCalRunning);
    }
}

TEST_F(MotherboardTest, OverloadAndTriggerStatusAreSetOnDemand) {
    EXPECT_EQ(rd(OVERLOAD_A) & 1, 0);
    motherboardSetOverload(MB_CHANNEL_A, true);
    EXPECT_EQ(rd(OVERLOAD_A) & 1, 1);
    EXPECT_EQ(rd(OVERLOAD_B) & 1, 0);
    motherboardSetTriggerStatus(true);
    EXPECT_EQ(rd(TRIG_IN_STATUS) & 1, 1);
}

TEST_F(MotherboardTest, HousekeepingAdcShowsPlausibleRails) {
    struct Case {
        int channel;
        double scale, offset, expected;
    } cases[] = {
        {0, 1, 0, 1.2},  {1, 2, 0, 2.5}, {2, 2, 0, 3.3}, {3, 4.4, 0, 5.0},
        {4, 7.8, 0, 12.0}, {6, 4.4, -11.22, -5.0}, {7, 7.8, -22.44, -12.0},
    };
    for (const Case& c : cases) {
        uint32_t off = ADC_FIRST + 2 * c.channel;
        wr(off, 0);
        wr(off, 0);
        // A full count of 65536 stands for 2.5 V at the converter; scale and offset turn that into
        // the rail. The offset is what lets a negative rail be read: on channel 6, -5 V comes from
        // (11.22 - 5) / 4.4 = 1.414 V, a count of about 37058.
        double v = rd(off) * 2.5 / 65536 * c.scale + c.offset;
        EXPECT_NEAR(v, c.expected, 0.01) << "channel " << c.channel;
    }
}

TEST_F(MotherboardTest, GeneralControlShowsConditionsAndSwitchesOff) {
    // A routine without captures can still reach a static. It is set to 0 by hand because it would
    // keep its count if the test ran again in the same process.
    static int offs;
    offs = 0;
    motherboardSetPowerOffRoutine([] { ++offs; });
    struct Case {
        // With AC present and no failure all three bits are set, 0x00C4. Losing AC clears bit 2, a
        // failed fan clears bit 7 and over-temperature clears bit 6, since the last two are active
        // low.
        bool ac, fanFailed, overTemp;
        uint16_t bits;   // AC present 2, over-temperature 6 (low), fan failed 7 (low)
    } cases[] = {
        {true, false, false, 0x00C4},
        {false, false, false, 0x00C0},
        {true, true, false, 0x0044},
        {true, false, true, 0x0084},
    };
    for (const Case& c : cases) {
        MbConditions k = motherboardConditions();
        k.ac = c.ac;
        k.fanFailed = c.fanFailed;
        k.overTemperature = c.overTemp;
        motherboardSetConditions(k);
        EXPECT_EQ(rd(GENERAL_CTRL) & 0x00C4, c.bits);
    }
    wr(GENERAL_CTRL, MB_GC_FAN_DRIVE | MB_GC_VGA);
    EXPECT_EQ(rd(GENERAL_CTRL) & 0x0101, 0x0101);
    // Writing the fan and VGA bits must not switch off; the routine runs only with the power-off
    // bit, once for the one write.
    EXPECT_EQ(offs, 0);
    wr(GENERAL_CTRL, MB_GC_POWER_OFF);
    EXPECT_EQ(offs, 1);
    EXPECT_EQ(motherboardPowerOffs(), 1u);
}

TEST_F(MotherboardTest, FpgaVersionIsReadOnly) {
    uint16_t v = rd(FPGA_VERSION);
    // Adding 1 makes the written value differ from the version, whatever that is, so a write that
    // got through would be noticed.
    wr(FPGA_VERSION, static_cast<uint16_t>(v + 1));
    EXPECT_EQ(rd(FPGA_VERSION), v);
}

// ---- memories ---------------------------------------------------------------------------

TEST_F(MotherboardTest, NvRamIsTheHostWindowByteForByte) {
    auto* window = static_cast<uint8_t*>(os_nvRamWindow(MB_NVRAM_SIZE));
    ASSERT_NE(window, nullptr);
    busWrite32(MB_NVRAM_BASE + 4, 0x12345678);
    // The bus is big-endian: the word's top byte 0x12 lies at the lowest address. The window shows
    // this byte order whatever the host's own is, and bytes stored through the window are read by
    // the bus in the same order.
    EXPECT_EQ(window[4], 0x12);
    EXPECT_EQ(window[7], 0x78);
    window[8] = 0xAB;
    window[9] = 0xCD;
    EXPECT_EQ(busRead16(MB_NVRAM_BASE + 8), 0xABCD) << "bus 0x40040008 is the state store's first byte";
    busWrite8(MB_NVRAM_BASE + MB_NVRAM_SIZE - 1, 0x5A);
    EXPECT_EQ(window[MB_NVRAM_SIZE - 1], 0x5A);

    os_nvRamWindowClose();   // a power-down of the host layer
    EXPECT_EQ(busRead32(MB_NVRAM_BASE + 4), 0xFFFFFFFFu) << "no window: reads all ones";
    // Written while no window is open, this 0 must be lost. Both the file and the window mapped
    // again later still show 0x12345678.
    busWrite32(MB_NVRAM_BASE + 4, 0);
    // The file is read after the window is closed, so what it holds is what a power-down leaves
    // behind. The word is at byte 4, hence the 8 bytes read and the comparison from head + 4.
    std::ifstream file(dir_ / "nvram.bin", std::ios::binary);
    char head[8];
    file.read(head, 8);
    EXPECT_EQ(std::memcmp(head + 4, "\x12\x34\x56\x78", 4), 0) << "kept in nvram.bin";
    os_nvRamWindow(MB_NVRAM_SIZE);
    EXPECT_EQ(busRead32(MB_NVRAM_BASE + 4), 0x12345678u) << "mapped again";
}

TEST_F(MotherboardTest, GraphicsMemoryIsTheLcdMemoryAndGpioIsReadable) {
    busWrite16(MB_GRAPHICS_MEM, 0x55AA);
    EXPECT_EQ(lcdMemory()[0], 0x55);
    EXPECT_EQ(lcdMemory()[1], 0xAA);
    // The last two bytes check the far end of the memory. The byte set is the first of its
    // halfword, so it arrives in the upper half of the value read.
    lcdMemory()[LCD_MEM_SIZE - 2] = 0x12;
    EXPECT_EQ(busRead16(MB_GRAPHICS_MEM + LCD_MEM_SIZE - 2) >> 8, 0x12);
    // The two writes differ only in bit 0, and the GPIO value must follow it both ways.
    busWrite32(MB_DISPLAY_REGS + 0x64, 0x20010001);
    EXPECT_EQ(motherboardDisplayGpio() & 1, 1u);
    busWrite32(MB_DISPLAY_REGS + 0x64, 0x20010000);
    EXPECT_EQ(motherboardDisplayGpio() & 1, 0u);
}

}  // namespace
