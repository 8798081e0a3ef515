// What the USB benchmarks share: the host board with its USB device chip
// and DMA controller on the virtual clock, and a reader in the class
// layer's place that empties the receive ring each time it is woken and
// lets the link layer refill it.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/board_host.h"
#include "platform/dma.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/usbdev/sx2_chip.h"
#include "platform/usbdev/usb_port.h"
#include "qzl/drivers/drvr_os.h"
#include "qzl/usb_dr/tmc488d.h"
#include "qzl/usb_dr/usb_cbuf.h"
#include "qzl/usb_dr/usbll_sx2.h"

// Never returns; `drained` (may be null) counts the bytes taken, under the
// interrupt lock.
[[noreturn]] inline void drainRingForever(CBUF* ring, SEM_ID wake, uint64_t* drained) {
    static uint8_t chunk[4096];
    for (;;) {
        semTake(wake, WAIT_FOREVER);
        for (uint32_t got = 1; got != 0;) {
            cbuf_drain(ring, chunk, sizeof chunk, &got);
            int key = intLock();
            if (drained) *drained += got;
            bool handleLocked = false;
            usbll_refillRxCbuf(nullptr, ring, &key, &handleLocked);
            intUnlock(key);
        }
    }
}

inline void usbBenchBoardUp(const std::filesystem::path& dir) {
    hostSetStateDir(dir.string());
    kernelInit(KernelClock::Virtual);
    boardHostReset();
    dmaControllerInstall();
    sx2ChipInstall();
}

inline void usbBenchBoardDown(const std::filesystem::path& dir) {
    usbPortDetach();
    kernelShutdown();
    inet_osLayerReset();
    sx2ChipRemove();
    dmaControllerRemove();
    tmc488Driver.hTmc488[0] = nullptr;
    std::filesystem::remove_all(dir);
}
