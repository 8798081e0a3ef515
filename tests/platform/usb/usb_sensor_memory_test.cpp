// The simulated USB sensor's memory: the MEM... texts the meter sends, the
// answers it parses, and the file that keeps the tables across a restart.
#include "platform/usb/usb_sensor_memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

class UsbSensorMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = makeTempDir("duo-usbmem");
        file_ = dir_ + "/sensor.mem";
        memory_.SetFile(file_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // The reply, or "E<code>" for a refusal.
    std::string run(const std::string& line, double hz = 1e9) {
        const size_t space = line.find(' ');
        std::string reply;
        UsbSensorMemory::Error error;
        const bool taken = memory_.Run(line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1),
                                       hz, &reply, &error);
        if (!taken) return "<not taken>";
        return error.code != 0 ? "E" + std::to_string(error.code) : reply;
    }
    std::string dir_, file_;
    UsbSensorMemory memory_;
};

TEST_F(UsbSensorMemoryTest, TablesAreEditedAsTheMeterWritesThem) {
    EXPECT_EQ(run("MEM:CAT:TABL?"), "24,26376,\"TABLE1,FDO,6\",\"TABLE2,FDO,6\",\"TABLE3,FDO,6\",\"TABLE4,FDO,6\"");
    EXPECT_EQ(run("MEM:TABL:FREQ 1GHz"), "E-221");   // nothing selected
    EXPECT_EQ(run("MEM:TABL:SEL 'NONE'"), "E-224");
    EXPECT_EQ(run("MEM:TABL:SEL 'TABLE2'"), "");
    EXPECT_EQ(run("MEM:TABL:FREQ 50.000MHz,1.500GHz"), "");
    EXPECT_EQ(run("MEM:TABL:GAIN 98.5, 97.0"), "");
    EXPECT_EQ(run("MEM:TABL:FREQ?"), "5.000000e+07,1.500000e+09");
    EXPECT_EQ(run("MEM:TABL:GAIN:POIN?"), "2");
    EXPECT_EQ(run("MEM:TABL:SEL?"), "TABLE2");
    EXPECT_EQ(run("MEM:FREE:TABL?"), "26370,30");
    EXPECT_EQ(run("MEM:TABL:MOVE 'TABLE2','CABLE'"), "");
    EXPECT_EQ(run("MEM:TABL:MOVE 'TABLE2','X'"), "E-256");
    EXPECT_EQ(run("MEM:STAT:DEF 'BENCH',3"), "");
    EXPECT_EQ(run("MEM:STAT:DEF? 'BENCH'"), "3");
    EXPECT_EQ(run("*RST"), "<not taken>");
    // The table chosen for correction gives the offset at the sensor's frequency.
    EXPECT_EQ(run("SENS:CORR:CSET2:SEL 'CABLE'"), "<not taken>");   // kept as a setting too
    EXPECT_EQ(run("SENS:CORR:FDOF?", 775e6), "9.775000e+01");
    // A restart finds the same memory.
    UsbSensorMemory again;
    again.SetFile(file_);
    ASSERT_EQ(again.tables.size(), 4u);
    EXPECT_EQ(again.tables[1].name, "CABLE");
    EXPECT_EQ(again.tables[1].hz, (std::vector<double>{50e6, 1.5e9}));
    EXPECT_EQ(again.tables[1].pct, (std::vector<double>{98.5, 97.0}));
    EXPECT_EQ(again.registers[3], "BENCH");
    EXPECT_EQ(run("MEM:CLE:NAME 'CABLE'"), "");
    EXPECT_EQ(run("MEM:TABL:FREQ:POIN?"), "0");
}

// A sensor may report more tables and longer names than the meter keeps.
TEST_F(UsbSensorMemoryTest, AnyNumberOfTablesAndNamesOfAnyLength) {
    memory_.tables.clear();
    for (int t = 0; t < 12; ++t) memory_.tables.push_back({"T" + std::to_string(t) + "_A_VERY_LONG_TABLE_NAME", {}, {}});
    const std::string catalogue = run("MEM:CAT:TABL?");
    EXPECT_NE(catalogue.find("\"T11_A_VERY_LONG_TABLE_NAME,FDO,0\""), std::string::npos);
}

}  // namespace
