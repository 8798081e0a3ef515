// CONFigure, FETCh?, READ? and MEASure? forwarded to the USB sensor of
// channel C or D, which is always its own channel 1 and takes the
// resolution as the meter's index plus 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "include/channel.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/usb_sensor_link.h"
#include "qzl/core/istate.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/measure_sequence.h"
#include "src/scpi/measure_support.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

// Appends to text (size bytes) as far as it fits.
void append(char* text, size_t size, const char* format, double value) {
    size_t used = std::strlen(text);
    if (used + 1 < size) std::snprintf(text + used, size - used, format, value);
}

}  // namespace

Qzl_Happening formatConfScpi2Send_usbSensor(Qzl_UInt8 chanNo, Se_DataType par1type, Se_DataType par2type,
                                            Qzl_Float64 par1data, Qzl_Float64 par2data,
                                            const char* scpiCmdString) {
    char text[128];
    std::snprintf(text, sizeof text, "%s ", scpiCmdString);
    if (par1type == SE_DATA_DEFAULT) append(text, sizeof text, "DEF,", 0);
    else append(text, sizeof text, "%g,", par1data);
    if (par2type == SE_DATA_DEFAULT) append(text, sizeof text, "DEF,", 0);
    else append(text, sizeof text, "%g,", par2data + 1);
    append(text, sizeof text, "(@1)", 0);
    return scpi_usb_sensor_send(chanNo, text, 0);
}

void scpi_usbMeasText(char* text, size_t size, const char* scpiCmdString, Se_DataType par1type,
                      Se_DataType par2type, Qzl_Float64 par1data, Qzl_Float64 par2data) {
    std::snprintf(text, size, "%s", scpiCmdString);
    if (par1type == SE_DATA_NUMERIC) append(text, size, " %g", par1data);
    else if (par2type == SE_DATA_NUMERIC) append(text, size, " DEF", 0);
    if (par2type == SE_DATA_NUMERIC) append(text, size, ",%g", par2data + 1);
}

Qzl_Happening formatMeasScpi2Send_usbSensor(Qzl_UInt8 chanNo, Se_DataType par1type, Se_DataType par2type,
                                            Qzl_Float64 par1data, Qzl_Float64 par2data, Qzl_Float64* retValue,
                                            const char* scpiCmdString) {
    char text[128];
    scpi_usbMeasText(text, sizeof text, scpiCmdString, par1type, par2type, par1data, par2data);
    uint32_t limit = SCPI_USB_READING_MS;
    if (std::strcmp(scpiCmdString, "READ?") == 0) {
        Qzl_Boolean continuous = 0;
        Qzl_Happening hap = scpi_usb_sensor_send(chanNo, "INIT:CONT?", 1, SCPI_USB_SETTING_MS, USB_QZL_BOOLEAN,
                                                 &continuous);
        if (hap != hap_OK) return hap;
        if (continuous) limit = SCPI_USB_SETTING_MS;
    }
    return scpi_usb_sensor_send(chanNo, text, 1, limit, USB_QZL_FLOAT64, retValue);
}

Qzl_Happening formatMeasScpiFastMode_usbSensor(Qzl_UInt8 chanNo, Se_DataType par1type, Se_DataType par2type,
                                               Qzl_Float64 par1data, Qzl_Float64 par2data,
                                               const char* scpiCmdString) {
    auto* cd = chanNo >= CHANNEL_C && chanNo < NUMBER_OF_CHANNELS ? static_cast<ChannelCD*>(channels[chanNo]) : nullptr;
    if (cd == nullptr || cd->usbSensorChanStuff == nullptr) return HAP_HARDWARE_MISSING;
    char text[128];
    scpi_usbMeasText(text, sizeof text, scpiCmdString, par1type, par2type, par1data, par2data);
    static char answer[USB_SCPI_ANSWER_SIZE + 1];
    answer[0] = '\0';
    Qzl_Happening hap = scpi_usb_sensor_send(chanNo, text, 1, SCPI_USB_SETTING_MS, USB_QZL_BLOCK, answer);
    if (hap != hap_OK) return hap;
    answer[USB_SCPI_ANSWER_SIZE] = '\0';
    answer[std::strcspn(answer, "\n")] = '\0';
    fastMode_t& fast = cd->usbSensorChanStuff->fastModeData;
    fast.sampleCnt = 0;
    for (char* piece = answer; *piece != '\0' && fast.sampleCnt < SCPI_USB_FAST_READINGS;) {
        size_t n = std::strcspn(piece, ",");
        size_t kept = n < sizeof fast.meas[0] - 1 ? n : sizeof fast.meas[0] - 1;
        std::memcpy(fast.meas[fast.sampleCnt], piece, kept);
        fast.meas[fast.sampleCnt][kept] = '\0';
        ++fast.sampleCnt;
        piece += n;
        if (*piece == ',') ++piece;
    }
    return hap_OK;
}

Qzl_Happening scpi_usbReading(Qzl_Int8 channel, Se_DataType par1type, const ScpiMeasRequest& r, const char* cmd,
                              bool postToChannel, bool* posted) {
    int index = channel - 1;
    if (!scpi_hasUsbSensor(index)) return hap_OK;
    auto* cd = static_cast<ChannelCD*>(scpi_channel(index));
    if (cd->usbSensorChanStuff == nullptr) return HAP_HARDWARE_MISSING;
    Qzl_Float64 reading = 0;
    Qzl_Happening hap = formatMeasScpi2Send_usbSensor(Qzl_UInt8(index), par1type, r.par2type, r.expected,
                                                      r.resolution, &reading, cmd);
    if (hap != hap_OK) return hap;
    if (!postToChannel) {
        cd->usbSensorChanStuff->updateMeasData(reading);
        return hap_OK;
    }
    Qzl_Boolean continuous = 0;
    if (istateHandle != nullptr) istateHandle->safeRead(istateHandle, IST_init_continuous, &continuous, index, QZL_TYPE_BOOLEAN);
    if (continuous) {
        cd->usbSensorChanStuff->updateMeasData(reading);
        eventSend(cd->pid, DSP_MEAS_EVENT);
        if (posted != nullptr) *posted = true;
    }
    return hap_OK;
}

Qzl_Happening scpi_usbChan_setToFreeRun(channel_t channel) {
    if (!scpi_hasUsbSensor(channel)) return hap_OK;
    Qzl_Happening hap = scpi_usb_sensor_send(channel, "TRIG:SOURCE IMM", 0);
    if (hap != hap_OK) return hap;
    SEM_ID guard = scpi_channel(channel)->usbFetchCompleteSemaphore;
    if (guard != nullptr) semTake(guard, WAIT_FOREVER);
    hap = scpi_usb_sensor_send(channel, "INIT:CONT ON", 0);
    if (guard != nullptr) semGive(guard);
    return hap;
}
