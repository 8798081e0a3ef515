// [SENSe[n]]:XLIMit: the channel's own limit check on its measured power,
// which excludes the window limits; [SENSe[n]]:BUFFer:COUNt: the readings
// one external trigger collects; [SENSe[n]]:CORRection:FDOFfset:UNIT: the
// unit the offset tables are shown in.  Channels A and B.
#include "include/channel.h"
#include "include/ist_safe_write.h"
#include "qzl/core/scpi_status.h"
#include "src/display/display.h"
#include "src/fpanel/fpan_screens.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/qzl/qzl_manager.h"
#include "src/saveRecall/fdo_table.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/panel_services.h"
#include "src/scpi/scpi_settings.h"
#include "src/scpi/status_report.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

// The ratio for 0.001 dB is 10^(0.001/10), about 1.00023028502. It is applied by multiplying or
// dividing, so the two limits have to be linear power values; a limit held in dB would need an
// addition instead.
constexpr Qzl_Float64 SENSOR_LIMIT_SEPARATION = 1.00023028502;  // 0.001 dB

// A or B; logged and refused otherwise.
bool checkAB(const Qzl_IntAlignStruct* subop, int* c) {
    *c = scpi_suffixIndex(subop);
    // The index is stored through c even when it is refused, so callers must leave on false before
    // using it to index an item or a channel.
    if (*c == CHANNEL_A || *c == CHANNEL_B) return true;
    vantor1_printf(logLevelDebug, "INVALID channel number!!!! Channel num: %i\n", *c);
    return false;
}

// The tests run from the outside in, because each pointer has to be known before the next is
// followed. A sensor record may exist and still say NO_SENSOR, which counts as no sensor here.
bool hasSensor(const Channel* ch) {
    return ch != nullptr && ch->sensor != nullptr && ch->sensor->type.series != NO_SENSOR;
}

// Puts the explanatory text in the error report itself. Callers then return HAP_DUMMY_HAPPENING,
// since the settings conflict has already been written along with its text.
void conflict(const char* text) {
    if (hrScpiHandle != nullptr) hrScpiHandle->writeString(hrScpiHandle, HAP_SETTINGS_CONFLICT, "%s", text);
}

// The window limits of windows 1 and 2 go off: the channel test excludes them.
void windowLimitsOff() {
    fpanel_limitsOff("Window Limits OFF");
    for (int w : {UPPER_WINDOW, LOWER_WINDOW}) {
        IstSafeWriteBool(IST_calc_lim_state, 0, w);
        DisplayClearCondition(UNDER_LIMIT, w);
        DisplayClearCondition(OVER_LIMIT, w);
    }
    // The status report is cleared over the whole range up to LOWER_BOTTOM_WINDOW, while the limit
    // items above are switched off for UPPER_WINDOW and LOWER_WINDOW alone.
    for (int w = UPPER_WINDOW; w <= LOWER_BOTTOM_WINDOW; ++w) {
        status_report_window(STATUS_LOWER_LIMIT_FAIL_CLR, window_t(w));
        status_report_window(STATUS_UPPER_LIMIT_FAIL_CLR, window_t(w));
    }
}

// Why the channel cannot collect a buffer: hap_OK when it can.
Qzl_Happening bufferRefusal(int c, const ChannelAB* ch) {
    // This test comes first because the checks after it read the channel record, which may be
    // null. Missing hardware returns its own code, without a text.
    if (!hasSensor(ch) || (ch->sensor->type.series == T_SERIES && ch->sensor->type.type == DORRIT))
        return HAP_HARDWARE_MISSING;
    if (ch->mode != CW_MODE) {
        conflict("Invalid sensor mode.");
        return HAP_DUMMY_HAPPENING;
    }
    // Both halves are needed: a channel in free run is refused even when its source is set to
    // EXTernal, and a triggered channel is refused with any other source.
    if (trigger_getAcquisitionMode(channel_t(c)) == ACQ_FREE_RUN ||
        trigger_getTriggerSource(channel_t(c)) != EXTernal) {
        conflict("Invalid acquisition mode.");
        return HAP_DUMMY_HAPPENING;
    }
    if (ch->freqData.freqStep != 0) {
        conflict("Frequency sweep enabled.Buffer count overridden.");
        return HAP_DUMMY_HAPPENING;
    }
    return hap_OK;
}

}  // namespace

// XLIMit:STATe (the evaluator stored the state).
Qzl_Happening sense_lim_state_c(Is_Handle, Qzl_GenericEnum istIndexed_sense_speed, Qzl_IntAlignStruct* subop, Qzl_UInt8) {
    int c = 0;
    if (!checkAB(subop, &c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    // The new state is read back from the item, since the parameters bring only the channel's
    // measurement rate.
    const bool on = istReadBool(IST_sense_lim_state, c) != 0;
    if (on && istIndexed_sense_speed == S_FAST_SPEED) {
        // The item already says on at this point, so the refusal has to write 0 back. Otherwise
        // the limit check would stay switched on after the command had failed.
        IstSafeWriteBool(IST_sense_lim_state, 0, c);
        return HAP_SETTINGS_CONFLICT;
    }
    if (on) {
        // The window limits are touched only if window 1 or 2 has them on, so switching the
        // channel check on does not otherwise bring up the "Window Limits OFF" message.
        if (istReadBool(IST_calc_lim_state, UPPER_WINDOW) || istReadBool(IST_calc_lim_state, LOWER_WINDOW))
            windowLimitsOff();
    } else {
        // Once the check is off, both the display conditions and the status bits are cleared, so
        // that an earlier limit failure does not stay on show.
        DisplayClearCondition(UNDER_LIMIT, c);
        DisplayClearCondition(OVER_LIMIT, c);
        status_report_channel(STATUS_UNDER_LIMIT_CLR, channel_t(c));
        status_report_channel(STATUS_OVER_LIMIT_CLR, channel_t(c));
    }
    return hap_OK;
}

// XLIMit:UPPer and :LOWer: the other limit moves to keep 0.001 dB apart.
Qzl_Happening sense_lim_upp_data_c(Is_Handle, Qzl_Float64 istIndexed_sense_lim_upp_data, Qzl_IntAlignStruct* subop,
                                   Qzl_UInt8) {
    int c = 0;
    if (!checkAB(subop, &c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    // Equal limits count as crossed. With the lower limit at 2 mW, an upper limit of 1 mW moves
    // the lower one to 1 / 1.00023, about 0.99977 mW. The limit just entered is kept as it is.
    if (istIndexed_sense_lim_upp_data <= istReadF64(IST_sense_lim_low_data, c))
        IstSafeWriteFloat64(IST_sense_lim_low_data, istIndexed_sense_lim_upp_data / SENSOR_LIMIT_SEPARATION, c);
    return hap_OK;
}

Qzl_Happening sense_lim_low_data_c(Is_Handle, Qzl_Float64 istIndexed_sense_lim_low_data, Qzl_IntAlignStruct* subop,
                                   Qzl_UInt8) {
    int c = 0;
    if (!checkAB(subop, &c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    // The mirror case: with the upper limit at 1 mW, a lower limit of 2 mW pushes the upper one to
    // about 2.00046 mW.
    if (istIndexed_sense_lim_low_data >= istReadF64(IST_sense_lim_upp_data, c))
        IstSafeWriteFloat64(IST_sense_lim_upp_data, istIndexed_sense_lim_low_data * SENSOR_LIMIT_SEPARATION, c);
    return hap_OK;
}

// BUFFer:COUNt (the evaluator stored the count): a refused count is put back.
Qzl_Happening sense_buff_count_c(Qzl_Int32 istIndexed_sense_buff_count, Qzl_IntAlignStruct* subop, Is_Handle) {
    int c = 0;
    if (!checkAB(subop, &c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    // The cast gives null both for a missing channel and for one that is not a ChannelAB, so both
    // end as missing hardware.
    auto* ch = dynamic_cast<ChannelAB*>(scpi_channel(channel_t(c)));
    if (ch == nullptr) return HAP_HARDWARE_MISSING;
    // The item already holds the new count, so the channel record is the one place where the count
    // in force can still be found.
    const int32_t kept = ch->measBuffCount;
    const Qzl_Happening refusal = bufferRefusal(c, ch);
    if (refusal != hap_OK) {
        IstSafeWriteInt32(IST_sense_buff_count, kept, c);
        return refusal;
    }
    ch->measBuffCount = istIndexed_sense_buff_count;
    // The buffer count also becomes the trigger count, which the record keeps in 16 bits. The item
    // is written from the record, so the two hold the same number.
    ch->trigData.fmode_trig_count = uint16_t(istIndexed_sense_buff_count);
    IstSafeWriteUint16(IST_trig_count, ch->trigData.fmode_trig_count, c);
    // Data measured under the old count is marked invalid before the initiation mode is changed.
    ch->dataValidChange(false);
    InitContinuous(channel_t(c), 0);
    return hap_OK;
}

Qzl_Happening sense_buff_count_q(Qzl_Int32* resp1data, Qzl_IntAlignStruct* subop, Is_Handle) {
    int c = 0;
    if (!checkAB(subop, &c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    const Channel* ch = scpi_channel(channel_t(c));
    // Only the hardware is checked here; mode, trigger source and sweep are not, so the count can
    // be read in states where setting it would be refused.
    if (!hasSensor(ch) || (ch->sensor->type.series == T_SERIES && ch->sensor->type.type == DORRIT))
        return HAP_HARDWARE_MISSING;
    *resp1data = istReadI32(IST_sense_buff_count, c, 1);
    return hap_OK;
}

// FDOFfset:UNIT: one unit for the whole instrument, set through a channel
// that holds a sensor.
Qzl_Happening sense_corr_fdo_unit_c(Qzl_GenericEnum par1data, Qzl_IntAlignStruct* subop) {
    int c = 0;
    if (!checkAB(subop, &c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (!hasSensor(scpi_channel(channel_t(c)))) return HAP_HARDWARE_MISSING;
    // The index is 0 whichever channel was named: the suffix serves for the checks alone, and A
    // and B share one unit. The screens are refreshed after the write so that they are drawn with
    // the new unit.
    IstSafeWriteEnum(IST_FDO_OffsetUnit, par1data, 0);
    if (sorrelDisplays != nullptr) sorrelDisplays->synchronizeOffsetWindow();
    if (fdoTable != nullptr) fdoTable->drawTablePointsScreen();
    return hap_OK;
}

Qzl_Happening sense_corr_fdo_unit_q(Qzl_GenericEnum* resp1data, Qzl_IntAlignStruct* subop) {
    int c = 0;
    if (!checkAB(subop, &c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    // The query makes the same sensor check as the command, although the value it returns does not
    // depend on the channel.
    if (!hasSensor(scpi_channel(channel_t(c)))) return HAP_HARDWARE_MISSING;
    *resp1data = istReadEnum(IST_FDO_OffsetUnit, 0, 1);
    return hap_OK;
}
