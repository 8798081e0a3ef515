/*
 * Maps raw ADC codes to histogram bins through a fixed table, and builds a long histogram by
 * sampling the input at random instants. The fill looks up one bin per drawn sample, tallies the
 * hits, then scales the tallies to the requested length. Nothing is kept between calls, so the
 * same input, settings and seed give the same bins.
 */
#include "platform/dap_ccdf.h"

#include <algorithm>
#include <cmath>

namespace {

struct Memory {
    uint16_t max, min, step;
    int path;
};
constexpr int H = 0, L = 1;
// The memories of each range select: codes min..max (raw, wrapping at 14
// bits) of one gain path, `step` codes a bin.
constexpr Memory kLayout[DAP_CCDF_RANGES][DAP_CCDF_MEMORIES] = {
    {{8191, 8192, 32, H}, {9215, 8192, 2, L}, {10239, 9216, 2, L}, {12287, 10240, 4, L}, {16383, 12288, 8, L},
     {8191, 0, 16, L}},
    {{16383, 8192, 16, H}, {8191, 0, 16, H}, {9215, 8192, 2, L}, {10239, 9216, 2, L}, {12287, 10240, 4, L},
     {16383, 12288, 8, L}},
    {{12287, 8192, 8, H}, {16383, 12288, 8, H}, {8191, 0, 16, H}, {9215, 8192, 2, L}, {10239, 9216, 2, L},
     {12287, 10240, 4, L}},
    {{10239, 8192, 4, H}, {12287, 10240, 4, H}, {16383, 12288, 8, H}, {8191, 0, 16, H}, {9215, 8192, 2, L},
     {10239, 9216, 2, L}},
    {{9215, 8192, 2, H}, {10239, 9216, 2, H}, {12287, 10240, 4, H}, {16383, 12288, 8, H}, {8191, 0, 16, H},
     {9215, 8192, 2, L}},
};
constexpr uint16_t kCodeMask = 0x3FFF;

// A 64-bit linear congruential step (Knuth's MMIX constants).
uint64_t nextRandom(uint64_t& state) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of a power-of-two congruential generator repeat with short periods, so they are
    // dropped before the caller's modulo.
    return state >> 11;
}

}  // namespace

int dapCcdfBin(int range, int path, uint16_t code) {
    if (range < 0 || range >= DAP_CCDF_RANGES) return -1;
    code &= kCodeMask;
    for (int m = 0; m < DAP_CCDF_MEMORIES; ++m) {
        const Memory& d = kLayout[range][m];
        if (d.path != path) continue;
        // Masking lets a span wrap past code 16383: 8191 - 8192 becomes 16383, every code.
        const int span = (d.max - d.min) & kCodeMask;
        if (span == kCodeMask) return m * DAP_CCDF_BINS + code / d.step;
        const int offset = (code - d.min) & kCodeMask;
        // A code below min wraps to a large offset and fails the span test. Range 1, path 1, code
        // 9300 skips memory 2 (offset 1108 > 1023) and lands in memory 3 at 84 / 2 = 42, bin 1578.
        if (offset <= span && offset / d.step < DAP_CCDF_BINS) return m * DAP_CCDF_BINS + offset / d.step;
    }
    return -1;
}

bool dapCcdfFill(const DapInput& input, const DapFpgaSettings& fpga, int range, uint64_t first, uint64_t length,
                 uint64_t seed, std::vector<uint32_t>& bins) {
    bins.assign(DAP_CCDF_WORDS, 0);
    // Must precede the draw, which takes a modulo by length.
    if (length == 0) return false;
    std::vector<uint32_t> seen(DAP_CCDF_WORDS + 1, 0);   // the last: no memory
    // The instants first, then their samples in one go (a block source gives
    // them in one call).
    std::vector<uint64_t> at(DAP_CCDF_POINTS);
    uint64_t state = seed;
    for (uint64_t& n : at) n = first + nextRandom(state) % length;
    std::vector<DapSample> samples(DAP_CCDF_POINTS);
    dapInputSamples(input, at.data(), at.size(), samples.data());
    for (const DapSample& s : samples) {
        // A fresh chooser for each sample, since the instants are unordered and no path state may
        // carry over.
        DapPathChooser chooser(fpga);
        const int path = chooser.next(s);
        const uint16_t word = dapCcdfCodeWord(s, path);
        const int bin = dapCcdfBin(range, path, word & kCodeMask);
        ++seen[bin < 0 ? DAP_CCDF_WORDS : size_t(bin)];
    }
    // Scaled to the length, the remainders going to the largest fractions.
    std::vector<std::pair<double, size_t>> fractions;
    uint64_t given = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i] == 0) continue;
        const double exact = double(seen[i]) * double(length) / double(DAP_CCDF_POINTS);
        const uint64_t whole = uint64_t(std::floor(exact));
        // Samples outside the memories still use up their share of the length, so the bins then
        // sum to less than it.
        if (i < size_t(DAP_CCDF_WORDS)) bins[i] = uint32_t(whole);
        given += whole;
        fractions.push_back({exact - double(whole), i});
    }
    std::sort(fractions.begin(), fractions.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Flooring loses less than one count per entry, so a single pass makes up the shortfall. With
    // length 100000, 3 hits give 4.58: 4 now, and a fifth if .58 ranks high enough.
    for (size_t k = 0; given < length && k < fractions.size(); ++k, ++given)
        if (fractions[k].second < size_t(DAP_CCDF_WORDS)) ++bins[fractions[k].second];
    return seen[DAP_CCDF_WORDS] != 0;
}
