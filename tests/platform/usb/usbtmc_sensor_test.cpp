// The simulated USBTMC-USB488 sensor, driven as the bus drives it: control
// requests, Bulk-OUT, Bulk-IN and Interrupt-IN transactions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/usb/usbtmc_sensor.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The length goes into bytes 4 and 5 and leaves out the zeros that pad the message to a multiple
// of four: "*OPC?\n" has length 6 in a message of 20 bytes. With eom false the device has to wait
// for a further message before it may act on the text.
Bytes outMessage(uint8_t msgId, uint8_t tag, const std::string& text, bool eom = true) {
    Bytes m{msgId, tag, uint8_t(~tag), 0, uint8_t(text.size()), uint8_t(text.size() >> 8), 0, 0,
            uint8_t(eom ? 1 : 0), 0, 0, 0};
    for (char c : text) m.push_back(uint8_t(c));
    while (m.size() % 4 != 0) m.push_back(0);
    return m;
}

// A term of -1 asks for no term character. Any other value sets attribute 2 in byte 8 and puts the
// character in byte 9; testing for >= 0 keeps character 0 usable.
Bytes request(uint8_t tag, uint32_t max, int term = -1) {
    return {2, tag, uint8_t(~tag), 0, uint8_t(max), uint8_t(max >> 8), 0, 0, uint8_t(term >= 0 ? 2 : 0),
            uint8_t(term >= 0 ? term : 0), 0, 0};
}

// Calls the sensor's endpoints directly, with no USB stack or kernel between, so nothing happens
// except in the calls a test makes. Every test gets a sensor of its own, but within one test the
// state carries over from query to query.
class SensorTest : public ::testing::Test {
protected:
    UsbAnswer send(const Bytes& b) { return sensor_.Out(UsbTmcSensor::kBulkOut, b.data(), uint32_t(b.size())); }
    // One Bulk-IN transaction: the bytes, or empty on a nak (a stall fails the test).
    Bytes receive(uint8_t endpoint = UsbTmcSensor::kBulkIn, uint32_t max = 2084) {
        // The default of 2084 has room for a 2048-byte reply with its 12-byte header, so a whole
        // transfer fits into one transaction.
        Bytes b(max);
        uint32_t n = 0;
        UsbAnswer a = sensor_.In(endpoint, b.data(), max, &n);
        EXPECT_NE(a, UsbAnswer::Stall);
        // The count is used on an Ack alone; a nak yields an empty result, which the tests read as
        // "no answer yet".
        b.resize(a == UsbAnswer::Ack ? n : 0);
        return b;
    }
    std::string query(const std::string& text, uint8_t tag = 2) {
        EXPECT_EQ(send(outMessage(1, tag, text + "\n")), UsbAnswer::Ack);
        EXPECT_EQ(send(request(uint8_t(tag + 1), 2048)), UsbAnswer::Ack);
        Bytes r = receive();
        if (r.size() < 12) return "<none>";
        const size_t size = r[4] | size_t(r[5]) << 8;
        // Guards the copy below against a header that claims more text than was received.
        if (r.size() < 12 + size) return "<short>";
        return std::string(r.begin() + 12, r.begin() + 12 + long(size));
    }
    Bytes control(uint8_t type, uint8_t req, uint16_t value, uint16_t index, uint16_t length) {
        Bytes data(length);
        int n = sensor_.Control({type, req, value, index, length}, data.data());
        // An empty result is a valid answer to a request without data, so a stall needs a marker
        // of its own.
        if (n < 0) return {0xEE};   // stalled
        // The device may answer with less than was asked for: the configuration is requested with
        // 255 bytes and gives 39.
        data.resize(size_t(n));
        return data;
    }
    UsbTmcSensor sensor_;
};

TEST_F(SensorTest, DescriptorsStringsAndCapabilities) {
    // The high byte of the value is the descriptor type and the low byte its index: 0x0100 is the
    // device descriptor, 0x0303 further down is string 3.
    Bytes dev = control(0x80, 6, 0x0100, 0, 18);
    ASSERT_EQ(dev.size(), 18u);
    EXPECT_EQ(dev[17], 1);
    Bytes cfg = control(0x80, 6, 0x0200, 0, 255);
    // Configuration and interface descriptors of 9 bytes each and three endpoints of 7 make 39
    // bytes. The interface therefore starts at offset 9, and the third endpoint at 18 + 14 = 32.
    ASSERT_EQ(cfg.size(), 9u + 9 + 7 * 3);
    EXPECT_EQ(Bytes(cfg.begin() + 9, cfg.begin() + 18), (Bytes{9, 4, 0, 0, 3, 0xFE, 3, 1, 0}));
    EXPECT_EQ(Bytes(cfg.begin() + 32, cfg.end()), (Bytes{7, 5, 0x83, 3, 2, 0, 10}));
    EXPECT_EQ(control(0x80, 6, 0x0300, 0, 255), (Bytes{4, 3, 0x09, 0x04}));
    Bytes serial = control(0x80, 6, 0x0303, 0x0409, 255);
    // The length 18 is the 2-byte header plus eight characters of two bytes each, low byte first.
    EXPECT_EQ(serial, (Bytes{18, 3, 'S', 0, 'I', 0, 'M', 0, '0', 0, '0', 0, '0', 0, '0', 0, '1', 0}));
    Bytes caps = control(0xA1, 7, 0, 0, 24);
    // Byte 5 is 0: this sensor does not offer the term character, which is why a request using one
    // stalls in a later test.
    EXPECT_EQ(caps, (Bytes{1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x05, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SensorTest, AMessageIsReassembledUpToEndOfMessageAndAnsweredWithTheRequestsTag) {
    // Without the end-of-message mark the text is kept but not run, so the command log is still
    // empty. The second part has a tag of its own and completes the command; its newline is not
    // part of the logged text.
    EXPECT_EQ(send(outMessage(1, 2, "*ID", false)), UsbAnswer::Ack);
    EXPECT_TRUE(sensor_.Commands().empty());
    EXPECT_EQ(send(outMessage(1, 3, "N?\n")), UsbAnswer::Ack);
    EXPECT_EQ(sensor_.Commands(), std::vector<std::string>{"*IDN?"});
    EXPECT_TRUE(receive().empty());   // no request yet: nak
    ASSERT_EQ(send(request(9, 10)), UsbAnswer::Ack);
    Bytes first = receive();
    // The limit of 10 counts text alone: 12 + 10 = 22 bytes, padded to 24.
    ASSERT_EQ(first.size(), 24u);
    // The tag 9 and its inverse 0xF6 come from the request. Byte 8 is 0 because 43 of the 53
    // characters are still to come.
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 12), (Bytes{2, 9, 0xF6, 0, 10, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::string(first.begin() + 12, first.begin() + 22), "Simulated ");
    // A second request continues where the first one ended, without the query being sent again.
    ASSERT_EQ(send(request(10, 2048)), UsbAnswer::Ack);
    Bytes rest = receive();
    EXPECT_EQ(rest[8], 1);   // end of message
    EXPECT_EQ(rest.size() % 4, 0u);
}

TEST_F(SensorTest, TheTermCharacterEndsATransferOnlyWhereTheDeviceHasIt) {
    // The stall halts this sensor's Bulk-OUT, so the rest of the test uses a second device.
    EXPECT_EQ(send(request(2, 100, '\n')), UsbAnswer::Stall);   // no TermChar capability
    UsbTmcSensor::Identity id;
    id.tmcDeviceCaps = 1;
    UsbTmcSensor withTerm(id);
    Bytes q = outMessage(1, 2, "*IDN?;*OPC?\n");
    ASSERT_EQ(withTerm.Out(UsbTmcSensor::kBulkOut, q.data(), uint32_t(q.size())), UsbAnswer::Ack);
    Bytes r = request(3, 2048, ',');
    ASSERT_EQ(withTerm.Out(UsbTmcSensor::kBulkOut, r.data(), uint32_t(r.size())), UsbAnswer::Ack);
    Bytes in(100);
    uint32_t n = 0;
    ASSERT_EQ(withTerm.In(UsbTmcSensor::kBulkIn, in.data(), 100, &n), UsbAnswer::Ack);
    EXPECT_EQ(in[8], 2);   // ended at the term character, more to come
    // The term character itself belongs to the transfer: the text is 18 characters long with its
    // comma.
    EXPECT_EQ(std::string(in.begin() + 12, in.begin() + 12 + in[4]), "Simulated Sensors,");
}

TEST_F(SensorTest, HeaderErrorsStallBulkOutUntilTheHaltIsCleared) {
    // Each message breaks one rule. 0xFD is the right inverse of tag 2, and tag 0 comes with its
    // proper inverse 0xFF, so that case stalls for the zero tag itself. The size case claims 9
    // bytes where 4 follow.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"tag inverse wrong", {1, 2, 0xFC, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"tag 0", {1, 0, 0xFF, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"unknown MsgID", {5, 2, 0xFD, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"size past the data", {1, 2, 0xFD, 0, 9, 0, 0, 0, 1, 0, 0, 0, 'a', 'b', 'c', 'd'}},
        {"short header", {1, 2, 0xFD, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(send(c.bytes), UsbAnswer::Stall);
        EXPECT_EQ(send(outMessage(1, 2, "*CLS\n")), UsbAnswer::Stall);   // halted
        // Clears the endpoint halt. The empty result means success, as a stall would give 0xEE.
        // Without this step each following case would stall because of the one before it.
        EXPECT_EQ(control(0x02, 1, 0, UsbTmcSensor::kBulkOut, 0), Bytes{});
        EXPECT_EQ(send(outMessage(1, 2, "*CLS\n")), UsbAnswer::Ack);
    }
}

TEST_F(SensorTest, ScpiResponderAndErrorQueue) {
    // The rows run in order on one sensor and depend on each other. The undefined header leaves 32
    // in the event status register; the first "*ESR?" reads it and clears it, so the second one
    // gives 0. Reading an error takes it off the queue as well.
    const struct {
        const char* command;
        const char* reply;
    } cases[] = {
        {"*IDN?", "Simulated Sensors,USB Power Sensor,SIM00001,A1.00.00\n"},
        {"*ESE 36;*ESE?", "36\n"},
        {"*SRE 16;*SRE?", "16\n"},
        {"*OPC?", "1\n"},
        {"SYST:ERR?", "+0,\"No error\"\n"},
        {"MEAS:FOO 3;SYST:ERR?", "-113,\"Undefined header\"\n"},
        {"*ESR?", "32\n"},
        {"*ESR?", "0\n"},
        {"*ESE x;SYST:ERR?", "-224,\"Illegal parameter value\"\n"},
        {"*CLS;*STB?", "0\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(query(c.command), c.reply) << c.command;
}

TEST_F(SensorTest, ReadStatusByteAnswersOnInterruptInAndAServiceRequestIsNotified) {
    // The control answer holds just the result and the tag; the status byte follows on
    // Interrupt-IN, marked with 0x80 plus the tag, here 0x85.
    EXPECT_EQ(control(0xA1, 128, 5, 0, 3), (Bytes{1, 5, 0}));
    EXPECT_EQ(control(0xA1, 128, 6, 0, 3), (Bytes{0x20, 6, 0}));   // the first answer is still there
    EXPECT_EQ(receive(UsbTmcSensor::kInterruptIn, 2), (Bytes{0x85, 0x00}));
    // The refused request with tag 6 has left nothing behind: one notification was due and it has
    // been read.
    EXPECT_TRUE(receive(UsbTmcSensor::kInterruptIn, 2).empty());

    // "*OPC" sets bit 0 of the event register, "*ESE 1" passes it on as 0x20 in the status byte,
    // and "*SRE 32" turns that into a service request, 0x40. Together they read 0x60.
    ASSERT_EQ(send(outMessage(1, 2, "*ESE 1;*SRE 32;*OPC\n")), UsbAnswer::Ack);
    EXPECT_EQ(receive(UsbTmcSensor::kInterruptIn, 2), (Bytes{0x81, 0x60}));   // ESB and RQS
    EXPECT_EQ(sensor_.StatusByte(), 0x60);

    UsbTmcSensor::Identity id;
    id.interruptIn = false;
    UsbTmcSensor noInterrupt(id);
    Bytes data(3);
    // With no interrupt endpoint to carry it, the status byte takes the third byte of the control
    // answer.
    ASSERT_EQ(noInterrupt.Control({0xA1, 128, 7, 0, 3}, data.data()), 3);
    EXPECT_EQ(data, (Bytes{1, 7, 0}));   // the status byte in the answer itself
}

TEST_F(SensorTest, AbortAndClearAnswerWithTheirStatusAndByteCounts) {
    EXPECT_EQ(control(0xA2, 3, 4, 0x82, 2), (Bytes{0x80, 4}));   // nothing in progress: FAILED
    ASSERT_EQ(send(outMessage(1, 2, "*IDN?\n")), UsbAnswer::Ack);
    ASSERT_EQ(send(request(7, 2048)), UsbAnswer::Ack);
    // An abort has to name the tag of the open request, here 7. A different tag is refused and
    // leaves the transfer as it was, so the next call can still abort it.
    EXPECT_EQ(control(0xA2, 3, 6, 0x82, 2), (Bytes{0x81, 6}));   // another tag
    EXPECT_EQ(control(0xA2, 3, 7, 0x82, 2), (Bytes{0x01, 7}));
    EXPECT_TRUE(receive().empty());                               // the reply is gone
    EXPECT_EQ(sensor_.Transcript().back(), "! read aborted");
    EXPECT_EQ(control(0xA2, 4, 0, 0x82, 8), (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
    // Bytes 4 to 7 hold a count, low byte first. The 6 is the text "*IDN?\n" without header or
    // padding.
    EXPECT_EQ(control(0xA2, 2, 0, 0x01, 8), (Bytes{1, 0, 0, 0, 6, 0, 0, 0}));   // bytes of the last write

    sensor_.SetWithholdBulkOut(true);
    // The message is refused with a nak, yet its tag is remembered, so the host can abort the
    // transfer under tag 9.
    EXPECT_EQ(send(outMessage(1, 9, "*CLS\n")), UsbAnswer::Nak);
    EXPECT_EQ(control(0xA2, 1, 9, 0x01, 2), (Bytes{0x01, 9}));

    sensor_.Script(6, {2, 1});   // CHECK_CLEAR_STATUS: PENDING, bmClear bit 0, then the model's own
    EXPECT_EQ(control(0xA1, 5, 0, 0, 1), (Bytes{1}));
    // A scripted answer is used up by one request; the next one gets the sensor's own answer
    // again.
    EXPECT_EQ(control(0xA1, 6, 0, 0, 2), (Bytes{2, 1}));
    EXPECT_EQ(control(0xA1, 6, 0, 0, 2), (Bytes{1, 0}));
}

TEST_F(SensorTest, FaultsTriggerAndTheTransferLog) {
    ASSERT_EQ(send({0x80, 4, 0xFB, 0, 0, 0, 0, 0, 0, 0, 0, 0}), UsbAnswer::Ack);
    EXPECT_EQ(sensor_.Triggers(), 1);
    // Spoils the next reply: the request has tag 3 and the reply comes back with 4.
    sensor_.WrongTagNext();
    ASSERT_EQ(send(outMessage(1, 2, "*OPC?\n")), UsbAnswer::Ack);
    ASSERT_EQ(send(request(3, 2048)), UsbAnswer::Ack);
    EXPECT_EQ(receive()[1], 4);
    sensor_.WrongMsgIdNext();
    ASSERT_EQ(send(outMessage(1, 5, "*OPC?\n")), UsbAnswer::Ack);
    ASSERT_EQ(send(request(6, 2048)), UsbAnswer::Ack);
    EXPECT_EQ(receive()[0], 128);
    // Stays in force until it is switched off, unlike the one-time settings above.
    sensor_.SetWithholdReplies(true);
    ASSERT_EQ(send(outMessage(1, 7, "*OPC?\n")), UsbAnswer::Ack);
    ASSERT_EQ(send(request(8, 2048)), UsbAnswer::Ack);
    EXPECT_TRUE(receive().empty());
    sensor_.StallNextBulkIn();
    uint8_t b[16];
    uint32_t n;
    // The stall comes ahead of the withheld reply, which by itself would give a nak.
    EXPECT_EQ(sensor_.In(UsbTmcSensor::kBulkIn, b, 16, &n), UsbAnswer::Stall);

    auto log = sensor_.Transfers();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], (UsbTmcSensor::Transfer{UsbTmcSensor::Transfer::BulkOut, {0x80, 4, 0xFB, 0, 0, 0, 0, 0, 0, 0, 0, 0}}));
    // One trigger message and three commands, each with its request, make seven.
    EXPECT_EQ(sensor_.BulkOutTransfers().size(), 7u);
}

TEST_F(SensorTest, AReplyDelayHoldsTheAnswerUntilItsTick) {
    // Must be set before the command arrives. Command and request both come at tick 1000, so the
    // answer is due at 1030: tick 1029 still naks and 1030 delivers.
    sensor_.SetReplyDelay(30);
    sensor_.SetNow(1000);
    ASSERT_EQ(send(outMessage(1, 2, "*OPC?\n")), UsbAnswer::Ack);
    ASSERT_EQ(send(request(3, 2048)), UsbAnswer::Ack);
    EXPECT_EQ(sensor_.WakeTick(), 1030u);
    EXPECT_TRUE(receive().empty());
    sensor_.SetNow(1029);
    EXPECT_TRUE(receive().empty());
    sensor_.SetNow(1030);
    EXPECT_EQ(receive().size(), 16u);
    // Zero means that nothing is waiting for a tick any more.
    EXPECT_EQ(sensor_.WakeTick(), 0u);
}

}  // namespace

namespace {

TEST_F(SensorTest, APowerSensorAnswersFromItsInputAndKeepsItsSettings) {
    UsbTmcSensor::PowerInput input;
    // The sensor calls this function for a reading, and the reference lets each assignment to
    // input take effect without setting it again.
    sensor_.SetPowerInput([&input] { return input; });
    // Readings are in watts: -10 dBm is 0.1 mW or 1E-4, and 20 dBm is 0.1 W. At 20.5 dBm the input
    // is beyond the range and reads +9.91E+37. With the input off the reading is 0, although 0 dBm
    // would be 1 mW.
    const struct {
        double dBm;
        bool on;
        const char* reply;
    } fetches[] = {{-10, true, "+1.000000E-04\n"}, {20, true, "+1.000000E-01\n"}, {20.5, true, "+9.910000E+37\n"},
                   {0, false, "+0.000000E+00\n"}};
    for (const auto& f : fetches) {
        // The input takes the on flag first and then the level, the other way round from the
        // table's columns.
        input = {f.on, f.dBm, 1e9};
        EXPECT_EQ(query("FETCH?"), f.reply) << f.dBm;
    }
    const struct {
        const char* command;
        const char* reply;
    } cases[] = {
        {"INIT:CONT?", "1\n"},
        {"INIT:CONT OFF;INIT:CONT?", "0\n"},
        {"INIT:CONT ON;INIT:CONT?", "1\n"},
        {"SENS:FREQ 1.000000e+09;SENS:FREQ?", "1.000000e+09\n"},
        {"SENS:CORR:DCYC 2.500000e+01;SENS:CORR:DCYC?", "2.500000e+01\n"},
        {"UNIT:POW W;UNIT:POW?", "W\n"},
        {"CAL:ZERO:AUTO ONCE;CAL:ZERO:AUTO?", "0\n"},
        {"CAL:AUTO ONCE;CAL:AUTO?", "0\n"},
        {"SYST:ERR?", "+0,\"No error\"\n"},
        {"MEAS:FOO 3;SYST:ERR?", "-113,\"Undefined header\"\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(query(c.command), c.reply) << c.command;
    // A setting is kept under its header in lower case, with the value as the text that was sent.
    EXPECT_EQ(sensor_.Setting("sens:corr:dcyc"), "2.500000e+01");
    const std::vector<std::string> log = sensor_.Commands();
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0], "FETCH?") << "every command logged";
    // The four fetches take entries 0 to 3, so the first row of the second table is entry 4.
    EXPECT_EQ(log[4], "INIT:CONT?");
}

// What the meter's measurement handlers send: the readings in each form,
// the commands taken at once, and the trigger and rate settings with the
// values they read before they are sent.  At the FAST rate a fetch answers
// the trigger count's readings, at most 50.
TEST_F(SensorTest, AnswersTheMetersMeasurementTexts) {
    UsbTmcSensor::PowerInput input{true, -20, 1e9};
    sensor_.SetPowerInput([&input] { return input; });
    // -20 dBm is 1E-5 W. The rows build on each other: the defaults are read before anything
    // changes them, and the FAST rate and the count of 3 remain set after the table. A message
    // with several queries gets one reply with a line for each.
    const struct {
        const char* command;
        const char* reply;
    } cases[] = {
        {"MEAS?", "+1.000000E-05\n"},
        {"MEAS? -20,3", "+1.000000E-05\n"},
        {"READ? DEF,2", "+1.000000E-05\n"},
        {"CONF DEF,DEF,(@1);INIT:IMM;ABORT;TRIG:IMM;SYST:ERR?", "+0,\"No error\"\n"},
        {"TRIG:SOURCE?;TRIG:SEQ:SLOP?;SENS:DET:FUNC?;SENS:MRAT?", "IMM\nPOS\nAVER\nNORM\n"},
        {"TRIG:SOURCE BUS;TRIG:SOURCE?", "BUS\n"},
        {"INIT:CONT:ALL 0;INIT:CONT?", "0\n"},
        {"STAT:OPER:CAL:COND?", "0\n"},
        {"SENS:MRAT FAST;TRIG:SEQ:COUN 3;FETCH?", "+1.000000E-05,+1.000000E-05,+1.000000E-05\n"},
        {"MEAS:FOO 3;SYST:ERR?", "-113,\"Undefined header\"\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(query(c.command), c.reply) << c.command;
    // The whole table counts as one trigger: "INIT:IMM" and "TRIG:IMM" in the same message do not
    // add up to two.
    EXPECT_EQ(sensor_.Triggers(), 1);
    const std::vector<std::string> transcript = sensor_.Transcript();
    ASSERT_GE(transcript.size(), 2u);
    // A "> " marks a command and "< " a reply; the reply's closing newline is left out.
    EXPECT_EQ(transcript[0], "> MEAS?");
    EXPECT_EQ(transcript[1], "< +1.000000E-05");
    query("TRIG:SEQ:COUN 80");
    const std::string fifty = query("FETCH?");
    // The count of 80 is cut to 50 readings, which have 49 commas between them. This relies on the
    // FAST rate set in the table.
    EXPECT_EQ(std::count(fifty.begin(), fifty.end(), ','), 49) << fifty;
}

// What the meter's correction, calibration and service handlers send and
// forward: the offset-table selection and state, the zero type and the
// peak-path zero kept and read back, the temperature and the sensor's
// description from its identity, the raw reading from its input.
TEST_F(SensorTest, AnswersTheMetersCorrectionCalibrationAndServiceTexts) {
    UsbTmcSensor::PowerInput input{true, -20, 1e9};
    sensor_.SetPowerInput([&input] { return input; });
    // The order matters: the first row writes TABLE1, the second selects it, and the offset of 50
    // at 1 GHz is then read through "SENS:CORR:FDOF?". Selecting a table that was never written is
    // an illegal parameter value.
    const struct {
        const char* command;
        const char* reply;
    } cases[] = {
        {"MEM:TABL:SEL 'TABLE1';MEM:TABL:FREQ 1.000GHz;MEM:TABL:GAIN 50.0;SYST:ERR?", "+0,\"No error\"\n"},
        {"SENS:CORR:CSET2:SEL 'TABLE1';SENS:CORR:CSET2:STATE 1;SENS:CORR:CSET2:STATE?", "1\n"},
        {"SENS:CORR:CSET2:SEL?", "TABLE1\n"},
        {"SENS:FREQ 1.000000e+09;SENS:CORR:FDOF?", "5.000000e+01\n"},
        {"SENS:CORR:CSET2:SEL 'NOSUCH';SYST:ERR?", "-224,\"Illegal parameter value\"\n"},
        {"CAL:ZERO:TYPE?", "INT\n"},
        {"CAL:ZERO:TYPE EXT;CAL:ZERO:TYPE?", "EXT\n"},
        {"CAL:ZERO:NORM:AUTO?", "0\n"},
        {"CAL:ZERO:NORM:AUTO 2;CAL:ZERO:NORM:AUTO?", "2\n"},
        {"CAL;CAL?", "0\n"},
        {"SENS:TEMP?", "+2.500000E+01\n"},
        {"SERV:SENS:TYPE?;SERV:SENS:SNUM?;SERV:SENS:TNUM?", "SIM-PS1\nSIM00001\nTRK00001\n"},
        {"SERV:SENS:CDAT?", "2025,06,01\n"},
        {"SERV:SENS:FREQ:MAX?;SERV:SENS:FREQ:MIN?", "+1.800000E+10\n+1.000000E+07\n"},
        {"SERV:SENS:POW:AVER:MAX?;SERV:SENS:POW:PEAK:MAX?", "+2.000000E-01\n+1.000000E+00\n"},
        {"SERV:SENS:POW:USAB:MAX?;SERV:SENS:POW:USAB:MIN?", "+1.000000E-01\n+1.000000E-09\n"},
        {"SERV:SENS:RADC?", "10000\n"},
        {"SERV:SENS:FOO?;SYST:ERR?", "-113,\"Undefined header\"\n"},
        {"SYST:ERR?", "+0,\"No error\"\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(query(c.command), c.reply) << c.command;
    input.dBm = -10;
    // The raw reading follows the power in watts: 10 dB more is ten times as much, from 10000 at
    // -20 dBm to 100000.
    EXPECT_EQ(query("SERV:SENS:RADC?"), "100000\n");
}

TEST_F(SensorTest, WithoutAnInputThePowerCommandsAreUndefined) {
    // "FETCH?" adds no line of its own; its error is all that the reply contains.
    EXPECT_EQ(query("FETCH?;SYST:ERR?"), "-113,\"Undefined header\"\n");
}

}  // namespace

namespace {

// The error-queue faults: an error that never drains (not even with *CLS)
// until it is taken away, and "No error" without its sign.
TEST_F(SensorTest, ErrorQueueFaults) {
    // While this error is set it stands in front of every read of the queue, and the status byte
    // shows it as 4.
    sensor_.SetStuckError(-310, "System error");
    EXPECT_EQ(query("SYST:ERR?"), "-310,\"System error\"\n");
    EXPECT_EQ(query("*CLS;SYST:ERR?"), "-310,\"System error\"\n");
    EXPECT_EQ(query("*STB?"), "4\n");
    // Code 0 takes the stuck error away.
    sensor_.SetStuckError(0, "");
    EXPECT_EQ(query("SYST:ERR?"), "+0,\"No error\"\n");
    sensor_.SetUnsignedNoError(true);
    // A real error keeps its minus sign; the setting changes just the "No error" text, seen once
    // the queue has drained.
    sensor_.QueueError(-222, "Data out of range");
    EXPECT_EQ(query("SYST:ERR?"), "-222,\"Data out of range\"\n");
    EXPECT_EQ(query("SYST:ERR?"), "0,\"No error\"\n");
}

// The zero and calibration take their busy time: the condition reads 2
// meanwhile, a query answers at the end with the run's result, and a
// failing command queues -231 when its run ends.
TEST_F(SensorTest, ZeroAndCalibrationTakeTheirTimeAndMayFail) {
    sensor_.SetPowerInput([] { return UsbTmcSensor::PowerInput{}; });
    // The run takes 500 ticks from the tick of the command: started at 100, it still reads 2 at
    // 599 and ends at 600.
    sensor_.SetZeroCal(500, false);
    sensor_.SetNow(100);
    EXPECT_EQ(query("CAL:ZERO:AUTO ONCE;STAT:OPER:CAL:COND?"), "2\n");
    sensor_.SetNow(599);
    EXPECT_EQ(query("STAT:OPER:CAL:COND?"), "2\n");
    sensor_.SetNow(600);
    EXPECT_EQ(query("STAT:OPER:CAL:COND?;CAL:ZERO:AUTO?"), "0\n0\n");
    sensor_.SetZeroCal(100, false);
    EXPECT_EQ(query("CAL:ALL?"), "<none>") << "answered only when the run ends";
    sensor_.SetNow(700);
    // The request sent by query() is still open, so the reply can be read at tick 700 without
    // asking again.
    EXPECT_EQ(receive().size(), 16u);

    sensor_.SetZeroCal(300, true);
    // Sent by hand instead of through query(), so that the wake tick can be checked while the
    // answer is pending: 700 + 300 = 1000.
    ASSERT_EQ(send(outMessage(1, 2, "CAL:ALL?\n")), UsbAnswer::Ack);
    ASSERT_EQ(send(request(3, 2048)), UsbAnswer::Ack);
    EXPECT_EQ(sensor_.WakeTick(), 1000u);
    EXPECT_TRUE(receive().empty());
    sensor_.SetNow(1000);
    const Bytes r = receive();
    ASSERT_EQ(r.size(), 16u);
    EXPECT_EQ(r[12], '1');
    // With a run of 0 ticks the command has already failed when the second half of the same
    // message reads the queue.
    sensor_.SetZeroCal(0, true);
    EXPECT_EQ(query("CAL:AUTO ONCE;SYST:ERR?"), "-231,\"Data questionable;Zero or calibration failed\"\n");
    EXPECT_EQ(query("CAL:AUTO?"), "1\n");
    // The command's -231 comes when its run ends, not before.
    sensor_.SetZeroCal(200, true);
    // The run starts at tick 1000 and ends at 1200, so the queue is still empty here and at 1199.
    EXPECT_EQ(query("CAL:ZERO:AUTO ONCE;SYST:ERR?"), "+0,\"No error\"\n");
    sensor_.SetNow(1199);
    EXPECT_EQ(query("SYST:ERR?"), "+0,\"No error\"\n");
    sensor_.SetNow(1200);
    EXPECT_EQ(query("SYST:ERR?"), "-231,\"Data questionable;Zero or calibration failed\"\n");
}

// "CAL:ZERO:AUTO?" reads the auto-zero state outside a run, whatever the
// last run's result; a query while a zero runs waits for the run and
// answers its result.
TEST_F(SensorTest, AutoZeroQueryReadsTheStateOutsideARun) {
    sensor_.SetPowerInput([] { return UsbTmcSensor::PowerInput{}; });
    sensor_.SetZeroCal(200, true);
    sensor_.SetNow(100);
    // Turning auto-zero on starts no run, so the query is answered at once despite the 200 ticks
    // set above.
    EXPECT_EQ(query("CAL:ZERO:AUTO 1;CAL:ZERO:AUTO?"), "1\n");
    EXPECT_EQ(query("CAL:ZERO:AUTO ONCE;CAL:ZERO:AUTO?"), "<none>") << "answered when the run ends";
    sensor_.SetNow(300);
    EXPECT_EQ(receive()[12], '1') << "the failed run's result";
    EXPECT_EQ(query("CAL:ZERO:AUTO?"), "1\n") << "ONCE leaves the state as set";
    // The last run failed with 1, so a 0 here can come from the state alone.
    EXPECT_EQ(query("CAL:ZERO:AUTO OFF;CAL:ZERO:AUTO?"), "0\n");
    EXPECT_EQ(query("CAL:ZERO:AUTO ON;CAL:ZERO:AUTO?"), "1\n");
    EXPECT_EQ(query("CAL:ZERO:AUTO 0;CAL:ZERO:AUTO?"), "0\n");
}

// Each transcript line carries the tick it was written at.
TEST_F(SensorTest, TheTranscriptKeepsTheTickOfEachLine) {
    sensor_.SetNow(40);
    query("*OPC?");
    sensor_.SetNow(60);
    query("*IDN?");
    const std::vector<UsbTmcSensor::TimedLine> lines = sensor_.TimedTranscript();
    // Each query writes two lines, the command and then its reply, so entries 0 and 1 belong to
    // tick 40 and entries 2 and 3 to tick 60.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].tick, 40u);
    EXPECT_EQ(lines[0].text, "> *OPC?");
    EXPECT_EQ(lines[2].tick, 60u);
    EXPECT_EQ(lines[3].text.rfind("< Simulated", 0), 0u);
}

// A sensor left plugged holds bounded records: the newest entries of the
// transcript, the transfer log and the commands, while its transcript file
// gets every line.
TEST_F(SensorTest, ALongSessionKeepsTheNewestRecordsAndTheFileEveryLine) {
    // The same program runs beside itself in another build's stage, in the
    // same temporary folder: the file is this process's own.
    const std::string path = ::testing::TempDir() + "usbtmc_sensor_transcript." + std::to_string(getpid()) + ".log";
    // Lines left in a file of the same name must not add to the count at the end.
    std::remove(path.c_str());
    sensor_.SetTranscriptFile(path);
    const int queries = int(UsbTmcSensor::kRecordKept);   // two lines each: twice the bound
    // The tags run through 2, 4 and so on to 200 and start over, with each request one higher.
    // That keeps both within a byte and away from tag 0, which the sensor stalls.
    for (int i = 0; i < queries; ++i) query("*OPC?", uint8_t(2 * (i % 100) + 2));
    query("*IDN?");

    const std::vector<std::string> transcript = sensor_.Transcript();
    EXPECT_EQ(transcript.size(), UsbTmcSensor::kRecordKept);
    // The last line is the reply to "*IDN?", so the command is the one before it.
    EXPECT_EQ(transcript[transcript.size() - 2], "> *IDN?") << "the newest lines are the ones kept";
    EXPECT_LE(sensor_.Transfers().size(), UsbTmcSensor::kRecordKept);
    // One command more than the bound has been sent, so at least the oldest has been dropped.
    EXPECT_EQ(sensor_.Commands().size(), UsbTmcSensor::kRecordKept);
    EXPECT_EQ(sensor_.Commands().back(), "*IDN?");

    std::FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    int lines = 0;
    for (int c; (c = std::fgetc(f)) != EOF;) lines += c == '\n';
    std::fclose(f);
    // The file has a command and a reply line for each query, the final "*IDN?" included, and is
    // not cut by the bound.
    EXPECT_EQ(lines, 2 * (queries + 1));
    std::remove(path.c_str());
}

// A bound set on a sensor that holds more cuts its records at once and
// holds them there, and the transcript file still gets every line.
TEST_F(SensorTest, ASmallerRecordBoundCutsTheRecordsAndHoldsThem) {
    const std::string path = ::testing::TempDir() + "usbtmc_sensor_bound." + std::to_string(getpid()) + ".log";
    std::remove(path.c_str());
    sensor_.SetTranscriptFile(path);
    for (int i = 0; i < 10; ++i) query("*OPC?", uint8_t(2 * i + 2));
    // At this point there are 20 transcript lines and 10 commands; the cut happens in this call,
    // before any further traffic.
    sensor_.KeepRecords(4);
    EXPECT_EQ(sensor_.Transcript().size(), 4u);
    EXPECT_EQ(sensor_.Commands().size(), 4u);
    EXPECT_LE(sensor_.Transfers().size(), 4u);
    // Ten more queries show that the new bound also holds for records added later.
    for (int i = 0; i < 10; ++i) query("*OPC?", uint8_t(2 * i + 2));
    query("*IDN?");
    const std::vector<std::string> transcript = sensor_.Transcript();
    ASSERT_EQ(transcript.size(), 4u);
    // The four lines kept are the last "*OPC?" with its reply and "*IDN?" with its reply, which
    // puts the command at index 2.
    EXPECT_EQ(transcript[2], "> *IDN?");
    EXPECT_EQ(sensor_.Commands().size(), 4u);
    EXPECT_EQ(sensor_.Commands().back(), "*IDN?");
    EXPECT_LE(sensor_.Transfers().size(), 4u);

    std::FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    int lines = 0;
    for (int c; (c = std::fgetc(f)) != EOF;) lines += c == '\n';
    std::fclose(f);
    std::remove(path.c_str());
    // Ten queries before the cut, ten after it and one "*IDN?" make 21, at two lines each.
    EXPECT_EQ(lines, 2 * 21) << "every command and its reply in the file";
}

}  // namespace
