// The readout formatter: decimal texts by format, print types, the bounded
// print and base-2 texts.
#include "qzl/fpanel/fpformat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qzl/core/casts.h"

namespace {

// Checks the readout formatter by feeding it fixed inputs and comparing whole texts. Decimal cases
// go from a double through bcdOf to numStr, which returns the digits and the prefix letter
// together; the other tests call the bounded print, the pattern parser and the base-2 writer
// directly. This table gives 13 letters for the powers of 1000 from -6 to 6, so the blank at index
// 6 stands for no scaling and the 'm' before it for thousandths.
const Fp2_EngPrefixes prefixes{"afpnum kMGTPX", -6, 6};

Qzl_BCD bcdOf(double value) {
    Qzl_BCD bcd{};
    EXPECT_EQ(scum_castF64ToBcd(&bcd, &value, 0, 0), hap_OK);
    return bcd;
}

struct Text {
    std::string number;
    char prefix;
};
Text numStr(double value, const Fp2_Format& f) {
    // The prefix starts as '?', which no case expects, so a call that leaves it unwritten fails
    // the comparison.
    char out[FP2_READOUT_CHARS + 1];
    char prefix = '?';
    fp2_BCDToNumStr(prefixes, bcdOf(value), f, 0, out, &prefix, nullptr);
    return {out, prefix};
}

constexpr Qzl_Int8 NONE = FP2_POWER_NONE;
const Fp2_Format fourDigits{nullptr, 4, NONE, NONE, NONE, ' ', ' '};
// Digit places run from 10^2 down to 10^-3 and are filled with '0', so 1.5 gives 001.500; the
// exponent fixed at 0 keeps the prefix blank.
const Fp2_Format fixedThree{nullptr, 16, 2, -3, 0, '0', '0'};

TEST(ReadoutFormatter, DecimalTexts) {
    struct Case {
        double value;
        const Fp2_Format* format;
        const char* number;
        char prefix;
    };
    const Case cases[] = {
        {12.3456, &fourDigits, " 12.35", ' '},
        {0.0123456, &fourDigits, " 12.35", 'm'},
        {9.9996, &fourDigits, " 10.00", ' '},   // the carry reaches the first digit
        {1.5, &fixedThree, " 001.500", ' '},
        {-1.5, &fixedThree, "-001.500", ' '},
        {0.0, &fixedThree, " 000.000", ' '},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Text t = numStr(c.value, *c.format);
        EXPECT_EQ(t.number, c.number);
        EXPECT_EQ(t.prefix, c.prefix);
    }
}

TEST(ReadoutFormatter, ATextTooLongForTheReadoutIsWrittenWithThreeExponentDigits) {
    // Four digits are asked for, yet the expected text keeps three, 1.23, beside E+095: ten
    // characters with the sign place.
    const Fp2_Format noPrefix{nullptr, 4, NONE, NONE, 0, ' ', ' '};
    EXPECT_EQ(numStr(1.2345e95, noPrefix).number, " 1.23E+095");
}

TEST(ReadoutFormatter, TheReadoutOfNumberAndPrefix) {
    char out[FP2_READOUT_CHARS + 1];
    fp2_cautiousSprintf(out, "%s%sW", " 12.35", "m");
    EXPECT_STREQ(out, " 12.35mW");
    // The three texts at 89 characters print whole; up to 179 the print is
    // cut at 89; beyond, 89 asterisks.
    struct Case {
        std::size_t total, length;
        char first;
    };
    for (const Case& c : {Case{89, 85, '1'}, Case{179, 89, '1'}, Case{180, 89, '*'}}) {
        SCOPED_TRACE(c.total);
        // The total counts the pattern's 5 characters, the \"m\" and n, hence the 6 taken off. At
        // 89, n has 83 digits and the print adds \"mW\", which makes 85.
        std::string n(c.total - 6, '1');
        fp2_cautiousSprintf(out, "%s%sW", n.c_str(), "m");
        EXPECT_EQ(std::strlen(out), c.length);
        EXPECT_EQ(out[0], c.first);
    }
}

TEST(ReadoutFormatter, PrintTypes) {
    struct Case {
        const char* pattern;
        Fp2_PrintType type;
        std::size_t percent;
    };
    const Case cases[] = {
        {"%s%sW", FP2_PRINT_STRING, 0},  {"100%% %5.2f", FP2_PRINT_DOUBLE, 6}, {"%hd", FP2_PRINT_SHORT, 0},
        {"%hx", FP2_PRINT_UINT, 0},      {"%ld", FP2_PRINT_LONG, 0},           {"%lq", FP2_PRINT_ERROR, 0},
        {"%Lf", FP2_PRINT_ERROR, 0},     {"x%08b", FP2_PRINT_BINARY, 1},       {"%-3d", FP2_PRINT_INT, 0},
        {"%X", FP2_PRINT_UINT, 0},       {"%%", FP2_PRINT_ERROR, 0},           {"%", FP2_PRINT_ERROR, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // No case expects 99, so a position left unwritten shows. In \"100%% %5.2f\" the doubled
        // percent is passed over and the conversion found at index 6.
        std::size_t percent = 99;
        EXPECT_EQ(fp2_parsePrintfFormat(c.pattern, &percent), c.type);
        if (c.type != FP2_PRINT_ERROR) {
            EXPECT_EQ(percent, c.percent);
        }
    }
}

TEST(ReadoutFormatter, BaseTwoTexts) {
    struct Case {
        const char* pattern;
        Qzl_UInt32 value;
        const char* text;
    };
    // The width only pads: 5 needs three digits, so %6b adds three blanks while %2b cuts nothing.
    const Case cases[] = {
        {"%b", 0, "0"}, {"%b", 5, "101"}, {"<%08b>", 5, "<00000101>"}, {"%6b", 5, "   101"}, {"%2b", 5, "101"},
    };
    for (const Case& c : cases) {
        char out[40];
        fp2_uintToBinary(out, sizeof out, c.pattern, c.value);
        EXPECT_STREQ(out, c.text) << c.pattern;
    }
}

}  // namespace
