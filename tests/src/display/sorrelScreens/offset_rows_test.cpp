// The offset screen's row texts: frequencies at the unit steps and 0, the
// FDO offset in dB and in percent, the USB gain, the table cal factor, and
// texts longer than their row cut to it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "src/display/sorrelScreens/offset_rows.h"

namespace {

TEST(OffsetRows, TheFrequencyInItsUnit) {
    struct Case {
        int32_t kHz;
        const char* text;
    };
    const Case cases[] = {{999, "999kHz"},          {1000, "1.000MHz"},       {50000, "50.000MHz"},
                          {1000000, "1.000GHz"},    {0, "--"},               {1, "1kHz"},
                          {999999999, "1000.000GH"}};   // 1000 GHz: cut to the row's ten characters
    for (const Case& c : cases) {
        char text[kRowFrequencyText];
        std::memset(text, 'x', sizeof text);
        offsetRowFrequency(c.kHz, text);
        EXPECT_STREQ(text, c.text) << c.kHz;
    }
}

TEST(OffsetRows, TheValuesOfTheTables) {
    char value[kRowValueText];
    offsetRowFdoValue(2.0, true, value);
    EXPECT_STREQ(value, "3.01 dB");
    offsetRowFdoValue(0, true, value);
    EXPECT_STREQ(value, "--");
    offsetRowFdoValue(0.5, false, value);
    EXPECT_NE(std::string(value).find("50"), std::string::npos) << value;
    offsetRowUsbFdoValue(0.981, value);
    EXPECT_STREQ(value, "98.1%");
    offsetRowUsbFdoValue(0, value);
    EXPECT_STREQ(value, "--");
    char cf[kRowCalFacText];
    offsetRowCalFactor(227, cf);
    EXPECT_STREQ(cf, "22.7%");
    offsetRowCalFactor(0, cf);
    EXPECT_STREQ(cf, "--");
    offsetRowCalFactor(65535, cf);
    EXPECT_STREQ(cf, "6553.5%");
}

// A table name of 30 characters keeps the row's 18; one without its NUL
// stops at its length.
TEST(OffsetRows, ALongTableNameIsCutToTheRow) {
    const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    char name[kRowTableName];
    offsetRowTableName(reinterpret_cast<const uint8_t*>(thirty.c_str()), thirty.size() + 1, name);
    EXPECT_STREQ(name, "ABCDEFGHIJKLMNOPQR");
    const uint8_t unended[4] = {'C', 'a', 'l', '2'};
    offsetRowTableName(unended, sizeof unended, name);
    EXPECT_STREQ(name, "Cal2");
    offsetRowTableName(nullptr, 0, name);
    EXPECT_STREQ(name, "");
}

}  // namespace
