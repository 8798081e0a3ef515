// Register objects against the register bus's access log: what each kind of
// handle and register puts on the bus, and what stays in the shadow.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/bus.h"
#include "src/hardware/framework/address.h"
#include "src/hardware/framework/address_handle.h"

namespace {

constexpr BusAddr kReg = 0x5F000000;  // a free stretch of the bus

// The braces fill address, width in bytes, value and the write flag in that order; the last flag
// stays false for these memory-mapped accesses.
BusAccess rd(BusAddr a, int width, uint32_t v) { return {a, width, v, false, false}; }
BusAccess wr(BusAddr a, int width, uint32_t v) { return {a, width, v, true, false}; }

// Turns a log into one line per access, such as "W2 0x5F000000=0x1274", so that a failed
// comparison prints readable text. The last flag of an access is left out, so a difference there
// would not show up here.
std::string show(const std::vector<BusAccess>& log) {
    std::string s;
    char line[64];
    for (const BusAccess& a : log) {
        std::snprintf(line, sizeof line, "%s%d 0x%08X=0x%X\n", a.write ? "W" : "R", a.width, a.addr, a.value);
        s += line;
    }
    return s;
}

class AddressTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running against an unmapped address.
    void SetUp() override { ASSERT_TRUE(busMap(kReg, ram_.bytes().size(), &ram_)); }
    // The bus was given a pointer to ram_, so the mapping has to go before the fixture and its
    // member are destroyed.
    void TearDown() override {
        busLogStop();
        busUnmap(&ram_);
    }
    BusRam ram_{16};
};

struct Case {
    const char* name;
    // The bus is big-endian: a 16-bit access at kReg sees the upper half of this word, an 8-bit
    // access its top byte. With 0x12340000 a 16-bit read gives 0x1234.
    uint32_t before;                               // 32-bit word at kReg before
    std::function<uint64_t()> act;                 // returns the shadow (or a value read)
    std::vector<BusAccess> log;
    uint64_t result;
};

TEST_F(AddressTest, HandlesPutOnTheBusWhatTheirKindAsks) {
    const Case cases[] = {
        {"masked field start 4 width 3: read-modify-write", 0x12340000,
         [] {
             // SetMask is the field before shifting, ClrMask the register bits to keep. The value
             // 0xF is cut to 7 and shifted to 0x70; 0x1234 & 0xFF8F is 0x1204, and the two
             // together give 0x1274.
             MemMapAddress reg(kReg, Address::RW, 0);
             MaskedAddressHandle<uint16_t> field(&reg, 4, 3);
             EXPECT_EQ(field.SetMask(), 0x0007);
             EXPECT_EQ(field.ClrMask(), 0xFF8F);
             field.Write(uint8_t(0xF));
             return reg.Shadow();
         },
         {rd(kReg, 2, 0x1234), wr(kReg, 2, 0x1274)}, 0x1274},
        {"masked field read shifts and masks", 0xABCD0000,
         [] {
             // 0xABCD shifted right by 4 is 0xABC, and its low three bits are 4.
             MemMapAddress reg(kReg, Address::RW, 0);
             MaskedAddressHandle<uint16_t> field(&reg, 4, 3);
             uint64_t v = 0;
             field.Read(v);
             return v;
         },
         {rd(kReg, 2, 0xABCD)}, 0x4},
        {"two masked handles on one write-only register accumulate", 0,
         [] {
             // A write-only register can't be read back, so the handles merge into the shadow they
             // share through reg. That is why b's write still carries the 5 that a put there.
             MemMapAddress reg(kReg, Address::WO, 0);
             MaskedAddressHandle<uint16_t> a(&reg, 0, 4), b(&reg, 8, 4);
             a.Write(uint16_t(0x5));
             b.Write(uint16_t(0xA));
             return reg.Shadow();
         },
         {wr(kReg, 2, 0x0005), wr(kReg, 2, 0x0A05)}, 0x0A05},
        {"write to a read-only register is dropped", 0x11110000,
         [] {
             // The masked write still does its read before the store is dropped. The value read,
             // 0x1111, does not reach the shadow, which keeps its initial 0x77.
             MemMapAddress reg(kReg, Address::RO, 0x77);
             PassThruAddressHandle<uint16_t> whole(&reg);
             MaskedAddressHandle<uint16_t> field(&reg, 0, 4);
             whole.Write(uint16_t(0x1234));
             const uint16_t block[] = {1, 2};
             whole.Write(block, 2);
             field.Write(uint16_t(3));  // reads the hardware, writes nothing
             return reg.Shadow();
         },
         {rd(kReg, 2, 0x1111)}, 0x77},
        {"write-only read comes from the shadow", 0xFFFF0000,
         [] {
             // Only the low 16 bits of the shadow fit the handle's type; they are then widened to
             // the caller's 32 bits.
             MemMapAddress reg(kReg, Address::WO, 0x1234567890ABCDEFull);
             PassThruAddressHandle<uint16_t> whole(&reg);
             uint32_t v = 0;
             whole.Read(v);
             return uint64_t(v);
         },
         {}, 0xCDEF},
        {"a 64-bit store writes the high word first", 0,
         [] {
             // The high word goes to the lower address, as two 32-bit accesses.
             MemMapAddress reg(kReg, Address::RW, 0);
             PassThruAddressHandle<uint64_t> whole(&reg);
             whole.Write(uint64_t(0x0102030405060708ull));
             return reg.Shadow();
         },
         {wr(kReg, 4, 0x01020304), wr(kReg + 4, 4, 0x05060708)}, 0x0102030405060708ull},
        {"a 64-bit load reads the high word first", 0xAABBCCDD,
         [] {
             MemMapAddress reg(kReg, Address::RW, 0);
             PassThruAddressHandle<uint64_t> whole(&reg);
             uint64_t v = 0;
             whole.Read(v);
             return v;
         },
         {rd(kReg, 4, 0xAABBCCDD), rd(kReg + 4, 4, 0)}, 0xAABBCCDD00000000ull},
        {"three uint16 through the uint16 handle: one block to one address", 0,
         [] {
             // The address does not advance between elements, as a FIFO port needs; the shadow
             // ends up with the last value.
             MemMapAddress reg(kReg, Address::RW, 0);
             PassThruAddressHandle<uint16_t> fifo(&reg);
             const uint16_t block[] = {0x1111, 0x2222, 0x3333};
             fifo.Write(block, 3);
             return reg.Shadow();
         },
         {wr(kReg, 2, 0x1111), wr(kReg, 2, 0x2222), wr(kReg, 2, 0x3333)}, 0x3333},
        {"three uint16 through the uint32 handle: three single writes", 0,
         [] {
             // Each element is widened to a 4-byte access of its own. The upper half of the shadow
             // starts as all ones to show that 32-bit writes leave it alone.
             MemMapAddress reg(kReg, Address::RW, 0xFFFFFFFF00000000ull);
             PassThruAddressHandle<uint32_t> port(&reg);
             const uint16_t block[] = {0x1111, 0x2222, 0x3333};
             port.Write(block, 3);
             return reg.Shadow();
         },
         {wr(kReg, 4, 0x1111), wr(kReg, 4, 0x2222), wr(kReg, 4, 0x3333)}, 0xFFFFFFFF00003333ull},
        {"uint8 handle narrows writes and widens reads", 0x56000000,
         [] {
             // 0x1234 loses its upper byte, and the 0x34 that replaces 0x56 in memory is what the
             // read returns.
             MemMapAddress reg(kReg, Address::RW, 0);
             PassThruAddressHandle<uint8_t> byte(&reg);
             byte.Write(uint16_t(0x1234));
             uint64_t v = 0;
             byte.Read(v);
             return v;
         },
         {wr(kReg, 1, 0x34), rd(kReg, 1, 0x34)}, 0x34},
        {"masked block of count 0 still reads once", 0x00420000,
         [] {
             // The read comes before the count matters, and the value read leaves the shadow at 9.
             // The null pointer is fine because there is no element to fetch.
             MemMapAddress reg(kReg, Address::RW, 9);
             MaskedAddressHandle<uint16_t> field(&reg, 0, 8);
             field.Write(static_cast<const uint16_t*>(nullptr), 0);
             return reg.Shadow();
         },
         {rd(kReg, 2, 0x0042)}, 9},
        {"masked block writes the whole register once per value", 0x0F000000,
         [] {
             // One read serves the whole block, and each value replaces the field instead of being
             // ORed onto the previous one: 2 after 1 gives 0x0F20, not 0x0F30.
             MemMapAddress reg(kReg, Address::RW, 0);
             MaskedAddressHandle<uint16_t> field(&reg, 4, 4);
             const uint8_t block[] = {1, 2};
             field.Write(block, 2);
             return reg.Shadow();
         },
         {rd(kReg, 2, 0x0F00), wr(kReg, 2, 0x0F10), wr(kReg, 2, 0x0F20)}, 0x0F20},
        {"pass-through block of count 0 stores nothing", 0,
         [] {
             MemMapAddress reg(kReg, Address::RW, 5);
             PassThruAddressHandle<uint16_t> whole(&reg);
             whole.Write(static_cast<const uint16_t*>(nullptr), 0);
             return reg.Shadow();
         },
         {}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both words are set before logging starts, so these writes stay out of the log. Clearing
        // the second one removes what an earlier 64-bit case left there.
        busWrite32(kReg, c.before);
        busWrite32(kReg + 4, 0);
        busLogStart();
        uint64_t result = c.act();
        std::vector<BusAccess> log = busLogTake();
        EXPECT_EQ(show(log), show(c.log));
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(AddressTest, FieldMasksFollowWidthAndStart) {
    struct Row {
        uint16_t start, width;
        uint16_t setMask, clrMask;
    };
    // SetMask has width low bits set, at most 16; ClrMask is the complement of that mask after
    // shifting. For start 12 and width 8, 0xFF shifted is 0xFF000, cut to 0xF000, which leaves
    // 0x0FFF. Width 0 keeps every register bit.
    const Row rows[] = {
        {0, 0, 0x0000, 0xFFFF}, {4, 3, 0x0007, 0xFF8F}, {0, 16, 0xFFFF, 0x0000},
        {0, 40, 0xFFFF, 0x0000}, {12, 8, 0x00FF, 0x0FFF},  // bits beyond the register are lost
    };
    MemMapAddress reg(kReg, Address::RW, 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "start " << r.start << " width " << r.width);
        MaskedAddressHandle<uint16_t> h(&reg, r.start, r.width);
        EXPECT_EQ(h.SetMask(), r.setMask);
        EXPECT_EQ(h.ClrMask(), r.clrMask);
    }
}

TEST_F(AddressTest, NarrowUpdatesKeepTheUpperShadowBits) {
    // Each write replaces only as many low shadow bits as its type has: 0x7788 becomes 0x77AA,
    // then 0xBBBB, then the whole low word changes. The top 32 bits outlast all three.
    MemMapAddress reg(kReg, Address::WO, 0x1122334455667788ull);
    reg.Write(uint8_t(0xAA));
    EXPECT_EQ(reg.Shadow(), 0x11223344556677AAull);
    reg.Write(uint16_t(0xBBBB));
    EXPECT_EQ(reg.Shadow(), 0x112233445566BBBBull);
    reg.Write(uint32_t(0xCCCCCCCC));
    EXPECT_EQ(reg.Shadow(), 0x11223344CCCCCCCCull);
}

}  // namespace
