// The DSP interface's results against scripted replies: the requests and
// expected reply types, each conversion, the invalid-entry packing, and
// replies that are short, empty, of another type or missing, which fail and
// leave the caller's record as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/utils/logging.h"
#include "tests/src/drivers/dsp_driver/recording_transport.h"
#include "tests/support/output_capture.h"

namespace {

using Reply = RecordingTransport::Reply;

// Each test queues its replies with script(), calls a fetch on dsp_, and then checks three things:
// the caller's record, the log text, and what link() recorded (the requests sent and the reply
// types asked for). Replies have to be queued before the fetch that uses them, in the order in
// which that fetch sends its requests.
class DspResultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        // At this threshold the fetches' failure lines still reach the capture, but info and
        // warning lines do not. A test that expects one of those lowers the threshold itself
        // first.
        SetV1PrintfLogThresholdLevel(logLevelFault);
    }
    void TearDown() override { kernelShutdown(); }
    void script(Reply r) { board_.transport.replies.push_back(std::move(r)); }
    RecordingTransport& link() { return board_.transport; }

    // Declared before dsp_, which is built with its address; members are constructed in this order
    // and destroyed in reverse, so the board outlives the interface.
    RecordingControlSet board_;
    dspInterface dsp_{&board_, CHANNEL_A};
};

// Replies travel as 32-bit words, so a float goes in as its bit pattern. Counts and tags are put
// in the same vector as plain integers.
std::vector<uint32_t> floats(std::initializer_list<float> v) {
    std::vector<uint32_t> w;
    for (float f : v) w.push_back(fbits(f));
    return w;
}

TEST_F(DspResultsTest, PeakMeasurementOfGateThreeAsksAndConvertsTheEightFloats) {
    // Eight different values, so that two swapped fields would show. The word order is not the
    // obvious one: stopPower is the sixth word and startPower the eighth, with peakToAverage
    // between them.
    script({true, 0x2004, floats({1, 2, 3, 4, 5, 6, 7, 8})});
    dspInterface::dsp_peak_meas_t m{};
    dsp_.fetch_peak_measurement(2, &m, true);
    ASSERT_EQ(link().sent.size(), 1u);
    // Gate index 2 does not appear in the payload; the single word 1 goes with the true passed as
    // the last argument.
    EXPECT_EQ(link().sent[0], (Sent{0x1032, {1}}));
    EXPECT_EQ(link().expectedTypes[0], 0x2004u);
    EXPECT_EQ(m.peak, 1.0f);
    EXPECT_EQ(m.peakHold, 2.0f);
    EXPECT_EQ(m.min, 3.0f);
    EXPECT_EQ(m.minHold, 4.0f);
    EXPECT_EQ(m.ave, 5.0f);
    EXPECT_EQ(m.stopPower, 6.0f);
    EXPECT_EQ(m.peakToAverage, 7.0f);
    EXPECT_EQ(m.startPower, 8.0f);
}

TEST_F(DspResultsTest, PeakMeasurementOutsideTheFourGatesSendsNothing) {
    // The first index past the last gate (0 to 3) and the first below zero. No reply is scripted,
    // as the fetch must return before it sends a request.
    for (int16_t n : {int16_t(4), int16_t(-1)}) {
        dspInterface::dsp_peak_meas_t m{9, 9, 9, 9, 9, 9, 9, 9};
        dsp_.fetch_peak_measurement(n, &m, false);
        EXPECT_EQ(m.peak, 9.0f);
    }
    EXPECT_TRUE(link().sent.empty());
}

// Every fetch with a bad reply: the record keeps its values and the
// operation's line is logged.
TEST_F(DspResultsTest, BadRepliesFailAndLeaveTheRecordsAsTheyWere) {
    struct Case {
        std::string name;
        Reply reply;
    };
    // Index 0 expects type 0x2002 with eight words. "short" has the right type but seven words,
    // and "foreign" has a full payload under another type, so the length and type checks are each
    // tested alone.
    const std::vector<Case> cases = {
        {"no reply", {false, 0, {}}},
        {"empty", {true, 0x2002, {}}},
        {"short", {true, 0x2002, floats({1, 2, 3, 4, 5, 6, 7})}},
        {"foreign", {true, 0x2003, floats({1, 2, 3, 4, 5, 6, 7, 8})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script(c.reply);
        // 9 occurs in none of the scripted replies, so even a partly copied record would be
        // noticed. The last field is checked as well as the first.
        dspInterface::dsp_peak_meas_t m{9, 9, 9, 9, 9, 9, 9, 9};
        // Created anew in each pass, so the comparison sees only the lines of this fetch.
        OutputCapture out;
        dsp_.fetch_peak_measurement(0, &m, false);
        EXPECT_EQ(out.log(), "fetch_peak_measurement: Returned results invalid.\n");
        EXPECT_EQ(m.peak, 9.0f);
        EXPECT_EQ(m.startPower, 9.0f);
    }
    // The same for the other record-filling fetches, one bad reply each.
    struct Other {
        std::string name;
        Reply reply;
        std::string line;
    };
    // Recognisable starting values, shared by the fetches below and checked together at the end,
    // once every bad reply has been handled.
    int32_t hi = 7, lo = 8;
    dspInterface::trasitionTimes_t t{};
    t.rising_found = 5;
    float inst[10] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    uint32_t tag = 77, big[4] = {1, 2, 3, 4};
    int32_t trace[2] = {5, 5};
    dspInterface::bigTraceParams_t bp{1, 4, 4};
    // One word where the high and low readings need two.
    script({true, 0x200F, {1}});
    {
        OutputCapture out;
        dsp_.fetchDorritZero(&hi, &lo);
        EXPECT_EQ(out.log(), "fetchDorritZero: Returned results invalid.\n");
    }
    // One word less than the 103 of a complete reply.
    script({true, 0x200D, std::vector<uint32_t>(102, 0)});
    {
        OutputCapture out;
        EXPECT_FALSE(dsp_.fetchTraceTransitionTimes(&t, 1e-8f));
        EXPECT_EQ(out.log(), "fetchTraceTransitionTimes: Returned data invalid.\n");
    }
    // A missing reply is logged as a failed send, unlike a reply that arrives with unusable
    // contents.
    script({false, 0, {}});
    {
        OutputCapture out;
        EXPECT_FALSE(dsp_.fetchTraceInstant(inst, 1e-8f));
        EXPECT_EQ(out.log(), "fetchTraceInstant: RPCSendMessage() failed.\n");
    }
    // Without a single word there is not even a tag; one word alone would be accepted as a tag
    // without points.
    script({true, 0x2008, {}});
    {
        OutputCapture out;
        dsp_.fetchDisplayTraceData(2, 100, trace, &tag, false);
        EXPECT_EQ(out.log(), "fetchDisplayTraceData: Returned trace failed.\n");
    }
    script({true, 0x2008, {1, 2}});   // not the big trace's type
    {
        OutputCapture out;
        EXPECT_FALSE(dsp_.fetchBigTrace(&bp, big));
        EXPECT_EQ(out.log(), "fetchBigTrace: Returned data invalid.\n");
    }
    EXPECT_EQ(hi, 7);
    EXPECT_EQ(lo, 8);
    EXPECT_EQ(t.rising_found, 5);
    EXPECT_EQ(inst[0], 3.0f);
    EXPECT_EQ(tag, 77u);
    EXPECT_EQ(trace[0], 5);
    EXPECT_EQ(big[0], 1u);
}

TEST_F(DspResultsTest, NegativeVarianceGivesZeroDeviationAndOneInfoLine) {
    // The line about the negative variance is logged at info level, which the fixture's threshold
    // would suppress.
    SetV1PrintfLogThresholdLevel(logLevelInfo);
    // Each range's reply is the average, the variance and an integer out-of-range count. The
    // deviation is the variance's square root, so 4.0 gives 2.0; a variance just below zero gives
    // 0 instead of the NaN a square root would return.
    script({true, 0x2006, {fbits(0.5f), fbits(-1.0e-12f), 3}});
    script({true, 0x2007, {fbits(0.25f), fbits(4.0f), 0}});
    dspInterface::dsp_raw_meas_t r{};
    OutputCapture out;
    dsp_.fetch_raw_measurement(&r);
    EXPECT_EQ(out.log(), "fetch_raw_measurement: LRange variance < 0 (-1.000000e-12), ovrRange=3.\n");
    EXPECT_EQ(link().sent, (std::vector<Sent>{{0x1034, {}}, {0x1035, {}}}));
    EXPECT_EQ(link().expectedTypes, (std::vector<uint32_t>{0x2006, 0x2007}));
    EXPECT_EQ(r.LRangeAver, 0.5f);
    EXPECT_EQ(r.LRangeStdDev, 0.0f);
    EXPECT_EQ(r.LOutOfRange, 3);
    EXPECT_EQ(r.HRangeAver, 0.25f);
    EXPECT_EQ(r.HRangeStdDev, 2.0f);
    EXPECT_EQ(r.HOutOfRange, 0);
}

TEST_F(DspResultsTest, FailedLowerRangeSkipsTheUpperAndAFailedUpperKeepsTheLower) {
    const dspInterface::dsp_raw_meas_t before{9, 9, 9, 9, 9, 9};
    dspInterface::dsp_raw_meas_t r = before;
    // The third word, the count, is missing. The fetch gives up here, so only one request is sent
    // and both halves of the record stay at 9.
    script({true, 0x2006, {fbits(0.5f), fbits(1.0f)}});   // short
    dsp_.fetch_raw_measurement(&r);
    EXPECT_EQ(link().sent.size(), 1u);
    EXPECT_EQ(r.LRangeAver, 9.0f);
    EXPECT_EQ(r.HRangeAver, 9.0f);

    // Now the lower range is complete and the upper gets no reply. The lower half is filled in all
    // the same, so after a failure the record can hold one new half and one old one.
    script({true, 0x2006, {fbits(0.5f), fbits(1.0f), 0}});
    script({false, 0, {}});
    dsp_.fetch_raw_measurement(&r);
    EXPECT_EQ(r.LRangeAver, 0.5f);
    EXPECT_EQ(r.LRangeStdDev, 1.0f);
    EXPECT_EQ(r.HRangeAver, 9.0f);
    EXPECT_EQ(r.HRangeStdDev, 9.0f);
}

TEST_F(DspResultsTest, FastBufferCopiesWhatArrivesUpToTheCount) {
    struct Case {
        int16_t num;
        size_t words;
        int copied;
        std::string log;
    };
    // Three words make one measurement, so 27 words are 9. The smaller of the requested and
    // received counts is copied, with a negative request copying none. The mismatch is logged in
    // both directions: 9 words against a request for 2 copy 2 and report 3.
    const std::vector<Case> cases = {
        {10, 30, 10, ""},
        {10, 27, 9, "fetch_peak_fast_buffer: expected 10 measurements, got 9\n"},
        {2, 9, 2, "fetch_peak_fast_buffer: expected 2 measurements, got 3\n"},
        {0, 9, 0, "fetch_peak_fast_buffer: expected 0 measurements, got 3\n"},
        {-1, 9, 0, "fetch_peak_fast_buffer: expected -1 measurements, got 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.num);
        std::vector<uint32_t> w;
        // Each word holds its own index, so measurement i starts with 3 * i: entry 2 has peak 6
        // and peakToAverage 8.
        for (size_t i = 0; i < c.words; ++i) w.push_back(fbits(float(i)));
        script({true, 0x2010, w});
        // Longer than the largest request of 10 and filled with -1, so that writing past the
        // copied count shows.
        std::vector<dspInterface::dsp_peak_fast_meas_t> buf(12, {-1, -1, -1});
        OutputCapture out;
        dsp_.fetch_peak_fast_buffer(c.num, buf.data());
        EXPECT_EQ(out.log(), c.log);
        for (int i = 0; i < 12; ++i) {
            const float expect = i < c.copied ? float(3 * i) : -1.0f;
            EXPECT_EQ(buf[size_t(i)].peak, expect) << i;
            EXPECT_EQ(buf[size_t(i)].peakToAverage, i < c.copied ? float(3 * i + 2) : -1.0f) << i;
        }
    }
    EXPECT_EQ(link().sent.back(), (Sent{0x103F, {}}));
}

TEST_F(DspResultsTest, DisplayTraceTakesTheTagAndAtMostTheTraceLength) {
    // The first word of the reply is the tag and the points follow it.
    script({true, 0x2008, {0xABCD}});
    int32_t trace[3] = {5, 5, 5};
    uint32_t tag = 0;
    dsp_.fetchDisplayTraceData(3, 200, trace, &tag, true);
    EXPECT_EQ(link().sent[0], (Sent{0x1036, {1, 3, 200}}));
    EXPECT_EQ(tag, 0xABCDu);
    EXPECT_EQ(trace[0], 5);   // a 1-word reply sets only the tag

    // Five points come after the tag but the caller has room for three, so the last two must be
    // dropped. 0xFFFFFFFF is an ordinary point here and reads as -1; it does not mark an empty
    // slot as it does in the transition replies.
    script({true, 0x2008, {7, 1, 0xFFFFFFFF, 3, 4, 5}});
    dsp_.fetchDisplayTraceData(3, 200, trace, &tag, false);
    EXPECT_EQ(tag, 7u);
    EXPECT_EQ(trace[0], 1);
    EXPECT_EQ(trace[1], -1);
    EXPECT_EQ(trace[2], 3);
}

TEST_F(DspResultsTest, TransitionsSkipInvalidTimesPackedAndScaleBySamplePeriod) {
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    // Layout of the 103 words: ten floats, the two edge counts at 10 and 11, ten rising edges of
    // four words from 12, ten falling edges from 52 (12 + 4 * 10), the capture size at 92 and ten
    // pulse durations from 93.
    std::vector<uint32_t> w(103, 0);
    // Of these ten only the last two, the average rise and fall times, are in samples and get
    // multiplied by the sample period; the levels before them are passed on as they are.
    for (int i = 0; i < 10; ++i) w[size_t(i)] = fbits(float(i + 1));
    w[10] = 3;   // rising found
    w[11] = 1;   // falling found
    // Each row is time, lower level, upper level and edge, and only the time is scaled. The middle
    // row is a placeholder whose time is made invalid below.
    const float rise[3][4] = {{10, 0.1f, 0.9f, 1}, {0, 0, 0, 0}, {30, 0.2f, 0.8f, 3}};
    for (int e = 0; e < 3; ++e)
        for (int k = 0; k < 4; ++k) w[size_t(12 + 4 * e + k)] = fbits(rise[e][k]);
    // Invalid edges are left out and later ones move up: the third edge lands in rise[1] and
    // rising_found drops from 3 to 2.
    w[12 + 4] = 0xFFFFFFFF;   // the second rising edge's time is invalid
    w[52] = fbits(50);
    w[92] = fbits(1000);
    for (int i = 0; i < 10; ++i) w[size_t(93 + i)] = fbits(float(100 + i));
    // Infinity counts as a valid duration: it is stored and nothing is logged.
    w[93 + 1] = fbits(std::numeric_limits<float>::infinity());
    w[93 + 2] = 0x7FC00000;   // NaN: the caller's value stays
    script({true, 0x200D, w});
    dspInterface::trasitionTimes_t t{};
    // Durations are not packed as edges are. Slot 2 is skipped in place, so the caller's value has
    // to survive there.
    t.pulseDuration[2] = -5.0f;
    const float p = 2.5e-8f;
    OutputCapture out;
    ASSERT_TRUE(dsp_.fetchTraceTransitionTimes(&t, p));
    // An all-ones time is logged for an edge within the found count, whereas an all-ones duration
    // is an empty slot and stays silent.
    EXPECT_EQ(out.log(), "riseTrans=0xFFFFFFFF\nPulseDuration=0x7FC00000\n");
    EXPECT_EQ(t.upperAve, 1.0f);
    EXPECT_EQ(t.transitionUpper, 8.0f);
    EXPECT_EQ(t.aveRiseTime, 9.0f * p);
    EXPECT_EQ(t.aveFallTime, 10.0f * p);
    EXPECT_EQ(t.captureSize, 1000.0f);
    ASSERT_EQ(t.rising_found, 2);
    EXPECT_EQ(t.rise[0].time, 10.0f * p);
    EXPECT_EQ(t.rise[0].tLower, 0.1f);
    EXPECT_EQ(t.rise[1].time, 30.0f * p);
    EXPECT_EQ(t.rise[1].tUpper, 0.8f);
    EXPECT_EQ(t.rise[1].edge, 3.0f);
    EXPECT_EQ(t.falling_found, 1);
    EXPECT_EQ(t.fall[0].time, 50.0f * p);
    EXPECT_EQ(t.pulseDuration[0], 100.0f * p);
    EXPECT_TRUE(std::isinf(t.pulseDuration[1]) && t.pulseDuration[1] > 0);
    EXPECT_EQ(t.pulseDuration[2], -5.0f);
}

// Replies of a pulse train as the board sends them on every trace fetch:
// pulse `durations` of 100 samples, the other slots empty, and `fault` (when
// not 0) in slot 1.
std::vector<uint32_t> pulseReply(int durations, uint32_t fault) {
    std::vector<uint32_t> w(103, 0);
    for (int i = 0; i < 10; ++i) w[size_t(93 + i)] = i < durations ? fbits(100.0f) : 0xFFFFFFFF;
    // Set last, so the fault replaces whatever slot 1 held, a duration or the empty marker.
    if (fault != 0) w[93 + 1] = fault;
    return w;
}

TEST_F(DspResultsTest, EmptyPulseSlotsSayNothingAndARepeatedFaultIsSaidOnce) {
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    struct Fetch {
        int durations;
        uint32_t fault;
        const char* logged;
    };
    // The rows build on each other, because dsp_ remembers between fetches that a fault was
    // reported. It remembers the faulty state and not the value: 0x7F800001 is a different NaN but
    // logs nothing, and only a sound reply makes the next fault count as new.
    const Fetch fetches[] = {
        {1, 0, ""},                                          // nine empty slots
        {0, 0, ""},                                          // no pulse at all
        {3, 0x7FC00000, "PulseDuration=0x7FC00000\n"},       // a fault
        {3, 0x7FC00000, ""},                                 // the same again
        {3, 0x7F800001, ""},                                 // still faulty
        {3, 0, ""},                                          // sound again
        {3, 0x7FC00000, "PulseDuration=0x7FC00000\n"},       // a new fault
    };
    for (const Fetch& f : fetches) script({true, 0x200D, pulseReply(f.durations, f.fault)});
    for (const Fetch& f : fetches) {
        dspInterface::trasitionTimes_t t{};
        t.pulseDuration[1] = -5.0f;
        OutputCapture out;
        ASSERT_TRUE(dsp_.fetchTraceTransitionTimes(&t, 1.0f));
        EXPECT_EQ(out.log(), f.logged) << f.durations << " pulses, fault " << std::hex << f.fault;
        // Slot 1 is written only when at least two pulses arrived and no fault replaced it; in the
        // first row it is empty, so -5 stays. The period of 1.0 leaves 100 samples as 100.
        EXPECT_EQ(t.pulseDuration[1], f.durations > 1 && f.fault == 0 ? 100.0f : -5.0f);
    }
}

TEST_F(DspResultsTest, TransitionCountsBeyondTenOrNegativeReadOnlyTheTenEntries) {
    std::vector<uint32_t> w(103, 0);
    // The counts come from the reply and must be limited to the ten entries it has room for; 1000
    // edges would run far past its end. The zero times are valid, so all ten are counted. The
    // other count is read as signed, and -4 gives 0.
    w[10] = 1000;
    w[11] = uint32_t(-4);
    script({true, 0x200D, w});
    dspInterface::trasitionTimes_t t{};
    ASSERT_TRUE(dsp_.fetchTraceTransitionTimes(&t, 1.0f));
    EXPECT_EQ(t.rising_found, 10);
    EXPECT_EQ(t.falling_found, 0);
}

TEST_F(DspResultsTest, TraceInstantsLookAtTheFirstTenPoints) {
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    // One count word and 21 points. The count of 2 is ignored: point 3 is still converted (3 * 0.5
    // = 1.5), while the points after the tenth are not.
    std::vector<uint32_t> w(22, 0);
    w[0] = 2;   // whatever the count says
    for (int i = 0; i < 21; ++i) w[size_t(1 + i)] = fbits(float(i));
    w[1 + 4] = 0x7FC00000;   // NaN: a fault
    w[1 + 9] = 0xFFFFFFFF;   // the board's empty slot: no fault
    script({true, 0x2011, w});
    // One entry more than the ten that may be written, to catch an overrun. Skipped points keep
    // their place as durations do, so entries 4 and 9 stay at -1.
    float inst[11];
    for (float& f : inst) f = -1.0f;
    OutputCapture out;
    ASSERT_TRUE(dsp_.fetchTraceInstant(inst, 0.5f));
    EXPECT_EQ(out.log(), "transitionPoints=0x7FC00000\n");
    EXPECT_EQ(link().sent[0], (Sent{0x1043, {}}));
    EXPECT_EQ(inst[0], 0.0f);
    EXPECT_EQ(inst[3], 1.5f);
    EXPECT_EQ(inst[4], -1.0f);
    EXPECT_EQ(inst[9], -1.0f);
    EXPECT_EQ(inst[10], -1.0f);
}

TEST_F(DspResultsTest, BigTraceSendsItsParametersAndCopiesAtMostTheTransferSize) {
    // Five words arrive for a transfer size of 3. The fourth element of data is a guard that must
    // keep its 9.
    script({true, 0x200E, {1, 2, 3, 4, 5}});
    dspInterface::bigTraceParams_t bp{1, 100, 3};
    uint32_t data[4] = {0, 0, 0, 9};
    ASSERT_TRUE(dsp_.fetchBigTrace(&bp, data));
    EXPECT_EQ(link().sent[0], (Sent{0x103E, {1, 100, 3}}));
    EXPECT_EQ(link().expectedTypes[0], 0x200Eu);
    EXPECT_EQ(data[2], 3u);
    EXPECT_EQ(data[3], 9u);
}

TEST_F(DspResultsTest, DorritZeroReadsHighThenLow) {
    // The readings are signed: -12 is sent as its unsigned bit pattern and must come back
    // negative.
    script({true, 0x200F, {uint32_t(-12), 34}});
    int32_t hi = 0, lo = 0;
    dsp_.fetchDorritZero(&hi, &lo);
    EXPECT_EQ(link().sent[0], (Sent{0x1042, {}}));
    EXPECT_EQ(hi, -12);
    EXPECT_EQ(lo, 34);
}

TEST_F(DspResultsTest, MergedCoefficientsAreCutToTheCallersCount) {
    struct Case {
        videoBW_t bw;
        sensor_range_t range;
        uint32_t request;
    };
    // Each bandwidth has a request for the lower range and, one higher, one for the upper.
    // RANGE_AUTO takes the second of the pair, 0x102A for VIDEO_BW_LOW.
    const std::vector<Case> cases = {
        {VIDEO_BW_OFF, RANGE_UPPER, 0x102F}, {VIDEO_BW_LOW, RANGE_LOWER, 0x1029}, {VIDEO_BW_LOW, RANGE_AUTO, 0x102A},
        {VIDEO_BW_MEDIUM, RANGE_LOWER, 0x102B}, {VIDEO_BW_MEDIUM, RANGE_UPPER, 0x102C},
        {VIDEO_BW_HIGH, RANGE_LOWER, 0x102D}, {VIDEO_BW_HIGH, RANGE_UPPER, 0x102E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // The whole list is compared below, so requests from earlier cases have to go first.
        link().sent.clear();
        script({true, 0x2001, {1, uint32_t(-2), 3, 4}});
        int32_t coeffs[4] = {0, 0, 0, 0};
        dsp_.fetchMergedCoefficients(c.bw, c.range, 3, coeffs);
        EXPECT_EQ(link().sent, (std::vector<Sent>{{c.request, {}}}));
        EXPECT_EQ(coeffs[1], -2);
        EXPECT_EQ(coeffs[2], 3);
        EXPECT_EQ(coeffs[3], 0);
    }
    // An empty reply is a failure, not a filter without coefficients, and the caller's array is
    // left alone.
    script({true, 0x2001, {}});
    int32_t coeffs[2] = {5, 5};
    OutputCapture out;
    dsp_.fetchMergedCoefficients(VIDEO_BW_LOW, RANGE_LOWER, 2, coeffs);
    EXPECT_EQ(out.log(), "fetchMergedCoefficients: Returned results invalid.\n");
    EXPECT_EQ(coeffs[0], 5);
}

TEST_F(DspResultsTest, PlaceholderSetFailsEveryFetchAndLeavesTheRecords) {
    // A second interface on the placeholder set and the other channel. Nothing is scripted, as its
    // fetches must fail by themselves without touching the records.
    dspInterface dsp(placeholderSet(), CHANNEL_B);
    dspInterface::dsp_peak_meas_t m{9, 9, 9, 9, 9, 9, 9, 9};
    dspInterface::dsp_raw_meas_t r{9, 9, 9, 9, 9, 9};
    float inst[10] = {};
    dsp.fetch_peak_measurement(1, &m, false);
    dsp.fetch_raw_measurement(&r);
    EXPECT_FALSE(dsp.fetchTraceInstant(inst, 1.0f));
    EXPECT_EQ(m.peak, 9.0f);
    EXPECT_EQ(r.LRangeAver, 9.0f);
    // The processing state depends on the set behind the interface: 2 through the placeholder, 6
    // through the fixture's recording board.
    EXPECT_EQ(dsp.read_processingState(), 2u);
    EXPECT_EQ(dsp_.read_processingState(), 6u);
}

}  // namespace
