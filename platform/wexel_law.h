// The detector law of a wexel head, per measurement path (0 CW, 1
// modulation), as the firmware's own V2P chain reads it from the head's
// image: per range the image's linearity points, scaled by the head's cal
// offset, the FDLC and cal-factor corrections at the input frequency and the
// temperature correction at the head temperature, joined (from the zero
// point) by a natural cubic spline of power over detector value, the first
// interval a straight line.  The modulation path extends each range by two
// points along its last step.  The CW path overlaps its ranges: the lower
// range goes on with the upper range's points from its third on, times the
// gain ratio (the lower range's last reading over the upper range's first,
// the same power), while they stay below 2^31; the upper range gets seven
// points below its first, the lower range's points 8 to 2 below its last,
// divided by that ratio.  The head gives, for an input power, the detector
// value whose power that spline gives, so a known input reads back as that
// power.
//
// Detector values are in units of 2^-31 of the path's full scale: the CW
// ADC's, or the peak path's detector value (2^12 a high-gain code, see
// platform/dap_engine.md).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sensor_description.h"

constexpr int SIM_WEXEL_CW_PATH = 0, SIM_WEXEL_PEAK_PATH = 1;

struct SimWexelLawConditions {
    int path = SIM_WEXEL_PEAK_PATH;
    double hertz = 50e6;
    int32_t temperature = 0;       // the firmware's 16-bit thermistor reading
    uint32_t calOffset[2] = {65536, 65536};
};

class SimWexelLaw {
public:
    SimWexelLaw() = default;
    SimWexelLaw(const SensorDescription& d, const SimWexelLawConditions& c);
    // The detector value of range r (0 lower, 1 upper) at `watts`; 0 for no
    // power, at most 2^31.
    double value(int r, double watts) const;
    int ranges() const { return ranges_; }

private:
    struct Curve {
        std::vector<double> v, p, y2;   // detector values, powers, the spline's second derivatives
        double at(size_t i, double x) const;
        void extendAlongLastStep(int points);
        void fitSpline();
    };
    void overlapCwRanges(const SensorDescription& d);
    Curve curves_[2];
    int ranges_ = 0;
};
