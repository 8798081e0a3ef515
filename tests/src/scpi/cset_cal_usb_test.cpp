// The offset-table (CSET2), zero and calibration handlers of channel C with
// the simulated USB sensor answering for itself: what the handlers send, what
// the sensor keeps, and the meter's state following what the sensor took.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/usb_sensor_link.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/meas/usb_channel_fixture.h"
#include "tests/support/correction_tables.h"

namespace {

constexpr int kOff = 0, kOn = 1;   // OFF and ON of the zero commands
constexpr int kZeroInternal = 0, kZeroExternal = 1;

class CsetCalUsb : public UsbChannelFixture {
protected:
    void SetUp() override {
        UsbChannelFixture::SetUp();
        cf_.emplace(cfTable);
        sensor_.SetHandler({});   // the sensor answers everything itself
        sensor_.SetPowerInput([] { return UsbTmcSensor::PowerInput{true, -10, 1e9}; });
        attachC();
        chanC()->sensor->setType(chanC()->sensor, Y_SERIES, NOT_KNOWN, STD);
        subop_[0].levelValues[0] = 3;   // SENSe3 / CALibration3
        subop_[1].levelValues[0] = 2;   // CSET2
    }
    void TearDown() override {
        cf_.reset();
        UsbChannelFixture::TearDown();
    }
    // A text to the sensor through the link, as the MEMory handlers send it.
    void toSensor(const char* text) { ASSERT_EQ(scpi_usb_sensor_send(CHANNEL_C, text, 0), hap_OK) << text; }
    Qzl_Happening select(const char* name) {
        char text[32];
        std::strncpy(text, name, sizeof text - 1);
        text[sizeof text - 1] = 0;
        return sense_corr_cset_sel_c(text, istateHandle, 0, istReadBool(IST_sense_corr_cset2_state, CHANNEL_C), 1e9,
                                     subop_);
    }
    Qzl_Happening state(bool on) {
        return sense_corr_cset_state_c(on, istateHandle, 0, istReadU16(IST_sense_corr_cset2_sel, CHANNEL_C), 1e9,
                                       istReadF64(IST_sense_corr_gain4_mag_def, CHANNEL_C), subop_);
    }
    Qzl_Happening frequency(double hz) {
        return conf_frequency_c(istateHandle, 0, 0, istReadBool(IST_sense_corr_cset2_state, CHANNEL_C),
                                istReadU16(IST_sense_corr_cset2_sel, CHANNEL_C), hz, subop_);
    }
    std::string selected() {
        Qzl_Block answer{};
        EXPECT_EQ(sense_corr_cset_sel_q(&answer, subop_, 0, 0), hap_OK);
        return std::string(reinterpret_cast<const char*>(answer.blockPtr), size_t(answer.count));
    }
    std::optional<InstalledTable<CfTable>> cf_;
    Qzl_IntAlignStruct subop_[2] = {};
};

// The sensor's table TABLE2 holds 50 % at 1 GHz: selected and switched on,
// the channel's offset is what the sensor answers at the frequency sent;
// an unknown name is refused by the sensor and changes nothing; switched off,
// the offset goes back to its default.
TEST_F(CsetCalUsb, OffsetTableSelectionAndStateFollowTheSensor) {
    toSensor("MEM:TABL:SEL 'TABLE2'");
    toSensor("MEM:TABL:FREQ 500.000MHz, 2.000GHz");
    toSensor("MEM:TABL:GAIN 50.0, 50.0");
    fdoTable->updateUSBFdoTableContent(CHANNEL_C);
    sensor_.ClearLog();

    EXPECT_EQ(select("TABLE2"), hap_OK);
    EXPECT_EQ(istReadU16(IST_sense_corr_cset2_sel, CHANNEL_C), 1);
    EXPECT_NE(select("NOSUCH"), hap_OK);
    EXPECT_EQ(istReadU16(IST_sense_corr_cset2_sel, CHANNEL_C), 1);
    EXPECT_EQ(selected(), "TABLE2");
    EXPECT_EQ(state(true), hap_OK);
    Qzl_Boolean on = 0;
    EXPECT_EQ(sense_corr_cset_state_q(&on, 0, 0, subop_), hap_OK);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(istReadU16(IST_fdo_oldTable, CHANNEL_C), 1);
    EXPECT_EQ(frequency(1e9), hap_OK);
    EXPECT_DOUBLE_EQ(istReadF64(IST_sense_corr_gain4_mag, CHANNEL_C), 0.5);
    EXPECT_EQ(sensor_.Setting("SENS:CORR:CSET2:STATE"), "1");

    EXPECT_EQ(state(false), hap_OK);
    EXPECT_EQ(sensor_.Setting("SENS:CORR:CSET2:STATE"), "0");
    EXPECT_FALSE(istReadBool(IST_sense_corr_cset2_state, CHANNEL_C));
    EXPECT_EQ(istReadF64(IST_sense_corr_gain4_mag, CHANNEL_C), istReadF64(IST_sense_corr_gain4_mag_def, CHANNEL_C));
    EXPECT_EQ(sent(), (std::vector<std::string>{
                          "SENS:CORR:CSET2:SEL 'TABLE2'", "SENS:CORR:CSET2:SEL 'NOSUCH'", "SENS:CORR:CSET2:SEL?",
                          "SENS:CORR:CSET2:STATE 1", "SENS:CORR:CSET2:STATE?", "SENS:FREQ 1000000000.000000",
                          "SENS:CORR:FDOF?", "SENS:CORR:CSET2:STATE 0"}));
    // A USB sensor keeps no cal-factor tables (CSET1).
    subop_[1].levelValues[0] = 1;
    EXPECT_EQ(select("TABLE2"), HAP_HEADER_SUFFIX_OUT_OF_RANGE);
}

// The meter measures at whole kHz, the sensor is sent the frequency as given.
TEST_F(CsetCalUsb, FrequencyGoesToTheSensorAsGiven) {
    EXPECT_EQ(frequency(1.2345e6), hap_OK);
    EXPECT_EQ(sensor_.Setting("SENS:FREQ"), "1234500.000000");
    EXPECT_EQ(istReadF64(IST_conf_frequency, CHANNEL_C), 1234000.0);
    sensor_.QueueError(-222, "Data out of range");
    EXPECT_NE(frequency(50e9), hap_OK);
    EXPECT_EQ(istReadF64(IST_conf_frequency, CHANNEL_C), 1234000.0) << "a refused frequency is not stored";
}

// CAL3? is the sensor's answer once its run has ended, on the virtual clock;
// a failed run answers 1.  The zero type and the automatic zero are the
// sensor's, read back from it.
TEST_F(CsetCalUsb, CalibrationTextsAreTheSensorsAndAnsweredByIt) {
    const struct {
        bool fails;
        Qzl_Int16 answer;
    } runs[] = {{false, 0}, {true, 1}};
    for (const auto& run : runs) {
        sensor_.SetZeroCal(300, run.fails);
        const uint32_t before = tickGet();
        Qzl_Int16 result = -1;
        EXPECT_EQ(call_all_q(subop_, &result, 4), hap_OK);
        EXPECT_EQ(result, run.answer);
        EXPECT_GE(tickGet() - before, 300u) << "answered only when the sensor's run ended";
        EXPECT_EQ(chanC()->zeroError, run.answer);
    }

    sensor_.SetZeroCal(0, false);
    sensor_.ClearLog();
    Qzl_GenericEnum type = -1;
    EXPECT_EQ(cal_zero_type_q(subop_, &type), hap_OK);
    EXPECT_EQ(type, kZeroInternal);
    EXPECT_EQ(cal_zero_type_c(subop_, kZeroExternal), hap_OK);
    EXPECT_EQ(cal_zero_type_q(subop_, &type), hap_OK);
    EXPECT_EQ(type, kZeroExternal);

    IstSafeWriteBool(IST_zero_auto, 0, CHANNEL_C);
    EXPECT_EQ(cal_zero(subop_, kOn, 4), hap_OK);
    EXPECT_TRUE(istReadBool(IST_zero_auto, CHANNEL_C));
    Qzl_Boolean on = 0;
    EXPECT_EQ(cal_zero_q(subop_, &on, 4), hap_OK);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(cal_zero_norm(subop_, kOff, 4), hap_OK);
    EXPECT_EQ(cal_zero_norm_q(subop_, &on, 4), hap_OK);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(cal_all(subop_, 4), hap_OK);
    EXPECT_EQ(sent(), (std::vector<std::string>{"CAL:ZERO:TYPE?", "CAL:ZERO:TYPE EXT", "CAL:ZERO:TYPE?",
                                                "CAL:ZERO:AUTO 1", "CAL:ZERO:AUTO?", "CAL:ZERO:NORM:AUTO 0",
                                                "CAL:ZERO:NORM:AUTO?", "CAL"}));
    EXPECT_EQ(sensor_.Setting("CAL:ZERO:TYPE"), "EXT");
    EXPECT_EQ(errors(), (std::vector<std::pair<int, std::string>>{}));
}

// A sensor that refuses the automatic zero leaves the meter's flag alone.
TEST_F(CsetCalUsb, ARefusedAutomaticZeroLeavesTheFlag) {
    IstSafeWriteBool(IST_zero_auto, 0, CHANNEL_C);
    sensor_.QueueError(-221, "Settings conflict");
    EXPECT_NE(cal_zero(subop_, kOn, 4), hap_OK);
    EXPECT_FALSE(istReadBool(IST_zero_auto, CHANNEL_C));
}

}  // namespace
