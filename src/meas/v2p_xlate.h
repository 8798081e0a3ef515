// V2P generation of the format 1-3 sensors: the two linearity ranges joined
// into one curve, the detector value at the maximum power, and power against
// detector value sampled at 5 x 65 points by piecewise cubic interpolation.
#pragma once

#include <cstdint>

#include "src/meas/eeprom.h"

struct EEPROMB_LN_F1;

// Builds format123.V2P_table from a decoded linearity block.  False, with
// nothing changed, for data that give no meaningful table: detector values
// that do not rise along the joined curve (repeated values divide by zero
// in the interpolation), a curve longer than the arrays, a power step that
// is not positive, or a maximum power outside the curve.
bool setEepromRamImage_From_EepromBLin1(const EEPROMB_LN_F1* lin, EepromSensor* s);
double calculateGainRatio(const EEPROMB_LN_F1* lin);

void gainAdjustLinData(const EEPROMB_LN_F1* lin, double gain, double* V);
void calculate_Parray(long n, double start, double step, double* P);
double findV_for_maxPower(const double* V, const double* P, double maxP);
double linear_interpolate(const double* V, const double* P, double x, uint8_t i);
double interpolate(const double* P, const double* V, double x, uint8_t i);
// Neville's algorithm over xa[1..n], ya[1..n] (n <= 5).
void poly_interpolate(const double* xa, const double* ya, uint16_t n, double x, double* y, double* dy);
void generate_V2P(const double* V, const double* P, double Vmax, long n, double max_dBm, EepromSensor* s);
void generate_V2P_from_arrays(EepromSensor* s, const double* V, const double* P);
