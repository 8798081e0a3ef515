/*
 * Loads a configuration stream into the FPGA, either from memory or from a file that is first read
 * whole. The sequence pulses PROGRAM low, waits for INIT to rise, sends the bytes through the port
 * and waits for DONE. During this the bus bank and a few registers hold special settings, whose
 * former values are read at the start and put back through one lambda.
 */
#include "bsp/fpga_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <new>

#include "bsp/board_support.h"
#include "bsp/bsp_log.h"
#include "platform/board_host_map.h"
#include "platform/bus.h"
#include "platform/iolib.h"
#include "platform/kernel.h"

namespace {

constexpr uint32_t kProgram = 0x00400000;
constexpr uint32_t kDone = 0x04000000;
constexpr uint32_t kInit = 0x00000100;
constexpr uint32_t kPort = 0x60000000;
constexpr uint32_t kCr0Bit = 0x2000;
constexpr uint32_t kBankConfig = 0x60098000;
constexpr uint32_t kBankAccess = 0x80000000;

uint32_t gpioIn() { return busRead32(GPIO_BASE + GPIO_IR); }

// Waits up to one second (clock-rate one-tick delays) for `ok`.
template <class F>
bool waitSecond(F ok) {
    for (int i = 0; i < sysClkRateGet(); ++i) {
        if (ok()) return true;
        taskDelay(1);
    }
    return ok();
}

}  // namespace

int fpgaConfig(const uint8_t* cfgData, uint32_t nBytes) {
    uint32_t tcr = busRead32(GPIO_BASE + GPIO_TCR);
    uint32_t out = busRead32(GPIO_BASE + GPIO_OR);
    uint32_t cr0 = dcrRead(DCR_CPC0_CR0);
    uint32_t bankCr = sysFpgaEbcConfigGet();
    uint32_t bankAp = sysFpgaEbcAccessGet();
    auto restore = [&](bool all) {
        busWrite32(GPIO_BASE + GPIO_TCR, tcr);
        if (all) dcrWrite(DCR_CPC0_CR0, cr0);
        sysFpgaEbcConfigSet(bankCr);
        sysFpgaEbcAccessSet(bankAp);
    };
    // The port needs these bank settings, so they come before the first byte is sent.
    dcrWrite(DCR_CPC0_CR0, cr0 | kCr0Bit);
    sysFpgaEbcConfigSet(kBankConfig);
    sysFpgaEbcAccessSet(kBankAccess);
    // The PROGRAM output is enabled and then pulled low, which clears the device. DONE and INIT
    // both low show that it reacted.
    busWrite32(GPIO_BASE + GPIO_TCR, tcr | kProgram);
    busWrite32(GPIO_BASE + GPIO_OR, out & ~kProgram);
    if (!waitSecond([] { return (gpioIn() & (kDone | kInit)) == 0; })) {
        uint32_t ir = gpioIn();
        BSP_PRINT_ERR("\nGPIO_IR=0x%08x, DONE: %s, INIT: %s. Both must be low!\n", ir, (ir & kDone) ? "hi" : "lo",
                      (ir & kInit) ? "hi" : "lo");
        restore(false);
        return -1;
    }
    // With PROGRAM released, a high INIT says the device is ready; bytes sent earlier would be
    // lost.
    busWrite32(GPIO_BASE + GPIO_OR, out | kProgram);
    if (!waitSecond([] { return (gpioIn() & kInit) != 0; })) {
        BSP_PRINT_ERR("\nfpgaWrite: FPGA device never drives INIT high!\n");
        restore(false);
        return -1;
    }
    // The address advances with the data, and no handshake is checked between bytes.
    for (uint32_t i = 0; i < nBytes; ++i) busWrite8(kPort + i, cfgData[i]);
    if (!waitSecond([] { return (gpioIn() & kDone) != 0; })) {
        BSP_PRINT_ERR("fpgaConfig: FPGA configuration failed! ");
        // INIT low at this point is how the device reports a CRC error.
        BSP_PRINT_ERR("%s", (gpioIn() & kInit) ? "\n" : "Config data CRC incorrect\n");
        restore(false);
        return -1;
    }
    restore(true);
    return 0;
}

int fpgaLoad(const char* fileName) {
    int fd = ioOpen(fileName, O_RDONLY);
    if (fd < 0) {
        BSP_PRINT_ERR("fpgaLoad: Couldn't open file: %s\n", fileName ? fileName : "");
        return -1;
    }
    // Closes the descriptor on every return below, including the one that passes on the
    // configuration result.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        BSP_PRINT_ERR("fpgaLoad: Couldn't get file size!\n");
        return -1;
    }
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[static_cast<size_t>(size) + 1]);
    if (!buf) {
        BSP_PRINT_ERR("fpgaLoad: failed to malloc memory for buffer!\n");
        return -1;
    }
    off_t got = 0;
    // A read may return less than asked, so it repeats until the size is reached. A file that
    // cannot be read whole is refused before the FPGA is touched.
    while (got < size) {
        ssize_t r = ::read(fd, buf.get() + got, static_cast<size_t>(size - got));
        if (r <= 0) break;
        got += r;
    }
    if (got != size) {
        BSP_PRINT_ERR("fpgaLoad: Couldn't read entire file!\n");
        return -1;
    }
    return fpgaConfig(buf.get(), static_cast<uint32_t>(size));
}
