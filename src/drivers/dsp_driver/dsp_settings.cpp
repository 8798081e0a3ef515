// The settings half of the DSP measurement interface: each operation builds
// one message (two for a filter and for a combined response) and hands it
// to the board's transport, which owns it from then on.
#include <bit>
#include <cmath>
#include <memory>
#include <utility>

#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/utils/logging.h"

namespace {

// A message with room for `words` payload words, or null when it cannot be
// made.
std::unique_ptr<DAPMsg> newMsg(DAPMsg::MsgType type, uint32_t words) {
    // Folds both ways of failing, no message and no payload, into one null result, so callers can
    // write data[] after a single test. With words equal to 0 a null payload is normal and the
    // message is still returned.
    std::unique_ptr<DAPMsg> msg = DAPMsg::make(type, words);
    if (msg != nullptr && words != 0 && msg->data == nullptr) return nullptr;
    return msg;
}

// Payload words carry floats as their bit patterns, so 1.0f is sent as 0x3F800000. A plain cast to
// uint32_t would send 1 and lose any fraction.
uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

// Relies on the types of a family being numbered consecutively from base.
DAPMsg::MsgType plus(DAPMsg::MsgType base, int offset) { return DAPMsg::MsgType(uint32_t(base) + uint32_t(offset)); }

// The filter-info type of a video bandwidth; HOST_MSG_NONE for none.
DAPMsg::MsgType filterInfoType(videoBW_t index) {
    // HOST_MSG_NONE doubles as the "no such filter" answer, VIDEO_BW_OFF included; callers test
    // for it and return before building a message.
    switch (index) {
    case VIDEO_BW_LOW: return DAPMsg::HOST_MSG_FILTER_INFO_LOW_PARAM;
    case VIDEO_BW_MEDIUM: return DAPMsg::HOST_MSG_FILTER_INFO_MED_PARAM;
    case VIDEO_BW_HIGH: return DAPMsg::HOST_MSG_FILTER_INFO_HIGH_PARAM;
    default: return DAPMsg::HOST_MSG_NONE;
    }
}

// Largest coefficient count that write_filter_coefficients accepts; 90 passes and 91 is refused.
constexpr uint32_t MAX_FILTER_COEFFS = 90;

}  // namespace

// Stores the board pointer without taking ownership, and it may be null because hasBoard() is
// asked before it is followed. Nothing is sent here: the flags are only the host's starting view,
// with V2P corrections taken as on.
dspInterface::dspInterface(DAPAssemblyBase* dapCtrl, channel_t chan)
    : peakContinousOn(false), peakTraceOn(false), device_clear_sent(false), traceParams{}, V2P_correctionsOn(true),
      dapAssemblyCtrl(dapCtrl), channel(chan) {}

// A channel whose acquisition board did not come up (its DSP application is
// broken, or the board is missing) has no board to talk to: its settings go
// nowhere, as they would to a board that is not fitted.
bool dspInterface::hasBoard() const { return dapAssemblyCtrl != nullptr && dapAssemblyCtrl->hostToDSPCtrl != nullptr; }

void dspInterface::send(std::unique_ptr<DAPMsg> msg) {
    // Without a board the message is simply freed when msg goes out of scope. No error is returned
    // or logged, so callers carry on as if it had been sent.
    if (hasBoard()) dapAssemblyCtrl->hostToDSPCtrl->SendMessage(std::move(msg));
}

// The requested state picks the message type, while the payload word reports the trigger
// controller's own continuous setting. The two can differ.
void dspInterface::write_dspCaptureContinuousOn(bool state) {
    std::unique_ptr<DAPMsg> msg = newMsg(state ? DAPMsg::HOST_MSG_MEAS_CONT_REQ : DAPMsg::HOST_MSG_MEAS_SINGLE_REQ, 1);
    if (msg == nullptr) return;
    // hasBoard() must be tested first because triggerCtrl is reached through the board pointer. &&
    // binds tighter than ?:, so the whole condition selects 1 or 0.
    msg->data[0] = hasBoard() && dapAssemblyCtrl->triggerCtrl->GetContinuous() ? 1 : 0;
    send(std::move(msg));
    // Reached only if the message could be made, but also when send() dropped it for lack of a
    // board. The flag therefore records what was asked for, not what the DSP confirmed.
    peakContinousOn = state;
}

void dspInterface::write_dspGenerateTraceOn(bool state) {
    // The type alone carries the setting, so the message has no payload and data must not be
    // written.
    std::unique_ptr<DAPMsg> msg = newMsg(state ? DAPMsg::HOST_MSG_GENERATE_TRACE_ON : DAPMsg::HOST_MSG_GENERATE_TRACE_OFF, 0);
    if (msg == nullptr) return;
    send(std::move(msg));
    peakTraceOn = state;
}

void dspInterface::write_gainCorrections(float meter_path_ratio, uint32_t lr_hiPathOffset, uint32_t lr_loPathOffset,
                                         uint32_t ur_hiPathOffset, uint32_t ur_loPathOffset, bool applyCorrections) {
    vantor1_printf(logLevelDebug, "write_gainCorrections (%d), %f, %X, %X, %X, %X,\n", int(applyCorrections),
                   double(meter_path_ratio), lr_hiPathOffset, lr_loPathOffset, ur_hiPathOffset, ur_loPathOffset);
    std::unique_ptr<DAPMsg> msg = newMsg(DAPMsg::HOST_MSG_GAIN_CORRECTION_PARAMS, 6);
    if (msg == nullptr) return;
    // The word order is the message's layout: flag, ratio as float bits, then the lower pair and
    // the upper pair of offsets, each with the high path first.
    msg->data[0] = applyCorrections ? 1 : 0;
    msg->data[1] = bitsOf(meter_path_ratio);
    msg->data[2] = lr_hiPathOffset;
    msg->data[3] = lr_loPathOffset;
    msg->data[4] = ur_hiPathOffset;
    msg->data[5] = ur_loPathOffset;
    send(std::move(msg));
}

void dspInterface::writePeakFastMeasBuffSize(uint32_t num_measurements) {
    vantor1_printf(logLevelDebug, "writePeakFastMeasBuffSize\n");
    std::unique_ptr<DAPMsg> msg = newMsg(DAPMsg::HOST_MSG_FAST_MODE_BUFF_SIZE_PARAM, 1);
    if (msg == nullptr) return;
    msg->data[0] = num_measurements;
    send(std::move(msg));
}

void dspInterface::writeMeasWindowData(int32_t gate_num, uint32_t start_gate, uint32_t end_gate) {
    // Four gates, numbered from 0; the number is added to the GATE_1 type below, so anything else
    // would select an unrelated message. It returns without logging.
    if (gate_num < 0 || gate_num > 3) return;
    vantor1_printf(logLevelDebug, "measGateData, start %d, stop %d\n", int(start_gate), int(end_gate));
    std::unique_ptr<DAPMsg> msg = newMsg(plus(DAPMsg::HOST_MSG_GATE_1_PARAMS, gate_num), 2);
    if (msg == nullptr) return;
    msg->data[0] = start_gate;
    msg->data[1] = end_gate;
    send(std::move(msg));
}

void dspInterface::writeTriggerData(int32_t pre_count, int32_t totalCapture, int32_t dspFp_l, int32_t dspFp_u,
                                    float trig_level_watts, int32_t trigSlope) {
    // The two levels are signed fractions of 2^31, and the division is for the log only:
    // 0x40000000 prints as 0.500000. The message carries the undivided words.
    pell_printf("writeTriggerData %d, %d, %X(%f), %X(%f)\n", int(pre_count), int(totalCapture), unsigned(dspFp_l),
                double(dspFp_l) / 2147483648.0, unsigned(dspFp_u), double(dspFp_u) / 2147483648.0);
    pell_printf("writeTriggerData %g, %d\n", double(trig_level_watts), int(trigSlope));
    std::unique_ptr<DAPMsg> msg = newMsg(DAPMsg::HOST_MSG_TRIGGER_PARAMS, 8);
    if (msg == nullptr) return;
    msg->data[0] = uint32_t(pre_count);
    msg->data[1] = uint32_t(totalCapture);
    msg->data[2] = uint32_t(dspFp_l);
    msg->data[3] = uint32_t(dspFp_u);
    msg->data[4] = bitsOf(trig_level_watts);
    msg->data[5] = uint32_t(trigSlope);
    msg->data[6] = bitsOf(0.0f);
    msg->data[7] = TRIGFREE;
    // The last payload word is TRIGFREE in every message built here; a mode derived from the
    // trigger settings travels separately, through writeTriggerMode.
    send(std::move(msg));
}

void dspInterface::writeTriggerMode(trig_mode_t trigMode, trigger_source_t trig_source) {
    // The default stands for any mode not matched below. Internal becomes TRIGMASTER or TRIGSELF
    // depending on the trigger controller, and a slave whose source is EXTernal is sent as
    // TRIGEXTERNAL rather than TRIGSLAVE.
    trigModes_t dspMode = TRIGFREE;
    if (trigMode == FPGA_TRIG_INTERNAL)
        dspMode = hasBoard() && dapAssemblyCtrl->triggerCtrl->GetTriggerMaster() ? TRIGMASTER : TRIGSELF;
    else if (trigMode == FPGA_TRIG_EXTERNAL)
        dspMode = TRIGEXTERNAL;
    else if (trigMode == FPGA_TRIG_SLAVE)
        dspMode = trig_source == EXTernal ? TRIGEXTERNAL : TRIGSLAVE;
    pell_printf("writeTriggerMode Chan %d mode %d, dspMode %d\n", int(channel), int(trigMode), int(dspMode));
    std::unique_ptr<DAPMsg> msg = newMsg(DAPMsg::HOST_MSG_TRIGGER_SOURCE_PARAM, 1);
    if (msg == nullptr) return;
    msg->data[0] = dspMode;
    send(std::move(msg));
}

void dspInterface::write_trace_params() {
    // Takes no arguments: it sends whatever the traceParams member holds, so the caller has to
    // fill that in first. The constructor zeroes it, and a call before then would send zeros.
    const traceParams_t& t = traceParams;
    vantor1_printf(logLevelDebug, "write_trace_params:\n");
    vantor1_printf(logLevelDebug, "  start: %d; numberOfSamples: %d\n", int(t.start), int(t.numberOfSamples));
    vantor1_printf(logLevelDebug, "  top: %f; bottom: %f\n", double(t.top), double(t.bottom));
    vantor1_printf(logLevelDebug, "  height: %d; length: %d\n", int(t.height), int(t.length));
    vantor1_printf(logLevelDebug, "  dBmScaled: %d; toBeScaled: %d\n", int(t.dBmScaled), int(t.toBeScaled));
    std::unique_ptr<DAPMsg> msg = newMsg(DAPMsg::HOST_MSG_TRACE_PARAMS, 9);
    if (msg == nullptr) return;
    // Nine words in fixed positions, with top and bottom as float bits and both flags reduced to 0
    // or 1. The last word is always 0.
    msg->data[0] = uint32_t(t.start);
    msg->data[1] = t.numberOfSamples;
    msg->data[2] = t.dBmScaled ? 1 : 0;
    msg->data[3] = bitsOf(t.top);
    msg->data[4] = bitsOf(t.bottom);
    msg->data[5] = uint32_t(t.height);
    msg->data[6] = uint32_t(t.length);
    msg->data[7] = t.toBeScaled ? 1 : 0;
    msg->data[8] = 0;
    send(std::move(msg));
}

void dspInterface::write_filter_coefficients(videoBW_t filterIndex, sensor_range_t range, uint32_t filterType,
                                             uint32_t sensorBandwidth, const bandwidth_settings_t* setting,
                                             uint32_t sampleRate) {
    // Comes first so that a bandwidth without a filter returns before setting is read.
    const DAPMsg::MsgType infoType = filterInfoType(filterIndex);
    if (infoType == DAPMsg::HOST_MSG_NONE) return;
    // Checked before anything goes: an order with no coefficients behind it
    // would leave the DSP filtering with whatever it last held.
    if (setting->no_of_coeffs > MAX_FILTER_COEFFS) {
        vantor1_printf(logLevelFault, "write_filter_coefficients: Too many coeffs\n");
        return;
    }
    std::unique_ptr<DAPMsg> info = newMsg(infoType, 7);
    if (info == nullptr) return;
    // Word 0 is where select_filter puts its selection flag in a message of this same type, so
    // loading a filter sends 0 there. Word 1 is the decimation rate in both messages.
    info->data[0] = 0;
    info->data[1] = setting->decimationRate;
    info->data[2] = setting->no_of_coeffs;
    info->data[3] = setting->interpolationRate;
    info->data[4] = sensorBandwidth;
    info->data[5] = sampleRate;
    info->data[6] = filterType;
    send(std::move(info));

    // Maps bandwidth and range to one of six consecutive coefficient types: low gives 0 and 1,
    // medium 2 and 3, high 4 and 5, with the lower range first. High with the upper range is 2 * 2
    // + 1 = 5. This needs the three bandwidth values to be consecutive as well.
    const int pair = int(filterIndex - VIDEO_BW_LOW) * 2 + (range == RANGE_LOWER ? 0 : 1);
    std::unique_ptr<DAPMsg> coeffs = newMsg(plus(DAPMsg::HOST_MSG_FILTER_COEF_LOW_L_PARAM, pair), setting->no_of_coeffs);
    if (coeffs == nullptr) return;
    // The coefficients are signed integers sent bit for bit; the cast changes only the type.
    for (uint32_t i = 0; i < setting->no_of_coeffs; ++i) coeffs->data[i] = uint32_t(setting->coeff[i]);
    send(std::move(coeffs));
}

void dspInterface::select_filter(videoBW_t filterIndex, bool selection, uint16_t decimation) {
    const DAPMsg::MsgType infoType = filterInfoType(filterIndex);
    if (infoType == DAPMsg::HOST_MSG_NONE) return;
    // Uses the same type as the info message of write_filter_coefficients but with two words
    // instead of seven, so it carries no coefficient count or rates.
    std::unique_ptr<DAPMsg> msg = newMsg(infoType, 2);
    if (msg == nullptr) return;
    msg->data[0] = selection ? 1 : 0;
    // Keeps the decimation within 1 to 1024: 0 is sent as 1, and 5000 as 1024.
    msg->data[1] = decimation == 0 ? 1u : (decimation > 1024 ? 1024u : decimation);
    send(std::move(msg));
}

// V2P_data must point to two consecutive 5 by 65 blocks; the type states only the inner
// dimensions, so the compiler cannot check the outer one.
void dspInterface::write_V2P_table(const float (*V2P_data)[5][65]) {
    constexpr uint32_t words = 2 * 5 * 65;
    std::unique_ptr<DAPMsg> msg = newMsg(DAPMsg::HOST_MSG_V2P_TABLES_PARAM, words);
    if (msg == nullptr) return;
    uint32_t k = 0;
    // Flattens the table with the last index running fastest: entry [1][2][3] lands in word 1 *
    // 325 + 2 * 65 + 3 = 458 of 650. Changing the loop order would move values to other places
    // without any error.
    for (int r = 0; r < 2; ++r)
        for (int s = 0; s < 5; ++s)
            for (int p = 0; p < 65; ++p) msg->data[k++] = bitsOf(V2P_data[r][s][p]);
    send(std::move(msg));
    vantor1_printf(logLevelDebug, "DSP CW_COMMAND_WRITE_V2P_TABLES\n");
}

void dspInterface::write_combined_VBFR_table(const videoBandwidthBlock_t* VBFR, int range) {
    if (range < 0 || range > 1) return;   // a block index that is not there
    // Limits the count to 32 points, so 40 points send the first 32. Both messages use this one
    // count, which keeps magnitude and phase the same length.
    const uint32_t count = VBFR->no_of_points > 32 ? 32u : VBFR->no_of_points;
    std::unique_ptr<DAPMsg> magnitude = newMsg(DAPMsg::HOST_MSG_COMBINED_VBFR_MAGNITUDE_PARAM, count);
    if (magnitude == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) magnitude->data[i] = bitsOf(VBFR->magnitude[range][i]);
    // The magnitude is handed over before the phase message is built; msg ownership moves with it,
    // so magnitude must not be used afterwards.
    send(std::move(magnitude));
    std::unique_ptr<DAPMsg> phase = newMsg(DAPMsg::HOST_MSG_COMBINED_VBFR_PHASE_PARAM, count);
    if (phase == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) phase->data[i] = bitsOf(VBFR->phase[range][i]);
    send(std::move(phase));
}

void dspInterface::setVideoAverage(uint16_t videoAverage) {
    std::unique_ptr<DAPMsg> msg = newMsg(DAPMsg::HOST_MSG_VIDEO_AVERAGE_PARAM, 1);
    if (msg == nullptr) return;
    const float f = float(videoAverage);
    // Sends the reciprocal as the weight: an average of 4 becomes 0.25. Both 0 and 1 are sent as
    // 0.0, which also avoids dividing by zero.
    msg->data[0] = bitsOf(f <= 1.0f ? 0.0f : float(1.0 / double(f)));
    send(std::move(msg));
}

void dspInterface::setMeterRange(meter_range_t meterRange) {
    std::unique_ptr<DAPMsg> msg = newMsg(DAPMsg::HOST_MSG_METER_RANGE_PARAM, 1);
    if (msg == nullptr) return;
    msg->data[0] = uint32_t(meterRange);
    send(std::move(msg));
}

void dspInterface::write_dspV2PcorrectionOn(bool state) {
    vantor1_printf(logLevelDebug, "write_dspV2PcorrectionOn %d\n", int(state));
    std::unique_ptr<DAPMsg> msg = newMsg(state ? DAPMsg::HOST_MSG_V2P_CORRECTIONS_ON : DAPMsg::HOST_MSG_V2P_CORRECTIONS_OFF, 0);
    // A message that cannot be made is skipped, yet the flag below is still updated, unlike in
    // write_dspCaptureContinuousOn, where the flag then keeps its old value.
    if (msg != nullptr) send(std::move(msg));
    V2P_correctionsOn = state;
}

void dspInterface::write_dspDorritZeroOn(bool state) {
    vantor1_printf(logLevelInfo, "write_dspDorriZeroOn %d, %d\n", int(state), int(DAPMsg::HOST_MSG_DORRIT_ZERO_ON));
    std::unique_ptr<DAPMsg> msg = newMsg(state ? DAPMsg::HOST_MSG_DORRIT_ZERO_ON : DAPMsg::HOST_MSG_DORRIT_ZERO_OFF, 0);
    // No member remembers this state, so the class cannot report later whether it was turned on.
    if (msg != nullptr) send(std::move(msg));
}

void dspInterface::write_sensorFreqRange(sensor_range_t range) {
    vantor1_printf(logLevelDebug, "write_sensorFreqRange %d\n", int(range));
    // The range is expressed by the type alone, and any value other than RANGE_LOWER selects the
    // upper one.
    std::unique_ptr<DAPMsg> msg = newMsg(range == RANGE_LOWER ? DAPMsg::HOST_MSG_SENSOR_FREQ_RANGE_LOWER
                                              : DAPMsg::HOST_MSG_SENSOR_FREQ_RANGE_UPPER,
                         0);
    if (msg != nullptr) send(std::move(msg));
}

void dspInterface::write_trace_ref_values(double ref1, double ref2, double dur) {
    std::unique_ptr<DAPMsg> msg = newMsg(DAPMsg::HOST_MSG_TRACE_REF_PARAMS, 3);
    if (msg == nullptr) return;
    // Each double is narrowed to float before its bits are taken, so digits beyond about seven are
    // lost. The log line prints the doubles as they were passed in.
    msg->data[0] = bitsOf(float(ref1));
    msg->data[1] = bitsOf(float(ref2));
    msg->data[2] = bitsOf(float(dur));
    send(std::move(msg));
    vantor1_printf(logLevelDebug, "write_trace_ref_values %f, %f,%f\n", ref1, ref2, dur);
}

namespace {
// Builds but does not send, so each caller decides what a null result means: some skip quietly,
// others log a fault.
std::unique_ptr<DAPMsg> oneWord(DAPMsg::MsgType type, uint32_t word) {
    std::unique_ptr<DAPMsg> msg = newMsg(type, 1);
    if (msg != nullptr) msg->data[0] = word;
    return msg;
}
}  // namespace

void dspInterface::write_trace_inst_values(float inst_val) {
    // The pointer declared in the condition is tested for null and lives only for this statement,
    // so a message that could not be made is dropped without a log line.
    if (std::unique_ptr<DAPMsg> msg = oneWord(DAPMsg::HOST_MSG_TRACE_INST_PARAM, bitsOf(inst_val))) send(std::move(msg));
}

void dspInterface::setSensorType(sensor_type_t sensorType) {
    if (std::unique_ptr<DAPMsg> msg = oneWord(DAPMsg::HOST_MSG_SENSOR_TYPE, uint32_t(sensorType))) send(std::move(msg));
}

void dspInterface::setSensorTypeOtherChan(sensor_type_t sensorType) {
    if (std::unique_ptr<DAPMsg> msg = oneWord(DAPMsg::HOST_MSG_SENSOR_TYPE_OTHER_CHAN, uint32_t(sensorType))) send(std::move(msg));
}

void dspInterface::write_dspLinearitySamples(uint32_t samples) {
    std::unique_ptr<DAPMsg> msg = oneWord(DAPMsg::HOST_MSG_LINEARITY_SAMPLES, samples);
    // Reports only a message that could not be made. A missing board is not noticed here, because
    // send() discards the message without a sign.
    if (msg == nullptr) {
        vantor1_printf(logLevelFault, "write_dspLinearitySamples: Write failed.\n");
        return;
    }
    send(std::move(msg));
}

void dspInterface::write_fpgaDecimationRate(uint16_t fpga_decimation_rate) {
    const uint32_t rate = fpga_decimation_rate <= 1023 ? uint32_t(fpga_decimation_rate) + 1 : 1023u;
    std::unique_ptr<DAPMsg> msg = oneWord(DAPMsg::HOST_MSG_HW_DECIMATION_PARAM, rate);
    if (msg == nullptr) {
        vantor1_printf(logLevelFault, "write_fpgaDecimationRate: Write failed.\n");
        return;
    }
    send(std::move(msg));
}
