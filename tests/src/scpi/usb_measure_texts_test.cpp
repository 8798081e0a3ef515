// The measurement texts sent to channel C's USB sensor: CONFigure with its
// defaults, the reading queries with only their numeric parameters, the
// continuous check before READ?, and the fast-mode answer cut to the
// buffer's 50 readings.
#include <string>
#include <vector>

#include "src/meas/sensor.h"
#include "src/scpi/measure_sequence.h"
#include "tests/src/meas/usb_channel_fixture.h"

namespace {

class UsbMeasureTexts : public UsbChannelFixture {
protected:
    void SetUp() override {
        UsbChannelFixture::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so without this check the
        // code below would go on with a fixture that is not set up.
        if (HasFatalFailure()) return;
        attachC();
        chanC()->sensor->setType(chanC()->sensor, Y_SERIES, NOT_KNOWN, STD);
        // sent() is compared as a whole list, so nothing logged during set-up may remain.
        sensor_.ClearLog();
    }
};

TEST_F(UsbMeasureTexts, ConfigureSendsItsDefaultsAndTheResolutionPlusOne) {
    EXPECT_EQ(formatConfScpi2Send_usbSensor(CHANNEL_C, SE_DATA_DEFAULT, SE_DATA_DEFAULT, 0, 0, "CONF:POW:AC"), hap_OK);
    // The resolution is passed as a zero-based index and sent one higher: 2 goes out as 3. With
    // the DEFAULT kind above, the numeric argument 0 does not appear in the text.
    EXPECT_EQ(formatConfScpi2Send_usbSensor(CHANNEL_C, SE_DATA_DEFAULT, SE_DATA_NUMERIC, 0, 2, "CONF:POW:AC"), hap_OK);
    EXPECT_EQ(sent(), (std::vector<std::string>{"CONF:POW:AC DEF,DEF,(@1)", "CONF:POW:AC DEF,3,(@1)"}));
}

TEST_F(UsbMeasureTexts, ReadingQueriesForwardOnlyNumbersAndReadAsksForContinuousFirst) {
    answer("FETCH?", "+1.000000E-05");
    answer("MEAS? -20,3", "+1.000000E-05");
    answer("READ? DEF,2", "+1.000000E-05");
    answer("INIT:CONT?", "0");
    double w = 0;
    EXPECT_EQ(formatMeasScpi2Send_usbSensor(CHANNEL_C, SE_DATA_MIN, SE_DATA_MIN, 0, 0, &w, "FETCH?"), hap_OK);
    EXPECT_EQ(w, 1e-5);
    EXPECT_EQ(formatMeasScpi2Send_usbSensor(CHANNEL_C, SE_DATA_NUMERIC, SE_DATA_NUMERIC, -20, 2, &w, "MEAS?"), hap_OK);
    // A default before a number still needs its place, hence DEF,2; with no number at all, as in
    // FETCH? above, the query goes out bare.
    EXPECT_EQ(formatMeasScpi2Send_usbSensor(CHANNEL_C, SE_DATA_DEFAULT, SE_DATA_NUMERIC, 0, 1, &w, "READ?"), hap_OK);
    EXPECT_EQ(sent(), (std::vector<std::string>{"FETCH?", "MEAS? -20,3", "INIT:CONT?", "READ? DEF,2"}));
}

TEST_F(UsbMeasureTexts, FastModeKeepsFiftyReadingsOfMore) {
    std::string sixty;
    // Each reading carries its own position, 1E-06 to 60E-06, so 50E-06 at index 49 proves that
    // the first fifty were kept in order.
    for (int i = 0; i < 60; ++i) sixty += (i > 0 ? "," : "") + std::to_string(i + 1) + "E-06";
    answer("MEAS?", sixty);
    EXPECT_EQ(formatMeasScpiFastMode_usbSensor(CHANNEL_C, SE_DATA_DEFAULT, SE_DATA_DEFAULT, 0, 0, "MEAS?"), hap_OK);
    const fastMode_t& fast = linkC()->fastModeData;
    ASSERT_EQ(fast.sampleCnt, 50);
    EXPECT_STREQ(fast.meas[0], "1E-06");
    EXPECT_STREQ(fast.meas[49], "50E-06");
}

}  // namespace
