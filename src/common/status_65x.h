// The status events of the emulated 652/653 meter, raised by the channels,
// the calculation and the emulation itself.
#pragma once

enum status_65x_t {
    QV65x_MEAS_DONE = 0, QV65x_CANNOT_ZERO, QV65x_CAL_ERROR, QV65x_CHA_INPUT_OVERLOAD, QV65x_CHA_INPUT_OVLD_CLR,
    QV65x_CHB_INPUT_OVERLOAD, QV65x_CHB_INPUT_OVLD_CLR, QV65x_CHA_ZERO_NEEDED, QV65x_CHA_ZERO_NEEDED_CLR,
    QV65x_CHB_ZERO_NEEDED, QV65x_CHB_ZERO_NEEDED_CLR, QV65x_ZERO_CAL_DONE, QV65x_DOING_ZERO_CAL,
    QV65x_CLR_ZERO_CAL_DONE, QV65x_RANGE_UP, QV65x_UP_RANGE_DONE, QV65x_OVER_LIMIT_A, QV65x_OVER_LIMIT_B,
    QV65x_UNDER_LIMIT_A, QV65x_UNDER_LIMIT_B, QV65x_OVER_LIMIT_CLR_A, QV65x_OVER_LIMIT_CLR_B,
    QV65x_UNDER_LIMIT_CLR_A, QV65x_UNDER_LIMIT_CLR_B, QV65x_NO_CHA_SENSOR_CONNECTED, QV65x_CHA_SENSOR_CONNECTED,
    QV65x_NO_CHB_SENSOR_CONNECTED, QV65x_CHB_SENSOR_CONNECTED, QV65x_SENSOR_ERROR_A, QV65x_SENSOR_ERROR_B,
    QV65x_SENSOR_ERROR_CLEAR_A, QV65x_SENSOR_ERROR_CLEAR_B, QV65x_LOG_ERROR, QV65x_LOG_ERROR_CLEAR,
    QV65x_NO_REF_A, QV65x_NO_REF_B,
};

// Records an event in the emulated status (src/yacc_tabs); ignored while
// SCPI is the language.
void reportStatus_65x(status_65x_t event);

// The way of the libraries below the emulation to it: start-up hands over
// reportStatus_65x before any task runs; until then (and in a program
// without the emulation) an event goes nowhere.
struct Status65xServices {
    void (*report)(status_65x_t event) = nullptr;
};
extern Status65xServices status65x_services;
inline void report65xEvent(status_65x_t event) {
    if (status65x_services.report != nullptr) status65x_services.report(event);
}
