// Status reporting of the instrument's own happenings: a channel, a window or
// the instrument as a whole passes a status event code, these routines turn
// it into the SCPI status-register bits and error-queue entries of the global
// status reporter (and, while an old-model language runs, into the emulated
// meter's events).  They keep no state and run in the caller's task.
#pragma once

#include "qzl/core/qzl_types.h"
#include "src/scpi/scpi_utils.h"

// Status event codes: a numbering of their own, not reporter happenings.
enum : Qzl_Happening {
    STATUS_MEASURING_SET = 200,
    STATUS_MEASURING_CLR = 201,
    STATUS_CALIBRATING_SET = 202,
    STATUS_CALIBRATING_CLR = 203,
    STATUS_WAIT_TRIG_SET = 204,
    STATUS_WAIT_TRIG_CLR = 205,
    STATUS_SENSOR_READ_SET = 206,
    STATUS_SENSOR_READ_CLR = 207,
    STATUS_SENSOR_CONNECTED_SET = 208,
    STATUS_SENSOR_CONNECTED_CLR = 209,
    STATUS_SENSOR_ERROR_SET = 210,
    STATUS_SENSOR_ERROR_CLR = 211,
    STATUS_SENSOR_REAR_CLR = 212,
    STATUS_SENSOR_REAR_SET = 213,
    STATUS_KEY_PRESSED = 214,
    STATUS_SELF_TEST_FAIL = 215,
    STATUS_UNDER_LIMIT_SET = 216,
    STATUS_UNDER_LIMIT_CLR = 217,
    STATUS_OVER_LIMIT_SET = 218,
    STATUS_OVER_LIMIT_CLR = 219,
    STATUS_OVERLOAD_SET = 220,
    STATUS_OVERLOAD_CLR = 221,
    STATUS_ZERO_ERROR = 222,
    STATUS_CAL_ERROR = 223,
    STATUS_LOG_ERROR_SET = 224,
    STATUS_LOG_ERROR_CLR = 225,
    STATUS_ZERO_REQUIRED_SET = 226,
    STATUS_ZERO_REQUIRED_CLR = 227,
    STATUS_BATTERY_LOW_SET = 228,
    STATUS_BATTERY_LOW_CLR = 229,
    STATUS_BATTERY_CRITICAL_SET = 230,
    STATUS_BATTERY_CRITICAL_CLR = 231,
    STATUS_BATTERY_EMPTY_SET = 232,
    STATUS_BATTERY_EMPTY_CLR = 233,
    STATUS_DEV_TWELVE_SET = 234,
    STATUS_DEV_TWELVE_CLR = 235,
    STATUS_FAN_FAIL_SET = 236,
    STATUS_FAN_FAIL_CLR = 237,
    STATUS_LOWER_LIMIT_FAIL_SET = 238,
    STATUS_LOWER_LIMIT_FAIL_CLR = 239,
    STATUS_UPPER_LIMIT_FAIL_SET = 240,
    STATUS_UPPER_LIMIT_FAIL_CLR = 241,
    STATUS_CAPTURE_BUFFER_ERROR = 242,
    STATUS_SELF_TEST_RUNNING_SET = 243,
    STATUS_SELF_TEST_RUNNING_CLR = 244,
};

void status_report(Qzl_Happening hap);
void status_report_channel(Qzl_Happening hap, channel_t channel);
void status_report_window(Qzl_Happening hap, window_t window);
// The 653 emulation's limit checking off, as the limits go off: through the
// emulation's own clearing, handed over at start-up by src/main
// (scpi_services.h; none before).
void clear_limit_state_653();
