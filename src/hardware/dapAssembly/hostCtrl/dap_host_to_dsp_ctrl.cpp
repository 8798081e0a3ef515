/*
 * Carries messages between host tasks and the DSP of one board. Outgoing messages put type and
 * size in mailbox registers and the payload in dual-port RAM, or through the link FIFO when it is
 * too large, then interrupt the DSP. Incoming ones raise an interrupt, whose handler wakes a
 * receive task that collects the payload and queues it in an inbox. RPCSendMessage joins both
 * directions by waiting on that inbox under the board lock. Initialise must have succeeded before
 * messages are exchanged, since it creates these objects and starts the DSP image.
 */
#include "src/hardware/dapAssembly/hostCtrl/dap_host_to_dsp_ctrl.h"

#include <new>

#include "platform/bus.h"
#include "platform/sys_lib.h"
#include "src/hardware/dap_assembly.h"
#include "src/hardware/drivers/dma_channel.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"

namespace {

constexpr const char* kSource = "src/hardware/dapAssembly/hostCtrl/DAPHostToDSPCtrl";
// Bit of the FPGA status register that is set while the link FIFO holds nothing.
constexpr uint32_t FIFO_EMPTY = 0x10;
constexpr uint32_t WARM = 0x5741524D;
// Covers bits 0, 1, 3, 4 and 6. Bit 5, the SDRAM test result, is left out on purpose of the load
// check: it is reported by SelfTestSDRAM and does not stop the image from starting.
constexpr uint32_t STATUS_FAIL_MASK = 0x5B;
constexpr uint32_t STATUS_BIT_SDRAM_TEST_FAILED = 5;
constexpr uint32_t BOOT_FLAG_NO_DSP_A = 0x2000, BOOT_FLAG_NO_DSP_B = 0x4000;
constexpr uint32_t FPGA_REG_MISC_STATUS_OFFSET = 0x40, FPGA_REG_DSP_LINK_FIFO_OFFSET = 0x50;
// Used for both the message inbox and the queue of status words.
constexpr int kQueueDepth = 50;

// The expression is evaluated in each build, and its text goes into the report. As a macro it
// records the line of the failing check; a function would record its own.
#define DAP_ASSERT(expr)                                          \
    do {                                                          \
        if (!(expr)) handle_assert_error(#expr, kSource, __LINE__); \
    } while (0)

// Rounds up so that a short time never becomes zero ticks: 10 ms at 60 ticks per second is 1599 /
// 1000 = 1 tick, where plain division would give 0.
int ticksForMs(int ms) { return (sysClkRateGet() * ms + 999) / 1000; }

// The caller names T, which cannot be deduced from the call, and with it the type that is passed
// to Read.
template <class T>
T readField(AddressHandle* h) {
    T v = 0;
    h->Read(v);
    return v;
}

}  // namespace

// ---- the messages received --------------------------------------------------------------

bool DAPInbox::create(int depth) {
    // Two counting semaphores bound the queue: waiting counts the messages present and starts at
    // 0, room counts the free places and starts at depth. The mutex protects only the container
    // itself.
    lock = semMCreate(SEM_Q_FIFO);
    waiting = semCCreate(SEM_Q_FIFO, 0);
    room = semCCreate(SEM_Q_FIFO, depth);
    return lock != nullptr && waiting != nullptr && room != nullptr;
}

// Blocks without limit when the inbox is full, until take() frees a place. The place is claimed
// before the lock is taken; waiting for it with the lock held would keep take() from ever removing
// a message.
bool DAPInbox::put(std::unique_ptr<DAPMsg> msg) {
    if (room == nullptr || semTake(room, WAIT_FOREVER) != OK) return false;
    semTake(lock, WAIT_FOREVER);
    messages.push_back(std::move(msg));
    semGive(lock);
    // Given only after the message is stored, so a task that gets past waiting always finds
    // something at the front.
    semGive(waiting);
    return true;
}

// Returns null on a timeout or if the inbox was never created; otherwise the caller owns the
// message.
std::unique_ptr<DAPMsg> DAPInbox::take(int timeout) {
    if (waiting == nullptr || semTake(waiting, timeout) != OK) return nullptr;
    semTake(lock, WAIT_FOREVER);
    std::unique_ptr<DAPMsg> msg = std::move(messages.front());
    messages.pop_front();
    semGive(lock);
    semGive(room);
    return msg;
}

// ---- the link FIFO ----------------------------------------------------------------------

DAPLinkFifoCtrl::DAPLinkFifoCtrl(DAPAssembly* dap)
    : m_dapAssembly(dap), m_dapStatusRegAddr(dap->fpgaRegBaseAddr + FPGA_REG_MISC_STATUS_OFFSET) {
    // Only the low seven bits of the revision count: 0x82 gives 2 and turns receive DMA on, 0x81
    // gives 1 and leaves it off. The byte swap is switched on together with DMA.
    if ((dap->DeviceInfo().revisionID & 0x7F) >= 2) {
        m_useRxDMA = true;
        dap->dspLinkFifoRxByteSwap->Write(uint32_t(1));
    }
}

void DAPLinkFifoCtrl::Enable() { m_dapAssembly->dspLinkFifoCtrl->Write(uint32_t(1)); }
void DAPLinkFifoCtrl::Disable() { m_dapAssembly->dspLinkFifoCtrl->Write(uint32_t(0)); }
// Reads one word and throws it away. DMAFromDSP does this once before it reads the payload.
void DAPLinkFifoCtrl::Prime() {
    uint32_t discard = 0;
    m_dapAssembly->dspLinkFifo->Read(discard);
}
uint32_t DAPLinkFifoCtrl::GetStatus() { return busRead32(m_dapStatusRegAddr); }

// Looks at the status once before sleeping, so a FIFO already in the wanted state costs no delay.
// After that it sleeps between polls; at 60 ticks per second, 200 ms becomes 12 polls of one tick
// each. It must be called from a task, as it sleeps.
bool DAPLinkFifoCtrl::waitEmptyIs(bool empty, int ms) {
    auto done = [&] { return ((GetStatus() & FIFO_EMPTY) != 0) == empty; };
    if (done()) return true;
    const int rate = sysClkRateGet();
    const int polls = (rate * ms + 999) / 1000, sleep = (rate + 999) / 1000;
    for (int i = 0; i < polls; ++i) {
        taskDelay(sleep);
        if (done()) return true;
    }
    return false;
}

bool DAPLinkFifoCtrl::WaitNotEmpty(int ms) { return waitEmptyIs(false, ms); }
bool DAPLinkFifoCtrl::WaitEmpty(int ms) { return waitEmptyIs(true, ms); }

// The FIFO must drain before its direction changes, or words still in it would be caught by the
// switch. On success it is left disabled and the caller has to enable it. On failure m_direction
// keeps its old value, so the next send tries again.
bool DAPLinkFifoCtrl::SetDirection(uint32_t d) {
    if (!WaitEmpty(200)) return false;
    Disable();
    m_dapAssembly->dspLinkFifoDirection->Write(d);
    m_direction = d;
    return true;
}

// ---- the transport -----------------------------------------------------------------------

DAPHostToDSPCtrl::DAPHostToDSPCtrl(DAPAssembly* dap) : dapAssembly(dap) {}

// The mailbox registers have fixed roles here: 0 holds the message type and 1 its size in words, 2
// a DSP status, 3 the interrupt causes and 4 the processing state.
uint32_t DAPHostToDSPCtrl::msgr(int n) { return busRead32(dapAssembly->pDspIopMSGR[n]); }
void DAPHostToDSPCtrl::setMsgr(int n, uint32_t v) { busWrite32(dapAssembly->pDspIopMSGR[n], v); }

// Tasks and interrupt handlers start from plain functions with long arguments, so the object
// travels as a long. That needs a platform where a pointer fits in one.
int DAPHostToDSPCtrl::ReceiveMessageTaskW(long self, long, long, long, long, long, long, long, long, long) {
    return reinterpret_cast<DAPHostToDSPCtrl*>(self)->ReceiveMessageTask();
}
int DAPHostToDSPCtrl::StatusTaskW(long self, long, long, long, long, long, long, long, long, long) {
    return reinterpret_cast<DAPHostToDSPCtrl*>(self)->StatusTask();
}
void DAPHostToDSPCtrl::InterruptHandlerW(long self) { reinterpret_cast<DAPHostToDSPCtrl*>(self)->InterruptHandler(); }

// A second call (the start-up of a channel tried again) starts the DSP again
// but makes no second set of tasks, queues or DMA channel.
bool DAPHostToDSPCtrl::Initialise() {
    if (linkFifo == nullptr) {
        linkFifo = new (std::nothrow) DAPLinkFifoCtrl(dapAssembly);
        DAP_ASSERT(linkFifo != NULL);
        dpRamInfo = {dapAssembly->GetDPRamBaseAddr(), DP_RAM_WORDS};
        // The semaphores, the inbox and the status queue are each created before the task that
        // waits on them is spawned, because a new task may run at once.
        semDSPMsgSendSync = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        DAP_ASSERT(semDSPMsgSendSync != NULL);
        semDSPMeasCompleteSync = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        DAP_ASSERT(semDSPMeasCompleteSync != NULL);
        const bool inbox = received.create(kQueueDepth);
        DAP_ASSERT(inbox);
        taskDSPRxMsg = taskSpawn("tDSPRxMsg", 120, 0, 4000, ReceiveMessageTaskW, reinterpret_cast<long>(this));
        DAP_ASSERT(taskDSPRxMsg != ERROR);
        msgQDSPStatusMsg = msgQCreate(kQueueDepth, sizeof(uint32_t), MSG_Q_FIFO);
        DAP_ASSERT(msgQDSPStatusMsg != NULL);
        taskDSPStatusMsg = taskSpawn("tDSPStatus", 150, 0, 6000, StatusTaskW, reinterpret_cast<long>(this));
        DAP_ASSERT(taskDSPStatusMsg != ERROR);
    }
    if (!LoadImageFromFlash()) return false;
    // The assembly's information was read before the application ran: read
    // again, it names the application revision now running, at every start.
    dapAssembly->ReadInfo();
    // Address of the FIFO data register, used for both programmed transfers and receive DMA.
    dapLinkFifoRegAddr = dapAssembly->fpgaRegBaseAddr + FPGA_REG_DSP_LINK_FIFO_OFFSET;
    // Set only after a successful installation, so a failed one is tried again on the next call
    // and a good one is never repeated.
    if (!interruptInstalled) {
        if (!InstallInterruptHandler()) return false;
        interruptInstalled = true;
    }
    EnableInterrupt();
    // Board channel 0 gets DMA channel 2 and the other gets channel 3, so two boards do not share
    // one. Until this object exists, DMAFromDSP reads the FIFO word by word.
    if (dma == nullptr) {
        dma = new (std::nothrow) DAPDMAChannel(
            dapAssembly->GetChannelNo() == 0 ? DMAChannel::CHANNEL_2 : DMAChannel::CHANNEL_3, DMAChannel::HIGH_PRIORITY);
        DAP_ASSERT(dma != NULL);
    }
    return true;
}

// Interrupts the DSP by writing the vector, and takes a pending flag of zero as acceptance. If it
// stays set, the vector is written up to two more times, each after a 10 microsecond pause and a
// fresh look, so a late acceptance is not followed by a second interrupt. Each rewrite counts in
// virptRetry.
bool DAPHostToDSPCtrl::CallDSPVIRPT() {
    dapAssembly->dspIopVIRPT->Write(VIRPT_VECTOR);
    if (readField<uint8_t>(dapAssembly->dspVIRPTPending) == 0) return true;
    for (int retry = 0; retry < 2; ++retry) {
        micro_delay(10);
        if (readField<uint8_t>(dapAssembly->dspVIRPTPending) == 0) return true;
        dapAssembly->dspIopVIRPT->Write(VIRPT_VECTOR);
        ++msgErrors.virptRetry;
        if (readField<uint8_t>(dapAssembly->dspVIRPTPending) == 0) return true;
    }
    return false;
}

// Two conditions must hold before the mailbox may be overwritten: the DSP has finished its last
// vector interrupt, shown by the register reading zero, and its DMAs are idle. The us argument
// bounds only the second wait; the first has a fixed limit of 1000 polls.
bool DAPHostToDSPCtrl::WaitDSPReadyForMessage(uint32_t us) {
    bool done = false;
    for (int i = 0; i < 1000 && !done; ++i) {
        done = readField<uint32_t>(dapAssembly->dspIopVIRPT) == 0;
        if (!done) micro_delay(1);
    }
    if (!done) {
        vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::WaitDSPReadyForMessage(): Timeout waiting for VIRPT done.\n");
        ++msgErrors.virpt;
        return false;
    }
    uint32_t stat = 0;
    for (uint32_t i = 0; i < us; ++i) {
        stat = readField<uint32_t>(dapAssembly->dspIopDMAStat);
        if ((stat & DMASTAT_BUSY_MASK) == 0) return true;
        micro_delay(1);
    }
    vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::WaitDSPReadyForMessage(): Timeout waiting for DSP DMAs (0x%08X).\n",
                   unsigned(stat));
    // Asks the DSP to drop the stuck transfer, which gives the second attempt in SendMessage a
    // chance to find it idle.
    AbortDSPHostDMA();
    ++msgErrors.readyForMsg;
    return false;
}

// Used after the DSP has been told of a large message: it must show that its link DMA is set up
// before the host writes to the FIFO. A timeout aborts the transfer on the DSP side too.
bool DAPHostToDSPCtrl::WaitDSPReadyForDMA(uint32_t us) {
    uint32_t stat = 0;
    for (uint32_t i = 0; i < us; ++i) {
        stat = readField<uint32_t>(dapAssembly->dspIopDMAStat);
        if (stat & DMASTAT_READY_FOR_LINK) return true;
        micro_delay(1);
    }
    vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::WaitDSPReadyForDMA(): Timeout waiting for DSP DMAs (0x%08X).\n",
                   unsigned(stat));
    AbortDSPHostDMA();
    ++msgErrors.readyForDMA;
    return false;
}

// Writes the mailbox directly and does not use SendMessage, which would wait for the very DMA that
// is stuck and end up here again. If the DSP has not finished its last vector interrupt, nothing
// is sent, as the mailbox may still be in use.
void DAPHostToDSPCtrl::AbortDSPHostDMA() {
    bool done = false;
    for (int i = 0; i < 500 && !done; ++i) {
        done = readField<uint32_t>(dapAssembly->dspIopVIRPT) == 0;
        if (!done) micro_delay(1);
    }
    if (!done) {
        vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::AbortDSPHostDMA(): Timeout waiting for VIRPT done.\n");
        ++msgErrors.virpt;
        return;
    }
    setMsgr(0, DAPMsg::HOST_MSG_HOST_DMA_ABORT_REQ);
    setMsgr(1, 0);
    CallDSPVIRPT();
    ++msgErrors.abortDMA;
}

bool DAPHostToDSPCtrl::DMAToDSP(const uint32_t* buf, uint32_t size) {
    if (!WaitDSPReadyForDMA(1000)) return false;
    for (uint32_t i = 0; i < size; ++i) busWrite32(dapLinkFifoRegAddr, buf[i]);
    // The FIFO receives size + 1 words in all, this one being written after the payload.
    busWrite32(dapLinkFifoRegAddr, 0xDEADBEEF);
    // Success needs both an empty FIFO and an idle DSP DMA. An empty FIFO alone shows only that
    // the words have left it, not that the DSP has finished its transfer.
    for (int i = 0; i < 10; ++i) {
        if ((linkFifo->GetStatus() & FIFO_EMPTY) && (readField<uint32_t>(dapAssembly->dspIopDMAStat) & DMASTAT_BUSY_MASK) == 0)
            return true;
        micro_delay(1);
    }
    vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::DMAToDSP:\nDSP data overrun\n");
    AbortDSPHostDMA();
    return false;
}

// Fetches a payload too large for the dual-port RAM. The buffer must hold size words; the word
// discarded by Prime is not counted in it.
bool DAPHostToDSPCtrl::DMAFromDSP(uint32_t* buf, uint32_t size) {
    if (!linkFifo->WaitNotEmpty(10)) {
        vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::DMAFromDSP(): Timed out waiting on Link FIFO not empty.\n");
        return false;
    }
    linkFifo->Prime();
    if (linkFifo->UseRxDMA() && dma != nullptr) {
        dma->DMAFromDSP(dapLinkFifoRegAddr, buf, size);
        // The wait is bounded by one second in ticks, so a transfer that never ends does not hold
        // the receive task.
        if (dma->WaitDMAComplete(sysClkRateGet()) != OK) {
            vantor1_printf(logLevelFault, "DMA from DSP timeout()\n");
            if (dma->GetLastError() != 0) vantor1_printf(logLevelFault, "DMA error = %d\n", int(dma->GetLastError()));
            return false;
        }
        return true;
    }
    for (uint32_t i = 0; i < size; ++i) buf[i] = busRead32(dapLinkFifoRegAddr);
    return true;
}

bool DAPHostToDSPCtrl::SendMessage(std::unique_ptr<DAPMsg> msg) {
    // Copied now because the message is freed before the failure report below, which still prints
    // both values.
    const uint32_t type = msg->type, size = msg->size;
    // Held for the whole send, as the mailbox, dual-port RAM and FIFO are shared by all senders.
    // RPCSendMessage calls this with the lock already taken, so the lock has to allow nesting by
    // the same task.
    dapAssembly->Lock();
    bool sent = false;
    // A failed attempt is repeated once from the beginning, including the wait for a ready DSP and
    // the mailbox writes.
    for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
        if (!WaitDSPReadyForMessage(1000)) continue;
        vantor1_printf(logLevelDebug, "DAPHostToDSPCtrl::SendMessage(): id=0x%08X,size=%d\n", unsigned(type), int(size));
        // Direction 1 is needed only when the payload goes through the FIFO. A message of exactly
        // dpRamInfo.size words still fits the dual-port RAM and uses direction 0.
        const uint32_t d = size > dpRamInfo.size ? 1 : 0;
        if (linkFifo->GetDirection() != d) {
            if (!linkFifo->SetDirection(d)) {
                vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::SendMessage(): linkFifo->SetDirection() failed.\n");
                msg.reset();   // before the report, which may end the task
                ++msgErrors.fifo;
                dapAssembly->Unlock();
                handle_assert_error("SetFifoDirection", kSource, __LINE__);
                return false;
            }
        } else {
            // The FIFO is switched off and on again for each message; after a change of direction
            // SetDirection has already switched it off.
            linkFifo->Disable();
        }
        linkFifo->Enable();
        setMsgr(0, type);
        setMsgr(1, size);
        if (size > dpRamInfo.size) {
            // Here the interrupt comes before the data, because the DSP must first learn of the
            // message and set up its DMA.
            sent = CallDSPVIRPT() && DMAToDSP(msg->data.get(), size);
        } else {
            // Here the data comes before the interrupt, so the payload is complete when the DSP
            // looks at it. Words are four bytes apart in host addresses.
            for (uint32_t i = 0; i < size; ++i) busWrite32(dpRamInfo.address + 4 * i, msg->data[i]);
            sent = CallDSPVIRPT();
        }
    }
    msg.reset();
    dapAssembly->Unlock();
    if (!sent) {
        vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::SendMessage(id=%08X, size=%d) failed\n", unsigned(type), int(size));
        handle_assert_error("SendMessageToDSP", kSource, __LINE__);
        return false;
    }
    return true;
}

// Replies that arrived after their exchange gave up are dropped before the
// next request goes out.
void DAPHostToDSPCtrl::discardStale() {
    // NO_WAIT makes this stop as soon as the inbox is empty.
    while (std::unique_ptr<DAPMsg> dropped = received.take(NO_WAIT)) {
        vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::RPCSendMessage(): Late DSP message type 0x%08X discarded.\n",
                       unsigned(dropped->type));
    }
}

// Sends msg and puts the reply in its place. The request is consumed whatever happens, so msg is
// null after a failure. The board lock is held from the request to the reply, which keeps two
// exchanges from taking each other's answers.
bool DAPHostToDSPCtrl::RPCSendMessage(std::unique_ptr<DAPMsg>& msg, DAPMsg::MsgType expected) {
    dapAssembly->Lock();
    discardStale();
    if (!SendMessage(std::move(msg))) {
        dapAssembly->Unlock();
        return false;
    }
    // The reply is waited for within a bound: a silent DSP must not hold the
    // board (and every caller of it) for ever.
    const uint32_t limit = uint32_t(ticksForMs(RPC_REPLY_TIMEOUT_MS));
    const uint32_t start = tickGet();
    for (;;) {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 0x20.
        const uint32_t spent = tickGet() - start;
        // Only the time left is waited for, so a stream of unexpected messages cannot extend the
        // limit. With a limit of 100 ticks and 70 spent, the next wait is at most 30.
        std::unique_ptr<DAPMsg> reply = spent < limit ? received.take(int(limit - spent)) : nullptr;
        if (reply == nullptr) {
            vantor1_printf(logLevelFault,
                           "DAPHostToDSPCtrl::RPCSendMessage(): No reply of type 0x%08X within %d ms.\n",
                           unsigned(expected), RPC_REPLY_TIMEOUT_MS);
            ++msgErrors.rpcTimeout;
            dapAssembly->Unlock();
            return false;
        }
        if (reply->type == expected) {
            msg = std::move(reply);
            dapAssembly->Unlock();
            return true;
        }
        // A message of another type is logged and dropped, and the loop goes on waiting for the
        // right one.
        vantor1_printf(logLevelFault,
                       "DAPHostToDSPCtrl::RPCSendMessage(): Unexpected DSP message type: was 0x%08X, expected 0x%08X.\n",
                       unsigned(reply->type), unsigned(expected));
    }
}

// Waits without limit, so false means that the inbox itself failed and not that nothing came. The
// caller owns the message.
bool DAPHostToDSPCtrl::ReceiveMessage(std::unique_ptr<DAPMsg>& msg) {
    msg = received.take(WAIT_FOREVER);
    if (msg == nullptr) {
        vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::ReceiveMessage(): no message could be taken.\n");
        handle_assert_error("ReceiveDSPMessageMsgQ", kSource, __LINE__);
        return false;
    }
    return true;
}

// Runs for ever and is the only place that fills the inbox. It must not take the board lock:
// RPCSendMessage holds that lock while it waits for the message this task delivers.
int DAPHostToDSPCtrl::ReceiveMessageTask() {
    for (;;) {
        semTake(semDSPMsgSendSync, WAIT_FOREVER);
        // Type and size are read once per wake-up, before the payload, because the size decides
        // where the payload lies.
        const uint32_t type = msgr(0), size = msgr(1);
        std::unique_ptr<DAPMsg> msg = DAPMsg::make(DAPMsg::MsgType(type), size);
        if (msg == nullptr || (size != 0 && msg->data == nullptr)) {
            vantor1_printf(logLevelFault,
                           "DAPHostToDSPCtrl::ReceiveMessageTask(): Could not allocate memory for message.  type = "
                           "0x%08X, size = %d.\n",
                           unsigned(type), int(size));
            msg.reset();
            handle_assert_error("DmaFromDSPOutOfMemory", kSource, __LINE__);
            continue;
        }
        vantor1_printf(logLevelDebug, "DAPHostToDSPCtrl::ReceiveMessageTask(): id=0x%08X,size=%d\n", unsigned(type),
                       int(size));
        // The same limit as in SendMessage: larger payloads come through the link FIFO, the others
        // lie in the dual-port RAM.
        if (size > dpRamInfo.size) {
            if (!DMAFromDSP(msg->data.get(), size)) {
                vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::ReceiveMessageTask(): DMAFromDSP() failed.\n");
                msg.reset();
                ++msgErrors.receive;
                handle_assert_error("DmaFromDSP", kSource, __LINE__);
                continue;
            }
        } else {
            for (uint32_t i = 0; i < size; ++i) msg->data[i] = busRead32(dpRamInfo.address + 4 * i);
        }
        received.put(std::move(msg));
    }
}

// Logs DSP status words outside the interrupt handler, which only queues them. Values other than
// the two named here are dropped silently.
int DAPHostToDSPCtrl::StatusTask() {
    for (;;) {
        uint32_t status = 0;
        if (msgQReceive(msgQDSPStatusMsg, reinterpret_cast<char*>(&status), sizeof status, WAIT_FOREVER) !=
            int(sizeof status)) {
            vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::StatusTask(): msgQReceive() error.\n");
            continue;
        }
        if (status == DSP_STATUS_UNKNOWN)
            vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::StatusTask(): DSP status = DSP_STATUS_UNKNOWN.\n");
        else if (status == DSP_STATUS_HOST_MSG_INVALID)
            vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::StatusTask(): DSP status = DSP_STATUS_HOST_MSG_INVALID.\n");
    }
}

void DAPHostToDSPCtrl::InterruptHandler() {
    // An interrupt that this DSP did not raise is left alone, with neither the mailbox nor the
    // interrupt state changed.
    if (readField<uint8_t>(dapAssembly->dspIntStatus) != 1) return;
    const uint32_t cause = msgr(3);
    // The causes are copied and cleared before any is handled. They are bits and may come
    // together: 0x3 wakes the receive task and also reports a completed measurement.
    setMsgr(3, 0);
    if (cause & 0x2) semGive(semDSPMsgSendSync);
    // The callback runs at interrupt level, so whatever is registered must be short and must not
    // block.
    if (cause & 0x1) measCompleteClbk.funcPtr(measCompleteClbk.usrPtr);
    if (cause & 0x4) {
        const uint32_t status = msgr(2);
        // NO_WAIT because an interrupt handler cannot wait for space; if the queue is full, this
        // status is lost.
        msgQSend(msgQDSPStatusMsg, reinterpret_cast<const char*>(&status), sizeof status, NO_WAIT, MSG_PRI_NORMAL);
    }
    ClearInterrupt();
}

// Writing 0 and then 1 ends with the DSP interrupt enabled, whatever it was before. The board's
// own interrupt is cleared last.
void DAPHostToDSPCtrl::ClearInterrupt() {
    dapAssembly->dspIntCtrl->Write(uint32_t(0));
    dapAssembly->dspIntCtrl->Write(uint32_t(1));
    dapAssembly->ClearInterrupt();
}

bool DAPHostToDSPCtrl::InstallInterruptHandler() {
    return dapAssembly->AddInterruptHandler(InterruptHandlerW, reinterpret_cast<long>(this));
}

void DAPHostToDSPCtrl::EnableInterrupt() { dapAssembly->dspIntCtrl->Write(uint32_t(1)); }
void DAPHostToDSPCtrl::DisableInterrupt() { dapAssembly->dspIntCtrl->Write(uint32_t(0)); }

// Gives the semaphore only while a task is waiting, so a completion nobody waits for does not end
// a later wait early.
void DAPHostToDSPCtrl::SignalDSPMeasComplete() {
    if (waitDSPMeasCompletePending) semGive(semDSPMeasCompleteSync);
}

// The flag serves two purposes: it shows that a task is waiting, and after the wake-up it tells
// why. Still set means complete and gives true; cleared means cancelled and gives false. There is
// one flag and one semaphore, so only one task may wait at a time.
bool DAPHostToDSPCtrl::WaitDSPMeasComplete() {
    waitDSPMeasCompletePending = true;
    semTake(semDSPMeasCompleteSync, WAIT_FOREVER);
    const bool result = waitDSPMeasCompletePending;
    waitDSPMeasCompletePending = false;
    return result;
}

// The flag must be cleared before the semaphore is given, or the woken task could still see it set
// and report a completed measurement.
void DAPHostToDSPCtrl::CancelWaitDSPMeasComplete() {
    if (!waitDSPMeasCompletePending) return;
    waitDSPMeasCompletePending = false;
    semGive(semDSPMeasCompleteSync);
}

// The old pair is handed out before it is replaced, so a caller can restore it later; either
// output may be null. A null callback becomes DummyClbk, which lets the interrupt handler call the
// pointer without a test.
bool DAPHostToDSPCtrl::RegisterMeasCompleteClbk(CALLBACK clbk, void* usrPtr, CALLBACK* prevClbk, void** prevUsrPtr) {
    if (prevClbk != nullptr) *prevClbk = measCompleteClbk.funcPtr;
    if (prevUsrPtr != nullptr) *prevUsrPtr = measCompleteClbk.usrPtr;
    measCompleteClbk = {clbk != nullptr ? clbk : DummyClbk, usrPtr};
    return true;
}

uint32_t DAPHostToDSPCtrl::GetDSPProcessingState() { return msgr(4); }

// ---- DSP start-up ------------------------------------------------------------------------

void DAPHostToDSPCtrl::SoftReset() {
    // The pause after the reset is a tenth of a second, 6 ticks at 60 per second, and lets other
    // tasks run.
    dapAssembly->dspSoftResetCmd->Write(uint32_t(1));
    taskDelay(sysClkRateGet() / 10);
}

bool DAPHostToDSPCtrl::SelfTestSDRAM() {
    // Starts no test: it reads the result bit the DSP has left in its status register. A status of
    // 0x20 gives false, and 0 gives true.
    return (readField<uint32_t>(dapAssembly->dspIopDIV2) & (1u << STATUS_BIT_SDRAM_TEST_FAILED)) == 0;
}

bool DAPHostToDSPCtrl::WaitVIRPTISRDone(int count) {
    const int polls = count / sysClkRateGet();
    for (int i = 0; i < polls; ++i) {
        // Sleeps a tick before each look, so this wait belongs in a task and leaves the processor
        // to others, unlike the microsecond loops used for messages.
        taskDelay(1);
        if (readField<uint32_t>(dapAssembly->dspIopVIRPT) == 0) return true;
    }
    return false;
}

bool DAPHostToDSPCtrl::LoadImageFromFlash() {
    const uint32_t flags = sysBootFlags();
    const int chan = dapAssembly->GetChannelNo();
    // Each flag applies to one channel. Skipping the load counts as success, so Initialise goes on
    // with the rest of its work.
    if (((flags & BOOT_FLAG_NO_DSP_A) && chan == 0) || ((flags & BOOT_FLAG_NO_DSP_B) && chan == 1)) {
        vantor1_printf(logLevelFault, "*** DSP image not loaded, as requested by boot flags\n");
        return true;
    }
    // Checked before the reset, so a DSP without the signature is left untouched and the start-up
    // fails here.
    if (readField<uint32_t>(dapAssembly->dspIopDIV3) != WARM) {
        vantor1_printf(logLevelFault,
                       "DAPHostToDSPCtrl::LoadImageFromFlash(): DSP warm reset signature not found.  Assuming no valid "
                       "code running in DSP.\n");
        return false;
    }
    SoftReset();
    // The DSP has to show that it is up again after the reset before the mailbox is used to ask
    // for the image.
    if (!WaitVIRPTISRDone(3000)) {
        vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::LoadImageFromFlash(): DSP VIRPT timeout waiting for BootROM.\n");
        return false;
    }
    // Both mailbox words must be in place before the vector is written, because that write makes
    // the DSP act on them.
    setMsgr(0, 0);
    setMsgr(1, 1);
    dapAssembly->dspIopVIRPT->Write(VIRPT_VECTOR);
    if (!WaitVIRPTISRDone(3000)) {
        vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::LoadImageFromFlash(): DSP VIRPT timeout loading image.\n");
        return false;
    }
    // Read only after the load has finished. With the mask, 0x20 passes and 0x21 fails because of
    // bit 0.
    const uint32_t status = readField<uint32_t>(dapAssembly->dspIopDIV2);
    if (status & STATUS_FAIL_MASK) {
        vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::LoadImageFromFlash(): Error, status = %d.\n", int(status));
        return false;
    }
    return true;
}
