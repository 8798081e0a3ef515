// The zero of a peak channel's two gain paths: the basic zero (offset DACs,
// gain ratio and the raw zero of every sensor and meter range), the zero the
// peak conversion uses with its temperature and auto-zero corrections, and
// the running filter of the dorrit sensors' automatic zero.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "include/channel.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardPeakCtrl.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_control.h"
#include "src/meas/dorrit_temperature.h"
#include "src/meas/wexel_v2p.h"
#include "src/utils/logging.h"

namespace {

constexpr int32_t PEAK_ZERO_GATE_OFFSET = 10000, RATIO_CAPTURE = 150000;
constexpr int32_t ZERO_GATE_OFFSET = 20000, ZERO_CAPTURE = 500000;
constexpr int SENSOR_RANGES = 2;
constexpr int PEAK_TABLE = 1;                       // format-4 V2P table of the peak mode
constexpr uint64_t TICKS_PER_MS = 25000;            // time base: 25 per microsecond
constexpr uint64_t LONGEST_GAP_TICKS = 500000000;   // 20 s
constexpr uint64_t FILTER_TIME_MS = 20000;
constexpr int64_t SMALLEST_N = 5;

bool isTSeriesOf(const struct sensor* s, sensor_type_t type) {
    return s != nullptr && s->type.series == T_SERIES && s->type.type == type;
}
bool hasSensor(const struct sensor* s) { return s != nullptr && s->type.series != NO_SENSOR; }

// A float mean to an integer by truncation, held to the 32-bit range.
int32_t truncated(float v) {
    if (std::isnan(v)) return 0;
    const double d = std::clamp(double(v), double(INT32_MIN), double(INT32_MAX));
    return int32_t(d);
}

}  // namespace

bool ChannelAB::measurePeakPathBasicZero() {
    eventReceive(DSP_MEAS_EVENT, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, NO_WAIT, &tmp_events);
    path->dsp->write_dspV2PcorrectionOn(false);
    path->enableDorritAutoZero(false);

    bool offsetFailed = false;
    if (!istReadBool(IST_diag_zero_dtd, 0)) offsetFailed = offsetAdjust() != 0;
    channel_setUpDSPcaptureSizeForPeakZero(PEAK_ZERO_GATE_OFFSET, RATIO_CAPTURE);
    const bool ratioFailed = calPeakPathRatio() != 0;
    channel_setUpDSPcaptureSizeForPeakZero(ZERO_GATE_OFFSET, ZERO_CAPTURE);

    path->peakControl()->setCalDACRoute(disableAutoZeroswitchForDorrit ? MB_DISABLE_CAL : MB_DO_ZERO);
    path->dsp->write_gainCorrections(0.0f, 0, 0, 0, 0, true);
    path->dapAssemblyCtrl->acqCtrl->EnableGainOffsetCorr(false);
    path->EnableMeasInterrupt();

    const bool withSensor = hasSensor(sensor);
    const sensor_range_t savedRange = withSensor ? sensor->range : RANGE_LOWER;
    bool zeroFailed = false;
    const int ranges = isTSeriesOf(sensor, WEXEL) ? SENSOR_RANGES : 1;
    if (!channel_zeroAllRangesWexelPeak(measured_zero, measured_zero_sd, ranges)) {
        vantor1_printf(logLevelFault, "channel %d: peak zero not measured, the old zero kept\n", int(channel));
        channel_showZeroError();
        zeroFailed = true;
    } else if (ranges == SENSOR_RANGES) {
        zeroFailed = channel_checkForBadPeakZero(measured_zero, SENSOR_RANGES);
    } else {
        if (withSensor) zeroFailed = channel_checkForBadPeakZero(measured_zero, 1);
        for (int m = 0; m < 2; ++m) {
            measured_zero[1][m] = measured_zero[0][m];
            measured_zero_sd[1][m] = measured_zero_sd[0][m];
            autoFiltered_zero[0][m] = measured_zero[0][m];
        }
    }

    if (withSensor) {
        changeSensorRange(savedRange);
        path->dsp->write_dspV2PcorrectionOn(true);
    }
    path->peakControl()->setCalDACRoute(MB_DISABLE_CAL);
    tb_get(&lastMeasTime_ticks);
    return !(zeroFailed || offsetFailed || ratioFailed);
}

// The ranges are measured into a copy, which replaces the zeros only when
// every acquisition was taken.
bool ChannelAB::channel_zeroAllRangesWexelPeak(int32_t zero[][2], int32_t zero_sd[][2], int num_of_sensor_ranges) {
    int32_t measured[SENSOR_RANGES][2] = {}, measured_sd[SENSOR_RANGES][2] = {};
    const int ranges = std::clamp(num_of_sensor_ranges, 0, SENSOR_RANGES);
    bool taken = true;
    path->SetMeterRange(METER_RANGE_LOWER);
    for (int r = ranges - 1; r >= 0 && taken; --r) {
        if (r == 0) {
            changeSensorRange(RANGE_LOWER);
            micro_delay(uint32_t(std::max<Qzl_Int32>(0, istReadI32(IST_diag_zero_del_src, 0, 1000000))));
        } else {
            changeSensorRange(RANGE_UPPER);
        }
        taken = channel_zeroRangeWexelPeak(&measured[r][0], &measured_sd[r][0], &measured[r][1], &measured_sd[r][1]);
    }
    path->SetMeterRange(METER_RANGE_AUTO);
    if (!taken) return false;
    for (int r = 0; r < ranges; ++r)
        for (int m = 0; m < 2; ++m) {
            zero[r][m] = measured[r][m];
            zero_sd[r][m] = measured_sd[r][m];
        }
    return true;
}

bool ChannelAB::channel_zeroRangeWexelPeak(int32_t* l_zero, int32_t* l_zero_sd, int32_t* u_zero, int32_t* u_zero_sd) {
    dspInterface::dsp_raw_meas_t raw{};
    if (!InitAndFetchRawMeasurement(&raw)) return false;
    *l_zero = truncated(raw.LRangeAver);
    *l_zero_sd = truncated(raw.LRangeStdDev);
    *u_zero = truncated(raw.HRangeAver);
    *u_zero_sd = truncated(raw.HRangeStdDev);
    return true;
}

Qzl_Boolean ChannelAB::channel_checkForBadPeakZero(int32_t zero[][2], int num_of_sensor_ranges) {
    for (int m = 0; m < 2; ++m)
        for (int r = 0; r < num_of_sensor_ranges; ++r)
            if (channel_checkForBadZero(zero[r][m])) return 1;
    return 0;
}

void ChannelAB::peakGenerateActualZero(bool doTempBasedCorrections) {
    const bool withSensor = hasSensor(sensor);
    const bool dorrit = isTSeriesOf(sensor, DORRIT);
    Format5_V2P_table& dorritTable = sensor->eepromRamImage.formatDependent.format5.V2P_table;
    Format4_V2P_table& peakTable = sensor->eepromRamImage.formatDependent.format4.V2P_table[PEAK_TABLE];
    if (withSensor && doTempBasedCorrections && sensor->sensorControl != nullptr) {
        if (dorrit) {
            const float vTherm = sensor->sensorControl->temperatureVTherm;
            generateDorritZeroTCcorrection(sensor, &dorritTable, vTherm);
            generateDorritAutoZeroErrorcorrection(sensor, &dorritTable, vTherm);
        } else {
            V2P_generateZeroTCTable(sensor, &peakTable, sensor->sensorControl->temperatureBrune);
        }
    } else {
        dorritTable.ZTCcorrection = 0;
        dorritTable.autoZeroErrorCorrection = 0;
    }

    const float ratio = path->gainRatio();
    for (int r = 0; r < SENSOR_RANGES; ++r) {
        int32_t zeroTC = 0;
        if (dorrit) {
            zeroTC = dorritTable.ZTCcorrection;
            measured_zero[r][0] = autoFiltered_zero[0][0];
            if (disableAutoZeroswitchForDorrit) {
                pell_printf("No Auto zero switch correction\n");
            } else {
                const float correction = float(dorritTable.autoZeroErrorCorrection) * ratio;
                pell_printf("AutoZero Switch Correction  %f\n", double(correction));
                measured_zero[r][0] += truncated(correction);
            }
            measured_zero[r][1] = autoFiltered_zero[0][1];
        } else if (withSensor) {
            zeroTC = peakTable.ZTC_table.correction[r];
            (r == 0 ? ZTC_corr_zadj_pk_lower : ZTC_corr_zadj_pk_upper) = zeroTC;
        }
        sensor->peak_zero[r][0] = measured_zero[r][0] - truncated(float(zeroTC) * ratio);
        sensor->peak_zero[r][1] = measured_zero[r][1] - zeroTC;
        for (int m = 0; m < 2; ++m) sensor->peak_zero_sd[r][m] = measured_zero_sd[r][m];
    }

    const Is_IdStruct* item = channel == CHANNEL_B ? IST_sensor_zero_peak_ChB : IST_sensor_zero_peak_ChA;
    if (istateHandle == nullptr) return;
    for (int r = 0; r < SENSOR_RANGES; ++r)
        for (int m = 0; m < 2; ++m) {
            const Is_Index i = istateHandle->calcFlatIndex(istateHandle, item, 2, r, m);
            istateHandle->safeWrite(istateHandle, item, &sensor->peak_zero[r][m], i, QZL_TYPE_I32);
        }
}

void ChannelAB::processAutoDorritZero(Qzl_Int32 rawDorritZeroHi, Qzl_Int32 rawDorritZeroLo) {
    uint64_t now = 0;
    tb_get(&now);
    const uint64_t elapsed = now - lastMeasTime_ticks;
    lastMeasTime_ticks = now;
    uint64_t ms = elapsed > LONGEST_GAP_TICKS ? FILTER_TIME_MS : elapsed / TICKS_PER_MS;
    // Readings less than 1 ms apart count as 1 ms apart (chosen): the
    // filter's weight is defined for them too.
    if (ms == 0) ms = 1;
    int64_t n = int64_t(FILTER_TIME_MS) / int64_t(ms);
    if (n <= SMALLEST_N - 1) n = SMALLEST_N;
    const Qzl_Int32 raws[2] = {rawDorritZeroHi, rawDorritZeroLo};
    for (int e = 0; e < 2; ++e) {
        const int32_t scaled = int32_t(uint32_t(raws[e]) * 16u);   // formed in 32 bits
        autoFiltered_zero[0][e] = int32_t((int64_t(autoFiltered_zero[0][e]) * n + int64_t(scaled)) / (n + 1));
    }
}
