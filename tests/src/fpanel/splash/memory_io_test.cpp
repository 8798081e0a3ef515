/*
 * Checks the growing memory stream that screen images are written to: Open allocates a buffer,
 * Write appends and enlarges it, and Close drops it. Contents are compared through GetBuffer and
 * GetFileSize, while GetBufferSize shows the allocation behind them. Calls out of order and
 * impossible sizes must fail without disturbing what is already stored.
 */
#include "src/fpanel/splash/MemoryIO.h"

#include <cstring>
#include <limits>
#include <numeric>

#include "tests/src/fpanel/splash/splash_fixture.h"

namespace {

using MemoryIOTest = ScreenTest;

std::vector<uint8_t> counting(size_t n, int from = 0) {
    std::vector<uint8_t> v(n);
    // The step of 31 is odd, so values repeat only after 256 bytes and misplaced data shows up.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(from + i * 31);
    return v;
}

// The buffer starts at 4096 bytes and grows to the next multiple of 1024 once the data no longer
// fits: 4096 + 1 bytes need 5120, and 70000 need 69 * 1024 = 70656. A write of nothing succeeds
// and changes neither size.
TEST_F(MemoryIOTest, GrowsInSteps) {
    struct Case {
        std::vector<size_t> writes;
        uint32_t size;   // bytes allocated after them
    } cases[] = {
        {{5000}, 5120},
        {{4095}, 4096},
        {{4096}, 4096},
        {{4096, 1}, 5120},
        {{1000, 1000, 1000, 1000, 1000}, 5120},
        {{0}, 4096},
        {{70000}, 70656},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writes.size() == 1 ? std::to_string(c.writes[0]) : std::to_string(c.writes.size()) + " writes");
        MemoryIO io;
        ASSERT_TRUE(io.Open());
        EXPECT_EQ(io.GetBufferSize(), 4096u);
        std::vector<uint8_t> all;
        for (size_t n : c.writes) {
            std::vector<uint8_t> bytes = counting(n, static_cast<int>(all.size()));
            ASSERT_TRUE(io.Write(bytes.data(), 1, n));
            all.insert(all.end(), bytes.begin(), bytes.end());
        }
        EXPECT_EQ(io.GetBufferSize(), c.size);
        EXPECT_EQ(std::vector<uint8_t>(io.GetBuffer(), io.GetBuffer() + io.GetFileSize()), all);
    }
    EXPECT_EQ(messages(), "");
}

TEST_F(MemoryIOTest, ElementSizeTimesCount) {
    MemoryIO io;
    ASSERT_TRUE(io.Open());
    const uint32_t words[] = {0x11223344, 0x55667788, 0x99AABBCC};
    ASSERT_TRUE(io.Write(words, sizeof words[0], 3));
    ASSERT_EQ(io.GetFileSize(), sizeof words);
    EXPECT_EQ(std::memcmp(io.GetBuffer(), words, sizeof words), 0);
}

TEST_F(MemoryIOTest, RefusalsLeaveTheStreamAsItWas) {
    MemoryIO io;
    const uint8_t byte = 7;
    EXPECT_FALSE(io.Write(&byte, 1, 1));
    EXPECT_FALSE(io.Close());
    EXPECT_EQ(io.GetBuffer(), nullptr);
    EXPECT_EQ(io.GetFileSize(), 0u);
    ASSERT_TRUE(io.Open());
    // With one byte stored, a further 4294967295 would bring the total to 2^32, which is 0 in 32
    // bits.
    ASSERT_TRUE(io.Write(&byte, 1, 1));
    uint8_t* buffer = io.GetBuffer();
    EXPECT_FALSE(io.Open());
    // A byte count beyond the 32-bit stream, or one that overflows.
    EXPECT_FALSE(io.Write(&byte, 1, std::numeric_limits<uint32_t>::max()));
    // The product of size and count doesn't fit in size_t, so it has to be refused before the
    // source, a single byte, is read.
    EXPECT_FALSE(io.Write(&byte, std::numeric_limits<size_t>::max() / 2, 3));
    // The same address as before the refusals shows that the buffer was not moved or replaced.
    EXPECT_EQ(io.GetBuffer(), buffer);
    EXPECT_EQ(io.GetBufferSize(), 4096u);
    EXPECT_EQ(io.GetFileSize(), 1u);
    std::string logged = messages();
    for (const char* m : {"MemoryIO::Write, never open successfully.\n", "MemoryIO::Close, never open successfully.\n",
                          "MemoryIO::Open, already open.\n", "MemoryIO::Resize, cannot realloc.\n"})
        EXPECT_NE(logged.find(m), std::string::npos) << m;
}

TEST_F(MemoryIOTest, ClosedAndOpenedAgainStartsEmpty) {
    MemoryIO io;
    ASSERT_TRUE(io.Open());
    // 6000 bytes force the first buffer to grow, so a leftover size or position would show after
    // reopening.
    std::vector<uint8_t> first = counting(6000);
    ASSERT_TRUE(io.Write(first.data(), 1, first.size()));
    ASSERT_TRUE(io.Close());
    EXPECT_EQ(io.GetBuffer(), nullptr);
    EXPECT_EQ(io.GetFileSize(), 0u);
    ASSERT_TRUE(io.Open());
    const char text[] = "again";
    ASSERT_TRUE(io.Write(text, 1, 5));
    ASSERT_EQ(io.GetFileSize(), 5u);
    EXPECT_EQ(std::memcmp(io.GetBuffer(), text, 5), 0);
}

}  // namespace
