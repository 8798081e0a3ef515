// The detector law of a dorrit head (platform/dorrit_law.md), read from the
// head's own image data: the tensor spline gives the sensitivity S (volts per
// watt) over the detector output in dBV, the thermistor voltage and the
// frequency, and the detector gives the output V whose power V / S is the
// input, so the firmware's V2P table of the same spline reads it back.  The
// DC data's cubics give the head's internal levels at the thermistor voltage.
#pragma once

#include "platform/sensor_description.h"

// The rows of the DC data (volts, except the last: degrees C).
enum class SimDorritDc { Zero = 0, OutputDcZ = 1, OutputDcD = 2, Pad = 3, Reference = 4, AutoZeroError = 5, Temperature = 6 };

class SimDorritLaw {
public:
    SimDorritLaw() = default;
    // The law at `hertz` (held to the spline's frequency span, as the
    // firmware holds it) and thermistor voltage `vTherm`.
    SimDorritLaw(const SensorDescription& d, double hertz, double vTherm);
    // The spline's sensitivity at a detector output of `dBV`.
    double sensitivity(double dBV) const;
    // The detector output for an input of `watts` (0 for no power).
    double volts(double watts) const;
    bool valid() const { return valid_; }

private:
    // A univariate B-spline of `order` on `knots`, evaluated where the
    // firmware evaluates it: the last of the first `count` knots at or below
    // x, at least order - 1.
    static double deBoor(const std::vector<double>& knots, int count, int order, const std::vector<double>& coefs,
                         double x);
    std::vector<double> dBVKnots_, dBVCoefs_;
    int count_ = 0, order_ = 0;
    bool valid_ = false;
};

// A DC data row's cubic at the thermistor voltage, with the image's scaling.
double simDorritDc(const SensorDescription& d, SimDorritDc row, double vTherm);
