// The dorrit sensors' spline V2P engine: evaluates the sensor's tensor-product
// B-spline (sensitivity over detector dBV, thermistor voltage and frequency)
// along the 257-point detector grid and builds the float V2P table the
// measurement reads from it.
//
// Results: an evaluation that cannot be made leaves its output as it was and
// returns nothing; its steps and checks return bool, true when done or usable.
#pragma once

#include <cstdint>

#include "include/meas_types.h"

struct sensor;
struct Format5_V2P_table;
struct Spline3D_table;

// A univariate B-form handed to the evaluation: `dim` splines of `number`
// coefficients and order `order` sharing one knot sequence.
struct Bformed {
    int32_t number;
    int32_t order;
    int32_t dim;
};

constexpr int DORRIT_GRID_POINTS = 257;
// Rows of at most 10 doubles: orders up to 6 (2k - 2 differences of knots).
constexpr int DORRIT_ROW = 10;
constexpr int DORRIT_MAX_ORDER = 6;

class dorritEngine {
public:
    dorritEngine();
    // Binds the engine to a channel's sensor record (none: nullptr), which
    // the channel hands down.
    void initialise(struct sensor* channelSensor);

    // Fills Power (257 values, watts) from the spline at frequency (Hz),
    // thermistor voltage and path gain.  With withDelays it yields a tick
    // between stages and gives up, leaving Power unchanged, once *abortFlag
    // is set.  Spline data outside the supported orders leave Power unchanged.
    void V2PSplineEvaluate(double frequency, float temperature, float gain, double* Power, bool* abortFlag,
                           bool withDelays);
    // Builds V2P from ParrayBeforeOffset_W with the gain-2 and offset-table
    // corrections, under the record's lockV2pSem.
    void generateV2PwithOffset(struct sensor* record);

    // The detector grid: ADC code of grid point g.
    static long gridAdc(int g);

    Format5_V2P_table* V2P_table = nullptr;
    double* Power_inputW = nullptr;   // not used
    Spline3D_table* spTable = nullptr;
    float (*spCoeffs)[30][30] = nullptr;
    struct sensor* sensor = nullptr;

private:
    void generate_V2P_LHS(float gain, long* adc, double* Vadc, double* dBV);
    bool generate_V2P_RHS(double frequency, double temperature, const double* dBV, double* S, bool* abortFlag,
                          bool withDelays);
    static int sorted(long* intervals, const float* knots, const double* sites, int number, int count);
    static void Cspval1(double* values, const float* knots, double (*coefs)[DORRIT_ROW], Bformed form,
                        const double* sites, const long* intervals);
    bool splineUsable() const;
};
