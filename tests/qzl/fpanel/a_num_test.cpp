// The numeric, enumerated, Boolean and string accessors through the
// evaluator: units, readouts with prefixes and radix, conversions between
// record kinds.
#include <gtest/gtest.h>

#include <string>

#include "qzl/fpanel/fp2_access.h"
#include "tests/qzl/fpanel/af_fixture.h"

using namespace enginetest;

namespace {

using Accessors = AFFixture;

// The size may be smaller than the local buffer, to force a cut, but must not exceed its 90 bytes.
std::string softkey(Fp2_AFHandle af, Fp2_AFPtr a, std::size_t size = 90) {
    char text[90] = {};
    EXPECT_EQ(af->format(af, a, text, size, FP2_SOFTKEY_FORMAT, &fp2_useTables), hap_OK);
    return text;
}

TEST_F(Accessors, ReadoutsInTheCurrentUnits) {
    struct Case {
        double watts;
        const Fp2_SuffixData* units;
        const char* text;
    };
    // The record holds watts and the suffix decides the conversion: 0.01 W is 10 times the decimal
    // logarithm of 0.01 / 0.001, which gives 10 dBm, and 0.001 W gives 0 dBm.
    const Case cases[] = {
        {0.0123456, SUFF_levelWatt, " 12.35mW"},
        {12.3456, SUFF_levelWatt, " 12.35 W"},
        {0.01, SUFF_levelDbm, " 10.00 dBm"},
        {0.001, SUFF_levelDbm, " 0.000 dBm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        setWatts(c.watts);
        af->currSuffs[SUFFIXES_level] = c.units;
        EXPECT_EQ(softkey(af, AFUN_level), c.text);
    }
    af->setNlsRadix(af, ',');
    af->currSuffs[SUFFIXES_level] = SUFF_levelWatt;
    setWatts(0.0123456);
    EXPECT_EQ(softkey(af, AFUN_level), " 12,35mW");
    // An integer readout has neither unit nor radix, so the comma set above leaves it alone.
    setCount(-15);
    EXPECT_EQ(softkey(af, AFUN_count), "-15");
    // A readout cut to its buffer.
    EXPECT_EQ(softkey(af, AFUN_level, 5), " 12,");
}

TEST_F(Accessors, ValuesWrittenInTheGivenUnits) {
    Se_Parm v{};
    v.f64.dataType = SE_DATA_NUMERIC;
    v.f64.numType = SE_FLOAT64;
    // 20 dBm is 0.001 W times 10 to the power 2, hence 0.1 W in the record.
    v.f64.value = 20;
    ASSERT_EQ(fp2acc_setFloat64(af, AFUN_level, &v.op, SUFF_levelDbm, &fp2_useTables), hap_OK);
    EXPECT_NEAR(watts(), 0.1, 1e-12);
    ASSERT_EQ(af->setFloat64(af, AFUN_level, 0.25, SUFF_levelWatt, &fp2_useTables), hap_OK);
    EXPECT_DOUBLE_EQ(watts(), 0.25);
    // The type tag is shared with v.f64, so this relabels the same parameter, whose value is still
    // 20. The accessor must go by the tag and refuse it.
    v.dataType = SE_DATA_ENUM;
    EXPECT_EQ(fp2acc_setFloat64(af, AFUN_level, &v.op, nullptr, &fp2_useTables), hap_FPInvalidDataType);
    // The raw row never converts the unit.
    v.f64.dataType = SE_DATA_NUMERIC;
    v.f64.value = 3;
    // The suffix is passed but not applied: 3 is stored as 3 W, where a conversion from dBm would
    // give about 0.002 W.
    ASSERT_EQ(fp2acc_setRawFloat64(af, AFUN_level, &v.op, SUFF_levelDbm, &fp2_useTables), hap_OK);
    EXPECT_DOUBLE_EQ(watts(), 3);
}

TEST_F(Accessors, EnumeratedAndBooleanRecordsConvert) {
    EXPECT_EQ(af->setEnum(af, AFUN_onOff, 2, &fp2_useTables), hap_OK);  // 2 into a Boolean: true
    EXPECT_EQ(read<Qzl_Boolean>(IST_disp_enab), 1);
    // Back to false, so that the next write of 1.0 has something to change.
    write<Qzl_Boolean>(IST_disp_enab, 0);
    EXPECT_EQ(af->getEnum(af, AFUN_onOff, &fp2_useTables), 0);
    EXPECT_EQ(af->setFloat64(af, AFUN_onOff, 1.0, nullptr, &fp2_useTables), hap_OK);
    EXPECT_EQ(read<Qzl_Boolean>(IST_disp_enab), 1);
    // The fraction is dropped, not rounded: 2.9 selects 2.
    EXPECT_EQ(af->setFloat64(af, AFUN_choice, 2.9, nullptr, &fp2_useTables), hap_OK);
    EXPECT_EQ(read<Qzl_GenericEnum>(IST_form_bord), 2);
    char text[33];
    EXPECT_EQ(af->getString(af, AFUN_choice, text, sizeof text, &fp2_useTables), hap_OK);
    EXPECT_STREQ(text, "Auto");
    // "On" is the readout of value 1, yet text is not looked up to set an enumerated record.
    EXPECT_EQ(af->setString(af, AFUN_choice, "On", &fp2_useTables), hap_FPInvalidCommonType);
    // 7 has no text in the table. The readout reports the error but still fills the buffer with
    // the number and a question mark.
    write<Qzl_GenericEnum>(IST_form_bord, 7);
    EXPECT_EQ(af->format(af, AFUN_choice, text, sizeof text, FP2_SOFTKEY_FORMAT, &fp2_useTables),
              hap_FPInvalidEnumValue);
    EXPECT_STREQ(text, "7?");
    EXPECT_EQ(fp2acc_incrEnumNOP(af, AFUN_choice, 1.0, &fp2_useTables), hap_OK);
    EXPECT_EQ(read<Qzl_GenericEnum>(IST_form_bord), 7);
}

TEST_F(Accessors, StringsReadWrittenAndCutToTheReadout) {
    EXPECT_EQ(af->setString(af, AFUN_name, "lab.example", &fp2_useTables), hap_OK);
    EXPECT_EQ(name(), "lab.example");
    char text[6];
    EXPECT_EQ(af->getString(af, AFUN_name, text, sizeof text, &fp2_useTables), hap_OK);
    EXPECT_STREQ(text, "lab.e");
    // A string has no numeric value, so the accessor answers NaN. NaN compares unequal even to
    // another NaN, which makes two reads of the same name differ.
    EXPECT_EQ(af->getFloat64(af, AFUN_name, &fp2_useTables) != af->getFloat64(af, AFUN_name, &fp2_useTables), true);
}

// The domain name's answer is a string parameter, as what the string
// accessors take: the same record reads the next value too.
TEST_F(Accessors, AStringAnswerIsAStringParameter) {
    setName("lab.example");
    Se_Parm value{};
    value.string.dataType = SE_DATA_STRING;
    ASSERT_EQ(fp2acc_getString(af, AFUN_name, &value.op, &fp2_useTables), hap_OK);
    EXPECT_EQ(value.string.dataType, SE_DATA_STRING);
    EXPECT_STREQ(value.string.value, "lab.example");
    setName("bench.example");
    // The parameter goes in again just as the first call left it, so its type tag has to survive
    // being filled.
    ASSERT_EQ(fp2acc_getString(af, AFUN_name, &value.op, &fp2_useTables), hap_OK);
    EXPECT_STREQ(value.string.value, "bench.example");
}

}  // namespace
