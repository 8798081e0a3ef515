// Queries of 20 bytes with answers of 40 from the PC's end of the cable,
// each a DEV_DEP_MSG_OUT, a REQUEST_DEV_DEP_MSG_IN and the Bulk-IN answer:
// through the USBTMC class with a task in the parser's place, beside the
// same exchange answered at the link layer (a reader draining the receive
// ring, a task writing the answer's list when the request arrives) in the
// same run.  "ratio" is the class's rate as a share of the link layer's
// (at least 0.5 wanted).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/board_host.h"
#include "platform/dma.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/usbdev/sx2_chip.h"
#include "platform/usbdev/usb_port.h"
#include "qzl/drivers/drvr_core.h"
#include "qzl/drivers/drvr_os.h"
#include "qzl/usb_dr/tmc488_488.h"
#include "qzl/usb_dr/tmc488d_rx.h"
#include "qzl/usb_dr/tmc488d_tx.h"
#include "qzl/usb_dr/usb_cbuf.h"
#include "qzl/usb_dr/usb_mepe.h"
#include "qzl/usb_dr/usb_notify.h"
#include "qzl/usb_dr/usbll_sx2.h"
#include "bench/qzl/usb_dr/usb_bench_board.h"

namespace {

// Runs the same host-side exchange loop against two device set-ups and compares the seconds it
// took. timed() brings up a fresh board for each run and takes it down after; within it, link::run
// answers from small tasks on the link layer's callbacks, while cls::run opens the USBTMC class
// and lets a parser task read and answer. Both rely on global driver state, so the runs must
// follow one another and never overlap. Only the exchanges are timed, not set-up or teardown.
constexpr int kExchanges = 300;
constexpr int kHostMs = 20000;   // a bound for the host's transfers
const std::string kAnswer = std::string(39, '7') + "\n";

Usb_ProductSpecific product() {
    return {0x0200, 0x1A2B, 0x3C4D, 0x0102, "maker", "meter", "1", ConfigSelfPowered, ConfigNotRemoteWakeup,
            1, 50, 0xFE, 3, 1, DMADirectionXmitHint, 0x0100, true, false, false, true, 0x0100,
            true, true, true, true, true, true, true};
}

// Both waits for idle matter: the first lets the tasks deal with the attach before enumeration
// starts, the second lets them finish the jobs it queued before the first exchange is timed. The
// tasks that serve the device must therefore exist before this is called.
void enumerate() {
    usbPortAttach(UsbSpeed::High);
    kernelRunUntilIdle();
    usbPortEnumerate(kHostMs);
    kernelRunUntilIdle();
}

// The host's side of `n` exchanges; the seconds they took.
double exchanges(int n) {
    std::string q = "MEAS:POW? (@1),DEF\n";
    // The text is 19 characters with its newline; one space brings it to the 20 that the header's
    // size byte announces. With the 12-byte header the message is 32 bytes, already a multiple of
    // four, so it needs no padding.
    q.resize(20, ' ');
    std::vector<uint8_t> in(512);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        // Both messages of an exchange carry the same tag, which stays within 1 to 255: i = 254
        // gives 255, i = 255 gives 1 again.
        auto tag = uint8_t(i % 255 + 1);
        std::vector<uint8_t> m = {MSGID_DEV_DEP_MSG_OUT, tag, uint8_t(~tag), 0, 20, 0, 0, 0, BOH_EOM_BIT, 0, 0, 0};
        m.insert(m.end(), q.begin(), q.end());
        // Asks for up to 100 bytes, so the 40-byte answer fits in one transfer.
        const uint8_t r[12] = {MSGID_REQUEST_DEV_DEP_MSG_IN, tag, uint8_t(~tag), 0, 100, 0, 0, 0, 0, 0, 0, 0};
        usbPortBulkOut(BulkOutEndpt, m.data(), m.size(), kHostMs);
        usbPortBulkOut(BulkOutEndpt, r, sizeof r, kHostMs);
        UsbResult a = usbPortBulkIn(BulkInEndpt, in.data(), in.size(), kHostMs);
        // A good answer is 12 + 40 = 52 bytes long; its content is not compared.
        if (a.error || a.bytes != 12 + kAnswer.size()) return -1;   // shows as a negative rate
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ---- at the link layer ------------------------------------------------------------------
namespace link {

CBUF* ring = nullptr;
SEM_ID readable = nullptr, requested = nullptr;
TMC488_INTERFACE intf{};
uint8_t header[12] = {};
uint8_t answerTag = 0;   // under intLock

USBDR_STATUS arrived(void*, const UsbTmcBulkOutHdr*, bool) {
    semGive(readable);
    return UsbdrStatusSuccess;
}
USBDR_STATUS asked(void*, const UsbTmcBulkOutHdr* h, bool*) {
    // The tag is stored before the semaphore is given, so the answerer finds it in place when it
    // wakes.
    answerTag = h->bTag();
    semGive(requested);
    return UsbdrStatusSuccess;
}
// Nothing has to be released when an answer has gone out: its buffers are static and are used
// again for the next one.
void sent(void*) {}

int reader(long, long, long, long, long, long, long, long, long, long) { drainRingForever(ring, readable, nullptr); }

int answerer(long, long, long, long, long, long, long, long, long, long) {
    static TX_DONE_CALLBACK_PARMS done{sent, &intf, true};
    static uint8_t answer[64];
    std::memcpy(answer, kAnswer.data(), kAnswer.size());
    for (;;) {
        semTake(requested, WAIT_FOREVER);
        int key = intLock();
        uint8_t tag = answerTag;
        intUnlock(key);
        const uint8_t h[12] = {MSGID_REQUEST_DEV_DEP_MSG_IN,   // DEV_DEP_MSG_IN's id
                               tag, uint8_t(~tag), 0, uint8_t(kAnswer.size()), 0, 0, 0,
                               BIH_EOM_BIT, 0, 0, 0};
        // The header buffer can be rewritten here because the host sends its next request only
        // after its read of the previous answer has returned.
        std::memcpy(header, h, 12);
        SG_LIST l{};
        l.dmaWidthInBytes = 2;
        // The total must match the two pieces that follow, 12 bytes of header and 40 of answer, 52
        // together.
        l.nTotalLength = uint32_t(12 + kAnswer.size());
        l.item[l.nElements++] = {header, 12};
        l.item[l.nElements++] = {answer, uint32_t(kAnswer.size())};
        usbll_writeSgList(&l, &done, nullptr);
    }
}

// Does the link layer's deferred interrupt work. Jobs with another wake-up reason are taken off
// the queue and dropped; the loop ends when a receive does not yield a whole job.
int transport(long q, long, long, long, long, long, long, long, long, long) {
    USBTL_JOB job{};
    while (msgQReceive(reinterpret_cast<MSG_Q_ID>(q), reinterpret_cast<char*>(&job), sizeof job, WAIT_FOREVER) ==
           int(sizeof job))
        if (job.wakeupReason == WakeupReasonIsr) usbll_interruptDPC(&job);
    return 0;
}

double run(int n) {
    MSG_Q_ID q = msgQCreate(64, sizeof(USBTL_JOB), MSG_Q_FIFO);
    // The link layer's shared data is cleared first, so nothing registered in an earlier run
    // remains; the queue, the ring and both callbacks then have to be in place before the device
    // is attached in enumerate().
    tl = USB_TL_PRIVATE_DATA{};
    tl.jobq = q;
    intf.pBulkInHeader = header;
    tmc488Driver.hTmc488[0] = &intf;
    ring = cbuf_init(nullptr, 8192, nullptr, nullptr);
    tl.rxCallbackDevDepMsg = {arrived, MSGID_DEV_DEP_MSG_OUT, ring, &intf, 2, true};
    tl.itsCallbackDevDepMsg.func = asked;
    tl.itsCallbackDevDepMsg.context = &intf;
    tl.itsCallbackDevDepMsg.valid = true;
    readable = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    requested = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    Usb_ProductSpecific p = product();
    USBLL_HANDLE h = 0;
    usbll_init(nullptr, &h, nullptr, q, &p, nullptr);
    taskSpawn("tUsbTl", 50, 0, 20000, transport, reinterpret_cast<long>(q), 0, 0, 0, 0, 0, 0, 0, 0, 0);
    taskSpawn("tUsbRd", 60, 0, 20000, reader, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    taskSpawn("tAnswer", 60, 0, 20000, answerer, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    enumerate();
    double s = exchanges(n);
    closeDma(nullptr);
    return s;
}

}  // namespace link

// ---- through the class ------------------------------------------------------------------
namespace cls {

std::int32_t nothing(Drvr_Core*, std::int32_t, bool&) { return 0; }

Usb_Handle* h = nullptr;
TMC488_INTERFACE* t = nullptr;

bool parserEnded = false;

// The locked flag passes through all the calls for one message, because any of them may leave the
// handle locked. It is released after the answer, or on the way out when the read fails, so the
// parser never starts on the next message holding the lock.
void parse() {
    for (;;) {
        bool locked = false, eom = false;
        while (!eom) {
            const void* buf = nullptr;
            int32_t count = 0;
            bool byteSize = true;
            if (tmc488_qzlGetBufPtrAndCount(t, &buf, &count, &byteSize, &eom, &locked) != 0) {
                if (locked) drvr_coreUnlockHndl(&h->core, locked);
                return;
            }
            // Each buffer is given back before the next is asked for, until one arrives with the
            // end-of-message flag.
            tmc488_qzlReleaseBufPtr(t, buf, count, byteSize, &locked);
        }
        for (int s : {MEPE_VALID_QUERY_SI, MEPE_EOM_PARSED_SI}) usb_mepe(h, s, MEPE_PARSER_CTRL_CALL, 0, nullptr, &locked);
        tmc488_qzlPutBlock(t, reinterpret_cast<const uint8_t*>(kAnswer.data()), int32_t(kAnswer.size()), true, &locked);
        if (locked) drvr_coreUnlockHndl(&h->core, locked);
    }
}

// The parser: a message to its end, a query, its answer; until its input
// is aborted.
int parser(long, long, long, long, long, long, long, long, long, long) {
    parse();
    parserEnded = true;
    return 0;
}

int opener(long, long, long, long, long, long, long, long, long, long) {
    // Static, so that it outlives this task, whose ioctl is handed its address.
    static Usb_ProductSpecific p = product();
    t = tmc488_open(0, h, nullptr);
    IOCTL_ARGS args{&p, int32_t(sizeof p), nullptr, 0, 8192, 8192};
    if (t) tmc488_ioctl(t, TMC488_IOCTL_OPEN_INTERFACE, &args);
    return 0;
}

int closer(long, long, long, long, long, long, long, long, long, long) {
    drvr_coreCloseRoutine(&h->core, nullptr);
    return 0;
}

double run(int n) {
    static Drvr_Transport transport{};
    transport.build = DRVR_BUILD_USB;
    transport.inputAbort = transport.outputAbort = transport.inputDiscard = transport.outputDiscard = nothing;
    std::int32_t st = -1;
    // The size of the whole Usb_Handle is passed because the core handle that comes back is then
    // used as one.
    h = usbHandle(drvr_coreOpenInit(nullptr, 6, &transport, sizeof(Usb_Handle), &st));
    drvr_coreOpenComplete(&h->core, &st);
    usb_mepeInit(h);
    usb_notifyOpen(h);
    taskSpawn("tOpener", 100, 0, 65536, opener, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // The opener sets t before it issues the ioctl, so t alone does not end the wait; txMutex must
    // exist too before the interface is linked to the handle and the device attached.
    kernelRunUntil([] { return t != nullptr && t->txMutex != nullptr; });
    h->tmc488Interface = t;
    enumerate();
    taskSpawn("tParser", 100, 0, 65536, parser, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    double s = exchanges(n);
    bool locked = false;
    // Makes the parser's pending read return an error, which ends parse(). The wait that follows
    // keeps the interface open until the parser has stopped using it.
    tmc488_abortRead(t, DRVR_ERR_INVALID_HANDLE, &locked);   // as the core's close does first
    kernelRunUntil([] { return parserEnded; });
    parserEnded = false;
    tmc488_close(t);
    // Cleared so that the next run's wait for the opener cannot be satisfied by the old pointer.
    t = nullptr;
    usbPortDetach();
    usb_notifyClose(h);
    taskSpawn("tCloser", 100, 0, 65536, closer, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // Moves the virtual clock on by 100 ticks so that the closer task can run before the board is
    // taken down.
    kernelAdvance(100);
    return s;
}

}  // namespace cls

template <class Run>
double timed(Run run) {
    auto dir = std::filesystem::temp_directory_path() / ("duo_usbxbench_" + std::to_string(::getpid()));
    usbBenchBoardUp(dir);
    double s = run(kExchanges);
    usbBenchBoardDown(dir);
    return s;
}

void BM_ExchangeThroughTheClassBesideTheLinkLayer(benchmark::State& state) {
    double viaClass = 0, viaLink = 0;
    for (auto _ : state) {
        viaLink += timed(link::run);
        viaClass += timed(cls::run);
    }
    double n = double(state.iterations()) * kExchanges;
    state.counters["class_per_s"] = n / viaClass;
    state.counters["link_per_s"] = n / viaLink;
    // Both sides make the same number of exchanges, 3 * 300 = 900, so the ratio of rates is the
    // inverse ratio of times: 1 s at the link layer against 2 s through the class gives 0.5.
    state.counters["ratio"] = viaLink / viaClass;
}
BENCHMARK(BM_ExchangeThroughTheClassBesideTheLinkLayer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
