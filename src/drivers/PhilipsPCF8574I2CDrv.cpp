/*
 * Sends one byte to the latch under the bus lock and remembers it only once the engine reports
 * completion, so after a failure Read still returns the last value that was written successfully.
 */
#include "src/drivers/PhilipsPCF8574I2CDrv.h"

#include "src/utils/logging.h"

bool LatchDrv::Write(uint8_t latchData) {
    i2cCtrl->lock();
    i2cCtrl->reset(false);
    // Any latch type other than PCF8574 gets bit 14 set: 0x05 is sent as 0x4005.
    uint16_t command = static_cast<uint16_t>(latchData | (m_latchType != PCF8574 ? 0x4000 : 0));
    i2cCtrl->m_i2cSensorLatch_WCtrlAddrAH->Write(command);
    micro_delay(300);
    int left = 0;
    if (i2cCtrl->poll(I2cCtrl::STATUS_WRITE_COMPLETE, 10, left)) {
        i2cCtrl->unlock();
        latchValue = latchData;
        return true;
    }
    vantor1_printf(logLevelInfo, "Sensor Latch i2c Write() failed, count = %i\n", left);
    i2cCtrl->reset(true);
    i2cCtrl->unlock();
    return false;
}
