/*
 * Runs a bus engine through memory-mapped registers: construction binds the handles and pulses the
 * reset, and poll then waits on status bits. The status tests all go through the register that
 * status() reads. No method here takes the semaphore, so a caller holds the lock around its whole
 * transfer.
 */
#include "src/drivers/i2cCtrl.h"

#include "src/hardware/motherboardAssembly/mbCtrl/mbRegisters.h"
#include "src/utils/logging.h"

// Members initialise in declaration order, so the addresses must stay declared before the handles
// built from them.
I2cCtrl::I2cCtrl(channel_t channel, int base)
    : i2cSemaphore(semBCreate(SEM_Q_FIFO, SEM_FULL)), m_channel(channel), i2cBase(base),
      i2cDataReadAddr(mbRegister(uint32_t(base), Address::RO)),
      i2cDataWriteAddr(mbRegister(uint32_t(base), Address::WO)),
      i2cStatusAddr(mbRegister(uint32_t(base) + 4, Address::RO)),
      i2cMBEEPROMReadWriteAddr(mbRegister(uint32_t(base) + 6, Address::WO)),
      i2cSensorEEPROMReadWriteAddr(mbRegister(uint32_t(base) + 8, Address::WO)),
      i2cSensorLatchWriteAddr(mbRegister(uint32_t(base) + 0xA, Address::WO)),
      i2cCtrlAddr(mbRegister(uint32_t(base) + 0xC, Address::WO)),
      m_i2cDataWriteAH(new PassThruAddressHandle<uint8_t>(i2cDataWriteAddr)),
      m_i2cDataReadAH(new PassThruAddressHandle<uint32_t>(i2cDataReadAddr)),
      m_i2cStatusDataAvailableAH(mbField(i2cStatusAddr, 13)), m_i2cStatusErrorAH(mbField(i2cStatusAddr, 15)),
      m_i2cStatusWriteCompleteAH(mbField(i2cStatusAddr, 14)), m_i2cStatusAH(mbWhole(i2cStatusAddr)),
      m_i2cMB_EEPROM_RWCtrlAddrAH(mbWhole(i2cMBEEPROMReadWriteAddr)),
      m_i2cSensorEEPROM_RWCtrlAddrAH(mbWhole(i2cSensorEEPROMReadWriteAddr)),
      m_i2cSensorLatch_WCtrlAddrAH(mbWhole(i2cSensorLatchWriteAddr)), m_i2cResetAH(mbField(i2cCtrlAddr, 15)),
      m_i2cReadCompleteAH(mbField(i2cCtrlAddr, 14)) {
    pulseReset(300, 300);
}

uint16_t I2cCtrl::status() { return mbRead(m_i2cStatusAH); }

void I2cCtrl::pulseReset(uint32_t highUs, uint32_t lowUs) {
    mbWrite(m_i2cResetAH, 1);
    micro_delay(highUs);
    mbWrite(m_i2cResetAH, 0);
    micro_delay(lowUs);
}

void I2cCtrl::reset(bool doActualReset) {
    if (doActualReset) pulseReset(50, 100);
    uint16_t s = status();
    // 0x4000 returns here, while 0xC000, with the error bit set too, goes on to the longer pulse.
    // With doActualReset false, an engine in the first state is never pulsed.
    if ((s & STATUS_ERROR) == 0 && (s & STATUS_WRITE_COMPLETE) != 0) return;
    pulseReset(300, 300);
    s = status();
    if (s & STATUS_WRITE_COMPLETE) return;
    pulseReset(300, 300);
    vantor1_printf(logLevelInfo, "2nd try reset end i2c Status 0X%X\n", unsigned(s));
}

void I2cCtrl::stopReading() {
    mbWrite(m_i2cReadCompleteAH, 1);
    micro_delay(300);
    mbWrite(m_i2cReadCompleteAH, 0);
    micro_delay(100);
}

// With polls 3, a bit seen at once leaves 2, one seen last leaves 0, and one never seen leaves -1.
// False with left at 0 or more therefore means the error bit was set.
bool I2cCtrl::poll(uint16_t bit, int polls, int& left) {
    left = polls;
    bool seen = false;
    while (left-- > 0) {
        micro_delay(100);
        if (status() & bit) {
            seen = true;
            break;
        }
    }
    return seen && !i2cError();
}
