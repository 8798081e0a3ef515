// [SENSe[n]]:POWer:AC:RANGe[:AUTO]: the sensor's power range, fixed lower or
// upper or chosen by the channel; [SENSe[n]]:V2P: the voltage-to-power table
// of an A-type 622X head.  IST_range_setting is the master of the range: the
// channel task applies it on RANGE_CHANGE_EVENT and keeps the range in use in
// the sensor record.
#include <cstdint>
#include <cstdio>

#include "include/channel.h"
#include "include/ist_safe_write.h"
#include "qzl/core/scpi_status.h"
#include "src/meas/qv622x_tables.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_change_services.h"
#include "src/meas/trigger.h"
#include "src/meas/usb_sensor_link.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/measure_sequence.h"
#include "src/scpi/measure_support.h"
#include "src/scpi/panel_services.h"
#include "src/scpi/sense_channel.h"
#include "src/scpi/usb_words.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

// The second entries of the two 622X tables: the ratio a cal offset is
// rescaled by when the table changes.
constexpr uint64_t A_TYPE_V2P_SECOND = 4749;
constexpr uint64_t D_TYPE_V2P_SECOND = 4956;

enum { V2P_ATYPE = 0, V2P_DTYPE = 1 };
enum { AUTO_OFF = 0, AUTO_ON = 1, AUTO_ONCE = 2 };

bool hasSensor(int c) {
    const sensor_t* s = sense_sensorType(c);
    return s != nullptr && s->series != NO_SENSOR;
}

bool hasRanges(int c) {
    const sensor_t* s = sense_sensorType(c);
    if (s == nullptr || (s->series != T_SERIES && s->series != Y_SERIES)) return false;
    if (s->series == T_SERIES && s->type == DORRIT) return false;
    return !(s->type == SOLBAN && s->subtype == CFT);
}

// A wexel in peak mode triggered by anything but IMMediate keeps its range.
bool wexelTriggerConflict(int c) {
    const Channel* ch = scpi_channel(c);
    return sense_isTSeries(c, WEXEL) && ch != nullptr && ch->mode == PEAK_MODE &&
           trigger_getTriggerSource(channel_t(c)) != IMMEDIATE;
}

void rangeChanged(int c) {
    if (Channel* ch = scpi_channel(c)) scpi_sendEventToChannelAndWait(ch, RANGE_CHANGE_EVENT);
    infoWindowUpdate(IST_range_setting);
}

// The range the sensor uses now, as the fixed range OFF freezes.
Qzl_Happening rangeInUse(int c, sensor_range_t* range) {
    if (sense_isUsb(c)) {
        Qzl_UInt16 answer = 0;
        const Qzl_Happening hap =
            scpi_usb_sensor_send(c, "SENS:POW:AC:RANG?", 1, SCPI_USB_SETTING_MS, USB_QZL_UINT16, &answer);
        *range = answer == 0 ? RANGE_LOWER : RANGE_UPPER;
        return hap;
    }
    *range = scpi_channel(c)->sensor->range;
    return hap_OK;
}

void reportMissing(const char* text) {
    if (hrScpiHandle != nullptr) hrScpiHandle->writeString(hrScpiHandle, HAP_HARDWARE_MISSING, "%s", text);
}

// The 622X cal offset follows the table it is scaled to.
void switchV2P(struct sensor* s, Qzl_GenericEnum choice) {
    uint32_t& offset = s->eepromRamImage.formatDependent.qv622x.cal_offset;
    if (choice == V2P_ATYPE && s->QV622X_sensor.V2P == D_type_V2P) {
        offset = uint32_t(uint64_t(offset) * D_TYPE_V2P_SECOND / A_TYPE_V2P_SECOND);
        s->QV622X_sensor.V2P = A_type_V2P;
    } else if (choice == V2P_DTYPE && s->QV622X_sensor.V2P == A_type_V2P) {
        offset = uint32_t(uint64_t(offset) * A_TYPE_V2P_SECOND / D_TYPE_V2P_SECOND);
        s->QV622X_sensor.V2P = D_type_V2P;
    }
}

}  // namespace

// RANGe:AUTO OFF, ON or ONCE.  A channel without a sensor record is a channel
// without a sensor.
Qzl_Happening sense_pow_ac_range_auto_c(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_GenericEnum par1data) {
    int c = 0;
    Qzl_Happening hap = sense_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    if (sense_isTSeries(c, DORRIT)) return HAP_HARDWARE_MISSING;
    Qzl_Happening kept = hap_OK;
    if (sense_isUsb(c)) kept = sense_usbSend(c, "%s %i", "SENS:POW:AC:RANG:AUTO", int(par1data));
    if (wexelTriggerConflict(c)) return HAP_SETTINGS_CONFLICT;
    if (kept != hap_OK) return kept;
    switch (par1data) {
        case AUTO_ON: IstSafeWriteEnum(IST_range_setting, RANGE_AUTO, c); break;
        case AUTO_OFF: {
            if (!hasRanges(c)) return HAP_HARDWARE_MISSING;
            sensor_range_t range = RANGE_UPPER;
            hap = rangeInUse(c, &range);
            if (hap != hap_OK) return hap;
            IstSafeWriteEnum(IST_range_setting, range, c);
            break;
        }
        case AUTO_ONCE: break;
        default: return hap_illegalParmValue;
    }
    rangeChanged(c);
    return kept;
}

// A 622X head that has just been initialised starts in automatic range.
Qzl_Happening sense_pow_ac_range_auto_c(int channelNumber, Is_Handle state, int on) {
    Qzl_IntAlignStruct subop[2] = {};
    subop[0].levelValues[0] = Qzl_Int16(channelNumber);
    return sense_pow_ac_range_auto_c(subop, state, on ? AUTO_ON : AUTO_OFF);
}

Qzl_Happening sense_pow_ac_range_auto_q(Qzl_IntAlignStruct* subop, Qzl_GenericEnum istIndexed_range_setting,
                                        Qzl_Boolean* resp1data) {
    int c = 0;
    const Qzl_Happening hap = sense_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    if (sense_isUsb(c)) return sense_usbQueryBool(c, "SENS:POW:AC:RANG:AUTO?", resp1data);
    if (wexelTriggerConflict(c)) return HAP_SETTINGS_CONFLICT;
    *resp1data = istIndexed_range_setting == RANGE_AUTO ? 1 : 0;
    return hap_OK;
}

// RANGe 0 (lower) or 1 (upper), already stored; ends automatic ranging.
Qzl_Happening sense_pow_ac_range_c(Is_Handle, Qzl_UInt16 istIndexed_sense_pow_ac_range, Se_DataType par1type,
                                   Qzl_IntAlignStruct* subop) {
    int c = 0;
    Qzl_Happening hap = sense_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    if (!hasRanges(c)) return HAP_HARDWARE_MISSING;
    const Qzl_UInt16 r = istIndexed_sense_pow_ac_range;
    if (r > 1) return hap_systemError;   // the set engine keeps the item within 0..1
    if (sense_isUsb(c)) {
        hap = par1type == SE_DATA_NUMERIC
                  ? sense_usbSend(c, "%s %i", "SENS:POW:AC:RANG", int(r))
                  : sense_usbSend(c, "%s %s", "SENS:POW:AC:RANG", scpi_usb_eval_se_datatype(par1type));
        if (hap != hap_OK) return hap;
    }
    if (sense_isTSeries(c, WEXEL) && scpi_channel(c)->mode == PEAK_MODE &&
        trigger_getAcquisitionMode(channel_t(c)) != ACQ_FREE_RUN)
        IstSafeWriteEnum(IST_alternate_range_setting, r, c);
    IstSafeWriteEnum(IST_range_setting, r == 0 ? RANGE_LOWER : RANGE_UPPER, c);
    rangeChanged(c);
    return hap_OK;
}

Qzl_Happening sense_pow_ac_range_q(Qzl_UInt16* resp1data, Se_DataType par1type,
                                   Qzl_GenericEnum /*istIndexed_range_setting*/, Qzl_UInt16 min, Qzl_UInt16 max,
                                   Qzl_IntAlignStruct* subop) {
    int c = 0;
    Qzl_Happening hap = sense_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    const sensor_t* s = sense_sensorType(c);
    if (s == nullptr || (s->series != T_SERIES && s->series != Y_SERIES)) return HAP_HARDWARE_MISSING;
    if (sense_isUsb(c)) {
        char text[64];
        std::snprintf(text, sizeof text, "%s%s", "SENS:POW:AC:RANG?", scpi_usb_eval_se_datatype_query(par1type));
        return scpi_usb_sensor_send(c, text, 1, SCPI_USB_SETTING_MS, USB_QZL_UINT16, resp1data);
    }
    if (par1type == SE_DATA_MIN || par1type == SE_DATA_MAX) {
        *resp1data = par1type == SE_DATA_MIN ? min : max;
        return hap_OK;
    }
    switch (scpi_channel(c)->sensor->range) {
        case RANGE_LOWER: *resp1data = 0; return hap_OK;
        case RANGE_UPPER: *resp1data = 1; return hap_OK;
        default: return hap_systemError;   // the record holds lower or upper only
    }
}

// V2P ATYPe or DTYPe (already stored): an A-type 622X head changes table
// while its channel is held.
Qzl_Happening sens_v2p(Qzl_IntAlignStruct* subop, Qzl_GenericEnum istIndexed_sense_v2p_override) {
    int c = scpi_suffixIndex(subop);
    if (!sense_isChannelAB(c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (!hasSensor(c)) {
        reportMissing("No sensor fitted");
        return HAP_DUMMY_HAPPENING;
    }
    Channel* ch = scpi_channel(c);
    struct sensor* s = ch->sensor;
    if (s->type.series == T_SERIES && s->type.type == SOLBAN && s->eepromRamImage.header.revMinor != '2' &&
        s->eepromRamImage.header.revMinor != '3')
        return hap_OK;
    if (s->type.series != QV622X || s->type.type != A_TYPE) {
        reportMissing(" Sensor is not an A-Type");
        return HAP_DUMMY_HAPPENING;
    }
    const bool measuring = ch->channel_init_mode == CONTINUOUS_MODE;
    if (measuring) scpi_sendEventToChannelAndWait(ch, WAIT_MODE_EVENT);
    switchV2P(s, istIndexed_sense_v2p_override);
    if (measuring) scpi_sendEventToChannelAndWait(ch, CONTINUOUS_MODE_EVENT);
    return hap_OK;
}
