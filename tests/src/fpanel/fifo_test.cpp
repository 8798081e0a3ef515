// The byte fifo: bytes and NUL-terminated strings through a fixed ring.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "qzl/core/memmgr.h"
#include "src/fpanel/fifo.h"

namespace {

class ByteFifo : public ::testing::Test {
protected:
    void SetUp() override {
        mem = os_memMgrOpen(nullptr, nullptr, 0, 0);
        fifo = fifo_open(mem, 6);
        ASSERT_NE(fifo, nullptr);
    }
    void TearDown() override {
        fifo->close(fifo);
        mem->close(mem);
    }
    std::string drain() {
        std::string s;
        char c = 0;
        while (fifo->takeOut(fifo, &c) == 1) s.push_back(c);
        return s;
    }
    MemoryHandle mem = nullptr;
    fifo_buffer* fifo = nullptr;
};

TEST_F(ByteFifo, AStringGoesInWholeWithItsNulOrNotAtAll) {
    struct Case {
        const char* before;   // bytes put first, one by one
        const char* text;
        int result;
        std::string held;     // everything in the fifo afterwards
    };
    const Case cases[] = {
        {"", "abcde", 1, std::string("abcde\0", 6)},
        {"", "abcdef", 0, ""},                          // 7 bytes with the NUL
        {"xy", "abc", 1, std::string("xyabc\0", 6)},
        {"xy", "abcd", 0, "xy"},
        {"xyzuvw", "", 0, "xyzuvw"},                    // full: not even the NUL
        {"", "", 1, std::string("\0", 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + "+" + c.text);
        fifo->clear(fifo);
        for (const char* p = c.before; *p != '\0'; ++p) ASSERT_EQ(fifo->putIn(fifo, *p), 1);
        EXPECT_EQ(fifo->putInStr(fifo, c.text), c.result);
        EXPECT_EQ(drain(), c.held);
    }
}

TEST_F(ByteFifo, AStringComesOutUpToItsNulAcrossTheWrap) {
    char out[8] = {};
    EXPECT_EQ(fifo->takeOutStr(fifo, out), 0);   // empty
    // Move the positions on so that the next string wraps.
    for (char c : std::string("1234")) fifo->putIn(fifo, c);
    EXPECT_EQ(drain(), "1234");
    ASSERT_EQ(fifo->putInStr(fifo, "ab"), 1);
    ASSERT_EQ(fifo->putInStr(fifo, "c"), 1);
    EXPECT_EQ(fifo->count, 5);
    EXPECT_EQ(fifo->takeOutStr(fifo, out), 1);
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(fifo->takeOutStr(fifo, out), 1);
    EXPECT_STREQ(out, "c");
    EXPECT_EQ(fifo->count, 0);
}

TEST_F(ByteFifo, WithoutANulTakeOutStrEmptiesTheFifoAndSaysSo) {
    for (char c : std::string("xyz")) fifo->putIn(fifo, c);
    char out[8] = {};
    EXPECT_EQ(fifo->takeOutStr(fifo, out), 0);
    EXPECT_EQ(std::string(out, 3), "xyz");
    EXPECT_EQ(fifo->count, 0);
}

TEST_F(ByteFifo, BytesStopAtTheSizeAndWrap) {
    for (char c : std::string("abcdef")) EXPECT_EQ(fifo->putIn(fifo, c), 1);
    EXPECT_EQ(fifo->putIn(fifo, 'g'), 0);
    char c = 0;
    EXPECT_EQ(fifo->takeOut(fifo, &c), 1);
    EXPECT_EQ(c, 'a');
    EXPECT_EQ(fifo->putIn(fifo, 'g'), 1);
    EXPECT_EQ(drain(), "bcdefg");
    EXPECT_EQ(fifo->takeOut(fifo, &c), 0);
}

// The keyboard's one-place fifo is put into by two producers, read by its
// reader and emptied by a third task, each of which may be preempted midway.
// No key is taken that was not put, none twice, the count comes back to 0
// once the reader has drained it, and without the emptying every key put is
// taken.  (Without the fifo's lock the count went to -1 and a key was lost.)
TEST(ByteFifoShared, KeysPutTakenAndClearedFromSeveralTasksAreNeitherLostNorDoubled) {
    constexpr int kPuts = 20000;
    for (bool clearing : {false, true}) {
        SCOPED_TRACE(clearing ? "with a clearer" : "producers and reader");
        MemoryHandle mem = os_memMgrOpen(nullptr, nullptr, 0, 0);
        fifo_buffer* f = fifo_open(mem, 1);
        ASSERT_NE(f, nullptr);
        std::atomic<int> producing{2}, stored{0}, taken{0}, badCount{0};
        auto producer = [&](char code) {
            for (int n = 0; n < kPuts; ++n)
                if (f->putIn(f, code) == 1) ++stored;
            --producing;
        };
        std::thread a(producer, 'a'), b(producer, 'b');
        std::thread reader([&] {
            auto takeOne = [&] {
                char c = 0;
                if (f->takeOut(f, &c) != 1) return false;
                ++taken;
                if (c != 'a' && c != 'b') ++badCount;
                return true;
            };
            while (producing > 0) takeOne();
            while (takeOne()) {
            }
        });
        std::thread clearer([&] {
            while (clearing && producing > 0) f->clear(f);
        });
        a.join();
        b.join();
        reader.join();
        clearer.join();
        EXPECT_EQ(badCount, 0);
        EXPECT_EQ(f->count, 0);   // drained by the reader at the end
        EXPECT_LE(taken, stored);
        if (!clearing) {
            EXPECT_EQ(taken, stored);
        }
        f->close(f);
        mem->close(mem);
    }
}

}  // namespace
