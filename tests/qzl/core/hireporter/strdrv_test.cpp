// String stream driver: input, output limits and the character modes.
#include <gtest/gtest.h>

#include <cstring>

#include "qzl/core/strdrv.h"

namespace {

class StrdrvTest : public ::testing::Test {
protected:
    void SetUp() override {
        mgr = os_memMgrOpen(nullptr, nullptr, 0, 0);
        drv = strdrv_open(mgr);
        ASSERT_NE(drv, nullptr);
        // The driver handle and the stream are the same object seen through two types: drv sets
        // the buffers, s moves the characters.
        s = reinterpret_cast<STREAM*>(drv);
    }
    void TearDown() override {
        // Closing the stream view also ends drv, so drv must not be closed separately.
        s->vectors->close(s);
        mgr->close(mgr);
    }
    MemoryHandle mgr = nullptr;
    Strdrv_Handle* drv = nullptr;
    STREAM* s = nullptr;
};

TEST_F(StrdrvTest, ReadsTheInputThenEndOfInput) {
    drv->setInPtr(drv, "*IDN?");
    for (char c : std::string("*IDN?")) EXPECT_EQ(s->getChar(s), c);
    EXPECT_EQ(s->getChar(s), LEX_EOF);
    // Meeting the end did not move the position, so one step back yields the '?' again.
    s->vectors->ungetChar(s);
    EXPECT_EQ(s->getChar(s), '?');
    EXPECT_EQ(s->getChar(s), LEX_EOF);

    // The literal is split because a, b and c are hex digits and would otherwise join the \xff
    // escape. The count of 3 leaves the 'c' out.
    drv->setInPtrCount(drv, "\xff" "abc", 3);
    Qzl_UInt8 block[8] = {};
    EXPECT_EQ(s->getChar(s), 255);  // 8-bit characters are unsigned
    EXPECT_EQ(s->vectors->getBlock(s, block, 8), 2);
    EXPECT_EQ(std::memcmp(block, "ab", 2), 0);
    EXPECT_EQ(s->vectors->getBlock(s, block, 8), 0);
}

TEST_F(StrdrvTest, OutputKeepsATerminatedStringAndDropsTheRest) {
    char out[4];
    drv->setOutPtr(drv, out, sizeof out);
    for (char c : std::string("abcd")) s->vectors->putChar(s, c);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(drv->queryOutLength(drv), 3);

    char big[8];
    // The limit is half the real array, so the limit and not the array decides where output stops.
    drv->setOutPtr(drv, big, 4);  // room for three characters
    s->vectors->putChar(s, 'x');
    s->vectors->putBlock(s, reinterpret_cast<const Qzl_UInt8*>("12345"), 5);
    EXPECT_STREQ(big, "x12");
    EXPECT_EQ(drv->queryOutLength(drv), 3);
    s->vectors->putBlockUnbuff(s, reinterpret_cast<const Qzl_UInt8*>("9"), 1);
    EXPECT_STREQ(big, "x12");
}

TEST_F(StrdrvTest, SixteenBitUnitsAndTheSharedMode) {
    const Qzl_UInt16 in[] = {0x0041, 0xFF80, 0x0042, 0};
    drv->setInPtr16(drv, in);
    EXPECT_EQ(drv->inLength, 3);
    // Units are kept most significant byte first, whatever the host's order.
    Qzl_UInt16 be[3];
    // On a little-endian host the swap turns 0x0041 into 0x4100, which lies in memory as 00 41.
    for (int i = 0; i < 3; ++i) be[i] = static_cast<Qzl_UInt16>((in[i] >> 8) | (in[i] << 8));
    drv->setInPtrCount16(drv, be, 3);
    EXPECT_EQ(s->getChar(s), 0x41);
    EXPECT_EQ(s->getChar(s), static_cast<Qzl_Int16>(0xFF80));
    s->vectors->ungetChar(s);
    Qzl_UInt8 low[2];
    // A block read hands over the low byte of each unit: 0xFF80 gives 0x80 and 0x0042 gives 0x42.
    EXPECT_EQ(s->vectors->getBlock(s, low, 2), 2);
    EXPECT_EQ(low[0], 0x80);
    EXPECT_EQ(low[1], 0x42);

    // The nonzero fill shows that the terminating zero in unit 2 was really written.
    Qzl_UInt16 out[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    drv->setOutPtr16(drv, out, 4);
    s->vectors->putBlock(s, reinterpret_cast<const Qzl_UInt8*>("\x80" "a"), 2);  // widened as signed bytes
    auto unit = [&](int i) { auto* b = reinterpret_cast<Qzl_UInt8*>(out) + 2 * i; return (b[0] << 8) | b[1]; };
    EXPECT_EQ(unit(0), 0xFF80);
    EXPECT_EQ(unit(1), 'a');
    EXPECT_EQ(unit(2), 0);
    // Setting the input in 8-bit mode switches the output to 8-bit as well.
    drv->setInPtr(drv, "x");
    EXPECT_EQ(drv->flag16bit, 0);
}

TEST_F(StrdrvTest, OpenAndPutCall) {
    EXPECT_EQ(strdrv_open(nullptr), nullptr);
    int calls = 0;
    // The function is called at once with the given argument, not queued behind the output.
    s->vectors->putCall(s, [](void* p) { ++*static_cast<int*>(p); }, &calls);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(s->vectors->control(s, nullptr), 0);
    EXPECT_EQ(s->vectors->spollRead(s), 0);
}

}  // namespace
