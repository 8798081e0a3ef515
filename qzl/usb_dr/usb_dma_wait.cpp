/*
 * Polls device registers against a deadline fixed at entry, so a caller gets false instead of
 * hanging on a channel that keeps moving or stays busy.
 */
#include "qzl/usb_dr/usb_dma_wait.h"

#include "bsp/board_support.h"
#include "platform/bus.h"
#include "platform/dma.h"
#include "qzl/usb_dr/sx2_drv.h"
#include "qzl/usb_dr/usb_hist.h"

bool usbDmaStableCounters(unsigned ctDcr, unsigned sgDcr, uint32_t* ct, uint32_t* sg) {
    uint64_t until = sx2NowNs() + SX2_WAIT_BOUND_NS;
    *ct = dcrRead(ctDcr);
    *sg = dcrRead(sgDcr);
    for (int same = 0; same < 1000;) {
        uint32_t c = dcrRead(ctDcr), s = dcrRead(sgDcr);
        if (c == *ct && s == *sg) {
            ++same;
            continue;
        }
        *ct = c;
        *sg = s;
        // A change restarts the run, so 999 equal reads followed by a different one count for
        // nothing. The deadline is checked only after a change; a run of equal reads is not cut
        // short.
        same = 0;
        sysMicroSecDelay(1);
        if (sx2NowNs() > until) return false;
    }
    return true;
}

bool usbDmaChannelIdle(uint32_t busyBit, const char* trace) {
    uint64_t until = sx2NowNs() + SX2_WAIT_BOUND_NS;
    uint32_t polls = 0;
    while (dcrRead(DCR_DMA0_SR) & busyBit) {
        ++polls;
        if (sx2NowNs() > until) return false;
    }
    hist_addx(trace, polls);
    return true;
}
