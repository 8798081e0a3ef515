// The simulated sensors' EEPROMs on a channel's sensor bus: the written
// image read through the channel's 24LC64 driver, a rewritten block that
// persists in the state-directory file, a named broken image and a stuck
// byte.
#include <fstream>

#include "platform/sensor_eeprom.h"
#include "src/meas/eeprom.h"
#include "tests/src/hardware/motherboardAssembly/motherboard_fixture.h"
#include "tests/src/meas/sensor_data_fixture.h"

namespace {

class SensorBusTest : public MotherboardFixture {
protected:
    void SetUp() override {
        MotherboardFixture::SetUp();
        shr_ = std::make_unique<HrScpiHandle>();
        shr_->writeString = ReportedTexts::write;
        hrScpiHandle = shr_.get();
        ReportedTexts::texts().clear();
        io_.ctx = mb->GetChASensEEPROMCtrl();
        io_.read = [](void* c, uint16_t address, void* out, uint16_t count) {
            return static_cast<EEPROMDrv*>(c)->Read(static_cast<uint8_t*>(out), address, count);
        };
        io_.write = [](void* c, uint16_t address, uint8_t value) {
            return static_cast<EEPROMDrv*>(c)->Write(value, address);
        };
    }
    void TearDown() override {
        motherboardPlug(MB_CHANNEL_A, nullptr);
        hrScpiHandle = nullptr;
        MotherboardFixture::TearDown();
    }
    // A head on channel A's connector; it stays until the test ends.
    SimEepromHead& plug(const SensorDescription& d, const std::string& path) {
        motherboardPlug(MB_CHANNEL_A, nullptr);
        heads_.push_back(std::make_unique<SimEepromHead>(d, path));
        motherboardPlug(MB_CHANNEL_A, heads_.back().get());
        return *heads_.back();
    }
    Qzl_UInt16 readSensor() {
        InitEeprom(&rec_.eeprom, &rec_.link, &io_);
        return ReadEeprom(&rec_.eeprom);
    }

    TestSensorRecord rec_;
    EepromIo io_;
    std::vector<std::unique_ptr<SimEepromHead>> heads_;

private:
    std::unique_ptr<HrScpiHandle> shr_;
};

TEST_F(SensorBusTest, TheImageReadsOverTheBusAndRewritesPersist) {
    const SensorDescription d = simVirnaSensor();
    const std::string path = simSensorEepromPath(d);
    SimDirEntry entry{};
    for (const SimDirEntry& e : sensorImageDirectory(sensorImageWrite(d)))
        if (e.type == 5) entry = e;
    {
        plug(d, path);
        ASSERT_EQ(readSensor(), 1);
        EXPECT_EQ(std::string(rec_.image->header.modelNumber), d.model);
        std::vector<uint8_t> content = blockOf(sensorImageBlocks(d), 5, 2);
        content[1] = 0x77;
        EXPECT_EQ(WriteEepromBlock(&rec_.eeprom, 5, 2, content.data(), uint16_t(content.size())), EEPROM_WRITE_OK);
        EXPECT_EQ(rec_.image->misc.chopVoltageHigh, 0x77);
    }
    // A head made again from the same file keeps the written byte.
    SimEepromHead& again = plug(d, path);
    EXPECT_EQ(again.eeprom()[entry.address + 1], 0x77);
    ASSERT_EQ(readSensor(), 1);
    EXPECT_EQ(rec_.image->misc.chopVoltageHigh, 0x77);
}

TEST_F(SensorBusTest, ANamedBrokenImageIsReadAsItIs) {
    const SensorDescription d = simKestoSensor();
    std::vector<uint8_t> image = sensorImageWrite(d);
    image[0] = 0;
    const std::string path = hostStatePath("broken_sensor.bin");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    plug(d, path);
    EXPECT_EQ(readSensor(), 3);
    EXPECT_EQ(ReportedTexts::texts(),
              std::vector<std::string>{"Sensor EEPROM Read Failed - unknown EEPROM table format"});
}

TEST_F(SensorBusTest, AStuckByteKeepsItsValue) {
    const SensorDescription d = simKestoSensor();
    plug(d, simSensorEepromPath(d)).chip().setStuckByte(3010);
    EEPROMDrv* drv = mb->GetChASensEEPROMCtrl();
    uint8_t before = 0, after = 0, other = 0;
    ASSERT_TRUE(drv->Read(&before, 3010, 1));
    EXPECT_TRUE(drv->Write(uint8_t(before ^ 0xFF), 3010));
    EXPECT_TRUE(drv->Write(0x42, 3011));
    ASSERT_TRUE(drv->Read(&after, 3010, 1));
    ASSERT_TRUE(drv->Read(&other, 3011, 1));
    EXPECT_EQ(after, before);
    EXPECT_EQ(other, 0x42);
}

}  // namespace
