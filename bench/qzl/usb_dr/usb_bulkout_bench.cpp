// 1 MiB of Bulk-OUT through the PC's end of the cable, the device chip
// model and DMA channel 0 into a 64 KiB receive ring that a task drains,
// beside the bare baseline in the same run: a loop copying the same bytes
// as 16-bit words into a ring of that size.  "ratio" is how many times
// longer the USB road takes (at most 30 wanted).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/board_host.h"
#include "platform/dma.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/usbdev/sx2_chip.h"
#include "platform/usbdev/usb_port.h"
#include "qzl/drivers/drvr_os.h"
#include "qzl/usb_dr/usb_cbuf.h"
#include "qzl/usb_dr/usbll_sx2.h"
#include "bench/qzl/usb_dr/usb_bench_board.h"

namespace {

// Times 1 MiB messages from the host's end of the cable into a ring that a task empties, and after
// each one sends the same buffer through a plain word loop. start() readies the board, the link
// layer and the reader; the timed part ends when the reader's shared byte count, not the return of
// the send call, shows the message through. The globals must be set before the reader is spawned
// and the device attached, since the task and the callback read them.
constexpr uint32_t kBytes = 1 << 20;
constexpr uint32_t kRing = 65536;

CBUF* ring = nullptr;
SEM_ID wake = nullptr;
uint64_t drained = 0;   // under intLock
TMC488_INTERFACE intf{};

// The semaphore is binary, so several arrivals before the reader runs leave a single wake-up. That
// is enough, because the reader goes on draining until it gets 0 bytes.
USBDR_STATUS arrived(void*, const UsbTmcBulkOutHdr*, bool) {
    semGive(wake);
    return UsbdrStatusSuccess;
}

int reader(long, long, long, long, long, long, long, long, long, long) { drainRingForever(ring, wake, &drained); }

void start(const std::filesystem::path& dir) {
    usbBenchBoardUp(dir);
    MSG_Q_ID q = msgQCreate(64, sizeof(USBTL_JOB), MSG_Q_FIFO);
    tl = USB_TL_PRIVATE_DATA{};
    tl.jobq = q;
    tmc488Driver.hTmc488[0] = &intf;
    ring = cbuf_init(nullptr, kRing, nullptr, nullptr);
    tl.rxCallbackDevDepMsg = {arrived, MSGID_DEV_DEP_MSG_OUT, ring, &intf, 2, true};
    wake = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    Usb_ProductSpecific p = {0x0200, 1, 2, 3, "maker", "meter", "1", ConfigSelfPowered, ConfigNotRemoteWakeup,
                             1, 50, 0xFE, 3, 1, DMADirectionXmitHint, 0x0100, true, false, false, true, 0x0100,
                             true, true, true, true, true, true, true};
    USBLL_HANDLE h = 0;
    usbll_init(nullptr, &h, nullptr, q, &p, nullptr);
    taskSpawn("tUsbRd", 60, 0, 20000, reader, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    usbPortAttach(UsbSpeed::High);
    usbPortEnumerate(10000);
    // No task serves the job queue in this benchmark, so the jobs queued by enumeration are run in
    // place until NO_WAIT finds the queue empty.
    USBTL_JOB job{};   // the ENUMOK job: the speed set-up
    while (msgQReceive(q, reinterpret_cast<char*>(&job), sizeof job, NO_WAIT) == int(sizeof job)) usbll_interruptDPC(&job);
}

double wordCopy(const std::vector<uint8_t>& src, std::vector<uint8_t>& dst) {
    auto t0 = std::chrono::steady_clock::now();
    uint32_t at = 0;
    for (size_t i = 0; i + 1 < src.size(); i += 2) {
        uint16_t w = uint16_t(src[i] << 8 | src[i + 1]);
        benchmark::DoNotOptimize(w);
        dst[at] = uint8_t(w >> 8);
        dst[at + 1] = uint8_t(w);
        // kRing is even and the index moves by 2, so at + 1 stays in range: after 65534 and 65535
        // the index wraps to 0.
        at = (at + 2) % kRing;
    }
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_BulkOutBesideWordCopy(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / ("duo_usbbench_" + std::to_string(::getpid()));
    start(dir);
    std::vector<uint8_t> msg(12 + kBytes, 0x5A);
    const uint8_t hdr[12] = {1, 1, 0xFE, 0, 0, 0, 0x10, 0, 1, 0, 0, 0};   // 1 MiB, little-endian
    std::memcpy(msg.data(), hdr, 12);
    std::vector<uint8_t> copyRing(kRing);
    double usb = 0, copy = 0;
    uint8_t tag = 1;
    for (auto _ : state) {
        msg[1] = tag;
        msg[2] = uint8_t(~tag);
        // Tags run from 1 to 255 and skip 0: 255 % 255 + 1 is 1 again.
        tag = uint8_t(tag % 255 + 1);
        int key = intLock();
        // The wait counts 16 bytes beyond the payload, 1048592 in all. The target is taken before
        // the send, so bytes drained during the transfer count too.
        uint64_t target = drained + 16 + kBytes;
        intUnlock(key);
        auto t0 = std::chrono::steady_clock::now();
        usbPortBulkOut(2, msg.data(), msg.size(), 60000);
        kernelRunUntil([&] {
            int k = intLock();
            bool done = drained >= target;
            intUnlock(k);
            return done;
        });
        usb += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        copy += wordCopy(msg, copyRing);
    }
    // This rate rests on the whole loop body, word copy included; the counters below use the
    // separately summed times.
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
    state.counters["usb_MiB_per_s"] = double(state.iterations()) / usb;
    state.counters["copy_MiB_per_s"] = double(state.iterations()) / copy;
    state.counters["ratio"] = usb / copy;
    usbBenchBoardDown(dir);
}
BENCHMARK(BM_BulkOutBesideWordCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
