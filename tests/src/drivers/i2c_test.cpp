// The motherboard channels' I2C engines, EEPROMs and sensor latch on the
// simulated motherboard: bounds, word-wise reads with one stop, an absent
// device, the PCF8574A command word and the order of the two locks.
#include <algorithm>
#include <string>
#include <vector>

#include "src/display/display_lock.h"
#include "tests/src/hardware/motherboardAssembly/motherboard_fixture.h"
#include "tests/support/output_capture.h"

namespace {

// A sensor with its 24LC64 and a PCF8574A that answers when `answers`.
class I2cSensor : public MbSensorFrontEnd {
public:
    uint8_t* eeprom() override { return rom; }
    // A refused write leaves last and lastTypeA alone, so they show the latest write that was
    // accepted.
    bool latchWrite(bool typeA, uint8_t value) override {
        if (!answers) return false;
        lastTypeA = typeA;
        last = value;
        return true;
    }
    uint8_t rom[8192] = {};
    bool answers = true;
    bool lastTypeA = false;
    uint8_t last = 0;
};

using I2cTest = MotherboardFixture;

TEST_F(I2cTest, WritesBeyondTheChipAreRefusedWithoutTraffic) {
    EEPROMDrv* mbA = mb->GetChAMBEEPROMCtrl();
    // Clears the record so that the check below sees only what the refused write causes.
    motherboardClearI2c(MB_CHANNEL_A);
    // Address 4096 is one past the end of the chip; 4095, tried below, is the last that is
    // accepted.
    auto t = trace([&] { EXPECT_FALSE(mbA->Write(0x12, 4096)); });
    EXPECT_TRUE(t.empty());
    EXPECT_TRUE(motherboardI2c(MB_CHANNEL_A).transfers.empty());
    EXPECT_TRUE(mbA->Write(0x34, 4095));
    uint8_t b = 0;
    ASSERT_TRUE(mbA->Read(&b, 4095, 1));
    EXPECT_EQ(b, 0x34);
}

TEST_F(I2cTest, TenBytesComeAsFourFourTwoWithOneStop) {
    EEPROMDrv* mbB = mb->GetChBMBEEPROMCtrl();
    const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(mbB->Write(data[i], uint16_t(100 + i)));
    motherboardClearI2c(MB_CHANNEL_B);
    uint8_t got[12] = {};
    // Ten bytes arrive as three receive words, the last with only two wanted bytes. Storing that
    // word whole would overwrite these two markers.
    got[10] = got[11] = 0xEE;
    ASSERT_TRUE(mbB->Read(got, 100, 10));
    EXPECT_EQ(std::vector<uint8_t>(got, got + 10), std::vector<uint8_t>(data, data + 10));
    EXPECT_EQ(got[10], 0xEE) << "nothing stored past the bytes asked for";
    MbI2cStats s = motherboardI2c(MB_CHANNEL_B);
    EXPECT_EQ(s.receiveWords, 3u);
    EXPECT_EQ(s.stops, 1u);
}

TEST_F(I2cTest, ReadBounds) {
    // The end of the read may equal the chip size but not pass it: 4092 + 4 = 4096 is accepted,
    // 4093 + 4 = 4097 is not. The address must also lie inside the chip by itself, so 4096 is
    // refused even for a count of 0.
    struct Case {
        EEPROMDrv* drv;
        uint16_t address, count;
        bool ok;
    } cases[] = {
        {mb->GetChAMBEEPROMCtrl(), 0, 0, true},        // the command goes out, nothing is stored
        {mb->GetChAMBEEPROMCtrl(), 4092, 4, true},
        {mb->GetChAMBEEPROMCtrl(), 4093, 4, false},
        {mb->GetChAMBEEPROMCtrl(), 4096, 0, false},
    };
    for (const Case& c : cases) {
        uint8_t buffer[8] = {};
        EXPECT_EQ(c.drv->Read(buffer, c.address, c.count), c.ok) << c.address << " " << c.count;
    }
    I2cSensor sensor;
    motherboardPlug(MB_CHANNEL_A, &sensor);
    uint8_t buffer[4] = {};
    SetV1PrintfLogThresholdLevel(logLevelInfo);
    OutputCapture out;
    // The sensor's chip has its own limit of 8192: 8190 + 3 = 8193 is refused, while 8188 + 4
    // below just fits.
    EXPECT_FALSE(mb->GetChASensEEPROMCtrl()->Read(buffer, 8190, 3));
    EXPECT_EQ(out.log(), "EEPROMDrv::Read FAILED, address 8190, noofbytes 3, chipsize 8192\n");
    EXPECT_TRUE(mb->GetChASensEEPROMCtrl()->Read(buffer, 8188, 4));
    // The sensor is a local, so it is unplugged before it goes out of scope. The checks after
    // plugging are EXPECT, not ASSERT, so a failed one cannot skip this line.
    motherboardPlug(MB_CHANNEL_A, nullptr);
}

TEST_F(I2cTest, AnAbsentDeviceFailsAfterItsPolls) {
    SetV1PrintfLogThresholdLevel(logLevelInfo);
    OutputCapture out;
    uint8_t buffer[4] = {};
    // Nothing is plugged into channel B here, so its sensor EEPROM never answers. The count of -1
    // in both messages is the poll counter run out.
    EXPECT_FALSE(mb->GetChBSensEEPROMCtrl()->Read(buffer, 16, 4));
    EXPECT_NE(out.log().find("Read  failed: reading byte 0 out of 4 at 16, count - -1\n"), std::string::npos);
    EXPECT_FALSE(mb->GetChBSensEEPROMCtrl()->Write(0x55, 16));
    // This message prints the address in hex and the value in decimal: 16 appears as 10 and 0x55
    // as 85. The read's message above prints the address 16 in decimal.
    EXPECT_NE(out.log().find("Failed writing to Sensor address:10, value:85, count = -1\n"), std::string::npos);
    // Both locks are free again.
    EXPECT_TRUE(mb->GetChBMBEEPROMCtrl()->Write(0x01, 0));
}

TEST_F(I2cTest, LatchWordOfAPcf8574A) {
    I2cSensor sensor;
    motherboardPlug(MB_CHANNEL_A, &sensor);
    LatchDrv* latch = mb->GetChASensLatchCtrl();
    latch->setLatchDevice(PCF8574A);
    auto t = trace([&] { EXPECT_TRUE(latch->Write(0x5A)); });
    // The low byte of the command word is the latch value, 0x5A in 0x405A.
    EXPECT_NE(std::find(t.begin(), t.end(), w16(0x9C + 0xA, 0x405A)), t.end());
    EXPECT_TRUE(sensor.lastTypeA);
    EXPECT_EQ(sensor.last, 0x5A);
    uint8_t v = 0;
    // The empty trace shows that Read causes no traffic: it returns the value the driver kept from
    // the last successful write. That is why it still succeeds below when the device no longer
    // answers.
    EXPECT_TRUE(trace([&] { EXPECT_TRUE(latch->Read(&v)); }).empty());
    EXPECT_EQ(v, 0x5A);
    sensor.answers = false;
    EXPECT_FALSE(latch->Write(0x33));
    EXPECT_TRUE(latch->Read(&v));
    EXPECT_EQ(v, 0x5A) << "a failed write keeps the value before";
    motherboardPlug(MB_CHANNEL_A, nullptr);
}

// An EEPROM read takes the bus lock, then the display-list lock: while the
// display is held, a read waits holding the bus, so a latch write waits too.
TEST_F(I2cTest, BusLockBeforeDisplayLock) {
    I2cSensor sensor;
    motherboardPlug(MB_CHANNEL_A, &sensor);
    // The task entries are lambdas without captures, as a plain function pointer requires, so what
    // they share with the test has to be static. Statics keep their values between runs, hence the
    // reset before use.
    static MotherboardAssembly* board;
    static bool readDone, latchDone;
    board = mb;
    readDone = latchDone = false;
    lockDisplay();
    taskSpawn("tRead", 100, 0, 8000, [](long, long, long, long, long, long, long, long, long, long) {
        uint8_t b[4];
        readDone = board->GetChAMBEEPROMCtrl()->Read(b, 0, 4);
        return 0;
    });
    // Lets the read run until it blocks on the display lock, with the bus already taken. Only then
    // is the latch task spawned, so the order in which the two reach the bus is fixed.
    kernelRunUntilIdle();
    taskSpawn("tLatch", 100, 0, 8000, [](long, long, long, long, long, long, long, long, long, long) {
        latchDone = board->GetChASensLatchCtrl()->Write(0x11);
        return 0;
    });
    kernelRunUntilIdle();
    EXPECT_FALSE(readDone);
    EXPECT_FALSE(latchDone) << "the bus is held by the waiting read";
    // Frees the read, which finishes and gives up the bus, and that in turn lets the latch write
    // through.
    unlockDisplay();
    kernelRunUntilIdle();
    EXPECT_TRUE(readDone);
    EXPECT_TRUE(latchDone);
    motherboardPlug(MB_CHANNEL_A, nullptr);
}

}  // namespace
