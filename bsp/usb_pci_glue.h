// Bus glue of the USB host stack on the host processor board: finding the
// host controllers on PCI by class code, their configuration registers, the
// PCI I/O window (little-endian, at port + 0xE8000000), address conversion
// between local and PCI memory, cache upkeep, interrupt connection, and the
// controllers' set-up register EXT2 (configuration offset 0xE4).
#pragma once

#include <cstdint>

#include "platform/kernel.h"

constexpr uint32_t USB_PCI_IO_BASE = 0xE8000000;
constexpr uint32_t USB_PCI_MEMIO_OFFSET = 0x40000000;
constexpr int USB_EXT2_REG = 0xE4;
constexpr int USB_INT_COUNTED = 16;
// The OHCI host controllers' class code and the set-up value the second
// hardware initialisation gives the first of them.
constexpr uint8_t USB_OHCI_CLASS = 12, USB_OHCI_SUBCLASS = 3, USB_OHCI_PGMIF = 16;
constexpr uint32_t USB_OHCI_EXT2 = 32;   // interrupt numbers below this count their connections

// The standard 64-byte configuration header.
struct UsbPciConfigHeader {
    uint16_t vendorId, deviceId;
    uint16_t command, status;
    uint8_t revisionId, progIf, subClass, classCode;
    uint8_t cacheLine, latency, headerType, bist;
    uint32_t base[6];
    uint32_t cardBusCis;
    uint16_t subVendorId, subSystemId;
    uint32_t romBase;
    uint8_t capabilities;
    uint8_t reserved[7];
    uint8_t intLine, intPin, minGrant, maxLatency;
};

// 1 and the place of the index-th function of that class, 0 when none;
// each place pointer may be null.
int usbPciClassFind(uint8_t classCode, uint8_t subClass, uint8_t pgmIf, int index, uint8_t* pBus, uint8_t* pDev,
                    uint8_t* pFunc);
// Configuration reads; 0 when the read fails.
uint8_t usbPciByteGet(uint8_t bus, uint8_t dev, uint8_t func, int reg);
uint16_t usbPciWordGet(uint8_t bus, uint8_t dev, uint8_t func, int reg);
uint32_t usbPciDwordGet(uint8_t bus, uint8_t dev, uint8_t func, int reg);
void usbPciConfigHeaderGet(uint8_t bus, uint8_t dev, uint8_t func, UsbPciConfigHeader* pHeader);

uint8_t usbPciByteIn(uint32_t port);
uint16_t usbPciWordIn(uint32_t port);
uint32_t usbPciDwordIn(uint32_t port);
void usbPciByteOut(uint32_t port, uint8_t value);
void usbPciWordOut(uint32_t port, uint16_t value);
void usbPciDwordOut(uint32_t port, uint32_t value);

uint32_t usbPciMemioOffset();
// Local (processor bus) and PCI memory addresses; 0 for an address the PCI
// window does not cover (chosen).
uint32_t usbMemToPci(uint32_t localAdrs);
uint32_t usbPciToMem(uint32_t pciAdrs);
// The data cache for a buffer the controller reads or writes: nothing on a
// platform without a data cache library.
STATUS usbPciMemInvalidate(uint32_t localAdrs, uint32_t size);
STATUS usbPciMemFlush(uint32_t localAdrs, uint32_t size);

// Connects the handler to the PCI interrupt (low 16 bits of intNo) and
// enables it; 0 or -1 (the connection undone when the enable fails).
int usbPciIntConnect(void (*handler)(long), long param, int intNo);
int usbPciIntRestore(void (*handler)(long), long param, int intNo);
// Connections counted for an interrupt number below USB_INT_COUNTED.
int usbPciIntUsage(int intNo);
// Forgets the usage counts (a power cycle: sysHwInitReset).
void usbPciIntReset();

int usbExt2Set(uint8_t classCode, uint8_t subClass, uint8_t pgmIf, int index, uint32_t value);
int usbExt2Show(uint8_t classCode, uint8_t subClass, uint8_t pgmIf, int index);
