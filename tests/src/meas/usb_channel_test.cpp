// Channel C with a simulated USB power sensor: its USB task's attach,
// zeroing, settings push and measurement polling, and the channel task that
// publishes what the link fetched, on the virtual clock.
#include <algorithm>
#include <string>

#include "include/ist_safe_write.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardBatteryCtrl.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/scpi/common_cmds.h"
#include "src/vrex_tabs/istate_table.h"
#include "usb_channel_fixture.h"

namespace {

struct Observed {
    ObserverInst_t observer{};
    int updates = 0;
    double last = 0;
};
void observe(ObserverInst_t* o, Topic_t topic) {
    auto* seen = reinterpret_cast<Observed*>(o);
    ++seen->updates;
    seen->last = static_cast<Channel*>(topic.ptr)->cwMeas.cwData.average;
}

constexpr int POLL = 20;   // ticks: 200 ms at 100 ticks per second

class UsbChannelTest : public UsbChannelFixture {
protected:
    void SetUp() override {
        UsbChannelFixture::SetUp();
        answer("INIT:CONT?", "1");
        answer("FETCH?", "1.000e-4");
        answer("MEM:CAT:TABL?", "0,26400,\"LOSS1,FDO,8\"");
        answer("MEM:TABL:FREQ:POIN?", "1");
        answer("MEM:TABL:GAIN:POIN?", "1");
        answer("MEM:TABL:FREQ?", "1.000000e+09");
        answer("MEM:TABL:GAIN?", "100.0");
    }
    // The sensor's offset tables reached channel C's mirror.
    bool tablesRead() {
        uint8_t name[FdoTable::NAME_LENGTH + 1] = "";
        fdoTable->getUsbChCDName(0, name, CHANNEL_C);
        return std::string(reinterpret_cast<char*>(name)) == "LOSS1";
    }
    // Plugs the sensor and starts the polling: the next poll cycle sees the
    // sensor (cycle 0).  The tick of the start.
    uint64_t plugAndStart() {
        plugC();
        linkC()->usb_start();
        kernelRunUntilIdle();
        return tickGet64();
    }
    bool traced(const std::string& line) const { return std::find(trace_.begin(), trace_.end(), line) != trace_.end(); }
    // Waits until the call trace shows `line`; the tick it appeared at.
    uint64_t waitFor(const std::string& line, int maxTicks = 100 * POLL) {
        for (int t = 0; t < maxTicks; ++t) {
            std::vector<std::string> got = callTrace_take();
            trace_.insert(trace_.end(), got.begin(), got.end());
            if (std::find(got.begin(), got.end(), line) != got.end()) return tickGet64();
            taskDelay(1);
        }
        ADD_FAILURE() << "no " << line;
        return 0;
    }
    // Waits until the sensor has received `command`; the tick it had.
    // (a command that begins with `command` when `prefix` is set).
    uint64_t waitForCommand(const std::string& command, bool prefix = false, int maxTicks = 100 * POLL) {
        for (int t = 0; t < maxTicks; ++t) {
            for (const std::string& c : sent())
                if (c == command || (prefix && c.rfind(command, 0) == 0)) return tickGet64();
            taskDelay(1);
        }
        ADD_FAILURE() << "no " << command << " in " << ::testing::PrintToString(sent());
        return 0;
    }
    // Lets the link poll until it is ready, has read the sensor's tables
    // and has sent the settings (the automatic zero last).
    void ready() {
        plugAndStart();
        waitForCommand("CAL:ZERO:AUTO", true);
    }
    void startChannelTask() {
        chanC()->pid = activate_process("CHC", chanC());
        semTake(channelProcessReadySemaphore, WAIT_FOREVER);
    }

    std::vector<std::string> trace_;
};

std::string zeroing(const char* what) { return std::string(what) + " " + std::to_string(ZEROING) + " 2"; }

// The zeroing condition shows at cycle 8 and goes at cycle 25 with "*OPC?"
// answered 1; that first ready cycle sends the tables and settings and
// fetches nothing; later cycles fetch.
TEST_F(UsbChannelTest, AnAttachedSensorZeroesThenGetsItsSettingsThenIsPolled) {
    uint64_t start = plugAndStart();
    uint64_t shown = waitFor(zeroing("setCondition"));
    EXPECT_NEAR(double(shown - start), 9 * POLL, 1);   // cycle 0 one period after the start
    EXPECT_EQ(count("*OPC?"), 0);
    EXPECT_EQ(count("MEM:CAT:TABL?"), 0);
    EXPECT_EQ(waitFor(zeroing("clearCondition")) - shown, uint64_t(17 * POLL));
    EXPECT_EQ(count("*OPC?"), 1);
    EXPECT_FALSE(linkC()->zeroing);
    waitForCommand("CAL:ZERO:AUTO", true);   // the tables are read first, then the settings go out
    EXPECT_EQ(count("MEM:CAT:TABL?"), 1);
    EXPECT_TRUE(tablesRead());
    EXPECT_EQ(count("SENS:FREQ 5.000000e+07"), 1);
    EXPECT_EQ(count("FETCH?"), 0);
    taskDelay(POLL);
    EXPECT_EQ(count("FETCH?"), 1);
    EXPECT_DOUBLE_EQ(linkC()->getLastMeas(), 1e-4);
}

TEST_F(UsbChannelTest, ASensorStillZeroingAtCycleTwentyFiveIsReadyAtSeventyFive) {
    answer("*OPC?", "0");
    plugAndStart();
    uint64_t shown = waitFor(zeroing("setCondition"));
    uint64_t asked = waitFor(zeroing("clearCondition"));
    EXPECT_EQ(asked - shown, uint64_t(17 * POLL));
    EXPECT_TRUE(linkC()->zeroing);
    EXPECT_EQ(count("MEM:CAT:TABL?"), 0);
    uint64_t sentAt = waitForCommand("MEM:CAT:TABL?");
    EXPECT_NEAR(double(sentAt - asked), 50 * POLL, 2);   // the *OPC? exchange takes a tick or two
    EXPECT_EQ(count("*OPC?"), 1);
    EXPECT_EQ(count("FETCH?"), 0);
}

// A detach while zeroing clears the condition and the link's flags.
TEST_F(UsbChannelTest, ADetachWhileZeroingClearsTheCondition) {
    plugAndStart();
    waitFor(zeroing("setCondition"));
    ASSERT_TRUE(usbSimUnplug(&sensor_));
    waitFor(zeroing("clearCondition"));
    EXPECT_FALSE(linkC()->deviceAttached);
    EXPECT_FALSE(linkC()->zeroing);
    EXPECT_FALSE(linkC()->updateFdotable);
    const std::string console = capture_->log();
    EXPECT_LT(console.find("CH2: Sensor attached.\n"), console.find("CH2: Sensor deattached.\n"));
    EXPECT_NE(console.find("CH2: Sensor deattached.\n"), std::string::npos);
}

TEST_F(UsbChannelTest, TheTaskFetchesOnlyInFreeRunAtNormalOrDoubleSpeed) {
    ready();
    const struct {
        acquisitionMode_t acq;
        measurement_speed_t speed;
        bool fetches;
    } cases[] = {{ACQ_SINGLE_TRIG, NORMAL_SPEED, false}, {ACQ_CONT_TRIG, NORMAL_SPEED, false},
                 {ACQ_FREE_RUN, S_FAST_SPEED, false},    {ACQ_FREE_RUN, DOUBLE_SPEED, true}};
    for (const auto& c : cases) {
        IstSafeWriteEnum(IST_acquisitionMode, c.acq, CHANNEL_C);
        chanC()->speed = c.speed;
        sensor_.ClearLog();
        taskDelay(3 * POLL);
        EXPECT_EQ(count("FETCH?") > 0, c.fetches) << c.acq << " " << c.speed;
    }
}

TEST_F(UsbChannelTest, AStopEndsThePollingAndAStartResumesIt) {
    ready();
    linkC()->usb_stop();
    kernelRunUntilIdle();
    sensor_.ClearLog();
    taskDelay(5 * POLL);
    EXPECT_EQ(count("FETCH?"), 0);
    linkC()->usb_start();
    taskDelay(2 * POLL);
    EXPECT_GT(count("FETCH?"), 0);
}

TEST_F(UsbChannelTest, OverloadIsTheOverloadValueOnly) {
    ready();
    for (const char* value : {"9.91E37", "1.000e-4", "+9.91000E+37", "9.9E37"}) {
        answer("FETCH?", value);
        taskDelay(2 * POLL);
        EXPECT_EQ(linkC()->isOverload(), std::string(value).find("9.91") != std::string::npos) << value;
    }
}

// An armed task is woken by the next fetch, once.
TEST_F(UsbChannelTest, AnArmedTaskIsWokenOnceByTheNextFetch) {
    ready();
    linkC()->enableUsbMeasEvent(static_cast<int>(taskIdSelf()));
    taskDelay(4 * POLL);
    EXPECT_GE(count("FETCH?"), 3);
    uint32_t got = 0;
    EXPECT_EQ(eventReceive(DSP_MEAS_EVENT, EVENTS_WAIT_ANY, NO_WAIT, &got), OK);
    EXPECT_EQ(eventReceive(DSP_MEAS_EVENT, EVENTS_WAIT_ANY, 2 * POLL, &got), ERROR);
}

// Channel C running continuously publishes the sensor's watts to its
// observer; an overload publishes +9.91e37 and raises the condition.
TEST_F(UsbChannelTest, ChannelCPublishesTheSensorsWatts) {
    Observed seen;
    seen.observer.update = observe;
    chanC()->subject->attach(chanC()->subject, Topic_t{CHAN_NEW_MEASUREMENT_TOPIC, chanC()}, &seen.observer);
    startChannelTask();
    eventSend(chanC()->pid, CONTINUOUS_MODE_EVENT);
    ready();
    EXPECT_TRUE(chanC()->sensorPresent());
    taskDelay(3 * POLL);
    EXPECT_GE(seen.updates, 2);
    EXPECT_DOUBLE_EQ(seen.last, 1e-4);
    EXPECT_TRUE(chanC()->dataAvailable);
    answer("FETCH?", "9.91E37");
    callTrace_take();
    waitFor("setCondition " + std::to_string(OVERLOAD) + " 2");
    EXPECT_DOUBLE_EQ(seen.last, INVALID_VALUE_MARKER);
    answer("FETCH?", "2.5e-3");
    waitFor("clearCondition " + std::to_string(OVERLOAD) + " 2");
    taskDelay(POLL);
    EXPECT_DOUBLE_EQ(seen.last, 2.5e-3);
}

// In wait mode a trigger fetches one result and publishes it.
TEST_F(UsbChannelTest, ATriggerInWaitModeFetchesAndPublishesOneResult) {
    Observed seen;
    seen.observer.update = observe;
    chanC()->subject->attach(chanC()->subject, Topic_t{CHAN_NEW_MEASUREMENT_TOPIC, chanC()}, &seen.observer);
    startChannelTask();
    ready();   // a connection measures continuously: then single triggers in wait mode
    IstSafeWriteEnum(IST_acquisitionMode, ACQ_SINGLE_TRIG, CHANNEL_C);
    eventSend(chanC()->pid, WAIT_MODE_EVENT);
    kernelRunUntilIdle();
    answer("FETCH?", "3.0e-5");
    sensor_.ClearLog();
    eventSend(chanC()->pid, TRIGGER_EVENT);
    kernelRunUntilIdle();
    taskDelay(POLL);
    EXPECT_EQ(count("FETCH?"), 1);
    EXPECT_EQ(seen.updates, 1);
    EXPECT_DOUBLE_EQ(seen.last, 3.0e-5);
    EXPECT_TRUE(chanC()->dataAvailable);
    EXPECT_EQ(chanC()->channel_init_mode, WAIT_MODE);
}

// Without a sensor the task leaves a trigger pending; the sensor change of an
// attach lets it through.
TEST_F(UsbChannelTest, ATriggerWaitsForTheSensor) {
    startChannelTask();
    eventSend(chanC()->pid, WAIT_MODE_EVENT);
    IstSafeWriteEnum(IST_acquisitionMode, ACQ_SINGLE_TRIG, CHANNEL_C);
    kernelRunUntilIdle();
    callTrace_take();
    eventSend(chanC()->pid, TRIGGER_EVENT);
    kernelRunUntilIdle();
    EXPECT_TRUE(callTrace_take().empty());
    plugAndStart();
    for (int t = 0; t < 100 * POLL && chanC()->channel_init_mode != CONTINUOUS_MODE; ++t) taskDelay(1);
    EXPECT_EQ(chanC()->channel_init_mode, CONTINUOUS_MODE);   // a connection measures continuously
}

TEST_F(UsbChannelTest, ASpeedChangeSetsTheSpeedAndTheBatteryQueries) {
    startChannelTask();
    ready();
    ASSERT_TRUE(chanC()->sensorPresent());
    ASSERT_NE(battery, nullptr);
    for (measurement_speed_t speed : {S_FAST_SPEED, DOUBLE_SPEED, NORMAL_SPEED}) {
        Qzl_GenericEnum value = speed;
        is_->safeWrite(is_, IST_sense_speed, &value, CHANNEL_C, QZL_TYPE_ENUM);
        eventSend(chanC()->pid, SPEED_CHANGE_EVENT);
        kernelRunUntilIdle();
        EXPECT_EQ(chanC()->speed, speed);
        EXPECT_EQ(battery->enable_battery_access, speed != S_FAST_SPEED) << speed;
    }
}

// At the fastest speed an overloaded reading stays as the sensor sent it and
// nothing is published or flagged.
TEST_F(UsbChannelTest, AtTheFastestSpeedAnOverloadIsKeptUnpublished) {
    Observed seen;
    seen.observer.update = observe;
    chanC()->subject->attach(chanC()->subject, Topic_t{CHAN_NEW_MEASUREMENT_TOPIC, chanC()}, &seen.observer);
    chanC()->channel_init_mode = CONTINUOUS_MODE;
    chanC()->speed = S_FAST_SPEED;
    const double reading = 9.91e37 + 1.0e22;   // within the overload tolerance, not the marker itself
    linkC()->updateMeasData(reading);
    linkC()->usbChannelGetOverloadStatus();
    EXPECT_TRUE(chanC()->channel_doMeasurement());
    EXPECT_EQ(chanC()->cwMeas.cwData.average, reading);
    EXPECT_EQ(seen.updates, 0);
    EXPECT_FALSE(chanC()->sensor->overload);
}

class UsbSettingsTest : public UsbChannelFixture {
protected:
    void setF64(const Is_IdStruct* id, double value) { is_->safeWrite(is_, id, &value, CHANNEL_C, QZL_TYPE_F64); }
    void setU16(const Is_IdStruct* id, Qzl_UInt16 value) { is_->safeWrite(is_, id, &value, CHANNEL_C, QZL_TYPE_U16); }
};

TEST_F(UsbSettingsTest, TheDefaultSettingsGoOutInOrder) {
    attachC();
    chanC()->usbSensorIStatesUpdate();
    EXPECT_EQ(sent(), (std::vector<std::string>{"SENS:POW:AC:RANG:AUTO ON", "SENS:FREQ 5.000000e+07",
                                                "SENS:AVER:COUN:AUTO ON", "SENS:AVER:SDET 1", "CAL:ZERO:AUTO 1"}));
}

TEST_F(UsbSettingsTest, CorrectionsGoOutOnlyWhenOn) {
    attachC();
    setBool(IST_sense_corr_dcycle_state, CHANNEL_C, true);
    setF64(IST_sense_corr_dcycle_mag, 0.25);
    setBool(IST_sense_corr_gain2_state, CHANNEL_C, true);
    setF64(IST_sense_corr_gain2_mag, 100.0);
    setBool(IST_sense_corr_cset2_state, CHANNEL_C, true);
    setU16(IST_sense_corr_cset2_sel, 99);
    Qzl_GenericEnum upper = RANGE_UPPER;
    is_->safeWrite(is_, IST_range_setting, &upper, CHANNEL_C, QZL_TYPE_ENUM);
    setBool(IST_sense_average_state, CHANNEL_C, false);
    chanC()->usbSensorIStatesUpdate();
    std::vector<std::string> s = sent();
    EXPECT_EQ(s, (std::vector<std::string>{"SENS:POW:AC:RANG 1", "SENS:FREQ 5.000000e+07", "SENS:AVER:STATE OFF",
                                           "SENS:AVER:SDET 1", "SENS:CORR:GAIN2:INPUT:MAGN 2.000000e+01",
                                           "SENS:CORR:DCYC 2.500000e+01", "CAL:ZERO:AUTO 1"}));
    sensor_.ClearLog();
    setU16(IST_sense_corr_cset2_sel, 3);
    uint8_t name[] = "LOSS3";   // the sensor's name of its fourth table
    ASSERT_EQ(fdoTable->changeName(FDO_SET_USB_C, 3, name), 0);
    chanC()->usbSensorIStatesUpdate();
    s = sent();
    auto sel = std::find(s.begin(), s.end(), "SENS:CORR:CSET2:SEL 'LOSS3'");
    ASSERT_NE(sel, s.end());
    EXPECT_EQ(*(sel + 1), "SENS:CORR:CSET2:STATE ON");
}

}  // namespace

// *OPC? asks the USB sensor of channel C for its own completion; a sensor
// that does not answer is a system error named after the channel.
class UsbOperationCompleteTest : public UsbChannelTest {};

TEST_F(UsbOperationCompleteTest, OpcAsksTheSensorAndReportsOneThatIsSilent) {
    attachC();
    chanC()->sensor->setType(chanC()->sensor, Y_SERIES, NOT_KNOWN, STD);
    Qzl_Int8 answered = 0;
    EXPECT_EQ(opc_q(&answered, istateHandle), hap_OK);
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(count("*OPC?"), 1);
    EXPECT_TRUE(errors().empty());
    sensor_.SetWithholdReplies(true);   // nothing comes back
    EXPECT_EQ(opc_q(&answered, istateHandle), hap_OK);
    std::vector<std::pair<int, std::string>> e = errors();
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.back().first, -310);
    EXPECT_NE(e.back().second.find("OPC query timed out, ChC"), std::string::npos);
}

// TRIG:SOUR on channel C moves its trigger state as on A and B, without
// the buffered-CW fields or trigger-output messages of the measurement board.
TEST_F(UsbChannelTest, TriggerSourceOnAUsbChannel) {
    trigOutMsgQ = msgQCreate(10, 1, MSG_Q_FIFO);
    auto setSource = [](trigger_source_t s) {
        IstSafeWriteEnum(IST_trig_source, s, CHANNEL_C);
        return TrigSource(CHANNEL_C, s);
    };
    EXPECT_EQ(chanC()->trigger->trigger_state, TRIGGER_CONTINUOUS);   // INIT:CONT ON, IMM
    EXPECT_EQ(setSource(T_SOURCE_BUS), hap_OK);
    EXPECT_EQ(chanC()->trigger->trigger_state, TRIGGER_SINGLE_SHOT);
    EXPECT_EQ(trigger_getAcquisitionMode(CHANNEL_C), ACQ_CONT_TRIG);
    EXPECT_EQ(setSource(IMMEDIATE), hap_OK);
    EXPECT_EQ(chanC()->trigger->trigger_state, TRIGGER_CONTINUOUS);
    EXPECT_EQ(trigger_getAcquisitionMode(CHANNEL_C), ACQ_FREE_RUN);
    char b = 0;
    EXPECT_EQ(msgQReceive(trigOutMsgQ, &b, 1, NO_WAIT), ERROR);
    trigOutMsgQ = nullptr;
}

namespace {

// The identity reply lands in usbSensorInfo field by field, each cut to its
// field and terminated; a reply with fewer fields leaves the rest empty.
struct IdentityCase {
    const char* reply;
    const char* model;
    const char* serial;
    const char* firmware;
};

class UsbIdentityTest : public UsbChannelTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(UsbIdentityTest, TheIdentityFieldsAreBoundedAndMayBeMissing) {
    const IdentityCase& c = GetParam();
    answer("*IDN?", c.reply);
    startChannelTask();
    plugAndStart();
    waitForCommand("SENS:DET:FUNC AVER");   // the mode set at the sensor's connection
    EXPECT_STREQ(chanC()->usbSensorInfo.modelNumber, c.model);
    EXPECT_STREQ(chanC()->usbSensorInfo.serialNumber, c.serial);
    EXPECT_STREQ(chanC()->usbSensorInfo.fwRevision, c.firmware);
    EXPECT_EQ(chanC()->sensor->type.series, Y_SERIES);
    EXPECT_EQ(chanC()->sensor->type.type, TUMARO);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, UsbIdentityTest,
    ::testing::Values(IdentityCase{"Maker,PS-1,SN0042,A.01", "PS-1", "SN0042", "A.01"},
                      IdentityCase{"Maker,ABCDEFGHIJKLMN,0123456789012345678901234,FIRMWARE-12345", "ABCDEFGHI",
                                   "0123456789012345678", "FIRMWARE-"},
                      IdentityCase{"Maker,OnlyModel", "OnlyModel", "", ""},
                      IdentityCase{"Maker", "", "", ""}));

}  // namespace

// A non-query zero ends well only when the sensor reports its zero done; a
// sensor that does not answer, or stays busy for 70 polls, has not zeroed:
// zeroError and ZERO_ERROR.
TEST_F(UsbChannelTest, ANonQueryZeroFailsWhenTheSensorNeverCompletes) {
    const struct {
        bool plugged;
        const char* status;
        bool error;
    } cases[] = {{true, "0", false}, {true, "1", true}, {false, "0", true}};
    const std::string zeroError = "setCondition " + std::to_string(ZERO_ERROR) + " 2";
    for (const auto& c : cases) {
        if (c.plugged) attachC();
        answer("STAT:OPER:CAL:COND?", c.status);
        callTrace_take();
        chanC()->zeroingNonQuery = 1;
        chanC()->zeroing = 1;
        chanC()->zeroError = 0;
        chanC()->channel_doZero();
        const std::vector<std::string> t = callTrace_take();
        EXPECT_EQ(chanC()->zeroError != 0, c.error) << c.plugged << " " << c.status;
        EXPECT_EQ(std::find(t.begin(), t.end(), zeroError) != t.end(), c.error) << c.plugged << " " << c.status;
        EXPECT_EQ(chanC()->zeroing, 0);
        EXPECT_EQ(chanC()->zeroingNonQuery, 0);
        if (c.plugged) {
            usbSimUnplug(&sensor_);
            linkC()->deviceAttached = 0;
            kernelRunUntilIdle();
        }
    }
}
