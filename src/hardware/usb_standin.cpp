#include <new>

#include "src/common/standin_trace.h"
#include "src/hardware/usb_host_assembly.h"
#include "src/utils/logging.h"

USBHostAssembly::USBHostAssembly(LatchManager*) : PCIHardware(PCI_VENDOR_ID, PCI_DEVICE_ID, 0) {
    if (!GetHardwarePresent()) {
        vantor1_printf(logLevelFault, "USBHostAssembly::USBHostAssembly: USB Host Assembly not present.\n");
        return;
    }
    infoValName = "USB Host Assembly";
    ReadInfo();
    m_status = HW_STATUS_OKAY;
}

bool USBHostAssembly::GetVersionString(std::string& version) {
    version = "R0";
    return true;
}

bool USBHostAssembly::ReadInfo() {
    hardwareInfo.clear();
    hardwareInfo.push_back({infoAttrName, infoValName});
    return true;
}

bool USBHostAssembly::CreateUSBTmc488Ctrl(int32_t index) {
    if (index < 0 || index > 3) return false;
    if (m_ctrl[index] == nullptr) m_ctrl[index] = new (std::nothrow) USBHostTmc488Ctrl(this, index);
    return m_ctrl[index] != nullptr;
}

USBHostTmc488Ctrl* USBHostAssembly::GetUSBTmc488CtrlHandle(int32_t index) {
    return index < 0 || index > 3 ? nullptr : m_ctrl[index];
}

void usbHostAttachOhci() { standin_trace("usb OHCI"); }
void usbHostAttachEhci() { standin_trace("usb EHCI"); }

void usbTmc448ClientThreadStart(void (*attach)(uint16_t, uint16_t)) {
    standin_trace(attach != nullptr ? "usb client started" : "usb client without routine");
}
