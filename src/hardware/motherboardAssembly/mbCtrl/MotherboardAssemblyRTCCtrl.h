// The battery-backed real-time clock: its 52-bit record packed into four
// write words and unpacked from four read words, least-significant bit first.
#pragma once

#include <cstdint>

#include "src/hardware/framework/address_handle.h"

class MotherboardRTCCtrl {
public:
    MotherboardRTCCtrl(AddressHandle* rtc0, AddressHandle* rtc1, AddressHandle* rtc2, AddressHandle* rtc3,
                       AddressHandle* rtc4, AddressHandle* rtc5, AddressHandle* rtc6, AddressHandle* rtc7);
    bool SetRTC(uint32_t day, uint32_t date, uint32_t month, uint32_t year, uint32_t sec, uint32_t min,
                uint32_t hour);
    bool GetRTC(uint32_t* day, uint32_t* date, uint32_t* month, uint32_t* year, uint32_t* sec, uint32_t* min,
                uint32_t* hour);
    static uint32_t bitReverse(uint32_t x);
    static uint32_t bit4Reverse(uint32_t x);
    static uint8_t Bcd2Bin(uint8_t b) { return static_cast<uint8_t>(((b & 0xF0) >> 4) * 10 + (b & 0x0F)); }
    static uint8_t Bin2Bcd(uint8_t v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }

private:
    AddressHandle *m_rtc0, *m_rtc1, *m_rtc2, *m_rtc3, *m_rtc4, *m_rtc5, *m_rtc6, *m_rtc7;
};
