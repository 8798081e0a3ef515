// Reading one block of an image from the command stream: how each way a
// block can end shows in the result, and a block larger than the buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel.h"
#include "src/hardware/framework/update_manager.h"
#include "src/utils/logging.h"
#include "tests/support/mem_stream.h"

namespace {

// A board that takes blocks of up to 64 bytes and writes them nowhere.
class TestUpdatable : public UpdateManager {
public:
    TestUpdatable() : UpdateManager(nullptr, 0, false) {}
    Qzl_Happening UpdateInit(DiagUpdateImage, int32_t blkSize, int32_t) override {
        blockDataCount = 0;
        deviceCleared = false;
        return AllocateBlockData(blkSize, 64);
    }
    Qzl_Happening UpdateBlock(int32_t* percentDone) override {
        Qzl_Happening h = CheckBlock();
        if (h == hap_OK) *percentDone = 100;
        return h;
    }
    bool UpdateDone(bool success) override {
        ReleaseBlockData();
        return success;
    }
    int32_t GetSectorSize() override { return -1; }
};

// A stream whose block read hands out at most `limit` bytes, as a driver
// whose buffer ran dry does; the bytes after stay for getChar.
struct ShortStream : MemStream {
    Qzl_Int32 limit = 1 << 30;
    ShortStream() { head.vectors = &shortVectors; }
    static Qzl_Int32 getBlockShort(STREAM* s, Qzl_UInt8* buffer, Qzl_Int32 count) {
        auto* self = static_cast<ShortStream*>(MemStream::of(s));
        return MemStream::getBlock(s, buffer, std::min(count, self->limit));
    }
    static constexpr STREAMVectors shortVectors = {
        nullptr, nullptr, getChar, ungetChar, getBlockShort, putChar, putBlock, putBlock, nullptr, nullptr,
        control, status, spollSet, spollClear, spollRead, spollEnSet, spollEnRead,
    };
};

class UpdateManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        SetV1PrintfLogThresholdLevel(logLevelOFF);
    }
    void TearDown() override {
        SetV1PrintfLogThresholdLevel(logLevelFault);
        kernelShutdown();
    }
};

TEST_F(UpdateManagerTest, EachWayABlockEndsGivesItsResult) {
    struct Case {
        const char* name;
        int endCode;         // after the two data bytes; -1: the data go on; 0: all four came
        Qzl_Happening result;
        int32_t count;
        bool cleared;
        bool released;       // the stream's error state was released
        Qzl_Happening block; // what UpdateBlock says next
    } cases[] = {
        {"whole block", 0, hap_OK, 4, false, false, hap_OK},
        {"message end", LEX_END, hap_badBlock, 2, false, false, hap_badBlock},
        {"line end", LEX_NL_END, hap_badBlock, 2, false, false, hap_badBlock},
        {"device clear", LEX_DCAS, hap_DCAS, 2, true, false, hap_badBlock},
        {"unterminated", LEX_UNTERM, hap_unterminated, 2, false, true, hap_badBlock},
        {"interrupted", LEX_INTERRUPT, hap_interrupted, 2, false, true, hap_badBlock},
        {"trigger", LEX_GET, hap_fail, 2, false, false, hap_badBlock},
        {"end of input", LEX_EOF, hap_fail, 2, false, false, hap_badBlock},
        {"overflow", LEX_OVERFLOW, hap_fail, 2, false, false, hap_badBlock},
        {"a data byte", -1, hap_badBlock, 2, false, false, hap_badBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestUpdatable board;
        ASSERT_EQ(board.UpdateInit(MBA_APP, 4, 4), hap_OK);
        ShortStream s;
        s.feedBytes(c.endCode == 0 ? "ABCD" : "AB");
        if (c.endCode > 0) s.feedCode(c.endCode);
        if (c.endCode == -1) {
            s.feedBytes("CD");
            s.limit = 2;
        }
        Scpi_BlockInput block{4, false};
        EXPECT_EQ(board.BuildDefBlockImage(&block, &s.head), c.result);
        EXPECT_EQ(board.GetBlockDataCount(), c.count);
        EXPECT_EQ(board.GetDeviceCleared(), c.cleared);
        EXPECT_EQ(s.controls, c.released ? std::vector<int>{Ioc_RELEASE_ERROR} : std::vector<int>{});
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(board.GetBlockData()), size_t(c.count)),
                  std::string("ABCD").substr(0, size_t(c.count)));
        int32_t percent = -1;
        EXPECT_EQ(board.UpdateBlock(&percent), c.block);
        EXPECT_EQ(percent, c.block == hap_OK ? 100 : -1);
    }
}

TEST_F(UpdateManagerTest, ABlockLargerThanTheBufferIsRefusedAndSkipped) {
    TestUpdatable board;
    ASSERT_EQ(board.UpdateInit(MBA_APP, 4, 4), hap_OK);
    MemStream s;
    s.feedBytes("0123456789");
    s.feed("\n");
    Scpi_BlockInput block{10, false};
    EXPECT_EQ(board.BuildDefBlockImage(&block, &s.head), hap_badBlock);
    EXPECT_EQ(board.GetBlockDataCount(), 4);   // the buffer's worth, nothing past it
    EXPECT_EQ(s.head.getChar(&s.head), LEX_NL_END);   // the parser goes on after the block
    int32_t percent = -1;
    EXPECT_EQ(board.UpdateBlock(&percent), hap_badBlock);

    Scpi_BlockInput negative{-1, false};
    EXPECT_EQ(board.BuildDefBlockImage(&negative, &s.head), hap_badBlock);
    EXPECT_EQ(board.GetBlockDataCount(), 0);
}

TEST_F(UpdateManagerTest, InitRefusesSizesTheBoardCannotTake) {
    const struct {
        int32_t blkSize;
        Qzl_Happening result;
    } cases[] = {{0, hap_illegalParmValue}, {-5, hap_illegalParmValue}, {65, hap_illegalParmValue},
                 {64, hap_OK}, {1, hap_OK}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blkSize);
        TestUpdatable board;
        EXPECT_EQ(board.UpdateInit(MBA_APP, c.blkSize, c.blkSize), c.result);
        EXPECT_EQ(board.GetBlockData() != nullptr, c.result == hap_OK);
        EXPECT_EQ(board.UpdateDone(false), false);
        EXPECT_EQ(board.GetBlockData(), nullptr);
    }
}

}  // namespace
