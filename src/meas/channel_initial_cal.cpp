// The calibrations that run right after a wexel or dorrit sensor has been
// connected: the peak path's offsets and gain ratio for a wexel sensor, and
// the peak-path zero and the calibration of a dorrit sensor.  Both keep the
// temperature task and commanded zeroing and calibration out meanwhile, and
// the battery monitor off the shared bus as any zero and calibration do.
#include "include/channel.h"
#include "src/display/display.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/hardware_init.h"
#include "src/meas/calibrator.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_change_services.h"
#include "src/meas/sensor_control.h"
#include "src/scpi/status_report.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr int START_WAIT_TICKS = 20;
constexpr int32_t PEAK_ZERO_GATE_OFFSET = 10000, RATIO_CAPTURE = 150000;

}  // namespace

void ChannelAB::doInitialWexelMeterGainRatioCal() {
    const channel_initiation_mode_t savedInit = channel_init_mode;
    semTake(TCUpdateSemaphore, WAIT_FOREVER);
    semTake(noInitialZeroCalOverlap, WAIT_FOREVER);
    const bool refWasOn = calibrator != nullptr && calibrator->isOn;
    if (calibrator != nullptr) calibrator->off();
    enableTCUpdateProcess = 0;
    battery_setAccess(false);
    channel_init_mode = WAIT_MODE;

    path->ClearOverRange();
    channel_changeMode(SENS_PEAK, ACQ_FREE_RUN, WAIT_MODE, 1, DOING_PEAK_ZERO);
    eventReceive(DSP_MEAS_EVENT, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, NO_WAIT, &tmp_events);
    if (path->dsp != nullptr) path->dsp->write_dspV2PcorrectionOn(false);
    path->enableDorritAutoZero(false);
    if (!istReadBool(IST_diag_zero_dtd, 0)) {
        path->SetOffsetDACsDefault();
        offsetAdjust();
    }
    channel_setUpDSPcaptureSizeForPeakZero(PEAK_ZERO_GATE_OFFSET, RATIO_CAPTURE);
    calPeakPathRatio();   // a failed measurement keeps a plausible ratio or sets the default

    channel_init_mode = savedInit;
    if (refWasOn) calibrator->on();
    enableTCUpdateProcess = 1;
    battery_setAccess(true);
    semGive(noInitialZeroCalOverlap);
    semGive(TCUpdateSemaphore);
}

void ChannelAB::doInitialDorritZeroCal() {
    const channel_initiation_mode_t savedInit = channel_init_mode;
    channel_init_mode = WAIT_MODE;
    status_report_channel(STATUS_CALIBRATING_SET, channel);
    DisplaySetCondition(ZEROING, channel);
    taskDelay(START_WAIT_TICKS);
    battery_setAccess(false);
    auto failed = [this](const char* what) {
        DisplaySetCondition(CAL_ERROR, channel);
        calError = 1;
        pell_printf("Initial dorrit %s failed\n", what);
    };

    do {
        if (sensor->sensorControl != nullptr) sensor->sensorControl->checkAndCalibrateTempADC();
        if (path->PendingSensorChange()) break;
        channel_changeMode(SENS_PEAK, ACQ_FREE_RUN, WAIT_MODE, 1, DOING_PEAK_ZERO);
        if (path->PendingSensorChange()) break;
        const bool zeroed = measurePeakPathBasicZero();
        if (path->PendingSensorChange()) break;
        if (!zeroed) {
            failed("zero");
            break;
        }
        haveZeroed = 1;
        peakGenerateActualZero(false);
        if (path->PendingSensorChange()) break;
        const bool calibrated = calibrateDorrit();
        if (path->PendingSensorChange()) break;
        if (!calibrated) failed("calibration");
        else haveCalibrated = 1;
        peakGenerateActualZero(true);
    } while (false);

    battery_setAccess(true);
    channel_init_mode = savedInit;
    zeroing = 0;
    DisplayClearCondition(ZEROING, channel);
    status_report_channel(STATUS_CALIBRATING_CLR, channel);
}
