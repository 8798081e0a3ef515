// The settling time that the CW settling test finds in its 100 results.
#include <gtest/gtest.h>

#include <vector>

#include "src/bist/cw_settling.h"

namespace {

// A step from 1.0 down to 0.1 after result 33; `outside` results after the
// step lie at `value` instead of the settled level.
std::vector<double> results(std::vector<std::pair<int, double>> outside) {
    std::vector<double> r(CW_SETTLING_RESULTS, 0.1);
    for (int i = 0; i <= CW_SETTLING_SWITCH; ++i) r[i] = 1.0;
    for (auto [i, v] : outside) r[i] = v;
    return r;
}

TEST(CwSettlingTime, TheLastResultOutsideTheBandGivesTheTime) {
    // The band is 1 % of the step (0.009) around the base.
    const double R = CW_SETTLING_RATE;
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> outside;
        double low, high;
    } cases[] = {
        {"only result 34: half a period", {{34, 0.5}}, 0.5 / R, 0.5 / R},
        {"only result 40 (above): between 5.5 and 6.5 periods", {{40, 0.2}}, 5.5 / R, 6.5 / R},
        {"only result 40 (below)", {{40, 0.05}}, 5.5 / R, 6.5 / R},
        {"results 34 to 39 settle, 41 last", {{34, 0.5}, {35, 0.3}, {41, 0.12}}, 6.5 / R, 7.5 / R},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> r = results(c.outside);
        const double t = cwSettlingTime(r.data());
        EXPECT_GE(t, c.low - 1e-12);
        EXPECT_LE(t, c.high + 1e-12);
    }
}

TEST(CwSettlingTime, ResultsInsideTheBandAfterTheStepGiveNoTime) {
    std::vector<double> r = results({});
    r[0] = 5.0;   // before the step: not looked at
    EXPECT_EQ(cwSettlingTime(r.data()), CW_SETTLING_NONE);
}

}  // namespace
