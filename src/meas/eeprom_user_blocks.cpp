// Misc, parameter, auto-filter, bandwidth, FDLC, tensor spline and DC data
// blocks.
#include <cmath>
#include <cstring>

#include "qzl/core/int64.h"
#include "src/meas/eeprom_user.h"
#include "src/utils/logging.h"

namespace {

// Describes how the four misc formats differ. parseMisc walks one fixed field order and the flags
// switch whole groups of fields on, so a new field has to go in at its place in the byte stream.
struct MiscLayout {
    // Must equal the bytes read under the flags, because parseMisc checks the size once and not
    // per field. Format 1 reads 21; the second range adds 10 for 31, the extended group 16 for 47,
    // the delays and modulation path 7 for 54.
    int length;
    bool delaysAndModPath;   // format 4
    bool secondRange;        // formats 2 to 4: calOffset[1], calADC, lower spike gate
    bool extended;           // formats 3 and 4: attenuator, shifts, step detection
};

// The hook is optional, so a sensor without it keeps its values in the image only. The table
// address is taken inside the format 4 part of the image, so callers test isFormat(4) first.
void setSwitchPoint(EepromSensor* s, int table, float point, float hysteresis) {
    if (s->setRangeSwitchPointWexel != nullptr)
        s->setRangeSwitchPointWexel(s->owner, &s->image->formatDependent.format4.V2P_table[table], point, hysteresis);
}

// Fills the image's misc block in stream order, then derives the values that hang on it: switch
// points, cal offset limits, the dual path choice and cal_char. Returns 0 when the block was taken
// and 1 when it was too short, in which case nothing has been written. The format indexes layouts
// directly and must be 1 to 4; entry 0 only fills the place.
Qzl_UInt8 parseMisc(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s, int format) {
    static const MiscLayout layouts[5] = {
        {0, false, false, false}, {21, false, false, false}, {31, false, true, false}, {47, false, true, true},
        {54, true, true, true}};
    const MiscLayout& l = layouts[format];
    // A longer block is accepted and its extra bytes are ignored.
    if (cbData < l.length) {
        pell_printf("\t!!! Misc block of %d bytes, %d needed\n", cbData, l.length);
        return 1;
    }
    miscBlock_t& m = s->image->misc;
    BlockCursor c(data, cbData);
    m.chopVoltageLow = c.u8();
    m.chopVoltageHigh = c.u8();
    // Signed, in steps of 1/256: a raw value of -2560 is -10.0. The hysteresis is unsigned in
    // steps of 1/16, so raw 8 is 0.5.
    m.CWGainSwitchPoint = static_cast<float>(c.i16()) / 256.0f;
    m.CWGainSwitchHysteresis = static_cast<float>(c.u8()) / 16.0f;
    if (l.delaysAndModPath) {
        m.CWGainSwitchDelay = c.u16();
        m.modGainSwitchPoint = static_cast<float>(c.i16()) / 256.0f;
        m.modGainSwitchHysteresis = static_cast<float>(c.u8()) / 16.0f;
        m.modGainSwitchDelay = c.u16();
    }
    m.calPower = c.i16();
    m.calOffset[0] = c.u32();
    // Formats with a single offset use it for both ranges, so the loops over two ranges below need
    // no special case.
    m.calOffset[1] = l.secondRange ? c.u32() : m.calOffset[0];
    if (l.secondRange) m.calADC = c.u32();
    m.spikeGateWidthUpper = c.u8();
    m.spikeGateDelayUpper = c.u8();
    if (l.secondRange) {
        m.spikeGateWidthLower = c.u8();
        m.spikeGateDelayLower = c.u8();
    }
    m.thermistorFilterAverageFactor = c.u16();
    m.roomTempZeroHigh = c.u16();
    m.roomTempZeroLow = c.u16();
    // Read before the test so that the cursor moves on even when the value is dropped. A format 1
    // block counts here only if the EEPROM header is present and its minor format is above 1;
    // otherwise inputOverloadPower keeps what it had.
    int16_t overload = c.i16();
    if (format != 1 || (s->eeprom != nullptr && s->eeprom->format_minor > 1)) m.inputOverloadPower = overload;
    if (l.extended) {
        // Kept in three forms: raw 2560 is 10 dB, a linear factor of 10, and 160 as an integer in
        // sixteenths.
        uint16_t attenuator = c.u16();
        m.removableAttenuatorOffset_db = attenuator / 256.0;
        m.removableAttenuatorOffset_lin = std::pow(10.0, m.removableAttenuatorOffset_db / 10.0);
        m.removableAttenuatorOffset_lin_int = static_cast<uint16_t>(m.removableAttenuatorOffset_lin * 16);
        // A braced list is evaluated left to right, so the bytes land in stream order. All four
        // are read before the pointer tests below, which keeps the later fields aligned when a
        // sensor has no shift arrays.
        uint8_t calShifts[2] = {c.u8(), c.u8()};
        uint8_t zeroShifts[2] = {c.u8(), c.u8()};
        for (int i = 0; i < 2; ++i) {
            if (s->cal_average_shifts != nullptr) s->cal_average_shifts[i] = calShifts[i];
            if (s->zero_average_shifts != nullptr) s->zero_average_shifts[i] = zeroShifts[i];
        }
        m.stepDetectModeChangeLevel_dbm[0] = c.i16() / 256.0;
        m.stepDetectModeChangeLevel_dbm[1] = c.i16() / 256.0;
        m.stepDetectThresholdShifts[0] = c.u8();
        m.stepDetectThresholdShifts[1] = c.u8();
        // The raw count is unsigned and the scale negative, so the threshold is zero or below: raw
        // 200 gives -1e-8.
        m.zeroDriftThreshold = c.u16() * -5e-11;
        // Integer division keeps the whole part only: raw 1300 becomes 5.
        m.thermistor5DegreeDelta = static_cast<uint16_t>(c.u16() / 256);
    }

    // This asks for the sensor's EEPROM format, while the variable format is that of the misc
    // block. A format 4 sensor with an older misc block gets a switch point for table 0 alone,
    // since only misc format 4 carries the modulation values.
    if (s->isFormat(4)) {
        setSwitchPoint(s, 0, m.CWGainSwitchPoint, m.CWGainSwitchHysteresis);
        if (format == 4) setSwitchPoint(s, 1, m.modGainSwitchPoint, m.modGainSwitchHysteresis);
    }
    // Runs for every misc format, once the new gate widths and delays are in the image.
    if (s->clearSpikeCancellation != nullptr) s->clearSpikeCancellation(s->owner);
    // Format 1 has no calADC, so the dual path calibration is off, both ranges take fixed limits,
    // and range 1 shares the cal_char of range 0.
    if (format == 1) {
        m.doDualPathCal = false;
        for (int i = 0; i < 2; ++i) {
            if (s->cal_offset_upper_limit != nullptr) s->cal_offset_upper_limit[i] = 12.04;
            if (s->cal_offset_lower_limit != nullptr) s->cal_offset_lower_limit[i] = 0.0001;
        }
        s->image->cal_char[1] = s->image->cal_char[0];
    } else {
        for (int i = 0; i < 2; ++i) {
            // Scales the format 1 limits by the stored offset, with 262144 (2 to the 18th) as
            // unity. An offset of 131072 gives k = 0.5 and limits of 6.02 and 0.00005.
            double k = m.calOffset[i] / 262144.0;
            if (s->cal_offset_upper_limit != nullptr) s->cal_offset_upper_limit[i] = k * 12.04;
            if (s->cal_offset_lower_limit != nullptr) s->cal_offset_lower_limit[i] = k * 0.0001;
        }
        // A calADC of zero marks a sensor without a second calibration path.
        m.doDualPathCal = m.calADC != 0;
        // The 32 bits are taken as signed before widening, so 0xFFFFFFFF becomes -1.
        s->image->cal_char[1] = qzl_mki64(static_cast<int32_t>(m.calADC));
    }
    // Formats 1 and 2 leave both flags as they were, because they carry none of these fields.
    if (l.extended) {
        m.stepDetectParamsSpecified = true;
        m.zeroDriftThresholdSpecified = true;
    }
    pell_printf("EEPROMP_MS_F%d  offset %d ", format, c.offset);
    return 0;
}

}  // namespace

Qzl_UInt8 EEPROMP_MS_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    pell_printf("Miscellanious Block Format 1 EEPROM\n");
    return parseMisc(data, cbData, s, 1);
}
Qzl_UInt8 EEPROMP_MS_F2(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    pell_printf("Miscellaneous Block Format 2 EEPROM\n");
    return parseMisc(data, cbData, s, 2);
}
Qzl_UInt8 EEPROMP_MS_F3(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    pell_printf("Miscellaneous Block Format 3 EEPROM\n");
    return parseMisc(data, cbData, s, 3);
}
Qzl_UInt8 EEPROMP_MS_F4(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    pell_printf("Miscellaneous Block Format 4 EEPROM\n");
    return parseMisc(data, cbData, s, 4);
}

// ---- basic parameters -------------------------------------------------------------------------

Qzl_UInt8 EEPROMP_BASICPARAMS_F1(const Qzl_UInt8*, Qzl_UInt16, EepromSensor* s) {
    pell_printf("Basic Parameters Block Format 1 EEPROM\n");
    // Only the flag is cleared; the limits in the image keep their values, and the data is not
    // looked at, so a block of any length succeeds.
    s->image->basicParams.specified_in_eeprom = false;
    return 0;
}

Qzl_UInt8 EEPROMP_BASICPARAMS_F2(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    pell_printf("Basic Parameters Block Format 2 EEPROM\n");
    // Four 16-bit powers and three 32-bit frequencies make 20 bytes; the reads below rely on this
    // one test.
    if (cbData < 20) return 1;
    BlockCursor c(data, cbData);
    basicParameterBlock_t& b = s->image->basicParams;
    b.min_usable_power = c.i16() / 256.0;
    b.max_usable_power = c.i16() / 256.0;
    b.max_average_power = c.i16() / 256.0;
    b.max_peak_power = c.i16() / 256.0;
    // The multiplication is done in floating point, so a large raw value does not wrap at 32 bits:
    // 5000000 becomes 5e9.
    b.min_frequency = c.u32() * 1000.0;
    b.max_frequency = c.u32() * 1000.0;
    b.bandwidth = c.u32() * 1000.0;
    b.specified_in_eeprom = true;
    pell_printf("EEPROMP_BASICPARAMS_F2  offset %d ", c.offset);
    return 0;
}

// ---- auto-filter ----------------------------------------------------------------------------------

Qzl_UInt8 EEPROMP_AF_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    pell_printf("Auto Filter Block Format 1 EEPROM\n");
    // The whole block is read into local arrays and copied only after every check, so a refused
    // block leaves the previous filter settings in force.
    BlockCursor c(data, cbData);
    const uint8_t n = c.u8();
    if (c.fault) return 1;
    // The arrays hold 10 breakpoints per range, and n breakpoints separate n + 1 levels, hence the
    // 11 below.
    if (n > 10) {
        pell_printf("\t!!! Too many auto-filter breakpoints\n");
        return 1;
    }
    // Zeroed so that the copy also clears the slots beyond n in the image.
    double breaks[2][10] = {};
    uint16_t lengths[2][11][4] = {};
    bool rejected = false;
    for (int br = 0; br < 2; ++br) {
        for (int i = 0; i < n; ++i) breaks[br][i] = c.i16() / 256.0;
        // The block lists all levels of one resolution before the next, while the array is indexed
        // level first. With n = 2 a range takes 4 bytes of breakpoints and 24 of lengths, so the
        // block is 57 bytes with the count.
        for (int res = 0; res < 4; ++res)
            for (int level = 0; level <= n; ++level) {
                lengths[br][level][res] = c.u16();
                // The fault test keeps a read past the end from being logged as a zero length; the
                // fault itself is refused after the loops.
                if (lengths[br][level][res] == 0 && !c.fault) {
                    pell_printf("\t!!! Filter length 0 attempted\n");
                    rejected = true;
                }
            }
    }
    if (c.fault || rejected) return 1;
    autoFilterBlock_t& a = s->image->autoFilter;
    a.specified_in_eeprom = true;
    for (int r = 0; r < 2; ++r) {   // the first range in the block is RAM range 1
        a.number_of_breaks[r] = n;
        // The size is that of the destination, so the local arrays must keep the same shape as the
        // image's.
        std::memcpy(a.breaks[r], breaks[1 - r], sizeof a.breaks[r]);
        std::memcpy(a.lengths[r], lengths[1 - r], sizeof a.lengths[r]);
    }
    pell_printf("EEPROMP_AF_F1  offset %d ", c.offset);
    return 0;
}

// ---- bandwidth --------------------------------------------------------------------------------------

namespace {

// The bandwidth members lead both the format-4 and the format-5 image; a
// format 1-3 image has none (the union's other member would be overwritten).
bool hasBandwidth(EepromSensor* s) { return s->isFormat(4) || s->isFormat(5); }

}  // namespace

Qzl_UInt8 EEPROMP_BANDWIDTH_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    pell_printf("Bandwidth Block Format 1 EEPROM\n");
    // Tested before the reference is formed, because the image's format dependent part is shared
    // between formats.
    if (!hasBandwidth(s)) return 1;
    bandwidthBlock_t& bw = s->image->formatDependent.format4.bandwidth;
    BlockCursor c(data, cbData);
    uint8_t filterType = c.u8();
    for (int k = 0; k < 3; ++k) {
        uint16_t count = c.u16();
        uint16_t delay = c.u16();
        if (c.fault) return 1;
        if (count > 150) {
            pell_printf("\t!!! Too many bandwidth coefficients\n");
            return 1;
        }
        // Checked before the count is stored, so the count never promises more coefficients than
        // the block held. Slots beyond the count keep their old contents.
        if (!c.has(4ul * count)) return 1;
        bw.setting[k].no_of_coeffs = count;
        bw.setting[k].delay = delay;
        for (int i = 0; i < count; ++i) bw.setting[k].coeff[i] = c.i32();
    }
    // Stored last, after all three settings have been accepted.
    bw.filterType = filterType;
    pell_printf("EEPROMP_BANDWIDTH_F1  offset %d ", c.offset);
    return 0;
}

Qzl_UInt8 EEPROMP_VIDEOBANDWIDTH_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    pell_printf("Video Bandwidth Block Format 1 EEPROM\n");
    if (!hasBandwidth(s)) return 1;
    BlockCursor c(data, cbData);
    uint32_t step = c.u32();
    uint16_t points = c.u16();
    if (c.fault) return 1;
    if (points > 32) {
        pell_printf("\t!!! Too many video bandwidth points\n");
        return 1;
    }
    // Each point takes 8 bytes: a 16-bit magnitude and a 16-bit phase for each of two ranges. The
    // image is untouched until this has passed.
    if (!c.has(8ul * points)) return 1;
    videoBandwidthBlock_t& v = s->image->formatDependent.format4.videoBandwidth;
    v.freq_step = step;
    v.no_of_points = points;
    for (int r = 0; r < 2; ++r) {
        // All magnitudes of a range come before its phases. Raw 8192 is a magnitude of 1.0 and raw
        // -96 a phase of -1.5.
        for (int i = 0; i < points; ++i) v.magnitude[r][i] = static_cast<float>(c.i16()) / 8192;
        for (int i = 0; i < points; ++i) v.phase[r][i] = static_cast<float>(c.i16()) / 64;
    }
    return 0;
}

// ---- FDLC ----------------------------------------------------------------------------------------------

Qzl_UInt8 EEPROMP_CWFDLCandMODULATIONFDLC_F1_parser(const Qzl_UInt8* data, Qzl_UInt16 cbData,
                                                    Format4_V2P_table* t) {
    // The block does not state its own ranges or point counts: they come from the V2P table, which
    // must therefore be filled before this runs. All checks precede the first write, so a refused
    // block leaves the old FDLC table whole.
    BlockCursor c(data, cbData);
    uint8_t tableMac = c.u8();
    if (c.fault) return 1;
    if (tableMac > FDLC_MAX_TABLES) {
        pell_printf("\tWarning - there are too many FDLC tables\n");
        return 1;
    }
    const int R = t->no_of_sensor_ranges;
    if (R > 2) {
        pell_printf("\tWarning - there are too many FDLC sensor ranges\n");
        return 1;
    }
    unsigned perTable = 4;
    for (int r = 0; r < R; ++r) {
        if (t->no_of_array_points[r] > F4_POINTS) {
            pell_printf("\tWarning - there are too many FDLC points in range %d\n", r);
            return 1;
        }
        // The first point of a range is not stored, and an empty range must not count as -1
        // points. Ranges of 5 and 3 points give 4 + 8 + 4 = 16 bytes per table, so three tables
        // need 48.
        perTable += 2u * (t->no_of_array_points[r] > 1 ? t->no_of_array_points[r] - 1 : 0);
    }
    if (!c.has(static_cast<unsigned long>(perTable) * tableMac)) return 1;
    FDLC_TABLE_t& f = t->FDLC_table;
    f.no_of_tables = tableMac;
    for (int k = 0; k < tableMac; ++k) {
        f.table[k].freq = c.u32();
        for (int r = 0; r < R; ++r) {
            const int n = t->no_of_array_points[r];
            for (int p = 1; p < n; ++p) f.table[k].correction[r][p] = c.u16();
            // Point 0 takes the correction of point 1, as the block has none for it.
            if (n > 1) f.table[k].correction[r][0] = f.table[k].correction[r][1];
        }
    }
    pell_printf("EEPROMP_FDLC_F1  offset %d ", c.offset);
    return 0;
}

Qzl_UInt8 EEPROMP_CWFDLC_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    pell_printf("CW FDLC Block Format 1 EEPROM\n");
    if (!s->isFormat(4)) {
        pell_printf("\tWarning - CW FDLC tables can only be parsed with Format 4 EEPROM\n");
        return 1;
    }
    // CW corrections belong to V2P table 0; the modulation block goes to table 1 through the same
    // parser.
    return EEPROMP_CWFDLCandMODULATIONFDLC_F1_parser(data, cbData, &s->image->formatDependent.format4.V2P_table[0]);
}

Qzl_UInt8 EEPROMP_MODULATIONFDLC_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    pell_printf("Modulation FDLC Block Format 1 EEPROM\n");
    if (!s->isFormat(4)) {
        pell_printf("\tWarning - Modulation FDLC tables can only be parsed with Format 4 EEPROM\n");
        return 1;
    }
    return EEPROMP_CWFDLCandMODULATIONFDLC_F1_parser(data, cbData, &s->image->formatDependent.format4.V2P_table[1]);
}

// ---- tensor spline ------------------------------------------------------------------------------------------

Qzl_UInt8 EEPROMP_3DSPLINE_F1_parser(const Qzl_UInt8* data, Qzl_UInt16 cbData, Spline3D_table* sp) {
    // Reads three coefficient counts and three orders, then the knots of each axis, then the
    // coefficients. The sizes are proved before anything is stored in the spline.
    BlockCursor c(data, cbData);
    int32_t num[3], order[3];
    for (int& n : num) n = c.u8();
    for (int& o : order) o = c.u8();
    if (c.fault) return 1;
    for (int a = 0; a < dorr3D_NUM; ++a) {
        if (num[a] > SPLINE_MAX_COEFFS) {
            pell_printf("\tError - there are too many knots in Tensor spline data\n");
            return 1;
        }
        if (order[a] > SPLINE_MAX_COEFFS) {
            pell_printf("\tError - there are too order points in Tensor spline data\n");
            return 1;
        }
        // Two values that each pass their own limit can still add up to more knots than an axis
        // has room for.
        if (num[a] + order[a] > SPLINE_MAX_KNOTS) {
            pell_printf("\tError - %d knots on axis %d do not fit\n", num[a] + order[a], a);
            return 1;
        }
    }
    // Knots take 2, 2 and 4 bytes on the three axes and a coefficient takes 3. With 4 coefficients
    // and order 2 on every axis that is 12 + 12 + 24 + 192 = 240 bytes.
    const unsigned long need = 2ul * (num[0] + order[0]) + 2ul * (num[1] + order[1]) + 4ul * (num[2] + order[2]) +
                               3ul * num[0] * num[1] * num[2];
    if (!c.has(need)) return 1;
    for (int a = 0; a < dorr3D_NUM; ++a) {
        sp->num[a] = num[a];
        sp->order[a] = order[a];
    }
    // Signed, in steps of 1/64: raw -640 is -10.0. The temperature knots are unsigned with 16384
    // as 1.0.
    for (int i = 0; i < num[0] + order[0]; ++i) sp->dBVKnots[i] = std::ldexp(static_cast<float>(c.i16()), -6);
    for (int i = 0; i < num[1] + order[1]; ++i) sp->tempKnots[i] = std::ldexp(static_cast<float>(c.u16()), -14);
    for (int i = 0; i < num[2] + order[2]; ++i) sp->freqKnots[i] = static_cast<float>(c.u32() * 1000.0);
    // In the block x runs fastest and z slowest, the reverse of how the array is indexed; changing
    // the loop order would scramble the surface.
    for (int z = 0; z < num[2]; ++z)
        for (int y = 0; y < num[1]; ++y)
            for (int x = 0; x < num[0]; ++x) {
                // The high byte and the low 16 bits are read in separate statements, which fixes
                // the order of the two reads.
                uint32_t raw = static_cast<uint32_t>(c.u8()) << 16;
                raw |= static_cast<uint32_t>(c.u16());
                // Extends the sign of a 24-bit value: 0xFFE000 becomes -8192, which the scale of 2
                // to the -13 turns into -1.0.
                int32_t value = (raw & 0x800000u) != 0 ? static_cast<int32_t>(raw) - 0x1000000 : static_cast<int32_t>(raw);
                sp->coeffs[x][y][z] = std::ldexp(static_cast<float>(value), -13);
            }
    // The extra 1 is the leading byte that EEPROMP_3DSPLINE_F1 skips, so the logged offset counts
    // from the start of the block.
    pell_printf("EEPROMP_3DSPLINE_F1  offset %d ", c.offset + 1);
    return 0;
}

Qzl_UInt8 EEPROMP_3DSPLINE_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    pell_printf("Tensor Spline 3D block Format 1 EEPROM\n");
    if (!s->isFormat(5)) {
        pell_printf("\tWarning - Tensor Spline 3D block can only be parsed with Format 5 EEPROM\n");
        return 1;
    }
    // An empty block would make cbData - 1 wrap to 65535 in 16 bits. The byte is skipped without
    // looking at its value.
    if (cbData < 1) return 1;   // the block-count byte
    return EEPROMP_3DSPLINE_F1_parser(data + 1, static_cast<Qzl_UInt16>(cbData - 1),
                                      &s->image->formatDependent.format5.V2P_table.Spline3D);
}

// ---- DC data ---------------------------------------------------------------------------------------------

Qzl_UInt8 EEPROMP_DC_DATA_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    pell_printf("DC Data block Format 1 EEPROM\n");
    if (!s->isFormat(5)) {
        pell_printf("\tWarning - DC Data block can only be parsed with Format 5 EEPROM\n");
        return 1;
    }
    // Shorter blocks carry only the rows up to DZ_VREF, at 16 bytes a row.
    const int rows = cbData >= 112 ? DZ_DC_DATA_NUM : DZ_VREF + 1;
    if (cbData < 16 * rows) return 1;
    float (&dc)[DZ_DC_DATA_NUM][DZ_DC_COEFFS_NUM] = s->image->formatDependent.format5.V2P_table.DCData;
    BlockCursor c(data, cbData);
    for (int row = 0; row < DZ_DC_DATA_NUM; ++row) {
        // Each row has its own binary scale: 1.0 is raw 8388608 at -23 but raw 2097152 at -21.
        const int scale = row == DZ_AUTO_ZERO_ERROR ? -31 : (row == DZ_VTHERM_2_TEMP ? -21 : -23);
        for (int col = 0; col < DZ_DC_COEFFS_NUM; ++col) {
            // Rows the block lacks are set to zero, not left with older data, and the cursor is
            // not advanced for them.
            dc[row][col] = row < rows ? std::ldexp(static_cast<float>(c.i32()), scale) : 0.0f;
            pell_printf("%f  ", dc[row][col]);
        }
    }
    pell_printf("EEPROMP_DCDATA_F1  offset %d ", c.offset);
    return 0;
}
