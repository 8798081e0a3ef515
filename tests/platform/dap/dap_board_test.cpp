// The simulated acquisition boards, driven through the bus as the host
// firmware drives them: PCI function, flash behind the post box, boot
// program, message protocol, link FIFO, temperature sensor and the DMA
// controller's channels 2 and 3.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/board_host.h"
#include "platform/bus.h"
#include "platform/dap_board.h"
#include "platform/dma.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/pci.h"

namespace {

constexpr uint32_t VIRPT = 0x4, SYSTAT = 0xC, MSGR0 = 0x20, MSGR1 = 0x24, MSGR2 = 0x28, MSGR3 = 0x2C,
                   MSGR4 = 0x30, DMASTAT = 0xDC, DIV0 = 0x714, MR0CS0 = 0x71C, DIV2 = 0x754, DIV3 = 0x7D4;
constexpr uint32_t MISC_CTRL = 0x0, FLASH_ADDR = 0x4, MISC_STATUS = 0x40, LINK_FIFO = 0x50, I2C = 0x58;
constexpr uint32_t CTRL_INT = 1u << 16, CTRL_DIR = 1u << 8, CTRL_FIFO = 1u << 7, CTRL_TEST_SRC = 1u << 6;
constexpr uint32_t WARM = 0x5741524D;

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

class DapBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("duo_dap_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        hostSetStateDir(dir_.string());
        kernelInit(clock_, rootPriority_);
        sysClkRateSet(100);
        boardHostReset();
    }
    void TearDown() override {
        dapBoardsRemove();
        kernelShutdown();
        std::filesystem::remove_all(dir_);
    }
    void install(int count = 2, const DapBoardSettings& s = DapBoardSettings()) {
        dapBoardsInstall(count, s);
        advance(1);
    }

    // The processor address of a board's window, as the platform configured it.
    static uint32_t bar(int board, int n) {
        int bus = 0, dev = 0, func = 0;
        if (pciFindDevice(0x1E7D, 0xDEAD, board, &bus, &dev, &func) != OK) return 0;
        return (pciConfigRead32(bus, dev, func, 0x10 + 4 * n) & ~0xFu) + 0x40000000u;
    }
    uint32_t r0(uint32_t off, int b = 0) { return busRead32(bar(b, 0) + off); }
    void w0(uint32_t off, uint32_t v, int b = 0) { busWrite32(bar(b, 0) + off, v); }
    uint32_t r1(uint32_t off, int b = 0) { return busRead32(bar(b, 1) + off); }
    void w1(uint32_t off, uint32_t v, int b = 0) { busWrite32(bar(b, 1) + off, v); }

    uint8_t flashRead(uint32_t addr) {
        w1(FLASH_ADDR, addr);
        return busRead8(bar(0, 0) + 0x800);
    }
    void flashWrite(uint32_t addr, uint8_t v) {
        w1(FLASH_ADDR, addr);
        busWrite8(bar(0, 0) + 0x800, v);
    }
    void flashCmd(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) flashWrite(0, b);
    }

    // VIRPT reads 0 within `ticks` ticks.
    bool virptDone(int ticks, int b = 0) {
        for (int i = 0; i < ticks; ++i) {
            if (r0(VIRPT, b) == 0) return true;
            advance(1);
        }
        return r0(VIRPT, b) == 0;
    }
    // The host's start of the DSP application; the status word after it.
    uint32_t load(int b = 0) {
        w0(0x0, 1, b);
        advance(10);
        EXPECT_TRUE(virptDone(30, b));
        w0(MSGR0, 0, b);
        w0(MSGR1, 1, b);
        w0(VIRPT, 0x40014, b);
        EXPECT_TRUE(virptDone(30, b));
        return r0(DIV2, b);
    }
    // The link FIFO on, in one direction; the other control bits kept.
    void enableLink(bool toDsp) {
        const uint32_t ctrl = r1(MISC_CTRL) & ~(CTRL_DIR | CTRL_FIFO);
        w1(MISC_CTRL, ctrl | CTRL_INT | CTRL_FIFO | (toDsp ? CTRL_DIR : 0));
    }
    void send(uint32_t type, const std::vector<uint32_t>& payload) {
        ASSERT_TRUE(virptDone(1));
        const bool longOne = payload.size() > 512;
        enableLink(longOne);
        w0(MSGR0, type);
        w0(MSGR1, uint32_t(payload.size()));
        if (!longOne)
            for (size_t i = 0; i < payload.size(); ++i) busWrite32(bar(0, 2) + 4 * uint32_t(i), payload[i]);
        w0(VIRPT, 0x40014);
        if (!longOne) return;
        ASSERT_NE(r0(DMASTAT) & 0x10, 0u);   // ready for link data
        for (uint32_t w : payload) w1(LINK_FIFO, w);
        w1(LINK_FIFO, 0xDEADBEEF);
        EXPECT_EQ(r0(DMASTAT) & 0x04101410, 0u);
        EXPECT_NE(r1(MISC_STATUS) & 0x10, 0u);
    }
    // Waits for the board's interrupt; returns the cause bits, cleared.
    uint32_t waitCause(int ticks = 5) {
        for (int i = 0; i < ticks && (r1(MISC_STATUS) & (1u << 16)) == 0; ++i) advance(1);
        if ((r1(MISC_STATUS) & (1u << 16)) == 0) return 0;
        uint32_t cause = r0(MSGR3);
        w0(MSGR3, 0);
        uint32_t ctrl = r1(MISC_CTRL);
        w1(MISC_CTRL, ctrl & ~CTRL_INT);
        w1(MISC_CTRL, ctrl | CTRL_INT);
        return cause;
    }
    std::vector<uint32_t> replyPayload() {
        uint32_t size = r0(MSGR1);
        std::vector<uint32_t> out(size);
        if (size <= 512) {
            for (uint32_t i = 0; i < size; ++i) out[i] = busRead32(bar(0, 2) + 4 * i);
            return out;
        }
        r1(LINK_FIFO);   // the read pipeline's first word
        for (uint32_t i = 0; i < size; ++i) out[i] = r1(LINK_FIFO);
        return out;
    }

    // Ticks of the kernel's clock: announced by the test on the virtual
    // clock, waited for on the simulated one.
    void advance(uint32_t ticks) {
        if (clock_ == KernelClock::Virtual)
            kernelAdvance(ticks);
        else
            taskDelay(int(ticks));
    }
    std::filesystem::path dir_;
    KernelClock clock_ = KernelClock::Virtual;
    int rootPriority_ = 0;
};

// The same boards on the simulated clock, where time moves between ticks.
class DapBoardSimulatedClockTest : public DapBoardTest {
protected:
    DapBoardSimulatedClockTest() {
        clock_ = KernelClock::Simulated;
        rootPriority_ = 200;   // below the boards' model: a tick's work is done when the test looks
        kernelSimulatedPaceSet(1000);
    }
    ~DapBoardSimulatedClockTest() override { kernelSimulatedPaceSet(1); }
};

TEST_F(DapBoardTest, AFreshStateDirectoryGetsBothFlashFilesWithValidImages) {
    install();
    for (int b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        ASSERT_TRUE(std::filesystem::exists(dir_ / ("dap" + std::to_string(b) + "_flash.bin")));
        EXPECT_EQ(std::filesystem::file_size(dir_ / ("dap" + std::to_string(b) + "_flash.bin")), DAP_FLASH_SIZE);
        DapBoard* board = dapBoard(b);
        EXPECT_EQ(board->flashPeek(0, 4), std::vector<uint8_t>({'B', 'O', 'O', 'T'}));
        const struct {
            uint32_t sector;
            const char* sig;
        } images[] = {{1, "DSP"}, {0x53, "FPGA"}, {0x69, "FPGA"}};
        for (const auto& img : images) {
            std::vector<uint8_t> h = board->flashPeek(img.sector * DAP_FLASH_SECTOR, 128);
            EXPECT_EQ(std::memcmp(h.data(), img.sig, std::strlen(img.sig)), 0);
            uint32_t start = le32(h, 12), end = le32(h, 16);
            EXPECT_EQ(start, 128u);
            std::vector<uint8_t> whole = board->flashPeek(img.sector * DAP_FLASH_SECTOR, end + 1);
            EXPECT_EQ(dapImageSum(whole, start, end), le32(h, 8));
        }
        // The application spans several sectors.
        EXPECT_GT(le32(board->flashPeek(DAP_FLASH_SECTOR, 128), 16), 2 * DAP_FLASH_SECTOR);
        std::vector<uint8_t> info = board->flashPeek(127 * DAP_FLASH_SECTOR, 124);
        EXPECT_EQ(std::memcmp(info.data(), "INFO", 4), 0);
        EXPECT_EQ(info[4], 3);
        EXPECT_STREQ(reinterpret_cast<const char*>(info.data() + 5), "Data Acquisition and Processing Assembly");
    }
    // A second start keeps what the flash holds.
    dapBoard(0)->flashPoke(0x200000, {0x12});
    install();
    EXPECT_EQ(dapBoard(0)->flashPeek(0x200000, 1)[0], 0x12);
}

TEST_F(DapBoardTest, BoardsAreOnThePciBusWithTheirIdsWindowsAndLine) {
    DapBoardSettings s;
    s.revision = 0x02;
    const struct {
        int count;
        uint8_t revision;
    } cases[] = {{0, 0}, {1, 0x8A}, {2, 0x8A}, {2, 0x02}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " boards, revision " << int(c.revision));
        install(c.count, c.revision == 0x02 ? s : DapBoardSettings());
        for (int i = 0; i < 3; ++i) {
            int bus = 0, dev = 0, func = 0;
            const bool present = i < c.count;
            ASSERT_EQ(pciFindDevice(0x1E7D, 0xDEAD, i, &bus, &dev, &func), present ? OK : ERROR);
            if (!present) continue;
            EXPECT_EQ(pciConfigRead32(bus, dev, func, 0x08) & 0xFF, c.revision);
            const uint8_t line = pciConfigRead32(bus, dev, func, 0x3C) & 0xFF;
            EXPECT_GE(line, PCI_INT_LEVEL_FIRST);
            EXPECT_LE(line, PCI_INT_LEVEL_LAST);
            EXPECT_EQ(r0(DIV3, i), WARM);
            EXPECT_EQ(r0(DIV0, i), 0x0102u);   // the boot program's revision
        }
    }
    // Each BAR answers the sizing probe with its size.
    install(1);
    const uint32_t sizes[] = {DAP_BAR0_SIZE, DAP_BAR1_SIZE, DAP_BAR2_SIZE};
    for (int n = 0; n < 3; ++n) {
        uint32_t saved = pciConfigRead32(0, 0x10, 0, 0x10 + 4 * n);
        pciConfigOutLong(0, 0x10, 0, 0x10 + 4 * n, 0xFFFFFFFF);
        EXPECT_EQ(~(pciConfigRead32(0, 0x10, 0, 0x10 + 4 * n) & ~0xFu) + 1, sizes[n]);
        pciConfigOutLong(0, 0x10, 0, 0x10 + 4 * n, saved);
    }
}

TEST_F(DapBoardTest, FlashAnswersTheCommandCyclesAtAddressZero) {
    install(1);
    // Auto-select: manufacturer and device id; a command elsewhere is not one.
    flashCmd({0xAA, 0x55, 0x90});
    EXPECT_EQ(flashRead(0), 0x01);
    EXPECT_EQ(flashRead(1), 0x93);
    flashCmd({0xF0});
    EXPECT_EQ(flashRead(0), 'B');
    flashWrite(0x555, 0xAA);
    flashWrite(0x2AA, 0x55);
    flashWrite(0x555, 0x90);
    EXPECT_EQ(flashRead(0), 'B');
    EXPECT_TRUE(dapBoard(0)->flashInReadMode());

    // Unlock-bypass programming only takes bits from 1 to 0.
    const uint32_t a = 0x300010;
    flashCmd({0xAA, 0x55, 0x20});
    flashCmd({0xA0});
    flashWrite(a, 0xF0);
    flashCmd({0xA0});
    flashWrite(a, 0x3C);
    flashCmd({0x90, 0x00});
    EXPECT_EQ(flashRead(a), 0x30);

    // Sector erase: status with DQ7 low and DQ6, DQ2 toggling for its time
    // (a poller sleeping a tenth of a second between reads), then erased.
    flashCmd({0xAA, 0x55, 0x80, 0xAA, 0x55});
    flashWrite(a & ~0xFFFFu, 0x30);
    uint8_t s1 = flashRead(a), s2 = flashRead(a);
    EXPECT_EQ(s1 & 0x80, 0);
    EXPECT_EQ(s1 ^ s2, 0x44);
    int polls = 0;
    while (flashRead(a) != 0xFF && polls < 70) {
        kernelAdvance(10);
        ++polls;
    }
    EXPECT_GE(polls, 4);
    EXPECT_LE(polls, 6);
    EXPECT_EQ(dapBoard(0)->flashEraseCount(0x30), 1u);

    // A sector that will not erase ends with DQ5 until a reset; its bytes stay.
    dapBoard(0)->flashFailErase(0x31, true);
    flashCmd({0xAA, 0x55, 0x80, 0xAA, 0x55});
    flashWrite(0x310000, 0x30);
    kernelAdvance(100);
    uint8_t f1 = flashRead(0x310000), f2 = flashRead(0x310000);
    EXPECT_NE(f1 & 0x20, 0);
    EXPECT_EQ(f1 ^ f2, 0x44);
    flashCmd({0xF0});
    EXPECT_EQ(dapBoard(0)->flashEraseCount(0x31), 0u);
    EXPECT_TRUE(dapBoard(0)->flashInReadMode());
}

TEST_F(DapBoardTest, BootProgramReportsEachStartUpOutcome) {
    std::vector<uint8_t> oversize = dapMakeImage({"DSP APP", 0x1000});
    oversize[16] = 0x00;   // checksum end offset 0x530000: past the 82 sectors
    oversize[17] = 0x00;
    oversize[18] = 0x53;
    const struct {
        const char* name;
        uint32_t flipAt;                 // a byte of the flash flipped, 0 none
        std::vector<uint8_t> dspImage;   // written at sector 1 when not empty
        bool sdramFault;
        uint32_t div2Fault;
        bool onBus;
        uint32_t status;
        bool appRuns;
    } cases[] = {
        {"good", 0, {}, false, 0, true, 0x00, true},
        {"application byte flipped", 0x11000, {}, false, 0, true, 0x08, false},
        {"application signature", 0x10000, {}, false, 0, true, 0x08, false},
        {"application past its space", 0, oversize, false, 0, true, 0x10, false},
        {"FPGA application image bad", 0x530200, {}, false, 0, true, 0x05, true},
        {"SDRAM test", 0, {}, true, 0, true, 0x20, true},
        {"DIV2 fault bits", 0, {}, false, 0x40, true, 0x40, true},
        {"both FPGA images bad", 0x530200, {}, false, 0, false, 0, false},
        {"no boot program", 0x0, {}, false, 0, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        DapBoardSettings s;
        s.sdramFault = c.sdramFault;
        install(1, s);
        DapBoard* b = dapBoard(0);
        b->faults().div2Bits = c.div2Fault;
        if (c.flipAt != 0) b->flashPoke(c.flipAt, {uint8_t(b->flashPeek(c.flipAt, 1)[0] ^ 0x01)});
        if (std::string(c.name) == "both FPGA images bad") b->flashPoke(0x690200, {uint8_t(b->flashPeek(0x690200, 1)[0] ^ 1)});
        if (std::string(c.name) == "no boot program") b->flashPoke(0, {0xFF, 0xFF, 0xFF, 0xFF});
        if (!c.dspImage.empty()) b->flashPoke(DAP_FLASH_SECTOR, c.dspImage);
        b->powerOn();
        EXPECT_EQ(b->onBus(), c.onBus);
        int bus, dev, func;
        EXPECT_EQ(pciFindDevice(0x1E7D, 0xDEAD, 0, &bus, &dev, &func), c.onBus ? OK : ERROR);
        if (!c.onBus) continue;
        EXPECT_EQ(load(), c.status);
        EXPECT_EQ(b->dspMode() == DapBoard::DspMode::App, c.appRuns);
        EXPECT_EQ(r0(MR0CS0), c.appRuns ? 0x020Au : 0u);
        EXPECT_EQ(r0(MSGR4), c.appRuns ? 1u : 0u);
    }
}

TEST_F(DapBoardTest, WarmSignatureComesOnlyFromAColdStart) {
    install(1);
    w0(DIV3, 0xFFFFFFFF);   // the host's reboot mark
    EXPECT_EQ(load(), 0u);
    EXPECT_EQ(r0(DIV3), 0xFFFFFFFFu);
    dapBoard(0)->faults().noWarm = true;
    dapBoard(0)->powerOn();
    EXPECT_EQ(r0(DIV3), 0u);
    dapBoard(0)->faults().noWarm = false;
    dapBoard(0)->powerOn();
    EXPECT_EQ(r0(DIV3), WARM);
    // Any other command to the boot program is an invalid vector interrupt.
    w0(0x0, 1);
    kernelAdvance(10);
    ASSERT_TRUE(virptDone(30));
    w0(MSGR0, 1);
    w0(MSGR1, 1);
    w0(VIRPT, 0x40014);
    ASSERT_TRUE(virptDone(30));
    EXPECT_EQ(r0(DIV2), 0x40u);
}

// An echo on each clock: on the real one the ticks' service of an idle CPU
// is done in the tick's interrupt, a busy one's by the model's task.
class DapBoardEchoTest : public DapBoardTest, public ::testing::WithParamInterface<KernelClock> {
protected:
    DapBoardEchoTest() {
        clock_ = GetParam();
        if (clock_ != KernelClock::Virtual) rootPriority_ = 200;   // below the boards' model
        if (clock_ == KernelClock::Simulated) kernelSimulatedPaceSet(1000);
    }
    ~DapBoardEchoTest() override { kernelSimulatedPaceSet(1); }
};

INSTANTIATE_TEST_SUITE_P(Clocks, DapBoardEchoTest,
                         ::testing::Values(KernelClock::Virtual, KernelClock::Simulated, KernelClock::Real),
                         [](const auto& info) {
                             return info.param == KernelClock::Virtual     ? std::string("Virtual")
                                    : info.param == KernelClock::Simulated ? std::string("Simulated")
                                                                           : std::string("Real");
                         });

TEST_P(DapBoardEchoTest, EchoGoesThroughTheDualPortRamAndInterruptsTheHost) {
    install(1);
    ASSERT_EQ(load(), 0u);
    const uint8_t line = pciConfigRead32(0, 0x10, 0, 0x3C) & 0xFF;
    send(0x4000, {0x12345678});
    send(0x4001, {});
    EXPECT_EQ(dcrRead(DCR_UIC0_SR) & uicBit(line), 0u);
    EXPECT_EQ(waitCause(), 0x2u);
    EXPECT_NE(dcrRead(DCR_UIC0_SR) & uicBit(line), 0u);
    EXPECT_EQ(r1(MISC_STATUS) & (1u << 16), 0u);   // cleared by the host
    EXPECT_EQ(r0(MSGR0), 0x8000u);
    EXPECT_EQ(replyPayload(), std::vector<uint32_t>({0x12345678}));
    EXPECT_EQ(dapBoard(0)->messagesTaken(), 2u);
}

// On the simulated clock a DSP's reply comes when it falls due, tens of
// microseconds after the request, not at the next tick; the request itself
// is made between ticks.
TEST_F(DapBoardSimulatedClockTest, AReplyComesMicrosecondsAfterItsRequestBetweenTicks) {
    install(1);
    ASSERT_EQ(load(), 0u);
    ASSERT_EQ(taskDelayUntil(kernelTimeBase() + 100000), OK);   // 4 ms into a tick
    send(0x4000, {0x12345678});
    while (r0(VIRPT) != 0) ASSERT_EQ(taskDelayUntil(kernelTimeBase() + 25), OK);   // its routine, 5 us
    send(0x4001, {});   // the echo's request
    const uint64_t asked = kernelTimeBase(), tick = tickGet64();
    ASSERT_NE(asked % 250000, 0u);
    uint64_t at = asked;
    while ((r1(MISC_STATUS) & (1u << 16)) == 0 && at < asked + 250000) {
        ASSERT_EQ(taskDelayUntil(at + 25), OK);   // a microsecond at a time
        at = kernelTimeBase();
    }
    EXPECT_EQ(tickGet64(), tick);
    EXPECT_GE(at - asked, 1250u);   // the DSP's 50 us
    EXPECT_LE(at - asked, 2 * 1250u);
    EXPECT_EQ(r0(MSGR3), 0x2u);
    EXPECT_EQ(r0(MSGR0), 0x8000u);
    EXPECT_EQ(replyPayload(), std::vector<uint32_t>({0x12345678}));
}

// A board with nothing to do lets its model rest between ticks; a request
// after a long rest (longer than the longest one) is answered as after any
// tick: its reply microseconds after it, within the tick, and the next one
// as well.
TEST_F(DapBoardSimulatedClockTest, ARequestAfterALongRestIsAnsweredMicrosecondsLater) {
    install(1);
    ASSERT_EQ(load(), 0u);
    ASSERT_EQ(waitCause(), 0u);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(taskDelay(250 + 7 * round), OK);   // 2.5 s without a bus cycle
        ASSERT_EQ(taskDelayUntil(kernelTimeBase() + 100000), OK);   // 4 ms into a tick
        const uint32_t word = 0x1000u + uint32_t(round);
        send(0x4000, {word});
        while (r0(VIRPT) != 0) ASSERT_EQ(taskDelayUntil(kernelTimeBase() + 25), OK);
        send(0x4001, {});
        const uint64_t asked = kernelTimeBase(), tick = tickGet64();
        uint64_t at = asked;
        while ((r1(MISC_STATUS) & (1u << 16)) == 0 && at < asked + 250000) {
            ASSERT_EQ(taskDelayUntil(at + 25), OK);
            at = kernelTimeBase();
        }
        EXPECT_EQ(tickGet64(), tick);
        EXPECT_GE(at - asked, 1250u);   // the DSP's 50 us
        EXPECT_LE(at - asked, 2 * 1250u);
        EXPECT_EQ(r0(MSGR0), 0x8000u);
        EXPECT_EQ(replyPayload(), std::vector<uint32_t>({word}));
        EXPECT_EQ(waitCause(0), 0x2u);   // taken: the board has nothing left to do
    }
}

// A DMA transfer between host buffers touches no board: its end still has
// the resting model raise the channel's line at the next tick.
TEST_F(DapBoardSimulatedClockTest, ADmaTransferEndedDuringARestRaisesItsLineAtTheNextTick) {
    install(1);
    ASSERT_EQ(load(), 0u);
    ASSERT_EQ(taskDelay(150), OK);   // the model rests
    std::vector<uint32_t> from(64), to(64, 0);
    for (uint32_t i = 0; i < from.size(); ++i) from[i] = 0xA5000000u | i;
    const uint32_t sa = sysDmaBusAddress(from.data(), from.size() * 4);
    const uint32_t da = sysDmaBusAddress(to.data(), to.size() * 4);
    ASSERT_NE(sa, 0u);
    ASSERT_NE(da, 0u);
    const uint32_t cr = 0x4AC00300 | 0xC0 | DMA_CR_SRC_INC;   // the source address counts up too
    dcrWrite(DCR_DMA0_CR2, cr);
    dcrWrite(DCR_DMA0_SA2, sa);
    dcrWrite(DCR_DMA0_DA2, da);
    dcrWrite(DCR_DMA0_CT2, uint32_t(from.size()));
    dcrWrite(DCR_DMA0_SR, 0x20000000 | 0x02000000 | 0x00200000);
    ASSERT_EQ(taskDelayUntil(kernelTimeBase() + 100000), OK);   // within the tick
    dcrWrite(DCR_DMA0_CR2, cr | 0x80000000);
    EXPECT_EQ(to, from);
    const uint64_t tick = tickGet64();
    EXPECT_EQ(dcrRead(DCR_UIC0_SR) & uicBit(DMA_INT_LEVEL_CH2), 0u);
    ASSERT_EQ(taskDelay(1), OK);
    EXPECT_EQ(tickGet64(), tick + 1);
    EXPECT_NE(dcrRead(DCR_UIC0_SR) & uicBit(DMA_INT_LEVEL_CH2), 0u);
    dcrWrite(DCR_UIC0_SR, uicBit(DMA_INT_LEVEL_CH2));
}

TEST_F(DapBoardTest, MessagesOfUnknownTypeOrWrongLengthAreAnsweredWithStatusOne) {
    install(1);
    ASSERT_EQ(load(), 0u);
    const struct {
        uint32_t type;
        uint32_t words;
        bool refused;
    } cases[] = {{0x1234, 0, true},   {0x4000, 2, true},  {0x1009, 1, true},  {0x1014, 650, false},
                 {0x1014, 649, true}, {0x1001, 0, false}, {0x101D, 37, false}, {0x8000, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type << " " << std::dec << c.words);
        uint32_t taken = dapBoard(0)->messagesTaken();
        send(c.type, std::vector<uint32_t>(c.words, 7));
        EXPECT_EQ(waitCause(), c.refused ? 0x4u : 0u);
        if (c.refused) {
            EXPECT_EQ(r0(MSGR2), 1u);
        }
        EXPECT_EQ(dapBoard(0)->messagesTaken(), taken + (c.refused ? 0 : 1));
        w0(MSGR2, 0);
    }
}

TEST_F(DapBoardTest, LongMessagesGoThroughTheLinkFifoWithATrailingWord) {
    install(1);
    ASSERT_EQ(load(), 0u);
    std::vector<uint32_t> block(513);
    for (uint32_t i = 0; i < block.size(); ++i) block[i] = 0xA5000000u + i;
    send(0x4003, {0x100, 513});
    send(0x4005, block);
    EXPECT_EQ(dapBoard(0)->sdramPeek(0x100, 513), block);

    // Without its trailing word the transfer stays open: DMA busy.
    send(0x4003, {0x1000, 600});
    ASSERT_TRUE(virptDone(1));
    enableLink(true);
    w0(MSGR0, 0x4005);
    w0(MSGR1, 600);
    w0(VIRPT, 0x40014);
    for (int i = 0; i < 600; ++i) w1(LINK_FIFO, 1);
    EXPECT_NE(r0(DMASTAT) & 0x04101410, 0u);
    w1(LINK_FIFO, 0xDEADBEEF);
    EXPECT_EQ(r0(DMASTAT) & 0x04101410, 0u);

    // The read-back of 513 words comes through the FIFO, primed by one read.
    send(0x4003, {0x100, 513});
    send(0x4004, {});
    enableLink(false);
    EXPECT_EQ(waitCause(), 0x2u);
    EXPECT_EQ(r0(MSGR0), 0x8002u);
    EXPECT_EQ(r0(MSGR1), 513u);
    EXPECT_EQ(r1(MISC_STATUS) & 0x10, 0u);   // not empty
    EXPECT_EQ(replyPayload(), block);
    EXPECT_NE(r1(MISC_STATUS) & 0x10, 0u);
}

TEST_F(DapBoardTest, DmaChannelMovesALongReplyFromTheFifoInChunks) {
    install(1);
    ASSERT_EQ(load(), 0u);
    std::vector<uint32_t> block(0x30000);
    for (uint32_t i = 0; i < block.size(); ++i) block[i] = i * 3u;
    send(0x4003, {0, uint32_t(block.size())});
    send(0x4005, block);
    send(0x4004, {});
    enableLink(false);
    ASSERT_EQ(waitCause(), 0x2u);
    ASSERT_EQ(r0(MSGR1), 0x30000u);
    r1(LINK_FIFO);   // prime

    std::vector<uint32_t> got(0x30000, 0);
    const uint32_t dest = sysDmaBusAddress(got.data(), got.size() * 4);
    ASSERT_NE(dest, 0u);
    int chunks = 0;
    uint32_t left = 0x30000, da = dest;
    const uint32_t cr = 0x4AC00300 | 0xC0;
    while (left > 0) {
        const uint32_t n = left > 0x10000 ? 0x10000 : left;
        dcrWrite(DCR_DMA0_CR2, cr);
        dcrWrite(DCR_DMA0_SA2, bar(0, 1) + LINK_FIFO);
        dcrWrite(DCR_DMA0_DA2, da);
        dcrWrite(DCR_DMA0_CT2, n & 0xFFFF);   // 0 stands for 65536
        dcrWrite(DCR_DMA0_SR, 0x20000000 | 0x02000000 | 0x00200000);
        dcrWrite(DCR_DMA0_CR2, cr | 0x80000000);
        ++chunks;
        EXPECT_EQ(dcrRead(DCR_DMA0_SR) & 0x22200000u, 0x22000000u);
        EXPECT_EQ(dcrRead(DCR_DMA0_SR) & 0x11100000u, 0u);   // channel 3 untouched
        EXPECT_EQ(dcrRead(DCR_UIC0_SR) & uicBit(DMA_INT_LEVEL_CH2), 0u);
        kernelAdvance(1);
        EXPECT_NE(dcrRead(DCR_UIC0_SR) & uicBit(DMA_INT_LEVEL_CH2), 0u);
        dcrWrite(DCR_UIC0_SR, uicBit(DMA_INT_LEVEL_CH2));
        left -= n;
        da += n * 4;
    }
    EXPECT_EQ(chunks, 3);
    EXPECT_EQ(dmaTransfers(2), 3u);
    EXPECT_EQ(got, block);
    dcrWrite(DCR_DMA0_SR, 0x22000000);   // write one to clear
    EXPECT_EQ(dcrRead(DCR_DMA0_SR), 0u);

    // Errors: memory never shown to the controller, or an injected one.
    const struct {
        const char* name;
        uint32_t dest;
        bool inject;
    } errors[] = {{"unshown memory", 0x3F000000, false}, {"injected", dest, true}};
    for (const auto& e : errors) {
        SCOPED_TRACE(e.name);
        if (e.inject) dmaFailNext(3);
        dcrWrite(DCR_DMA0_CR3, cr);
        dcrWrite(DCR_DMA0_SA3, dest);
        dcrWrite(DCR_DMA0_DA3, e.dest);
        dcrWrite(DCR_DMA0_CT3, 4);
        dcrWrite(DCR_DMA0_CR3, cr | 0x80000000);
        EXPECT_EQ(dcrRead(DCR_DMA0_SR) & 0x11100000u, 0x00100000u);
        kernelAdvance(1);
        EXPECT_NE(dcrRead(DCR_UIC0_SR) & uicBit(DMA_INT_LEVEL_CH3), 0u);
        dcrWrite(DCR_DMA0_SR, 0x00100000);
        dcrWrite(DCR_UIC0_SR, uicBit(DMA_INT_LEVEL_CH3));
    }
}

TEST_F(DapBoardTest, AcquisitionTestCapturesTheTestSourceCounter) {
    const struct {
        const char* name;
        uint32_t gapAt;
    } cases[] = {{"counting", 0}, {"a gap", 0x1234}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        install(1);
        ASSERT_EQ(load(), 0u);
        dapBoard(0)->faults().zbtGapAt = c.gapAt;
        send(0x4006, {DAP_ZBT_WORDS});
        w1(MISC_CTRL, CTRL_INT | CTRL_FIFO | CTRL_TEST_SRC);
        send(0x1004, {});
        send(0x1001, {});
        EXPECT_EQ(r0(MSGR4), 6u);
        EXPECT_EQ(waitCause(), 0x1u);   // measurement complete
        send(0x4007, {});
        enableLink(false);
        ASSERT_EQ(waitCause(), 0x2u);
        ASSERT_EQ(r0(MSGR0), 0x8003u);
        std::vector<uint32_t> words = replyPayload();
        ASSERT_EQ(words.size(), DAP_ZBT_WORDS);
        uint32_t breaks = 0, wraps = 0;
        for (uint32_t i = 1; i < words.size(); ++i) {
            uint32_t prev = words[i - 1] & 0x3FFF, cur = words[i] & 0x3FFF;
            if (prev == 0x3FFF && cur == 0) ++wraps;
            else if (cur != prev + 1) ++breaks;
        }
        EXPECT_EQ(breaks, c.gapAt ? 1u : 0u);
        EXPECT_GT(wraps, 60u);
    }
}

TEST_F(DapBoardTest, TemperatureSensorOnTheFpgaI2cEngine) {
    DapBoardSettings s;
    s.temperature[1] = -5;
    s.tempStatus2 = 0x20;
    install(2, s);
    auto transact = [&](uint32_t word, int board) {
        w1(I2C, word, board);
        EXPECT_NE(r1(I2C, board) & (1u << 12), 0u);   // busy while it runs
        for (int i = 0; i < 20 && (r1(I2C, board) & (1u << 12)); ++i) hostCpuConsume(30'000);
        return r1(I2C, board);
    };
    const uint32_t dev = 0x18 * 2;
    const struct {
        uint8_t cmd;
        uint8_t value;
    } regs[] = {{0x00, 30}, {0x30, 0xFB}, {0x01, 38}, {0x31, 45}, {0x35, 0x20}, {0xFE, 1}};
    for (const auto& r : regs) {
        SCOPED_TRACE(int(r.cmd));
        EXPECT_EQ(transact(1u << 24 | uint32_t(r.cmd) << 8 | dev, 0) & (1u << 8), 0u);
        uint32_t v = transact(2u << 24 | (dev + 1), 0);
        EXPECT_EQ(v & (1u << 8), 0u);
        EXPECT_EQ(v & 0xFF, r.value);
    }
    // Another address, or a board without its sensor: no acknowledge.
    EXPECT_NE(transact(1u << 24 | 0x50 << 1, 0) & (1u << 8), 0u);
    dapBoard(1)->settings().tempSensorPresent = false;
    EXPECT_NE(transact(1u << 24 | dev, 1) & (1u << 8), 0u);
}

TEST_F(DapBoardTest, InjectedDspFaults) {
    install(1);
    ASSERT_EQ(load(), 0u);
    DapBoard* b = dapBoard(0);

    b->faults().replyType = 0x2005;
    send(0x4001, {});
    EXPECT_EQ(waitCause(), 0x2u);
    EXPECT_EQ(r0(MSGR0), 0x2005u);
    b->faults().replyType = 0;

    b->faults().noReply = true;
    send(0x4001, {});
    EXPECT_EQ(waitCause(20), 0u);
    b->faults().noReply = false;

    b->faults().dmaBusy = true;
    EXPECT_NE(r0(DMASTAT) & 0x04101410, 0u);
    b->faults().dmaBusy = false;

    b->faults().virptStuck = true;
    w0(MSGR0, 0x4001);
    w0(MSGR1, 0);
    w0(VIRPT, 0x40014);
    EXPECT_EQ(r0(SYSTAT) & (1u << 13), 0u);   // taken, never finished
    EXPECT_FALSE(virptDone(30));
}

TEST_F(DapBoardTest, FpgaWriteOnlyRegistersKeepTheirWordAndStatusReadsAreLive) {
    install(1);
    w1(0x88, 0x4FF);          // decimation: write-only, reads what was written
    EXPECT_EQ(r1(0x88), 0x4FFu);
    w1(MISC_STATUS, 0x3FFF);   // a write-only threshold under the status word
    EXPECT_EQ(r1(MISC_STATUS) & 0x3FFF, 0x0016u);   // SPI idle bits and FIFO empty
    EXPECT_EQ(dapBoard(0)->reg(1, MISC_STATUS), 0x3FFFu);
}

}  // namespace
