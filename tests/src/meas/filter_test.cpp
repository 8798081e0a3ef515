// The channels' moving-average filter: means while it fills and runs, length
// changes, integer and floating elements.
#include "src/meas/filter.h"

#include <gtest/gtest.h>

#include <vector>

#include "qzl/core/int64.h"
#include "tests/support/keep_hardware.h"

namespace {

// Filters live as long as their channel: never freed.
filter_t* make(Qzl_UInt16 bufferSize, Qzl_UInt16 length) {
    filter_t* f = filter_create_MA64(bufferSize, length);
    keptObjects().push_back(f);
    keptObjects().push_back(f->ma_history_ptr);
    return f;
}
f64_i64_t i(int64_t v) {
    f64_i64_t x;
    x.i64 = dtoint64(static_cast<double>(v));
    return x;
}
int64_t asInt(Qzl_Int64 v) { return static_cast<int64_t>(int64tod(v)); }
// The two members share storage, so the mean's bits are reread as a double, without the numeric
// conversion asInt makes.
double asDouble(Qzl_Int64 v) {
    f64_i64_t x;
    x.i64 = v;
    return x.f64;
}
// Each mean is what the filter returns for that reading. The filter keeps its history between
// calls, so a second feed continues the same average.
std::vector<int64_t> feed(filter_t* f, std::vector<int64_t> readings) {
    std::vector<int64_t> means;
    for (int64_t r : readings) means.push_back(asInt(f->filter64(f, i(r))));
    return means;
}

TEST(FilterTest, MeansWhileFillingAndRunning) {
    struct Case {
        Qzl_UInt16 length;
        std::vector<int64_t> in, means;
    } cases[] = {
        {4, {1, 2, 3, 4, 5}, {1, 1, 2, 2, 3}},           // 3/2 truncated; then shifts 10>>2, 14>>2
        {3, {3, 4, 8, 1, 1}, {3, 3, 5, 4, 3}},           // not a power of two: always a division
        {4, {-1, -1, -1, -2}, {-1, -1, -1, -2}},         // -5 >> 2 is -2 (arithmetic)
        {8, {-1, -1, -1, -2}, {-1, -1, -1, -1}},         // -5 / 4 is -1 (truncating)
    };
    // Length 3 traced: 3, 7/2 = 3, 15/3 = 5, then the 3 drops out for 13/3 = 4 and the 4 for 10/3
    // = 3. The last case never fills its eight places, so it divides where the third one shifts.
    for (const Case& c : cases) {
        filter_t* f = make(1024, c.length);
        EXPECT_EQ(feed(f, c.in), c.means) << "length " << c.length;
    }
}

TEST(FilterTest, BufferSizesArePowersOfTwo) {
    struct Case {
        Qzl_UInt16 asked, size;
    } cases[] = {{0, 1}, {1, 1}, {4, 4}, {1000, 1024}, {1024, 1024}, {1025, 2048}};
    for (const Case& c : cases) EXPECT_EQ(make(c.asked, 1)->ma_buffer_size, c.size) << c.asked;
}

TEST(FilterTest, ShrinkingKeepsTheNewestReadings) {
    filter_t* f = make(1024, 16);
    for (int r = 1; r <= 16; ++r) f->filter64(f, i(r));
    f->change_length(f, 4);
    EXPECT_EQ(f->ma_count, 4);
    // 13..16 kept; 17 replaces 13: (14+15+16+17) >> 2 = 15
    EXPECT_EQ(asInt(f->filter64(f, i(17))), 15);
    // 18 replaces 14: (15+16+17+18) >> 2 = 66 >> 2 = 16.
    EXPECT_EQ(asInt(f->filter64(f, i(18))), 16);
}

TEST(FilterTest, GrowingAveragesOverMoreReadingsAsTheyArrive) {
    filter_t* f = make(1024, 4);
    feed(f, {4, 4, 4, 4});
    // The four readings held survive the change, and the divisor is the number held, not the new
    // length: 30 / 16 would give 1.
    f->change_length(f, 16);
    EXPECT_EQ(asInt(f->filter64(f, i(14))), 6) << "(4*4 + 14) / 5";
    EXPECT_EQ(asInt(f->filter64(f, i(0))), 5) << "30 / 6";
}

TEST(FilterTest, ALengthBeyondTheRingIsTheRingsSize) {
    filter_t* f = make(4, 4);
    // Had 100 been accepted, the eight readings below would average 32 / 8 = 4 instead of 0.
    f->change_length(f, 100);
    EXPECT_EQ(f->ma_length, 4);
    // Only the newest four ever enter the average.
    EXPECT_EQ(feed(f, {8, 8, 8, 8, 0, 0, 0, 0}).back(), 0);
    filter_t* g = make(4, 1000);
    EXPECT_EQ(g->ma_length, 4);
    EXPECT_TRUE(g->ma_do_shift);
}

TEST(FilterTest, FloatFiltersAverageDoubles) {
    filter_t* f = make(4, 2);
    f->filter_type = FILTER_FLOAT64;
    // Clearing after the type change starts the sum under the new type. With length 2 the last
    // mean is (2.0e-3 + 4.0e-3) / 2.
    f->clear(f);
    f64_i64_t x;
    double got = 0;
    for (double v : {1.0e-3, 2.0e-3, 4.0e-3}) {
        x.f64 = v;
        got = asDouble(f->filter64(f, x));
    }
    EXPECT_DOUBLE_EQ(got, 3.0e-3);
}

TEST(FilterTest, ClearStartsANewAverageZeroEmptiesTheHistory) {
    filter_t* f = make(4, 4);
    feed(f, {100, 100, 100, 100});
    f->clear(f);
    // Old readings still counted would give (3*100 + 1) >> 2 = 75.
    EXPECT_EQ(feed(f, {1}), std::vector<int64_t>{1});
    f->zero(f);
    EXPECT_EQ(f->ma_count, 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(asInt(f->ma_history_ptr[k].i64), 0);
}

}  // namespace
