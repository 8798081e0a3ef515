// The acquisition board's temperature sensor on the I2C engine of the
// board's FPGA: one transaction per write of the transmit field, then the
// busy flag, the acknowledge error flag and the received byte.
#pragma once

#include <cstdint>

#include "platform/kernel.h"
#include "src/hardware/framework/address_handle.h"

class DAPTempSensDrv {
public:
    enum TempSensor { AMBIENT = 0, FPGA = 1, ADC = 2, REGULATOR = 3 };

    DAPTempSensDrv(AddressHandle* i2cTx, AddressHandle* i2cRx, AddressHandle* i2cBusy, AddressHandle* i2cAckErr,
                   uint8_t devAddr);
    ~DAPTempSensDrv();
    DAPTempSensDrv(const DAPTempSensDrv&) = delete;
    DAPTempSensDrv& operator=(const DAPTempSensDrv&) = delete;

    bool ReadTemperature(TempSensor sensor, int8_t* value);
    bool ReadManufID(uint8_t* value);
    bool ReadDieRevCode(uint8_t* value);
    // Result bits: 0x01 manufacturer id not 1, 0x02 bit 5 of the second status
    // register, 0x04 bit 2 of the first, 0x08 bit 2 of the second, 0x10 a
    // transaction not acknowledged.  True when the result is 0.
    bool SelfTest(uint8_t* result);

private:
    bool WriteCmdAndData(uint8_t cmd, uint8_t data);
    bool WriteCmd(uint8_t cmd);
    bool ReadData(uint8_t* data);
    bool ReadRegister(uint8_t cmd, uint8_t* value);   // under the guard
    bool Transaction(uint32_t word);
    void WaitI2CBusNotBusy();
    void Lock() { semTake(m_guardSem, WAIT_FOREVER); }
    void Unlock() { semGive(m_guardSem); }

    SEM_ID m_guardSem;   // the sensor's I2C registers, for one register read (a binary semaphore used as a lock)
    AddressHandle* m_i2cTx;
    AddressHandle* m_i2cRx;
    AddressHandle* m_i2cBusy;
    AddressHandle* m_i2cAckErr;
    uint8_t m_devAddr;
};
