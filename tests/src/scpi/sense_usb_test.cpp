// The rate, averaging and correction handlers of channel C with a simulated
// USB power sensor: what is sent in which units, and the meter's state kept
// in step only with what the sensor took.
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/meas/usb_channel_fixture.h"
#include "tests/support/popup_requests.h"

namespace {

class SenseUsb : public UsbChannelFixture {
protected:
    void SetUp() override {
        UsbChannelFixture::SetUp();
        attachC();
        chanC()->sensor->setType(chanC()->sensor, Y_SERIES, NOT_KNOWN, STD);
        subop_[0].levelValues[0] = 3;
    }
    Qzl_IntAlignStruct subop_[2] = {};
};

// SPEed checks its number first: one the sensor would not take is not sent.
TEST_F(SenseUsb, SpeedIsCheckedBeforeItIsSent) {
    ensurePopUpManager();   // the fast rate waits for an empty screen
    EXPECT_EQ(sense_speedNumeric(subop_, istateHandle, 200), hap_illegalParmValue);
    EXPECT_EQ(sent(), std::vector<std::string>{});
    EXPECT_EQ(sense_speedNumeric(subop_, istateHandle, 110), hap_OK);
    EXPECT_EQ(sent(), (std::vector<std::string>{"SENS:SPE 110", "SENS:MRAT FAST"}));
    EXPECT_EQ(istReadEnum(IST_sense_speed, CHANNEL_C), S_FAST_SPEED);
}

// The meter changes its rate only when the sensor took the new one.
TEST_F(SenseUsb, RefusedRateLeavesTheMetersRate) {
    sensor_.QueueError(-221, "Settings conflict");
    EXPECT_NE(sense_speed(subop_, istateHandle, DOUBLE_SPEED), hap_OK);
    EXPECT_EQ(istReadEnum(IST_sense_speed, CHANNEL_C), NORMAL_SPEED);
    sensor_.ClearLog();
    EXPECT_EQ(sense_speed(subop_, istateHandle, DOUBLE_SPEED), hap_OK);
    EXPECT_EQ(sent(), std::vector<std::string>{"SENS:MRAT DOUB"});
    EXPECT_EQ(istReadEnum(IST_sense_speed, CHANNEL_C), DOUBLE_SPEED);
    // The same rate again is not sent.
    sensor_.ClearLog();
    EXPECT_EQ(sense_speed(subop_, istateHandle, DOUBLE_SPEED), hap_OK);
    EXPECT_EQ(sent(), std::vector<std::string>{});
}

TEST_F(SenseUsb, CorrectionsAreSentInTheSensorsUnits) {
    EXPECT_EQ(sense_corr_dcycle_mag_c(0.5, istateHandle, 0.5, NORMAL_SPEED, SENS_CW, subop_, SE_DATA_NUMERIC), hap_OK);
    EXPECT_EQ(sense_corr_gain2_mag_c(2.0, istateHandle, 2.0, NORMAL_SPEED, subop_, SE_DATA_NUMERIC), hap_OK);
    EXPECT_EQ(sense_corr_gain2_mag_c(1.0, istateHandle, 1e10, NORMAL_SPEED, subop_, SE_DATA_MAX), hap_OK);
    EXPECT_EQ(sent(), (std::vector<std::string>{"SENS:CORR:DCYC 50.000000", "SENS:CORR:GAIN2:INPUT:MAGN 3.010300",
                                                "SENS:CORR:GAIN2:INPUT:MAGN MAX"}));
    EXPECT_EQ(istReadBool(IST_sense_corr_dcycle_state, CHANNEL_C), 1);
    EXPECT_EQ(istReadBool(IST_sense_corr_gain2_state, CHANNEL_C), 1);

    answer("SENS:CORR:FDOF?", "100");
    Qzl_Float64 fdo = 0;
    EXPECT_EQ(sense_corr_gain4_mag_q(&fdo, nullptr, 0.001, 9.99, 1.0, subop_), hap_OK);
    EXPECT_DOUBLE_EQ(fdo, 1.0);
}

TEST_F(SenseUsb, AveragingCountTakesBackTheSensorsChoice) {
    answer("SENS:AVER:STATE?", "1");
    answer("SENS:AVER:COUN:AUTO?", "0");
    IstSafeWriteInt32(IST_sense_average_count, 64, CHANNEL_C);
    EXPECT_EQ(sense_average_count_c(64, subop_, nullptr, istateHandle, 64, 1, NORMAL_SPEED), hap_OK);
    EXPECT_EQ(sent(), (std::vector<std::string>{"SENS:AVER:COUN 64", "SENS:AVER:STATE?", "SENS:AVER:COUN:AUTO?"}));
    EXPECT_EQ(istReadBool(IST_sense_average_count_auto, CHANNEL_C), 0);
    EXPECT_EQ(istReadEnum(IST_filterMode, CHANNEL_C), 1);  // manual
}

// TEMPerature? is the sensor's own answer, read by the sensor's responder.
TEST_F(SenseUsb, TemperatureIsTheSensorsAnswer) {
    sensor_.SetPowerInput([] { return UsbTmcSensor::PowerInput{}; });
    Qzl_Float32 degrees = 0;
    EXPECT_EQ(fcod_sense_temp_q(subop_, &degrees), hap_OK);
    EXPECT_FLOAT_EQ(degrees, 25.0f);
    EXPECT_EQ(sent(), std::vector<std::string>{"SENS:TEMP?"});
}

}  // namespace
