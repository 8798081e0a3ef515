// Reading whole sensor EEPROM images: every family's written image back into
// the RAM image, the Kesto V2P table against an independent computation, the
// broken images, a sensor change during the read and the block rewrite.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/kernel.h"
#include "platform/sensor_description.h"
#include "src/utils/logging.h"
#include "tests/support/output_capture.h"
#include "tests/support/scoped_global.h"
#include "src/meas/flatness.h"
#include "tests/src/meas/sensor_data_fixture.h"

namespace {

using EepromReadTest = SensorDataFixture;

// Header fields have a fixed width and may fill it without a terminating zero, so the search for
// the end stops at the width.
std::string text(const char* field, size_t width) { return std::string(field, strnlen(field, width)); }

// Writes each family's description as an image, reads it back and compares the RAM image with the
// description. The checks common to all families come first, then the part that depends on the
// table format: 1 to 3, 4, or the remaining one with the spline. The same record serves every
// case, so each read has to replace what the case before left.
TEST_F(EepromReadTest, EveryFamilysImageReadsBackIntoTheRamImage) {
    struct Case {
        const char* name;
        SensorDescription d;
    } cases[] = {
        {"Kesto", simKestoSensor()},          {"Virna", simVirnaSensor()},
        {"Solban STD", simSolbanSensor(false)}, {"Solban CFT", simSolbanSensor(true)},
        {"Solban format 2", simSolbanSensor(false, 2)}, {"Wexel", simWexelSensor()},
        {"Dorrit", simDorritSensor()},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SensorDescription& d = c.d;
        // Reports would otherwise pile up over the cases and blur which family caused one.
        texts().clear();
        // Each family carries only its own block types: the others are
        // absent, which the read answers with 1 and no report.
        EXPECT_EQ(read(sensorImageWrite(d)), 1);
        EXPECT_TRUE(texts().empty());
        EXPECT_EQ(rec.eepromFormat, d.format);
        EXPECT_EQ(rec.eeprom.format_minor, d.formatMinor);
        for (const SimBlock& b : sensorImageBlocks(d)) {
            // Status 6 marks a block type that was read and parsed.
            EXPECT_EQ(rec.eeprom.rgBlockType[b.type].status, 6) << int(b.type);
            EXPECT_EQ(rec.eeprom.rgBlockType[b.type].formatParsed, b.format) << int(b.type);
        }
        const eepromRamImage& img = *rec.image;
        EXPECT_EQ(text(img.header.modelNumber, 16), d.model);
        EXPECT_EQ(text(img.header.serialNumber, 10), d.serial);
        EXPECT_EQ(text(img.header.trackingNumber, 16), d.tracking);
        EXPECT_EQ(text(img.header.calDate, 8), d.calDate);
        EXPECT_EQ(img.header.revMajor, d.revMajor);
        EXPECT_EQ(img.header.revMinor, d.revMinor);
        // Powers are kept in 1/256 dB: 2 dBm is 512.
        EXPECT_EQ(img.misc.calPower, std::lround(d.calPowerDbm * 256));
        EXPECT_EQ(img.misc.inputOverloadPower, std::lround(d.overloadDbm * 256));
        EXPECT_FLOAT_EQ(img.misc.CWGainSwitchPoint, float(d.gainSwitchDbm));
        EXPECT_EQ(rec.upper[0], 12.04);
        // The attenuator offset and the shifts are compared from table format 3 upward only.
        if (d.format >= 3) {
            EXPECT_DOUBLE_EQ(img.misc.removableAttenuatorOffset_db, d.attenuatorDb);
            EXPECT_EQ(rec.calShifts[1], d.calShifts[1]);
        }
        EXPECT_TRUE(img.basicParams.specified_in_eeprom);
        EXPECT_DOUBLE_EQ(img.basicParams.max_frequency, d.maxFreqKHz * 1000.0);
        EXPECT_TRUE(img.autoFilter.specified_in_eeprom);
        EXPECT_EQ(img.autoFilter.number_of_breaks[0], d.filterBreaks[0].size());
        for (int r = 0; r < 2; ++r)
            for (size_t i = 0; i < d.filterBreaks[r].size(); ++i) {
                EXPECT_DOUBLE_EQ(img.autoFilter.breaks[r][i], d.filterBreaks[r][i]);
                EXPECT_EQ(img.autoFilter.lengths[r][i][3], d.filterLengths[r][i][3]);
            }
        if (d.format <= 3) {
            const Format123EepromRamImage_t& f = img.formatDependent.format123;
            const SimDetectorRange& lower = d.ranges[0];
            // Entry 0 of the curve is not a measured point, so point p of the description sits at
            // p + 1. Only the lower range is compared directly, since the upper one is scaled by
            // the gain ratio when the ranges are joined.
            for (int p = 0; p < lower.points(); ++p)
                EXPECT_EQ(f.V2P_table.Varray_before_FDLC[p + 1],
                          double(std::lround(d.reading(lower, lower.startDbm + p * lower.stepDb))));
            EXPECT_EQ(f.V2P_table.max_power, 20 * 256);
            EXPECT_EQ(f.V2P_table.V2P[4][64], 4294967295u);
            EXPECT_EQ(f.cf_table.header.numberOfTables, d.cfTables);
            for (int t = 0; t < d.cfTables; ++t)
                for (size_t i = 0; i < d.calFactors[t].size(); ++i) {
                    EXPECT_EQ(f.cf_table.CF_tables[t][i].freq, d.calFactors[t][i].kHz);
                    EXPECT_EQ(f.cf_table.CF_tables[t][i].cfPowerLow, d.calFactors[t][i].low);
                    EXPECT_EQ(f.cf_table.CF_tables[t][i].cfPowerHigh, d.calFactors[t][i].high);
                }
            // Format 1 describes one temperature table; formats 2 and 3 spread their polynomials
            // over two.
            const size_t polys = d.format == 1 ? d.tcTables[0].polys.size()
                                               : d.tcTables[0].polys.size() + d.tcTables[1].polys.size();
            EXPECT_EQ(f.TC_table.numberOfPolys, polys);
            // The last polynomial of the block comes first.
            EXPECT_EQ(qzl_i64(f.TC_table.TC_coeffs[0][1]), d.tcTables.back().polys.back()[1]);
            // -14 dBm in 1/256 dB, which is -3584.
            EXPECT_EQ(rec.switchPoints, std::vector<int>{-14 * 256});
        } else if (d.format == 4) {
            const Format4EepromRamImage_t& f = img.formatDependent.format4;
            for (int p = 0; p < 2; ++p) {
                const Format4_V2P_table& t = f.V2P_table[p];
                for (int r = 0; r < 2; ++r) {
                    const SimDetectorRange& g = d.paths[p].ranges[r];
                    // One entry more than the measured points, because entry 0 is added in front
                    // with the value 0.
                    ASSERT_EQ(t.no_of_array_points[r], g.points() + 1);
                    EXPECT_EQ(t.Varray_initial[r][0], 0);
                    // The array is signed, so a reading of 2^31 or more shows up as a negative
                    // number. The casts put the expected value through the same change.
                    EXPECT_EQ(t.Varray_initial[r][g.points()],
                              int32_t(uint32_t(std::lround(d.reading(g, g.stopDbm)))));
                    // Format 4 keeps powers in watts, not in dBm as the older formats do: -30 dBm
                    // would be 10^-3 / 1000 = 1e-6. The tolerance is relative because the values
                    // span many decades.
                    EXPECT_NEAR(t.Parray[r][1], std::pow(10.0, g.startDbm / 10) / 1000, 1e-6 * t.Parray[r][1]);
                    // Entry 0 has no polynomial of its own and carries that of entry 1.
                    EXPECT_EQ(t.TC_table.coeff[r][0][1], t.TC_table.coeff[r][1][1]);
                    EXPECT_EQ(t.FDLC_table.table[2].correction[r][1], d.paths[p].fdlcCorrection + 16 + r + 1);
                }
                EXPECT_EQ(t.ZTC_table.coeff[0][1], d.zeroTc[0][1]);
                EXPECT_EQ(t.FDLC_table.no_of_tables, 3);
                EXPECT_EQ(t.cf_table.header.ptMac, d.paths[p].calFactors.size());
                // A point here holds one factor per table, so the description's high factor ends
                // up as cfPowerLow of the second table.
                EXPECT_EQ(t.cf_table.CF_tables[1][3].cfPowerLow, d.paths[p].calFactors[3].high);
            }
            EXPECT_EQ(f.bandwidth.setting[2].no_of_coeffs, 16);
            EXPECT_EQ(f.bandwidth.setting[2].coeff[0], d.bandwidth[2].coeffs[0]);
            EXPECT_FLOAT_EQ(f.videoBandwidth.magnitude[1][0], d.videoMagnitude[1][0] / 8192.0f);
            // Switch points from the Misc block for both paths.
            EXPECT_EQ(rec.wexelSwitchPoints, (std::vector<float>{float(d.gainSwitchDbm), float(d.modGainSwitchDbm)}));
        } else {
            const Format5_V2P_table& t = img.formatDependent.format5.V2P_table;
            EXPECT_EQ(t.Spline3D.num[2], d.spline.num[2]);
            // Scales differ by axis: level knots come in 1/64 steps, frequency knots in kHz and
            // are kept in Hz.
            EXPECT_FLOAT_EQ(t.Spline3D.dBVKnots[1], d.spline.dBVKnots[1] / 64.0f);
            EXPECT_FLOAT_EQ(t.Spline3D.freqKnots[2], d.spline.freqKnotsKHz[2] * 1000.0f);
            // coefficient (x=1, y=2, z=2) is the (2 num[1] + 2) num[0] + 1 th of the block
            const int nx = d.spline.num[0], ny = d.spline.num[1];
            EXPECT_FLOAT_EQ(t.Spline3D.coeffs[1][2][2], std::ldexp(float(d.spline.coeffs[size_t((2 * ny + 2) * nx + 1)]), -13));
            // The rows of this block do not share one scale: these two use 2^-21 and 2^-31.
            EXPECT_FLOAT_EQ(t.DCData[DZ_VTHERM_2_TEMP][0], std::ldexp(float(d.dcData[6][0]), -21));
            EXPECT_FLOAT_EQ(t.DCData[DZ_AUTO_ZERO_ERROR][1], std::ldexp(float(d.dcData[5][1]), -31));
        }
    }
}

// ---- the Kesto tables against the independent computation -------------------------------------

TEST_F(EepromReadTest, KestoTablesMatchTheIndependentComputation) {
    const std::vector<uint8_t> image = sensorImageWrite(simKestoSensor());
    // The reference works from the same image bytes. Its results are keyed by name, the cal
    // factors by the frequency text, so this list has to agree with the one in the loop at the end
    // of the test.
    auto ref = reference(image, "1000000 1500000 1250000 5000 18000000 17999999");
    ASSERT_FALSE(ref.empty()) << "the reference did not run";
    ASSERT_EQ(read(image), 1);
    const V2P_TABLE_t& t = rec.image->formatDependent.format123.V2P_table;
    EXPECT_DOUBLE_EQ(t.gain_ratio, std::stod(ref["gain"][0]));
    EXPECT_EQ(rec.gainRatio, std::stoi(ref["gainint"][0]));
    EXPECT_EQ(rec.switchPoints, std::vector<int>{std::stoi(ref["switch"][0])});
    EXPECT_DOUBLE_EQ(t.V2P_adc_adjust, std::stod(ref["adc"][0]));
    for (int s = 0; s < 5; ++s) {
        const auto& row = ref["v2p " + std::to_string(s)];
        // Checked with ASSERT because the loop below indexes row up to 64.
        ASSERT_EQ(row.size(), 65u);
        // The comparison is exact, so a difference in the rounding of a single one of the 325
        // entries shows up.
        for (int k = 0; k < 65; ++k) EXPECT_EQ(t.V2P[s][k], std::stoul(row[k])) << s << " " << k;
    }
    EXPECT_EQ(t.V2P[4][64], 4294967295u);
    for (int k = 0; k < 2; ++k) {
        const auto& rs = ref["rangestart " + std::to_string(k)];
        EXPECT_EQ(t.range_start_P[k], std::stoul(rs[0])) << k;
        EXPECT_EQ(t.range_start_P_significant_bits[k], std::stoi(rs[1])) << k;
    }
    // Reverse range order: element 0 holds the upper range (-14 dBm), 1 the lower (-70).
    EXPECT_EQ(qzl_i64(t.range_start_V[0]), -14000);
    // The values are the start powers in thousandths: -70 * 1000.
    EXPECT_EQ(qzl_i64(t.range_start_V[1]), -70000);

    // Cal factors at the table frequencies and between them.
    CF_TABLE_t& cf = rec.image->formatDependent.format123.cf_table;
    for (const char* f : {"1000000", "1500000", "1250000", "5000", "18000000", "17999999"}) {
        // The update works from currentFreq and leaves its result in current, so the frequency is
        // set before the call and the result read after it.
        cf.currentFreq = uint32_t(std::stoul(f));
        UpdateCurrent_CFTABLE(&cf);
        const auto& want = ref[std::string("cf ") + f];
        EXPECT_EQ(cf.current[0].cfPowerLow, std::stoi(want[0])) << f;
        EXPECT_EQ(cf.current[0].cfPowerHigh, std::stoi(want[1])) << f;
    }
}

// ---- broken images -------------------------------------------------------------------------------

std::vector<uint8_t> u32be(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> b;
    for (uint32_t w : words)
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(w >> s));
    return b;
}

TEST_F(EepromReadTest, UnknownTableFormatOnEveryAttempt) {
    for (uint8_t format : {uint8_t(0), uint8_t(9), uint8_t(255)}) {
        std::vector<uint8_t> image = sensorImageWrite(simKestoSensor());
        // Byte 0 of the image is the table format.
        image[0] = format;
        texts().clear();
        // Result 3 is kept for an unknown format; missing or unreadable data gives 2.
        EXPECT_EQ(read(image), 3) << int(format);
        EXPECT_EQ(rec.eeprom.status, 3);
        EXPECT_EQ(rec.eepromFormat, format);
        EXPECT_EQ(chip.readsAt(0), 6) << "one read and five retries";
        // One reset goes with each of the six attempts.
        EXPECT_EQ(chip.resets, 6);
        // The report comes once for the whole read, not once per attempt.
        EXPECT_EQ(texts(), std::vector<std::string>{"Sensor EEPROM Read Failed - unknown EEPROM table format"});
        EXPECT_EQ(chip.readsAt(4), 0) << "nothing read beyond the header";
    }
}

TEST_F(EepromReadTest, AnEmptyDirectoryMissesTheHeader) {
    std::vector<uint8_t> image = sensorImageWrite(simKestoSensor());
    // Byte 4 is the number of directory entries. With 0 the walk finds no block, and the header is
    // the first critical type to be missed.
    image[4] = 0;
    EXPECT_EQ(read(image), 2);
    // Reports are compared to the letter, including the blank that ends the second one.
    EXPECT_EQ(texts(), (std::vector<std::string>{"Sensor EEPROM Header data not found or unreadable",
                                                 "Sensor EEPROM Read Failed - critical data not found or unreadable "}));
}

TEST_F(EepromReadTest, TheMinorFormatComesFromByteOne) {
    // Misc format 1 takes the overload power only above minor format 1.
    for (uint8_t minor : {uint8_t(1), uint8_t(2)}) {
        SensorDescription d = simKestoSensor();
        d.formatMinor = minor;
        // A value no image contains: if it survives the read, the block's overload power was
        // passed over.
        rec.image->misc.inputOverloadPower = 1234;
        ASSERT_EQ(read(sensorImageWrite(d)), 1);
        EXPECT_EQ(rec.eeprom.format_minor, minor);
        // 22 dBm is 5632 in 1/256 dB.
        EXPECT_EQ(rec.image->misc.inputOverloadPower, minor > 1 ? 22 * 256 : 1234) << int(minor);
    }
}

TEST_F(EepromReadTest, InvalidEntriesAreSkippedAndTheReadGoesOn) {
    const SensorDescription d = simVirnaSensor();
    // The first pair is a block type that is not known, the second a known type, Misc, with an
    // unknown format. Neither may disturb the good Misc block or the types that follow.
    for (auto [type, format] : {std::pair<uint8_t, uint8_t>{18, 1}, {5, 7}}) {
        std::vector<SimBlock> blocks = sensorImageBlocks(d);
        blocks.push_back({type, format, {1, 2, 3}});
        EXPECT_EQ(read(sensorImageAssemble(d.format, d.formatMinor, blocks)), 1);
        EXPECT_TRUE(texts().empty());
        EXPECT_EQ(rec.eeprom.rgBlockType[5].status, 6) << "Misc still parsed";
        EXPECT_EQ(rec.eeprom.rgBlockType[8].status, 6) << "and the types after it";
    }
}

TEST_F(EepromReadTest, AWrongChecksumIsReadFiveTimes) {
    const SensorDescription d = simVirnaSensor();
    std::vector<uint8_t> image = sensorImageWrite(d);
    const std::vector<SimDirEntry> dir = sensorImageDirectory(image);
    // Points into dir, which therefore has to live until the last use of cf.
    const SimDirEntry* cf = nullptr;
    for (const SimDirEntry& e : dir)
        if (e.type == 3) cf = &e;
    ASSERT_NE(cf, nullptr);
    // Flipping bits of the stored checksum leaves the data intact and is certain to cause a
    // mismatch, as the mask is not zero.
    image[cf->checksumAddr] ^= 0x5A;
    kernelInit(KernelClock::Virtual);
    std::string log;
    {
        // The threshold is raised for this block only, so that the warnings reach the capture. The
        // log is copied out before both objects go out of scope.
        ScopedGlobal warnings(v1printfLogThresholdLevel, logLevelWarning);
        OutputCapture out;
        EXPECT_EQ(read(image), 2);
        log = out.log();
    }
    kernelShutdown();
    // Five reads in all, unlike the table format, which gets a first read and five retries.
    EXPECT_EQ(chip.readsAt(cf->address), 5);
    size_t lines = 0;
    // Each search resumes one character after the last hit, so the loop counts every occurrence
    // once and ends at npos.
    for (size_t at = 0; (at = log.find("EEPROM - data block failed checksum", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 5u);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Sensor EEPROM Cal Factor data not found or unreadable",
                                                 "Sensor EEPROM Read Failed - critical data not found or unreadable "}));
}

TEST_F(EepromReadTest, TheHigherFormatIsTriedFirstThenTheLower) {
    const SensorDescription d = simKestoSensor();
    // A TC format 2 that is refused (three tables) beside the good format 1.
    std::vector<SimBlock> blocks = sensorImageBlocks(d);
    // The first byte is the table count, and 3 is more than the parser takes.
    blocks.push_back({2, 2, {3, 0, 0, 0, 0, 0, 0, 0}});
    const std::vector<uint8_t> image = sensorImageAssemble(d.format, d.formatMinor, blocks);
    EXPECT_EQ(read(image), 1);
    // The refusal of format 2 does not fail the type: the lower format is parsed in its place and
    // the read still succeeds.
    EXPECT_EQ(rec.eeprom.rgBlockType[2].formatParsed, 1);
    size_t f2 = 0, f1 = 0;
    for (const SimDirEntry& e : sensorImageDirectory(image)) {
        if (e.type == 2 && e.format == 2) f2 = e.address;
        if (e.type == 2 && e.format == 1) f1 = e.address;
    }
    // Gives the position of the first read at an address, or the largest size_t if there was none.
    // An unread format 2 block would therefore fail the comparison below.
    auto at = [&](size_t address) {
        for (size_t i = 0; i < chip.reads.size(); ++i)
            if (chip.reads[i].first == address) return i;
        return size_t(-1);
    };
    EXPECT_LT(at(f2), at(f1));
    // With a good format 2 the format 1 block is not read at all.
    blocks.back().data = blockOf(sensorImageBlocks(simVirnaSensor()), 2, 2);
    const std::vector<uint8_t> both = sensorImageAssemble(d.format, d.formatMinor, blocks);
    EXPECT_EQ(read(both), 1);
    EXPECT_EQ(rec.eeprom.rgBlockType[2].formatParsed, 2);
    for (const SimDirEntry& e : sensorImageDirectory(both)) {
        if (e.type == 2 && e.format == 1) { EXPECT_EQ(chip.readsAt(e.address), 0); }
    }
}

// Blocks whose counts do not fit: each gives its type's report, and a
// failing type stops the read before the types after it.
TEST_F(EepromReadTest, OversizedCountsRejectTheirBlock) {
    const SensorDescription kesto = simKestoSensor(), virna = simVirnaSensor(), wexel = simWexelSensor(),
                            dorrit = simDorritSensor();
    std::vector<uint8_t> lin = blockOf(sensorImageBlocks(kesto), 1, 1);
    std::vector<uint8_t> widthThree = lin, pastTheEnd = lin, longCurve = lin;
    // Three bytes of block header, then the width as the sixth byte of the first range header:
    // start and step take two bytes each, the point count one.
    widthThree[3 + 5] = 3;                                     // bytesPerPt 3
    pastTheEnd.resize(pastTheEnd.size() - 1);                  // the last point cut short
    // Two ranges of 66 points: 131 curve entries do not fit 129.
    longCurve = {2, 0x14, 0x00};
    for (int r = 0; r < 2; ++r) {
        // The start powers are 0xB000 and 0xD000, -80 and -48 dBm.
        std::vector<uint8_t> h = {uint8_t(r == 0 ? 0xB0 : 0xD0), 0, 0x10, 0, 66, 4};
        longCurve.insert(longCurve.end(), h.begin(), h.end());
        for (int p = 0; p < 66; ++p) {
            // The readings rise from point to point and across the ranges, 326000 being followed
            // by 351000, so the block cannot be refused for a repeated value instead.
            std::vector<uint8_t> v = u32be({uint32_t(1000 + (r * 70 + p) * 5000)});
            longCurve.insert(longCurve.end(), v.begin(), v.end());
        }
    }
    std::vector<uint8_t> repeated = lin;
    // Points are 4 bytes each and start at byte 9, so bytes 49 to 52 become a copy of bytes 45 to
    // 48. Two powers with one reading leave the conversion from reading to power without a unique
    // answer.
    std::memcpy(&repeated[3 + 6 + 4 * 10], &repeated[3 + 6 + 4 * 9], 4);   // point 10 = point 9
    // Wexel CW linearity with 65 points in range 0.
    std::vector<uint8_t> wexelLin = {1, 0x14, 0x00, 0xC4, 0x00, 0x10, 0x00, 65, 4};
    for (int p = 0; p < 65; ++p) {
        std::vector<uint8_t> v = u32be({uint32_t(100 + p)});
        wexelLin.insert(wexelLin.end(), v.begin(), v.end());
    }
    std::vector<uint8_t> tcThreeTables = {3, 0, 1};
    // Either table would fit alone; it is the sum of 40 that is refused. The data for both is
    // written out in full, 400 bytes each, so the block is not cut short.
    std::vector<uint8_t> tcTooMany = {2, 0, 20};              // 20 + 20 polynomials
    for (int i = 0; i < 20 * 20; ++i) tcTooMany.push_back(0);
    tcTooMany.push_back(20);
    tcTooMany.push_back(20);
    for (int i = 0; i < 20 * 20; ++i) tcTooMany.push_back(0);
    tcTooMany.push_back(0);
    std::vector<uint8_t> cfThreeTables = blockOf(sensorImageBlocks(virna), 3, 2);
    // Only the table count changes; the data stays that of Virna's own block.
    cfThreeTables[0] = 3;
    std::vector<uint8_t> cfShort = blockOf(sensorImageBlocks(kesto), 3, 1);
    cfShort.pop_back();
    std::vector<uint8_t> spline = blockOf(sensorImageBlocks(dorrit), 16, 1);
    spline[1] = 30;   // num 30 with order 4 does fit, ...
    spline[4] = 7;    // ... order 7 does not (37 knots)

    struct Case {
        const char* name;
        const SensorDescription* d;
        uint8_t type, format;
        std::vector<uint8_t> data;
        // The word that names the block type in the report. It differs by type, so it also shows
        // which block ended the read.
        const char* report;
    } cases[] = {
        {"bytesPerPt 3", &kesto, 1, 1, widthThree, "Linearity"},
        {"points past the block", &kesto, 1, 1, pastTheEnd, "Linearity"},
        {"curve over 129", &kesto, 1, 1, longCurve, "Linearity"},
        {"repeated detector value", &kesto, 1, 1, repeated, "Linearity"},
        {"wexel 65 points", &wexel, 1, 1, wexelLin, "Linearity"},
        {"TC three tables", &virna, 2, 2, tcThreeTables, "Temp-Comp"},
        {"TC 40 polynomials", &virna, 2, 2, tcTooMany, "Temp-Comp"},
        {"CF three tables", &virna, 3, 2, cfThreeTables, "Cal Factor"},
        {"CF short", &kesto, 3, 1, cfShort, "Cal Factor"},
        {"spline knots", &dorrit, 16, 1, spline, "Tensor Spline 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        texts().clear();
        // Everything but the block under test stays as the family writes it, so the one report can
        // be traced to that block.
        const std::vector<SimBlock> blocks = withBlock(sensorImageBlocks(*c.d), c.type, c.format, c.data);
        const std::vector<uint8_t> image = sensorImageAssemble(c.d->format, c.d->formatMinor, blocks);
        EXPECT_EQ(read(image), 2);
        // The failing type reports first, then the read as a whole.
        EXPECT_EQ(texts(), (std::vector<std::string>{
                               std::string("Sensor EEPROM ") + c.report + " data not found or unreadable",
                               "Sensor EEPROM Read Failed - critical data not found or unreadable "}));
        // Nothing of a later type was read.
        for (const SimDirEntry& e : sensorImageDirectory(image)) {
            // Types are read in ascending order, so after a failure the blocks with a higher type
            // number stay untouched.
            if (e.type > c.type) { EXPECT_EQ(chip.readsAt(e.address), 0) << int(e.type); }
        }
    }
}

// Lets the chip announce a sensor change after a set number of reads, early, in the directory and
// further on. The result is 2, as for unreadable data, but without a report, because the data of a
// sensor that is gone is not worth one.
TEST_F(EepromReadTest, ASensorChangeDuringTheReadEndsItWithTwo) {
    const std::vector<uint8_t> image = sensorImageWrite(simVirnaSensor());
    for (int after : {1, 8, 20}) {
        // The change raised in the pass before would still be pending and would end this read at
        // once.
        chip.pending = false;
        chip.pendingAfterReads = after;
        rec.eeprom.status = 0;
        EXPECT_EQ(read(image), 2) << after;
        EXPECT_TRUE(texts().empty());
        // The read may finish the entry it is on but not start many more: a change after 8 reads
        // allows at most 13.
        EXPECT_LE(int(chip.reads.size()), after + 5) << "within one directory entry";
        chip.reads.clear();
    }
    EXPECT_EQ(chip.iic, 20);
}

// ---- the block rewrite --------------------------------------------------------------------------

TEST_F(EepromReadTest, RewritingABlockPadsChecksumsAndReadsBack) {
    const SensorDescription d = simSolbanSensor(false);
    // The rewrite works on the directory and block states this read fills in, so it has to come
    // first.
    ASSERT_EQ(read(sensorImageWrite(d)), 1);
    SimDirEntry misc{};
    for (const SimDirEntry& e : sensorImageDirectory(chip.bytes))
        if (e.type == 5) misc = e;
    // A format 3 Misc block shortened by its last two fields' bytes: the
    // rest is zero-filled and the checksum computed over the padded bytes.
    std::vector<uint8_t> content = blockOf(sensorImageBlocks(d), 5, 3);
    // Bytes 5 and 6 of a Misc block hold the calibration power, high byte first.
    content[5] = 0x02;   // cal power 2 dBm (0x0200)
    content[6] = 0x00;
    // 47 bytes become 43, while the directory still gives the length as 47.
    content.resize(content.size() - 4);
    // Clears the reads of the first pass, so the count checked below belongs to the rewrite.
    chip.reads.clear();
    EXPECT_EQ(WriteEepromBlock(&rec.eeprom, 5, 3, content.data(), uint16_t(content.size())), EEPROM_WRITE_OK);
    unsigned sum = 0;
    // The sum runs over the directory's length, padding included, and its low byte is the
    // checksum: a sum of 0x1234 is stored as 0x34.
    for (int i = 0; i < misc.cbData; ++i) sum += chip.bytes[misc.address + i];
    EXPECT_EQ(chip.bytes[misc.checksumAddr], sum & 0xFF);
    for (int i = 43; i < 47; ++i) EXPECT_EQ(chip.bytes[misc.address + i], 0) << i;
    // The rewrite also brings the RAM image up to date, without a new read of the whole EEPROM.
    EXPECT_EQ(rec.image->misc.calPower, 2 * 256);
    EXPECT_GE(chip.readsAt(misc.address), 1) << "read back from the chip";
    EXPECT_EQ(read(chip.bytes), 1) << "a fresh read parses it";

    // Longer than the directory's length, or refused by the parser: nothing written.
    const std::vector<uint8_t> before = chip.bytes;
    // One byte more than the block has room for in the EEPROM.
    std::vector<uint8_t> tooLong(misc.cbData + 1, 0);
    EXPECT_EQ(WriteEepromBlock(&rec.eeprom, 5, 3, tooLong.data(), uint16_t(tooLong.size())), EEPROM_WRITE_TOO_LONG);
    const std::vector<uint8_t> refused = {3};   // a TC format 2 with three tables
    EXPECT_EQ(WriteEepromBlock(&rec.eeprom, 2, 2, refused.data(), 1), EEPROM_WRITE_REFUSED);
    // The same byte under a format this image does not carry gives a different answer, so a block
    // that was not read is told apart from one its parser refuses.
    EXPECT_EQ(WriteEepromBlock(&rec.eeprom, 2, 1, refused.data(), 1), EEPROM_WRITE_NOT_READ);
    EXPECT_EQ(chip.bytes, before);
}

}  // namespace

namespace {

// Every block of the simulated images parses as written, and one byte short
// it is refused: no parser reads past its block.
TEST_F(EepromReadTest, EveryBlockOneByteShortIsRefused) {
    struct Case {
        const char* name;
        SensorDescription d;
    } cases[] = {{"Kesto", simKestoSensor()}, {"Solban", simSolbanSensor(true)}, {"Wexel", simWexelSensor()},
                 {"Dorrit", simDorritSensor()}};
    for (Case& c : cases) {
        // The full read comes first because some parsers depend on the format and the point counts
        // it leaves in the record. It also fills in the table from which the parser is taken.
        ASSERT_EQ(read(sensorImageWrite(c.d)), 1) << c.name;
        for (const SimBlock& b : sensorImageBlocks(c.d)) {
            SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(b.type) + " format " +
                         std::to_string(b.format));
            const EepromParser parse = rec.eeprom.rgBlockType[b.type].rgFormat[b.format].pfParser;
            ASSERT_NE(parse, nullptr);
            // The uncut block has to pass, or the refusal of the shortened one would prove
            // nothing.
            EXPECT_EQ(parse(b.data.data(), uint16_t(b.data.size()), &rec.link), 0);
            if (b.type == 6 && b.format == 1) continue;   // format 1 holds nothing
            // 112 bytes are seven rows of four 32-bit values; with 111 the block is taken as the
            // 80-byte kind and so accepted.
            if (b.type == 17) continue;   // a DC block short of 112 bytes carries rows 0 to 4 (tested apart)
            // The shortened data is a vector of its own, so its buffer ends where the block ends
            // and not one byte later.
            std::vector<uint8_t> cut(b.data.begin(), b.data.end() - 1);
            EXPECT_NE(parse(cut.data(), uint16_t(cut.size()), &rec.link), 0);
        }
    }
}

}  // namespace
