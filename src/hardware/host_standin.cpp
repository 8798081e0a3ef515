/*
 * Builds the host board object from its PCI IDs and the serial number in non-volatile storage, and
 * gives the file system, VGA and splash calls bodies that leave a trace entry.
 */
#include <cstring>

#include "bsp/nv_store.h"
#include "src/common/standin_trace.h"
#include "src/hardware/host_assembly.h"
#include "src/hardware/splash.h"

HostProcessorAssembly::HostProcessorAssembly(LatchManager*) : PCIHardware(PCI_VENDOR_ID, PCI_DEVICE_ID, 0) {
    // An absent board keeps HW_STATUS_NOT_PRESENT and empty strings.
    if (!GetHardwarePresent()) return;
    infoValName = "Host Processor Assembly";
    char serial[33] = {};
    // The 33rd byte and strnlen bound a serial number that fills all 32.
    if (kmcbNvProductSerialNumberRead(serial, 32) != -1) m_serialNumber.assign(serial, strnlen(serial, 32));
    ReadInfo();
    m_status = HW_STATUS_OKAY;
}

bool HostProcessorAssembly::ReadInfo() {
    hardwareInfo.clear();
    hardwareInfo.push_back({infoAttrName, infoValName});
    hardwareInfo.push_back({infoAttrSerNum, m_serialNumber});
    return true;
}

// The flash file system is the host's folder of flash files.
bool HostProcessorAssembly::CreateTFFS() {
    standin_trace("CreateTFFS");
    return true;
}

void HostHwOptionsCtrl::UpdateVgaOutputState() { standin_trace("vga output state"); }

Splash::Splash() : m_guard(semBCreate(SEM_Q_FIFO, SEM_FULL)) { standin_trace("Splash"); }
Splash::~Splash() { semDelete(m_guard); }
