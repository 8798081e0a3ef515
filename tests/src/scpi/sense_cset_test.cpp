// CORRection:CSET1 and CSET2 through a connection: a table selected and
// switched on is allocated to the channel and looked up at its frequency;
// refusals leave selection, state and tables as they were.
#include <optional>
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor_change_services.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/scpi/channels_fixture.h"
#include "tests/support/correction_tables.h"

namespace {

constexpr uint16_t CUSTOM_0 = 10;  // the cal-factor table's index
constexpr uint16_t CUSTOM_A = 0;   // the offset table's index

class SenseCset : public ChannelsAB {
protected:
    void SetUp() override {
        ChannelsAB::SetUp();
        channels[CHANNEL_A]->sensor->setType(channels[CHANNEL_A]->sensor, QV622X, NOT_KNOWN, STD);
        tables_.emplace();
    }
    void TearDown() override {
        tables_.reset();
        ChannelsAB::TearDown();
    }
    void accept(const std::vector<std::string>& messages) {
        for (const std::string& m : messages) {
            ask(m);
            EXPECT_EQ(errors(), std::vector<int>{}) << m;
        }
    }
    // CUSTOM_0: 99 % at 1 GHz, 98 % at 2 GHz; CUSTOM_A: 50 % at 1 and 2 GHz.
    void fillTables() {
        accept({"MEM:TABL:SEL \"CUSTOM_0\"", "MEM:TABL:FREQ 1 GHZ,2 GHZ", "MEM:TABL:GAIN 100,99,98",
                "MEM:TABL:SEL \"CUSTOM_A\"", "MEM:TABL:FREQ 1 GHZ,2 GHZ", "MEM:TABL:GAIN 50,50"});
    }
    Qzl_Float64 f64(const Is_IdStruct* item, channel_t c) { return istReadF64(item, c); }
    std::optional<CorrectionTables> tables_;
};

TEST_F(SenseCset, CalFactorTableFollowsTheFrequencyOnceOn) {
    fillTables();
    accept({"SENS1:FREQ 1.5 GHZ", "SENS1:CORR:CSET1 \"CUSTOM_0\""});
    // Selected while off: stored only.
    EXPECT_EQ(istReadU16(IST_sense_corr_cset_sel, CHANNEL_A), CUSTOM_0);
    EXPECT_EQ(istReadU16(IST_cf_oldTable, CHANNEL_A), INVALID_TABLE_NUM);
    EXPECT_EQ(f64(IST_sense_corr_gain1_mag, CHANNEL_A), 1.0);
    EXPECT_EQ(ask("SENS1:CORR:CSET1?"), "CUSTOM_0");

    accept({"SENS1:CORR:CSET1:STAT ON"});
    EXPECT_EQ(ask("SENS1:CORR:CSET1:STAT?"), "1");
    EXPECT_EQ(istReadBool(IST_cf_tableOnOffChA, CUSTOM_0), 1);
    EXPECT_EQ(istReadU16(IST_cf_oldTable, CHANNEL_A), CUSTOM_0);
    EXPECT_NEAR(f64(IST_sense_corr_gain1_mag, CHANNEL_A), 0.985, 1e-9);
    EXPECT_NEAR(f64(IST_sense_corr_loss1_mag, CHANNEL_A), 0.015, 1e-9);

    accept({"SENS1:FREQ 2 GHZ"});
    EXPECT_NEAR(f64(IST_sense_corr_gain1_mag, CHANNEL_A), 0.98, 1e-9);

    // Off: the table is released, the cal factor keeps its last value.
    accept({"SENS1:CORR:CSET1:STAT OFF", "SENS1:FREQ 1 GHZ"});
    EXPECT_EQ(istReadBool(IST_cf_tableOnOffChA, CUSTOM_0), 0);
    EXPECT_NEAR(f64(IST_sense_corr_gain1_mag, CHANNEL_A), 0.98, 1e-9);
}

TEST_F(SenseCset, OffsetTableOnAndOff) {
    fillTables();
    accept({"SENS2:FREQ 1 GHZ", "SENS2:CORR:CSET2 \"CUSTOM_A\"", "SENS2:CORR:CSET2:STAT ON"});
    EXPECT_NEAR(f64(IST_sense_corr_gain4_mag, CHANNEL_B), 0.5, 1e-12);
    EXPECT_EQ(istReadBool(IST_fdo_tableOnOffChB, CUSTOM_A), 1);
    EXPECT_EQ(ask("SENS2:CORR:CSET2?"), "CUSTOM_A");
    accept({"SENS2:CORR:CSET2:STAT OFF"});
    EXPECT_EQ(f64(IST_sense_corr_gain4_mag, CHANNEL_B), 1.0);
    EXPECT_EQ(istReadBool(IST_fdo_tableOnOffChB, CUSTOM_A), 0);
    EXPECT_EQ(ask("SENS2:CORR:CSET2:STAT?"), "0");
}

TEST_F(SenseCset, RefusalsChangeNothing) {
    fillTables();
    accept({"MEM:TABL:SEL \"CUSTOM_1\"", "MEM:TABL:FREQ 1 GHZ,2 GHZ", "MEM:TABL:GAIN 100,99"});
    const struct {
        std::string message;
        std::vector<int> errors;
    } cases[] = {
        {"SENS1:CORR:CSET1 \"a-b\"", {-224}},
        {"SENS1:CORR:CSET1 \"ABCDEFGHIJKLM\"", {-224}},  // 13 characters
        {"SENS1:CORR:CSET1 \"NO_SUCH\"", {-256}},
        {"SENS1:CORR:CSET1 \"CUSTOM_1\"", {-226}},       // lists of unequal length
        {"SENS2:CORR:CSET1 \"CUSTOM_0\"", {-241}},       // B: a T-Series STD head
        {"SENS2:CORR:CSET1:STAT ON", {-241}},
        {"SENS1:CORR:CSET1:STAT ON", {-221}},            // none selected
        {"SENS3:CORR:CSET2 \"CUSTOM_A\"", {-241}},       // C without a USB sensor
        {"SENS4:CORR:CSET2:STAT ON", {-241}},
        {"SENS3:CORR:CSET2?", {-241}},
    };
    for (const auto& c : cases) {
        ask(c.message);
        EXPECT_EQ(errors(), c.errors) << c.message;
    }
    for (channel_t ch : {CHANNEL_A, CHANNEL_B, CHANNEL_C, CHANNEL_D}) {
        EXPECT_EQ(istReadU16(IST_sense_corr_cset_sel, ch), INVALID_TABLE_NUM) << ch;
        EXPECT_EQ(istReadU16(IST_sense_corr_cset2_sel, ch), INVALID_TABLE_NUM) << ch;
        EXPECT_EQ(istReadBool(IST_sense_corr_cset_state, ch), 0) << ch;
        EXPECT_EQ(istReadBool(IST_sense_corr_cset2_state, ch), 0) << ch;
    }
    EXPECT_EQ(ask("SENS1:CORR:CSET1?"), "");

    // An empty table while the correction is on, and a suffix beyond CSET2.
    accept({"SENS1:CORR:CSET1 \"CUSTOM_0\"", "SENS1:CORR:CSET1:STAT ON"});
    ask("SENS1:CORR:CSET1 \"CUSTOM_2\"");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    EXPECT_EQ(istReadU16(IST_sense_corr_cset_sel, CHANNEL_A), CUSTOM_0);
    Qzl_IntAlignStruct third[2] = {};
    third[0].levelValues[0] = 1;
    third[1].levelValues[0] = 3;
    Qzl_Boolean on = 0;
    EXPECT_EQ(sense_corr_cset_state_q(&on, 1, 1, third), HAP_HEADER_SUFFIX_OUT_OF_RANGE);
}

// The setting applied from code goes through the evaluator, as the command.
TEST_F(SenseCset, SettingFromCodeRunsTheHandler) {
    fillTables();
    accept({"SENS1:FREQ 2 GHZ", "SENS1:CORR:CSET1 \"CUSTOM_0\"", "SENS1:CORR:CSET2 \"CUSTOM_A\""});
    scpi_sense_corr_cset_state(CHANNEL_A, CFTABLE, true);
    scpi_sense_corr_cset_state(CHANNEL_A, FDOTABLE, true);
    EXPECT_EQ(istReadBool(IST_sense_corr_cset_state, CHANNEL_A), 1);
    EXPECT_NEAR(f64(IST_sense_corr_gain1_mag, CHANNEL_A), 0.98, 1e-9);
    EXPECT_NEAR(f64(IST_sense_corr_gain4_mag, CHANNEL_A), 0.5, 1e-12);
    // A T-Series STD head on B refuses the cal-factor table.
    accept({"SENS2:CORR:CSET2 \"CUSTOM_A\""});
    scpi_sense_corr_cset_state(CHANNEL_B, CFTABLE, true);
    EXPECT_EQ(istReadBool(IST_sense_corr_cset_state, CHANNEL_B), 0);
    EXPECT_EQ(errors(), std::vector<int>{});
}

// After a reset of the measurement objects each channel's table state is
// applied again: the T-Series STD head on B has its cal-factor table
// switched off, A keeps its table with its reference cal factor.
TEST_F(SenseCset, ResetReappliesEachChannelsTableState) {
    for (channel_t c : {CHANNEL_A, CHANNEL_B}) {
        IstSafeWriteBool(IST_sense_corr_cset_state, 1, c);
        IstSafeWriteUint16(IST_sense_corr_cset_sel, 2, c);  // 6222A, reference cal factor 98 %
    }
    for (channel_t c : {CHANNEL_A, CHANNEL_B}) cfTable->reset(c);
    EXPECT_EQ(istReadBool(IST_sense_corr_cset_state, CHANNEL_A), 1);
    EXPECT_EQ(istReadBool(IST_sense_corr_cset_state, CHANNEL_B), 0);
    EXPECT_EQ(istReadBool(IST_cf_tableOnOffChA, 2), 1);
    EXPECT_EQ(istReadBool(IST_cf_tableOnOffChB, 2), 0);
    EXPECT_EQ(static_cast<ChannelAB*>(channels[CHANNEL_A])->refCalFactor, 0.98);
}

}  // namespace
