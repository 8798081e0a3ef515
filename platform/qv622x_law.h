// The detector law of the 622X heads, which carry no EEPROM: the
// instrument's built-in detector-to-power tables, inverted.
//
// A table has five segments of 65 points; point i of segment s holds the
// normalised power (full scale 2^32 - 1) at detector value i x 2^(33 + 2s)
// (the 47-bit scale the instrument looks the table up in), and point i of
// segment s + 1 repeats point 4i of segment s.  The instrument reads straight
// lines between the points, through the finest segment that holds the value,
// and from zero to the first point.  The head gives, for a normalised power,
// the detector value at which those lines reach it, so a known input reads
// back as that power.
//
// The tables are the instrument's own data: its program entry (and a test)
// hands them over with sim622xSetTables before any 622X head is plugged.
#pragma once

#include <cstdint>
#include <vector>

constexpr int SIM_622X_SEGMENTS = 5, SIM_622X_POINTS = 65;
using Sim622xTable = const uint32_t (*)[SIM_622X_POINTS];

struct Sim622xTables {
    Sim622xTable aType = nullptr;   // the A, B, H and X types
    Sim622xTable dType = nullptr;
    double wattsPerEntry = 0;       // the watts (at the detector) of normalised power 1
};

void sim622xSetTables(const Sim622xTables& t);
Sim622xTables sim622xTables();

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
