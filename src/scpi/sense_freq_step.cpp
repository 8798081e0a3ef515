// [SENSe[n]]:FREQuency:STARt, :STOP and :STEP: channel A or B steps its
// measurement frequency through equally spaced frequencies, one externally
// triggered reading each; and [SENSe[n]]:TEMPerature?, a sensor's own
// temperature.  A refused value does not stay in the state.
#include <cmath>

#include "include/channel.h"
#include "include/ist_safe_write.h"
#include "qzl/core/scpi_status.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_control.h"
#include "src/meas/trigger.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/scpi_settings.h"
#include "src/scpi/sense_channel.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

Qzl_Float64 wholeKHz(Qzl_Float64 hz) { return std::trunc(hz / 1000) * 1000; }

void setStepSize(freqData_t& f) {
    f.stepSizeHz = f.freqStep > 1 ? (f.stopFreqHz - f.startFreqHz) / (f.freqStep - 1) : 0;
}

// A or B with a T-Series sensor other than a Solban CFT: the channel, else null
// and the refusal.
ChannelAB* steppingChannel(const Qzl_IntAlignStruct* subop, Qzl_Happening* hap) {
    int c = 0;
    *hap = sense_checkChannel(subop, &c);
    if (*hap != hap_OK) return nullptr;
    ChannelAB* ch = sense_channelAB(c);
    const sensor_t* s = sense_sensorType(c);
    if (ch == nullptr || s == nullptr || s->series != T_SERIES || (s->type == SOLBAN && s->subtype == CFT)) {
        *hap = HAP_HARDWARE_MISSING;
        return nullptr;
    }
    return ch;
}

// STARt and STOP: the frequency cut to whole kHz; with stepping set up the
// steps are spread anew and start again from the first.
Qzl_Happening setLimit(Qzl_Float64 hz, const Is_IdStruct* item, Qzl_Float64 freqData_t::*field,
                       Qzl_IntAlignStruct* subop) {
    Qzl_Happening hap = hap_OK;
    ChannelAB* ch = steppingChannel(subop, &hap);
    const int c = scpi_suffixIndex(subop);
    if (ch == nullptr) {
        if (sense_isChannelAB(c)) {
            if (ChannelAB* kept = sense_channelAB(c)) IstSafeWriteFloat64(item, kept->freqData.*field, c);
        }
        return hap;
    }
    ch->freqData.*field = wholeKHz(hz);
    IstSafeWriteFloat64(item, ch->freqData.*field, c);
    if (ch->freqData.freqStep != 0) {
        InitContinuous(channel_t(c), 0);
        setStepSize(ch->freqData);
        ch->currFreq = ch->freqData.startFreqHz;
    }
    return hap_OK;
}

void conflict(const char* text) {
    if (hrScpiHandle != nullptr) hrScpiHandle->writeString(hrScpiHandle, HAP_SETTINGS_CONFLICT, "%s", text);
}

Qzl_Happening checkStepping(int c, const Channel* ch) {
    if (ch->sensor == nullptr || ch->sensor->type.series == NO_SENSOR) return HAP_HARDWARE_MISSING;
    if (ch->mode != CW_MODE) {
        conflict("Invalid sensor mode.");
        return HAP_DUMMY_HAPPENING;
    }
    if (trigger_getAcquisitionMode(channel_t(c)) == ACQ_FREE_RUN ||
        trigger_getTriggerSource(channel_t(c)) != EXTernal) {
        conflict("Invalid acquisition mode.");
        return HAP_DUMMY_HAPPENING;
    }
    return hap_OK;
}

}  // namespace

Qzl_Happening sweep_freq_start_c(Qzl_Float64 par1data, Is_Handle, Qzl_IntAlignStruct* subop) {
    return setLimit(par1data, IST_sweep_freq_start, &freqData_t::startFreqHz, subop);
}

Qzl_Happening sweep_freq_stop_c(Qzl_Float64 par1data, Is_Handle, Qzl_IntAlignStruct* subop) {
    return setLimit(par1data, IST_sweep_freq_stop, &freqData_t::stopFreqHz, subop);
}

// STEP n: n readings at n frequencies from STARt to STOP, each on an external
// trigger; 0 or 1 stops stepping.
Qzl_Happening sweep_freq_step_c(Qzl_Int32 par1data, Is_Handle, Qzl_IntAlignStruct* subop) {
    int c = 0;
    Qzl_Happening hap = sense_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    ChannelAB* ch = sense_channelAB(c);
    if (ch == nullptr) return HAP_HARDWARE_MISSING;
    hap = checkStepping(c, ch);
    if (hap != hap_OK) {
        IstSafeWriteInt32(IST_sweep_freq_step, ch->freqData.freqStep, c);
        return hap;
    }
    freqData_t& f = ch->freqData;
    if (par1data > 1) {
        InitContinuous(channel_t(c), 0);
        f.restoreFreqHz = istReadF64(IST_conf_frequency, c);
        f.freqStep = par1data;
        setStepSize(f);
        ch->measBuffCount = par1data;
    } else {
        f.freqStep = par1data;
        f.stepSizeHz = 0;
        ch->measBuffCount = 1;
    }
    IstSafeWriteInt32(IST_sweep_freq_step, f.freqStep, c);
    ch->trigData.fmode_trig_count = uint16_t(ch->measBuffCount);
    IstSafeWriteUint16(IST_trig_count, ch->trigData.fmode_trig_count, c);
    ch->dataValidChange(false);
    IstSafeWriteInt32(IST_sense_buff_count, ch->measBuffCount, c);
    ch->currFreq = f.startFreqHz;
    return hap_OK;
}

Qzl_Happening sweep_freq_start_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 istIndexed_sweep_freq_start,
                                 Qzl_Float64 istIndexed_sweep_freq_min, Qzl_Float64 istIndexed_sweep_freq_max,
                                 Qzl_Float64, Qzl_IntAlignStruct* subop) {
    int c = 0;
    const Qzl_Happening hap = sense_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    *resp1data = scpi_valueOrLimit(fop, istIndexed_sweep_freq_start, istIndexed_sweep_freq_min, istIndexed_sweep_freq_max);
    return hap_OK;
}

Qzl_Happening sweep_freq_stop_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 istIndexed_sweep_freq_stop,
                                Qzl_Float64 istIndexed_sweep_freq_min, Qzl_Float64 istIndexed_sweep_freq_max,
                                Qzl_Float64, Qzl_IntAlignStruct* subop) {
    int c = 0;
    const Qzl_Happening hap = sense_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    *resp1data = scpi_valueOrLimit(fop, istIndexed_sweep_freq_stop, istIndexed_sweep_freq_min, istIndexed_sweep_freq_max);
    return hap_OK;
}

Qzl_Happening sweep_freq_step_q(Qzl_Int32* resp1data, Se_Fop* fop, Qzl_Int32 istIndexed_sweep_freq_step,
                                Qzl_Int32 istIndexed_sweep_freq_step_min, Qzl_Int32 istIndexed_sweep_freq_step_max,
                                Qzl_Int32, Qzl_IntAlignStruct* subop) {
    int c = 0;
    const Qzl_Happening hap = sense_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    *resp1data = scpi_valueOrLimit(fop, istIndexed_sweep_freq_step, istIndexed_sweep_freq_step_min,
                                   istIndexed_sweep_freq_step_max);
    return hap_OK;
}

// TEMPerature?: a dorrit sensor's thermistor read anew, or a USB sensor's answer.
Qzl_Happening fcod_sense_temp_q(Qzl_IntAlignStruct* subop, Qzl_Float32* resp1data) {
    int c = 0;
    const Qzl_Happening hap = sense_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    const Channel* ch = scpi_channel(channel_t(c));
    if (ch == nullptr || ch->sensor == nullptr || ch->sensor->type.series == NO_SENSOR) return HAP_HARDWARE_MISSING;
    if (sense_isUsb(c)) {
        Qzl_Float64 degrees = 0;
        const Qzl_Happening asked = sense_usbQueryF64(c, "SENS:TEMP?", &degrees);
        if (asked == hap_OK) *resp1data = Qzl_Float32(degrees);
        return asked;
    }
    SensorControl* control = ch->sensor->sensorControl;
    if (!sense_isTSeries(c, DORRIT) || control == nullptr) return HAP_HARDWARE_MISSING;
    vantor1_printf(logLevelDebug, "Temp: %f\n", double(control->temperatureDegrees));
    control->readTemperature();
    *resp1data = control->temperatureDegrees;
    return hap_OK;
}
