// The state registers through *SAV, *RCL and the register table's file.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "src/saveRecall/save_recall.h"
#include "src/saveRecall/table_file.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/support/file_size_limit.h"

namespace {

// Checks the state registers on two levels: through commands and calls on the global saveRecall
// object, and through the bytes of its table file. The fixture can read the file, write a changed
// copy and build the object anew. What a test sees after restart() therefore comes from disk and
// not from memory. The error queue tells which way a save, recall or load went wrong.
class StateRegisters : public Connection {
protected:
    std::string tableFile() { return stateDir + "/tffs/save/state/StateConfiguration"; }
    // A file that cannot be opened gives an empty vector, so callers check the size before they
    // index.
    std::vector<uint8_t> read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Truncates first, so nothing of the old file remains. The stream closes on return, and a
    // restart() that follows reads the complete bytes.
    void write(const std::string& file, const std::vector<uint8_t>& bytes) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The object as the next start makes it.
    void restart() {
        delete saveRecall;
        saveRecall = new SaveRecall;
    }
    std::string name(uint16_t reg) {
        // One byte longer than a name and zeroed, so that a name of full length still ends in a
        // terminator.
        uint8_t n[SaveRecall::NAME_LENGTH + 1] = {};
        saveRecall->getName(reg, n);
        return reinterpret_cast<char*>(n);
    }
    Qzl_GenericEnum readEnum(const Is_IdStruct* item, int index = 0) {
        // Starts at -1, so a read that delivers nothing does not look like a valid value.
        Qzl_GenericEnum v = -1;
        is->safeRead(is, item, &v, index, QZL_TYPE_ENUM);
        return v;
    }
};

TEST_F(StateRegisters, FirstStartHasDefaultNamesEmptyRegistersAndWritesNothing) {
    for (uint16_t reg = 0; reg < SaveRecall::NUM_REGISTERS; ++reg) {
        EXPECT_EQ(name(reg), "State" + std::to_string(reg));
        EXPECT_FALSE(saveRecall->isUsed(reg));
        EXPECT_EQ(saveRecall->getSize(reg), 0);
    }
    EXPECT_GT(saveRecall->getMemoryAvailable(), 0);
    EXPECT_EQ(saveRecall->getMemoryUsed(), 0);
    // Asking for names, sizes and memory must not create the table file either.
    EXPECT_FALSE(std::filesystem::exists(tableFile()));
    EXPECT_TRUE(errors().empty());
}

// The file: ~sum16 of version text and records, most significant byte first,
// the version text without terminator, then 20 records of 16 bytes.
TEST_F(StateRegisters, SavedRegisterIsMarkedInTheTableFileAndSurvivesARestart) {
    ask("*SAV 3");
    ASSERT_TRUE(errors().empty());
    std::vector<uint8_t> file = read(tableFile());
    // 2 bytes of checksum, 8 of version text and 20 records of 16 make 330.
    ASSERT_EQ(file.size(), 330u);
    EXPECT_EQ(std::string(file.begin() + 2, file.begin() + 10), "A2.01.02");
    uint16_t sum = 0;
    // The sum starts at offset 2, behind the checksum itself, and wraps at 16 bits.
    for (size_t i = 2; i < file.size(); ++i) sum = static_cast<uint16_t>(sum + file[i]);
    EXPECT_EQ(table_file::get16(file.data()), static_cast<uint16_t>(~sum));
    // Record 3 starts at 10 + 3 * 16 = 58 with its name; its last byte, at 73, marks the register
    // as used.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[10 + 3 * 16])), "State3");
    EXPECT_EQ(file[10 + 3 * 16 + 15], 1);
    restart();
    EXPECT_TRUE(saveRecall->isUsed(3));
    EXPECT_FALSE(saveRecall->isUsed(4));
    EXPECT_EQ(saveRecall->getMemoryUsed(), saveRecall->getSize(3));
    EXPECT_TRUE(errors().empty());
}

// A state file the disk refuses leaves the register empty: it then reports
// a settings conflict, not a lost memory, when recalled.
TEST_F(StateRegisters, FailedSaveLeavesTheRegisterEmpty) {
    {
        FileSizeLimit full(64);
        ask("*SAV 5");
    }
    std::vector<QueueEntry> q = queue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].number, -320);
    EXPECT_FALSE(saveRecall->isUsed(5));
    ask("*RCL 5");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    // The new object must not take remains of the failed save for a saved state either.
    restart();
    EXPECT_FALSE(saveRecall->isUsed(5));
}

TEST_F(StateRegisters, DamagedOrForeignTableFileGivesDefaultNamesAndKeepsTheSavedRegisters) {
    ask("*SAV 2");
    ASSERT_TRUE(errors().empty());
    const std::vector<uint8_t> good = read(tableFile());
    struct Case {
        const char* what;
        size_t at;
        const char* detail;
    } cases[] = {{"record byte", 100, "storage fault"}, {"version text", 4, "saved state version is not supported"}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        // The checksum is left as it was, so it is wrong in both cases. The changed version is
        // still reported as a version fault, so that finding goes before the checksum.
        bad[c.at] ^= 0x01;
        write(tableFile(), bad);
        restart();
        std::vector<QueueEntry> q = queue();
        ASSERT_EQ(q.size(), 1u) << c.what;
        EXPECT_EQ(q[0].number, -315) << c.what;
        EXPECT_NE(q[0].text.find(c.detail), std::string::npos) << c.what << ": " << q[0].text;
        EXPECT_TRUE(saveRecall->isUsed(2)) << c.what;  // its state file is there
        EXPECT_FALSE(saveRecall->isUsed(3)) << c.what;
        EXPECT_EQ(name(2), "State2") << c.what;
    }
}

TEST_F(StateRegisters, NamesAreUniqueAmongTheScpiRegistersAndKeptTo14Characters) {
    // The cases build on each other: register 6 gets the 14 letters that register 7 is then
    // refused. "State15" is free for register 3 although it is the default name of register 15.
    struct Case {
        uint16_t reg;
        const char* name;
        int16_t result;
        const char* stored;
    } cases[] = {
        {3, "State3", -1, "State3"},                             // its own name counts
        {4, "State10", -1, "State4"},                            // another register's
        {3, "State15", 0, "State15"},                            // registers above 10 are not compared
        {6, "ABCDEFGHIJKLMNOPQRST", 0, "ABCDEFGHIJKLMN"},        // cut to the room
        {7, "ABCDEFGHIJKLMNxyz", -1, "State7"},                  // the same once cut
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saveRecall->changeName(c.reg, c.name), c.result) << c.name;
        EXPECT_EQ(name(c.reg), c.stored) << c.name;
    }
    uint16_t reg = 99;
    // The lookup finds register 3, not register 15 with the same default name, and it minds upper
    // and lower case.
    EXPECT_EQ(saveRecall->getRegisterNumber("State15", &reg), 0);
    EXPECT_EQ(reg, 3);
    EXPECT_EQ(saveRecall->getRegisterNumber("state15", &reg), -1);
    // No *SAV came before, so changeName itself must have written the name to the table file.
    restart();
    EXPECT_EQ(name(6), "ABCDEFGHIJKLMN");
}

TEST_F(StateRegisters, SavedStateHoldsTheSensorModeAsLastWexelMode) {
    writeEnum(IST_sense_sensorMode, SENS_PEAK);
    writeEnum(IST_sense_lastWexelMode, SENS_CW);
    ask("*SAV 1");
    // Saving puts the sensor mode into the stored copy alone; the live item keeps SENS_CW. After
    // the recall it is SENS_PEAK, which it never was when the state was saved.
    EXPECT_EQ(readEnum(IST_sense_lastWexelMode), SENS_CW);
    writeEnum(IST_sense_sensorMode, SENS_CW);
    ask("*RCL 1");
    EXPECT_EQ(readEnum(IST_sense_lastWexelMode), SENS_PEAK);
    EXPECT_EQ(readEnum(IST_sense_sensorMode), SENS_PEAK);
    EXPECT_TRUE(errors().empty());
}

TEST_F(StateRegisters, RecallKeepsTheGpibAddressAndTheLanguage) {
    Qzl_Int32 address = 7;
    is->safeWrite(is, IST_qvibAddress, &address, 0, QZL_TYPE_I32);
    writeEnum(IST_lang_mode, 2);
    ASSERT_EQ(saveRecall->saveState(4), hap_OK);
    // The live address now differs from the saved 7. A recall that brought 7 back would move the
    // instrument away from the address its controller is using.
    address = 21;
    is->safeWrite(is, IST_qvibAddress, &address, 0, QZL_TYPE_I32);
    writeEnum(IST_lang_mode, 0);
    ask("*RCL 4");
    EXPECT_EQ(readI32(IST_qvibAddress), 21);
    EXPECT_EQ(readEnum(IST_lang_mode), 0);
    EXPECT_TRUE(errors().empty());
}

// Under an older model's language registers up to 19 are saved; the memory
// figures count registers 0 to 10 alone.
TEST_F(StateRegisters, OldModelRegistersAreOutsideTheMemoryFigures) {
    writeEnum(IST_lang_mode, 1);
    ASSERT_EQ(saveRecall->saveState(15), hap_OK);
    EXPECT_TRUE(saveRecall->isUsed(15));
    EXPECT_EQ(saveRecall->getMemoryUsed(), 0);
    ASSERT_EQ(saveRecall->saveState(10), hap_OK);
    // Registers 0 to 10 are eleven, so one saved register uses an eleventh of the room. Register
    // 15 is still saved but adds nothing.
    EXPECT_EQ(saveRecall->getMemoryUsed(), saveRecall->getMemoryAvailable() / 11);
    EXPECT_TRUE(errors().empty());
}

}  // namespace
