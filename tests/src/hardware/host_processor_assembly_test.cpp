// The host processor board: its identity in the NV store, the GPIB address,
// the boot records, the on-chip RAM self test, the version texts and its
// FPGA's registers and configuration.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bsp/board_support.h"
#include "bsp/nv_store.h"
#include "platform/board_host_map.h"
#include "platform/bus.h"
#include "platform/fpga_host.h"
#include "src/hardware/hostProcessorAssembly/HostProcessorAssembly.h"
#include "src/hardware/hostfpga_table.h"
#include "tests/src/hardware/hardware_fixture.h"
#include "tests/support/keep_hardware.h"
#include "tests/support/output_capture.h"

namespace {

using HPA = HostProcessorAssembly;

std::string nvBytes(int offset, int length) {
    std::vector<char> b(size_t(length) + 1);
    EXPECT_EQ(sysNvRamGet(b.data(), length, offset), 0);
    return std::string(b.data(), size_t(length));
}

class HostAssemblyTest : public HardwareFixture {
protected:
    HPA& host() {
        if (!host_) host_ = std::make_unique<HPA>(&latches_);
        return *host_;
    }
    // The registers a board names stay with the latch manager, which stays
    // reachable as the firmware's does.
    LatchManager& latches_ = *static_cast<LatchManager*>(keptObjects().emplace_back(new LatchManager));
    std::unique_ptr<HPA> host_;
};

TEST_F(HostAssemblyTest, ComesUpWithItsFpgaConfigured) {
    EXPECT_EQ(host().GetHardwareStatus(), HPA::HW_STATUS_OKAY);
    EXPECT_TRUE(hostFpgaConfigured());
    std::string v;
    ASSERT_TRUE(host().GetVersionString(v, HPA::PUB_FPGA));
    char expected[3];
    std::snprintf(expected, sizeof expected, "%02X", fpgaConfigDataRevision);
    EXPECT_EQ(v, expected);
    ASSERT_TRUE(host().GetVersionString(v, HPA::QZL));
    EXPECT_EQ(v, "4.05.02");
    v = "kept";
    EXPECT_FALSE(host().GetVersionString(v, 3));
    EXPECT_EQ(v, "kept");
    EXPECT_EQ(host().GetAppFlashBaseAddr(), 0xFF800000u);
}

TEST_F(HostAssemblyTest, AFailedFpgaLoadLeavesNoIdentity) {
    hostFpgaStickInitLow(true);
    EXPECT_EQ(host().GetHardwareStatus(), HPA::HW_STATUS_FPGA_LOAD_ERROR);
    const char* idn = nullptr;
    EXPECT_TRUE(host().GetIdn(idn));
    EXPECT_STREQ(idn, HPA::emptyIdnCStr);
    const char* name = nullptr;
    EXPECT_FALSE(host().GetProductName(name));
}

TEST_F(HostAssemblyTest, WriteInfoTakesExactlyFourValues) {
    OutputCapture out;
    for (const char* info : {"a,b,c", "a,b,c,d,e"}) {
        SCOPED_TRACE(info);
        std::string before = nvBytes(NV_PROJECT_AREA + NV_PRODUCT_ASSY_INFO, 60) + nvBytes(NV_FRIENDLY_NAME, 72);
        out.log();
        EXPECT_FALSE(host().WriteInfo(info));
        int got = std::strlen(info) == 5 ? 3 : 5;
        EXPECT_EQ(out.log(), "HostProcessorAssembly::WriteInfo(): Incorrect number of values (expected 4, got " +
                                 std::to_string(got) + ").\n");
        EXPECT_EQ(nvBytes(NV_PROJECT_AREA + NV_PRODUCT_ASSY_INFO, 60) + nvBytes(NV_FRIENDLY_NAME, 72), before);
    }
}

TEST_F(HostAssemblyTest, WriteInfoStoresTheRecordsAndReadsThemBack) {
    const std::string name45 = "Host Processor Board Assembly For The Meter X";
    ASSERT_EQ(name45.size(), 45u);
    ASSERT_TRUE(host().WriteInfo(name45 + ",K2204-60001X,A long friendly name for the meter,MY45001234"));
    std::string record = nvBytes(NV_PROJECT_AREA + NV_PRODUCT_ASSY_INFO, 60);
    EXPECT_EQ(record.substr(0, 4), "INFO");
    EXPECT_EQ(record[4], 3);
    EXPECT_EQ(record.substr(5, 41), name45.substr(0, 40) + std::string(1, '\0'));
    EXPECT_EQ(record.substr(46, 12), std::string("K2204-60001") + std::string(1, '\0'));
    EXPECT_EQ(record.substr(58, 2), std::string(2, '\0'));

    Hardware::HardwareInfo info;
    ASSERT_TRUE(host().GetInfo(info));
    std::vector<std::string> attrs;
    for (auto& [attr, value] : info) attrs.push_back(attr);
    EXPECT_EQ(attrs, (std::vector<std::string>{"Name", "Part Number", "Serial Number", "Hardware Revision",
                                               "Product Model", "Product Description", "Product Serial Number",
                                               "Firmware Revision"}));
    EXPECT_EQ(info[0].second, "Host Processor Assembly");
    EXPECT_EQ(info[1].second, "K2204-60001");
    EXPECT_EQ(info[3].second, "02");
    EXPECT_EQ(info[4].second, "K2204A");
    EXPECT_EQ(info[5].second, "A long friendly name for the meter");
    EXPECT_EQ(info[6].second, "MY45001234");
    const char* idn = nullptr;
    host().GetIdn(idn);
    EXPECT_STREQ(idn, "Corvane Technologies, A long friendly name for the meter, MY45001234, X.???");
    const char* product = nullptr;
    EXPECT_TRUE(host().GetProductName(product));
    EXPECT_STREQ(product, "Corvane Technologies A long friendly name for the meter");

    // A shorter text replaces the whole item: nothing of the longer one stays.
    ASSERT_TRUE(host().WriteInfo("B,P,Short,S1"));
    EXPECT_EQ(host().GetProductSerialNumber(), "S1");
    host().GetIdn(idn);
    EXPECT_STREQ(idn, "Corvane Technologies, Short, S1, X.???");
}

TEST_F(HostAssemblyTest, IdentityTextsAreCopiesAndErasedItemsReadEmpty) {
    const std::string erased(72, '\xFF');
    ASSERT_EQ(sysNvRamSet(erased.data(), 72, NV_FRIENDLY_NAME), 0);
    ASSERT_EQ(sysNvRamSet(erased.data(), 32, NV_BOARD_SERIAL), 0);
    ASSERT_TRUE(host().ReadInfo());
    EXPECT_EQ(host().GetProductSerialNumber(), "");
    Hardware::HardwareInfo info;
    host().GetInfo(info);
    EXPECT_EQ(info[2].second, "");   // board serial
    EXPECT_EQ(info[5].second, "");   // friendly name

    ASSERT_TRUE(host().WriteInfo("B,P,Meter,MY0001"));
    std::string first = host().GetProductSerialNumber();
    std::string model = host().GetProductModelNumber();
    ASSERT_TRUE(host().WriteInfo("B,P,Meter,MY0002"));
    EXPECT_EQ(first, "MY0001");   // the earlier answer stays what it was
    EXPECT_EQ(host().GetProductSerialNumber(), "MY0002");
    EXPECT_EQ(model, "K2204A");
}

TEST_F(HostAssemblyTest, GpibAddress) {
    struct Case {
        uint8_t stored;
        uint8_t expected;
        bool ok;
    } cases[] = {{31, 31, true}, {0, 0, true}, {32, 15, false}, {0xFF, 15, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.stored));
        char b = char(c.stored);
        ASSERT_EQ(kmcbNvGpibAdrWrite(&b, 1), 0);
        uint8_t addr = 99;
        EXPECT_EQ(host().ReadGPIBAddress(&addr), c.ok);
        EXPECT_EQ(addr, c.expected);
    }
    EXPECT_FALSE(host().WriteGPIBAddress(32));
    EXPECT_TRUE(host().WriteGPIBAddress(7));
    EXPECT_EQ(nvBytes(NV_GPIB_ADDRESS, 1), std::string(1, '\x07'));
}

TEST_F(HostAssemblyTest, BootVectorLimits) {
    OutputCapture out;
    struct Case {
        uint8_t num, priority;
        uint32_t offset;
        const char* message;
    } refused[] = {
        {4, 1, 0, "HostProcessorAssembly::WriteBootVector(): Boot vector number 4 out or range [0,3].\n"},
        {1, 16, 0, "HostProcessorAssembly::WriteBootVector(): Boot vector priority 16 out or range [0,15].\n"},
        {1, 2, 0x00FF0000,
         "HostProcessorAssembly::WriteBootVector(): Boot vector offset 0x00FF0000 out or range [0x00000000,0x00FEFFFF].\n"},
    };
    const std::string before = nvBytes(NV_BOOT_TABLE, 16);
    for (const Case& c : refused) {
        SCOPED_TRACE(c.message);
        out.log();
        EXPECT_FALSE(host().WriteBootVector(c.num, c.priority, c.offset));
        EXPECT_EQ(out.log(), c.message);
    }
    EXPECT_EQ(nvBytes(NV_BOOT_TABLE, 16), before);

    ASSERT_TRUE(host().WriteBootVector(1, 2, 0xBE0000));
    EXPECT_EQ(nvBytes(274, 4), std::string("\x02\xBE\x00\x00", 4));
    uint8_t priority = 0;
    uint32_t offset = 0;
    ASSERT_TRUE(host().ReadBootVector(1, &priority, &offset));
    EXPECT_EQ(priority, 2);
    EXPECT_EQ(offset, 0xBE0000u);
    EXPECT_FALSE(host().ReadBootVector(4, &priority, &offset));

    ASSERT_TRUE(host().WriteBootMode(5));
    EXPECT_EQ(nvBytes(NV_BOOT_MODE, 1), "\x05");
}

TEST_F(HostAssemblyTest, BootValidIsWrittenOnlyWhenItIsNotSet) {
    OutputCapture out;
    SetV1PrintfLogThresholdLevel(logLevelInfo);
    ASSERT_EQ(sysNvRamSet("\x12\x34", 2, NV_BOOT_VALID), 0);
    out.log();
    EXPECT_TRUE(host().WriteBootValid());
    EXPECT_EQ(nvBytes(NV_BOOT_VALID, 2), "\x69\x96");
    EXPECT_NE(out.log().find("Boot Valid = 0x1234.  Setting Boot Valid = 0x6996."), std::string::npos);
    EXPECT_TRUE(host().WriteBootValid());
    EXPECT_EQ(out.log().find("Setting Boot Valid"), std::string::npos);   // already set: nothing written
    SetV1PrintfLogThresholdLevel(logLevelFault);
}

TEST_F(HostAssemblyTest, OnChipRamSummaryWord) {
    EXPECT_TRUE(host().SelfTest());
    EXPECT_EQ(host().GetHardwareStatus(), HPA::HW_STATUS_OKAY);
    busWrite32(OCM_RAM_SUMMARY, 1);
    EXPECT_FALSE(host().SelfTest());
    Hardware::SelfTestInfo info;
    ASSERT_TRUE(host().GetSelfTestInfo(info));
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].testName, "B9461");
    EXPECT_FALSE(info[0].pass);
    EXPECT_EQ(info[0].failureReason, "Summary word = 0x00000001");
    EXPECT_EQ(host().GetHardwareStatus(), HPA::HW_STATUS_SELF_TEST_FAIL);
    uint32_t word = 0;
    host().SelfTestInfo(&word);
    EXPECT_EQ(word, 1u);
}

TEST_F(HostAssemblyTest, UsbPresentNeedsBoardRevisionTwo) {
    struct Case {
        uint16_t configWord;   // low nibble: revision; bit 8: USB fitted
        bool present;
    } cases[] = {{0x4521, false}, {0x4421, false}, {0x4522, true}, {0x4422, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configWord);
        HostBoardSettings settings;
        settings.configWord = c.configWord;
        boardHostReset(settings);
        sysHwInitReset();
        sysHwInit();
        hostFpgaInstall();
        auto* board = new HPA(&latches_);
        keptObjects().push_back(board);   // its registers stay named, as a board of the firmware's
        EXPECT_EQ(board->UsbPresent(), c.present);
    }
}

TEST_F(HostAssemblyTest, TheFpgaRegistersAreNamedLatches) {
    host();
    const char* names[] = {"Host PUB Input Reg",      "Host PUB Output Reg",       "Host PUB Pin Dir Reg",
                           "Host PUB DMA Mode Reg",   "Host PUB Int Enable Reg",   "Host PUB Int Status Reg",
                           "Host PUB Int Polarity Reg", "Host PUB ID Reg",          "Host PUB Self Test Reg"};
    for (const char* n : names) EXPECT_TRUE(latches_.SetActive(n)) << n;

    ASSERT_TRUE(latches_.SetActive("Host PUB DMA Mode Reg"));
    busWrite16(0x40800004, 0xA0A0);
    ASSERT_TRUE(latches_.SetValue(0xF));
    EXPECT_EQ(busRead16(0x40800004), 0xA0A7);   // the three low bits only
    ASSERT_TRUE(latches_.SetActive("Host PUB ID Reg"));
    uint64_t id = 0;
    ASSERT_TRUE(latches_.GetValue(id));
    EXPECT_EQ(id, fpgaConfigDataRevision);
}

TEST_F(HostAssemblyTest, LoadFpgaSetsUpTheBusBanks) {
    dcrWrite(DCR_CPC0_CR0, 0x00200001);
    host();
    auto ebc = [](unsigned reg) {
        dcrWrite(DCR_EBC0_CFGADDR, reg);
        return dcrRead(DCR_EBC0_CFGDATA);
    };
    EXPECT_EQ(ebc(EBC0_BnCR(6)), 0x4009A000u);
    EXPECT_EQ(ebc(EBC0_BnAP(6)), 0x028003C0u);
    EXPECT_EQ(sysFpgaEbcConfigGet(), 0x60098000u);
    EXPECT_EQ(sysFpgaEbcAccessGet(), 0x01000380u);
    EXPECT_EQ(ebc(EBC0_CFG), 0xC0400000u);
    EXPECT_EQ(dcrRead(DCR_CPC0_CR0), 0x00000001u);
}

TEST_F(HostAssemblyTest, AFailedConfigurationLeavesThePinDirectionUnwritten) {
    hostFpgaStickInitLow(true);
    busLogStart();
    HostPUBCtrl pub(&latches_, 0x40000000);
    EXPECT_FALSE(pub.LoadFPGA());
    busLogStop();
    for (const BusAccess& a : busLogTake()) EXPECT_FALSE(!a.dcr && a.write && a.addr == 0x40800002) << "pin direction written";
}

}  // namespace
