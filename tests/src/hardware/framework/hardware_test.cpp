// Hardware and PCIHardware: the identity texts, the self-test listing, and
// the set-up of a PCI device on the simulated configuration space.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bsp/board_support.h"
#include "platform/board_host.h"
#include "platform/bus.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/pci.h"
#include "src/hardware/framework/pci_hardware.h"
#include "src/utils/logging.h"
#include "tests/support/output_capture.h"
#include "tests/support/scoped_global.h"

namespace {

// A board as an assembly makes one: identity and self-test entries are given.
class TestBoard : public PCIHardware {
public:
    using PCIHardware::PCIHardware;
    bool ReadInfo() override { return true; }
    // The setters put values straight into the base class's members, so the tests can choose
    // identity and self-test results without any hardware to read them from.
    void setInfo(HardwareInfo info) { hardwareInfo = std::move(info); }
    void setSelfTest(SelfTestInfo info) { selfTestInfo = std::move(info); }
    void setName(const char* name) { infoValName = name; }
    using PCIHardware::Configure;
};

// A device that counts the configuration accesses it sees.
class CountingFunction : public PciFunction {
public:
    using PciFunction::PciFunction;
    // Counts first and then passes the access on, so the device behaves like a plain PciFunction.
    uint32_t Read(int offset, int width) override {
        ++accesses;
        return PciFunction::Read(offset, width);
    }
    void Write(int offset, int width, uint32_t value) override {
        ++accesses;
        PciFunction::Write(offset, width, value);
    }
    // Also counts the accesses made while a board is being constructed; a test that wants only
    // later ones sets it to 0 first.
    int accesses = 0;
};

constexpr uint16_t kVendor = 0x1E7D, kDevice = 0xBEEF;

class HardwareTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir_ = std::filesystem::temp_directory_path() / ("duo_hw_" + std::to_string(::getpid()));
        hostSetStateDir(dir_.string());
        kernelInit(KernelClock::Virtual);
        SetV1PrintfLogThresholdLevel(logLevelFault);
        boardHostReset();
        sysHwInitReset();
        sysHwInit();
        // BAR 0 is memory space and BAR 1 is I/O space. The other BARs stay unimplemented, which
        // the BAR_2 failure case relies on.
        device_.SetBar(0, 0x1000, false);
        device_.SetBar(1, 0x100, true);
        device_.SetInterruptPin(1);
        device_.SetStatus(0xF900);
        // Bus 0, device 4, function 0 is the location that all direct configuration accesses in
        // these tests use.
        ASSERT_TRUE(pciDeviceAdd(0, 4, 0, &device_));
    }
    void TearDown() override {
        kernelShutdown();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    CountingFunction device_{kVendor, kDevice, 0x118000, 0x07};
};

TEST_F(HardwareTest, IdentityTextJoinsThePairsWithCommas) {
    OutputCapture out;
    TestBoard board(kVendor, kDevice, 0);
    // Starts non-empty to show that GetInfo clears the text even when it has no pairs and returns
    // false.
    std::string text = "stale";
    EXPECT_FALSE(board.GetInfo(text));
    EXPECT_EQ(text, "");
    board.setInfo({{"Name", "X"}, {"Part Number", "Y"}});
    EXPECT_TRUE(board.GetInfo(text));
    EXPECT_EQ(text, "Name,X,Part Number,Y");

    const struct {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {{"a,,b", {"a", "", "b"}}, {"one", {"one"}}, {"", {""}}, {",", {"", ""}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // GetInfoVals appends to the vector and returns its new size, so the entry already there
        // counts too: "a,,b" gives 3 + 1 = 4. An empty text still yields one empty piece.
        std::vector<std::string> pieces{"kept"};
        EXPECT_EQ(board.GetInfoVals(c.text, pieces), c.pieces.size() + 1);
        pieces.erase(pieces.begin());
        EXPECT_EQ(pieces, c.pieces);
    }
    // The three lines must follow each other directly, but the later cases print as well, hence a
    // search instead of an exact match.
    std::string console = out.console();
    EXPECT_NE(console.find("Hardware::GetInfoVals(): Found value 'a'.\n"
                           "Hardware::GetInfoVals(): Found value ''.\n"
                           "Hardware::GetInfoVals(): Found value 'b'.\n"),
              std::string::npos)
        << console;
}

TEST_F(HardwareTest, SelfTestListingShowsWhatIsAskedFor) {
    OutputCapture out;
    TestBoard board(kVendor, kDevice, 0);
    board.setName("Test Board");
    EXPECT_FALSE(board.ShowSelfTestInfo(false));
    Hardware::SelfTestEntry ok, bad;
    // Set returns the result it was given and keeps the reason only for a failure.
    EXPECT_TRUE(ok.Set("Ram", true, "ignored"));
    EXPECT_EQ(ok.failureReason, "");
    EXPECT_FALSE(bad.Set("Flash", false, "no answer"));
    board.setSelfTest({ok, ok});
    // Reading the log also empties it, so each check below sees just the output of the call before
    // it.
    out.log();
    // With true only failures are listed. The heading appears and the call succeeds even when
    // every entry passed.
    EXPECT_TRUE(board.ShowSelfTestInfo(true));
    EXPECT_EQ(out.log(), "Test Board self test info:\n");
    board.setSelfTest({ok, bad});
    EXPECT_TRUE(board.ShowSelfTestInfo(true));
    EXPECT_EQ(out.log(), "Test Board self test info:\n - Flash: FAILED, no answer\n");
    EXPECT_TRUE(board.ShowSelfTestInfo(false));
    EXPECT_EQ(out.log(), "Test Board self test info:\n - Ram: OK, \n - Flash: FAILED, no answer\n");
}

TEST_F(HardwareTest, FoundDeviceIsPresentAndMapsItsBars) {
    TestBoard board(kVendor, kDevice, 0);
    EXPECT_TRUE(board.GetHardwarePresent());
    EXPECT_EQ(board.DeviceInfo().devNo, 4);
    EXPECT_EQ(board.DeviceInfo().revisionID, 0x07);
    EXPECT_EQ(board.GetPLBAddress(PCIHardware::BAR_0), 0xFFFFFFFFu);   // not mapped yet
    // MapBAR takes the address already in the BAR and translates it from PCI to the processor bus:
    // 0x40010000 becomes 0x80010000. Until then GetPLBAddress answers all ones.
    pciConfigOutLong(0, 4, 0, 0x10, 0x40010000);
    EXPECT_TRUE(board.MapBAR(PCIHardware::BAR_0));
    EXPECT_EQ(board.GetPLBAddress(PCIHardware::BAR_0), 0x80010000u);
    // A PCI function has BARs 0 to 5, so 6 is the first index out of range.
    EXPECT_FALSE(board.MapBAR(PCIHardware::BaseAddressRegister(6)));

    // The last argument selects among devices with the same ids, counting from 0. Only one was
    // added, so index 1 finds nothing.
    TestBoard missing(kVendor, kDevice, 1);
    EXPECT_FALSE(missing.GetHardwarePresent());
    EXPECT_FALSE(missing.EnableInterrupt());   // no line
    EXPECT_FALSE(missing.ClearInterrupt());
}

TEST_F(HardwareTest, ConfigureSetsTheDeviceUpOrSaysWhyNot) {
    using BC = PCIHardware::PCIBARConfig;
    const BC good[] = {{0x40020000, PCIHardware::BAR_SPACE_MEMORY}, {0x0000E100, PCIHardware::BAR_SPACE_IO}};
    const BC ioAsMemory[] = {good[0], {0x0000E100, PCIHardware::BAR_SPACE_MEMORY}};
    const BC memoryAsIo[] = {{0x40020000, PCIHardware::BAR_SPACE_IO}};
    // The third entry asks for a BAR that device_ does not implement; it reads back 0 whatever is
    // written.
    const BC threeBars[] = {good[0], good[1], {0x40030000, PCIHardware::BAR_SPACE_MEMORY}};
    struct Case {
        const char* name;
        const BC* bars;
        uint8_t count;
        bool withRouting;
        bool ok;
        const char* message;
    } cases[] = {
        {"two bars", good, 2, true, true, ""},
        {"a bar that reads back 0", threeBars, 3, true, false, "PCIHardware::Configure(): Failed to configure BAR_2.\n"},
        {"I/O bar configured as memory", ioAsMemory, 2, true, false,
         "PCIHardware::Configure(): BAR_1 is IO space, config is for non IO.\n"},
        {"memory bar configured as I/O", memoryAsIo, 1, true, false,
         "PCIHardware::Configure(): BAR_0 memory space, config is for non memory.\n"},
        {"a pin without a routing routine", good, 2, false, false,
         "PCIHardware::Configure(): Don't know how to configure INT routing.\n"},
    };
    OutputCapture out;
    {
        // Puts the global parameters back at the end of the block, so the missing routing routine
        // of the last case does not reach later code.
        ScopedGlobal params(*pciAutoConfigParams());
        const PciAutoConfigParams& saved = params.saved();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Offset 4 holds the command in its low half and the status in its high half. Both are
            // set again for each case, because an earlier Configure changes them.
            pciConfigOutLong(0, 4, 0, 4, 0x0140);   // command bits of an earlier set-up, cleared first
            device_.SetStatus(0xF900);
            pciAutoConfigParams()->intAssign = c.withRouting ? saved.intAssign : nullptr;
            out.log();
            // This constructor runs the configuration itself, so a failure shows in the log, while
            // the device still counts as present.
            TestBoard board(kVendor, kDevice, c.bars, c.count, 0);
            EXPECT_EQ(out.log(), c.message);
            EXPECT_EQ(board.GetHardwarePresent(), true);
            if (!c.ok) continue;
            EXPECT_EQ(pciConfigRead32(0, 4, 0, 0x10), 0x40020000u);
            // The low bit marks I/O space, hence 0xE101 after writing 0xE100.
            EXPECT_EQ(pciConfigRead32(0, 4, 0, 0x14), 0x0000E101u);
            EXPECT_EQ(pciConfigRead32(0, 4, 0, 4), 0x00000007u);   // status cleared, decoding on
            EXPECT_EQ(pciConfigRead32(0, 4, 0, 0x0C) & 0xFFFF, uint32_t(saved.maxLatency << 8 | saved.cacheSize));
            EXPECT_EQ(pciConfigRead32(0, 4, 0, 0x3C) & 0xFF, 26u + (4 + 1 - 1) % 4);   // INTA# of device 4
            EXPECT_EQ(board.DeviceInfo().revisionID, 0x07);
            EXPECT_TRUE(board.GetInterruptLine());
        }
    }

    TestBoard autoConfigured(kVendor, kDevice, 0);
    // Reset after construction, so that only Configure is counted. For a board built without a BAR
    // list it returns true and leaves the device untouched.
    device_.accesses = 0;
    EXPECT_TRUE(autoConfigured.Configure(good, 2, 0));
    EXPECT_EQ(device_.accesses, 0);
}

TEST_F(HardwareTest, OnlyLines26To29AreValidAndEachClearsItsOwnBit) {
    OutputCapture out;
    TestBoard board(kVendor, kDevice, 0);
    const struct {
        uint8_t line;
        bool valid;
        uint32_t mask;
    } cases[] = {{0x00, false, 0}, {25, false, 0}, {26, true, 0x20}, {27, true, 0x10},
                 {28, true, 0x08}, {29, true, 0x04}, {30, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.line));
        // The same board is used throughout, so GetInterruptLine has to read the line from the
        // device on each call.
        device_.SetInterruptLine(c.line);
        out.console();
        EXPECT_EQ(board.GetInterruptLine(), c.valid);
        if (!c.valid) {
            char message[128];
            std::snprintf(message, sizeof message,
                          "PCIHardware::ConfigInterrupt() - PCI Device No. 0x0004: Invalid interrupt line (0x%04X).\n",
                          unsigned(c.line));
            EXPECT_EQ(out.console(), message);
        }
        busLogStart();
        EXPECT_EQ(board.ClearInterrupt(), c.valid);
        std::vector<BusAccess> log = busLogTake();
        busLogStop();
        if (c.valid) {
            ASSERT_EQ(log.size(), 1u);
            // Exactly one DCR write and no read before it: the mask holds just this line's bit, so
            // other pending lines are not acknowledged. The last flag marks the access as DCR.
            EXPECT_EQ(log[0], (BusAccess{DCR_UIC0_SR, 4, c.mask, true, true}));
        } else {
            EXPECT_TRUE(log.empty());
        }
    }
}

TEST_F(HardwareTest, InterruptHandlerRunsOnceEnabled) {
    // Static, so the lambda can use it without a capture and still convert to a plain function
    // pointer. It is set to 0 below because a static keeps its value if the test is repeated in
    // one process.
    static int runs;
    runs = 0;
    device_.SetInterruptLine(28);
    TestBoard board(kVendor, kDevice, 0);
    ASSERT_TRUE(board.GetInterruptLine());
    ASSERT_TRUE(board.AddInterruptHandler([](long p) { runs += int(p); }, 1));
    pciRaiseInterrupt(28);
    // Lets any work the interrupt started finish before the count is checked.
    kernelRunUntilIdle();
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(board.EnableInterrupt());
    pciRaiseInterrupt(28);
    kernelRunUntilIdle();
    // Exactly 1 also shows that the interrupt raised before enabling is not delivered late.
    EXPECT_EQ(runs, 1);
    ASSERT_TRUE(board.DisableInterrupt());
    pciRaiseInterrupt(28);
    kernelRunUntilIdle();
    EXPECT_EQ(runs, 1);
}

}  // namespace
