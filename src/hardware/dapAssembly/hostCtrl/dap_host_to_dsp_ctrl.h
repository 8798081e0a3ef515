// Messages between the host and an acquisition board's DSP: sending through
// the dual-port RAM or the link FIFO, request and reply, reception by a
// task woken from the board interrupt, the DSP's status reports and its
// measurement-complete signal, and the start of the DSP application from
// the board's flash.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "platform/kernel.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_msg.h"

class DAPAssembly;
class DAPDMAChannel;

// The DSP's messages on their way from the receiving task to their reader,
// in order, at most `depth` of them.  They are owned here while they wait,
// so that one still waiting when the program ends (a late reply, a reader
// ended on its way) is not lost with a kernel queue of bare addresses.
class DAPInbox {
public:
    bool create(int depth);
    // Waits for room; false when the inbox was not made.
    bool put(std::unique_ptr<DAPMsg> msg);
    // The oldest message, waiting up to `timeout` ticks; nullptr when none came.
    std::unique_ptr<DAPMsg> take(int timeout);

private:
    SEM_ID lock = nullptr;      // guards messages
    SEM_ID waiting = nullptr;   // counts the messages
    SEM_ID room = nullptr;      // counts the free places
    std::deque<std::unique_ptr<DAPMsg>> messages;
};

class DAPHostToDSPCtrlBase {
public:
    using CALLBACK = void (*)(void*);
    struct MsgErrors {
        uint32_t virpt, virptRetry, readyForMsg, readyForDMA, abortDMA, fifo, receive;
        uint32_t rpcTimeout;   // request-and-reply exchanges that got no reply in time
    };

    virtual ~DAPHostToDSPCtrlBase() = default;
    virtual bool Initialise() = 0;
    // Sends the message, which the transport takes whatever the outcome.
    virtual bool SendMessage(std::unique_ptr<DAPMsg> msg) = 0;
    // Sends the request in `msg` and waits for a reply of type `expected`:
    // `msg` then holds the reply, or nothing when there was none.
    virtual bool RPCSendMessage(std::unique_ptr<DAPMsg>& msg, DAPMsg::MsgType expected) = 0;
    virtual void SignalDSPMeasComplete() = 0;
    virtual bool WaitDSPMeasComplete() = 0;
    virtual void CancelWaitDSPMeasComplete() = 0;
    virtual bool ReceiveMessage(std::unique_ptr<DAPMsg>& msg) = 0;
    virtual int ReceiveMessageTask() = 0;
    virtual int StatusTask() = 0;
    virtual void SoftReset() = 0;
    virtual bool InstallInterruptHandler() = 0;
    virtual void InterruptHandler() = 0;
    virtual bool CopyImageToFlash(const char* fileName, uint32_t sector) = 0;
    virtual bool LoadImageFromFlash() = 0;
    virtual bool SelfTestSDRAM() = 0;
    virtual bool RegisterMeasCompleteClbk(CALLBACK clbk, void* usrPtr, CALLBACK* prevClbk, void** prevUsrPtr) = 0;
    virtual uint32_t GetDSPProcessingState() = 0;
    virtual void EnableInterrupt() = 0;
    virtual void DisableInterrupt() = 0;

    MsgErrors msgErrors{};
};

class DAPLinkFifoCtrl {
public:
    explicit DAPLinkFifoCtrl(DAPAssembly* dap);
    void Enable();
    void Disable();
    void Prime();
    uint32_t GetStatus();
    bool SetDirection(uint32_t direction);
    uint32_t GetDirection() const { return m_direction; }
    bool WaitNotEmpty(int ms);
    bool WaitEmpty(int ms);
    bool UseRxDMA() const { return m_useRxDMA; }

private:
    bool waitEmptyIs(bool empty, int ms);
    DAPAssembly* m_dapAssembly;
    uint32_t m_direction = 0xFFFFFFFF;
    bool m_useRxDMA = false;
    uint32_t m_dapStatusRegAddr;   // bus address of the link FIFO status word
};

class DAPHostToDSPCtrl : public DAPHostToDSPCtrlBase {
public:
    enum DSPStatus { DSP_STATUS_UNKNOWN = 0, DSP_STATUS_HOST_MSG_INVALID = 1 };
    static constexpr uint32_t VIRPT_VECTOR = 0x40014;
    static constexpr uint32_t DMASTAT_BUSY_MASK = 0x04101410;
    static constexpr uint32_t DMASTAT_READY_FOR_LINK = 0x10;
    static constexpr uint32_t DP_RAM_WORDS = 512;
    // The longest wait for a reply: above the slowest one, the read-back of
    // the whole ZBT RAM (chosen).
    static constexpr int RPC_REPLY_TIMEOUT_MS = 5000;

    explicit DAPHostToDSPCtrl(DAPAssembly* dap);

    bool Initialise() override;
    bool SendMessage(std::unique_ptr<DAPMsg> msg) override;
    bool RPCSendMessage(std::unique_ptr<DAPMsg>& msg, DAPMsg::MsgType expected) override;
    void SignalDSPMeasComplete() override;
    bool WaitDSPMeasComplete() override;
    void CancelWaitDSPMeasComplete() override;
    bool ReceiveMessage(std::unique_ptr<DAPMsg>& msg) override;
    int ReceiveMessageTask() override;
    int StatusTask() override;
    void SoftReset() override;
    bool InstallInterruptHandler() override;
    void InterruptHandler() override;
    bool CopyImageToFlash(const char* fileName, uint32_t sector) override;
    bool LoadImageFromFlash() override;
    bool SelfTestSDRAM() override;
    bool RegisterMeasCompleteClbk(CALLBACK clbk, void* usrPtr, CALLBACK* prevClbk, void** prevUsrPtr) override;
    uint32_t GetDSPProcessingState() override;
    void EnableInterrupt() override;
    void DisableInterrupt() override;

    bool ValidateImage(const uint8_t* image, uint32_t size, uint32_t sector);
    static void SwapBytes(const uint8_t* src, uint8_t* dst, uint32_t count);
    DAPDMAChannel* GetDMAChannel() const { return dma; }

private:
    static int ReceiveMessageTaskW(long self, long, long, long, long, long, long, long, long, long);
    static int StatusTaskW(long self, long, long, long, long, long, long, long, long, long);
    static void InterruptHandlerW(long self);
    static void DummyClbk(void*) {}
    void ClearInterrupt();
    bool CallDSPVIRPT();
    bool WaitDSPReadyForMessage(uint32_t us);
    bool WaitDSPReadyForDMA(uint32_t us);
    void AbortDSPHostDMA();
    bool DMAToDSP(const uint32_t* buf, uint32_t size);
    bool DMAFromDSP(uint32_t* buf, uint32_t size);
    bool WaitVIRPTISRDone(int count);
    uint32_t msgr(int n);
    void setMsgr(int n, uint32_t v);
    void discardStale();

    DAPAssembly* dapAssembly;
    volatile bool waitDSPMeasCompletePending = false;
    SEM_ID semDSPMsgSendSync = nullptr;        // signal: the DSP's interrupt says a message is there
    SEM_ID semDSPMeasCompleteSync = nullptr;   // signal: the DSP's measurement is complete
    DAPInbox received;   // the DSP's messages for their readers
    MSG_Q_ID msgQDSPStatusMsg = nullptr;
    TASK_ID taskDSPRxMsg = 0;
    TASK_ID taskDSPStatusMsg = 0;
    DAPLinkFifoCtrl* linkFifo = nullptr;
    uint32_t dapLinkFifoRegAddr = 0;
    struct DPRamInfo {
        uint32_t address;
        uint32_t size;
    } dpRamInfo{0, 0};
    DAPDMAChannel* dma = nullptr;
    bool interruptInstalled = false;
    struct ClbkStruct {
        CALLBACK funcPtr;
        void* usrPtr;
    } measCompleteClbk{DummyClbk, nullptr};
};

// A channel without a board: everything succeeds at once.
class DAPHostToDSPCtrlDummy : public DAPHostToDSPCtrlBase {
public:
    bool Initialise() override { return true; }
    bool SendMessage(std::unique_ptr<DAPMsg>) override { return true; }
    bool RPCSendMessage(std::unique_ptr<DAPMsg>&, DAPMsg::MsgType) override { return true; }
    void SignalDSPMeasComplete() override {}
    bool WaitDSPMeasComplete() override { return true; }
    void CancelWaitDSPMeasComplete() override {}
    bool ReceiveMessage(std::unique_ptr<DAPMsg>&) override { return true; }
    int ReceiveMessageTask() override { return 0; }
    int StatusTask() override { return 0; }
    void SoftReset() override {}
    bool InstallInterruptHandler() override { return true; }
    void InterruptHandler() override {}
    bool CopyImageToFlash(const char*, uint32_t) override { return true; }
    bool LoadImageFromFlash() override { return true; }
    bool SelfTestSDRAM() override { return true; }
    bool RegisterMeasCompleteClbk(CALLBACK, void*, CALLBACK*, void**) override { return true; }
    uint32_t GetDSPProcessingState() override { return 2; }
    void EnableInterrupt() override {}
    void DisableInterrupt() override {}
};

// Diagnostic functions for the target shell, channel 0 to 3: a channel
// outside that range or without a control set is refused with a log line.
class DAPAssemblyBase;
DAPAssemblyBase* GetDAPCtrl(int channel);
bool DAPHostToDSPCtrlTestTxMsg(int channel, uint32_t msgType);
bool DAPHostToDSPCtrlTestRxMsg(int channel);
// The DSP's SDRAM as its block diagnostics address it, in 32-bit words
// (16 MiB on the board).
constexpr uint32_t DAP_DSP_SDRAM_WORDS = 0x400000;
// Whether a block of `blockSize` words (at least one) from `addressOffset`
// lies inside the DSP's SDRAM.
constexpr bool DAPDspBlockInSdram(uint32_t addressOffset, uint32_t blockSize) {
    return blockSize != 0 && addressOffset < DAP_DSP_SDRAM_WORDS && blockSize <= DAP_DSP_SDRAM_WORDS - addressOffset;
}
// The DSP's reply to a read of the block, or none when the peek failed.
std::unique_ptr<DAPMsg> DAPHostToDSPCtrlBlockMsgPeek(int channel, uint32_t addressOffset, uint32_t blockSize);
// The peek as the target shell offers it: prints the block, four words a
// line under their word addresses; false when the peek failed.
bool DAPHostToDSPCtrlBlockMsgPeekShow(int channel, uint32_t addressOffset, uint32_t blockSize);
bool DAPHostToDSPCtrlBlockMsgPoke(int channel, uint32_t addressOffset, uint32_t dataToPoke, uint32_t blockSize);
bool DAPHostToDSPCtrlBlockMsgWrite(int channel, uint32_t blockSize);
bool DAPHostToDSPCtrlBlockMsgRead(int channel, uint32_t blockSize);
bool DAPHostToDSPCtrlBlockMsgTest(int channel, uint32_t blockSize);
void DAPHostToDSPCtrlEnableInterrupt(int channel);
void DAPHostToDSPCtrlDisableInterrupt(int channel);
bool DAPHostToDSPCtrlCopyImageToFlash(int channel, const char* fileName, uint32_t sector);
bool DAPHostToDSPCtrlLoadImageFromFlash(int channel);
bool DAPShowDMAInfo(int channel);
void DAPShowDMAErrors(int channel);
