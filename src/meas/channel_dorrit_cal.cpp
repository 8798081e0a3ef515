// The dorrit family's calibration on the meter's internal DC source: the
// path-gain calibration, the quick recalibration the temperature tracking
// asks for and the regeneration of the dorrit V2P table from the spline;
// with the float scaling helper floatShiftby2.
#include <cstring>

#include "include/channel.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardPeakCtrl.h"
#include "src/meas/dorrit_engine.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_change_services.h"
#include "src/meas/sensor_control.h"
#include "src/meas/trigger.h"
#include "src/meas/zero_cal_services.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr int DORRIT_RAW_POINTS = 3;
constexpr float GAIN_LOW = 1000.0f, GAIN_HIGH = 3500.0f;
// A shift of -17 divides by 131072: a quotient of 314572800 becomes a gain of 2400.
constexpr int GAIN_SHIFT = -17;

bool isDorrit(const struct sensor* s) { return s->type.series == T_SERIES && s->type.type == DORRIT; }

}  // namespace

// Multiplies by 2 to the power n by adding n to the exponent bits: 1.0f has exponent 127, and n =
// -17 makes it 110, which is 2^-17. Zero returns early because its exponent field is 0 and adding
// to it would produce a non-zero number. The sum is cut to 8 bits, so the caller must keep the
// result within the normal float range.
float floatShiftby2(float f, int n) {
    if (f == 0.0f) return 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    const uint32_t exponent = ((bits >> 23) + static_cast<uint32_t>(n)) & 0xFF;
    bits = (bits & ~(0xFFu << 23)) | (exponent << 23);
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Averages three raw lower-range readings of the internal source and divides them by the output
// expected at the sensor's temperature. A failure leaves the stored path gain as it was. The
// channel comes back in peak mode with its former acquisition mode.
bool ChannelAB::calibrateDorrit() {
    const acquisitionMode_t savedAcq = trigData.acquisitionMode;
    channel_changeMode(SENS_PEAK, ACQ_FREE_RUN, WAIT_MODE, 0, NOT_DOING_PEAK_ZERO);
    path->enableDorritAutoZero(false);
    if (sensor->sensorControl != nullptr) sensor->sensorControl->initSensorLatch(SENS_LATCH_METER_GAIN_RATIO);
    if (path->peakControl() != nullptr) path->peakControl()->setCalDACRoute(MB_DO_ZERO);
    if (path->dsp != nullptr) path->dsp->write_dspV2PcorrectionOn(false);

    double sum = 0;
    bool taken = true;
    for (int i = 0; i < DORRIT_RAW_POINTS && taken; ++i) {
        dspInterface::dsp_raw_meas_t raw{};
        taken = InitAndFetchRawMeasurement(&raw);
        sum += raw.LRangeAver;
    }
    const double measFloat = sum / DORRIT_RAW_POINTS;
    const float T = sensor->sensorControl != nullptr ? sensor->sensorControl->temperatureVTherm : 0.0f;
    const float* a = sensor->eepromRamImage.formatDependent.format5.V2P_table.DCData[DZ_VOUTDC_Z];
    // Cubic in T, evaluated in nested form. Without a sensor control T is 0 and the result is just
    // the DZ_A0 coefficient.
    const float voutdcZ = a[DZ_A0] + T * (a[DZ_A1] + T * (a[DZ_A2] + T * a[DZ_A3]));
    const float gain = floatShiftby2(static_cast<float>(measFloat / voutdcZ), GAIN_SHIFT);
    pell_printf("measFloat %f, VOUTDC_Z %f (T = %f), gain %f \n", measFloat, double(voutdcZ), double(T), double(gain));
    // A missing acquisition fails the calibration rather than storing a gain
    // made of part of the readings.
    const bool failed = !taken || !(gain > GAIN_LOW && gain < GAIN_HIGH);
    if (!failed && istateHandle != nullptr)
        istateHandle->safeWrite(istateHandle, IST_dorritPathGain, &gain, channel, QZL_TYPE_F32);
    channel_changeMode(SENS_PEAK, savedAcq, channel_init_mode, 0, NOT_DOING_PEAK_ZERO);
    return !failed;
}

void ChannelAB::doQuickDorritCalibrate() {
    const bool ccdfWasContinuous = ccdf_isContinuousOn(ccdf);
    if (resetInProgress || !isDorrit(sensor)) return;
    // Held until the end, so the returns must stay above this line or give the semaphore back.
    semTake(TCUpdateSemaphore, WAIT_FOREVER);
    ChannelAB* other = otherChannel();
    if (other != nullptr) {
        // Asks the other channel's task to park itself in handleDspAccess. A triggered measurement
        // under way there is allowed to finish before its DSP is stopped.
        eventSend(other->pid, DSP_ACCESS_EVENT);
        while (other->doingTriggeredMeasurement) taskDelay(1);
        other->channel_setup_DSP_interrupts_and_running(WAIT_MODE);
    }
    stopMeasInterrupt();
    const channel_initiation_mode_t savedInit = channel_init_mode;
    // calibrateDorrit ends by restoring the mode with channel_init_mode. Holding it at WAIT_MODE
    // keeps that step from starting acquisition early; the saved value is put back before the
    // restart below.
    channel_init_mode = WAIT_MODE;
    path->enableDorritAutoZero(false);
    enableTCUpdateProcess = 0;
    battery_setAccess(false);
    // Tested again because a reset may have begun during the waits above.
    if (!resetInProgress) {
        quickDorritCal = true;
        calibrateDorrit();
        quickDorritCal = false;
    }
    enableTCUpdateProcess = 1;
    battery_setAccess(true);
    channel_init_mode = savedInit;
    channel_makeSureDSPisReadyForNewInit();
    channel_setup_DSP_interrupts_and_running(channel_init_mode);
    if (other != nullptr && other->sensorPresent() && other->mode == CW_MODE)
        other->channel_setup_DSP_interrupts_and_running(other->channel_init_mode);
    if (ccdfWasContinuous) ccdf_enableCCDF(ccdf, true);
    // handleTrigger of the other channel may be polling this flag before it starts a triggered
    // measurement.
    autoCalEventSent = false;
    // Pairs with the semTake in handleDspAccess, which lets the other channel's task go on.
    if (other != nullptr) semGive(other->semChannelLockSem);
    semGive(TCUpdateSemaphore);
}

// Works in two steps: the spline gives the powers before offset, then generateV2PwithOffset builds
// the table from them. It uses the stored path gain, the frequency setting and the present
// temperature.
void ChannelAB::generateDorritV2P(bool withDelays) {
    uint64_t start = 0;
    tb_get(&start);
    const float gain = istRead<Qzl_Float32>(IST_dorritPathGain, channel, QZL_TYPE_F32, 2400.0f);
    double freq = istReadF64(IST_conf_frequency, channel);
    const float T = sensor->sensorControl != nullptr ? sensor->sensorControl->temperatureVTherm : 0.0f;
    vantor1_printf(logLevelInfo, "V2P_generate freq %g, temp %g, gain %g\n", freq, double(T), double(gain));
    Format5_V2P_table& t = sensor->eepromRamImage.formatDependent.format5.V2P_table;
    // The frequency is held within the table's range, so a setting outside it uses the nearest end
    // and the spline is not extrapolated.
    if (freq < t.minTableFreq) freq = t.minTableFreq;
    if (freq > t.maxTableFreq) freq = t.maxTableFreq;
    if (sensor->dorritV2PEngine == nullptr) return;
    sensor->dorritV2PEngine->V2PSplineEvaluate(freq, T, gain, t.ParrayBeforeOffset_W, &t.updatedByParamChange,
                                               withDelays);
    if (withDelays) {
        // A parameter change during the slow evaluation makes its powers stale, so a set flag
        // stops the run before the offset step. The form without delays does not test the flag
        // here.
        if (t.updatedByParamChange) return;
        taskDelay(1);
    }
    sensor->dorritV2PEngine->generateV2PwithOffset(sensor);
    uint64_t end = 0;
    tb_get(&end);
    tb_show_duration(end - start, tb_ms, logLevelInfo);
}
