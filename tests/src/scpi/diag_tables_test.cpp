// The correction-table dumps of DIAGnostic:CORRection:TABLe through a
// connection: each stage of a wexel sensor's tables as a big-endian block,
// the sensor and range checks, and the hand load of one V2P segment.
#include <cstring>
#include <string>
#include <vector>

#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/scpi/diag_channels.h"

namespace {

class DiagTables : public DiagChannels {
protected:
    void SetUp() override {
        DiagChannels::SetUp();
        setSensor(CHANNEL_A, T_SERIES, WEXEL, 4);
        // Each mode's table carries its own marks: word i of a stage is
        // mode * 1000000 + stage * 1000 + i (range 1 adds 500).
        for (int mode = 0; mode < 2; ++mode) {
            Format4_V2P_table& t = record(CHANNEL_A)->eepromRamImage.formatDependent.format4.V2P_table[mode];
            for (int r = 0; r < 2; ++r) {
                t.no_of_array_points[r] = uint8_t(10 + r);
                t.no_of_array_points_after_TC[r] = uint8_t(70 + r);
                auto mark = [&](int stage, int i) { return mode * 1000000 + stage * 1000 + r * 500 + i; };
                for (int i = 0; i < F4_POINTS; ++i) {
                    t.Varray_initial[r][i] = mark(1, i);
                    t.Varray_after_cal[r][i] = mark(2, i);
                    t.Varray_after_FDLC[r][i] = mark(3, i);
                    t.Varray_after_CF[r][i] = -mark(4, i);
                    t.Parray[r][i] = float(mark(7, i));
                    t.FDLC_table.currentCorrectionTable[r][i] = uint16_t(mark(10, i) & 0xFFFF);
                    t.TC_table.correction[r][i] = mark(11, i);
                }
                for (int i = 0; i < F4_POINTS_AFTER_TC; ++i) {
                    t.Varray_after_TC[r][i] = mark(5, i);
                    t.Varray_after_zero[r][i] = mark(6, i);
                    t.Parray_after_TC[r][i] = float(mark(8, i));
                    t.Parray_after_offset[r][i] = float(mark(9, i));
                }
                t.ZTC_table.correction[r] = -mark(12, 0);
            }
        }
    }
    static uint32_t floatWord(float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    }
    std::string segmentLoad(const char* range, int segment, int values, double first) {
        std::string m = "DIAG:CORR:TABL:V2P:POW " + std::string(range) + "," + std::to_string(segment);
        for (int i = 0; i < values; ++i) m += "," + std::to_string(first + i);
        return m;
    }
};

TEST_F(DiagTables, EachStageIsAnsweredBigEndianWithItsPointCount) {
    const struct {
        const char* header;
        int stage, width;
        bool afterTc, isFloat;
    } stages[] = {
        {"V2P:VOLT:INIT", 1, 4, false, false},   {"V2P:VOLT:AFTERCAL", 2, 4, false, false},
        {"V2P:VOLT:AFTERFDLC", 3, 4, false, false}, {"V2P:VOLT:AFTERCF", 4, 4, false, false},
        {"V2P:VOLT:AFTERTC", 5, 4, true, false},  {"V2P:VOLT:AFTERZERO", 6, 4, true, false},
        {"V2P:POW:INIT", 7, 4, false, true},      {"V2P:POW:AFTERTC", 8, 4, true, true},
        {"V2P:POW:AFTEROFF", 9, 4, true, true},   {"FDLC", 10, 2, false, false},
        {"TC", 11, 4, false, false},
    };
    for (int mode = 0; mode < 2; ++mode) {
        record(CHANNEL_A)->mode = mode == 1 ? PEAK_MODE : CW_MODE;
        for (const auto& s : stages) {
            for (int r = 0; r < 2; ++r) {
                SCOPED_TRACE(std::string(s.header) + " mode " + std::to_string(mode) + " range " + std::to_string(r));
                std::string bytes =
                    blockOf(std::string("DIAG:CORR:TABL:") + s.header + "? " + (r == 0 ? "LOW" : "UPP"));
                const int points = s.afterTc ? 70 + r : 10 + r;
                ASSERT_EQ(bytes.size(), size_t(points * s.width));
                std::vector<uint32_t> words = bigWords(bytes, s.width);
                for (int i = 0; i < points; i += points - 1) {
                    int32_t mark = mode * 1000000 + s.stage * 1000 + r * 500 + i;
                    if (s.stage == 4) mark = -mark;
                    uint32_t want = s.isFloat ? floatWord(float(mark))
                                    : s.width == 2 ? uint32_t(mark & 0xFFFF)
                                                   : uint32_t(mark);
                    EXPECT_EQ(words[size_t(i)], want) << "point " << i;
                }
            }
        }
    }
    EXPECT_EQ(errors(), std::vector<int>{});
    record(CHANNEL_A)->mode = CW_MODE;
    EXPECT_EQ(number("DIAG:CORR:TABL:ZTC? UPP"), -(12 * 1000 + 500));
}

TEST_F(DiagTables, RangeAndSensorAreChecked) {
    const struct {
        sensor_series_t series;
        sensor_type_t type;
        int dumpError, segmentError;
    } sensors[] = {
        {T_SERIES, WEXEL, 0, 0},       {T_SERIES, DORRIT, -241, 0},  {T_SERIES, KESTO, -241, -241},
        {QV622X, A_TYPE, -241, -241},  {NO_SENSOR, NOT_KNOWN, -241, -241},
    };
    for (const auto& s : sensors) {
        SCOPED_TRACE(std::to_string(s.type));
        setSensor(CHANNEL_A, s.series, s.type, s.type == DORRIT ? 5 : 4);
        ask("DIAG:CORR:TABL:V2P:VOLT:INIT? LOW");
        EXPECT_EQ(errors(), s.dumpError ? std::vector<int>{s.dumpError} : std::vector<int>{});
        std::string seg = blockOf("DIAG:CORR:TABL:V2P:POW? UPP,4");
        EXPECT_EQ(errors(), s.segmentError ? std::vector<int>{s.segmentError} : std::vector<int>{});
        if (s.segmentError == 0) {
            EXPECT_EQ(seg.size(), 260u);
        }
        // The range comes first, then the segment, then the sensor.
        ask("DIAG:CORR:TABL:FDLC? AUTO");
        EXPECT_EQ(errors(), std::vector<int>{-224});
        ask("DIAG:CORR:TABL:V2P:POW? LOW,5");
        EXPECT_EQ(errors(), std::vector<int>{-224});
    }
    // Channel B holds a kesto head; the suffix selects the channel.
    setSensor(CHANNEL_A, T_SERIES, WEXEL, 4);
    ask("DIAG2:CORR:TABL:TC? LOW");
    EXPECT_EQ(errors(), std::vector<int>{-241});
}

// A point count past what an array holds is refused rather than read beyond it.
TEST_F(DiagTables, PointCountBeyondTheArrayIsRefused) {
    Format4_V2P_table& t = record(CHANNEL_A)->eepromRamImage.formatDependent.format4.V2P_table[0];
    t.no_of_array_points[0] = F4_POINTS + 1;
    t.no_of_array_points_after_TC[0] = F4_POINTS_AFTER_TC;
    EXPECT_EQ(blockOf("DIAG:CORR:TABL:TC? LOW"), "?");
    EXPECT_EQ(errors(), std::vector<int>{-222});
    EXPECT_EQ(blockOf("DIAG:CORR:TABL:V2P:VOLT:AFTERTC? LOW").size(), size_t(4 * F4_POINTS_AFTER_TC));
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(DiagTables, SegmentLoadStoresSixtyFiveValuesAndTellsTheChannel) {
    record(CHANNEL_A)->mode = PEAK_MODE;
    ask(segmentLoad("UPP", 3, 65, 100.0));
    EXPECT_EQ(errors(), std::vector<int>{});
    const float (&peak)[V2P_SEGMENT_POINTS] =
        record(CHANNEL_A)->eepromRamImage.formatDependent.format4.V2P_table[1].V2P[1][3];
    EXPECT_EQ(peak[0], 100.0f);
    EXPECT_EQ(peak[64], 164.0f);
    EXPECT_EQ(record(CHANNEL_A)->eepromRamImage.formatDependent.format4.V2P_table[0].V2P[1][3][0], 0.0f);
    std::vector<uint32_t> back = bigWords(blockOf("DIAG:CORR:TABL:V2P:POW? UPP,3"));
    ASSERT_EQ(back.size(), 65u);
    EXPECT_EQ(back[64], floatWord(164.0f));

    // A dorrit sensor loads its own table.
    setSensor(CHANNEL_A, T_SERIES, DORRIT, 5);
    ask(segmentLoad("LOW", 0, 65, 1.0));
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(record(CHANNEL_A)->eepromRamImage.formatDependent.format5.V2P_table.V2P[0][0][64], 65.0f);
}

// Another number of values than one segment is refused with its own text
// and leaves the table as it was; the parser already holds a message to the
// table's 65 values, so the handler is given the odd counts directly.
TEST_F(DiagTables, WrongNumberOfValuesChangesNothing) {
    ask(segmentLoad("LOW", 1, 64, 7.0));
    EXPECT_EQ(errors().size(), 1u);
    for (int values : {64, 66}) {
        SCOPED_TRACE(values);
        std::vector<Se_Parm> parms(size_t(values) + 2);
        Se_FopN<70> request{};
        parms[0].enumeration = {SE_DATA_ENUM, 1};
        parms[1].u8.dataType = SE_DATA_NUMERIC;
        parms[1].u8.value = 1;
        for (int i = 0; i < values; ++i) {
            parms[size_t(i) + 2].f64.dataType = SE_DATA_NUMERIC;
            parms[size_t(i) + 2].f64.value = 7.0;
        }
        request.nparms = Qzl_UInt16(values + 2);
        for (size_t i = 0; i < parms.size(); ++i) request.parmPtr[i] = &parms[i].op;
        Qzl_Int16 suffix[1] = {1};
        auto* subop = reinterpret_cast<Qzl_IntAlignStruct*>(suffix);
        EXPECT_EQ(diag_corr_tabl_v2p_pow_c(subop, request.fop()), HAP_DUMMY_HAPPENING);
        std::vector<QueueEntry> q = queue();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0].number, -221);
        EXPECT_NE(q[0].text.find(" New data block is too large for space allocated"), std::string::npos) << q[0].text;
        EXPECT_EQ(record(CHANNEL_A)->eepromRamImage.formatDependent.format4.V2P_table[0].V2P[0][1][0], 0.0f);
    }
}

}  // namespace
