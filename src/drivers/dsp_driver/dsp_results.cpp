// The results half of the DSP measurement interface: request-reply
// exchanges over the board's transport and the conversion of the DSP's
// reply records into the host's result records.  A failed exchange leaves
// the caller's record as it was.
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/utils/logging.h"

namespace {

// True for a NaN pattern: exponent bits all ones and a nonzero mantissa, whatever the sign bit.
// 0x7FC00000 is invalid, while 0x7F800000 (infinity) passes. 0xFFFFFFFF is also a NaN, so callers
// that allow empty slots must still compare an invalid word with kEmptySlot.
bool isInvalid(uint32_t word) { return (word & 0x7F800000u) == 0x7F800000u && (word & 0x007FFFFFu) != 0; }

// The word the board leaves in a slot it has nothing for (a pulse it did not
// see, a crossing beyond the last): an empty slot, not a fault.
constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;

// Reinterprets the bits and converts nothing: the word 0x3F800000 becomes 1.0f, not a number near
// one billion.
float floatOf(uint32_t word) { return std::bit_cast<float>(word); }

// Steps from the first message type of a numbered family to a later one, so the members of that
// family must have consecutive values in the enumeration.
DAPMsg::MsgType plus(DAPMsg::MsgType base, int offset) { return DAPMsg::MsgType(uint32_t(base) + uint32_t(offset)); }

// Copies the start of the payload into a typed record. The copy takes sizeof(Record) bytes without
// looking at the reply's size, so the minWords given to exchange() must cover the whole record.
// Record must be a plain, trivially copyable type laid out as the payload is.
template <class Record>
Record recordOf(const std::unique_ptr<DAPMsg>& reply) {
    Record r;
    std::memcpy(&r, reply->data.get(), sizeof r);
    return r;
}

}  // namespace

// Sends the request and returns the reply of the expected type holding at
// least minWords words, or null after the log line of the failed step.
std::unique_ptr<DAPMsg> dspInterface::exchange(DAPMsg::MsgType request, const uint32_t* words, uint32_t count,
                                               DAPMsg::MsgType expected, uint32_t minWords, const char* notCreated,
                                               const char* failed, const char* invalid) {
    // One pointer serves both directions: it holds the request until RPCSendMessage returns and is
    // then examined as the reply. The request's contents must not be relied on after the call.
    std::unique_ptr<DAPMsg> msg = DAPMsg::make(request, count);
    // A request without payload may have a null data pointer, so that counts as a failure only
    // when words are to be stored.
    if (msg == nullptr || (count != 0 && msg->data == nullptr)) {
        vantor1_printf(logLevelFault, "%s", notCreated);
        return nullptr;
    }
    // With a count of 0 the loop never reads words, which is why callers may pass nullptr for it.
    for (uint32_t i = 0; i < count; ++i) msg->data[i] = words[i];
    // hasBoard() has to come first, because it guards both pointers followed in the second
    // operand. A channel without a board therefore takes the same path as a failed send and logs
    // the same line.
    if (!hasBoard() || !dapAssemblyCtrl->hostToDSPCtrl->RPCSendMessage(msg, expected)) {
        vantor1_printf(logLevelFault, "%s", failed);
        return nullptr;
    }
    // The transport's success is not enough: the reply must also exist, have the expected type and
    // hold minWords words. The null test comes first because the others read through the pointer.
    // After this check callers can index up to minWords - 1 without testing again.
    if (msg == nullptr || msg->type != expected || msg->size == 0 || msg->data == nullptr || msg->size < minWords) {
        vantor1_printf(logLevelFault, "%s", invalid);
        return nullptr;
    }
    return msg;
}

void dspInterface::fetch_peak_measurement(int16_t meas_num, dsp_peak_meas_tag* dsp_peak_meas, bool doRemeasurement) {
    // The number is an offset from the first of four request types, so 0 to 3 are the valid
    // values. Any other returns without a log line and leaves the record alone.
    if (meas_num < 0 || meas_num > 3) return;
    static const char* const kInvalid = "fetch_peak_measurement: Returned results invalid.\n";
    const uint32_t word = doRemeasurement ? 1 : 0;
    // Request and confirmation types move by the same offset, so measurement 2 asks with
    // PEAK_MEAS_1_REQ + 2 and accepts PEAK_MEAS_1_CFM + 2 alone. A reply for another measurement
    // is rejected by exchange().
    std::unique_ptr<DAPMsg> reply = exchange(plus(DAPMsg::HOST_MSG_PEAK_MEAS_1_REQ, meas_num), &word, 1,
                                             plus(DAPMsg::DSP_MSG_PEAK_MEAS_1_CFM, meas_num), 8, kInvalid, kInvalid,
                                             kInvalid);
    if (reply == nullptr) return;
    // The fields are then assigned by position, so their order in the braces has to follow the
    // declaration order of dsp_peak_meas_tag. Reordering that struct would swap values without a
    // compile error wherever the types agree.
    const auto r = recordOf<peakMeasRes_t>(reply);
    *dsp_peak_meas = {r.peak, r.peakHold, r.min, r.minHold, r.ave, r.stopPower, r.peakToAverage, r.startPower};
}

void dspInterface::fetchDorritZero(int32_t* high, int32_t* low) {
    static const char* const kInvalid = "fetchDorritZero: Returned results invalid.\n";
    std::unique_ptr<DAPMsg> reply = exchange(DAPMsg::HOST_MSG_DORRIT_ZERO_REQ, nullptr, 0,
                                             DAPMsg::DSP_MSG_DORRIT_ZERO_CFM, 2, kInvalid, kInvalid, kInvalid);
    // Neither output is written on failure, and the caller gets no return value, so it should give
    // both a starting value before the call.
    if (reply == nullptr) return;
    const auto r = recordOf<dorritZeroRes_t>(reply);
    *high = r.zeroHi;
    *low = r.zeroLo;
}

namespace {
// The standard deviation of a reported variance; a negative one gives 0.
float stdDevOf(const rawPeakMeasRes_t& r, const char* negativeLine) {
    // The square root of a negative number would be NaN, so a variance of -1e-9 is logged and
    // reported as a deviation of 0. The format passed in has to take a double and then an int, in
    // that order.
    if (r.variance < 0.0f) {
        vantor1_printf(logLevelInfo, negativeLine, double(r.variance), int(r.outOfRange));
        return 0.0f;
    }
    return std::sqrt(r.variance);
}
}  // namespace

// Makes two separate exchanges, lower range first, and stores each half as soon as it arrives. If
// the second fails, the L fields are already new while the H fields keep their earlier values.
void dspInterface::fetch_raw_measurement(dsp_raw_meas_tag* dsp_raw_meas) {
    static const char* const kInvalid = "fetch_raw_measurement: Returned results invalid.\n";
    std::unique_ptr<DAPMsg> lower = exchange(DAPMsg::HOST_MSG_RAW_LRANGE_REQ, nullptr, 0,
                                             DAPMsg::DSP_MSG_RAW_LRANGE_CFM, 3, kInvalid, kInvalid, kInvalid);
    // A failed lower exchange ends the call before the upper range is requested, so the whole
    // record stays unchanged.
    if (lower == nullptr) return;
    const auto l = recordOf<rawPeakMeasRes_t>(lower);
    dsp_raw_meas->LRangeAver = l.rawAve;
    dsp_raw_meas->LRangeStdDev = stdDevOf(l, "fetch_raw_measurement: LRange variance < 0 (%e), ovrRange=%d.\n");
    dsp_raw_meas->LOutOfRange = l.outOfRange;

    std::unique_ptr<DAPMsg> upper = exchange(DAPMsg::HOST_MSG_RAW_HRANGE_REQ, nullptr, 0,
                                             DAPMsg::DSP_MSG_RAW_HRANGE_CFM, 3,
                                             "dsp_fetch_raw_measurement: Returned results invalid.\n", kInvalid,
                                             kInvalid);
    if (upper == nullptr) return;
    const auto h = recordOf<rawPeakMeasRes_t>(upper);
    dsp_raw_meas->HRangeAver = h.rawAve;
    dsp_raw_meas->HRangeStdDev = stdDevOf(h, "fetch_raw_measurement: HRange variance < 0 (%e), ovrRange=%d.\n");
    dsp_raw_meas->HOutOfRange = h.outOfRange;
}

// The reply is a run of three-word measurements. The caller's array needs room for num_meas
// entries; a shorter reply fills just the front of it.
void dspInterface::fetch_peak_fast_buffer(int16_t num_meas, dsp_peak_fast_meas_tag* dsp_peak_fast_meas) {
    std::unique_ptr<DAPMsg> reply = exchange(DAPMsg::HOST_MSG_FAST_MEAS_BUFF_REQ, nullptr, 0,
                                             DAPMsg::DSP_MSG_FAST_MEAS_BUFF_CFM, 1,
                                             "fetch_peak_fast_buffer: Failed to create buffer.\n",
                                             "fetch_peak_fast_buffer: Failed in RPCSendMessage.\n",
                                             "fetch_peak_fast_buffer: Returned msg->size is zero.\n");
    if (reply == nullptr) return;
    // Counts whole triplets, so a trailing one or two words are ignored: 31 words hold 10
    // measurements.
    const int32_t held = int32_t(reply->size / 3);
    // The bound is a signed count: none or fewer asked for means none copied.
    const int32_t copied = num_meas <= 0 ? 0 : (held < num_meas ? held : int32_t(num_meas));
    for (int32_t i = 0; i < copied; ++i) {
        // Measurement i starts at word 3 * i, and i stays below held, so w[2] is still inside the
        // payload.
        const uint32_t* w = reply->data.get() + 3 * i;
        dsp_peak_fast_meas[i] = {floatOf(w[0]), floatOf(w[1]), floatOf(w[2])};
    }
    // Compares words rather than measurements, so a partial triplet is reported too: 31 words for
    // 10 wanted logs "expected 10, got 10". The 64-bit signed arithmetic keeps a negative num_meas
    // negative instead of wrapping to a large unsigned value. What was copied stays in place.
    if (int64_t(reply->size) != 3 * int64_t(num_meas))
        vantor1_printf(logLevelFault, "fetch_peak_fast_buffer: expected %d measurements, got %d\n", int(num_meas),
                       int(held));
}

void dspInterface::fetchDisplayTraceData(uint16_t traceLength, uint16_t traceHeight, int32_t* traceData,
                                         uint32_t* traceTag, bool doRemeasurement) {
    static const char* const kFailed = "fetchDisplayTraceData: Returned trace failed.\n";
    // The order of the words is the request's layout: remeasure flag, length, height. The 16-bit
    // sizes are widened to full words.
    const uint32_t words[3] = {doRemeasurement ? 1u : 0u, traceLength, traceHeight};
    std::unique_ptr<DAPMsg> reply = exchange(DAPMsg::HOST_MSG_PEAK_DISP_TRACE_REQ, words, 3,
                                             DAPMsg::DSP_MSG_PEAK_DISP_TRACE_CFM, 1,
                                             "dsp_fetchDisplayTraceData: Returned trace failed.\n", kFailed, kFailed);
    if (reply == nullptr) return;
    *traceTag = reply->data[0];
    // Word 0 is the tag and the points follow it, hence size - 1, which cannot wrap because
    // exchange() refuses an empty reply. With traceLength 200, a reply of 101 words gives 100
    // points and one of 301 words gives 200. Entries past the last point keep their values, and
    // the caller is not told how many were written.
    const uint32_t points = reply->size - 1 < traceLength ? reply->size - 1 : traceLength;
    for (uint32_t i = 0; i < points; ++i) traceData[i] = int32_t(reply->data[i + 1]);
}

void dspInterface::logFault(ResultRecord record, const char* line, uint32_t word) {
    // fetch_or returns the bits as they were before this call, so setting the record's bit and
    // finding out whether it was already set are one step. The line is printed on the first fault
    // and suppressed while the bit stays set, which keeps a repeated fetch from flooding the log.
    if ((faultsLogged_.fetch_or(uint32_t(record)) & uint32_t(record)) == 0)
        vantor1_printf(logLevelWarning, line, word);
}

// Copies the valid edges of the reply, packed, and returns how many were kept.
// Every entry up to the count is an edge the board found, so an invalid time
// among them is a fault.
int32_t dspInterface::packEdges(ResultRecord record, const transEntry_t* in, int32_t found, transition_t* out,
                                float p, const char* line) {
    // The count comes from the board and is limited to the 10 entries handled here before it is
    // used as a loop bound: -1 becomes 0 and 12 becomes 10.
    const int32_t n = found < 0 ? 0 : (found > 10 ? 10 : found);
    // k counts kept edges and trails i once one is dropped. If the second of three edges is
    // invalid, the third goes to out[1] and the result is 2. Entries of out from k on are not
    // touched, so readers must stop at the returned count.
    int32_t k = 0;
    bool sound = true;
    for (int32_t i = 0; i < n; ++i) {
        // Any NaN is a fault here, the empty-slot word included, since the entry lies within the
        // board's own count.
        const uint32_t timeWord = std::bit_cast<uint32_t>(in[i].time);
        if (isInvalid(timeWord)) {
            logFault(record, line, timeWord);
            sound = false;
            continue;
        }
        // The board's time is multiplied by the sample period p, which turns 12.5 samples at a
        // period of 0.01 into 0.125. The other three members are copied without scaling.
        out[k].time = in[i].time * p;
        out[k].tLower = in[i].tLower;
        out[k].tUpper = in[i].tUpper;
        out[k].edge = in[i].edge;
        ++k;
    }
    // Called only when no entry was rejected, and so also for a count of zero.
    if (sound) recordSound(record);
    return k;
}

// Returns true once a complete reply has been converted, even if single edges or durations were
// rejected and logged on the way. False means that the exchange failed and nothing in *transitions
// was changed.
bool dspInterface::fetchTraceTransitionTimes(trasitionTimes_t* transitions, float samplePeriod) {
    // The minimum size is the whole record in words, so the copy made by recordOf cannot run past
    // the payload.
    std::unique_ptr<DAPMsg> reply = exchange(DAPMsg::HOST_MSG_TRACE_TRANSITION_TIMES_REQ, nullptr, 0,
                                             DAPMsg::DSP_MSG_TRACE_TRANSITION_TIMES_CFM, sizeof(transTimes_t) / 4,
                                             "fetchTraceTransitionTimes(): out of memory.\n",
                                             "fetchTraceTransitionTimes: RPCSendMessage() failed.\n",
                                             "fetchTraceTransitionTimes: Returned data invalid.\n");
    if (reply == nullptr) return false;
    const auto r = recordOf<transTimes_t>(reply);
    trasitionTimes_t& t = *transitions;
    const float p = samplePeriod;
    t.upperAve = r.upper_ave;
    t.lowerAve = r.lower_ave;
    t.variance = r.var;
    t.kurt = r.kurt;
    t.pulseSize = r.pulse_size;
    t.transitionLower = r.transitionLower;
    t.transitionMid = r.transitionMid;
    t.transitionUpper = r.transitionUpper;
    // Times arrive in samples and are scaled by the period, while captureSize and the levels above
    // are passed on as they came.
    t.aveRiseTime = r.ave_rise_time * p;
    t.aveFallTime = r.ave_fall_time * p;
    t.captureSize = r.captureSize;
    // The stored counts are those returned by packEdges, not the board's, so they match the packed
    // arrays when an edge was dropped.
    t.rising_found = packEdges(RECORD_RISE, r.rise, r.rising_found, t.rise, p, "riseTrans=0x%08X\n");
    t.falling_found = packEdges(RECORD_FALL, r.fall, r.falling_found, t.fall, p, "fallTrans=0x%08X\n");
    // The caller's entry of a slot without a sound duration keeps its value.
    bool sound = true;
    for (int i = 0; i < 10; ++i) {
        // Unlike the edges, durations are not packed: slot i of the reply belongs to slot i of the
        // caller.
        const uint32_t w = std::bit_cast<uint32_t>(r.pulseDuration[i]);
        if (!isInvalid(w)) {
            t.pulseDuration[i] = r.pulseDuration[i] * p;
        } else if (w != kEmptySlot) {
            logFault(RECORD_DURATIONS, "PulseDuration=0x%08X\n", w);
            sound = false;
        }
    }
    // Empty slots do not count against the record, so a reply with all ten empty is still sound.
    if (sound) recordSound(RECORD_DURATIONS);
    return true;
}

bool dspInterface::fetchBigTrace(bigTraceParams_t* params, uint32_t* data) {
    // The request is built from the caller's parameters, which this method only reads; moving on
    // from the first block to later ones is left to the caller.
    const uint32_t words[3] = {params->first ? 1u : 0u, params->length, params->transferSize};
    std::unique_ptr<DAPMsg> reply = exchange(DAPMsg::HOST_MSG_BIG_TRACE_REQ, words, 3, DAPMsg::DSP_MSG_BIG_TRACE_CFM, 1,
                                             "fetchBigTrace(): out of memory.\n",
                                             "fetchBigTrace: RPCSendMessage() failed.\n",
                                             "fetchBigTrace: Returned data invalid.\n");
    if (reply == nullptr) return false;
    // Takes the smaller of what came and what was asked for, so data needs room for transferSize
    // words. A short reply still returns true, with the remaining words of data unchanged and the
    // shortfall not reported.
    const uint32_t n = reply->size < params->transferSize ? reply->size : params->transferSize;
    std::memcpy(data, reply->data.get(), n * sizeof(uint32_t));
    return true;
}

bool dspInterface::fetchTraceInstant(float* inst_transition, float samplePeriod) {
    std::unique_ptr<DAPMsg> reply = exchange(DAPMsg::HOST_MSG_TRACE_INSTANTS_REQ, nullptr, 0,
                                             DAPMsg::DSP_MSG_TRACE_INSTANTS_CFM, sizeof(transitionPoints_t) / 4,
                                             "fetchTraceInstant(): out of memory.\n",
                                             "fetchTraceInstant: RPCSendMessage() failed.\n",
                                             "fetchTraceInstant: Returned data invalid.\n");
    if (reply == nullptr) return false;
    const auto r = recordOf<transitionPoints_t>(reply);
    bool sound = true;
    // Each slot keeps its index. A valid instant is scaled by the sample period, an empty one
    // leaves the caller's value, and any other NaN is logged and leaves it as well. A caller that
    // must recognise empty slots has to preset the array.
    for (int i = 0; i < 10; ++i) {
        const uint32_t w = std::bit_cast<uint32_t>(r.transitionPoints[i]);
        if (!isInvalid(w)) {
            inst_transition[i] = r.transitionPoints[i] * samplePeriod;
        } else if (w != kEmptySlot) {
            logFault(RECORD_INSTANTS, "transitionPoints=0x%08X\n", w);
            sound = false;
        }
    }
    if (sound) recordSound(RECORD_INSTANTS);
    return true;
}

uint32_t dspInterface::read_processingState() {
    // Without a board the answer is 0, which a caller cannot tell from a state of 0 reported by
    // the DSP.
    return hasBoard() ? dapAssemblyCtrl->hostToDSPCtrl->GetDSPProcessingState() : 0;
}

void dspInterface::fetchMergedCoefficients(videoBW_t filterIndex, sensor_range_t range, uint16_t num_int32_words,
                                           int32_t* coeffs) {
    // Any range other than RANGE_LOWER is treated as the upper one.
    const bool lower = range == RANGE_LOWER;
    DAPMsg::MsgType request;
    // Every request chosen here is answered by the same confirmation type, so the reply itself
    // does not show which filter it belongs to. VIDEO_BW_OFF selects the test request and ignores
    // the range; an unknown index returns before anything is sent.
    switch (filterIndex) {
    case VIDEO_BW_OFF: request = DAPMsg::HOST_MSG_FILTER_MERGE_TEST_REQ; break;
    case VIDEO_BW_LOW: request = lower ? DAPMsg::HOST_MSG_FILTER_MERGE_LOW_L_REQ : DAPMsg::HOST_MSG_FILTER_MERGE_LOW_U_REQ; break;
    case VIDEO_BW_MEDIUM: request = lower ? DAPMsg::HOST_MSG_FILTER_MERGE_MED_L_REQ : DAPMsg::HOST_MSG_FILTER_MERGE_MED_U_REQ; break;
    case VIDEO_BW_HIGH: request = lower ? DAPMsg::HOST_MSG_FILTER_MERGE_HIGH_L_REQ : DAPMsg::HOST_MSG_FILTER_MERGE_HIGH_U_REQ; break;
    default: return;
    }
    static const char* const kInvalid = "fetchMergedCoefficients: Returned results invalid.\n";
    std::unique_ptr<DAPMsg> reply = exchange(request, nullptr, 0, DAPMsg::DSP_MSG_FILTER_MERGE_CFM, 1, kInvalid,
                                             kInvalid, kInvalid);
    if (reply == nullptr) return;
    // Bounded by both sides: a reply of 40 words with room for 64 fills 40, and one of 90 fills
    // 64. The rest of coeffs keeps its contents.
    const uint32_t n = reply->size < num_int32_words ? reply->size : num_int32_words;
    for (uint32_t i = 0; i < n; ++i) coeffs[i] = int32_t(reply->data[i]);
}
