// CONFigure, FETCh?, READ?, MEASure?, INITiate and ABORt through the parser
// and their stubs, on the calculation's four windows and channels A and B
// without a running task: what the handlers choose, write, answer and
// refuse.
#include <cstring>
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "src/meas/calculate.h"
#include "src/meas/sensor.h"
#include "src/meas/window.h"
#include "src/scpi/bus_events.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/support/keep_channels.h"

namespace {

class MeasureHandlers : public Connection {
protected:
    void SetUp() override {
        Connection::SetUp();
        if (HasFatalFailure()) return;
        for (int c = 0; c < 2; ++c) {
            ab[c] = new ChannelAB(channel_t(c));
            channels[c] = ab[c];
        }
        channelA = ab[0];
        channelB = ab[1];
        calculate = calc_create();
        ASSERT_NE(calculate, nullptr);
        keptObjects().push_back(calculate);
        calculate->initialise(calculate);
    }
    void TearDown() override {
        calculate = nullptr;
        keepChannels();
        Connection::TearDown();
    }
    windowInst_t* window(int w) { return calculate->windows[w]; }
    // Window w shows function f, with a valid result of `watts` waiting.
    void show(int w, function_t f) {
        Qzl_GenericEnum v = f;
        is->safeWrite(is, IST_function, &v, w, QZL_TYPE_ENUM);
        calculate->windowFunctionChange(calculate, window(w), f);
    }
    void resultReady(int w, double watts) {
        window(w)->measValid = 1;
        window(w)->measInProgress = 0;
        window(w)->settChangeInProgress = 0;
        is->safeWriteAtomic(is, IST_final_measurement, &watts, w, QZL_TYPE_F64);
    }
    std::string text(const Is_IdStruct* id, int index) {
        char s[64] = {};
        is->safeRead(is, id, s, index, QZL_TYPE_STRING);
        return s;
    }
    int function(int w) {
        Qzl_GenericEnum v = 0;
        is->safeRead(is, IST_function, &v, w, QZL_TYPE_ENUM);
        return v;
    }
    int enumAt(const Is_IdStruct* id, int index) {
        Qzl_GenericEnum v = 0;
        is->safeRead(is, id, &v, index, QZL_TYPE_ENUM);
        return v;
    }
    bool boolAt(const Is_IdStruct* id, int index) {
        Qzl_Boolean v = 0;
        is->safeRead(is, id, &v, index, QZL_TYPE_BOOLEAN);
        return v != 0;
    }
    Qzl_UInt16 resolution(int w) {
        Qzl_UInt16 v = 0;
        is->safeRead(is, IST_disp_wind_res_uint16, &v, w, QZL_TYPE_U16);
        return v;
    }
    ChannelAB* ab[2] = {};
};

// The source lists and defaults of CONFigure: the window's function, its
// expression, relative state and resolution afterwards.
TEST_F(MeasureHandlers, ConfigureChoosesTheWindowsFunction) {
    struct Case {
        int window;
        function_t before;
        const char* command;
        function_t after;
        const char* expr;
        bool relative;
    };
    const Case cases[] = {
        {1, FUNCTION_A_OVER_B, "CONF2", FUNCTION_B, "(SENS2)", false},
        {0, FUNCTION_A, "CONF1", FUNCTION_A, "(SENS1)", false},
        {0, FUNCTION_A, "CONF1:REL", FUNCTION_A, "(SENS1)", true},
        {0, FUNCTION_B_OVER_A, "CONF1:RAT", FUNCTION_A_OVER_B, "(SENS1/SENS2)", false},
        {0, FUNCTION_C_OVER_A, "CONF1:RAT", FUNCTION_C_OVER_B, "(SENS3/SENS2)", false},
        {2, FUNCTION_C, "CONF3:DIFF", FUNCTION_C_MINUS_D, "(SENS3-SENS4)", false},
        {0, FUNCTION_A, "CONF1:DIFF:REL DEF,DEF,(@2),(@1)", FUNCTION_B_MINUS_A, "(SENS2-SENS1)", true},
        {0, FUNCTION_A, "CONF1 DEF,DEF,(@2)", FUNCTION_B, "(SENS2)", false},
        {3, FUNCTION_A_MINUS_B, "CONF4:RAT:REL", FUNCTION_C_OVER_D, "(SENS3/SENS4)", true},
    };
    for (const Case& c : cases) {
        show(c.window, c.before);
        ask(c.command);
        EXPECT_EQ(errors(), std::vector<int>{}) << c.command;
        EXPECT_EQ(function(c.window), c.after) << c.command;
        EXPECT_EQ(window(c.window)->measurementFunction, c.after) << c.command;
        if (c.after != c.before) {
            EXPECT_EQ(text(IST_calc_math_expr, c.window), c.expr) << c.command;
        }
        EXPECT_EQ(boolAt(IST_calc_rel_state, c.window), c.relative) << c.command;
        IstSafeWriteBool(IST_calc_rel_state, 0, c.window);
    }
}

// Refused forms change nothing.
TEST_F(MeasureHandlers, ConfigureRefusesMalformedSourceLists) {
    struct Case {
        const char* command;
        int error;
    };
    const Case cases[] = {
        {"CONF1 DEF,DEF,(@1),(@2)", -224},
        {"CONF1:DIFF DEF,DEF,(@1)", -109},
        {"CONF1:RAT DEF,DEF,(@1),(@5)", -224},
        {"CONF1 DEF,DEF,(@7)", -224},
    };
    for (const Case& c : cases) {
        show(0, FUNCTION_A);
        ask(c.command);
        EXPECT_EQ(errors(), std::vector<int>{c.error}) << c.command;
        EXPECT_EQ(function(0), FUNCTION_A) << c.command;
        EXPECT_TRUE(boolAt(IST_init_continuous, CHANNEL_A)) << c.command;  // the configure step did not run
    }
}

// Every form reaches its own handler (no -200 "not implemented"): a source
// list naming no channel is refused by each with -224.
TEST_F(MeasureHandlers, EveryFormRefusesAListNamingNoChannel) {
    for (const char* root : {"MEAS", "CONF", "FETC", "READ"}) {
        for (const char* form : {"", ":REL", ":DIFF", ":DIFF:REL", ":RAT", ":RAT:REL"}) {
            bool pair = std::strstr(form, ":DIFF") != nullptr || std::strstr(form, ":RAT") != nullptr;
            std::string header = std::string(root) + "2" + form + (std::strcmp(root, "CONF") == 0 ? "" : "?");
            ask(header + (pair ? " DEF,DEF,(@9),(@1)" : " DEF,DEF,(@9)"));
            EXPECT_EQ(errors(), std::vector<int>{-224}) << header;
        }
    }
}

// The configure step: single shot, a source that needs no bus command,
// automatic delay and averaging, the resolution given.
TEST_F(MeasureHandlers, ConfigurePreparesTheChannelsOfTheWindow) {
    show(0, FUNCTION_A);
    writeEnum(IST_trig_source, HOLD, CHANNEL_A);
    writeEnum(IST_trig_source, T_SOURCE_BUS, CHANNEL_B);
    ask("CONF1 -20DBM,0.01");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_FALSE(boolAt(IST_init_continuous, CHANNEL_A));
    EXPECT_TRUE(boolAt(IST_init_continuous, CHANNEL_B));   // not used by the window
    EXPECT_EQ(enumAt(IST_trig_source, CHANNEL_A), IMMEDIATE);
    EXPECT_EQ(enumAt(IST_trig_source, CHANNEL_B), T_SOURCE_BUS);
    EXPECT_EQ(enumAt(IST_trig_delay_auto, CHANNEL_A), 1);
    EXPECT_TRUE(boolAt(IST_sense_average_count_auto, CHANNEL_A));
    EXPECT_EQ(resolution(0), 3);
    EXPECT_NEAR(readF64(IST_expected_value, 0), 1e-5, 1e-12);
    // A difference of A and B never fixes a range, whatever the expected value.
    ab[0]->rangeOverride = RANGE_AUTO;
    show(0, FUNCTION_A_MINUS_B);
    ask("CONF1:DIFF 10DBM");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(ab[0]->rangeOverride, RANGE_AUTO);
    EXPECT_EQ(ab[1]->rangeOverride, RANGE_AUTO);
}

TEST_F(MeasureHandlers, ConfigureQueryAnswersTheWindowsSetUp) {
    show(1, FUNCTION_C_MINUS_A);
    ask("CALC2:REL:STAT ON");
    errors();
    std::string answer = ask("CONF2?");
    EXPECT_NE(answer.find("(@3),(@1)\""), std::string::npos) << answer;
    show(0, FUNCTION_B);
    answer = ask("CONF?");
    EXPECT_NE(answer.find("(@2)\""), std::string::npos) << answer;
    EXPECT_EQ(errors(), std::vector<int>{});
}

// FETCh? reads the window's result; a locked channel gives its own text and
// no response; 0 W in a dBm window stays finite.
TEST_F(MeasureHandlers, FetchReadsTheWindowsResult) {
    show(0, FUNCTION_A);
    writeEnum(IST_meas_units, WATTS, 0);
    resultReady(0, 1e-4);
    EXPECT_EQ(ask("FETC1?"), "+1.00000000E-004");
    EXPECT_EQ(errors(), std::vector<int>{});
    // Settings other than the window's are refused.
    EXPECT_EQ(ask("FETC1? 1W"), "");
    EXPECT_EQ(errors(), std::vector<int>{-221});

    writeEnum(IST_meas_units, DBM, 0);
    resultReady(0, 0.0);
    std::string dbm = ask("FETC1?");
    EXPECT_EQ(dbm, "-2.70000000E+002");  // 1e-30 W
    EXPECT_EQ(errors(), std::vector<int>{});

    struct Lock {
        bool zeroed, calibrated;
        const char* text;
    };
    for (const Lock& l : {Lock{false, false, "Please zero and calibrate Channel A"},
                          Lock{false, true, "Please zero Channel A"}, Lock{true, false, "Please calibrate Channel A"}}) {
        ab[0]->locked = 1;
        ab[0]->haveZeroed = l.zeroed;
        ab[0]->haveCalibrated = l.calibrated;
        EXPECT_EQ(askRaw("FETC1?"), "");
        auto q = queue();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0].number, -230);
        EXPECT_NE(q[0].text.find(l.text), std::string::npos) << q[0].text;
    }
}

// The fast readout of a CW external-trigger buffer: every reading in the
// FORMat in force, straight into the output.
TEST_F(MeasureHandlers, FastReadoutWritesTheBuffer) {
    show(0, FUNCTION_A);
    writeEnum(IST_meas_units, WATTS, 0);
    writeEnum(IST_trig_source, EXTernal, CHANNEL_A);
    const double readings[] = {1.0e-3, 2.0e-3, 4.0e-3};
    std::memcpy(ab[0]->cwMeas.cwBuff, readings, sizeof readings);
    ab[0]->measBuffCount = 3;
    ab[0]->measBuffIdx = 3;
    std::string ascii = ask("FETC1?");
    EXPECT_EQ(ascii, "+1.00000000E-003,+2.00000000E-003,+4.00000000E-003");
    writeEnum(IST_format_main, 1);  // REAL
    writeEnum(IST_form_bord, 1);    // SWAPped
    std::string real = askRaw("FETC1?");
    ASSERT_EQ(real.size(), 25u);
    double first = 0;
    std::memcpy(&first, real.data(), sizeof first);  // least significant byte first, as this host
    EXPECT_EQ(first, 1.0e-3);
    EXPECT_EQ(errors(), std::vector<int>{});
    // A buffer still filling is stale, and nothing is written.
    ab[0]->measBuffCount = 10;
    ab[0]->measBuffIdx = 5;
    EXPECT_EQ(askRaw("FETC1?"), "");
    EXPECT_EQ(errors(), std::vector<int>{-230});
}

// Every FORMat, even one that writes nothing, waits for the buffer: one still
// filling is stale whatever the format.  Once it is full, NULL writes nothing
// and an unknown format is refused.
TEST_F(MeasureHandlers, FastReadoutWaitsForTheBufferInEveryFormat) {
    show(0, FUNCTION_A);
    writeEnum(IST_meas_units, WATTS, 0);
    writeEnum(IST_trig_source, EXTernal, CHANNEL_A);
    const double reading = 1.0e-3;
    std::memcpy(ab[0]->cwMeas.cwBuff, &reading, sizeof reading);
    struct Case {
        const char* name;
        Qzl_GenericEnum format;
        const char* fullAnswer;
        std::vector<int> fullErrors;
    } cases[] = {
        {"NULL", 2, "\n", {}},
        {"unknown", 7, "", {-310}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeEnum(IST_format_main, c.format);
        ab[0]->measBuffCount = 2;
        ab[0]->measBuffIdx = 1;
        EXPECT_EQ(askRaw("FETC1?"), "");
        EXPECT_EQ(errors(), std::vector<int>{-230});
        ab[0]->measBuffCount = 1;
        EXPECT_EQ(askRaw("FETC1?"), c.fullAnswer);
        EXPECT_EQ(errors(), c.fullErrors);
    }
    writeEnum(IST_format_main, 0);
    EXPECT_EQ(ask("FETC1?"), "+1.00000000E-003");
}

// A peak-to-average feed reads a buffer of watts as a ratio: times 100, or
// in dB the dBm value less 30.
TEST_F(MeasureHandlers, FastReadoutOfAPeakToAverageFeed) {
    show(0, FUNCTION_A);
    writeEnum(IST_trig_source, EXTernal, CHANNEL_A);
    window(0)->feed[FEED1].measMode = PEAK_TO_AVERAGE;
    const double reading = 0.02;
    std::memcpy(ab[0]->cwMeas.cwBuff, &reading, sizeof reading);
    ab[0]->measBuffCount = 1;
    ab[0]->measBuffIdx = 1;
    writeEnum(IST_meas_units, WATTS, 0);
    EXPECT_EQ(ask("FETC1?"), "+2.00000000E+000");
    writeEnum(IST_meas_units, DBM, 0);
    EXPECT_EQ(ask("FETC1?"), "-1.69897000E+001");
    EXPECT_EQ(errors(), std::vector<int>{});
}

// The window's resolution is 3 (index 2): a READ? that names another is
// refused, one that names it passes the check.
TEST_F(MeasureHandlers, MeasureAndReadRefuseWithoutMeasuring) {
    struct Case {
        const char* query;
        int error;
    };
    show(0, FUNCTION_A);
    const Case cases[] = {
        {"MEAS? DEF,DEF,(@1),(@2)", -224}, {"MEAS:DIFF? DEF,DEF,(@1)", -109}, {"READ1? DEF,4", -221},
        {"READ1? 1W", -221},               {"READ:RAT? DEF,DEF,(@2)", -109},   {"FETC:RAT? DEF,DEF,(@2)", -109},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(askRaw(c.query), "") << c.query;
        EXPECT_EQ(errors(), std::vector<int>{c.error}) << c.query;
        EXPECT_EQ(function(0), FUNCTION_A) << c.query;
    }
    EXPECT_EQ(askRaw("READ1? DEF,3"), "");
    EXPECT_EQ(errors(), std::vector<int>{-241});  // checked, then no sensor to read
    writeEnum(IST_trig_source, T_SOURCE_BUS, CHANNEL_A);
    EXPECT_EQ(askRaw("READ1?"), "");
    EXPECT_EQ(errors(), std::vector<int>{-214});
    writeEnum(IST_trig_source, HOLD, CHANNEL_B);
    EXPECT_EQ(askRaw("READ1:DIFF? DEF,DEF,(@1),(@2)"), "");
    EXPECT_EQ(errors(), std::vector<int>{-214});
}

// INITiate and ABORt: channels without a sensor, the ALL forms and the
// query that combines A and B.
TEST_F(MeasureHandlers, InitiateWithoutSensors) {
    ask("INIT1");
    EXPECT_EQ(errors(), std::vector<int>{-241});
    ask("INIT:ALL");
    auto q = queue();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].number, -213);
    EXPECT_NE(q[0].text.find("channel A"), std::string::npos) << q[0].text;
    EXPECT_NE(q[1].text.find("channel B"), std::string::npos) << q[1].text;
    ask("INIT2:CONT OFF");
    errors();
    EXPECT_EQ(ask("INIT:CONT:ALL?"), "0");
    EXPECT_EQ(ask("INIT:CONT:SEQ1?"), "1");
    ask("ABOR2");
    EXPECT_EQ(errors(), std::vector<int>{});
}

// INITiate:CONTinuous:ALL? with a USB sensor on C that does not answer: the
// query fails with the exchange's failure instead of answering for A and B
// alone.
TEST_F(MeasureHandlers, ContinuousAllQueryReportsAFailingUsbSensor) {
    auto* c = new ChannelCD(CHANNEL_C);
    channels[CHANNEL_C] = c;
    channelC = c;
    EXPECT_EQ(ask("INIT:CONT:ALL?"), "1");  // no sensor on C: A and B only
    c->sensor->setType(c->sensor, Y_SERIES, NOT_KNOWN, STD);  // a record, but no link that answers
    EXPECT_EQ(askRaw("INIT:CONT:ALL?"), "");
    EXPECT_EQ(errors(), std::vector<int>{-241});
    // ABORt of that channel is the sensor's: "ABORT" sent, the exchange's failure.
    EXPECT_EQ(askRaw("ABOR3"), "");
    EXPECT_EQ(errors(), std::vector<int>{-241});
}

// A result that never comes, on a source that needs no signal: the fetch
// gives up after 90 s with its text and no response.
TEST_F(MeasureHandlers, FetchGivesUpAfterNinetySeconds) {
    show(0, FUNCTION_A);
    writeEnum(IST_trig_source, T_SOURCE_BUS, CHANNEL_A);
    window(0)->measValid = 0;
    window(0)->measInProgress = 1;
    auto before = tickGet();
    EXPECT_EQ(askRaw("FETC1?"), "");
    EXPECT_GE(tickGet() - before, decltype(before)(90 * sysClkRateGet()));
    auto q = queue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].number, -310);
    EXPECT_NE(q[0].text.find("scpi_fetch: meas complete timed out"), std::string::npos) << q[0].text;
}

// A fetch whose channel waits for a signal waits without limit; a device
// clear ends it, and a later result finds no task to wake.
TEST_F(MeasureHandlers, DeviceClearEndsAFetchWaitingForASignal) {
    show(0, FUNCTION_A);
    writeEnum(IST_trig_source, INTernal2, CHANNEL_A);
    window(0)->measValid = 0;
    window(0)->measInProgress = 1;
    static decltype(this) self;
    static volatile bool done;
    self = this;
    done = false;
    taskSpawn("tFetch", 100, 0, 20000, [](long, long, long, long, long, long, long, long, long, long) {
        self->askRaw("FETC1?");
        done = true;
        return 0;
    });
    kernelAdvance(200 * sysClkRateGet());
    ASSERT_FALSE(done);
    EXPECT_NE(window(0)->signalMeasComplete[0], 0);
    DCASNotify();
    kernelRunUntilIdle();
    EXPECT_TRUE(done);
    EXPECT_EQ(window(0)->signalMeasComplete[0], 0);
    EXPECT_TRUE(errors().empty());
}

// *TRG with a device-defined fetch: the highest window whose fetch flag is
// set is read; without a fetch flag the message answers nothing.  The bus
// trigger itself finds no channel waiting for it here (-211), and a channel
// triggered by its own flag has no sensor (-241).
TEST_F(MeasureHandlers, BusTriggerFetchesTheHighestFlaggedWindow) {
    for (int w : {0, 2}) {
        show(w, FUNCTION_A);
        writeEnum(IST_meas_units, WATTS, w);
        IstSafeWriteBool(IST_getDoFetch, 1, w);
    }
    resultReady(0, 1e-3);
    resultReady(2, 3e-3);
    EXPECT_EQ(askRaw("*TRG"), "");
    EXPECT_EQ(errors(), std::vector<int>{-211});
    IstSafeWriteBool(IST_getDoTrg, 0, 0);
    EXPECT_EQ(ask("*TRG"), "+3.00000000E-003");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(enumAt(IST_trg_channelWindow, 0), 2);
    EXPECT_FALSE(boolAt(IST_TRG_command_rxd, 0));
    for (int w : {0, 2}) IstSafeWriteBool(IST_getDoFetch, 0, w);
    EXPECT_EQ(askRaw("*TRG"), "");
    EXPECT_EQ(errors(), std::vector<int>{});
    IstSafeWriteBool(IST_getDoTrigger, 1, CHANNEL_A);
    ask("*TRG");
    EXPECT_EQ(errors(), std::vector<int>{-241});
}

// An abort that the channel never confirms ends after 60 s with its text.
TEST_F(MeasureHandlers, AbortGivesUpAfterSixtySeconds) {
    ab[0]->measurement_in_progress = 1;
    ab[0]->measCompleteSignal = 0x10;
    auto before = tickGet();
    ask("ABOR1");
    EXPECT_GE(tickGet() - before, decltype(before)(60 * sysClkRateGet()));
    auto q = queue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].number, -310);
    EXPECT_NE(q[0].text.find("scpi_abort: eventReceive for channel 0 timed out"), std::string::npos) << q[0].text;
    EXPECT_EQ(ab[0]->abortMeasurement, 0);
    EXPECT_EQ(ab[0]->signalCompletionTaskId, 0);
}

}  // namespace
