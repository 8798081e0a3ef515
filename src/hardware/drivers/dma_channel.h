// The processor's DMA channels 2 and 3: one per acquisition board, moving
// long DSP replies from the board's link FIFO into memory.  Transfers longer
// than the channel's 16-bit count go in chunks of 65536 words that the
// interrupt handler chains; a completion semaphore tells the waiter.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

class DMAChannel {
public:
    enum Channel { CHANNEL_2 = 0, CHANNEL_3 = 1 };
    enum ChannelPriority { LOW_PRIORITY = 0, MEDIUM_LOW_PRIORITY = 192, MEDIUM_HIGH_PRIORITY = 192, HIGH_PRIORITY = 192 };
    enum DataWidth { DATA_BYTE = 0, DATA_HALFWORD = 0x04000000, DATA_WORD = 0x08000000, DATA_DOUBLEWORD = 0x0C000000 };

    explicit DMAChannel(Channel channel);
    virtual ~DMAChannel();
    DMAChannel(const DMAChannel&) = delete;
    DMAChannel& operator=(const DMAChannel&) = delete;

    // The parameter is a long: it carries a pointer on this host.
    STATUS SetInterruptHandler(void (*routine)(long), long parameter);
    STATUS EnableInterrupt();
    STATUS DisableInterrupt();
    STATUS Lock() { return semTake(m_lockSem, NO_WAIT); }
    STATUS Unlock() { return semGive(m_lockSem); }

protected:
    uint32_t crGet() const;
    void crSet(uint32_t v);
    void ctSet(uint32_t v);
    void daSet(uint32_t v);
    void saSet(uint32_t v);
    static uint32_t srGet();
    static void srSet(uint32_t v);
    int level() const;

    uint32_t srCsBit, srTsBit, srRiBit, srIrBit, srErBit, srCbBit, srSgBit;
    Channel m_channel;
    SEM_ID m_lockSem;   // the channel for one user (Lock, not waiting); nothing takes it yet
};

class DAPDMAChannel : public DMAChannel {
public:
    DAPDMAChannel(Channel channel, ChannelPriority priority);
    ~DAPDMAChannel() override;

    // Start a transfer of `count` words and return at once.  Memory buffers
    // are host pointers; the FIFO is a bus address.
    bool DMAToDSP(const uint32_t* src, uint32_t fifoAddr, uint32_t count);
    bool DMAFromDSP(uint32_t fifoAddr, uint32_t* dst, uint32_t count);
    STATUS WaitDMAComplete(int timeoutTicks) { return semTake(m_completionSem, timeoutTicks); }
    int32_t GetLastError() const { return m_error; }
    static void IntHandler(long channel);

private:
    void start(uint32_t cr, uint32_t sa, uint32_t da, uint32_t count);

    SEM_ID m_completionSem;   // signal: given by the interrupt handler when the transfer ends
    volatile int32_t m_error = 0;
    uint32_t m_countLeft = 0;
    static uint32_t CR_REG_TO_DSP;
    static uint32_t CR_REG_FROM_DSP;
};
