// The image of a calibrated measurement board in a channel's 24LC32A.
#include <cmath>
#include <cstring>

#include "platform/motherboard.h"

namespace {

// Chosen: a plausible board's identity and response (the response is the
// firmware's default one), a gain ratio near the nominal 31 per channel.
constexpr int kPoints = 17;
constexpr int16_t kMagnitude[kPoints] = {8192, 8195, 8164, 8135, 8116, 8052, 7981, 7869, 7729,
                                         7586, 7401, 7228, 7023, 6875, 6681, 6487, 6256};
constexpr int16_t kPhase[kPoints] = {0, 29, 48, 39, 47, 84, 55, 55, 51, 46, 43, 39, 32, 29, 21, 20, 15};
constexpr uint32_t kFreqStep = 927734;
constexpr double kGainRatio[2] = {31.0, 31.05};
constexpr uint16_t kSwitchPoint = 650;
constexpr uint32_t kLowerVoltsPerBit = 10;    // 16 fraction bits
constexpr uint32_t kUpperVoltsPerBit = 200;   // 20 fraction bits

void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x >> 8));
    v.push_back(static_cast<uint8_t>(x));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
    put16(v, static_cast<uint16_t>(x >> 16));
    put16(v, static_cast<uint16_t>(x));
}
void putText(std::vector<uint8_t>& v, const char* text) {
    char field[32] = {};
    std::strncpy(field, text, sizeof field - 1);
    v.insert(v.end(), field, field + sizeof field);
}

}  // namespace

std::vector<uint8_t> motherboardBoardEepromImage(int channel) {
    int c = channel & 1;
    std::vector<uint8_t> v = {1, 0, 0, 0};   // format, length, checksum
    putText(v, c ? "MB-0001-B" : "MB-0001-A");
    putText(v, "MEAS-BOARD-1");
    putText(v, "FACTORY");
    putText(v, "2026-01-15");
    put32(v, kFreqStep);
    put16(v, kPoints);
    for (int16_t m : kMagnitude) put16(v, static_cast<uint16_t>(m));
    for (int16_t p : kPhase) put16(v, static_cast<uint16_t>(p));
    put32(v, static_cast<uint32_t>(std::lround(kGainRatio[c] * 67108864.0)));
    put16(v, kSwitchPoint);
    put32(v, kLowerVoltsPerBit);
    put32(v, kUpperVoltsPerBit);
    uint16_t length = static_cast<uint16_t>(v.size());
    v[1] = static_cast<uint8_t>(length >> 8);
    v[2] = static_cast<uint8_t>(length);
    uint8_t sum = 0;
    for (size_t i = 4; i < v.size(); ++i) sum = static_cast<uint8_t>(sum + v[i]);
    v[3] = sum;
    return v;
}
