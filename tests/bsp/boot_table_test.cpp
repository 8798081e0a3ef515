// Boot table operations and the image header check.
#include <cstring>
#include <string>
#include <vector>

#include "bsp/boot_table.h"
#include "bsp/nv_store.h"
#include "bsp_fixture.h"
#include "platform/bus.h"

namespace {

// A table word holds the priority in its top byte and the low 24 bits of the flash address below
// it: priority 1 at 0xFF820000 is 0x01820000. The 0xFF at the top of the address is implied.
uint32_t entry(int priority, uint32_t offset) { return (static_cast<uint32_t>(priority) << 24) | offset; }

std::vector<int> priorities(const uint32_t* t) {
    std::vector<int> p;
    for (int i = 0; i < 4; ++i) p.push_back(updPriorityGet(i, t));
    return p;
}

// Slots 0 and 2 share priority 3, so the lower index comes first and they become 1 and 2.
// Priorities 0 and 7 are not valid: those slots end up empty, and the result 2 is the number of
// entries kept.
TEST(BootTable, CompactionRenumbersByPriorityThenIndex) {
    uint32_t t[4] = {entry(3, 0x100000), entry(0, 0x200000), entry(3, 0x300000), entry(7, 0x400000)};
    EXPECT_EQ(updTableClean(t), 2);
    EXPECT_EQ(priorities(t), (std::vector<int>{1, 0, 2, 0}));
    EXPECT_EQ(t[0], entry(1, 0x100000));
    EXPECT_EQ(t[2], entry(2, 0x300000));
    EXPECT_EQ(t[3], 0u);
}

TEST(BootTable, InsertionShiftsLowerPriorities) {
    uint32_t t[4] = {entry(1, 0x000000), entry(2, 0x100000), 0, 0};
    // The new image takes priority 1 in the first free slot, 2, and pushes the old 1 and 2 down to
    // 2 and 3. Entries keep their slots; only their priorities move.
    EXPECT_EQ(updAddEntry(0xFF400000, 1, t), 0);
    EXPECT_EQ(priorities(t), (std::vector<int>{2, 3, 1, 0}));
    EXPECT_EQ(updAddrGet(2, t), 0xFF400000u);

    uint32_t full[4] = {entry(4, 0x300000), entry(2, 0x100000), entry(1, 0), entry(3, 0x200000)};
    // With no free slot the result is nonzero and the existing priorities stay as they were.
    EXPECT_EQ(updAddEntry(0xFF500000, 1, full), 2);
    EXPECT_EQ(priorities(full), (std::vector<int>{4, 2, 1, 3}));
}

TEST(BootTable, LookUps) {
    uint32_t t[4] = {entry(3, 0x100000), entry(2, 0x100000), entry(9, 0x200000), entry(0, 0x300000)};
    // The address is in slots 0 and 1 with priorities 3 and 2; the slot with the better, lower
    // number is returned and not the first match.
    EXPECT_EQ(updIndexGet(0xFF100000, t), 1);
    EXPECT_EQ(updIndexGet(0xFF200000, t), -1) << "priority above 4 is invalid";
    EXPECT_EQ(updIndexGet(0xFF300000, t), -1);
    EXPECT_EQ(updAddrGet(0, t), 0xFF100000u);
    // A slot whose priority is outside 1 to 4 yields address 0 even though its offset bits are
    // set.
    EXPECT_EQ(updAddrGet(2, t), 0u);
    EXPECT_EQ(updAddrGet(3, t), 0u);
    // Indexes outside 0 to 3 give the result 3.
    EXPECT_EQ(updClearEntry(4, t), 3);
    EXPECT_EQ(updClearEntry(-1, t), 3);
    EXPECT_EQ(updClearEntry(0, t), 0);
    EXPECT_EQ(t[0], 0u);
}

// Images in a stand-in for the boot flash window.
class ImageTest : public BspTest {
protected:
    static constexpr uint32_t kBase = 0xFF800000;
    // The base class powers the board up first, and the RAM is mapped after that. It spans 8 MB up
    // to the top of the address space and starts as 0xFF, like erased flash.
    void SetUp() override {
        BspTest::SetUp();
        flash_ = std::make_unique<BusRam>(0x800000, 0xFF);
        busMap(kBase, 0x800000, flash_.get());
    }
    void TearDown() override {
        // The window is unmapped while the RAM still exists, since flash_ is destroyed only with
        // the fixture object.
        busUnmap(flash_.get());
        BspTest::TearDown();
    }
    void put32(uint32_t addr, uint32_t v) { flash_->write(addr - kBase, 4, v); }
    uint32_t get32(uint32_t addr) { return flash_->read(addr - kBase, 4); }

    // Version-0 header with a byte sum over [24, size - 1] and the checksum word.
    void image0(uint32_t at, uint32_t size, uint8_t fill) {
        put32(at, UPD_HEADER_MAGIC);
        put32(at + 4, ~UPD_HEADER_MAGIC);
        put32(at + 8, 0x100);
        put32(at + 16, 24);
        // The header holds the offset of the last byte, not the size; updCodeValidate is expected
        // to return this value plus one.
        put32(at + 20, size - 1);
        uint32_t sum = 0;
        for (uint32_t i = 24; i < size; ++i) {
            flash_->bytes()[at - kBase + i] = static_cast<uint8_t>(fill + i);
            sum += static_cast<uint8_t>(fill + i);
        }
        // The stored word brings the total to 0xFFFFFFFF: a body sum of 0x10 would be stored as
        // 0xFFFFFFEF.
        put32(at + 12, 0xFFFFFFFFu - sum);
    }

    // Versioned header with a word sum from 0x100.
    void imageV(uint32_t at, uint32_t size, const char* version) {
        put32(at, UPD_HEADER_MAGIC);
        put32(at + 4, UPD_HEADER_VERSIONED);
        put32(at + 8, 0x100);
        put32(at + 16, 0x100);
        put32(at + 20, size - 1);
        put32(at + 24, 1);
        // The version text with its terminating zero must end before offset 0x100, where the
        // summed body begins and would overwrite it.
        std::memcpy(&flash_->bytes()[at - kBase + 28], version, std::strlen(version) + 1);
        uint32_t sum = 0;
        // The body is written and summed as whole words, so size must be a multiple of 4. The
        // product wraps at 32 bits, the same way in the stored word and in the sum.
        for (uint32_t i = 0x100; i < size; i += 4) {
            put32(at + i, i * 2654435761u);
            sum += i * 2654435761u;
        }
        put32(at + 12, 0xFFFFFFFFu - sum);
    }

    std::unique_ptr<BusRam> flash_;
};

TEST_F(ImageTest, HeaderAndChecksum) {
    image0(0xFF800000, 0x1000, 7);
    EXPECT_EQ(updCodeValidate(0xFF800000), 0x1000u);
    imageV(0xFF900000, 0x2000, "1.02");
    EXPECT_EQ(updCodeValidate(0xFF900000), 0x2000u);

    put32(0xFF900000 + 4, 0x12345678);   // marker neither complement nor versioned
    EXPECT_EQ(updCodeValidate(0xFF900000), 0u);
    // The marker is restored before the body is damaged, so that the next failure can come only
    // from the checksum.
    put32(0xFF900000 + 4, UPD_HEADER_VERSIONED);
    put32(0xFF900000 + 0x200, get32(0xFF900000 + 0x200) + 1);   // body damaged
    EXPECT_EQ(updCodeValidate(0xFF900000), 0u);
    put32(0xFF900000, 0x424F4F55);
    EXPECT_EQ(updCodeValidate(0xFF900000), 0u);

    flash_->bytes()[0x900] ^= 0x01;   // inside the version-0 image
    EXPECT_EQ(updCodeValidate(0xFF800000), 0u);
    EXPECT_EQ(updTestChecksum(0xFF800000, 0), -1);

    // version 0 without checksum: valid whatever the body holds
    put32(0xFF800000 + 12, 0);
    put32(0xFF800000 + 16, 0);
    EXPECT_EQ(updCodeValidate(0xFF800000), 0x1000u);

    // a damaged end offset is not followed across the address space
    image0(0xFFA00000, 0x100, 1);
    // Added to the image's address, this end offset wraps past the top of the 32-bit space to
    // 0xFF9FFFF0, below the image itself.
    put32(0xFFA00000 + 20, 0xFFFFFFF0);
    EXPECT_EQ(updCodeValidate(0xFFA00000), 0u);
}

TEST_F(ImageTest, RangePreparationClearsOverlapsAndInvalidImages) {
    image0(0xFF800000, 0x20000, 1);       // sectors 0..1
    imageV(0xFFA00000, 0x10000, "2.0");   // sector 32
    uint32_t t[4] = {entry(1, 0x800000), entry(2, 0xA00000), entry(3, 0xC00000), 0};   // 0xFFC00000: no image
    uint32_t before[4];
    std::memcpy(before, t, sizeof t);

    // 0xFFFEFFF0 + 0x20 reaches 0xFFFF0010, and the boot sector starts at 0xFFFF0000. The second
    // range goes one byte into that sector, and the third begins below the flash. A refused range
    // must leave the table alone.
    EXPECT_EQ(updCheckRange(0xFFFEFFF0, 0x20, t), -1) << "ends inside the boot sector";
    EXPECT_EQ(std::memcmp(before, t, sizeof t), 0);
    EXPECT_EQ(updCheckRange(0xFF800000, 0x7F0001, t), -1);
    EXPECT_EQ(updCheckRange(0xFF7F0000, 0x100, t), -1);

    // 0xFF810000 lies in sector 1, which the first image covers, so slot 0 is cleared. Slot 2 goes
    // because no image is found there, and the remaining entry is renumbered from priority 2 to 1;
    // the result 1 counts it.
    EXPECT_EQ(updCheckRange(0xFF810000, 0x100, t), 1) << "overlaps the first image";
    EXPECT_EQ(t[0], 0u);
    EXPECT_EQ(t[1], entry(1, 0xA00000));
    EXPECT_EQ(t[2], 0u) << "no valid image there";
}

TEST_F(ImageTest, TableLivesInTheStoreBigEndian) {
    ASSERT_EQ(updEepromInit(), 0);
    uint32_t t[4];
    ASSERT_EQ(updTableGet(t), 0);
    for (uint32_t e : t) EXPECT_EQ(e, 0xFFFFFFFFu) << "invalid after first initialisation";
    // The top byte 0xFF is no valid priority, so a fresh table cleans to zero entries, which
    // leaves the slots free for the entry added next.
    EXPECT_EQ(updTableClean(t), 0);

    ASSERT_EQ(updAddEntry(0xFF820000, 1, t), 0);
    ASSERT_EQ(updTableSet(t), 0);
    const uint8_t expected[4] = {0x01, 0x82, 0x00, 0x00};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(boardEeprom().peek(NV_BOOT_TABLE + i), expected[i]);
    uint32_t back[4];
    ASSERT_EQ(updTableGet(back), 0);
    EXPECT_EQ(std::memcmp(back, t, sizeof t), 0);
}

// One image of each kind: a valid one in the table, a table entry pointing at erased flash, and a
// valid image the table does not name.
TEST_F(ImageTest, Listings) {
    imageV(0xFF840000, 0x1000, "3.1");
    image0(0xFF900000, 0x1000, 3);
    uint32_t t[4] = {entry(1, 0x840000), entry(2, 0x880000), 0, 0};
    ASSERT_EQ(updTableSet(t), 0);
    testing::internal::CaptureStdout();
    updShowAll();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Priority: 1\nBase Address:  0xFF840000\nImage Size:  0x1000 bytes\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Image Version:  3.1\n"), std::string::npos);
    EXPECT_NE(out.find("Priority: 2\nAddress: 0xFF880000\nInvalid Image\n"), std::string::npos);
    EXPECT_NE(out.find("Other Images:\n\nBase Address:  0xFF900000\n"), std::string::npos);
    // The search starts at the second heading, so this proves that a listed image is not repeated
    // there. It relies on the check before it, as a missing heading would make this one pass too.
    EXPECT_EQ(out.find("Base Address:  0xFF840000", out.find("Other Images")), std::string::npos);
}

}  // namespace
