// Keys whose meaning or availability depends on the sensor of a channel, on
// the correction tables or on the window's measurement: the frequency key,
// the sensor-series keys, the units keys, the recall keys, and the timed
// pop-ups of the duty-cycle warning, a full table and a duplicate frequency.
#include "include/channel.h"
#include "include/ist_safe_write.h"
#include "qzl/core/scpi_status.h"
#include "src/display/display.h"
#include "src/display/measwnd.h"
#include "src/display/panel_hold.h"
#include "src/display/undo.h"
#include "src/fpanel/fpan_screens.h"
#include "src/fpanel/fpanel.h"
#include "src/fpanel/fpanel_popup.h"
#include "src/fpanel/screen_focus.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/save_recall.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr Qzl_UInt16 NO_TABLE_SELECTED = 99;
constexpr int KEYPAD_ROLES = 7;
// Each count is paired with a step length at the call: the duty-cycle note waits 25 steps of 150
// ms, 3.75 s, and the duplicate-frequency note 25 steps of 100 ms, 2.5 s.
constexpr int NOTE_STEPS = 20, DUTY_STEPS = 25, DUPLICATE_STEPS = 25;
constexpr uint32_t NOTE_STEP_MS = 150, DUPLICATE_STEP_MS = 100;

const sensor_t* sensorOf(const Channel* channel) {
    return channel != nullptr && channel->sensor != nullptr ? &channel->sensor->type : nullptr;
}

bool isSolbanCft(const sensor_t* s) { return s != nullptr && s->type == SOLBAN && s->subtype == CFT; }

// No sensor, an older diode sensor, or a SOLBAN of the CFT kind: the
// frequency comes from a table.
bool needsTable(const sensor_t* s) {
    // The null test has to stay in front, as the later terms read the record.
    return s == nullptr || s->series == NO_SENSOR || s->series == QV622X || isSolbanCft(s);
}

// Without a channel the number is 0, so the state reads that follow use the first channel's entry.
int channelNumber(const Channel* channel) { return channel != nullptr ? int(channel->channel) : 0; }

// A key without an active function passes null here and simply changes no function; showMenu
// treats a missing menu the same way.
void activate(Fp2_AFHandle af, Fp2_AFPtr afun) {
    if (af != nullptr && afun != nullptr) af->activate(af, afun, KEYPAD_ROLES, &fp2_useTables);
}

void showMenu(Fp2_MenuHandle menu, const Fp2_MenuData* toMenu) {
    if (menu != nullptr && toMenu != nullptr) menu->menu(menu, toMenu);
}

bool seriesKeyAvailable(sensor_series_t series, const sensor_t* s) {
    // The QV622X key works even without a sensor and is shut only by a T_SERIES sensor of the STD
    // kind.
    if (series == QV622X) return !(s != nullptr && s->series == T_SERIES && s->subtype == STD);
    // The T_SERIES key needs a real sensor. A T_SERIES one is accepted whatever its type; one of
    // another series is refused if it is a SOLBAN of the CFT kind.
    if (series == T_SERIES)
        return s != nullptr && s->series != NO_SENSOR && (s->series == T_SERIES || !isSolbanCft(s));
    return false;
}

// A window shows a ratio-like value: relative on, a ratio function, or
// peak-to-average on feed 1.
bool ratioLike(window_t window) {
    // Measurement modes are stored two per window, so window * 2 is feed 1: entry 2 for window 1.
    // All three answers come from the state, not from the calculation's record.
    return istReadBool(IST_calc_rel_state, window) || fpanel_isRatioFunction(int(istReadEnum(IST_function, window))) ||
           istReadEnum(IST_calc_measMode, window * 2) == PEAK_TO_AVERAGE;
}

const Fp2_SuffixData* unitSuffix(fpUnits_t unit) {
    switch (unit) {
        case FP_DBM: return SUFF_dbm;
        case FP_WATTS: return SUFF_watt;
        case FP_DB: return SUFF_db;
        case FP_PERCENT: return SUFF_percent;
    }
    // Reached for a value outside the enumeration; the null makes fpanel_unitsKeyPressed assert
    // before it stores anything.
    return nullptr;
}

void setUnitEnum(Fp2_AFHandle af, Fp2_AFPtr afun, Qzl_GenericEnum value, window_t window) {
    if (af == nullptr || afun == nullptr) return;
    // The sub-opcode is 1-based while window_t starts at 0, hence the + 1: window 0 is sent as 1.
    // A refused value is only logged, and the caller carries on.
    const Fp2_SopcType sopc{FP2_USE_SOPC};
    const Qzl_Happening hap = af->setEnum(af, afun, value, &sopc, 1, int(window) + 1);
    if (hap != hap_OK) pell_printf("fpanel_unitsKeyPressed: hap %d\n", int(hap));
}

// `error` null: the pop-up alone (the caller's command has reported it).
void dutyCycleWarning(channel_t channel, const char* popUp, const char* error) {
    const Qzl_Boolean on = istReadBool(IST_sense_corr_dcycle_state, channel);
    const sensor_t* s = channels[channel] != nullptr ? sensorOf(channels[channel]) : nullptr;
    // The note concerns T_SERIES sensors other than VIRNA and SOLBAN, and only while the channel's
    // duty-cycle correction is on. Leaving here avoids the wait below for all other cases.
    if (s == nullptr || s->series != T_SERIES || s->type == VIRNA || s->type == SOLBAN || !on) return;
    requestPopUp(SENSOR_NOTE, popUp);
    if (hrScpiHandle != nullptr && error != nullptr)
        hrScpiHandle->writeString(hrScpiHandle, hap_systemError, "%s", error);
    // The caller is held up until the wait ends. Only then is the area under the pop-up restored
    // and the key buffer cleared, so presses made during the note have no later effect.
    display_noticeWait(DUTY_STEPS, NOTE_STEP_MS);
    restorePopUpArea();
    fpanel_clearKeys();
}

}  // namespace

// A sensor that takes its frequency from a table needs one of the two tables switched on; any
// other sensor allows the entry at once.
Qzl_Boolean fpanel_freqEntryAllowed(Channel* channel) {
    const int c = channelNumber(channel);
    return !needsTable(sensorOf(channel)) || istReadBool(IST_sense_corr_cset_state, c) ||
           istReadBool(IST_sense_corr_cset2_state, c);
}

int fpanel_labelColourFreqKey(Channel* channel) {
    return fpanel_freqEntryAllowed(channel) ? FP_LABEL_NORMAL : FP_LABEL_GREYED;
}

void fpanel_freqKeyPressed(Fp2_MenuHandle menu, Fp2_AFHandle af, Channel* channel, Fp2_AFPtr afun,
                           const Is_IdStruct* saveState, const Fp2_MenuData* toMenu) {
    const int c = channelNumber(channel);
    if (needsTable(sensorOf(channel))) {
        // A table counts only when it is both selected and switched on, and 99 in the selection
        // means none. One usable table of either kind is enough; with neither, the key does
        // nothing at all.
        const bool cf = istReadU16(IST_sense_corr_cset_sel, c) != NO_TABLE_SELECTED &&
                        istReadBool(IST_sense_corr_cset_state, c);
        const bool fdo = istReadU16(IST_sense_corr_cset2_sel, c) != NO_TABLE_SELECTED &&
                         istReadBool(IST_sense_corr_cset2_state, c);
        if (!cf && !fdo) return;
    }
    // The current channel is set before the display prepares the frequency, and the state is saved
    // before the entry starts, since the saved value must be the one from before the edit.
    fpWindows.currentChannel = c;
    display_setUpNormalisedFrequency(channel_t(c));
    display_saveCurrentIState(saveState, nullptr, uint16_t(c));
    showMenu(menu, toMenu);
    activate(af, afun);
}

void fpanel_sensorDependentKeyPressed(sensor_series_t series, Fp2_MenuHandle menu, Fp2_AFHandle af, Channel* channel,
                                      Fp2_KeyActionTypes afAction, Fp2_AFPtr afun, const Is_IdStruct* saveState,
                                      const Fp2_MenuData* toMenu) {
    const sensor_t* s = sensorOf(channel);
    // The calibration table menu has a further condition for the sensors that depend on a table:
    // the table now on screen must be filled and pass listsEqual, otherwise the key is ignored.
    if (toMenu != nullptr && toMenu == MENU_SensorCalTablesMenu && s != nullptr &&
        (s->series == QV622X || isSolbanCft(s))) {
        // The 0 is only a filler for a missing cfTable; the next line returns in that case before
        // using it.
        const uint16_t table = cfTable != nullptr ? uint16_t(cfTable->screenTabPt) : 0;
        if (cfTable == nullptr || cfTable->getSize(table) == 0 || !cfTable->listsEqual(table)) return;
    }
    if (!seriesKeyAvailable(series, s)) return;
    // Saved ahead of the menu and the active function, so that the copy holds the value from
    // before this key. Keys with nothing to save pass null.
    if (saveState != nullptr) display_saveCurrentIState(saveState, nullptr, uint16_t(channelNumber(channel)));
    showMenu(menu, toMenu);
    switch (afAction) {
        case FP2_KEY_AF: activate(af, afun); break;
        case FP2_KEY_AF_INCREMENT: {
            const Qzl_Happening hap = af->stepAF(af, afun, 1, &fp2_useTables);
            if (hap != hap_OK) pell_printf("fpanel_sensorDependentKeyPressed: stepAF UP error %d\n", int(hap));
            break;
        }
        case FP2_KEY_AF_DECREMENT: (void)af->stepAF(af, afun, -1, &fp2_useTables); break;
        // By now the state is saved and the menu shown; only the action on the active function is
        // left out.
        default: handle_assert_error("fpanel_sensorDependentKeyPressed: AfAction", __FILE__, __LINE__);
    }
}

// The range test protects the channel array, so callers may pass any number and get false for a
// bad one.
Qzl_Boolean fpanel_tableOnOrKesto(channel_t channel) {
    const sensor_t* s = channel >= 0 && channel < NUMBER_OF_CHANNELS ? sensorOf(channels[channel]) : nullptr;
    return s != nullptr && s->series == T_SERIES && s->subtype == STD;
}

void fpanel_unitsKeyPressed(fpUnits_t unitKey, Fp2_AFHandle af, Fp2_AFPtr afun, Fp2_AFPtr suffixTrackingAfPtr,
                            window_t window) {
    // Despite the name this is true for the absolute units, dBm and watts; dB and percent are the
    // relative ones.
    const bool logUnits = unitKey == FP_DBM || unitKey == FP_WATTS;
    // A unit that does not suit the window is ignored. With relative mode on, the dBm key gives
    // true on both sides and returns, while the dB key gives false against true and goes on.
    if (logUnits == ratioLike(window)) return;
    const Fp2_SuffixData* suffix = unitSuffix(unitKey);
    if (suffix == nullptr) {
        handle_assert_error("fpanel_unitsKeyPressed: unitKey", __FILE__, __LINE__);
        return;
    }
    setUnitEnum(af, afun, unitKey, window);
    // An analog window draws its scale ends in the unit, so they must be refreshed after the new
    // unit is stored.
    if (fpanel_windowIsAnalog(window) && display != nullptr)
        display->updateWindowItem(display, window, ANALOG_LIMITS_UPDATE);
    // The suffix belongs to the entry of the active window; a change in the other window must not
    // alter it.
    if (window == fpWindows.active_window && af != nullptr && suffixTrackingAfPtr != nullptr)
        af->setCurrSuffix(af, suffixTrackingAfPtr, suffix);
}

// The offset tables' screen reads the unit when it next draws its values
// (fpanel_getFdoOffsetUnit).
void fpanel_FDOUnitsKeyPressed(FDOUnits_t unitKey, Fp2_AFHandle af, Fp2_AFPtr afun, Fp2_AFPtr suffixTrackingAfPtr,
                               window_t window) {
    // Only dB and percent are allowed for the offsets. The check precedes setUnitEnum, so an
    // unknown key changes neither the unit nor the suffix.
    const Fp2_SuffixData* suffix = unitKey == FDO_DB ? SUFF_db : unitKey == FDO_PERCENT ? SUFF_percent : nullptr;
    if (suffix == nullptr) {
        handle_assert_error("fpanel_FDOUnitsKeyPressed: unitKey", __FILE__, __LINE__);
        return;
    }
    setUnitEnum(af, afun, unitKey, window);
    if (af != nullptr && suffixTrackingAfPtr != nullptr) af->setCurrSuffix(af, suffixTrackingAfPtr, suffix);
}

FDOUnits_t fpanel_getFdoOffsetUnit() { return FDOUnits_t(istReadEnum(IST_FDO_OffsetUnit, 0, FDO_PERCENT)); }

int fpanel_labelColourRecallKey(Qzl_UInt16 reg) {
    // Any answer but 1 greys the key, and before saveRecall exists each register looks unused.
    // fpanel_recallKeyPressed repeats the test because a greyed label does not stop a press.
    return saveRecall != nullptr && saveRecall->isUsed(reg) == 1 ? FP_LABEL_NORMAL : FP_LABEL_GREYED;
}

void fpanel_recallKeyPressed(Qzl_UInt16 reg, Fp2_MenuHandle menu, const Fp2_MenuData* toMenu) {
    if (saveRecall != nullptr && saveRecall->isUsed(reg) == 1) showMenu(menu, toMenu);
}

namespace {

// Indexed by channel number, so the text for A must stay first.
const char* const kDutyCyclePopUp[2] = {"With duty cycle on \nChA accuracy may\nbe impaired using\nTXQ sensor",
                                        "With duty cycle on \nChB accuracy may\nbe impaired using\nTXQ sensor"};

}  // namespace

void dtyCycTSeriesChA() {
    pell_printf("In Duty Cycle update\n");
    dutyCycleWarning(CHANNEL_A, kDutyCyclePopUp[0], "ChA Dty Cyc may impair accuracy with TXQ sensor");
}

void dtyCycTSeriesChB() {
    dutyCycleWarning(CHANNEL_B, kDutyCyclePopUp[1], "ChB Dty Cyc may impair accuracy with TXQ sensor");
}

void dtyCycTSeriesSwitched(channel_t channel) {
    // Anything but channel A is taken as B, which keeps the index inside the two texts. The null
    // error leaves the error queue alone.
    const channel_t c = channel == CHANNEL_A ? CHANNEL_A : CHANNEL_B;
    dutyCycleWarning(c, kDutyCyclePopUp[c], nullptr);
}

void fpanel_tableFull() {
    fpanel_timedPopUp(ATTENTION_TITLE, "Table is full.\nMaximum number of\npoints allowed is 80\n", NOTE_STEPS,
                      NOTE_STEP_MS, true);
}

void fpanel_limitsOff(const char* message) {
    fpanel_timedPopUp(ATTENTION_TITLE, message, NOTE_STEPS, NOTE_STEP_MS, true);
}

void duplicateFreq_fp(Fp2_AFHandle, Fp2_MenuHandle menu, const Fp2_MenuData* toMenu, Qzl_Int16 softkey) {
    // Keys stay held from here until display_giveKeysBack at the end. The old pop-up must be gone
    // before the new one is shown, or the two would share the area.
    display_holdKeys(false);
    restorePopUpArea();
    if (popUpMgr != nullptr) popUpMgr->waitAllPopUpsClear(popUpMgr);
    fpanel_timedPopUp(ERROR_TITLE, "Duplicate frequency", DUPLICATE_STEPS, DUPLICATE_STEP_MS, false);
    showMenu(menu, toMenu);
    if (popUpMgr != nullptr) popUpMgr->waitAllPopUpsClear(popUpMgr);
    // The softkey is pushed only after the menu has changed and the pop-ups have cleared, so that
    // it acts on the new menu.
    if (menu != nullptr && toMenu != nullptr) menu->pushKey(menu, softkey, toMenu);
    display_giveKeysBack(false);
}

// In a table editor a numeric key starts the editing of the highlighted
// field; on a settings screen whose focused field is numeric it does what
// select does: the screen sees it first, the field only if handed on.
void activateNumericField() {
    const Fp2_MenuData* shown = menuHandle != nullptr ? menuHandle->getMenu(menuHandle) : nullptr;
    if (shown == nullptr) return;
    // The shown menu decides: a table editor handles the key itself, and the settings screens come
    // last. There the numeric test precedes windowPassesSelect, so a screen with another kind of
    // field is never offered the select.
    if (shown == MENU_EditCalTableMenu && cfTable != nullptr) cfTable->fieldActivate();
    else if (shown == MENU_EditFDOTableMenu && fdoTable != nullptr) fdoTable->fieldActivate();
    else if (sorrelDisplays != nullptr && screenFocus != nullptr && sorrelDisplays->sorrelNumericField() &&
             screenFocus->windowPassesSelect())
        screenFocus->select();
}
