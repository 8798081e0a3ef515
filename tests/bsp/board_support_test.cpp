// Board information, initialisation, translations, banks, delays, reset and
// the DHCP offer-wait clock rate.
#include <atomic>
#include <string>

#include "bsp/iic_eeprom.h"
#include "bsp_fixture.h"
#include "platform/board_host_map.h"
#include "platform/bus.h"

namespace {

using BoardSupportTest = BspTest;

// The expected clocks follow from the dividers: 33.33 MHz times feedback 3 times PLB divider 2
// gives a 200 MHz processor, and times forward divider 3 a 600 MHz VCO. PLB is 200 / 2 = 100 MHz,
// OPB 100 / 2 = 50 MHz and PCI 100 / 3 = 33.33 MHz.
TEST_F(BoardSupportTest, InformationOfThePlausibleBoard) {
    SYS_INFO info;
    testing::internal::CaptureStdout();
    ASSERT_EQ(sysInfoGet(&info, 1), OK);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(info.pllFwdDiv, 3u);
    EXPECT_EQ(info.pllFbkDiv, 3u);
    EXPECT_EQ(info.pllPlbDiv, 2u);
    EXPECT_EQ(info.pllOpbDiv, 2u);
    EXPECT_EQ(info.pllPciDiv, 3u);
    EXPECT_EQ(info.pllExtBusDiv, 3u);
    EXPECT_EQ(info.freqProcessor, 200000000u);
    EXPECT_EQ(info.freqPLB, 100000000u);
    EXPECT_EQ(info.freqPCI, 33333333u);
    EXPECT_EQ(info.freqSysClk, 33333333u);
    EXPECT_EQ(info.freqVCOMhz, 600u);
    EXPECT_EQ(info.pciClkSync, 1u);
    EXPECT_EQ(info.pciIntArbEn, 1u);
    EXPECT_EQ(info.pciMonarch, 1);
    // This is a size code and not a count of megabytes: code 4 goes with the 64 MB in the printed
    // listing below.
    EXPECT_EQ(info.sdramSize, 4);
    EXPECT_EQ(info.sdramMode, 2);
    EXPECT_EQ(info.usbPresent, 1);
    EXPECT_EQ(info.fpgaPresent, 1);
    EXPECT_EQ(info.boardRev, 2);
    EXPECT_NE(out.find(" Corvane Technologies B9461, 405GP Rev. E\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" OPB speed       = 50 MHz\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" PCI Bus speed   = 33 MHz (Sync)\n"), std::string::npos);
    EXPECT_NE(out.find(" SDRAM size = 64 MB\n"), std::string::npos);
    EXPECT_NE(out.find(" Board is PCI monarch\n\n"), std::string::npos);
    // This board's timers run from a separate 25 MHz clock, so their rate does not follow the
    // processor's; the revision 0 test shows the other case.
    EXPECT_EQ(sysTimerClkFreqGet(), 25000000u);
    EXPECT_TRUE(dcrRead(DCR_CPC0_CR1) & 0x00800000) << "external timer clock selected";
}

TEST_F(BoardSupportTest, UnsupportedClockSetUps) {
    struct Case { uint32_t pllMode; const char* message; };
    const Case cases[] = {
        {0x2602C800, "Invalid FWDDIV bits in PLL Mode reg: 2602c800\a\n"},
        {0xE602C800, "Invalid VCO frequency calculated :  200 MHz \a\n"},
        {0xA602A800, "\n PCI Speed should not be above 33Mhz in Sync mode\n (Freq: PCI = 50000000Hz"},
    };
    for (const Case& c : cases) {
        HostBoardSettings s;
        s.pllMode = c.pllMode;
        powerUp(s);
        SYS_INFO info;
        // Capturing starts after powerUp, so only what this sysInfoGet call prints is compared.
        // The messages are matched as substrings, which lets the PCI case stop in the middle of
        // its line.
        testing::internal::CaptureStderr();
        EXPECT_EQ(sysInfoGet(&info, 0), ERROR);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

// The 266 MHz setting differs from the expected 200 MHz on purpose: if revision 0 did use it, both
// checks would fail.
TEST_F(BoardSupportTest, RevisionZeroBoardRunsItsTimersFromTheCpuClock) {
    HostBoardSettings s;
    s.configWord = 0x4520;   // revision 0
    s.cpuHz = 266000000;     // not used on revision 0
    powerUp(s);
    EXPECT_EQ(systemInfo.freqProcessor, 200000000u);
    EXPECT_EQ(sysTimerClkFreqGet(), 200000000u);
}

TEST_F(BoardSupportTest, BoardConfigurationWordIsLatched) {
    // The fixture's power-up has already run the initialisation, so the state is reset first. The
    // first call then stores 5 and the second returns that 5, ignoring its argument 9.
    sysHwInitReset();
    EXPECT_EQ(sysBoardCfgGetSet(5), 5);
    EXPECT_EQ(sysBoardCfgGetSet(9), 5);
}

// Each window is tested at its edges. Local memory appears on PCI 0x20000000 higher and ends at
// 0x1FFFFFFF, which becomes 0x3FFFFFFF. The I/O window is 64 KB at local 0xE8000000, so offset
// 0xFFFF is the last one accepted and 0x10000 fails.
TEST_F(BoardSupportTest, PciAddressTranslations) {
    uint32_t out = 0;
    EXPECT_EQ(sysLocalToPciMemAdrs(0x20000000, &out), ERROR);
    ASSERT_EQ(sysLocalToPciMemAdrs(0x1FFFFFFF, &out), OK);
    EXPECT_EQ(out, 0x3FFFFFFFu);
    EXPECT_EQ(sysPciIoToLocalAdrs(0x10000, &out), ERROR);
    ASSERT_EQ(sysPciIoToLocalAdrs(0, &out), OK);
    EXPECT_EQ(out, 0xE8000000u);
    ASSERT_EQ(sysLocalToPciIoAdrs(0xE800FFFF, &out), OK);
    EXPECT_EQ(out, 0x0000FFFFu);
    EXPECT_EQ(sysLocalToPciIoAdrs(0xE8010000, &out), ERROR);
    ASSERT_EQ(sysPciMemToLocalAdrs(0x20001000, &out), OK);
    EXPECT_EQ(out, 0x00001000u);
    // PCI memory from 0x40000000 to 0xA3FFFFFF is seen locally 0x40000000 higher, so 0xA3FFFFFF
    // becomes 0xE3FFFFFF and the next address is refused.
    ASSERT_EQ(sysPciMemToLocalAdrs(0x40000000, &out), OK);
    EXPECT_EQ(out, 0x80000000u);
    ASSERT_EQ(sysPciMemToLocalAdrs(0xA3FFFFFF, &out), OK);
    EXPECT_EQ(out, 0xE3FFFFFFu);
    EXPECT_EQ(sysPciMemToLocalAdrs(0xA4000000, &out), ERROR);
    EXPECT_EQ(sysPciMemToLocalAdrs(0x10000000, &out), ERROR);
}

TEST_F(BoardSupportTest, BanksMemoryAndChipControl) {
    EXPECT_EQ(sysUsbEbcConfigGet(), 0x6101A000u) << "left by the first initialisation";
    sysUsbEbcAccessSet(0x01000000);
    sysFpgaEbcConfigSet(0x60098000);
    sysFpgaEbcAccessSet(0x80000000);
    EXPECT_EQ(sysUsbEbcAccessGet(), 0x01000000u);
    EXPECT_EQ(sysFpgaEbcConfigGet(), 0x60098000u);
    EXPECT_EQ(sysFpgaEbcAccessGet(), 0x80000000u);
    // The bank registers are reached indirectly: the register number goes into CFGADDR, then
    // CFGDATA reads that register. Reading them back this way shows that the setters reached the
    // right bank, which their own getters could not prove.
    dcrWrite(DCR_EBC0_CFGADDR, 18);
    EXPECT_EQ(dcrRead(DCR_EBC0_CFGDATA), 0x01000000u) << "USB bank access is register 18";
    dcrWrite(DCR_EBC0_CFGADDR, 20);
    EXPECT_EQ(dcrRead(DCR_EBC0_CFGDATA), 0x80000000u) << "FPGA bank access is register 20";

    EXPECT_EQ(sysPhysMemTop(), 64u << 20);
    EXPECT_EQ(sysMemTop(), 64u << 20);

    EXPECT_EQ(dcrRead(DCR_CPC0_CR0) & 0x00706000, 0x00706000u);
    sysGpibDcrIntConfig();
    // Of the masked bits only 0x00002000 may change; the others must survive the call.
    EXPECT_EQ(dcrRead(DCR_CPC0_CR0) & 0x00706000, 0x00704000u);
    EXPECT_TRUE(busRead32(GPIO_BASE + GPIO_TCR) & 0x00020000) << "driven by the first initialisation";
    EXPECT_FALSE(boardHostGpioOutputs() & 0x00020000) << "... and low";

    // Only banks with the lowest bit set count towards the memory top, so 32 MB + 512 MB gives 544
    // MB and the size in the disabled third bank is ignored.
    HostBoardSettings s;
    s.sdramBank[0] = 0x00060001;   // 32 MB
    s.sdramBank[1] = 0x000E0001;   // 512 MB
    s.sdramBank[2] = 0x00080000;   // disabled
    powerUp(s);
    EXPECT_EQ(sysPhysMemTop(), 544u << 20);
}

// The delays must burn processor time, because the tick count has to be the same at the end. The
// upper limits allow 5 microseconds over the 250, and 1.1 ms over the 10 ms.
TEST_F(BoardSupportTest, DelaysSpendProcessorTimeNotKernelTicks) {
    uint32_t ticks = tickGet();
    uint64_t t0 = hostCpuTimeNs();
    sysMicroSecDelay(250);
    EXPECT_GT(hostCpuTimeNs() - t0, 250'000u);
    EXPECT_LT(hostCpuTimeNs() - t0, 255'000u);
    t0 = hostCpuTimeNs();
    sysLocalDelay(10);
    EXPECT_GT(hostCpuTimeNs() - t0, 10'000'000u);
    EXPECT_LT(hostCpuTimeNs() - t0, 11'100'000u) << "ends once more than 10 whole ms have passed";
    EXPECT_EQ(tickGet(), ticks);
}

TEST_F(BoardSupportTest, StuckEreadySkipsOnlyThePciSetUp) {
    // The input is forced low only after the fixture's normal power-up, so the initialisation
    // state must be reset for sysHwInit to go through the set-up again. The wait gives up after
    // 101 x 50 ms = 5.05 s, just above the limit checked below.
    boardHostSetGpioInput(0x00800000, false);
    sysHwInitReset();
    uint64_t t0 = hostCpuTimeNs();
    testing::internal::CaptureStderr();
    sysHwInit();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Eready is stuck low!\n"), std::string::npos);
    EXPECT_GT(hostCpuTimeNs() - t0, 5'000'000'000u) << "101 polls 50 ms apart";
    EXPECT_EQ(boardIic().reg(IIC0_CLKDIV), 4) << "the I2C controller is still set up";
}

// On the host boardReset returns, so both halves can be seen: one reset request counted by the
// board, then the message for a reset that did not take effect.
TEST_F(BoardSupportTest, ResetDrivesTheResetLineAndReportsWhenStillRunning) {
    testing::internal::CaptureStderr();
    boardReset();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(boardHostResetRequests(), 1u);
    EXPECT_EQ(err, "Reset failed! Please power-cycle the board\n");
}

TEST_F(BoardSupportTest, IdentificationStrings) {
    struct Case { uint32_t pvr; const char* model; };
    const Case cases[] = {
        {0x401100C4, "Corvane Technologies B9461, 405GP Rev. D"},
        {0x40110145, "Corvane Technologies B9461, 405GP Rev. E"},
        {0x40110000, "Unknown processor"},
    };
    // The model text depends on the processor version register, so each case needs its own
    // power-up. The revision string after the loop is read while the unknown processor is still
    // set, so it does not depend on that register.
    for (const Case& c : cases) {
        HostBoardSettings s;
        s.pvr = c.pvr;
        powerUp(s);
        EXPECT_STREQ(sysModel(), c.model);
    }
    EXPECT_STREQ(sysBspRev(), "2.2/6");
}

// Carries the rate from the spawned task back to the test body, which reads it once the kernel is
// idle.
std::atomic<int> seenRate{0};

int rateTask(long, long, long, long, long, long, long, long, long, long) {
    seenRate = sysDhcpcOfferWaitClkRate();
    return 0;
}

// The shortened rate needs both the binding and the task name. With 100 ticks a second the binding
// passes 50, which only tDhcpcStateTask sees; another task still gets 100, and sysClkRateGet stays
// at 100 throughout.
TEST_F(BoardSupportTest, OnlyTheDhcpOfferWaitSeesTheShortenedRate) {
    struct Case { bool bind; const char* task; int rate; };
    const Case cases[] = {
        {false, "tDhcpcStateTask", 100},
        {true, "tDhcpcStateTask", 50},
        {true, "tOther", 100},
    };
    for (const Case& c : cases) {
        if (c.bind) sysClkEnableDhcpcTimeout(sysClkRateGet() / 2);
        seenRate = 0;
        ASSERT_NE(taskSpawn(c.task, 100, 0, 20000, rateTask), ERROR);
        kernelRunUntilIdle();
        EXPECT_EQ(seenRate, c.rate) << c.task << " bind " << c.bind;
        EXPECT_EQ(sysClkRateGet(), 100);
        // Removes the binding, so that no case inherits it from the one before.
        sysClkDisableDhcpcTimeout();
    }
}

}  // namespace
