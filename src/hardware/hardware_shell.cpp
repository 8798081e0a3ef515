/*
 * Gives the target shell plain functions that look up a board or the LAN manager, call it and
 * print the outcome. Each function that needs a manager or a board checks for it first and does
 * little or nothing without it, so the commands can be typed before the hardware model is built.
 * The helpers in the unnamed namespace hold the shared work: the motherboard lookup, the version
 * printing, the network restart with retries and the byte display.
 */
#include "src/hardware/hardware_shell.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "bsp/iic_eeprom.h"
#include "platform/iolib.h"
#include "platform/kernel.h"
#include "src/hardware/frontPanelIfaceAssembly/FrontPanelIfaceAssembly.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboard_assembly.h"
#include "src/hardware/usbHostAssembly/USBHostAssembly.h"
#include "src/lan/lan_manager.h"
#include "src/utils/logging.h"

namespace {

constexpr unsigned kEepromSize = 1024;
constexpr int kEepromDevice = 0;         // the host processor board's EEPROM
constexpr int kRestartRetries = 3;       // after the first attempt
constexpr int kRestartWaitTicks = 20;
constexpr int kEraseProgressWaitTicks = 2;

struct VersionLine {
    int32_t id;
    const char* format;
};

// The caller must have checked hwManager. An unregistered board is skipped without a message, and
// each format must hold exactly one %s for the version text.
void showVersions(HardwareManager::HardwareIndex index, std::initializer_list<VersionLine> lines) {
    Hardware* hw = hwManager->GetHardware(index);
    if (hw == nullptr) return;
    vantor1_printf(logLevelFault, "%s\n", hw->GetName().c_str());
    for (const VersionLine& l : lines) {
        std::string version;
        hw->GetVersionString(version, l.id);
        vantor1_printf(logLevelFault, l.format, version.c_str());
    }
}

MotherboardAssembly* motherboard() {
    if (hwManager == nullptr) return nullptr;
    return static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
}

// Needs a non-null lanManager. If every attempt fails, RestartNetwork is called 1 + 3 = 4 times
// with three waits of 20 ticks between, and the function returns without reporting it.
void restartNetwork() {
    for (int retries = 0; !lanManager->RestartNetwork() && retries < kRestartRetries; ++retries)
        taskDelay(kRestartWaitTicks);
}

void eraseProgress(const char* text) {
    vantor1_printf(logLevelFault, "%s", text);
    taskDelay(kEraseProgressWaitTicks);
}

// The shell's memory display of `n` single bytes: 16 to a line, each line
// with the address of its first byte and the printable characters.
void displayBytes(const uint8_t* bytes, unsigned first, unsigned n) {
    // With n = 20 the second line starts at first + 16 and holds 4 bytes; the other 12 places are
    // filled with three blanks each, so that the text column stays aligned.
    for (unsigned line = 0; line < n; line += 16) {
        std::string hex, text;
        for (unsigned i = 0; i < 16; ++i) {
            if (line + i < n) {
                // Room for two hex digits, the blank and the terminating zero.
                char b[4];
                std::snprintf(b, sizeof b, "%02x ", bytes[line + i]);
                hex += b;
                text += std::isprint(bytes[line + i]) ? char(bytes[line + i]) : '.';
            } else {
                hex += "   ";
                text += ' ';
            }
        }
        stdPrintf(1, "%08x:  %s *%s*\n", first + line, hex.c_str(), text.c_str());
    }
}

}  // namespace

void HardwareManagerShowVersions() {
    if (hwManager == nullptr) return;
    showVersions(HardwareManager::HW_HOST_PROCESSOR_ASSEMBLY,
                 {{0, "App:\t\t%s\n"}, {1, "QZL:\t\t%s\n"}, {2, "FPGA:\t\t%s\n"}});
    for (auto dap : {HardwareManager::HW_DAP_ASSEMBLY_A, HardwareManager::HW_DAP_ASSEMBLY_B})
        showVersions(dap, {{0, "DSPBoot:\t%s\n"}, {1, "DSPApp:\t\t%s\n"}, {2, "FPGAApp:\t%s\n"}});
    showVersions(HardwareManager::HW_FRONT_PANEL_IFACE_ASSEMBLY, {{0, "App:\t\t%s\n"}});
    // Handled apart from the other boards because the call to GetVersionString here takes no
    // version number, which needs the board's own type.
    if (auto* usb = static_cast<USBHostAssembly*>(hwManager->GetHardware(HardwareManager::HW_USB_HOST_ASSEMBLY))) {
        vantor1_printf(logLevelFault, "%s\n", usb->GetName().c_str());
        std::string version;
        usb->GetVersionString(version);
        vantor1_printf(logLevelFault, "OpenHCI Revision:\t\t%s\n", version.c_str());
    }
    showVersions(HardwareManager::HW_MOTHERBOARD_ASSEMBLY, {{0, "FPGA:\t\t%s\n"}});
}

void HardwareManagerShowInfo() {
    if (hwManager != nullptr) hwManager->ShowInfo();
}

void BatteryShowInfo() {
    if (MotherboardAssembly* mb = motherboard()) mb->GetBatteryCtrlHandle()->ShowInfo();
}

void nvResetDataToDefaults() {
    if (lanManager == nullptr) return;
    lanManager->DefaultLanInfo();
    restartNetwork();
}

// The defaults come first, with their own network restart; DHCP and automatic IP are then switched
// off on top of them, and a second restart makes the network start with these settings.
void nvFactoryResetDataDefaults() {
    if (lanManager == nullptr) return;
    nvResetDataToDefaults();
    lanManager->SetDHCPState(false);
    lanManager->SetAutoIPState(false);
    restartNetwork();
}

void EraseNvRAM() {
    MotherboardAssembly* mb = motherboard();
    if (mb == nullptr) return;
    // The lock is taken only after the null check, so that the early return cannot leave it held.
    taskLock();
    mb->GetNvRAMCtrlHandle()->SecureErase(eraseProgress);
    taskUnlock();
}

int dumpB9461Eeprom(unsigned start, unsigned num) {
    // Limiting num first keeps start + num from wrapping round. For example, start 1020 with num
    // 16 is cut to 4 bytes, and start 2000 becomes 1023 with a single byte.
    if (num > kEepromSize) num = kEepromSize;
    if (start > kEepromSize) start = kEepromSize - 1;
    if (start + num > kEepromSize) num = kEepromSize - start;
    std::vector<uint8_t> bytes(num);
    for (unsigned i = 0; i < num; ++i) eepromRead(kEepromDevice, int(start + i), &bytes[i]);
    displayBytes(bytes.data(), start, num);
    return 0;
}

bool HwMBUpdate(const char* par1data) {
    MotherboardAssembly* mb = motherboard();
    if (mb == nullptr) return false;
    return mb->GetFlashCtrlHandle()->Update(par1data, false);
}
