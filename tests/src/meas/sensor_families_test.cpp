// The sensor families' initialisation: the family from the EEPROM header's
// revision bytes, the diagnostic default detector, the auto-averaging
// tables and index table, and the 622X built-in V2P tables.
#include <cmath>
#include <functional>

#include "channel_fixture.h"
#include "qzl/core/int64.h"
#include "src/meas/filter.h"
#include "src/meas/qv622x_tables.h"
#include "src/meas/sensor_families.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

class SensorFamiliesTest : public ChannelFixture {
protected:
    // A Kesto head on A and its record, bound to channel A as a connection
    // binds it.
    struct sensor* record() {
        plug(0, "kesto");
        return sensorInstantiate(ab[0], sensor_t{T_SERIES, KESTO, STD, 0}, FRONT);
    }
    // Runs `work` in a task of its own while the virtual clock moves (the
    // initialisation waits and talks to the head).
    void inTask(std::function<void()> work) {
        done_ = false;
        work_ = std::move(work);
        taskSpawn("tFAM", 120, 0, 0x10000, [](long self, long, long, long, long, long, long, long, long, long) {
            auto* t = reinterpret_cast<SensorFamiliesTest*>(self);
            t->work_();
            t->done_ = true;
            return 0;
        }, reinterpret_cast<long>(this));
        for (int i = 0; i < 1000 && !done_; ++i) kernelAdvance(1);
        ASSERT_TRUE(done_);
    }
    void setEnum(const Is_IdStruct* id, int index, Qzl_GenericEnum value) {
        is_->safeWrite(is_, id, &value, index, QZL_TYPE_ENUM);
    }

    std::function<void()> work_;
    volatile bool done_ = false;
};

// Without an EEPROM read the header as it stands decides the family: the
// number or its ASCII digit, SOLBAN's subtype from revMinor, and an unknown
// revMajor taken as dorrit.
TEST_F(SensorFamiliesTest, TheFamilyComesFromTheHeaderRevision) {
    const struct {
        char major, minor;
        sensor_type_t type;
        sensor_subtype_t subtype;
    } cases[] = {
        {0, 0, KESTO, STD},   {'0', 0, KESTO, STD}, {'1', 0, VIRNA, STD},   {2, 0, WEXEL, STD},
        {'2', 0, WEXEL, STD}, {3, 0, DORRIT, STD},  {4, '3', SOLBAN, CFT}, {'4', 2, SOLBAN, STD},
        {4, 6, SOLBAN, STD},  {9, 0, DORRIT, STD},
    };
    for (const auto& c : cases) {
        struct sensor* s = record();
        setBool(IST_eepromRdi, 0, false);
        setEnum(IST_diag_det_default, 0, 3);   // none
        s->eepromRamImage.header.revMajor = c.major;
        s->eepromRamImage.header.revMinor = c.minor;
        inTask([s] { s->initialise(s); });
        EXPECT_EQ(s->type.type, c.type) << int(c.major) << " " << int(c.minor);
        EXPECT_EQ(s->type.subtype, c.subtype) << int(c.major) << " " << int(c.minor);
        EXPECT_EQ(s->chop_freq, 436) << int(c.major);
    }
}

// SOLBAN revMinor '2' and '3' scale the zero-drift threshold of a parsed
// later-format Misc block by 1000.
TEST_F(SensorFamiliesTest, SolbanMinorThreeScalesTheZeroDriftThreshold) {
    struct sensor* s = record();
    setBool(IST_eepromRdi, 0, false);
    setEnum(IST_diag_det_default, 0, 3);
    s->eepromRamImage.header.revMajor = 4;
    s->eepromRamImage.header.revMinor = '3';
    s->eeprom.rgBlockType[5].status = 6;
    s->eeprom.rgBlockType[5].formatParsed = 3;
    s->eepromRamImage.misc.zeroDriftThreshold = 2.5;
    inTask([s] { s->initialise(s); });
    EXPECT_DOUBLE_EQ(s->eepromRamImage.misc.zeroDriftThreshold, 2500.0);
}

TEST_F(SensorFamiliesTest, TheDiagnosticWexelDetectorNeedsNoEeprom) {
    struct sensor* s = record();
    setBool(IST_eepromRdi, 0, false);
    setEnum(IST_diag_det_default, 0, 1);   // wexel
    inTask([s] { s->initialise(s); });
    EXPECT_EQ(s->type.type, WEXEL);
    EXPECT_EQ(s->type.eeprom_format, 4);
    EXPECT_EQ(s->wexelModel, WEXEL_T4121A);
    EXPECT_FALSE(s->EEPROM_hasBeenRead);
    Qzl_Boolean after = 0;
    is_->safeRead(is_, IST_eepromRdi, &after, 0, QZL_TYPE_BOOLEAN);
    EXPECT_TRUE(after);
}

// The family's table set, break count and the step-detection level.
TEST_F(SensorFamiliesTest, EachFamilyHasItsAveragingTables) {
    const struct {
        sensor_type_t type;
        uint8_t breaks;
        double firstUpperBreak;
        uint16_t firstUpperLength;
        double stepLevel_dBm;   // NAN: none
    } cases[] = {
        {KESTO, 4, -60, 8, NAN}, {VIRNA, 4, -50, 32, NAN}, {SOLBAN, 4, -30, 4, -25}, {DORRIT, 5, -30, 64, NAN},
    };
    for (const auto& c : cases) {
        struct sensor* s = record();
        s->setType(s, T_SERIES, c.type, STD);
        s->eepromRamImage.autoFilter.specified_in_eeprom = false;
        sensor_initialiseAutoFilterBreaksAndLengths(s);
        sensor_initialiseStepDetectIgnoreLevel(s);
        EXPECT_EQ(s->auto_average_number_of_break_points[1], c.breaks) << c.type;
        EXPECT_EQ(s->auto_average_breaks[1][0], c.firstUpperBreak) << c.type;
        EXPECT_EQ(s->auto_average_lengths[(1 * 11 + 0) * 4 + 0], c.firstUpperLength) << c.type;
        const double level = std::isnan(c.stepLevel_dBm)
                                 ? 0.0
                                 : std::pow(10.0, (c.stepLevel_dBm - 30) / 10) / s->scaling_watts;
        EXPECT_NEAR(int64tod(s->step_detect_change_level), level, 1.0) << c.type;
    }
}

// The index table holds scaled integers for an integer filter, watts for a
// floating-point one, with the ±0.5 dB hysteresis beside each break.
TEST_F(SensorFamiliesTest, TheIndexTableFollowsTheFilterType) {
    for (filter_element_t type : {FILTER_INT64, FILTER_FLOAT64}) {
        struct sensor* s = record();
        ab[0]->measFilters[0].mainFilter->filter_type = type;
        sensor_initialiseAutoFilterBreaksAndLengths(s);
        sensor_initialiseAutoFilterIndexTable(s, s->auto_average_breaks);
        const double w = 1e-9;   // the first break, -60 dBm
        if (type == FILTER_FLOAT64) {
            EXPECT_DOUBLE_EQ(s->auto_average_index[0][0].f64, w);
            EXPECT_DOUBLE_EQ(s->auto_average_hysteresis[0][0][0].f64, w * 1.122018454301);
            EXPECT_DOUBLE_EQ(s->auto_average_hysteresis[0][0][1].f64, w * 0.8912509381337);
        } else {
            EXPECT_NEAR(int64tod(s->auto_average_index[0][0].i64), w / s->scaling_watts, 1.0);
            EXPECT_NEAR(int64tod(s->auto_average_hysteresis[0][0][0].i64), w * 1.122018454301 / s->scaling_watts,
                        1.0);
        }
    }
}

// The built-in tables: the measured points, rising throughout, each segment
// starting with the points of the one below, and the D table's upper
// segments ending as the A table's.
TEST(QV622XTablesTest, TheBuiltInTablesKeepTheirShape) {
    EXPECT_EQ(A_type_V2P[0][1], 4749u);
    EXPECT_EQ(A_type_V2P[0][3], 14216u);
    EXPECT_EQ(A_type_V2P[4][61], 3764331308u);
    EXPECT_EQ(A_type_V2P[4][64], 4294967295u);
    EXPECT_EQ(D_type_V2P[0][2], 9915u);
    for (auto* t : {A_type_V2P, D_type_V2P}) {
        for (int s = 0; s < V2P_SEGMENTS; ++s) {
            EXPECT_EQ(t[s][0], 0u);
            for (int i = 1; i < V2P_SEGMENT_POINTS; ++i) {
                EXPECT_GT(t[s][i], t[s][i - 1]) << s << " " << i;
            }
            if (s + 1 == V2P_SEGMENTS) continue;
            for (int i = 0; i <= 16; ++i) {
                EXPECT_EQ(t[s + 1][i], t[s][4 * i]) << s << " " << i;
            }
        }
    }
    for (int s = 2; s < V2P_SEGMENTS; ++s) {
        EXPECT_EQ(A_type_V2P[s][64], D_type_V2P[s][64]) << s;
    }
}

}  // namespace
