// The set-ups of the sensors whose linearity is corrected by their own V2P
// tables: the CW set-up of a wexel sensor (chopped CW processing with the
// wexel correction chain), the peak set-up of wexel and dorrit sensors on
// the acquisition board (video filters, peak zeros, gain corrections, V2P
// table, range and sample rate), and the merged video filters loaded for a
// T-Series sensor of unknown type.
#include "include/channel.h"
#include "include/cwProcessing.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/meas/filter.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/meas/video_filters.h"
#include "src/meas/wexel_v2p.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr float WEXEL_QUILLON_SCALE = 1.0f;
constexpr int SENSOR_RANGES = 2;

bool isTSeries(const struct sensor* s, sensor_type_t type) {
    return s->type.series == T_SERIES && s->type.type == type;
}

bool hasFormat4Tables(const struct sensor* s) { return s->type.series == T_SERIES && s->type.eeprom_format == 4; }

void setFloatFilters(ChannelAB* c) {
    for (measFilters_t& f : c->measFilters) {
        if (f.mainFilter != nullptr) f.mainFilter->filter_type = FILTER_FLOAT64;
        if (f.miniFilter != nullptr) f.miniFilter->filter_type = FILTER_FLOAT64;
    }
}

}  // namespace

// The three merged video filters of both sensor ranges into the DSP.
void ChannelAB::writeMergedFilters(uint32_t sensorBandwidth, uint32_t sampleRate) {
    if (path->dsp == nullptr) return;
    for (sensor_range_t range : {RANGE_LOWER, RANGE_UPPER}) {
        const bandwidthBlock_t& block = mergedBandwidthFilters[range - 1];
        for (videoBW_t bw : {VIDEO_BW_LOW, VIDEO_BW_MEDIUM, VIDEO_BW_HIGH})
            path->dsp->write_filter_coefficients(bw, range, block.filterType, sensorBandwidth,
                                                 &block.setting[bw - 1], sampleRate);
    }
}

void ChannelAB::loadMergedVideoFilters() {
    if (mergedBandwidthFilters[0].setting[0].no_of_coeffs != 0)
        writeMergedFilters(OTHER_VIDEO_BANDWIDTH, OTHER_VIDEO_SAMPLE_RATE);
}

void ChannelAB::channel_setup_for_WEXEL_CW(acquisitionMode_t, channel_initiation_mode_t init) {
    cwParameterBlock();
    path->cwParams().quillonScaleFactor = WEXEL_QUILLON_SCALE;
    setFloatFilters(this);
    clearMovingAverageFilters();
    sensor->initialiseAutoFilterBreaksAndLengths(sensor);
    adjustChannelOffsetDependantData();
    if (path->cwChanProcessing != nullptr) path->cwChanProcessing->setCWMeterRange(METER_RANGE_AUTO);
    if (sensor->EEPROM_hasBeenRead) sensor->updateTCTable(sensor);
    Format4_V2P_table* tables = sensor->eepromRamImage.formatDependent.format4.V2P_table;
    if (hasFormat4Tables(sensor)) V2P_cal_correct(sensor, &tables[CW_MODE]);
    else pell_printf("Wexel CW set-up: no format 4 V2P tables to correct\n");
    path->CWUpdateParams();
    if (path->cwChanProcessing != nullptr) {
        path->cwChanProcessing->setWexelV2PTable(&tables[mode].V2P);
        path->cwChanProcessing->setV2Pcorrection(true);
    }
    if (path->dsp != nullptr) path->dsp->write_dspV2PcorrectionOn(true);
    changeSensorRange(sensor->range);
    cwPreFilter();
    channel_setup_DSP_interrupts_and_running(init);
}

void ChannelAB::channel_setup_DSP_for_WEXEL_PEAK(acquisitionMode_t acq, channel_initiation_mode_t init,
                                                 doingPeakZero_t peakZero) {
    const bool wexel = isTSeries(sensor, WEXEL);
    pell_printf("Setting up DSP for %s peak\n", wexel ? "wexel" : "dorrit");
    if (!quickDorritCal) {
        setFloatFilters(this);
        clearMovingAverageFilters();
    }
    sensor->initialiseAutoFilterBreaksAndLengths(sensor);
    adjustChannelOffsetDependantData();
    writeMergedFilters(wexel ? WEXEL_VIDEO_BANDWIDTH : OTHER_VIDEO_BANDWIDTH,
                       wexel ? WEXEL_VIDEO_SAMPLE_RATE : OTHER_VIDEO_SAMPLE_RATE);

    peakData.videoBW_selected = VIDEO_BW_OFF;
    traceModeEnabled = 0;
    autoData.trig_auto_level = INVALID_VALUE_MARKER;
    autoData.auto_delay_done = 0;

    const Is_IdStruct* stored = channel == CHANNEL_A ? IST_sensor_zero_peak_ChA : IST_sensor_zero_peak_ChB;
    if (istateHandle != nullptr)
        for (int r = 0; r < SENSOR_RANGES; ++r)
            for (int m = 0; m < 2; ++m) {
                const Is_Index i = istateHandle->calcFlatIndex(istateHandle, stored, 2, r, m);
                istateHandle->safeRead(istateHandle, stored, &sensor->peak_zero[r][m], i, QZL_TYPE_I32);
            }

    if (wexel) loadWexelPeakPath();
    else loadDorritPeakPath();

    if (path->dsp != nullptr) path->dsp->write_dspV2PcorrectionOn(true);
    channel_setUpPeakTriggerParams(acq, peakZero, init);
    sensor->getOverload_radc(sensor, &peakOverload_radc_u);
}

// The dorrit sensor's one sensor range: the same offsets for both, the
// correction done by the board's FPGA, and its V2P table made again.
void ChannelAB::loadDorritPeakPath() {
    uint32_t hi = 0, lo = 0;
    dorritPathOffsets(&hi, &lo);
    if (path->dsp != nullptr) path->dsp->write_gainCorrections(path->invertedGainRatio(), hi, lo, hi, lo, false);
    DAPAcqCtrlBase* acq = path->dapAssemblyCtrl != nullptr ? path->dapAssemblyCtrl->acqCtrl : nullptr;
    if (acq != nullptr) {
        acq->SetGainOffsetCorr(path->gainRatio(), hi, lo);
        acq->EnableGainOffsetCorr(true);
    }
    generateDorritV2P(false);
    if (path->dsp != nullptr) path->dsp->write_V2P_table(sensor->eepromRamImage.formatDependent.format5.V2P_table.V2P);
    ccdf_reGenerateLookup(ccdf);
}

// The wexel sensor's two sensor ranges with their own zero corrections,
// corrected by the DSP, the peak-path V2P table, the range thresholds, the
// range and the sample rate.
void ChannelAB::loadWexelPeakPath() {
    Format4_V2P_table* tables = sensor->eepromRamImage.formatDependent.format4.V2P_table;
    DAPAssemblyBase* board = path->dapAssemblyCtrl;
    loadWexelGainCorrections();
    if (board != nullptr && board->acqCtrl != nullptr) board->acqCtrl->EnableGainOffsetCorr(false);
    if (sensor->EEPROM_hasBeenRead) sensor->updateTCTable(sensor);
    if (hasFormat4Tables(sensor)) {
        V2P_cal_correct(sensor, &tables[PEAK_MODE]);
        sensor->updateTCTable(sensor);
    } else {
        pell_printf("Wexel peak set-up: no format 4 V2P tables to correct\n");
    }
    if (path->dsp != nullptr) path->dsp->write_V2P_table(tables[PEAK_MODE].V2P);
    if (board != nullptr && board->triggerCtrl != nullptr) channel_setAutoRangingLevels();
    if (rangeHoldState == RANGE_UPPER || rangeHoldState == RANGE_LOWER) {
        changeSensorRange(rangeHoldState);
    } else if (trigData.acquisitionMode != ACQ_FREE_RUN) {
        changeSensorRange(RANGE_UPPER);
        path->EnableSensorAutoRange();
    } else {
        changeSensorRange(sensor->range);
    }
    const float rate = float(WEXEL_VIDEO_SAMPLE_RATE);
    if (board != nullptr && board->acqCtrl != nullptr) board->acqCtrl->SetSamplingRate(rate);
    if (board != nullptr && board->triggerCtrl != nullptr) board->triggerCtrl->SetSamplingRate(rate);
}
