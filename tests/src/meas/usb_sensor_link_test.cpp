// The SCPI pass-through of channel C through the real USBTMC client and the
// simulated sensor: answers parsed into typed destinations, malformed calls
// and over-long commands refused before anything is sent, the sensor's
// error queue drained into the meter's under the mapped happenings, and the
// longer error-query time-out after "INIT:IMM".
#include <cstdint>
#include <cstring>
#include <string>

#include "usb_channel_fixture.h"

namespace {

class UsbSensorLinkTest : public UsbChannelFixture {};

using Errors = std::vector<std::pair<int, std::string>>;

TEST_F(UsbSensorLinkTest, AnswerFieldsFillTheDestinationsInOrderAndMustTally) {
    attachC();
    answer("SERV:SENS:LIST?", "1,2,3");
    int32_t a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(scpi_usb_sensor_send(CHANNEL_C, "SERV:SENS:LIST?", 3, 8000u, USB_QZL_INT32, &a, USB_QZL_INT32, &b,
                                   USB_QZL_INT32, &c),
              hap_OK);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    EXPECT_TRUE(errors().empty());
    for (int fields : {2, 4}) {
        Qzl_Happening r = fields == 2 ? scpi_usb_sensor_send(CHANNEL_C, "SERV:SENS:LIST?", 2, 8000u, USB_QZL_INT32, &a,
                                                             USB_QZL_INT32, &b)
                                      : scpi_usb_sensor_send(CHANNEL_C, "SERV:SENS:LIST?", 4, 8000u, USB_QZL_INT32, &a,
                                                             USB_QZL_INT32, &b, USB_QZL_INT32, &c, USB_QZL_INT32, &d);
        EXPECT_EQ(r, HAP_DUMMY_HAPPENING) << fields;
        EXPECT_EQ(errors(), (Errors{{-221, "Settings conflict;USB Sensor:Par No. Don't Tally"}})) << fields;
    }
}

TEST_F(UsbSensorLinkTest, TypesConvertAndABlockTakesTheRestCommasIncluded) {
    attachC();
    answer("MEM:CAT:TABL?", "-7,2.5e-3,400,\"A\",\"B,C\"");
    int8_t small = 0;
    double real = 0;
    uint16_t count = 0;
    char block[USB_SCPI_ANSWER_SIZE];
    std::memset(block, 'x', sizeof block);
    EXPECT_EQ(scpi_usb_sensor_send(CHANNEL_C, "MEM:CAT:TABL?", 4, 8000u, USB_QZL_INT8, &small, USB_QZL_FLOAT64, &real,
                                   USB_QZL_UINT16, &count, USB_QZL_BLOCK, block),
              hap_OK);
    EXPECT_EQ(small, -7);
    EXPECT_DOUBLE_EQ(real, 2.5e-3);
    EXPECT_EQ(count, 400);
    EXPECT_STREQ(block, "\"A\",\"B,C\"");
}

// A text the sensor answers empty (the name of its offset table while none
// is chosen) is an empty block, not a missing field: the meter's reset reads
// the sensor's choice so.
TEST_F(UsbSensorLinkTest, AnEmptyTextAnswerIsAnEmptyBlock) {
    attachC();
    char block[USB_SCPI_ANSWER_SIZE];
    std::memset(block, 'x', sizeof block);
    EXPECT_EQ(scpi_usb_sensor_send(CHANNEL_C, "SENS:CORR:CSET2:SEL?", 1, 8000u, USB_QZL_BLOCK, block), hap_OK);
    EXPECT_STREQ(block, "");
    EXPECT_TRUE(errors().empty()) << errors().size();
}

// Calls the pass-through refuses before anything reaches the sensor.
TEST_F(UsbSensorLinkTest, MalformedCallsAndLongCommandsAreRefusedUnsent) {
    int32_t v = 0;
    EXPECT_EQ(scpi_usb_sensor_send(CHANNEL_C, "*RST", 0), HAP_HARDWARE_MISSING);   // no sensor yet
    attachC();
    EXPECT_EQ(scpi_usb_sensor_send(CHANNEL_C, "SENS:FREQ", 1, 8000u, USB_QZL_INT32, &v), HAP_DUMMY_HAPPENING);
    EXPECT_EQ(scpi_usb_sensor_send(CHANNEL_C, "SENS:FREQ?", 0), HAP_DUMMY_HAPPENING);
    EXPECT_EQ(scpi_usb_sensor_send(CHANNEL_C, "SENS:FREQ?", 1, 8000u, 9, &v), HAP_DUMMY_HAPPENING);
    EXPECT_EQ(scpi_usb_sensor_send(CHANNEL_C, std::string(1023, 'A').c_str(), 0), HAP_DUMMY_HAPPENING);
    EXPECT_EQ(errors(), (Errors{{-221, "Settings conflict;USB Sensor:Command Error"},
                                {-221, "Settings conflict;USB Sensor:Command Error"},
                                {-221, "Settings conflict;USB Sensor:Wrong Par Type Found"},
                                {-221, "Settings conflict;USB Sensor:Command Too Long"}}));
    EXPECT_TRUE(sent().empty());
    // The longest command that fits with its line end goes out, and a command
    // is text, never a format.
    EXPECT_EQ(scpi_usb_sensor_send(CHANNEL_C, std::string(1022, 'B').c_str(), 0), hap_OK);
    EXPECT_EQ(scpi_usb_sensor_send(CHANNEL_C, "MEM:CLE:NAME '%s%n%d'", 0), hap_OK);
    EXPECT_EQ(sent(), (std::vector<std::string>{std::string(1022, 'B'), "MEM:CLE:NAME '%s%n%d'"}));
}

// A sensor error after a command is that command's result; after a query the
// query keeps its own result and data.  Each error reaches the meter's queue
// with the sensor's message; one the meter does not know is reported as such.
TEST_F(UsbSensorLinkTest, SensorErrorsAreMappedAndReported) {
    attachC();
    const struct {
        int code;
        Qzl_Happening result;
        Errors reported;
    } cases[] = {
        {-221, HAP_SETTINGS_CONFLICT, {{-221, "Settings conflict;range locked"}}},
        {-200, hap_execGenError, {{-200, "Execution error;range locked"}}},
        {-220, HAP_PARAMETER_ERROR, {{-220, "Parameter error;range locked"}}},
        {-999, hap_OK, {{-221, "Settings conflict;USB sensor returned error not found in meter list"}}},
    };
    for (const auto& c : cases) {
        sensor_.QueueError(c.code, "range locked");
        EXPECT_EQ(scpi_usb_sensor_send(CHANNEL_C, "SENS:POW:AC:RANG 1", 0), c.result) << c.code;
        EXPECT_EQ(errors(), c.reported) << c.code;
    }
    answer("SENS:FREQ?", "+5.000000E+07");
    sensor_.QueueError(-221, "range locked");
    double frequency = 0;
    EXPECT_EQ(scpi_usb_sensor_send(CHANNEL_C, "SENS:FREQ?", 1, 8000u, USB_QZL_FLOAT64, &frequency), hap_OK);
    EXPECT_DOUBLE_EQ(frequency, 5e7);
    EXPECT_EQ(errors(), (Errors{{-221, "Settings conflict;range locked"}}));
}

TEST_F(UsbSensorLinkTest, EveryQueuedErrorIsDrainedInOrder) {
    attachC();
    sensor_.QueueError(-222, "first");
    sensor_.QueueError(-113, "second");
    sensor_.QueueError(-241, "third");
    EXPECT_EQ(scpi_usb_sensor_send(CHANNEL_C, "SENS:AVER:COUN 4", 0), HAP_HARDWARE_MISSING);
    EXPECT_EQ(errors(), (Errors{{-222, "Data out of range;first"},
                                {-113, "Undefined header;second"},
                                {-241, "Hardware missing;third"}}));
    EXPECT_EQ(count("SYST:ERR?"), 4);
}

// A sensor that never answers "No error" holds its channel only for a
// bounded number of error queries.
TEST_F(UsbSensorLinkTest, AnErrorQueueThatNeverEmptiesIsLeftAfterTheBound) {
    attachC();
    answer("SYST:ERR?", "-310,\"System error\"");
    EXPECT_EQ(scpi_usb_sensor_send(CHANNEL_C, "*CLS", 0), HAP_DUMMY_HAPPENING);
    EXPECT_EQ(count("SYST:ERR?"), USB_SCPI_MAX_ERROR_QUERIES);
    EXPECT_NE(capture_->log().find("usb_sensor_out: SYST:ERR? still not empty after 100 queries\n"),
              std::string::npos);
}

// The sensor's own faults: "No error" without its sign ends the drain like
// the signed form, an error that never drains is left after the bound, and
// a sensor that does not answer fails the exchange.
TEST_F(UsbSensorLinkTest, TheSensorsErrorQueueFaults) {
    attachC();
    sensor_.SetUnsignedNoError(true);
    sensor_.QueueError(-221, "first");
    EXPECT_EQ(scpi_usb_sensor_send(CHANNEL_C, "SENS:AVER:COUN 4", 0), HAP_SETTINGS_CONFLICT);
    EXPECT_EQ(count("SYST:ERR?"), 2);
    EXPECT_EQ(errors(), (Errors{{-221, "Settings conflict;first"}}));

    sensor_.ClearLog();
    sensor_.SetStuckError(-241, "stuck");
    EXPECT_EQ(scpi_usb_sensor_send(CHANNEL_C, "SENS:AVER:COUN 4", 0), HAP_DUMMY_HAPPENING);
    EXPECT_EQ(count("SYST:ERR?"), USB_SCPI_MAX_ERROR_QUERIES);
    errors();
    sensor_.SetStuckError(0, "");

    sensor_.ClearLog();
    sensor_.SetWithholdReplies(true);
    double frequency = 0;
    EXPECT_EQ(scpi_usb_sensor_send(CHANNEL_C, "SENS:FREQ?", 1, 8000u, USB_QZL_FLOAT64, &frequency),
              HAP_DUMMY_HAPPENING);
    EXPECT_NE(capture_->log().find("usb_sensor_out: Read FAILURE"), std::string::npos);
}

// After "INIT:IMM" the error query may take up to 65 s; after any other
// command 8 s.
TEST_F(UsbSensorLinkTest, InitImmediateGivesTheErrorQuerySixtyFiveSeconds) {
    attachC();
    sensor_.SetReplyDelay(6000);   // 60 s
    EXPECT_EQ(scpi_usb_sensor_send(CHANNEL_C, "INIT:IMM", 0), hap_OK);
    EXPECT_EQ(scpi_usb_sensor_send(CHANNEL_C, "INIT:CONT ON", 0), HAP_DUMMY_HAPPENING);
    EXPECT_NE(capture_->log().find("usb_sensor_out: Read FAILURE SYST:ERR\n"), std::string::npos);
}

// The error map: each sensor error number, in lookup order.
TEST(UsbSensorErrorMap, NumbersAreThoseOfTheSensorErrors) {
    const int16_t numbers[USB_SENSOR_ERRORS] = {
        -100, -101, -102, -103, -104, -105, -108, -109, -112, -113, -114, -120, -121, -123, -124, -128,
        -131, -134, -138, -141, -148, -150, -151, -158, -161, -168, -170, -171, -178, -181, -183, -200,
        -211, -213, -214, -220, -221, -222, -223, -224, -226, -230, -231, -232, -241, -256, -257, -272,
        -273, -276, -277, -278, -310, -313, -314, -315, -320, -321, -330, -400, -410, -420, -430, -440};
    for (int i = 0; i < USB_SENSOR_ERRORS; ++i) EXPECT_EQ(usb_hap_list_sens_scpi[i].scpiNumber, numbers[i]) << i;
    EXPECT_EQ(usb_hap_list_sens_scpi[31].happening, hap_execGenError);
    EXPECT_EQ(usb_hap_list_sens_scpi[44].happening, HAP_HARDWARE_MISSING);
}

}  // namespace
