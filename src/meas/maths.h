// Numeric helpers of the measurement code: bit search and rounding of fixed-
// point values, fixed-point linear interpolation, the table logarithm that
// turns a 64-bit detector value into dBm, watts/dBm conversions, rounding to
// a power of two, and shape-preserving piecewise cubic Hermite interpolation
// (PCHIP) behind one shared lock.
#pragma once

#include <cstdint>

#include "platform/kernel.h"
#include "qzl/core/qzl_types.h"

// 10*log10(1024 / (512 + i)) in units of 0.0001 dB, i = 0..512.
extern const Qzl_UInt32 log_table[513];

// Index of the highest set bit of data, found by halving steps starting at
// `shift` (8 finds bits 0..15, 16 bits 0..31); -1 when data is 0.
int findHighestBit(Qzl_UInt32 data, Qzl_UInt8 shift);
// value / 2^bits rounded to nearest, halves towards plus infinity; bits >= 1.
Qzl_Int64 round64(Qzl_Int64 value, Qzl_UInt8 bits);
Qzl_Int32 round32(Qzl_Int32 value, Qzl_UInt8 bits);
inline Qzl_UInt32 conv64to32(Qzl_Int64 value) { return value.lsh; }
// ((X * (Yi_plus_1 - Yi)) >> right_shift) + (Yi << Y_left_shift).
Qzl_Int64 linear_interpolation(Qzl_Int64 X, Qzl_UInt32 Yi, Qzl_UInt32 Yi_plus_1, Qzl_UInt8 right_shift,
                               Qzl_UInt8 Y_left_shift);
// full_scale_power + 10*log10(scaled_power / 2^47), 0 <= scaled_power < 2^47.
Qzl_Float64 log_lookup(Qzl_Int64 scaled_power, Qzl_Float32 full_scale_power);
double cvtWattsToDbm(double watts);
double cvtDbmToWatts(double dBm);
// The power of two nearest to x, ties to the lower; 1 for x <= 1.
int nearestPowerOfTwo(int x);

// Piecewise cubic Hermite interpolation; one shared instance (`pchip`)
// serialises its callers.
class PCHIP {
public:
    PCHIP();
    PCHIP(const PCHIP&) = delete;
    PCHIP& operator=(const PCHIP&) = delete;
    // Interpolates sizeU ascending query points u over sizeXY knots (x
    // strictly increasing) into v.  pchip32 takes at most 2999 query points.
    void pchip(double* x, double* y, int sizeXY, double* u, int sizeU, double* v);
    void pchip32(float* x, float* y, int sizeXY, float* u, int sizeU, float* v);
    // Shape-preserving slopes d of the knots (y and sizeDel are not used).
    void pchipslopes(double* x, double* y, int sizeXY, double* del, int sizeDel, double* d, int* k);
    void pchipslopes32(float* x, float* y, int sizeXY, float* del, int sizeDel, float* d, int* k);

    int currXYsize = 0;
    int currUsize = 0;
    SEM_ID pchipAccessSem = nullptr;   // the sizes above, for one interpolation
};

// The shared instance, made by pchipCreate at start-up before any channel
// task runs; it lives for the whole run.
extern PCHIP* pchip;
void pchipCreate();
