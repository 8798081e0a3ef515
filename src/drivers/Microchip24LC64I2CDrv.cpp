/*
 * Moves bytes to and from the EEPROM by writing command words to the bus engine and polling its
 * status. Each transfer holds the bus lock and resets the engine both before its first command and
 * before letting go. Read additionally takes the display-list lock, after the bus lock and
 * released ahead of it; code that needs both must keep that order or risk a deadlock.
 */
#include "src/drivers/Microchip24LC64I2CDrv.h"

#include "src/display/display_lock.h"
#include "src/utils/logging.h"

namespace {
constexpr int WRITE_POLLS = 10;
constexpr int READ_POLLS = 20;
constexpr uint32_t COMMAND_WAIT_US = 700;
constexpr uint32_t WRITE_CYCLE_US = 4800;
}  // namespace

// Dereferences ctrl at once, so it must not be null. A type other than M24LC64 counts as 4096
// bytes.
EEPROMDrv::EEPROMDrv(I2cCtrl* ctrl, i2c_devices_t type, EEPROM_Location_t location)
    : i2cCtrl(ctrl),
      chipSize(type == M24LC64 ? 8192 : 4096),
      RWCtrlAddrAH(location == SENSOR_EEPROM ? ctrl->m_i2cSensorEEPROM_RWCtrlAddrAH
                                             : ctrl->m_i2cMB_EEPROM_RWCtrlAddrAH) {}

bool EEPROMDrv::Write(uint8_t eepromData, uint16_t address) {
    if (address >= chipSize) return false;
    i2cCtrl->lock();
    i2cCtrl->reset(true);
    i2cCtrl->m_i2cDataWriteAH->Write(eepromData);
    // The address is below 8192 here, so bit 15, which Read sets in its command, stays clear.
    RWCtrlAddrAH->Write(address);
    micro_delay(COMMAND_WAIT_US);
    int left = 0;
    bool ok = i2cCtrl->poll(I2cCtrl::STATUS_WRITE_COMPLETE, WRITE_POLLS, left);
    if (ok) {
        // Waited with the bus still locked, so no other transfer starts in the meantime.
        micro_delay(WRITE_CYCLE_US);
    } else {
        vantor1_printf(logLevelInfo, "Failed writing to Sensor address:%x, value:%i, count = %i\n", unsigned(address),
                       int(eepromData), left);
    }
    i2cCtrl->reset(true);
    i2cCtrl->unlock();
    return ok;
}

// The bus lock, then the display-list lock: no drawing while an EEPROM is read.
bool EEPROMDrv::Read(uint8_t* pBuffer, uint16_t address, uint16_t noOfBytes) {
    // The sum is made in int, so it cannot wrap at 16 bits: on an 8192-byte chip, 3 bytes from
    // 8190 give 8193 and are refused.
    if (address >= chipSize || int(address) + noOfBytes > chipSize) {
        vantor1_printf(logLevelInfo, "EEPROMDrv::Read FAILED, address %i, noofbytes %i, chipsize %i\n", int(address),
                       int(noOfBytes), chipSize);
        return false;
    }
    i2cCtrl->lock();
    lockDisplay();
    i2cCtrl->reset(true);
    // Bit 15 is set over a 13-bit address: 0x0123 is sent as 0x8123.
    RWCtrlAddrAH->Write(static_cast<uint16_t>(0x8000 | (address & 0x1FFF)));
    micro_delay(COMMAND_WAIT_US);
    bool ok = true;
    int done = 0;
    int remaining = noOfBytes;
    while (remaining > 0) {
        micro_delay(COMMAND_WAIT_US);
        int left = 0;
        if (!i2cCtrl->poll(I2cCtrl::STATUS_READ_AVAILABLE, READ_POLLS, left)) {
            vantor1_printf(logLevelInfo, "Read  failed: reading byte %i out of %i at %i, count - %d\n", done, remaining,
                           int(address), left);
            ok = false;
            // Leaves the loop instead of returning, so the reset and both unlocks still run. Bytes
            // copied so far stay in pBuffer.
            break;
        }
        uint32_t word = 0;
        i2cCtrl->m_i2cDataReadAH->Read(word);
        if (remaining <= FIFO_SIZE) i2cCtrl->stopReading();
        int n = remaining < FIFO_SIZE ? remaining : FIFO_SIZE;
        // The first byte is in the top bits: 0x11223344 with two bytes remaining yields 0x11,
        // 0x22.
        for (int i = 0; i < n; ++i) pBuffer[done + i] = static_cast<uint8_t>(word >> (24 - 8 * i));
        done += n;
        remaining -= n;
    }
    i2cCtrl->reset(true);
    unlockDisplay();
    i2cCtrl->unlock();
    return ok;
}
