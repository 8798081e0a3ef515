// The control set a channel gets for its acquisition board: the board's
// host-to-DSP messaging and the board-level sequences (start-up halves, self
// tests, run, abort, pause, resume, waiting for measurement complete), and
// the placeholder of a channel without a board.
#pragma once

#include <cstdint>

#include "platform/kernel.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_acq_ctrl.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_host_to_dsp_ctrl.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_trigger_ctrl.h"

class DAPAssembly;

// Callers work through this interface, so a real board and the dummy can stand in the same place
// without a test for which one it is.
class DAPAssemblyBase {
public:
    virtual ~DAPAssemblyBase() = default;
    virtual bool PreInitialise() = 0;
    virtual bool PostInitialise() = 0;
    virtual bool SelfTestZBTRAM() = 0;
    virtual bool SelfTestSDRAM() = 0;
    virtual bool SelfTestFlash() = 0;
    virtual bool SelfTestEcho(uint32_t dataIn, uint32_t* dataOut) = 0;
    virtual bool Run() = 0;
    virtual bool Abort() = 0;
    virtual bool Pause() = 0;
    virtual bool Resume() = 0;
    virtual bool WaitMeasComplete() = 0;
    virtual void CancelWaitMeasComplete() = 0;

    // Both implementations set these three pointers in their constructors. An object derived from
    // this base that leaves one null must expect users such as the diagnostic functions to check
    // it.
    DAPTriggerCtrlBase* triggerCtrl = nullptr;
    DAPAcqCtrlBase* acqCtrl = nullptr;
    DAPHostToDSPCtrlBase* hostToDSPCtrl = nullptr;
};

class DAPAssemblyCtrl : public DAPAssemblyBase {
public:
    explicit DAPAssemblyCtrl(DAPAssembly* dap);
    bool PreInitialise() override;
    bool PostInitialise() override;
    bool SelfTestZBTRAM() override;
    bool SelfTestSDRAM() override;
    // Static because the completion callback is a plain function pointer; the object arrives as
    // the argument.
    static void ZBTRAMTestComplete(void* set);
    bool SelfTestFlash() override;
    bool SelfTestEcho(uint32_t dataIn, uint32_t* dataOut) override;
    bool Run() override;
    bool Abort() override;
    bool Pause() override;
    bool Resume() override;
    bool WaitMeasComplete() override;
    void CancelWaitMeasComplete() override;

private:
    // Sends a message that needs no payload from the host.
    bool send(DAPMsg::MsgType type);
    SEM_ID semZBTRAMTestComplete;   // signal: the SDRAM test's measurement is complete
    // The board itself, used here directly for the flash identity check.
    DAPAssembly* dapAssembly;
};

// Each operation reports success at once without touching hardware. SelfTestEcho leaves the output
// word unwritten, so a caller must set it beforehand if it reads it, and WaitMeasComplete returns
// without waiting.
class DAPAssemblyCtrlDummy : public DAPAssemblyBase {
public:
    DAPAssemblyCtrlDummy();
    bool PreInitialise() override { return true; }
    bool PostInitialise() override { return true; }
    bool SelfTestZBTRAM() override { return true; }
    bool SelfTestSDRAM() override { return true; }
    bool SelfTestFlash() override { return true; }
    bool SelfTestEcho(uint32_t, uint32_t*) override { return true; }
    bool Run() override { return true; }
    bool Abort() override { return true; }
    bool Pause() override { return true; }
    bool Resume() override { return true; }
    bool WaitMeasComplete() override { return true; }
    void CancelWaitMeasComplete() override {}
};
