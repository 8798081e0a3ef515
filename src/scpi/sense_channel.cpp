/*
 * Checks the channel a SENSe header names, looks up its sensor, and carries out the steps several
 * handlers have in common. A handler first turns the suffix into an index with one of the two
 * checks and uses the index only on hap_OK. The sensor questions then read the channel's live
 * record and answer null or false where there is none. Offset changes rebuild the sensor's table
 * before the channel task is told, and the USB exchanges all end in scpi_usb_sensor_send.
 */
#include "src/scpi/sense_channel.h"

#include <cstdarg>
#include <cstdio>

#include "qzl/core/scpi_status.h"
#include "platform/kernel.h"
#include "src/meas/dorrit_engine.h"
#include "src/meas/usb_sensor_link.h"
#include "src/meas/wexel_v2p.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/measure_sequence.h"
#include "src/scpi/measure_support.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/status_table.h"

Qzl_Happening sense_checkChannelAnySensor(const Qzl_IntAlignStruct* subop, int* c) {
    *c = scpi_suffixIndex(subop);
    if (scpi_isChannel(*c)) return hap_OK;
    vantor1_printf(logLevelDebug, "INVALID channel number!!!! Channel num: %i\n", *c);
    return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
}

Qzl_Happening sense_checkChannel(const Qzl_IntAlignStruct* subop, int* c) {
    const Qzl_Happening hap = sense_checkChannelAnySensor(subop, c);
    if (hap != hap_OK) return hap;
    // A and B pass even with no sensor fitted, so a handler must still expect a null sensor type
    // there.
    return sense_isChannelAB(*c) || scpi_hasUsbSensor(*c) ? hap_OK : HAP_HARDWARE_MISSING;
}

const sensor_t* sense_sensorType(int c) {
    const Channel* ch = scpi_channel(c);
    return ch != nullptr && ch->sensor != nullptr ? &ch->sensor->type : nullptr;
}

bool sense_isTSeries(int c, sensor_type_t type) {
    const sensor_t* s = sense_sensorType(c);
    return s != nullptr && s->series == T_SERIES && s->type == type;
}

bool sense_isTSeriesStd(int c) {
    const sensor_t* s = sense_sensorType(c);
    return s != nullptr && s->series == T_SERIES && s->subtype == STD;
}

bool sense_isUsb(int c) { return scpi_hasUsbSensor(c); }

ChannelAB* sense_channelAB(int c) {
    // The cast also gives null when the channel has no record or is of another class.
    return sense_isChannelAB(c) ? dynamic_cast<ChannelAB*>(scpi_channel(c)) : nullptr;
}

void sense_dataInvalid(int c) {
    if (Channel* ch = scpi_channel(c)) ch->dataValidChange(false);
}

void sense_reoffsetV2P(int c, channel_event_t event) {
    ChannelAB* ch = sense_channelAB(c);
    if (ch == nullptr || ch->sensor == nullptr) return;
    struct sensor* s = ch->sensor;
    if (sense_isTSeries(c, WEXEL)) {
        // A wexel keeps two tables, and only the one for the present mode is corrected: entry 1 in
        // peak mode, entry 0 otherwise.
        Format4_V2P_table& table = s->eepromRamImage.formatDependent.format4.V2P_table[ch->mode == PEAK_MODE ? 1 : 0];
        table.updatedByParamChange = true;
        // Task switching is held off so the channel task cannot read a half-corrected table. The
        // lock has to end before the event below, which waits for that task.
        taskLock();
        V2P_offset_correct(s, &table, 0);
        taskUnlock();
    } else if (sense_isTSeries(c, DORRIT) && s->dorritV2PEngine != nullptr) {
        s->eepromRamImage.formatDependent.format5.V2P_table.updatedByParamChange = true;
        s->dorritV2PEngine->generateV2PwithOffset(s);
    } else {
        // No table was rebuilt, so no event is sent either.
        return;
    }
    scpi_sendEventToChannelAndWait(ch, event);
}

Qzl_Happening sense_usbSend(int c, const char* format, ...) {
    char text[USB_SCPI_COMMAND_SIZE];
    va_list args;
    va_start(args, format);
    // Text longer than the buffer is cut off, not refused, so a format has to fit
    // USB_SCPI_COMMAND_SIZE.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return scpi_usb_sensor_send(c, text, 0);
}

Qzl_Happening sense_usbQueryF64(int c, const char* text, Qzl_Float64* answer) {
    // The type constant tells the link how to store the reply and must match the pointer's type,
    // here and in the queries below.
    return scpi_usb_sensor_send(c, text, 1, SCPI_USB_SETTING_MS, USB_QZL_FLOAT64, answer);
}

Qzl_Happening sense_usbQueryBool(int c, const char* text, Qzl_Boolean* answer) {
    return scpi_usb_sensor_send(c, text, 1, SCPI_USB_SETTING_MS, USB_QZL_BOOLEAN, answer);
}

Qzl_Happening sense_usbQueryI32(int c, const char* text, Qzl_Int32* answer) {
    return scpi_usb_sensor_send(c, text, 1, SCPI_USB_SETTING_MS, USB_QZL_INT32, answer);
}

Qzl_Happening sense_usbQueryText(int c, const char* text, char* answer) {
    return scpi_usb_sensor_send(c, text, 1, SCPI_USB_SETTING_MS, USB_QZL_BLOCK, answer);
}
