/*
 * Decodes raw EEPROM blocks into the sensor's RAM image and registers the parser for each block
 * type and format. A parser walks its block with a BlockCursor, checks counts and lengths, then
 * stores into s->image; it returns 0 on success and 1 on a rejected block. The linearity parsers
 * go through an intermediate EEPROMB_LN_F1, and for a format 4 sensor the CW blocks fill
 * V2P_table[0] and the modulation blocks V2P_table[1]. Linearity must be parsed before a format 3
 * temperature block, because that parser takes its range and point counts from the same table. The
 * format-dependent part of the image is a union, so parsers test the sensor's format before
 * choosing a member to write.
 */
#include "src/meas/eeprom_user.h"

#include <cmath>
#include <cstring>

#include "qzl/core/int64.h"
#include "src/meas/v2p_xlate.h"
#include "src/utils/logging.h"

// A failed read leaves the offset where it was and sets fault, which makes has() refuse every
// later read or skip. Callers can therefore read several fields in a row and test fault once,
// before they trust the values. The offset never passes the 16-bit block length, so the casts
// below lose nothing.
uint32_t BlockCursor::take(unsigned cb) {
    if (!has(cb)) {
        fault = true;
        return 0;
    }
    uint32_t v = 0;
    // One- and two-byte values go through a variable of their own width; copying them straight
    // into v would give the right number on a little-endian host only.
    switch (cb) {
    case 1: { uint8_t b; CopyEnData(data_, &b, static_cast<Qzl_UInt16>(offset), 1); v = b; break; }
    case 2: { uint16_t w; CopyEnData(data_, &w, static_cast<Qzl_UInt16>(offset), 2); v = w; break; }
    default: CopyEnData(data_, &v, static_cast<Qzl_UInt16>(offset), 4); break;
    }
    offset += cb;
    return v;
}

// The second number of an entry is the format of the block, not of the sensor: temperature block
// format 3, for instance, is accepted only by a format 4 sensor. A new block format needs a row in
// formats, and a new block type a row in types as well.
void RegisterUserEepromB(EEPROM* e) {
    struct Entry {
        Qzl_UInt8 type, format;
        EepromParser parser;
    };
    static const struct {
        Qzl_UInt8 type;
        const char* name;
        Qzl_UInt8 importance;
    } types[] = {
        {1, "Linearity", 2}, {2, "Temp-Comp", 2}, {3, "Cal Factor", 2}, {4, "Header", 1}, {5, "Misc", 2},
        {6, "Basic Params", 2}, {8, "Auto-Filter", 2}, {9, "Modulation Linearity", 2},
        {10, "Modulation Temp-Comp", 2}, {11, "Modulation Cal Factor", 2}, {12, "Bandwidth", 2},
        {13, "Video Bandwidth", 2}, {14, "CW FDLC", 2}, {15, "Modulation FDLC", 2}, {16, "Tensor Spline 3D", 2},
        {17, "DC Data", 2},
    };
    static const Entry formats[] = {
        {1, 1, EEPROMP_LN_F1},           {2, 1, EEPROMP_TC_F1},           {2, 2, EEPROMP_TC_F2},
        {2, 3, EEPROMP_TC_F3},           {3, 1, EEPROMP_CF_F1},           {3, 2, EEPROMP_CF_F2},
        {3, 3, EEPROMP_CF_F3},           {4, 1, EEPROMP_HD_F1},           {5, 1, EEPROMP_MS_F1},
        {5, 2, EEPROMP_MS_F2},           {5, 3, EEPROMP_MS_F3},           {5, 4, EEPROMP_MS_F4},
        {6, 1, EEPROMP_BASICPARAMS_F1},  {6, 2, EEPROMP_BASICPARAMS_F2},  {8, 1, EEPROMP_AF_F1},
        {9, 1, EEPROMP_MODULATIONLN_F1}, {10, 3, EEPROMP_MODULATIONTC_F3}, {11, 3, EEPROMP_MODULATIONCF_F3},
        {12, 1, EEPROMP_BANDWIDTH_F1},   {13, 1, EEPROMP_VIDEOBANDWIDTH_F1}, {14, 1, EEPROMP_CWFDLC_F1},
        {15, 1, EEPROMP_MODULATIONFDLC_F1}, {16, 1, EEPROMP_3DSPLINE_F1}, {17, 1, EEPROMP_DC_DATA_F1},
    };
    for (const auto& t : types) RegisterEepromType(e, t.type, t.name, t.importance);
    for (const auto& f : formats) RegisterEepromFormat(e, f.type, f.format, f.parser);
}

// ---- header ----------------------------------------------------------------------------------

Qzl_UInt8 EEPROMP_HD_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    pell_printf("Header Block Format 1 EEPROM\n");
    // The fixed layout ends at 44 + 16 = 60 bytes, so this one test covers all the copies below.
    if (cbData < 60) return 1;
    headerBlock_t& h = s->image->header;
    // The text fields are copied at full width and no terminator is added, so a reader of the
    // image must limit itself to the array sizes. In the block the date comes before the place,
    // the reverse of the struct's order.
    CopyData(data, h.modelNumber, 0, 16);
    CopyData(data, h.serialNumber, 16, 10);
    CopyData(data, h.calDate, 26, 8);
    CopyData(data, h.calPlace, 34, 8);
    CopyData(data, &h.revMajor, 42, 1);
    CopyData(data, &h.revMinor, 43, 1);
    CopyData(data, h.trackingNumber, 44, 16);
    pell_printf("EEPROMP_HD_F1  offset %d ", 60);
    return 0;
}

// ---- linearity --------------------------------------------------------------------------------

Qzl_UInt8 EEPROMP_LNandMODULATIONLN_F1_reader(const Qzl_UInt8* data, Qzl_UInt16 cbData, EEPROMB_LN_F1* lin) {
    // A range that the block lacks keeps a zero header and a null pData, which later readers of
    // rgRange can rely on.
    std::memset(lin, 0, sizeof *lin);
    BlockCursor c(data, cbData);
    lin->rangeMac = c.u8();
    lin->powerMax = c.i16();
    if (c.fault || lin->rangeMac > 2) return 1;
    for (int r = 0; r < lin->rangeMac; ++r) {
        EEPROM_LN_F1_LR_HEADER& h = lin->rgRange[r].header;
        h.powerStart = c.i16();
        h.powerStep = c.i16();
        h.ptMac = c.u8();
        h.bytesPerPt = c.u8();
        if (c.fault) return 1;
        // GetPt builds a point from at most four bytes, and a width of 0 would give a range with
        // points but no data.
        if (h.bytesPerPt != 1 && h.bytesPerPt != 2 && h.bytesPerPt != 4) {
            pell_printf("\t!!! %d bytes per linearity point\n", h.bytesPerPt);
            return 1;
        }
        lin->rgRange[r].pData = c.here();
        // The product is at most 255 * 4 = 1020 bytes. Skipping also proves that the points lie
        // inside the block, so GetPt needs to check only the index.
        c.skip(static_cast<unsigned>(h.ptMac) * h.bytesPerPt);
        if (c.fault) {
            pell_printf("\t!!! linearity range %d runs past the block\n", r);
            return 1;
        }
    }
    pell_printf("EEPROMP_LNandMODULATIONLN_F1_reader  offset %d ", c.offset);
    return 0;
}

// Left-justifying puts points of different widths on one 32-bit scale: the two bytes 12 34 (hex)
// give 0x12340000, and the single byte 12 gives 0x12000000. The 0 returned for a bad index cannot
// be told from a stored point of 0.
Qzl_UInt32 EEPROMB_LN_F1_GetPt(const EEPROMB_LN_F1* lin, Qzl_UInt8 iRange, Qzl_UInt8 iPt) {
    if (iRange >= lin->rangeMac || iRange >= 2) return 0;
    const EEPROM_LN_F1_RG& rg = lin->rgRange[iRange];
    if (iPt >= rg.header.ptMac || rg.pData == nullptr) return 0;
    const uint8_t* p = rg.pData + static_cast<unsigned>(iPt) * rg.header.bytesPerPt;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | (i < rg.header.bytesPerPt ? p[i] : 0u);
    return v;
}

// Fills the starting arrays of one measurement path from a decoded linearity block. The caller
// must have limited each range to 64 points, since index 0 is taken by an added zero point and
// nothing here checks the array bounds.
void setFormat4EepromRamImage_From_EepromBLin1(const EEPROMB_LN_F1* lin, EepromSensor* s, Format4_V2P_table* t) {
    t->no_of_sensor_ranges = lin->rangeMac;
    // The new points make the results of any earlier run of the chain stale, so it has to start
    // again from its first stage.
    t->chainStarted = false;
    t->gain_ratio = calculateGainRatio(lin);
    // The sensor's copy is fixed point with 6 fraction bits, truncated: a ratio of 10.5 is stored
    // as 672. The CW and modulation blocks both write this one value, so the block parsed last
    // decides it.
    if (s->gain_ratio != nullptr) *s->gain_ratio = static_cast<int32_t>(64.0 * t->gain_ratio);
    if (!s->isFormat(4) && s->setRangeSwitchPointWexel != nullptr)
        s->setRangeSwitchPointWexel(s->owner, t, static_cast<float>(lin->rgRange[1].header.powerStart / 256.0f),
                                    0.5f);
    for (int r = 0; r < lin->rangeMac; ++r) {
        const EEPROM_LN_F1_LR_HEADER& h = lin->rgRange[r].header;
        // The count includes the zero point, so 64 EEPROM points give 65. The temperature parser
        // subtracts it again to find its number of polynomials.
        t->no_of_array_points[r] = static_cast<uint8_t>(h.ptMac + 1);
        t->Varray_initial[r][0] = 0;
        t->Parray[r][0] = 0;
        for (int p = 1; p <= h.ptMac; ++p) {
            t->Varray_initial[r][p] = static_cast<int32_t>(EEPROMB_LN_F1_GetPt(lin, r, static_cast<uint8_t>(p - 1)));
            // Start is in 1/256 dBm and step in 1/4096 dB, and the result is in watts. With
            // powerStart -5120 and powerStep 2048, point 3 is -20 + 2 * 0.5 = -19 dBm, or about
            // 1.26e-5 W.
            float start = static_cast<float>(h.powerStart) / 256.0f;
            auto dBm = static_cast<float>(start + h.powerStep * (p - 1) / 4096.0);
            t->Parray[r][p] = static_cast<float>(std::pow(10.0, static_cast<float>(dBm / 10)) / 1000);
        }
    }
}

namespace {

// The format-4 image holds the zero point and at most 64 EEPROM points per range.
bool fitsFormat4(const EEPROMB_LN_F1& lin) {
    for (int r = 0; r < lin.rangeMac; ++r)
        if (lin.rgRange[r].header.ptMac > F4_POINTS - 1) {
            pell_printf("\t!!! %d linearity points in range %d\n", lin.rgRange[r].header.ptMac, r);
            return false;
        }
    return true;
}

}  // namespace

// lin lives on the stack and points into data, so it is fully converted before the return. The
// conversion for other sensor formats reports success as true, which is turned into the parsers'
// 0.
Qzl_UInt8 EEPROMP_LN_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    pell_printf("Linearity Block Format 1 EEPROM\n");
    EEPROMB_LN_F1 lin;
    Qzl_UInt8 result = EEPROMP_LNandMODULATIONLN_F1_reader(data, cbData, &lin);
    if (result != 0) return result;
    if (s->isFormat(4)) {
        if (!fitsFormat4(lin)) return 1;
        setFormat4EepromRamImage_From_EepromBLin1(&lin, s, &s->image->formatDependent.format4.V2P_table[0]);
        return 0;
    }
    return setEepromRamImage_From_EepromBLin1(&lin, s) ? 0 : 1;
}

Qzl_UInt8 EEPROMP_MODULATIONLN_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    pell_printf("Modulation Path Linearity Block Format 1 EEPROM\n");
    EEPROMB_LN_F1 lin;
    Qzl_UInt8 result = EEPROMP_LNandMODULATIONLN_F1_reader(data, cbData, &lin);
    if (result != 0) return result;
    // The modulation path exists in the format-4 image only.
    if (!s->isFormat(4) || !fitsFormat4(lin)) return 1;
    setFormat4EepromRamImage_From_EepromBLin1(&lin, s, &s->image->formatDependent.format4.V2P_table[1]);
    return 0;
}

// ---- temperature compensation --------------------------------------------------------------------

Qzl_UInt8 EEPROMP_TC_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    pell_printf("Temperature Correction Block Format 1 EEPROM\n");
    // The table written below shares its storage with the format 4 and 5 images, so storing it for
    // such a sensor would overwrite their data.
    if (s->isFormat(4) || s->isFormat(5)) {
        pell_printf("Cannot have Format 4 EEPROM with a TC Format 1 block!\n");
        return 1;
    }
    BlockCursor c(data, cbData);
    uint8_t polyMac = c.u8();
    // The count byte is already consumed, so this asks for 20 bytes, five 32-bit coefficients, per
    // polynomial. Once it passes, none of the reads in the loop below can fault.
    if (c.fault || polyMac > 32 || !c.has(20ul * polyMac)) return 1;
    TC_TABLE_t& tc = s->image->formatDependent.format123.TC_table;
    tc.numberOfTables = 1;
    tc.numberOfPolys = polyMac;
    tc.currentTable = 0;
    // The start level is counted from the opposite end of a 33-level scale, to match the reversed
    // storage: 30 polynomials give a start of 3. Format 2 uses the same formula with a start of
    // its own.
    tc.tables[0] = {static_cast<uint8_t>(33 - polyMac), 0, polyMac};
    pell_printf("Temperature Format 1 EEPROM\n");
    pell_printf("Start power %d, number of polynomials %d\n", tc.tables[0].startPowerLevel, polyMac);
    for (int k = 0; k < polyMac; ++k) {
        BlockCursor p(data, cbData);
        // The polynomials are stored last first. With three of them, k = 0 skips 41 bytes to the
        // last one and k = 2 skips just the count byte.
        p.skip(1 + 20u * (polyMac - 1 - k));
        for (int j = 0; j < 5; ++j) tc.TC_coeffs[k][j] = qzl_mki64(p.i32());
    }
    // This block format carries no zero-drift polynomials, so two all-zero equations replace
    // whatever the image held.
    tc.zeroTable.numberOfEquations = 2;
    std::memset(tc.zeroTable.coeff, 0, sizeof tc.zeroTable.coeff);
    return 0;
}

// Works in two passes: the first walks the whole block, checks it and notes where each table
// starts; the second stores. A rejected block therefore leaves the image untouched.
Qzl_UInt8 EEPROMP_TC_F2(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    if (s->isFormat(4) || s->isFormat(5)) {
        pell_printf("Cannot have Format 4 EEPROM with a TC Format 2 block!\n");
        return 1;
    }
    BlockCursor c(data, cbData);
    uint8_t numberOfTables = c.u8();
    pell_printf("\tTemperature Format 2 EEPROM containing %d tables of polynomials.\n", numberOfTables);
    if (c.fault || numberOfTables > 2) {
        pell_printf("\t!!! too many TC tables\n");
        return 1;
    }
    struct BlockTable {
        uint8_t start, polyMac;
        unsigned offset;   // of its first polynomial
    } bt[2] = {};
    unsigned total = 0;
    for (int t = 0; t < numberOfTables; ++t) {
        bt[t].start = c.u8();
        bt[t].polyMac = c.u8();
        bt[t].offset = c.offset;
        if (c.fault) return 1;
        pell_printf("\tTable %d starts at power level %d and contains %d polynomials.\n", t, bt[t].start,
                    bt[t].polyMac);
        if (bt[t].polyMac > 32) {
            pell_printf("\t!!! too many TC polynomials\n");
            return 1;
        }
        total += bt[t].polyMac;
        // A skip past the end is not tested here. The fault stays set, so the test in the next
        // round, or the one after the equation count, rejects the block.
        c.skip(20u * bt[t].polyMac);
    }
    pell_printf("\n\tGiving a total of %d polynomials.\n\n", total);
    // Both tables share the single TC_coeffs array, so their sum is limited as well as each count:
    // two tables of 20 are refused although each would fit.
    if (total > TC_MAX_POLYS) {
        pell_printf("\t!!! too many TC polynomials\n");
        return 1;
    }
    uint8_t equations = c.u8();
    if (c.fault) return 1;
    pell_printf("\tZero TC table contains %d polynomials.\n", equations);
    if (equations > 2) {
        pell_printf("\t!!! too many zero TC polynomials\n");
        return 1;
    }
    unsigned zeroOffset = c.offset;
    c.skip(20u * equations);
    if (c.fault) return 1;

    TC_TABLE_t& tc = s->image->formatDependent.format123.TC_table;
    tc.numberOfTables = numberOfTables;
    tc.numberOfPolys = static_cast<uint8_t>(total);
    unsigned index = 0;
    // Tables and the polynomials within them are both reversed. Suppose the block has table 0 with
    // start 0 and 20 polynomials, and table 1 with start 18 and 12. Table 1 is stored first, with
    // start level 33 - 30 = 3 and index 0; table 0 follows with start level 33 - 20 = 13 and index
    // 12.
    for (int o = 0; o < numberOfTables; ++o) {
        const BlockTable& b = bt[numberOfTables - 1 - o];
        tc.tables[o] = {static_cast<uint8_t>(33 - (b.start + b.polyMac)), static_cast<uint8_t>(index), b.polyMac};
        pell_printf("\tTable %d (index %d) starts at power level %d, with %d polynomials (offset %d).\n", o, index,
                    tc.tables[o].startPowerLevel, b.polyMac, b.offset);
        for (int q = b.polyMac - 1; q >= 0; --q, ++index) {
            BlockCursor p(data, cbData);
            p.skip(b.offset + 20u * q);
            for (int j = 0; j < 5; ++j) tc.TC_coeffs[index][j] = qzl_mki64(p.i32());
        }
    }
    tc.zeroTable.numberOfEquations = equations;
    std::memset(tc.zeroTable.coeff, 0, sizeof tc.zeroTable.coeff);
    // Unlike the tables above, the zero equations keep their block order. Equations that the block
    // does not supply stay zero from the memset.
    BlockCursor z(data, cbData);
    z.skip(zeroOffset);
    for (int q = 0; q < equations; ++q)
        for (int j = 0; j < 5; ++j) tc.zeroTable.coeff[q][j] = qzl_mki64(z.i32());
    // Selects the last stored table, which is the first one in the block. With no tables the index
    // stays 0 instead of wrapping to 255.
    tc.currentTable = static_cast<uint8_t>(numberOfTables == 0 ? 0 : numberOfTables - 1);
    pell_printf("EEPROMP_TC_F2  offset %d ", c.offset);
    return 0;
}

// Shared by the CW and modulation paths. The block does not state its point counts; they come from
// t, so a table filled from another linearity block would make the cursor read the polynomials at
// the wrong places.
Qzl_UInt8 EEPROMP_TCandMODULATIONTC_F3_parser(const Qzl_UInt8* data, Qzl_UInt16 cbData, Format4_V2P_table* t) {
    BlockCursor c(data, cbData);
    const int R = t->no_of_sensor_ranges;
    uint8_t numberOfTables = c.u8();
    if (c.fault) return 1;
    if (numberOfTables != R || R > 2) {
        pell_printf("\t!!! Number of TC tables does not match linearity block\n");
        return 1;
    }
    // Sizes first: nothing is stored from a block that does not hold its tables.
    unsigned need = 0;
    for (int r = 0; r < R; ++r) {
        int n = t->no_of_array_points[r];
        if (n > F4_POINTS) return 1;
        // The zero point has no polynomial in the block, so a range of n array points takes n - 1
        // of them. Two ranges of 65 points need 2 * 64 * 20 = 2560 bytes.
        need += 20u * (n > 1 ? n - 1 : 0);
    }
    // The extra byte is the count of zero equations that follows the polynomials.
    if (!c.has(need + 1)) return 1;
    // The cursor runs straight through the block while the targets run backwards, from the last
    // range to the first and from the last point down to 1. With two ranges of 65 points, the
    // first polynomial lands in coeff[1][64] and the 65th in coeff[0][64].
    for (int tb = 0; tb < R; ++tb) {
        int r = R - 1 - tb;
        int n = t->no_of_array_points[r];
        for (int q = 0; q < n - 1; ++q) {
            int p = n - 1 - q;
            for (int k = 0; k < 5; ++k) t->TC_table.coeff[r][p][k] = c.i32();
        }
        if (n > 1) std::memcpy(t->TC_table.coeff[r][0], t->TC_table.coeff[r][1], sizeof t->TC_table.coeff[r][0]);
    }
    uint8_t equations = c.u8();
    if (equations != R) {
        pell_printf("\t!!! Number of ZTC equations does not match linearity block\n");
        return 1;
    }
    pell_printf("\tZero TC table contains %d polynomials.\n", equations);
    if (!c.has(20ul * equations)) return 1;
    // The zero equations also come last range first. A one-range sensor has its unused second
    // equation cleared below, so no old coefficients remain there.
    for (int j = 0; j < equations; ++j)
        for (int k = 0; k < 5; ++k) t->ZTC_table.coeff[R - 1 - j][k] = c.i32();
    if (R == 1) std::memset(t->ZTC_table.coeff[1], 0, sizeof t->ZTC_table.coeff[1]);
    return 0;
}

Qzl_UInt8 EEPROMP_TC_F3(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    pell_printf("CW Path Temperature Format 3 EEPROM.\n");
    // Format 4 is the only image with per-point temperature tables; for any other sensor this
    // write would land on another member of the union.
    if (!s->isFormat(4)) return 1;
    return EEPROMP_TCandMODULATIONTC_F3_parser(data, cbData, &s->image->formatDependent.format4.V2P_table[0]);
}

Qzl_UInt8 EEPROMP_MODULATIONTC_F3(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    pell_printf("Modulation Path Temperature Format 3 EEPROM.\n");
    if (!s->isFormat(4)) return 1;
    return EEPROMP_TCandMODULATIONTC_F3_parser(data, cbData, &s->image->formatDependent.format4.V2P_table[1]);
}

// ---- cal factors ---------------------------------------------------------------------------------

namespace {

// Block powers are in 1/256 dBm, so -7680 means -30 dBm. A sensor without a conversion function
// gets a level of zero.
Qzl_Int64 fromDbm(EepromSensor* s, int16_t power) {
    return s->convertFromDbm != nullptr ? s->convertFromDbm(s->owner, power / 256.0) : Qzl_Int64{0, 0};
}

// Takes 8 bytes per point and reports no failure, so callers compare the whole table size with the
// block length first. The stride is fixed; the bytesPerPoint read from the block is stored but
// does not change it.
void readPoints(BlockCursor& c, Frequency_Correction_t* points, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        points[i].freq = c.u32();
        points[i].cfPowerLow = c.u16();
        points[i].cfPowerHigh = c.u16();
    }
}

// consumed is the full size counted from the start of the block, not from the cursor. It is
// calculated in a wider type than the 16-bit length, so it cannot wrap to a small value that would
// pass.
bool offTheEnd(unsigned long consumed, Qzl_UInt16 cbData) {
    if (consumed <= cbData) return false;
    pell_printf("\t!!! We have parsed off the end of the block, must be a duff block \n");
    return true;
}

}  // namespace

Qzl_UInt8 EEPROMP_CF_F1(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    pell_printf("Calibration Block Format 1 EEPROM\n");
    if (s->isFormat(4) || s->isFormat(5)) {
        pell_printf("Cannot have Format 4 EEPROM with a CF Format 1 block!\n");
        return 1;
    }
    BlockCursor c(data, cbData);
    int16_t powerLow = c.i16();
    int16_t powerHigh = c.i16();
    uint16_t ptMac = c.u16();
    uint8_t bytesPerPoint = c.u8();
    uint16_t bitWeight = c.u16();
    if (c.fault || ptMac > CF_MAX_POINTS) return 1;
    // The header takes 2 + 2 + 2 + 1 + 2 = 9 bytes, so 100 points need 809.
    unsigned long consumed = 9 + 8ul * ptMac;
    pell_printf("EEPROMP_CF_F1  offset %lu ", consumed);
    if (offTheEnd(consumed, cbData)) return 1;
    CF_TABLE_t& cf = s->image->formatDependent.format123.cf_table;
    cf.header = {1, ptMac, bytesPerPoint, bitWeight};
    cf.currentTable = 0;
    cf.current[0].pwrscw_Low = fromDbm(s, powerLow);
    cf.current[0].pwrscw_High = fromDbm(s, powerHigh);
    readPoints(c, cf.CF_tables[0], ptMac);
    return 0;
}

Qzl_UInt8 EEPROMP_CF_F2(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    if (s->isFormat(4) || s->isFormat(5)) {
        pell_printf("Cannot have Format 4 EEPROM with a CF Format 2 block!\n");
        return 1;
    }
    BlockCursor c(data, cbData);
    uint8_t tables = c.u8();
    uint16_t ptMac = c.u16();
    uint8_t bytesPerPoint = c.u8();
    uint16_t bitWeight = c.u16();
    if (c.fault) return 1;
    pell_printf("Calibration Block Format 2 EEPROM - there are %d tables with %d points.\n", tables, ptMac);
    if (ptMac > CF_MAX_POINTS) {
        pell_printf("\tWarning - there are too many cf points");
        return 1;
    }
    if (tables < 1 || tables > 2) {
        pell_printf("\t!!! %d cal factor tables\n", tables);
        return 1;
    }
    // A 6-byte header is followed, per table, by two 2-byte powers and 8 bytes per point. Two
    // tables of 100 points need 6 + 2 * 804 = 1614 bytes.
    if (offTheEnd(6 + tables * (4 + 8ul * ptMac), cbData)) return 1;
    CF_TABLE_t& cf = s->image->formatDependent.format123.cf_table;
    cf.header = {tables, ptMac, bytesPerPoint, bitWeight};
    // The last table becomes the current one: index 0 for a single table, 1 for two.
    cf.currentTable = static_cast<int8_t>(tables - 1);
    for (int t = 0; t < tables; ++t) {
        int16_t powerLow = c.i16();
        int16_t powerHigh = c.i16();
        cf.current[t].pwrscw_Low = fromDbm(s, powerLow);
        cf.current[t].pwrscw_High = fromDbm(s, powerHigh);
        readPoints(c, cf.CF_tables[t], ptMac);
    }
    return 0;
}

// Stores into cf only after the whole block has been checked. byte_count is set even on failure:
// to the header bytes read if the header or a count is refused, or to the full calculated size if
// that runs past the block.
Qzl_UInt8 EEPROMP_CFandMODULATIONCF_F3_parser(const Qzl_UInt8* data, Qzl_UInt16 cbData, CF_TABLE_t* cf,
                                              Qzl_UInt16* byte_count) {
    BlockCursor c(data, cbData);
    uint8_t tables = c.u8();
    uint16_t ptMac = c.u16();
    uint8_t bytesPerPoint = c.u8();
    uint16_t bitWeight = c.u16();
    *byte_count = static_cast<Qzl_UInt16>(c.offset);
    if (c.fault) return 1;
    if (tables != 2) {
        pell_printf("\t!!! Number of CF tables not equal to 2\n");
        return 1;
    }
    if (ptMac > CF_MAX_POINTS) {
        pell_printf("\tWarning - there are too many cf points");
        return 1;
    }
    pell_printf("\tFreq bit weight is %x, there are %d bytes per point.\n\n", bitWeight, bytesPerPoint);
    // Each of the two tables holds 6 bytes per point, a 4-byte frequency and a 2-byte factor, so
    // 50 points need 606 bytes. All of table 0 comes before table 1.
    unsigned long consumed = 6 + 12ul * ptMac;
    *byte_count = static_cast<Qzl_UInt16>(consumed);
    if (offTheEnd(consumed, cbData)) return 1;
    cf->header = {2, ptMac, bytesPerPoint, bitWeight};
    cf->currentTable = 1;
    for (int t = 0; t < 2; ++t) {
        // This format has one factor per frequency and no power levels. The levels are cleared and
        // the factor is stored as both the low- and high-power value, which fits it to the
        // structure used by formats 1 and 2 without any power dependence.
        cf->current[t].pwrscw_Low = cf->current[t].pwrscw_High = Qzl_Int64{0, 0};
        for (unsigned i = 0; i < ptMac; ++i) {
            FRQHZ freq = c.u32();
            CALFCT factor = c.u16();
            cf->CF_tables[t][i] = {freq, factor, factor};
        }
    }
    return 0;
}

Qzl_UInt8 EEPROMP_CF_F3(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    pell_printf("CW Path Cal Factor Format 3 EEPROM.\n");
    if (!s->isFormat(4)) {
        pell_printf("Cannot have Format 1/2/3 EEPROM with a CF Format 3 block!\n");
        return 1;
    }
    // The shared parser requires somewhere to put its byte count; the value is not used here.
    Qzl_UInt16 count = 0;
    return EEPROMP_CFandMODULATIONCF_F3_parser(data, cbData, &s->image->formatDependent.format4.V2P_table[0].cf_table,
                                               &count);
}

Qzl_UInt8 EEPROMP_MODULATIONCF_F3(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* s) {
    pell_printf("Modulation Path Cal Factor Format 3 EEPROM.\n");
    if (!s->isFormat(4)) {
        pell_printf("Cannot have Format 1/2/3 EEPROM with a Mod CF Format 3 block!\n");
        return 1;
    }
    Qzl_UInt16 count = 0;
    return EEPROMP_CFandMODULATIONCF_F3_parser(data, cbData, &s->image->formatDependent.format4.V2P_table[1].cf_table,
                                               &count);
}
