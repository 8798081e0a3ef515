/*
 * Computes logarithms of 64-bit powers from a table, rounds fixed-point numbers and interpolates
 * curves that do not overshoot their knots. log_lookup finds the leading bit with findHighestBit,
 * indexes the table with the nine bits below it and passes the remaining bits to
 * linear_interpolation. The curve code is one set of templates for float and double: pchip and
 * pchip32 take the semaphore, set the working sizes and call interpolate, which gets its knot
 * slopes from slopes.
 */
#include "src/meas/maths.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "qzl/core/int64.h"

// The 513th entry exists so that index + 1 is still inside the table at index 511. The values fall
// as the index rises, so the difference between neighbours is negative.
const Qzl_UInt32 log_table[513] = {
    30102, 30018, 29933, 29849, 29765, 29680, 29597, 29513, 29429, 29346, 29262, 29179,
    29096, 29014, 28931, 28848, 28766, 28684, 28602, 28520, 28438, 28357, 28275, 28194,
    28113, 28032, 27951, 27871, 27790, 27710, 27630, 27550, 27470, 27390, 27310, 27231,
    27151, 27072, 26993, 26914, 26836, 26757, 26679, 26600, 26522, 26444, 26366, 26288,
    26211, 26133, 26056, 25979, 25902, 25825, 25748, 25671, 25595, 25518, 25442, 25366,
    25290, 25214, 25138, 25063, 24987, 24912, 24837, 24762, 24687, 24612, 24537, 24463,
    24388, 24314, 24240, 24166, 24092, 24018, 23944, 23871, 23797, 23724, 23651, 23578,
    23505, 23432, 23359, 23287, 23214, 23142, 23070, 22998, 22926, 22854, 22782, 22711,
    22639, 22568, 22497, 22425, 22354, 22283, 22213, 22142, 22071, 22001, 21931, 21860,
    21790, 21720, 21650, 21581, 21511, 21441, 21372, 21303, 21234, 21164, 21095, 21027,
    20958, 20889, 20821, 20752, 20684, 20616, 20547, 20479, 20411, 20344, 20276, 20208,
    20141, 20074, 20006, 19939, 19872, 19805, 19738, 19671, 19605, 19538, 19472, 19405,
    19339, 19273, 19207, 19141, 19075, 19009, 18944, 18878, 18813, 18747, 18682, 18617,
    18552, 18487, 18422, 18357, 18293, 18228, 18164, 18099, 18035, 17971, 17907, 17843,
    17779, 17715, 17651, 17587, 17524, 17460, 17397, 17334, 17271, 17208, 17145, 17082,
    17019, 16956, 16894, 16831, 16769, 16706, 16644, 16582, 16520, 16458, 16396, 16334,
    16272, 16211, 16149, 16088, 16026, 15965, 15904, 15843, 15781, 15721, 15660, 15599,
    15538, 15478, 15417, 15357, 15296, 15236, 15176, 15116, 15056, 14996, 14936, 14876,
    14816, 14757, 14697, 14638, 14578, 14519, 14460, 14401, 14342, 14283, 14224, 14165,
    14106, 14048, 13989, 13931, 13872, 13814, 13756, 13697, 13639, 13581, 13523, 13466,
    13408, 13350, 13292, 13235, 13177, 13120, 13063, 13005, 12948, 12891, 12834, 12777,
    12720, 12663, 12607, 12550, 12493, 12437, 12380, 12324, 12268, 12212, 12155, 12099,
    12043, 11987, 11932, 11876, 11820, 11764, 11709, 11653, 11598, 11543, 11487, 11432,
    11377, 11322, 11267, 11212, 11157, 11102, 11047, 10993, 10938, 10884, 10829, 10775,
    10720, 10666, 10612, 10558, 10504, 10450, 10396, 10342, 10288, 10235, 10181, 10127,
    10074, 10020, 9967, 9914, 9860, 9807, 9754, 9701, 9648, 9595, 9542, 9490,
    9437, 9384, 9331, 9279, 9226, 9174, 9122, 9069, 9017, 8965, 8913, 8861,
    8809, 8757, 8705, 8653, 8602, 8550, 8498, 8447, 8395, 8344, 8292, 8241,
    8190, 8139, 8088, 8037, 7986, 7935, 7884, 7833, 7782, 7731, 7681, 7630,
    7580, 7529, 7479, 7428, 7378, 7328, 7278, 7228, 7178, 7128, 7078, 7028,
    6978, 6928, 6878, 6829, 6779, 6730, 6680, 6631, 6581, 6532, 6483, 6433,
    6384, 6335, 6286, 6237, 6188, 6139, 6090, 6042, 5993, 5944, 5896, 5847,
    5799, 5750, 5702, 5654, 5605, 5557, 5509, 5461, 5413, 5365, 5317, 5269,
    5221, 5173, 5125, 5078, 5030, 4982, 4935, 4887, 4840, 4793, 4745, 4698,
    4651, 4604, 4556, 4509, 4462, 4415, 4368, 4322, 4275, 4228, 4181, 4135,
    4088, 4041, 3995, 3948, 3902, 3856, 3809, 3763, 3717, 3671, 3624, 3578,
    3532, 3486, 3440, 3394, 3349, 3303, 3257, 3211, 3166, 3120, 3075, 3029,
    2984, 2938, 2893, 2848, 2802, 2757, 2712, 2667, 2622, 2577, 2532, 2487,
    2442, 2397, 2352, 2308, 2263, 2218, 2174, 2129, 2085, 2040, 1996, 1951,
    1907, 1863, 1818, 1774, 1730, 1686, 1642, 1598, 1554, 1510, 1466, 1422,
    1378, 1335, 1291, 1247, 1204, 1160, 1116, 1073, 1029, 986, 943, 899,
    856, 813, 770, 727, 683, 640, 597, 554, 511, 469, 426, 383,
    340, 297, 255, 212, 169, 127, 84, 42, 0,
};

PCHIP* pchip = nullptr;

void pchipCreate() {
    if (pchip == nullptr) pchip = new PCHIP;
}

// Each step that leaves a nonzero rest moves the data down and adds its width. With data 0x500 and
// shift 8: 8 leaves 5, 4 would leave nothing, 2 leaves 1, 1 would leave nothing, so the result is
// 8 + 2 = 10.
int findHighestBit(Qzl_UInt32 data, Qzl_UInt8 shift) {
    if (data == 0) return -1;
    int bit = 0;
    for (unsigned step = shift; step != 0; step >>= 1) {
        // Shifting a 32-bit value by 32 or more is undefined, so larger steps are skipped.
        if (step < 32 && (data >> step) != 0) {
            data >>= step;
            bit += static_cast<int>(step);
        }
    }
    return static_cast<Qzl_Int8>(bit);
}

namespace {

// Arithmetic shift right; 64 or more fills with the sign.
int64_t shiftRight(int64_t v, unsigned n) { return n >= 64 ? (v < 0 ? -1 : 0) : (v >> n); }

// Shifts by one bit less than asked, so the last bit left is the half. With bits 2, 7 becomes 3
// and then 2 (1.75 rounded), and -6 becomes -3 and then -1 (-1.5 rounded up). Adding half before
// the shift could overflow near the top of the range; this cannot.
int64_t roundBits(int64_t value, Qzl_UInt8 bits) {
    int64_t temp = shiftRight(value, bits - 1u);
    return (temp & 1) != 0 ? (temp >> 1) + 1 : temp >> 1;
}

}  // namespace

Qzl_Int64 round64(Qzl_Int64 value, Qzl_UInt8 bits) { return qzl_mki64(roundBits(qzl_i64(value), bits)); }

Qzl_Int32 round32(Qzl_Int32 value, Qzl_UInt8 bits) {
    // The same method as roundBits, in 32 bits. A shift of 32 or more is replaced by the sign
    // fill, which the next line rounds to 0.
    int32_t temp = bits - 1u >= 32 ? (value < 0 ? -1 : 0) : value >> (bits - 1u);
    return (temp & 1) != 0 ? (temp >> 1) + 1 : temp >> 1;
}

Qzl_Int64 linear_interpolation(Qzl_Int64 X, Qzl_UInt32 Yi, Qzl_UInt32 Yi_plus_1, Qzl_UInt8 right_shift,
                               Qzl_UInt8 Y_left_shift) {
    // The unsigned difference is reread as signed, so a falling pair such as 30102 and 30018 gives
    // -84.
    auto yDiff = static_cast<int32_t>(Yi_plus_1 - Yi);
    // Multiplied as unsigned because a signed overflow would be undefined; the bits are the same
    // as those of a wrapped signed product.
    uint64_t product = static_cast<uint64_t>(qzl_i64(X)) * static_cast<uint64_t>(static_cast<int64_t>(yDiff));
    int64_t part = shiftRight(static_cast<int64_t>(product), right_shift);
    uint64_t base = Y_left_shift >= 64 ? 0 : static_cast<uint64_t>(Yi) << Y_left_shift;
    return qzl_mki64(static_cast<int64_t>(static_cast<uint64_t>(part) + base));
}

Qzl_Float64 log_lookup(Qzl_Int64 scaled_power, Qzl_Float32 full_scale_power) {
    const int64_t in = qzl_i64(scaled_power);
    const auto high = static_cast<Qzl_UInt32>(scaled_power.msh);
    // The upper word needs only steps from 8 because valid inputs stay below 2^47, which leaves at
    // most bit 14 there. An input of 0 gives -1.
    const int highestBit = high != 0 ? findHighestBit(high, 8) + 32 : findHighestBit(scaled_power.lsh, 16);
    const auto numShifts = static_cast<Qzl_UInt8>(46 - highestBit);
    // For a leading bit at 46 the index is bits 45 to 37 and the fraction bits 36 to 0. Both masks
    // move down with the leading bit.
    const uint64_t indexMask = 0x00003FE000000000ull >> (numShifts & 63u);
    const uint64_t fractionMask = 0x0000001FFFFFFFFFull >> (numShifts & 63u);
    uint32_t index;
    // With fewer than nine bits below the leading one, they are moved up to fill the index. The
    // fraction mask is then 0, so the wrapped shift count passed on below has no effect and the
    // table entry is used as it is.
    if (highestBit <= 8)
        index = ((static_cast<uint32_t>(in) & 0xFFFFu) & (indexMask & 0xFFFFu)) << (9 - highestBit);
    else
        index = static_cast<uint32_t>((static_cast<uint64_t>(in) & indexMask) >> (highestBit - 9));
    if (index > 511) index = 511;   // inputs of 2^47 or more: the top of the table
    const Qzl_Int64 scaled3dBm =
        linear_interpolation(qzl_mki64(static_cast<int64_t>(static_cast<uint64_t>(in) & fractionMask)),
                             log_table[index], log_table[index + 1], static_cast<Qzl_UInt8>(highestBit - 9), 0);
    // Each place the leading bit lies below 46 costs one halving, 3.0103 dB. For 3 * 2^45 there
    // are no shifts, the index is 256 and the entry 12493, so the result is full scale less 1.2493
    // dB. An input of 0 counts 47 shifts and entry 0, which gives a finite 144.49 dB below full
    // scale.
    const double threesAway = numShifts * 3.01029995664;
    const double norm3dBm = static_cast<double>(qzl_i64(scaled3dBm)) / 10000.0;
    return full_scale_power - threesAway - norm3dBm;
}

double cvtWattsToDbm(double watts) {
    // Zero has no logarithm; the substitute yields -270 dBm. Negative powers are converted by
    // magnitude, so their sign is lost.
    if (watts == 0.0) watts = 1e-30;
    return 10.0 * std::log10(std::fabs(watts)) + 30.0;
}

double cvtDbmToWatts(double dBm) {
    if (dBm == 0.0) return 0.001;
    return std::pow(10.0, (dBm - 30.0) / 10.0);
}

int nearestPowerOfTwo(int x) {
    long long p = 1, prev = 0;
    // Since prev is p / 2 from the second pass on, the loop goes on while x lies above 1.5 * p. 6
    // stops at 4 (2 > 2 fails) and 7 goes on to 8. The limit of 2^30 keeps the result within an
    // int.
    while (x - p > prev && p < (1ll << 30)) {
        prev = p;
        p *= 2;
    }
    return static_cast<int>(p);
}

// ---- PCHIP ----------------------------------------------------------------------------

PCHIP::PCHIP() { pchipAccessSem = semMCreate(SEM_Q_FIFO); }

namespace {

template <class T>
int signOf(T v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// The slopes of Fritsch and Carlson with the harmonic mean of Fritsch and
// Butland; knots 1..n are x[0..n-1].
template <class T>
void slopes(const T* x, int n, int xySize, const T* del, T* d) {
    // Takes the larger of the two sizes because the public slope calls may come before any
    // interpolation has set currXYsize.
    std::vector<T> h(static_cast<size_t>(xySize > n ? xySize : n));
    for (int i = 0; i + 1 < n; ++i) h[i] = x[i + 1] - x[i];
    if (n < 2) {
        if (n == 1) d[0] = 0;
        return;
    }
    if (n == 2) {
        d[0] = d[1] = del[0];
        return;
    }
    for (int i = 0; i < n; ++i) d[i] = 0;
    for (int i = 0; i + 2 < n; ++i) {
        // Where the secants change sign or one is flat, the slope stays 0, so the curve has its
        // extremum at the knot and does not overshoot.
        if (del[i] == 0 || signOf(del[i]) != signOf(del[i + 1])) continue;
        T hs = h[i] + h[i + 1];
        T w1 = (h[i] + hs) / (3 * hs);
        T w2 = (h[i + 1] + hs) / (3 * hs);
        T dmax = std::fmax(std::fabs(del[i]), std::fabs(del[i + 1]));
        T dmin = std::fmin(std::fabs(del[i]), std::fabs(del[i + 1]));
        // A weighted harmonic mean, scaled by dmax: equal spacing with secants 1 and 3 gives 1 /
        // (0.5/3 + 0.5) = 1.5. The sign comes from the secants in the divisor.
        d[i + 1] = dmin / (w1 * (del[i] / dmax) + w2 * (del[i + 1] / dmax));
    }
    auto end = [](T hA, T hB, T delA, T delB) {
        // Three-point estimate at an end, then limited. With unit spacing, secants 1 and 4 give
        // -0.5, which becomes 0; secants 1 and -5 give 4, which becomes 3.
        T e = ((2 * hA + hB) * delA - hA * delB) / (hA + hB);
        if (signOf(e) != signOf(delA))
            e = 0;
        else if (signOf(delA) != signOf(delB) && std::fabs(e) > std::fabs(3 * delA))
            e = 3 * delA;
        return e;
    };
    d[0] = end(h[0], h[1], del[0], del[1]);
    d[n - 1] = end(h[n - 2], h[n - 3], del[n - 2], del[n - 3]);
}

template <class T>
void interpolate(PCHIP& p, const T* x, const T* y, int n, const T* u, int m, T* v) {
    if (n < 2) {   // no interval: a single knot holds its value
        for (int j = 0; j < m; ++j) v[j] = n == 1 ? y[0] : 0;
        return;
    }
    // The caller must hold the semaphore, as currXYsize is shared between calls.
    const auto xy = static_cast<size_t>(p.currXYsize);
    std::vector<T> h(xy), del(xy), c(xy), b(xy), d(xy);
    std::vector<int> k(static_cast<size_t>(m) + 1);
    std::vector<T> s(static_cast<size_t>(m) + 1);
    for (int i = 0; i + 1 < n; ++i) {
        h[i] = x[i + 1] - x[i];
        del[i] = (y[i + 1] - y[i]) / h[i];
    }
    slopes(x, n, p.currXYsize, del.data(), d.data());
    int j = 0;
    // One pass over knots and queries together: j never goes back, which is why u must ascend.
    // Queries below x[0] fall into the first interval with a negative offset.
    for (int i = 0; i + 1 < n; ++i)
        for (; j < m && u[j] < x[i + 1]; ++j) {
            k[j] = i;
            s[j] = u[j] - x[i];
        }
    // Queries at or beyond the last knot extend the last interval's cubic.
    for (; j < m; ++j) {
        k[j] = n - 2;
        s[j] = u[j] - x[n - 2];
    }
    for (int i = 0; i + 1 < n; ++i) {
        // Chosen so that the cubic meets y[i + 1] with slope d[i + 1] at the interval's end; when
        // both slopes equal the secant, b and c are 0 and the piece is a straight line.
        c[i] = (3 * del[i] - 2 * d[i] - d[i + 1]) / h[i];
        b[i] = (d[i] - 2 * del[i] + d[i + 1]) / (h[i] * h[i]);
    }
    for (j = 0; j < m; ++j) {
        int i = k[j];
        v[j] = y[i] + s[j] * (d[i] + s[j] * (c[i] + s[j] * b[i]));
    }
}

}  // namespace

void PCHIP::pchip(double* x, double* y, int sizeXY, double* u, int sizeU, double* v) {
    // Taken before the sizes are written, because interpolate reads them back from the object.
    semTake(pchipAccessSem, WAIT_FOREVER);
    currXYsize = sizeXY + 30;
    currUsize = sizeU + 30;
    interpolate(*this, x, y, sizeXY, u, sizeU, v);
    semGive(pchipAccessSem);
}

void PCHIP::pchip32(float* x, float* y, int sizeXY, float* u, int sizeU, float* v) {
    semTake(pchipAccessSem, WAIT_FOREVER);
    currXYsize = sizeXY + 30;
    currUsize = 3000;
    // Queries past the first 2999 are dropped and their places in v are left unwritten.
    interpolate(*this, x, y, sizeXY, u, sizeU < currUsize ? sizeU : currUsize - 1, v);
    semGive(pchipAccessSem);
}

// Takes no semaphore. The caller supplies sizeXY - 1 secants in del and room for sizeXY slopes in
// d.
void PCHIP::pchipslopes(double* x, double*, int sizeXY, double* del, int, double* d, int*) {
    slopes(x, sizeXY, currXYsize, del, d);
}

void PCHIP::pchipslopes32(float* x, float*, int sizeXY, float* del, int, float* d, int*) {
    slopes(x, sizeXY, currXYsize, del, d);
}
