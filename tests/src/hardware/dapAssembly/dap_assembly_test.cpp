// The acquisition board assembly on the simulated boards: bring-up, the
// register map and its latch names, identity, versions, the board's flash and
// temperature-sensor drivers and the update of its images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bus.h"
#include "platform/dap_board.h"
#include "platform/pci.h"
#include "src/hardware/dap_assembly.h"
#include "tests/src/hardware/hardware_fixture.h"
#include "tests/support/mem_stream.h"
#include "tests/support/output_capture.h"

namespace {

// Every named field of one board, without the board's prefix.
const char* const kGoldenLatches = R"(ADC Max Abs Val
ADC Max Abs Val Acq Only
ADC Overrange Status
Acq Data Type Sel Cmd
Acq Link Enable Cmd
Acq Post Trig Count Cmd
Acq Pre Trig Count Cmd
Acq Run Cmd
Acq Size Cmd
Acq Test Src Enable Cmd
DAC Data Cmd
DAC Dev Select Cmd
DAC Quick Propogate Cmd
DAC Select Cmd
DSP DIV0
DSP DIV1
DSP DIV2
DSP DIV3
DSP DMASTAT
DSP Interrupt Control
DSP Interrupt Status
DSP Link Fifo
DSP Link Fifo Ctrl
DSP Link Fifo Direction
DSP Link Fifo RX Byte Swap
DSP Link Fifo Status
DSP MR0CS0
DSP MR0CS1
DSP MSGR0
DSP MSGR1
DSP MSGR2
DSP MSGR3
DSP MSGR4
DSP SYSTAT
DSP Soft Reset Cmd
DSP VIRPT
Front-End Interrupt Control
Front-End Interrupt Status
LPA Curr Ch Status
LPA Next Ch Status
LPA Sim Enable Cmd
Post Trig Done Status
Trig Enable Cmd
Trig Free Run Cmd
Trig Holdoff Enable Cmd
Trig Holdoff/Burst Idle Duration Cmd
Trig Invert Analog Cmd
Trig Invert Burst Cmd
Trig Invert External Cmd
Trig Lwr Lvl Cmd
Trig Qual Curr Ch Cmd
Trig Qual Enable Cmd
Trig Qual Invert Cmd
Trig Qual Next Ch Cmd
Trig Upr Lvl Cmd
acquired
acquisition_buffer_0_base_address
acquisition_buffer_0_end_offset
acquisition_buffer_0_negative_trig_address
acquisition_buffer_0_positive_trig_address
acquisition_buffer_0_size
acquisition_buffer_0_trig_time_stamp
acquisition_buffer_1_base_address
acquisition_buffer_1_end_offset
acquisition_buffer_1_negative_trig_address
acquisition_buffer_1_positive_trig_address
acquisition_buffer_1_size
acquisition_buffer_1_trig_time_stamp
back_to_zero_0
back_to_zero_1
buffer_0_min_value
buffer_0_peak_value
buffer_1_min_value
buffer_1_peak_value
buffer_looped_0
buffer_looped_1
cal_data
captured
ccdf_capture_length
ccdf_cont_single
ccdf_enable
ccdf_range_select
ccdf_samples_captured
ccdf_status
debug
decimate_value
dorrit_zero_hi
dorrit_zero_lo
dorritz_acq
dorritz_auto
dorritz_holdoff
dorritz_length
dorritz_output
dorritz_override
dorritz_valid
dorritz_zero
end_buffer_0
end_buffer_1
get_processor_minmax
lo_gain_multiply_factor
lower_gain_switching_threshold
max_pulse_width
min_value_hi_low_gain_0
min_value_hi_low_gain_1
min_value_wexel_up_lo_0
min_value_wexel_up_lo_1
multiply_out
neg_trig_ad_valid_0
neg_trig_ad_valid_1
neg_trig_sample_1_2_0
neg_trig_sample_1_2_1
no_of_buffers_0
no_of_buffers_1
output_hi_gain_offset
output_lo_gain_offset
peak_value_hi_low_gain_0
peak_value_hi_low_gain_1
peak_value_wexel_up_lo_0
peak_value_wexel_up_lo_1
pos_trig_ad_valid_0
pos_trig_ad_valid_1
pos_trig_sample_1_2_0
pos_trig_sample_1_2_1
post_fill
pre_fill
processor_min_value
processor_peak_value
pulse_maxed_0
pulse_maxed_1
pulse_width_count
randomised
run_acquire
run_trigger
start_buffer_0
start_buffer_1
stop_acquire_0
stop_acquire_1
test_data
trig_buf_cont
trig_buf_next
trig_buffer_start
trig_dsp_go_en
trig_edge
trig_edge_0
trig_edge_1
trig_master
trig_max_en
trig_mode
trig_pulse
trig_pulse_0
trig_pulse_1
trig_qual_time
trigger_hi_gain_lower_level
trigger_hi_gain_upper_level
trigger_holdoff
trigger_lo_gain_lower_level
trigger_lo_gain_upper_level
trigger_sens_upper_hi_gain_lower_level
trigger_sens_upper_hi_gain_upper_level
trigger_sens_upper_lo_gain_lower_level
trigger_sens_upper_lo_gain_upper_level
upper_gain_switching_threshold
wexel_auto
wexel_lower_switching_threshold
wexel_output
wexel_pre_switching_time_to_high
wexel_pre_switching_time_to_low
wexel_range
wexel_switching_freeze_time
wexel_switching_holdoff_time
wexel_upper_switching_threshold)";

// Fills an empty list through GetInfo and returns it by value, so a test can compare the whole
// identity at once or index one entry: 1 is the part number, 3 the hardware revision.
Hardware::HardwareInfo info(const DAPAssembly& a) {
    Hardware::HardwareInfo i;
    a.GetInfo(i);
    return i;
}

void w32(uint32_t addr, uint32_t value) { busWrite32(addr, value); }

// Splits at line feeds. The golden list has no feed after its last name, but getline still
// delivers that piece, so 170 feeds give 171 entries.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Each test starts with two freshly installed boards and builds its assemblies with make(). bar()
// works out addresses from PCI configuration space without asking the assembly, which keeps the
// expectations independent of the code they check.
class DapAssemblyTest : public HardwareFixture {
protected:
    void SetUp() override {
        HardwareFixture::SetUp();
        // The fixture's own set-up comes first and the boards second; TearDown goes the opposite
        // way. One tick passes after the install before an assembly looks at the boards, and the
        // tests of this class that install boards anew do the same.
        dapBoardsInstall(2);
        kernelAdvance(1);
    }
    void TearDown() override {
        dapBoardsRemove();
        HardwareFixture::TearDown();
    }
    // Assemblies live as long as the firmware: the test keeps them too.
    DAPAssembly* make(int chanNo, LatchManager* lm = nullptr) {
        auto* a = new DAPAssembly(lm, chanNo);
        keptObjects().push_back(a);
        return a;
    }
    // Looks up one PCI instance and turns its base address register n (configuration offset 0x10 +
    // 4 * n, so 0x18 for n = 2) into a bus address. The low four bits of a memory BAR are flags
    // and are masked off; 0x40000000 leads from the PCI address to the one the bus functions take.
    // A register value of 0x80000008 would give 0xC0000000. An instance that does not exist gives
    // 0.
    static uint32_t bar(int board, int n) {
        int bus = 0, dev = 0, func = 0;
        if (pciFindDevice(0x1E7D, 0xDEAD, board, &bus, &dev, &func) != OK) return 0;
        return (pciConfigRead32(bus, dev, func, 0x10 + 4 * n) & ~0xFu) + 0x40000000u;
    }
    // One block of an update, as the command layer hands it over.
    Qzl_Happening block(DAPAssembly& a, const std::vector<uint8_t>& bytes, int32_t* percent, size_t announced = 0) {
        MemStream s;
        s.feedBytes(std::string(bytes.begin(), bytes.end()));
        // The announced length normally equals what was fed. A larger one makes an upload that
        // stops short, since the stream then holds fewer bytes than the descriptor promises.
        Scpi_BlockInput b{int32_t(announced ? announced : bytes.size()), false};
        Qzl_Happening built = a.BuildDefBlockImage(&b, &s.head);
        Qzl_Happening written = a.UpdateBlock(percent);
        // UpdateBlock runs even after a failed build, and its own error takes precedence; the
        // build error is returned only where UpdateBlock reports success. hap_OK therefore means
        // that both steps passed.
        return built != hap_OK && written == hap_OK ? built : written;
    }
};

TEST_F(DapAssemblyTest, BoardsComeUpOnTheirPciInstances) {
    OutputCapture out;
    // Channels 1 and 3 both expect the second board, recognised by its windows. With a single
    // board installed channel 1 has none to take, and that case leaves the loop before its window
    // value is used.
    const struct {
        int chanNo;
        int boards;
        DAPAssembly::HardwareStatus status;
        uint32_t window;   // BAR 0 of the board taken
    } cases[] = {{0, 2, DAPAssembly::HW_STATUS_OKAY, 0},
                 {1, 2, DAPAssembly::HW_STATUS_OKAY, 1},
                 {3, 2, DAPAssembly::HW_STATUS_OKAY, 1},
                 {1, 1, DAPAssembly::HW_STATUS_NOT_PRESENT, 0}};
    SetV1PrintfLogThresholdLevel(logLevelInfo);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.chanNo << ", " << c.boards << " boards");
        dapBoardsInstall(c.boards);
        kernelAdvance(1);
        // Taking the log also empties it, so the comparison below sees only this constructor's
        // output.
        out.log();
        DAPAssembly* a = make(c.chanNo);
        EXPECT_EQ(a->GetHardwareStatus(), c.status);
        if (c.status != DAPAssembly::HW_STATUS_OKAY) {
            EXPECT_EQ(out.log(), "DAPAssembly::DAPAssembly(1): DAP Assembly not present or FPGA not configured.\n");
            continue;
        }
        // A wrong PCI instance would show in these addresses, since each board has windows of its
        // own: the DSP's registers and the flash post box in BAR 0, the FPGA in BAR 1, the
        // dual-port RAM in BAR 2.
        EXPECT_EQ(a->dspIopRegBaseAddr, bar(int(c.window), 0));
        EXPECT_EQ(a->flashPostBoxBaseAddr, bar(int(c.window), 0) + 0x800);
        EXPECT_EQ(a->GetDPRamBaseAddr(), bar(int(c.window), 2));
        EXPECT_EQ(a->GetCCDFDataAddr(), bar(int(c.window), 1) + 0x4000);
        EXPECT_EQ(a->GetJamJTAGIOAddr(), bar(int(c.window), 1) + 0x48);
        EXPECT_EQ(a->pDspIopMSGR[4], bar(int(c.window), 0) + 0x30);
        EXPECT_EQ(a->GetName(), "Data Acquisition and Processing Assembly");
    }
}

TEST_F(DapAssemblyTest, LatchNamesMatchTheGoldenListPerBoard) {
    static_assert(dapregs::kLatchNames == 171, "one board registers 171 names");
    LatchManager lm0, lm1;
    // Channel 0 registers its names under the prefix DAP, channel 2 under DAP2. With a manager for
    // each, the loop can check both directions: a name is found under its own board's prefix and
    // not under the other's.
    make(0, &lm0);
    make(2, &lm1);
    const std::vector<std::string> golden = lines(kGoldenLatches);
    ASSERT_EQ(golden.size(), 171u);
    for (const std::string& n : golden) {
        EXPECT_TRUE(lm0.SetActive("DAP " + n)) << n;
        EXPECT_TRUE(lm1.SetActive("DAP2 " + n)) << n;
        EXPECT_FALSE(lm1.SetActive("DAP " + n)) << n;
        EXPECT_FALSE(lm0.SetActive("DAP2 " + n)) << n;
    }
    // The names reach their fields: a write-only field reads its last write.
    ASSERT_TRUE(lm0.SetActive("DAP pre_fill"));
    ASSERT_TRUE(lm0.SetValue(0x1234));
    uint64_t v = 0;
    ASSERT_TRUE(lm0.GetValue(v));
    EXPECT_EQ(v, 0x1234u);
}

TEST_F(DapAssemblyTest, RegisterMapReachesTheBoardAsItsTableSays) {
    DAPAssembly* a = make(0);
    const uint32_t fpga = bar(0, 1);
    busLogStart();
    a->dspIntCtrl->Write(uint32_t(1));   // the first write of the misc control word keeps bits 3 and 4
    // preFill and acqPreTrigCountCmd both reach the word at offset 0x8. The second write carries
    // 0x100 alone, with nothing left of 0x12345, so the last writer decides the whole word.
    a->preFill->Write(uint32_t(0x12345));
    a->acqPreTrigCountCmd->Write(uint32_t(0x100));
    uint32_t v = 0;
    a->acqBuff[1].buffLooped->Read(v);
    a->dspIopVIRPT->Read(v);
    a->trigHoldoff->Read(v);   // write-only: its shadow, no bus cycle
    busLogStop();
    // The first value, 0x10018, is the 1 placed in bit 16 (0x10000) plus the kept bits 3 and 4
    // (0x18). Reads carry a false write flag and the value the board returned.
    const std::vector<BusAccess> expected = {
        {fpga + 0x0, 4, 0x10018, true, false},   {fpga + 0x8, 4, 0x12345, true, false},
        {fpga + 0x8, 4, 0x100, true, false},     {fpga + 0x828, 4, 0, false, false},
        {bar(0, 0) + 0x4, 4, 0, false, false},
    };
    EXPECT_EQ(busLogTake(), expected);
}

TEST_F(DapAssemblyTest, IdentityIsReadFromFlashAndWrittenBack) {
    DAPAssembly* a = make(0);
    const Hardware::HardwareInfo fresh = {{"Name", "Data Acquisition and Processing Assembly"},
                                          {"Part Number", "D2630-60001"},
                                          {"Serial Number", "SIM10000"},
                                          {"Hardware Revision", "1.00"},
                                          {"DSP Boot Firmware Revision", "1.2"},
                                          {"DSP App Firmware Revision", "0.0"},
                                          {"FPGA App Firmware Revision", "8A"}};
    EXPECT_EQ(info(*a), fresh);

    OutputCapture out;
    DapBoard* board = dapBoard(0);
    // The identity record is the first 124 bytes of sector 127, at 0x7F0000. This copy is put back
    // ahead of each case, so a refused text can be shown to have changed nothing in flash.
    const std::vector<uint8_t> before = board->flashPeek(127 * 0x10000, 124);
    const struct {
        const char* text;
        bool ok;
        const char* log;
        // Major and minor part, as expected after the write. They stay null in the refused cases,
        // which continue before the comparison; comparing a string with a null pointer would be
        // undefined.
        const char* fw[2];
        const char* hw[2];
    } cases[] = {
        {"a,b,c,1.2,3.45678", true, "", {"1", "2"}, {"3", "45"}},
        {"a,b,c,1.2", false, "DAPAssembly::WriteInfo(0): Incorrect number of values (expected 5, got 4).\n", {}, {}},
        {"a,b,c,12,3.4", false, "DAPAssembly::WriteInfo(0): Badly formed firmware revision.\n", {}, {}},
        {"a,b,c,1.2,7", false, "DAPAssembly::WriteInfo(0): Badly formed hardware revision.\n", {}, {}},
        {"a,b,c,.,123.45", true, "", {"", ""}, {"12", "4"}},
    };
    // A text holds five values between commas: three free texts, then the two revisions, each of
    // which needs a dot. 1.2 splits into 1 and 2; of the minor part in 3.45678 only 45 is kept; a
    // lone dot passes and leaves both parts empty, while 12 or 7 without a dot is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        board->flashPoke(127 * 0x10000, before);
        out.log();
        EXPECT_EQ(a->WriteInfo(c.text), c.ok);
        std::string log = out.log();
        if (!c.ok) {
            EXPECT_EQ(log, c.log);
            EXPECT_EQ(board->flashPeek(127 * 0x10000, 124), before);
            continue;
        }
        EXPECT_EQ(std::string(a->GetAssemblyInfo().fwRevMajor), c.fw[0]);
        EXPECT_EQ(std::string(a->GetAssemblyInfo().fwRevMinor), c.fw[1]);
        EXPECT_EQ(std::string(a->GetAssemblyInfo().hwRevMajor), c.hw[0]);
        EXPECT_EQ(std::string(a->GetAssemblyInfo().hwRevMinor), c.hw[1]);
    }

    // The record as it lies in flash: big-endian, zero bytes after each text.
    ASSERT_TRUE(a->WriteInfo("Peak Board,P-12345678901x,S99,2.15,1.03"));
    // Part number and serial number have twelve bytes each, from 86 and 98, and the four revision
    // parts three bytes each from 110. One byte of each stays zero as the terminator, so the 14
    // characters of P-12345678901x are cut to 11. The last two bytes, 122 and 123, belong to no
    // text.
    std::vector<uint8_t> golden(124, 0);
    std::memcpy(golden.data(), "INFO\x03", 5);
    std::memcpy(golden.data() + 5, "Peak Board", 10);
    std::memcpy(golden.data() + 86, "P-123456789", 11);
    std::memcpy(golden.data() + 98, "S99", 3);
    std::memcpy(golden.data() + 110, "2", 1);
    std::memcpy(golden.data() + 113, "15", 2);
    std::memcpy(golden.data() + 116, "1", 1);
    std::memcpy(golden.data() + 119, "03", 2);
    EXPECT_EQ(board->flashPeek(127 * 0x10000, 124), golden);
    EXPECT_EQ(info(*a)[1], Hardware::InfoPair("Part Number", "P-123456789"));
    EXPECT_EQ(info(*a)[3], Hardware::InfoPair("Hardware Revision", "1.03"));

    // A record that is not there leaves the identity as it was.
    board->flashPoke(127 * 0x10000, {'X'});
    out.log();
    EXPECT_FALSE(a->ReadInfo());
    EXPECT_EQ(out.log(), "DAPAssembly::ReadInfo(0): Assembly information signature not present.\n");
    EXPECT_EQ(info(*a)[1], Hardware::InfoPair("Part Number", "P-123456789"));
}

TEST_F(DapAssemblyTest, VersionsAndTheRebootMark) {
    DAPAssembly* a = make(0);
    const struct {
        int32_t id;
        bool ok;
        const char* version;
    } cases[] = {{DAPAssembly::DSP_BOOT, true, "1.2"}, {DAPAssembly::FPGA_APP, true, "8A"}, {3, false, "unchanged"}};
    for (const auto& c : cases) {
        std::string v = "unchanged";
        EXPECT_EQ(a->GetVersionString(v, c.id), c.ok);
        EXPECT_EQ(v, c.version);
    }
    a->Reboot(7);
    // Reboot overwrites the mark at offset 0x7D4 with all ones. The DSP start-up tests build on
    // this: after a reboot the transport no longer finds the warm signature and refuses to load.
    EXPECT_EQ(dapBoard(0)->reg(0, 0x7D4), 0xFFFFFFFFu);
}

TEST_F(DapAssemblyTest, FlashDriverOnTheChipModel) {
    DAPAssembly* a = make(0);
    DAPFlashDrv* flash = a->GetFlashDrvHandle();
    DapBoard* board = dapBoard(0);
    EXPECT_EQ(flash->GetManufacturerID(), 0x01);
    EXPECT_EQ(flash->GetDeviceID(), 0x93);

    // Ten bytes across sectors 3 and 4: both read, erased and reprogrammed.
    board->flashPoke(0x3FFF0, std::vector<uint8_t>(0x20, 0x11));
    const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // The write covers 0x3FFFB to 0x40004, five bytes on each side of the sector boundary at
    // 0x40000. An erase sets a whole sector to 0xFF, so the surviving 0x11 bytes show that the
    // driver saved the surroundings and programmed them again.
    ASSERT_TRUE(flash->Write(ten, 0x3FFFB, 10));
    EXPECT_EQ(board->flashPeek(0x3FFF0, 0x20),
              std::vector<uint8_t>({0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 1, 2, 3, 4, 5,
                                    6, 7, 8, 9, 10, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}));
    EXPECT_EQ(board->flashEraseCount(3), 1u);
    EXPECT_EQ(board->flashEraseCount(4), 1u);

    // A whole aligned sector on a blank one: no erase, programmed as given.
    std::vector<uint8_t> whole(0x10000);
    // Since 7 is odd, 256 consecutive bytes take each value once, which makes a skipped, doubled
    // or shifted byte visible.
    for (size_t i = 0; i < whole.size(); ++i) whole[i] = uint8_t(i * 7);
    ASSERT_TRUE(flash->Write(whole.data(), 0x200000, 0x10000));
    EXPECT_EQ(board->flashEraseCount(0x20), 0u);
    EXPECT_EQ(board->flashPeek(0x200000, 0x10000), whole);
    std::vector<uint8_t> back(0x10000);
    ASSERT_TRUE(flash->Read(back.data(), 0x200000, 0x10000));
    EXPECT_EQ(back, whole);

    // Out of range: refused before any bus cycle.
    const uint64_t cycles = busAccessCount();
    // The chip ends at 0x800000, 128 sectors of 0x10000. Ten bytes from 0x7FFFF8 would reach
    // 0x800002, and from 0x7FFFF7 0x800001; from 0x7FFFF6 they end exactly at the limit and are
    // accepted.
    EXPECT_FALSE(flash->Write(ten, 0x7FFFF8, 10));
    EXPECT_FALSE(flash->Read(back.data(), 0x7FFFF7, 10));
    EXPECT_EQ(busAccessCount(), cycles);
    EXPECT_TRUE(flash->Read(back.data(), 0x7FFFF6, 10));
    EXPECT_EQ(flash->GetSectorAddress(128), 0xFFFFFFFFu);
    EXPECT_EQ(flash->GetSectorNumber(0x800000), 0xFFFFFFFFu);

    // The second argument counts sectors: 121 + 8 would run on to sector 128, 120 + 8 ends at 127.
    // The accepted erase takes the identity record in sector 127 with it, so later checks in this
    // test must not depend on that record.
    EXPECT_FALSE(flash->EraseSector(121, 8));
    EXPECT_TRUE(flash->EraseSector(120, 8));

    // A sector that never erases: the write fails and says so.
    OutputCapture out;
    // The zero byte keeps the sector from being blank. On a blank one the driver skips the erase,
    // as above, and the injected failure would not be met. 0x500000 lies in sector 0x50, the 80 of
    // the message.
    board->flashPoke(0x500000, {0x00});
    board->flashFailErase(0x50, true);
    EXPECT_FALSE(flash->Write(ten, 0x500000, 10));
    EXPECT_EQ(out.log(), "Amd29LV065FlashDrv::EraseSectorData(): failed to erase sector 80, status=3\n"
                         "Amd29LV065FlashDrv::Write(): failed to erase sector\n");
    // On the error path too the chip has to be back in read mode, otherwise later reads would
    // return status bits in place of stored data.
    EXPECT_TRUE(board->flashInReadMode());
}

TEST_F(DapAssemblyTest, TemperatureSensorDriver) {
    DapBoardSettings s;
    s.temperature[3] = -12;
    dapBoardsInstall(1, s);
    kernelAdvance(1);
    DAPAssembly* a = make(0);
    DAPTempSensDrv* t = a->GetTempSensDrvHandle();
    const int8_t expect[] = {30, 42, 38, -12};
    for (int i = 0; i < 4; ++i) {
        int8_t v = 0;
        EXPECT_TRUE(t->ReadTemperature(DAPTempSensDrv::TempSensor(i), &v));
        EXPECT_EQ(v, expect[i]);
    }
    const uint64_t cycles = busAccessCount();
    int8_t v = 0;
    EXPECT_FALSE(t->ReadTemperature(DAPTempSensDrv::TempSensor(4), &v));
    EXPECT_EQ(busAccessCount(), cycles);

    // The result is a bit mask, with 0 for a pass: a missing sensor gives 0x10 and nothing else, a
    // foreign manufacturer id gives 0x01, and the two bits of 0x24 in the second status byte come
    // back as 0x0A.
    const struct {
        const char* name;
        bool present;
        uint8_t manuf, status1, status2;
        uint8_t result;
    } cases[] = {{"healthy", true, 1, 0, 0, 0x00},     {"absent", false, 1, 0, 0, 0x10},
                 {"other maker", true, 2, 0, 0, 0x01}, {"status 1 bit 2", true, 1, 0x04, 0, 0x04},
                 {"status 2 bits", true, 1, 0, 0x24, 0x0A}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A reference into the live board, so the changes act without a new install. The four
        // settings are written in each round, and nothing carries over from the case before.
        DapBoardSettings& b = dapBoard(0)->settings();
        b.tempSensorPresent = c.present;
        b.tempManufId = c.manuf;
        b.tempStatus1 = c.status1;
        b.tempStatus2 = c.status2;
        uint8_t r = 0xEE;
        EXPECT_EQ(t->SelfTest(&r), c.result == 0);
        EXPECT_EQ(r, c.result);
    }
    // A sensor that does not acknowledge its command is not read.
    dapBoard(0)->settings().tempSensorPresent = false;
    busLogStart();
    EXPECT_FALSE(t->ReadTemperature(DAPTempSensDrv::AMBIENT, &v));
    busLogStop();
    int writes = 0;
    // The one write is the unacknowledged command itself. A second would mean that the driver went
    // on to the read regardless.
    for (const BusAccess& x : busLogTake()) writes += x.write;
    EXPECT_EQ(writes, 1);
}

TEST_F(DapAssemblyTest, UpdatesWriteOnlyCompleteVerifiedImages) {
    DAPAssembly* a = make(0);
    DapBoard* board = dapBoard(0);
    OutputCapture out;
    SetV1PrintfLogThresholdLevel(logLevelFatal);   // the per-piece progress lines

    // 0x18000 bytes in blocks of 0x10000 land byte-exact: 50, then 100 %.
    const std::vector<uint8_t> image = dapMakeImage({"DSP NEW", 0x18000 - 128, 3, 7, 0x77});
    // The header takes 128 bytes, hence the subtraction above that brings the whole image to
    // 0x18000. Its 3 and 7 become the version 3.7 read back further down.
    ASSERT_EQ(a->UpdateInit(DAP1_DSP_APP, 0x10000, int32_t(image.size())), hap_OK);
    int32_t percent = 0;
    // Progress follows the blocks, not the bytes: the first of two blocks holds two thirds of the
    // image and yet reports 50. The second has only 0x8000 bytes, since the last block may be
    // shorter than the block size given to UpdateInit.
    ASSERT_EQ(block(*a, {image.begin(), image.begin() + 0x10000}, &percent), hap_OK);
    EXPECT_EQ(percent, 50);
    ASSERT_EQ(block(*a, {image.begin() + 0x10000, image.end()}, &percent), hap_OK);
    EXPECT_EQ(percent, 100);
    EXPECT_TRUE(a->UpdateDone(true));
    EXPECT_EQ(board->flashPeek(0x10000, uint32_t(image.size())), image);

    // A new board model on that file runs the new application.
    board->powerOn();
    // No transport exists in this test, so it starts the DSP by plain register writes. The words
    // at 0x20 and 0x24 are in place before the vector interrupt register at 0x4 is written, and
    // advancing the clock gives the simulated DSP time to act.
    w32(bar(0, 0), 1);
    kernelAdvance(10);
    w32(bar(0, 0) + 0x20, 0);
    w32(bar(0, 0) + 0x24, 1);
    w32(bar(0, 0) + 0x4, 0x40014);
    kernelAdvance(30);
    EXPECT_EQ(busRead32(bar(0, 0) + 0x754), 0u);
    std::string version;
    a->GetVersionString(version, DAPAssembly::DSP_APP);
    EXPECT_EQ(version, "3.7");

    // Sizes: 82 sectors fit, one byte more does not; nothing at or below 0.
    const struct {
        DiagUpdateImage image;
        // The application begins in sector 1 and the FPGA image in sector 0x53, which leaves
        // sectors 1 to 82: 82 * 0x10000 = 0x520000. The boot program has one sector, so 0x10001 is
        // a byte too many.
        int32_t size;
        Qzl_Happening hap;
    } sizes[] = {{DAP1_DSP_APP, 0x520000, hap_OK},      {DAP1_DSP_APP, 0x520001, hap_fail},
                 {DAP1_DSP_APP, 0, hap_illegalParmValue}, {DAP1_DSP_APP, -5, hap_illegalParmValue},
                 {DAP2_BOOTROM, 0x10001, hap_fail},      {HOST_BOOTROM, 0x100, hap_fail}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(testing::Message() << c.image << " " << c.size);
        EXPECT_EQ(a->UpdateInit(c.image, 0x10000, c.size), c.hap);
        EXPECT_FALSE(a->UpdateDone(false));
    }

    // A refused FPGA image leaves the DSP's code alone (no reboot mark).
    w32(bar(0, 0) + 0x7D4, 0x5741524D);
    EXPECT_EQ(a->UpdateInit(DAP1_FPGA_APP, 0x10000, 23 * 0x10000), hap_fail);
    // Reboot would have replaced the word put there by hand with all ones, so its survival shows
    // that the refusal came before any reboot.
    EXPECT_EQ(busRead32(bar(0, 0) + 0x7D4), 0x5741524Du);
    EXPECT_FALSE(a->UpdateDone(true));

    // Images that must never be reported as written.
    std::vector<uint8_t> badSum = image;
    // Flips one bit in the second block, far behind the header, so the signature and the announced
    // sizes still look right and the checksum has to catch it.
    badSum[0x12000] ^= 0x40;
    std::vector<uint8_t> badRange = image;
    badRange[18] = 0x02;   // checksum end 0x217FFF: past the announced size
    const std::vector<uint8_t> fpga = dapMakeImage({"FPGA NEW", 0x8000});
    const struct {
        const char* name;
        DiagUpdateImage kind;
        std::vector<uint8_t> bytes;
        int32_t announced;     // the image size given to UpdateInit
        size_t cut;            // bytes sent of the last block, 0: all
    } bad[] = {
        {"boot program that is an application", DAP1_BOOTROM, image, 0x10000, 0},
        {"application signature", DAP1_DSP_APP, fpga, int32_t(fpga.size()), 0},
        {"checksum range past the size", DAP1_DSP_APP, badRange, int32_t(image.size()), 0},
        {"bad checksum", DAP1_DSP_APP, badSum, int32_t(image.size()), 0},
        {"short upload", DAP1_DSP_APP, image, int32_t(image.size()), 0x4000},
        {"oversize block", DAP1_DSP_APP, image, int32_t(image.size()) - 0x100, 0},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> old = board->flashPeek(0, 0x20000);
        ASSERT_EQ(a->UpdateInit(c.kind, 0x10000, c.announced), hap_OK);
        Qzl_Happening last = hap_OK;
        int32_t pct = 0;
        // Stops at the first refusal, so last holds the error of the block that caused it. The
        // oversize case runs over with its second block: 0x18000 bytes arrive where 0x17F00 were
        // given to UpdateInit.
        for (size_t at = 0; at < c.bytes.size() && last == hap_OK; at += 0x10000) {
            size_t n = std::min<size_t>(0x10000, c.bytes.size() - at);
            bool lastBlock = at + n >= c.bytes.size();
            std::vector<uint8_t> piece(c.bytes.begin() + long(at), c.bytes.begin() + long(at + n));
            if (lastBlock && c.cut) piece.resize(c.cut);
            // In the short upload the piece has been cut to 0x4000 bytes while the full 0x8000 are
            // still announced; 0 lets block() announce the real length.
            last = block(*a, piece, &pct, lastBlock && c.cut ? n : 0);
        }
        EXPECT_NE(last, hap_OK);
        // The argument is true, yet the answer must be false: closing the update cannot turn a
        // refused block into a success.
        EXPECT_FALSE(a->UpdateDone(true));
        // Nothing is erased before the whole image passed its checks.
        EXPECT_EQ(board->flashPeek(0, 0x20000), old);
    }
    // An update that was never opened.
    int32_t pct = 0;
    EXPECT_EQ(a->UpdateBlock(&pct), HAP_settingsConflict);
}

}  // namespace
