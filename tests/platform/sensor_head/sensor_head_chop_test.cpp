// A kesto head's words through the firmware's own interrupt path into the
// CW chop processing of channel A.
#include <cmath>

#include "platform/sensor_inputs.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardCWCtrl.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardPeakCtrl.h"
#include "tests/src/meas/meas_fixture.h"

namespace {

// Puts a simulated head on the fixture's own hardware, so the tests read chop results from the
// firmware's CW object and not from registers.
class SensorHeadChopTest : public MeasFixture {
protected:
    void SetUp() override {
        MeasFixture::SetUp();
        // No sensors.conf is used here: each case sets its head itself. The base fixture's SetUp
        // runs first because hwManager is needed just below.
        sensorInputsInstall(false);
        // The CW input is the sensor's, as its connection leaves it.
        auto* mb = static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
        mb->GetChannelACWCtrlHandle()->rangeCalInput(false);
    }
    void TearDown() override {
        // The simulated inputs go before the base fixture takes down what they were installed on.
        sensorInputsRemove();
        MeasFixture::TearDown();
    }
};

TEST_F(SensorHeadChopTest, ChopProcessingReceivesTheHeadsWordsInBothGainPaths) {
    // The two latch bytes differ in bit 2 alone, which puts the head in its lower range.
    const struct {
        double dBm;
        uint8_t latch;
        meter_range_t path;   // the gain path chop processing takes
    } cases[] = {{-10, 0xFA, METER_RANGE_UPPER}, {-50, 0xFE, METER_RANGE_LOWER}};
    for (const auto& c : cases) {
        SimChannelInput in;
        in.head = "kesto";
        in.input.dBm = c.dBm;
        sensorInputsSet(MB_CHANNEL_A, in);
        SimSensorHead* head = sensorInputsHead(MB_CHANNEL_A);
        // The latch is written before the chopper starts, so every chop counted below is taken in
        // the range under test.
        ASSERT_TRUE(head->latchWrite(true, c.latch));
        // The count is compared as a difference because chops of the previous case are already in
        // it.
        const uint64_t before = cw(CHANNEL_A)->chopsReceived();
        path[CHANNEL_A]->CWSetChopRate(T_SERIES_CHOP);
        path[CHANNEL_A]->CWSetChopRate(START_CHOP);
        kernelAdvance(100);
        path[CHANNEL_A]->CWSetChopRate(STOP_CHOP);
        kernelAdvance(1);
        EXPECT_GT(cw(CHANNEL_A)->chopsReceived(), before + 400) << c.dBm;
        EXPECT_EQ(cw(CHANNEL_A)->getCWMeterHiLoRange(), c.path) << c.dBm;
        const double expected = head->detectorValue();
        const double got = fpToFloat(cw(CHANNEL_A)->getLastCWMeas(false));
        // The tolerance is relative, since the two cases read detector values of different sizes.
        EXPECT_NEAR(got, expected, std::abs(expected) * 1e-5) << c.dBm << " dBm";
    }
}

}  // namespace
