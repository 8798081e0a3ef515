// The active functions on the whole instrument in process: the engine opened
// on the active functions' table with the instrument's evaluator, state,
// units engine and message catalogue, as the front panel has them.  What an
// active function changes is read back through the state and over SCPI.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "selectors.h"
#include "src/vrex_tabs/mcat_table.h"
#include "tests/src/scpi/connection_fixture.h"

namespace afcheck {
namespace {

struct Report {
    Qzl_Happening hap;
    std::string text;
};

class InstrumentActiveFunctions : public Connection {
protected:
    void SetUp() override {
        Connection::SetUp();
        reports().clear();
        hr.write = [](HrHandle*, Qzl_Happening hap) -> Qzl_Boolean {
            reports().push_back({hap, ""});
            return 0;
        };
        hr.writeString = recordText;
        se->registerHandle(se, "hapreporter", &hr);
        // The table's own actions, handed over as start-up hands the instrument's.
        ASSERT_EQ(fp2_installActions(afTable, &afTable_actions), hap_OK);
        fp = fp2_open(heap, afTable, 1, nullptr);
        ASSERT_NE(fp, nullptr);
        for (auto [name, handle] : {std::pair<const char*, void*>{"semeval", se}, {"scum", scum},
                                    {"mcat", qzlManager->GetMcatHandle()}, {"hapreporter", &hr}})
            ASSERT_EQ(fp->registerHandle(fp, name, handle), hap_OK);
        af = fp->afHandle;
        selectorAnswers.clear();
    }
    void TearDown() override {
        if (fp != nullptr) fp->close(fp);
        se->registerHandle(se, "hapreporter", static_cast<HrHandle*>(shr));
        Connection::TearDown();
    }
    static Qzl_Boolean recordText(HrHandle*, Qzl_Happening hap, const char* format, ...) {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        reports().push_back({hap, text});
        return 0;
    }
    static std::vector<Report>& reports() {
        static std::vector<Report> r;
        return r;
    }
    std::string text(Fp2_AFPtr a, Fp2_Formats kind = FP2_AFAREA_FORMAT) {
        char buffer[40] = {};
        EXPECT_EQ(af->format(af, a, buffer, sizeof buffer, kind, &fp2_useTables), hap_OK);
        return buffer;
    }
    std::string enumText(Fp2_AFPtr a) {
        char buffer[40] = {};
        EXPECT_EQ(af->getEnumString(af, a, buffer, sizeof buffer, &fp2_useTables), hap_OK);
        return buffer;
    }

    HrHandle hr{};
    Fp2_Handle fp = nullptr;
    Fp2_AFHandle af = nullptr;
};

// A step of a Boolean goes through its function code's step rule (1 with
// autoCycle): the instrument's own query answers the new state.
TEST_F(InstrumentActiveFunctions, BooleansStepThroughTheEvaluator) {
    struct Case {
        Fp2_AFPtr af;
        const Is_IdStruct* state;
        const char* query;
    };
    for (const Case& c : {Case{AFUN_powerRef, IST_outp_rosc_state, "OUTP:ROSC?"},
                          Case{AFUN_mustCalOnOff, IST_cal_rcal, "CAL1:RCAL?"}}) {
        SCOPED_TRACE(c.query);
        const std::string before = ask(c.query);
        ASSERT_TRUE(before == "0" || before == "1") << before;
        const std::string after = before == "0" ? "1" : "0";
        EXPECT_EQ(af->stepAF(af, c.af, 1, &fp2_useTables), hap_OK);
        EXPECT_EQ(ask(c.query), after);
        EXPECT_EQ(af->getEnum(af, c.af, &fp2_useTables), after == "1" ? 1 : 0);
        EXPECT_EQ(enumText(c.af), after == "1" ? " On " : " Off ");
        EXPECT_EQ(af->stepAF(af, c.af, 1, &fp2_useTables), hap_OK);  // wraps round
        EXPECT_EQ(ask(c.query), before);
        EXPECT_TRUE(reports().empty());
        EXPECT_TRUE(queue().empty());
    }
}

// Values entered beyond the limits, by the rules of their function codes.
TEST_F(InstrumentActiveFunctions, LimitsOfAValueEntry) {
    struct Case {
        const char* name;
        Fp2_AFPtr af;
        double value;
        double stored;
        const char* report;  // null: none
    };
    const Case cases[] = {
        {"clip and report", AFUN_pavo_SystemHardkey_comms_lanIPAddress, 300, 255, "value clipped to upper limit."},
        {"clip and report below", AFUN_pavo_SystemHardkey_comms_lanIPAddress, -4, 0, "value clipped to lower limit."},
        {"limits 0 to 0", AFUN_pavo_SystemHardkey_comms_xMin, 5, 0, "value clipped to upper limit."},
        {"clip alone", AFUN_trigDelay, 2e9, 999999999.0, nullptr},
        {"report alone keeps the value", AFUN_trigHoldoff, 2e9, 0.5, "upper limit exceeded; no change."},
        {"report alone below", AFUN_trigHoldoff, -2e9, 0.5, "lower limit exceeded; no change."},
        {"within", AFUN_trigHoldoff, 0.25, 0.25, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.af == AFUN_trigHoldoff) {
            ASSERT_EQ(af->setFloat64(af, c.af, 0.5, nullptr, &fp2_useTables), hap_OK);
        }
        reports().clear();
        EXPECT_EQ(af->setFloat64(af, c.af, c.value, nullptr, &fp2_useTables), hap_OK);
        EXPECT_DOUBLE_EQ(af->getFloat64(af, c.af, &fp2_useTables), c.stored);
        if (c.report == nullptr) {
            EXPECT_TRUE(reports().empty());
        } else {
            ASSERT_EQ(reports().size(), 1u);
            EXPECT_EQ(reports()[0].text, c.report);
        }
    }
}

// A step of a record whose increment is 0.0 leaves its value (the knob and
// step keys change it only in digit-cursor mode).
TEST_F(InstrumentActiveFunctions, ZeroIncrementLeavesTheValue) {
    for (Fp2_AFPtr a : {AFUN_Offset, AFUN_trigDelay}) {
        ASSERT_EQ(af->setFloat64(af, a, 1.5, nullptr, &fp2_useTables), hap_OK);
        EXPECT_EQ(af->stepAF(af, a, 1, &fp2_useTables), hap_OK);
        EXPECT_DOUBLE_EQ(af->getFloat64(af, a, &fp2_useTables), 1.5);
    }
}

// The power suffixes keep the three suffix stores in step; an active
// function without a store changes none.
TEST_F(InstrumentActiveFunctions, PowerUnitsKeepTheStoresInStep) {
    // One active function of each store: 0 the power entries, 1 dBm or W, 2 the linear entry.
    const Fp2_AFPtr store[3] = {AFUN_anaMin, AFUN_relLevelMagDbmW, AFUN_afun_linear_editing};
    auto units = [&] {
        return std::vector<const Fp2_SuffixData*>{af->getCurrSuffix(af, store[0]), af->getCurrSuffix(af, store[1]),
                                                  af->getCurrSuffix(af, store[2])};
    };
    EXPECT_EQ(units(), (std::vector<const Fp2_SuffixData*>{SUFF_dbm, SUFF_dbm, SUFF_watt}));
    struct Case {
        const Fp2_SuffixData* chosen;
        std::vector<const Fp2_SuffixData*> after;
    };
    for (const Case& c : {Case{SUFF_watt, {SUFF_watt, SUFF_watt, SUFF_watt}},
                          Case{SUFF_percent, {SUFF_percent, SUFF_watt, SUFF_percent}},
                          Case{SUFF_db, {SUFF_db, SUFF_dbm, SUFF_percent}},
                          Case{SUFF_dbm, {SUFF_dbm, SUFF_dbm, SUFF_percent}}}) {
        af->setCurrSuffix(af, AFUN_anaMax, c.chosen);
        EXPECT_EQ(units(), c.after);
        EXPECT_EQ(af->getCurrSuffix(af, AFUN_anaMax), c.chosen);
    }
    af->setCurrSuffix(af, AFUN_Offset, SUFF_db);
    EXPECT_EQ(units(), (std::vector<const Fp2_SuffixData*>{SUFF_dbm, SUFF_dbm, SUFF_percent}));
    // A preset: the power entries and the dBm-or-W entries in dBm, the linear one in W.
    af->setCurrSuffix(af, AFUN_anaMax, SUFF_percent);
    af->instPresetInitialize(af);
    EXPECT_EQ(units(), (std::vector<const Fp2_SuffixData*>{SUFF_dbm, SUFF_dbm, SUFF_watt}));
}

// The readouts through the units' formats and the enumerations' texts.
TEST_F(InstrumentActiveFunctions, Readouts) {
    ASSERT_EQ(af->setFloat64(af, AFUN_getAddress, 7, nullptr, &fp2_useTables), hap_OK);
    EXPECT_EQ(text(AFUN_getAddress), "07");
    ASSERT_EQ(af->setFloat64(af, AFUN_pavo_SystemHardkey_comms_spectrum_yRef, 12.0, nullptr, &fp2_useTables),
              hap_OK);
    EXPECT_EQ(text(AFUN_pavo_SystemHardkey_comms_spectrum_yRef), "12");
    ASSERT_EQ(af->setEnum(af, AFUN_backlightMode, 2, &fp2_useTables), hap_OK);
    EXPECT_EQ(enumText(AFUN_backlightMode), " Timed ");
    ASSERT_EQ(af->setEnum(af, AFUN_traceCtrl_editingMode, 1, &fp2_useTables), hap_OK);
    EXPECT_EQ(enumText(AFUN_traceCtrl_editingMode), "TgDel");
    ASSERT_EQ(af->setEnum(af, AFUN_pavo_SystemHardkey_comms_spectrum_xRefPosition, 3, &fp2_useTables), hap_OK);
    EXPECT_EQ(enumText(AFUN_pavo_SystemHardkey_comms_spectrum_xRefPosition), "LEFT");
    EXPECT_STREQ(af->getTitle(af, AFUN_my_freqChB_CED), " ChB Frequency ");
    EXPECT_STREQ(af->getTitle(af, AFUN_secureBlankDeactPasswdAttempt), "Enter 6-digit Password");
    EXPECT_STREQ(af->getTitle(af, AFUN_powerRef), "");
}

// The two channel frequencies keep a digit cursor each, from the 10^0 digit.
TEST_F(InstrumentActiveFunctions, ChannelFrequenciesKeepTheirDigitCursors) {
    EXPECT_EQ(af->getCurrCursor(af, AFUN_my_freqChA_CED), 0);
    EXPECT_EQ(af->getCurrCursor(af, AFUN_my_freqChB_CED), 0);
    af->setCurrCursor(af, AFUN_my_freqChA_CED, -2);
    af->setCurrCursor(af, AFUN_my_freqChB_CED, 1);
    EXPECT_EQ(af->getCurrCursor(af, AFUN_my_freqChA_CED), -2);
    EXPECT_EQ(af->getCurrCursor(af, AFUN_my_freqChB_CED), 1);
}

}  // namespace
}  // namespace afcheck
