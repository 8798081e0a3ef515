// The scalar corrections of a channel: the cal factor and its complement
// LOSS1, the channel offset (GAIN2) and its reciprocal LOSS2, the duty cycle
// of a pulsed signal, and the frequency-dependent offset the offset table
// sets.  Writing one of a linked pair writes the other; an offset change
// re-offsets the V2P table of the sensors whose table includes it; a USB
// sensor is told each change in its own units.
#include <cmath>
#include <cstdio>

#include "include/ist_safe_write.h"
#include "qzl/core/scpi_status.h"
#include "src/display/channel_entries.h"
#include "src/meas/meas_state.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/panel_services.h"
#include "src/scpi/scpi_utils.h"
#include "src/scpi/sense_channel.h"
#include "src/scpi/usb_words.h"
#include "src/qzl/qzl_manager.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr Qzl_Float64 TRIG_LEVEL_MAX = 0.1;  // W, the trigger level's limit without an offset

bool isKeyword(Se_DataType type) { return type == SE_DATA_MIN || type == SE_DATA_MAX || type == SE_DATA_DEFAULT; }

// The setter goes on for a keyword, or for the value the evaluator stored.
bool valueCondition(Qzl_Float64 given, Qzl_Float64 stored, Se_DataType type) {
    // The comparison is exact: it holds when the evaluator stored the number unaltered. If it
    // stored something else, the setter has nothing to act on.
    return isKeyword(type) || given == stored;
}

// The value a USB sensor is sent: the keyword, or the number in its unit.
void usbValue(char* text, size_t size, Se_DataType type, Qzl_Float64 value) {
    // A keyword wins over the number, so value is ignored for it. The caller converts units
    // beforehand; six decimals are sent.
    if (isKeyword(type)) std::snprintf(text, size, "%s", scpi_usb_eval_se_datatype(type));
    else std::snprintf(text, size, "%.6f", value);
}

// For power ratios: 2 gives about 3.01 and 0.5 about -3.01. The ratio must be above zero to give a
// finite result.
Qzl_Float64 dB(Qzl_Float64 ratio) { return 10.0 * std::log10(ratio); }

void queueWarning(Qzl_Happening hap, const char* text) {
    // The text goes through "%s" so that a percent sign in it is not taken as a format.
    if (hrScpiHandle != nullptr) hrScpiHandle->writeString(hrScpiHandle, hap, "%s", text);
}

bool dutyCycleImpairs(int c) {
    return sense_isChannelAB(c) && (sense_isTSeries(c, KESTO) || sense_isTSeries(c, WEXEL) || sense_isTSeries(c, DORRIT));
}

}  // namespace

// ---- duty cycle ----------------------------------------------------------------------------------

Qzl_Happening sense_corr_dcycle_mag_c(Qzl_Float64 par1data, Is_Handle handle_istate,
                                      Qzl_Float64 istIndexed_sense_corr_dcycle_mag,
                                      Qzl_GenericEnum istIndexed_sense_speed,
                                      Qzl_GenericEnum istIndexed_sense_sensorMode, Qzl_IntAlignStruct* subop,
                                      Se_DataType par1type) {
    // Entering a duty cycle also turns the correction on. A USB sensor is sent the value; for the
    // others the state handler does the checks that go with turning on.
    int c = 0;
    Qzl_Happening hap = sense_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    // Read before anything is written, since the steps below depend on whether the correction was
    // on when the command came.
    const bool on = istReadBool(IST_sense_corr_dcycle_state, c);
    if (sense_isTSeries(c, DORRIT)) return HAP_HARDWARE_MISSING;
    // A number the evaluator did not store is no error here: the handler ends quietly and changes
    // nothing.
    if (!valueCondition(par1data, istIndexed_sense_corr_dcycle_mag, par1type)) return hap_OK;
    if (sense_isUsb(c)) {
        char value[32];
        // The item is a ratio and the sensor takes percent: 0.25 is sent as "25.000000".
        usbValue(value, sizeof value, par1type, istIndexed_sense_corr_dcycle_mag * 100.0);
        hap = sense_usbSend(c, "SENS:CORR:DCYC %s", value);
        // The state item follows only after the sensor took the value, so a failed exchange does
        // not show a correction that was never set.
        if (hap == hap_OK && !on) IstSafeWriteBool(IST_sense_corr_dcycle_state, 1, c);
        return hap;
    }
    // Checked before the state item is touched, so a refusal in peak mode leaves the correction as
    // it was.
    if (istIndexed_sense_sensorMode == SENS_PEAK) return HAP_SETTINGS_CONFLICT;
    if (!on) {
        // Stored first because the state handler reads the wanted state from the item, not from an
        // argument. At S_FAST_SPEED that handler clears the item again and its conflict becomes
        // the result.
        IstSafeWriteBool(IST_sense_corr_dcycle_state, 1, c);
        hap = sense_corr_dcycle_state_c(handle_istate, istIndexed_sense_speed, istIndexed_sense_sensorMode, subop);
    }
    // When the correction was already on, the state handler did not run, and this is what keeps a
    // reading with the old duty cycle from being used.
    if (hap == hap_OK) sense_dataInvalid(c);
    return hap;
}

Qzl_Happening sense_corr_dcycle_state_c(Is_Handle, Qzl_GenericEnum istIndexed_sense_speed,
                                        Qzl_GenericEnum istIndexed_sense_sensorMode, Qzl_IntAlignStruct* subop) {
    vantor1_printf(logLevelDebug, "inside sense_corr_dcycle_state_c\n");
    int c = 0;
    const Qzl_Happening check = sense_checkChannel(subop, &c);
    if (check != hap_OK) return check;
    // The item holds the wanted state, from the evaluator or from a handler that wrote it just
    // before calling.
    const bool on = istReadBool(IST_sense_corr_dcycle_state, c);
    if (sense_isUsb(c)) {
        const Qzl_Happening hap = sense_usbSend(c, "SENS:CORR:DCYC:STAT %d", on ? 1 : 0);
        // A failed exchange leaves the item off, even if off was not what was asked.
        if (hap != hap_OK) IstSafeWriteBool(IST_sense_corr_dcycle_state, 0, c);
        return hap;
    }
    // Only turning on can conflict; off is accepted in every mode and speed. toNormal relies on
    // this when it clears the item and calls with SENS_PEAK.
    if (on && (istIndexed_sense_sensorMode == SENS_PEAK || istIndexed_sense_speed == S_FAST_SPEED)) {
        IstSafeWriteBool(IST_sense_corr_dcycle_state, 0, c);
        return HAP_SETTINGS_CONFLICT;
    }
    infoWindowUpdate(IST_sense_corr_dcycle_state);
    // A warning only: the correction stays on and the result is hap_OK. Two texts are enough
    // because dutyCycleImpairs is false for C and D.
    if (on && dutyCycleImpairs(c))
        queueWarning(hap_systemError, c == CHANNEL_A ? "ChA Dty Cyc may impair accuracy with TXQ sensor"
                                                     : "ChB Dty Cyc may impair accuracy with TXQ sensor");
    sense_dataInvalid(c);
    return hap_OK;
}

Qzl_Happening sense_corr_dcycle_mag_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 istIndexed_sense_corr_dcycle_mag,
                                      Qzl_Float64 istIndexed_sense_corr_dcycle_mag_min,
                                      Qzl_Float64 istIndexed_sense_corr_dcycle_mag_max, Qzl_IntAlignStruct* subop) {
    int c = 0;
    const Qzl_Happening check = sense_checkChannel(subop, &c);
    if (check != hap_OK) return check;
    const Se_DataType kind = scpi_queryKind(fop);
    // A USB sensor is asked for its own minimum and maximum. The present value comes from the
    // state item even for a USB sensor, without an exchange.
    if (sense_isUsb(c) && (kind == SE_DATA_MIN || kind == SE_DATA_MAX)) {
        char text[40];
        std::snprintf(text, sizeof text, "SENS:CORR:DCYC?%s", scpi_usb_eval_se_datatype_query(kind));
        Qzl_Float64 percent = 0;
        const Qzl_Happening hap = sense_usbQueryF64(c, text, &percent);
        // The sensor answers in percent, so 25 is returned as 0.25; on a failed exchange the
        // result is not written.
        if (hap == hap_OK) *resp1data = percent / 100.0;
        return hap;
    }
    *resp1data = scpi_valueOrLimit(fop, istIndexed_sense_corr_dcycle_mag, istIndexed_sense_corr_dcycle_mag_min,
                                   istIndexed_sense_corr_dcycle_mag_max);
    return hap_OK;
}

Qzl_Happening sense_corr_dcycle_state_q(Qzl_Boolean* resp1data, Qzl_Boolean istIndexed_sense_corr_dcycle_state,
                                        Qzl_IntAlignStruct* subop) {
    int c = 0;
    const Qzl_Happening check = sense_checkChannel(subop, &c);
    if (check != hap_OK) return check;
    *resp1data = istIndexed_sense_corr_dcycle_state;
    // The stored state is put in first, and a USB sensor's answer is then read into the same
    // place.
    return sense_isUsb(c) ? sense_usbQueryBool(c, "SENS:CORR:DCYC:STAT?", resp1data) : hap_OK;
}

// ---- cal factor and LOSS1 (A and B) -------------------------------------------------------------

Qzl_Happening sense_corr_gain1_mag_c(Is_Handle, Qzl_IntAlignStruct* subop) {
    int c = 0;
    const Qzl_Happening check = sense_checkChannel(subop, &c);
    if (check != hap_OK) return check;
    // sense_checkChannel also lets C and D through when they hold a USB sensor, but the cal factor
    // is a setting of A and B alone.
    if (!sense_isChannelAB(c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    scpi_refreshWindowLabels();
    // The two always describe one correction: a cal factor of 0.95 gives a LOSS1 of 0.05.
    IstSafeWriteFloat64(IST_sense_corr_loss1_mag, 1.0 - istReadF64(IST_sense_corr_gain1_mag, c, 1.0), c);
    // Such a sensor has its cal factors in its EEPROM, so an entered one is refused and the item
    // goes to the neutral 1.0.
    if (sense_isTSeriesStd(c)) {
        IstSafeWriteFloat64(IST_sense_corr_gain1_mag, 1.0, c);
        return HAP_HARDWARE_MISSING;
    }
    sense_dataInvalid(c);
    return hap_OK;
}

// The mirror of the cal factor's setter: a LOSS1 of 0.1 stores a cal factor of 0.9. It writes the
// partner item directly instead of calling the other setter, which would write LOSS1 back.
Qzl_Happening sense_corr_loss1_mag_c(Is_Handle, Qzl_Float64 istIndexed_sense_corr_loss1_mag, Qzl_IntAlignStruct* subop) {
    int c = 0;
    const Qzl_Happening check = sense_checkChannel(subop, &c);
    if (check != hap_OK) return check;
    if (!sense_isChannelAB(c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    IstSafeWriteFloat64(IST_sense_corr_gain1_mag, 1.0 - istIndexed_sense_corr_loss1_mag, c);
    if (sense_isTSeriesStd(c)) {
        // Zero loss is the neutral value that belongs to a cal factor of 1.0.
        IstSafeWriteFloat64(IST_sense_corr_loss1_mag, 0.0, c);
        return HAP_HARDWARE_MISSING;
    }
    return hap_OK;
}

Qzl_Happening sense_corr_gain1_mag_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 istIndexed_sense_corr_gain1_mag_min,
                                     Qzl_Float64 istIndexed_sense_corr_gain1_mag_max,
                                     Qzl_Float64 istIndexed_sense_corr_gain1_mag, Qzl_IntAlignStruct* subop) {
    int c = 0;
    const Qzl_Happening check = sense_checkChannel(subop, &c);
    if (check != hap_OK) return check;
    // A sensor with cal factors of its own has no entered one to report, so even the limits are
    // refused.
    if (sense_isTSeriesStd(c)) return HAP_HARDWARE_MISSING;
    *resp1data = scpi_valueOrLimit(fop, istIndexed_sense_corr_gain1_mag, istIndexed_sense_corr_gain1_mag_min,
                                   istIndexed_sense_corr_gain1_mag_max);
    return hap_OK;
}

Qzl_Happening sense_corr_loss1_mag_q(Qzl_Float64* resp1data, Se_DataType par1type,
                                     Qzl_Float64 istIndexed_sense_corr_loss1_mag_min,
                                     Qzl_Float64 istIndexed_sense_corr_loss1_mag_max,
                                     Qzl_Float64 istIndexed_sense_corr_loss1_mag, Qzl_IntAlignStruct* subop) {
    // The kind of query comes as a data type here, not as an operand record, but the choice
    // between value and limits is the same as for the cal factor.
    int c = 0;
    const Qzl_Happening check = sense_checkChannel(subop, &c);
    if (check != hap_OK) return check;
    if (sense_isTSeriesStd(c)) return HAP_HARDWARE_MISSING;
    *resp1data = scpi_valueOrLimit(par1type, istIndexed_sense_corr_loss1_mag, istIndexed_sense_corr_loss1_mag_min,
                                   istIndexed_sense_corr_loss1_mag_max);
    return hap_OK;
}

// ---- frequency-dependent offset --------------------------------------------------------------------

Qzl_Happening sense_corr_gain4_mag_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 istIndexed_sense_corr_gain4_mag_min,
                                     Qzl_Float64 istIndexed_sense_corr_gain4_mag_max,
                                     Qzl_Float64 istIndexed_sense_corr_gain4_mag, Qzl_IntAlignStruct* subop) {
    int c = 0;
    const Qzl_Happening check = sense_checkChannel(subop, &c);
    if (check != hap_OK) return check;
    // Unlike the duty cycle query, this one asks a USB sensor for the present value too: the word
    // after the question mark is then empty.
    if (sense_isUsb(c)) {
        char text[40];
        std::snprintf(text, sizeof text, "SENS:CORR:FDOF?%s", scpi_usb_eval_se_datatype_query(scpi_queryKind(fop)));
        Qzl_Float64 percent = 0;
        const Qzl_Happening hap = sense_usbQueryF64(c, text, &percent);
        // From percent to ratio: an answer of 98 becomes 0.98.
        if (hap == hap_OK) *resp1data = percent / 100.0;
        return hap;
    }
    *resp1data = scpi_valueOrLimit(fop, istIndexed_sense_corr_gain4_mag, istIndexed_sense_corr_gain4_mag_min,
                                   istIndexed_sense_corr_gain4_mag_max);
    return hap_OK;
}

// ---- channel offset (GAIN2) and LOSS2 -----------------------------------------------------------------

Qzl_Happening sense_corr_gain2_mag_c(Qzl_Float64 par1data, Is_Handle handle_istate,
                                     Qzl_Float64 istIndexed_sense_corr_gain2_mag, Qzl_GenericEnum istIndexed_sense_speed,
                                     Qzl_IntAlignStruct* subop, Se_DataType par1type) {
    // Entering an offset turns it on as well. The items hold a power ratio, while the USB sensor
    // and the panel's offset entry get decibels.
    int c = 0;
    Qzl_Happening hap = sense_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    if (sense_isUsb(c)) {
        char value[32];
        // A stored ratio of 2 is sent as "3.010300"; a keyword is sent as its word, whatever the
        // ratio.
        usbValue(value, sizeof value, par1type, dB(istIndexed_sense_corr_gain2_mag));
        hap = sense_usbSend(c, "SENS:CORR:GAIN2:INPUT:MAGN %s", value);
        // The state item and the panel follow only after the sensor has accepted the offset; on
        // failure both keep showing the former one.
        if (hap == hap_OK) {
            IstSafeWriteBool(IST_sense_corr_gain2_state, 1, c);
            display_synchDispChannelOffset(channel_t(c), dB(istIndexed_sense_corr_gain2_mag));
            infoWindowUpdate(IST_sense_corr_gain2_state);
        }
        return hap;
    }
    if (valueCondition(par1data, istIndexed_sense_corr_gain2_mag, par1type)) {
        // LOSS2 is the same offset seen from the other side: a gain of 2 is a loss of 0.5. The
        // division needs a stored gain other than zero.
        IstSafeWriteFloat64(IST_sense_corr_loss2_mag, 1.0 / istIndexed_sense_corr_gain2_mag, c);
        // Has to come before the call: the state handler reads this item to learn that the offset
        // is to be on.
        IstSafeWriteBool(IST_sense_corr_gain2_state, 1, c);
        hap = sense_corr_gain2_state_c(handle_istate, istIndexed_sense_speed, istIndexed_sense_corr_gain2_mag, subop);
    }
    // Done even when the value was passed over above, so the panel's entry always returns to the
    // offset that is really stored.
    sense_dataInvalid(c);
    display_synchDispChannelOffset(channel_t(c), dB(istIndexed_sense_corr_gain2_mag));
    return hap;
}

Qzl_Happening sense_corr_gain2_state_c(Is_Handle, Qzl_GenericEnum istIndexed_sense_speed,
                                       Qzl_Float64 istIndexed_sense_corr_gain2_mag, Qzl_IntAlignStruct* subop) {
    int c = 0;
    Qzl_Happening hap = sense_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    // Taken from the item, so a caller has to store the wanted state before calling, as the setter
    // above does.
    const bool on = istReadBool(IST_sense_corr_gain2_state, c);
    if (sense_isUsb(c)) {
        hap = sense_usbSend(c, "SENS:CORR:GAIN2:STAT %d", on ? 1 : 0);
        // After a failed exchange the offset is shown as off, whichever state was asked for.
        if (hap != hap_OK) IstSafeWriteBool(IST_sense_corr_gain2_state, 0, c);
        infoWindowUpdate(IST_sense_corr_gain2_state);
        sense_dataInvalid(c);
        return hap;
    }
    // Fast speed allows no offset. The item is cleared and the trigger level's limit returns to
    // the value without an offset; the V2P table is not rebuilt.
    if (on && istIndexed_sense_speed == S_FAST_SPEED) {
        IstSafeWriteBool(IST_sense_corr_gain2_state, 0, c);
        IstSafeWriteFloat64(IST_trig_level_max, TRIG_LEVEL_MAX, 0);
        hap = HAP_SETTINGS_CONFLICT;
    } else {
        // LOSS2's state is copied directly, not through its handler, which would write this state
        // back and re-offset the table a second time.
        IstSafeWriteBool(IST_sense_corr_loss2_state, on, c);
        // The limit moves with the offset, because levels are given with the offset included: a
        // gain of 10 raises 0.1 W to 1 W, a gain of 0.5 lowers it to 0.05 W.
        IstSafeWriteFloat64(IST_trig_level_max, on ? TRIG_LEVEL_MAX * istIndexed_sense_corr_gain2_mag : TRIG_LEVEL_MAX, 0);
        // Must follow the state write, since the table is rebuilt with the offsets present at that
        // moment. It returns at once for sensors without such a table.
        sense_reoffsetV2P(c, OFFSET_CHANGE_EVENT);
        infoWindowUpdate(IST_sense_corr_gain2_state);
    }
    sense_dataInvalid(c);
    return hap;
}

Qzl_Happening sense_corr_loss2_mag_c(Qzl_Float64 par1data, Is_Handle handle_istate,
                                     Qzl_Float64 istIndexed_sense_corr_loss2_mag, Qzl_GenericEnum istIndexed_sense_speed,
                                     Qzl_IntAlignStruct* subop, Se_DataType par1type) {
    int c = 0;
    const Qzl_Happening check = sense_checkChannel(subop, &c);
    if (check != hap_OK) return check;
    if (!sense_isChannelAB(c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    // Stops before the reciprocal is taken, so a value that was not stored leaves the gain and
    // both states alone.
    if (!valueCondition(par1data, istIndexed_sense_corr_loss2_mag, par1type)) return hap_OK;
    // The inverse of what the gain setter does: a loss of 0.5 stores a gain of 2.
    IstSafeWriteFloat64(IST_sense_corr_gain2_mag, 1.0 / istIndexed_sense_corr_loss2_mag, c);
    // Stored ahead of the call, which reads it as the wanted state and clears it again if fast
    // speed forbids an offset.
    IstSafeWriteBool(IST_sense_corr_loss2_state, 1, c);
    return sense_corr_loss2_state_c(handle_istate, istIndexed_sense_speed, subop);
}

Qzl_Happening sense_corr_loss2_state_c(Is_Handle, Qzl_GenericEnum istIndexed_sense_speed, Qzl_IntAlignStruct* subop) {
    int c = 0;
    const Qzl_Happening check = sense_checkChannel(subop, &c);
    if (check != hap_OK) return check;
    if (!sense_isChannelAB(c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    const bool on = istReadBool(IST_sense_corr_loss2_state, c);
    // As with the gain, only turning on can conflict with fast speed; turning off goes through.
    if (on && istIndexed_sense_speed == S_FAST_SPEED) {
        IstSafeWriteBool(IST_sense_corr_loss2_state, 0, c);
        return HAP_SETTINGS_CONFLICT;
    }
    // Keeps the pair of states equal, and has to precede the table's rebuild, which works with the
    // present offsets.
    IstSafeWriteBool(IST_sense_corr_gain2_state, on, c);
    sense_reoffsetV2P(c, OFFSET_CHANGE_EVENT);
    infoWindowUpdate(IST_sense_corr_gain2_state);
    return hap_OK;
}

Qzl_Happening sense_corr_gain2_mag_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 istIndexed_sense_corr_gain2_mag,
                                     Qzl_Float64 istIndexed_sense_corr_gain2_mag_min,
                                     Qzl_Float64 istIndexed_sense_corr_gain2_mag_max, Qzl_IntAlignStruct* subop) {
    int c = 0;
    const Qzl_Happening check = sense_checkChannel(subop, &c);
    if (check != hap_OK) return check;
    // Without a parameter the present offset is answered from the state item, with no exchange
    // even for a USB sensor.
    const bool withParameter = fop != nullptr && fop->nparms > 0;
    if (sense_isUsb(c) && withParameter) {
        char text[48];
        std::snprintf(text, sizeof text, "SENS:CORR:GAIN2:INPUT:MAGN?%s",
                      scpi_usb_eval_se_datatype_query(scpi_queryKind(fop)));
        Qzl_Float64 reply = 0;
        const Qzl_Happening hap = sense_usbQueryF64(c, text, &reply);
        // Undoes the decibels of the setter: an answer of 20 becomes a ratio of 100, and 0 becomes
        // 1, no offset.
        if (hap == hap_OK) *resp1data = std::pow(10.0, reply / 10.0);
        return hap;
    }
    *resp1data = scpi_valueOrLimit(fop, istIndexed_sense_corr_gain2_mag, istIndexed_sense_corr_gain2_mag_min,
                                   istIndexed_sense_corr_gain2_mag_max);
    return hap_OK;
}

Qzl_Happening sense_corr_loss2_mag_q(Qzl_Float64* resp1data, Se_DataType par1type,
                                     Qzl_Float64 istIndexed_sense_corr_loss2_mag,
                                     Qzl_Float64 istIndexed_sense_corr_loss2_mag_min,
                                     Qzl_Float64 istIndexed_sense_corr_loss2_mag_max, Qzl_IntAlignStruct* subop) {
    int c = 0;
    const Qzl_Happening check = sense_checkChannel(subop, &c);
    if (check != hap_OK) return check;
    // LOSS2 exists for A and B only, so a USB sensor on C or D is turned away although the channel
    // check passed it.
    if (!sense_isChannelAB(c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = scpi_valueOrLimit(par1type, istIndexed_sense_corr_loss2_mag, istIndexed_sense_corr_loss2_mag_min,
                                   istIndexed_sense_corr_loss2_mag_max);
    return hap_OK;
}

Qzl_Happening sense_corr_gain2_state_q(Qzl_Boolean* resp1data, Qzl_Boolean istIndexed_sense_corr_gain2_state,
                                       Qzl_IntAlignStruct* subop) {
    int c = 0;
    const Qzl_Happening check = sense_checkChannel(subop, &c);
    if (check != hap_OK) return check;
    *resp1data = istIndexed_sense_corr_gain2_state;
    // For a USB sensor the stored state is overwritten by the sensor's own answer, and a failed
    // exchange becomes the result of the query.
    return sense_isUsb(c) ? sense_usbQueryBool(c, "SENS:CORR:GAIN2:STAT?", resp1data) : hap_OK;
}

Qzl_Happening sense_corr_loss2_state_q(Qzl_Boolean* resp1data, Qzl_Boolean istIndexed_sense_corr_loss2_state,
                                       Qzl_IntAlignStruct* subop) {
    int c = 0;
    const Qzl_Happening check = sense_checkChannel(subop, &c);
    if (check != hap_OK) return check;
    // The sensor is never asked for this state: C and D are refused, and A and B answer from the
    // item.
    if (!sense_isChannelAB(c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = istIndexed_sense_corr_loss2_state;
    return hap_OK;
}

// ---- CORRection:STATe: stored and answered; nothing else reads it ----------------------------------

Qzl_Happening sense_corr_state_c(Qzl_IntAlignStruct* subop) {
    int c = 0;
    // Only the channel is checked, so the command is refused for a bad suffix or a missing USB
    // sensor and otherwise has no effect here.
    return sense_checkChannel(subop, &c);
}

Qzl_Happening sense_corr_state_q(Qzl_Boolean* resp1data, Qzl_Boolean istIndexed_sense_corr_state,
                                 Qzl_IntAlignStruct* subop) {
    int c = 0;
    const Qzl_Happening check = sense_checkChannel(subop, &c);
    // The result is written only for a valid channel; otherwise the caller's variable stays as it
    // was.
    if (check == hap_OK) *resp1data = istIndexed_sense_corr_state;
    return check;
}
