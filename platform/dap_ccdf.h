// The CCDF histogram memories of the acquisition board's FPGA: six memories
// of 512 bins; the range select (0..4) gives each memory a gain path and a
// span of raw 14-bit ADC codes, counted a few codes to a bin, so that low
// levels get fine bins and high ones coarse.  A long histogram (10^8 samples
// take a second at 10 ns a sample) is filled from the input's distribution of
// levels over the counting time, taken at spread sample instants, not sample
// by sample.  See dap_engine.md, "CCDF histogram".
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dap_fpga.h"

constexpr int DAP_CCDF_RANGES = 5;
constexpr int DAP_CCDF_MEMORIES = 6;
constexpr int DAP_CCDF_BINS = 512;
constexpr int DAP_CCDF_WORDS = DAP_CCDF_MEMORIES * DAP_CCDF_BINS;
// Histograms up to this length count the captures' samples one by one.
constexpr uint64_t DAP_CCDF_EXACT_LIMIT = 1u << 20;
// The sample instants a long histogram is taken at (chosen: the share at 10 %
// comes within 0.2 % at one standard deviation).
constexpr uint32_t DAP_CCDF_POINTS = 1u << 16;

// The flat bin (memory x 512 + bin) that counts raw code `code` on gain path
// `path` (0 high gain, 1 low gain) under range select `range`; -1 when no
// memory covers it.  A memory spanning every code counts code / step (the raw
// order; the host puts the negative half first).
int dapCcdfBin(int range, int path, uint16_t code);

// A raw code word of a sample: the code of its path in bits 0-13, the path in bit 14.
inline uint16_t dapCcdfCodeWord(const DapSample& s, int path) {
    return uint16_t((uint16_t(path ? s.loCode : s.hiCode) & 0x3FFF) | path << 14);
}

// Fills `bins` (DAP_CCDF_WORDS) with exactly `length` counts spread as the
// input's samples at DAP_CCDF_POINTS instants drawn evenly at random (from
// `seed`) over samples [first, first + length); each sample's gain path is
// chosen as a capture's first sample's.  Returns true when some sample fell
// in no memory (its count is kept out of the bins).
bool dapCcdfFill(const DapInput& input, const DapFpgaSettings& fpga, int range, uint64_t first, uint64_t length,
                 uint64_t seed, std::vector<uint32_t>& bins);
