// The built-in data of the 622X sensors, which carry no EEPROM: the
// detector-to-power tables of the A and D types (the B, H and X types use
// the A table), the cal characteristics and the zero and calibration
// averaging shifts by type (A_TYPE to X_TYPE).
#pragma once

#include <cstdint>

#include "src/meas/eeprom_image.h"

extern const uint32_t A_type_V2P[V2P_SEGMENTS][V2P_SEGMENT_POINTS];
extern const uint32_t D_type_V2P[V2P_SEGMENTS][V2P_SEGMENT_POINTS];
extern const uint64_t QV622X_cal_char[5];
extern const uint8_t QV622X_sensor_zero_average_shifts[5];
extern const uint8_t QV622X_sensor_cal_average_shifts[5];
