// The averaging of a channel's CW readings: its count, automatic count and
// state, the filter mode the front panel shows for them, and step detection.
// The handlers keep the state items, the channel's moving-average filters,
// the measurement board's CW filter, the range-blank delay and a USB sensor
// in step.
#include <cstdio>

#include "include/ist_safe_write.h"
#include "qzl/core/scpi_status.h"
#include "src/fpanel/fpanel_refresh.h"
#include "src/meas/filter.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/trigger.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/panel_services.h"
#include "src/scpi/sense_channel.h"
#include "src/scpi/usb_words.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr Qzl_UInt32 FP_ALL_CHANGES = 127;

filterMode_t filterMode(bool averaging, bool automatic) {
    if (!averaging) return FILTER_OFF;
    return automatic ? FILTER_AUTO : FILTER_MAN;
}

void refreshAndInvalidate(int c) {
    fpanel_updateChanges(FP_ALL_CHANGES);
    sense_dataInvalid(c);
}

// With a manual count and no step detection, a range change blanks as many
// readings as the count; otherwise none.
void applyRangeBlank(int c, Qzl_GenericEnum mode, bool stepDetection) {
    ChannelAB* ch = sense_channelAB(c);
    if (ch == nullptr) return;
    ch->rangeBlankDelay = mode == FILTER_MAN && !stepDetection ? istReadI32(IST_sense_average_count, c) : 0;
}

void resizeFilters(ChannelAB* ch, Qzl_Int32 count) {
    for (measFilters_t& pair : ch->measFilters) {
        if (pair.mainFilter == nullptr) continue;
        pair.mainFilter->clear(pair.mainFilter);
        pair.mainFilter->change_length(pair.mainFilter, Qzl_UInt16(count));
    }
}

// The measurement board's CW filter for the averaging now chosen.
void chooseCwFilter(ChannelAB* ch, bool averaging, bool automatic, Qzl_GenericEnum speed) {
    MeasPath* path = ch->path;
    if (path == nullptr || ch->sensor == nullptr) return;
    const uint16_t chop = ch->sensor->chop_freq;
    const CW_filter_mode_t now = path->cwParams().filter_mode;
    if (!averaging) {
        if (speed == S_FAST_SPEED) path->CWSetFilterOff();
        else path->CWSetFastFilter(ch->cw_normal_mode_speed, chop);
    } else if (!automatic) {
        const filter* main = ch->measFilters[0].mainFilter;
        const bool slow = main != nullptr && main->ma_length >= ch->filter_length_bp_for_DSP;
        if (slow && now != CW_FILTER_SLOW) path->CWSetSlowFilter(chop);
        if (!slow && now != CW_FILTER_FAST) path->CWSetFastFilter(ch->cw_normal_mode_speed, chop);
    }
}

// A USB sensor decides the state and the automatic flag with the count: the
// meter takes them back.  The result is that of the last exchange.
Qzl_Happening readBackUsbAveraging(int c) {
    Qzl_Boolean state = 0, automatic = 0;
    Qzl_Happening hap = sense_usbQueryBool(c, "SENS:AVER:STATE?", &state);
    if (hap == hap_OK) IstSafeWriteBool(IST_sense_average_state, state, c);
    hap = sense_usbQueryBool(c, "SENS:AVER:COUN:AUTO?", &automatic);
    if (hap == hap_OK) IstSafeWriteBool(IST_sense_average_count_auto, automatic, c);
    IstSafeWriteEnum(IST_filterMode,
                     filterMode(istReadBool(IST_sense_average_state, c), istReadBool(IST_sense_average_count_auto, c)), c);
    return hap;
}

// A count for a channel that measures itself: the filters take it, averaging
// goes on with the count manual.
Qzl_Happening takeCount(int c, Is_Handle handle, Qzl_Int32 count, Qzl_GenericEnum speed, Qzl_IntAlignStruct* subop) {
    if (ChannelAB* ch = sense_channelAB(c)) resizeFilters(ch, count);
    IstSafeWriteBool(IST_sense_average_count_auto, 0, c);
    IstSafeWriteBool(IST_sense_average_state, 1, c);
    return sense_average_state(subop, handle, 0, speed);
}

}  // namespace

// AVERage:COUNt: the evaluator stored the count (the one it chose for MIN,
// MAX or DEF, which then differs from the parameter).
Qzl_Happening sense_average_count_c(Qzl_Int32 par1data, Qzl_IntAlignStruct* subop, Se_Fop* fop, Is_Handle handle_istate,
                                    Qzl_Int32 istIndexed_sense_average_count, Qzl_Boolean,
                                    Qzl_GenericEnum istIndexed_sense_speed) {
    int c = 0;
    Qzl_Happening hap = sense_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    const bool numeric = par1data == istIndexed_sense_average_count;
    if (sense_isUsb(c)) {
        if (numeric) hap = sense_usbSend(c, "SENS:AVER:COUN %d", int(istIndexed_sense_average_count));
        else hap = sense_usbSend(c, "SENS:AVER:COUN %s", scpi_usb_eval_se_datatype(scpi_queryKind(fop)));
        const Qzl_Happening last = readBackUsbAveraging(c);
        return last != hap_OK ? last : hap;
    }
    if (numeric) hap = takeCount(c, handle_istate, istIndexed_sense_average_count, istIndexed_sense_speed, subop);
    refreshAndInvalidate(c);
    return hap;
}

// The front panel's count entry: a count the USB sensor finds out of range
// is taken as it is; nothing is read back.
Qzl_Happening sense_average_count_c_fp(Qzl_Int32, Qzl_IntAlignStruct* subop, Is_Handle handle_istate,
                                       Qzl_Int32 istIndexed_sense_average_count, Qzl_Boolean,
                                       Qzl_GenericEnum istIndexed_sense_speed) {
    int c = 0;
    Qzl_Happening hap = sense_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    if (sense_isUsb(c)) {
        hap = sense_usbSend(c, "SENS:AVER:COUN %d", int(istIndexed_sense_average_count));
        if (hap == hap_argOutOfRange) hap = hap_OK;
    } else {
        hap = takeCount(c, handle_istate, istIndexed_sense_average_count, istIndexed_sense_speed, subop);
    }
    refreshAndInvalidate(c);
    return hap;
}

Qzl_Happening sense_average_count_q(Qzl_Int32* resp1data, Qzl_IntAlignStruct* subop, Se_Fop* fop,
                                    Qzl_Int32 istIndexed_sense_average_count, Qzl_Int32 istIndexed_sense_average_count_min,
                                    Qzl_Int32 istIndexed_sense_average_count_max) {
    int c = 0;
    const Qzl_Happening check = sense_checkChannel(subop, &c);
    if (check != hap_OK) return check;
    if (sense_isUsb(c)) {
        char text[32];
        std::snprintf(text, sizeof text, "SENS:AVER:COUN?%s", scpi_usb_eval_se_datatype_query(scpi_queryKind(fop)));
        return sense_usbQueryI32(c, text, resp1data);
    }
    *resp1data = scpi_valueOrLimit(fop, istIndexed_sense_average_count, istIndexed_sense_average_count_min,
                                   istIndexed_sense_average_count_max);
    return hap_OK;
}

// AVERage:COUNt:AUTO: 0 OFF, 1 ON (stored by the evaluator), 2 ONCE.
Qzl_Happening sense_average_count_auto(Qzl_IntAlignStruct* subop, Qzl_Boolean par1data, Is_Handle, Qzl_GenericEnum) {
    int c = 0;
    Qzl_Happening hap = sense_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    if (sense_isUsb(c)) {
        hap = sense_usbSend(c, "SENS:AVER:COUN:AUTO %d", int(par1data));
        if (hap != hap_OK) return hap;
    }
    if (par1data == 2) IstSafeWriteBool(IST_sense_average_count_auto, 1, c);
    refreshAndInvalidate(c);
    const filterMode_t mode = par1data != 0                               ? FILTER_AUTO
                              : istReadBool(IST_sense_average_state, c) ? FILTER_MAN
                                                                        : FILTER_OFF;
    IstSafeWriteEnum(IST_filterMode, mode, c);
    if (!sense_isUsb(c)) applyRangeBlank(c, mode, istReadBool(IST_sense_average_sdet, c));
    return hap_OK;
}

// AVERage:STATe, also the last step of a count and of the front panel's
// filter mode (auto flag as given there).
Qzl_Happening sense_average_state(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_Boolean istIndexed_sense_average_count_auto,
                                  Qzl_GenericEnum istIndexed_sense_speed) {
    int c = 0;
    const Qzl_Happening check = sense_checkChannel(subop, &c);
    if (check != hap_OK) return check;
    const bool on = istReadBool(IST_sense_average_state, c);
    const bool stepDetection = istReadBool(IST_sense_average_sdet, c);
    if (on && istIndexed_sense_speed == S_FAST_SPEED) {
        IstSafeWriteBool(IST_sense_average_state, 0, c);
        return HAP_SETTINGS_CONFLICT;
    }
    const filterMode_t mode = filterMode(on, istIndexed_sense_average_count_auto);
    IstSafeWriteEnum(IST_filterMode, mode, c);
    if (sense_isUsb(c)) return sense_usbSend(c, "SENS:AVER:STATE %d", on ? 1 : 0);
    ChannelAB* ch = sense_channelAB(c);
    if (ch != nullptr && ch->mode == CW_MODE) {
        ch->cachedFilterState = on;
        chooseCwFilter(ch, on, istIndexed_sense_average_count_auto, istIndexed_sense_speed);
    }
    applyRangeBlank(c, mode, stepDetection);
    return hap_OK;
}

Qzl_Happening sense_average_state_q(Qzl_Boolean* resp1data, Qzl_Boolean istIndexed_sense_average_state,
                                    Qzl_IntAlignStruct* subop) {
    int c = 0;
    const Qzl_Happening check = sense_checkChannel(subop, &c);
    if (check != hap_OK) return check;
    *resp1data = istIndexed_sense_average_state;
    return sense_isUsb(c) ? sense_usbQueryBool(c, "SENS:AVER:STATE?", resp1data) : hap_OK;
}

Qzl_Happening sense_average_sdet(Qzl_IntAlignStruct* subop, Qzl_Boolean par1data) {
    int c = 0;
    const Qzl_Happening check = sense_checkChannel(subop, &c);
    if (check != hap_OK) return check;
    if (sense_isUsb(c)) return sense_usbSend(c, "SENS:AVER:SDET %d", par1data ? 1 : 0);
    applyRangeBlank(c, istReadEnum(IST_filterMode, c), istReadBool(IST_sense_average_sdet, c));
    return hap_OK;
}
