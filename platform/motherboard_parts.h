// Pieces of the motherboard simulation (platform/motherboard.h): the I2C
// engine of a channel, the SMBus engine with charger and battery, the
// configuration flash on the host FPGA's SPI pins, the real-time clock and
// the conditions file.  Each runs under the bus lock.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/motherboard.h"

// 24LC32A of a channel: 4096 bytes, written in place to its file.  A new
// file starts with `initial` (the rest erased).
class MbEeprom {
public:
    MbEeprom(std::string path, int size, const std::vector<uint8_t>& initial = {});
    ~MbEeprom();
    MbEeprom(const MbEeprom&) = delete;
    MbEeprom& operator=(const MbEeprom&) = delete;
    uint8_t* bytes() { return mem_.data(); }
    void store(int offset, uint8_t value);

private:
    std::vector<uint8_t> mem_;
    int fd_ = -1;
};

// I2C engine of one channel: transmit byte and receive word (+0), status
// (+4: 13 read data available, 14 write complete / idle, 15 error), command
// words for the motherboard EEPROM (+6), the sensor EEPROM (+8) and the
// sensor latch (+0xA), control (+0xC: 14 read complete, 15 reset).
class MbI2cEngine {
public:
    static constexpr uint8_t kMbEepromAddr = 0xAE;     // 24LC32A, A2..A0 high
    static constexpr uint8_t kSensorEepromAddr = 0xA0; // 24LC64, A2..A0 low
    static constexpr uint8_t kLatchAddr = 0x40, kLatchAddrA = 0x70;

    explicit MbI2cEngine(MbEeprom& mbEeprom) : mbEeprom_(mbEeprom) {}
    uint32_t read(uint32_t offset, int width);
    void write(uint32_t offset, int width, uint32_t value);
    void setSensor(MbSensorFrontEnd* fe) { sensor_ = fe; }
    MbI2cStats& stats() { return stats_; }

private:
    void stop();
    void eepromCommand(bool sensor, uint16_t cmd);
    void latchCommand(uint16_t cmd);

    MbEeprom& mbEeprom_;
    MbSensorFrontEnd* sensor_ = nullptr;
    uint16_t status_ = 0x4000;
    uint16_t control_ = 0;
    uint8_t tx_ = 0;
    bool reading_ = false;
    uint8_t* readMem_ = nullptr;
    int readSize_ = 0;
    int pointer_ = 0;
    MbI2cStats stats_;
};

// SMBus engine at 0x40000100 with the LTC4100 charger and the smart battery.
class MbSmbus {
public:
    // Whether the offset (from the engine base) belongs to the engine.
    static bool owns(uint32_t offset);
    uint16_t read(uint32_t offset);
    void write(uint32_t offset, uint16_t value);
    void reset();
    MbConditions conditions;
    MbSmbusFault fault = MbSmbusFault::None;
    unsigned transactions = 0;
    uint16_t chargerMode = 0;

private:
    bool readWord(uint32_t offset, uint16_t& word);
    bool writeWord(uint32_t offset, uint16_t word);

    uint16_t status_ = 0;
    uint16_t lsb_ = 0, msb_ = 0, tx_ = 0;
    bool armed_ = false;
};

// M25P80 behind the host FPGA's SPI pins (I/O register and pin directions).
class MbSpiFlash {
public:
    static constexpr uint32_t kSize = 1u << 20;
    static constexpr uint64_t kChipEraseNs = 6'000'000'000ull;
    static constexpr uint64_t kPageProgramNs = 1'400'000;

    explicit MbSpiFlash(std::string path);
    ~MbSpiFlash();
    MbSpiFlash(const MbSpiFlash&) = delete;
    MbSpiFlash& operator=(const MbSpiFlash&) = delete;
    // The host FPGA drives these lines; the flash answers on bit 6.
    void pins(uint16_t ioReg, uint16_t direction);
    bool miso() const { return selected_ ? miso_ : true; }   // pulled up while not selected
    const std::vector<uint8_t>& contents() const { return mem_; }
    uint64_t erases() const { return erases_; }
    // The next `count` programs of byte 0 store it with bit 0 inverted (a
    // weak cell), so that the read-back finds it.
    void spoilPrograms(unsigned count) { spoil_ = count; }

private:
    bool busy() const;
    void select();
    void deselect();
    void clockIn(bool bit);
    void byteIn(uint8_t byte);
    uint8_t nextOut();
    void storeAll();

    std::string path_;
    int fd_ = -1;
    std::vector<uint8_t> mem_;
    bool selected_ = false, clock_ = true;
    bool miso_ = false;
    uint8_t shift_ = 0;
    int bits_ = 0;
    std::vector<uint8_t> in_;          // bytes of the current command
    uint32_t outBit_ = 0;              // next bit to present in an answer
    bool wel_ = false;
    uint64_t busyUntilNs_ = 0;
    uint64_t erases_ = 0;
    unsigned spoil_ = 0;
};

// The clock: host time plus an offset kept in rtc_offset; writes of the
// four write words set the fields they carry.
class MbRtc {
public:
    explicit MbRtc(std::string path);
    uint16_t read(int word);                 // read words 0..3 (word 0 latches the record)
    void write(int word, uint16_t value);    // write words 0..3
    uint16_t writeWord(int word) const { return written_[word]; }
    int64_t offset() const { return offset_; }

private:
    std::tm now() const;
    void set(std::tm t);
    void save() const;

    std::string path_;
    int64_t offset_ = 0;
    int dayShift_ = 0;                       // weekday as set against the calendar's
    int wantedDay_ = -1;
    uint16_t written_[4] = {};
    uint16_t latched_[4] = {};
};

// The CW front end of one channel on the range calibrator: the lag and the
// noise of MbCwLaw (motherboard.h) with their state.
class MbCwFrontEnd {
public:
    // The low-gain and high-gain levels in counts, before rounding, of a chop
    // at `units` (kernel clock units, `unitsPerSecond` of them a second) with
    // the calibrator's level `level` (counts), the ADC's full scale
    // `fullScale` (counts) and the amplifiers' true ratio `ratio`.
    void levels(const MbCwLaw& law, double ratio, double level, double fullScale, uint64_t units,
                double unitsPerSecond, double& low, double& high);
    // The input has left the calibrator: the next chop on it starts unlagged.
    void leave() { lagged_ = false; }
    // The noise sequence starts again from `seed`.
    void restartNoise(uint64_t seed) { noise_ = seed; }

private:
    double lag(const MbCwLaw& law, double level, double fullScale, uint64_t units, double unitsPerSecond);
    double gaussian();

    bool lagged_ = false;
    double y_ = 0, yFullScale_ = 0;   // the level followed (counts) and its scale
    uint64_t yUnits_ = 0;
    uint64_t noise_ = 1;
};

// motherboard.conf: key = value lines.
bool mbReadConditions(const std::string& path, MbConditions& c);
int mbWriteConditions(const std::string& path, const MbConditions& c);
// The CW front ends' keys of motherboard.conf: false when `name` is none of
// them; a bad value is logged (against `path`) and left out.
bool mbReadCwKey(const std::string& path, const char* name, const char* value, MbConditions& c);
// Their lines, with a comment on them.
std::string mbCwKeyLines(const MbConditions& c);
