// One motherboard channel's I2C engine: its registers, reset, status bits
// and the bus lock that every device transfer of the bus holds.
#pragma once

#include <cstdint>

#include "platform/kernel.h"
#include "src/hardware/framework/address_handle.h"
#include "include/channel.h"

enum i2c_devices_t { M24LC64 = 0, M24LC32A = 1, PCF8574 = 2, PCF8574A = 3 };
enum EEPROM_Location_t { SENSOR_EEPROM = 0, MB_EEPROM = 1 };

class I2cCtrl {
public:
    I2cCtrl(channel_t channel, int channelBase);
    virtual ~I2cCtrl() = default;
    void reset(bool doActualReset);
    void stopReading();
    bool isWriteComplete() { return (status() & STATUS_WRITE_COMPLETE) != 0; }
    bool i2cError() { return (status() & STATUS_ERROR) != 0; }
    bool readDataAvailable() { return (status() & STATUS_READ_AVAILABLE) != 0; }
    uint16_t status();
    // Up to `polls` polls, each after 100 us, until `bit` is set; then the
    // error bit must be clear.  `left` gets the polls left (down to -1).
    bool poll(uint16_t bit, int polls, int& left);
    void lock() { semTake(i2cSemaphore, WAIT_FOREVER); }
    void unlock() { semGive(i2cSemaphore); }

    static constexpr uint16_t STATUS_READ_AVAILABLE = 0x2000, STATUS_WRITE_COMPLETE = 0x4000, STATUS_ERROR = 0x8000;

    SEM_ID i2cSemaphore;   // the engine's registers, for one transfer (lock; a binary semaphore used as a lock)
    channel_t m_channel;
    int i2cBase;
    Address *i2cDataReadAddr, *i2cDataWriteAddr, *i2cStatusAddr, *i2cMBEEPROMReadWriteAddr,
        *i2cSensorEEPROMReadWriteAddr, *i2cSensorLatchWriteAddr, *i2cCtrlAddr;
    AddressHandle* m_i2cDataWriteAH;
    AddressHandle* m_i2cDataReadAH;
    AddressHandle *m_i2cStatusDataAvailableAH, *m_i2cStatusErrorAH, *m_i2cStatusWriteCompleteAH;
    AddressHandle* m_i2cStatusAH;
    AddressHandle *m_i2cMB_EEPROM_RWCtrlAddrAH, *m_i2cSensorEEPROM_RWCtrlAddrAH, *m_i2cSensorLatch_WCtrlAddrAH;
    AddressHandle* m_i2cResetAH;
    AddressHandle* m_i2cReadCompleteAH;

private:
    void pulseReset(uint32_t highUs, uint32_t lowUs);
};
