// The FPGA interrupt demultiplexer, with the simulated motherboard raising
// the interrupt.
#include "bsp/fpga_int.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/board_host.h"
#include "platform/bus.h"
#include "platform/ext_irq.h"
#include "platform/host_config.h"
#include "platform/motherboard.h"
#include "platform/sys_lib.h"

namespace {

std::vector<std::string> calls;

void routineA(long p) { calls.push_back("A" + std::to_string(p)); }
void routineB(long p) { calls.push_back("B" + std::to_string(p)); }

class FpgaIntTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("duo_fpgaint_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        hostSetStateDir(dir_.string());
        kernelInit(KernelClock::Virtual);
        motherboardInstall();
        calls.clear();
    }
    void TearDown() override {
        fpgaIntLibReset();
        extIrqDisconnect(EXT_IRQ_MOTHERBOARD_FPGA);
        motherboardRemove();
        kernelShutdown();
        os_nvRamWindowClose();
        std::filesystem::remove_all(dir_);
    }
    // An over-range of channel A reaches the processor.
    static void interrupt() {
        busWrite16(MB_WINDOW + mbreg::INT_STATUS, MB_INT_OVERRANGE_A);
        busWrite16(MB_HOST_FPGA + 0x0A, 4);
        busWrite16(MB_HOST_FPGA + 0x06, 4);
        motherboardOverRange(MB_CHANNEL_A);
        busRead16(MB_WINDOW + mbreg::INT_STATUS);
    }
    std::filesystem::path dir_;
};

TEST_F(FpgaIntTest, NothingConnectsBeforeTheListIsInitialised) {
    EXPECT_EQ(fpgaIntConnect(routineA, 1), -1);
    EXPECT_EQ(fpgaIntDisconnect(routineA), -1);
    EXPECT_FALSE(extIrqConnected(EXT_IRQ_MOTHERBOARD_FPGA));
    EXPECT_EQ(fpgaIntLibInit(), 0);
    EXPECT_EQ(fpgaIntLibInit(), 0) << "a second call returns the status";
}

TEST_F(FpgaIntTest, EveryRoutineRunsInConnectionOrderOnEachInterrupt) {
    fpgaIntLibInit();
    ASSERT_EQ(fpgaIntConnect(routineA, 1), 0);
    EXPECT_TRUE(extIrqConnected(EXT_IRQ_MOTHERBOARD_FPGA)) << "the first connect connects the dispatcher";
    ASSERT_EQ(fpgaIntConnect(routineB, 2), 0);
    ASSERT_EQ(fpgaIntConnect(routineA, 3), 0);
    interrupt();
    EXPECT_EQ(calls, (std::vector<std::string>{"A1", "B2", "A3"}));

    struct Case {
        FPGA_INT_ROUTINE routine;
        int result;
        std::vector<std::string> after;
    } cases[] = {
        {routineA, 0, {"B2"}},   // both entries of A go
        {routineA, -1, {"B2"}},
        {routineB, 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fpgaIntDisconnect(c.routine), c.result);
        calls.clear();
        fpgaInt();
        EXPECT_EQ(calls, c.after);
    }
}

TEST_F(FpgaIntTest, TheSecondListIsIndependent) {
    fpgaIntLibInit();
    EXPECT_EQ(fpgaIntConnect65x(routineB, 5), -1);
    EXPECT_EQ(fpgaIntLibInit65x(), 0);
    fpgaIntConnect(routineA, 1);
    fpgaIntConnect65x(routineB, 5);
    interrupt();
    EXPECT_EQ(calls, (std::vector<std::string>{"A1", "B5"})) << "both dispatchers on the one interrupt";
    calls.clear();
    EXPECT_EQ(fpgaIntDisconnect65x(routineA), -1);
    fpgaInt65x();
    EXPECT_EQ(calls, std::vector<std::string>{"B5"});
}

// The motherboard's dispatch loop as the assembly runs it: read the status,
// act on each set bit in order while dispatch is allowed, read again.
struct MotherboardDispatch {
    bool enabled = true;
    std::vector<std::string> log;
    static void handler(long p) {
        auto* d = reinterpret_cast<MotherboardDispatch*>(p);
        uint16_t s = busRead16(MB_WINDOW + mbreg::INT_STATUS);
        d->log.push_back("read " + std::to_string(s));
        while (s != 0) {
            if (d->enabled) {
                if (s & MB_INT_CHOP_A) {
                    busRead32(MB_WINDOW + mbreg::CW_RESULT_A);
                    busRead32(MB_WINDOW + mbreg::CW_RESULT_A + 4);
                    d->log.push_back("chop A");
                }
                if (s & MB_INT_SENSOR_A) d->log.push_back("sensor A");
            }
            s = busRead16(MB_WINDOW + mbreg::INT_STATUS);
            d->log.push_back("read " + std::to_string(s));
        }
    }
};

TEST_F(FpgaIntTest, StatusOfChopAndSensorChangeIsDispatchedThenReadAgain) {
    struct Case {
        bool enabled;
        std::vector<std::string> log;
    } cases[] = {
        {true, {"read 10", "chop A", "sensor A", "read 0"}},
        {false, {"read 10", "read 0"}},   // sources drained without dispatch
    };
    for (const Case& c : cases) {
        motherboardInstall();
        fpgaIntLibReset();
        extIrqDisconnect(EXT_IRQ_MOTHERBOARD_FPGA);
        fpgaIntLibInit();
        MotherboardDispatch d;
        d.enabled = c.enabled;
        ASSERT_EQ(fpgaIntConnect(MotherboardDispatch::handler, reinterpret_cast<long>(&d)), 0);
        busWrite16(MB_WINDOW + mbreg::INT_STATUS, MB_INT_CHOP_A | MB_INT_SENSOR_A);
        motherboardPlug(MB_CHANNEL_A, nullptr);          // sensor change A pending
        busWrite16(MB_WINDOW + mbreg::CHOPPER_CTRL_A, 5);
        kernelAdvance(2);                                 // chops of A pending
        busWrite16(MB_WINDOW + mbreg::CHOPPER_CTRL_A, 4);
        EXPECT_TRUE(d.log.empty()) << "the host FPGA holds the interrupt back";
        busWrite16(MB_HOST_FPGA + 0x0A, 4);
        busWrite16(MB_HOST_FPGA + 0x06, 4);
        kernelAdvance(1);
        EXPECT_EQ(d.log, c.log);
    }
}

}  // namespace
