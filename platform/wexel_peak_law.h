// The detector law of a wexel head's modulation (peak) path, as the
// firmware's own V2P chain reads it from the head's image: per range the
// image's linearity points, scaled by the head's cal offset, the FDLC and
// cal-factor corrections at the input frequency and the temperature
// correction at the head temperature, joined (from the zero point) by a
// natural cubic spline of power over detector value, the first interval a
// straight line, the range extended by two points along its last step.
// The head gives, for an input power, the detector value whose power that
// spline gives, so a known input reads back as that power.
//
// Detector values are in units of 2^-31 of the peak path's high-gain full
// scale (2^18 a high-gain code).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sensor_description.h"

struct SimPeakLawConditions {
    double hertz = 50e6;
    int32_t temperature = 0;       // the firmware's 16-bit thermistor reading
    uint32_t calOffset[2] = {65536, 65536};
};

class SimPeakLaw {
public:
    SimPeakLaw() = default;
    SimPeakLaw(const SensorDescription& d, const SimPeakLawConditions& c);
    // The detector value of range r (0 lower, 1 upper) at `watts`; 0 for no
    // power, at most 2^31.
    double value(int r, double watts) const;
    int ranges() const { return ranges_; }

private:
    struct Curve {
        std::vector<double> v, p, y2;   // detector values, powers, the spline's second derivatives
        double at(size_t i, double x) const;
    };
    Curve curves_[2];
    int ranges_ = 0;
};
