/*
 * Turns what the panel's entry fields hold into the values the instrument works with, and back.
 * The IST entries are the shared state: each routine reads one, converts or limits the number, and
 * writes the result to an entry. Frequencies and offsets entered on the panel are also passed to
 * the hooks in display_panelServices, which may be null and are tested before each call. For a
 * frequency, display_setUpNormalisedFrequency prepares the number to edit and display_setFrequency
 * takes it back together with its unit.
 */
#include "src/display/channel_entries.h"

#include <cmath>
#include <cstdint>

#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/display/panel_hold.h"
#include "src/display/panel_services.h"
#include "src/display/popupmgr.h"
#include "src/meas/meas_state.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr uint32_t NOTICE_STEP_MS = 250;
constexpr int GATING_STEPS = 3;   // 0.75 s
constexpr int CLIP_STEPS = 10;    // 2.5 s
constexpr uint32_t USB_FREQUENCY_TIMEOUT_MS = 8000;
constexpr double MIN_COUNTS = 1e8, MAX_COUNTS = 1e10;
constexpr uint64_t COUNTS_STEP = 100000000;

void assertFailed(int line) { handle_assert_error("0", "src/display/channel_entries", line); }

bool isChannel(int c) { return c >= 0 && c < NUMBER_OF_CHANNELS; }

// Does no range check of its own, so callers must pass a channel that isChannel accepts. The array
// is filled on each call and therefore takes the pointers as they stand at that moment.
const Is_IdStruct* offsetField(int c) {
    const Is_IdStruct* const fields[] = {IST_offset_field_A, IST_offset_field_B, IST_offset_field_C,
                                         IST_offset_field_D};
    return fields[c];
}
const Is_IdStruct* frequencyField(int c) {
    const Is_IdStruct* const fields[] = {IST_freq_field_A, IST_freq_field_B, IST_freq_field_C, IST_freq_field_D};
    return fields[c];
}

void notice(const char* text, int steps) {
    requestPopUp(ATTENTION_TITLE, text);
    // The pop-up area is restored once the wait returns, so the caller goes on only after the
    // notice is over.
    display_noticeWait(steps, NOTICE_STEP_MS);
    restorePopUpArea();
}

void setFrequency(int c, double hertz) {
    if (display_panelServices.senseFrequency != nullptr) display_panelServices.senseFrequency(channel_t(c), hertz);
}

}  // namespace

void display_perpetualGatingToggle(channel_t channel, int gate, OnOff_t state) {
    if (display_panelServices.togglePerpetualGating != nullptr)
        display_panelServices.togglePerpetualGating(channel, gate, state == ON);
    notice(state == ON ? " Perpetual Gating On " : " Perpetual Gating Off ", GATING_STEPS);
}

void display_setChannelOffset() {
    const int c = istReadEnum(IST_inputSettingsChannel, 0);
    if (!isChannel(c)) return;
    const double offset = istReadF64(IST_display_offset, c);
    if (display_panelServices.senseOffset != nullptr) display_panelServices.senseOffset(channel_t(c), offset);
    IstSafeWriteFloat64(offsetField(c), offset, 0);
}

void display_synchDispChannelOffset(channel_t channel, Qzl_Float64 offset) {
    // senseOffset is not called here, so an offset that came from the command is not applied a
    // second time.
    if (isChannel(channel)) IstSafeWriteFloat64(offsetField(channel), offset, 0);
}

void display_setUpNormalisedFrequency(channel_t channel) {
    if (!isChannel(channel)) return;
    const double f = istReadF64(IST_conf_frequency, channel);
    // From 1 GHz up the number is in GHz, below that in MHz: 2.4e9 gives 2.4 and 5e7 gives 50. The
    // limit lies just under 1e9, so a 1 GHz value with a tiny rounding error still shows as 1.
    IstSafeWriteFloat64(IST_display_freq, f > 999999999.999 ? f / 1e9 : f / 1e6, channel);
}

void display_setFrequency(frequency_units_t unit) {
    const int c = fpWindows.currentChannel;
    vantor1_printf(logLevelDebug, "Setting frequency for channel: %i", c);
    if (!isChannel(c) || fpWindows.currentAFIstate == nullptr) return;
    const double v = istReadF64(fpWindows.currentAFIstate, c);
    vantor1_printf(logLevelDebug, "freq normalised %f\n", v);
    static const double UNIT_HERTZ[] = {1e3, 1e6, 1e9};
    // This check must stay ahead of the lookup, because the unit is the index into UNIT_HERTZ.
    if (unit < KILOHERTZ || unit > GIGAHERTZ) return assertFailed(__LINE__);
    // An entry of 2.4 with GIGAHERTZ becomes 2.4e9 Hz, the unit in which both limits are compared.
    const double f = v * UNIT_HERTZ[unit];
    const double min = istReadF64(IST_conf_frequency_min, c), max = istReadF64(IST_conf_frequency_max, c);
    if (f >= min && f <= max) {
        setFrequency(c, f);
        IstSafeWriteFloat64(frequencyField(c), f, 0);
        return;
    }
    const bool low = f < min;
    setFrequency(c, low ? min : max);
    notice(low ? " Freq out of range \nvalue clipped to lower limit" : " Freq out of range \nvalue clipped to upper limit",
           CLIP_STEPS);
}

Qzl_Float64 display_getUSBChannelFreqValue(channel_t channel) {
    Qzl_Float64 frequency = isChannel(channel) ? istReadF64(IST_conf_frequency, channel) : 0;
    // Kept apart from frequency, so a failed query returns the stored value whatever the hook left
    // in answer.
    Qzl_Float64 answer = frequency;
    if (display_panelServices.usbSensorQueryFloat64 == nullptr) return frequency;
    if (display_panelServices.usbSensorQueryFloat64(channel, "SENS:FREQ?", USB_FREQUENCY_TIMEOUT_MS, &answer) !=
        hap_OK)
        return frequency;
    return answer;
}

void display_normalizedSampleCounts(const Is_IdStruct* istate) {
    const double counts = istReadF64(istate, 0);
    // Another entry than IST_sample_counts is left alone. 5e8 counts become 500, and less than one
    // million becomes 0.
    if (istate == IST_sample_counts) IstSafeWriteFloat64(istate, counts >= 1e6 ? counts / 1e6 : 0, 0);
}

void display_deNormalizedSampleCounts(sample_units_t unit, const Is_IdStruct* istate) {
    const double v = istReadF64(istate, 0);
    if (unit != GIGA && unit != MEGA) return assertFailed(__LINE__);
    double counts = v * (unit == GIGA ? 1e9 : 1e6);
    if (counts < MIN_COUNTS || counts > MAX_COUNTS) {
        const bool low = counts < MIN_COUNTS;
        display_holdKeys(false);
        restorePopUpArea();
        counts = low ? MIN_COUNTS : MAX_COUNTS;
        requestPopUp(ATTENTION_TITLE, low ? " Counts out of range \nvalue clipped to lower limit"
                                          : " Counts out of range \nvalue clipped to upper limit");
        display_noticeWait(CLIP_STEPS, NOTICE_STEP_MS);
        display_giveKeysBack(false);
    }
    const uint64_t whole = uint64_t(counts);
    // Rounds to the nearest 1e8 by integer division: 0.25 with GIGA is 250000000, plus 50000000
    // makes 300000000, so 3e8 is stored. The clipping above keeps the result between 1e8 and 1e10,
    // so it never rounds down to 0.
    IstSafeWriteFloat64(istate, double((whole + COUNTS_STEP / 2) / COUNTS_STEP * COUNTS_STEP), 0);
}
