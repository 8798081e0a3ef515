// Simulation of the host board's I2C bus: the processor's IIC0 master
// controller (register level) and the chips on the bus, the 1024-byte serial
// EEPROM and the LM75 temperature sensor.  Transfers take the time they take
// on a 100 kHz bus, and the EEPROM's write cycle its 5 ms, counted in the
// processor time spent meanwhile (hostCpuSpentNs, board_host.h): the firmware
// can only wait for them by polling, and every poll spends processor time.
// A status read that finds a transfer pending spends the rest of it at once
// (the poller would spin that long), so a driver sees "pending" once and then
// the end, its time base has moved on by the transfer's length, and polling
// costs the host next to nothing.  Timing is the same on either kernel clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/board_host_map.h"
#include "platform/bus.h"

// A chip on the I2C bus.  A transfer is start (address phase), bytes, stop.
class I2cSlave {
public:
    virtual ~I2cSlave() = default;
    // Address phase; `addr` is the 8-bit bus address with the read bit in bit 0.
    // false: no acknowledge.
    virtual bool start(uint8_t addr) = 0;
    virtual bool writeByte(uint8_t byte) = 0;   // false: no acknowledge
    virtual uint8_t readByte() = 0;
    virtual void stop() = 0;
};

// One transfer as the bus saw it (for tests).
struct I2cTransfer {
    uint8_t addr;                 // bus address, bit 0 = read
    std::vector<uint8_t> data;    // bytes written or read
    bool acked;                   // false: address or data not acknowledged
};

// IIC0 master controller.  Status 0x01 = transfer pending, 0x04 = error;
// writing 0x08 to the status register clears the error.  Control: bit 0
// starts, bit 1 reads, bits 4..5 = length - 1.  Mode control 0x40 flushes the
// master data buffer.
class IicController : public BusDevice {
public:
    uint32_t read(uint32_t offset, int width) override;
    void write(uint32_t offset, int width, uint32_t value) override;

    // The chip answers bus addresses with (addr & mask) == base.
    void attach(uint8_t base, uint8_t mask, I2cSlave* slave);
    void reset();                 // power-on state; attached chips stay

    uint8_t reg(uint32_t offset) const { return regs_[offset]; }   // raw register value
    const std::vector<I2cTransfer>& transfers() const { return log_; }
    void clearTransfers() { log_.clear(); }
    uint64_t registerAccesses() const { return accesses_; }

private:
    void startTransfer(uint8_t cntl);
    uint64_t busyLeftNs() const;       // rest of the running transfer, 0: none
    uint8_t sentByte(int i) const;     // i-th byte of a write transfer
    I2cSlave* find(uint8_t addr) const;

    struct Attached { uint8_t base, mask; I2cSlave* slave; };
    std::vector<Attached> slaves_;
    uint8_t regs_[IIC0_SIZE] = {};
    std::vector<uint8_t> tx_, rx_;
    size_t rxPos_ = 0;
    bool busy_ = false;             // a transfer started at busySinceNs_, lasting busyNs_
    uint64_t busySinceNs_ = 0;
    uint64_t busyNs_ = 0;
    bool error_ = false;
    uint64_t accesses_ = 0;
    std::vector<I2cTransfer> log_;
};

// 1024-byte serial EEPROM answering 0xA0..0xA6 (bits 1..2 of the address are
// bits 8..9 of the byte address).  A write transfer is the low address byte
// and up to 16 data bytes within one page; after its stop the chip is busy
// with its write cycle for 5 ms and acknowledges nothing meanwhile.  Its
// contents live in a file (erased chip: 0xFF) so they survive a restart.
class SerialEeprom : public I2cSlave {
public:
    static constexpr int kSize = 1024;
    static constexpr uint64_t kWriteCycleNs = 5'000'000;

    explicit SerialEeprom(std::string path);
    ~SerialEeprom() override;
    bool start(uint8_t addr) override;
    bool writeByte(uint8_t byte) override;
    uint8_t readByte() override;
    void stop() override;

    void reload();                          // re-reads the file (power-on)
    uint8_t peek(int offset) const { return mem_[offset]; }
    void poke(int offset, uint8_t value);   // test access, stored in the file too
    uint64_t writeCycles() const { return cycles_; }
    bool busy() const;
    const std::string& path() const { return path_; }

private:
    void store(int offset, uint8_t value);

    std::string path_;
    int fd_ = -1;
    uint8_t mem_[kSize];
    int pointer_ = 0;
    int block_ = 0;
    bool addressPhase_ = false;   // next written byte is the low address byte
    std::vector<std::pair<int, uint8_t>> page_;
    bool writing_ = false;          // a write cycle started at writeSinceNs_
    uint64_t writeSinceNs_ = 0;
    uint64_t cycles_ = 0;
};

// LM75 temperature sensor at 0x90: pointer byte, then registers 0
// (temperature, 16-bit), 1 (configuration, 8-bit), 2 and 3 (hysteresis and
// over-temperature limits, 16-bit).  Temperature words are two's complement
// in the top 9 bits, 0.5 degree steps.
class Lm75 : public I2cSlave {
public:
    bool start(uint8_t addr) override;
    bool writeByte(uint8_t byte) override;
    uint8_t readByte() override;
    void stop() override {}

    void reset();
    void setTemperatureRaw(uint16_t raw) { regs_[0] = raw; }
    void setTemperature(double celsius);
    uint16_t reg(int r) const { return regs_[r & 3]; }

private:
    uint16_t regs_[4] = {0x1900, 0x00, 0x4B00, 0x5000};   // 25 C, 75 C, 80 C
    int pointer_ = 0;
    int index_ = 0;          // byte index within the current transfer
    bool pointerPhase_ = false;
};
