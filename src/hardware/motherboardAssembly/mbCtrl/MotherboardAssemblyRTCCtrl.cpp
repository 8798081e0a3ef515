#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardAssemblyRTCCtrl.h"

#include "platform/kernel.h"
#include "src/hardware/motherboardAssembly/mbCtrl/mbRegisters.h"

namespace {
constexpr int WORD_WAIT_TICKS = 2;
uint32_t bcd(uint32_t v) { return MotherboardRTCCtrl::Bin2Bcd(static_cast<uint8_t>(v)); }
}  // namespace

MotherboardRTCCtrl::MotherboardRTCCtrl(AddressHandle* rtc0, AddressHandle* rtc1, AddressHandle* rtc2,
                                       AddressHandle* rtc3, AddressHandle* rtc4, AddressHandle* rtc5,
                                       AddressHandle* rtc6, AddressHandle* rtc7)
    : m_rtc0(rtc0), m_rtc1(rtc1), m_rtc2(rtc2), m_rtc3(rtc3), m_rtc4(rtc4), m_rtc5(rtc5), m_rtc6(rtc6),
      m_rtc7(rtc7) {}

uint32_t MotherboardRTCCtrl::bitReverse(uint32_t x) {
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (x & (1u << i)) r |= 1u << (7 - i);
    return r;
}

uint32_t MotherboardRTCCtrl::bit4Reverse(uint32_t x) {
    uint32_t r = 0;
    for (int i = 0; i < 4; ++i)
        if (x & (1u << i)) r |= 1u << (3 - i);
    return r;
}

bool MotherboardRTCCtrl::SetRTC(uint32_t day, uint32_t date, uint32_t month, uint32_t year, uint32_t sec,
                                uint32_t min, uint32_t hour) {
    uint32_t w0 = 0;
    if (sec <= 59) w0 |= bitReverse(bcd(sec)) << 8;
    if (min <= 59) w0 |= bitReverse(bcd(min));
    mbWrite(m_rtc0, static_cast<uint16_t>(w0));
    taskDelay(WORD_WAIT_TICKS);

    uint32_t w1 = 0;
    if (hour <= 23) w1 |= bitReverse(bcd(hour)) << 8;
    if (day >= 1 && day <= 7) w1 |= bit4Reverse(day) << 4;
    uint32_t w2 = 0;
    if (date >= 1 && date <= 31) {
        w1 |= bit4Reverse(bcd(date) & 0x0F);
        mbWrite(m_rtc1, static_cast<uint16_t>(w1));
        taskDelay(WORD_WAIT_TICKS);
        w2 = bit4Reverse(bcd(date) >> 4) << 12;
    }
    if (month >= 1 && month <= 12) w2 |= bitReverse(bcd(month)) << 4;
    if (year <= 99) {
        w2 |= bit4Reverse(bcd(year) & 0x0F);
        mbWrite(m_rtc2, static_cast<uint16_t>(w2));
        taskDelay(WORD_WAIT_TICKS);
        mbWrite(m_rtc3, static_cast<uint16_t>(bit4Reverse(bcd(year) >> 4) << 8));
    }
    return true;
}

bool MotherboardRTCCtrl::GetRTC(uint32_t* day, uint32_t* date, uint32_t* month, uint32_t* year, uint32_t* sec,
                                uint32_t* min, uint32_t* hour) {
    uint32_t r0 = mbRead(m_rtc4);
    taskDelay(WORD_WAIT_TICKS);
    uint32_t r1 = mbRead(m_rtc5);
    taskDelay(WORD_WAIT_TICKS);
    uint32_t r2 = mbRead(m_rtc6);
    taskDelay(WORD_WAIT_TICKS);
    uint32_t r3 = mbRead(m_rtc7);
    auto bin = [](uint32_t b) { return uint32_t(Bcd2Bin(static_cast<uint8_t>(b))); };
    *sec = bin(bitReverse(r0 >> 8));
    *min = bin(bitReverse(r0 & 0xFF));
    *hour = bin(bitReverse(r1 >> 8));
    *day = bin(bit4Reverse((r1 >> 4) & 0xF)) & 0x7;
    *date = bin(bitReverse(((r1 & 0xF) << 4) | (r2 >> 12)));
    *month = bin(bitReverse((r2 >> 4) & 0xFF));
    *year = bin(bitReverse(((r2 & 0xF) << 4) | (r3 >> 12)));
    return true;
}
