// The wexel V2P correction chain: the linearity points of a format-4 table
// pass through calibration offset, frequency-dependent linearity correction,
// cal factor, temperature compensation (with the CW range overlap), zero
// offsets, channel offset and frequency-dependent offset, and a natural
// cubic spline resampling into the table's `V2P`.  Each stage writes its own
// arrays and runs every later stage, so a change recomputes the chain from
// the stage it affects.  Also the temperature polynomials of the table, its
// calibration characteristics and the spline and interpolation helpers.
#pragma once

#include <cstdint>

#include "qzl/core/qzl_types.h"
#include "src/meas/eeprom_image.h"

struct sensor;
typedef uint16_t UInt1_14;

// Stage entry points; each runs its own stage and all later ones.  Until
// V2P_cal_correct has run on a table read from an image, the temperature
// and offset entries leave it as it is (see chainStarted).
void V2P_cal_correct(struct sensor* record, Format4_V2P_table* table);
void V2P_FDLC_correct(struct sensor* record, Format4_V2P_table* table);
void V2P_CF_correct(struct sensor* record, Format4_V2P_table* table);
// With `in_chunks` (the temperature task) the stage waits for the task's
// tick before each range and the zero stage once more.
void V2P_TC_correct(struct sensor* record, Format4_V2P_table* table, Qzl_Boolean in_chunks);
void V2P_zero_correct(struct sensor* record, Format4_V2P_table* table, Qzl_Boolean in_chunks);
void V2P_offset_correct(struct sensor* record, Format4_V2P_table* table, Qzl_Boolean in_chunks);
void V2P_convert(struct sensor* record, Format4_V2P_table* table, Qzl_Boolean offsetApplied, Qzl_Boolean in_chunks);

// The CW range overlap of the temperature stage: the points added to the
// lower and to the upper range.
void V2P_expandTCData(struct sensor* record, Format4_V2P_table* table, Qzl_Int16* lowerPointsAdded,
                      Qzl_Int16* upperPointsAdded);

// The temperature polynomials of points low_index..high_index of `range`
// at temperature T into TC_table.correction, and the zero polynomials of
// both ranges into ZTC_table.correction.
void V2P_generateTCTable(struct sensor* record, Format4_V2P_table* table, UInt1_14 T, uint8_t range,
                         uint16_t low_index, uint16_t high_index);
void V2P_generateZeroTCTable(struct sensor* record, Format4_V2P_table* table, UInt1_14 T);

// Calibration characteristics: the detector values of the calibration
// power at 50 MHz without calibration offset, into table->cal_char.
void V2P_calc_cal_char(struct sensor* record, Format4_V2P_table* table);
Qzl_Int32 V2P_calc_cal_char_range(struct sensor* record, Format4_V2P_table* table, uint8_t range);

// Natural cubic spline: the second derivatives Y2 of n points (X strictly
// ascending, n <= 72), and its value at x on the interval [index, index + 1].
constexpr int V2P_SPLINE_MAX_POINTS = F4_POINTS_AFTER_TC;
void spline(const float X[], const float Y[], uint8_t n, float Y2[]);
float splint(const float X[], const float Y[], const float Y2[], uint8_t index, float x);

// The straight line through (in_below, out_below) and (in_above, out_above)
// at in_actual; input type first.  Equal inputs give out_below.
int32_t interpolate_int32_int32(int32_t in_actual, int32_t in_below, int32_t in_above, int32_t out_below,
                                int32_t out_above);
float interpolate_int32_float32(int32_t in_actual, int32_t in_below, int32_t in_above, float out_below,
                                float out_above);
int32_t interpolate_float32_int32(float in_actual, float in_below, float in_above, int32_t out_below,
                                  int32_t out_above);
