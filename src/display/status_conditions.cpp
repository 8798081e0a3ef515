// The conditions the measurement, the sensors and the battery report to the
// display: texts on the two status lines, pop-ups (zeroing, calibration,
// sensor initialisation, auto scale, CW buffering, sensors front and rear),
// SCPI errors and status events, and the window conditions handed to the
// four measurement windows.
//
// Setting and clearing run in the callers' tasks and only record the
// change in two bit words (one bit per status condition and channel or
// window), each changed with one atomic step; task DISP draws one changed
// bit per cycle (poll).
#include <atomic>
#include <bit>
#include <cstdint>

#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/panel_services.h"
#include "src/display/velloch.h"
#include "src/fpanel/fp2proc.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/meas/window.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "qzl/core/scpi_status.h"

// The first status bit of each condition (30: no text; 999 the end markers);
// the window conditions' entries are read by the measurement windows.
const uint16_t conditionMapping[32] = {0,  4,  30, 8,  12, 30, 30, 30, 16, 20, 22, 24, 25, 26, 30,  30,
                                       999, 0, 24, 24, 24, 16, 20, 24, 24, 24, 24, 24, 4,  8,  12, 999};

namespace {

constexpr int STATUS_BITS = 32;
constexpr int TEXT_BITS = 27;   // bits 0 to 26 have a text
constexpr int FRONT_REAR_A = 8, FRONT_REAR_B = 9;
constexpr int FIRST_BOTTOM_BIT = 24, LAST_BOTTOM_BIT = 26;

std::atomic<uint32_t> statusConditions{0};
std::atomic<uint32_t> changedStatusConditions{0};   // bits whose presence changed since they were drawn

const char* const statusConditionStrings[TEXT_BITS] = {
    "Overload ChA",          "Overload ChB",          "Overload ChC",          "Overload ChD",
    "Please Zero ChA",       "Please Zero ChB",       "Please Zero ChC",       "Please Zero ChD",
    "Sensor Front/Rear ChA", "Sensor Front/Rear ChB", "Sensor Front/Rear ChC", "Sensor Front/Rear ChD",
    "Sensor Error ChA",      "Sensor Error ChB",      "Sensor Error ChC",      "Sensor Error ChD",
    "Invalid Setup ChA",     "Invalid Setup ChB",     "Invalid Setup ChC",     "Invalid Setup ChD",
    "Log Err Upp",           "Log Err Low",           "Log Err Upp Low",       "Log Err Low Low",
    "Battery Low",           "Battery Critical",      "Battery Empty"};

constexpr Qzl_Happening HAP_DATA_QUESTIONABLE = 207;

// How a set status condition is reported: the SCPI error (with its detail
// text per channel or window) and the status events of its set and clear.
struct StatusReport {
    Qzl_Happening happening;
    const char* errorText[4];
    Qzl_Happening set, clear;
};
const StatusReport statusReports[END_STATUS_CONDITIONS] = {
    /* OVERLOAD */ {HAP_DATA_QUESTIONABLE,
                    {"Input Overload ChA", "Input Overload ChB", "Input Overload ChC", "Input Overload ChD"}, 220, 221},
    /* ZERO_REQUIRED */ {0, {}, 226, 227},
    /* UP_RANGE */ {0, {}, 0, 0},
    /* SENSOR_FRONT_REAR */ {0, {}, 210, 211},
    /* DUFF_KESTO */ {0, {}, 210, 211},
    /* PUP_ERROR */ {0, {}, 0, 0},
    /* ZERO_ERROR */ {HAP_DATA_QUESTIONABLE, {"ZERO ERROR ChA", "ZERO ERROR ChB", "ZERO ERROR ChC", "ZERO ERROR ChD"},
                      222, 0},
    /* CAL_ERROR */ {HAP_DATA_QUESTIONABLE, {"CAL ERROR ChA", "CAL ERROR ChB", "", ""}, 223, 0},
    /* CAP_BUFF_ERROR */ {0, {}, 242, 0},
    /* LOG_ERROR */ {HAP_DATA_QUESTIONABLE,
                     {"Upper window log error", "Lower window log error", "Upper window lower measurement log error",
                      "Lower window lower measurement log error"},
                     224, 225},
    /* LOG_ERROR_DUMMY */ {0, {}, 0, 0},
    /* BATTERY_LOW */ {0, {}, 228, 229},
    /* BATTERY_CRITICAL */ {0, {}, 230, 231},
    /* BATTERY_EMPTY */ {0, {}, 232, 233},
    /* I2C_FAULT */ {0, {}, 0, 0},
    /* DSP_FAULT */ {0, {}, 0, 0},
};

// The texts of the conditions that raise a pop-up.  Those of four entries
// cover channels A to D, the others A and B only.
struct PopUpTexts {
    const char* text[4];
    int count;
};
const PopUpTexts zeroingString = {{" Zeroing ChA ", " Zeroing ChB ", " Zeroing ChC ", " Zeroing ChD "}, 4};
const PopUpTexts zeroingErrorString = {
    {" ZERO ERROR ChA ", " ZERO ERROR ChB ", " ZERO ERROR ChC", " ZERO ERROR ChD "}, 4};
const PopUpTexts calibratingString = {{" Calibrating ChA ", " Calibrating ChB "}, 2};
const PopUpTexts calibratingErrorString = {{" CAL ERROR ChA ", " CAL ERROR ChB "}, 2};
const PopUpTexts sensorInitString = {{" Reading Sensor ChA ", " Reading Sensor ChB "}, 2};
const PopUpTexts sensorFrontRearString = {
    {"Channel A\nSensors Connected\nFront and Rear", "Channel B\nSensors Connected\nFront and Rear"}, 2};
const PopUpTexts autoScaleString = {{" Auto Scaling ChA ", " Auto Scaling ChB "}, 2};
const PopUpTexts cwBufferingString = {{" CW buffering ChA ", " CW buffering ChB "}, 2};
const PopUpTexts autoScaleErrorString = {
    {"Auto Scale ChA Failed\n  No pulse detected  ", "Auto Scale ChB Failed\n  No pulse detected  "}, 2};

// The pop-up texts of a condition, or null when it raises none.
const PopUpTexts* popUpTextsOf(condition_t condition) {
    switch (condition) {
    case ZEROING: return &zeroingString;
    case CALIBRATING: return &calibratingString;
    case SENSOR_INIT: return &sensorInitString;
    case AUTO_SCALE_MESSAGE: return &autoScaleString;
    case CW_BUFFERING_MESSAGE: return &cwBufferingString;
    case ZERO_ERROR: return &zeroingErrorString;
    case CAL_ERROR: return &calibratingErrorString;
    case AUTO_SCALE_ERROR_MESSAGE: return &autoScaleErrorString;
    case SENSOR_FRONT_REAR: return &sensorFrontRearString;
    default: return nullptr;
    }
}

// A channel or window without a text in the condition's list: the request
// is logged and goes no further (no pop-up, and no clear of another's).
bool indexHasText(condition_t condition, int index) {
    const PopUpTexts* texts = popUpTextsOf(condition);
    if (texts == nullptr || (index >= 0 && index < texts->count)) return true;
    vantor1_printf(logLevelFault, "display condition %d: no text for channel %d, ignored\n", int(condition), index);
    return false;
}

void reportStatus(condition_t condition, int index, Qzl_Happening hap) {
    if (hap == 0) return;
    const DisplayPanelServices& services = display_panelServices;
    if (condition >= LOG_ERROR) {
        if (services.statusReportWindow != nullptr) services.statusReportWindow(hap, window_t(index));
    } else if (services.statusReportChannel != nullptr) {
        services.statusReportChannel(hap, channel_t(index));
    }
}

// The SCPI error (in the SCPI language only) and the status event of a
// condition just set.
void display_statusCondition_ScpiErrorAndStatus(condition_t condition, int index) {
    const StatusReport& r = statusReports[condition];
    HrScpiHandle* shr = hrScpiHandle;
    if (r.happening == HAP_DATA_QUESTIONABLE && istReadEnum(IST_lang_mode, 0) == 0 && shr != nullptr &&
        shr->writeString != nullptr)
        shr->writeString(shr, r.happening, "%s", r.errorText[index]);
    reportStatus(condition, index, r.set);
}

// The status bit of a condition and channel or window, or -1 where the word
// has none.
int statusBit(condition_t condition, int index) {
    const int bit = conditionMapping[condition] + index;
    return bit < STATUS_BITS ? bit : -1;
}

void display_setStatusCondition(condition_t condition, int index) {
    const int bit = statusBit(condition, index);
    if (bit < 0) return;
    const uint32_t mask = 1u << bit;
    if (statusConditions.fetch_or(mask) & mask) return;   // already set: reported once
    display_statusCondition_ScpiErrorAndStatus(condition, index);
    changedStatusConditions.fetch_or(mask);
}

void display_clearStatusCondition(condition_t condition, int index) {
    reportStatus(condition, index, statusReports[condition].clear);
    if (condition == ZERO_ERROR || condition == CAL_ERROR) return;   // no bit of their own
    const int bit = statusBit(condition, index);
    if (bit < 0) return;
    const uint32_t mask = 1u << bit;
    if (statusConditions.fetch_and(~mask) & mask) changedStatusConditions.fetch_or(mask);
}

void queuePopUp(PopUpTitle_t title, const PopUpTexts& texts, int index) { requestPopUp(title, texts.text[index]); }

// A zero, calibration or auto-scale error: the pop-up on the screen becomes
// the error pop-up, or a new one is shown (a late error).
void errorPopUp(const PopUpTexts& texts, int index, const char* lateLog) {
    PopUpWndInst_t* active = popUpMgr != nullptr ? popUpMgr->getActivePopUp(popUpMgr) : nullptr;
    if (active != nullptr) {
        velloch_reDrawText(active->title, " ERROR ");
        velloch_reDrawText(active->symbol, "!");
        velloch_reDrawText(active->message, texts.text[index]);
        return;
    }
    queuePopUp(ERROR_TITLE, texts, index);
    if (lateLog != nullptr) pell_printf("%s", lateLog);
}

bool statusCondition(condition_t c) { return c >= OVERLOAD && c <= DSP_FAULT; }
bool windowCondition(condition_t c) { return c >= END_STATUS_CONDITIONS && c <= TRACE_PLEASE_ZERO_CAL; }

bool indexInRange(condition_t condition, int index) {
    if (index >= 0 && index < NUMBER_OF_CHANNELS) return true;
    vantor1_printf(logLevelFault, "display condition %d: channel or window %d, ignored\n", int(condition), index);
    return false;
}

// ---- task DISP: the status lines ------------------------------------------------------------

int highestBit(uint32_t word) { return int(std::bit_width(word)) - 1; }

void display_statusConditionPresent(int bit) {
    if ((bit >= FRONT_REAR_A && bit <= 11) || bit >= TEXT_BITS) return;
    const Item text = bit >= FIRST_BOTTOM_BIT && bit <= LAST_BOTTOM_BIT ? fpWindows.bottomStatusCondText
                                                                         : fpWindows.statusCondText;
    velloch_reDrawText(text, statusConditionStrings[bit]);
    velloch_show(text);
}

void display_statusConditionAbsent(int bit) {
    const int highest = highestBit(statusConditions.load());
    if (highest >= 0) {
        display_statusConditionPresent(highest);
        return;
    }
    velloch_hide(bit >= FIRST_BOTTOM_BIT && bit <= LAST_BOTTOM_BIT ? fpWindows.bottomStatusCondText
                                                                   : fpWindows.statusCondText);
}

// The front/rear pop-up goes, and the keys the channel took come back, once
// neither channel A nor B has sensors on both inputs.
void frontRearGone(int bit) {
    const int other = bit == FRONT_REAR_A ? FRONT_REAR_B : FRONT_REAR_A;
    if (statusConditions.load() & (1u << other)) return;
    restorePopUpArea();
    fp_Keyboard* kb = display != nullptr ? display->keyboard : nullptr;
    if (kb == nullptr) return;
    if (kb->clearFifo != nullptr) kb->clearFifo(kb);
    if (kb->enable != nullptr) kb->enable(kb);
    if (kb->enablePreset != nullptr) kb->enablePreset(kb);
}

// One changed bit, the highest.
void display_statusConditionChange() {
    const int bit = highestBit(changedStatusConditions.load());
    if (bit < 0) return;
    changedStatusConditions.fetch_and(~(1u << bit));
    if (statusConditions.load() & (1u << bit)) display_statusConditionPresent(bit);
    else if (bit == FRONT_REAR_A || bit == FRONT_REAR_B) frontRearGone(bit);
    else display_statusConditionAbsent(bit);
}

}  // namespace

void display_setCondition(DisplayInst_t*, condition_t condition, int index) {
    if (!indexInRange(condition, index) || !indexHasText(condition, index)) return;
    switch (condition) {
    case ZEROING:
    case CALIBRATING:
    case SENSOR_INIT:
    case AUTO_SCALE_MESSAGE:
    case CW_BUFFERING_MESSAGE: queuePopUp(WAIT_TITLE, *popUpTextsOf(condition), index); return;
    case ZERO_ERROR:
        errorPopUp(zeroingErrorString, index, "ZERO_ERROR: late popUp\n");
        display_statusCondition_ScpiErrorAndStatus(condition, index);
        return;
    case CAL_ERROR:
        errorPopUp(calibratingErrorString, index, "CAL_ERROR: late popUp\n");
        display_statusCondition_ScpiErrorAndStatus(condition, index);
        return;
    case AUTO_SCALE_ERROR_MESSAGE: errorPopUp(autoScaleErrorString, index, nullptr); return;
    case SENSOR_FRONT_REAR: queuePopUp(ERROR_TITLE, sensorFrontRearString, index); break;
    default: break;
    }
    if (statusCondition(condition)) display_setStatusCondition(condition, index);
    else if (windowCondition(condition)) display_setWindowCondition(condition, index);
}

void display_clearCondition(DisplayInst_t*, condition_t condition, int index) {
    if (!indexInRange(condition, index) || !indexHasText(condition, index)) return;
    switch (condition) {
    case ZEROING:
    case CALIBRATING:
    case SENSOR_INIT:
    case AUTO_SCALE_MESSAGE:
    case AUTO_SCALE_ERROR_MESSAGE:
    case CW_BUFFERING_MESSAGE:
        restorePopUpArea();
        return;
    default: break;
    }
    if (statusCondition(condition)) display_clearStatusCondition(condition, index);
    else if (windowCondition(condition)) display_clearWindowCondition(condition, index);
}

void DisplaySetCondition(condition_t condition, int index) {
    DisplayInst_t* d = display;
    if (d != nullptr && d->setCondition != nullptr) d->setCondition(d, condition, index);
    else display_setCondition(d, condition, index);
}

void DisplayClearCondition(condition_t condition, int index) {
    DisplayInst_t* d = display;
    if (d != nullptr && d->clearCondition != nullptr) d->clearCondition(d, condition, index);
    else display_clearCondition(d, condition, index);
}

void display_setWindowCondition(condition_t condition, int channel) {
    CalculateInst_t* calc = display_calculation();
    if (condition == ZEROING || condition == CALIBRATING || calc == nullptr) return;
    for (windowInst_t* w : calc->windows)
        if (w != nullptr) w->setCondition(w, condition, channel);
}

void display_clearWindowCondition(condition_t condition, int channel) {
    CalculateInst_t* calc = display_calculation();
    if (calc == nullptr) return;
    for (windowInst_t* w : calc->windows)
        if (w != nullptr) w->clearCondition(w, condition, channel);
}

void poll() {
    if (changedStatusConditions.load() != 0) display_statusConditionChange();
    CalculateInst_t* calc = display_calculation();
    if (calc == nullptr) return;
    for (windowInst_t* w : calc->windows)
        if (w != nullptr && w->conditionChange_q(w)) w->conditionChange(w);
}

uint32_t display_statusConditions() { return statusConditions.load(); }
void display_resetStatusConditions() {
    statusConditions = 0;
    changedStatusConditions = 0;
}
