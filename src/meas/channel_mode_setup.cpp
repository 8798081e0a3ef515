// The mode change of channels A and B and the set-ups it dispatches to per
// sensor family: the standard CW set-up of the 622X family, KESTO, VIRNA,
// SOLBAN and no sensor, the basic peak load, the routine that starts or
// stops the measuring for continuous or single measuring, and the CW
// set-up of the self test.  Wexel and dorrit set-ups are in
// channel_acquisition_setup.cpp.
#include "include/channel.h"
#include "src/display/display.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/meas/filter.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/meas/mp.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_control.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"

namespace {

constexpr uint32_t CHOP_CLOCK = 78125;
// A record that no family initialisation has set (a channel that never had
// a sensor) has no chop frequency: the T-Series rate is used for it.
constexpr uint16_t T_SERIES_CHOP_FREQ = 0x1B4;
constexpr uint32_t DEFAULT_SPIKE_DELAY = 35, DEFAULT_SPIKE_BLANK = 13;
constexpr float STANDARD_QUILLON_SCALE = 0.606f;
constexpr uint32_t SETTLE_BEFORE_UPDATE_US = 50000, SETTLE_AFTER_UPDATE_US = 10000;
constexpr uint32_t BIST_CHOP_PERIOD = 360, BIST_SETTLE_US = 200000;
constexpr float BIST_FILTER_TC = 0.030722f;
constexpr int STOP_POLLS = 40000;
constexpr uint32_t STOP_POLL_US = 50;

bool isTSeries(const struct sensor* s, sensor_type_t type) {
    return s->type.series == T_SERIES && s->type.type == type;
}

uint16_t chopFrequency(const struct sensor* s) { return s->chop_freq != 0 ? s->chop_freq : T_SERIES_CHOP_FREQ; }

void setFilterTypes(ChannelAB* c, filter_element_t type) {
    for (measFilters_t& f : c->measFilters) {
        if (f.mainFilter != nullptr) f.mainFilter->filter_type = type;
        if (f.miniFilter != nullptr) f.miniFilter->filter_type = type;
    }
}

}  // namespace

void ChannelAB::channel_changeMode(sensorMode_t sensorMode, acquisitionMode_t acq, channel_initiation_mode_t init,
                                   int reread_temp, doingPeakZero_t peakZero) {
    const auto requested = static_cast<m_mode_t>(sensorMode);
    if (reread_temp && sensor->type.series == T_SERIES) {
        path->enableDorritAutoZero(false);
        if (sensor->sensorControl != nullptr) sensor->sensorControl->readTemperature();
    }
    stopMeasInterrupt();
    const sensor_series_t series = sensor->type.series;
    if (isTSeries(sensor, DORRIT)) {
        if (ccdf != nullptr) ccdf_disableAcquisition(ccdf);
        path->SetMeterMode(requested);
        path->SetSensorMode(requested);
        mode = requested;
        dorritAutoZeroEnabled = istReadBool(IST_zero_auto, channel) != 0;
        channel_setup_DSP_for_WEXEL_PEAK(acq, init, peakZero);
    } else if (series == NO_SENSOR || isTSeries(sensor, WEXEL)) {
        if (requested != CW_MODE && requested != PEAK_MODE) {
            handle_assert_error("sensor mode", __FILE__, __LINE__);
            return;
        }
        dorritAutoZeroEnabled = false;
        if (series == NO_SENSOR) {
            path->SetMeterMode(requested);
            mode = requested;
            if (requested == CW_MODE) channel_setup_DSP_for_CW(acq, init);
            else basicPeakLoad(acq, init, peakZero);
        } else {
            if (requested == CW_MODE) path->SetSensorMode(CW_MODE);
            path->SetMeterMode(requested);
            if (requested == PEAK_MODE) path->SetSensorMode(PEAK_MODE);
            mode = requested;
            sensor->setTableFreq(sensor, static_cast<uint32_t>(istReadI32(IST_meas_freq, channel)), 0);
            if (requested == CW_MODE) channel_setup_for_WEXEL_CW(acq, init);
            else channel_setup_DSP_for_WEXEL_PEAK(acq, init, peakZero);
        }
    } else if (isTSeries(sensor, NOT_KNOWN)) {
        path->SetMeterMode(requested);
        mode = requested;
        dorritAutoZeroEnabled = false;
        loadMergedVideoFilters();
        basicPeakLoad(ACQ_SINGLE_TRIG, init, peakZero);
    } else {
        path->SetMeterMode(CW_MODE);
        mode = CW_MODE;
        channel_setup_DSP_for_CW(acq, init);
    }
    DisplayClearCondition(CAP_BUFF_ERROR, channel);
}

void ChannelAB::basicPeakLoad(acquisitionMode_t acq, channel_initiation_mode_t init, doingPeakZero_t peakZero) {
    if (path->dsp != nullptr) {
        path->dsp->write_dspV2PcorrectionOn(false);
        path->dsp->write_gainCorrections(path->invertedGainRatio(), sensor->peak_zero[0][0], sensor->peak_zero[0][1],
                                         sensor->peak_zero[0][0], sensor->peak_zero[0][1], true);
    }
    channel_setUpPeakTriggerParams(acq, peakZero, init);
    channel_setup_DSP_interrupts_and_running(init);
}

void ChannelAB::cwParameterBlock() {
    CW_params_t& p = path->cwParams();
    if (sensor->type.series == T_SERIES) {
        p.spikeGateDelay = sensor->eepromRamImage.misc.spikeGateDelayUpper;
        p.spikeGateBlank = (18u * sensor->eepromRamImage.misc.spikeGateWidthUpper + 9u) / 10u;
    } else {
        p.spikeGateDelay = DEFAULT_SPIKE_DELAY;
        p.spikeGateBlank = DEFAULT_SPIKE_BLANK;
    }
    const Is_IdStruct* item = channel == CHANNEL_A ? IST_rangeCalScaleFactor_ChA : IST_rangeCalScaleFactor_ChB;
    const float s = istRead<Qzl_Float32>(item, sensor->type.type, QZL_TYPE_F32, 0.0f);
    if (s != 0.0f) p.write_rangeCalScaleFactor = s;
    p.chopPeriod = CHOP_CLOCK / chopFrequency(sensor);
    p.resultsBufferSize = 1;
}

void ChannelAB::cwPreFilter() {
    const uint16_t chop = chopFrequency(sensor);
    if (istReadI32(IST_sense_average_count, channel) >= filter_length_bp_for_DSP) path->CWSetSlowFilter(chop);
    else path->CWSetFastFilter(cw_normal_mode_speed, chop);
    setMeasSpeed(cw_normal_mode_speed);
}

void ChannelAB::channel_setup_DSP_for_CW(acquisitionMode_t, channel_initiation_mode_t init) {
    pell_printf("Setting up DSP for standard CW\n");
    cwParameterBlock();
    path->cwParams().quillonScaleFactor = STANDARD_QUILLON_SCALE;
    setFilterTypes(this, FILTER_INT64);
    clearMovingAverageFilters();
    sensor->initialiseAutoFilterBreaksAndLengths(sensor);
    sensor->initialiseAutoFilterIndexTable(sensor, sensor->auto_average_breaks);
    sensor->initialiseStepDetectIgnoreLevel(sensor);
    micro_delay(SETTLE_BEFORE_UPDATE_US);
    path->CWUpdateParams();
    micro_delay(SETTLE_AFTER_UPDATE_US);
    if (path->dsp != nullptr) path->dsp->write_dspV2PcorrectionOn(false);
    if (path->cwChanProcessing != nullptr) {
        path->cwChanProcessing->setV2Pcorrection(false);
        path->cwChanProcessing->setCWMeterRange(METER_RANGE_AUTO);
    }
    if (sensor->type.series == T_SERIES) {
        if (sensor->EEPROM_hasBeenRead) sensor->updateTCTable(sensor);
        changeSensorRange(sensor->range);
    }
    cwPreFilter();
    path->CWSetChopRate(START_CHOP);
    channel_setup_DSP_interrupts_and_running(init);
}

void ChannelAB::channel_setup_DSP_interrupts_and_running(channel_initiation_mode_t init) {
    if (mode == CW_MODE) {
        if (init == CONTINUOUS_MODE) {
            restartCWProcessing(0);
            reconfigMeasInterrupt();
        } else {
            stopMeasInterrupt();
        }
        return;
    }
    DAPAssemblyBase* board = path->dapAssemblyCtrl;
    if (board != nullptr && board->triggerCtrl != nullptr) board->triggerCtrl->Stop();
    if (init == CONTINUOUS_MODE) {
        path->ClearMaxRadcHold();
        autoData.trigger_watchdog = autoData.trigger_watchdog_max;
        reconfigMeasInterrupt();
        if (board != nullptr && board->triggerCtrl != nullptr) board->triggerCtrl->SetContinuous(true);
        if (board != nullptr && board->acqCtrl != nullptr) board->acqCtrl->Run();
        if (path->dsp != nullptr) path->dsp->write_dspCaptureContinuousOn(true);
        return;
    }
    if (board != nullptr && board->acqCtrl != nullptr) board->acqCtrl->Stop();
    if (board != nullptr && board->triggerCtrl != nullptr) board->triggerCtrl->SetContinuous(false);
    if (path->dsp != nullptr) path->dsp->write_dspCaptureContinuousOn(false);
    stopMeasInterrupt();
    if (path->dsp == nullptr) return;
    uint32_t state = path->dsp->read_processingState();
    if (state == DSP_PEAK_INIT_OFF_STATE) return;
    if (board != nullptr) board->Abort();
    for (int i = 0; i < STOP_POLLS && state != DSP_PEAK_INIT_OFF_STATE; ++i) {
        state = path->dsp->read_processingState();
        if (state != DSP_PEAK_INIT_OFF_STATE) micro_delay(STOP_POLL_US);
    }
    if (state != DSP_PEAK_INIT_OFF_STATE) vantor1_printf(logLevelFault, "DSP state=%d, should be 2.\n", state);
}

void ChannelAB::setup_dsp_for_bist() {
    path->SetMeterMode(CW_MODE);
    mode = CW_MODE;
    CW_params_t& p = path->cwParams();
    p.spikeGateDelay = DEFAULT_SPIKE_DELAY;
    p.spikeGateBlank = DEFAULT_SPIKE_BLANK;
    p.chopPeriod = BIST_CHOP_PERIOD;
    p.resultsBufferSize = 1;
    p.quillonScaleFactor = STANDARD_QUILLON_SCALE;
    p.write_rangeCalScaleFactor = 1.0f;
    micro_delay(SETTLE_BEFORE_UPDATE_US);
    p.filterTC = BIST_FILTER_TC;
    if (path->dsp != nullptr) path->dsp->write_dspV2PcorrectionOn(false);
    if (path->cwChanProcessing != nullptr) path->cwChanProcessing->setV2Pcorrection(false);
    path->CWUpdateParams();
    micro_delay(BIST_SETTLE_US);
}
