// The motherboard FPGA's configuration flash on the simulated M25P80: the
// programming cases, and the image update through the update interface.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "motherboard_fixture.h"
#include "tests/support/mem_stream.h"

namespace {

// Fills n bytes so that a misplaced page shows up. The term i * 7 alone would repeat every 256
// bytes, one flash page; adding i >> 8 shifts each page by one. With seed 11, byte 0 is 11 and
// byte 256 is 12.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return v;
}

// Update takes over the buffer it is given, so each call gets a copy and the test keeps the vector
// for comparison. The spare byte behind the image is 0, and it is not part of the length passed to
// Update.
std::unique_ptr<uint8_t[]> copy(const std::vector<uint8_t>& v) {
    auto b = std::make_unique<uint8_t[]>(v.size() + 1);
    std::copy(v.begin(), v.end(), b.get());
    return b;
}

using ConfigFlashTest = MotherboardFixture;

TEST_F(ConfigFlashTest, ProgrammingCases) {
    // 1000 bytes are three pages of 256 and one of 232. 1048576 is the full capacity of the
    // device, so one byte more has to be refused before the erase, while the old content is still
    // intact.
    struct Case {
        const char* name;
        size_t size;
        bool ok;
        int error;
        bool erased;   // the flash was touched
    } cases[] = {
        {"a short last page", 1000, true, MotherboardFlashCtrl::ERROR_NO_ERROR, true},
        {"whole pages", 512, true, MotherboardFlashCtrl::ERROR_NO_ERROR, true},
        {"empty", 0, true, MotherboardFlashCtrl::ERROR_NO_ERROR, true},
        {"the whole device", 1048576, true, MotherboardFlashCtrl::ERROR_NO_ERROR, true},
        {"one byte too many", 1048577, false, MotherboardFlashCtrl::FILE_TOO_BIG, false},
    };
    MotherboardFlashCtrl* flash = mb->GetFlashCtrlHandle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = pattern(c.size, uint8_t(c.size));
        // The erase counter runs on through the cases, so each case compares with its own starting
        // value.
        uint64_t erases = motherboardConfigFlashErases();
        std::vector<uint8_t> before = motherboardConfigFlash();
        EXPECT_EQ(flash->Update(copy(image), int(image.size()), false), c.ok);
        EXPECT_EQ(flash->GetError(), c.error);
        EXPECT_EQ(motherboardConfigFlashErases(), erases + (c.erased ? 1 : 0));
        std::vector<uint8_t> after = motherboardConfigFlash();
        // A refused image must leave every byte of the device as it was, not just the first ones.
        if (!c.erased) {
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_TRUE(std::equal(image.begin(), image.end(), after.begin()));
        // An image that fills the device has no byte behind it to look at. For the empty image
        // this checks byte 0, which the 512-byte case before had set to 0x00, so 0xFF proves that
        // an empty update erases.
        if (image.size() < after.size()) {
            EXPECT_EQ(after[image.size()], 0xFF) << "erased behind the image";
        }
    }
    // The programming leaves the motherboard interrupt off.
    EXPECT_FALSE(mb->IsInterruptEnabled());
    EXPECT_EQ(mb->ConfigureInterruptPin(0), 0);
}

// A byte that reads back wrong costs one more erase and programming; a
// second failure ends the update.
TEST_F(ConfigFlashTest, AVerifyErrorIsRetriedOnce) {
    struct Case {
        unsigned spoiled;   // programmings that store byte 0 wrong
        bool ok;
        int error;
        // One erase belongs to each attempt. With two spoiled programmings both attempts fail, and
        // there is no third.
        uint64_t erases;
    } cases[] = {
        {0, true, MotherboardFlashCtrl::ERROR_NO_ERROR, 1},
        {1, true, MotherboardFlashCtrl::ERROR_NO_ERROR, 2},
        {2, false, MotherboardFlashCtrl::VERIFY_ERROR, 2},
    };
    MotherboardFlashCtrl* flash = mb->GetFlashCtrlHandle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spoiled);
        // The seed differs from case to case, so an image left over from the case before cannot
        // pass for the new one.
        std::vector<uint8_t> image = pattern(600, uint8_t(c.spoiled + 1));
        uint64_t erases = motherboardConfigFlashErases();
        motherboardConfigFlashSpoilPrograms(c.spoiled);
        EXPECT_EQ(flash->Update(copy(image), int(image.size()), false), c.ok);
        // Takes back any spoiling not yet used up, so that it cannot reach into the next case.
        motherboardConfigFlashSpoilPrograms(0);
        EXPECT_EQ(flash->GetError(), c.error);
        EXPECT_EQ(motherboardConfigFlashErases() - erases, c.erases);
        std::vector<uint8_t> after = motherboardConfigFlash();
        // After the second failure the flash keeps the faulty image: byte 0 is wrong, so the
        // comparison has to come out false. The old content is not brought back.
        EXPECT_EQ(std::equal(image.begin(), image.end(), after.begin()), c.ok);
    }
}

// The destructive test clears the whole device and writes its content back.
// Here neither clearing pass leaves byte 0 clear: the content still comes
// back, and the test reports the failure.  (A good device takes the same
// steps, with one clearing pass.)
TEST_F(ConfigFlashTest, AFailedChipTestStillRestoresTheContent) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "8 MiB of bit-banged flash traffic: too slow under the sanitizers";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    // Some compilers announce a sanitizer through __has_feature instead of a macro. The call needs
    // an #if of its own, since a compiler without __has_feature could not parse it even behind a
    // defined() check on the same line.
    GTEST_SKIP() << "8 MiB of bit-banged flash traffic: too slow under the sanitizers";
#endif
#endif
    MotherboardFlashCtrl* flash = mb->GetFlashCtrlHandle();
    std::vector<uint8_t> image = pattern(5000, 11);
    ASSERT_TRUE(flash->Update(copy(image), int(image.size()), false));
    // A snapshot of the whole device, so the later comparison also covers the erased area behind
    // the 5000 bytes.
    std::vector<uint8_t> before = motherboardConfigFlash();
    mb->EnableInterrupt(false);
    uint64_t erases = motherboardConfigFlashErases();
    // Two is exactly the number of clearing passes. The spoiling is used up by then, and the
    // programming that restores the content stores byte 0 correctly.
    motherboardConfigFlashSpoilPrograms(2);
    EXPECT_FALSE(flash->ChipTest());
    EXPECT_EQ(flash->GetError(), MotherboardFlashCtrl::VERIFY_ERROR);
    // One erase for each of the two clearing passes and one before the content is written back.
    EXPECT_EQ(motherboardConfigFlashErases() - erases, 3u);
    EXPECT_EQ(motherboardConfigFlash(), before);
    EXPECT_FALSE(mb->IsInterruptEnabled()) << "left off";
}

TEST_F(ConfigFlashTest, AnotherDeviceIsNotErased) {
    // Data-in reads 0: the identification byte is 0x00.
    struct Pins : BusDevice {
        // Offset 0 holds the pin levels and the rest of the window the directions. Bit 0x40 is the
        // data-in line: masking it on every read makes any device identification come back as
        // zeros.
        uint16_t io = 0, dir = 0;
        uint32_t read(uint32_t off, int) override { return off == 0 ? (io & ~0x40) : dir; }
        void write(uint32_t off, int, uint32_t v) override { (off == 0 ? io : dir) = uint16_t(v); }
    } pins;
    // Puts the stand-alone pins in place of the four bytes at MB_HOST_FPGA, so the flash driver
    // talks to them instead of the simulated device.
    ASSERT_TRUE(busMap(MB_HOST_FPGA, 4, &pins));
    uint64_t erases = motherboardConfigFlashErases();
    std::vector<uint8_t> image = pattern(300, 1);
    EXPECT_FALSE(mb->GetFlashCtrlHandle()->Update(copy(image), 300, false));
    EXPECT_EQ(mb->GetFlashCtrlHandle()->GetError(), MotherboardFlashCtrl::DEVICE_NOT_FOUND);
    // The bus keeps a pointer to pins, a local variable, so it must be removed before the test
    // returns.
    busUnmap(&pins);
    EXPECT_EQ(motherboardConfigFlashErases(), erases);
    EXPECT_EQ(pins.dir & 0x1B, 0) << "the pins are given back";
}

TEST_F(ConfigFlashTest, UpdateInitCases) {
    struct Case {
        DiagUpdateImage image;
        // Both sizes must agree and lie between 1 and 1048576. A size that is no multiple of 4,
        // such as 1003, is accepted. An unknown image kind gives hap_fail, while a bad size gives
        // hap_illegalParmValue.
        int32_t blk, app;
        Qzl_Happening result;
    } cases[] = {
        {MBA_APP, 1000, 1000, hap_OK},
        {MBA_APP, 1003, 1003, hap_OK},
        {MBA_APP, 1048576, 1048576, hap_OK},
        {MBA_APP, 1048577, 1048577, hap_illegalParmValue},
        {MBA_APP, 0, 0, hap_illegalParmValue},
        {MBA_APP, -4, -4, hap_illegalParmValue},
        {MBA_APP, 1000, 1004, hap_illegalParmValue},
        {DiagUpdateImage(3), 1000, 1000, hap_fail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blk << " " << c.app);
        EXPECT_EQ(mb->UpdateInit(c.image, c.blk, c.app), c.result);
        // The block buffer exists exactly when the init succeeded, so callers can take a null
        // pointer as the sign of a refused update.
        EXPECT_EQ(mb->GetBlockData() != nullptr, c.result == hap_OK);
        // Ends the update in failed cases too. Without it the next UpdateInit would meet one still
        // open and answer with a conflict.
        mb->UpdateDone(false);
    }
    EXPECT_EQ(mb->GetSectorSize(), -1);
}

TEST_F(ConfigFlashTest, ASecondInitBeforeTheBlockConflictsAndFreesTheFirst) {
    ASSERT_EQ(mb->UpdateInit(MBA_APP, 1000, 1000), hap_OK);
    EXPECT_EQ(mb->UpdateInit(MBA_APP, 1000, 1000), HAP_settingsConflict);
    // The conflict does more than refuse the second init: the buffer of the first is gone as well,
    // so a pointer fetched earlier must not be used. UpdateDone still succeeds afterwards.
    EXPECT_EQ(mb->GetBlockData(), nullptr);
    EXPECT_TRUE(mb->UpdateDone(true));
}

// The image as one definite block read from the command stream.
class ImageUpdateTest : public MotherboardFixture {
protected:
    // Feeds the first sent bytes of image and then a newline, as the end of the command, while the
    // block header announces a length of its own. The two may differ, which is how a cut-off
    // transfer is imitated. sent must not exceed the size of image.
    Qzl_Happening send(const std::vector<uint8_t>& image, int32_t announced, size_t sent) {
        MemStream s;
        s.feedBytes(std::string(image.begin(), image.begin() + long(sent)));
        s.feed("\n");
        Scpi_BlockInput block{announced, false};
        return mb->BuildDefBlockImage(&block, &s.head);
    }
};

TEST_F(ImageUpdateTest, AWholeImageLandsByteExact) {
    // 1003 leaves three bytes in the last word, so the end of the image does not fall on a word
    // boundary.
    std::vector<uint8_t> image = pattern(1003, 9);
    ASSERT_EQ(mb->UpdateInit(MBA_APP, 1003, 1003), hap_OK);
    ASSERT_EQ(send(image, 1003, 1003), hap_OK);
    int32_t percent = -1;
    // The order is fixed: UpdateInit provides the buffer, the block fills it, UpdateBlock programs
    // the flash and UpdateDone closes the update.
    EXPECT_EQ(mb->UpdateBlock(&percent), hap_OK);
    EXPECT_EQ(percent, 100);
    EXPECT_TRUE(mb->UpdateDone(true));
    std::vector<uint8_t> flash = motherboardConfigFlash();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    // The buffer is longer than the image; the byte behind the image must still read as erased.
    EXPECT_EQ(flash[1003], 0xFF);
}

// The buffer is the image size rounded up to whole words, plus a word.
TEST_F(ImageUpdateTest, TheBlockBufferHoldsTheImageRoundedUpPlusAWord) {
    struct Case {
        // The limit is the number of full words in the size, plus one. 1000 / 4 and 1003 / 4 both
        // give 250, so 251 words or 1004 bytes fit; 1004 / 4 gives 251, so 1008 fit.
        int32_t size, fits, refused;
    } cases[] = {{1000, 1004, 1005}, {1003, 1004, 1005}, {1004, 1008, 1009}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> bytes = pattern(size_t(c.refused), 1);
        ASSERT_EQ(mb->UpdateInit(MBA_APP, c.size, c.size), hap_OK);
        // The block may be longer than the image size given to UpdateInit as long as the buffer
        // holds it. One byte more is refused, even after a block that was accepted.
        EXPECT_EQ(send(bytes, c.fits, size_t(c.fits)), hap_OK);
        EXPECT_EQ(send(bytes, c.refused, size_t(c.refused)), hap_badBlock);
        mb->UpdateDone(false);
    }
}

TEST_F(ImageUpdateTest, AShortBlockLeavesTheFlashUnchanged) {
    std::vector<uint8_t> image = pattern(1000, 3);
    struct Case {
        const char* name;
        int32_t announced;
        size_t sent;
    } cases[] = {{"fewer bytes than announced", 1000, 600}, {"a block shorter than the image", 600, 600}};
    std::vector<uint8_t> before = motherboardConfigFlash();
    uint64_t erases = motherboardConfigFlashErases();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(mb->UpdateInit(MBA_APP, 1000, 1000), hap_OK);
        // The result is not compared here; what counts is that UpdateBlock refuses to program
        // either kind of short block.
        send(image, c.announced, c.sent);
        int32_t percent = -1;
        EXPECT_EQ(mb->UpdateBlock(&percent), hap_fail);
        // percent started at -1, so 0 shows that the failed call did write its progress.
        EXPECT_EQ(percent, 0);
        mb->UpdateDone(false);
    }
    EXPECT_EQ(motherboardConfigFlash(), before);
    EXPECT_EQ(motherboardConfigFlashErases(), erases);
}

}  // namespace
