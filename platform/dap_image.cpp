// The images a fresh board flash is made with, in the formats the host
// firmware reads and writes.
#include <cstring>

#include "platform/dap_board.h"

namespace {

void putLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

uint8_t contentByte(uint32_t seed, uint32_t i) {
    uint32_t x = (i + 1) * 2654435761u ^ (seed * 40503u + 17u);
    return uint8_t(x >> 13);
}

}  // namespace

uint32_t dapImageSum(const std::vector<uint8_t>& image, uint32_t start, uint32_t end) {
    uint32_t sum = 0;
    for (uint32_t i = start; i <= end && i < image.size(); ++i) sum += image[i];
    return sum;
}

std::vector<uint8_t> dapMakeImage(const DapImage& image) {
    const uint32_t size = 128 + image.dataBytes;
    std::vector<uint8_t> b(size, 0);
    std::memcpy(b.data(), image.signature.data(), std::min<size_t>(image.signature.size(), 8));
    for (uint32_t i = 128; i < size; ++i) b[i] = contentByte(image.seed, i);
    putLe32(b, 12, 128);
    putLe32(b, 16, size - 1);
    putLe32(b, 20, 128);
    putLe32(b, 24, size - 1);
    std::memcpy(b.data() + 28, "Dec 01 2026", 11);
    std::memcpy(b.data() + 39, "12:00:00", 8);
    b[48] = image.revMajor;
    b[49] = image.revMinor;
    putLe32(b, 8, dapImageSum(b, 128, size - 1));
    return b;
}

std::vector<uint8_t> dapMakeBootProgram(uint8_t revMajor, uint8_t revMinor, uint32_t bytes) {
    std::vector<uint8_t> b(bytes < 8 ? 8 : bytes, 0);
    std::memcpy(b.data(), "BOOT", 4);
    b[4] = revMajor;
    b[5] = revMinor;
    for (size_t i = 8; i < b.size(); ++i) b[i] = contentByte(0xB007, uint32_t(i));
    return b;
}
