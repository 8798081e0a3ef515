// The 652/653 learn modes: the set-up as program codes, as a 30-byte
// record, and a record sent back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "src/meas/meas_state.h"
#include "src/yacc_tabs/learn_653.h"
#include "tests/src/yacc_tabs/emulation_fixture.h"

namespace {

using namespace emulation_test;

class Learn653 : public Emulation653 {
protected:
    std::string record() {
        parse("lp2");
        EXPECT_EQ(record_.op_xfer, 1);
        EXPECT_EQ(record_.buffLen, LEARN_RECORD_SIZE);
        return std::string(record_.dvr_buffOut, LEARN_RECORD_SIZE);
    }
    // The record received as the bus layer leaves it: raw in the shadow
    // buffer, `received` bytes counted; the scanner sees it folded (bit 7
    // stripped, letters lowered, 0 as "@"), bytes the token leaves included.
    Parsed sendBack(const std::string& rec, int received = LEARN_RECORD_SIZE) {
        std::memcpy(record_.shadow_buff, rec.data(), rec.size());
        record_.ip_xfer = 1;
        legacyBus().lp_bc = received;
        std::string folded = rec;
        for (char& c : folded) {
            c = char(c & 0x7F);
            if (c >= 'A' && c <= 'Z') c = char(c | 0x20);
            if (c == 0) c = '@';
        }
        Parsed p = parse(folded);
        EXPECT_EQ(record_.ip_xfer, 0);
        return p;
    }
    static unsigned byte(const std::string& rec, int i) { return static_cast<unsigned char>(rec[size_t(i)]); }
};

TEST_F(Learn653, NumberFieldsTakeZeroesAndTheirSign) {
    const struct {
        const char* field;
        bool sign;
        const char* out;
    } cases[] = {{" 95.5", false, "095.5"}, {" -5.00", true, "-05.00"}, {"  10.000", true, "+010.000"}};
    for (const auto& c : cases) {
        char text[16];
        std::snprintf(text, sizeof text, "%s", c.field);
        spacesToZeroes(text, c.sign);
        EXPECT_STREQ(text, c.out) << c.field;
    }
    EXPECT_EQ(packedDigits(98.5), 0x0985);
    EXPECT_EQ(packedDigits(100.0), 0x1000);
}

TEST_F(Learn653, ProgramCodesOfAFreeRunningMeterMeasuringA) {
    setState<Qzl_GenericEnum>(IST_meas_units, 0, 0, QZL_TYPE_ENUM);
    record_.status_message.group_trigger_mode = 2;
    parse("lp1");
    std::string text = record_.dvr_buffOut;
    EXPECT_EQ(text.substr(0, 5), "TR3AP");
    ASSERT_GE(text.size(), 12u);
    EXPECT_EQ(text.substr(text.size() - 12), "LNOC0GT2LM0\n");
    EXPECT_NE(text.find("AEKB100.0ENOS00.00ENRA"), std::string::npos) << text;
    EXPECT_LE(text.size(), 130u);
}

TEST_F(Learn653, TheRecordHoldsTheSetUp) {
    setState<Qzl_Float64>(IST_sense_corr_gain2_mag, 0, std::pow(10.0, -0.05), QZL_TYPE_F64);  // -0.5 dB
    setState<Qzl_Float64>(IST_cal_rcf, 1, 0.985, QZL_TYPE_F64);
    setState<Qzl_Float64>(IST_sense_corr_gain1_mag, 1, 0.9546, QZL_TYPE_F64);
    record_.entry_channel = 1;
    std::string rec = record();
    EXPECT_EQ(rec.substr(0, 2), "@2");
    EXPECT_EQ(byte(rec, 4), 1u);
    EXPECT_EQ(byte(rec, 22) << 8 | byte(rec, 23), 0xFFCEu);
    EXPECT_EQ(byte(rec, 16) << 8 | byte(rec, 17), 0x0985u);
    EXPECT_EQ(byte(rec, 20) << 8 | byte(rec, 21), 0x0955u);  // 95.46 % as "%5.1f"
    EXPECT_EQ(byte(rec, 28), 0x11u);                          // not a Kesto head
    unsigned sum = 0;
    for (int i = 4; i < LEARN_RECORD_SIZE; ++i) sum += byte(rec, i);
    EXPECT_EQ(byte(rec, 2) << 8 | byte(rec, 3), sum & 0xFFFF);
}

TEST_F(Learn653, ARecordSentBackRestoresTheSetUp) {
    setState<Qzl_Float64>(IST_sense_corr_gain2_mag, 0, std::pow(10.0, -0.05), QZL_TYPE_F64);
    setState<Qzl_Float64>(IST_sense_corr_gain1_mag, 1, 0.90, QZL_TYPE_F64);
    std::string rec = record();
    Parsed p = sendBack(rec);
    EXPECT_TRUE(p.errors.empty());
    for (const char* text : {"SENSE1:CORR:GAIN2 -0.50\n", "SENSE2:CORR:GAIN1 90.00\n", "SENSE2:CORR:GAIN2 0.00\n",
                             "SENSE2:CORR:GAIN2:STAT OFF\n", "SENS:POW:AC:RANG:AUTO 1\n",
                             "SENS2:POW:AC:RANG:AUTO 1\n"})
        EXPECT_NE(std::find(p.sent.begin(), p.sent.end(), text), p.sent.end()) << text;
    EXPECT_EQ(std::find(p.sent.begin(), p.sent.end(), "SENSE1:CORR:GAIN2:STAT OFF\n"), p.sent.end());
}

// A record of a meter measuring A with B as its entry channel brings back
// both: the set-up's own entry channel does not stay.
TEST_F(Learn653, ARecordSentBackKeepsItsEntryChannel) {
    record_.entry_channel = 1;
    record_.measMode = measure_A;
    std::string rec = record();
    ASSERT_EQ(byte(rec, 4), 1u);
    record_.entry_channel = 0;
    Parsed p = sendBack(rec);
    EXPECT_TRUE(p.errors.empty());
    EXPECT_EQ(record_.entry_channel, 1);
    EXPECT_EQ(istReadEnum(IST_active_entry_channel, 0), 1);
}

// A Kesto head on A and a 622X head on B: the record keeps A's range, and
// sent back it restores the reference cal factor of A, the cal factor of B
// and an explicit range only for A.
TEST_F(Learn653, ARecordOfAKestoHeadOnARestoresItsRange) {
    plugHeads(KESTO_HEAD, HEAD_622X_A, RANGE_UPPER);
    setState<Qzl_GenericEnum>(IST_range_setting, 0, 2, QZL_TYPE_ENUM);
    setState<Qzl_Float64>(IST_sense_corr_gain1_mag, 1, 0.90, QZL_TYPE_F64);
    std::string rec = record();
    EXPECT_EQ(byte(rec, 28), 0x02u) << "range held, in the upper range";
    EXPECT_EQ(byte(rec, 29), 0x11u) << "not a Kesto head";
    Parsed p = sendBack(rec);
    EXPECT_TRUE(p.errors.empty());
    auto wasSent = [&](const char* text) { return std::find(p.sent.begin(), p.sent.end(), text) != p.sent.end(); };
    for (const char* text : {"CAL1:RCF 100.00\n", "SENSE2:CORR:GAIN1 90.00\n", "SENS:POW:AC:RANG 2\n",
                             "SENS2:POW:AC:RANG:AUTO 1\n"})
        EXPECT_TRUE(wasSent(text)) << text;
    for (const char* text : {"CAL2:RCF 100.00\n", "SENSE1:CORR:GAIN1 100.00\n", "SENS:POW:AC:RANG:AUTO 1\n"})
        EXPECT_FALSE(wasSent(text)) << text;

    setState<Qzl_GenericEnum>(IST_range_setting, 0, 0, QZL_TYPE_ENUM);   // auto
    rec = record();
    EXPECT_EQ(byte(rec, 28), 0x12u);
    p = sendBack(rec);
    EXPECT_TRUE(wasSent("SENS:POW:AC:RANG:AUTO 1\n"));
}

TEST_F(Learn653, ABadRecordChangesNothing) {
    std::string rec = record();
    std::string changed = rec;
    changed[20] = char(changed[20] + 1);
    const struct {
        const char* what;
        std::string rec;
        int received;
    } cases[] = {{"one byte changed", changed, LEARN_RECORD_SIZE}, {"cut short", rec, LEARN_RECORD_SIZE - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        record_.status_message.entry_error_code = 0;
        Parsed p = sendBack(c.rec, c.received);
        EXPECT_EQ(p.errors, Texts{"20"});
        EXPECT_TRUE(p.sent.empty());
        EXPECT_EQ(record_.status_message.entry_error_code, 58);
    }
}

}  // namespace
