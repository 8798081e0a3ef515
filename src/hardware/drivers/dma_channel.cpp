/*
 * Programs a DMA channel for word transfers between memory and a DSP FIFO, and splits long ones
 * into chunks of at most 65536. start loads the first chunk and enables the channel; IntHandler
 * then starts each further chunk from the interrupt and gives the completion semaphore after the
 * last one. m_countLeft links the two, so a channel carries one transfer at a time.
 */
#include "src/hardware/drivers/dma_channel.h"

#include "platform/bus.h"
#include "platform/dma.h"
#include "platform/pci.h"
#include "src/utils/assert_error.h"

namespace {
// The count register takes 16 bits, with 0 standing for 65536.
constexpr uint32_t kChunk = 0x10000;
constexpr uint32_t kEnable = 0x80000000;
}  // namespace

uint32_t DAPDMAChannel::CR_REG_TO_DSP = 0x49C00300;
uint32_t DAPDMAChannel::CR_REG_FROM_DSP = 0x4AC00300;

DMAChannel::DMAChannel(Channel channel) : m_channel(channel), m_lockSem(nullptr) {
    const int shift = channel == CHANNEL_2 ? 0 : 1;
    if (channel != CHANNEL_2 && channel != CHANNEL_3) handle_assert_error("false", "src/hardware/drivers/DMAChannel", __LINE__);
    // Both channels share one status register, and channel 3's flags sit one bit below those of
    // channel 2: 0x20000000 becomes 0x10000000.
    srCsBit = 0x20000000u >> shift;
    srTsBit = 0x02000000u >> shift;
    srRiBit = 0x00200000u >> shift;
    srIrBit = 0x00020000u >> shift;
    srErBit = 0x00002000u >> shift;
    srCbBit = 0x00000200u >> shift;
    srSgBit = 0x00000020u >> shift;
    m_lockSem = semBCreate(SEM_Q_FIFO, SEM_FULL);
    if (m_lockSem == nullptr) handle_assert_error("m_lockSem != NULL", "src/hardware/drivers/DMAChannel", __LINE__);
}

DMAChannel::~DMAChannel() {
    if (m_lockSem != nullptr) semDelete(m_lockSem);
}

int DMAChannel::level() const { return m_channel == CHANNEL_2 ? DMA_INT_LEVEL_CH2 : DMA_INT_LEVEL_CH3; }
uint32_t DMAChannel::crGet() const { return dcrRead(m_channel == CHANNEL_2 ? DCR_DMA0_CR2 : DCR_DMA0_CR3); }
void DMAChannel::crSet(uint32_t v) { dcrWrite(m_channel == CHANNEL_2 ? DCR_DMA0_CR2 : DCR_DMA0_CR3, v); }
void DMAChannel::ctSet(uint32_t v) { dcrWrite(m_channel == CHANNEL_2 ? DCR_DMA0_CT2 : DCR_DMA0_CT3, v); }
void DMAChannel::daSet(uint32_t v) { dcrWrite(m_channel == CHANNEL_2 ? DCR_DMA0_DA2 : DCR_DMA0_DA3, v); }
void DMAChannel::saSet(uint32_t v) { dcrWrite(m_channel == CHANNEL_2 ? DCR_DMA0_SA2 : DCR_DMA0_SA3, v); }
uint32_t DMAChannel::srGet() { return dcrRead(DCR_DMA0_SR); }
void DMAChannel::srSet(uint32_t v) { dcrWrite(DCR_DMA0_SR, v); }

STATUS DMAChannel::SetInterruptHandler(void (*routine)(long), long parameter) {
    return pciIntConnect(level(), routine, parameter);
}
STATUS DMAChannel::EnableInterrupt() { return intEnable(level()); }
STATUS DMAChannel::DisableInterrupt() { return intDisable(level()); }

DAPDMAChannel::DAPDMAChannel(Channel channel, ChannelPriority priority)
    : DMAChannel(channel), m_completionSem(semBCreate(SEM_Q_FIFO, SEM_EMPTY)) {
    if (m_completionSem == nullptr)
        handle_assert_error("m_completionSem != NULL", "src/hardware/drivers/DAPDMAChannel", __LINE__);
    // The completion semaphore exists before the interrupt is enabled, since the handler gives it.
    if (SetInterruptHandler(IntHandler, reinterpret_cast<long>(this)) != OK || EnableInterrupt() != OK)
        handle_assert_error("false", "src/hardware/drivers/DAPDMAChannel", __LINE__);
    CR_REG_TO_DSP = uint32_t(priority) | 0x49C00300;
    CR_REG_FROM_DSP = uint32_t(priority) | 0x4AC00300;
}

DAPDMAChannel::~DAPDMAChannel() {
    // Interrupts go off first, so the handler cannot give a deleted semaphore.
    DisableInterrupt();
    if (m_completionSem != nullptr) semDelete(m_completionSem);
}

// The count is in 32-bit words and must be at least 1, as 0 would also program 65536. For 150000,
// the first chunk is 65536 and 84464 remain; the handler then runs 65536 and 18928.
void DAPDMAChannel::start(uint32_t cr, uint32_t sa, uint32_t da, uint32_t count) {
    crSet(cr);
    saSet(sa);
    daSet(da);
    if (count > kChunk) {
        m_countLeft = count - kChunk;
        ctSet(0);   // 65536 transfers
    } else {
        m_countLeft = 0;
        ctSet(count & 0xFFFF);
    }
    // Old flags and an old completion are removed before the enable, so neither can be taken for
    // the end of this transfer. The enable comes last, when addresses and count are in place.
    srSet(srCsBit | srTsBit | srRiBit);
    semTake(m_completionSem, NO_WAIT);   // a stale completion
    crSet(cr | kEnable);
}

// True means started, not finished: the source buffer must stay valid and unchanged until the
// completion semaphore is given.
bool DAPDMAChannel::DMAToDSP(const uint32_t* src, uint32_t fifoAddr, uint32_t count) {
    start(CR_REG_TO_DSP, sysDmaBusAddress(const_cast<uint32_t*>(src), size_t(count) * 4), fifoAddr, count);
    return true;
}

bool DAPDMAChannel::DMAFromDSP(uint32_t fifoAddr, uint32_t* dst, uint32_t count) {
    start(CR_REG_FROM_DSP, fifoAddr, sysDmaBusAddress(dst, size_t(count) * 4), count);
    return true;
}

void DAPDMAChannel::IntHandler(long channel) {
    auto* c = reinterpret_cast<DAPDMAChannel*>(channel);
    dcrWrite(DCR_UIC0_SR, uicBit(c->level()));
    const uint32_t sr = srGet();
    if ((sr & (c->srCsBit | c->srTsBit | c->srRiBit)) == 0) return;   // the other channel's line
    // Clears this channel's flags only, before the next chunk can raise them again.
    srSet(c->srRiBit | c->srTsBit | c->srCsBit);
    // An error ends the chain: the status is kept in m_error, no further chunk starts and the
    // semaphore is not given.
    if (sr & c->srRiBit) {
        c->m_error = int32_t(sr);
        return;
    }
    if (c->m_countLeft == 0) {
        semGive(c->m_completionSem);
        return;
    }
    if (c->m_countLeft > kChunk) {
        c->ctSet(0);
        c->m_countLeft -= kChunk;
    } else {
        c->ctSet(c->m_countLeft & 0xFFFF);
        c->m_countLeft = 0;
    }
    // Only the count was reloaded; the addresses carry on from the previous chunk, and reading the
    // control word back keeps its direction and priority.
    c->crSet(c->crGet() | kEnable);
}
