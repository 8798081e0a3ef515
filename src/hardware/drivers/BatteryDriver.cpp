/*
 * Reads and writes single 16-bit words of the charger and battery through memory-mapped registers
 * of an SMBus engine, and turns some of them into signed, Celsius or yes/no values. A getter calls
 * readWord, which takes the guard semaphore, restarts the engine, writes to the target register
 * and then polls the engine status; writeWord follows the same path with the data loaded first.
 * The semaphore covers the whole exchange, because the control, status and data registers are
 * common to all targets. Failure comes back as false, and showInfo simply leaves out what could
 * not be read.
 */
#include "src/hardware/drivers/BatteryDriver.h"

#include "src/utils/logging.h"

namespace {
// pollState waits at most 4 x 20 = 80 ticks. A read polls twice, so with the start delay it can
// hold the guard, and block other callers, for about 161 ticks.
constexpr int POLLS = 4;
constexpr int POLL_TICKS = 20;
// Values of the status word after a shift right by 12: 0x2 is bit 13 and 0x4 is bit 14, the same
// bits that the masked status handles select.
constexpr uint16_t STATE_READ_AVAILABLE = 0x2, STATE_STOPPED = 0x4;

AddressHandle* smbWord(uint32_t base, uint32_t offset, Address::Access access) {
    return new PassThruAddressHandle<uint16_t>(new MemMapAddress(base + offset, access, 0));
}
const char* yesNo(bool b) { return b ? "YES" : "NO"; }
}  // namespace

// The semaphore is created full, so the first transfer gets it without waiting.
BatteryDriver::BatteryDriver(uint32_t base) : m_guardSem(semBCreate(SEM_Q_FIFO, SEM_FULL)) {
    chargerSpecInfo = smbWord(base, 0x00, Address::RW);
    chargerStat = smbWord(base, 0x02, Address::RW);
    chargerAlertResponse = smbWord(base, 0x04, Address::RW);
    chargerMode = smbWord(base, 0x06, Address::RW);
    chargerChargingCurrent = smbWord(base, 0x08, Address::RW);
    chargerChargingVoltage = smbWord(base, 0x0A, Address::RW);
    chargerAlarmWarning = smbWord(base, 0x0C, Address::RW);
    chargerLctc0Data = smbWord(base, 0x0E, Address::RW);
    // One address object serves the full status word and its three single-bit views; the control
    // word below is shared in the same way.
    auto* stat = new MemMapAddress(base + 0x10, Address::RO, 0);
    chargerFpgaStat = new PassThruAddressHandle<uint16_t>(stat);
    chargerMsbData = smbWord(base, 0x12, Address::RW);
    chargerLsbData = smbWord(base, 0x14, Address::RW);
    chargerTxData = smbWord(base, 0x16, Address::WO);
    auto* ctrl = new MemMapAddress(base + 0x18, Address::WO, 0);
    chargerProcCtrl = new PassThruAddressHandle<uint16_t>(ctrl);
    chargersmbError = new MaskedAddressHandle<uint16_t>(stat, 15, 1);
    chargersmbStopped = new MaskedAddressHandle<uint16_t>(stat, 14, 1);
    chargersmbReadDataAvailable = new MaskedAddressHandle<uint16_t>(stat, 13, 1);
    chargersmbReset = new MaskedAddressHandle<uint16_t>(ctrl, 15, 1);
    chargersmbReadComplete = new MaskedAddressHandle<uint16_t>(ctrl, 14, 1);
    batteryTemperature = smbWord(base, 0x4C, Address::RW);
    batteryVoltage = smbWord(base, 0x4E, Address::RW);
    batteryCurrent = smbWord(base, 0x50, Address::RW);
    batteryRelativeStateOfCharge = smbWord(base, 0x56, Address::RW);
    batteryRemainingCapacity = smbWord(base, 0x5A, Address::RW);
    batteryRunTimeToEmpty = smbWord(base, 0x5E, Address::RW);
    batteryDeviceName = smbWord(base, 0x86, Address::RW);
    batteryMode = smbWord(base, 0x42, Address::RW);
    batteryCycleCount = smbWord(base, 0x6A, Address::RW);
    batterySerialNumber = smbWord(base, 0x78, Address::RW);
    batteryStat = smbWord(base, 0x68, Address::RW);
}

// Runs at the head of each transfer with the guard held. Bit 15, the one chargersmbReset selects,
// is written first, so a transfer that timed out earlier does not decide how the next one starts.
void BatteryDriver::startTransaction() {
    chargerProcCtrl->Write(uint16_t(0x8000));
    chargerProcCtrl->Write(uint16_t(0x2000));
    taskDelay(1);
}

// Bits 15..12 of the engine status must reach `state`.
bool BatteryDriver::pollState(uint16_t state) {
    // The four bits are compared as a whole: 0x2000 gives 2 and matches STATE_READ_AVAILABLE,
    // while 0xA000 gives 10 and does not, so an extra flag such as the error bit 15 counts as no
    // match. The delay comes before the read, so even a quick answer costs 20 ticks. The member
    // retry is protected by the caller's guard.
    for (retry = 0; retry < POLLS; ++retry) {
        taskDelay(POLL_TICKS);
        uint16_t s = 0;
        chargerFpgaStat->Read(s);
        if ((s >> 12) == state) return true;
    }
    return false;
}

// The caller's data changes only on full success; on a timeout in either poll it keeps its old
// value.
bool BatteryDriver::readWord(AddressHandle* reg, uint16_t& data) {
    semTake(m_guardSem, WAIT_FOREVER);
    startTransaction();
    // The write to the target register selects both the word and the direction: 0x8000 for a read
    // here, 0 for a write in writeWord.
    reg->Write(uint16_t(0x8000));
    bool result = false;
    if (pollState(STATE_READ_AVAILABLE)) {
        uint16_t word = 0;
        chargerLsbData->Read(word);
        // The word is fetched before the engine is told that the read is complete, and it counts
        // only once the engine has then stopped.
        chargersmbReadComplete->Write(uint16_t(1));
        result = pollState(STATE_STOPPED);
        if (result) data = word;
    }
    semGive(m_guardSem);
    return result;
}

bool BatteryDriver::writeWord(AddressHandle* reg, uint16_t& data) {
    semTake(m_guardSem, WAIT_FOREVER);
    startTransaction();
    // The data must be in the transmit register before the target register is written, as that
    // write requests the transfer.
    chargerTxData->Write(data);
    reg->Write(uint16_t(0));
    bool result = pollState(STATE_STOPPED);
    semGive(m_guardSem);
    return result;
}

bool BatteryDriver::getCurrent(int16_t& v) {
    uint16_t raw = 0;
    if (!readWord(batteryCurrent, raw)) return false;
    // The word is two's complement: 0xFF38 becomes -200.
    v = static_cast<int16_t>(raw);
    return true;
}

bool BatteryDriver::getTemperature(uint16_t& v) {
    uint16_t raw = 0;
    if (!readWord(batteryTemperature, raw)) return false;
    // The raw value is in tenths of a kelvin: 2982 gives 298.2 - 273.15 = 25.05, cut to 25. The
    // clamp comes before the cast because converting a negative double to an unsigned type is
    // undefined.
    double celsius = raw / 10.0 - 273.15;
    v = celsius <= 0 ? 0 : static_cast<uint16_t>(celsius);
    return true;
}

// False means either a clear bit or a failed read; use getBatteryStatus where the two must be told
// apart.
bool BatteryDriver::batteryBit(int bit) {
    uint16_t s = 0;
    return getBatteryStatus(s) && (s & (1u << bit)) != 0;
}

bool BatteryDriver::chargerBit(int bit) {
    bool set = false;
    return chargerBit(bit, set) && set;
}

// Keeps the read's success apart from the bit's value, and the one-argument form folds both into
// one answer. With 0x4000 in the status word, bit 14 yields true and bit 15 false, both with a
// successful return.
bool BatteryDriver::chargerBit(int bit, bool& set) {
    uint16_t s = 0;
    if (!getChargerStatus(s)) return false;
    set = (s & (1u << bit)) != 0;
    return true;
}

bool BatteryDriver::setInhibitCharger(uint16_t value) {
    // Just the value 1 inhibits charging; any other value writes 0. The mode word is written
    // whole, not merged with its present content.
    uint16_t word = value == 1 ? 1 : 0;
    return writeWord(chargerMode, word);
}

// The charger's status word, a line per bit.
void BatteryDriver::showChargerStatus(uint16_t c) {
    static const struct { int bit; const char* line; } lines[] = {
        {15, "\tAC present:  %s\n"},   {14, "\tBattery present:  %s\n"}, {13, "\tPower failure:  %s\n"},
        {12, "\tAlarm inhibited:  %s\n"}, {11, "\tRES_UR:  %s\n"},      {10, "\tRES_HOT:  %s\n"},
        {9, "\tRES_COLD:  %s\n"},      {8, "\tRES_OR:  %s\n"},          {7, "\tVOLTAGE_OR:  %s\n"},
        {6, "\tCURRENT_OR:  %s\n"}};
    for (const auto& l : lines) vantor1_printf(logLevelFault, l.line, yesNo(c & (1u << l.bit)));
    // Bits 5..4 form one field: 1 prints level 2 and any other value prints level 3, so 0xC010
    // shows AC and battery present at level 2.
    vantor1_printf(logLevelFault, "\tLevel:  %s\n", ((c >> 4) & 3) == 1 ? "2" : "3");
    vantor1_printf(logLevelFault, "\tCURRENT_NOTREG:  %s\n", yesNo(c & 0x8));
    vantor1_printf(logLevelFault, "\tVOLTAGE_NOTREG:  %s\n", yesNo(c & 0x4));
    vantor1_printf(logLevelFault, "\tPolling Enabled:  %s\n", yesNo(c & 0x2));
    vantor1_printf(logLevelFault, "\tCharge inhibited:  %s\n", yesNo(c & 0x1));
}

// The ID and serial number reads act as probes: when one fails, its device's whole section is
// skipped, but the other device is still tried. Each value is a separate transfer, so the output
// is not one snapshot, and the task can block for many ticks.
void BatteryDriver::showInfo() {
    uint16_t w = 0;
    if (getChargerID(w)) {
        vantor1_printf(logLevelFault, "LTC4100's Version Identification = 0x%x\n", unsigned(w));
        vantor1_printf(logLevelFault, "Charger Specification\n");
        vantor1_printf(logLevelFault, "LTC4100's status\n");
        uint16_t c = 0;
        if (getChargerStatus(c)) {
            showChargerStatus(c);
        }
    }
    if (getBatterySerialNum(w)) {
        vantor1_printf(logLevelFault, "Battery pack's Serial Number = %d\n", int(w));
        vantor1_printf(logLevelFault, "\nSmart Battery Specification\n");
        uint16_t m = 0;
        if (getBatteryMode(m)) {
            vantor1_printf(logLevelFault, "Internal Charge Controller: %s\n", yesNo(m & 0x0001));
            vantor1_printf(logLevelFault, "Primary or Secondary battery support: %s\n", yesNo(m & 0x0002));
            vantor1_printf(logLevelFault, "Conditioning cycle requested: %s\n", yesNo(m & 0x0080));
            vantor1_printf(logLevelFault, "Internal Charge Controller Enabled: %s\n", yesNo(m & 0x0100));
            vantor1_printf(logLevelFault, "Battery operating in its primary role: %s\n", yesNo(m & 0x0200));
            vantor1_printf(logLevelFault, "Enabled broadcast charger: %s\n", yesNo(m & 0x4000));
            vantor1_printf(logLevelFault, "Charge report in mA or mAh: %s\n", yesNo(m & 0x8000));
        }
        uint16_t s = 0;
        if (getBatteryStatus(s)) {
            // Bits 13 and 10 of the battery status have no line here.
            static const struct { int bit; const char* line; } lines[] = {
                {15, "Over charged alarm: %s\n"},        {14, "Termiante charge alarm: %s\n"},
                {12, "Over temperature alarm: %s\n"},    {11, "Terminate discharge alarm: %s\n"},
                {9, "Remaining capacity alarm: %s\n"},   {8, "Remaining time alarm: %s\n"},
                {7, "Initialized state: %s\n"},          {6, "Discharging state: %s\n"},
                {5, "Fully charged state: %s\n"},        {4, "Fully discharged state: %s\n"}};
            for (const auto& l : lines) vantor1_printf(logLevelFault, l.line, yesNo(s & (1u << l.bit)));
        }
    }
}
