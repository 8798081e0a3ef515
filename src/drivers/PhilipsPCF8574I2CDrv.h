// The sensor's PCF8574 or PCF8574A I/O expander on a channel's I2C bus,
// written only; the last value written is remembered.
#pragma once

#include <cstdint>

#include "src/drivers/i2cCtrl.h"

class LatchDrv {
public:
    explicit LatchDrv(I2cCtrl* ctrl) : i2cCtrl(ctrl) {}
    virtual ~LatchDrv() = default;
    void setLatchDevice(i2c_devices_t latchType) { m_latchType = latchType; }
    bool Write(uint8_t latchData);
    bool Read(uint8_t* value) {
        *value = latchValue;
        return true;
    }

private:
    I2cCtrl* i2cCtrl;
    uint8_t latchValue = 0;
    i2c_devices_t m_latchType = PCF8574;
};
