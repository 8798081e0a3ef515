// The EEPROM and calibration-image commands of the DIAGnostic subtree through
// a connection: raw bytes of the measurement board's and a kesto head's
// EEPROMs, the image header, the point-by-point V2P entry and the
// corrections named by channel.
#include <sstream>
#include <string>
#include <vector>

#include "platform/sensor_inputs.h"
#include "src/meas/mp.h"
#include "tests/src/scpi/diag_channels.h"

namespace {

// Compares each answer with a source that does not pass through the command: the board model's
// EEPROM image, the head's chip, or the records held in RAM. The EEPROM commands work on the
// devices, whereas the IMAGe commands work on the copy in the sensor's record, which the tests
// fill or inspect directly. Corrections come from a third place, the channel's own fields, apart
// from those read from the image's tables.
class DiagEeprom : public DiagChannels {
protected:
    void installBoards() override {
        // The boards are installed before the sensor inputs, and removal runs in the reverse
        // order.
        DiagChannels::installBoards();
        sensorInputsInstall();
        SimChannelInput kesto;
        kesto.head = "kesto";
        sensorInputsSet(0, kesto);
    }
    void removeBoards() override {
        sensorInputsRemove();
        DiagChannels::removeBoards();
    }
    // The values of a comma-separated answer, and whether it ended with a comma.
    static std::vector<int> values(const std::string& text, bool* trailingComma = nullptr) {
        // getline yields no empty item after a final comma, so "1,2," and "1,2" give the same
        // values and the comma has to be reported separately.
        std::vector<int> out;
        std::stringstream ss(text);
        for (std::string v; std::getline(ss, v, ',');) out.push_back(std::stoi(v));
        if (trailingComma != nullptr) *trailingComma = !text.empty() && text.back() == ',';
        return out;
    }
    // The index of the next point to enter, counted through the whole table and kept per channel.
    Qzl_UInt16 v2pIndex(int channel = 0) {
        Qzl_UInt16 v = 0;
        is->safeRead(is, IST_V2P_currIndex, &v, channel, QZL_TYPE_U16);
        return v;
    }
    // Points at the rows of the table, so the first subscript is the segment and the second the
    // point within it.
    uint32_t (*v2p())[V2P_SEGMENT_POINTS] {
        return record(CHANNEL_A)->eepromRamImage.formatDependent.format123.V2P_table.V2P;
    }
};

// The board list ends every value with a comma and stops at 128 values; the
// sensor list separates its values.
TEST_F(DiagEeprom, ReadsAreCutAt128AndPunctuatedByEeprom) {
    std::vector<uint8_t> image = motherboardBoardEepromImage(1);
    bool trailing = false;
    // Asking for 200 is no error; the answer simply ends after 128 values. Suffix 2 belongs to
    // board image 1.
    std::vector<int> board = values(ask("DIAG2:MET:BOAR:EEPR? 0,200"), &trailing);
    ASSERT_EQ(board.size(), 128u);
    EXPECT_TRUE(trailing);
    for (size_t i = 0; i < board.size(); ++i) EXPECT_EQ(board[i], image[i]) << i;

    const uint8_t* chip = sensorInputsHead(0)->eeprom();
    std::vector<int> head = values(ask("DIAG:DET:EEPR? 100,3"), &trailing);
    EXPECT_EQ(head, (std::vector<int>{chip[100], chip[101], chip[102]}));
    EXPECT_FALSE(trailing);
    std::vector<int> all = values(ask("DIAG:DET:EEPR? 0,300"));
    ASSERT_EQ(all.size(), 128u);
    EXPECT_EQ(all[127], chip[127]);
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(DiagEeprom, BoardBytesWrittenReadBackAndTheHeaderTextsAnswer) {
    // The first number is the address and the rest are the bytes, stored from 300 upwards.
    ask("DIAG:MET:BOAR:EEPR 300,9,8,7");
    EXPECT_EQ(values(ask("DIAG:MET:BOAR:EEPR? 300,3")), (std::vector<int>{9, 8, 7}));
    // Refreshes the copy that boardEeprom() returns, so the header below matches the chip.
    ab(CHANNEL_A)->path->ReadEeprom();
    const mb_EepromHeader_t& h = ab(CHANNEL_A)->path->boardEeprom().header;
    // A text may fill its field without a terminator, so the length is bounded by the field.
    EXPECT_EQ(ask("DIAG:MET:BOAR:CDAT?"), std::string(h.calDate, strnlen(h.calDate, sizeof h.calDate)));
    EXPECT_EQ(ask("DIAG:MET:BOAR:CPL?"), std::string(h.calPlace, strnlen(h.calPlace, sizeof h.calPlace)));
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(DiagEeprom, ImageHeaderQuotesTheTextsAsStored) {
    headerBlock_t& h = record(CHANNEL_A)->eepromRamImage.header;
    std::memcpy(h.modelNumber, "KX-100 rev b    ", 16);   // all 16 characters, no terminator
    // The zero padding ends the text in the answer, whereas the spaces that pad the model number
    // are kept.
    std::memcpy(h.serialNumber, "SN0042\0\0\0\0", 10);
    std::memcpy(h.calPlace, "Lab 3\0\0\0", 8);
    std::memcpy(h.calDate, "20260101", 8);
    h.revMajor = 2;
    h.revMinor = 7;
    EXPECT_EQ(ask("DIAG:DET:IMAG:HEADER?"),
              "model number : 'KX-100 rev b    ', serial number : 'SN0042', place : 'Lab 3', date : '20260101', "
              "kesto rev : 2.7");
}

TEST_F(DiagEeprom, V2PEntryFillsSegmentsInTurnAndStopsAtTheTableEnd) {
    // A segment holds 65 points, so entry 64 is the last of segment 0 and entry 65 opens segment
    // 1: 65 / 65 = 1, remainder 0.
    for (int i = 0; i < 66; ++i) ask("DIAG:DET:IMAG:V2P:ENTR " + std::to_string(1000 + i));
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(v2pIndex(), 66);
    EXPECT_EQ(v2p()[0][64], 1064u);
    EXPECT_EQ(v2p()[1][0], 1065u);
    EXPECT_EQ(number("DIAG:DET:IMAG:V2P:ENTR? 1,0"), 1065);

    // 324 is 4 * 65 + 64, the last point of the fifth and last segment.
    Qzl_UInt16 last = 324;
    is->safeWrite(is, IST_V2P_currIndex, &last, 0, QZL_TYPE_U16);
    ask("DIAG:DET:IMAG:V2P:ENTR 7");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(v2p()[4][64], 7u);
    ask("DIAG:DET:IMAG:V2P:ENTR 8");   // past the 325 points
    EXPECT_EQ(errors(), std::vector<int>{-222});
    // A refused entry neither moves the index nor overwrites the last point.
    EXPECT_EQ(v2pIndex(), 325);
    EXPECT_EQ(v2p()[4][64], 7u);

    // Each limit is exceeded by itself first, segment 5 and then point 65, and finally both
    // together.
    for (const char* outside : {"5,0", "0,65", "255,255"}) {
        ask(std::string("DIAG:DET:IMAG:V2P:ENTR? ") + outside);
        EXPECT_EQ(errors(), std::vector<int>{-222}) << outside;
    }
}

// The cal power in 1/256 dBm is divided toward zero before the lookup.
TEST_F(DiagEeprom, V2PDoneTakesTheCalPowerInWholeDbm) {
    struct sensor* s = record(CHANNEL_A);
    // -255 tells the roundings apart: division toward zero gives 0 dBm, rounding down would give
    // -1.
    const struct {
        int16_t calPower;
        double dBm;
    } cases[] = {{-255, 0.0}, {-256, -1.0}, {512, 2.0}};
    for (const auto& c : cases) {
        s->eepromRamImage.misc.calPower = c.calPower;
        ask("DIAG:DET:IMAG:V2P:DON");
        // The expected value comes from the head's own lookup at the whole dBm, so the test covers
        // the conversion and the storing of both halves, not the lookup.
        Qzl_Int64 want = s->reverseV2P(s, c.dBm);
        EXPECT_EQ(s->eepromRamImage.cal_char[0].msh, want.msh) << c.calPower;
        EXPECT_EQ(s->eepromRamImage.cal_char[0].lsh, want.lsh) << c.calPower;
    }
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(DiagEeprom, CorrectionsAreReadFromTheChannelTheParameterNames) {
    ab(CHANNEL_B)->ZTC_corr_meas = -7;
    ab(CHANNEL_B)->ZTC_corr_zadj_pk_lower = 11;
    // (2^32 + 2^14) / 2^14 is 262145, and a high word of -1 with a low word of 0 is -2^32, which
    // gives -262144. Both halves and the sign therefore matter.
    ab(CHANNEL_B)->TC_corr_cal_upper = {1, 16384};   // 2^32 + 16384, 14 fraction bits
    ab(CHANNEL_B)->TC_corr_meas = {-1, 0};
    EXPECT_EQ(number("DIAG:DET:IMAG:ZTC:MEAS? 2"), -7);
    // Channel A still answers 0, so the parameter really selects the channel.
    EXPECT_EQ(number("DIAG:DET:IMAG:ZTC:MEAS? 1"), 0);
    EXPECT_EQ(number("DIAG:DET:IMAG:ZTC:PEAK:ZADJ:LOW? 2"), 11);
    EXPECT_DOUBLE_EQ(std::stod(ask("DIAG:DET:IMAG:TC:CAL:UPP? 2")), 262145.0);
    EXPECT_DOUBLE_EQ(std::stod(ask("DIAG:DET:IMAG:TC:MEAS? 2")), -262144.0);
    setSensor(CHANNEL_B, T_SERIES, WEXEL, 4);
    // Just the table behind the PEAK query is filled; the CW query below must still answer 0.
    record(CHANNEL_B)->eepromRamImage.formatDependent.format4.V2P_table[1].ZTC_table.correction[1] = 321;
    EXPECT_EQ(number("DIAG:DET:IMAG:ZTC:PEAK:CURR:UPP? 2"), 321);
    EXPECT_EQ(number("DIAG:DET:IMAG:ZTC:CW:CURR:UPP? 2"), 0);
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(DiagEeprom, EepromTestNeedsATSeriesSensor) {
    const struct {
        sensor_series_t series;
        sensor_type_t type;
    } refused[] = {{NO_SENSOR, NOT_KNOWN}, {QV622X, A_TYPE}};
    for (const auto& r : refused) {
        setSensor(CHANNEL_A, r.series, r.type, 0);
        ask("DIAG:DET:EEPR:TEST");
        ask("DIAG:DET:EEPR:TEST?");
        // One error comes from the command and one from the query, so both forms check the sensor.
        EXPECT_EQ(errors(), (std::vector<int>{-241, -241})) << r.series;
    }
}

}  // namespace
