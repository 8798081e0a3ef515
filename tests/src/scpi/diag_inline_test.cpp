// The service diagnostics of the battery, the fan, the range calibrator, the
// auto-zero switch, zero averaging, the DSP status text and sensor
// detection, through a connection against the objects they reach.
#include <cstring>
#include <string>
#include <vector>

#include "include/rangeCalibratorCoord.h"
#include "platform/motherboard.h"
#include "src/common/process_signals.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/task_buffers.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/scpi/diag_channels.h"
#include "tests/src/scpi/recording_channel.h"

namespace {

// Runs service queries and commands against the objects behind them: the motherboard model, the
// range calibrator's coordinator, the channels' records and a shared text buffer. DiagInline adds
// the CW processing object to the channel fixture, and its tests set a condition or field, send a
// message, then compare the reply with the object's state. SensorDetect instead spawns two channel
// tasks of its own, because there the order in which they are told and answer is what matters.
constexpr int HARDWARE_MISSING = -241, SUFFIX_OUT_OF_RANGE = -114, SYSTEM_ERROR = -310;

class DiagInline : public DiagChannels {
protected:
    void SetUp() override {
        DiagChannels::SetUp();
        cwStuff = new cwProcessing;
        // Handed to the kept objects, which is why TearDown clears the global pointer without
        // deleting.
        keptObjects().push_back(cwStuff);
    }
    void TearDown() override {
        cwStuff = nullptr;
        DiagChannels::TearDown();
    }
    // Reads the model's present conditions, lets the callback alter some and writes all of them
    // back, so fields not named keep their values. The callback is a plain function pointer, so a
    // lambda passed here cannot capture.
    static void conditions(void (*change)(MbConditions&)) {
        MbConditions c = motherboardConditions();
        change(c);
        motherboardSetConditions(c);
    }
    // Channel c's CW input is the range calibrator's (path control bit 2 low).
    static bool onRangeCalibrator(int c) { return (motherboardOutputs(c).pathCtrl & 0x4) == 0; }
};

TEST_F(DiagInline, BatteryQueriesAnswerTheDriversReadings) {
    // The readings all differ, so a query that answered from the wrong field would be noticed.
    conditions([](MbConditions& c) {
        c.ac = false;
        c.battery = true;
        c.batteryCharge = 57;
        c.batteryCapacity = 3100;
        c.batteryRunTime = 95;
        c.batteryTemperature = 31;
        c.batteryVoltage = 11800;
        c.batteryCurrent = -350;
    });
    const struct {
        const char* query;
        const char* answer;
    } cases[] = {
        {"DIAG:BATT?", "1"},        {"DIAG:BATT:ACABS?", "0"},  {"DIAG:BATT:CAP?", "3100"},
        {"DIAG:BATT:CHAR?", "57"},  {"DIAG:BATT:TIME?", "95"},  {"DIAG:BATT:TEMP?", "31"},
        {"DIAG:BATT:VOLT?", "11800"}, {"DIAG:BATT:CURR?", "-350"},
    };
    for (const auto& c : cases) {
        std::string a = ask(c.query);
        // Only a leading plus is dropped, so "+57" and "57" compare alike while the sign of -350
        // stays.
        if (!a.empty() && a[0] == '+') a.erase(0, 1);
        EXPECT_EQ(a, c.answer) << c.query;
    }
    EXPECT_EQ(errors(), std::vector<int>{});
}

// No battery: the charger still tells so, and a reading of the battery is
// a system error with no answer instead of a value never read.
TEST_F(DiagInline, AFailedBatteryReadAnswersNothing) {
    conditions([](MbConditions& c) { c.battery = false; });
    // Whether a battery is there is known without reading it, so this query answers 0 where the
    // readings below fail.
    EXPECT_EQ(number("DIAG:BATT?"), 0);
    EXPECT_EQ(errors(), std::vector<int>{});
    for (const char* query : {"DIAG:BATT:CAP?", "DIAG:BATT:CHAR?", "DIAG:BATT:TIME?", "DIAG:BATT:TEMP?",
                              "DIAG:BATT:VOLT?", "DIAG:BATT:CURR?"}) {
        EXPECT_EQ(ask(query), "") << query;
        EXPECT_EQ(errors(), std::vector<int>{SYSTEM_ERROR}) << query;
    }
    // With the bus itself failing, even the presence query has nothing to go by.
    motherboardSetSmbusFault(MbSmbusFault::Error);
    EXPECT_EQ(ask("DIAG:BATT?"), "");
    EXPECT_EQ(errors(), std::vector<int>{SYSTEM_ERROR}) << "nor does a charger that does not answer";
    motherboardSetSmbusFault(MbSmbusFault::None);
}

TEST_F(DiagInline, FanFailureIsTheTemperatureControls) {
    // The failure comes first and is then taken back, so an answer that stuck at 1 would fail the
    // second pass.
    for (bool failed : {true, false}) {
        conditions(failed ? [](MbConditions& c) { c.fanFailed = true; } : [](MbConditions& c) { c.fanFailed = false; });
        EXPECT_EQ(number("DIAG:FAN:FAIL?"), failed ? 1 : 0);
    }
}

// Both channels hold heads measured through their own inputs: the forced
// channel's input alone goes onto the calibrator, and the query answers it.
TEST_F(DiagInline, TheRangeCalibratorIsForcedOntoTheSuffixsChannel) {
    RangeCALCoord* coord = cwStuff->rangeCalCoord();
    // Suffix 3 is not refused here; it lands on channel B as 2 does. The order B, A, B makes each
    // command change the connection the one before it left.
    const struct {
        const char* command;
        range_cal_chan_t forced;
        bool onA, onB;
    } cases[] = {
        {"DIAG2:BIST:CW:FRCAL", RANG_CAL_CHAN_B, false, true},
        {"DIAG:BIST:CW:FRCAL", RANG_CAL_CHAN_A, true, false},
        {"DIAG3:BIST:CW:FRCAL", RANG_CAL_CHAN_B, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ask(c.command);
        EXPECT_EQ(errors(), std::vector<int>{});
        EXPECT_EQ(coord->getForceRangeCalChan(), c.forced);
        // The query carries no suffix and still names whichever channel was forced.
        EXPECT_EQ(number("DIAG:BIST:CW:FRCAL?"), int(c.forced));
        EXPECT_EQ(onRangeCalibrator(0), c.onA);
        EXPECT_EQ(onRangeCalibrator(1), c.onB);
    }
    // The next decision (a sensor change) follows the rule again.
    coord->determineRangeCalConnect(false);
    EXPECT_EQ(number("DIAG:BIST:CW:FRCAL?"), int(RANG_CAL_NONE));
    // Channel B was the last one forced, so this is the input that has to leave the calibrator.
    EXPECT_FALSE(onRangeCalibrator(1));
}

TEST_F(DiagInline, TheAutoZeroSwitchFlagOfChannelsAAndB) {
    for (channel_t c : {CHANNEL_A, CHANNEL_B}) {
        // Channels count from 0 and suffixes from 1: CHANNEL_A gives DIAG1.
        const std::string root = "DIAG" + std::to_string(c + 1) + ":ZERO:SWIT:DIS";
        // Off comes last, so channel A's flag is 0 again when channel B's pass checks that it is
        // untouched.
        for (bool on : {true, false}) {
            ask(root + (on ? " 1" : " 0"));
            EXPECT_EQ(ab(c)->disableAutoZeroswitchForDorrit, on) << root;
            EXPECT_EQ(number(root + "?"), on ? 1 : 0) << root;
        }
        EXPECT_EQ(ab(channel_t(1 - c))->disableAutoZeroswitchForDorrit, 0) << "the other channel's is untouched";
    }
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(DiagInline, ZeroAveragingShiftsByRangeKeyword) {
    const struct {
        const char* range;
        // The index in zero_average_shifts that the keyword selects; LOW and AUTO share element 1.
        int element;
    } cases[] = {{"UPP", 0}, {"LOW", 1}, {"AUTO", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        // The two start values differ from each other and from the 3 that is written, so a write
        // to the wrong element or to both is visible.
        record(CHANNEL_B)->zero_average_shifts[0] = 7;
        record(CHANNEL_B)->zero_average_shifts[1] = 8;
        ask(std::string("DIAG2:ZERO:AVER ") + c.range + ",3");
        EXPECT_EQ(record(CHANNEL_B)->zero_average_shifts[c.element], 3);
        // After UPP element 1 must still hold 8; after LOW or AUTO element 0 must still hold 7.
        EXPECT_EQ(record(CHANNEL_B)->zero_average_shifts[1 - c.element], c.element == 0 ? 8 : 7);
        EXPECT_EQ(number(std::string("DIAG2:ZERO:AVER? ") + c.range), 3);
        EXPECT_EQ(errors(), std::vector<int>{});
    }
    // A shift beyond any sample count a zero can take is refused.
    for (const char* value : {"16", "MAX"}) {
        // MAX is refused like 16 and is not turned into the largest accepted shift, which is 15.
        ask(std::string("DIAG2:ZERO:AVER UPP,") + value);
        EXPECT_EQ(errors(), std::vector<int>{-222}) << value;
    }
    ask("DIAG2:ZERO:AVER UPP,15");
    EXPECT_EQ(record(CHANNEL_B)->zero_average_shifts[0], 15);
    EXPECT_EQ(errors(), std::vector<int>{});

    setSensor(CHANNEL_B, NO_SENSOR, NOT_KNOWN, 0);
    record(CHANNEL_B)->zero_average_shifts[0] = 7;
    ask("DIAG2:ZERO:AVER UPP,3");
    EXPECT_EQ(ask("DIAG2:ZERO:AVER? UPP"), "");
    // The command and the query each leave an entry, and the 7 set beforehand shows that the
    // refused command wrote nothing.
    EXPECT_EQ(errors(), (std::vector<int>{HARDWARE_MISSING, HARDWARE_MISSING}));
    EXPECT_EQ(record(CHANNEL_B)->zero_average_shifts[0], 7);
}

// A suffix beyond the channels each handler reaches.
TEST_F(DiagInline, SuffixesBeyondTheirChannelsAreRefused) {
    for (const char* message : {"DIAG5:ZERO:AVER? UPP", "DIAG5:ZERO:AVER UPP,3", "DIAG3:ZERO:SWIT:DIS 1",
                                "DIAG3:ZERO:SWIT:DIS?", "DIAG3:DSP:STAT?"}) {
        EXPECT_EQ(ask(message), "") << message;
        EXPECT_EQ(errors(), std::vector<int>{SUFFIX_OUT_OF_RANGE}) << message;
    }
}

// The answer is the shared response text up to its end, not the buffer.
TEST_F(DiagInline, DspStatusAnswersTheSharedResponseText) {
    // The fill has no terminator and comes before the text, so a reply that ran past the text's
    // end would carry x characters.
    std::memset(standard_tmp_scpi_buff, 'x', sizeof standard_tmp_scpi_buff);
    std::strcpy(scpi_resp_str, "DSP A idle");
    EXPECT_EQ(ask("DIAG2:DSP:STAT?"), "DSP A idle");
    EXPECT_EQ(errors(), std::vector<int>{});
}

// Sensor detection: each channel's task is told of a sensor change and
// answers before the next is told, A first.
class SensorDetect : public Connection {
protected:
    void SetUp() override {
        Connection::SetUp();
        scpiGuardSemaphore = semMCreate(SEM_Q_FIFO);
        for (int c = 0; c < 2; ++c) {
            sensors[c].type = {T_SERIES, KESTO, STD, 0};
            chans[c] = testChannelSpawn(channel_t(c), c == 0 ? "CHA" : "CHB", &sensors[c]);
            channels[c] = chans[c];
        }
        // Lets both channel tasks run until they wait, before a test sends them anything.
        kernelRunUntilIdle();
    }
    void TearDown() override {
        channels[0] = channels[1] = nullptr;
        // The base tear-down ends the kernel and its tasks; only then can the channel objects
        // those tasks run on be deleted.
        Connection::TearDown();
        for (TestChannel* c : chans) delete c;
        scpiGuardSemaphore = nullptr;
    }
    // The channels hold pointers to these, so they are members and live as long as the fixture.
    sensor sensors[2]{};
    TestChannel* chans[2] = {};
};

// The entry function of a spawned task, which takes its arguments as longs: the first is the value
// to pass on, the second the address of the caller's flag. The flag is set only after the call
// returns, so it tells that both channels have been dealt with.
int detectTask(long on, long done, long, long, long, long, long, long, long, long) {
    diag_sens_det_enable_c(Qzl_Boolean(on));
    *reinterpret_cast<bool*>(done) = true;
    return 0;
}

TEST_F(SensorDetect, ChannelsAThenBDetectAgainWhateverTheValue) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        // The channels stay the same for both passes, so the events of the first are cleared.
        chans[0]->done.clear();
        chans[1]->done.clear();
        // Holds channel A's task back, which leaves the detection call waiting for its answer.
        chans[0]->busy = true;
        bool done = false;
        // The call blocks until the channels answer, so it runs in a task of its own and leaves
        // the test free to release channel A.
        taskSpawn("tDetect", 130, 0, 8000, detectTask, long(on), reinterpret_cast<long>(&done));
        kernelRunUntilIdle();
        EXPECT_TRUE(chans[0]->done.empty());
        EXPECT_TRUE(chans[1]->done.empty()) << "B is told only once A has answered";
        // Cleared before the semaphore is given, so channel A's task finds it off when it wakes.
        chans[0]->busy = false;
        semGive(chans[0]->release);
        kernelRunUntilIdle();
        EXPECT_EQ(chans[0]->done, std::vector<uint32_t>{SENSOR_CHANGE_EVENT});
        EXPECT_EQ(chans[1]->done, std::vector<uint32_t>{SENSOR_CHANGE_EVENT});
        // The flag is a local whose address the task holds, so the task has to be past its write
        // before this pass ends.
        EXPECT_TRUE(done);
    }
}

}  // namespace
