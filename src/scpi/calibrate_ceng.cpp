// CALibration[n]: zeroing and calibration of channel n's sensor, started
// here and run by the channel task; the automatic zero and calibration
// modes, the reference cal factor, the calibration lock-out and the zero
// type.  A USB sensor on C or D is told each command as SCPI text.
#include <cstring>

#include "include/channel.h"
#include "include/ist_safe_write.h"
#include "platform/kernel.h"
#include "qzl/core/scpi_status.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/usb_sensor_link.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/bus_events.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/common_cmds.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/scpi_settings.h"
#include "src/scpi/sense_channel.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

enum OffOnOnce { SET_OFF = 0, SET_ON = 1, SET_ONCE = 2 };
enum ZeroType { ZERO_INTERNAL = 0, ZERO_EXTERNAL = 1 };

constexpr uint32_t SCPI_USB_CAL_MS = 55000;  // a USB sensor's CAL?
// A zero and a calibration, each bounded as *OPC? bounds one (chosen).
constexpr int CAL_QUERY_WAIT_TICKS = 2 * OPC_ZERO_CAL_TIMEOUT;

// The header's channel, 0..3, and its channel object (null when absent).
bool channelOf(const Qzl_IntAlignStruct* subop, int* c, Channel** ch) {
    *c = scpi_suffixIndex(subop);
    if (!scpi_isChannel(*c)) return false;
    *ch = scpi_channel(channel_t(*c));
    return true;
}

bool hasSensor(const Channel* ch) {
    return ch != nullptr && ch->sensor != nullptr && ch->sensor->type.series != NO_SENSOR;
}
bool isUsb(const Channel* ch) { return hasSensor(ch) && ch->sensor->type.series == Y_SERIES; }
bool isTSeries(const Channel* ch, sensor_type_t type) {
    return hasSensor(ch) && ch->sensor->type.series == T_SERIES && ch->sensor->type.type == type;
}
bool isPeakSensor(const Channel* ch) { return isTSeries(ch, DORRIT) || isTSeries(ch, WEXEL); }

void setZeroingNonQuery(Channel* ch) {
    if (auto* cd = dynamic_cast<ChannelCD*>(ch)) cd->zeroingNonQuery = 1;
}

void drain(SEM_ID sem) {
    if (sem == nullptr) return;
    while (semTake(sem, NO_WAIT) == OK) {}
}

// The job's flags are set and the channel is marked busy; the event goes
// after, once a USB sensor has been told.
void prepareJob(Channel* ch, bool zeroing, bool calibrating, channelDoZeroCalCommand_t command) {
    scpi_operationPending(ch, 1);
    drain(ch->zeroCalCompleteSemaphore);
    ch->zeroing = zeroing;
    ch->calibrating = calibrating;
    ch->channelDoZeroCalCommand = command;
}
void postJob(Channel* ch) {
    if (ch->pid != 0) eventSend(ch->pid, ZERO_AND_CAL_EVENT);
}

// A zero of a USB sensor, started by a command: "CAL" is sent before the event.
Qzl_Happening startUsbZero(int c, Channel* ch) {
    ch->zeroError = 0;
    prepareJob(ch, true, false, CHAN_DO_ZERO_COMMAND);
    setZeroingNonQuery(ch);
    const Qzl_Happening sent = scpi_usb_sensor_send(c, "CAL", 0);
    postJob(ch);
    return sent;
}

}  // namespace

// CAL[:ALL]: zero and calibrate; returns at once.
Qzl_Happening cal_all(Qzl_IntAlignStruct* subop, Qzl_UInt8) {
    int c = 0;
    Channel* ch = nullptr;
    if (!channelOf(subop, &c, &ch)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (!hasSensor(ch)) return HAP_HARDWARE_MISSING;
    if (isUsb(ch)) return startUsbZero(c, ch);
    prepareJob(ch, true, true, CHAN_DO_ZERO_AND_CAL_COMMAND);
    postJob(ch);
    return hap_OK;
}

// CAL[:ALL]?: zero and calibrate, and answer 0 when both passed, 1 when not.
// The wait for the channel is bounded: a channel that does not finish is
// reported as a system error.
Qzl_Happening call_all_q(Qzl_IntAlignStruct* subop, Qzl_Int16* resp1data, Qzl_UInt8) {
    int c = 0;
    Channel* ch = nullptr;
    if (!channelOf(subop, &c, &ch)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (!hasSensor(ch)) return HAP_HARDWARE_MISSING;
    ch->zeroError = 0;
    ch->calError = 0;
    if (isUsb(ch)) {
        prepareJob(ch, true, false, CHAN_DO_ZERO_COMMAND);
        postJob(ch);
        *resp1data = 0;
        const Qzl_Happening hap = scpi_usb_sensor_send(c, "CAL?", 1, SCPI_USB_CAL_MS, USB_QZL_INT16, resp1data);
        if (hap == hap_OK && *resp1data == 1) ch->zeroError = 1;
        semGive(ch->zeroCalCompleteSemaphore);
        return hap;
    }
    prepareJob(ch, true, true, CHAN_DO_ZERO_AND_CAL_COMMAND);
    postJob(ch);
    if (semTake(ch->zeroCalCompleteSemaphore, CAL_QUERY_WAIT_TICKS) != OK) {
        if (hrScpiHandle != nullptr)
            hrScpiHandle->writeString(hrScpiHandle, hap_systemError, "Calibration of channel %c did not finish",
                                      char('A' + c));
        return HAP_DUMMY_HAPPENING;
    }
    *resp1data = ch->zeroError || ch->calError ? 1 : 0;
    return hap_OK;
}

// CAL:AUTO: a dorrit sensor calibrates itself when on; ONCE calibrates now.
Qzl_Happening cal_auto(Qzl_IntAlignStruct* subop, Qzl_GenericEnum par1data, Qzl_UInt8) {
    int c = 0;
    Channel* ch = nullptr;
    if (!channelOf(subop, &c, &ch)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (!hasSensor(ch)) return HAP_HARDWARE_MISSING;
    if (par1data == SET_ONCE) {
        prepareJob(ch, false, true, CHAN_DO_CAL_COMMAND);
        postJob(ch);
        return hap_OK;
    }
    const bool on = par1data == SET_ON;
    if (isTSeries(ch, DORRIT)) {
        IstSafeWriteBool(IST_cal_auto, on, c);
        vantor1_printf(logLevelInfo, on ? "Setting Auto Cal on\n" : "Setting Auto Cal off\n");
        return hap_OK;
    }
    return on ? hap_illegalParmValue : hap_OK;
}

Qzl_Happening cal_auto_q(Qzl_IntAlignStruct* subop, Qzl_Boolean* resp1data, Qzl_UInt8) {
    const int c = scpi_suffixIndex(subop);
    if (!scpi_isChannel(c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = istReadBool(IST_cal_auto, c);
    return hap_OK;
}

// CAL:ZERO:AUTO: automatic zero of a dorrit or USB sensor; ONCE zeroes now.
Qzl_Happening cal_zero(Qzl_IntAlignStruct* subop, Qzl_GenericEnum par1data, Qzl_UInt8) {
    int c = 0;
    Channel* ch = nullptr;
    if (!channelOf(subop, &c, &ch)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (!hasSensor(ch)) return HAP_HARDWARE_MISSING;
    if (par1data != SET_ONCE) {
        const bool on = par1data == SET_ON;
        if (isTSeries(ch, DORRIT)) {
            if (on && istReadU16(IST_trig_count, c, 1) > 1) return HAP_SETTINGS_CONFLICT;
            IstSafeWriteBool(IST_zero_auto, on, c);
            scpi_sendEventToChannelAndWait(ch, MODE_CHANGE_EVENT);
            return hap_OK;
        }
        if (isUsb(ch)) {
            const Qzl_Happening sent = sense_usbSend(c, "%s %i", "CAL:ZERO:AUTO", on ? 1 : 0);
            if (sent == hap_OK) IstSafeWriteBool(IST_zero_auto, on, c);
            return sent;
        }
        return on ? hap_illegalParmValue : hap_OK;
    }
    if (isUsb(ch)) return startUsbZero(c, ch);
    prepareJob(ch, true, false, CHAN_DO_ZERO_COMMAND);
    postJob(ch);
    return hap_OK;
}

Qzl_Happening cal_zero_q(Qzl_IntAlignStruct* subop, Qzl_Boolean* resp1data, Qzl_UInt8) {
    int c = 0;
    Channel* ch = nullptr;
    if (!channelOf(subop, &c, &ch)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (isUsb(ch)) return sense_usbQueryBool(c, "CAL:ZERO:AUTO?", resp1data);
    *resp1data = istReadBool(IST_zero_auto, c);
    return hap_OK;
}

// CAL:ZERO:NORMal:AUTO: the zero of the peak path; ONCE only.
Qzl_Happening cal_zero_norm(Qzl_IntAlignStruct* subop, Qzl_GenericEnum par1data, Qzl_UInt8) {
    int c = 0;
    Channel* ch = nullptr;
    if (!channelOf(subop, &c, &ch)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (isUsb(ch)) return sense_usbSend(c, "%s %i", "CAL:ZERO:NORM:AUTO", int(par1data));
    if (par1data == SET_ON) return hap_illegalParmValue;
    if (hasSensor(ch) && !isPeakSensor(ch)) return HAP_HARDWARE_MISSING;
    if (par1data == SET_OFF) return hap_OK;
    if (!hasSensor(ch)) vantor1_printf(logLevelInfo, "Allowing zero with no sensor!!!\n");
    else if (ch->mode != PEAK_MODE) return HAP_SETTINGS_CONFLICT;
    if (ch == nullptr) return HAP_HARDWARE_MISSING;  // no channel object to run the zero
    prepareJob(ch, true, false, CHAN_DO_PEAK_ZERO_COMMAND);
    postJob(ch);
    return hap_OK;
}

Qzl_Happening cal_zero_norm_q(Qzl_IntAlignStruct* subop, Qzl_Boolean* resp1data, Qzl_UInt8) {
    int c = 0;
    Channel* ch = nullptr;
    if (!channelOf(subop, &c, &ch)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (isUsb(ch)) return sense_usbQueryBool(c, "CAL:ZERO:NORM:AUTO?", resp1data);
    *resp1data = 0;
    return hap_OK;
}

// CAL:RCFactor: a T-Series STD sensor carries its own and keeps 1.0.
Qzl_Happening cal_rcf(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_UInt8) {
    const int c = scpi_suffixIndex(subop);
    if (!scpi_isChannel(c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (!sense_isTSeriesStd(c)) return hap_OK;
    IstSafeWriteFloat64(IST_cal_rcf, 1.0, c);
    return HAP_HARDWARE_MISSING;
}

Qzl_Happening cal_rcf_q(Qzl_IntAlignStruct* subop, Qzl_Float64* resp1data, Qzl_Float64 istIndexed_cal_rcf, Qzl_UInt8) {
    const int c = scpi_suffixIndex(subop);
    if (!scpi_isChannel(c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = istIndexed_cal_rcf;
    return sense_isTSeriesStd(c) ? HAP_HARDWARE_MISSING : hap_OK;
}

// The front panel's reading of the factor: no error is queued.
Qzl_Happening cal_rcf_fp_q(Qzl_IntAlignStruct* subop, Qzl_Float64* resp1data, Qzl_Float64 istIndexed_cal_rcf,
                           Qzl_UInt8) {
    const int c = scpi_suffixIndex(subop);
    if (!scpi_isChannel(c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = istIndexed_cal_rcf;
    return sense_isTSeriesStd(c) ? HAP_DUMMY_HAPPENING : hap_OK;
}

// CAL:RCALibration: the calibration lock-out of channels A and B.
Qzl_Happening cal_rcal(Qzl_IntAlignStruct* subop, Qzl_Boolean ist_cal_rcal) {
    if (!sense_isChannelAB(scpi_suffixIndex(subop))) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    scpi_cal_rcal(ist_cal_rcal);
    return hap_OK;
}

// CAL:ZERO:TYPE: a USB sensor's zero, internal or external; A and B zero
// internally only.
Qzl_Happening cal_zero_type_c(Qzl_IntAlignStruct* subop, Qzl_GenericEnum par1data) {
    int c = 0;
    Channel* ch = nullptr;
    if (!channelOf(subop, &c, &ch)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (!isUsb(ch)) return hap_OK;
    return sense_usbSend(c, "%s %s", "CAL:ZERO:TYPE", par1data == ZERO_EXTERNAL ? "EXT" : "INT");
}

Qzl_Happening cal_zero_type_q(Qzl_IntAlignStruct* subop, Qzl_GenericEnum* resp1data) {
    int c = 0;
    Channel* ch = nullptr;
    if (!channelOf(subop, &c, &ch)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = ZERO_INTERNAL;
    if (!isUsb(ch)) return hap_OK;
    char answer[USB_SCPI_ANSWER_SIZE] = {};
    const Qzl_Happening hap = sense_usbQueryText(c, "CAL:ZERO:TYPE?", answer);
    if (hap != hap_OK) return hap;
    answer[5] = 0;
    if (std::strcmp(answer, "EXT") == 0) *resp1data = ZERO_EXTERNAL;
    return hap_OK;
}
