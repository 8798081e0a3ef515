// A dorrit head's law from its image's tensor spline and its peak path into
// the acquisition board: the spline against the law it was built from, the
// inversion, the codes of pulse tops and gaps, the calibration source and
// the reference and zero of the thermistor line the latch bits select.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/dorrit_law.h"
#include "platform/ext_irq.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/motherboard.h"
#include "platform/sensor_inputs.h"
#include "platform/sys_lib.h"

namespace {

// The law the description's coefficients sample (platform/dorrit_law.md).
double chosenLaw(double dBV, double vTherm, double GHz) {
    return 800.0 * (1.0 - 0.004 * (dBV + 20.0)) * (1.0 + 0.2 * (vTherm - 1.25)) * (1.0 - 0.01 * (GHz - 0.05));
}

TEST(DorritLaw, TheSplineGivesItsLawAndTheHeadInvertsIt) {
    const SensorDescription d = simDorritSensor();
    struct Case {
        double dBV, vTherm, GHz;
    } cases[] = {{-20, 1.25, 0.05}, {-65, 1.25, 0.05}, {10, 0.82, 1.0}, {-40, 1.85, 12.0}, {-3, 0.45, 18.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dBV << " dBV " << c.vTherm << " V " << c.GHz << " GHz");
        const SimDorritLaw law(d, c.GHz * 1e9, c.vTherm);
        ASSERT_TRUE(law.valid());
        EXPECT_NEAR(law.sensitivity(c.dBV), chosenLaw(c.dBV, c.vTherm, c.GHz), 1e-3);   // the coefficients' 2^-13 steps
        const double v = std::pow(10.0, c.dBV / 20.0), watts = v / law.sensitivity(c.dBV);
        EXPECT_NEAR(law.volts(watts), v, v * 1e-9);
    }
    // Frequencies outside the knots are held to them, as the firmware holds them.
    EXPECT_DOUBLE_EQ(SimDorritLaw(d, 40e9, 1.25).sensitivity(-20), SimDorritLaw(d, 20e9, 1.25).sensitivity(-20));
    EXPECT_EQ(SimDorritLaw(d, 1e9, 1.25).volts(0.0), 0.0);
}

TEST(DorritLaw, DcDataRows) {
    const SensorDescription d = simDorritSensor();
    EXPECT_NEAR(simDorritDc(d, SimDorritDc::OutputDcZ, 2.5), 1.025, 1e-6);
    EXPECT_NEAR(simDorritDc(d, SimDorritDc::Reference, 1.0), 2.048, 1e-6);
    EXPECT_EQ(simDorritDc(d, SimDorritDc::Zero, 2.5), 0.0);
    for (double celsius : {10.0, 25.0, 45.0, 60.0})
        EXPECT_NEAR(simDorritDc(d, SimDorritDc::Temperature, simThermistorVolts(celsius)), celsius, 0.3) << celsius;
}

class DorritPeakPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("duo_dorrit_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        hostSetStateDir(dir_.string());
        kernelInit(KernelClock::Virtual);
        motherboardInstall();
        sensorInputsInstall(false);
        SimChannelInput in;
        in.head = "dorrit";
        in.input.dBm = 0;
        in.input.celsius = 25;
        in.input.pulse = {1e-3, 100e-6};
        sensorInputsSet(0, in);
        head = sensorInputsHead(0);
        ASSERT_NE(head, nullptr);
        PeakFrontEndSettings fe;   // no front-end offsets: the codes are the detector's alone
        fe.hiOffset = fe.loOffset = 0;
        head->peakFrontEnd().set(fe);
        outputs(true);
    }
    void TearDown() override {
        sensorInputsRemove();
        motherboardRemove();
        extIrqDisconnect(EXT_IRQ_MOTHERBOARD_FPGA);
        kernelShutdown();
        os_nvRamWindowClose();
        std::filesystem::remove_all(dir_);
    }
    // The detector routed in, the DACs at their start values; the meter
    // latch's temperature zero off (bit 5 high) or on, its zero switch (bit
    // 7) open or closed.
    void outputs(bool temperatureZeroOff, bool zeroSwitch = false) {
        MbChannelOutputs o;
        o.meterLatch = uint16_t(0x000A | (temperatureZeroOff ? 0x0020 : 0) | (zeroSwitch ? 0x0080 : 0));
        o.inputOffsetDac = 32500;
        o.highGainDac = 2100;
        o.lowGainDac = 900;
        head->outputsChanged(o);
    }
    static double volts(uint32_t word) {
        const uint32_t y = word & (1u << 28) ? (word ^ (1u << 29)) & 0x3FFFFFFF : word & 0x0FFFFFFF;
        return static_cast<int32_t>(y << 2) / 2147483648.0 * 5.0;
    }
    SimSensorHead* head = nullptr;
    std::filesystem::path dir_;
};

// High-gain codes a volt: 32 x the path gain 3000 (the path's detector value
// is 2^12 a high-gain code, the calibration's gain that over 2^17).
constexpr double kCodesPerVolt = 96000.0;

// The high-gain code of an input, clipped at the path's full scale.
double highGain(double codes) { return std::min(codes, 8191.0); }

TEST_F(DorritPeakPathTest, LatchBitsChooseTheDetectorTheCalibrationSourceAndTheReference) {
    ASSERT_TRUE(head->hasPeakPath());
    const double thermistor = simThermistorVolts(25.0);
    const SimDorritLaw law(simDorritSensor(), 50e6, thermistor);
    const double source = simDorritDc(simDorritSensor(), SimDorritDc::OutputDcZ, thermistor) * kCodesPerVolt;
    const struct {
        uint8_t latch;
        double top, gap;   // high-gain codes
        double thermistor;
    } cases[] = {
        {0x89, law.volts(1e-3) * kCodesPerVolt, 0.0, thermistor},   // measuring: the pulse's top and nothing between pulses
        {0xFB, source, source, thermistor},   // the path-gain set-up: the calibration source
        {0xAD, law.volts(1e-3) * kCodesPerVolt, 0.0, 2.048},   // the reference check: 2.048 V on the thermistor line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.latch));
        ASSERT_TRUE(head->latchWrite(false, c.latch));
        const DapSample top = head->peakSample(5, 1), gap = head->peakSample(20000, 1);
        EXPECT_NEAR(top.hiCode, highGain(c.top), 0.5);
        EXPECT_NEAR(top.loCode, c.top / 31.0, 0.5);
        EXPECT_EQ(top.range, 0) << "one range whatever the range line says";
        EXPECT_NEAR(gap.hiCode, highGain(c.gap), 0.5);
        EXPECT_NEAR(gap.loCode, c.gap / 31.0, 0.5);
        EXPECT_NEAR(volts(head->tempAdcWord()), c.thermistor, 1e-6);
    }
    EXPECT_FALSE(head->latchWrite(true, 0x89)) << "the PCF8574, not the A type";
    // The meter's zero switch grounds the detector, not what lies behind it.
    outputs(true, true);
    ASSERT_TRUE(head->latchWrite(false, 0xFB));
    EXPECT_NEAR(head->peakSample(5, 0).loCode, simDorritDc(simDorritSensor(), SimDorritDc::OutputDcZ,
                                                           simThermistorVolts(25.0)) * kCodesPerVolt / 31.0, 0.5);
    ASSERT_TRUE(head->latchWrite(false, 0x89));
    EXPECT_NEAR(head->peakSample(5, 0).hiCode, 0.0, 0.5);
    outputs(false);
    EXPECT_NEAR(volts(head->tempAdcWord()), 0.0, 1e-6) << "the meter latch zeroes the temperature ADC";
}

// The detector follows the head temperature: the same power gives less
// output where the law's sensitivity is lower.
TEST_F(DorritPeakPathTest, TheOutputFollowsTheTemperatureAndTheFrequency) {
    ASSERT_TRUE(head->latchWrite(false, 0x89));
    const int16_t at25 = head->peakSample(5, 0).loCode;
    SimChannelInput in = sensorInputsGet(0);
    in.input.celsius = 45;
    sensorInputsSet(0, in);
    const double expect45 =
        SimDorritLaw(simDorritSensor(), 50e6, simThermistorVolts(45.0)).volts(1e-3) * kCodesPerVolt / 31.0;
    EXPECT_NEAR(head->peakSample(5, 0).loCode, expect45, 0.5);
    EXPECT_LT(head->peakSample(5, 0).loCode, at25 - 20);
    in.input.celsius = 25;
    in.input.hertz = 12e9;
    sensorInputsSet(0, in);
    EXPECT_NEAR(head->peakSample(5, 0).loCode,
                SimDorritLaw(simDorritSensor(), 12e9, simThermistorVolts(25.0)).volts(1e-3) * kCodesPerVolt / 31.0,
                0.5);
}

}  // namespace
