// The USB device chip's command port worked as the firmware would: register
// writes and reads, the descriptor table.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bus.h"
#include "platform/usbdev/sx2_chip.h"

inline void sx2Command(uint8_t b) { busWrite16(SX2_PORT_CMD, uint16_t(b) << 8); }
inline void sx2WriteRegister(uint8_t reg, uint8_t value) {
    sx2Command(uint8_t(0x80 | reg));
    sx2Command(value >> 4);
    sx2Command(value & 0x0F);
}
inline uint8_t sx2ReadRegister(uint8_t reg) {
    sx2Command(uint8_t(0xC0 | reg));
    return uint8_t(busRead16(SX2_PORT_CMD) >> 8);
}
inline void sx2LoadDescriptors(const std::vector<uint8_t>& t) {
    sx2Command(0xB0);
    for (uint8_t b : {uint8_t(t.size()), uint8_t(t.size() >> 8)}) {
        sx2Command(b >> 4);
        sx2Command(b & 0x0F);
    }
    for (uint8_t b : t) {
        sx2Command(b >> 4);
        sx2Command(b & 0x0F);
    }
}
