// The host-to-DSP messaging and the DSP start-up of a started meter's
// acquisition boards (HardwareInit on two simulated boards).
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

#include "platform/bus.h"
#include "platform/dap_board.h"
#include "platform/dma.h"
#include "platform/host_config.h"
#include "platform/iolib.h"
#include "src/hardware/dap_assembly.h"
#include "src/hardware/drivers/dma_channel.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "tests/src/hardware/hardware_fixture.h"
#include "tests/support/output_capture.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer by a macro, Clang through __has_feature. The latter is
// tested in a nested #if, because a preprocessor that lacks it could not parse the call in a joint
// condition.
#define DAP_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DAP_TEST_ASAN 1
#endif
#endif
#ifdef DAP_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// The system's standard error, where the assertion handler reports, into a pipe.
class StdErrCapture {
public:
    // The pipe is non-blocking, so take() ends once it is empty instead of waiting for more,
    // although the write end is still open.
    StdErrCapture() {
        EXPECT_EQ(::pipe2(fd_, O_NONBLOCK | O_CLOEXEC), 0);
        saved_ = ioGlobalStdGet(2);
        ioGlobalStdSet(2, fd_[1]);
    }
    ~StdErrCapture() {
        // Restored before the pipe is closed, so that nothing is reported to a descriptor that no
        // longer exists.
        ioGlobalStdSet(2, saved_);
        ::close(fd_[0]);
        ::close(fd_[1]);
    }
    std::string take() {
        std::string out;
        char buf[512];
        for (ssize_t n; (n = ::read(fd_[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
        return out;
    }

private:
    int fd_[2] = {-1, -1};
    int saved_ = 2;
};

// Runs `body` in a task of its own (the assertion handler suspends the task
// that reports) until it ends, blocks or is suspended.
TASK_ID runInTask(const char* name, std::function<void()>* body) {
    // The task entry must be a plain function, so the lambda captures nothing and the body travels
    // as an address in the first argument. The body, and whatever it captures by reference, must
    // outlive the task; a blocked or suspended one still holds them.
    TASK_ID t = taskSpawn(name, 100, 0, 16384,
                          [](long b, long, long, long, long, long, long, long, long, long) {
                              (*reinterpret_cast<std::function<void()>*>(b))();
                              return 0;
                          },
                          reinterpret_cast<long>(body));
    kernelRunUntilIdle();
    return t;
}

// The boards have to be installed before HardwareInit, which builds the control sets on them and
// starts their DSPs. The tests then work on a running meter: the control set of channel 0, its
// transport and board A, whose DSP has been checked to run the application.
class DapMessagingTest : public HardwareFixture {
protected:
    void SetUp() override {
        HardwareFixture::SetUp();
        dapBoardsInstall(2);
        ASSERT_TRUE(HardwareInit());
        ctrl_ = hwManager->GetDAPAssemblyCtrlHandle(0);
        ASSERT_NE(ctrl_, nullptr);
        ASSERT_EQ(dapBoard(0)->dspMode(), DapBoard::DspMode::App);
    }
    void TearDown() override {
        dapBoardsRemove();
        HardwareFixture::TearDown();
    }
    DAPHostToDSPCtrl& transport() { return *static_cast<DAPHostToDSPCtrl*>(ctrl_->hostToDSPCtrl); }
    DAPAssembly& board() { return *static_cast<DAPAssembly*>(hwManager->GetHardware(HardwareManager::HW_DAP_ASSEMBLY_A)); }
    static std::unique_ptr<DAPMsg> request(DAPMsg::MsgType t) { return std::make_unique<DAPMsg>(t); }

    DAPAssemblyBase* ctrl_ = nullptr;
};

TEST_F(DapMessagingTest, EchoThroughTheControlSet) {
    uint32_t out = 0;
    ASSERT_TRUE(ctrl_->SelfTestEcho(0xDEADBEEF, &out));
    EXPECT_EQ(out, 0xDEADBEEFu);
    EXPECT_TRUE(ctrl_->SelfTestSDRAM());
    EXPECT_TRUE(ctrl_->SelfTestFlash());
    std::string version;
    board().GetVersionString(version, DAPAssembly::DSP_APP);
    // Known once the application runs. The identity test, which starts no DSP, finds 0.0 in this
    // place.
    EXPECT_EQ(version, "2.10");
}

TEST_F(DapMessagingTest, BlocksGoThroughDualPortRamOrFifoAndComeBackWhole) {
    // 512 words still fit the dual-port RAM, 513 is the first length that needs the FIFO, and
    // 0x30000 makes three DMA chunks.
    const uint32_t sizes[] = {512, 513, 0x30000};
    for (uint32_t n : sizes) {
        SCOPED_TRACE(n);
        // Taken before the write, so the difference at the end covers both directions, and the
        // write must use no transfer on channel 2. The expected count rounds up: 513 words take
        // one chunk, 0x30000 take (0x30000 + 0xFFFF) / 0x10000 = 3.
        const unsigned transfers = dmaTransfers(2);
        ASSERT_TRUE(DAPHostToDSPCtrlBlockMsgWrite(0, n));
        // More than the dual-port RAM's 512 words turn the link FIFO towards the DSP.
        EXPECT_EQ((dapBoard(0)->reg(1, 0) >> 8) & 1, n > 512 ? 1u : 0u);
        // The block is a counting pattern, word i holding i, so its last word shows that the whole
        // length arrived.
        EXPECT_EQ(dapBoard(0)->sdramPeek(n - 1, 1)[0], n - 1);
        std::unique_ptr<DAPMsg> reply = DAPHostToDSPCtrlBlockMsgPeek(0, 0, n);
        ASSERT_NE(reply.get(), nullptr);
        ASSERT_EQ(reply->size, n);
        bool counting = true;
        for (uint32_t i = 0; i < n && counting; ++i) counting = reply->data[i] == i;
        EXPECT_TRUE(counting);
        // A long reply comes by DMA, 65536 words a chunk.
        EXPECT_EQ(dmaTransfers(2) - transfers, n <= 512 ? 0u : (n + 0xFFFF) / 0x10000);
    }
}

TEST_F(DapMessagingTest, AnExchangeWithASilentDspEndsWithinItsBoundAndFreesTheBoard) {
    OutputCapture out;
    dapBoard(0)->faults().noReply = true;
    std::unique_ptr<DAPMsg> msg = request(DAPMsg::HOST_MSG_DIAG_ECHO_READ_REQ);
    // A tick is 10 ms here, so the bound of 5000 ms is 500 ticks, with two more allowed on top.
    const uint32_t start = tickGet();
    EXPECT_FALSE(transport().RPCSendMessage(msg, DAPMsg::DSP_MSG_DIAG_ECHO_CFM));
    const uint32_t took = tickGet() - start;
    EXPECT_EQ(msg.get(), nullptr);   // never a freed message
    EXPECT_GE(took, uint32_t(DAPHostToDSPCtrl::RPC_REPLY_TIMEOUT_MS / 10));
    EXPECT_LE(took, uint32_t(DAPHostToDSPCtrl::RPC_REPLY_TIMEOUT_MS / 10 + 2));
    EXPECT_EQ(transport().msgErrors.rpcTimeout, 1u);
    EXPECT_EQ(out.log(), "DAPHostToDSPCtrl::RPCSendMessage(): No reply of type 0x00008000 within 5000 ms.\n");

    // A reply of another type is no answer: the wait goes on to its end.
    dapBoard(0)->faults().noReply = false;
    dapBoard(0)->faults().replyType = 0x2005;
    // RPCSendMessage takes the pointer by reference: it holds the reply after a success and null
    // after a failure, so each attempt needs a new request.
    msg = request(DAPMsg::HOST_MSG_DIAG_ECHO_READ_REQ);
    EXPECT_FALSE(transport().RPCSendMessage(msg, DAPMsg::DSP_MSG_DIAG_ECHO_CFM));
    EXPECT_EQ(msg.get(), nullptr);
    EXPECT_EQ(transport().msgErrors.rpcTimeout, 2u);
    EXPECT_NE(out.log().find("Unexpected DSP message type: was 0x00002005, expected 0x00008000."), std::string::npos);

    // The board lock is free: another task gets it at once.
    dapBoard(0)->faults().replyType = 0;
    // Static, because the task entry below captures nothing and can reach only objects with static
    // storage.
    static SEM_ID done;
    done = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    static DAPAssembly* b;
    b = &board();
    taskSpawn("tOther", 50, 0, 8192, [](long, long, long, long, long, long, long, long, long, long) {
        b->Lock();
        b->Unlock();
        semGive(done);
        return 0;
    });
    // Were the lock still held, tOther would block in Lock and this take would time out after one
    // tick.
    EXPECT_EQ(semTake(done, 1), OK);
    uint32_t echo = 0;
    EXPECT_TRUE(ctrl_->SelfTestEcho(7, &echo));
    EXPECT_EQ(echo, 7u);
}

TEST_F(DapMessagingTest, LateRepliesAreDiscardedByTheNextExchange) {
    OutputCapture out;
    // Two requests go out and nobody fetches their replies, which arrive during the ticks and stay
    // queued. The exchange that follows must drop both, in order of arrival, before it accepts its
    // own answer; taking the first message it finds would return the echo reply.
    ASSERT_TRUE(transport().SendMessage(request(DAPMsg::HOST_MSG_DIAG_ECHO_READ_REQ)));
    kernelAdvance(2);
    ASSERT_TRUE(transport().SendMessage(request(DAPMsg::HOST_MSG_DIAG_HOST_DMA_INFO_REQ)));
    kernelAdvance(2);
    out.log();
    std::unique_ptr<DAPMsg> msg = request(DAPMsg::HOST_MSG_DIAG_ACQ_DMA_INFO_REQ);
    ASSERT_TRUE(transport().RPCSendMessage(msg, DAPMsg::HOST_MSG_DIAG_ACQ_DMA_INFO_CFM));
    EXPECT_EQ(msg->size, 12u);
    EXPECT_EQ(out.log(),
              "DAPHostToDSPCtrl::RPCSendMessage(): Late DSP message type 0x00008000 discarded.\n"
              "DAPHostToDSPCtrl::RPCSendMessage(): Late DSP message type 0x00008004 discarded.\n");
}

// A reply nobody takes any more is still the transport's when the kernel
// ends, which frees its queues: under the leak checker a reply handed to a
// kernel queue as a bare address would be reported lost.  The next exchange
// still finds and drops it.
TEST_F(DapMessagingTest, AReplyLeftWaitingStaysOwnedByTheTransport) {
    OutputCapture out;
    ASSERT_TRUE(transport().SendMessage(request(DAPMsg::HOST_MSG_DIAG_ECHO_READ_REQ)));
    kernelAdvance(2);
    std::unique_ptr<DAPMsg> msg = request(DAPMsg::HOST_MSG_DIAG_ACQ_DMA_INFO_REQ);
    ASSERT_TRUE(transport().RPCSendMessage(msg, DAPMsg::HOST_MSG_DIAG_ACQ_DMA_INFO_CFM));
    EXPECT_EQ(out.log(), "DAPHostToDSPCtrl::RPCSendMessage(): Late DSP message type 0x00008000 discarded.\n");
    ASSERT_TRUE(transport().SendMessage(request(DAPMsg::HOST_MSG_DIAG_ECHO_READ_REQ)));
    kernelAdvance(2);   // its reply waits; the test's end ends the kernel
}

TEST_F(DapMessagingTest, DiagnosticFunctionsTakeOnlyChannelsWithAControlSet) {
    OutputCapture out;
    const struct {
        int channel;
        bool ok;
    } cases[] = {{-1, false}, {0, true}, {1, true}, {3, true}, {4, false}, {100, false}};
    // Channels 0 to 3 are served by the two boards. -1, 4 and 100 have no control set and must end
    // in a message and a null or false result, not in an access through a missing object.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(GetDAPCtrl(c.channel) != nullptr, c.ok);
        EXPECT_EQ(DAPHostToDSPCtrlTestTxMsg(c.channel, DAPMsg::HOST_MSG_DIAG_ECHO_REQ), c.ok);
        std::unique_ptr<DAPMsg> peek = DAPHostToDSPCtrlBlockMsgPeek(c.channel, 0, 1);
        EXPECT_EQ(peek != nullptr, c.ok);
        // Taken in each round, so a message from one channel cannot satisfy the search for the
        // next.
        const std::string log = out.log();
        if (!c.ok) {
            EXPECT_NE(log.find("DAPHostToDSPCtrlTestTxMsg(): No acquisition board control set for channel " +
                               std::to_string(c.channel) + "."),
                      std::string::npos)
                << log;
        }
    }
}

TEST_F(DapMessagingTest, DspStartUpOutcomes) {
    OutputCapture out;
    // Boot flags: 0x2000 spares the first board, 0x4000 the second.
    const struct {
        uint32_t flags;
        bool spared[2];
    } flags[] = {{0x2000, {true, false}}, {0x4000, {false, true}}, {0x6000, {true, true}}};
    for (const auto& f : flags) {
        SCOPED_TRACE(f.flags);
        hostSetBootFlags(f.flags);
        for (int chan = 0; chan < 2; ++chan) {
            DAPHostToDSPCtrlBase* t = hwManager->GetDAPAssemblyCtrlHandle(chan)->hostToDSPCtrl;
            out.log();
            // A spared board reports success without loading, so the log line tells the two
            // outcomes apart, not the return value. The flag of one board must leave the other's
            // load as it was.
            EXPECT_TRUE(t->LoadImageFromFlash());
            EXPECT_EQ(out.log() == "*** DSP image not loaded, as requested by boot flags\n", f.spared[chan]);
        }
    }
    // Left set, the flags would let the loads below succeed without loading anything.
    hostSetBootFlags(0);

    // Status bits after the load: 0x04 and 0x20 pass, the others fail.
    const struct {
        // 0x20 does not stop the load, although the board self-test further down reports it as an
        // SDRAM failure. The log gives the bits in decimal, so 0x40 appears as 64.
        uint32_t bits;
        bool ok;
    } status[] = {{0x04, true}, {0x20, true}, {0x01, false}, {0x02, false}, {0x08, false}, {0x10, false}, {0x40, false}};
    for (const auto& s : status) {
        SCOPED_TRACE(s.bits);
        dapBoard(0)->faults().div2Bits = s.bits;
        out.log();
        EXPECT_EQ(transport().LoadImageFromFlash(), s.ok);
        if (!s.ok) {
            EXPECT_EQ(out.log(), "DAPHostToDSPCtrl::LoadImageFromFlash(): Error, status = " + std::to_string(s.bits) + ".\n");
        }
    }
    dapBoard(0)->faults().div2Bits = 0;

    // After the board's reboot mark a reload fails until the boot program runs again.
    board().Reboot(0);
    out.log();
    // Reboot has overwritten the mark at 0x7D4 with all ones, and the load accepts only a DSP that
    // still shows its warm signature. The boot program run by powerOn puts it back.
    EXPECT_FALSE(transport().LoadImageFromFlash());
    EXPECT_EQ(out.log(),
              "DAPHostToDSPCtrl::LoadImageFromFlash(): DSP warm reset signature not found.  Assuming no valid code "
              "running in DSP.\n");
    dapBoard(0)->powerOn();
    EXPECT_TRUE(transport().LoadImageFromFlash());

    // A boot program that leaves no "WARM" behind.
    dapBoard(0)->faults().noWarm = true;
    // The boot program leaves the signature while it starts, so both setting and clearing this
    // fault need a powerOn before they show.
    dapBoard(0)->powerOn();
    out.log();
    EXPECT_FALSE(transport().LoadImageFromFlash());
    EXPECT_EQ(out.log(),
              "DAPHostToDSPCtrl::LoadImageFromFlash(): DSP warm reset signature not found.  Assuming no valid code "
              "running in DSP.\n");
    dapBoard(0)->faults().noWarm = false;
    dapBoard(0)->powerOn();
    EXPECT_TRUE(transport().LoadImageFromFlash());

    // A DSP whose vector interrupt never finishes.
    dapBoard(0)->faults().virptStuck = true;
    out.log();
    // The signature is there this time, so the load gets as far as the vector interrupt and has to
    // give up waiting for it, with a message of its own.
    EXPECT_FALSE(transport().LoadImageFromFlash());
    EXPECT_EQ(out.log(), "DAPHostToDSPCtrl::LoadImageFromFlash(): DSP VIRPT timeout waiting for BootROM.\n");
}

TEST_F(DapMessagingTest, ImageFilesAreCheckedBeforeTheyAreCopied) {
    OutputCapture out;
    // 0x100 bytes behind a 128-byte header make a file of 0x180, so its last offset is 0x17F and
    // an end of 0x180 is one too far. The header's numbers lie low byte first: checksum at 8,
    // start at 12, end at 16, with the end itself included in the sum.
    std::vector<uint8_t> good = dapMakeImage({"DSP COPY", 0x100, 4, 1, 9});
    std::vector<uint8_t> endPast = good;
    endPast[16] = 0x80;   // checksum end 0x180: past the file
    endPast[17] = 0x01;
    std::vector<uint8_t> oneByte = good;
    oneByte[12] = 0x90;   // start = end = 0x90: that byte alone
    oneByte[16] = 0x90;
    oneByte[17] = 0x00;
    // Over a range of one byte the checksum is simply that byte's value, so the upper three
    // checksum bytes become zero.
    const uint32_t one = oneByte[0x90];
    oneByte[8] = uint8_t(one);
    oneByte[9] = oneByte[10] = oneByte[11] = 0;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        // Decides which checks apply: 0 is the boot program, 1 the application, 0x53 the FPGA. No
        // image starts in sector 2, so even a good one is refused there.
        uint32_t sector;
        bool ok;
        const char* log;
    } cases[] = {
        {"good", good, 1, true, ""},
        {"one byte summed", oneByte, 1, true, ""},
        {"short file", std::vector<uint8_t>(good.begin(), good.begin() + 100), 1, false,
         "DAPHostToDSPCtrl::ValidateImage(): ERROR: Image of 100 bytes has no header.\n"},
        {"range past the end", endPast, 1, false,
         "DAPHostToDSPCtrl::ValidateImage(): ERROR: Checksum range outside the image.\n"},
        {"FPGA in the boot sector", dapMakeImage({"FPGA X", 16}), 0, false,
         "DAPHostToDSPCtrl::ValidateImage(): ERROR: Expecting DSP BootROM image.\n"},
        {"anything else in the boot sector", {1, 2, 3}, 0, true, ""},
        {"DSP in the FPGA sector", good, 0x53, false, "DAPHostToDSPCtrl::ValidateImage(): ERROR: Expecting FPGA image.\n"},
        {"other sector", good, 2, false, "DAPHostToDSPCtrl::ValidateImage(): ERROR: Invalid sector.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        out.log();
        EXPECT_EQ(transport().ValidateImage(c.bytes.data(), uint32_t(c.bytes.size()), c.sector), c.ok);
        EXPECT_EQ(out.log(), c.log);
    }
}

TEST_F(DapMessagingTest, BoardSelfTestAndEachEntryUnderItsFault) {
    OutputCapture out;
    using Info = Hardware::SelfTestInfo;
    // Turns the entries into texts such as "Echo pass". An entry without a reason keeps the blank
    // after FAIL, which is why the expected SDRAM and ZBTRAM texts end with one.
    auto results = [&] {
        Info info;
        board().GetSelfTestInfo(info);
        std::vector<std::string> r;
        for (const auto& e : info) r.push_back(e.testName + (e.pass ? " pass" : " FAIL " + e.failureReason));
        return r;
    };
    ASSERT_TRUE(board().SelfTest());
    EXPECT_EQ(results(), (std::vector<std::string>{"Echo pass", "SDRAM pass", "Flash pass", "ZBTRAM pass",
                                                   "Temp sensor pass"}));
    EXPECT_EQ(board().GetHardwareStatus(), DAPAssembly::HW_STATUS_OKAY);

    const struct {
        const char* name;
        std::function<void()> fault;
        const char* entry;
        const char* log;
    } faults[] = {
        {"silent DSP", [] { dapBoard(0)->faults().noReply = true; }, "Echo FAIL Send or receive failed",
         "No reply of type 0x00008000"},
        {"echo comes back changed", [] { dapBoard(0)->faults().echoFlip = 0x10; },
         "Echo FAIL Sent 0xDEADBEEF, received 0xDEADBEFF", ""},
        {"SDRAM test bit", [] { dapBoard(0)->faults().div2Bits = 0x20; }, "SDRAM FAIL ", ""},
        {"ZBT gap", [] { dapBoard(0)->faults().zbtGapAt = 0x400; }, "ZBTRAM FAIL ",
         "ZBT-RAM self-test failed at index 1024"},
        {"no temperature sensor", [] { dapBoard(0)->settings().tempSensorPresent = false; },
         "Temp sensor FAIL Read/write,", ""},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        // The sensor is a board setting and not one of the faults, so both have to be reset before
        // the next fault goes in.
        dapBoard(0)->faults() = DapBoard::Faults{};
        dapBoard(0)->settings().tempSensorPresent = true;
        f.fault();
        // The status bit comes from the DSP's start, so this fault needs a new load to take
        // effect; 0x20 lets the load itself pass.
        if (std::string(f.name) == "SDRAM test bit") {
            ASSERT_TRUE(transport().LoadImageFromFlash());
        }
        out.log();
        EXPECT_FALSE(board().SelfTest());
        const std::vector<std::string> r = results();
        // Looks for the one entry in question and leaves the others open. An empty text is found
        // in any log, so cases without an expected message pass the next check.
        EXPECT_NE(std::find(r.begin(), r.end(), f.entry), r.end()) << testing::PrintToString(r);
        EXPECT_NE(out.log().find(f.log), std::string::npos);
        EXPECT_EQ(board().GetHardwareStatus(), DAPAssembly::HW_STATUS_SELF_TEST_FAIL);
    }
}

TEST_F(DapMessagingTest, ABusyDspGetsOneRetryThenTheAssertionAndTheMessageIsFreed) {
    OutputCapture out;
    StdErrCapture err;
    dapBoard(0)->faults().dmaBusy = true;
    const uint32_t taken = dapBoard(0)->messagesTaken();
    std::unique_ptr<DAPMsg> msg = request(DAPMsg::HOST_MSG_DIAG_ECHO_REQ);
    msg->data[0] = 0x1234;
    // Kept only to ask the address sanitizer about the message after the transport has taken it;
    // it must not be dereferenced.
    [[maybe_unused]] const DAPMsg* sent = msg.get();
    int result = -1;
    std::function<void()> send = [&] { result = transport().SendMessage(std::move(msg)); };
    // The sender gets a task of its own because the report suspends whoever raises it; called
    // directly, the test itself would stop. result keeps its -1, distinct from false and true, as
    // SendMessage does not return.
    TASK_ID sender = runInTask("tSender", &send);

    EXPECT_TRUE(taskIsSuspended(sender));
    EXPECT_EQ(result, -1);   // halted in the report
    EXPECT_EQ(transport().msgErrors.readyForMsg, 2u);   // the first try and one retry
    EXPECT_EQ(transport().msgErrors.abortDMA, 2u);
    EXPECT_EQ(dapBoard(0)->messagesTaken(), taken);
    EXPECT_EQ(out.log(),
              "DAPHostToDSPCtrl::WaitDSPReadyForMessage(): Timeout waiting for DSP DMAs (0x00000400).\n"
              "DAPHostToDSPCtrl::WaitDSPReadyForMessage(): Timeout waiting for DSP DMAs (0x00000400).\n"
              "DAPHostToDSPCtrl::SendMessage(id=00004000, size=1) failed\n");
    const std::string report = err.take();
    // rfind with a start of 0 can match only at the beginning, so this demands that the report
    // opens with the text. What stands between it and the task name is left open.
    EXPECT_EQ(report.rfind("Assertion failed: SendMessageToDSP\nTask: ", 0), 0u) << report;
    EXPECT_NE(report.find("(tSender)\nFile: src/hardware/dapAssembly/hostCtrl/DAPHostToDSPCtrl\n"), std::string::npos)
        << report;
#ifdef DAP_TEST_ASAN
    EXPECT_TRUE(__asan_address_is_poisoned(sent));   // freed by the transport
#endif

    // The board lock was given back before the report.
    dapBoard(0)->faults().dmaBusy = false;
    bool locked = false;
    std::function<void()> lock = [&] {
        board().Lock();
        locked = true;
        board().Unlock();
    };
    // If the suspended sender still held the lock, tOther would block in Lock and locked would
    // stay false.
    runInTask("tOther", &lock);
    EXPECT_TRUE(locked);
}

TEST_F(DapMessagingTest, MeasurementCompleteRendezvous) {
    DAPHostToDSPCtrl& t = transport();
    // -1 means still waiting, 0 cancelled and 1 signalled. Both waiting tasks write to it, and the
    // first has ended before the second starts.
    int result = -1;
    std::function<void()> wait = [&] { result = t.WaitDSPMeasComplete(); };

    // Cancelled from another task: false.
    runInTask("tWait1", &wait);
    EXPECT_EQ(result, -1);
    t.CancelWaitDSPMeasComplete();
    kernelRunUntilIdle();
    EXPECT_EQ(result, 0);

    // A signal or a cancel with nobody waiting leaves nothing behind.
    t.SignalDSPMeasComplete();
    t.CancelWaitDSPMeasComplete();
    result = -1;
    runInTask("tWait2", &wait);
    kernelAdvance(10);
    // Had the earlier signal or cancel been remembered, the wait would have returned at once
    // instead of staying blocked through the ten ticks.
    EXPECT_EQ(result, -1);
    t.SignalDSPMeasComplete();
    kernelRunUntilIdle();
    EXPECT_EQ(result, 1);
}

TEST_F(DapMessagingTest, AFailedDmaOfALongReplyTimesOutAndKeepsItsError) {
    OutputCapture out;
    StdErrCapture err;
    DAPDMAChannel* dma = transport().GetDMAChannel();
    ASSERT_NE(dma, nullptr);
    EXPECT_EQ(dma->GetLastError(), 0);
    // The failure is armed for channel 2 just before a reply of 513 words, the shortest that comes
    // by DMA, so that transfer is the one to meet it.
    dmaFailNext(2);
    EXPECT_EQ(DAPHostToDSPCtrlBlockMsgPeek(0, 0, 513), nullptr);
    // Read after the exchange has failed: the error must outlast the timeout, and the same number
    // has to appear in the log.
    const int32_t error = dma->GetLastError();
    EXPECT_NE(error & 0x00200000, 0);   // channel 2's error bit
    EXPECT_EQ(transport().msgErrors.receive, 1u);
    const std::string log = out.log();
    EXPECT_NE(log.find("DMA from DSP timeout()\nDMA error = " + std::to_string(error) +
                       "\nDAPHostToDSPCtrl::ReceiveMessageTask(): DMAFromDSP() failed.\n"),
              std::string::npos)
        << log;
    EXPECT_NE(err.take().find("Assertion failed: DmaFromDSP\n"), std::string::npos);
}

TEST_F(DapMessagingTest, TheShellsPeekPrintsTheBlockAndFreesIt) {
    OutputCapture out;
    ASSERT_TRUE(DAPHostToDSPCtrlBlockMsgWrite(0, 8));
    out.log();
    // Four words go on a line, headed by the address of the first: five words from 2 give 2 to 5
    // and then 6 alone.
    EXPECT_TRUE(DAPHostToDSPCtrlBlockMsgPeekShow(0, 2, 5));
    EXPECT_EQ(out.log(),
              "DAPHostToDSPCtrlBlockMsgPeek(): 5 words from 0x00000002:\n"
              "0x00000002: 0x00000002 0x00000003 0x00000004 0x00000005\n"
              "0x00000006: 0x00000006\n");
    EXPECT_FALSE(DAPHostToDSPCtrlBlockMsgPeekShow(4, 0, 1));
}

TEST_F(DapMessagingTest, ImageFilesAreCopiedIntoTheFlashOnlyWhenTheyHold) {
    OutputCapture out;
    SetV1PrintfLogThresholdLevel(logLevelInfo);   // the copy's progress lines
    DapBoard* b = dapBoard(0);
    auto file = [&](const char* name, const std::vector<uint8_t>& bytes) {
        const std::string path = (dir_ / name).string();
        // The temporary stream is destroyed at the end of this statement, so the file is flushed
        // and closed before its path is handed on.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return path;
    };
    auto erases = [&] {
        unsigned n = 0;
        for (int s = 0; s < DAP_FLASH_SECTORS; ++s) n += b->flashEraseCount(s);
        return n;
    };
    const std::vector<uint8_t> app = dapMakeImage({"DSP COPY", 0x18000, 5, 6, 3});
    std::vector<uint8_t> badSum = app;
    badSum[0x9000] ^= 0x01;
    const std::string good = file("app.img", app), bad = file("bad.img", badSum),
                      fpga = file("fpga.img", dapMakeImage({"FPGA X", 0x100})), missing = (dir_ / "none.img").string();
    const std::string copying = "DAPHostToDSPCtrl::CopyImageToFlash(): Copying image '" + good + "' to Flash (start sector ";
    const struct {
        const char* name;
        std::string file;
        // 127 exists on the chip but holds the identity record, and the image check refuses it;
        // 128 does not exist, and the copy function refuses it with a message of its own.
        uint32_t sector;
        std::string log;
    } refused[] = {
        {"bad checksum", bad, 1, "DAPHostToDSPCtrl::ValidateImage(): ERROR: Invalid checksum.\n"},
        {"FPGA image for the application", fpga, 1,
         "DAPHostToDSPCtrl::ValidateImage(): ERROR: Expecting DSP Application image.\n"},
        {"last sector: no image goes there", good, 127, "DAPHostToDSPCtrl::ValidateImage(): ERROR: Invalid sector.\n"},
        {"past the last sector", good, 128, "DAPHostToDSPCtrl::CopyImageToFlash(): Invalid sector number 128.\n"},
        {"no such file", missing, 1, "DAPHostToDSPCtrl::CopyImageToFlash(): Failed to open file '" + missing + "'.\n"},
        {"no name", "", 1, "DAPHostToDSPCtrl::CopyImageToFlash(): Invalid filename.\n"},
    };
    // Covers sectors 0 to 2. The image has 0x18080 bytes and would run from 0x10000 into sector 2,
    // so even a partial copy would show here.
    const std::vector<uint8_t> before = b->flashPeek(0, 0x30000);
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const unsigned erased = erases();
        out.log();
        EXPECT_FALSE(DAPHostToDSPCtrlCopyImageToFlash(0, c.file.c_str(), c.sector));
        EXPECT_EQ(out.log(), c.log);
        EXPECT_EQ(erases(), erased);   // refused before any erase
    }
    EXPECT_EQ(b->flashPeek(0, 0x30000), before);

    // A good file lands byte-exact, and the boot program starts it.
    out.log();
    ASSERT_TRUE(DAPHostToDSPCtrlCopyImageToFlash(0, good.c_str(), 1));
    EXPECT_EQ(out.log(), copying + "1)...\nDAPHostToDSPCtrl::CopyImageToFlash(): Image copy okay.\n");
    EXPECT_EQ(b->flashPeek(0x10000, uint32_t(app.size())), app);
    // Copying alone does not change the running program; the DSP takes up the new application when
    // it is loaded again. The revision 0x0506 is 5.6, with the major number in the high byte.
    ASSERT_TRUE(transport().LoadImageFromFlash());
    EXPECT_EQ(b->dspAppRevision(), 0x0506u);
}

}  // namespace
