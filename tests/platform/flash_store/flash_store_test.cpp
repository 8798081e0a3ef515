// A flash chip's file: a new one reads erased through the mapping and on the
// disk, and what is programmed is there when the file is opened again.
#include "platform/flash_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr size_t kSize = 1 << 20;

class FlashStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/duo-flashstore-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        file_ = (fs::path(dir_) / "fsflash.bin").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<unsigned char> onDisk() const {
        std::ifstream in(file_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string dir_;
    std::string file_;
};

TEST_F(FlashStoreTest, ANewFileIsErasedInMemoryAndOnTheDisk) {
    FlashStore store(file_, kSize);
    ASSERT_NE(store.data(), nullptr);
    EXPECT_TRUE(store.fresh());
    EXPECT_TRUE(std::all_of(store.data(), store.data() + kSize, [](uint8_t b) { return b == 0xFF; }));
    const auto disk = onDisk();
    EXPECT_EQ(disk.size(), kSize);
    EXPECT_TRUE(std::all_of(disk.begin(), disk.end(), [](unsigned char b) { return b == 0xFF; }));
}

TEST_F(FlashStoreTest, WhatIsProgrammedIsKeptAndTheRestStaysErased) {
    {
        FlashStore store(file_, kSize);
        ASSERT_NE(store.data(), nullptr);
        store.data()[0] = 0x12;
        store.data()[kSize / 2 + 7] = 0x00;
    }
    FlashStore again(file_, kSize);
    ASSERT_NE(again.data(), nullptr);
    EXPECT_FALSE(again.fresh());
    EXPECT_EQ(again.data()[0], 0x12);
    EXPECT_EQ(again.data()[kSize / 2 + 7], 0x00);
    EXPECT_EQ(std::count(again.data(), again.data() + kSize, 0xFF), static_cast<long>(kSize - 2));
}

}  // namespace
