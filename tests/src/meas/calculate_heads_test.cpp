// Window results from simulated heads: Kesto heads connected by the channel
// tasks, their readings through the CW pipeline and task CALC into the
// windows, on the virtual clock.
#include <cmath>

#include "calc_fixture.h"

namespace {

class CalculateHeadsTest : public CalcFixture {
protected:
    void SetUp() override {
        CalcFixture::SetUp();
        if (HasFatalFailure()) return;
        startTask(0);
        startTask(1);
        onAnnounce = [](CalcFixture*, windowInst_t* w) {
            if (w->window == UPPER_WINDOW) upper().push_back(final(UPPER_WINDOW));
        };
    }
    static std::vector<double>& upper() {
        static std::vector<double> v;
        return v;
    }
    void connect(int c, double dBm) {
        SimChannelInput in = sensorInputsGet(c);
        in.head = "kesto";
        in.input.dBm = dBm;
        in.input.hertz = 50e6;
        sensorInputsSet(c, in);
        change(c);
    }
    // The upper window's results over `ticks` once the averaging has settled.
    std::vector<double> upperResults(uint32_t ticks) {
        kernelAdvance(600);
        upper().clear();
        kernelAdvance(ticks);
        return upper();
    }
};

TEST_F(CalculateHeadsTest, AKestoHeadsReadingAndARatioOfTwoReachTheWindow) {
    connect(CHANNEL_A, -10);
    std::vector<double> results = upperResults(200);
    ASSERT_GE(results.size(), 5u);
    for (double w : results) EXPECT_NEAR(w, 1.000e-4, 1.000e-4 * 0.0046);

    connect(CHANNEL_B, -10);
    setFunction(UPPER_WINDOW, FUNCTION_A_OVER_B);
    results = upperResults(200);
    ASSERT_GE(results.size(), 5u);
    for (double r : results) EXPECT_NEAR(r, 1.000, 0.005);
}

}  // namespace
