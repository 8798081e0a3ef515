// The register bus and the host board's device models, driven at register level.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/board_host.h"
#include "platform/board_host_map.h"
#include "platform/board_i2c.h"
#include "platform/bus.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/kernel_core.h"

namespace {

// Drives the simulated board through its bus, DCR and I2C registers, as a driver would, and checks
// both what the models answer and how much simulated time that takes. Every test gets its own
// state directory, a kernel on the virtual clock and a reset board; the EEPROM keeps its contents
// in a file in that directory. Time passes in two ways: bus accesses and hostCpuConsume() spend
// CPU time, and kernelAdvance() moves the ticks. Later tests map small devices of their own to
// check what a bus cycle does when threads, interrupts or a task deletion meet it.
class BoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep test processes that run side by side out of each other's
        // files.
        dir_ = std::filesystem::temp_directory_path() /
               ("duo_board_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A leftover EEPROM file would make the chip look already written.
        std::filesystem::remove_all(dir_);
        hostSetStateDir(dir_.string());
        kernelInit(KernelClock::Virtual);
        boardHostReset();
    }
    void TearDown() override {
        kernelShutdown();
        std::filesystem::remove_all(dir_);
    }

    // Starts a transfer on IIC0 the way a driver does and waits for its end.
    uint8_t transfer(uint8_t addr, const std::vector<uint8_t>& out, int readLen = 0) {
        busWrite8(IIC0_BASE + IIC0_MDCNTL, 0x40);
        busWrite8(IIC0_BASE + IIC0_LMADR, addr);
        for (uint8_t b : out) busWrite8(IIC0_BASE + IIC0_MDBUF, b);
        int len = readLen ? readLen : static_cast<int>(out.size());
        // The upper nibble holds the length minus one, so len must be at least 1; bit 0 starts the
        // transfer and bit 1 makes it a read. Writing 4 bytes gives 0x31, reading 2 gives 0x13.
        busWrite8(IIC0_BASE + IIC0_CNTL, static_cast<uint8_t>(((len - 1) << 4) | (readLen ? 3 : 1)));
        uint8_t sts;
        int polls = 0;
        while ((sts = busRead8(IIC0_BASE + IIC0_STS)) & 0x01) ++polls;
        // At least one poll must have seen the pending bit; a transfer that ended at once would
        // hide a driver that forgets to wait.
        EXPECT_GT(polls, 0) << "a transfer takes bus time";
        return sts;
    }

    std::filesystem::path dir_;
};

TEST_F(BoardTest, BusIsBigEndianAndLatestMappingWins) {
    BusRam ram(16);
    BusRam overlay(4, 0xAA);
    ASSERT_TRUE(busMap(0x10000000, 16, &ram));
    busWrite32(0x10000000, 0x11223344);
    EXPECT_EQ(busRead8(0x10000000), 0x11);
    EXPECT_EQ(busRead16(0x10000002), 0x3344);
    busWrite16(0x10000004, 0xBEEF);
    EXPECT_EQ(ram.bytes()[4], 0xBE);

    ASSERT_TRUE(busMap(0x10000000, 4, &overlay));
    EXPECT_EQ(busRead32(0x10000000), 0xAAAAAAAAu);
    EXPECT_EQ(busRead16(0x10000004), 0xBEEF) << "outside the overlay the older mapping answers";
    // Catches a lookup that keeps using the mapping it found last.
    EXPECT_EQ(busRead32(0x10000000), 0xAAAAAAAAu) << "right after the older mapping the overlay still answers";
    busUnmap(&overlay);
    EXPECT_EQ(busRead32(0x10000000), 0x11223344u);

    busUnmap(&ram);
    // Unmapped reads return all ones and are counted, so the two reads below must add exactly 2.
    uint64_t faults = busFaultCount();
    EXPECT_EQ(busRead32(0x10000000), 0xFFFFFFFFu);
    EXPECT_EQ(busRead8(0x10000000), 0xFF);
    EXPECT_EQ(busFaultCount(), faults + 2);
    // 0xFFFFFFF0 + 0x20 runs past the end of the 32-bit address space.
    EXPECT_FALSE(busMap(0xFFFFFFF0, 0x20, &ram)) << "a range may not wrap";
}

TEST_F(BoardTest, PlausibleBoardRegisters) {
    EXPECT_EQ(hostCpuPvrGet(), 0x40110145u);
    EXPECT_EQ(dcrRead(DCR_CPC0_PLLMR), 0xA602C800u);
    EXPECT_EQ(busRead16(BOARD_CFG_REG), 0x4522);
    EXPECT_EQ(busRead32(BOOT_CPU_FREQ_ADRS), 200000000u);
    dcrWrite(DCR_CPC0_PLLMR, 0);
    EXPECT_EQ(dcrRead(DCR_CPC0_PLLMR), 0xA602C800u) << "the PLL mode register is read-only";

    // The registers behind this pair are reached in two steps: the first write selects one, the
    // second carries its data. Writing register 0x14 in between and selecting 4 again shows that
    // each keeps its own value.
    dcrWrite(DCR_EBC0_CFGADDR, 4);
    dcrWrite(DCR_EBC0_CFGDATA, 0x60098000);
    dcrWrite(DCR_EBC0_CFGADDR, 0x14);
    dcrWrite(DCR_EBC0_CFGDATA, 0x80000000);
    dcrWrite(DCR_EBC0_CFGADDR, 4);
    EXPECT_EQ(dcrRead(DCR_EBC0_CFGDATA), 0x60098000u);

    HostBoardSettings s;
    s.pvr = 0x401100C4;
    s.configWord = 0x0000;
    // A reset with settings replaces the default processor version and configuration word.
    boardHostReset(s);
    EXPECT_EQ(hostCpuPvrGet(), 0x401100C4u);
    EXPECT_EQ(busRead16(BOARD_CFG_REG), 0);
}

TEST_F(BoardTest, GpioInputsOutputsAndReset) {
    uint32_t ir = busRead32(GPIO_BASE + GPIO_IR);
    EXPECT_TRUE(ir & 0x00800000);
    boardHostSetGpioInput(0x00800000, false);
    EXPECT_FALSE(busRead32(GPIO_BASE + GPIO_IR) & 0x00800000);

    // The output is set high before its driver is enabled, so enabling it makes no falling edge
    // and no reset is counted.
    busWrite32(GPIO_BASE + GPIO_OR, 0x00008000);
    busWrite32(GPIO_BASE + GPIO_TCR, 0x00008000);
    EXPECT_EQ(boardHostResetRequests(), 0u);
    // The driven bit goes from 1 to 0, which is the one edge that counts; the second write of 0
    // leaves it low.
    busWrite32(GPIO_BASE + GPIO_OR, 0);
    EXPECT_EQ(boardHostResetRequests(), 1u);
    busWrite32(GPIO_BASE + GPIO_OR, 0);
    EXPECT_EQ(boardHostResetRequests(), 1u) << "only the falling edge resets";
}

TEST_F(BoardTest, TimeBaseFollowsKernelTicksAndSpentCpuTime) {
    dcrWrite(DCR_CPC0_CR1, 0x00800000);   // 25 MHz timer clock
    uint64_t t0 = hostTimeBaseGet();
    kernelAdvance(1);                     // 10 ms at 100 ticks per second
    uint64_t t1 = hostTimeBaseGet();
    // 10 ms at 25 MHz are 250000 counts; the margin of 100 counts, 4 us, leaves room for CPU time
    // spent in between.
    EXPECT_GE(t1 - t0, 250000u);
    EXPECT_LT(t1 - t0, 250100u);
    hostCpuConsume(1000000);              // 1 ms of polling
    // 1 ms at 25 MHz is 25000 counts, added although no tick has passed.
    EXPECT_GE(hostTimeBaseGet() - t1, 25000u);
}

TEST_F(BoardTest, IicTransferToAbsentDeviceSetsErrorAfterPending) {
    uint8_t sts = transfer(0x50, {0x01});
    EXPECT_EQ(sts & 0x04, 0x04);
    ASSERT_EQ(boardIic().transfers().size(), 1u);
    EXPECT_FALSE(boardIic().transfers()[0].acked);
    // Writing 0x08 to the status register clears the error left by the failed transfer.
    busWrite8(IIC0_BASE + IIC0_STS, 0x08);
    EXPECT_EQ(busRead8(IIC0_BASE + IIC0_STS) & 0x05, 0);
    busWrite8(IIC0_BASE + IIC0_CLKDIV, 4);
    EXPECT_EQ(boardIic().reg(IIC0_CLKDIV), 4);
}

TEST_F(BoardTest, IicStatusPollSpendsTheRestOfTheTransfer) {
    // bus time: start, address and data bytes of 9 bits, stop, at 10 us a bit
    struct Case { uint8_t addr; std::vector<uint8_t> out; int readLen; uint64_t busNs; bool error; };
    // The first case is an address and one data byte: 2 x 9 + 2 = 20 bits, 200 us. In the last
    // case the transfer ends after the unanswered address, so its data byte costs nothing: 11
    // bits, 110 us.
    const Case cases[] = {
        {0x90, {0x00}, 0, (2 * 9 + 2) * 10'000, false},         // LM75 pointer
        {0x91, {}, 2, (3 * 9 + 2) * 10'000, false},             // LM75 temperature
        {0xA0, {0x10, 0x01, 0x02}, 0, (4 * 9 + 2) * 10'000, false},
        {0x50, {0x01}, 0, (1 * 9 + 2) * 10'000, true},          // nobody answers the address
    };
    for (const Case& c : cases) {
        hostCpuConsume(SerialEeprom::kWriteCycleNs);   // no write cycle left from the case before
        boardIic().clearTransfers();
        // The start sequence is written out here because transfer() would poll to the end and hide
        // the time of the single polls.
        busWrite8(IIC0_BASE + IIC0_MDCNTL, 0x40);
        busWrite8(IIC0_BASE + IIC0_LMADR, c.addr);
        for (uint8_t b : c.out) busWrite8(IIC0_BASE + IIC0_MDBUF, b);
        int len = c.readLen ? c.readLen : static_cast<int>(c.out.size());
        uint8_t cntl = static_cast<uint8_t>(((len - 1) << 4) | (c.readLen ? 3 : 1));
        busWrite8(IIC0_BASE + IIC0_CNTL, cntl);
        // Taken right after the start, so the second write and the first poll both fall inside the
        // transfer and the difference is exactly its bus time.
        uint64_t t0 = hostCpuTimeNs();
        busWrite8(IIC0_BASE + IIC0_CNTL, cntl);
        EXPECT_EQ(boardIic().transfers().size(), 1u) << "no second start while the transfer runs";

        EXPECT_EQ(busRead8(IIC0_BASE + IIC0_STS) & 0x05, 0x01);
        EXPECT_EQ(hostCpuTimeNs() - t0, c.busNs) << "the poll that finds it pending waits for its end";
        EXPECT_EQ(busRead8(IIC0_BASE + IIC0_STS) & 0x05, c.error ? 0x04 : 0x00);
        // With the transfer over, a poll costs one ordinary bus access.
        EXPECT_EQ(hostCpuTimeNs() - t0, c.busNs + kBusAccessNs) << "the next poll shows the end at once";
        busWrite8(IIC0_BASE + IIC0_STS, 0x08);
    }
}

TEST_F(BoardTest, ConcurrentBusCyclesLoseNoCountsAndNoTime) {
    BusRam ram(4);
    ASSERT_TRUE(busMap(0x20000000, 4, &ram));
    constexpr int kCycles = 20000;
    uint64_t accesses = busAccessCount();
    uint64_t spent = hostCpuSpentNs();
    auto work = [&] {
        for (int i = 0; i < kCycles; ++i) {
            busWrite8(0x20000000, static_cast<uint8_t>(i));
            hostCpuConsume(1);
        }
    };
    // One plain thread and the test's own thread run the same loop, so bus and time counters are
    // updated from both at once.
    std::thread other(work);
    work();
    other.join();
    EXPECT_EQ(busAccessCount() - accesses, 2u * kCycles);
    // Each round costs one bus access plus the 1 ns consumed; an update lost between the threads
    // would leave the sum short.
    EXPECT_EQ(hostCpuSpentNs() - spent, 2u * kCycles * (kBusAccessNs + 1));
    busUnmap(&ram);
}

// A model's work after a cycle runs in the bus lock's destructor, here one
// that waits for a peer and then raises its interrupt.  The task deleted
// while it waits must not unwind out of that destructor: it finishes the
// work and unwinds at its next kernel call.
int peerFds[2];
std::atomic<int> raisedIrqs;
std::atomic<bool> unwound;
void waitForPeerThenRaise() {
    char c;
    {
        // The scope ends before the interrupt is raised, so it covers nothing but the wait.
        KernelBlockingScope io;
        if (read(peerFds[0], &c, 1) != 1) {   // EINTR once the task is deleted
        }
    }
    intRaise([](long) { ++raisedIrqs; }, 0);
}
// A write hands its work to busAfterCycle, so the wait happens after the cycle and not inside
// write().
struct RaisingDevice : BusDevice {
    uint32_t read(uint32_t, int) override { return 0; }
    void write(uint32_t, int, uint32_t) override { busAfterCycle(waitForPeerThenRaise); }
};

TEST_F(BoardTest, TaskDeletedInAfterCycleWorkUnwindsAtItsNextKernelCall) {
    ASSERT_EQ(pipe(peerFds), 0);
    RaisingDevice dev;
    ASSERT_TRUE(busMap(0x20000000, 4, &dev));
    raisedIrqs = 0;
    unwound = false;
    TASK_ID t = taskSpawn("tWriter", 50, 0, 4000, [](long a1, long, long, long, long, long, long, long, long, long) {
        // Its destructor runs when the task's stack is unwound, which is how the test sees that
        // the deletion reached the task's own frames.
        struct Flag {
            ~Flag() { unwound = true; }
        } flag;
        busWrite32(static_cast<BusAddr>(a1), 1);
        // The first kernel call after the write: here the deleted task unwinds. Without the
        // deletion it would stay suspended.
        taskSuspend(0);
        return 0;
    }, 0x20000000);
    // Comes back with the writer blocked in the pipe read, since nothing is ever written to the
    // pipe.
    kernelRunUntilIdle();
    EXPECT_EQ(taskDelete(t), OK);
    EXPECT_TRUE(unwound);
    // Exactly one interrupt means that the work went on after the interrupted read.
    EXPECT_EQ(raisedIrqs, 1) << "the work was cut short";
    busUnmap(&dev);
    close(peerFds[0]);
    close(peerFds[1]);
}

// A model that reads the time base in its bus cycle, with an interrupt
// pending from a thread outside the CPU: the interrupt readies a higher
// task, which then wants the bus.  Were the interrupt let in at that read,
// the writer would wait for the CPU holding the bus lock and the higher task
// would spin on the lock for ever; it must find the bus free.
std::atomic<bool> raiseNow, busFreeForHigh, highRan;
// Given by the interrupt and taken by the high task, so that task becomes ready just when the
// interrupt is let in.
SEM_ID highWake;
struct TimingDevice : BusDevice {
    uint32_t read(uint32_t, int) override { return 0; }
    void write(uint32_t, int, uint32_t) override {
        raiseNow = true;
        // Waits until the interrupt is really pending; otherwise the time read below might come
        // too early and prove nothing.
        while (!kern::kernel().irqPending.load()) {
        }
        (void)kernelTimeBase();
    }
};

TEST_F(BoardTest, TimeReadInABusCycleLetsNoInterruptIn) {
    TimingDevice dev;
    ASSERT_TRUE(busMap(0x20000000, 4, &dev));
    raiseNow = busFreeForHigh = highRan = false;
    highWake = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    taskSpawn("tHigh", 10, 0, 4000, [](long a1, long, long, long, long, long, long, long, long, long) {
        semTake(highWake, WAIT_FOREVER);
        {
            // Trying the lock instead of waiting for it turns a held bus into a failed
            // expectation, where waiting would hang the test.
            BusCycleLock probe(std::try_to_lock);   // the bus as a cycle of this task finds it
            busFreeForHigh = probe.owns();
        }
        if (busFreeForHigh) busRead32(static_cast<BusAddr>(a1));
        highRan = true;
        return 0;
    }, 0x20000000);
    // Lets the high task reach its semaphore before the writer starts; a lower number is a higher
    // priority, 10 against 100.
    kernelRunUntilIdle();
    taskSpawn("tWriter", 100, 0, 4000, [](long a1, long, long, long, long, long, long, long, long, long) {
        busWrite32(static_cast<BusAddr>(a1), 1);
        return 0;
    }, 0x20000000);
    // The raiser is a thread outside the kernel's tasks, so it can raise the interrupt while the
    // writer spins in its cycle.
    std::thread raiser([] {
        while (!raiseNow) std::this_thread::yield();
        intRaise([](long) { semGive(highWake); }, 0);
    });
    kernelRunUntil([] { return highRan.load(); });
    raiser.join();
    // The writer may still have to finish its cycle, and the device must not be unmapped before
    // that.
    kernelRunUntilIdle();
    EXPECT_TRUE(busFreeForHigh) << "the writer gave up the CPU holding the bus lock";
    busUnmap(&dev);
    semDelete(highWake);
}

TEST_F(BoardTest, EepromPageWriteBusyTimeAndReadBack) {
    // block 3 (0xA6), low address 0xFE: the page wraps at its 16-byte boundary
    EXPECT_EQ(transfer(0xA6, {0xFE, 0x11, 0x22, 0x33}) & 0x04, 0);
    EXPECT_TRUE(boardEeprom().busy());
    EXPECT_NE(transfer(0xA7, {}, 1) & 0x04, 0) << "no acknowledge during the write cycle";
    hostCpuConsume(SerialEeprom::kWriteCycleNs);
    EXPECT_FALSE(boardEeprom().busy());
    // 0xA6 selects block 3, so the write starts at 0x300 + 0xFE = 0x3FE; the third byte wraps to
    // the start of the same page, 0x3F0.
    EXPECT_EQ(boardEeprom().peek(0x3FE), 0x11);
    EXPECT_EQ(boardEeprom().peek(0x3FF), 0x22);
    EXPECT_EQ(boardEeprom().peek(0x3F0), 0x33);
    // The three bytes went in as one page, hence one write cycle.
    EXPECT_EQ(boardEeprom().writeCycles(), 1u);

    EXPECT_EQ(transfer(0xA6, {0xFF}) & 0x04, 0);   // address only: no write cycle
    EXPECT_FALSE(boardEeprom().busy());
    EXPECT_EQ(transfer(0xA7, {}, 2) & 0x04, 0);
    // Reading starts at 0x3FF, the address set by the write without data.
    EXPECT_EQ(busRead8(IIC0_BASE + IIC0_MDBUF), 0x22);
    EXPECT_EQ(busRead8(IIC0_BASE + IIC0_MDBUF), 0xFF) << "the address wraps to 0 after 0x3FF";
}

TEST_F(BoardTest, EepromContentsSurviveARestart) {
    EXPECT_EQ(boardEeprom().peek(100), 0xFF) << "a new chip is erased";
    transfer(0xA0, {100, 0x5A});
    // The chip is busy after a write, so its cycle is let run out before the restart.
    hostCpuConsume(SerialEeprom::kWriteCycleNs);
    boardHostReset();
    EXPECT_EQ(boardEeprom().peek(100), 0x5A);

    std::ifstream f(hostStatePath("eeprom.bin"), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Four blocks of 256 bytes.
    ASSERT_EQ(bytes.size(), 1024u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[100]), 0x5A);
}

TEST_F(BoardTest, Lm75Registers) {
    boardLm75().setTemperature(-0.5);
    // The temperature counts half degrees in the upper nine bits: -0.5 is -1 shifted left by 7,
    // 0xFF80, and 125 is 250 << 7 = 0x7D00.
    EXPECT_EQ(boardLm75().reg(0), 0xFF80);
    boardLm75().setTemperature(125.0);
    EXPECT_EQ(boardLm75().reg(0), 0x7D00);

    // A write of one byte just sets the register pointer; the read that follows returns that
    // register, high byte first.
    transfer(0x90, {0x00});
    transfer(0x91, {}, 2);
    EXPECT_EQ(busRead8(IIC0_BASE + IIC0_MDBUF), 0x7D);
    EXPECT_EQ(busRead8(IIC0_BASE + IIC0_MDBUF), 0x00);

    transfer(0x90, {0x03, 0x55, 0x80});   // over-temperature limit
    // 0x55 is 85 and the next bit is a half degree, so the limit is 85.5.
    EXPECT_EQ(boardLm75().reg(3), 0x5580);
    transfer(0x90, {0x01, 0x02});         // configuration, 8-bit
    EXPECT_EQ(boardLm75().reg(1), 0x02);
}

}  // namespace
