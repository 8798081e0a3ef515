/*
 * Finds the USB host board on PCI, maps its registers and publishes its revision fields as latches
 * and identity text. The constructor stops at the first failure and leaves the reason in
 * hardwareStatus, so callers should look at GetHardwareStatus before they use the board. The
 * sensor clients are not made here at construction: CreateUSBTmc488Ctrl makes one per channel on
 * request, and GetUSBTmc488CtrlHandle hands it out.
 */
#include "src/hardware/usbHostAssembly/USBHostAssembly.h"

#include <cstdio>
#include <new>
#include <vector>

#include "src/utils/logging.h"

USBHostAssembly::USBHostAssembly(LatchManager* latchManager) : PCIHardware(PCI_VENDOR_ID, PCI_DEVICE_ID, 0) {
    if (!GetHardwarePresent()) {
        vantor1_printf(logLevelFault, "USBHostAssembly::USBHostAssembly: USB Host Assembly not present.\n");
        // Returning here leaves the handles null and the lock uncreated.
        hardwareStatus = HW_STATUS_NOT_PRESENT;
        return;
    }
    semHwLock = semMCreate(SEM_Q_FIFO);
    if (semHwLock == nullptr) {
        vantor1_printf(logLevelFault, "USBHostAssembly::USBHostAssembly: Could not create semHwLock.\n");
        hardwareStatus = HW_STATUS_OBJECT_CREATION_FAILED;
        return;
    }
    infoValName = "USB Host Assembly";
    infoValPartNum = "NEC 720101";
    infoValSerNum = "";
    MapBAR(BAR_0);
    ohciOpRegBaseAddr = GetPLBAddress(BAR_0);
    // HcRevision, read as one big-endian word: the bus's byte 0 (REV) in
    // bits 24 to 31, the legacy bit (bus bit 8) in bit 16.
    hcRevision = new MemMapAddress(ohciOpRegBaseAddr, Address::RW, 0);
    // A register word of 0x10010000 reads as Revision 0x10, that is 16, and Legacy 1.
    Revision = new MaskedAddressHandle<uint32_t>(hcRevision, 24, 8);
    Legacy = new MaskedAddressHandle<uint32_t>(hcRevision, 16, 1);
    AddLatch(latchManager, "Revision", Revision);
    AddLatch(latchManager, "Legacy", Legacy);
    // Has to follow the creation of Revision, since the revision text is read through that handle.
    ReadInfo();
    hardwareStatus = HW_STATUS_OKAY;
}

// The clients, the register objects and the lock stay: others may still hold them.
USBHostAssembly::~USBHostAssembly() = default;

void USBHostAssembly::AddLatch(LatchManager* latchManager, const char* name, AddressHandle* handle) {
    if (latchManager == nullptr) return;
    char latch[64];
    std::snprintf(latch, sizeof latch, "USB2 %s", name);
    latchManager->Add({latch, handle});
}

bool USBHostAssembly::ShowInfo() { return PCIHardware::ShowInfo(); }

void USBHostAssembly::GetHWRevision(uint8_t& revision) {
    // Zero is the answer when the board was not found and there is no handle.
    revision = 0;
    if (Revision != nullptr) Revision->Read(revision);
}

bool USBHostAssembly::ReadInfo() {
    hardwareInfo.clear();
    hardwareInfo.push_back({infoAttrName, infoValName});
    hardwareInfo.push_back({infoAttrPartNum, infoValPartNum});
    hardwareInfo.push_back({infoAttrSerNum, infoValSerNum});
    uint8_t revision = 0;
    GetHWRevision(revision);
    // The byte is widened to an integer and printed in decimal, so 0x10 becomes "R16".
    infoValHwRev = "R" + std::to_string(revision);
    hardwareInfo.push_back({infoAttrHwRev, infoValHwRev});
    return true;
}

bool USBHostAssembly::WriteInfo(std::string infoStr) {
    std::vector<std::string> values;
    uint8_t count = GetInfoVals(infoStr, values);
    // The board has no writable values, so a string that yields one or more is refused; one that
    // yields none just refreshes the information.
    if (count != 0) {
        vantor1_printf(logLevelFault, "USBHostAssembly::WriteInfo(): Incorrect number of values (expected %d, got %d).\n",
                       0, int(count));
        return false;
    }
    return ReadInfo();
}

bool USBHostAssembly::GetVersionString(std::string& version) {
    // This is the text left by the last ReadInfo; the register is not read again.
    version = infoValHwRev;
    return true;
}

void USBHostAssembly::Lock() { semTake(semHwLock, WAIT_FOREVER); }
void USBHostAssembly::Unlock() { semGive(semHwLock); }

bool USBHostAssembly::CreateUSBTmc488Ctrl(int32_t index) {
    if (index < 0 || index >= NoOfChannels) return false;
    // A second call for a channel keeps the existing client and reports success. This matters
    // because constructing a client also spawns its service request task.
    if (usbAssemblyTmc488Ctrl[index] == nullptr)
        usbAssemblyTmc488Ctrl[index] = new (std::nothrow) USBHostTmc488Ctrl(this, uint32_t(index));
    return usbAssemblyTmc488Ctrl[index] != nullptr;
}

// Null means either a channel outside 0 to 3 or one whose client has not been created.
USBHostTmc488Ctrl* USBHostAssembly::GetUSBTmc488CtrlHandle(int32_t index) {
    return index < 0 || index >= NoOfChannels ? nullptr : usbAssemblyTmc488Ctrl[index];
}
