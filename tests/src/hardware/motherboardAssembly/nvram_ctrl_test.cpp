// The NV RAM control with the instrument framework's state on the simulated
// motherboard's NV RAM: the four power-up cases, the secure erase and the
// sector erase's bounds.
#include <cstring>
#include <string>
#include <vector>

#include "motherboard_fixture.h"
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "qzl/core/semeval.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "src/qzl/qzl_manager.h"
#include "src/utils/version.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/support/os_layers.h"

namespace {

// Checks how the NV RAM control decides at power-up what to keep, and that its erases stay inside
// the memory. The memory runs from 0x40040000 up to, but not including, 0x40080000; its first two
// words belong to the control and the framework's store follows them. The tests write framework
// items or raw bus words, call the control, then read back through either side. Setup needs the
// hardware first, then the framework, and only then the handles.
constexpr uint32_t PRESENCE = 0x40040000, MAGIC = 0x40040004;

class NvRamTest : public MotherboardFixture {
protected:
    // HardwareInit makes the assembly here, so the base fixture must not build another.
    NvRamTest() { buildAtSetUp_ = false; }
    void SetUp() override {
        MotherboardFixture::SetUp();
        ASSERT_TRUE(HardwareInit());
        ASSERT_TRUE(QzlInit());
        is = istateHandle;
        mb = static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
        ASSERT_NE(mb, nullptr);
        nv = mb->GetNvRAMCtrlHandle();
    }
    // The framework is deleted and its published handles cleared while the kernel still runs; the
    // base TearDown then shuts the kernel down.
    void TearDown() override {
        delete qzlManager;
        qzlManager = nullptr;
        // What the framework published goes with it.
        istateHandle = nullptr;
        semevalHandle = nullptr;
        menuHandle = nullptr;
        hrScpiHandle = nullptr;
        keepHardware();
        MotherboardFixture::TearDown();
        resetOsLayers();
    }
    // An item of the NV RAM's groups, and one kept in RAM only.
    Qzl_Int32 nvItem() {
        // The default of 100000 and the written 7 both differ from -1, so a read that stores
        // nothing cannot pass for either.
        Qzl_Int32 v = -1;
        is->safeRead(is, IST_cal_cfac_scaled, &v, 0, QZL_TYPE_I32);
        return v;
    }
    void setNvItem(Qzl_Int32 v) { ASSERT_EQ(is->safeWrite(is, IST_cal_cfac_scaled, &v, 0, QZL_TYPE_I32), hap_OK); }
    Qzl_Boolean ramItem() {
        Qzl_Boolean b = 9;
        is->safeRead(is, IST_false_shutDown_bypass, &b, 0, QZL_TYPE_BOOLEAN);
        return b;
    }
    void setRamItem(Qzl_Boolean b) {
        ASSERT_EQ(is->safeWrite(is, IST_false_shutDown_bypass, &b, 0, QZL_TYPE_BOOLEAN), hap_OK);
    }
    Qzl_Boolean warm() {
        Qzl_Boolean b = 9;
        is->safeRead(is, IST_warm_state, &b, 0, QZL_TYPE_BOOLEAN);
        return b;
    }
    std::string text(const Is_IdStruct* id) {
        char buffer[20] = {};
        is->safeRead(is, id, buffer, 0, QZL_TYPE_STRING);
        buffer[19] = '\0';
        return buffer;
    }

    Is_Handle is = nullptr;
    MotherboardNvRAMCtrl* nv = nullptr;
};

TEST_F(NvRamTest, PresentAndPlacedBehindTheTwoWords) {
    EXPECT_TRUE(nv->IsNvRamValid());
    EXPECT_EQ(busRead32(PRESENCE), 0x12345678u);
    // 0x40000 bytes less the two 4-byte words in front leaves 0x3FFF8.
    EXPECT_EQ(nv->GetNvRAMSize(), 0x3FFF8u);
    // The framework's store and the bus share the bytes.
    auto* store = static_cast<uint8_t*>(nv->GetNvRAMStartAddr());
    ASSERT_NE(store, nullptr);
    busWrite32(0x40040008, 0xCAFEF00D);
    // The bus is big-endian, so the highest byte of the word comes first in the store.
    EXPECT_EQ(store[0], 0xCA);
    EXPECT_EQ(store[3], 0x0D);
}

// The four power-up cases, each on what the case before left.
TEST_F(NvRamTest, TheFourPowerUpCases) {
    char date[20], time[20];
    version_getDate(date);
    version_getTime(time);
    struct Case {
        const char* name;
        void (*prepare)(MotherboardNvRAMCtrl*, Is_Handle);
        int first, afterDownload;
        Qzl_Int32 nvAfter;      // NV item written as 7 before
        Qzl_Boolean ramAfter;   // RAM item written as 1 before
        Qzl_Boolean warmAfter;
    } cases[] = {
        {"fresh NV RAM", [](MotherboardNvRAMCtrl*, Is_Handle) {}, 1, 0, 100000, 0, 1},
        {"another build time",
         [](MotherboardNvRAMCtrl* nv, Is_Handle is) {
             // Warm start is turned off first, so the expected 1 afterwards shows that a new build
             // restores the default. The changed time makes the stored build differ from the
             // running one.
             nv->SetWarmState(false);
             ASSERT_EQ(is->safeWrite(is, IST_firmware_time, "00:00:01", 0, QZL_TYPE_STRING), hap_OK);
         },
         0, 1, 100000, 0, 1},
        {"warm start on", [](MotherboardNvRAMCtrl* nv, Is_Handle) { nv->SetWarmState(true); }, 0, 0, 7, 0, 1},
        {"warm start off", [](MotherboardNvRAMCtrl* nv, Is_Handle) { nv->SetWarmState(false); }, 0, 0, 100000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both items are set before the row's own preparation, so BootInit decides what survives.
        // The NV item keeps its 7 in the warm start row alone, while the RAM item returns to 0 in
        // all four.
        setNvItem(7);
        setRamItem(1);
        c.prepare(nv, is);
        nv->BootInit();
        EXPECT_EQ(nv->IsFirstTimePowerUp(), c.first);
        EXPECT_EQ(nv->IsPowerUpAfterDownload(), c.afterDownload);
        EXPECT_EQ(nvItem(), c.nvAfter);
        EXPECT_EQ(ramItem(), c.ramAfter);
        EXPECT_EQ(warm(), c.warmAfter);
        EXPECT_EQ(busRead32(MAGIC), 0x12345678u);
        EXPECT_EQ(text(IST_firmware_date), date);
        EXPECT_EQ(text(IST_firmware_time), time);
    }
}

// SecureErase takes a plain function, which cannot carry state, so the texts collect in this
// shared list; it must be cleared before a count.
std::vector<std::string> progress;
void record(const char* text) { progress.push_back(text); }

int percentOf(const std::string& text) {
    size_t end = text.rfind(" percent complete.");
    // The number starts after the last line break before the phrase. Without a line break rfind
    // gives npos, and adding 1 wraps to 0, the start of the text.
    size_t start = text.rfind('\n', end) + 1;
    return std::stoi(text.substr(start, end - start));
}

TEST_F(NvRamTest, SecureEraseReportsFiftyOneStepsPerPassAndLeavesAllOnes) {
    nv->BootInit();
    progress.clear();
    ASSERT_TRUE(nv->SecureErase(record));
    // Two passes of 51 reports make 102, so index 51 opens the second pass, the one that writes
    // ones.
    ASSERT_EQ(progress.size(), 102u);
    std::vector<int> first;
    for (size_t i = 0; i < 51; ++i) first.push_back(percentOf(progress[i]));
    EXPECT_EQ(std::vector<int>(first.begin(), first.begin() + 7), (std::vector<int>{0, 3, 4, 6, 9, 11, 12}));
    EXPECT_EQ(std::vector<int>(first.end() - 4, first.end()), (std::vector<int>{95, 96, 98, 100}));
    EXPECT_NE(progress[0].find("RAM with all zeros"), std::string::npos);
    EXPECT_NE(progress[51].find(" RAM with all ones"), std::string::npos);
    EXPECT_EQ(percentOf(progress[101]), 100);
    // The control's own two words are erased as well, along with a word halfway and the last one.
    // That is why the next BootInit sees a first power-up.
    for (uint32_t a : {PRESENCE, MAGIC, 0x40060000u, 0x4007FFFCu}) EXPECT_EQ(busRead32(a), 0xFFFFFFFFu) << a;
    nv->BootInit();
    EXPECT_EQ(nv->IsFirstTimePowerUp(), 1);
}

// A range may end exactly at 0x40080000, as 0x4007F000 plus 4096 does. One that crosses either
// edge is refused whole: 8 bytes from 0x4007FFFC would reach 0x40080004.
TEST_F(NvRamTest, SectorEraseStaysInsideTheNvRam) {
    struct Case {
        uint32_t start;
        uint8_t value;
        uint32_t size;
        bool done;
        uint32_t word;   // at start afterwards (when done)
    } cases[] = {
        {0x4007F000, 1, 4096, true, 0xFFFFFFFF},   // the last sector
        {0x4007F000, 2, 4096, true, 0x00000000},   // any value but 1 writes zeros
        {0x40080000, 1, 4, false, 0},              // just past the end
        {0x40080004, 1, 4096, false, 0},
        {0x4007FFFC, 1, 8, false, 0},              // runs over the end
        {0x4003FFFC, 1, 8, false, 0},              // starts below the NV RAM
        {0x4007FFFC, 1, 4, true, 0xFFFFFFFF},      // the last word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.start << " size " << c.size);
        // Sixteen guard bytes answer just above and just below the NV RAM, so a write that strays
        // there changes the 0x77 pattern.
        BusRam beyond(16, 0x77);
        ASSERT_TRUE(busMap(0x40080000, 16, &beyond));
        ASSERT_TRUE(busMap(0x4003FFF0, 16, &beyond));
        // 0x5A5A5A5A is neither erase result, so an erase that did nothing cannot look done.
        busWrite32(0x4007F000, 0x5A5A5A5A);
        busWrite32(0x4007FFFC, 0x5A5A5A5A);
        EXPECT_EQ(nv->SectorErase(c.start, c.value, c.size), c.done);
        if (c.done) EXPECT_EQ(busRead32(c.start), c.word);
        else EXPECT_EQ(busRead32(0x4007FFFC), 0x5A5A5A5Au);
        busUnmap(&beyond);
        EXPECT_EQ(beyond.bytes(), std::vector<uint8_t>(16, 0x77)) << "nothing written outside";
    }
}

// Without its RAM the control keeps the state in volatile memory only.
TEST_F(NvRamTest, AbsentNvRam) {
    // Reads give all ones and writes are counted but dropped, as if no memory answered.
    struct Absent : BusDevice {
        uint32_t read(uint32_t, int) override { return 0xFFFFFFFF; }
        void write(uint32_t, int, uint32_t) override { ++writes; }
        int writes = 0;
    } absent;
    ASSERT_TRUE(busMap(0x40040000, 0x40000, &absent));
    // Constructed after the mapping, so its presence test meets the absent memory.
    MotherboardNvRAMCtrl ctrl;
    EXPECT_FALSE(ctrl.IsNvRamValid());
    // The presence test itself may write; the calls that follow must add nothing to this count.
    int afterPresenceTest = absent.writes;
    EXPECT_FALSE(ctrl.SecureErase(record));
    EXPECT_FALSE(ctrl.SetWarmState(true));
    EXPECT_FALSE(ctrl.IsWarmStateEnabled());
    ctrl.RestoreMagicKey();
    EXPECT_EQ(absent.writes, afterPresenceTest);
    ctrl.BootInit();
    EXPECT_EQ(ctrl.IsFirstTimePowerUp(), 1);
    busUnmap(&absent);
}

}  // namespace
