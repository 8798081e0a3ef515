// A flash chip's file: a new one reads erased through the mapping and on the
// disk, what is programmed is there when the file is opened again, and the
// pages known to be erased are those of a new file or of an erase, less the
// ones written since.
#include "platform/flash_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kSize = 1 << 20;

class FlashStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = makeTempDir("duo-flashstore");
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

TEST_F(FlashStoreTest, PagesAreKnownErasedUntilWrittenAndAgainAfterAnErase) {
    constexpr size_t kSector = 0x10000;
    {
        FlashStore store(file_, kSize);
        ASSERT_NE(store.data(), nullptr);
        EXPECT_TRUE(store.knownErased(0));
        EXPECT_TRUE(store.knownErased(kSize - 1));
        store.writing(kSector + 10, 1);
        store.data()[kSector + 10] = 0x00;
        EXPECT_FALSE(store.knownErased(kSector)) << "the written page";
        EXPECT_TRUE(store.knownErased(kSector + 4096)) << "the next page";
        store.erase(kSector, kSector);
        EXPECT_TRUE(store.knownErased(kSector + 10));
        EXPECT_EQ(store.data()[kSector + 10], 0xFF) << "the erase reaches the mapping";
        store.writing(2 * kSector, 1);
        store.data()[2 * kSector] = 0x5A;
    }
    const auto disk = onDisk();
    EXPECT_EQ(disk[kSector + 10], 0xFF);
    EXPECT_EQ(disk[2 * kSector], 0x5A);
    FlashStore kept(file_, kSize);
    ASSERT_NE(kept.data(), nullptr);
    EXPECT_FALSE(kept.knownErased(0)) << "a kept file's pages are not known";
    EXPECT_EQ(kept.data()[2 * kSector], 0x5A);
}

}  // namespace
