// The zero of a USB-sensor channel C or D: the sensor zeroes itself; the
// channel shows the zero, keeps the power reference off meanwhile and waits
// for the sensor (polling its calibration status, or for the query form's
// answer).
#include <cstdint>

#include "include/channel.h"
#include "src/display/display.h"
#include "src/hardware/hardware_init.h"
#include "src/meas/calibrator.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor_change_services.h"
#include "src/meas/usb_sensor_link.h"
#include "src/scpi/status_report.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr int POLL_TICKS = 50, POLLS = 70, END_WAIT_TICKS = 70, ERROR_SHOW_TICKS = 200;
constexpr int STATUS_TIMEOUT_MS = 8000;

}  // namespace

void ChannelCD::channel_doZero() {
    fpWindows.dontUpdateMeasurement = true;
    status_report_channel(STATUS_CALIBRATING_SET, channel);
    DisplaySetCondition(ZEROING, channel);
    const bool refWasOn = calibrator != nullptr && calibrator->isOn;
    if (calibrator != nullptr) calibrator->off();
    battery_setAccess(false);

    if (zeroingNonQuery) {
        zeroingNonQuery = 0;
        // A sensor that does not answer or stays busy has not zeroed.
        bool done = false;
        for (int poll = 0; poll < POLLS && !done; ++poll) {
            taskDelay(POLL_TICKS);
            int16_t status = 0;
            if (scpi_usb_sensor_send(channel, "STAT:OPER:CAL:COND?", 1, STATUS_TIMEOUT_MS, USB_QZL_INT16, &status) !=
                hap_OK)
                break;
            done = status == 0;
        }
        if (!done) {
            vantor1_printf(logLevelFault, "ChannelCD::channel_doZero: the sensor did not complete its zero\n");
            zeroError = 1;
            DisplaySetCondition(ZERO_ERROR, channel);
            taskDelay(ERROR_SHOW_TICKS);
        }
    } else {
        semTake(zeroCalCompleteSemaphore, WAIT_FOREVER);
        if (istReadBool(IST_diag_zero_check, 0, 1) && zeroError) {
            DisplaySetCondition(ZERO_ERROR, channel);
            taskDelay(ERROR_SHOW_TICKS);
        }
    }

    zeroing = 0;
    DisplayClearCondition(ZEROING, channel);
    status_report_channel(STATUS_CALIBRATING_CLR, channel);
    if (refWasOn) calibrator->on();
    battery_setAccess(true);
    taskDelay(END_WAIT_TICKS);
    fpWindows.dontUpdateMeasurement = false;
    Qzl_Boolean on = 1;
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, IST_diag_zero_check, &on, 0, QZL_TYPE_BOOLEAN);
}
