// The measurement rate of a channel: NORMal, DOUBle or FAST, as a keyword
// (MRATe) or a number (SPEed).  FAST turns the channel's averaging, offset
// and duty-cycle corrections off and keeps them to give back; the first
// channel to enter it also keeps the four windows' settings, shows one
// channel per window and hides the windows behind a message; the last one to
// leave gives all back.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "qzl/core/scpi_status.h"
#include "src/display/display.h"
#include "src/display/velloch.h"
#include "src/meas/meas_state.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/mp.h"
#include "src/meas/usb_sensor_link.h"
#include "src/meas/trigger.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/measure_support.h"
#include "src/scpi/sense_channel.h"
#include "src/scpi/trigger_support.h"
#include "src/scpi/usb_words.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr int WINDOWS = 4;
constexpr int FEEDS = 2;
// Longest expression in characters, without the terminator; buffers for it are declared one byte
// longer.
constexpr int EXPRESSION_SIZE = 30;
constexpr Qzl_UInt16 NORMAL_BREAK_POINT = 16;
constexpr Qzl_UInt16 DOUBLE_BREAK_POINT = 32;

// The fast-mode message was put up as a pop-up of its own (none was showing),
// so leaving the fast rate takes the pop-up area down twice.
bool latePopup = false;

// The stored item, not the channel record, decides which channels count as fast, so the moment it
// is written matters to the order of steps in sense_speed.
Qzl_GenericEnum speedOf(int c) { return istReadEnum(IST_sense_speed, c); }

bool canRunFast(int c) {
    const sensor_t* s = sense_sensorType(c);
    if (s == nullptr || s->series == NO_SENSOR || s->series == QV622X) return false;
    return !(s->series == T_SERIES && s->type == SOLBAN);
}

// The other fast channels in ascending order.
std::vector<int> otherFastChannels(int c) {
    // The channel being changed is left out, so the result is the same before and after its own
    // rate is written. It holds three channels at most.
    std::vector<int> fast;
    for (int o = CHANNEL_A; o <= CHANNEL_D; ++o)
        if (o != c && speedOf(o) == S_FAST_SPEED) fast.push_back(o);
    return fast;
}

// Expects one to four channels and names them in the order given: {0, 2} gives "Channels A and C".
// An empty list must not be passed, since it would reach the default case with no letters set.
std::string fastText(const std::vector<int>& channels) {
    char letters[4];
    for (size_t i = 0; i < channels.size() && i < 4; ++i) letters[i] = char('A' + channels[i]);
    char text[80];
    switch (channels.size()) {
        case 1: std::snprintf(text, sizeof text, "Channel %c\nis operating in\nFast Mode", letters[0]); break;
        case 2:
            std::snprintf(text, sizeof text, "Channels %c and %c\nare operating in\nFast Mode", letters[0], letters[1]);
            break;
        case 3:
            std::snprintf(text, sizeof text, "Channels %c,%c and %c\nare operating in\nFast Mode", letters[0],
                          letters[1], letters[2]);
            break;
        default:
            std::snprintf(text, sizeof text, "Channels %c,%c,%c and %c\nare operating in\nFast Mode", letters[0],
                          letters[1], letters[2], letters[3]);
    }
    return text;
}

// The message naming the fast channels, while another channel keeps it up.
void showMessage(const std::vector<int>& channels, int c, bool entering) {
    const std::string text = fastText(channels);
    // With a pop-up already up, only its text is redrawn and no further level is opened. Without
    // one, a new pop-up is requested and latePopup records that there is one more to take down.
    if (PopUpWndInst_t* shown = popUpMgr->getActivePopUp(popUpMgr)) {
        velloch_reDrawText(shown->message, text.c_str());
        return;
    }
    requestPopUp(ATTENTION_TITLE, text.c_str());
    latePopup = true;
    if (entering) {
        vantor1_printf(logLevelDebug, "sense_speed(): both channels late PopUp !!!\n");
    } else {
        int others[3], n = 0;
        // Gathers the three channels other than c, for the log line only.
        for (int o = CHANNEL_A; o <= CHANNEL_D && n < 3; ++o)
            if (o != c) others[n++] = o;
        vantor1_printf(logLevelDebug, "sense_speed(): channel%d,%d,%d late PopUp !!!\n", others[0], others[1],
                       others[2]);
    }
}

// The caller's buffer must have EXPRESSION_SIZE + 1 bytes. It is zeroed first, so without a state
// handle the result is an empty string, and the last byte is set again after the read to guarantee
// an end.
void readExpression(const Is_IdStruct* item, int w, char* text) {
    std::memset(text, 0, EXPRESSION_SIZE + 1);
    if (istateHandle != nullptr) istateHandle->safeRead(istateHandle, item, text, w, QZL_TYPE_STRING);
    text[EXPRESSION_SIZE] = '\0';
}

void applyExpression(int w, const char* text) {
    // Copying at most EXPRESSION_SIZE characters into a zeroed buffer one byte longer keeps the
    // terminator in place even for a full-length text.
    char buffer[EXPRESSION_SIZE + 1] = {};
    std::strncpy(buffer, text, EXPRESSION_SIZE);
    IstSafeWrite(IST_calc_math_expr, buffer, w, QZL_TYPE_STRING);
    Qzl_IntAlignStruct window[2] = {};
    // The window suffix counts from 1, so window index 0 is passed as 1. The expression is stored
    // before the command handler is called for that window.
    window[0].levelValues[0] = Qzl_Int16(w + 1);
    calc_math_expr_c(istateHandle, window);
}

// T must be the type that the type argument names, because the item is read and written through an
// untyped pointer. Without a state handle nothing is copied.
template <class T>
void copyItem(const Is_IdStruct* from, const Is_IdStruct* to, int index, Qzl_Type type) {
    T value{};
    if (istateHandle == nullptr) return;
    istateHandle->safeRead(istateHandle, from, &value, index, type);
    istateHandle->safeWrite(istateHandle, to, &value, index, type);
}

// The window settings the fast rate replaces (expression apart), kept or given back.
void copyWindowSettings(int w, bool keep) {
    // One helper serves both directions: keep copies live to saved, otherwise saved goes back to
    // live.
    auto copyBool = [&](const Is_IdStruct* live, const Is_IdStruct* saved, int i) {
        keep ? copyItem<Qzl_Boolean>(live, saved, i, QZL_TYPE_BOOLEAN) : copyItem<Qzl_Boolean>(saved, live, i, QZL_TYPE_BOOLEAN);
    };
    copyBool(IST_calc_gain_state, IST_fastModeSave_calc_gain_state, w);
    copyBool(IST_calc_rel_state, IST_fastModeSave_calc_rel_state, w);
    for (int f = 0; f < FEEDS; ++f) {
        // Items per feed lie in one flat array, two to a window: window 3, feed 1 is index 3 * 2 +
        // 1 = 7.
        const int i = w * FEEDS + f;
        if (keep) {
            copyItem<Qzl_GenericEnum>(IST_calc_measMode, IST_fastModeSave_calc_measMode, i, QZL_TYPE_ENUM);
            copyItem<Qzl_UInt8>(IST_calc_gateNumber, IST_fastModeSave_calc_gateNumber, i, QZL_TYPE_U8);
        } else {
            copyItem<Qzl_GenericEnum>(IST_fastModeSave_calc_measMode, IST_calc_measMode, i, QZL_TYPE_ENUM);
            copyItem<Qzl_UInt8>(IST_fastModeSave_calc_gateNumber, IST_calc_gateNumber, i, QZL_TYPE_U8);
        }
    }
}

// The first fast channel: each window keeps its settings and shows its own channel.
void windowsToFast() {
    for (int w = 0; w < WINDOWS; ++w) {
        char text[EXPRESSION_SIZE + 1];
        // The expression and settings are saved before anything in the window is overwritten. In
        // the other order, the saved copies would hold the fast-mode values and the user's
        // settings would be lost.
        readExpression(IST_calc_math_expr, w, text);
        IstSafeWrite(IST_fastModeSave_calc_math_expr, text, w, QZL_TYPE_STRING);
        copyWindowSettings(w, true);
        IstSafeWriteBool(IST_calc_gain_state, 0, w);
        IstSafeWriteBool(IST_calc_rel_state, 0, w);
        char own[24];  // room for any int the compiler cannot rule out
        // Window index 0 gets (SENS1) and index 3 gets (SENS4), so each of the four windows shows
        // one channel.
        std::snprintf(own, sizeof own, "(SENS%d)", w + 1);
        applyExpression(w, own);
    }
}

// Kept apart from copyWindowSettings because it runs later: the settings return before the rate
// item changes, the expressions after it, when the channel no longer counts as fast.
void windowExpressionsBack() {
    for (int w = 0; w < WINDOWS; ++w) {
        char text[EXPRESSION_SIZE + 1];
        readExpression(IST_fastModeSave_calc_math_expr, w, text);
        applyExpression(w, text);
    }
}

// Channel A or B keeps its corrections on entering the fast rate (the saved
// items exist for A and B only).
void keepCorrections(int c) {
    copyItem<Qzl_Boolean>(IST_sense_corr_dcycle_state, IST_fastModeSave_sense_corr_dcycle_state, c, QZL_TYPE_BOOLEAN);
    copyItem<Qzl_Boolean>(IST_sense_average_state, IST_fastModeSave_sense_average_state, c, QZL_TYPE_BOOLEAN);
    copyItem<Qzl_Boolean>(IST_sense_corr_gain2_state, IST_fastModeSave_sense_corr_gain2_state, c, QZL_TYPE_BOOLEAN);
    const Channel* ch = scpi_channel(c);
    if (ch != nullptr && ch->path != nullptr)
        IstSafeWriteEnum(IST_fastModeSave_DSP_filter_mode, ch->path->cwParams().filter_mode, c);
    // The states are cleared only after the copies above are made; cleared first, they would be
    // saved as off and come back as off.
    for (const Is_IdStruct* item : {IST_sense_average_state, IST_sense_corr_gain2_state, IST_sense_corr_loss2_state,
                                    IST_sense_corr_dcycle_state})
        IstSafeWriteBool(item, 0, c);
}

// The counterpart of keepCorrections, so it may run only for a channel that entered the fast rate
// through it; otherwise it would write back whatever the saved items last held.
void correctionsBack(int c, Qzl_IntAlignStruct* subop) {
    copyItem<Qzl_Boolean>(IST_fastModeSave_sense_average_state, IST_sense_average_state, c, QZL_TYPE_BOOLEAN);
    copyItem<Qzl_Boolean>(IST_fastModeSave_sense_corr_gain2_state, IST_sense_corr_gain2_state, c, QZL_TYPE_BOOLEAN);
    copyItem<Qzl_Boolean>(IST_fastModeSave_sense_corr_dcycle_state, IST_sense_corr_dcycle_state, c, QZL_TYPE_BOOLEAN);
    copyItem<Qzl_Boolean>(IST_fastModeSave_sense_corr_gain2_state, IST_sense_corr_loss2_state, c, QZL_TYPE_BOOLEAN);
    scpi_trig_count(istateHandle, 1, subop, NORMAL_SPEED);
}

// Called only for the normal and double rates, so the second branch means double, where a running
// emulation selects a speed value of its own. Entering FAST leaves both fields as they were.
void setTimer(int c, Qzl_GenericEnum speed) {
    Channel* ch = scpi_channel(c);
    if (ch == nullptr) return;
    if (speed == NORMAL_SPEED) {
        ch->cw_normal_mode_speed = CW_NORMAL_X1;
        ch->filter_length_bp_for_DSP = NORMAL_BREAK_POINT;
    } else {
        ch->cw_normal_mode_speed = languageState().emulationRuns() ? CW_NORMAL_X2_65X : CW_NORMAL_X2;
        ch->filter_length_bp_for_DSP = DOUBLE_BREAK_POINT;
    }
}

// The event makes the channel act on the new rate, so it is posted last, once the items and the
// channel record are settled. A channel without a record is passed over.
void postSpeedChange(int c) {
    if (Channel* ch = scpi_channel(c)) scpi_sendEventToChannelAndWait(ch, SPEED_CHANGE_EVENT);
}

void leaveFast(int c, const std::vector<int>& otherFast) {
    // While another channel is still fast the windows stay hidden and keep their fast-mode
    // expressions; only the message changes, to name the channels that remain.
    if (!otherFast.empty()) {
        showMessage(otherFast, c, false);
        return;
    }
    // The expressions are restored while the windows are still hidden, and the pop-up goes before
    // the windows are shown again.
    windowExpressionsBack();
    restorePopUpArea();
    if (latePopup) {
        restorePopUpArea();
        latePopup = false;
    }
    display_restoreMeasurementWindows();
}

void enterFast(int c, const std::vector<int>& otherFast) {
    const bool ownCorrections = sense_isChannelAB(c);
    // The channel's own corrections are kept each time A or B enters, whether or not another
    // channel is fast already, unlike the window settings, which all channels share.
    if (ownCorrections) {
        keepCorrections(c);
    }
    // Only the first fast channel may save the windows. A second one would find (SENS1) to (SENS4)
    // in them and overwrite the user's saved expressions with these.
    if (otherFast.empty()) windowsToFast();
    IstSafeWriteEnum(IST_sense_speed, S_FAST_SPEED, c);
    if (otherFast.empty()) {
        display_removeFullScreens();
        DisplayClearMenuStack();
        display_hideMeasurementWindows();
        // Earlier pop-ups have to be gone before the message is requested, so that it stands alone
        // and one restorePopUpArea call in leaveFast removes it.
        popUpMgr->waitAllPopUpsClear(popUpMgr);
        requestPopUp(ATTENTION_TITLE, fastText({c}).c_str());
    } else {
        // The channel just entering is named first, the others follow in ascending order: B
        // entering while A is fast gives "Channels B and A".
        std::vector<int> named = {c};
        named.insert(named.end(), otherFast.begin(), otherFast.end());
        showMessage(named, c, true);
    }
}

// Only FAST can be refused. The test comes before a USB sensor is told anything and before any
// setting is saved, so a refusal leaves nothing to undo.
Qzl_Happening rateRefused(int c, Qzl_GenericEnum speed) {
    if (speed != S_FAST_SPEED) return hap_OK;
    if (!canRunFast(c)) return HAP_HARDWARE_MISSING;
    if (sense_isTSeries(c, WEXEL) && istReadEnum(IST_sense_sensorMode, c) == SENS_CW &&
        trigger_getTriggerSource(channel_t(c)) == EXTernal) {
        if (hrScpiHandle != nullptr)
            hrScpiHandle->writeString(hrScpiHandle, HAP_SETTINGS_CONFLICT,
                                      "CW external trigger in FAST mode is not supported by T4120 sensor.");
        // The text written above already reports the conflict, so the dummy code is returned in
        // place of a second error.
        return HAP_DUMMY_HAPPENING;
    }
    return hap_OK;
}

}  // namespace

Qzl_Happening sense_speed(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_GenericEnum par1data) {
    int c = 0;
    Qzl_Happening hap = sense_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    if (par1data != NORMAL_SPEED && par1data != DOUBLE_SPEED && par1data != S_FAST_SPEED) return hap_illegalParmValue;
    hap = rateRefused(c, par1data);
    if (hap != hap_OK) return hap;
    const Qzl_GenericEnum present = speedOf(c);
    // This early return also protects the saved settings: entering FAST twice would save the
    // corrections, and for a sole fast channel the windows, in their switched-off state.
    if (par1data == present) return hap_OK;
    if (sense_isUsb(c)) {
        // The meter follows only a rate the sensor took.
        hap = sense_usbSend(c, "SENS:MRAT %s", scpi_usb_eval_measurement_speed(par1data));
        if (hap != hap_OK) return hap;
    }
    const std::vector<int> otherFast = otherFastChannels(c);
    if (par1data == S_FAST_SPEED) {
        enterFast(c, otherFast);
    } else {
        // The order matters when leaving FAST: window settings and corrections return first, then
        // the rate item is written, and then leaveFast restores expressions and display. A change
        // between normal and double skips all of this and only sets the item and the timer.
        if (present == S_FAST_SPEED && otherFast.empty())
            for (int w = 0; w < WINDOWS; ++w) copyWindowSettings(w, false);
        if (present == S_FAST_SPEED && sense_isChannelAB(c)) correctionsBack(c, subop);
        IstSafeWriteEnum(IST_sense_speed, par1data, c);
        if (present == S_FAST_SPEED) leaveFast(c, otherFast);
        setTimer(c, par1data);
    }
    postSpeedChange(c);
    return hap_OK;
}

Qzl_Happening sense_speed_q(Qzl_IntAlignStruct* subop, Qzl_GenericEnum istIndexed_sense_speed, Qzl_GenericEnum* resp1data) {
    int c = 0;
    const Qzl_Happening check = sense_checkChannel(subop, &c);
    if (check != hap_OK) return check;
    *resp1data = istIndexed_sense_speed;
    // The stored rate is already in the response by now. It is the final answer for other sensors,
    // and a USB sensor's own answer replaces it.
    if (!sense_isUsb(c)) return hap_OK;
    char answer[USB_SCPI_ANSWER_SIZE] = "";
    const Qzl_Happening hap = sense_usbQueryText(c, "SENS:MRAT?", answer);
    if (hap != hap_OK) return hap;
    // Only the first four characters are compared, so a line ending or a longer form of the
    // keyword after them does not prevent a match.
    for (Qzl_GenericEnum s : {NORMAL_SPEED, DOUBLE_SPEED, S_FAST_SPEED})
        if (std::strncmp(answer, scpi_usb_eval_measurement_speed(s), 4) == 0) {
            *resp1data = s;
            return hap_OK;
        }
    // chosen: an unknown answer is reported as a fault of the exchange
    if (hrScpiHandle != nullptr)
        hrScpiHandle->writeString(hrScpiHandle, hap_systemError, "Unknown measurement rate from the USB sensor");
    return HAP_DUMMY_HAPPENING;
}

// SPEed n: 20 NORMal, 40 DOUBle, FAST 200 (110 for a USB sensor).  The number
// is checked before a USB sensor is told it.
Qzl_Happening sense_speedNumeric(Qzl_IntAlignStruct* subop, Is_Handle handle_istate, Qzl_UInt16 par1data) {
    int c = 0;
    Qzl_Happening hap = sense_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    const bool usb = sense_isUsb(c);
    Qzl_GenericEnum speed;
    // FAST has a different number for each kind of sensor: 200 is refused for a USB sensor, and
    // 110 for any other.
    if (par1data == 20) speed = NORMAL_SPEED;
    else if (par1data == 40) speed = DOUBLE_SPEED;
    else if (par1data == (usb ? 110 : 200)) speed = S_FAST_SPEED;
    else return hap_illegalParmValue;
    if (usb) {
        // The number goes to the sensor even when it matches the stored rate. sense_speed then
        // sends the keyword as well, but only if the rate really changes.
        hap = sense_usbSend(c, "SENS:SPE %u", unsigned(par1data));
        if (hap != hap_OK) return hap;
    }
    return sense_speed(subop, handle_istate, speed);
}

Qzl_Happening sense_speedNumeric_q(Qzl_IntAlignStruct* subop, Qzl_GenericEnum istIndexed_sense_speed,
                                   Qzl_UInt16* resp1data) {
    int c = 0;
    const Qzl_Happening check = sense_checkChannel(subop, &c);
    if (check != hap_OK) return check;
    if (sense_isUsb(c)) {
        Qzl_Int32 answer = 0;
        const Qzl_Happening hap = sense_usbQueryI32(c, "SENS:SPE?", &answer);
        // The response is written only when the exchange succeeded; on failure it is left
        // untouched.
        if (hap == hap_OK) *resp1data = Qzl_UInt16(answer);
        return hap;
    }
    // Other sensors answer from the stored rate, so FAST reads back as 200 here. A stored value
    // outside the three rates is reported as a system error.
    switch (istIndexed_sense_speed) {
        case NORMAL_SPEED: *resp1data = 20; return hap_OK;
        case DOUBLE_SPEED: *resp1data = 40; return hap_OK;
        case S_FAST_SPEED: *resp1data = 200; return hap_OK;
        default: return hap_systemError;
    }
}
