#include "bsp/flash_prog.h"

#include "tests/bsp/flash_fixture.h"

namespace {

class ProgTaskTest : public FlashTest {
protected:
    void SetUp() override {
        FlashTest::SetUp();
        ASSERT_EQ(flashProgStart(&tid_, &cmd_, &rsp_), 0);
    }
    void TearDown() override {
        flashProgDelete(tid_, cmd_, rsp_);
        FlashTest::TearDown();
    }
    std::vector<ProgWord> receive() {
        ProgWord r[3] = {};
        EXPECT_GT(flashProgReceive(rsp_, &r[0], &r[1], &r[2], 1000), 0);
        return {r[0], r[1], r[2]};
    }
    TASK_ID tid_ = 0;
    MSG_Q_ID cmd_ = nullptr, rsp_ = nullptr;
};

TEST_F(ProgTaskTest, StreamsAnImageAcrossSectorsFromAnOddAddress) {
    fillSector(2, 1);
    fillSector(3, 2);
    auto data = pattern(0x21, 4);
    ASSERT_EQ(flashProgSendStart(cmd_, 0xFF82FFF1, 0x21, 100), OK);
    ASSERT_EQ(flashProgSendData(cmd_, 0xFF82FFF1, data.data(), 0x21, 100), OK);
    EXPECT_EQ(receive(), (std::vector<ProgWord>{PROG_RSP_DATA_DONE, reinterpret_cast<ProgWord>(data.data()), 0x21}));
    EXPECT_EQ(boot().peek(0x2FFF1, 0x21), data);
    EXPECT_EQ(boot().peek(0x2FFF0, 1)[0], 0xFF);   // the other byte of the first word stays erased
    ASSERT_EQ(flashProgSendFinish(cmd_, 100), OK);
    EXPECT_EQ(receive()[0], PROG_RSP_FINISHED);
    kernelRunUntilIdle();
    EXPECT_NE(taskIdVerify(tid_), OK);
}

TEST_F(ProgTaskTest, OutOfRangeEndsTheTask) {
    testing::internal::CaptureStderr();
    ASSERT_EQ(flashProgSendStart(cmd_, 0xFF000000, 0x100, 100), OK);
    EXPECT_EQ(receive(), (std::vector<ProgWord>{PROG_RSP_RANGE, 0xFF000000, 0x100}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Address not in flash.  Address = 0xff000000\n");
    kernelRunUntilIdle();
    EXPECT_NE(taskIdVerify(tid_), OK);
}

struct DataFault {
    const char* what;
    uint32_t at, count;
    std::vector<ProgWord> reply;
};

TEST_F(ProgTaskTest, DataOutsideTheImageOrPastItsEndEndsTheTask) {
    std::vector<uint8_t> data(0x20, 1);
    const DataFault cases[] = {
        {"outside", 0xFF850000, 0x10, {PROG_RSP_RANGE, 0xFF850000, 0}},
        {"past the end", 0xFF84FFF0, 0x20, {PROG_RSP_OVERRUN, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (taskIdVerify(tid_) != OK) {
            flashProgDelete(tid_, cmd_, rsp_);
            ASSERT_EQ(flashProgStart(&tid_, &cmd_, &rsp_), 0);
        }
        testing::internal::CaptureStderr();
        ASSERT_EQ(flashProgSendStart(cmd_, 0xFF840000, 0x10, 100), OK);
        ASSERT_EQ(flashProgSendData(cmd_, c.at, data.data(), c.count, 100), OK);
        EXPECT_EQ(receive(), c.reply);
        testing::internal::GetCapturedStderr();
        kernelRunUntilIdle();
        EXPECT_NE(taskIdVerify(tid_), OK);
    }
}

TEST_F(ProgTaskTest, CommandsOutOfTurn) {
    std::vector<uint8_t> data(4, 1);
    ASSERT_EQ(flashProgSendData(cmd_, 0xFF840000, data.data(), 4, 100), OK);
    EXPECT_EQ(receive(), (std::vector<ProgWord>{PROG_RSP_UNEXPECTED, 0, 0}));
}

TEST_F(ProgTaskTest, AbortOvertakesQueuedData) {
    std::vector<uint8_t> data(4, 1);
    taskLock();   // the task sees the queue only when all is sent
    ASSERT_EQ(flashProgSendStart(cmd_, 0xFF840000, 0x10, 100), OK);
    ASSERT_EQ(flashProgSendData(cmd_, 0xFF840000, data.data(), 4, 100), OK);
    ASSERT_EQ(flashProgSendAbort(cmd_, 100), OK);
    taskUnlock();
    EXPECT_EQ(receive()[0], PROG_RSP_FINISHED);
    EXPECT_TRUE(sectorBlank(boot(), 4));
}

TEST_F(ProgTaskTest, WriteByteKeepsTheOtherByteOfTheWord) {
    boot().poke(0x100, {0xF3, 0xFF});
    EXPECT_EQ(flashLoadWriteByte(0xFF800101, 0x5A), 0);
    EXPECT_EQ(boot().peek(0x100, 2), (std::vector<uint8_t>{0xF3, 0x5A}));
}

}  // namespace
