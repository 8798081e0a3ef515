// A 24LC64 or 24LC32A EEPROM on a motherboard channel's I2C bus: byte
// writes and sequential reads through the bus's engine.
#pragma once

#include <cstdint>

#include "src/drivers/i2cCtrl.h"

class EEPROMDrv {
public:
    static constexpr uint16_t FIFO_SIZE = 4;

    EEPROMDrv(I2cCtrl* ctrl, i2c_devices_t type, EEPROM_Location_t location);
    virtual ~EEPROMDrv() = default;
    bool Write(uint8_t eepromData, uint16_t address);
    bool Read(uint8_t* pBuffer, uint16_t address, uint16_t noOfBytes);
    int ChipSize() const { return chipSize; }

private:
    I2cCtrl* i2cCtrl;
    int chipSize;
    AddressHandle* RWCtrlAddrAH;
};
