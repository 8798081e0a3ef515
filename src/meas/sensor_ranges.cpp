// The sensor record's range members: the range change and the third
// detector path, the chopper spike gate per range, the range switch points,
// the temperature-compensation tables and the reverse lookups that turn a
// power into the detector value a range would show.
#include <cmath>

#include "include/channel.h"
#include "qzl/core/int64.h"
#include "src/meas/maths.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_control.h"
#include "src/meas/wexel_v2p.h"
#include "src/utils/logging.h"

namespace {

constexpr uint32_t WEXEL_NOT_FOUND = 0x7FFFFFFF;
constexpr float RADC_LIMIT = 8191.0f;
constexpr int TC_SHIFT = 15;

bool isTSeries(const struct sensor* s, sensor_type_t type) {
    return s->type.series == T_SERIES && s->type.type == type;
}
bool isFormat4(const struct sensor* s) { return s->type.series == T_SERIES && s->type.eeprom_format == 4; }

Format123EepromRamImage_t& f123(struct sensor* s) { return s->eepromRamImage.formatDependent.format123; }
MeasPath* pathOf(const struct sensor* s) { return s->channel != nullptr ? s->channel->path : nullptr; }
m_mode_t channelMode(const struct sensor* s) { return s->channel != nullptr ? s->channel->mode : s->mode; }

void spikeGate(struct sensor* s, sensor_range_t range) {
    if (s->rangeDependentChopperSpikeCancellation != nullptr) s->rangeDependentChopperSpikeCancellation(s, range);
}

void selectLowerTables(struct sensor* s) {
    f123(s).cf_table.currentTable = 0;
    f123(s).TC_table.currentTable = 0;
}

// One Horner step per coefficient: v = ((v * T) >> 15) + c, wrapping in 64 bits.
int64_t tcPolynomial(const Qzl_Int64 c[5], UInt1_14 T) {
    int64_t v = qzl_i64(c[4]);
    for (int k = 3; k >= 0; --k) {
        auto product = static_cast<int64_t>(static_cast<uint64_t>(v) * static_cast<uint64_t>(T));
        v = static_cast<int64_t>(static_cast<uint64_t>(product >> TC_SHIFT) + static_cast<uint64_t>(qzl_i64(c[k])));
    }
    return v;
}

int32_t saturateToInt32(double v) {
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// A level in range-ADC codes: x 2^-17, at most 8191, truncated.
int16_t radcCode(float level) {
    float code = std::ldexp(level, -17);
    if (code > RADC_LIMIT) code = RADC_LIMIT;
    if (code < -32768.0f) code = -32768.0f;
    return static_cast<int16_t>(code);
}

Qzl_Int64 segmentValue(uint32_t index, int segment) {
    return qzl_mki64(static_cast<int64_t>(index) << (2 * segment + 33));
}

}  // namespace

// ---- ranges and the third path ------------------------------------------------------------

void sensor_changeRange(struct sensor* s, sensor_range_t range) {
    if (isTSeries(s, DORRIT)) return;
    if (MeasPath* path = pathOf(s)) path->SetSensorRange(range, s->mode);
    s->range = range;
    spikeGate(s, range);
    if (isFormat4(s)) return;
    if (range == RANGE_LOWER) {
        selectLowerTables(s);
        return;
    }
    Format123EepromRamImage_t& f = f123(s);
    if (f.cf_table.header.numberOfTables > 1) f.cf_table.currentTable = 1;
    if (f.TC_table.numberOfTables > 1) f.TC_table.currentTable = 1;
}

void sensor_setThirdPathOn(struct sensor* s) {
    if (s->sensorControl != nullptr) s->sensorControl->initSensorLatch(SENS_LATCH_VIRNA_THIRD_INIT);
    s->range = RANGE_LOWER;
    spikeGate(s, RANGE_LOWER);
    if (!isFormat4(s)) selectLowerTables(s);
}

void sensor_CW_rangeDependentChopperSpikeCancellation(struct sensor* s, sensor_range_t range) {
    MeasPath* path = pathOf(s);
    if (path == nullptr) return;
    const miscBlock_t& m = s->eepromRamImage.misc;
    const bool upper = range == RANGE_UPPER;
    const uint32_t width = upper ? m.spikeGateWidthUpper : m.spikeGateWidthLower;
    CW_params_t& p = path->cwParams();
    p.spikeGateDelay = upper ? m.spikeGateDelayUpper : m.spikeGateDelayLower;
    p.spikeGateBlank = (width * 18 + 9) / 10;
    pell_printf("rangeDependentChopperSpikeCancellation range %d delay %u blank %u\n", range, p.spikeGateDelay,
                p.spikeGateBlank);
    path->CWUpdateParams();
}

// ---- switch points ------------------------------------------------------------------------

void sensor_setRangeSwitchPoint(struct sensor* s, int16_t switchPoint) {
    Format123EepromRamImage_t& f = f123(s);
    f.switch_point_dbm = switchPoint / 256.0;
    f.switch_point_w = std::pow(10.0, f.switch_point_dbm / 10.0) / 1000.0;
    f.switch_point_lower_range = s->convertFromDbm(s, f.switch_point_dbm + 0.5);
    f.switch_point_upper_range = s->convertFromDbm(s, f.switch_point_dbm - 0.5);
}

void sensor_setRangeSwitchPointWexel(struct sensor*, Format4_V2P_table* t, float switchPoint, float hysteresis) {
    const float up = switchPoint + hysteresis, down = switchPoint - hysteresis;
    t->switch_point_dbm = switchPoint;
    t->switch_point_w = std::pow(10.0, switchPoint / 10.0) / 1000.0;
    t->switch_point_lower_range = std::pow(10.0, up / 10.0) / 1000.0;
    t->switch_point_upper_range = std::pow(10.0, down / 10.0) / 1000.0;
}

// ---- temperature compensation -------------------------------------------------------------

void sensor_generateTCTable(struct sensor* s, UInt1_14 T, uint16_t low, uint16_t high) {
    TC_TABLE_t& tc = f123(s).TC_table;
    for (unsigned p = low; p <= high && p < TC_MAX_POLYS; ++p) {
        const int64_t v = tcPolynomial(tc.TC_coeffs[p], T);
        tc.TC[p] = static_cast<uint16_t>(round32(static_cast<int32_t>(static_cast<uint32_t>(v)), 9));
    }
}

void sensor_generateZeroTCTable(struct sensor* s, UInt1_14 T) {
    TC_TABLE_t& tc = f123(s).TC_table;
    for (int r = 0; r < tc.zeroTable.numberOfEquations && r < 2; ++r)
        tc.zeroTC[r] = static_cast<int32_t>(static_cast<uint32_t>(tcPolynomial(tc.zeroTable.coeff[r], T)));
}

void sensor_updateTCTable(struct sensor* s) {
    const UInt1_14 T = s->sensorControl != nullptr ? s->sensorControl->temperatureBrune : 0;
    s->temp_at_last_TC_table_update = T;
    if (isFormat4(s)) {
        Format4_V2P_table* t = &s->eepromRamImage.formatDependent.format4.V2P_table[s->mode == PEAK_MODE ? 1 : 0];
        for (uint8_t r = 0; r < 2; ++r)
            if (t->no_of_array_points[r] > 0)
                V2P_generateTCTable(s, t, T, r, 0, static_cast<uint16_t>(t->no_of_array_points[r] - 1));
        V2P_generateZeroTCTable(s, t, T);
        V2P_TC_correct(s, t, 0);
        return;
    }
    const uint8_t polys = f123(s).TC_table.numberOfPolys;
    if (polys > 0) s->generateTCTable(s, T, 0, static_cast<uint16_t>(polys - 1));
    s->generateZeroTCTable(s, T);
}

Qzl_Int64 sensor_getTCValue(struct sensor* s, Qzl_Int64 m) {
    const TC_TABLE_t& tc = f123(s).TC_table;
    const TC_SUBTABLE_t& sub = tc.tables[tc.currentTable == 1 ? 1 : 0];
    uint64_t mask = (uint64_t{1} << 46) - 1;
    int index = 0;
    if (qzl_i64(m) >= 0) {
        const int b = m.msh == 0 ? findHighestBit(m.lsh, 16) : 32 + findHighestBit(static_cast<uint32_t>(m.msh), 8);
        if (b < 46) mask >>= (46 - b);
        index = b <= 14 ? 0 : (b - 15 > 31 ? 31 : b - 15);
    }
    // The table's entries from startIndex on; an empty sub-table answers its
    // first entry.
    const int first = sub.startIndex < TC_MAX_POLYS ? sub.startIndex : TC_MAX_POLYS - 1;
    const int count = sub.polyMac == 0 ? 1 : sub.polyMac;
    const int last = first + count - 1 < TC_MAX_POLYS ? first + count - 1 : TC_MAX_POLYS - 1;
    if (index <= sub.startPowerLevel) return ultoint64(tc.TC[first]);
    if (index >= sub.startPowerLevel + count - 1) return ultoint64(tc.TC[last]);
    const int k = index - sub.startPowerLevel + first;
    if (k + 1 > last) return ultoint64(tc.TC[last]);
    return linear_interpolation(qzl_mki64(static_cast<int64_t>(static_cast<uint64_t>(qzl_i64(m)) & mask)), tc.TC[k],
                                tc.TC[k + 1], static_cast<Qzl_UInt8>(index + TC_SHIFT), 0);
}

// ---- lookups ------------------------------------------------------------------------------

namespace {

template <typename T>
bool findInterval(T key, const T* data, uint32_t n, uint16_t* index) {
    *index = 0;
    if (n < 2) return false;
    uint32_t bottom = 0, top = n - 1;
    while (bottom < top) {
        const uint32_t mid = (top + bottom) / 2;
        if (key < data[mid]) {
            top = mid;
        } else if (key <= data[mid + 1]) {
            *index = static_cast<uint16_t>(mid);
            return true;
        } else {
            bottom = mid + 1;
        }
    }
    return false;
}

}  // namespace

bool sensor_findPowerInV2P_Wexel(float key, const float* data, uint32_t n, uint16_t* index) {
    return findInterval(key, data, n, index);
}

bool sensor_findCalPower(uint32_t key, const uint32_t* data, uint32_t n, uint16_t* index) {
    return findInterval(key, data, n, index);
}

Qzl_Int64 sensor_linear_interpolation(Qzl_Int64 Y0, Qzl_Int64 Y1, Qzl_Int64 X0, Qzl_Int64 X1, Qzl_Int64 X) {
    const double dX = int64tod(sub64(X1, X0));
    if (dX == 0.0) return Y0;   // a flat interval: its start
    const double fraction = int64tod(sub64(X, X0)) / dX;
    return add64(Y0, dtoint64(int64tod(sub64(Y1, Y0)) * fraction));
}

uint32_t sensor_reverseV2P_Wexel(struct sensor*, float V2P[2][V2P_SEGMENTS][V2P_SEGMENT_POINTS],
                                 sensor_range_t range, double power_W) {
    const int ri = range == RANGE_LOWER ? 0 : 1;
    const auto P = static_cast<float>(power_W);
    int s = 0;
    while (s < V2P_SEGMENTS && !(power_W <= V2P[ri][s][V2P_SEGMENT_POINTS - 1])) ++s;
    if (s == V2P_SEGMENTS) return WEXEL_NOT_FOUND;
    uint16_t i = 0;
    if (!sensor_findPowerInV2P_Wexel(P, V2P[ri][s], V2P_SEGMENT_POINTS, &i)) return WEXEL_NOT_FOUND;
    const int shift = 2 * s + 17;
    const auto below = static_cast<uint32_t>(i) << shift, above = static_cast<uint32_t>(i + 1) << shift;
    return static_cast<uint32_t>(interpolate_float32_int32(P, V2P[ri][s][i], V2P[ri][s][i + 1],
                                                           static_cast<int32_t>(below), static_cast<int32_t>(above)));
}

Qzl_Int64 sensor_reverseV2P(struct sensor* s, double power_dBm) {
    const uint32_t(&V2P)[V2P_SEGMENTS][V2P_SEGMENT_POINTS] = f123(s).V2P_table.V2P;
    const Qzl_Int64 p = s->convertFromDbm(s, power_dBm);
    const Qzl_Int64 scaled = right64(p, TC_SHIFT);
    const uint32_t X = conv64to32(scaled);
    int seg = 0;
    while (seg < V2P_SEGMENTS && X > V2P[seg][V2P_SEGMENT_POINTS - 1]) ++seg;
    if (seg == V2P_SEGMENTS || scaled.msh != 0) {
        // Above the table's last entry, or above the full scale (whose low
        // word would wrap): the top of segment 4.
        pell_printf("sensor_reverseV2P: power above the table\n");
        return segmentValue(V2P_SEGMENT_POINTS - 1, V2P_SEGMENTS - 1);
    }
    uint16_t i = 0;
    if (!sensor_findCalPower(X, V2P[seg], V2P_SEGMENT_POINTS, &i)) {
        pell_printf("sensor_reverseV2P: ERROR power_dBm not found\n");
        i = 0;
    }
    return sensor_linear_interpolation(segmentValue(i, seg), segmentValue(i + 1u, seg),
                                       qzl_mki64(static_cast<int64_t>(V2P[seg][i]) << TC_SHIFT),
                                       qzl_mki64(static_cast<int64_t>(V2P[seg][i + 1]) << TC_SHIFT), p);
}

void sensor_getVForPowerByRange(struct sensor* s, double power_W, float g, int32_t* dspLower, int32_t* dspUpper,
                                int16_t* lowerLower, int16_t* lowerUpper, int16_t* upperLower, int16_t* upperUpper) {
    eepromRamImage& img = s->eepromRamImage;
    float tL, tU;
    int32_t corrLower, corrUpper;
    if (isTSeries(s, WEXEL)) {
        auto& tables = img.formatDependent.format4.V2P_table;
        tL = static_cast<float>(sensor_reverseV2P_Wexel(s, tables[1].V2P, RANGE_LOWER, power_W));
        tU = static_cast<float>(sensor_reverseV2P_Wexel(s, tables[1].V2P, RANGE_UPPER, power_W));
        const ZTC_table_t& z = tables[channelMode(s) == PEAK_MODE ? 1 : 0].ZTC_table;
        corrLower = z.correction[0];
        corrUpper = z.correction[1];
    } else if (isTSeries(s, DORRIT)) {
        Format5_V2P_table& t = img.formatDependent.format5.V2P_table;
        tL = tU = static_cast<float>(sensor_reverseV2P_Wexel(s, t.V2P, RANGE_LOWER, power_W));
        corrLower = corrUpper = t.ZTCcorrection;
    } else {
        // Neither family has these levels (chosen: all zero).
        pell_printf("sensor_getVForPowerByRange()- ERROR, neither Wexel nor Dorrit\n");
        *dspLower = *dspUpper = 0;
        *lowerLower = *lowerUpper = *upperLower = *upperUpper = 0;
        return;
    }
    float ll = static_cast<float>(tL * 32.0), lu = static_cast<float>(tL * 32.0 / g);
    float ul = static_cast<float>(tU * 32.0), uu = static_cast<float>(tU * 32.0 / g);
    *dspLower = saturateToInt32(lu);
    *dspUpper = saturateToInt32(uu);
    ll += static_cast<float>(s->peak_zero[0][0]) + static_cast<float>(corrLower) * g;
    lu += static_cast<float>(s->peak_zero[0][1]) + static_cast<float>(corrLower);
    ul += static_cast<float>(s->peak_zero[1][0]) + static_cast<float>(corrUpper) * g;
    uu += static_cast<float>(s->peak_zero[1][1]) + static_cast<float>(corrUpper);
    *lowerLower = radcCode(ll);
    *lowerUpper = radcCode(lu);
    *upperLower = radcCode(ul);
    *upperUpper = radcCode(uu);
}
