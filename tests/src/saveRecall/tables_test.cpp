// The cal-factor and offset tables: the factory tables of a first start,
// their files (layout, byte order, checksum) and how a damaged one is met,
// the lookups, the SCPI changes, and the file object under them.
#include <cstring>
#include <filesystem>

#include "qzl/core/scum.h"
#include "include/channel.h"
#include "tests/support/call_trace.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/saveRecall/table_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "table_fixture.h"

namespace {

namespace fs = std::filesystem;

uint16_t be16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }
uint32_t be32(const std::vector<uint8_t>& b, size_t at) { return uint32_t(be16(b, at)) << 16 | be16(b, at + 2); }
uint64_t be64(const std::vector<uint8_t>& b, size_t at) { return uint64_t(be32(b, at)) << 32 | be32(b, at + 4); }
double beDouble(const std::vector<uint8_t>& b, size_t at) {
    uint64_t bits = be64(b, at);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
// The checksum a file must start with: the complement of the 16-bit sum of
// the record's bytes.
uint16_t recordChecksum(const std::vector<uint8_t>& file) {
    uint32_t sum = 0;
    for (size_t i = 2; i < file.size(); ++i) sum += file[i];
    return static_cast<uint16_t>(~sum);
}

class TablesTest : public TableFixture {
protected:
    // Table `t` of the cal-factor tables holds the points (kHz, 0.1 %) and
    // the reference cal factor, through the SCPI changes.
    void cfPoints(uint16_t t, std::vector<std::pair<double, double>> hzRatio, double rcf = 1.0) {
        std::vector<double> hz, v{rcf};
        for (auto [f, r] : hzRatio) {
            hz.push_back(f);
            v.push_back(r);
        }
        cf_->select(t);
        cf_->newFrequencies(hz.data(), static_cast<uint16_t>(hz.size()));
        cf_->newCfs(v.data(), static_cast<uint16_t>(v.size()));
    }
    void fdoPoints(uint16_t t, std::vector<std::pair<double, double>> hzRatio) {
        std::vector<double> hz, v;
        for (auto [f, r] : hzRatio) {
            hz.push_back(f);
            v.push_back(r);
        }
        fdo_->select(FDO_SET_OWN, t);
        fdo_->newFrequencies(FDO_SET_OWN, hz.data(), static_cast<uint16_t>(hz.size()));
        fdo_->newOffsets(FDO_SET_OWN, v.data(), static_cast<uint16_t>(v.size()));
    }
    uint16_t cfAt(uint16_t t, uint32_t kHz) {
        uint16_t cf = 0;
        EXPECT_EQ(cf_->getCf(t, kHz, &cf), 0);
        return cf;
    }
    double offsetAt(uint16_t t, uint32_t kHz) {
        double offset = 0;
        EXPECT_EQ(fdo_->getOffset(t, kHz, &offset), 0);
        return offset;
    }
};

TEST_F(TablesTest, AFirstStartHasTheFactoryTablesAndWritesNoFile) {
    const char* cfNames[] = {"DEFAULT", "6221A",    "6222A",    "6223A",    "6221D",    "6225A",    "R6226A",
                             "Q6226A",  "R6226D",   "6227A",    "CUSTOM_0", "CUSTOM_1", "CUSTOM_2", "CUSTOM_3",
                             "CUSTOM_4", "CUSTOM_5", "CUSTOM_6", "CUSTOM_7", "CUSTOM_8", "CUSTOM_9"};
    for (uint16_t t = 0; t < CfTable::TABLES; ++t) EXPECT_EQ(cfName(t), cfNames[t]);
    for (uint16_t t = 0; t < FdoTable::TABLES; ++t) EXPECT_EQ(fdoName(t), std::string("CUSTOM_") + char('A' + t));
    EXPECT_EQ(cf_->getSize(9), 54);
    EXPECT_TRUE(cf_->listsEqual(9));
    EXPECT_EQ(cf_->getMemoryUsed(), 1178);
    EXPECT_EQ(cf_->getMemoryAvailable(), 13440);
    EXPECT_EQ(fdo_->getMemoryAvailable(), 13200);
    for (uint32_t kHz : {1u, 100u, 1500000u, 110000000u, 200000000u}) {
        EXPECT_EQ(cfAt(0, kHz), 1000) << kHz;
        EXPECT_EQ(offsetAt(4, kHz), 1.0) << kHz;
    }
    EXPECT_EQ(cfAt(2, 100), 980);   // 6222A at its first point
    for (const char* dir : {"/save/cfTables", "/save/fdoTables"}) {
        ASSERT_TRUE(fs::is_directory(hostFile(dir))) << dir;
        EXPECT_TRUE(fs::is_empty(hostFile(dir))) << dir;
    }
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(cf_->getSelectedTable(), INVALID_TABLE_NUM);
    EXPECT_EQ(fdo_->getSelectedTable(FDO_SET_USB_C), INVALID_TABLE_NUM);
}

TEST_F(TablesTest, ACalFactorTableSurvivesARestartInABigEndianFile) {
    uint8_t name[] = "LOSS_1";
    ASSERT_EQ(cf_->changeName(13, name), 0);
    cfPoints(13, {{1.0000009e9, 0.99}, {2e9, 0.98}}, 0.9856);
    restart();
    EXPECT_EQ(cfName(13), "LOSS_1");
    EXPECT_EQ(cf_->getNumFrequencies(13), 2);
    EXPECT_EQ(cf_->getNumCfs(13), 3);
    uint16_t rcf = 0;
    cf_->getRcf(13, &rcf);
    EXPECT_EQ(rcf, 986);                   // rounded half up
    EXPECT_EQ(cfAt(13, 1500000), 985);     // between 99.0 % and 98.0 %
    cf_->select(13);
    double hz[CfTable::SLOTS];
    ASSERT_EQ(cf_->getFrequencies(hz), 2);
    EXPECT_EQ(hz[0], 1e9);                 // truncated to whole kHz
    EXPECT_TRUE(errors().empty());

    std::vector<uint8_t> file = readFile("/save/cfTables/13");
    ASSERT_EQ(file.size(), 674u);
    EXPECT_EQ(be16(file, 0), recordChecksum(file));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[2])), "LOSS_1");
    EXPECT_EQ(be16(file, 2 + 16), 2);      // freqPts
    EXPECT_EQ(be16(file, 2 + 18), 3);      // cfPts
    EXPECT_EQ(be16(file, 2 + 20), 986);    // rcf
    EXPECT_EQ(be32(file, 2 + 24), 1000000u);
    EXPECT_EQ(be16(file, 2 + 24 + 4), 990);
    EXPECT_EQ(be32(file, 2 + 24 + 8), 2000000u);
    EXPECT_EQ(be16(file, 2 + 24 + 8 + 4), 980);
    EXPECT_FALSE(fs::exists(hostFile("/save/cfTables/12")));   // only the changed table
}

TEST_F(TablesTest, AnOffsetTableSurvivesARestartWithBigEndianDoubles) {
    fdoPoints(2, {{1e9, 1.0}, {2e9, 0.5}});
    restart();
    EXPECT_EQ(offsetAt(2, 1500000), 0.75);
    EXPECT_EQ(offsetAt(2, 10), 1.0);         // below the first point
    EXPECT_EQ(offsetAt(2, 90000000), 0.5);   // above the last
    std::vector<uint8_t> file = readFile("/save/fdoTables/02");
    ASSERT_EQ(file.size(), 1322u);
    EXPECT_EQ(be16(file, 0), recordChecksum(file));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[2])), "CUSTOM_C");
    EXPECT_EQ(be16(file, 2 + 16), 2);
    EXPECT_EQ(be16(file, 2 + 18), 2);
    EXPECT_EQ(be32(file, 2 + 24 + 16), 2000000u);
    EXPECT_EQ(be64(file, 2 + 24 + 16 + 8), 0x3FE0000000000000u);   // 0.5
    EXPECT_EQ(beDouble(file, 2 + 24 + 8), 1.0);
}

// A damaged file costs its own table only, which falls back to its default,
// and says so once in the error queue.
TEST_F(TablesTest, ADamagedTableFileGivesCalibrationMemoryLostAndTheDefault) {
    struct Case {
        const char* path;
        size_t at;       // byte changed; the file is cut there when cut is set
        bool cut;
    };
    const Case cases[] = {{"/save/cfTables/01", 30, false},
                          {"/save/cfTables/01", 0, false},
                          {"/save/cfTables/01", 400, true},
                          {"/save/fdoTables/03", 1000, false},
                          {"/save/fdoTables/03", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " at " + std::to_string(c.at));
        cfPoints(1, {{1e9, 0.5}});
        cfPoints(5, {{1e9, 0.5}});
        fdoPoints(3, {{1e9, 0.5}});
        std::vector<uint8_t> file = readFile(c.path);
        if (c.cut) file.resize(c.at);
        else file[c.at] ^= 0x10;
        writeFile(c.path, file);
        restart();
        EXPECT_EQ(errors(), (std::vector<std::pair<int, std::string>>{{-313, "Calibration memory lost;storage fault"}}));
        if (c.path[6] == 'c') {
            EXPECT_EQ(cf_->getSize(1), 19);         // 6221A as it left the factory
            EXPECT_EQ(cfAt(1, 18000000), 918);
            EXPECT_EQ(offsetAt(3, 1000000), 0.5);   // the others kept
        } else {
            EXPECT_EQ(offsetAt(3, 1000000), 1.0);
            EXPECT_EQ(cfAt(1, 1000000), 500);
        }
        EXPECT_EQ(cfAt(5, 1000000), 500);
    }
}

TEST_F(TablesTest, CalFactorLookupAndCounting) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> points;
        uint32_t kHz;
        uint16_t cf;
    };
    const Case cases[] = {
        {"empty", {}, 1000000, 1000},
        {"one point", {{1e9, 0.95}}, 40000000, 950},
        {"below the first", {{1e9, 0.99}, {2e9, 0.98}}, 100, 990},
        {"above the last", {{1e9, 0.99}, {2e9, 0.98}}, 3000000, 980},
        {"between", {{1e9, 0.99}, {2e9, 0.98}}, 1500000, 985},
    };
    for (const Case& c : cases) {
        cfPoints(14, c.points);
        if (c.points.empty()) cf_->clearTable(14);
        EXPECT_EQ(cfAt(14, c.kHz), c.cf) << c.what;
    }
    // Frequencies but no cal factors: no lookup, the size is the frequencies.
    cfPoints(14, {{1e9, 0.9}, {2e9, 0.9}, {3e9, 0.9}});
    cf_->clearCfPts(14);
    EXPECT_EQ(cfAt(14, 1000000), 1000);
    EXPECT_EQ(cf_->getSize(14), 3);
    EXPECT_FALSE(cf_->listsEqual(14));
    // Deleting the middle of three points moves the third down; the last
    // point's deletion takes the reference with it.
    cfPoints(14, {{1e9, 0.91}, {2e9, 0.92}, {3e9, 0.93}});
    EXPECT_EQ(cf_->deleteEntry(14, 1), 0);
    uint32_t kHz = 0;
    uint16_t cf = 0;
    cf_->fetch(14, 1, &kHz, &cf);
    EXPECT_EQ(kHz, 3000000u);
    EXPECT_EQ(cf, 930);
    cf_->deleteEntry(14, 1);
    cf_->deleteEntry(14, 0);
    EXPECT_EQ(cf_->getNumFrequencies(14), 0);
    EXPECT_EQ(cf_->getNumCfs(14), 0);
    // The old-model path creates a point in an unused slot.
    EXPECT_EQ(cf_->setFreq(15, 0, 500000), 0);
    EXPECT_EQ(cf_->getNumFrequencies(15), 1);
    EXPECT_EQ(cf_->getNumCfs(15), 2);
    EXPECT_EQ(cfAt(15, 1), 1000);
    EXPECT_EQ(cf_->setFreq(15, 81, 1), 0xFFFF);
    // Names: blanks of the stored name do not count, case does.
    uint16_t index = 0;
    EXPECT_TRUE(cf_->isTableName(const_cast<char*>("CUSTOM_3"), &index));
    EXPECT_EQ(index, 13);
    EXPECT_FALSE(cf_->isTableName(const_cast<char*>("custom_3"), &index));
    uint8_t longName[] = "ABCDEFGHIJKLMNO";
    EXPECT_EQ(cf_->changeName(3, longName), -1);
    EXPECT_EQ(cf_->getSize(20), -1);
}

// Clearing the table a channel uses switches the channel's correction off
// and gives it back its own reference cal factor.
TEST_F(TablesTest, ClearingAnAttachedCalFactorTableDetachesItsChannel) {
    cfPoints(16, {{1e9, 0.9}}, 0.95);
    Qzl_Float64 own = 0.97;
    istateHandle->safeWrite(istateHandle, IST_cal_rcf, &own, CHANNEL_B, QZL_TYPE_F64);
    cf_->allocateChannel(CHANNEL_B, 16);
    Qzl_UInt16 sel = 16;
    Qzl_Boolean on = 1;
    istateHandle->safeWrite(istateHandle, IST_sense_corr_cset_sel, &sel, CHANNEL_B, QZL_TYPE_U16);
    istateHandle->safeWrite(istateHandle, IST_sense_corr_cset_state, &on, CHANNEL_B, QZL_TYPE_BOOLEAN);
    EXPECT_EQ(istReadF64(IST_cal_rcf, CHANNEL_B), 0.95);
    cf_->select(16);
    EXPECT_EQ(cf_->clearSelectedTable(), 0);
    EXPECT_FALSE(istReadBool(IST_sense_corr_cset_state, CHANNEL_B));
    EXPECT_FALSE(istReadBool(IST_cf_tableOnOffChB, 16));
    EXPECT_EQ(istReadF64(IST_cal_rcf, CHANNEL_B), 0.97);
    EXPECT_EQ(cf_->getSize(16), 0);
}

// A change through one channel's sensor tables while the front panel shows
// another list reaches the tables named, whatever the panel shows.
TEST_F(TablesTest, AnOperationActsOnTheSetItNamesWhateverThePanelShows) {
    fdo_->USBFdoTablesScreenChDEnable = true;   // the panel shows channel D's sensor
    fdoPoints(2, {{1e9, 0.5}});                 // own table C
    double hz[] = {1e9, 2e9};
    double ratio[] = {0.5, 0.25};
    for (FdoSet set : {FDO_SET_USB_C, FDO_SET_USB_D}) {
        fdo_->select(set, 2);
        fdo_->newFrequencies(set, hz, 2);
        fdo_->newOffsets(set, ratio, 2);
    }
    EXPECT_EQ(fdo_->screenSet(), FDO_SET_USB_D);
    // Channel C uses its sensor's third table.
    Qzl_UInt16 sel = 2;
    Qzl_Boolean on = 1;
    istateHandle->safeWrite(istateHandle, IST_sense_corr_cset2_sel, &sel, CHANNEL_C, QZL_TYPE_U16);
    istateHandle->safeWrite(istateHandle, IST_sense_corr_cset2_state, &on, CHANNEL_C, QZL_TYPE_BOOLEAN);
    fdo_->allocateChannel(CHANNEL_C, 2);

    EXPECT_EQ(fdo_->clearSelectedTable(FDO_SET_USB_C), 0);
    EXPECT_EQ(fdo_->getSize(FDO_SET_USB_C, 2), 0);
    EXPECT_EQ(fdo_->getSize(FDO_SET_USB_D, 2), 2);
    EXPECT_EQ(fdo_->getSize(FDO_SET_OWN, 2), 1);
    EXPECT_FALSE(istReadBool(IST_sense_corr_cset2_state, CHANNEL_C));
    EXPECT_FALSE(istReadBool(IST_fdo_tableOnOffChC, 2));
    EXPECT_EQ(offsetAt(2, 1000000), 0.5);
    uint8_t name[] = "RENAMED";
    EXPECT_EQ(fdo_->changeName(FDO_SET_USB_D, 4, name), 0);
    uint8_t got[FdoTable::NAME_LENGTH + 1] = {};
    fdo_->getUsbChCDName(4, got, CHANNEL_D);
    EXPECT_STREQ(reinterpret_cast<char*>(got), "RENAMED");
    EXPECT_EQ(fdoName(4), "CUSTOM_E");
    EXPECT_FALSE(fs::exists(hostFile("/save/fdoTables/04")));   // mirrors are not saved
    // The offsets of a mirror are percent; the size of the set named.
    fdo_->select(FDO_SET_USB_D, 2);
    double pct[FdoTable::SLOTS];
    ASSERT_EQ(fdo_->getOffsets(FDO_SET_USB_D, pct), 2);
    EXPECT_EQ(pct[1], 25.0);
    EXPECT_NEAR(FdoTable::convertOffsetUnit(3.0103, FDO_PERCENT), 200.0, 0.01);
    EXPECT_EQ(FdoTable::convertOffsetUnit(1.0, FDO_DB), 0.0);
}

// Sorting the edited table: ascending by frequency, equal frequencies kept
// in their order, the cursor on the point it was on, the file rewritten.
TEST_F(TablesTest, SortingFollowsThePointUnderTheCursor) {
    cfPoints(12, {{3e9, 0.93}, {1e9, 0.91}, {2e9, 0.92}, {2e9, 0.94}});
    cf_->screenTabPt = 12;
    cf_->sortTable(0);   // the cursor was on 3 GHz
    const std::vector<std::pair<uint32_t, uint16_t>> sorted = {{1000000, 910}, {2000000, 920}, {2000000, 940},
                                                               {3000000, 930}};
    auto cfList = [this] {
        std::vector<std::pair<uint32_t, uint16_t>> got;
        for (int16_t i = 0; i < cf_->getSize(12); ++i) {
            uint32_t kHz = 0;
            uint16_t cf = 0;
            cf_->fetch(12, i, &kHz, &cf);
            got.emplace_back(kHz, cf);
        }
        return got;
    };
    EXPECT_EQ(cfList(), sorted);
    EXPECT_EQ(cf_->screenCfPt, 3);
    restart();
    EXPECT_EQ(cfList(), sorted);

    fdoPoints(3, {{2e9, 0.2}, {1e9, 0.1}});
    fdo_->highlightedTable[FDO_SET_OWN] = 3;
    fdo_->sortTable(1);   // the cursor was on 1 GHz
    EXPECT_EQ(fdo_->highlightedPoint[FDO_SET_OWN], 0);
    restart();
    EXPECT_EQ(offsetAt(3, 1000000), 0.1);
    EXPECT_EQ(offsetAt(3, 2000000), 0.2);
    // A sensor's table shown on the panel is sorted in its mirror, not saved.
    const auto before = readFile("/save/fdoTables/03");
    fdo_->USBFdoTablesScreenChCEnable = true;
    fdo_->select(FDO_SET_USB_C, 3);
    double hz[] = {5e9, 4e9};
    fdo_->newFrequencies(FDO_SET_USB_C, hz, 2);
    fdo_->newOffsets(FDO_SET_USB_C, hz, 0);
    fdo_->highlightedTable[FDO_SET_USB_C] = 3;
    fdo_->sortTable(0);
    uint32_t kHz = 0;
    double offset = 0;
    fdo_->getPoint(FDO_SET_USB_C, 3, 0, &kHz, &offset);
    EXPECT_EQ(kHz, 4000000u);
    EXPECT_EQ(fdo_->highlightedPoint[FDO_SET_USB_C], 1);
    EXPECT_EQ(readFile("/save/fdoTables/03"), before);
}

// ---- the file object --------------------------------------------------------------------------

TEST_F(TablesTest, MissingDirectoriesAreRestoredParentFirst) {
    cfPoints(10, {{1e9, 0.5}});
    fs::remove_all(hostFile("/save"));
    EXPECT_TRUE(SavRcl::RestoreDirs());
    for (const char* dir : {"/save", "/save/cfTables", "/save/fdoTables", "/save/state"})
        EXPECT_TRUE(fs::is_directory(hostFile(dir))) << dir;
    char path[SavRcl::PATH_SIZE];
    cf_->PathFromReg(3, path);
    EXPECT_STREQ(path, "/save/cfTables/03");
    cf_->PathFromReg(12, path);
    EXPECT_STREQ(path, "/save/cfTables/12");
}

TEST_F(TablesTest, AFailedOpenLeavesTheVolumeFreeAndBadRequestsFail) {
    SavRclFileIo* io = SavRcl::io;
    ASSERT_NE(io, nullptr);
    EXPECT_FALSE(io->Open("/save/cfTables/07", SavRclFileIo::IO_READ));
    // The lock is free again: a save proceeds at once (it would wait for
    // ever otherwise).
    ASSERT_TRUE(io->Open("/save/cfTables/07", SavRclFileIo::IO_WRITE));
    EXPECT_FALSE(io->Seek(-1));
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_TRUE(io->Write(bytes, sizeof bytes));
    EXPECT_TRUE(io->Close());
    ASSERT_TRUE(io->Open("/save/cfTables/07", SavRclFileIo::IO_READ));
    uint8_t in[4] = {};
    EXPECT_TRUE(io->Seek(1));
    EXPECT_TRUE(io->Read(in, 2));
    EXPECT_EQ(in[0], 2);
    EXPECT_FALSE(io->Read(in, 2));   // past the end
    EXPECT_TRUE(io->Close());
    // A save replaces the file as a whole.
    ASSERT_TRUE(io->Open("/save/cfTables/07", SavRclFileIo::IO_WRITE));
    EXPECT_TRUE(io->Write(bytes, 1));
    EXPECT_TRUE(io->Close());
    EXPECT_EQ(readFile("/save/cfTables/07").size(), 1u);
    EXPECT_EQ(SavRclFileIo::IoToTffsMode(2), nullptr);
    EXPECT_STREQ(SavRclFileIo::IoToTffsMode(SavRclFileIo::IO_WRITE), "wb+");
    EXPECT_FALSE(io->Open("/save/cfTables/07", static_cast<SavRclFileIo::IoMode>(2)));
    EXPECT_TRUE(io->Open("/save/cfTables/07", SavRclFileIo::IO_READ));   // and still free
    EXPECT_TRUE(io->Close());
}

}  // namespace
