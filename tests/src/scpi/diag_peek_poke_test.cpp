// DIAGnostic:HW:PEEK and POKE through the parser, checked against the bus
// access log: what is answered, which bus cycles happen, and that refused
// addresses cause none.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/board_host_map.h"
#include "platform/bus.h"
#include "platform/dap_board.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/src/scpi/service_boards.h"

namespace {

constexpr uint32_t NVRAM = 0x40040000;
constexpr uint32_t NVRAM_SIZE = 0x40000;
// Where the tests peek and poke: the middle of the NV RAM, in its partition's
// free space. The window's start holds the partition's own block records,
// which a poke there would break for the rest of the test.
constexpr uint32_t SCRATCH = NVRAM + 0x20000;

class PeekPokeTest : public Connection {
protected:
    // With both acquisition boards, whose FIFO windows are open to service.
    void installBoards() override {
        serviceBoardsInstall();
        dapBoardsInstall(2);
    }
    void removeBoards() override {
        dapBoardsRemove();
        serviceBoardsRemove();
    }

    // The bus cycles of one message.
    std::vector<BusAccess> cycles(const std::string& message, std::string* reply = nullptr) {
        busLogStart();
        std::string r = askRaw(message);
        busLogStop();
        if (reply) *reply = r;
        return busLogTake();
    }
    static std::string hex(uint32_t v) {
        char t[16];
        std::snprintf(t, sizeof t, "#H%X", v);
        return t;
    }
};

TEST_F(PeekPokeTest, SingleItemsAreOneCycleOfTheirWidthAndAligned) {
    std::string reply;
    auto log = cycles("DIAG:HW:POKE:WORD " + hex(SCRATCH + 0x100) + ",#H12345678", &reply);
    ASSERT_EQ(log, (std::vector<BusAccess>{{SCRATCH + 0x100, 4, 0x12345678, true, false}}));
    EXPECT_TRUE(errors().empty());

    log = cycles("DIAG:HW:PEEK:HWORD? " + hex(SCRATCH + 0x102), &reply);
    EXPECT_EQ(reply, "+22136\n");   // 0x5678
    EXPECT_EQ(log, (std::vector<BusAccess>{{SCRATCH + 0x102, 2, 0x5678, false, false}}));

    // An address ending in 2 is no word address: refused without a cycle;
    // as a byte address it is answered.
    EXPECT_TRUE(cycles("DIAG:HW:PEEK:WORD? " + hex(SCRATCH + 0x102), &reply).empty());
    EXPECT_EQ(reply, "");
    EXPECT_EQ(errors(), std::vector<int>{-224});
    log = cycles("DIAG:HW:PEEK:BYTE? " + hex(SCRATCH + 0x102), &reply);
    EXPECT_EQ(reply, "+86\n");
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(number("DIAG:HW:PEEK:WORD:SIGNED? " + hex(SCRATCH + 0x100)), 0x12345678);
    EXPECT_TRUE(cycles("DIAG:HW:POKE:HWORD " + hex(NVRAM + 1) + ",1").empty());
    EXPECT_EQ(errors(), std::vector<int>{-224});
}

// RAM, holes between the windows and ranges running past a window's end are
// refused before any bus cycle.
TEST_F(PeekPokeTest, AddressesOutsideTheWindowsCauseNoCycle) {
    const std::vector<std::string> refused = {
        "DIAG:HW:PEEK:WORD? " + hex(BOOT_CPU_FREQ_ADRS),        // a word of RAM
        "DIAG:HW:PEEK:BYTE? " + hex(OCM_BASE),                  // the on-chip memory
        "DIAG:HW:PEEK:BYTE? #H0",
        "DIAG:HW:POKE:BYTE #H40000200,1",                       // the hole after the motherboard registers
        "DIAG:HW:PEEK:WORD:BLOCK? " + hex(NVRAM + NVRAM_SIZE - 4) + ",2",   // past the NV RAM
        "DIAG:HW:PEEK:BYTE:REPeat? " + hex(NVRAM - 1) + ",1",
        "DIAG:HW:POKE:BYTE:BLOCK " + hex(NVRAM + NVRAM_SIZE - 2) + ",#13abc",
        "DIAG:HW:PEEK:WORD:BLOCK? #HFFFFFFFC,2",                // would wrap
        "DIAG:HW:PEEK:HWORD:BLOCK? " + hex(NVRAM + 1) + ",1",   // misaligned block
    };
    for (const std::string& m : refused) {
        std::string reply;
        EXPECT_TRUE(cycles(m, &reply).empty()) << m;
        EXPECT_EQ(reply, "") << m;
        EXPECT_EQ(errors(), std::vector<int>{-224}) << m;
    }
}

// The memory peeks and pokes outside DIAG:HW read and write nothing here:
// each answers an execution error, never a value or success.
TEST_F(PeekPokeTest, PeeksAndPokesThatAccessNothingAnswerAnExecutionError) {
    const std::vector<std::string> placeholders = {
        "DIAG:PEEK? 0", "DIAG:PEEK? " + hex(SCRATCH), "DIAG:POKE 4096,1", "DIAG:PEEK:BYTE? " + hex(SCRATCH),
        "DIAG:POKE:BYTE " + hex(SCRATCH) + ",7", "DIAG:PEEK:BLOCK? " + hex(SCRATCH) + ",4", "DIAG:PEEK:REPEAT? 0,4",
    };
    for (const std::string& m : placeholders) {
        std::string reply;
        EXPECT_TRUE(cycles(m, &reply).empty()) << m;
        EXPECT_EQ(reply, "") << m;
        EXPECT_EQ(errors(), std::vector<int>{-200}) << m;
    }
}

TEST_F(PeekPokeTest, BlockRepliesAreReadWhileWrittenInChunksOf512) {
    // The output stream records its unbuffered writes and drain waits.
    static std::vector<int> chunks;
    static int waits;
    chunks.clear();
    waits = 0;
    STREAMVectors vectors = MemStream::vectors;
    vectors.putBlockUnbuff = [](STREAM* s, const Qzl_UInt8* b, Qzl_Int32 n) {
        chunks.push_back(n);
        MemStream::putBlock(s, b, n);
    };
    vectors.putWait = [](STREAM*) { ++waits; };
    stream.head.vectors = &vectors;

    for (uint32_t i = 0; i < 1000; ++i) busWrite8(SCRATCH + i, uint8_t(i * 7));
    std::string reply;
    auto log = cycles("DIAG:HW:PEEK:BYTE:BLOCK? " + hex(SCRATCH) + ",1000", &reply);
    ASSERT_EQ(reply.substr(0, 6), "#41000");
    ASSERT_EQ(reply.size(), 6u + 1000u + 1u);
    EXPECT_EQ(chunks, (std::vector<int>{512, 488}));
    EXPECT_EQ(waits, 2);
    ASSERT_EQ(log.size(), 1000u);
    for (uint32_t i = 0; i < 1000; ++i) {
        EXPECT_EQ(log[i], (BusAccess{SCRATCH + i, 1, uint8_t(i * 7), false, false}));
        EXPECT_EQ(uint8_t(reply[6 + i]), uint8_t(i * 7));
    }

    chunks.clear();
    EXPECT_TRUE(cycles("DIAG:HW:PEEK:WORD:BLOCK? " + hex(SCRATCH) + ",0", &reply).empty());
    EXPECT_EQ(reply, "#10\n");
    EXPECT_TRUE(chunks.empty());

    // The half-words of the reply go most significant byte first.
    EXPECT_EQ(askRaw("DIAG:HW:PEEK:HWORD:BLOCK? " + hex(SCRATCH) + ",3"),
              std::string("#16") + char(0) + char(7) + char(14) + char(21) + char(28) + char(35) + "\n");

    // Repeat: one register read four times.
    busWrite32(SCRATCH + 0x200, 0xA1B2C3D4);
    log = cycles("DIAG:HW:PEEK:WORD:REPeat? " + hex(SCRATCH + 0x200) + ",4", &reply);
    const std::string word = "\xA1\xB2\xC3\xD4";
    EXPECT_EQ(reply, "#216" + word + word + word + word + "\n");
    EXPECT_EQ(log, std::vector<BusAccess>(4, BusAccess{SCRATCH + 0x200, 4, 0xA1B2C3D4, false, false}));
    EXPECT_TRUE(errors().empty());
}

TEST_F(PeekPokeTest, BlockPokesWriteWholeItemsOnly) {
    auto log = cycles("DIAG:HW:POKE:WORD:BLOCK " + hex(SCRATCH + 0x300) + ",#16" + "\x01\x02\x03\x04\x05\x06");
    EXPECT_EQ(log, (std::vector<BusAccess>{{SCRATCH + 0x300, 4, 0x01020304, true, false}}));
    log = cycles("DIAG:HW:POKE:HWORD:BLOCK " + hex(SCRATCH + 0x310) + ",#15" + "\x01\x02\x03\x04\x05");
    EXPECT_EQ(log, (std::vector<BusAccess>{{SCRATCH + 0x310, 2, 0x0102, true, false}, {SCRATCH + 0x312, 2, 0x0304, true, false}}));
    EXPECT_TRUE(errors().empty());
}

// The NV RAM window is the battery-backed RAM the state folder keeps.
TEST_F(PeekPokeTest, APokeIntoTheNvRamReachesItsFile) {
    ask("DIAG:HW:POKE:BYTE:BLOCK " + hex(NVRAM + 0x3F000) + ",#14WXYZ");
    ASSERT_TRUE(errors().empty());
    std::ifstream f(stateDir + "/nvram.bin", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 0x3F004u);
    EXPECT_EQ(bytes.substr(0x3F000, 4), "WXYZ");
}

// Every window open to the service commands is backed by a device model: no
// access inside one is lost on the bus.
TEST_F(PeekPokeTest, EveryWindowIsMappedOnTheBus) {
    for (const BusWindow& w : kServiceBusWindows) {
        uint64_t faults = busFaultCount();
        busRead8(w.base);
        busRead8(w.base + w.size - 1);
        EXPECT_EQ(busFaultCount(), faults) << w.name;
    }
}

}  // namespace
