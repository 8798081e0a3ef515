// The detector law of the 622X heads, which carry no EEPROM: the head's
// detector-to-power tables of its type, inverted.
//
// A table has five segments of 65 points; point i of segment s holds the
// normalised power (full scale 2^32 - 1) at detector value i x 2^(33 + 2s)
// (the 47-bit detector scale), and point i of segment s + 1 repeats point 4i
// of segment s.  Straight lines join the points, through the finest segment
// that holds the value, and from zero to the first point.  The head gives,
// for a power, the detector value at which those lines reach it.
//
// The tables and the power scale are the host layer's own
// (data/sim622x/), apart from the instrument's built-in copy.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sim622x_table.h"

constexpr int SIM_622X_SEGMENTS = sim622xSegments, SIM_622X_POINTS = sim622xPoints;
using Sim622xTable = const uint32_t (*)[SIM_622X_POINTS];

// The table of a type: the D type's, or the A type's that the A, B, H and X
// types share.
Sim622xTable sim622xTable(bool dType);
// The watts (at the detector) of normalised power 1: a table entry stands
// for 2^15 of the 47-bit scale, whose full scale is sim622xFullScaleDbm.
double sim622xWattsPerEntry();

class Sim622xLaw {
public:
    Sim622xLaw() = default;
    explicit Sim622xLaw(Sim622xTable table);
    bool valid() const { return x_.size() >= 2; }
    // The normalised power at detector value x (2^47 scale), as the table's
    // lines give it (x above the top reads the top).
    double power(double x) const;
    // The detector value whose power is `p`: 0 for no power, the top of the
    // scale beyond the table.
    double detector(double p) const;

private:
    std::vector<double> x_, p_;   // the points in rising order
};
