// DIAGnostic:HW:MB:SENS and DIAGnostic:SELFtest through the parser on the
// motherboard model: a head's EEPROM and latch on channel B's sensor bus,
// channel A's latch refused without a T-Series head, the channel suffix
// checked first, and the host board's on-chip RAM word.
#include <memory>
#include <string>
#include <vector>

#include "platform/board_host_map.h"
#include "platform/bus.h"
#include "platform/motherboard.h"
#include "platform/sensor_head.h"
#include "src/hardware/hardware_manager.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/src/scpi/service_boards.h"

namespace {

class DiagSensorBus : public Connection {
protected:
    void installBoards() override { serviceBoardsInstall(); }
    void removeBoards() override {
        motherboardPlug(1, nullptr);
        head.reset();
        serviceBoardsRemove();
    }
    void SetUp() override {
        Connection::SetUp();
        ASSERT_NE(hwManager, nullptr);
        se->registerHandle(se, "hwManager", hwManager);
    }
    // A wexel head (its latch the plain expander) on channel B's connector.
    void plugHeadOnB() {
        head = std::make_unique<SimSensorHead>(SimHeadKind::Wexel, 0, simHeadDescription(SimHeadKind::Wexel),
                                               stateDir + "/head_b.bin");
        motherboardPlug(1, head.get());
    }
    std::unique_ptr<SimSensorHead> head;
};

TEST_F(DiagSensorBus, ChannelBHeadsEepromAndLatch) {
    plugHeadOnB();
    const uint8_t first = head->eeprom()[0];
    EXPECT_EQ(ask("DIAG2:HW:MB:SENS:EEPROM:READ? 0"), "+" + std::to_string(first));
    ask("DIAG2:HW:MB:SENS:EXPAND:WRITE 0");   // write protection (bit 4) off
    ask("DIAG2:HW:MB:SENS:EEPROM:WRITE 200,17");
    EXPECT_EQ(head->eeprom()[17], 200);
    EXPECT_EQ(ask("DIAG2:HW:MB:SENS:EEPROM:READ? 17"), "+200");
    ask("DIAG2:HW:MB:SENS:EXPAND:WRITE 165");
    EXPECT_EQ(head->latch(), 165);
    EXPECT_EQ(ask("DIAG2:HW:MB:SENS:EXPAND:READ?"), "+165");
    EXPECT_TRUE(errors().empty());
}

TEST_F(DiagSensorBus, RefusalsTouchNothing) {
    plugHeadOnB();
    ask("DIAG2:HW:MB:SENS:EXPAND:WRITE 0");
    const uint8_t latch = head->latch();
    struct Case {
        const char* message;
        int error;
    } cases[] = {
        {"DIAG3:HW:MB:SENS:EXPAND:WRITE 1", -114}, {"DIAG0:HW:MB:SENS:EXPAND:READ?", -114},
        {"DIAG3:HW:MB:SENS:EEPROM:WRITE 1,17", -114}, {"DIAG3:HW:MB:SENS:EEPROM:READ? 0", -114},
        {"DIAG:HW:MB:SENS:EXPAND:READ?", -310},   // no T-Series head on channel A
        {"DIAG:HW:MB:SENS:EXPAND:WRITE 1", -310},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ask(c.message), "") << c.message;
        EXPECT_EQ(errors(), std::vector<int>{c.error}) << c.message;
    }
    EXPECT_EQ(head->latch(), latch);
    EXPECT_NE(head->eeprom()[17], 1);
}

TEST_F(DiagSensorBus, OnChipRamWordOfTheHostBoard) {
    ask("DIAG:SELF");
    ask("DIAG:SELF:END");
    EXPECT_EQ(ask("DIAG:SELF:KMCB?"), "+0");
    busWrite32(OCM_RAM_SUMMARY, 0x10);
    EXPECT_EQ(ask("DIAG:SELF:KMCB?"), "+16");
    busWrite32(OCM_RAM_SUMMARY, 0);
    EXPECT_TRUE(errors().empty());
}

}  // namespace
