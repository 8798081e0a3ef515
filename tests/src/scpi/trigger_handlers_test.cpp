// The TRIGger handlers through a connection: trigger sources and the
// linking of A and B, the settings A and B share with their master channel,
// the trigger count, the trigger output and the return to local.
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/meas/meas_state.h"
#include "src/meas/trigger.h"
#include "src/scpi/trigger_support.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/scpi/channels_fixture.h"

namespace {

class TriggerHandlers : public ChannelsAB {
protected:
    // Both channels measure on the peak path (their detector NORMal).
    void peakBoth() {
        for (channel_t c : {CHANNEL_A, CHANNEL_B}) {
            peak(c);
            writeEnum(IST_sense_sensorMode, SENS_PEAK, c);
        }
    }
    trigger_source_t source(channel_t c) { return trigger_source_t(readEnum(IST_trig_source, c)); }
    void setSource(channel_t c, trigger_source_t s) { writeEnum(IST_trig_source, s, c); }
    void setCont(channel_t c, bool on) {
        Qzl_Boolean v = on;
        is->safeWrite(is, IST_init_continuous, &v, c, QZL_TYPE_BOOLEAN);
    }
    trigSettings_Tag& settings(channel_t c) { return channels[c]->trigger->settings; }
    Qzl_UInt16 readU16(const Is_IdStruct* item, int index) {
        Qzl_UInt16 v = 0;
        is->safeRead(is, item, &v, index, QZL_TYPE_U16);
        return v;
    }
};

TEST_F(TriggerHandlers, RequestedSourcesAreStoredInTheirShortForm) {
    peakBoth();
    const struct {
        const char* command;
        trigger_source_t stored;
        const char* answer;
    } cases[] = {
        {"TRIG:SOUR INT", INTernal1, "INT1"},     {"TRIG1:SOUR BUS", T_SOURCE_BUS, "BUS"},
        {"TRIG:SOUR INTERNAL2", INTernal2, "INT2"}, {"TRIG:SEQ1:SOUR HOLD", HOLD, "HOLD"},
        {"TRIG:SOUR INTERNAL1", INTernal1, "INT1"}, {"TRIG:SOUR EXT", EXTernal, "EXT"},
    };
    for (const auto& c : cases) {
        ask(c.command);
        EXPECT_EQ(errors(), std::vector<int>{}) << c.command;
        EXPECT_EQ(source(CHANNEL_A), c.stored) << c.command;
        EXPECT_EQ(ask("TRIG:SOUR?"), c.answer) << c.command;
    }
}

// A source set again changes nothing, not even the trace display; a source
// without a signal takes the channel's trace away.
TEST_F(TriggerHandlers, TheSameSourceAgainChangesNothing) {
    setSource(CHANNEL_A, T_SOURCE_BUS);
    fpWindows.traceFeed[0] = TRACE_FEED_CHA;
    const fp_windows layout = fpWindows;
    fpWindows.windowFormat[0] = TRACE;
    fpWindows.selectedMeas[0] = UPPER_WINDOW;
    IstSafeWriteEnum(IST_disp_wind_form, TRACE, 0);
    ask("TRIG:SOUR BUS");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(callTrace_take(), std::vector<std::string>{});
    ask("TRIG:SOUR HOLD");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(source(CHANNEL_A), HOLD);
    EXPECT_EQ(istReadEnum(IST_disp_wind_form, 0), SINGLE_NUMERIC);   // the trace left
    fpWindows = layout;
}

// Entering linked operation makes INIT:CONTinuous equal: the partner takes
// the channel's when the channel triggers from its own signal; leaving it is
// refused while the partner triggers from this channel.
TEST_F(TriggerHandlers, LinkingEqualisesContinuousInitiation) {
    const struct {
        trigger_source_t a, b;
        bool contA, contB;
        const char* command;
        std::vector<int> errors;
        trigger_source_t wantA, wantB;
        bool wantContA, wantContB;
    } cases[] = {
        // B triggers from A's signal: A may not leave signal triggering.
        {IMMEDIATE, INTernal1, false, true, "TRIG:SOUR BUS", {-221}, IMMEDIATE, INTernal1, false, true},
        // A on B's signal takes B's setting, and B follows to INT2.
        {IMMEDIATE, INTernal1, false, true, "TRIG:SOUR INT2", {}, INTernal2, INTernal2, true, true},
        // A on its own signal gives B its setting.
        {T_SOURCE_BUS, INTernal1, true, false, "TRIG:SOUR INT1", {}, INTernal1, INTernal1, true, true},
        {T_SOURCE_BUS, INTernal1, true, false, "TRIG:SOUR INT2", {}, INTernal2, INTernal2, false, false},
    };
    for (const auto& c : cases) {
        peakBoth();
        setSource(CHANNEL_A, c.a);
        setSource(CHANNEL_B, c.b);
        setCont(CHANNEL_A, c.contA);
        setCont(CHANNEL_B, c.contB);
        ask(c.command);
        const std::string where = std::string(c.command) + " from A " + std::to_string(c.a);
        EXPECT_EQ(errors(), c.errors) << where;
        EXPECT_EQ(source(CHANNEL_A), c.wantA) << where;
        EXPECT_EQ(source(CHANNEL_B), c.wantB) << where;
        EXPECT_EQ(readBool(IST_init_continuous, CHANNEL_A) != 0, c.wantContA) << where;
        EXPECT_EQ(readBool(IST_init_continuous, CHANNEL_B) != 0, c.wantContB) << where;
    }
}

// Refusals of the source checks leave the stored sources as they were.
TEST_F(TriggerHandlers, SourceChecksRefuseAndKeepTheSource) {
    ask("TRIG:SOUR INT1");  // average-only detector
    EXPECT_EQ(errors(), std::vector<int>{-221});
    ask("TRIG:SOUR INTERNAL1");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    EXPECT_EQ(source(CHANNEL_A), IMMEDIATE);

    // B on EXT in average-only mode while A triggers on INT1 in peak mode.
    peak(CHANNEL_A);
    writeEnum(IST_sense_sensorMode, SENS_PEAK, CHANNEL_A);
    setSource(CHANNEL_A, INTernal1);
    ask("TRIG2:SOUR EXT");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    EXPECT_EQ(source(CHANNEL_B), IMMEDIATE);
    peakBoth();
    ask("TRIG2:SOUR EXT");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(source(CHANNEL_B), EXTernal);
    EXPECT_EQ(source(CHANNEL_A), EXTernal);  // linked: A follows B's new signal source

    // A wexel head at the fast speed cannot trigger externally in CW.
    setSource(CHANNEL_A, IMMEDIATE);
    setSource(CHANNEL_B, IMMEDIATE);
    channels[CHANNEL_A]->sensor->setType(channels[CHANNEL_A]->sensor, T_SERIES, WEXEL, STD);
    writeEnum(IST_sense_sensorMode, SENS_CW, CHANNEL_A);
    writeEnum(IST_sense_sensorMode, SENS_CW, CHANNEL_B);
    fast(CHANNEL_A);
    ask("TRIG:SOUR EXT");
    auto q = queue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].number, -221);
    EXPECT_NE(q[0].text.find("CW external trigger in FAST mode is not supported by T4120 sensor."),
              std::string::npos)
        << q[0].text;
    EXPECT_EQ(source(CHANNEL_A), IMMEDIATE);
}

// A channel outside A..D is refused before any of its state is read; a
// channel whose record is missing (C here) is looked at only through checks.
TEST_F(TriggerHandlers, SourceChecksTheChannelFirst) {
    Qzl_IntAlignStruct subop[2] = {};
    subop[0].levelValues[0] = 5;
    EXPECT_EQ(trig_source_c(subop, T_SOURCE_BUS), HAP_HEADER_SUFFIX_OUT_OF_RANGE);
    EXPECT_EQ(trig_source_bp_c(subop, T_SOURCE_BUS), HAP_HEADER_SUFFIX_OUT_OF_RANGE);
    ASSERT_EQ(channels[CHANNEL_C], nullptr);
    ask("TRIG3:SOUR EXT");
    EXPECT_EQ(errors(), std::vector<int>{-241});
    EXPECT_EQ(source(CHANNEL_C), EXTernal);  // written before the trigger system refused it
}

TEST_F(TriggerHandlers, InternalSourceNeedsTheSensorItNames) {
    peakBoth();
    channels[CHANNEL_A]->sensor->setType(channels[CHANNEL_A]->sensor, NO_SENSOR, NOT_KNOWN, STD);
    ask("TRIG2:SOUR INT1");
    EXPECT_EQ(errors(), std::vector<int>{-241});
    EXPECT_EQ(source(CHANNEL_B), IMMEDIATE);
    setSource(CHANNEL_B, INTernal1);  // already there: nothing to check
    ask("TRIG2:SOUR INT1");
    EXPECT_EQ(errors(), std::vector<int>{});
}

// Channel C holds a USB sensor that does not answer: an internal source is
// refused before anything is sent, and a failed send stores nothing.
TEST_F(TriggerHandlers, UsbSourceIsStoredOnlyAfterTheSensorTookIt) {
    auto* c = new ChannelCD(CHANNEL_C);
    keptObjects().push_back(c);
    channels[CHANNEL_C] = c;
    c->sensor->setType(c->sensor, Y_SERIES, NOT_KNOWN, STD);
    ask("TRIG3:SOUR INT2");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    ask("TRIG3:SOUR BUS");
    EXPECT_EQ(errors(), std::vector<int>{-241});
    EXPECT_EQ(source(CHANNEL_C), IMMEDIATE);
    channels[CHANNEL_C] = nullptr;
}

// The shared settings go to both trigger records and the master channel; a
// refusal writes the state back from the record.
TEST_F(TriggerHandlers, LevelGoesToBothChannelsAndEndsAutomaticLevel) {
    peakBoth();
    ask("TRIG:LEV -10");  // both on IMMediate: no master channel
    EXPECT_EQ(errors(), std::vector<int>{-221});
    EXPECT_DOUBLE_EQ(readF64(IST_trig_level, 0), 1e-3);
    EXPECT_EQ(ask("TRIG:LEV?"), "+0.00000000E+000");  // 1 mW in dBm

    setSource(CHANNEL_A, INTernal1);
    EXPECT_EQ(readEnum(IST_trig_level_auto, 0), 1);
    ask("TRIG:LEV -10");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_DOUBLE_EQ(settings(CHANNEL_A).level, 1e-4);
    EXPECT_DOUBLE_EQ(settings(CHANNEL_B).level, 1e-4);
    EXPECT_EQ(readEnum(IST_trig_level_auto, 0), 0);
    EXPECT_EQ(settings(CHANNEL_A).levelAuto, 0);
    EXPECT_EQ(settings(CHANNEL_B).levelAuto, 0);
    EXPECT_EQ(ask("TRIG:LEV:AUTO?"), "0");

    setSource(CHANNEL_A, EXTernal);  // no level on an external trigger
    ask("TRIG:LEV -20");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    EXPECT_DOUBLE_EQ(readF64(IST_trig_level, 0), 1e-4);
}

TEST_F(TriggerHandlers, SecondSequenceIsRefusedAndWrittenBack) {
    setSource(CHANNEL_A, INTernal1);
    for (const char* command : {"TRIG:SEQ2:DEL 0.001", "TRIG:SEQ2:HOLD 0.001", "TRIG:SEQ2:SLOP NEG"}) {
        ask(command);
        EXPECT_EQ(errors(), std::vector<int>{-114}) << command;
    }
    EXPECT_DOUBLE_EQ(readF64(IST_trig_delay, 1), 0);
    EXPECT_DOUBLE_EQ(readF64(IST_trig_holdoff, 1), 1e-6);
    EXPECT_EQ(readEnum(IST_trig_slope, 1), 0);
}

TEST_F(TriggerHandlers, DelayHoldoffAndHysteresisFollowTheMasterSource) {
    setSource(CHANNEL_A, EXTernal);
    setSource(CHANNEL_B, T_SOURCE_BUS);  // the master is A
    ask("TRIG:DEL 0.01");                // external trigger in average-only mode
    EXPECT_EQ(errors(), std::vector<int>{-221});
    EXPECT_DOUBLE_EQ(readF64(IST_trig_delay, 0), 0);
    EXPECT_DOUBLE_EQ(settings(CHANNEL_A).delay, 0);
    writeEnum(IST_sense_sensorMode, SENS_PEAK, CHANNEL_A);
    ask("TRIG:DEL 0.01");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_DOUBLE_EQ(settings(CHANNEL_A).delay, 0.01);
    EXPECT_DOUBLE_EQ(settings(CHANNEL_B).delay, 0.01);
    ask("TRIG:HYST 1");  // never on an external trigger
    EXPECT_EQ(errors(), std::vector<int>{-221});
    EXPECT_DOUBLE_EQ(readF64(IST_trig_hysteresis, 0), 1);
    setSource(CHANNEL_A, INTernal1);
    ask("TRIG:HYST 1");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_NEAR(settings(CHANNEL_B).hysteresis, 1.2589254, 1e-6);
    EXPECT_NEAR(std::stod(ask("TRIG:HYST? MAX")), 3.0, 1e-4);  // dB
    // The master channel without a sensor.
    setSource(CHANNEL_A, INTernal2);
    channels[CHANNEL_B]->sensor->setType(channels[CHANNEL_B]->sensor, NO_SENSOR, NOT_KNOWN, STD);
    ask("TRIG:HOLD 0.001");
    EXPECT_EQ(errors(), std::vector<int>{-241});
    EXPECT_DOUBLE_EQ(readF64(IST_trig_holdoff, 0), 1e-6);
}

// A master channel that never finds a level: the wait ends after a minute
// with a system error instead of holding the connection.
TEST_F(TriggerHandlers, AutomaticLevelOnceGivesUpAfterAMinute) {
    setSource(CHANNEL_A, INTernal1);
    auto before = tickGet();
    ask("TRIG:LEV:AUTO ONCE");
    EXPECT_GE(tickGet() - before, decltype(before)(60 * sysClkRateGet()));
    EXPECT_EQ(errors(), std::vector<int>{-310});
    EXPECT_EQ(settings(CHANNEL_B).levelAuto, 2);
    EXPECT_EQ(static_cast<ChannelAB*>(channels[CHANNEL_A])->autoData.trig_auto_level, 9.91e37);
    EXPECT_EQ(ask("TRIG:LEV:AUTO?"), "1");
}

TEST_F(TriggerHandlers, CountAboveOneNeedsTheFastSpeedAndHoldsAutoZero) {
    auto* a = static_cast<ChannelAB*>(channels[CHANNEL_A]);
    a->dorritAutoZeroEnabled = true;
    Qzl_Boolean on = 1;
    is->safeWrite(is, IST_zero_auto, &on, 0, QZL_TYPE_BOOLEAN);
    ask("TRIG:COUN 5");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    EXPECT_EQ(readU16(IST_trig_count, 0), 1);
    EXPECT_TRUE(a->dorritAutoZeroEnabled);

    fast(CHANNEL_A);
    a->dataValid = 1;
    ask("TRIG:COUN 10");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(readU16(IST_trig_count, 0), 10);
    EXPECT_EQ(ask("TRIG:COUN?"), "+10");
    EXPECT_EQ(a->dataValid, 0);
    EXPECT_FALSE(a->dorritAutoZeroEnabled);
    EXPECT_EQ(readBool(IST_zero_auto, 0), 0);
    ask("TRIG:COUN 1");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_TRUE(a->dorritAutoZeroEnabled);
    EXPECT_EQ(readBool(IST_zero_auto, 0), 1);
    EXPECT_EQ(ask("TRIG:COUN? MAX"), "+50");
    ask("TRIG:COUN 51");
    EXPECT_EQ(errors(), std::vector<int>{-222});
}

// SLOPe and COUNt of SEQuence3 and 4 belong to a USB sensor; without one
// they are refused and leave A and B alone.
TEST_F(TriggerHandlers, SlopeAndCountOfCAndDNeedAUsbSensor) {
    setSource(CHANNEL_A, INTernal1);
    fast(CHANNEL_A);
    for (const char* command : {"TRIG:SEQ3:SLOP NEG", "TRIG:SEQ4:COUN 5", "TRIG:SEQ3:SLOP?"}) {
        ask(command);
        EXPECT_EQ(errors(), std::vector<int>{-241}) << command;
    }
    EXPECT_EQ(settings(CHANNEL_A).slope, 0);
    EXPECT_EQ(settings(CHANNEL_B).slope, 0);
    EXPECT_EQ(readEnum(IST_trig_slope, 0), 0);
    EXPECT_EQ(readU16(IST_trig_count, 0), 1);
    ask("TRIG:SLOP NEG");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(settings(CHANNEL_B).slope, 1);
    EXPECT_EQ(ask("TRIG:SLOP?"), "NEG");
}

TEST_F(TriggerHandlers, TriggerOutputNeedsASignalSource) {
    ask("OUTP:TRIG ON");  // A and B on IMMediate
    EXPECT_EQ(errors(), std::vector<int>{-221});
    EXPECT_EQ(ask("OUTP:TRIG?"), "0");
    setSource(CHANNEL_B, EXTernal);
    ask("OUTP:TRIG ON");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(ask("OUTP:TRIG?"), "1");
    EXPECT_EQ(settings(CHANNEL_A).output, 1);
    EXPECT_EQ(settings(CHANNEL_B).output, 1);
}

TEST_F(TriggerHandlers, AutomaticDelayAnswersOnForOnce) {
    ask("TRIG2:DEL:AUTO ONCE");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(readEnum(IST_trig_delay_auto, 1), 2);
    EXPECT_EQ(ask("TRIG2:DEL:AUTO?"), "1");
    ask("TRIG:SEQ2:DEL:AUTO OFF");
    EXPECT_EQ(ask("TRIG2:DEL:AUTO?"), "0");
}

// Back to local: the speed goes back to normal, and a channel that waits for
// no signal runs free.
TEST_F(TriggerHandlers, ReturningToLocalFreesChannelsWithoutASignalSource) {
    setSource(CHANNEL_A, EXTernal);
    setSource(CHANNEL_B, T_SOURCE_BUS);
    writeEnum(IST_acquisitionMode, ACQ_SINGLE_TRIG, CHANNEL_A);
    writeEnum(IST_acquisitionMode, ACQ_SINGLE_TRIG, CHANNEL_B);
    setCont(CHANNEL_A, false);
    setCont(CHANNEL_B, false);
    ask("SENS2:MRAT DOUB");
    scpi_initialiseLocalMode();
    EXPECT_EQ(source(CHANNEL_A), EXTernal);  // left waiting for its trigger
    EXPECT_EQ(readBool(IST_init_continuous, CHANNEL_A), 0);
    EXPECT_EQ(source(CHANNEL_B), IMMEDIATE);  // running free
    EXPECT_EQ(readBool(IST_init_continuous, CHANNEL_B), 1);
    EXPECT_EQ(readEnum(IST_sense_speed, CHANNEL_B), NORMAL_SPEED);
}

TEST_F(TriggerHandlers, MasterIsTheChannelWhoseSignalTriggers) {
    channel_t master = CHANNEL_B;
    trigger_source_t masterSource = IMMEDIATE;
    EXPECT_EQ(scpi_trigSettingsCheckForMasterTrig(&master, &masterSource), HAP_SETTINGS_CONFLICT);
    setSource(CHANNEL_A, EXTernal);
    setSource(CHANNEL_B, T_SOURCE_BUS);
    EXPECT_EQ(scpi_trigSettingsCheckForMasterTrig(&master, &masterSource), hap_OK);
    EXPECT_EQ(master, CHANNEL_A);
    EXPECT_EQ(masterSource, EXTernal);
    setSource(CHANNEL_A, T_SOURCE_BUS);
    setSource(CHANNEL_B, INTernal1);
    EXPECT_EQ(scpi_trigSettingsCheckForMasterTrig(&master, &masterSource), hap_OK);
    EXPECT_EQ(master, CHANNEL_A);
    EXPECT_EQ(masterSource, INTernal1);
}

}  // namespace
