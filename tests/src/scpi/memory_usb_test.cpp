// MEMory:USB with a simulated USB power sensor on channel C: the text each
// command sends, names checked before they are put in quotes, and the
// meter's mirror of the sensor's tables changed only by what the sensor took.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "src/meas/sensor.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/meas/usb_channel_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Calls the mem_usb_* handlers directly and checks three results: the code each returns, the text
// that sent() logged, and the state of fdoTable's FDO_SET_USB_C tables. usb() and list() build the
// arguments the parser would pass, in members that the next call overwrites. Tests that need a
// sensor call attach() first, then either give canned replies with answer() or, in the last test,
// let the simulated sensor's own memory reply. Handlers work on the global fdoTable and
// saveRecall, so the fixture sets up and removes the registers around each test.
class MemoryUsb : public UsbChannelFixture {
protected:
    void SetUp() override {
        UsbChannelFixture::SetUp();
        // The move test expects a register's name to be refused as a new table name, so the
        // handlers need registers behind the global.
        regs_ = std::make_unique<SaveRecall>();
        saveRecall = regs_.get();
    }
    void TearDown() override {
        // The global is cleared before its object is freed, so nothing that runs in the base
        // TearDown can reach a deleted object through it.
        saveRecall = nullptr;
        regs_.reset();
        UsbChannelFixture::TearDown();
    }
    // The sensor plugged into C, known to the channel as a USB sensor, with
    // mirror table 0 named LOSS1.
    void attach() {
        attachC();
        chanC()->sensor->setType(chanC()->sensor, Y_SERIES, NOT_KNOWN, STD);
        // The name goes straight into the mirror, not through a handler. Tests that expect sent()
        // to be empty after attach() rely on this.
        uint8_t name[] = "LOSS1";
        fdoTable->changeName(FDO_SET_USB_C, 0, name);
    }
    // The suffix of the command header picks the channel: 1 is C and 2 is D. The array is a
    // member, so the pointer stays valid after the return, but the next call changes its value.
    Qzl_IntAlignStruct* usb(int n) {
        subop_[0].levelValues[0] = Qzl_Int16(n);
        return subop_;
    }
    // A list request of numbers (ratios for gains, Hz for frequencies).
    Se_Fop* list(const std::vector<double>& values) {
        // The vector gets its full size before any address is taken, because parmPtr keeps
        // pointers into it. A request is therefore good only until the next list() call.
        parms_.assign(values.size(), Se_Parm{});
        f_ = {};
        f_.nparms = Qzl_UInt16(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            parms_[i].f64.dataType = SE_DATA_NUMERIC;
            parms_[i].f64.value = values[i];
            f_.parmPtr[i] = reinterpret_cast<Se_ParmOp*>(&parms_[i]);
        }
        return f_.fop();
    }
    // The length comes from count, so the block needs no terminating NUL.
    std::string text(const Qzl_Block& b) { return std::string(reinterpret_cast<char*>(b.blockPtr), size_t(b.count)); }
    std::string mirrorName(uint16_t t) {
        // The buffer is zeroed and one byte longer than NAME_LENGTH, so a name that fills the
        // whole length still ends in a NUL.
        uint8_t name[FdoTable::NAME_LENGTH + 1] = {};
        fdoTable->getUsbChCDName(t, name, CHANNEL_C);
        return reinterpret_cast<char*>(name);
    }
    std::unique_ptr<SaveRecall> regs_;
    Qzl_IntAlignStruct subop_[2] = {};
    std::vector<Se_Parm> parms_;
    Se_FopN<81> f_{};
};

TEST_F(MemoryUsb, WithoutASensorEveryCommandAnswersHardwareMissing) {
    Qzl_Block b{};
    char name[] = "LOSS1";
    EXPECT_EQ(mem_usb_cat_all_q(usb(2), &b), HAP_HARDWARE_MISSING);
    EXPECT_EQ(mem_usb_cat_all_q(usb(1), &b), HAP_HARDWARE_MISSING);
    EXPECT_EQ(mem_usb_tabl_sel(usb(1), name), HAP_HARDWARE_MISSING);
    EXPECT_EQ(mem_usb_cle_tabl(usb(1)), HAP_HARDWARE_MISSING);
    // A sensor on C does not help suffix 2, which asks for channel D.
    attach();
    EXPECT_EQ(mem_usb_cat_all_q(usb(2), &b), HAP_HARDWARE_MISSING);   // D has none
    EXPECT_EQ(sent(), std::vector<std::string>{});
}

TEST_F(MemoryUsb, QueriesAreAnsweredByTheSensor) {
    attach();
    answer("MEM:CAT:ALL?", "0,26400,\"LOSS1,FDO,0\"");
    answer("MEM:FREE:TABL?", "26400,0");
    answer("MEM:NST?", "10");
    answer("MEM:STAT:DEF? 'BENCH'", "3");
    Qzl_Block b{};
    EXPECT_EQ(mem_usb_cat_all_q(usb(1), &b), hap_OK);
    EXPECT_EQ(text(b), "0,26400,\"LOSS1,FDO,0\"");
    EXPECT_EQ(mem_usb_free_tabl_q(usb(1), &b), hap_OK);
    EXPECT_EQ(text(b), "26400,0");
    Qzl_UInt16 n = 0;
    EXPECT_EQ(mem_usb_free_nst_q(usb(1), &n), hap_OK);
    EXPECT_EQ(n, 10);
    char bench[] = "BENCH";
    EXPECT_EQ(mem_usb_stat_def_q(usb(1), bench, &n), hap_OK);
    EXPECT_EQ(n, 3);
    // The setting form puts the number after the quoted name, and it returns hap_OK without a
    // canned reply.
    EXPECT_EQ(mem_usb_stat_def(usb(1), bench, 4), hap_OK);
    EXPECT_EQ(sent(), (std::vector<std::string>{"MEM:CAT:ALL?", "MEM:FREE:TABL?", "MEM:NST?", "MEM:STAT:DEF? 'BENCH'",
                                                "MEM:STAT:DEF 'BENCH',4"}));
}

// A name that would close the quotes and add a command is refused before
// anything is sent; so is one a sensor catalogue brought into the mirror.
TEST_F(MemoryUsb, NamesAreCheckedBeforeTheyAreQuoted) {
    attach();
    uint8_t bad[] = "X';*RST";
    // The bad name now exists in the mirror, so a select that only looked names up would find it
    // and send it. The form of the name has to be checked as well.
    fdoTable->changeName(FDO_SET_USB_C, 1, bad);
    // One name each with a quote, with a separator, with 13 characters and with a space.
    for (const char* n : {"X';*RST", "A;B", "THIRTEEN_CHAR", "a b"}) {
        // The handlers take a char*, so each literal is copied to a writable buffer, with one more
        // byte for its NUL.
        std::vector<char> name(n, n + std::strlen(n) + 1);
        std::vector<char> other = {'N', 'E', 'W', '\0'};
        Qzl_UInt16 reg = 0;
        EXPECT_EQ(mem_usb_stat_def(usb(1), name.data(), 1), hap_illegalParmValue) << n;
        EXPECT_EQ(mem_usb_stat_def_q(usb(1), name.data(), &reg), hap_illegalParmValue) << n;
        EXPECT_EQ(mem_usb_cle_name(usb(1), name.data()), hap_illegalParmValue) << n;
        EXPECT_EQ(mem_usb_tabl_sel(usb(1), name.data()), hap_illegalParmValue) << n;
        // The bad name is tried as source and then as destination, each time beside a well-formed
        // one, so both arguments must be checked.
        EXPECT_EQ(mem_usb_tabl_move(usb(1), name.data(), other.data()), hap_illegalParmValue) << n;
        EXPECT_EQ(mem_usb_tabl_move(usb(1), other.data(), name.data()), hap_illegalParmValue) << n;
    }
    EXPECT_EQ(sent(), std::vector<std::string>{});
    EXPECT_EQ(fdoTable->getSelectedTable(FDO_SET_USB_C), INVALID_TABLE_NUM);
}

TEST_F(MemoryUsb, SelectionAndListsFollowWhatTheSensorTook) {
    attach();
    char meterOnly[] = "CUSTOM_A";   // a name of the meter's own tables only
    EXPECT_EQ(mem_usb_tabl_sel(usb(1), meterOnly), hap_illegalParmValue);
    Qzl_Float64 count = 0;
    // With no table selected the two queries still succeed: the point count is 9.91e37, SCPI's
    // not-a-number, and the selected name is an empty block. Reading or writing a list is a
    // settings conflict instead.
    EXPECT_EQ(mem_usb_tabl_gain_magn_poin_q(usb(1), &count), hap_OK);
    EXPECT_EQ(count, 9.91e37);
    Qzl_Block b{};
    EXPECT_EQ(mem_usb_tabl_sel_q(usb(1), &b), hap_OK);
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(mem_usb_tabl_freq(usb(1), list({50e6}), nullptr), HAP_SETTINGS_CONFLICT);
    EXPECT_EQ(mem_usb_tabl_freq_q(usb(1), &b), HAP_SETTINGS_CONFLICT);
    EXPECT_EQ(sent(), std::vector<std::string>{});

    char loss1[] = "LOSS1";
    EXPECT_EQ(mem_usb_tabl_sel(usb(1), loss1), hap_OK);
    EXPECT_EQ(fdoTable->getSelectedTable(FDO_SET_USB_C), 0);
    EXPECT_EQ(fdoTable->getSelectedTable(FDO_SET_OWN), INVALID_TABLE_NUM);   // the meter's own are untouched
    EXPECT_EQ(mem_usb_tabl_freq(usb(1), list({50e6, 1.5e9}), nullptr), hap_OK);
    EXPECT_EQ(mem_usb_tabl_gain_magn(usb(1), list({0.985, 0.97}), nullptr), hap_OK);
    // Frequencies are sent scaled with three decimals, so 1.5e9 Hz becomes 1.500GHz. Gains are
    // sent in percent, so the ratio 0.985 becomes 98.5.
    EXPECT_EQ(sent(), (std::vector<std::string>{"MEM:TABL:SEL 'LOSS1'", "MEM:TABL:FREQ 50.000MHz,1.500GHz",
                                                "MEM:TABL:GAIN 98.5,97.0"}));
    uint32_t kHz = 0;
    double ratio = 0;
    // Point 1 is the second pair. The mirror holds 1.5e9 Hz as 1500000 kHz and the gain as the
    // ratio 0.97, not as the percentage that was sent.
    fdoTable->getPoint(FDO_SET_USB_C, 0, 1, &kHz, &ratio);
    EXPECT_EQ(kHz, 1500000u);
    EXPECT_DOUBLE_EQ(ratio, 0.97);

    // Refused lists send nothing and leave the mirror.
    sensor_.ClearLog();
    // The repeated 2e6 breaks the ascending order. The handler returns hap_OK here, so only the
    // queue shows the refusal.
    EXPECT_EQ(mem_usb_tabl_freq(usb(1), list({1e6, 2e6, 2e6}), nullptr), hap_OK);   // the order error is queued
    EXPECT_EQ(mem_usb_tabl_freq(usb(1), list({500}), nullptr), hap_argOutOfRange);
    EXPECT_EQ(mem_usb_tabl_gain_magn(usb(1), list({1.51}), nullptr), hap_argOutOfRange);
    EXPECT_EQ(sent(), std::vector<std::string>{});
    EXPECT_EQ(fdoTable->getNumFrequencies(FDO_SET_USB_C, 0), 2);
    // Just one entry is expected: the two out-of-range lists report through their return codes and
    // queue nothing.
    const auto queued = errors();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].first, -220);

    // Now that a table is selected, the count comes from the sensor instead of being 9.91e37.
    answer("MEM:TABL:GAIN:POIN?", "2");
    EXPECT_EQ(mem_usb_tabl_gain_magn_poin_q(usb(1), &count), hap_OK);
    EXPECT_EQ(count, 2);
}

TEST_F(MemoryUsb, MoveAndClearKeepTheMirrorInStep) {
    attach();
    char loss1[] = "LOSS1", cable[] = "CABLE", state4[] = "State4", custom[] = "CUSTOM_B", none[] = "NO_SUCH";
    EXPECT_EQ(mem_usb_tabl_move(usb(1), loss1, state4), HAP_FILE_NAME_ERROR);   // a register's
    EXPECT_EQ(mem_usb_tabl_move(usb(1), loss1, custom), HAP_FILE_NAME_ERROR);   // another mirror table's
    EXPECT_EQ(mem_usb_tabl_move(usb(1), none, cable), HAP_FILE_NAME_NOT_FOUND);
    EXPECT_EQ(sent(), std::vector<std::string>{});
    EXPECT_EQ(mem_usb_tabl_move(usb(1), loss1, cable), hap_OK);
    EXPECT_EQ(mirrorName(0), "CABLE");
    // newFrequencies() is given no table number and fills the selected table, so table 0 is
    // selected first. The point gives the clear below something to remove.
    fdoTable->select(FDO_SET_USB_C, 0);
    double hz[] = {1e9};
    fdoTable->newFrequencies(FDO_SET_USB_C, hz, 1);
    // The table is cleared under its new name, which works only if the move renamed it in the
    // mirror too.
    EXPECT_EQ(mem_usb_cle_name(usb(1), cable), hap_OK);
    EXPECT_EQ(fdoTable->getNumFrequencies(FDO_SET_USB_C, 0), 0);
    EXPECT_EQ(mem_usb_cle_tabl(usb(1)), hap_OK);
    EXPECT_EQ(sent(), (std::vector<std::string>{"MEM:TABL:MOVE 'LOSS1','CABLE'", "MEM:CLE:NAME 'CABLE'",
                                                "MEM:CLE:TABL"}));
}

// The sensor's own memory answers: the mirror is read from it, and what the
// handlers send lands in the sensor's tables and its file.
TEST_F(MemoryUsb, TheSimulatedSensorKeepsWhatItIsSent) {
    // The process id keeps test processes running at the same time from sharing a file, and a
    // leftover under the same name is removed before the sensor opens it.
    const std::string file = tempFileName("duo-memory-usb-" + std::to_string(::getpid()) + ".mem");
    std::remove(file.c_str());
    sensor_.SetMemoryFile(file);
    // An empty handler takes the canned replies out of the way, so the simulator answers from its
    // own memory.
    sensor_.SetHandler({});
    attach();
    // attach() names only table 0, so the TABLE2 expected at index 1 comes from this read.
    fdoTable->updateUSBFdoTableContent(CHANNEL_C);
    EXPECT_EQ(mirrorName(1), "TABLE2");
    char table2[] = "TABLE2";
    EXPECT_EQ(mem_usb_tabl_sel(usb(1), table2), hap_OK);
    EXPECT_EQ(mem_usb_tabl_freq(usb(1), list({50e6, 1.5e9}), nullptr), hap_OK);
    EXPECT_EQ(mem_usb_tabl_gain_magn(usb(1), list({0.985, 0.97}), nullptr), hap_OK);
    EXPECT_EQ(errors(), (std::vector<std::pair<int, std::string>>{}));
    // A second memory object loads the same file, so the checks see what was written to disk and
    // not what the sensor still holds in memory. It keeps gains in percent.
    UsbSensorMemory kept;
    kept.SetFile(file);
    ASSERT_GE(kept.tables.size(), 2u);
    EXPECT_EQ(kept.tables[1].hz, (std::vector<double>{50e6, 1.5e9}));
    EXPECT_EQ(kept.tables[1].pct, (std::vector<double>{98.5, 97.0}));
    Qzl_Block b{};
    EXPECT_EQ(mem_usb_tabl_gain_magn_q(usb(1), &b), hap_OK);
    EXPECT_EQ(text(b), "9.850000e+01,9.700000e+01");
    std::remove(file.c_str());
}

}  // namespace
