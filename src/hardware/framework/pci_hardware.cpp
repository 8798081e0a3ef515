/*
 * Locates a PCI device by its ids and instance number, then works on it through configuration
 * space, with pciDeviceInfo as the shared record. One constructor takes the device as the platform
 * set it up; the other runs Configure, which assigns the BARs, bus settings and interrupt line
 * itself. After either, MapBAR has to run before GetPLBAddress gives a usable address, and
 * GetInterruptLine before a handler is connected or the line enabled. Callers learn whether the
 * device was found from GetHardwarePresent, since the constructors report nothing.
 */
#include "src/hardware/framework/pci_hardware.h"

#include "bsp/board_support.h"
#include "platform/bus.h"
#include "platform/iolib.h"
#include "platform/pci.h"
#include "src/utils/logging.h"

namespace {

// Byte offsets in the standard PCI configuration header. BAR k is at 0x10 + 4 * k, so BAR_2 is at
// 0x18.
constexpr int CFG_COMMAND = 0x04, CFG_STATUS = 0x06, CFG_REVISION = 0x08, CFG_CACHE_LINE = 0x0C,
              CFG_LATENCY = 0x0D, CFG_BAR0 = 0x10, CFG_INT_LINE = 0x3C, CFG_INT_PIN = 0x3D;

bool validLine(uint8_t line) { return line >= PCI_INT_LEVEL_FIRST && line <= PCI_INT_LEVEL_LAST; }

const char* lineName(uint8_t line) {
    switch (line) {
    case 26: return "IRQ1 (PCI INTA#)";
    case 27: return "IRQ2 (PCI INTB#)";
    case 28: return "IRQ3 (PCI INTC#)";
    case 29: return "IRQ4 (PCI INTD#)";
    default: return "none (invalid line)";
    }
}

}  // namespace

PCIHardware::PCIHardware(uint16_t vendorId, uint16_t deviceId, int32_t instNo) {
    pciDeviceInfo.vendorID = vendorId;
    pciDeviceInfo.deviceID = deviceId;
    pciDeviceInfo.autoConfig = true;
    InitInstance();
    if (FindHardware(instNo)) ReadRevision();
}

PCIHardware::PCIHardware(uint16_t vendorId, uint16_t deviceId, const PCIBARConfig* bars, uint8_t noOfBars,
                         int32_t instNo) {
    pciDeviceInfo.vendorID = vendorId;
    pciDeviceInfo.deviceID = deviceId;
    // Must be false before Configure is called, which otherwise returns true at once without
    // looking for the device.
    pciDeviceInfo.autoConfig = false;
    InitInstance();
    if (Configure(bars, noOfBars, instNo)) ReadRevision();
}

void PCIHardware::InitInstance() {
    hardwarePresent = false;
    // GetPLBAddress does not look at the valid flag, so a BAR that was never mapped yields
    // 0xFFFFFFFF.
    for (PCIBaseAddressInfo& b : pciDeviceInfo.baseAddrInfo) b = {false, 0xFFFFFFFF, 0xFFFFFFFF};
    pciDeviceInfo.intLine = NO_INT_LINE;
}

bool PCIHardware::configIn(int offset, uint8_t& v) const {
    return pciConfigInByte(pciDeviceInfo.busNo, pciDeviceInfo.devNo, pciDeviceInfo.funcNo, offset, &v) == OK;
}

bool PCIHardware::configIn(int offset, uint32_t& v) const {
    return pciConfigInLong(pciDeviceInfo.busNo, pciDeviceInfo.devNo, pciDeviceInfo.funcNo, offset, &v) == OK;
}

void PCIHardware::ReadRevision() { configIn(CFG_REVISION, pciDeviceInfo.revisionID); }

bool PCIHardware::FindHardware(int32_t instNo) {
    int bus = 0, dev = 0, func = 0;
    // The location is stored only on success. Every configuration access afterwards uses these
    // bus, device and function numbers, so this search has to come first.
    if (pciFindDevice(pciDeviceInfo.vendorID, pciDeviceInfo.deviceID, instNo, &bus, &dev, &func) != OK) return false;
    pciDeviceInfo.busNo = int16_t(bus);
    pciDeviceInfo.devNo = int16_t(dev);
    pciDeviceInfo.funcNo = int16_t(func);
    pciDeviceInfo.instNo = instNo;
    hardwarePresent = true;
    return true;
}

bool PCIHardware::MapBAR(BaseAddressRegister bar) {
    if (bar < BAR_0 || bar > BAR_5) return false;
    uint32_t raw = 0;
    configIn(CFG_BAR0 + 4 * bar, raw);
    // Bit 0 of a BAR tells I/O from memory space, and the flag bits below the address differ in
    // width: two for I/O, four for memory. For example, 0x0000E101 is I/O at 0xE100, and
    // 0x80000008 is memory at 0x80000000.
    const bool io = (raw & 1) != 0;
    const uint32_t pciAddr = io ? (raw & ~0x3u) : (raw & ~0xFu);
    uint32_t plbAddr = 0;
    if ((io ? sysPciIoToLocalAdrs(pciAddr, &plbAddr) : sysPciMemToLocalAdrs(pciAddr, &plbAddr)) != OK) return false;
    pciDeviceInfo.baseAddrInfo[bar] = {true, pciAddr, plbAddr};
    return true;
}

bool PCIHardware::GetInterruptLine() {
    configIn(CFG_INT_LINE, pciDeviceInfo.intLine);
    if (validLine(pciDeviceInfo.intLine)) return true;
    stdPrintf(1, "PCIHardware::ConfigInterrupt() - PCI Device No. 0x%04X: Invalid interrupt line (0x%04X).\n",
              unsigned(pciDeviceInfo.devNo), unsigned(pciDeviceInfo.intLine));
    return false;
}

bool PCIHardware::AddInterruptHandler(void (*handler)(long), long parameter) {
    // Uses the line stored by GetInterruptLine; before that call it is still NO_INT_LINE.
    return pciIntConnect(pciDeviceInfo.intLine, handler, parameter) == OK;
}

bool PCIHardware::EnableInterrupt() {
    if (pciDeviceInfo.intLine == NO_INT_LINE) return false;
    return intEnable(pciDeviceInfo.intLine) == OK;
}

bool PCIHardware::DisableInterrupt() {
    if (pciDeviceInfo.intLine == NO_INT_LINE) return false;
    return intDisable(pciDeviceInfo.intLine) == OK;
}

bool PCIHardware::ClearInterrupt() {
    if (!validLine(pciDeviceInfo.intLine)) return false;
    dcrWrite(DCR_UIC0_SR, uicBit(pciDeviceInfo.intLine));
    return true;
}

bool PCIHardware::Configure(const PCIBARConfig* bars, uint8_t noOfBars, int32_t instNo) {
    if (pciDeviceInfo.autoConfig) return true;
    // During construction no line is known yet and this does nothing. It matters when Configure
    // runs again after GetInterruptLine has stored a line.
    DisableInterrupt();
    if (!FindHardware(instNo)) return false;
    const int bus = pciDeviceInfo.busNo, dev = pciDeviceInfo.devNo, func = pciDeviceInfo.funcNo;
    pciConfigOutLong(bus, dev, func, CFG_COMMAND, 0);   // no decoding while it is set up
    // The configuration header has six BARs, so entries past the sixth are ignored.
    for (int k = 0; k < noOfBars && k < 6; ++k) {
        const int reg = CFG_BAR0 + 4 * k;
        uint32_t probe = 0;
        // Standard BAR probe: after all ones are written, the size bits read back as 0 and the low
        // bits show the type. A 1 MB memory BAR gives 0xFFF00000; a BAR the device does not
        // implement gives 0. Decoding has to be off, as the BAR holds no real address meanwhile.
        pciConfigOutLong(bus, dev, func, reg, 0xFFFFFFFF);
        pciConfigInLong(bus, dev, func, reg, &probe);
        if (probe == 0) {
            vantor1_printf(logLevelFault, "PCIHardware::Configure(): Failed to configure BAR_%d.\n", k);
            // This and the type refusals below leave the command register at 0, so the device
            // answers no I/O or memory cycles.
            return false;
        }
        if (probe & 1) {
            if (bars[k].type != BAR_SPACE_IO) {
                vantor1_printf(logLevelFault, "PCIHardware::Configure(): BAR_%d is IO space, config is for non IO.\n", k);
                return false;
            }
            // The address comes from the table, the two flag bits from the device: 0xE100 with
            // probe 0xFFFFFF01 writes 0xE101.
            pciConfigOutLong(bus, dev, func, reg, (bars[k].addr & ~0x3u) | (probe & 0x3u));
        } else {
            if (bars[k].type != BAR_SPACE_MEMORY) {
                vantor1_printf(logLevelFault,
                               "PCIHardware::Configure(): BAR_%d memory space, config is for non memory.\n", k);
                return false;
            }
            // Four flag bits here: 0x80000000 with probe 0xFFF00008 writes 0x80000008.
            pciConfigOutLong(bus, dev, func, reg, (bars[k].addr & ~0xFu) | (probe & 0xFu));
        }
    }
    PciAutoConfigParams* params = pciAutoConfigParams();
    pciConfigOutByte(bus, dev, func, CFG_CACHE_LINE, params->cacheSize);
    pciConfigOutByte(bus, dev, func, CFG_LATENCY, params->maxLatency);
    // Sets I/O decoding, memory decoding and bus mastering, only now that the BARs hold their
    // addresses. The upper half of this long is the status register, whose bits clear when 1 is
    // written; the mask covers it with zero data, so this step clears none of them.
    pciConfigModifyLong(bus, dev, func, CFG_COMMAND, 0xFFFF0007, 0x7);
    uint8_t pin = 0;
    pciConfigInByte(bus, dev, func, CFG_INT_PIN, &pin);
    // Pin 0 means the device uses no interrupt. Without a routing function that is fine, but a
    // device with a pin is refused.
    if (params->intAssign != nullptr) {
        PciLoc loc{bus, dev, func};
        pciConfigOutByte(bus, dev, func, CFG_INT_LINE, params->intAssign(params, &loc, pin));
    } else if (pin != 0) {
        vantor1_printf(logLevelFault, "PCIHardware::Configure(): Don't know how to configure INT routing.\n");
        return false;
    }
    // Status bits clear by writing 1, so this drops errors latched before or during the setup.
    pciConfigOutWord(bus, dev, func, CFG_STATUS, 0xFFFF);
    configIn(CFG_REVISION, pciDeviceInfo.revisionID);
    return true;
}

bool PCIHardware::ShowInfo() {
    Hardware::ShowInfo();
    const PCIDeviceInfo& d = pciDeviceInfo;
    stdPrintf(1, "PCI Information:\n");
    // Without a device only the ids searched for mean anything. That still counts as success.
    if (!hardwarePresent) {
        stdPrintf(1, "\t*** HARDWARE NOT FOUND ***\n");
        stdPrintf(1, "\tVendor ID : 0x%04X\n", unsigned(d.vendorID));
        stdPrintf(1, "\tDevice ID : 0x%04X\n", unsigned(d.deviceID));
        return true;
    }
    stdPrintf(1, "\tBus No : 0x%04X\n", unsigned(d.busNo));
    stdPrintf(1, "\tDevice No : 0x%04X\n", unsigned(d.devNo));
    stdPrintf(1, "\tFunction No : 0x%04X\n", unsigned(d.funcNo));
    stdPrintf(1, "\tInstance No : 0x%04X\n", unsigned(d.instNo));
    stdPrintf(1, "\tVendor ID : 0x%04X\n", unsigned(d.vendorID));
    stdPrintf(1, "\tDevice ID : 0x%04X\n", unsigned(d.deviceID));
    for (int k = 0; k < 6; ++k) {
        if (!d.baseAddrInfo[k].valid) continue;
        stdPrintf(1, "\tBAR %d PCI Address : 0x%08lX\n", k, static_cast<unsigned long>(d.baseAddrInfo[k].pciAddr));
        stdPrintf(1, "\tBAR %d PLB Address : 0x%08lX\n", k, static_cast<unsigned long>(d.baseAddrInfo[k].plbAddr));
    }
    if (d.intLine != NO_INT_LINE) stdPrintf(1, "\tInterrupt line : %s\n", lineName(d.intLine));
    stdPrintf(1, "\tRevision ID : 0x%02X\n", unsigned(d.revisionID));
    return true;
}

bool PCIHardware::WriteInfo(std::string infoStr) { return Hardware::WriteInfo(std::move(infoStr)); }
