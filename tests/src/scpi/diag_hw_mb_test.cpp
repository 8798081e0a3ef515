// DIAGnostic:HW:MB through parser and evaluator on the motherboard model.
#include <string>
#include <vector>

#include "platform/bus.h"
#include "platform/motherboard.h"
#include "src/hardware/hardware_manager.h"
#include "src/scpi/diag_hw_mb.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/src/scpi/diag_channels.h"
#include "tests/support/keep_hardware.h"

namespace {

TEST(DiagQ31, ReadingsConvertTruncatedAndSaturate) {
    struct Case {
        float reading;
        int32_t q31;
    } cases[] = {{0.5f, 1073741824},   {-0.25f, -536870912}, {0.0f, 0},         {1.0f, 2147483647},
                 {-1.0f, -2147483647 - 1}, {3.5f, 2147483647},  {-7.0f, -2147483647 - 1}, {1e-12f, 0}};
    for (const Case& c : cases) EXPECT_EQ(diag_floatToQ31(c.reading), c.q31) << c.reading;
}

// The connection with the hardware manager registered, as the remote side does.
class DiagMotherboard : public Connection {
protected:
    void SetUp() override {
        Connection::SetUp();
        ASSERT_NE(hwManager, nullptr);
        se->registerHandle(se, "hwManager", hwManager);
    }
};

TEST_F(DiagMotherboard, ClockRefusesDatesOutOfRangeAndStaysAsItWas) {
    ask("DIAG:HW:MB:RTC 23,59,59,7,31,12,99");
    EXPECT_TRUE(errors().empty());
    const std::string set = ask("DIAG:HW:MB:RTC?");
    EXPECT_FALSE(set.empty());
    for (const char* bad : {"DIAG:HW:MB:RTC 23,59,59,7,31,12,100", "DIAG:HW:MB:RTC 23,59,59,7,0,12,99",
                            "DIAG:HW:MB:RTC 24,0,0,1,1,1,0", "DIAG:HW:MB:RTC 1,1,1,0,1,1,0",
                            "DIAG:HW:MB:RTC 1,1,1,1,1,13,0"}) {
        ask(bad);
        EXPECT_EQ(errors(), std::vector<int>{-310}) << bad;
        EXPECT_EQ(ask("DIAG:HW:MB:RTC?"), set) << bad;
    }
}

TEST_F(DiagMotherboard, TriggerInputLevelAbove167IsAConflict) {
    ask("DIAG:HW:MB:CW:TRIG:IN:LEVL 167");
    EXPECT_TRUE(errors().empty());
    ask("DIAG:HW:MB:CW:TRIG:IN:LEVL 168");
    EXPECT_EQ(errors(), std::vector<int>{-221});
}

// An image file outside the flash file system is never read.
TEST_F(DiagMotherboard, ImageFileOutsideTheFlashVolumeIsRefused) {
    for (const char* m : {"DIAG:HW:MB:UPD \"/etc/passwd\"", "DIAG:HW:MB:UPD \"\""}) {
        ask(m);
        EXPECT_EQ(errors(), std::vector<int>{-224}) << m;
    }
}

TEST_F(DiagMotherboard, ChannelSuffixOutsideOneAndTwoIsRefused) {
    for (const char* m : {"DIAG3:HW:MB:PEAK:CADC?", "DIAG0:HW:MB:CW:AUTOZ 1", "DIAG3:HW:MB:EEPROM:READ? 0"}) {
        ask(m);
        EXPECT_EQ(errors(), std::vector<int>{-114}) << m;
    }
}

// The same on the motherboard model, whose registers show what was written.
class DiagMotherboardModel : public DiagMotherboard {
protected:
    void installBoards() override { motherboardInstall(); }
    void removeBoards() override {
        keepHardware();
        motherboardRemove();
    }
};

// AUTOZero switches auto-zero on for 1 only (its bit is low active),
// CHOPENable runs the chopper for any value but 0; the suffix picks the
// channel and the other channel keeps its bits.
TEST_F(DiagMotherboardModel, AutoZeroAndChopperBitsFollowTheValueOnTheAddressedChannel) {
    struct Case {
        const char* message;
        int channel;
        uint16_t MbChannelOutputs::*reg;
        uint16_t bit;   // the register's bit 0 afterwards
    } cases[] = {{"DIAG:HW:MB:CW:AUTOZ 1", 0, &MbChannelOutputs::pathCtrl, 0},
                 {"DIAG:HW:MB:CW:AUTOZ 2", 0, &MbChannelOutputs::pathCtrl, 1},
                 {"DIAG:HW:MB:CW:AUTOZ 1", 0, &MbChannelOutputs::pathCtrl, 0},
                 {"DIAG:HW:MB:CW:AUTOZ 0", 0, &MbChannelOutputs::pathCtrl, 1},
                 {"DIAG2:HW:MB:CW:AUTOZ 1", 1, &MbChannelOutputs::pathCtrl, 0},
                 {"DIAG:HW:MB:CW:CHOPEN 2", 0, &MbChannelOutputs::chopperCtrl, 1},
                 {"DIAG:HW:MB:CW:CHOPEN 0", 0, &MbChannelOutputs::chopperCtrl, 0},
                 {"DIAG:HW:MB:CW:CHOPEN 1", 0, &MbChannelOutputs::chopperCtrl, 1},
                 {"DIAG2:HW:MB:CW:CHOPEN 2", 1, &MbChannelOutputs::chopperCtrl, 1}};
    for (const Case& c : cases) {
        const MbChannelOutputs other = motherboardOutputs(1 - c.channel);
        ask(c.message);
        EXPECT_TRUE(errors().empty()) << c.message;
        EXPECT_EQ(motherboardOutputs(c.channel).*c.reg & 1u, c.bit) << c.message;
        EXPECT_EQ(motherboardOutputs(1 - c.channel).*c.reg, other.*c.reg) << c.message;
    }
}

// Commands the board ignores are accepted without a single bus cycle.
TEST_F(DiagMotherboardModel, CommandsWithoutEffectTouchNoRegister) {
    for (const char* m : {"DIAG:HW:MB:PEAK:LATBIT ZTEM,1", "DIAG2:HW:MB:PEAK:LATBIT SENSPOWNEN,0",
                          "DIAG:HW:MB:CW:FPLDET 3", "DIAG:HW:MB:CW:RPLDET 3", "DIAG:HW:MB:CW:RNGCAL 5",
                          "DIAG:HW:MB:CW:CHATSTP 1", "DIAG:HW:MB:CW:CHBTSTP 1", "DIAG:HW:MB:CW:LDCWDAC 7",
                          "DIAG:HW:MB:CW:RSTCWDAC 1", "DIAG:HW:MB:CW:MSCWDAC 1"}) {
        busLogStart();
        ask(m);
        busLogStop();
        std::vector<BusAccess> writes;
        for (const BusAccess& a : busLogTake())
            if (a.write) writes.push_back(a);
        EXPECT_TRUE(errors().empty()) << m;
        EXPECT_TRUE(writes.empty()) << m << ": " << writes.size() << " writes, the first at 0x" << std::hex
                                    << writes.front().addr;
    }
}

// Channels A and B with their measurement paths, the hardware manager
// registered as the remote side does.
class DiagMotherboardChannels : public DiagChannels {
protected:
    void SetUp() override {
        DiagChannels::SetUp();
        se->registerHandle(se, "hwManager", hwManager);
    }
};

// CALDAC:DC clears channel A's calibrator DAC before it switches the DC
// output, whichever channel the suffix names.
TEST_F(DiagMotherboardChannels, CalibratorDcOutputClearsChannelAsDacFirstWhateverTheSuffix) {
    for (const char* m : {"DIAG2:HW:MB:CW:CALDAC:DC 1", "DIAG:HW:MB:CW:CALDAC:DC 0"}) {
        ask("DIAG:HW:MB:PEAK:CALDAC 74565");
        EXPECT_TRUE(errors().empty());
        busLogStart();
        ask(m);
        busLogStop();
        EXPECT_TRUE(errors().empty()) << m;
        std::vector<BusAccess> writes;
        for (const BusAccess& a : busLogTake())
            if (a.write) writes.push_back(a);
        ASSERT_GE(writes.size(), 5u) << m;
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_GE(writes[i].addr, MB_WINDOW + mbreg::RANGE_CAL_DATA) << m << " write " << i;
            EXPECT_LT(writes[i].addr, MB_WINDOW + mbreg::RANGE_CAL_DATA + 8) << m << " write " << i;
        }
        EXPECT_EQ(motherboardOutputs(MB_CHANNEL_A).rangeCalPositive, 0u) << m;
        EXPECT_LT(writes.back().addr, MB_WINDOW + mbreg::RANGE_CAL_DATA) << m << ": the DC switch comes last";
    }
}

}  // namespace
