/*
 * Reads one-byte sensor registers over an I2C engine by writing packed command words to its
 * transmit field. A register read is two transactions, one that sends the register's command and
 * one that fetches the byte, and the guard must span both so that another task cannot change the
 * selected register in between. The public methods take the guard and the private ones expect it
 * held.
 */
#include "src/hardware/drivers/dap_temp_sens_drv.h"

#include "src/utils/logging.h"

namespace {
// Indexed by TempSensor, so the order must follow the enum.
constexpr uint8_t kCommand[] = {0x00, 0x30, 0x01, 0x31};   // AMBIENT, FPGA, ADC, REGULATOR
constexpr uint8_t CMD_STATUS_1 = 0x02, CMD_STATUS_2 = 0x35, CMD_MANUF_ID = 0xFE, CMD_DIE_REV = 0xFF;
constexpr uint32_t kBusyWaitUs = 30, kBusyLimitUs = 300;
}  // namespace

DAPTempSensDrv::DAPTempSensDrv(AddressHandle* i2cTx, AddressHandle* i2cRx, AddressHandle* i2cBusy,
                               AddressHandle* i2cAckErr, uint8_t devAddr)
    : m_guardSem(semBCreate(SEM_Q_FIFO, SEM_FULL)), m_i2cTx(i2cTx), m_i2cRx(i2cRx), m_i2cBusy(i2cBusy),
      m_i2cAckErr(i2cAckErr), m_devAddr(devAddr) {}

DAPTempSensDrv::~DAPTempSensDrv() {
    if (m_guardSem != nullptr) semDelete(m_guardSem);
}

void DAPTempSensDrv::WaitI2CBusNotBusy() {
    uint8_t busy = 0;
    m_i2cBusy->Read(busy);
    // Gives up after ten waits of 30 us; the result then rests on the acknowledge flag alone.
    for (uint32_t waited = 0; busy == 1 && waited < kBusyLimitUs; waited += kBusyWaitUs) {
        micro_delay(kBusyWaitUs);
        m_i2cBusy->Read(busy);
    }
}

bool DAPTempSensDrv::Transaction(uint32_t word) {
    m_i2cTx->Write(word);
    WaitI2CBusNotBusy();
    // Starts as an error, so success needs a 0 actually read from the flag.
    uint8_t ackErr = 1;
    m_i2cAckErr->Read(ackErr);
    return ackErr == 0;
}

bool DAPTempSensDrv::WriteCmdAndData(uint8_t cmd, uint8_t data) {
    // Bits 25..24 select the kind: 0 command with data, 1 command only, 2 read. An address of 0x48
    // becomes 0x90 in the low byte, or 0x91 for a read.
    return Transaction(uint32_t(data) << 16 | uint32_t(cmd) << 8 | uint32_t(m_devAddr) * 2);
}

bool DAPTempSensDrv::WriteCmd(uint8_t cmd) { return Transaction(1u << 24 | uint32_t(cmd) << 8 | uint32_t(m_devAddr) * 2); }

bool DAPTempSensDrv::ReadData(uint8_t* data) {
    bool ok = Transaction(2u << 24 | (uint32_t(m_devAddr) * 2 + 1));
    m_i2cRx->Read(*data);
    return ok;
}

bool DAPTempSensDrv::ReadRegister(uint8_t cmd, uint8_t* value) { return WriteCmd(cmd) && ReadData(value); }

bool DAPTempSensDrv::ReadTemperature(TempSensor sensor, int8_t* value) {
    // Also keeps the index inside kCommand.
    if (sensor < AMBIENT || sensor > REGULATOR) return false;
    Lock();
    uint8_t raw = 0;
    bool ok = ReadRegister(kCommand[sensor], &raw);
    Unlock();
    // The byte is signed: 0xF6 is -10. On failure the caller's value stays untouched.
    if (ok) *value = static_cast<int8_t>(raw);
    return ok;
}

bool DAPTempSensDrv::ReadManufID(uint8_t* value) {
    Lock();
    bool ok = ReadRegister(CMD_MANUF_ID, value);
    Unlock();
    return ok;
}

bool DAPTempSensDrv::ReadDieRevCode(uint8_t* value) {
    Lock();
    bool ok = ReadRegister(CMD_DIE_REV, value);
    Unlock();
    return ok;
}

bool DAPTempSensDrv::SelfTest(uint8_t* result) {
    uint8_t r = 0, v = 0;
    // Must precede Lock: ReadManufID takes the same binary semaphore, which its holder cannot take
    // twice.
    if (!ReadManufID(&v)) r |= 0x10;
    else if (v != 1) r |= 0x01;
    Lock();
    if (!ReadRegister(CMD_STATUS_1, &v)) r |= 0x10;
    else if (v & 0x04) r |= 0x04;
    if (!ReadRegister(CMD_STATUS_2, &v)) {
        r |= 0x10;
    } else {
        if (v & 0x20) r |= 0x02;
        if (v & 0x04) r |= 0x08;
    }
    Unlock();
    *result = r;
    return r == 0;
}
