#include "qzl/core/memmgr.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/host_config.h"
#include "platform/kernel.h"

namespace {

TEST(HeapManager, AllocatesFromTheHeapAndIgnoresItsArguments) {
    MemoryHandle heap = os_memMgrOpen("ignored", reinterpret_cast<void*>(0x1234), 99, 7);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->memMgrOpen("x", nullptr, 10, 0), nullptr);

    auto* bytes = static_cast<unsigned char*>(heap->calloc(heap, 4, 8));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(bytes[i], 0);
    bytes = static_cast<unsigned char*>(heap->realloc(heap, bytes, 64));
    ASSERT_NE(bytes, nullptr);
    bytes[63] = 1;
    heap->free(heap, bytes);

    heap->freeAll(heap);
    EXPECT_EQ(heap->verifyMemory(heap), 0);
    for (int request = MMGR_MEMORY_AVAILABLE; request <= MMGR_MEMORY_WASTE; ++request)
        EXPECT_EQ(heap->memoryInfo(heap, static_cast<MemoryInfoRequest>(request)), 0u);
    heap->close(heap);
}

class NvRamManager : public ::testing::Test {
protected:
    static constexpr size_t windowBytes = 64 * 1024;

    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("nvram_test_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        hostSetStateDir(dir.string());
        kernelInit(KernelClock::Virtual);
    }
    void TearDown() override {
        os_nvRamWindowClose();
        kernelShutdown();
        std::filesystem::remove_all(dir);
    }

    // One start of the instrument: map the window, open the manager and ask
    // for the same sequence of blocks.
    std::vector<unsigned char*> start(const std::vector<size_t>& sizes) {
        void* window = os_nvRamWindow(windowBytes);
        EXPECT_NE(window, nullptr);
        MemoryHandle nv = os_memNvRamMgrOpen(nullptr, window, windowBytes, 0);
        EXPECT_NE(nv, nullptr);
        std::vector<unsigned char*> blocks;
        for (size_t size : sizes) blocks.push_back(static_cast<unsigned char*>(nv->malloc(nv, size)));
        nv->close(nv);
        return blocks;
    }

    std::filesystem::path dir;
};

TEST_F(NvRamManager, ReopenGivesTheSameAddressesWithTheirContents) {
    const std::vector<size_t> sizes = {100, 4096, 1, 333, 2048};
    std::vector<unsigned char*> first = start(sizes);
    for (size_t i = 0; i < sizes.size(); ++i) {
        ASSERT_NE(first[i], nullptr);
        std::memset(first[i], static_cast<int>(0xA0 + i), sizes[i]);
    }

    // The same window, opened again in the same run.
    std::vector<unsigned char*> again = start(sizes);
    EXPECT_EQ(again, first);

    // A power cycle: the window is unmapped and mapped from its file again.
    os_nvRamWindowClose();
    std::vector<unsigned char*> restarted = start(sizes);
    EXPECT_EQ(restarted, first);
    for (size_t i = 0; i < sizes.size(); ++i)
        for (size_t b = 0; b < sizes[i]; ++b)
            ASSERT_EQ(restarted[i][b], 0xA0 + i) << "block " << i << " byte " << b;
}

TEST_F(NvRamManager, ContentsReachTheFile) {
    std::vector<unsigned char*> blocks = start({16});
    std::memcpy(blocks[0], "kept over power", 16);
    os_nvRamFlush();
    std::ifstream file(hostStatePath("nvram.bin"), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), windowBytes);
    size_t offset = blocks[0] - static_cast<unsigned char*>(os_nvRamWindow(windowBytes));
    EXPECT_EQ(std::memcmp(bytes.data() + offset, "kept over power", 16), 0);
}

TEST_F(NvRamManager, NoCallocNoReallocAndNullWhenExhausted) {
    void* window = os_nvRamWindow(windowBytes);
    MemoryHandle nv = os_memNvRamMgrOpen("nv", window, windowBytes, 0);
    ASSERT_NE(nv, nullptr);
    EXPECT_EQ(nv->calloc(nv, 1, 16), nullptr);
    EXPECT_EQ(nv->calloc(nv, 0, 0), nullptr);
    void* block = nv->malloc(nv, 32);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(nv->realloc(nv, block, 64), nullptr);
    EXPECT_EQ(nv->realloc(nv, nullptr, 8), nullptr);
    EXPECT_EQ(nv->malloc(nv, windowBytes), nullptr);

    // A freed block is handed out again.
    nv->free(nv, block);
    EXPECT_EQ(nv->malloc(nv, 32), block);
    EXPECT_EQ(nv->verifyMemory(nv), 0);
    EXPECT_EQ(nv->memoryInfo(nv, MMGR_TOTAL_MEMORY), 0u);
    nv->close(nv);
}

TEST(NvRamManagerOpen, RefusesAMissingWindow) {
    EXPECT_EQ(os_memNvRamMgrOpen(nullptr, nullptr, 4096, 0), nullptr);
}

}  // namespace
