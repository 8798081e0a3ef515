// The 622X heads measured end to end on the virtual clock: a simulated head
// plugged into channel A and connected by the channel task (identity,
// built-in table, factory cal offset and zero, automatic range), its chops
// through the CW processing and the channel's integer power chain with the
// type's power offset, published as watts once the averaging settles.
#include <cmath>
#include <string>

#include "src/meas/sensor.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/meas/channel_fixture.h"

namespace {

double dBmOf(double watts) { return 10.0 * std::log10(watts) + 30.0; }

class CwPipeline622xTest : public ChannelFixture {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        startTask(0);
    }
    // Plugs `head` at `dBm` (50 MHz) into channel A and lets the connection run.
    void connect(const std::string& head, double dBm) {
        SimChannelInput in;
        in.head = head;
        in.input.dBm = dBm;
        sensorInputsSet(0, in);
        change(0);
    }
    void setPower(double dBm) {
        SimChannelInput in = sensorInputsGet(0);
        in.input.dBm = dBm;
        sensorInputsSet(0, in);
    }
    double publishedAfter(int ticks) {
        kernelAdvance(ticks);
        return ab[0]->cwMeas.cwData.average;
    }
};

// Each type through its own table and attenuator reads the input within
// 0.02 dB, over the low and high part of its table.
TEST_F(CwPipeline622xTest, EachTypeReadsItsInputWithinTwoHundredthsOfADecibel) {
    const struct {
        const char* head;
        sensor_type_t type;
        double dBm[2];
    } cases[] = {
        {"622x-a", A_TYPE, {10, -10}}, {"622x-b", B_TYPE, {40, 20}}, {"622x-d", D_TYPE, {-30, -50}},
        {"622x-h", H_TYPE, {30, 10}},  {"622x-x", X_TYPE, {20, 0}},
    };
    for (const auto& c : cases) {
        connect(c.head, c.dBm[0]);
        ASSERT_EQ(ab[0]->sensor->type.type, c.type) << c.head;
        for (double dBm : c.dBm) {
            setPower(dBm);
            const double w = publishedAfter(600);
            EXPECT_NEAR(dBmOf(w), dBm, 0.02) << c.head << " at " << dBm << " dBm";
        }
        connect("none", 0);
    }
}

}  // namespace
