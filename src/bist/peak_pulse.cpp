// The pulse service commands of a channel's peak path: the preparation for a
// pulse capture (with or without a sensor; without one the path is fed by
// the test signal and the video-bandwidth correction filters are programmed
// here), the captured trace, and the choice of the DSP's video-bandwidth
// filter.  The preparation saves every setting it changes and OFF puts them
// back; it is one instrument-wide set, so one channel at a time.
#include <cstring>

#include "include/channel.h"
#include "include/cwProcessing.h"
#include "src/bist/path_test_steps.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/diag_bist_trigger.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr uint32_t SENSOR_BANDWIDTH_HZ = 31250000;
constexpr uint32_t SAMPLE_RATE_WEXEL = 20000000, SAMPLE_RATE = 100000000;
constexpr Qzl_GenericEnum PEAK_SENSOR_MODE = 1, TRIGGER_EXTERNAL = 2;
constexpr Qzl_UInt8 TRIGGER_ANALOG = 1, TRIGGER_DEFAULT = 2;
constexpr videoBW_t FILTERS[] = {VIDEO_BW_LOW, VIDEO_BW_MEDIUM, VIDEO_BW_HIGH};

// One state variable the preparation sets: its element and its value while
// prepared, and the value it had.
struct Setting {
    const Is_IdStruct* item;
    int index;
    Qzl_Type type;
    unsigned char value[8];
    unsigned char saved[8];
};

void read(Setting& s) {
    std::memset(s.saved, 0, sizeof s.saved);
    if (istateHandle != nullptr) istateHandle->safeRead(istateHandle, s.item, s.saved, s.index, s.type);
}
void write(const Setting& s, const unsigned char* bytes) {
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, s.item, bytes, s.index, s.type);
}

template <typename T>
Setting setting(const Is_IdStruct* item, int index, Qzl_Type type, T value) {
    Setting s{item, index, type, {}, {}};
    std::memcpy(s.value, &value, sizeof value);
    return s;
}

// The preparation's settings, in the order they are set (the last is the
// instrument-wide temperature-compensation update, set after the pause).
constexpr int SETTINGS = 10, TC_UPDATE = 9;

struct Prepared {
    Setting settings[SETTINGS];
    PathTestSaved saved{CONTINUOUS_MODE, CW_MODE};
    bool sensorConnected = false;
    int channel = -1;   // the prepared channel, -1: none
};
Prepared prepared;

void fillSettings(Setting* s, int ch, Qzl_Float64 gateStart, Qzl_Float64 gateLength, Qzl_Float64 traceStart,
                  Qzl_Float64 traceLength) {
    s[0] = setting(IST_sense_sensorMode, ch, QZL_TYPE_ENUM, PEAK_SENSOR_MODE);
    s[1] = setting(IST_sense_timeGatingStart, ch * GATES, QZL_TYPE_F64, gateStart);
    s[2] = setting(IST_sense_timeGatingLength, ch * GATES, QZL_TYPE_F64, gateLength);
    s[3] = setting(IST_trig_source, ch, QZL_TYPE_ENUM, TRIGGER_EXTERNAL);
    s[4] = setting(IST_trig_delay_auto, ch, QZL_TYPE_ENUM, Qzl_GenericEnum(0));
    s[5] = setting(IST_sense_traceStart, ch, QZL_TYPE_F64, traceStart);
    s[6] = setting(IST_sense_traceLength, ch, QZL_TYPE_F64, traceLength);
    s[7] = setting(IST_trac_unit, ch, QZL_TYPE_ENUM, Qzl_GenericEnum(TraceUnit::watts));
    s[8] = setting(IST_trac_stat, ch, QZL_TYPE_BOOLEAN, Qzl_Boolean(1));
    s[TC_UPDATE] = setting(IST_diag_TC_update, 0, QZL_TYPE_BOOLEAN, Qzl_Boolean(0));
}

void deselectFilters(dspInterface* dsp) {
    for (videoBW_t f : FILTERS) dsp->select_filter(f, false, 1);
}

// Programs the video-bandwidth correction filters of both sensor ranges from
// the board's EEPROM and selects HIGH.
void programFilters(ChannelAB* c) {
    c->sensor->type.series = NO_SENSOR;
    if (c->path->ReadEeprom() != 0) {
        vantor1_printf(logLevelFault, " Valid MB eeprom read failed , using default data for MB EEPROM, channel A\n");
        c->path->DefaultEepromData();
    }
    c->channel_generateCombinedVBFRTables();
    c->channel_generateMergedFilterCoefficients();
    vantor1_printf(logLevelWarning, "Writing coefficents\n");
    const bool wexel = c->sensor->type.series == T_SERIES && c->sensor->type.type == WEXEL;
    for (int r = 0; r < 2; ++r) {
        const bandwidthBlock_t& block = c->mergedBandwidthFilters[r];
        for (int f = 0; f < 3; ++f)
            c->path->dsp->write_filter_coefficients(FILTERS[f], sensor_range_t(RANGE_LOWER + r), block.filterType,
                                                    SENSOR_BANDWIDTH_HZ, &block.setting[f],
                                                    wexel ? SAMPLE_RATE_WEXEL : SAMPLE_RATE);
    }
    vantor1_printf(logLevelWarning, "BW Correction Done, Filter set to HIGH \n");
    c->path->dsp->select_filter(VIDEO_BW_LOW, false, 1);
    c->path->dsp->select_filter(VIDEO_BW_MEDIUM, false, 1);
    c->path->dsp->select_filter(VIDEO_BW_HIGH, true, 1);
    istWriteEnum(IST_sense_videoBW, c->channel, VIDEO_BW_HIGH);
}

struct PulseArgs {
    bool noSensor;
    Qzl_Float64 gateStart, gateLength, traceStart, traceLength;
    Qzl_UInt8 trigger;
};

Qzl_Happening prepareOn(ChannelAB* c, const PulseArgs& a) {
    if (prepared.channel != int(c->channel) && !pathTestBegin()) return HAP_SETTINGS_CONFLICT;
    const bool again = prepared.channel == int(c->channel);
    prepared.channel = c->channel;
    // The mode is saved in either case, so that OFF puts back the channel's
    // own; a second ON keeps the set the first one saved.
    if (!again) {
        prepared.saved.mode = c->mode;
        prepared.sensorConnected = !a.noSensor && pathTestSensorAttached(c);
    }
    bool zeroed = true;
    if (!a.noSensor) {
        c->sensor->type.series = NO_SENSOR;
        c->mode = PEAK_MODE;
        zeroed = pathTestZeroCal(c, CHAN_DO_PEAK_ZERO_COMMAND);
        vantor1_printf(logLevelWarning, "prepPeakPulse - T_SERIES\n");
    } else {
        vantor1_printf(logLevelWarning, "prepPeakPulse - NO_SENSOR\n");
    }
    c->sensor->type.series = T_SERIES;
    c->sensor->type.type = NOT_KNOWN;
    vantor1_printf(logLevelWarning, "prepPeakPulse - frig sensor\n");

    Setting* s = prepared.settings;
    fillSettings(s, c->channel, a.gateStart, a.gateLength, a.traceStart, a.traceLength);
    for (int i = 0; i < TC_UPDATE; ++i) {
        if (!again) read(s[i]);
        write(s[i], s[i].value);
    }
    if (!again) prepared.saved.initMode = c->channel_init_mode;
    vantor1_printf(logLevelWarning, prepared.saved.initMode == CONTINUOUS_MODE ? "prepPeakPulse5 set init cont off\n"
                                                                             : "prepPeakPulse5b init cont ALREADY off\n");
    pathTestPause(c, PathTestSaved{c->channel_init_mode, c->mode});
    if (!again) read(s[TC_UPDATE]);
    write(s[TC_UPDATE], s[TC_UPDATE].value);
    scpi_sendEventToChannelAndWait(c, MODE_CHANGE_EVENT);
    c->path->dsp->write_dspV2PcorrectionOn(false);
    if (a.noSensor) programFilters(c);
    if (a.trigger == TRIGGER_ANALOG) TrigIntAnalogSel(Qzl_Int16(c->channel), true);
    else if (a.trigger == TRIGGER_DEFAULT) TrigIntAnalogSel(Qzl_Int16(c->channel), false);
    return zeroed ? hap_OK : hap_systemError;
}

// OFF puts the saved set back and, when a sensor was connected at ON,
// lets the channel identify it again (the preparation marked it as none,
// and its identity and corrections come back only with a new detection).
Qzl_Happening prepareOff(ChannelAB* c) {
    if (prepared.channel >= 0 && prepared.channel != int(c->channel)) return HAP_SETTINGS_CONFLICT;
    if (prepared.channel < 0) {
        vantor1_printf(logLevelWarning, "prepPeakPulse OFF: nothing prepared\n");
        return hap_OK;
    }
    c->sensor->type.series = NO_SENSOR;
    for (const Setting& s : prepared.settings) write(s, s.saved);
    TrigIntAnalogSel(Qzl_Int16(c->channel), false);
    deselectFilters(c->path->dsp);
    istWriteEnum(IST_sense_videoBW, c->channel, VIDEO_BW_OFF);
    c->mode = prepared.saved.mode;
    bool ok = true;
    if (prepared.sensorConnected) ok = pathTestSensorChange(c);
    pathTestRestore(c, prepared.saved);
    vantor1_printf(logLevelWarning, "prepPeakPulse ..Restored\n");
    prepared.channel = -1;
    pathTestEnd();
    return ok ? hap_OK : hap_systemError;
}

}  // namespace

Qzl_Happening prepPeakPulse(Qzl_IntAlignStruct* subop, Qzl_Boolean par1data, Qzl_Boolean par2data,
                            Qzl_Float64 par3data, Qzl_Float64 par4data, Qzl_Float64 par5data, Qzl_Float64 par6data,
                            Qzl_UInt8 par7data) {
    ChannelAB* c = nullptr;
    Qzl_Happening hap = pathTestChannelOf(subop, &c);
    if (hap != hap_OK) return hap;
    if (c->sensor == nullptr || c->path == nullptr || c->path->dsp == nullptr) return HAP_HARDWARE_MISSING;
    if (!par1data) return prepareOff(c);
    return prepareOn(c, PulseArgs{par2data != 0, par3data, par4data, par5data, par6data, par7data});
}

// One raw acquisition starts a new capture; the answer is the code the
// block formatter reads the channel and the trace type from.
Qzl_Happening getPeakPulseTrace(Qzl_IntAlignStruct* subop, Qzl_GenericEnum par1data, Qzl_Boolean,
                                Qzl_Float32* resp1data) {
    ChannelAB* c = nullptr;
    Qzl_Happening hap = pathTestChannelOf(subop, &c);
    if (hap != hap_OK) return hap;
    if (c->path == nullptr || c->path->dsp == nullptr) return HAP_HARDWARE_MISSING;
    dspInterface::dsp_raw_meas_t raw{};
    if (!c->InitAndFetchRawMeasurement(&raw)) return hap_systemError;
    *resp1data = Qzl_Float32(int(c->channel) * 256 + int(par1data));
    return hap_OK;
}

Qzl_Happening setPeakBWFilter(Qzl_IntAlignStruct* subop, Qzl_GenericEnum par1data) {
    static const char* const names[] = {"OFF", "LOW", "MED", "HI"};
    ChannelAB* c = nullptr;
    Qzl_Happening hap = pathTestChannelOf(subop, &c);
    if (hap != hap_OK) return hap;
    if (par1data < VIDEO_BW_OFF || par1data > VIDEO_BW_HIGH) return hap_illegalParmValue;
    if (c->path == nullptr || c->path->dsp == nullptr) return HAP_HARDWARE_MISSING;
    deselectFilters(c->path->dsp);
    if (par1data != VIDEO_BW_OFF) c->path->dsp->select_filter(videoBW_t(par1data), true, 1);
    vantor1_printf(logLevelWarning, "setPeakBWFilter - %s\n", names[par1data]);
    istWriteEnum(IST_sense_videoBW, c->channel, par1data);
    return hap_OK;
}
