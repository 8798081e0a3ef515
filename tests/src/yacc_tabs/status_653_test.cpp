// The 652/653 status: the measurement-error code, the command errors and
// the status byte they raise, the status commands, and the talk request
// that waits for the end of a zero or calibration.
#include <gtest/gtest.h>

#include <string>

#include "src/common/process_signals.h"
#include "src/yacc_tabs/status_653.h"
#include "tests/src/yacc_tabs/emulation_fixture.h"

namespace {

using namespace emulation_test;

class Status653 : public Emulation653 {};

TEST_F(Status653, DeviceStatusGivesTheFirstConditionInItsOrder) {
    const struct {
        unsigned a, b;
        meas_modes_t mode;
        int entry;
        int code;
    } cases[] = {
        {cond_a::NO_SENSOR, 0, measure_B, 0, 0},          // A missing, B measured
        {cond_a::NO_SENSOR, cond_b::NO_SENSOR, measure_B, 0, 32},
        {cond_a::NO_SENSOR, cond_b::NO_SENSOR, ratio_A_over_B, 0, 31},
        {cond_a::SENSOR_ERROR | cond_a::ZERO_NEEDED, 0, measure_A, 0, 35},
        {cond_a::ZERO_NEEDED | cond_a::OVERLOAD, 0, measure_A, 0, 15},
        {cond_a::OVERLOAD | cond_a::RANGE_UP, 0, measure_A, 0, 11},
        {cond_a::RANGE_UP | cond_a::CANNOT_ZERO, 0, measure_A, 0, 17},
        {cond_a::CANNOT_ZERO, 0, measure_A, 1, 2},
        {cond_a::CAL_ERROR | cond_a::LOG_ERROR, 0, measure_A, 0, 5},
        {cond_a::CAL_ERROR, 0, measure_A, 1, 6},
        {cond_a::LOG_ERROR | cond_a::NO_REF, 0, measure_A, 0, 27},
        {cond_a::NO_REF, cond_b::SENSOR_ERROR, measure_A, 0, 3},
        {0, cond_b::SENSOR_ERROR | cond_b::OVERLOAD, measure_A, 0, 36},
        {0, cond_b::OVERLOAD | cond_b::ZERO_NEEDED, measure_A, 0, 12},
        {0, cond_b::ZERO_NEEDED | cond_b::NO_REF, measure_A, 0, 16},
        {0, cond_b::NO_REF | cond_b::RANGE, measure_A, 0, 4},
        {0, cond_b::RANGE, measure_A, 0, 18},
        {cond_a::TALK_WAITS | cond_a::ZERO_CAL_DONE, 0, measure_A, 0, 0},
    };
    for (const auto& c : cases) {
        record_.tracking_reg[0] = c.a;
        record_.tracking_reg[1] = c.b;
        record_.measMode = c.mode;
        record_.entry_channel = c.entry;
        EXPECT_EQ(deviceStatus(), c.code) << std::hex << c.a << " " << c.b;
    }
}

TEST_F(Status653, CommandErrorsSetTheirEntryCodeAndBit) {
    const struct {
        const char* message;
        int entryCode;
        unsigned short status;
    } cases[] = {
        {"kb0.99en", 50, 0x04}, {"x", 91, 0x04},    {"5", 90, 0x04},  {"fm10en", 53, 0x04},
        {"st0en", 55, 0x04},    {"rc20en", 54, 0x04}, {"gt3", 91, 0x04}, {"os100en", 51, 0x04},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        record_.status_reg = 0;
        record_.status_message.entry_error_code = 0;
        parse(c.message);
        EXPECT_EQ(record_.status_message.entry_error_code, c.entryCode);
        EXPECT_EQ(record_.status_reg, c.status);
    }
}

TEST_F(Status653, AnEntryErrorRequestsServiceThroughTheMask) {
    parse("*sre 4");
    parse("bekb0.99en");
    EXPECT_EQ(record_.status_reg, 0x44);
    parse("sm");
    EXPECT_EQ(std::string(record_.dvr_buffOut).substr(0, 4), "0050");
    // Request service still set: the entry code stays, bits 1 and 2 go.
    EXPECT_EQ(record_.status_message.entry_error_code, 50);
    EXPECT_EQ(record_.status_reg & 0x06, 0);
}

TEST_F(Status653, TheMaskKeepsServiceRequestOut) {
    parse("*sre 255");
    EXPECT_EQ(record_.status_mask, 191);
    EXPECT_EQ(parse("*sre 256").errors, Texts{"8"});
    EXPECT_EQ(record_.status_mask, 191);
}

TEST_F(Status653, The652PersonalityRecordsNoCommandError) {
    languageState().currentLang = 2;
    EXPECT_TRUE(parse("kb0en").errors.empty());
    EXPECT_EQ(record_.status_message.entry_error_code, 0);
    EXPECT_EQ(record_.status_reg, 0);
}

TEST_F(Status653, TheStatusMessageShowsTheSetUp) {
    record_.entry_channel = 1;
    record_.limits_checking = 1;
    record_.status_message.group_trigger_mode = 1;
    setState<Qzl_Boolean>(IST_sense_average_count_auto, 0, 1, QZL_TYPE_BOOLEAN);
    setState<Qzl_Int32>(IST_sense_average_count, 0, 4, QZL_TYPE_I32);
    setState<Qzl_Boolean>(IST_sense_average_count_auto, 1, 0, QZL_TYPE_BOOLEAN);
    setState<Qzl_Int32>(IST_sense_average_count, 1, 767, QZL_TYPE_I32);  // 2^9; from 768 on 2^10
    // Codes 00; mode 00; not Kesto heads: ranges 11 11; averaging A auto
    // with 4 (12), B manual (09); dBm; entry B; reference off; relative
    // off; free run; group trigger 1; limits on, within them.
    parse("sm");
    EXPECT_STREQ(record_.dvr_buffOut, "00000011111209" "1B0001100\n");
    setState<Qzl_Int32>(IST_sense_average_count, 1, 768, QZL_TYPE_I32);
    parse("sm");
    EXPECT_STREQ(record_.dvr_buffOut, "00000011111210" "1B0001100\n");
}

// A Kesto head's range field: 10 with its range set to auto, 0 with it
// held, each plus the range it is in; a 622X head's is 11.
TEST_F(Status653, TheStatusMessageShowsAKestoHeadsRange) {
    plugHeads(KESTO_HEAD, HEAD_622X_A, RANGE_UPPER);
    parse("sm");
    EXPECT_EQ(std::string(record_.dvr_buffOut).substr(6, 4), "1211");
    setState<Qzl_GenericEnum>(IST_range_setting, 0, 1, QZL_TYPE_ENUM);
    headChannel(0)->sensor->range = RANGE_LOWER;
    parse("sm");
    EXPECT_EQ(std::string(record_.dvr_buffOut).substr(6, 4), "0111");
}

TEST_F(Status653, ClearStatusClearsTheCodesAndTheMeter) {
    record_.status_reg = 0x0C;
    record_.tracking_reg[0] = cond_a::CANNOT_ZERO | cond_a::ZERO_CAL_RUNNING;
    record_.status_message.entry_error_code = 91;
    record_.status_message.measurement_error_code = 1;
    Parsed p = parse("cs");
    EXPECT_EQ(p.sent, Texts{"*CLS\n"});
    EXPECT_EQ(record_.status_reg, 0);
    EXPECT_EQ(record_.tracking_reg[0], 0u);
    EXPECT_EQ(record_.status_message.entry_error_code, 0);
    EXPECT_EQ(record_.status_message.measurement_error_code, 0);
}

TEST_F(Status653, StatusByteAnswers) {
    record_.status_reg = 0x44;
    record_.status_mask = 0x04;
    parse("*stb?");
    EXPECT_STREQ(record_.dvr_buffOut, "068\n");
    parse("rv");
    EXPECT_EQ(record_.op_xfer, 1);
    EXPECT_EQ(record_.buffLen, 1);
    EXPECT_EQ(record_.dvr_buffOut[0], 0x04);
}

TEST_F(Status653, ATalkDuringAZeroIsAnsweredByItsEnd) {
    const struct {
        status_65x_t end;
        const char* answer;  // nullptr: the talk is served again by the parser loop
    } cases[] = {
        {QV65x_CANNOT_ZERO, "+9.0001E+40\n"},
        {QV65x_CAL_ERROR, "+9.0005E+40\n"},
        {QV65x_ZERO_CAL_DONE, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.end));
        std::strcpy(record_.dvr_buffOut, "none");
        reportStatus_65x(QV65x_DOING_ZERO_CAL);
        Parsed p = parse("tads");
        EXPECT_TRUE(p.sent.empty());  // no FETCH while the zero runs
        EXPECT_STREQ(record_.dvr_buffOut, "none");
        EXPECT_TRUE(conditionSet_653(0, cond_a::TALK_WAITS));
        reportStatus_65x(c.end);
        EXPECT_FALSE(conditionSet_653(0, cond_a::TALK_WAITS));
        if (c.answer != nullptr) {
            EXPECT_STREQ(record_.dvr_buffOut, c.answer);
            EXPECT_EQ(record_.fetch, 5);
        } else {
            EXPECT_EQ(parserQueueHead(), PARSER_TALK);
            EXPECT_EQ(record_.status_reg & 0x02, 0x02);
            parserQueueRemove();
        }
        reportStatus_65x(QV65x_ZERO_CAL_DONE);  // a failed one's end
    }
}

TEST_F(Status653, EventsAreIgnoredWhileScpiRuns) {
    languageState().currentLang = 0;
    reportStatus_65x(QV65x_CHA_INPUT_OVERLOAD);
    EXPECT_EQ(record_.tracking_reg[0], 0u);
    languageState().currentLang = 4;
    reportStatus_65x(status_65x_t(36));
    EXPECT_EQ(record_.tracking_reg[0], 0u);
    reportStatus_65x(QV65x_CHA_INPUT_OVERLOAD);
    EXPECT_EQ(record_.status_message.measurement_error_code, 11);
    EXPECT_EQ(record_.status_reg, 0x08);
}

}  // namespace
