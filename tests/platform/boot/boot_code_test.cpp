// The boot code run before the firmware: the factory set on an erased boot
// flash, the choice of the image by the boot table and the header test, the
// "PISH" marker that sends the start to the recovery application, and the
// boot flash's test setting that ends the program mid-update.  The image
// tool's images and the firmware's header check are held against this one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bsp/boot_table.h"
#include "platform/board_host.h"
#include "platform/board_i2c.h"
#include "platform/boot_code.h"
#include "platform/flash_amd.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/sys_lib.h"
#include "tests/support/source_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Gives each test an erased boot flash and EEPROM and a state directory of its own, named by
// process id and test name. Tests then change the flash, the EEPROM or factory.conf and look at
// what bootCodeRun chooses.
class BootCode : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("duo_boot_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A factory.conf or bootflash-stop left in a directory of the same name would change the
        // outcome of the test.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // Must come before hostFlashInstall, which looks for its stop setting in this directory.
        hostSetStateDir(dir_.string());
        kernelInit(KernelClock::Virtual);
        boardHostReset();
        hostFlashInstall();
    }
    void TearDown() override {
        hostFlashRemove();
        kernelShutdown();
        std::filesystem::remove_all(dir_);
    }
    // Writes the four boot table words from EEPROM offset 270, most significant byte first. The
    // top byte of a word is the priority, where 1 goes before 2, and the rest is the address
    // without its leading 0xFF: 0x02BE0000 is priority 2 at 0xFFBE0000.
    static void setTable(const uint32_t (&t)[4]) {
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < 4; ++b) boardEeprom().poke(270 + 4 * i + b, uint8_t(t[i] >> (24 - 8 * b)));
    }
    // Takes a processor address and turns it into a flash offset: 0xFFBE0000 becomes 0x3E0000. The
    // poke sets bytes directly, without erase or command cycles.
    static void place(uint32_t address, const std::string& image) {
        hostBootFlash().poke(address - HOST_BOOT_FLASH_BASE, Bytes(image.begin(), image.end()));
    }
    // Returns all 32 bytes with their zero fill, so a comparison also catches leftovers behind the
    // text.
    static std::string item(int offset) {
        std::string text;
        for (int i = 0; i < 32; ++i) text += char(boardEeprom().peek(offset + i));
        return text;
    }
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the next bootCodeRun.
    void writeFactoryConf(const std::string& text) const { std::ofstream(dir_ / "factory.conf") << text; }
    std::filesystem::path dir_;
};

// The product serial number (NV 379) and the option string (the product
// area's first reserved field, NV 592), zero-filled.
constexpr int kSerial = 379, kOptions = 592;

// The text may have at most 32 characters, as the fill length is an unsigned difference.
std::string field(const std::string& text) { return text + std::string(32 - text.size(), '\0'); }

TEST_F(BootCode, ErasedFlashGetsTheFactorySet) {
    const BootChoice c = bootCodeRun("A2.01.02");
    ASSERT_TRUE(c.started) << c.why;
    EXPECT_EQ(c.address, 0xFF800000u);
    EXPECT_EQ(c.version, "A2.01.02");
    EXPECT_STREQ(sysBootImageVersion(), "A2.01.02");
    uint32_t table[4] = {};
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b) table[i] = table[i] << 8 | boardEeprom().peek(270 + 4 * i + b);
    EXPECT_EQ(table[0], 0x01800000u);
    EXPECT_EQ(table[1], 0x02BE0000u);
    EXPECT_EQ(boardEeprom().peek(264), 0x69);
    EXPECT_EQ(boardEeprom().peek(265), 0x96);
    // The firmware's own header check takes both applications.
    for (uint32_t offset : {0u, 0x3E0000u}) {
        // The offsets are those of the two table entries, and 0x10000 is the full size of a
        // factory image.
        const Bytes image = hostBootFlash().peek(offset, 0x10000);
        EXPECT_EQ(updCodeValidate(image.data(), uint32_t(image.size())), 0x10000u) << std::hex << offset;
    }
    EXPECT_NE(hostBootFlash().peek(0x7F0000, 4), Bytes(4, 0xFF));
}

TEST_F(BootCode, TheFactorySetGivesTheMeterAnIdentity) {
    ASSERT_TRUE(bootCodeRun("A2.01.02").started);
    // The default texts are not fixed here, only their form: not empty, printable ASCII, and zeros
    // from the first zero to the end of the field.
    for (int offset : {kSerial, kOptions}) {
        const std::string text = item(offset);
        const size_t end = text.find('\0');
        ASSERT_NE(end, std::string::npos) << offset;
        EXPECT_GT(end, 0u) << offset;
        EXPECT_EQ(text.find_first_not_of('\0', end), std::string::npos) << offset;
        for (size_t i = 0; i < end; ++i) EXPECT_TRUE(text[i] >= 0x20 && text[i] <= 0x7e) << offset;
    }
}

TEST_F(BootCode, FactoryConfChoosesTheIdentityOnTheFirstStartOnly) {
    // The comment line, the blank line and the spaces around keys and values must all be passed
    // over.
    writeFactoryConf("# the meter of bench 3\n\nserial_number = QA12345678\n options=001,002 \n");
    ASSERT_TRUE(bootCodeRun("A2.01.02").started);
    EXPECT_EQ(item(kSerial), field("QA12345678"));
    EXPECT_EQ(item(kOptions), field("001,002"));
    // The flash is no longer erased at this start, so the new file must have no effect.
    writeFactoryConf("serial_number = QA00000000\n");
    ASSERT_TRUE(bootCodeRun("A2.01.02").started);
    EXPECT_EQ(item(kSerial), field("QA12345678"));

}

TEST_F(BootCode, AKeyFactoryConfLeavesOutKeepsItsDefault) {
    ASSERT_TRUE(bootCodeRun("A2.01.02").started);
    const std::string defaultOptions = item(kOptions);
    // Running the fixture's steps by hand gives a second erased board within one test. The file
    // has to be written after SetUp, which empties the directory.
    TearDown();
    SetUp();
    // 32 characters fill the field with no zero at the end; one more is refused.
    writeFactoryConf("serial_number=" + std::string(32, 'S') + "\n");
    ASSERT_TRUE(bootCodeRun("A2.01.02").started);
    EXPECT_EQ(item(kSerial), std::string(32, 'S'));
    EXPECT_EQ(item(kOptions), defaultOptions);
}

TEST_F(BootCode, AnUnsoundFactoryConfStopsTheStartAndSetsNothing) {
    struct Case {
        const char* text;
        const char* why;
    } cases[] = {
        {"serial_number = QA1\nserial = QA2\n", "factory.conf line 2: unknown key \"serial\""},
        {"options\n", "factory.conf line 1: not \"key = value\""},
        {"\nserial_number =\n", "factory.conf line 2: empty value"},
        {"serial_number = 123456789012345678901234567890123\n", "factory.conf line 1: longer than 32 characters"},
        {"options = 001\xff\n", "factory.conf line 1: not printable ASCII"},
    };
    // The cases can share one board because a refused start leaves the flash erased, which makes
    // the next run a first start again.
    for (const Case& c : cases) {
        writeFactoryConf(c.text);
        const BootChoice choice = bootCodeRun("A2.01.02");
        EXPECT_FALSE(choice.started) << c.text;
        EXPECT_EQ(choice.why, c.why);
        EXPECT_EQ(hostBootFlash().peek(0, 4), Bytes(4, 0xFF)) << c.text;
        for (int offset : {264, 270, kSerial, kOptions}) EXPECT_EQ(boardEeprom().peek(offset), 0xFF) << c.text;
    }
}

TEST_F(BootCode, ChoosesByPriorityAndHeader) {
    bootCodeRun("A2.01.02");   // factory set
    place(0xFF800000, bootMakeAppImage("A2.01.03", 0x20000, 5));
    // The version comes from the header of the chosen image; the argument only names the factory
    // set.
    EXPECT_EQ(bootCodeRun("A2.01.02").version, "A2.01.03");

    // The recovery marker: the main application no longer counts.
    hostBootFlash().poke(0, Bytes{'P', 'I', 'S', 'H'});
    BootChoice c = bootCodeRun("A2.01.02");
    EXPECT_EQ(c.address, 0xFFBE0000u);
    EXPECT_EQ(c.version, "A2.01.02");

    // Priority order, not table order.
    setTable({0x02800000, 0x01BE0000, 0, 0});
    // With the signature back both images are sound again, so the priority alone decides:
    // 0x01BE0000 wins although it stands second.
    hostBootFlash().poke(0, Bytes{'B', 'O', 'O', 'T'});
    EXPECT_EQ(bootCodeRun("x").address, 0xFFBE0000u);

    // A flipped body byte in both: nothing starts, and the reason is given.
    hostBootFlash().poke(0x1000, Bytes{0x00, 0x01});
    // The headers stay as they were; offset 0x1000 lies inside the body of each image, so the test
    // has to cover the body too.
    hostBootFlash().poke(0x3E1000, Bytes{0x00, 0x01});
    c = bootCodeRun("x");
    EXPECT_FALSE(c.started);
    EXPECT_NE(c.why.find("0xFF800000"), std::string::npos);
    EXPECT_NE(c.why.find("0xFFBE0000"), std::string::npos);
}

// Each header test holds the other: images the firmware check refuses are
// refused here too.
TEST_F(BootCode, HeaderTestAgreesWithTheFirmwareCheck) {
    const std::string good = bootMakeAppImage("V", 0x400, 3);
    std::vector<std::string> images = {good};
    // The places cover the header, the middle of the body and the very last byte at 0x3FF.
    for (size_t at : {size_t(0), size_t(5), size_t(12), size_t(23), size_t(0x200), size_t(0x3FF)}) {
        std::string bad = good;
        bad[at] = char(bad[at] ^ 0x10);
        images.push_back(bad);
    }
    for (const std::string& image : images) {
        const auto* p = reinterpret_cast<const uint8_t*>(image.data());
        EXPECT_EQ(bootImageSize(p, uint32_t(image.size())), updCodeValidate(p, uint32_t(image.size())));
    }
    // Agreement would also hold if both checks refused everything, so the good image must give its
    // real size.
    EXPECT_EQ(bootImageSize(reinterpret_cast<const uint8_t*>(good.data()), 0x400), 0x400u);
}

TEST_F(BootCode, ImageToolWritesSoundImages) {
    const std::string out = (dir_ / "tool.img").string();
    const std::string cmd = std::string("/usr/bin/python3 ") + sourceDir() +
                            "/tools/hostimage.py --version A2.01.07 --size 0x30000 --description test -o " + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream f(out, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(image.size(), 0x30000u);
    const auto* p = reinterpret_cast<const uint8_t*>(image.data());
    EXPECT_EQ(bootImageSize(p, uint32_t(image.size())), 0x30000u);
    EXPECT_EQ(updCodeValidate(p, uint32_t(image.size())), 0x30000u);
    // The first run fills the erased flash with the table and both applications; the tool's image
    // then replaces the main one.
    bootCodeRun("A2.01.02");
    place(0xFF800000, image);
    EXPECT_EQ(bootCodeRun("A2.01.02").version, "A2.01.07");
}

TEST_F(BootCode, StopSettingEndsTheProgramAfterKSectors) {
    // In this style the child process runs the test again from its start, fixture included. Its
    // own process id gives it another state directory, so it leaves the parent's alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    { std::ofstream(dir_ / "bootflash-stop") << 2; }
    // Installing again reads the stop count and removes the file, so the setting holds for one
    // start only.
    hostFlashInstall();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "bootflash-stop"));
    // Sends the AMD sector erase sequence over the 16-bit bus: byte addresses 0xAAA and 0x554 are
    // the chip's word addresses 0x555 and 0x2AA. The last write, 0x30, goes to the sector itself
    // and selects it. The loop ends when the sector reads as erased.
    auto eraseSector = [](uint32_t sector) {
        const uint32_t base = HOST_BOOT_FLASH_BASE + sector * AmdFlash::kSectorSize;
        busWrite16(HOST_BOOT_FLASH_BASE + 0xAAA, 0xAA);
        busWrite16(HOST_BOOT_FLASH_BASE + 0x554, 0x55);
        busWrite16(HOST_BOOT_FLASH_BASE + 0xAAA, 0x80);
        busWrite16(HOST_BOOT_FLASH_BASE + 0xAAA, 0xAA);
        busWrite16(HOST_BOOT_FLASH_BASE + 0x554, 0x55);
        busWrite16(base, 0x30);
        while (busRead16(base) != 0xFFFF) {}
    };
    // These two erases use up the count of 2, so the third one ends the program. It runs in the
    // death test's child, and the parent goes on to TearDown.
    eraseSector(0);
    eraseSector(1);
    EXPECT_EXIT(eraseSector(2), ::testing::ExitedWithCode(AmdFlash::kStopExitCode), "after 2 sector programs");
}

}  // namespace
