/*
 * Translates the instrument's internal status codes into writes to the SCPI status registers and,
 * for some codes, into events of the older 65x model. A code arrives through one of three entry
 * points, depending on whether it concerns the whole instrument, a channel or a window. The
 * channel and window entries look it up in a table whose row gives the happening for each index
 * and the old-model event, if there is one. Register writes go to the shared hrScpiHandle and are
 * skipped while it is null; the 65x events do not depend on that handle. Codes without a row are
 * ignored.
 */
#include "src/scpi/status_report.h"

#include <iterator>

#include "qzl/core/scpi_status.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/scpi_services.h"
#include "src/vrex_tabs/status_table.h"

namespace {

// Marks an empty slot in the tables. It must stay 0, because rows written with {} get zero-filled
// slots and rely on write() to skip them.
constexpr Qzl_Happening NONE = 0;
// Kept apart from NONE because it marks missing 65x events, which are ints of another numbering.
// It has to be tested before the cast to status_65x_t.
constexpr int NO_EVENT = -1;

// Limits the 65x event only; the register write happens for all four channels whichever value a
// row has.
enum Reach { ALL_CHANNELS, A_B_ONLY };

// One channel event: the happening of each channel A..D, the old-model event
// for channel A and for every other channel, and which channels the events reach.
struct ChannelRow {
    Qzl_Happening code;
    // Indexed directly by channel_t, so the order must stay A, B, C, D. A NONE slot skips the
    // register write but not the event.
    Qzl_Happening hap[4];
    int eventA;
    // Used for B, C and D alike. With ALL_CHANNELS a sensor connected on channel C is therefore
    // reported as QV65x_CHB_SENSOR_CONNECTED.
    int eventOther;
    Reach eventReach;
};

// Each row is complete in itself, and a condition usually has one row to set it and one to clear
// it. Example: STATUS_CALIBRATING_CLR on channel C writes HAP_STAT_OPER_CAL_SUMM_THREE_COND_CLR
// but sends no 65x event, as its reach is A_B_ONLY; on channel B it does both. The under and over
// limit rows have no happenings and serve the 65x events alone. Rows such as the fan and self-test
// ones repeat one happening in all four slots, so there the channel makes no difference.
const ChannelRow channelRows[] = {
    {STATUS_MEASURING_SET,
     {HAP_STAT_OPER_MEAS_SUMM_ONE_COND_SET, HAP_STAT_OPER_MEAS_SUMM_TWO_COND_SET,
      HAP_STAT_OPER_MEAS_SUMM_THREE_COND_SET, HAP_STAT_OPER_MEAS_SUMM_FOUR_COND_SET},
     NO_EVENT, NO_EVENT, ALL_CHANNELS},
    {STATUS_MEASURING_CLR,
     {HAP_STAT_OPER_MEAS_SUMM_ONE_COND_CLR, HAP_STAT_OPER_MEAS_SUMM_TWO_COND_CLR,
      HAP_STAT_OPER_MEAS_SUMM_THREE_COND_CLR, HAP_STAT_OPER_MEAS_SUMM_FOUR_COND_CLR},
     NO_EVENT, NO_EVENT, ALL_CHANNELS},
    {STATUS_CALIBRATING_SET,
     {HAP_STAT_OPER_CAL_SUMM_ONE_COND_SET, HAP_STAT_OPER_CAL_SUMM_TWO_COND_SET,
      HAP_STAT_OPER_CAL_SUMM_THREE_COND_SET, HAP_STAT_OPER_CAL_SUMM_FOUR_COND_SET},
     NO_EVENT, NO_EVENT, ALL_CHANNELS},
    {STATUS_CALIBRATING_CLR,
     {HAP_STAT_OPER_CAL_SUMM_ONE_COND_CLR, HAP_STAT_OPER_CAL_SUMM_TWO_COND_CLR,
      HAP_STAT_OPER_CAL_SUMM_THREE_COND_CLR, HAP_STAT_OPER_CAL_SUMM_FOUR_COND_CLR},
     QV65x_ZERO_CAL_DONE, QV65x_ZERO_CAL_DONE, A_B_ONLY},
    {STATUS_WAIT_TRIG_SET,
     {HAP_STAT_OPER_TRIG_SUMM_ONE_COND_SET, HAP_STAT_OPER_TRIG_SUMM_TWO_COND_SET,
      HAP_STAT_OPER_TRIG_SUMM_THREE_COND_SET, HAP_STAT_OPER_TRIG_SUMM_FOUR_COND_SET},
     NO_EVENT, NO_EVENT, ALL_CHANNELS},
    {STATUS_WAIT_TRIG_CLR,
     {HAP_STAT_OPER_TRIG_SUMM_ONE_COND_CLR, HAP_STAT_OPER_TRIG_SUMM_TWO_COND_CLR,
      HAP_STAT_OPER_TRIG_SUMM_THREE_COND_CLR, HAP_STAT_OPER_TRIG_SUMM_FOUR_COND_CLR},
     NO_EVENT, NO_EVENT, ALL_CHANNELS},
    {STATUS_SENSOR_READ_SET,
     {HAP_STAT_OPER_SENS_SUMM_ONE_COND_SET, HAP_STAT_OPER_SENS_SUMM_TWO_COND_SET,
      HAP_STAT_OPER_SENS_SUMM_THREE_COND_SET, HAP_STAT_OPER_SENS_SUMM_FOUR_COND_SET},
     NO_EVENT, NO_EVENT, ALL_CHANNELS},
    {STATUS_SENSOR_READ_CLR,
     {HAP_STAT_OPER_SENS_SUMM_ONE_COND_CLR, HAP_STAT_OPER_SENS_SUMM_TWO_COND_CLR,
      HAP_STAT_OPER_SENS_SUMM_THREE_COND_CLR, HAP_STAT_OPER_SENS_SUMM_FOUR_COND_CLR},
     NO_EVENT, NO_EVENT, ALL_CHANNELS},
    {STATUS_SENSOR_CONNECTED_SET,
     {HAP_STAT_DEV_ONE_COND_SET, HAP_STAT_DEV_TWO_COND_SET, HAP_STAT_DEV_SEVEN_COND_SET,
      HAP_STAT_DEV_EIGHT_COND_SET},
     QV65x_CHA_SENSOR_CONNECTED, QV65x_CHB_SENSOR_CONNECTED, ALL_CHANNELS},
    {STATUS_SENSOR_CONNECTED_CLR,
     {HAP_STAT_DEV_ONE_COND_CLR, HAP_STAT_DEV_TWO_COND_CLR, HAP_STAT_DEV_SEVEN_COND_CLR,
      HAP_STAT_DEV_EIGHT_COND_CLR},
     QV65x_NO_CHA_SENSOR_CONNECTED, QV65x_NO_CHB_SENSOR_CONNECTED, ALL_CHANNELS},
    {STATUS_SENSOR_ERROR_SET, {HAP_STAT_DEV_THREE_COND_SET, HAP_STAT_DEV_FOUR_COND_SET, NONE, NONE},
     QV65x_SENSOR_ERROR_A, QV65x_SENSOR_ERROR_B, ALL_CHANNELS},
    {STATUS_SENSOR_ERROR_CLR, {HAP_STAT_DEV_THREE_COND_CLR, HAP_STAT_DEV_FOUR_COND_CLR, NONE, NONE},
     QV65x_SENSOR_ERROR_CLEAR_A, QV65x_SENSOR_ERROR_CLEAR_B, ALL_CHANNELS},
    {STATUS_SENSOR_REAR_CLR, {HAP_STAT_DEV_FIVE_COND_CLR, HAP_STAT_DEV_SIX_COND_CLR, NONE, NONE}, NO_EVENT,
     NO_EVENT, ALL_CHANNELS},
    {STATUS_SENSOR_REAR_SET, {HAP_STAT_DEV_FIVE_COND_SET, HAP_STAT_DEV_SIX_COND_SET, NONE, NONE}, NO_EVENT,
     NO_EVENT, ALL_CHANNELS},
    {STATUS_UNDER_LIMIT_SET, {}, QV65x_UNDER_LIMIT_A, QV65x_UNDER_LIMIT_B, A_B_ONLY},
    {STATUS_UNDER_LIMIT_CLR, {}, QV65x_UNDER_LIMIT_CLR_A, QV65x_UNDER_LIMIT_CLR_B, A_B_ONLY},
    {STATUS_OVER_LIMIT_SET, {}, QV65x_OVER_LIMIT_A, QV65x_OVER_LIMIT_B, A_B_ONLY},
    {STATUS_OVER_LIMIT_CLR, {}, QV65x_OVER_LIMIT_CLR_A, QV65x_OVER_LIMIT_CLR_B, A_B_ONLY},
    {STATUS_OVERLOAD_SET,
     {HAP_STAT_QUES_POW_CHANA_TWO_COND_SET, HAP_STAT_QUES_POW_CHANB_TWO_COND_SET,
      HAP_STAT_QUES_POW_CHANC_TWO_COND_SET, HAP_STAT_QUES_POW_CHAND_TWO_COND_SET},
     QV65x_CHA_INPUT_OVERLOAD, QV65x_CHB_INPUT_OVERLOAD, ALL_CHANNELS},
    {STATUS_OVERLOAD_CLR,
     {HAP_STAT_QUES_POW_CHANA_TWO_COND_CLR, HAP_STAT_QUES_POW_CHANB_TWO_COND_CLR,
      HAP_STAT_QUES_POW_CHANC_TWO_COND_CLR, HAP_STAT_QUES_POW_CHAND_TWO_COND_CLR},
     QV65x_CHA_INPUT_OVLD_CLR, QV65x_CHB_INPUT_OVLD_CLR, ALL_CHANNELS},
    {STATUS_ZERO_ERROR,
     {HAP_STAT_QUES_CAL_SUMM_ONE_EVENT, HAP_STAT_QUES_CAL_SUMM_TWO_EVENT, HAP_STAT_QUES_CAL_SUMM_THREE_EVENT,
      HAP_STAT_QUES_CAL_SUMM_FOUR_EVENT},
     QV65x_CANNOT_ZERO, QV65x_CANNOT_ZERO, ALL_CHANNELS},
    {STATUS_CAL_ERROR,
     {HAP_STAT_QUES_CAL_SUMM_ONE_EVENT, HAP_STAT_QUES_CAL_SUMM_TWO_EVENT, HAP_STAT_QUES_CAL_SUMM_THREE_EVENT,
      HAP_STAT_QUES_CAL_SUMM_FOUR_EVENT},
     QV65x_CAL_ERROR, QV65x_CAL_ERROR, ALL_CHANNELS},
    {STATUS_ZERO_REQUIRED_SET,
     {HAP_STAT_QUES_POW_SUMM_FIVE_COND_SET, HAP_STAT_QUES_POW_SUMM_SIX_COND_SET,
      HAP_STAT_QUES_POW_SUMM_SIX_COND_SET, HAP_STAT_QUES_POW_SUMM_SIX_COND_SET},
     QV65x_CHA_ZERO_NEEDED, QV65x_CHB_ZERO_NEEDED, ALL_CHANNELS},
    {STATUS_ZERO_REQUIRED_CLR,
     {HAP_STAT_QUES_POW_SUMM_FIVE_COND_CLR, HAP_STAT_QUES_POW_SUMM_SIX_COND_CLR,
      HAP_STAT_QUES_POW_SUMM_SIX_COND_CLR, HAP_STAT_QUES_POW_SUMM_SIX_COND_CLR},
     QV65x_CHA_ZERO_NEEDED_CLR, QV65x_CHB_ZERO_NEEDED_CLR, ALL_CHANNELS},
    {STATUS_BATTERY_CRITICAL_SET,
     {HAP_STAT_DEV_ELEVEN_COND_SET, HAP_STAT_DEV_ELEVEN_COND_SET, HAP_STAT_DEV_ELEVEN_COND_SET,
      HAP_STAT_DEV_ELEVEN_COND_SET},
     NO_EVENT, NO_EVENT, ALL_CHANNELS},
    {STATUS_BATTERY_CRITICAL_CLR,
     {HAP_STAT_DEV_ELEVEN_COND_CLR, HAP_STAT_DEV_ELEVEN_COND_CLR, HAP_STAT_DEV_ELEVEN_COND_CLR,
      HAP_STAT_DEV_ELEVEN_COND_CLR},
     NO_EVENT, NO_EVENT, ALL_CHANNELS},
    {STATUS_DEV_TWELVE_SET,
     {HAP_STAT_DEV_TWELVE_COND_SET, HAP_STAT_DEV_TWELVE_COND_SET, HAP_STAT_DEV_TWELVE_COND_SET,
      HAP_STAT_DEV_TWELVE_COND_SET},
     NO_EVENT, NO_EVENT, ALL_CHANNELS},
    {STATUS_DEV_TWELVE_CLR,
     {HAP_STAT_DEV_TWELVE_COND_CLR, HAP_STAT_DEV_TWELVE_COND_CLR, HAP_STAT_DEV_TWELVE_COND_CLR,
      HAP_STAT_DEV_TWELVE_COND_CLR},
     NO_EVENT, NO_EVENT, ALL_CHANNELS},
    {STATUS_FAN_FAIL_SET,
     {HAP_STAT_DEV_THIRTEEN_COND_SET, HAP_STAT_DEV_THIRTEEN_COND_SET, HAP_STAT_DEV_THIRTEEN_COND_SET,
      HAP_STAT_DEV_THIRTEEN_COND_SET},
     NO_EVENT, NO_EVENT, ALL_CHANNELS},
    {STATUS_FAN_FAIL_CLR,
     {HAP_STAT_DEV_THIRTEEN_COND_CLR, HAP_STAT_DEV_THIRTEEN_COND_CLR, HAP_STAT_DEV_THIRTEEN_COND_CLR,
      HAP_STAT_DEV_THIRTEEN_COND_CLR},
     NO_EVENT, NO_EVENT, ALL_CHANNELS},
    {STATUS_SELF_TEST_RUNNING_SET,
     {HAP_STAT_OPER_TST_STARTED_ONE_COND_SET, HAP_STAT_OPER_TST_STARTED_ONE_COND_SET,
      HAP_STAT_OPER_TST_STARTED_ONE_COND_SET, HAP_STAT_OPER_TST_STARTED_ONE_COND_SET},
     NO_EVENT, NO_EVENT, ALL_CHANNELS},
    {STATUS_SELF_TEST_RUNNING_CLR,
     {HAP_STAT_OPER_TST_STARTED_ONE_COND_CLR, HAP_STAT_OPER_TST_STARTED_ONE_COND_CLR,
      HAP_STAT_OPER_TST_STARTED_ONE_COND_CLR, HAP_STAT_OPER_TST_STARTED_ONE_COND_CLR},
     NO_EVENT, NO_EVENT, ALL_CHANNELS},
};

// The window counterpart of ChannelRow. It needs a single event instead of a pair, since the event
// does not say which window it came from.
struct WindowRow {
    Qzl_Happening code;
    // Indexed directly by window_t: upper, lower, upper bottom, lower bottom.
    Qzl_Happening hap[4];
    int activeWindowEvent;  // old-model event, only for the display's active window
};

// Only the two log error rows carry a 65x event. The limit rows start at the THREE bit for the
// upper window, so a lower limit failure in the lower bottom window, index 3, writes
// HAP_STAT_OPER_LLF_SUMM_SIX_COND_SET. HAP_DATA_CORRUPT_OR_STALE writes a plain event and so has
// no clearing row.
const WindowRow windowRows[] = {
    {HAP_DATA_CORRUPT_OR_STALE,
     {HAP_STAT_QUES_POW_SUMM_THREE_EVENT, HAP_STAT_QUES_POW_SUMM_FOUR_EVENT, HAP_STAT_QUES_POW_SUMM_SEVEN_EVENT,
      HAP_STAT_QUES_POW_SUMM_EIGHT_EVENT},
     NO_EVENT},
    {STATUS_LOG_ERROR_SET,
     {HAP_STAT_QUES_POW_UPPER_ONE_COND_SET, HAP_STAT_QUES_POW_LOWER_ONE_COND_SET,
      HAP_STAT_QUES_POW_UPPER_BOTTOM_ONE_COND_SET, HAP_STAT_QUES_POW_LOWER_BOTTOM_ONE_COND_SET},
     QV65x_LOG_ERROR},
    {STATUS_LOG_ERROR_CLR,
     {HAP_STAT_QUES_POW_UPPER_ONE_COND_CLR, HAP_STAT_QUES_POW_LOWER_ONE_COND_CLR,
      HAP_STAT_QUES_POW_UPPER_BOTTOM_ONE_COND_CLR, HAP_STAT_QUES_POW_LOWER_BOTTOM_ONE_COND_CLR},
     QV65x_LOG_ERROR_CLEAR},
    {STATUS_LOWER_LIMIT_FAIL_SET,
     {HAP_STAT_OPER_LLF_SUMM_THREE_COND_SET, HAP_STAT_OPER_LLF_SUMM_FOUR_COND_SET,
      HAP_STAT_OPER_LLF_SUMM_FIVE_COND_SET, HAP_STAT_OPER_LLF_SUMM_SIX_COND_SET},
     NO_EVENT},
    {STATUS_LOWER_LIMIT_FAIL_CLR,
     {HAP_STAT_OPER_LLF_SUMM_THREE_COND_CLR, HAP_STAT_OPER_LLF_SUMM_FOUR_COND_CLR,
      HAP_STAT_OPER_LLF_SUMM_FIVE_COND_CLR, HAP_STAT_OPER_LLF_SUMM_SIX_COND_CLR},
     NO_EVENT},
    {STATUS_UPPER_LIMIT_FAIL_SET,
     {HAP_STAT_OPER_ULF_SUMM_THREE_COND_SET, HAP_STAT_OPER_ULF_SUMM_FOUR_COND_SET,
      HAP_STAT_OPER_ULF_SUMM_FIVE_COND_SET, HAP_STAT_OPER_ULF_SUMM_SIX_COND_SET},
     NO_EVENT},
    {STATUS_UPPER_LIMIT_FAIL_CLR,
     {HAP_STAT_OPER_ULF_SUMM_THREE_COND_CLR, HAP_STAT_OPER_ULF_SUMM_FOUR_COND_CLR,
      HAP_STAT_OPER_ULF_SUMM_FIVE_COND_CLR, HAP_STAT_OPER_ULF_SUMM_SIX_COND_CLR},
     NO_EVENT},
};

// Indexed by channel_t without a check here; status_report_channel has already refused values
// outside A to D.
const HrScpi_Register* const channelPowerRegisters[4] = {&REG_STAT_QUES_POW_CHANA, &REG_STAT_QUES_POW_CHANB,
                                                          &REG_STAT_QUES_POW_CHANC, &REG_STAT_QUES_POW_CHAND};
// Must keep the same window order as the hap slots in windowRows, because one index serves both.
const HrScpi_Register* const windowPowerRegisters[4] = {&REG_STAT_QUES_POW_UPPER, &REG_STAT_QUES_POW_LOWER,
                                                         &REG_STAT_QUES_POW_UPPER_BOTTOM,
                                                         &REG_STAT_QUES_POW_LOWER_BOTTOM};

// The one way from the tables to the registers. The empty-slot test sits here so that callers can
// pass a row's slot without looking at it. The handle is fetched on each call, so reports made
// while there is none are lost, not queued.
void write(Qzl_Happening hap) {
    HrScpiHandle* shr = hrScpiHandle;
    if (shr != nullptr && hap != NONE) shr->write(shr, hap);
}

// Once no condition is left in the register, its latched event bits are
// dropped so that the summary bit above it falls.
void dropEventsWithoutCondition(HrScpi_Register reg) {
    // Taken once into a local, so the null test and both reads below use the same handle.
    HrScpiHandle* shr = hrScpiHandle;
    if (shr == nullptr) return;
    Qzl_UInt16 condition = 0;
    shr->readCond(shr, reg, &condition);
    // Any condition bit still set keeps all the latched events, including those of bits that have
    // already cleared.
    if (condition != 0) return;
    Qzl_UInt16 discarded = 0;
    // The read is made for its side effect: reading a SCPI event register clears it. The value
    // itself is not needed.
    shr->readEvent(shr, reg, &discarded);
}

// Linear search that works for both row types, since it needs nothing but a code member; N is
// deduced from the array. The first match wins, so a second row with the same code would never be
// reached. The result points into a static table and stays valid.
template <class Row, size_t N>
const Row* findRow(const Row (&rows)[N], Qzl_Happening code) {
    for (const Row& r : rows)
        if (r.code == code) return &r;
    // Null is the normal answer for a code that has no row, and both callers then return quietly.
    return nullptr;
}

}  // namespace

// Handles codes that belong to no channel or window. The first four are already register
// happenings and go through unchanged; the key press and the self-test failure are translated to
// their bits first. None of them has a 65x event.
void status_report(Qzl_Happening hap) {
    switch (hap) {
        case HAP_OPERATION_COMPLETE:
        case HAP_ERROR_QUEUE_NOT_EMPTY_SET:
        case HAP_ERROR_QUEUE_NOT_EMPTY_CLR:
        case HAP_POWER_ON: write(hap); break;
        case STATUS_KEY_PRESSED: write(HAP_STAT_DEV_FOURTEEN_EVENT); break;
        case STATUS_SELF_TEST_FAIL: write(HAP_STAT_QUES_NINE_EVENT); break;
        default: break;
    }
}

// Order matters here: the range check guards the array indexing, the register write comes before
// the event clean-up that reads the register back, and the reach test comes last because it limits
// the 65x event only.
void status_report_channel(Qzl_Happening hap, channel_t channel) {
    if (channel < CHANNEL_A || channel > CHANNEL_D) return;
    // Has no table row, since it is reported as an error with its own text and not as a status
    // bit. Channels C and D have no text, so for them the code is dropped without a report.
    if (hap == STATUS_CAPTURE_BUFFER_ERROR) {
        HrScpiHandle* shr = hrScpiHandle;
        if (shr != nullptr && channel <= CHANNEL_B)
            shr->writeString(shr, HAP_SETTINGS_CONFLICT, "%s",
                             channel == CHANNEL_A ? "ChA capture buffer size too large, measurements will be "
                                                    "inaccurate. Switch off video B/W or reduce capture size."
                                                  : "ChB capture buffer size too large, measurements will be "
                                                    "inaccurate. Switch off video B/W or reduce capture size.");
        return;
    }
    const ChannelRow* row = findRow(channelRows, hap);
    if (row == nullptr) return;  // battery low/empty and unlisted codes
    // May be an empty slot: a sensor error on channel D writes nothing here but still goes on to
    // the event below.
    write(row->hap[channel]);
    // Has to follow the write above, which clears the overload condition. Run earlier, it would
    // still see that bit set and keep the latched events.
    if (hap == STATUS_OVERLOAD_CLR) dropEventsWithoutCondition(*channelPowerRegisters[channel]);
    // Example: an over limit on channel C ends here, while the same code on channel B reports
    // QV65x_OVER_LIMIT_B.
    if (row->eventReach == A_B_ONLY && channel > CHANNEL_B) return;
    int event = channel == CHANNEL_A ? row->eventA : row->eventOther;
    if (event != NO_EVENT) report65xEvent(static_cast<status_65x_t>(event));
}

// Follows the same path as status_report_channel, with the window as index. A window outside the
// four is ignored, which keeps both array accesses below in range.
void status_report_window(Qzl_Happening hap, window_t window) {
    if (window < UPPER_WINDOW || window > LOWER_BOTTOM_WINDOW) return;
    const WindowRow* row = findRow(windowRows, hap);
    if (row == nullptr) return;
    write(row->hap[window]);
    // As with the channel overload, this must come after the write that clears the condition. Only
    // this window's register is touched.
    if (hap == STATUS_LOG_ERROR_CLR) dropEventsWithoutCondition(*windowPowerRegisters[window]);
    // The registers follow every window, but the 65x event is sent only when the reporting window
    // is the active one at this moment. A log error in another window therefore shows in SCPI
    // status alone, and making that window active later does not send the event.
    if (row->activeWindowEvent != NO_EVENT && window == scpi_activeWindow())
        report65xEvent(static_cast<status_65x_t>(row->activeWindowEvent));
}

// The hook in scpi_services is optional; while it is not installed, the call does nothing.
void clear_limit_state_653() {
    if (scpi_services.clearLimitState653 != nullptr) scpi_services.clearLimitState653();
}
