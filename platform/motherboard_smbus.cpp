// The FPGA's SMBus engine with the LTC4100 charger and the smart battery.
//
// Writing 0x8000 to the control register resets the engine, 0x2000 arms it;
// the next write to a word register starts one transaction (0x8000: read,
// anything else: write of the transmit word) and disarms it.  A read ends
// with "read data available" (status 0x2000) until the processor writes read
// complete (control bit 14); a write and a completed read end "stopped"
// (0x4000).  A device that does not answer, or a word it does not have, ends
// in error (0x8000).  Writes to a word register while the engine is not
// armed start nothing (the window shares these addresses with the wexel DACs
// of the peak paths).
#include "platform/motherboard_parts.h"

namespace {

constexpr uint32_t kStatus = 0x10, kMsb = 0x12, kLsb = 0x14, kTx = 0x16, kCtrl = 0x18;
constexpr uint16_t kStDataAvailable = 0x2000, kStStopped = 0x4000, kStError = 0x8000;

// Charger status: AC present 15, battery present 14, polling enabled 1, charge inhibited 0.
uint16_t chargerStatus(const MbConditions& c, uint16_t mode) {
    uint16_t w = 0x0002;
    if (c.ac) w |= 0x8000;
    if (c.battery) w |= 0x4000;
    if (mode & 1) w |= 0x0001;
    return w;
}

// Battery status: initialised 7, discharging 6, fully charged 5, fully discharged 4.
uint16_t batteryStatus(const MbConditions& c) {
    uint16_t w = 0x0080 | c.batteryAlarms;
    if (!c.ac) w |= 0x0040;
    if (c.batteryCharge >= 100) w |= 0x0020;
    if (c.batteryCharge <= 0) w |= 0x0010;
    return w;
}

}  // namespace

bool MbSmbus::owns(uint32_t offset) { return offset <= kCtrl || (offset >= 0x40 && offset <= 0x86); }

void MbSmbus::reset() {
    status_ = 0;
    armed_ = false;
}

uint16_t MbSmbus::read(uint32_t offset) {
    switch (offset) {
    case kStatus: return status_;
    case kMsb: return msb_;
    case kLsb: return lsb_;
    default: return 0;
    }
}

void MbSmbus::write(uint32_t offset, uint16_t value) {
    if (offset == kTx) {
        tx_ = value;
        return;
    }
    if (offset == kCtrl) {
        if (value & 0x8000) reset();
        if (value & 0x2000) armed_ = true;
        if ((value & 0x4000) && status_ == kStDataAvailable)
            status_ = fault == MbSmbusFault::MissingStop ? 0 : kStStopped;
        return;
    }
    if (offset == kStatus || offset == kMsb || offset == kLsb || !armed_) return;
    armed_ = false;
    ++transactions;
    if (fault == MbSmbusFault::Error) {
        status_ = kStError;
        return;
    }
    if (value == 0x8000) {
        uint16_t word = 0;
        if (readWord(offset, word)) {
            lsb_ = word;
            msb_ = 0;
            status_ = kStDataAvailable;
        } else {
            status_ = kStError;
        }
    } else {
        status_ = writeWord(offset, tx_) ? kStStopped : kStError;
    }
}

bool MbSmbus::readWord(uint32_t offset, uint16_t& w) {
    const MbConditions& c = conditions;
    if (offset < 0x40) {   // charger
        switch (offset) {
        case 0x00: w = 0x0001; return true;                   // ChargerSpecInfo: version 1.0
        case 0x02: w = chargerStatus(c, chargerMode); return true;
        case 0x06: w = chargerMode; return true;
        case 0x0E: w = 0x4100; return true;                   // version identification
        default: return false;
        }
    }
    if (!c.battery) return false;
    switch (offset) {
    case 0x42: w = 0x0001; return true;                                          // BatteryMode
    case 0x4C: w = static_cast<uint16_t>((c.batteryTemperature * 10) + 2732); return true;   // 0.1 K, reads back as the whole degree
    case 0x4E: w = static_cast<uint16_t>(c.batteryVoltage); return true;
    case 0x50: w = static_cast<uint16_t>(static_cast<int16_t>(c.batteryCurrent)); return true;
    case 0x56: w = static_cast<uint16_t>(c.batteryCharge); return true;
    case 0x5A: w = static_cast<uint16_t>(c.batteryCapacity); return true;
    case 0x5E: w = static_cast<uint16_t>(c.batteryRunTime); return true;
    case 0x68: w = batteryStatus(c); return true;
    case 0x6A: w = 12; return true;                                               // CycleCount
    case 0x78: w = 0x1234; return true;                                           // SerialNumber
    default: return false;
    }
}

bool MbSmbus::writeWord(uint32_t offset, uint16_t word) {
    if (offset == 0x06) {   // ChargerMode: bit 0 inhibits charging
        chargerMode = word & 1;
        return true;
    }
    return false;
}
