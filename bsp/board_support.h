// Board support functions of the host processor board: identification, board
// information, the two hardware initialisation steps, memory size, busy-wait
// delays, reset, PCI address translation, external-bus bank settings, the
// GPIB interrupt pin, and the DHCP client's shortened offer wait.
//
// Results in the board support: int, 0 or -1 (a header names any other
// codes it returns); what the operating system's layers call (I/O drivers,
// the USB class driver, the NV and boot-parameter locks) STATUS, OK or ERROR
// with errno set; bool only for questions.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

struct SYS_INFO {
    uint32_t pllFwdDiv;
    uint32_t pllFbkDiv;
    uint32_t pllPlbDiv;
    uint32_t pllPciDiv;
    uint32_t pllExtBusDiv;
    uint32_t pllOpbDiv;
    uint32_t freqSysClk;
    uint32_t freqVCOMhz;
    uint32_t freqProcessor;
    uint32_t freqPLB;
    uint32_t freqPCI;
    uint32_t pciIntArbEn;
    uint32_t pciClkSync;
    uint8_t sdramSize;
    uint8_t sdramMode;
    uint8_t usbPresent;
    uint8_t fpgaSize;
    uint8_t fpgaPresent;
    uint8_t boardRev;
    uint8_t pciMonarch;
    uint8_t spare;
};

// The board's record, filled by sysHwInit and read by the bus drivers.
extern SYS_INFO systemInfo;
uint32_t sysTimerClkFreqGet();   // time base frequency in Hz

const char* sysModel();
const char* sysBspRev();

void sysHwInit();
void sysHwInit2();
// Forgets what the initialisation steps and the cached board values hold, as
// a power cycle of the board does (the host layer's restart and tests).
void sysHwInitReset();

STATUS sysInfoGet(SYS_INFO* pSysInfo, int print);
void sysInfoShow();
uint16_t sysBoardCfgGetSet(uint16_t value);

uint32_t sysPhysMemTop();
uint32_t sysMemTop();

void sysLocalDelay(uint32_t ms);
void sysMicroSecDelay(uint32_t us);

void boardReset();
void sysToMonitor();
int sysProcNumGet();
void sysProcNumSet(int procNum);
int sysIntLockLevelSet();

STATUS sysPciMemToLocalAdrs(uint32_t pciAdrs, uint32_t* pLocal);
STATUS sysLocalToPciMemAdrs(uint32_t local, uint32_t* pPci);
STATUS sysPciIoToLocalAdrs(uint32_t pciIo, uint32_t* pLocal);
STATUS sysLocalToPciIoAdrs(uint32_t local, uint32_t* pPci);

uint32_t sysUsbEbcConfigGet();
uint32_t sysUsbEbcAccessGet();
void sysUsbEbcConfigSet(uint32_t value);
void sysUsbEbcAccessSet(uint32_t value);
uint32_t sysFpgaEbcConfigGet();
uint32_t sysFpgaEbcAccessGet();
void sysFpgaEbcConfigSet(uint32_t value);
void sysFpgaEbcAccessSet(uint32_t value);

void sysGpibDcrIntConfig();
STATUS sysMmuByteSwapEnable(uint32_t adrs, uint32_t len);
STATUS sysMmuByteSwapDisable(uint32_t adrs, uint32_t len);

// DHCP bind: the offer wait of the DHCP client's state task ("tDhcpcStateTask")
// sees `value` as the clock rate between these two calls, so it waits for
// offers value / rate of its normal time.  The client asks for its rate with
// sysDhcpcOfferWaitClkRate(); every other caller keeps the kernel's
// sysClkRateGet().
STATUS sysClkEnableDhcpcTimeout(int value);
STATUS sysClkDisableDhcpcTimeout();
int sysDhcpcOfferWaitClkRate();
