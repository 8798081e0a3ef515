// The hardware model's service functions for the target shell.
#include "src/hardware/hardware_shell.h"

#include <fstream>
#include <regex>

#include "platform/board_host.h"
#include "platform/shell.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboard_assembly.h"
#include "src/init/shell_functions.h"
#include "tests/src/hardware/hardware_fixture.h"
#include "tests/src/lan/lan_manager_fixture.h"
#include "tests/support/output_capture.h"
#include "tests/support/scoped_global.h"

namespace {

using HardwareShell = HardwareFixture;

// The EEPROM image: byte i holds i & 0xFF, the last byte 0x5A.
void writeEeprom(const std::filesystem::path& dir) {
    std::string image(1024, '\0');
    for (int i = 0; i < 1024; ++i) image[size_t(i)] = char(i & 0xFF);
    image[1023] = char(0x5A);
    std::ofstream(dir / "eeprom.bin", std::ios::binary) << image;
}

}  // namespace

TEST_F(HardwareShell, EepromDumpKeepsInsideTheEeprom) {
    writeEeprom(dir_);
    boardHostReset();
    OutputCapture out;
    const struct {
        unsigned start, num;
        std::string dump;
    } cases[] = {
        {1000, 100,
         "000003e8:  e8 e9 ea eb ec ed ee ef f0 f1 f2 f3 f4 f5 f6 f7  *................*\n"
         "000003f8:  f8 f9 fa fb fc fd fe 5a                          *.......Z        *\n"},
        {2000, 5, "000003ff:  5a                                               *Z               *\n"},
        {0x41, 3, "00000041:  41 42 43                                         *ABC             *\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(dumpB9461Eeprom(c.start, c.num), 0);
        EXPECT_EQ(out.console(), c.dump);
    }
}

TEST_F(HardwareShell, NvRamEraseWaitsTwoTicksPerProgressReport) {
    ASSERT_TRUE(HardwareInit());
    OutputCapture out;
    const uint32_t start = tickGet();
    EraseNvRAM();
    const uint32_t spent = tickGet() - start;
    std::string log = out.log();
    int reports = 0;
    for (size_t at = 0; (at = log.find("percent complete.", at)) != std::string::npos; ++at) ++reports;
    EXPECT_GT(reports, 0);
    EXPECT_EQ(spent, uint32_t(2 * reports));
    EXPECT_NE(log.find("Secure erase in progress.\n"), std::string::npos);
}

TEST_F(HardwareShell, WithoutAMotherboardTheMotherboardCommandsDoNothing) {
    hwManager = nullptr;
    EXPECT_FALSE(HwMBUpdate("/tffs/mb.bit"));
    EraseNvRAM();
    BatteryShowInfo();
    EXPECT_TRUE(callTrace_take().empty());
    ASSERT_TRUE(HardwareInit());
    uint64_t erases = motherboardConfigFlashErases();
    EXPECT_FALSE(HwMBUpdate("/tffs/mb.bit"));   // no such image: the flash is left alone
    EXPECT_EQ(motherboardConfigFlashErases(), erases);
}

// A configuration image on the flash file system, typed on the target shell.
TEST_F(HardwareShell, HwMBUpdateProgramsAFileIntoTheConfigurationFlash) {
    // Laid on the bus after the host FPGA, as the instrument does: the
    // flash's pins are the motherboard model's.
    motherboardInstall();
    ASSERT_TRUE(HardwareInit());
    shellFunctionsRegister();
    std::string image(3000, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = char(i * 13 + (i >> 8));
    std::ofstream(dir_ / "tffs" / "mb.bit", std::ios::binary) << image;
    OutputCapture out;
    uint64_t erases = motherboardConfigFlashErases();
    EXPECT_EQ(shellExecute("HwMBUpdate \"/tffs/mb.bit\""), 0);
    EXPECT_NE(out.console().find("value = 1 = 0x1"), std::string::npos) << out.console() << out.log();
    EXPECT_EQ(motherboardConfigFlashErases(), erases + 1);
    std::vector<uint8_t> flash = motherboardConfigFlash();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin(), [](char a, uint8_t b) { return uint8_t(a) == b; }));
    EXPECT_EQ(flash[image.size()], 0xFF);

    // Without a registered motherboard the command fails and the flash keeps
    // the image it has.
    std::ofstream(dir_ / "tffs" / "mb.bit", std::ios::binary) << std::string(100, 'x');
    OutputCapture again;
    {
        ScopedGlobal unregistered(hwManager, nullptr);
        EXPECT_EQ(shellExecute("HwMBUpdate \"/tffs/mb.bit\""), 0);
    }
    EXPECT_NE(again.console().find("value = 0 = 0x0"), std::string::npos) << again.console();
    EXPECT_EQ(motherboardConfigFlashErases(), erases + 1);
    EXPECT_EQ(motherboardConfigFlash(), flash);
    shellUnregisterAll();
}

TEST_F(HardwareShell, TheUsbDriversTraceIsPrintedAtTheShell) {
    shellFunctionsRegister();
    OutputCapture out;
    EXPECT_EQ(shellExecute("hist_print"), 0);
    EXPECT_NE(out.log().find("*********** history"), std::string::npos) << out.console() << out.log();
}

TEST_F(HardwareShell, VersionsOfTheRegisteredBoards) {
    ASSERT_TRUE(HardwareInit());
    OutputCapture out;
    HardwareManagerShowVersions();
    // In index order; the panel's revision comes from its processor, and no
    // USB host line appears without a USB host board.
    EXPECT_TRUE(std::regex_match(out.log(), std::regex("Host Processor Assembly\nApp:\t\t[^\n]+\nQZL:\t\t[^\n]+\n"
                                                       "FPGA:\t\t[^\n]*\n"
                                                       "Front Panel Assembly\nApp:\t\tA.01\n"
                                                       "Motherboard Assembly\nFPGA:\t\t[^\n]*\n")))
        << out.log();
}

using NetworkReset = LanManagerTest;

TEST_F(NetworkReset, ARestartThatKeepsFailingIsTriedFourTimesTwentyTicksApart) {
    net_->linkUp = false;
    lanManager = new LanManager;
    kernelAdvance(300);
    ASSERT_EQ(lanManager->LanStatus(), LanManager::lan_waiting_for_link);
    messages();
    uint32_t start = tickGet();
    nvResetDataToDefaults();
    EXPECT_EQ(tickGet() - start, 60u);
    std::string log = messages();
    int refused = 0;
    for (size_t at = 0; (at = log.find("Network restart ignored.", at)) != std::string::npos; ++at) ++refused;
    EXPECT_EQ(refused, 4);

    lanManager->SetDHCPState(true);
    lanManager->SetAutoIPState(true);
    start = tickGet();
    nvFactoryResetDataDefaults();
    EXPECT_EQ(tickGet() - start, 120u);
    EXPECT_FALSE(lanManager->GetCurDHCPState());
    EXPECT_FALSE(lanManager->GetCurAutoIPState());
}
