// The scalar corrections of channels A and B through a connection: cal
// factor and LOSS1, channel offset and LOSS2, duty cycle; and channels C and
// D without a USB sensor, which refuse them.
#include <cmath>
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/scpi/channels_fixture.h"

namespace {

class SenseCorrection : public ChannelsAB {
protected:
    void type(channel_t c, sensor_series_t series, sensor_type_t t, sensor_subtype_t sub = STD) {
        channels[c]->sensor->setType(channels[c]->sensor, series, t, sub);
    }
    void writeF64(const Is_IdStruct* item, Qzl_Float64 v, int index = 0) {
        is->safeWrite(is, item, &v, index, QZL_TYPE_F64);
    }
};

TEST_F(SenseCorrection, ChannelOffsetSetsItsReciprocalStatesAndTriggerLimit) {
    ask("SENS1:CORR:GAIN2 3 DB");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_NEAR(readF64(IST_sense_corr_gain2_mag), 1.99526, 1e-5);
    EXPECT_NEAR(readF64(IST_sense_corr_loss2_mag), 0.50119, 1e-5);
    EXPECT_EQ(readBool(IST_sense_corr_gain2_state), 1);
    EXPECT_EQ(readBool(IST_sense_corr_loss2_state), 1);
    EXPECT_NEAR(readF64(IST_trig_level_max), 0.199526, 1e-6);
    EXPECT_NEAR(readF64(IST_offset_field_A), 3.0, 1e-9);   // the panel's offset field, in dB

    ask("SENS1:CORR:GAIN2:STAT OFF");
    EXPECT_EQ(readBool(IST_sense_corr_loss2_state), 0);
    EXPECT_NEAR(readF64(IST_trig_level_max), 0.1, 1e-12);

    ask("SENS2:CORR:LOSS2 3 DB");  // a loss of 3 dB: the channel offset is its reciprocal
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_NEAR(readF64(IST_sense_corr_gain2_mag, CHANNEL_B), 0.50119, 1e-5);
    EXPECT_EQ(readBool(IST_sense_corr_gain2_state, CHANNEL_B), 1);
    EXPECT_EQ(ask("SENS2:CORR:GAIN2:STAT?"), "1");
}

// FAST excludes the offset and the duty cycle: a state switched on is put back off.
TEST_F(SenseCorrection, FastRateRefusesOffsetAndDutyCycleStates) {
    fast(CHANNEL_A);
    for (const char* command : {"SENS1:CORR:GAIN2:STAT ON", "SENS1:CORR:LOSS2:STAT ON", "SENS1:CORR:DCYC:STAT ON"}) {
        ask(command);
        EXPECT_EQ(errors(), std::vector<int>{-221}) << command;
    }
    EXPECT_EQ(readBool(IST_sense_corr_gain2_state), 0);
    EXPECT_EQ(readBool(IST_sense_corr_loss2_state), 0);
    EXPECT_EQ(readBool(IST_sense_corr_dcycle_state), 0);
    EXPECT_NEAR(readF64(IST_trig_level_max), 0.1, 1e-12);
}

TEST_F(SenseCorrection, DutyCycle) {
    const struct {
        sensor_series_t series;
        sensor_type_t type;
        bool peak;
        std::vector<int> errors;
        bool stateOn;
    } cases[] = {
        {QV622X, NOT_KNOWN, false, {}, true},
        {T_SERIES, KESTO, false, {-310}, true},  // on, with the accuracy warning
        {T_SERIES, WEXEL, true, {-221}, false},  // peak detection
        {T_SERIES, DORRIT, false, {-241}, false},
    };
    for (const auto& c : cases) {
        type(CHANNEL_A, c.series, c.type);
        writeEnum(IST_sense_sensorMode, c.peak ? SENS_PEAK : SENS_CW, CHANNEL_A);
        IstSafeWriteBool(IST_sense_corr_dcycle_state, 0, CHANNEL_A);
        ask("SENS1:CORR:DCYC 50 PCT");
        EXPECT_EQ(errors(), c.errors) << c.type;
        EXPECT_EQ(readBool(IST_sense_corr_dcycle_state), c.stateOn) << c.type;
    }
    EXPECT_DOUBLE_EQ(readF64(IST_sense_corr_dcycle_mag), 0.5);
    EXPECT_DOUBLE_EQ(std::stod(ask("SENS1:CORR:DCYC? MIN")), 1e-3);  // in percent
}

TEST_F(SenseCorrection, CorrectionStateIsKeptPerChannel) {
    ask("SENS2:CORR:STAT ON");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(ask("SENS2:CORR?"), "1");
    EXPECT_EQ(ask("SENS1:CORR?"), "0");
}

// A T-Series STD head carries its cal factors: the refused value still sets
// the linked item, the set one goes back.
TEST_F(SenseCorrection, CalFactorAndLossOneAreComplements) {
    type(CHANNEL_A, QV622X, NOT_KNOWN);
    ask("SENS1:CORR:CFAC 98 PCT");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_NEAR(readF64(IST_sense_corr_gain1_mag), 0.98, 1e-12);
    EXPECT_NEAR(readF64(IST_sense_corr_loss1_mag), 0.02, 1e-12);
    ask("SENS1:CORR:LOSS 10 PCT");
    EXPECT_NEAR(readF64(IST_sense_corr_gain1_mag), 0.9, 1e-12);

    ask("SENS2:CORR:CFAC 98 PCT");  // B holds a T-Series STD head
    EXPECT_EQ(errors(), std::vector<int>{-241});
    EXPECT_EQ(readF64(IST_sense_corr_gain1_mag, CHANNEL_B), 1.0);
    EXPECT_NEAR(readF64(IST_sense_corr_loss1_mag, CHANNEL_B), 0.02, 1e-12);
    ask("SENS2:CORR:CFAC?");
    EXPECT_EQ(errors(), std::vector<int>{-241});
}

// A wexel head's V2P table includes the channel offset: switching the offset
// on or off, by GAIN2 or by LOSS2, rebuilds the table of the channel's mode
// with the offset; the duty cycle applies to the reading and leaves it.
TEST_F(SenseCorrection, ChannelOffsetChangesRebuildAWexelHeadsV2PTable) {
    type(CHANNEL_A, T_SERIES, WEXEL);
    auto* ch = static_cast<ChannelAB*>(channels[CHANNEL_A]);
    semGive(ch->v2pWrProtectSemaphore);   // as the handled sensor change leaves it
    constexpr int kSegment = V2P_SEGMENTS - 1, kShift = 17 + 2 * kSegment;
    const float powers[3] = {1e-6f, 1e-4f, 1e-2f};
    for (Format4_V2P_table& t : ch->sensor->eepromRamImage.formatDependent.format4.V2P_table) {
        t.chainStarted = true;   // as the set-up's first run of the chain leaves it
        t.no_of_sensor_ranges = 1;
        t.no_of_array_points_after_TC[0] = 3;
        for (int p = 0; p < 3; ++p) {
            t.Varray_after_zero[0][p] = int32_t(p) << kShift;
            t.Parray_after_TC[0][p] = powers[p];
        }
    }
    const struct {
        const char* command;
        bool peakMode;
        bool rebuilt;
        double factor;   // of the table's powers once rebuilt
    } cases[] = {
        {"SENS1:CORR:GAIN2 3 DB", false, true, 1.99526},
        {"SENS1:CORR:GAIN2:STAT OFF", false, true, 1.0},
        {"SENS1:CORR:LOSS2 6 DB", false, true, 0.251189},
        {"SENS1:CORR:LOSS2:STAT OFF", false, true, 1.0},
        {"SENS1:CORR:LOSS2:STAT ON", true, true, 0.251189},
        {"SENS1:CORR:DCYC 50 PCT", true, false, 0},
    };
    for (const auto& c : cases) {
        ch->mode = c.peakMode ? PEAK_MODE : CW_MODE;
        Format4_V2P_table& t = ch->sensor->eepromRamImage.formatDependent.format4.V2P_table[c.peakMode ? 1 : 0];
        Format4_V2P_table& other = ch->sensor->eepromRamImage.formatDependent.format4.V2P_table[c.peakMode ? 0 : 1];
        for (Format4_V2P_table* x : {&t, &other}) {
            x->updatedByParamChange = false;
            for (int k = 1; k <= 2; ++k) x->V2P[0][kSegment][k] = -1.0f;
        }
        ask(c.command);
        EXPECT_EQ(t.updatedByParamChange, c.rebuilt) << c.command;
        EXPECT_FALSE(other.updatedByParamChange) << c.command << ": the other mode's table is left";
        for (int k = 1; k <= 2; ++k) {
            if (c.rebuilt)
                EXPECT_NEAR(t.V2P[0][kSegment][k], powers[k] * c.factor, powers[k] * c.factor * 1e-4) << c.command;
            else
                EXPECT_EQ(t.V2P[0][kSegment][k], -1.0f) << c.command;
        }
    }
}

// C and D without a USB sensor have no corrections of their own, and A and
// B's LOSS2 items stay as they were.
TEST_F(SenseCorrection, ChannelsWithoutUsbSensorRefuse) {
    const char* commands[] = {"SENS3:CORR:GAIN2 3 DB",   "SENS4:CORR:GAIN2:STAT ON", "SENS3:CORR:DCYC:STAT ON",
                              "SENS3:CORR:GAIN2:STAT?", "SENS4:CORR:FDOF?",         "SENS3:CORR:DCYC?"};
    for (const char* command : commands) {
        ask(command);
        EXPECT_EQ(errors(), std::vector<int>{-241}) << command;
    }
    // A suffix beyond the channels (the command table has none; code may call).
    Qzl_IntAlignStruct beyond[2] = {};
    beyond[0].levelValues[0] = 5;
    EXPECT_EQ(sense_corr_gain2_state_c(is, NORMAL_SPEED, 2.0, beyond), HAP_HEADER_SUFFIX_OUT_OF_RANGE);
    EXPECT_EQ(sense_speed(beyond, is, S_FAST_SPEED), HAP_HEADER_SUFFIX_OUT_OF_RANGE);
    EXPECT_EQ(sense_average_state(beyond, is, 0, NORMAL_SPEED), HAP_HEADER_SUFFIX_OUT_OF_RANGE);
    for (channel_t c : {CHANNEL_A, CHANNEL_B}) {
        EXPECT_EQ(readBool(IST_sense_corr_loss2_state, c), 0);
        EXPECT_EQ(readF64(IST_sense_corr_loss2_mag, c), 1.0);
    }
    EXPECT_NEAR(readF64(IST_trig_level_max), 0.1, 1e-12);
}

}  // namespace
