// The motherboard assembly on the simulated motherboard: construction,
// identity and revision, interrupt dispatch, self test, power-off and the
// system time.
#include "platform/display_hal.h"
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "motherboard_fixture.h"
#include "src/display/display.h"
#include "src/hardware/hardware_manager.h"
#include "tests/support/scoped_global.h"
#include "tests/support/time_zone.h"

namespace {

// Builds a MotherboardAssembly on a simulated board, drives it through its own methods and judges
// it by what the bus, the EEPROM, the channels' counters and the clocks show afterwards. The
// fixture's SetUp makes the kernel, the board and the assembly before a test body runs; a derived
// class can hold the build back to prime a fault first. Some interrupt tests let the kernel run
// the real path, while others mute the host's line, let sources pend and call the handler
// directly, so that its register accesses can be traced.
class LevelSensor : public MbSensorFrontEnd {
public:
    // With one argument the sensor sits on the front connector and the rear one reads as open.
    explicit LevelSensor(int front, int rear = MB_OPEN_CONNECTOR_LEVEL) : level_{front, rear} {}
    // Even connector numbers give the front level, odd ones the rear; the mask keeps the index
    // inside the two entries.
    int idLevel(int connector) const override { return level_[connector & 1]; }

private:
    int level_[2];
};

using MotherboardAssemblyTest = MotherboardFixture;

TEST_F(MotherboardAssemblyTest, BuiltOnTheBoardItIsOkayWithItsLatchesAndIdentity) {
    EXPECT_EQ(mb->GetHardwareStatus(), MotherboardAssembly::HW_STATUS_OKAY);
    EXPECT_TRUE(mb->IsInterruptEnabled());
    const char* names[] = {"Recorder 1 Out", "Recorder 2 Out", "ADC Plus 1.2 V", "ADC Plus 2.5 V", "ADC Plus 3.3 V",
                           "ADC Plus 5 V", "ADC Plus 12 V", "ADC Fan", "ADC Minus 5 V", "ADC Minus 12 V",
                           "ADC Ref TP1", "ADC Ref TP2", "ADC Battery Monitor", "ADC Internal Half Scale",
                           "ADC Internal Zero Scale", "ADC Internal Fill Scale", "Trigger Select", "Ref CAlibrator",
                           "Ref CAl Pot Mid Lo Data", "Ref CAl Pot Hi Data", "Ref CAl Pot Address", "FPGA Version",
                           "General Control"};
    for (const char* name : names) EXPECT_TRUE(latches_->SetActive(name)) << name;
    std::string info;
    ASSERT_TRUE(mb->GetInfo(info));
    EXPECT_EQ(info, "Name,Motherboard Assembly,Part Number,K2203-60003,Firmware Revision,0105,Hardware Revision,1");
    // The host FPGA passes the motherboard's interrupt, with polarity 1.
    EXPECT_EQ(busRead16(MB_HOST_FPGA + 0x06) & 0x4, 0x4);
    EXPECT_EQ(busRead16(MB_HOST_FPGA + 0x0A) & 0x4, 0x4);
}

TEST_F(MotherboardAssemblyTest, GeneralControlLatchReadsTheHardwareAndWritesAllBits) {
    ASSERT_TRUE(latches_->SetActive("General Control"));
    uint64_t v = 0;
    ASSERT_TRUE(latches_->GetValue(v));
    EXPECT_EQ(v, rd(mbreg::GENERAL_CTRL));
    unsigned before = motherboardPowerOffs();
    // ORing in the value just read keeps the other control bits as they were. The board counts
    // power-offs, hence the comparison with the count taken before.
    ASSERT_TRUE(latches_->SetValue(v | MB_GC_POWER_OFF));
    EXPECT_EQ(motherboardPowerOffs(), before + 1);
}

TEST_F(MotherboardAssemblyTest, VersionStrings) {
    std::string v;
    ASSERT_TRUE(mb->GetVersionString(v, MotherboardAssembly::MID));
    EXPECT_EQ(v, "0105");
    ASSERT_TRUE(mb->GetVersionString(v, MotherboardAssembly::MBVER));
    EXPECT_EQ(v, "1");
    EXPECT_FALSE(mb->GetVersionString(v, 2));
}

TEST_F(MotherboardAssemblyTest, HardwareRevisionFromTheEepromByte) {
    struct Case {
        uint8_t byte;
        int revision;
    } cases[] = {{0xFF, 1}, {0x00, 1}, {0x05, 5}};
    for (const Case& c : cases) {
        ASSERT_TRUE(mb->GetChAMBEEPROMCtrl()->Write(c.byte, MotherboardAssembly::HW_REVISION_ADDRESS));
        // The byte went in through the EEPROM control, so ReadInfo has to load it before the
        // assembly is asked. 0xFF and 0x00 both come out as revision 1, 0x05 as 5.
        ASSERT_TRUE(mb->ReadInfo());
        EXPECT_EQ(mb->GetCurrentMotherboardHWRev(), c.revision) << int(c.byte);
    }
}

// The rows build on one another: a refused text must leave the revision of the row before, so "x7"
// and the empty text still expect 123. "1234" is accepted but cut to its first three digits.
TEST_F(MotherboardAssemblyTest, WriteInfoTakesOneDecimalValueOfAtMostThreeDigits) {
    struct Case {
        const char* text;
        bool ok;
        int revision;   // afterwards
    } cases[] = {{"3", true, 3}, {"3,4", false, 3}, {"1234", true, 123}, {"x7", false, 123}, {"", false, 123}};
    for (const Case& c : cases) {
        EXPECT_EQ(mb->WriteInfo(c.text), c.ok) << c.text;
        ASSERT_TRUE(mb->ReadInfo());
        EXPECT_EQ(mb->GetCurrentMotherboardHWRev(), c.revision) << c.text;
    }
}

// Pending sources with the host's interrupt line held off; the handler is
// then run as the demultiplexer would run it.
class InterruptDispatchTest : public MotherboardFixture {
protected:
    // Leaves a chopper pair and a sensor change of channel A pending. The line is muted before the
    // sources are enabled; otherwise the interrupt could be served during kernelAdvance and leave
    // nothing for the direct call.
    void pendChopAndSensorA() {
        busWrite16(MB_HOST_FPGA + 0x06, 0);   // the line stays quiet
        MotherboardCWCtrl* cw = mb->GetChannelACWCtrlHandle();
        mb->GetChannelASensorCtrlHandle()->sensorChangeInterruptEnable(true);
        cw->chopperInterruptEnable(true);
        cw->chopperEnable(true);
        motherboardPlug(MB_CHANNEL_A, &sensor_);
        kernelAdvance(2);
        // With the chopper stopped, no new pair can arrive between the handler's status reads and
        // spoil the expected final 0.
        cw->chopperEnable(false);
        motherboardService();
    }
    // The board is given this object's address; as a member it lives on through TearDown, where
    // the board is removed.
    LevelSensor sensor_{500};
};

// Status 0x0A is 0x02 for channel A's chopper plus 0x08 for its sensor. The chopper costs two
// 32-bit reads, at 0x54 and 0x58; the sensor change needs no access of its own in the register
// block. The handler then reads the status again and stops on 0.
TEST_F(InterruptDispatchTest, Status0x0ADispatchesChopAThenSensorAThenReadsAgain) {
    pendChopAndSensorA();
    std::vector<BusAccess> t = trace([&] { mb->InterruptHandler(); });
    ASSERT_EQ(t.size(), 4u);
    // The two data values are copied from the trace, so for them the comparison covers address,
    // width and direction.
    std::vector<BusAccess> expected = {
        {MB_WINDOW + 0xCC, 2, 0x0A, false, false},
        {MB_WINDOW + 0x54, 4, t[1].value, false, false},
        {MB_WINDOW + 0x58, 4, t[2].value, false, false},
        {MB_WINDOW + 0xCC, 2, 0x00, false, false},
    };
    EXPECT_EQ(t, expected);
    EXPECT_EQ(cw_[0]->chopsReceived(), 1u);
    // sensorChanges runs the kernel until idle first, because the channel's task does the
    // counting, not the handler.
    EXPECT_EQ(sensorChanges(0), 1u);
    EXPECT_EQ(sensorChanges(1), 0u);
    EXPECT_EQ(cw_[1]->chopsReceived(), 0u);
}

TEST_F(InterruptDispatchTest, DisabledTheSourcesDrainWithoutDispatch) {
    pendChopAndSensorA();
    mb->DisableInterrupt();
    std::vector<BusAccess> t = trace([&] { mb->InterruptHandler(); });
    // Two accesses instead of four: the chopper's data reads are gone, and the status still falls
    // from 0x0A to 0.
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].value, 0x0Au);
    EXPECT_EQ(t[1].value, 0u);
    EXPECT_EQ(cw_[0]->chopsReceived(), 0u);
    EXPECT_EQ(sensorChanges(0), 0u);
    EXPECT_EQ(busRead16(MB_HOST_FPGA + 0x06) & 0x4, 0);
}

TEST_F(MotherboardAssemblyTest, OverRangesReachTheirChannelsPaths) {
    mb->GetChannelACWCtrlHandle()->overRangeInterruptEnable(true);
    mb->GetChannelBCWCtrlHandle()->overRangeInterruptEnable(true);
    // Channel B goes first, while A has had no event, so a source led to the wrong path would show
    // on path 0.
    motherboardOverRange(MB_CHANNEL_B);
    kernelRunUntilIdle();
    EXPECT_TRUE(path_[1]->overloadSet());
    EXPECT_FALSE(path_[0]->overloadSet());
    motherboardOverRange(MB_CHANNEL_A);
    kernelRunUntilIdle();
    EXPECT_TRUE(path_[0]->overloadSet());
}

// Ten simulated seconds of chopping at the T-Series rate (78125/179 Hz),
// every pair through the real interrupt path, none replaced unread.
TEST_F(MotherboardAssemblyTest, TenSecondsAtTheTSeriesRate) {
    MotherboardCWCtrl* cw = mb->GetChannelACWCtrlHandle();
    cw->setTSeriesChopRate(true);
    cw->chopperInterruptEnable(true);
    cw->chopperEnable(true);
    // 1000 ticks are ten seconds; at 78125/179 = 436.45 pairs a second that makes 4364.5, so 4364
    // and 4365 are both accepted.
    kernelAdvance(1000);
    cw->chopperEnable(false);
    EXPECT_GE(cw_[0]->chopsReceived(), 4364u);
    EXPECT_LE(cw_[0]->chopsReceived(), 4365u);
    EXPECT_EQ(cw_[0]->chopsReceived(), motherboardChops(MB_CHANNEL_A));
    EXPECT_EQ(cw_[0]->missedChops(), 0) << "tCWprocess takes every pair before the next";
    EXPECT_EQ(motherboardChopOverruns(MB_CHANNEL_A), 0u);
    EXPECT_EQ(cw_[1]->chopsReceived(), 0u);
}

TEST_F(MotherboardAssemblyTest, ConfigureInterruptPinReturnsTheMaskLastWritten) {
    mb->GetChannelACWCtrlHandle()->chopperInterruptEnable(true);
    mb->GetChannelBCWCtrlHandle()->chopperInterruptEnable(true);
    mb->GetChannelASensorCtrlHandle()->sensorChangeInterruptEnable(true);
    mb->GetChannelBSensorCtrlHandle()->sensorChangeInterruptEnable(true);
    mb->GetChannelACWCtrlHandle()->overRangeInterruptEnable(true);
    mb->GetChannelBCWCtrlHandle()->overRangeInterruptEnable(true);
    // The six enables above set bits 1 to 6, which is 0x7E. The call returns that mask and writes
    // 0 in its place.
    EXPECT_EQ(mb->ConfigureInterruptPin(0), 0x7E);
    EXPECT_EQ(mb->ConfigureInterruptPin(0x02), 0);
    // A field written afterwards keeps the other bits as last written.
    mb->GetChannelBCWCtrlHandle()->chopperInterruptEnable(true);
    // Channel B's chopper is 0x04, which joins the kept 0x02 to give 0x06. An enable working from
    // a stale mask would bring back other bits of 0x7E.
    EXPECT_EQ(mb->ConfigureInterruptPin(0), 0x06);
}

TEST_F(MotherboardAssemblyTest, SelfTestWithoutAFrontPanel) {
    ScopedGlobal unregistered(hwManager, nullptr);   // a model another test built
    // One failed entry fails the whole self test, yet the video memory test still runs and gets
    // its own entry.
    EXPECT_FALSE(mb->SelfTest());
    Hardware::SelfTestInfo info;
    ASSERT_TRUE(mb->GetSelfTestInfo(info));
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0].testName, "LVDS");
    EXPECT_FALSE(info[0].pass);
    EXPECT_EQ(info[0].failureReason, "Missing FP");
    EXPECT_EQ(info[1].testName, "Video Memory");
    EXPECT_TRUE(info[1].pass);
    EXPECT_EQ(mb->GetHardwareStatus(), MotherboardAssembly::HW_STATUS_SELF_TEST_FAIL);
}

TEST_F(MotherboardAssemblyTest, VideoMemoryTestFindsABadWord) {
    // A word stuck at 0x5555 fails the descending pass (0xAAAA expected).
    uint32_t at = MB_GRAPHICS_MEM + 0x100;
    uint32_t failedAddr = 0;
    uint16_t failedData = 0, expectedData = 0;
    struct Stuck : BusDevice {
        uint32_t read(uint32_t, int) override { return 0x5555; }
        void write(uint32_t, int, uint32_t) override {}
    } dev;
    // Two bytes are mapped over, so a single 16-bit word goes bad while its neighbours still
    // answer as memory.
    ASSERT_TRUE(busMap(at, 2, &dev));
    EXPECT_FALSE(mb->TestVideoMemory(MB_GRAPHICS_MEM, 0x1000, &failedAddr, &failedData, &expectedData));
    busUnmap(&dev);
    EXPECT_EQ(failedAddr, at);
    EXPECT_EQ(failedData, 0x5555);
    EXPECT_EQ(expectedData, 0xAAAA);
    EXPECT_TRUE(mb->TestVideoMemory(MB_GRAPHICS_MEM, 0x1000, &failedAddr, &failedData, &expectedData));
    // A passing run overwrites failedData too, so the outputs describe a failure only when the
    // call returns false.
    EXPECT_EQ(failedData, 0xAAAA);
    EXPECT_EQ(busRead16(MB_GRAPHICS_MEM + 0xFFE), 0x5555);
}

TEST_F(MotherboardAssemblyTest, PowerOffWritesThePowerOffBit) {
    unsigned before = motherboardPowerOffs();
    mb->SystemPowerOff();
    EXPECT_EQ(motherboardPowerOffs(), before + 1);
}

TEST_F(MotherboardAssemblyTest, VgaOutputSwitchesBitZero) {
    mb->EnableVgaOutput();
    EXPECT_EQ(rd(mbreg::GENERAL_CTRL) & MB_GC_VGA, MB_GC_VGA);
    mb->DisableVgaOutput();
    EXPECT_EQ(rd(mbreg::GENERAL_CTRL) & MB_GC_VGA, 0);
}

// The system clock follows the real-time clock; the host's clock is left.
TEST_F(MotherboardAssemblyTest, SystemTimeFromTheRealTimeClock) {
    // The arguments run day, date, month, year, seconds, minutes, hour: 25 December 2009,
    // 13:45:30. std::tm counts years from 1900 and months from 0, hence 109 and 11 below.
    ASSERT_TRUE(mb->GetRTCCtrlHandle()->SetRTC(3, 25, 12, 9, 30, 45, 13));
    std::time_t hostBefore = std::time(nullptr);
    ASSERT_TRUE(mb->SetSystemTime());
    std::time_t now = static_cast<std::time_t>(os_clockGetTime(nullptr));
    std::tm t{};
    gmtime_r(&now, &t);
    EXPECT_EQ(t.tm_year, 109);
    EXPECT_EQ(t.tm_mon, 11);
    EXPECT_EQ(t.tm_mday, 25);
    EXPECT_LE(std::abs(std::time(nullptr) - hostBefore), 5);
}

// The system's time is the clock's time of day to the second, in winter and
// in summer, whatever zone the host gives the process: the HTTP dates, the
// file times and the log lines are made from it.
TEST_F(MotherboardAssemblyTest, SystemTimeIsTheClocksWhateverTheHostsZone) {
    // The July hours lie close to midnight, so a zone offset applied by mistake would change the
    // date as well: 01:45 in Berlin is 23:45 UTC the day before, and 23:45 in New York is 03:45
    // UTC the day after.
    struct Case {
        const char* zone;
        uint32_t day, date, month, year, hour;
    } cases[] = {
        {"UTC", 3, 25, 12, 9, 13},           {"UTC", 4, 15, 7, 21, 1},
        {"Europe/Berlin", 3, 25, 12, 9, 13}, {"Europe/Berlin", 4, 15, 7, 21, 1},
        {"America/New_York", 4, 15, 7, 21, 23},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.zone) + " month " + std::to_string(k.month));
        ScopedTimeZone zone(k.zone);
        ASSERT_TRUE(mb->GetRTCCtrlHandle()->SetRTC(k.day, k.date, k.month, k.year, 30, 45, k.hour));
        std::tm rtc{};
        rtc.tm_year = int(k.year) + 100;
        rtc.tm_mon = int(k.month) - 1;
        rtc.tm_mday = int(k.date);
        rtc.tm_hour = int(k.hour);
        rtc.tm_min = 45;
        rtc.tm_sec = 30;
        // timegm reads the fields as UTC whatever zone is set, so the expected value does not move
        // with the case.
        const int64_t clock = int64_t(timegm(&rtc));
        ASSERT_TRUE(mb->SetSystemTime());
        const int64_t system = os_clockGetTime(nullptr);
        // The system time may run up to two seconds past the value set, but must not lie behind
        // it.
        EXPECT_GE(system - clock, 0);
        EXPECT_LE(system - clock, 2);
    }
}

class GraphicsFailureTest : public MotherboardFixture {
protected:
    // The constructor runs before SetUp, so SetUp skips the build and the test can prime the
    // display failure first.
    GraphicsFailureTest() { buildAtSetUp_ = false; }
};

TEST_F(GraphicsFailureTest, AFailedDisplayStartLeavesNoInterruptConnected) {
    dispHalFailNext(DISP_HAL_STEP_ACQUIRE, "no display controller on the bus");
    build();
    EXPECT_EQ(mb->GetHardwareStatus(), MotherboardAssembly::HW_STATUS_GRAPHICS_ERROR);
    EXPECT_FALSE(mb->IsInterruptEnabled());
    // The -1 shows that no handler was connected to take off.
    EXPECT_EQ(fpgaIntDisconnect(MotherboardAssembly::InterruptHandlerW), -1);
}

}  // namespace
