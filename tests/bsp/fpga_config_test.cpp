#include "bsp/fpga_config.h"

#include "bsp/board_support.h"
#include "platform/board_host_map.h"
#include "platform/bus.h"
#include "tests/bsp/flash_fixture.h"

namespace {

class FpgaConfigTest : public FlashTest {
protected:
    void SetUp() override {
        FlashTest::SetUp();
        sysFpgaEbcConfigSet(0x12345000);
        sysFpgaEbcAccessSet(0x01020304);
        tcr_ = busRead32(GPIO_BASE + GPIO_TCR);
    }
    void expectRestored() {
        EXPECT_EQ(sysFpgaEbcConfigGet(), 0x12345000u);
        EXPECT_EQ(sysFpgaEbcAccessGet(), 0x01020304u);
        EXPECT_EQ(busRead32(GPIO_BASE + GPIO_TCR), tcr_);
    }
    uint32_t tcr_ = 0;
};

TEST_F(FpgaConfigTest, GoodStreamConfiguresAndTheIdRegisterGivesTheRevision) {
    EXPECT_EQ(busRead16(HOST_FPGA_ID_REG), 0xFFFF);   // no design yet
    auto stream = hostFpgaMakeStream(0x23, 2000);
    uint32_t cr0 = dcrRead(DCR_CPC0_CR0);
    EXPECT_EQ(fpgaConfig(stream.data(), static_cast<uint32_t>(stream.size())), 0);
    EXPECT_TRUE(hostFpgaConfigured());
    EXPECT_EQ(busRead16(HOST_FPGA_ID_REG), 0x23);
    EXPECT_EQ(dcrRead(DCR_CPC0_CR0), cr0);
    expectRestored();
}

TEST_F(FpgaConfigTest, DoneStuckHighFailsBeforeAnyByte) {
    hostFpgaStickDone(true);
    auto stream = hostFpgaMakeStream(1, 100);
    testing::internal::CaptureStderr();
    EXPECT_EQ(fpgaConfig(stream.data(), static_cast<uint32_t>(stream.size())), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(", DONE: hi, INIT: lo. Both must be low!\n"), std::string::npos) << err;
    EXPECT_EQ(hostFpgaBytesReceived(), 0u);
    expectRestored();
    EXPECT_TRUE(dcrRead(DCR_CPC0_CR0) & 0x2000);   // left set on failure
}

struct BadStreamCase {
    const char* what;
    size_t flip;          // byte to change (npos: none)
    size_t cut;           // bytes to leave off the end
    const char* message;
};

TEST_F(FpgaConfigTest, BadStreams) {
    const BadStreamCase cases[] = {
        {"flipped payload byte", 40, 0, "fpgaConfig: FPGA configuration failed! Config data CRC incorrect\n"},
        {"flipped checksum", 2012 + 3, 0, "fpgaConfig: FPGA configuration failed! Config data CRC incorrect\n"},
        {"not our format", 0, 0, "fpgaConfig: FPGA configuration failed! Config data CRC incorrect\n"},
        {"cut short", std::string::npos, 100, "fpgaConfig: FPGA configuration failed! \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto stream = hostFpgaMakeStream(7, 2000);
        if (c.flip != std::string::npos) stream[c.flip] ^= 0x10;
        stream.resize(stream.size() - c.cut);
        testing::internal::CaptureStderr();
        EXPECT_EQ(fpgaConfig(stream.data(), static_cast<uint32_t>(stream.size())), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_FALSE(hostFpgaConfigured());
        expectRestored();
    }
}

TEST_F(FpgaConfigTest, InitNeverHigh) {
    hostFpgaStickInitLow(true);
    auto stream = hostFpgaMakeStream(1, 10);
    testing::internal::CaptureStderr();
    EXPECT_EQ(fpgaConfig(stream.data(), static_cast<uint32_t>(stream.size())), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nfpgaWrite: FPGA device never drives INIT high!\n");
}

TEST_F(FpgaConfigTest, LoadFromFile) {
    auto stream = hostFpgaMakeStream(0x42, 500);
    std::string path = writeFile("host.fpg", std::string(stream.begin(), stream.end()));
    EXPECT_EQ(fpgaLoad(path.c_str()), 0);
    EXPECT_EQ(busRead16(HOST_FPGA_ID_REG), 0x42);
    testing::internal::CaptureStderr();
    EXPECT_EQ(fpgaLoad((dir_ / "none.fpg").c_str()), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("fpgaLoad: Couldn't open file: "), std::string::npos);
}

}  // namespace
