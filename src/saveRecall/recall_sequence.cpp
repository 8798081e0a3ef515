// The steps around a recall of the whole instrument state: what a recall
// never changes (the GPIB address, the command language) is kept, the
// channels are stopped, and afterwards the measurement objects are reset,
// the channels restarted and the USB sensors told the recalled settings.
#include <cmath>
#include <cstdio>

#include "include/channel.h"
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "src/meas/reset.h"
#include "src/meas/reset_services.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/meas/usb_sensor_link.h"
#include "src/saveRecall/save_recall.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

// These three hold values between saveRecall_startRecall and saveRecall_endRecall. There is one
// set of them, so a start and its end must pair up before the next start. The channel count begins
// at NUMBER_OF_CHANNELS so that it is usable even when no state handle exists.
Qzl_Int32 s_qvibAddress = 0;
Qzl_UInt8 s_number_of_channels = NUMBER_OF_CHANNELS;
Qzl_GenericEnum s_language = 0;

// The value goes out in fixed notation with six decimals: 50e6 under "SENS:FREQ" becomes
// "SENS:FREQ 50000000.000000". A magnitude below 0.0000005 is therefore sent as zero.
void sendReal(uint8_t chan, const char* header, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %f", header, value);
    scpi_usb_sensor_send(chan, text, 0);
}

void sendInteger(uint8_t chan, const char* header, int value) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %i", header, value);
    scpi_usb_sensor_send(chan, text, 0);
}

}  // namespace

// Has to run before the state is overwritten, because the values read here are the ones in force
// until then.
void saveRecall_startRecall() {
    Is_Handle is = istateHandle;
    if (is != nullptr) {
        is->safeRead(is, IST_qvibAddress, &s_qvibAddress, 0, QZL_TYPE_I32);
        is->safeRead(is, IST_number_of_channels, &s_number_of_channels, 0, QZL_TYPE_U8);
        is->safeRead(is, IST_lang_mode, &s_language, 0, QZL_TYPE_ENUM);
    }
    MeasWindowGetFocus(fpWindows.active_window);
    reset_stopChannels(s_number_of_channels);
}

// The kept values go back first, so the resets and restarts that follow run with the old address
// and language in the state.
void saveRecall_endRecall() {
    Is_Handle is = istateHandle;
    if (is != nullptr) {
        is->safeWrite(is, IST_qvibAddress, &s_qvibAddress, 0, QZL_TYPE_I32);
        is->safeWrite(is, IST_lang_mode, &s_language, 0, QZL_TYPE_ENUM);
    }
    // The channel count is the one read at the start and is not written back; the same channels
    // that were stopped are reset and restarted.
    reset_objects(s_number_of_channels);
    reset_restartChannels(s_number_of_channels);
    measConfig_updateScreenPar();
    saveRecall_synchUSBSensorData(CHANNEL_C);
    saveRecall_synchUSBSensorData(CHANNEL_D);
}

void saveRecall_synchUSBSensorData(uint8_t chan) {
    // The bound is tested before the array is indexed, so a channel number out of range ends in
    // the early return below, like a channel with no sensor.
    const Channel* c = chan < NUMBER_OF_CHANNELS ? channels[chan] : nullptr;
    Is_Handle is = istateHandle;
    if (c == nullptr || c->sensor == nullptr || c->sensor->type.series != Y_SERIES || is == nullptr) return;
    Qzl_Float64 frequency = 0, gain2 = 1, dcycle = 0;
    Qzl_GenericEnum range = RANGE_AUTO, filter = FILTER_AUTO;
    Qzl_Boolean gain2State = 0, sdet = 0, dcycleState = 0;
    Qzl_Int32 count = 0;
    is->safeRead(is, IST_conf_frequency, &frequency, chan, QZL_TYPE_F64);
    is->safeRead(is, IST_range_setting, &range, chan, QZL_TYPE_ENUM);
    is->safeRead(is, IST_sense_corr_gain2_mag, &gain2, chan, QZL_TYPE_F64);
    is->safeRead(is, IST_sense_corr_gain2_state, &gain2State, chan, QZL_TYPE_BOOLEAN);
    is->safeRead(is, IST_sense_average_count, &count, chan, QZL_TYPE_I32);
    is->safeRead(is, IST_filterMode, &filter, chan, QZL_TYPE_ENUM);
    is->safeRead(is, IST_sense_average_sdet, &sdet, chan, QZL_TYPE_BOOLEAN);
    is->safeRead(is, IST_sense_corr_dcycle_state, &dcycleState, chan, QZL_TYPE_BOOLEAN);
    is->safeRead(is, IST_sense_corr_dcycle_mag, &dcycle, chan, QZL_TYPE_F64);

    sendReal(chan, "SENS:FREQ", frequency);
    // Automatic ranging needs one command. A fixed range first turns it off, then is sent one
    // lower than its stored value: a fixed range stored as 2 goes out as 1.
    if (range == RANGE_AUTO) {
        sendInteger(chan, "SENS:POW:AC:RANG:AUTO", 1);
    } else {
        sendInteger(chan, "SENS:POW:AC:RANG:AUTO", 0);
        sendInteger(chan, "SENS:POW:AC:RANG", range - 1);
    }
    // The state holds the gain as a linear power ratio and the sensor is sent decibels: 100
    // becomes 20, and the initial value 1 becomes 0.
    sendReal(chan, "SENS:CORR:GAIN2:INPUT:MAGN", 10 * std::log10(gain2));
    sendInteger(chan, "SENS:CORR:GAIN2:STAT", gain2State);
    sendInteger(chan, "SENS:AVER:COUN", count);
    // Three cases: automatic sends only the auto flag, FILTER_MAN sends auto off and averaging on,
    // and any other mode sends auto off and averaging off.
    if (filter == FILTER_AUTO) {
        sendInteger(chan, "SENS:AVER:COUN:AUTO", 1);
    } else {
        sendInteger(chan, "SENS:AVER:COUN:AUTO", 0);
        sendInteger(chan, "SENS:AVER:STATE", filter == FILTER_MAN ? 1 : 0);
    }
    sendInteger(chan, "SENS:AVER:SDET", sdet);
    sendInteger(chan, "SENS:CORR:DCYC:STAT", dcycleState);
    sendReal(chan, "SENS:CORR:DCYC", dcycle);
}
