#include "bsp/board_support.h"

#include <atomic>
#include <cstring>

#include "bsp/bsp_log.h"
#include "bsp/iic_eeprom.h"
#include "bsp/nv_store.h"
#include "bsp/usb_pci_glue.h"
#include "platform/board_host.h"
#include "platform/pci.h"
#include "platform/board_host_map.h"
#include "platform/bus.h"

SYS_INFO systemInfo;

namespace {

uint32_t sysTimerClkFreq = 25000000;

constexpr uint32_t PVR_405GP_RD = 0x401100C4;
constexpr uint32_t PVR_405GP_RE = 0x40110145;

constexpr uint32_t CR0_INIT_BITS = 0x00706000;
constexpr uint32_t CR0_GPIB_INT = 0x00002000;
constexpr uint32_t CR1_EXT_TIMER_CLK = 0x00800000;
constexpr uint32_t PSR_PCI_ASYNC = 0x00001000;
constexpr uint32_t PSR_PCI_ARBITER = 0x00000400;

constexpr uint32_t GPIO_OUT_INIT = 0x00020000;
constexpr uint32_t GPIO_IN_EREADY = 0x00800000;
constexpr uint32_t GPIO_IN_NOT_MONARCH = 0x10000000;
constexpr uint32_t GPIO_OUT_RESET = 0x00008000;

constexpr unsigned USB_EBC_BANK = 2;
constexpr unsigned FPGA_EBC_BANK = 4;

constexpr uint32_t VCO_MIN = 400;
constexpr uint32_t VCO_MAX = 800;
constexpr uint32_t PCI_SYNC_MAX_HZ = 33336667;

bool hwInit2Done = false;
bool boardCfgLatched = false;
uint16_t boardCfgValue = 0;
bool boardCfgRead = false;
uint16_t boardCfgWord = 0;
uint32_t memTopCache = 0;
bool pciInboundKnown = false;
uint32_t pciInboundBase = 0;
int procNum = 0;

std::atomic<int> dhcpcTimeout{30};
std::atomic<int> notInDhcpcBind{1};

uint32_t mhz(uint32_t hz) { return (hz + 500000) / 1000000; }

uint32_t ebcGet(unsigned reg) {
    int key = intLock();
    dcrWrite(DCR_EBC0_CFGADDR, reg);
    uint32_t v = dcrRead(DCR_EBC0_CFGDATA);
    intUnlock(key);
    return v;
}

void ebcSet(unsigned reg, uint32_t value) {
    int key = intLock();
    dcrWrite(DCR_EBC0_CFGADDR, reg);
    dcrWrite(DCR_EBC0_CFGDATA, value);
    intUnlock(key);
}

uint16_t boardConfigWord() {
    if (!boardCfgRead) {
        boardCfgWord = busRead16(BOARD_CFG_REG);
        boardCfgRead = true;
    }
    return sysBoardCfgGetSet(boardCfgWord);
}

void gpioOutput(uint32_t mask, bool high) {
    busWrite32(GPIO_BASE + GPIO_TCR, busRead32(GPIO_BASE + GPIO_TCR) | mask);
    uint32_t out = busRead32(GPIO_BASE + GPIO_OR);
    busWrite32(GPIO_BASE + GPIO_OR, high ? (out | mask) : (out & ~mask));
}

uint32_t processorClock(const SYS_INFO& info) {
    return info.boardRev == 0 ? 200000000u : busRead32(BOOT_CPU_FREQ_ADRS);
}

// Divisor of a PLL mode field from its table of {code, divisor}; `fallback` otherwise.
struct Code { uint32_t code, div; };
template <size_t N>
uint32_t decode(uint32_t reg, uint32_t mask, const Code (&table)[N], uint32_t fallback) {
    for (const Code& c : table)
        if ((reg & mask) == c.code) return c.div;
    return fallback;
}

}  // namespace

uint32_t sysTimerClkFreqGet() { return sysTimerClkFreq; }

const char* sysModel() {
    switch (hostCpuPvrGet()) {
    case PVR_405GP_RD: return "Corvane Technologies B9461, 405GP Rev. D";
    case PVR_405GP_RE: return "Corvane Technologies B9461, 405GP Rev. E";
    default: return "Unknown processor";
    }
}

const char* sysBspRev() { return "2.2/6"; }

STATUS sysInfoGet(SYS_INFO* p, int print) {
    STATUS result = OK;
    std::memset(p, 0, sizeof *p);
    uint32_t cr1 = dcrRead(DCR_CPC0_CR1);
    uint32_t pllmr = dcrRead(DCR_CPC0_PLLMR);
    if (print) BSP_PRINT("\n %s\n\n", sysModel());

    static const Code fwd[] = {{0xE0000000, 1}, {0xA0000000, 3}, {0x80000000, 4}, {0x40000000, 6}};
    static const Code fbk[] = {{0x02000000, 1}, {0x04000000, 2}, {0x06000000, 3}, {0x08000000, 4}};
    static const Code plb[] = {{0, 1}, {0x20000, 2}, {0x40000, 3}, {0x60000, 4}};
    static const Code pci[] = {{0, 1}, {0x2000, 2}, {0x4000, 3}, {0x6000, 4}};
    static const Code ext[] = {{0, 2}, {0x800, 3}, {0x1000, 4}, {0x1800, 5}};
    static const Code opb[] = {{0, 1}, {0x8000, 2}, {0x10000, 3}, {0x18000, 4}};
    p->pllFwdDiv = decode(pllmr, 0xE0000000, fwd, 0);
    if (p->pllFwdDiv == 0) {
        BSP_PRINT_ERR("Invalid FWDDIV bits in PLL Mode reg: %8.8x\a\n", pllmr);
        result = ERROR;
    }
    p->pllFbkDiv = decode(pllmr, 0x1E000000, fbk, 0);
    p->pllPlbDiv = decode(pllmr, 0x00060000, plb, 0);
    p->pllPciDiv = decode(pllmr, 0x00006000, pci, 0);
    p->pllExtBusDiv = decode(pllmr, 0x00001800, ext, 0);
    p->pllOpbDiv = decode(pllmr, 0x00018000, opb, 0);

    uint16_t cfg = boardConfigWord();
    p->sdramSize = (cfg >> 12) & 7;
    p->sdramMode = (cfg >> 9) & 7;
    p->usbPresent = (cfg >> 8) & 1;
    p->fpgaSize = (cfg >> 6) & 3;
    p->fpgaPresent = (cfg >> 5) & 1;
    p->boardRev = cfg & 0xF;

    p->freqProcessor = processorClock(*p);
    p->freqPLB = p->freqProcessor / p->pllPlbDiv;
    if (p->pllFwdDiv == 1)
        p->freqSysClk = p->freqProcessor;
    else if (p->pllFbkDiv != 0)
        p->freqSysClk = p->freqProcessor / (p->pllPlbDiv * p->pllFbkDiv);
    p->freqVCOMhz = static_cast<uint32_t>(
        (static_cast<uint64_t>(p->freqProcessor) * p->pllFwdDiv + 500000) / 1000000);
    if (p->freqVCOMhz < VCO_MIN || p->freqVCOMhz > VCO_MAX) {
        BSP_PRINT_ERR("Invalid VCO frequency calculated :  %d MHz \a\n", (int)p->freqVCOMhz);
        BSP_PRINT_ERR("It must be between %d-%d MHz \a\n", (int)VCO_MIN, (int)VCO_MAX);
        BSP_PRINT_ERR("PLL Mode reg           :  %8.8x\a\n", pllmr);
        result = ERROR;
    }

    if (print) {
        BSP_PRINT(" Reference Clock (sysClk) = %dMHz\n", (int)mhz(p->freqSysClk));
        BSP_PRINT(" PLL Forward Divisor  = %d\n", (int)p->pllFwdDiv);
        BSP_PRINT(" PLL Feedback Divisor = %d\n", (int)p->pllFbkDiv);
        BSP_PRINT(" CPU:PLB Freq Divisor = %d\n", (int)p->pllPlbDiv);
        BSP_PRINT(" PLB:OPB Freq Divisor = %d\n", (int)p->pllOpbDiv);
        BSP_PRINT(" PLB:PCI Freq Divisor = %d\n", (int)p->pllPciDiv);
        BSP_PRINT(" PLB:ExtBus Freq Divisor = %d\n", (int)p->pllExtBusDiv);
        BSP_PRINT(" Timers Clock Freq = %dMHz (%s)\n\n", (int)(sysTimerClkFreq / 1000000),
                    (cr1 & CR1_EXT_TIMER_CLK) ? "TmrClk input" : "CPU Clk Freq");
        BSP_PRINT(" Processor speed = %d MHz\n", (int)mhz(p->freqProcessor));
        BSP_PRINT(" PLB speed       = %d MHz\n", (int)mhz(p->freqPLB));
        BSP_PRINT(" OPB speed       = %d MHz\n", (int)mhz(p->freqPLB / p->pllOpbDiv));
        BSP_PRINT(" Ext Bus speed   = %d MHz\n", (int)mhz(p->freqPLB / p->pllExtBusDiv));
    }

    uint32_t strap = dcrRead(DCR_CPC0_PSR);
    if (strap & PSR_PCI_ASYNC) {
        if (print) BSP_PRINT(" PCI Async Ext Clock being used. PCI Bus speed = ?MHz.\n");
    } else {
        p->freqPCI = p->freqPLB / p->pllPciDiv;
        p->pciClkSync = 1;
        if (print) BSP_PRINT(" PCI Bus speed   = %d MHz (Sync)\n", (int)mhz(p->freqPCI));
        if (p->freqPCI > PCI_SYNC_MAX_HZ) {
            BSP_PRINT_ERR("\n PCI Speed should not be above 33Mhz in Sync mode\n (Freq: PCI = %dHz, cpu=%dHz).\n",
                          (int)p->freqPCI, (int)p->freqProcessor);
            result = ERROR;
        }
    }
    p->pciIntArbEn = (strap & PSR_PCI_ARBITER) ? 1 : 0;
    if (print)
        BSP_PRINT(p->pciIntArbEn ? " Internal PCI arbiter enabled.\n\n" : " External PCI arbiter enabled.\n\n");
    p->pciMonarch = (busRead32(GPIO_BASE + GPIO_IR) & GPIO_IN_NOT_MONARCH) ? 0 : 1;

    if (print) {
        static const int sdramMb[] = {4, 8, 16, 32, 64, 128, 256};
        BSP_PRINT("Board configuration:\n");
        // code 7 has no size or mode on this board: shown as 0
        BSP_PRINT(" SDRAM size = %d MB\n", p->sdramSize < 7 ? sdramMb[p->sdramSize] : 0);
        BSP_PRINT(" SDRAM Adrs Mode = %d\n", p->sdramMode < 7 ? p->sdramMode + 1 : 0);
        BSP_PRINT(" USB %s present\n", p->usbPresent ? "is" : "is NOT");
        BSP_PRINT(" FPGA %s present\n", p->fpgaPresent ? "is" : "is NOT");
        BSP_PRINT(" FPGA type is %s\n", p->fpgaSize == 0 ? "XC2S50" : "unknown");
        BSP_PRINT(" Board revision is %d\n", p->boardRev);
        BSP_PRINT(" Board %s PCI monarch\n\n", p->pciMonarch ? "is" : "is NOT");
    }
    return result;
}

void sysInfoShow() {
    SYS_INFO scratch;
    sysInfoGet(&scratch, 1);
}

uint16_t sysBoardCfgGetSet(uint16_t value) {
    if (!boardCfgLatched) {
        boardCfgValue = value;
        boardCfgLatched = true;
    }
    return boardCfgValue;
}

void sysHwInit() {
    dcrWrite(DCR_CPC0_CR0, dcrRead(DCR_CPC0_CR0) | CR0_INIT_BITS);
    sysUsbEbcConfigSet(0x6101C000);
    sysInfoGet(&systemInfo, 0);
    sysUsbEbcConfigSet(0x6101A000);
    // exception vectors and the interrupt controller: host layer
    if (systemInfo.boardRev != 0) {
        sysTimerClkFreq = 25000000;
        dcrWrite(DCR_CPC0_CR1, dcrRead(DCR_CPC0_CR1) | CR1_EXT_TIMER_CLK);
    } else {
        sysTimerClkFreq = systemInfo.freqProcessor;
    }
    // interrupt vectors, Ethernet memory-access layer, PCI configuration access
    // and host bridge: host layer
    gpioOutput(GPIO_OUT_INIT, false);
    if (systemInfo.pciMonarch) {
        int polls = 0;
        while (!(busRead32(GPIO_BASE + GPIO_IR) & GPIO_IN_EREADY) && polls <= 100) {
            sysLocalDelay(50);
            ++polls;
        }
        if (polls > 100) BSP_PRINT_ERR("Eready is stuck low!\n");
        // else: PCI device configuration, host layer
    }
    sysIICInit();
    // network, serial and cache set-up: host layer
}

void sysHwInit2() {
    if (hwInit2Done) return;
    hwInit2Done = true;
    // clock interrupts, second network and serial set-up: host layer
    iicLibInit();
    eepromLibInit();
    sysNvRamLibInit();
    // The first USB OHCI host controller's set-up register.
    usbExt2Set(USB_OHCI_CLASS, USB_OHCI_SUBCLASS, USB_OHCI_PGMIF, 0, USB_OHCI_EXT2);
}

void sysHwInitReset() {
    hwInit2Done = false;
    usbPciIntReset();
    boardCfgLatched = false;
    boardCfgRead = false;
    memTopCache = 0;
    pciInboundKnown = false;
    std::memset(&systemInfo, 0, sizeof systemInfo);
    sysTimerClkFreq = 25000000;
    dhcpcTimeout = 30;
    notInDhcpcBind = 1;
}

uint32_t sysPhysMemTop() {
    if (memTopCache == 0) {
        uint32_t total = 0;
        for (unsigned bank = 0; bank < 4; ++bank) {
            int key = intLock();
            dcrWrite(DCR_SDRAM0_CFGADDR, SDRAM0_B0CR + 4 * bank);
            uint32_t cr = dcrRead(DCR_SDRAM0_CFGDATA);
            intUnlock(key);
            if (cr & 0x00000001) total += (4u << 20) << ((cr & 0x000E0000) >> 17);
        }
        memTopCache = total;   // the host layer keeps no MMU descriptor to size
    }
    return memTopCache;
}

uint32_t sysMemTop() { return sysPhysMemTop(); }

// Spins on the time base until more than `units` have gone, a unit being
// ticksPerUnit ticks and unitsPerWrap units one wrap of the base's low word.
static void spinFor(uint32_t units, uint32_t ticksPerUnit, uint64_t unitsPerWrap) {
    uint64_t start = hostTimeBaseGet();
    for (;;) {
        uint64_t now = hostTimeBaseGet();
        uint32_t hi = static_cast<uint32_t>(now >> 32) - static_cast<uint32_t>(start >> 32);
        if (static_cast<uint32_t>(now) < static_cast<uint32_t>(start)) --hi;
        uint32_t lo = static_cast<uint32_t>(now) - static_cast<uint32_t>(start);
        if (hi * unitsPerWrap + lo / ticksPerUnit > units) return;
    }
}

void sysLocalDelay(uint32_t ms) {
    spinFor(ms, sysTimerClkFreq / 1000, static_cast<uint64_t>(0xFFFFFFFFu / sysTimerClkFreq) * 1000);
}

void sysMicroSecDelay(uint32_t us) {
    uint32_t ticksPerUs = sysTimerClkFreq / 1000000;
    spinFor(us, ticksPerUs, 2ull * (0x80000000u / ticksPerUs));
}

void boardReset() {
    gpioOutput(GPIO_OUT_RESET, false);
    sysLocalDelay(1);
    BSP_PRINT_ERR("Reset failed! Please power-cycle the board\n");
}

void sysToMonitor() { boardReset(); }
int sysProcNumGet() { return procNum; }
void sysProcNumSet(int n) { procNum = n; }
int sysIntLockLevelSet() { return -1; }

STATUS sysPciMemToLocalAdrs(uint32_t pciAdrs, uint32_t* pLocal) {
    if (!pciInboundKnown) {
        pciInboundBase = systemInfo.pciMonarch ? 0x20000000u : (pciConfigRead32(0, 0, 0, 20) & ~0xFu);
        pciInboundKnown = true;
    }
    if (pciAdrs >= pciInboundBase && pciAdrs - pciInboundBase < 0x20000000u) {
        *pLocal = pciAdrs - 0x20000000u;
        return OK;
    }
    if ((pciAdrs >= 0x40000000u && pciAdrs <= 0x5FFFFFFFu) ||
        (pciAdrs >= 0xA0000000u && pciAdrs <= 0xA3FFFFFFu)) {
        *pLocal = pciAdrs + 0x40000000u;
        return OK;
    }
    return ERROR;
}

STATUS sysLocalToPciMemAdrs(uint32_t local, uint32_t* pPci) {
    if (local > 0x1FFFFFFFu) return ERROR;
    *pPci = local + 0x20000000u;
    return OK;
}

STATUS sysPciIoToLocalAdrs(uint32_t pciIo, uint32_t* pLocal) {
    if (pciIo > 0xFFFFu) return ERROR;
    *pLocal = pciIo - 0x18000000u;
    return OK;
}

STATUS sysLocalToPciIoAdrs(uint32_t local, uint32_t* pPci) {
    if (local < 0xE8000000u || local > 0xE800FFFFu) return ERROR;
    *pPci = local + 0x18000000u;
    return OK;
}

uint32_t sysUsbEbcConfigGet() { return ebcGet(EBC0_BnCR(USB_EBC_BANK)); }
uint32_t sysUsbEbcAccessGet() { return ebcGet(EBC0_BnAP(USB_EBC_BANK)); }
void sysUsbEbcConfigSet(uint32_t v) { ebcSet(EBC0_BnCR(USB_EBC_BANK), v); }
void sysUsbEbcAccessSet(uint32_t v) { ebcSet(EBC0_BnAP(USB_EBC_BANK), v); }
uint32_t sysFpgaEbcConfigGet() { return ebcGet(EBC0_BnCR(FPGA_EBC_BANK)); }
uint32_t sysFpgaEbcAccessGet() { return ebcGet(EBC0_BnAP(FPGA_EBC_BANK)); }
void sysFpgaEbcConfigSet(uint32_t v) { ebcSet(EBC0_BnCR(FPGA_EBC_BANK), v); }
void sysFpgaEbcAccessSet(uint32_t v) { ebcSet(EBC0_BnAP(FPGA_EBC_BANK), v); }

void sysGpibDcrIntConfig() { dcrWrite(DCR_CPC0_CR0, dcrRead(DCR_CPC0_CR0) & ~CR0_GPIB_INT); }

// Every bus device model already presents its registers in the byte order of
// its bus, so the page attribute has nothing to change on the host.
STATUS sysMmuByteSwapEnable(uint32_t, uint32_t) { return OK; }
STATUS sysMmuByteSwapDisable(uint32_t, uint32_t) { return OK; }

STATUS sysClkEnableDhcpcTimeout(int value) {
    dhcpcTimeout = value;
    notInDhcpcBind = 0;
    return OK;
}

STATUS sysClkDisableDhcpcTimeout() {
    notInDhcpcBind = 1;
    return OK;
}

int sysDhcpcOfferWaitClkRate() {
    if (notInDhcpcBind) return sysClkRateGet();
    const char* name = taskName(0);
    if (!name || std::strcmp(name, "tDhcpcStateTask") != 0) return sysClkRateGet();
    return dhcpcTimeout;
}
