#include "bsp/usb_pci_glue.h"

#include <atomic>
#include <cstring>

#include "bsp/board_support.h"
#include "bsp/bsp_log.h"
#include "platform/bus.h"
#include "platform/pci.h"

namespace {

std::atomic<int> intUsage[USB_INT_COUNTED];

uint16_t swap16(uint16_t v) { return uint16_t(v << 8 | v >> 8); }
uint32_t swap32(uint32_t v) { return v << 24 | (v & 0xFF00) << 8 | (v >> 8 & 0xFF00) | v >> 24; }

bool find(uint8_t classCode, uint8_t subClass, uint8_t pgmIf, int index, int* bus, int* dev, int* func) {
    int code = classCode << 16 | subClass << 8 | pgmIf;
    return pciFindClass(code, index, bus, dev, func) == OK;
}

}  // namespace

int usbPciClassFind(uint8_t classCode, uint8_t subClass, uint8_t pgmIf, int index, uint8_t* pBus, uint8_t* pDev,
                    uint8_t* pFunc) {
    int bus = 0, dev = 0, func = 0;
    if (!find(classCode, subClass, pgmIf, index, &bus, &dev, &func)) return 0;
    if (pBus) *pBus = uint8_t(bus);
    if (pDev) *pDev = uint8_t(dev);
    if (pFunc) *pFunc = uint8_t(func);
    return 1;
}

uint8_t usbPciByteGet(uint8_t bus, uint8_t dev, uint8_t func, int reg) {
    uint8_t v = 0;
    return pciConfigInByte(bus, dev, func, reg, &v) == OK ? v : 0;
}

uint16_t usbPciWordGet(uint8_t bus, uint8_t dev, uint8_t func, int reg) {
    uint16_t v = 0;
    return pciConfigInWord(bus, dev, func, reg, &v) == OK ? v : 0;
}

uint32_t usbPciDwordGet(uint8_t bus, uint8_t dev, uint8_t func, int reg) {
    uint32_t v = 0;
    return pciConfigInLong(bus, dev, func, reg, &v) == OK ? v : 0;
}

void usbPciConfigHeaderGet(uint8_t bus, uint8_t dev, uint8_t func, UsbPciConfigHeader* h) {
    if (h == nullptr) return;
    std::memset(h, 0, sizeof *h);
    h->vendorId = usbPciWordGet(bus, dev, func, 0x00);
    h->deviceId = usbPciWordGet(bus, dev, func, 0x02);
    h->command = usbPciWordGet(bus, dev, func, 0x04);
    h->status = usbPciWordGet(bus, dev, func, 0x06);
    h->revisionId = usbPciByteGet(bus, dev, func, 0x08);
    h->progIf = usbPciByteGet(bus, dev, func, 0x09);
    h->subClass = usbPciByteGet(bus, dev, func, 0x0A);
    h->classCode = usbPciByteGet(bus, dev, func, 0x0B);
    h->cacheLine = usbPciByteGet(bus, dev, func, 0x0C);
    h->latency = usbPciByteGet(bus, dev, func, 0x0D);
    h->headerType = usbPciByteGet(bus, dev, func, 0x0E);
    h->bist = usbPciByteGet(bus, dev, func, 0x0F);
    for (int i = 0; i < 6; ++i) h->base[i] = usbPciDwordGet(bus, dev, func, 0x10 + 4 * i);
    h->romBase = usbPciDwordGet(bus, dev, func, 0x30);
    h->intLine = usbPciByteGet(bus, dev, func, 0x3C);
    h->intPin = usbPciByteGet(bus, dev, func, 0x3D);
    h->minGrant = usbPciByteGet(bus, dev, func, 0x3E);
    h->maxLatency = usbPciByteGet(bus, dev, func, 0x3F);
}

uint8_t usbPciByteIn(uint32_t port) { return busRead8(USB_PCI_IO_BASE + port); }
uint16_t usbPciWordIn(uint32_t port) { return swap16(busRead16(USB_PCI_IO_BASE + port)); }
uint32_t usbPciDwordIn(uint32_t port) { return swap32(busRead32(USB_PCI_IO_BASE + port)); }
// The platform has no write pipe to flush after a write.
void usbPciByteOut(uint32_t port, uint8_t value) { busWrite8(USB_PCI_IO_BASE + port, value); }
void usbPciWordOut(uint32_t port, uint16_t value) { busWrite16(USB_PCI_IO_BASE + port, swap16(value)); }
void usbPciDwordOut(uint32_t port, uint32_t value) { busWrite32(USB_PCI_IO_BASE + port, swap32(value)); }

uint32_t usbPciMemioOffset() { return USB_PCI_MEMIO_OFFSET; }

// The platform has no virtual memory: local addresses are physical.
uint32_t usbMemToPci(uint32_t localAdrs) {
    uint32_t pci = 0;
    return sysLocalToPciMemAdrs(localAdrs, &pci) == OK ? pci : 0;
}

uint32_t usbPciToMem(uint32_t pciAdrs) {
    uint32_t local = 0;
    return sysPciMemToLocalAdrs(pciAdrs, &local) == OK ? local : 0;
}

STATUS usbPciMemInvalidate(uint32_t, uint32_t) { return OK; }
STATUS usbPciMemFlush(uint32_t, uint32_t) { return OK; }

int usbPciIntConnect(void (*handler)(long), long param, int intNo) {
    int level = intNo & 0xFFFF;
    if (pciIntConnect(level, handler, param) != OK) return -1;
    if (intEnable(level) != OK) {
        pciIntDisconnect(level, handler, param);
        return -1;
    }
    if (intNo >= 0 && intNo < USB_INT_COUNTED) ++intUsage[intNo];
    return 0;
}

int usbPciIntRestore(void (*handler)(long), long param, int intNo) {
    int level = intNo & 0xFFFF;
    if (intNo < 0 || intNo >= USB_INT_COUNTED) {
        intDisable(level);
    } else if (intUsage[intNo] > 0 && --intUsage[intNo] == 0) {
        intDisable(level);
    }
    return pciIntDisconnect(level, handler, param) == OK ? 0 : -1;
}

int usbPciIntUsage(int intNo) { return intNo >= 0 && intNo < USB_INT_COUNTED ? intUsage[intNo].load() : 0; }

void usbPciIntReset() {
    for (auto& u : intUsage) u = 0;
}

int usbExt2Set(uint8_t classCode, uint8_t subClass, uint8_t pgmIf, int index, uint32_t value) {
    int bus = 0, dev = 0, func = 0;
    if (!find(classCode, subClass, pgmIf, index, &bus, &dev, &func)) {
        BSP_PRINT("No controller found\n");
        return -1;
    }
    BSP_PRINT("Controller found.\n");
    pciConfigOutLong(bus, dev, func, USB_EXT2_REG, value);
    BSP_PRINT("Wrote EXT2 = 0x%08x\n", value);
    return 0;
}

int usbExt2Show(uint8_t classCode, uint8_t subClass, uint8_t pgmIf, int index) {
    int bus = 0, dev = 0, func = 0;
    if (!find(classCode, subClass, pgmIf, index, &bus, &dev, &func)) {
        BSP_PRINT("No controller found\n");
        return -1;
    }
    BSP_PRINT("Controller found.\n");
    uint32_t value = 0;
    pciConfigInLong(bus, dev, func, USB_EXT2_REG, &value);
    BSP_PRINT("Read EXT2 = 0x%08x\n", value);
    return 0;
}
