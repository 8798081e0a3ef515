// The block parsers on hand-made blocks: decoding, conversions and the
// counts and lengths each block is checked against.
#include <cmath>
#include <cstring>

#include "platform/sensor_description.h"
#include "src/meas/v2p_xlate.h"
#include "tests/src/meas/sensor_data_fixture.h"

namespace {

// Builds EEPROM blocks byte by byte in big-endian order and runs single parsers over them. Block's
// methods append and return the block, so a chain of calls reads in byte order; poly adds 20
// bytes, a 32-bit first coefficient and 16 zeros. ParserTest::parse hands the bytes and their
// length to a parser, which stores into the RAM image held by rec, where the tests look for the
// result. Some parsers size their data by point counts already in that image, so those tests fill
// in the counts before they parse.
struct Block {
    std::vector<uint8_t> b;
    Block& u8(unsigned v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    // u8 keeps just the low eight bits, so the low byte needs no mask: -70 * 256 is 0xBA00 and
    // goes in as BA, 00.
    Block& u16(unsigned v) { return u8(v >> 8).u8(v); }
    Block& u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
    Block& zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Block& poly(int32_t c0) {
        u32(uint32_t(c0));
        return zeros(16);
    }
};

class ParserTest : public ::testing::Test {
protected:
    // The format is set before the call because parsers also refuse a good block that does not
    // belong to the image's format. The result is 0 for an accepted block. rec keeps what earlier
    // calls stored, so a later parse in the same test starts from that state.
    Qzl_UInt8 parse(EepromParser p, const Block& blk, uint8_t format = 1) {
        rec.eepromFormat = format;
        return p(blk.b.data(), uint16_t(blk.b.size()), &rec.link);
    }
    TestSensorRecord rec;
};

TEST_F(ParserTest, LinearityPointsAndRanges) {
    Block lin;
    lin.u8(2).u16(20 * 256);
    // A range is its start power in 1/256 dB, the step with 4096 for 1 dB, the point count, the
    // bytes per point and then the points. The two ranges use 4 and 2 bytes per point to cover
    // both widths.
    lin.u16(uint16_t(-70 * 256)).u16(4096).u8(2).u8(4).u32(0x00123456).u32(0x00200000);
    lin.u16(uint16_t(-14 * 256)).u16(4096).u8(3).u8(2).u16(0x1234).u16(0x2000).u16(0x3000);
    EEPROMB_LN_F1 d;
    ASSERT_EQ(EEPROMP_LNandMODULATIONLN_F1_reader(lin.b.data(), uint16_t(lin.b.size()), &d), 0);
    EXPECT_EQ(EEPROMB_LN_F1_GetPt(&d, 0, 0), 1193046u);
    EXPECT_EQ(EEPROMB_LN_F1_GetPt(&d, 1, 0), 0x12340000u) << "a short point fills the leading bytes";
    EXPECT_EQ(EEPROMB_LN_F1_GetPt(&d, 1, 3), 0u) << "no point past ptMac";
    EXPECT_EQ(EEPROMB_LN_F1_GetPt(&d, 2, 0), 0u);
    // The ratio is the last point of the lower range over the first point of the upper one, both
    // taken in their widened form.
    EXPECT_DOUBLE_EQ(calculateGainRatio(&d), double(0x00200000) / 0x12340000);

    Block three = lin;
    // Only the count byte changes, so the block announces three ranges over the data of two.
    three.b[0] = 3;
    EXPECT_NE(EEPROMP_LNandMODULATIONLN_F1_reader(three.b.data(), uint16_t(three.b.size()), &d), 0);
    // No ranges: accepted, and the table has none.
    Block none;
    none.u8(0).u16(20 * 256);
    // The stale 2 makes the check below meaningful: the 0 can only come from the parser writing
    // it.
    rec.image->formatDependent.format123.V2P_table.no_of_ranges = 2;
    EXPECT_EQ(parse(EEPROMP_LN_F1, none), 0);
    EXPECT_EQ(rec.image->formatDependent.format123.V2P_table.no_of_ranges, 0);
}

// Two ranges of 5 points: 9 joined points, 11 curve entries; the first
// point of range 1 is left out and the others scaled by the gain ratio.
TEST_F(ParserTest, TwoShortRangesJoinIntoOneCurve) {
    Block lin;
    lin.u8(2).u16(uint16_t(-6 * 256));
    // Five points in 2 dB steps run from -16 to -8 dBm, exactly where the next range starts, so
    // the two ranges share one power.
    lin.u16(uint16_t(-16 * 256)).u16(4096 * 2).u8(5).u8(4);
    for (uint32_t v : {1000u, 2000u, 4000u, 8000u, 16000u}) lin.u32(v);
    lin.u16(uint16_t(-8 * 256)).u16(4096 * 2).u8(5).u8(4);
    for (uint32_t v : {1000u, 2000u, 4000u, 8000u, 16000u}) lin.u32(v);
    ASSERT_EQ(parse(EEPROMP_LN_F1, lin), 0);
    const V2P_TABLE_t& t = rec.image->formatDependent.format123.V2P_table;
    EXPECT_EQ(t.total_no_of_points, 9);
    EXPECT_DOUBLE_EQ(t.gain_ratio, 16.0);
    // The integer form is the ratio times 64: 16 * 64 = 1024.
    EXPECT_EQ(rec.gainRatio, 1024);
    // Entry 0 is a zero ahead of the measured points. Range 1 continues with 2000 * 16 = 32000,
    // since its first point, 1000 * 16, would repeat 16000. The last entry extends the final step:
    // 256000 + 128000 = 384000.
    const double V[] = {0, 1000, 2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000, 384000};
    for (int i = 0; i < 11; ++i) EXPECT_DOUBLE_EQ(t.Varray_before_FDLC[i], V[i]) << i;
    // The added entries lie one 2 dB step outside the measured powers: -16 - 2 = -18 and 0 + 2 =
    // 2.
    EXPECT_DOUBLE_EQ(t.Parray[0], -18);
    EXPECT_DOUBLE_EQ(t.Parray[10], 2);
    EXPECT_EQ(t.V2P[4][64], 4294967295u);
    EXPECT_EQ(rec.switchPoints, std::vector<int>{-8 * 256});
    EXPECT_DOUBLE_EQ(t.range_start_P_dBm[1], -8);
}

TEST_F(ParserTest, TemperatureFormatOneReversesThePolynomials) {
    Block tc;
    tc.u8(32);
    for (int p = 0; p < 32; ++p) tc.poly(100 + p);
    ASSERT_EQ(parse(EEPROMP_TC_F1, tc), 0);
    const TC_TABLE_t& t = rec.image->formatDependent.format123.TC_table;
    EXPECT_EQ(t.tables[0].startPowerLevel, 1);
    // The 32nd polynomial of the block, 100 + 31, lands in row 0.
    EXPECT_EQ(qzl_i64(t.TC_coeffs[0][0]), 131);
    EXPECT_EQ(qzl_i64(t.TC_coeffs[31][0]), 100);
    EXPECT_EQ(t.zeroTable.numberOfEquations, 2);
    Block tooMany;
    // All 33 polynomials are present, so the count alone is the reason for the refusal.
    tooMany.u8(33);
    for (int p = 0; p < 33; ++p) tooMany.poly(p);
    EXPECT_NE(parse(EEPROMP_TC_F1, tooMany), 0);
    Block shortBlock;
    // Two polynomials are announced and one is there: 21 bytes where 41 are needed.
    shortBlock.u8(2).poly(1);
    EXPECT_NE(parse(EEPROMP_TC_F1, shortBlock), 0);
    EXPECT_NE(parse(EEPROMP_TC_F1, tc, 4), 0) << "not in a format-4 EEPROM";
}

TEST_F(ParserTest, TemperatureFormatTwoTablesInReverse) {
    Block tc;
    // Each table is a start byte, a polynomial count and the polynomials; one count byte and the
    // zero polynomials close the block.
    tc.u8(2).u8(0).u8(10);
    for (int p = 0; p < 10; ++p) tc.poly(p);
    tc.u8(10).u8(5);
    for (int p = 10; p < 15; ++p) tc.poly(p);
    tc.u8(1).poly(-7);
    ASSERT_EQ(parse(EEPROMP_TC_F2, tc, 2), 0);
    const TC_TABLE_t& t = rec.image->formatDependent.format123.TC_table;
    EXPECT_EQ(t.numberOfPolys, 15);
    EXPECT_EQ(t.currentTable, 1);
    // RAM table 0 is the block's second table. The start levels agree with 33 - start - count: 33
    // - 10 - 5 = 18 here and 33 - 0 - 10 = 23 for the other.
    EXPECT_EQ((std::vector<int>{t.tables[0].startPowerLevel, t.tables[0].startIndex, t.tables[0].polyMac}),
              (std::vector<int>{18, 0, 5}));
    EXPECT_EQ((std::vector<int>{t.tables[1].startPowerLevel, t.tables[1].startIndex, t.tables[1].polyMac}),
              (std::vector<int>{23, 5, 10}));
    for (int k = 0; k < 15; ++k) EXPECT_EQ(qzl_i64(t.TC_coeffs[k][0]), 14 - k) << k;
    EXPECT_EQ(t.zeroTable.numberOfEquations, 1);
    EXPECT_EQ(qzl_i64(t.zeroTable.coeff[0][0]), -7);
    EXPECT_EQ(qzl_i64(t.zeroTable.coeff[1][0]), 0);

    Block threeZero = tc;
    // The last 21 bytes are the zero count and its single 20-byte polynomial, so this index hits
    // the count.
    threeZero.b[tc.b.size() - 21] = 3;
    EXPECT_NE(parse(EEPROMP_TC_F2, threeZero, 2), 0);
    Block truncated = tc;
    truncated.b.resize(tc.b.size() - 1);
    EXPECT_NE(parse(EEPROMP_TC_F2, truncated, 2), 0);
}

TEST_F(ParserTest, TemperatureFormatThreeFollowsTheLinearity) {
    rec.eepromFormat = 4;
    Format4_V2P_table& t = rec.image->formatDependent.format4.V2P_table[0];
    t.no_of_sensor_ranges = 2;
    // This block carries no point counts of its own; the parser takes them from the linearity
    // tables. Entry 0 of each range is not in the block, hence 39 and 29 polynomials for 40 and 30
    // entries.
    t.no_of_array_points[0] = 40;
    t.no_of_array_points[1] = 30;
    Block tc;
    tc.u8(2);
    for (int q = 0; q < 29; ++q) tc.poly(1000 + q);   // range 1, points 29 down to 1
    for (int q = 0; q < 39; ++q) tc.poly(q);          // range 0, points 39 down to 1
    tc.u8(2).poly(-1).poly(-2);
    ASSERT_EQ(parse(EEPROMP_TC_F3, tc, 4), 0);
    EXPECT_EQ(t.TC_table.coeff[1][29][0], 1000);
    EXPECT_EQ(t.TC_table.coeff[1][1][0], 1028);
    // Entry 0 gets a copy of entry 1's polynomial, here 1000 + 28.
    EXPECT_EQ(t.TC_table.coeff[1][0][0], 1028);
    EXPECT_EQ(t.TC_table.coeff[0][39][0], 0);
    EXPECT_EQ(t.TC_table.coeff[0][0][0], 38);
    // The zero polynomials are reversed as well: the first in the block belongs to range 1.
    EXPECT_EQ(t.ZTC_table.coeff[1][0], -1);
    EXPECT_EQ(t.ZTC_table.coeff[0][0], -2);
    Block oneTable = tc;
    oneTable.b[0] = 1;
    EXPECT_NE(parse(EEPROMP_TC_F3, oneTable, 4), 0);
}

TEST_F(ParserTest, CalFactorBlocksAreCheckedAgainstTheirLength) {
    auto cf1 = [](unsigned points, size_t cut) {
        Block b;
        // The header takes 9 bytes and each point 8, so ten points make 89 bytes.
        b.u16(uint16_t(-30 * 256)).u16(uint16_t(-10 * 256)).u16(points).u8(8).u16(1);
        for (unsigned i = 0; i < points; ++i) b.u32(1000 * (i + 1)).u16(16000).u16(16100);
        b.b.resize(b.b.size() - cut);
        return b;
    };
    EXPECT_EQ(parse(EEPROMP_CF_F1, cf1(10, 0)), 0);
    EXPECT_EQ(rec.image->formatDependent.format123.cf_table.CF_tables[0][9].freq, 10000u);
    EXPECT_NE(parse(EEPROMP_CF_F1, cf1(10, 1)), 0) << "88 bytes for 89";
    Block big;
    // The data for 501 points is complete, which leaves the count as the cause of the refusal.
    big.u16(0).u16(0).u16(501).u8(8).u16(1).zeros(8 * 501);
    EXPECT_NE(parse(EEPROMP_CF_F1, big), 0);
    EXPECT_NE(parse(EEPROMP_CF_F1, cf1(10, 0), 4), 0) << "not in a format-4 EEPROM";
    Block f3;
    // The 24 bytes match two tables of two 6-byte points, so setting the first byte to 2 makes the
    // block consistent.
    f3.u8(1).u16(2).u8(6).u16(1).zeros(24);
    EXPECT_NE(parse(EEPROMP_CF_F3, f3, 4), 0) << "one table";
    f3.b[0] = 2;
    EXPECT_EQ(parse(EEPROMP_CF_F3, f3, 4), 0);
    EXPECT_NE(parse(EEPROMP_CF_F3, f3, 2), 0) << "format 3 belongs to format 4";
}

TEST_F(ParserTest, MiscConversionsAndLimits) {
    const SensorDescription d = simSolbanSensor(false);
    Block f1;
    f1.u8(1).u8(2).u16(uint16_t(-14 * 256)).u8(0xC8).u16(0).u32(262144).u8(7).u8(3).u16(16).u16(0).u16(0).u16(5632);
    // Format 1 has no second value of this kind; the parser copies entry 0 to entry 1, as the 77
    // below shows.
    rec.image->cal_char[0] = qzl_mki64(77);
    ASSERT_EQ(parse(EEPROMP_MS_F1, f1), 0);
    // A reference into the RAM image, so after the format 3 parse it shows the new values.
    const miscBlock_t& m = rec.image->misc;
    // The byte counts sixteenths: 0xC8 is 200, and 200 / 16 = 12.5.
    EXPECT_FLOAT_EQ(m.CWGainSwitchHysteresis, 12.5f);
    EXPECT_EQ(m.calOffset[0], 262144u);
    EXPECT_EQ(m.calOffset[1], 262144u);
    EXPECT_EQ(rec.upper[1], 12.04);
    EXPECT_EQ(rec.lower[0], 0.0001);
    EXPECT_EQ(qzl_i64(rec.image->cal_char[1]), 77);
    EXPECT_EQ(rec.spikeCleared, 1);

    Block f3;
    f3.u8(0).u8(0).u16(0).u8(8).u16(0).u32(524288).u32(262144).u32(0xFFFFFFFF);
    f3.u8(7).u8(3).u8(5).u8(2).u16(16).u16(0).u16(0).u16(5632);
    f3.u16(0x0300).u8(6).u8(7).u8(8).u8(9).u16(uint16_t(-30 * 256)).u16(uint16_t(-25 * 256)).u8(3).u8(4);
    f3.u16(200).u16(0x0A80);
    ASSERT_EQ(parse(EEPROMP_MS_F3, f3, 3), 0);
    // Limits scale with the calibration offset, 12.04 belonging to 262144; the doubled offset
    // 524288 gives 24.08.
    EXPECT_DOUBLE_EQ(rec.upper[0], 24.08);
    EXPECT_DOUBLE_EQ(rec.lower[0], 0.0002);
    EXPECT_DOUBLE_EQ(rec.upper[1], 12.04);
    EXPECT_EQ(qzl_i64(rec.image->cal_char[1]), -1);
    EXPECT_TRUE(m.doDualPathCal);
    EXPECT_DOUBLE_EQ(m.removableAttenuatorOffset_db, 3.0);
    EXPECT_NEAR(m.removableAttenuatorOffset_lin, 1.99526, 1e-5);
    // Sixteenths, cut off and not rounded: 1.99526 * 16 = 31.9 becomes 31.
    EXPECT_EQ(m.removableAttenuatorOffset_lin_int, 31);
    EXPECT_EQ(rec.zeroShifts[1], 9);
    EXPECT_DOUBLE_EQ(m.stepDetectModeChangeLevel_dbm[1], -25);
    EXPECT_DOUBLE_EQ(m.zeroDriftThreshold, 200 * -5e-11);
    EXPECT_EQ(m.thermistor5DegreeDelta, 10);
    EXPECT_TRUE(m.stepDetectParamsSpecified);

    Block shortMisc = f3;
    // The full block has 47 bytes.
    shortMisc.b.resize(46);
    EXPECT_NE(parse(EEPROMP_MS_F3, shortMisc, 3), 0);
}

TEST_F(ParserTest, AutoFilterRangesSwapAndZeroLengthsReject) {
    // zeroAt is the running index of the filter length to set to 0, counted over both ranges; -1
    // matches none. With n = 3 a range has 4 * 4 lengths, so 0 and 31 are the first and the last
    // of the block.
    auto block = [](int n, int zeroAt) {
        Block b;
        b.u8(n);
        int k = 0;
        for (int br = 0; br < 2; ++br) {
            for (int i = 0; i < n; ++i) b.u16(uint16_t((-50 + 10 * i + br) * 256));
            for (int res = 0; res < 4; ++res)
                for (int l = 0; l <= n; ++l) b.u16(k++ == zeroAt ? 0 : 100 * br + 10 * l + res + 1);
        }
        return b;
    };
    ASSERT_EQ(parse(EEPROMP_AF_F1, block(10, -1)), 0);
    const autoFilterBlock_t& a = rec.image->autoFilter;
    EXPECT_EQ(a.number_of_breaks[1], 10);
    EXPECT_DOUBLE_EQ(a.breaks[1][0], -50) << "the first range in the block is RAM range 1";
    EXPECT_DOUBLE_EQ(a.breaks[0][0], -49);
    // The block runs through the segments for each resolution, while the RAM array is indexed by
    // range, segment, resolution.
    EXPECT_EQ(a.lengths[1][10][3], 10 * 10 + 3 + 1);
    EXPECT_EQ(a.lengths[0][10][3], 100 + 100 + 4);
    EXPECT_NE(parse(EEPROMP_AF_F1, block(3, 0)), 0);
    EXPECT_NE(parse(EEPROMP_AF_F1, block(3, 31)), 0);
    EXPECT_NE(parse(EEPROMP_AF_F1, block(11, -1)), 0);
}

TEST_F(ParserTest, FdlcPointsAndTables) {
    Format4_V2P_table& t = rec.image->formatDependent.format4.V2P_table[1];
    auto block = [](int tables, int points) {
        Block b;
        b.u8(tables);
        for (int k = 0; k < tables; ++k) {
            b.u32(50000 * (k + 1));
            for (int p = 1; p < points; ++p) b.u16(16384 + p);
        }
        return b;
    };
    t.no_of_sensor_ranges = 1;
    // 65 entries take 64 corrections from the block, because entry 0 is filled with a copy of
    // entry 1.
    t.no_of_array_points[0] = 65;
    ASSERT_EQ(parse(EEPROMP_MODULATIONFDLC_F1, block(2, 65), 4), 0);
    EXPECT_EQ(t.FDLC_table.table[1].correction[0][64], 16384 + 64);
    EXPECT_EQ(t.FDLC_table.table[1].correction[0][0], 16385);
    EXPECT_NE(parse(EEPROMP_MODULATIONFDLC_F1, block(11, 65), 4), 0);
    EXPECT_NE(parse(EEPROMP_MODULATIONFDLC_F1, block(2, 65), 3), 0);
    // Count and block agree on 66 entries here, so it is the size that is refused.
    t.no_of_array_points[0] = 66;
    EXPECT_NE(parse(EEPROMP_MODULATIONFDLC_F1, block(2, 66), 4), 0);
}

TEST_F(ParserTest, TensorSplineAndDcData) {
    Block sp;
    sp.u8(1).u8(30).u8(1).u8(1).u8(4).u8(4).u8(4);
    // An axis has as many knots as its number plus its order: 30 + 4 = 34, then 1 + 4 = 5 twice.
    for (int i = 0; i < 34; ++i) sp.u16(uint16_t(-64 * i));
    for (int i = 0; i < 5; ++i) sp.u16(16384);
    for (int i = 0; i < 5; ++i) sp.u32(1000);
    // Coefficients are signed 24-bit values scaled by 2^-13: FFFFFF is -1 and FFFF00 is -256.
    for (int i = 0; i < 30; ++i) sp.u8(0xFF).u8(0xFF).u8(i == 0 ? 0xFF : 0);
    ASSERT_EQ(parse(EEPROMP_3DSPLINE_F1, sp, 5), 0);
    const Spline3D_table& s = rec.image->formatDependent.format5.V2P_table.Spline3D;
    EXPECT_FLOAT_EQ(s.coeffs[0][0][0], -std::ldexp(1.0f, -13));
    EXPECT_FLOAT_EQ(s.coeffs[1][0][0], -std::ldexp(256.0f, -13));
    EXPECT_FLOAT_EQ(s.dBVKnots[2], -2.0f);
    EXPECT_FLOAT_EQ(s.tempKnots[0], 1.0f);
    EXPECT_FLOAT_EQ(s.freqKnots[4], 1e6f);
    Block short_ = sp;
    short_.b.pop_back();
    EXPECT_NE(parse(EEPROMP_3DSPLINE_F1, short_, 5), 0);
    EXPECT_NE(parse(EEPROMP_3DSPLINE_F1, sp, 4), 0);

    Block dc;
    // 80 bytes fill rows 0 to 4. With the scale 2^-23 the values come out as 1 to 20.
    for (int i = 0; i < 20; ++i) dc.u32(uint32_t(i + 1) << 23);
    float(&rows)[7][4] = rec.image->formatDependent.format5.V2P_table.DCData;
    // A leftover value that shows that the rows absent from a short block are cleared.
    rows[6][0] = 5;
    ASSERT_EQ(parse(EEPROMP_DC_DATA_F1, dc, 5), 0);
    EXPECT_FLOAT_EQ(rows[4][3], 20.0f);
    EXPECT_FLOAT_EQ(rows[5][0], 0.0f);
    EXPECT_FLOAT_EQ(rows[6][0], 0.0f);
    dc.b.resize(79);
    EXPECT_NE(parse(EEPROMP_DC_DATA_F1, dc, 5), 0);
}

TEST_F(ParserTest, BandwidthBelongsToTheNewerFamilies) {
    Block bw;
    bw.u8(2);
    for (int k = 0; k < 3; ++k) {
        bw.u16(2).u16(k);
        bw.u32(uint32_t(-5)).u32(7);
    }
    EXPECT_NE(parse(EEPROMP_BANDWIDTH_F1, bw, 2), 0) << "a format 1-3 image has no bandwidth";
    ASSERT_EQ(parse(EEPROMP_BANDWIDTH_F1, bw, 5), 0);
    EXPECT_EQ(rec.image->formatDependent.format5.bandwidth.setting[2].coeff[0], -5);
    Block many;
    many.u8(1).u16(151).u16(0).zeros(4 * 151);
    EXPECT_NE(parse(EEPROMP_BANDWIDTH_F1, many, 4), 0);
}

}  // namespace
