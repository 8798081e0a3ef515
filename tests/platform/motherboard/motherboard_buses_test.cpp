// The motherboard's serial buses at register level: the channels' I2C
// engines, the configuration flash on the host FPGA's SPI pins, the SMBus
// engine with charger and battery, and the conditions file.
#include <fstream>
#include <sstream>
#include <vector>

#include "motherboard_fixture.h"
#include "platform/board_host.h"

namespace {

using namespace mbreg;

// ---- I2C ----------------------------------------------------------------------------------

class I2cSensor : public MbSensorFrontEnd {
public:
    explicit I2cSensor(bool typeA) : typeA_(typeA) {
        // Since 7 is odd, any 256 consecutive addresses hold different bytes, so a read at a wrong
        // offset shows. Address 100 holds 700 mod 256 = 188.
        for (int i = 0; i < 8192; ++i) rom_[i] = static_cast<uint8_t>(i * 7);
    }
    int idLevel(int) const override { return 800; }
    uint8_t* eeprom() override { return rom_; }
    // Answers for one expander type only; a refused write leaves the latch as it was.
    bool latchWrite(bool typeA, uint8_t value) override {
        if (typeA != typeA_) return false;
        latch = value;
        return true;
    }
    // -1 is no byte value, so it means that nothing has been latched yet.
    int latch = -1;

private:
    bool typeA_;
    uint8_t rom_[8192];
};

// One channel's I2C engine seen through its registers. It keeps only the base address; the state
// is in the board model, so an Engine can be made anew at any time.
struct Engine {
    uint32_t base;
    // The tests use the top three bits: 0x8000 for an error, 0x4000 for idle or complete, 0x2000
    // for a received word that is ready.
    uint16_t status() const { return busRead16(MB_WINDOW + base + 4); }
    void control(uint16_t v) const { busWrite16(MB_WINDOW + base + 0xC, v); }
    // The reset bit is raised and dropped again. An error stays in the status until then, so the
    // tests reset the engine before they reuse it.
    void reset() const {
        control(0x8000);
        control(0);
    }
    // The register chosen selects the device: 6 is the motherboard EEPROM, 8 the sensor EEPROM,
    // 0xA the sensor's expander. For the EEPROMs, 0x8000 asks for a read and the low bits are the
    // address.
    void command(uint32_t reg, uint16_t v) const { busWrite16(MB_WINDOW + base + reg, v); }
    uint32_t word() const { return busRead32(MB_WINDOW + base); }
    // Only loads the byte; the command that follows sends it, so this call has to come first.
    void transmit(uint8_t b) const { busWrite8(MB_WINDOW + base, b); }
};

TEST_F(MotherboardTest, EepromReadOfTenBytesIsThreeWordsAndOneStop) {
    I2cSensor sensor(false);
    motherboardPlug(MB_CHANNEL_A, &sensor);
    struct Case {
        uint32_t reg;      // command register: +6 motherboard, +8 sensor
        uint8_t addr;
        uint16_t at;
    } cases[] = {{8, 0xA0, 100}, {6, 0xAE, 4090}};
    for (const Case& c : cases) {
        Engine e{I2C_A};
        // Drops the transfers recorded so far, so that the counts below belong to this case alone.
        motherboardClearI2c(MB_CHANNEL_A);
        e.reset();
        EXPECT_EQ(e.status(), 0x4000) << "an idle engine";
        e.command(c.reg, static_cast<uint16_t>(0x8000 | c.at));
        std::vector<uint8_t> got;
        int left = 10;
        while (left > 0) {
            // A word is ready and there is no error; the idle bit is left out of the mask.
            ASSERT_EQ(e.status() & 0xA000, 0x2000);
            uint32_t w = e.word();
            // At this point left is 10, 6 and then 2, so read complete is pulsed once, at the
            // third word. That gives the single stop expected below.
            if (left <= 4) {   // read complete before the last bytes are taken
                e.control(0x4000);
                e.control(0);
            }
            // The first byte received is in the top bits. The third word supplies two bytes and
            // its other two are dropped.
            for (int i = 0; i < 4 && left > 0; ++i, --left) got.push_back(static_cast<uint8_t>(w >> (24 - 8 * i)));
        }
        MbI2cStats st = motherboardI2c(MB_CHANNEL_A);
        EXPECT_EQ(st.receiveWords, 3u);
        EXPECT_EQ(st.stops, 1u);
        // A random read is two transfers: a write that carries the address, high byte first (4090
        // is 0x0F, 0xFA), then a read with the lowest bit of the device address set.
        ASSERT_EQ(st.transfers.size(), 2u);
        EXPECT_EQ(st.transfers[0].addr, c.addr);
        EXPECT_EQ(st.transfers[0].data, (std::vector<uint8_t>{uint8_t(c.at >> 8), uint8_t(c.at)}));
        EXPECT_EQ(st.transfers[1].addr, c.addr | 1);
        if (c.reg == 8) {
            for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], static_cast<uint8_t>((c.at + i) * 7));
        } else {
            // A new motherboard EEPROM holds the board's image, the rest
            // erased; a read past the end wraps to address 0.
            std::vector<uint8_t> image = motherboardBoardEepromImage(MB_CHANNEL_A);
            for (int i = 0; i < 10; ++i) {
                // From 4090, six bytes come from the end of the EEPROM and the last four from
                // addresses 0 to 3.
                size_t a = (c.at + i) % 4096u;
                EXPECT_EQ(got[i], a < image.size() ? image[a] : 0xFF) << "address " << a;
            }
        }
    }
}

TEST_F(MotherboardTest, AbsentDeviceSetsTheErrorBitAndNeverCompletes) {
    Engine e{I2C_B};
    struct Case {
        uint32_t reg;
        uint16_t cmd;
    } cases[] = {{8, 0x8000}, {8, 0x0010}, {0xA, 0x405A}, {0xA, 0x005A}};
    // No sensor is plugged into channel B. The cases are an EEPROM read, an EEPROM write and a
    // write to each expander type.
    for (const Case& c : cases) {
        e.reset();
        e.command(c.reg, c.cmd);
        // The mask takes in the complete and word ready bits too: neither may be set beside the
        // error.
        EXPECT_EQ(e.status() & 0xE000, 0x8000) << std::hex << c.reg << " " << c.cmd;
        MbI2cStats st = motherboardI2c(MB_CHANNEL_B);
        EXPECT_FALSE(st.transfers.back().acked);
    }
}

TEST_F(MotherboardTest, ExpanderWordSelectsThePcf8574A) {
    I2cSensor sensor(true);
    motherboardPlug(MB_CHANNEL_A, &sensor);
    Engine e{I2C_A};
    e.reset();
    // 0x4000 selects the PCF8574A and the low byte is the value for its latch.
    e.command(0xA, 0x405A);
    EXPECT_EQ(e.status() & 0xC000, 0x4000);
    EXPECT_EQ(sensor.latch, 0x5A);
    EXPECT_EQ(motherboardI2c(MB_CHANNEL_A).transfers.back().addr, 0x70);
    e.reset();
    e.command(0xA, 0x00A5);   // a PCF8574 is not there
    EXPECT_EQ(e.status() & 0xC000, 0x8000);
    EXPECT_EQ(sensor.latch, 0x5A);
}

TEST_F(MotherboardTest, MotherboardEepromByteWriteIsKeptInItsFile) {
    Engine e{I2C_A};
    e.reset();
    e.transmit(0x05);
    e.command(6, 0x0FFF);   // the hardware revision byte
    EXPECT_EQ(e.status() & 0xC000, 0x4000);

    // Installing the board again shows that the byte outlives the running model, both in the file
    // and through the engine.
    motherboardInstall();
    std::ifstream f(dir_ / "mb_eeprom_a.bin", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), {});
    ASSERT_EQ(bytes.size(), 4096u);
    EXPECT_EQ(bytes[4095], 5);
    e.reset();
    e.command(6, 0x8FFC);
    // The word covers addresses 4092 to 4095: three erased bytes, then the 5 written at the last
    // address.
    EXPECT_EQ(e.word(), 0xFFFFFF05u);
}

// ---- configuration flash -----------------------------------------------------------------

// The firmware's bit-banged SPI on the host FPGA's pins.
struct Spi {
    static constexpr uint16_t SCK = 0x01, CS = 0x02, MOSI = 0x08, ACCESS = 0x10, MISO = 0x40;
    static uint16_t io() { return busRead16(MB_HOST_FPGA); }
    // Reads the register, changes only the masked pins and writes it back, so the other lines keep
    // their levels.
    static void set(uint16_t mask, bool high) {
        uint16_t v = io();
        busWrite16(MB_HOST_FPGA, static_cast<uint16_t>(high ? v | mask : v & ~mask));
    }
    static void begin() {
        // 0x1B is SCK, CS, MOSI and ACCESS together, the pins driven from this side; MISO is left
        // out because the flash drives it. Chip select goes high before the access line goes low,
        // so the flash is first reached deselected.
        busWrite16(MB_HOST_FPGA + 2, static_cast<uint16_t>(busRead16(MB_HOST_FPGA + 2) | 0x1B));
        set(CS, true);
        set(ACCESS, false);
    }
    static void end() {
        set(ACCESS, true);
        set(MOSI, false);
        // The mask is the complement of 0x1B: it gives back just the pins that begin took.
        busWrite16(MB_HOST_FPGA + 2, static_cast<uint16_t>(busRead16(MB_HOST_FPGA + 2) & 0xFFE4));
    }
    // Most significant bit first. The data line changes while the clock is low and is taken at the
    // rising edge; the clock is left high.
    static void write(uint8_t b) {
        for (int i = 7; i >= 0; --i) {
            set(SCK, false);
            set(MOSI, (b >> i) & 1);
            set(SCK, true);
        }
    }
    // Lowering the clock first completes the last bit of a preceding write. Between two reads the
    // clock is already low, so this makes no extra edge and no bit is lost.
    static uint8_t read() {
        uint8_t b = 0;
        set(SCK, false);
        for (int i = 0; i < 8; ++i) {
            b = static_cast<uint8_t>(b << 1);
            set(SCK, true);
            if (io() & MISO) b |= 1;
            set(SCK, false);
        }
        return b;
    }
    // Chip select stays low for the whole exchange and frames it as one command. An erase or a
    // program starts once it rises, so a status query has to be a command of its own.
    static std::vector<uint8_t> command(std::vector<uint8_t> out, int in) {
        set(CS, false);
        for (uint8_t b : out) write(b);
        std::vector<uint8_t> got;
        for (int i = 0; i < in; ++i) got.push_back(read());
        set(CS, true);
        return got;
    }
    // Bit 0 is set while an erase or a program runs, bit 1 while writing is enabled.
    static uint8_t status() { return command({0x05}, 1)[0]; }
};

TEST_F(MotherboardTest, ConfigurationFlashAnswersTheProgrammersCommands) {
    Spi::begin();
    EXPECT_EQ(Spi::command({0x9F}, 4), (std::vector<uint8_t>{0x20, 0x20, 0x14, 0x00}));
    EXPECT_EQ(Spi::status(), 0x00);

    Spi::command({0xC7}, 0);   // no write enable: ignored
    EXPECT_EQ(motherboardConfigFlashErases(), 0u);
    Spi::command({0x06}, 0);
    EXPECT_EQ(Spi::status(), 0x02);
    Spi::command({0xC7}, 0);
    EXPECT_EQ(Spi::status() & 1, 1) << "erase in progress";
    EXPECT_EQ(Spi::command({0x9F}, 1)[0], 0x00) << "busy: only the status answers";
    // The model's time is moved on here instead of waiting. The status is then 0, so the write
    // enable is used up as well and each program below needs its own 0x06.
    hostCpuConsume(6'000'000'000ull);
    EXPECT_EQ(Spi::status(), 0x00);
    EXPECT_EQ(motherboardConfigFlashErases(), 1u);

    struct Case {
        std::vector<uint8_t> data;
        uint8_t page;
    } pages[] = {{{1, 2, 3, 4}, 0}, {std::vector<uint8_t>(256, 0xA5), 1}, {{0x0F}, 2}};
    for (const Case& p : pages) {
        // An opcode and three address bytes go before the data. Only the middle address byte is
        // set, so page 2 starts at 0x000200.
        std::vector<uint8_t> cmd(4 + p.data.size());
        cmd[0] = 0x02;
        cmd[2] = p.page;
        for (size_t i = 0; i < p.data.size(); ++i) cmd[4 + i] = p.data[i];
        Spi::command({0x06}, 0);
        Spi::command(cmd, 0);
        EXPECT_EQ(Spi::status() & 1, 1);
        hostCpuConsume(1'500'000);
        EXPECT_EQ(Spi::status() & 1, 0);
    }
    std::vector<uint8_t> head = Spi::command({0x03, 0, 0, 0}, 4);
    EXPECT_EQ(head, (std::vector<uint8_t>{1, 2, 3, 4}));
    // The read starts at the last byte of page 1 and runs on into page 2.
    EXPECT_EQ(Spi::command({0x03, 0, 1, 0xFF}, 2), (std::vector<uint8_t>{0xA5, 0x0F}));
    // Programming can only clear bits: had this been accepted, 0x0F would have become 0x0F & 0xF0
    // = 0.
    Spi::command({0x02, 0, 2, 0, 0xF0}, 0);   // without write enable
    EXPECT_EQ(Spi::command({0x03, 0, 2, 0}, 1)[0], 0x0F);
    Spi::end();

    EXPECT_EQ(Spi::command({0x9F}, 1)[0], 0xFF) << "the access line released: the flash is not reached";
    motherboardInstall();
    EXPECT_EQ(motherboardConfigFlash()[0x100], 0xA5) << "kept in m25p80.bin";
    // Only the first byte of page 2 was programmed; its neighbour is still erased.
    EXPECT_EQ(motherboardConfigFlash()[0x201], 0xFF);
}

// ---- SMBus --------------------------------------------------------------------------------

struct Smbus {
    // Has to precede each request. It also clears the outcome of the last transaction, so a case
    // that ended in an error does not disturb the next.
    static void arm() {
        busWrite16(MB_SMBUS_BASE + 0x18, 0x8000);
        busWrite16(MB_SMBUS_BASE + 0x18, 0x2000);
    }
    static uint16_t status() { return busRead16(MB_SMBUS_BASE + 0x10) & 0xF000; }
    // The driver's read transaction: status after the request, the word, status after read complete.
    static void read(uint32_t reg, uint16_t& afterRequest, uint16_t& word, uint16_t& afterComplete) {
        arm();
        // The register written selects the word, and the value the direction: 0x8000 asks for a
        // read, 0 for a write.
        busWrite16(MB_SMBUS_BASE + reg, 0x8000);
        afterRequest = status();
        word = busRead16(MB_SMBUS_BASE + 0x14);
        // Keeps the arming bit 0x2000 and adds 0x4000, read complete.
        busWrite16(MB_SMBUS_BASE + 0x18, 0x6000);
        afterComplete = status();
    }
    static uint16_t write(uint32_t reg, uint16_t data) {
        arm();
        // The data goes in first, because the write to the word's register starts the transaction.
        // The status returned is 0x4000 if the word was taken and 0x8000 if it was refused.
        busWrite16(MB_SMBUS_BASE + 0x16, data);
        busWrite16(MB_SMBUS_BASE + reg, 0);
        return status();
    }
};

TEST_F(MotherboardTest, SmbusWordsOfChargerAndBattery) {
    MbConditions k;
    k.ac = false;
    k.batteryCharge = 80;
    k.batteryCapacity = 3500;
    k.batteryRunTime = 95;
    k.batteryTemperature = 45;
    k.batteryCurrent = -100;
    motherboardSetConditions(k);
    struct Case {
        uint32_t reg;
        // Temperature is in tenths of a kelvin: 3181 would be 44.95 C and truncate to 44, so 45 C
        // has to read 3182. The current is in two's complement: 0x10000 - 100 = 0xFF9C.
        uint16_t word;
    } cases[] = {
        {0x02, 0x4002},   // charger status: battery present, polling; no AC
        {0x0E, 0x4100},
        {0x4C, 3182},     // 318.2 K: 45 C after the driver's truncation
        {0x50, 0xFF9C},   // -100 mA
        {0x56, 80},
        {0x5A, 3500},
        {0x5E, 95},
        {0x68, 0x00C0},   // initialised, discharging
    };
    for (const Case& c : cases) {
        uint16_t req, word, done;
        Smbus::read(c.reg, req, word, done);
        EXPECT_EQ(req, 0x2000) << std::hex << c.reg;
        EXPECT_EQ(word, c.word) << std::hex << c.reg;
        EXPECT_EQ(done, 0x4000) << std::hex << c.reg;
    }
}

TEST_F(MotherboardTest, SmbusErrorsAndTheMissingStop) {
    uint16_t req, word, done;
    struct Case {
        MbSmbusFault fault;
        bool battery;
        uint32_t reg;
        // With a missing stop the word still arrives (0x2000), but the status stays 0 after read
        // complete; with an error both are 0x8000.
        uint16_t req, done;
    } cases[] = {
        {MbSmbusFault::None, false, 0x56, 0x8000, 0x8000},   // battery removed
        {MbSmbusFault::None, false, 0x02, 0x2000, 0x4000},   // the charger still answers
        {MbSmbusFault::Error, true, 0x02, 0x8000, 0x8000},
        {MbSmbusFault::MissingStop, true, 0x02, 0x2000, 0x0000},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so a battery removed in one is back in the next unless its row
        // says otherwise.
        MbConditions k;
        k.battery = c.battery;
        motherboardSetConditions(k);
        motherboardSetSmbusFault(c.fault);
        Smbus::read(c.reg, req, word, done);
        EXPECT_EQ(req, c.req) << std::hex << c.reg;
        EXPECT_EQ(done, c.done) << std::hex << c.reg;
    }
}

TEST_F(MotherboardTest, SmbusChargeInhibitAndNoTransactionUnarmed) {
    EXPECT_EQ(Smbus::write(0x06, 1), 0x4000);
    uint16_t req, word, done;
    Smbus::read(0x02, req, word, done);
    // The inhibit is written at 0x06 but shows in bit 0 of the charger status at 0x02.
    EXPECT_EQ(word & 1, 1) << "charge inhibited";
    EXPECT_EQ(Smbus::write(0x42, 1), 0x8000) << "a battery word is not written";

    unsigned before = motherboardSmbusTransactions();
    // The SMBus registers share their addresses with other outputs: without arming, the write
    // reaches the DAC and starts no transaction.
    busWrite16(MB_SMBUS_BASE, 0x1234);   // a wexel DAC write of channel A
    EXPECT_EQ(motherboardSmbusTransactions(), before);
    EXPECT_EQ(motherboardOutputs(MB_CHANNEL_A).wexelLowGainDac, 0x1234);
}

// ---- conditions file ----------------------------------------------------------------------

class MotherboardConfTest : public MotherboardTest {
protected:
    // Set in the constructor because GoogleTest builds the fixture before it calls SetUp.
    MotherboardConfTest() { confFile_ = true; }
};

TEST_F(MotherboardConfTest, WrittenAtFirstStartAndReadAgainWhenChanged) {
    std::ifstream in(dir_ / "motherboard.conf");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("ac = 1\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("battery_charge = 100\n"), std::string::npos);

    {
        // The inner block closes the stream, so the whole text is in the file before the next tick
        // reads it.
        std::ofstream out(dir_ / "motherboard.conf");
        // The last two lines, one without a value and one with an unknown key, must not keep the
        // others from taking effect.
        out << "ac = 0\nbattery_runtime = 2\nfan_failed = 1\nbogus line\nnot_a_key = 3\n";
    }
    EXPECT_TRUE(motherboardConditions().ac) << "read at the model's next tick";
    kernelAdvance(1);
    MbConditions k = motherboardConditions();
    EXPECT_FALSE(k.ac);
    EXPECT_EQ(k.batteryRunTime, 2);
    EXPECT_TRUE(k.fanFailed);
    EXPECT_EQ(k.batteryCharge, 100) << "keys not named keep their value";
    // Both bits are low for different reasons: there is no AC, and the fan signal is active low,
    // so a failed fan clears it.
    EXPECT_EQ(rd(GENERAL_CTRL) & (MB_GC_AC_PRESENT | MB_GC_FAN_FAIL_N), 0);

    motherboardInstall(true);
    EXPECT_FALSE(motherboardConditions().ac) << "an existing file is not overwritten";
}

// A housekeeping ADC input set by its keyword overrides the model's own; the
// others keep theirs.
TEST_F(MotherboardConfTest, AdcInputsSetByKeyword) {
    // Taken before the file changes, to compare with an input that the file does not name.
    const uint16_t ownReference = rd(ADC_FIRST + 2 * 8);
    {
        std::ofstream out(dir_ / "motherboard.conf");
        out << "adc_pls5vts = 1000\nadc_batmon = 2000\nadc_intfscale = 0\n";
    }
    kernelAdvance(1);
    // Inputs are set in millivolts and converted at 2.5 V full scale over 16 bits: 1000 mV gives
    // 26214.4, cut to 26214.
    EXPECT_EQ(rd(ADC_FIRST + 2 * 3), uint16_t(1.0 / 2.5 * 65536));
    EXPECT_EQ(rd(ADC_FIRST + 2 * 10), uint16_t(2.0 / 2.5 * 65536));
    // Zero is a setting like any other; an input that is not named holds MB_ADC_UNSET instead.
    EXPECT_EQ(rd(ADC_FIRST + 2 * 13), 0);
    EXPECT_EQ(rd(ADC_FIRST + 2 * 8), ownReference);
    EXPECT_EQ(motherboardConditions().adcInputMv[3], 1000);
    EXPECT_EQ(motherboardConditions().adcInputMv[4], MB_ADC_UNSET);
}

}  // namespace
