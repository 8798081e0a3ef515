// The hardware start-up with the boards a meter may have: which boards are
// registered, which control set each channel gets, which interrupts are
// enabled, and what start-up publishes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bsp/nv_store.h"
#include "platform/bus.h"
#include "platform/display_hal.h"
#include "platform/lcd.h"
#include "platform/dap_board.h"
#include "platform/pci.h"
#include "src/display/display.h"
#include "src/display/panel_services.h"
#include "src/fpanel/splash/Splash.h"
#include "src/hardware/dap_assembly.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/hostProcessorAssembly/HostProcessorAssembly.h"
#include "src/hardware/motherboard_assembly.h"
#include "src/hardware/usbHostAssembly/USBHostAssembly.h"
#include "src/main/main.h"
#include "tests/src/hardware/hardware_fixture.h"
#include "tests/support/output_capture.h"

namespace {

using HM = HardwareManager;

// Runs the whole hardware start-up on a simulated board and checks what it leaves behind in the
// hardware manager, the interrupt controller, the log and the splash screen. Each test first puts
// boards on the bus or changes them, then calls HardwareInit, and last inspects the global objects
// it published. A table of board mixes covers which assemblies and control sets appear, and single
// tests cover a working acquisition board, a missing interrupt line and the erase messages. Since
// the objects are global, each test also has to clear away what it installed.
struct Mix {
    const char* name;
    int dapBoards;         // acquisition boards on PCI (lines 26 and 27)
    bool usbHost;
    // When false, the PCI host bridge is taken off the bus and the host processor assembly is not
    // created.
    bool hostBridge;
    // When false, the display's acquire step fails, and with it the motherboard assembly and the
    // battery and temperature objects.
    bool motherboard;
    // expected
    std::vector<HM::HardwareIndex> registered;
    const char* ctrls;     // per channel: R real control set, D dummy
    uint32_t enabled;      // interrupt controller enable bits of the PCI lines
    bool usbLinks;
    std::vector<std::string> logged;   // lines that must be in the log (information shown)
};

class HardwareInitTest : public HardwareFixture {};

TEST_F(HardwareInitTest, BoardMixesOfAMeter) {
    const std::vector<HM::HardwareIndex> base = {HM::HW_HOST_PROCESSOR_ASSEMBLY, HM::HW_MOTHERBOARD_ASSEMBLY,
                                                 HM::HW_FRONT_PANEL_IFACE_ASSEMBLY};
    // Assemblies and control sets are separate expectations. With two boards on PCI, four
    // acquisition assemblies are registered, yet only channels 0 and 1 get a real control set.
    const Mix mixes[] = {
        {"no acquisition board, no USB", 0, false, true, true, base, "DDDD", 0, false,
         {"HardwareManager::HardwareManager(): Could not create DAP Assembly 0.",
          "HardwareManager::HardwareManager(): Could not create USB Host Assembly.",
          "USBHostAssembly::USBHostAssembly: USB Host Assembly not present."}},
        {"one acquisition board", 1, false, true, true,
         {HM::HW_HOST_PROCESSOR_ASSEMBLY, HM::HW_MOTHERBOARD_ASSEMBLY, HM::HW_FRONT_PANEL_IFACE_ASSEMBLY,
          HM::HW_DAP_ASSEMBLY_A},
         "RDDD", uicBit(26), false,
         {"HardwareManager::HardwareManager(): Could not create DAP Assembly 1.",
          "HardwareManager::HardwareManager(): Could not create DAP Assembly 2.",
          "HardwareManager::HardwareManager(): Could not create DAP Assembly 3."}},
        {"two acquisition boards and USB", 2, true, true, true,
         {HM::HW_HOST_PROCESSOR_ASSEMBLY, HM::HW_MOTHERBOARD_ASSEMBLY, HM::HW_FRONT_PANEL_IFACE_ASSEMBLY,
          HM::HW_DAP_ASSEMBLY_A, HM::HW_DAP_ASSEMBLY_B, HM::HW_DAP_ASSEMBLY_C, HM::HW_DAP_ASSEMBLY_D,
          HM::HW_USB_HOST_ASSEMBLY},
         "RRDD", uicBit(26) | uicBit(27), true, {}},
        {"host board not okay", 1, false, false, true,
         {HM::HW_MOTHERBOARD_ASSEMBLY, HM::HW_FRONT_PANEL_IFACE_ASSEMBLY, HM::HW_DAP_ASSEMBLY_A}, "RDDD",
         uicBit(26), false, {"HardwareManager::HardwareManager(): Could not create Host Processor Assembly."}},
        {"no motherboard", 0, false, true, false,
         {HM::HW_HOST_PROCESSOR_ASSEMBLY, HM::HW_FRONT_PANEL_IFACE_ASSEMBLY}, "DDDD", 0, false,
         {"MotherboardAssembly::MotherboardAssembly(): InitGraphicsController() failed.",
          "HardwareManager::HardwareManager(): Could not create Motherboard Assembly."}},
    };
    OutputCapture out;
    for (const Mix& mix : mixes) {
        SCOPED_TRACE(mix.name);
        // All rows share one fixture, so no row may inherit the state of the one before: the last
        // row expects a host processor assembly right after a row that removed the host bridge.
        boardHostReset();
        dapBoardsInstall(mix.dapBoards);
        PciFunction usb{USBHostAssembly::PCI_VENDOR_ID, USBHostAssembly::PCI_DEVICE_ID, 0x0C0310, 0x43};
        // The bus is given the address of a local variable, so the function has to come off the
        // bus again before this iteration ends.
        if (mix.usbHost) pciDeviceAdd(0, 4, 0, &usb);
        if (!mix.hostBridge) pciDeviceRemove(pciHostBridge());
        if (!mix.motherboard) dispHalFailNext(DISP_HAL_STEP_ACQUIRE, "no display controller on the bus");
        ASSERT_EQ(kmcbNvProductSerialNumberWrite("MY45001234", 10), 0);
        // Some of the expected lines are shown only at the information level. The two reads that
        // follow throw away text from the preparation.
        SetV1PrintfLogThresholdLevel(logLevelInfo);
        out.log();
        out.console();

        EXPECT_TRUE(HardwareInit());
        SetV1PrintfLogThresholdLevel(logLevelFault);
        std::string log = out.log();
        for (const std::string& line : mix.logged) EXPECT_NE(log.find(line + "\n"), std::string::npos) << line << "\n" << log;
        EXPECT_NE(out.console().find("!!!!Creating HW Control\n"), std::string::npos);

        std::vector<HM::HardwareIndex> registered;
        // The walk goes in enumeration order, so the expected lists in the table must be in that
        // order too.
        for (int i = HM::HW_HOST_PROCESSOR_ASSEMBLY; i <= HM::HW_USB_HOST_ASSEMBLY; ++i)
            if (hwManager->GetHardwarePresent(HM::HardwareIndex(i))) registered.push_back(HM::HardwareIndex(i));
        EXPECT_EQ(registered, mix.registered);

        std::string ctrls;
        for (int32_t c = 0; c < HM::NoOfChannels; ++c) {
            DAPAssemblyBase* ctrl = hwManager->GetDAPAssemblyCtrlHandle(c);
            // A channel without any control set gives '-', which no row expects, so a match also
            // proves that all channels have one.
            ctrls += ctrl == nullptr ? '-' : dynamic_cast<DAPAssemblyCtrlDummy*>(ctrl) != nullptr ? 'D' : 'R';
            EXPECT_EQ(hwManager->GetUSBHostAssemblyCtrlHandle(c) != nullptr, mix.usbLinks) << c;
        }
        EXPECT_EQ(ctrls, mix.ctrls);
        EXPECT_EQ(dcrRead(DCR_UIC0_ER) & 0x3C, mix.enabled);
        // From the host board's product record; nothing from a board not found.
        EXPECT_EQ(hwManager->GetSerialNumber(), mix.hostBridge ? "MY45001234" : "");
        EXPECT_EQ(hwManager->GetModelNumber(), mix.hostBridge ? "K2204A" : "");

        EXPECT_EQ(battery != nullptr, mix.motherboard);
        EXPECT_EQ(batteryEvents != nullptr, mix.motherboard);
        EXPECT_EQ(temperature != nullptr, mix.motherboard);
        EXPECT_EQ(temperatureEvents != nullptr, mix.motherboard);
        keepHardware();
        dapBoardsRemove();
        pciDeviceRemove(&usb);
    }
}

TEST_F(HardwareInitTest, RealControlSetsStartTheirBoards) {
    dapBoardsInstall(1);
    ASSERT_TRUE(HardwareInit());
    // The host board comes up with its file system mounted.
    auto* host = static_cast<HostProcessorAssembly*>(hwManager->GetHardware(HM::HW_HOST_PROCESSOR_ASSEMBLY));
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->Tffs(), nullptr);
    EXPECT_EQ(host->GetHardwareStatus(), HostProcessorAssembly::HW_STATUS_OKAY);
    // SetUp emptied the trace as its last step, so an entry here would come from the start-up.
    EXPECT_EQ(callTrace_take(), std::vector<std::string>{});
    // The DSP application runs, the board interrupts and its acquisition link is on.
    EXPECT_EQ(dapBoard(0)->dspMode(), DapBoard::DspMode::App);
    // Both bits, 0x10000 and 0x200, must be set; the other bits of the register are not checked.
    EXPECT_EQ(dapBoard(0)->reg(1, 0x0) & 0x10200, 0x10200u);
    // The board's information names the application that runs.
    const uint32_t rev = dapBoard(0)->dspAppRevision();
    ASSERT_NE(rev, 0u);
    Hardware::HardwareInfo info;
    ASSERT_TRUE(hwManager->GetHardware(HM::HW_DAP_ASSEMBLY_A)->GetInfo(info));
    std::string appRevision;
    for (const auto& [name, value] : info)
        if (name == "DSP App Firmware Revision") appRevision = value;
    // The low byte is the minor number, and both parts are printed in decimal: 0x010A would read
    // "1.10".
    EXPECT_EQ(appRevision, std::to_string(rev >> 8) + "." + std::to_string(rev & 0xFF));
    EXPECT_NE(dcrRead(DCR_UIC0_ER) & uicBit(26), 0u);
    keepHardware();
    dapBoardsRemove();
}

TEST_F(HardwareInitTest, ABoardWithoutAValidInterruptLineStopsTheControlSets) {
    dapBoardsInstall(1);
    // Offset 0x3C is the interrupt line register in the PCI configuration header. It is changed
    // after the board is installed and before start-up.
    pciConfigOutByte(0, 0x10, 0, 0x3C, 0xFF);   // no line
    ASSERT_TRUE(HardwareInit());
    EXPECT_NE(hwManager->GetDAPAssemblyCtrlHandle(0), nullptr);
    // This differs from a missing board, whose channels get dummies: here channel 1 is left with a
    // null handle although HardwareInit returned true.
    EXPECT_EQ(hwManager->GetDAPAssemblyCtrlHandle(1), nullptr);   // the first failure ends the control sets
    EXPECT_FALSE(hwManager->CreateDAPCtrl(0));
    keepHardware();
    dapBoardsRemove();
}


// A secure erase asked for by the panel at start-up shows on the splash
// screen's second status line while it runs, then "done." for a second,
// then the line is cleared.
class BootEraseSplashTest : public HardwareFixture {};

TEST_F(BootEraseSplashTest, TheSecondStatusLineShowsTheErase) {
    dispHalReset();
    splash = new Splash;
    // The pointer is looked up at each call, so the service does nothing once the splash screen is
    // gone.
    display_panelServices.splashStatusLine1 = [](const char* text) {   // as start-up hands it down
        if (splash != nullptr) splash->UpdateStatusLine1(text);
    };
    panelSimSetSecureErase(true);
    auto lineImage = [](const char* text) {   // the second line's pixels with `text`
        dispHalReset();
        Splash s;
        s.Show();
        s.UpdateStatusLine("Initialising Hardware");
        if (text != nullptr) s.UpdateStatusLine1(text);
        return lcdVisibleImage();
    };
    // Static, so that the task's entry function can set it without a capture. It is cleared
    // separately because a static keeps its value if the test is repeated.
    static bool done;
    done = false;
    // Start-up runs in a task of its own, which lets the test advance the virtual clock and look
    // at the screen after each tick.
    TASK_ID init = taskSpawn("tInitTest", 100, 0, 8192, [](long, long, long, long, long, long, long, long, long,
                                                              long) -> int {
        HardwareInit();
        done = true;
        return 0;
    });
    ASSERT_NE(init, ERROR);
    std::vector<std::vector<uint8_t>> seen;   // each screen once, in order
    // The limit keeps a start-up that never finishes from hanging the test; at 100 ticks a second
    // it is 1000 seconds of virtual time.
    for (int tick = 0; tick < 100000 && !done; ++tick) {
        kernelAdvance(1);
        std::vector<uint8_t> now = lcdVisibleImage();
        // A screen is stored only if it differs from the last one stored, so a message that stays
        // for many ticks counts once.
        if (seen.empty() || seen.back() != now) seen.push_back(now);
    }
    ASSERT_TRUE(done);
    delete splash;
    splash = nullptr;
    display_panelServices.splashStatusLine1 = nullptr;
    // The reference pictures are drawn only now, because lineImage resets the display that the
    // start-up was using.
    std::vector<std::vector<uint8_t>> expected = {lineImage("Clearing Memory..."),
                                                  lineImage("Clearing Memory... done."), lineImage("")};
    // With fewer than three screens, the iterator arithmetic below would start before the
    // beginning of the vector.
    ASSERT_GE(seen.size(), 3u);
    // Only the last three screens count, since start-up shows others before the erase begins.
    EXPECT_EQ(std::vector<std::vector<uint8_t>>(seen.end() - 3, seen.end()), expected);
    dispHalReset();
}

}  // namespace
