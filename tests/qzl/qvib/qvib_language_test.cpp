// The driver's old-model modes and its dealings with the language bridge,
// on hooks of the test's own.
#include <string>

#include "qzl/qvib/qvib_language.h"
#include "tests/qzl/qvib/qvib_fixture.h"
#include "tests/support/output_capture.h"

namespace {

// What the hooks report, set by each test.
struct World {
    int lang = 4;
    bool bridge = false;
    bool intsOff = false;
    bool loaded = false;
    std::string response;   // the old-model response, sent byte by byte
    size_t next = 0;
    int clears = 0;
    std::string taken;       // the bytes the 652/653 bus layer took, "<END>" after one with END
    Qvib_Handle* oldModel = nullptr;
};
World world;

class QvibLanguageTest : public QvibTest {
protected:
    void SetUp() override {
        world = World();
        hooks = qvib_scpiOnlyHooks;
        hooks.currentLang = [] { return std::int32_t(world.lang); };
        hooks.notScpiCmdSend = [] { return world.bridge; };
        hooks.f65x = [] { return world.lang == 2 || world.lang == 4; };
        hooks.f651 = [] { return world.lang == 1; };
        hooks.intsOff = [] { return world.intsOff; };
        hooks.clearIntsOff = [] { world.intsOff = false; };
        hooks.asciiTransfer = [] { return true; };
        hooks.outputLoaded65x = [] { return world.loaded; };
        hooks.outputLoaded651 = [] { return world.loaded; };
        hooks.outputClear651 = [] { world.loaded = false; };
        hooks.outputClear65x = [] { ++world.clears; };
        hooks.byteOutEmpty65x = [] { return world.next < world.response.size(); };
        hooks.byteOut65x = [] {
            return world.next < world.response.size() ? std::uint8_t(world.response[world.next++]) : std::uint8_t(0);
        };
        // As the 652/653 bus layer: each byte released but a line feed,
        // which holds the bus off until its message is parsed.
        hooks.byteIn65x = [](Qvib_Handle* h, std::uint8_t b) {
            world.taken.push_back(char(b));
            if (b != '\n') qvib_auxCommand(h, 0x02);
        };
        hooks.lastByteIn65x = [](Qvib_Handle*, std::uint8_t b) { world.taken += std::string(1, char(b)) + "<END>"; };
        hooks.receivingData = [] { return !world.taken.empty() && world.taken.back() != '\n'; };
        qvib_languageHooks = &hooks;
        QvibTest::SetUp();
    }
    void TearDown() override {
        QvibTest::TearDown();
        qvib_languageHooks = &qvib_scpiOnlyHooks;
    }
    std::vector<std::pair<uint32_t, uint32_t>> chipWrites() {
        std::vector<std::pair<uint32_t, uint32_t>> w;
        for (const BusAccess& a : busLogTake())
            if (a.write && !a.dcr && a.addr >= GPIB_CHIP_BASE && a.addr < GPIB_CHIP_BASE + 8)
                w.push_back({a.addr - GPIB_CHIP_BASE, a.value});
        return w;
    }
    // The SCPI handle receives `bytes` and is stopped by a switch into
    // language `lang` before it parses them (end of file), then closed.
    void stopBehindSwitch(const char* bytes, int lang) {
        world.lang = 0;
        ASSERT_NE(open(), nullptr);
        ASSERT_TRUE(bus.write(kMeter, bytes));
        kernelRunUntilIdle();
        world.lang = lang;
        control(Ioc_EOF_TERMINATE);
        qvib_close(h_);
        h_ = nullptr;
    }
    Qvib_LanguageHooks hooks{};
};

TEST_F(QvibLanguageTest, TheChipIsLeftAloneWhileTheBridgeRunsIt) {
    world.bridge = true;
    busLogStart();
    Qvib_Handle* h = qvib_open(GPIB_CHIP_BASE, 5, 256, 512, 1, nullptr, 0, 0, 1, STORE_HANDLE);
    busLogStop();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(chipWrites().empty());
    qvib_close(h);
}

// The old-model opens: masks, dwell and chip set-up by language.
TEST_F(QvibLanguageTest, OldModelOpensByLanguage) {
    struct Case {
        int lang;
        uint8_t mask0, mask1;
        bool pollRegisters;
    } cases[] = {{4, 0x37, 0xEF, true}, {2, 0x37, 0xEF, true}, {1, 0x3E, 0x0D, false}};
    for (const Case& c : cases) {
        world.lang = c.lang;
        busLogStart();
        Qvib_Handle* h = qvib_open_65x(GPIB_CHIP_BASE, 5, 256, 512, 1, nullptr, 1, 1, 1, STORE_HANDLE);
        busLogStop();
        ASSERT_NE(h, nullptr);
        // The 652/653 modes hold off on every byte (hdfa): their bus layer
        // releases each one.
        std::vector<std::pair<uint32_t, uint32_t>> expected = {{3, 0x80}, {3, 0x82}};
        if (c.pollRegisters) expected.push_back({3, 0x83});
        expected.push_back({4, 5});
        if (c.pollRegisters) expected.insert(expected.end(), {{5, 0}, {6, 0}});
        expected.insert(expected.end(), {{0, c.mask0}, {1, c.mask1}, {3, 0x13}, {3, 0x13}, {3, 0x00}});
        EXPECT_EQ(chipWrites(), expected) << c.lang;
        EXPECT_EQ(h->biDwell, 164);
        EXPECT_EQ(qvibHandleLatest, h);
        EXPECT_NE(qvibHandleScpi, h);
        qvib_close(h);
        EXPECT_EQ(qvibHandleLatest, nullptr);
    }
}

// The SCPI handle stopped by a switch into the 653 (end of file while the
// 653 is the language) with two messages received and not parsed: the
// 652/653 handle's bus layer takes them once its parser loop asks, a
// message at a time, before anything of the chip's.
TEST_F(QvibLanguageTest, InputBehindTheSwitchGoesToTheOldModelHandle) {
    ASSERT_NO_FATAL_FAILURE(stopBehindSwitch("A\nfr70mz\n", 4));
    h_ = qvib_open_65x(GPIB_CHIP_BASE, kMeter, 256, 512, 1, nullptr, 1, 1, 1, STORE_HANDLE);
    ASSERT_NE(h_, nullptr);
    EXPECT_EQ(world.taken, "") << "nothing before the parser loop asks";
    qvib_serveCarriedInput(h_);
    EXPECT_EQ(world.taken, "A\n") << "up to the first message's end, held there";
    qvib_auxCommand(h_, 0x02);   // parsed: the holdoff released
    EXPECT_EQ(world.taken, "A\nfr70mz\n<END>");
    qvib_auxCommand(h_, 0x02);
    qvib_serveCarriedInput(h_);
    EXPECT_EQ(world.taken, "A\nfr70mz\n<END>") << "each byte once";
}

// Carried bytes that no old-model language takes (its driver did not open,
// GPIB speaks SCPI again) are dropped with a log line naming them.
TEST_F(QvibLanguageTest, InputBehindTheSwitchNoLanguageTakesIsLoggedDropped) {
    ASSERT_NO_FATAL_FAILURE(stopBehindSwitch("A\nT\n", 1));
    world.lang = 0;
    OutputCapture out;
    ASSERT_NE(open(), nullptr);
    EXPECT_NE(out.log().find("GPIB: 4 bytes written behind the language switch dropped, no old-model language took "
                             "them: \"A\\x0AT\\x0A\""),
              std::string::npos);
}

// Each response byte goes out only after the controller took the one
// before: a slow controller gets every byte.
TEST_F(QvibLanguageTest, OldModelResponseWaitsForByteOut) {
    h_ = qvib_open_65x(GPIB_CHIP_BASE, kMeter, 256, 512, 1, nullptr, 1, 1, 1, STORE_HANDLE);
    ASSERT_NE(h_, nullptr);
    KMCB_gpib_config(h_);
    KMCB_int_cfg_65x(h_);
    world.response = "ABC";
    world.loaded = true;
    std::string got;
    for (int i = 0; i < 4; ++i) got += bus.read(kMeter, 1, 1000).data;
    EXPECT_EQ(got, "ABC\n");
}

// A 651 response made for a talk address that a device clear meets before
// it goes out is cancelled, and the flag the 651 language reads is set; a
// device clear with nothing loaded leaves it.
TEST_F(QvibLanguageTest, ADeviceClearCancellingA651ResponseTellsTheLanguage) {
    world.lang = 1;
    h_ = qvib_open_65x(GPIB_CHIP_BASE, kMeter, 256, 512, 1, nullptr, 1, 1, 1, STORE_HANDLE);
    ASSERT_NE(h_, nullptr);
    KMCB_gpib_config(h_);
    KMCB_int_cfg_651(h_);
    statDCLillegal = 0;
    ASSERT_TRUE(bus.clear(kMeter)) << bus.error();
    kernelRunUntilIdle();
    EXPECT_EQ(statDCLillegal, 0) << "nothing loaded";
    bus.read(kMeter, 1, 0);   // talker addressed: the response is not made yet
    kernelRunUntilIdle();
    world.response = "PIA 2500E-01\r\n";
    world.loaded = true;
    ASSERT_TRUE(bus.clear(kMeter)) << bus.error();
    kernelRunUntilIdle();
    EXPECT_EQ(statDCLillegal, 1);
    EXPECT_FALSE(world.loaded) << "the response is cancelled";
    statDCLillegal = 0;
}

// While the old-model tasks keep the gate shut, the 500th interrupt forces
// it open.
TEST_F(QvibLanguageTest, ShutGateOpensAfter500Interrupts) {
    h_ = qvib_open_65x(GPIB_CHIP_BASE, kMeter, 256, 512, 1, nullptr, 1, 1, 1, STORE_HANDLE);
    ASSERT_NE(h_, nullptr);
    world.intsOff = true;
    int calls = 0;
    while (world.intsOff && calls < 1000) {
        KMCB_srvc_65x(reinterpret_cast<long>(h_));
        ++calls;
    }
    EXPECT_EQ(calls, 500);
}

// Talker-addressed with no response coming, the service gives up waiting
// after 5000 interrupts and ends the pending output.
TEST_F(QvibLanguageTest, ResponseWaitGivesUpAfter5000Interrupts) {
    h_ = qvib_open_65x(GPIB_CHIP_BASE, kMeter, 256, 512, 1, nullptr, 1, 1, 1, STORE_HANDLE);
    ASSERT_NE(h_, nullptr);
    KMCB_gpib_config(h_);
    bus.read(kMeter, 1, 0);   // talker addressed: MA, no response loaded
    KMCB_srvc_65x(reinterpret_cast<long>(h_));
    const int clearsWhenAddressed = world.clears;
    int calls = 0;
    while (world.clears == clearsWhenAddressed && calls < 10000) {
        KMCB_srvc_65x(reinterpret_cast<long>(h_));
        ++calls;
    }
    EXPECT_EQ(calls, 5001);
}

}  // namespace
