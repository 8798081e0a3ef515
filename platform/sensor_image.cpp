/*
 * Turns a SensorDescription into the byte image of a head's EEPROM and lists the directory of such
 * an image. One small builder per block kind appends its fields in order to a big-endian byte
 * buffer, so the order of the calls in a builder is the block's layout. sensorImageBlocks chooses
 * by the description's format which builders run and tags each result with a block type and layout
 * number. sensorImageAssemble then places the blocks behind a 5-byte header and a 7-byte directory
 * entry for each. The builders keep no shared state; all they know comes from the description.
 */
#include "platform/sensor_image.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Append-only buffer, high byte first whatever the host's byte order. Values wider than the field
// lose their upper bits without notice, since u8 keeps only the low 8.
class Bytes {
public:
    void u8(unsigned v) { b.push_back(static_cast<uint8_t>(v)); }
    void u16(unsigned v) {
        u8(v >> 8);
        u8(v);
    }
    void u24(uint32_t v) {
        u8(v >> 16);
        u16(v & 0xFFFF);
    }
    void u32(uint32_t v) {
        u16(v >> 16);
        u16(v & 0xFFFF);
    }
    // Writes exactly width bytes: shorter strings are padded with zeros, longer ones cut. A string
    // that fills the field has no terminating zero.
    void text(const std::string& s, size_t width) {
        for (size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    std::vector<uint8_t> b;
};

// Signed 1/256 dB steps, rounded to nearest: -10.5 dBm gives -2688, stored as 0xF580. The 16 bits
// hold -128 up to just under +128 dBm.
int16_t dBm256(double dBm) { return static_cast<int16_t>(std::lround(dBm * 256)); }

// Fixed widths make this block 60 bytes for every head, so each field keeps its offset whatever
// the strings' lengths.
std::vector<uint8_t> header(const SensorDescription& d) {
    Bytes o;
    o.text(d.model, 16);
    o.text(d.serial, 10);
    o.text(d.calDate, 8);
    o.text(d.calPlace, 8);
    o.u8(d.revMajor);
    o.u8(d.revMinor);
    o.text(d.tracking, 16);
    return o.b;
}

std::vector<uint8_t> linearity(const SensorDescription& d, const SimDetectorRange* ranges, int count) {
    Bytes o;
    o.u8(count);
    o.u16(static_cast<uint16_t>(dBm256(d.maxPowerDbm)));
    for (int r = 0; r < count; ++r) {
        const SimDetectorRange& g = ranges[r];
        o.u16(static_cast<uint16_t>(dBm256(g.startDbm)));
        // Steps are in 1/4096 dB, finer than the levels' 1/256: 0.5 dB is stored as 2048.
        o.u16(static_cast<uint16_t>(std::lround(g.stepDb * 4096)));
        o.u8(g.points());
        o.u8(4);
        // Each level is computed from the start rather than by adding steps up, so rounding
        // doesn't build up along the table.
        for (int p = 0; p < g.points(); ++p) o.u32(static_cast<uint32_t>(std::lround(d.reading(g, g.startDbm + p * g.stepDb))));
    }
    return o.b;
}

// Five signed coefficients in two's complement, 20 bytes per polynomial.
void poly(Bytes& o, const std::array<int32_t, 5>& c) {
    for (int32_t v : c) o.u32(static_cast<uint32_t>(v));
}

// This layout has room for one table only and no zero polynomials; at(0) throws if the description
// has no table.
std::vector<uint8_t> tcFormat1(const SensorDescription& d) {
    Bytes o;
    const SimTcTable& t = d.tcTables.at(0);
    o.u8(t.polys.size());
    for (const auto& p : t.polys) poly(o, p);
    return o.b;
}

// Unlike tcFormat3, the zero polynomials follow in ascending range order, 0 then 1.
std::vector<uint8_t> tcFormat2(const SensorDescription& d) {
    Bytes o;
    o.u8(d.tcTables.size());
    for (const SimTcTable& t : d.tcTables) {
        o.u8(t.startLevel);
        o.u8(t.polys.size());
        for (const auto& p : t.polys) poly(o, p);
    }
    o.u8(2);
    poly(o, d.zeroTc[0]);
    poly(o, d.zeroTc[1]);
    return o.b;
}

// Tables for range R-1 down to 0, each from its last point down to point 1;
// the zero equations for range R-1 first.
std::vector<uint8_t> tcFormat3(const SensorDescription& d, int path) {
    Bytes o;
    const int R = d.paths[path].rangeCount;
    o.u8(R);
    for (int r = R - 1; r >= 0; --r) {
        const auto& polys = d.pathTc[path][r].polys;
        // Counts back from the last polynomial: with 5 polynomials and 4 points, q = 0..3 takes
        // entries 4, 3, 2, 1 and leaves entry 0 out. With fewer polynomials than points the
        // unsigned index wraps and at() throws. The block carries no point counts; they stand in
        // the path's linearity block.
        for (int q = 0; q < d.paths[path].ranges[r].points(); ++q) poly(o, polys.at(polys.size() - 1 - q));
    }
    o.u8(R);
    // zeroTc is indexed by range alone, so the blocks of both paths take their zero equations from
    // the same entries.
    for (int r = R - 1; r >= 0; --r) poly(o, d.zeroTc[r]);
    return o.b;
}

// A row takes 8 bytes (4 + 2 + 2), the same number cfFormat1 and cfFormat2 write ahead of their
// rows.
void cfPoints(Bytes& o, const std::vector<SimCalFactor>& t) {
    for (const SimCalFactor& c : t) {
        o.u32(c.kHz);
        o.u16(c.low);
        o.u16(c.high);
    }
}

std::vector<uint8_t> cfFormat1(const SensorDescription& d) {
    Bytes o;
    o.u16(static_cast<uint16_t>(dBm256(d.cfLowDbm)));
    o.u16(static_cast<uint16_t>(dBm256(d.cfHighDbm)));
    o.u16(d.calFactors[0].size());
    o.u8(8);
    o.u16(1);
    cfPoints(o, d.calFactors[0]);
    return o.b;
}

std::vector<uint8_t> cfFormat2(const SensorDescription& d) {
    Bytes o;
    o.u8(d.cfTables);
    // The first table's length is written once for all tables, so every table needs the same
    // number of points. The two reference powers, in contrast, are repeated before each table.
    o.u16(d.calFactors[0].size());
    o.u8(8);
    o.u16(1);
    for (int t = 0; t < d.cfTables; ++t) {
        o.u16(static_cast<uint16_t>(dBm256(d.cfLowDbm)));
        o.u16(static_cast<uint16_t>(dBm256(d.cfHighDbm)));
        cfPoints(o, d.calFactors[t]);
    }
    return o.b;
}

// Format 3: two tables of (frequency, factor); the first carries the
// low-power factors, the second the high-power ones.
std::vector<uint8_t> cfFormat3(const SensorDescription& d, int path) {
    Bytes o;
    const auto& t = d.paths[path].calFactors;
    o.u8(2);
    o.u16(t.size());
    o.u8(6);
    o.u16(1);
    // Two passes over the same points, so the frequencies appear twice: points f1 and f2 give f1
    // low, f2 low, f1 high, f2 high.
    for (int k = 0; k < 2; ++k)
        for (const SimCalFactor& c : t) {
            o.u32(c.kHz);
            o.u16(k == 0 ? c.low : c.high);
        }
    return o.b;
}

// The optional fields sit in the middle as well as at the end, so the offset of a later field
// depends on the format. The sizes are 21, 31, 47 and 54 bytes for formats 1 to 4. A field added
// here moves everything behind it.
std::vector<uint8_t> misc(const SensorDescription& d, int format) {
    Bytes o;
    o.u8(d.chopVoltageLow);
    o.u8(d.chopVoltageHigh);
    o.u16(static_cast<uint16_t>(dBm256(d.gainSwitchDbm)));
    // Hysteresis is in 1/16 dB in one byte: 0.5 dB becomes 8, and the largest that fits is 15.9375
    // dB.
    o.u8(static_cast<unsigned>(std::lround(d.gainSwitchHystDb * 16)));
    if (format == 4) {
        o.u16(d.gainSwitchDelay);
        o.u16(static_cast<uint16_t>(dBm256(d.modGainSwitchDbm)));
        o.u8(static_cast<unsigned>(std::lround(d.modGainSwitchHystDb * 16)));
        o.u16(d.modGainSwitchDelay);
    }
    o.u16(static_cast<uint16_t>(dBm256(d.calPowerDbm)));
    o.u32(d.calOffset[0]);
    if (format >= 2) {
        o.u32(d.calOffset[1]);
        o.u32(d.calADC);
    }
    o.u8(d.spikeWidthUpper);
    o.u8(d.spikeDelayUpper);
    if (format >= 2) {
        o.u8(d.spikeWidthLower);
        o.u8(d.spikeDelayLower);
    }
    o.u16(d.thermistorFilter);
    o.u16(d.roomTempZeroHigh);
    o.u16(d.roomTempZeroLow);
    o.u16(static_cast<uint16_t>(dBm256(d.overloadDbm)));
    if (format >= 3) {
        o.u16(static_cast<uint16_t>(std::lround(d.attenuatorDb * 256)));
        o.u8(d.calShifts[0]);
        o.u8(d.calShifts[1]);
        o.u8(d.zeroShifts[0]);
        o.u8(d.zeroShifts[1]);
        o.u16(static_cast<uint16_t>(dBm256(d.stepDetectDbm[0])));
        o.u16(static_cast<uint16_t>(dBm256(d.stepDetectDbm[1])));
        o.u8(d.stepThresholdShifts[0]);
        o.u8(d.stepThresholdShifts[1]);
        o.u16(d.zeroDriftRaw);
        o.u16(d.thermistor5Raw);
    }
    return o.b;
}

std::vector<uint8_t> basicParams(const SensorDescription& d) {
    Bytes o;
    for (double v : {d.minUsableDbm, d.maxUsableDbm, d.maxAverageDbm, d.maxPeakDbm})
        o.u16(static_cast<uint16_t>(dBm256(v)));
    o.u32(d.minFreqKHz);
    o.u32(d.maxFreqKHz);
    o.u32(d.bandwidthKHz);
    return o.b;
}

// The first range in the block is RAM range 1.
std::vector<uint8_t> autoFilter(const SensorDescription& d) {
    Bytes o;
    // Range 0's number of breaks is written for both ranges, so the two lists must be equally
    // long.
    o.u8(d.filterBreaks[0].size());
    for (int ramRange = 1; ramRange >= 0; --ramRange) {
        for (double b : d.filterBreaks[ramRange]) o.u16(static_cast<uint16_t>(dBm256(b)));
        // Resolution is the outer loop: the lengths of all levels for resolution 0 come first,
        // then those for resolution 1, although the description groups them by level.
        for (int res = 0; res < 4; ++res)
            for (const auto& level : d.filterLengths[ramRange]) o.u16(level[res]);
    }
    return o.b;
}

// The number of settings is not stored in the block; each setting gives only its own coefficient
// count.
std::vector<uint8_t> bandwidth(const SensorDescription& d) {
    Bytes o;
    o.u8(d.bandwidthFilterType);
    for (const SimBandwidthSetting& s : d.bandwidth) {
        o.u16(s.coeffs.size());
        o.u16(s.delay);
        for (int32_t c : s.coeffs) o.u32(static_cast<uint32_t>(c));
    }
    return o.b;
}

std::vector<uint8_t> videoBandwidth(const SensorDescription& d) {
    Bytes o;
    o.u32(d.videoFreqStep);
    // One count covers four lists, magnitude and phase on both ranges, which must therefore have
    // the same length.
    o.u16(d.videoMagnitude[0].size());
    for (int r = 0; r < 2; ++r) {
        for (int16_t v : d.videoMagnitude[r]) o.u16(static_cast<uint16_t>(v));
        for (int16_t v : d.videoPhase[r]) o.u16(static_cast<uint16_t>(v));
    }
    return o.b;
}

// The correction of point p (1..) of range r: a small tilt (chosen).
uint16_t fdlcValue(const SimPath& p, size_t table, int range, int point) {
    return static_cast<uint16_t>(p.fdlcCorrection + 8 * table + range + point);
}

std::vector<uint8_t> fdlc(const SensorDescription& d, int path) {
    Bytes o;
    const SimPath& p = d.paths[path];
    o.u8(p.fdlcKHz.size());
    for (size_t t = 0; t < p.fdlcKHz.size(); ++t) {
        o.u32(p.fdlcKHz[t]);
        // All ranges' points follow their frequency directly, without range or point counts; these
        // have to match the same path's linearity block.
        for (int r = 0; r < p.rangeCount; ++r)
            for (int pt = 1; pt <= p.ranges[r].points(); ++pt) o.u16(fdlcValue(p, t, r, pt));
    }
    return o.b;
}

std::vector<uint8_t> spline(const SensorDescription& d) {
    Bytes o;
    const SimSpline& s = d.spline;
    o.u8(1);
    for (int v : s.num) o.u8(v);
    for (int v : s.order) o.u8(v);
    for (int16_t k : s.dBVKnots) o.u16(static_cast<uint16_t>(k));
    for (uint16_t k : s.tempKnots) o.u16(k);
    for (uint32_t k : s.freqKnotsKHz) o.u32(k);
    // Coefficients are cut to 24-bit two's complement: -1 becomes FF FF FF. Values outside
    // -8388608..8388607 would come back changed.
    for (int32_t c : s.coeffs) o.u24(static_cast<uint32_t>(c) & 0xFFFFFF);
    return o.b;
}

std::vector<uint8_t> dcData(const SensorDescription& d) {
    Bytes o;
    // 7 or 5 rows of four words, 112 or 80 bytes; the row count shows only in the block's length.
    for (int r = 0; r < (d.dcFull ? 7 : 5); ++r)
        for (int c = 0; c < 4; ++c) o.u32(static_cast<uint32_t>(d.dcData[r][c]));
    return o.b;
}

}  // namespace

// The list's order is the order of directory and data in the image. The layout number beside each
// type has to agree with the builder called, as the same type has several layouts: type 2 comes as
// 1, 2 or 3.
std::vector<SimBlock> sensorImageBlocks(const SensorDescription& d) {
    std::vector<SimBlock> b;
    b.push_back({4, 1, header(d)});
    switch (d.format) {
    case 1:
        b.push_back({1, 1, linearity(d, d.ranges, d.rangeCount)});
        b.push_back({2, 1, tcFormat1(d)});
        b.push_back({3, 1, cfFormat1(d)});
        b.push_back({5, 1, misc(d, 1)});
        break;
    case 2:
    // Formats 2 and 3 differ only in block 5, whose layout number follows the format.
    case 3:
        b.push_back({1, 1, linearity(d, d.ranges, d.rangeCount)});
        b.push_back({2, 2, tcFormat2(d)});
        b.push_back({3, 2, cfFormat2(d)});
        b.push_back({5, d.format, misc(d, d.format)});
        break;
    // Each path has its own set of blocks: types 1, 2, 3 and 14 for path 0, types 9, 10, 11 and 15
    // for path 1.
    case 4:
        b.push_back({1, 1, linearity(d, d.paths[0].ranges, d.paths[0].rangeCount)});
        b.push_back({9, 1, linearity(d, d.paths[1].ranges, d.paths[1].rangeCount)});
        b.push_back({2, 3, tcFormat3(d, 0)});
        b.push_back({10, 3, tcFormat3(d, 1)});
        b.push_back({3, 3, cfFormat3(d, 0)});
        b.push_back({11, 3, cfFormat3(d, 1)});
        b.push_back({5, 4, misc(d, 4)});
        b.push_back({12, 1, bandwidth(d)});
        b.push_back({13, 1, videoBandwidth(d)});
        b.push_back({14, 1, fdlc(d, 0)});
        b.push_back({15, 1, fdlc(d, 1)});
        break;
    // Every other format lands here and gets the spline and DC data in place of linearity,
    // temperature and cal factor tables.
    default:
        b.push_back({5, 4, misc(d, 4)});
        b.push_back({12, 1, bandwidth(d)});
        b.push_back({13, 1, videoBandwidth(d)});
        b.push_back({16, 1, spline(d)});
        b.push_back({17, 1, dcData(d)});
        break;
    }
    b.push_back({6, 2, basicParams(d)});
    b.push_back({8, 1, autoFilter(d)});
    return b;
}

std::vector<uint8_t> sensorImageWrite(const SensorDescription& d) {
    return sensorImageAssemble(d.format, d.formatMinor, sensorImageBlocks(d));
}

std::vector<uint8_t> sensorImageAssemble(uint8_t format, uint8_t formatMinor, const std::vector<SimBlock>& blocks) {
    // Bytes that nothing is written to stay 0xFF, as in an erased EEPROM.
    std::vector<uint8_t> image(SENSOR_EEPROM_SIZE, 0xFF);
    // Data begins right behind the directory: two blocks of 60 and 20 bytes start at 19 and 79,
    // and the used size is 99.
    size_t at = 5 + 7 * blocks.size();
    Bytes dir;
    std::vector<uint8_t> data;
    for (const SimBlock& b : blocks) {
        unsigned sum = 0;
        for (uint8_t v : b.data) sum += v;
        // Must be taken before this block's bytes are appended below, while data.size() is still
        // the block's own start.
        dir.u16(static_cast<unsigned>(at + data.size()));
        dir.u8(b.type);
        dir.u8(b.format);
        dir.u16(b.data.size());
        // Checksum of the block's data alone, modulo 256: bytes 200 and 100 sum to 300 and store
        // 44.
        dir.u8(sum & 0xFF);
        data.insert(data.end(), b.data.begin(), b.data.end());
    }
    const size_t used = at + data.size();
    image[0] = format;
    image[1] = formatMinor;
    image[2] = static_cast<uint8_t>(used >> 8);
    image[3] = static_cast<uint8_t>(used);
    image[4] = static_cast<uint8_t>(blocks.size());
    std::memcpy(&image[5], dir.b.data(), dir.b.size());
    if (used <= image.size()) std::memcpy(&image[at], data.data(), data.size());
    return image;
}

// Decodes the entries without checking the checksums. The image must hold at least 5 + 7 *
// image[4] bytes.
std::vector<SimDirEntry> sensorImageDirectory(const std::vector<uint8_t>& image) {
    std::vector<SimDirEntry> e;
    for (int i = 0; i < image[4]; ++i) {
        const uint8_t* p = &image[5 + 7 * i];
        // The last field is the image address of the entry's checksum byte, 6 bytes into the
        // entry: 11 for entry 0, 18 for entry 1.
        e.push_back({static_cast<uint16_t>(p[0] << 8 | p[1]), p[2], p[3], static_cast<uint16_t>(p[4] << 8 | p[5]),
                     static_cast<uint16_t>(11 + 7 * i)});
    }
    return e;
}
