#include "platform/tty.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>

#include "platform/iolib.h"
#include "platform/kernel.h"
#include "platform/tty_host.h"

namespace {

constexpr char XON = 0x11, XOFF = 0x13;

class TtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        fd = ioOpen(PANEL_TTY_NAME, O_RDWR);
        ASSERT_NE(fd, ERROR);
        ASSERT_EQ(ioIoctl(fd, FIOSETOPTIONS, OPT_LINE | OPT_TANDEM), OK);
        master_ = ttyMasterGet(PANEL_TTY_NAME);
        ASSERT_NE(master_, nullptr);
    }
    void TearDown() override {
        if (fd != ERROR) ioClose(fd);
        kernelShutdown();
    }
    void fromPanel(char c) { ASSERT_EQ(ttyMasterWrite(master_, &c, 1), 1); }

    static int fd;
    TtyMaster* master_ = nullptr;
};

int TtyTest::fd = ERROR;

// The XON that resumes a stopped writer comes in through the reader of the
// channel; the writer, of higher priority, then flushes the channel's input
// while the reader is still taking the bytes.  Neither may stop for ever.
TEST_F(TtyTest, AWriterResumedByXonFlushesTheInputItsReaderTakes) {
    static bool written;
    written = false;
    fromPanel(XOFF);
    taskSpawn("tReader", 100, 0, 8192, [](long, long, long, long, long, long, long, long, long, long) {
        char line[64];
        while (ioRead(fd, line, sizeof line) != ERROR) {}
        return 0;
    });
    kernelRunUntilIdle();
    taskSpawn("tWriter", 10, 0, 8192, [](long, long, long, long, long, long, long, long, long, long) {
        ioWrite(fd, "ping\n", 5);
        ioIoctl(fd, FIOFLUSH, 0);
        written = true;
        return 0;
    });
    kernelRunUntilIdle();
    ASSERT_FALSE(written) << "the panel stopped the output";
    fromPanel(XON);
    kernelRunUntilIdle();
    EXPECT_TRUE(written);
    char line[16];
    const int n = ttyMasterReadLine(master_, line, sizeof line);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(line, size_t(n)), "ping\n") << "written once the panel resumed it";
}

}  // namespace
