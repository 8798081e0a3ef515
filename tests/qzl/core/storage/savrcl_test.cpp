// Save/recall stream: element encoding, checksums, zero-run code, size
// calculation and failure handling.
#include <gtest/gtest.h>

#include <cstring>

#include "qzl/core/memmgr.h"
#include "qzl/core/savrcl.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads a big-endian word. The first three bytes are widened to uint32_t before the shift, because
// a uint8_t promotes to int and a byte of 0x80 or more shifted left by 24 does not fit there.
// Bytes at to at + 3 must exist; operator[] does not check.
uint32_t word(const Bytes& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// buf is both the target of a save and the source of a recall, so starting a recall overwrites the
// saved bytes. A test that needs the image afterwards copies it out first.
class SavRclTest : public ::testing::Test {
protected:
    void SetUp() override {
        mm = os_memMgrOpen(nullptr, nullptr, 0, 0);
        s = savRcl_open(mm);
        ASSERT_NE(s, nullptr);
    }
    void TearDown() override {
        s->close(s);
        mm->close(mm);
    }
    // The bytes a save produced (without the trailing checksum word).
    Bytes saved() const { return Bytes(buf, buf + s->offset); }
    void startSave() { ASSERT_EQ(s->startSave(s, buf, sizeof buf), hap_OK); }
    // The stream is told where the image starts but not how long it is, and buf keeps older bytes
    // behind it. The test must therefore recall just what the image holds.
    void startRecall(const Bytes& image) {
        std::memcpy(buf, image.data(), image.size());
        ASSERT_EQ(s->startRecall(s, buf), hap_OK);
    }

    MemoryHandle mm = nullptr;
    SavRcl_Handle s = nullptr;
    uint8_t buf[70000] = {};
};

TEST_F(SavRclTest, OpensWithCompressionAndRevision320) {
    EXPECT_EQ(s->getRev(s), 320);
    EXPECT_EQ(s->getCompressionMode(s), 1);
    EXPECT_EQ(s->_pOlYsPaRe1_(s), hap_systemError);
    EXPECT_EQ(s->_mOdUlEsPaRe17_(s), hap_systemError);
    EXPECT_EQ(savRcl_open(nullptr), nullptr);
}

TEST_F(SavRclTest, CountedBytesAreBigEndianAndChecksummed) {
    startSave();
    ASSERT_EQ(s->saveBytes(s, "abc", 3), hap_OK);
    EXPECT_EQ(saved(), (Bytes{0x00, 0x00, 0x00, 0x03, 0x61, 0x62, 0x63}));
    // The count is summed along with the data: 0x03 + 0x61 + 0x62 + 0x63 = 0x129.
    EXPECT_EQ(s->checksum, SAVRCL_CHECKSUM_SEED + 0x129);
    EXPECT_EQ(s->recordChecksum, SAVRCL_RECORD_CHECKSUM_SEED + 0x129);
    EXPECT_EQ(s->qzlChecksum, SAVRCL_QZL_CHECKSUM_SEED + 0x129);
    // endSave appends the checksum word and returns the full length, 7 + 4 bytes.
    EXPECT_EQ(s->endSave(s), 11u);
    EXPECT_EQ(Bytes(buf + 7, buf + 11), (Bytes{0x0B, 0xAD, 0xFB, 0xF7}));  // 0x0BADFACE + 0x129
}

TEST_F(SavRclTest, ValuesRoundTripAndEndRecallChecksTheImage) {
    startSave();
    s->saveUInt8(s, 0xA5);
    s->saveUInt16(s, 0x1234);
    s->saveUInt32(s, 0xDEADBEEF);
    s->saveBytes(s, "xyz", 3);
    Qzl_UInt32 n = s->endSave(s);
    ASSERT_EQ(n, 1u + 2 + 4 + 7 + 4);
    EXPECT_EQ(Bytes(buf, buf + 7), (Bytes{0xA5, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF}));
    Bytes image(buf, buf + n);

    startRecall(image);
    EXPECT_EQ(s->recallUInt8(s), 0xA5);
    EXPECT_EQ(s->recallUInt16(s), 0x1234);
    EXPECT_EQ(s->recallUInt32(s), 0xDEADBEEFu);
    EXPECT_EQ(s->getNextLength(s), 3u);
    EXPECT_EQ(s->getNextLength(s), 3u);  // remembered, not read again
    char text[4] = {};
    EXPECT_EQ(s->recallBytes(s, text), 3u);
    EXPECT_STREQ(text, "xyz");
    EXPECT_EQ(s->endRecall(s), hap_OK);

    // Index 12 is the 'y': seven bytes of integers, four of count and the 'x' come before it.
    // Damage there changes the sum by one but leaves the count, and so the recall sequence, as it
    // was.
    image[12] ^= 1;  // corrupt one data byte
    startRecall(image);
    s->recallUInt8(s), s->recallUInt16(s), s->recallUInt32(s), s->recallBytes(s, text);
    EXPECT_EQ(s->endRecall(s), hap_fail);
    EXPECT_EQ(s->getErrorIndicator(s), hap_fail);
}

struct RunCase {
    const char* what;
    Bytes input;
    Bytes code;
};

// Non-zero bytes stand for themselves. A run of 1 to 255 zeros becomes 0x00 and a length byte; a
// run of 256 to 65535 becomes two 0x00 bytes and a big-endian 16-bit length, so 300 gives 0x01
// 0x2C. Longer runs are split: 65536 is a run of 0xFFFF followed by a run of 1. The cases sit on
// both sides of these limits.
TEST_F(SavRclTest, ZeroRunCode) {
    Bytes z300(300, 0), z65536(65536, 0), z65535(65535, 0), z255(255, 0), z256(256, 0);
    const RunCase cases[] = {
        {"mixed", {0x01, 0x00, 0x00, 0x00, 0x02}, {0x01, 0x00, 0x03, 0x02}},
        {"300 zeros", z300, {0x00, 0x00, 0x01, 0x2C}},
        {"65536 zeros", z65536, {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x01}},
        {"65535 zeros", z65535, {0x00, 0x00, 0xFF, 0xFF}},
        {"255 zeros", z255, {0x00, 0xFF}},
        {"256 zeros", z256, {0x00, 0x00, 0x01, 0x00}},
        {"no zeros", {0x07, 0x08}, {0x07, 0x08}},
        {"trailing zero", {0x07, 0x00}, {0x07, 0x00, 0x01}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting a save again resets the offset and the checksums, so the cases do not add up.
        startSave();
        ASSERT_EQ(s->saveRawBytesCompressed(s, c.input.data(), c.input.size()), hap_OK);
        Bytes code = saved();
        EXPECT_EQ(code, c.code);
        Qzl_UInt32 sum = SAVRCL_CHECKSUM_SEED;
        for (uint8_t b : code) sum += b;
        EXPECT_EQ(s->checksum, sum);  // every byte of the code is counted

        startRecall(code);
        // The filler differs from zero so that a run the decoder skips instead of writing shows up
        // in the comparison.
        Bytes back(c.input.size(), 0xEE);
        EXPECT_EQ(s->recallRawBytesCompressed(s, back.data(), back.size()), c.input.size());
        EXPECT_EQ(back, c.input);
        EXPECT_EQ(s->getErrorIndicator(s), hap_OK);
    }
}

TEST_F(SavRclTest, MalformedZeroRunsFail) {
    // count is the room given to the decoder. The last case codes 256 zeros for 255 bytes, one too
    // many, and the second codes 5 for 3.
    const struct {
        const char* what;
        Bytes code;
        Qzl_UInt32 count;
    } cases[] = {
        {"16-bit length 0", {0x00, 0x00, 0x00, 0x00}, 4},
        {"run longer than the room", {0x00, 0x05}, 3},
        {"long run longer than the room", {0x00, 0x00, 0x01, 0x00}, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startRecall(c.code);
        Bytes out(c.count);
        // A bad run yields 0, not the number of bytes decoded before it.
        EXPECT_EQ(s->recallRawBytesCompressed(s, out.data(), c.count), 0u);
        EXPECT_EQ(s->getErrorIndicator(s), hap_fail);
        // a failed stream decodes nothing more until the next start
        EXPECT_EQ(s->recallRawBytesCompressed(s, out.data(), 1), 0u);
    }
}

TEST_F(SavRclTest, CountedCompressedBytesCarryTheUncompressedLength) {
    Bytes data(1000, 0);
    data[500] = 9;
    startSave();
    s->saveBytesCompressed(s, data.data(), data.size());
    Bytes code = saved();
    // The leading word is 1000 (0x3E8), the length before compression. Then come 500 zeros
    // (0x1F4), the 9, and the remaining 499 zeros (0x1F3).
    EXPECT_EQ(code, (Bytes{0x00, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x01, 0xF4, 0x09, 0x00, 0x00, 0x01, 0xF3}));
    startRecall(code);
    Bytes back(1000, 1);
    // No size is passed in: the stored count decides how much is written, so the buffer must
    // already be large enough for it.
    EXPECT_EQ(s->recallBytesCompressed(s, back.data()), 1000u);
    EXPECT_EQ(back, data);
}

TEST_F(SavRclTest, UncompressedModeWritesBytesAsTheyAre) {
    // A refused mode returns -1 and leaves the current one in force; an accepted mode is returned.
    EXPECT_EQ(s->setCompressionMode(s, 2), -1);
    EXPECT_EQ(s->getCompressionMode(s), 1);
    EXPECT_EQ(s->setCompressionMode(s, 0), 0);
    startSave();
    s->saveRawBytesCompressed(s, Bytes(3, 0).data(), 3);
    EXPECT_EQ(saved(), Bytes(3, 0));
    s->compressMode = 7;  // an unknown mode fails the stream
    EXPECT_EQ(s->saveRawBytesCompressed(s, Bytes(3, 0).data(), 3), hap_fail);
    EXPECT_EQ(s->getErrorIndicator(s), hap_fail);
}

TEST_F(SavRclTest, SizeCalculationMatchesARealSave) {
    Bytes data(700, 0);
    data[3] = 1;
    // Both passes must make the same calls, hence one lambda. The sizes are 4 + 9 for the text
    // with its terminator, 2, 4 + 7 for the compressed data, 4, and 4 for the checksum word, 34 in
    // all. The 7 are 00 03, 01 and 00 00 02 B8 for 3 zeros, the 1 and 696 zeros.
    auto calls = [&] {
        s->saveBytes(s, "A2.01.02", 9);
        s->saveUInt16(s, 310);
        s->saveBytesCompressed(s, data.data(), data.size());
        s->saveUInt32(s, 5);
    };
    ASSERT_EQ(s->startSizeCalc(s), hap_OK);
    calls();
    Qzl_UInt32 size = s->endSizeCalc(s);
    EXPECT_EQ(buf[0], 0);  // nothing written
    startSave();
    calls();
    EXPECT_EQ(s->endSave(s), size);
}

// A write that does not fit is refused whole and does not move the offset, so the 16-bit value
// after it still fills bytes 4 and 5. The failure is remembered all the same, and both ways of
// ending the save return 0.
TEST_F(SavRclTest, RefusedWriteFailsTheWholeSave) {
    ASSERT_EQ(s->startSave(s, buf, 6), hap_OK);
    EXPECT_EQ(s->saveUInt32(s, 1), hap_OK);
    EXPECT_EQ(s->saveUInt32(s, 2), hap_fail);  // would end at 8
    EXPECT_EQ(s->offset, 4u);
    EXPECT_EQ(s->saveUInt16(s, 3), hap_OK);    // later writes still go out ...
    EXPECT_EQ(s->endSaveNoChecksum(s), 0u);    // ... but the image is lost
    EXPECT_EQ(s->endSave(s), 0u);
    s->startSave(s, nullptr, 100);              // no memory area, no registered writer
    EXPECT_EQ(s->saveUInt8(s, 1), hap_fail);
}

TEST_F(SavRclTest, RecordAndThirdChecksumsReseedAfterUse) {
    startSave();
    s->saveUInt8(s, 0x10);
    // Writing the record word puts that sum back to its seed, while the third sum runs on across
    // it. The image is 0x10, the record word at 1 to 4, 0x20 at 5 and the third word at 6 to 9.
    ASSERT_EQ(s->saveRecordChecksum(s), hap_OK);
    EXPECT_EQ(word(saved(), 1), SAVRCL_RECORD_CHECKSUM_SEED + 0x10);
    EXPECT_EQ(s->recordChecksum, SAVRCL_RECORD_CHECKSUM_SEED);
    s->saveUInt8(s, 0x20);
    ASSERT_EQ(s->saveQzlChecksum(s), hap_OK);
    Bytes image = saved();
    Qzl_UInt32 qzl = SAVRCL_QZL_CHECKSUM_SEED + 0x10 + 0x20;
    for (int i = 1; i < 5; ++i) qzl += image[i];  // the record word counts in all sums
    EXPECT_EQ(word(image, 6), qzl);

    startRecall(image);
    s->recallUInt8(s);
    EXPECT_EQ(s->verifyRecordChecksum(s), hap_OK);
    s->recallUInt8(s);
    EXPECT_EQ(s->verifyQzlChecksum(s), hap_OK);

    // The sum over the record is now one higher than the stored word. Verification reseeds after a
    // mismatch too, so a following record starts from the seed.
    image[0] ^= 1;
    startRecall(image);
    s->recallUInt8(s);
    EXPECT_EQ(s->verifyRecordChecksum(s), hap_fail);
    EXPECT_EQ(s->recordChecksum, SAVRCL_RECORD_CHECKSUM_SEED);
}

// A writer that stores nothing and adds up the lengths it is given. The parameter is the pointer
// passed at registration and must point to a live Qzl_UInt32.
Qzl_Happening countingWrite(void*, Qzl_UInt32, Qzl_UInt32 length, void*, void* parameter) {
    *static_cast<Qzl_UInt32*>(parameter) += length;
    return hap_OK;
}

// Both names take the one access type, so the registry's own signature
// keeps out a function of any other type: such a call does not compile.
template <class F>
concept RegistrableAccess = requires(SavRcl_Handle s, F f) { s->registerFunction(s, "write", f, nullptr); };
static_assert(RegistrableAccess<decltype(&countingWrite)>);
static_assert(!RegistrableAccess<Qzl_Happening (*)(void*, Qzl_UInt32, Qzl_UInt32, void*)>);
static_assert(!RegistrableAccess<void (*)(void*)>);

TEST_F(SavRclTest, RegisteredAccessFunctions) {
    Qzl_UInt32 written = 0;
    EXPECT_EQ(s->registerFunction(s, "write", countingWrite, &written), hap_OK);
    EXPECT_EQ(s->registerFunction(s, "erase", countingWrite, nullptr), hap_fail);
    // A starting value that is neither null nor &written shows that the lookup really sets the
    // parameter.
    void* par = reinterpret_cast<void*>(1);
    EXPECT_EQ(s->getFunction(s, "write", &par), countingWrite);
    EXPECT_EQ(par, &written);
    EXPECT_EQ(s->getFunction(s, "erase", &par), nullptr);
    EXPECT_EQ(par, nullptr);
    // With no memory area the bytes go to the registered writer. The next call passes it 6 bytes:
    // the four of the count and the two of data.
    s->startSave(s, nullptr, 100);
    s->saveBytes(s, "ab", 2);
    EXPECT_EQ(written, 6u);
    s->startSizeCalc(s);  // size calculation bypasses the writer ...
    s->saveUInt32(s, 0);
    EXPECT_EQ(written, 6u);
    s->endSizeCalc(s);     // ... and restores it
    s->startSave(s, nullptr, 100);
    s->saveUInt8(s, 0);
    EXPECT_EQ(written, 7u);
}

}  // namespace
