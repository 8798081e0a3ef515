// The DSP interface's settings: every operation's messages (type, word
// count, words, float bits) against one golden table, the mirrored flags,
// the coefficient limit, and the placeholder control set of a channel
// without a board.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/utils/logging.h"
#include "tests/src/drivers/dsp_driver/recording_transport.h"
#include "tests/support/output_capture.h"

namespace {

// Runs a real dspInterface against a recording control set and compares what reaches its transport
// with the expected messages. A test calls an operation, which encodes its arguments as a message
// type and 32-bit words, and the recording is then read from board.transport.sent. The table test
// builds a new board and interface for each row, while the shorter tests share the fixture's pair,
// so there the messages accumulate within one test. Helper functions build filter inputs and the
// words expected from them by the same formula, and the two must stay in step. Failures that send
// nothing are checked through the log as well as the empty recording.
class DspSettingsTest : public ::testing::Test {
protected:
    // googletest constructs the fixture's members before this runs and destroys them after
    // TearDown, so board_ and dsp_ are built before this kernelInit and outlive the matching
    // kernelShutdown.
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        // Set again for each test because the log checks compare the complete text: the "Too many
        // coeffs" line has to pass this threshold, and the placeholder test expects an empty log
        // at the same level.
        SetV1PrintfLogThresholdLevel(logLevelFault);
    }
    void TearDown() override { kernelShutdown(); }

    // Must stay declared ahead of dsp_: members are constructed in declaration order and destroyed
    // in reverse, so the board exists for as long as the interface that was given its address.
    RecordingControlSet board_;
    dspInterface dsp_{&board_, CHANNEL_B};
};

// Builds a filter whose values can be told apart in a message: interpolation 2 and decimation 3
// differ, and the coefficients run 1000, -1001, 1002, -1003 and so on. All 150 entries are filled
// whatever the count, so a filter of 91 still holds valid data and its count alone is the reason
// for refusal.
bandwidth_settings_t filterOf(uint16_t count) {
    bandwidth_settings_t s{};
    s.no_of_coeffs = count;
    s.delay = 7;
    s.interpolationRate = 2;
    s.decimationRate = 3;
    for (int i = 0; i < 150; ++i) s.coeff[i] = (i % 2 ? -1 : 1) * (1000 + i);
    return s;
}

// The words expected for the first count coefficients of filterOf, using the same formula, so a
// change to one needs the other. Negative values become two's complement words: -1001 is expected
// as 0xFFFFFC17.
std::vector<uint32_t> coeffWords(uint16_t count) {
    std::vector<uint32_t> w;
    for (int i = 0; i < count; ++i) w.push_back(uint32_t((i % 2 ? -1 : 1) * (1000 + i)));
    return w;
}

// One row of the table, filled by position, so the field order is part of every row. The two flags
// are put on the board before act runs.
struct Case {
    std::string name;
    bool continuous = false, master = false;   // what the trigger control reports
    std::function<void(dspInterface&)> act;
    // In sending order. An empty list means the call must send nothing, which differs from a
    // message with an empty word list, such as {0x100D, {}}, where the type alone is sent.
    std::vector<Sent> expected;
};

TEST_F(DspSettingsTest, EveryOperationSendsItsGoldenMessages) {
    // Static so that the captureless lambdas in the table can name them. The counts sit on both
    // sides of the limit: 90 is sent, 91 is refused.
    static const bandwidth_settings_t f90 = filterOf(90), f91 = filterOf(91), f3 = filterOf(3);
    static videoBandwidthBlock_t vbfr{};
    vbfr.no_of_points = 3;
    // Block 0 is positive and block 1 negative, so a message taken from the wrong block fails.
    // With three points block 0 gives magnitudes 1, 2, 3 and phases 0, 0.5, 1. In block 1 the
    // first phase is -0.5 * 0, a negative zero, whose bits differ from those of 0.0f.
    for (int i = 0; i < 32; ++i) {
        vbfr.magnitude[0][i] = 1.0f + float(i);
        vbfr.magnitude[1][i] = -1.0f - float(i);
        vbfr.phase[0][i] = 0.5f * float(i);
        vbfr.phase[1][i] = -0.5f * float(i);
    }
    // Copied after the loop has filled vbfr; placed earlier, it would hold zeros. Its count of 40
    // is more than the 32 points filled, and the row using it expects the message to stop at 32.
    static videoBandwidthBlock_t wide = vbfr;
    wide.no_of_points = 40;
    std::vector<uint32_t> wideMag, widePhase;
    // Takes the expected words from block 1 of the table itself, which keeps the sign of the
    // negative zero in the first phase.
    for (int i = 0; i < 32; ++i) wideMag.push_back(fbits(wide.magnitude[1][i])), widePhase.push_back(fbits(wide.phase[1][i]));
    // The info message that precedes the coefficients: a zero, decimation 3, count 90,
    // interpolation 2, the two numeric arguments of the call and the filter type. The filter's
    // delay of 7 is not among the words.
    std::vector<uint32_t> f90info{0, 3, 90, 2, 20000000, 100000000, DEC_FIR};

    // Several rows pin a choice or a limit. For continuous capture the argument picks type 0x1005
    // or 0x1006, while the word comes from the board's trigger control. Gates 0 and 3 map to
    // 0x1009 and 0x100C, and gates -1 and 4 send nothing. An internal trigger depends on the
    // master flag, a slave trigger on the source. select_filter holds its count within 1 to 1024,
    // so 0 goes as 1 and 2000 as 1024. A video average of 4 goes as 0.25, but 0 and 1 both go as
    // 0.
    const std::vector<Case> cases = {
        {"continuous on, hardware continuous", true, false, [](dspInterface& d) { d.write_dspCaptureContinuousOn(true); }, {{0x1005, {1}}}},
        {"single, hardware continuous", true, false, [](dspInterface& d) { d.write_dspCaptureContinuousOn(false); }, {{0x1006, {1}}}},
        {"continuous on, hardware single", false, false, [](dspInterface& d) { d.write_dspCaptureContinuousOn(true); }, {{0x1005, {0}}}},
        {"trace on", false, false, [](dspInterface& d) { d.write_dspGenerateTraceOn(true); }, {{0x100D, {}}}},
        {"trace off", false, false, [](dspInterface& d) { d.write_dspGenerateTraceOn(false); }, {{0x100E, {}}}},
        {"gain corrections", false, false, [](dspInterface& d) { d.write_gainCorrections(31.5f, 1, 2, 3, 4, true); },
         {{0x100F, {1, fbits(31.5f), 1, 2, 3, 4}}}},
        {"gain corrections off", false, false, [](dspInterface& d) { d.write_gainCorrections(-0.25f, 9, 8, 7, 6, false); },
         {{0x100F, {0, fbits(-0.25f), 9, 8, 7, 6}}}},
        {"fast buffer size", false, false, [](dspInterface& d) { d.writePeakFastMeasBuffSize(10); }, {{0x1026, {10}}}},
        {"gate 0", false, false, [](dspInterface& d) { d.writeMeasWindowData(0, 10, 20); }, {{0x1009, {10, 20}}}},
        {"gate 3", false, false, [](dspInterface& d) { d.writeMeasWindowData(3, 5, 6); }, {{0x100C, {5, 6}}}},
        {"gate 4", false, false, [](dspInterface& d) { d.writeMeasWindowData(4, 5, 6); }, {}},
        {"gate -1", false, false, [](dspInterface& d) { d.writeMeasWindowData(-1, 5, 6); }, {}},
        {"trigger data", false, false, [](dspInterface& d) { d.writeTriggerData(-5, 2000, 0x40000000, -1, 1.5e-3f, 1); },
         {{0x1010, {0xFFFFFFFB, 2000, 0x40000000, 0xFFFFFFFF, fbits(1.5e-3f), 1, fbits(0.0f), TRIGFREE}}}},
        {"internal, not master", false, false, [](dspInterface& d) { d.writeTriggerMode(FPGA_TRIG_INTERNAL, EXTernal); }, {{0x1013, {TRIGSELF}}}},
        {"internal, master", false, true, [](dspInterface& d) { d.writeTriggerMode(FPGA_TRIG_INTERNAL, INTernal1); }, {{0x1013, {TRIGMASTER}}}},
        {"external", false, false, [](dspInterface& d) { d.writeTriggerMode(FPGA_TRIG_EXTERNAL, INTernal1); }, {{0x1013, {TRIGEXTERNAL}}}},
        {"slave, external source", false, false, [](dspInterface& d) { d.writeTriggerMode(FPGA_TRIG_SLAVE, EXTernal); }, {{0x1013, {TRIGEXTERNAL}}}},
        {"slave, other source", false, false, [](dspInterface& d) { d.writeTriggerMode(FPGA_TRIG_SLAVE, INTernal2); }, {{0x1013, {TRIGSLAVE}}}},
        {"free run", false, true, [](dspInterface& d) { d.writeTriggerMode(FPGA_TRIG_FREE_RUN, EXTernal); }, {{0x1013, {TRIGFREE}}}},
        {"glitch", false, true, [](dspInterface& d) { d.writeTriggerMode(FPGA_TRIG_GLITCH, EXTernal); }, {{0x1013, {TRIGFREE}}}},
        {"software", false, false, [](dspInterface& d) { d.writeTriggerMode(FPGA_TRIG_SW_TRIG, INTernal); }, {{0x1013, {TRIGFREE}}}},
        {"trace params", false, false,
         [](dspInterface& d) {
             // write_trace_params takes no arguments and sends what this member holds, so it must
             // be filled first. The values go in by field order; -100 is expected as 0xFFFFFF9C,
             // and 40 appears in none of the words.
             d.traceParams = {-100, 200000, true, 20.0f, -30.5f, 200, 320, 40, true};
             d.write_trace_params();
         },
         {{0x1011, {0xFFFFFF9C, 200000, 1, fbits(20.0f), fbits(-30.5f), 200, 320, 1, 0}}}},
        {"90 coefficients", false, false,
         [](dspInterface& d) { d.write_filter_coefficients(VIDEO_BW_MEDIUM, RANGE_UPPER, DEC_FIR, 20000000, &f90, 100000000); },
         {{0x101B, f90info}, {0x1020, coeffWords(90)}}},
        {"91 coefficients: nothing", false, false,
         [](dspInterface& d) { d.write_filter_coefficients(VIDEO_BW_MEDIUM, RANGE_UPPER, DEC_FIR, 20000000, &f91, 100000000); }, {}},
        {"low filter, lower range", false, false,
         [](dspInterface& d) { d.write_filter_coefficients(VIDEO_BW_LOW, RANGE_LOWER, FIR, 1, &f3, 2); },
         {{0x101A, {0, 3, 3, 2, 1, 2, FIR}}, {0x101D, coeffWords(3)}}},
        {"high filter, auto range", false, false,
         [](dspInterface& d) { d.write_filter_coefficients(VIDEO_BW_HIGH, RANGE_AUTO, IIR, 1, &f3, 2); },
         {{0x101C, {0, 3, 3, 2, 1, 2, IIR}}, {0x1022, coeffWords(3)}}},
        {"filter off", false, false,
         [](dspInterface& d) { d.write_filter_coefficients(VIDEO_BW_OFF, RANGE_LOWER, FIR, 1, &f3, 2); }, {}},
        {"select high, 0", false, false, [](dspInterface& d) { d.select_filter(VIDEO_BW_HIGH, true, 0); }, {{0x101C, {1, 1}}}},
        {"select low, 2000", false, false, [](dspInterface& d) { d.select_filter(VIDEO_BW_LOW, false, 2000); }, {{0x101A, {0, 1024}}}},
        {"select medium, 1024", false, false, [](dspInterface& d) { d.select_filter(VIDEO_BW_MEDIUM, true, 1024); }, {{0x101B, {1, 1024}}}},
        {"select off", false, false, [](dspInterface& d) { d.select_filter(VIDEO_BW_OFF, true, 5); }, {}},
        {"combined response, lower block", false, false, [](dspInterface& d) { d.write_combined_VBFR_table(&vbfr, 0); },
         {{0x1024, {fbits(1.0f), fbits(2.0f), fbits(3.0f)}}, {0x1025, {fbits(0.0f), fbits(0.5f), fbits(1.0f)}}}},
        {"combined response, 40 points sent as 32", false, false, [](dspInterface& d) { d.write_combined_VBFR_table(&wide, 1); },
         {{0x1024, wideMag}, {0x1025, widePhase}}},
        {"combined response, no such block", false, false, [](dspInterface& d) { d.write_combined_VBFR_table(&vbfr, 2); }, {}},
        {"video average 0", false, false, [](dspInterface& d) { d.setVideoAverage(0); }, {{0x1012, {fbits(0.0f)}}}},
        {"video average 1", false, false, [](dspInterface& d) { d.setVideoAverage(1); }, {{0x1012, {fbits(0.0f)}}}},
        {"video average 4", false, false, [](dspInterface& d) { d.setVideoAverage(4); }, {{0x1012, {fbits(0.25f)}}}},
        {"video average 8", false, false, [](dspInterface& d) { d.setVideoAverage(8); }, {{0x1012, {fbits(0.125f)}}}},
        {"video average 3", false, false, [](dspInterface& d) { d.setVideoAverage(3); }, {{0x1012, {fbits(float(1.0 / 3.0))}}}},
        {"meter range", false, false, [](dspInterface& d) { d.setMeterRange(METER_RANGE_PKHOLD); }, {{0x1019, {3}}}},
        {"V2P corrections on", false, false, [](dspInterface& d) { d.write_dspV2PcorrectionOn(true); }, {{0x1015, {}}}},
        {"V2P corrections off", false, false, [](dspInterface& d) { d.write_dspV2PcorrectionOn(false); }, {{0x1016, {}}}},
        {"dorrit zero on", false, false, [](dspInterface& d) { d.write_dspDorritZeroOn(true); }, {{0x1040, {}}}},
        {"dorrit zero off", false, false, [](dspInterface& d) { d.write_dspDorritZeroOn(false); }, {{0x1041, {}}}},
        {"range lower", false, false, [](dspInterface& d) { d.write_sensorFreqRange(RANGE_LOWER); }, {{0x1017, {}}}},
        {"range upper", false, false, [](dspInterface& d) { d.write_sensorFreqRange(RANGE_UPPER); }, {{0x1018, {}}}},
        {"range auto", false, false, [](dspInterface& d) { d.write_sensorFreqRange(RANGE_AUTO); }, {{0x1018, {}}}},
        {"trace references", false, false, [](dspInterface& d) { d.write_trace_ref_values(0.1, 0.9, 1e-6); },
         {{0x1027, {fbits(0.1f), fbits(0.9f), fbits(float(1e-6))}}}},
        {"trace instant", false, false, [](dspInterface& d) { d.write_trace_inst_values(-2.5f); }, {{0x1028, {fbits(-2.5f)}}}},
        {"sensor type", false, false, [](dspInterface& d) { d.setSensorType(WEXEL); }, {{0x1044, {7}}}},
        {"other channel's sensor", false, false, [](dspInterface& d) { d.setSensorTypeOtherChan(DORRIT); }, {{0x1045, {8}}}},
        {"linearity samples", false, false, [](dspInterface& d) { d.write_dspLinearitySamples(4096); }, {{0x1048, {4096}}}},
        {"decimation 0", false, false, [](dspInterface& d) { d.write_fpgaDecimationRate(0); }, {{0x1023, {1}}}},
        {"decimation 1023", false, false, [](dspInterface& d) { d.write_fpgaDecimationRate(1023); }, {{0x1023, {1024}}}},
        {"decimation 1024", false, false, [](dspInterface& d) { d.write_fpgaDecimationRate(1024); }, {{0x1023, {1023}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new board and interface for each row, so neither recorded messages nor mirrored flags
        // carry over and rows can be added or reordered freely. The board is declared first
        // because the interface uses it.
        RecordingControlSet board;
        // Both flags are set before act, since the operation's words may depend on them: with
        // master set, an internal trigger is expected as TRIGMASTER instead of TRIGSELF.
        board.trigger.continuous = c.continuous;
        board.trigger.master = c.master;
        dspInterface dsp(&board, CHANNEL_A);
        c.act(dsp);
        // Compares the whole recording, so an extra, missing or reordered message fails as much as
        // a wrong word. A mismatch does not end the loop, and the trace above names the row.
        EXPECT_EQ(board.transport.sent, c.expected);
    }
}

// Fixes the flattening order of the table: the word index is range * 325 + segment * 65 + point.
TEST_F(DspSettingsTest, V2PTableGoesAsSixHundredFiftyFloatsLastIndexFastest) {
    static float table[2][5][65];
    // Each entry spells out its own indices: range 1, segment 4, point 64 gives 1464.5. Points
    // stay below 100 and segments below 5, so no two entries are equal, and the halves are exact
    // in a float, which allows comparing bits.
    for (int r = 0; r < 2; ++r)
        for (int s = 0; s < 5; ++s)
            for (int p = 0; p < 65; ++p) table[r][s][p] = float(r * 1000 + s * 100 + p) + 0.5f;
    dsp_.write_V2P_table(table);
    // ASSERT rather than EXPECT, here and for the word count, because the lines after them index
    // into the vectors and would read past the end if the message were missing or short.
    ASSERT_EQ(board_.transport.sent.size(), 1u);
    const Sent& m = board_.transport.sent[0];
    EXPECT_EQ(m.type, 0x1014u);
    ASSERT_EQ(m.words.size(), 650u);
    EXPECT_EQ(m.words[0], fbits(0.5f));
    EXPECT_EQ(m.words[1], fbits(1.5f));                    // point, then segment, then range
    // The first entry of each dimension's second step: word 65 starts segment 1, word 325 starts
    // range 1, and word 649 is the last, 325 + 4 * 65 + 64.
    EXPECT_EQ(m.words[65], fbits(100.5f));
    EXPECT_EQ(m.words[325], fbits(1000.5f));
    EXPECT_EQ(m.words[649], fbits(1464.5f));
}

TEST_F(DspSettingsTest, TooManyCoefficientsSendNeitherInfoNorCoefficientsAndLog) {
    const bandwidth_settings_t f = filterOf(91);
    // Opened before the call so that it catches the line the refusal logs.
    OutputCapture out;
    dsp_.write_filter_coefficients(VIDEO_BW_LOW, RANGE_LOWER, FIR, 1, &f, 2);
    // The info message goes first when a filter is accepted, so an empty recording shows that the
    // count is checked before anything is sent.
    EXPECT_TRUE(board_.transport.sent.empty());
    EXPECT_EQ(out.log(), "write_filter_coefficients: Too many coeffs\n");
}

// Moves each flag away from its starting value and back again, so one that is stuck, inverted or
// tied to another call fails in one of the two rounds. The V2P flag starts on, the other two off,
// which is why its calls run the opposite way.
TEST_F(DspSettingsTest, MirroredFlagsFollowTheCallsFromTheirConstructionValues) {
    EXPECT_TRUE(dsp_.V2P_correctionsOn);
    EXPECT_FALSE(dsp_.peakContinousOn);
    EXPECT_FALSE(dsp_.peakTraceOn);
    EXPECT_TRUE(board_.transport.sent.empty());   // nothing at construction
    dsp_.write_dspCaptureContinuousOn(true);
    dsp_.write_dspGenerateTraceOn(true);
    dsp_.write_dspV2PcorrectionOn(false);
    EXPECT_TRUE(dsp_.peakContinousOn);
    EXPECT_TRUE(dsp_.peakTraceOn);
    EXPECT_FALSE(dsp_.V2P_correctionsOn);
    dsp_.write_dspCaptureContinuousOn(false);
    dsp_.write_dspGenerateTraceOn(false);
    dsp_.write_dspV2PcorrectionOn(true);
    EXPECT_FALSE(dsp_.peakContinousOn);
    EXPECT_FALSE(dsp_.peakTraceOn);
    EXPECT_TRUE(dsp_.V2P_correctionsOn);
}

// Uses its own interface on placeholderSet() instead of the fixture's recording board, so there
// are no messages to compare: the evidence is that each call returns, the flags change and the log
// stays empty.
TEST_F(DspSettingsTest, PlaceholderSetCompletesEveryOperationAndKeepsTheFlags) {
    dspInterface dsp(placeholderSet(), CHANNEL_A);
    static float table[2][5][65] = {};
    // Ten coefficients, like gate 1 and response block 1 below, are within the accepted ranges, so
    // no call is refused for its arguments and a log line would point to the sending.
    const bandwidth_settings_t f = filterOf(10);
    videoBandwidthBlock_t vbfr{};
    vbfr.no_of_points = 4;
    // Opened ahead of the first operation, so the single comparison at the end covers all of the
    // calls.
    OutputCapture out;
    dsp.write_dspCaptureContinuousOn(true);
    dsp.write_dspGenerateTraceOn(true);
    dsp.write_dspV2PcorrectionOn(false);
    dsp.write_gainCorrections(1.0f, 0, 0, 0, 0, true);
    dsp.writePeakFastMeasBuffSize(3);
    dsp.writeMeasWindowData(1, 0, 10);
    dsp.writeTriggerData(0, 100, 0, 0, 0.0f, 0);
    dsp.writeTriggerMode(FPGA_TRIG_INTERNAL, INTernal1);
    dsp.write_trace_params();
    dsp.write_filter_coefficients(VIDEO_BW_LOW, RANGE_LOWER, FIR, 1, &f, 2);
    dsp.select_filter(VIDEO_BW_LOW, true, 1);
    dsp.write_V2P_table(table);
    dsp.write_combined_VBFR_table(&vbfr, 1);
    dsp.setVideoAverage(4);
    dsp.setMeterRange(METER_RANGE_AUTO);
    dsp.write_dspDorritZeroOn(true);
    dsp.write_sensorFreqRange(RANGE_LOWER);
    dsp.write_trace_ref_values(1, 2, 3);
    dsp.write_trace_inst_values(1);
    dsp.setSensorType(A_TYPE);
    dsp.setSensorTypeOtherChan(A_TYPE);
    dsp.write_dspLinearitySamples(1);
    dsp.write_fpgaDecimationRate(1);
    // The flags follow the arguments even with no board behind the interface, so they tell what
    // was requested, not what a board confirmed.
    EXPECT_TRUE(dsp.peakContinousOn);
    EXPECT_TRUE(dsp.peakTraceOn);
    EXPECT_FALSE(dsp.V2P_correctionsOn);
    EXPECT_EQ(out.log(), "");   // nothing failed
}

}  // namespace
