// Detector value to power for the 622X family and the T-Series families
// other than wexel and dorrit: zero, range and cal adjustment, temperature
// compensation and the V2P lookup, all in 64-bit integer arithmetic.  The
// power scale out of the lookup has a table entry e for e x 2^15.
#include <cstdint>

#include "include/channel.h"
#include "qzl/core/int64.h"
#include "src/meas/maths.h"
#include "src/meas/sensor.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"

namespace {

constexpr int TC_FRACTION_BITS = 14, CAL_FRACTION_BITS = 16;
constexpr int FIND_TC_MAX_STEPS = 100;

bool isTSeries(const struct sensor* s) { return s->type.series == T_SERIES; }
int rangeIndex(const struct sensor* s) { return s->range == RANGE_UPPER ? 0 : 1; }
V2P_TABLE_t& v2pTable(struct sensor* s) { return s->eepromRamImage.formatDependent.format123.V2P_table; }

const uint32_t (*v2pOf(struct sensor* s))[V2P_SEGMENT_POINTS] {
    return isTSeries(s) ? v2pTable(s).V2P : s->QV622X_sensor.V2P;
}

// Below the start of a range of a virna head: the straight line through zero
// and the range's start point.
Qzl_Int64 virnaStartLine(struct sensor* s, Qzl_Int64 X, int msb) {
    const V2P_TABLE_t& t = v2pTable(s);
    const int r = rangeIndex(s);
    int rs = t.range_start_P_significant_bits[r] + msb - 63;
    if (rs < 0) rs = 0;
    if (qzl_i64(t.range_start_V[r]) == 0) return Qzl_Int64{0, 0};   // no start point: no line
    const Qzl_Int64 product = mpy64(right64(X, rs), ultoint64(t.range_start_P[r]));
    return left64(div64(product, t.range_start_V[r]), rs + 15);
}

}  // namespace

Qzl_Int32 ChannelAB::channel_zeroAdjust(Qzl_Int32 meas32) {
    const bool upper = isTSeries(sensor) && sensor->range == RANGE_UPPER;
    Qzl_Int32 result = static_cast<Qzl_Int32>(static_cast<uint32_t>(meas32) -
                                              static_cast<uint32_t>(upper ? sensor->zero_upper_range
                                                                          : sensor->zero_lower_range));
    if (isTSeries(sensor)) {
        const int32_t ztc = sensor->eepromRamImage.formatDependent.format123.TC_table.zeroTC[rangeIndex(sensor)];
        result = static_cast<Qzl_Int32>(static_cast<uint32_t>(result) - static_cast<uint32_t>(ztc));
        ZTC_corr_meas = ztc;
    }
    return result;
}

Qzl_Int64 ChannelAB::channel_rangeAndCalAdjust(Qzl_Int32 meas32) {
    if (isTSeries(sensor)) {
        const Qzl_Int64 adj = sensor->range == RANGE_UPPER ? v2pTable(sensor).gain_ratio_times_cal_offset
                                                           : ultoint64(v2pTable(sensor).cal_offset);
        return channel_mpy64AndOverflowDetect(meas32, adj, meas32, CAL_FRACTION_BITS);
    }
    const Qzl_Int64 adj = ultoint64(sensor->eepromRamImage.formatDependent.qv622x.cal_offset);
    return right64(mpy64(adj, ltoint64(meas32)), 19);
}

Qzl_Int64 ChannelAB::channel_mpy64AndOverflowDetect(Qzl_Int32 value32, Qzl_Int64 value64, Qzl_Int32 signChk,
                                                    short fractional_bit) {
    const int shiftBit = 32 - fractional_bit;
    const int64_t lo = static_cast<int64_t>(static_cast<uint64_t>(value64.lsh) * static_cast<int64_t>(value32)) >>
                       fractional_bit;
    const int64_t hiProd = static_cast<int64_t>(value64.msh) * static_cast<int64_t>(value32);
    const int64_t hi = static_cast<int64_t>(static_cast<uint64_t>(hiProd) << shiftBit);
    if (signChk > 0) {
        if (lo > qzl_i64(max_int64_pos) - hi) mpy64_overflow = 1;
        else mpy64_overflow = static_cast<uint32_t>((static_cast<uint64_t>(hiProd) >> 32) & 0xFFFFFFFFu) << shiftBit;
    } else {
        mpy64_overflow = 0;
    }
    return qzl_mki64(static_cast<int64_t>(static_cast<uint64_t>(lo) + static_cast<uint64_t>(hi)));
}

Qzl_Int64 ChannelAB::channel_tempCorr(Qzl_Int64 meas64) {
    const Qzl_Int64 factor = sensor->getTCValue(sensor, meas64);
    TC_corr_meas = factor;
    return channel_mpy64AndOverflowDetect(static_cast<Qzl_Int32>(factor.lsh), meas64, meas64.msh, TC_FRACTION_BITS);
}

Qzl_Int64 ChannelAB::channel_findCalTCCorr(Qzl_Int64 cal_char) {
    Qzl_Int64 below = right64(cal_char, 2), above = left64(cal_char, 2);
    Qzl_Int64 result = {0, 0};
    // Chosen: a target of 0 or 1 needs no bisection and gets the factor of
    // the target itself.
    Qzl_Int64 factor = sensor->getTCValue(sensor, cal_char);
    int count = 0;
    while (cmpr64(right64(result, 1), right64(cal_char, 1)) != 0 && count < FIND_TC_MAX_STEPS) {
        ++count;
        const Qzl_Int64 x = right64(add64(below, above), 1);
        factor = sensor->getTCValue(sensor, x);
        result = right64(mpy64(x, factor), TC_FRACTION_BITS);
        if (cmpr64(result, cal_char) > 0) above = x;
        if (cmpr64(result, cal_char) < 0) below = x;
    }
    if (count == FIND_TC_MAX_STEPS)
        pell_printf("Temp compensation didn't converge. TC_corr = (%x,%x) cal_char = (%x,%x)\n", factor.msh,
                    factor.lsh, cal_char.msh, cal_char.lsh);
    else
        pell_printf("Temp compensation did converge. TC_corr = (%x,%x), cal_char = (%x,%x)\n", factor.msh, factor.lsh,
                    cal_char.msh, cal_char.lsh);
    return factor;
}

Qzl_Int64 ChannelAB::channel_V2P(Qzl_Int64 meas64) {
    const uint32_t(*V2P)[V2P_SEGMENT_POINTS] = v2pOf(sensor);
    Qzl_Int64 X = meas64;
    int segment = 0, msb = 39;
    if (X.msh > 0) {
        const int p = findHighestBit(static_cast<Qzl_UInt32>(X.msh) & 0xFFFFu, 8);
        const int highest = (static_cast<uint32_t>(X.msh) >= 0x8000u) ? 15 : p;
        if (highest < 0) {
            handle_assert_error("highestBit != 31", "src/meas/channel_power_chain", __LINE__);
            return Qzl_Int64{0, 0};
        }
        int hb = highest + 32;
        if (hb > 46) {
            X = qzl_mki64((int64_t(1) << 47) - 1);
            hb = 47;
        }
        msb = hb + 1;
        int n = (47 - msb) >> 1;
        if (n < 0) n = 0;
        if (n > 4) n = 4;
        segment = 4 - n;
    }
    const uint64_t bits = static_cast<uint64_t>(qzl_i64(X));
    const int index = static_cast<int>((bits >> (33 + 2 * segment)) & 0x3F);

    if (isTSeries(sensor) && sensor->type.type == VIRNA && sensor->range != RANGE_LOWER &&
        cmpr64(X, v2pTable(sensor).range_start_V[rangeIndex(sensor)]) < 0)
        return virnaStartLine(sensor, X, msb);
    if ((segment == 0 && index == 0) || X.msh < 0) return right64(mpy64(X, ultoint64(V2P[0][1])), 18);
    const uint64_t mask = (uint64_t(1) << (33 + 2 * segment)) - 1;
    const Qzl_Int64 frac = qzl_mki64(static_cast<int64_t>((bits & mask) >> (2 * segment)));
    return linear_interpolation(frac, V2P[segment][index], V2P[segment][index + 1], 18, 15);
}
