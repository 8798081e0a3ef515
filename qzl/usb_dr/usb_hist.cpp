/*
 * Keeps a trace of driver events in a fixed ring that tasks and interrupt handlers both write, and
 * turns it into text on request. Writers pass through one recording step that fills a slot and
 * moves the indices under the interrupt lock. Readers copy the ring out under the same lock and
 * format the copy afterwards, so slow printing does not hold interrupts off through that lock.
 */
#include "qzl/usb_dr/usb_hist.h"

#include <cstdio>

#include "platform/iolib.h"
#include "platform/kernel.h"
#include "qzl/usb_dr/usbll_sx2.h"

namespace {

int32_t doHistory = 1;   // recording while not 0 (a debugger's switch)

// Guarded by intLock.
HistItem histbuf[HIST_SLOTS];
int32_t histidx = 0;
int32_t histstart = 0;

int next(int32_t i) { return i + 1 >= HIST_SLOTS ? 0 : i + 1; }

void record(const char* s, uint32_t data) {
    if (doHistory == 0) return;
    uint64_t tb = kernelTimeBase();
    int key = intLock();
    HistItem& h = histbuf[histidx];
    h.timestamp_hi = uint32_t(tb >> 32);
    h.timestamp_lo = uint32_t(tb);
    h.str = s;
    h.data32 = data;
    h.taskId = intContext() ? 0 : uint32_t(taskIdSelf());
    histidx = next(histidx);
    // Equal indices mean an empty ring, so a writer that catches up with the start drops the
    // oldest entry: with start at 0, writing slot 599 wraps the index to 0 and moves start to 1.
    if (histidx == histstart) histstart = next(histstart);
    intUnlock(key);
    usbll_enableIrq30IfNeeded();
}

}  // namespace

void hist_init() {
    int key = intLock();
    histstart = histidx = 0;
    intUnlock(key);
    hist_add("hist_init");
}

void hist_add(const char* s) { record(s, HIST_NO_VALUE); }
void hist_addx(const char* s, uint32_t data) { record(s, data); }

std::vector<HistItem> hist_entries() {
    std::vector<HistItem> out;
    int key = intLock();
    for (int32_t i = histstart; i != histidx; i = next(i)) out.push_back(histbuf[i]);
    intUnlock(key);
    return out;
}

std::string hist_format(int n, const HistItem& h) {
    char line[256];
    const char* task = h.taskId == 0 ? "isr" : taskName(TASK_ID(h.taskId));
    int len = std::snprintf(line, sizeof line, h.taskId == 0 ? "%d (%s)" : "%d  (%s)", n, task ? task : "?");
    // One tick at 25 MHz is 4e-8 s. Only the low word is used, so the printed time starts again
    // from 0 after 2^32 ticks, about 171.8 s.
    double seconds = double(h.timestamp_lo) * 4e-8;
    len += std::snprintf(line + len, sizeof line - size_t(len), "%3.6f;%s", seconds, h.str);
    // The signed comparison below also sends values with the top bit set to the short form:
    // 0xFFFFFFFF counts as -1 and prints without a decimal, while 10 prints as 0x0000000a (10).
    if (h.data32 == HIST_NO_VALUE)
        std::snprintf(line + len, sizeof line - size_t(len), "\n");
    else if (int32_t(h.data32) <= 9)
        std::snprintf(line + len, sizeof line - size_t(len), ": 0x%x\n", h.data32);
    else
        std::snprintf(line + len, sizeof line - size_t(len), ": 0x%08x (%d)\n", h.data32, int32_t(h.data32));
    return line;
}

void hist_print(bool doNotReturn) {
    usbll_disableInterrupts();
    logMsg("*********** history ****** 25MHz****start:%d end:%d\n", histstart, histidx);
    int n = 0;
    for (const HistItem& h : hist_entries()) std::fputs(hist_format(n++, h).c_str(), stdout);
    std::fputs("*********** end history ******* 25 MHz **********\n", stdout);
    std::fflush(stdout);
    if (doNotReturn)
        for (;;) taskDelay(1);
    usbll_enableInterrupts();
}
