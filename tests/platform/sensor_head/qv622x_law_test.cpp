// The 622X heads' law of the host layer against the instrument's built-in
// copy: two transcriptions of the same tables, compared point by point, and
// the two power scales, so that a wrong value in either shows.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/qv622x_law.h"
#include "src/meas/qv622x_tables.h"
#include "src/meas/sensor.h"

namespace {

TEST(Sim622xLaw, TheHeadsTablesAreTheInstrumentsPointByPoint) {
    struct Case {
        const char* type;
        Sim622xTable head;
        const uint32_t (*instrument)[V2P_SEGMENT_POINTS];
    } cases[] = {{"A", sim622xTable(false), A_type_V2P}, {"D", sim622xTable(true), D_type_V2P}};
    static_assert(SIM_622X_SEGMENTS == V2P_SEGMENTS && SIM_622X_POINTS == V2P_SEGMENT_POINTS);
    for (const Case& c : cases)
        for (int s = 0; s < SIM_622X_SEGMENTS; ++s)
            for (int i = 0; i < SIM_622X_POINTS; ++i)
                EXPECT_EQ(c.head[s][i], c.instrument[s][i]) << c.type << " segment " << s << " point " << i;
}

TEST(Sim622xLaw, BothHoldTheMeasuredPoints) {
    struct Case {
        const uint32_t (*table)[V2P_SEGMENT_POINTS];
        int segment, first;
        uint32_t values[4];
    } cases[] = {
        {sim622xTable(false), 0, 0, {0, 4749, 9490, 14216}},
        {A_type_V2P, 0, 0, {0, 4749, 9490, 14216}},
        {sim622xTable(false), 4, 61, {3764331308u, 3933494194u, 4110258984u, 4294967295u}},
        {A_type_V2P, 4, 61, {3764331308u, 3933494194u, 4110258984u, 4294967295u}},
        {sim622xTable(true), 0, 0, {0, 4956, 9915, 14877}},
        {D_type_V2P, 0, 0, {0, 4956, 9915, 14877}},
    };
    for (const Case& c : cases)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(c.table[c.segment][c.first + k], c.values[k]) << c.segment << " " << k;
    for (int s = 2; s < SIM_622X_SEGMENTS; ++s)
        EXPECT_EQ(sim622xTable(false)[s][64], sim622xTable(true)[s][64]) << "segments 2 to 4 end alike";
}

// A table entry weighs 2^15 units of the 47-bit scale on both sides.
TEST(Sim622xLaw, TheHeadsPowerScaleIsTheInstruments) {
    const double instrument = DEFAULT_SCALING_WATTS * 32768.0;
    EXPECT_NEAR(sim622xWattsPerEntry() / instrument, 1.0, 1e-9);
    // Full scale, 2^32 entries, is 0.09750 W (19.89 dBm).
    EXPECT_NEAR(sim622xWattsPerEntry() * 4294967296.0, 0.09750, 0.000005);
}

TEST(Sim622xLaw, TheDetectorValueIsTheInverseOfTheTablesLines) {
    const Sim622xLaw law(sim622xTable(false));
    ASSERT_TRUE(law.valid());
    for (double x : {1e9, 8589934592.0, 3e12, 5e13, 1.4e14}) EXPECT_NEAR(law.detector(law.power(x)) / x, 1.0, 1e-12) << x;
    EXPECT_EQ(law.detector(0.0), 0.0);
    EXPECT_DOUBLE_EQ(law.power(8589934592.0), 4749.0);   // point 1 of segment 0, at 2^33
}

}  // namespace
