/*
 * Carries out board-level operations by combining a trigger control, an acquisition control and a
 * host-to-DSP transport built over the same board. Simple operations become one DSP message
 * through send(); Run and Abort also change the acquisition control first, so hardware and DSP
 * move together. Completion comes back through the transport, either to a task in WaitMeasComplete
 * or to a registered callback, which the ZBT RAM test borrows for its own run. The dummy variant
 * fills the same three pointers with dummy controls.
 */
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"

#include <new>
#include <utility>

#include "src/hardware/dap_assembly.h"
#include "src/utils/logging.h"

// The semaphore starts empty, so the first wait on it blocks until ZBTRAMTestComplete gives it.
DAPAssemblyCtrl::DAPAssemblyCtrl(DAPAssembly* dap)
    : semZBTRAMTestComplete(semBCreate(SEM_Q_FIFO, SEM_EMPTY)), dapAssembly(dap) {
    triggerCtrl = new DAPTriggerCtrl(dap);
    acqCtrl = new DAPAcqCtrl(dap);
    hostToDSPCtrl = new DAPHostToDSPCtrl(dap);
}

DAPAssemblyCtrlDummy::DAPAssemblyCtrlDummy() {
    triggerCtrl = new DAPTriggerCtrlDummy;
    acqCtrl = new DAPAcqCtrlDummy;
    hostToDSPCtrl = new DAPHostToDSPCtrlDummy;
}

// This loads and starts the DSP and sets up the message path, so a false result means that the DSP
// cannot be talked to yet.
bool DAPAssemblyCtrl::PreInitialise() { return hostToDSPCtrl->Initialise(); }

// The link is enabled only after the acquisition control has been initialised. No outcome is taken
// from either call, so the result is true whatever they did.
bool DAPAssemblyCtrl::PostInitialise() {
    acqCtrl->Initialise();
    acqCtrl->SetLinkEnable(true);
    return true;
}

bool DAPAssemblyCtrl::SelfTestSDRAM() { return hostToDSPCtrl->SelfTestSDRAM(); }

// Reads the two identity bytes of the flash and writes nothing to it. The manufacturer is checked
// first, and a mismatch there returns before the device ID is read.
bool DAPAssemblyCtrl::SelfTestFlash() {
    DAPFlashDrv* flash = dapAssembly->GetFlashDrvHandle();
    const uint8_t manuf = flash->GetManufacturerID();
    if (manuf != 0x01) {
        vantor1_printf(logLevelInfo,
                       "DAPAssemblyCtrl::SelfTestFlash(): Unexpected Manufacturer ID (expected 0x%02X, got 0x%02X.\n",
                       0x01u, unsigned(manuf));
        return false;
    }
    const uint8_t device = flash->GetDeviceID();
    if (device != 0x93) {
        vantor1_printf(logLevelInfo, "DAPAssemblyCtrl::SelfTestFlash(): Unexpected Device ID (expected 0x%02X, got 0x%02X.\n",
                       0x93u, unsigned(device));
        return false;
    }
    return true;
}

// The echo takes two exchanges: one message stores the word in the DSP, and a second asks for it
// back. The caller must compare the two words itself, as true means only that a reply with data
// came. *dataOut is written only on success and must not be null.
bool DAPAssemblyCtrl::SelfTestEcho(uint32_t dataIn, uint32_t* dataOut) {
    std::unique_ptr<DAPMsg> echo = DAPMsg::make(DAPMsg::HOST_MSG_DIAG_ECHO_REQ);
    if (echo == nullptr || echo->data == nullptr) return false;
    echo->data[0] = dataIn;
    if (!hostToDSPCtrl->SendMessage(std::move(echo))) return false;
    std::unique_ptr<DAPMsg> reply = DAPMsg::make(DAPMsg::HOST_MSG_DIAG_ECHO_READ_REQ);
    if (reply == nullptr) return false;
    if (!hostToDSPCtrl->RPCSendMessage(reply, DAPMsg::DSP_MSG_DIAG_ECHO_CFM)) return false;
    const bool ok = reply->size >= 1 && reply->data != nullptr;
    if (ok) *dataOut = reply->data[0];
    return ok;
}

// For messages whose type says everything: no payload is filled in here. A failed allocation and a
// failed send both give false.
bool DAPAssemblyCtrl::send(DAPMsg::MsgType type) {
    std::unique_ptr<DAPMsg> msg = DAPMsg::make(type);
    return msg != nullptr && hostToDSPCtrl->SendMessage(std::move(msg));
}

// Abort comes first, so a new measurement starts from a reset acquisition control. The acquisition
// side is running before the DSP is told to initialise the measurement.
bool DAPAssemblyCtrl::Run() {
    if (!Abort()) return false;
    acqCtrl->Run();
    return send(DAPMsg::HOST_MSG_MEAS_INIT_REQ);
}

// The acquisition control is reset before the DSP is told, and it stays reset even if the message
// fails.
bool DAPAssemblyCtrl::Abort() {
    acqCtrl->Reset();
    return send(DAPMsg::HOST_MSG_MEAS_ABORT_REQ);
}

bool DAPAssemblyCtrl::Pause() { return send(DAPMsg::HOST_MSG_MEAS_PAUSE_REQ); }
bool DAPAssemblyCtrl::Resume() { return send(DAPMsg::HOST_MSG_MEAS_RESUME_REQ); }
bool DAPAssemblyCtrl::WaitMeasComplete() { return hostToDSPCtrl->WaitDSPMeasComplete(); }

// The measurement is aborted before the waiting task is let go, so that task wakes after the abort
// request has been tried. Its WaitMeasComplete then returns false.
void DAPAssemblyCtrl::CancelWaitMeasComplete() {
    Abort();
    hostToDSPCtrl->CancelWaitDSPMeasComplete();
}

// Runs inside the transport's interrupt handler as the registered callback, with the object passed
// as the user pointer. It must not block, so it only gives the semaphore.
void DAPAssemblyCtrl::ZBTRAMTestComplete(void* set) {
    semGive(static_cast<DAPAssemblyCtrl*>(set)->semZBTRAMTestComplete);
}

// The FPGA test source's counter captured into the ZBT RAM, read back from
// the DSP and checked to count by one (14 bits, wrapping); the trigger and
// acquisition settings are put back on every path.
bool DAPAssemblyCtrl::SelfTestZBTRAM() {
    // Counted in 32-bit message words: 0x100000 is 1048576 samples, the sum of the 0x80000 before
    // and 0x80000 after the trigger set below.
    constexpr uint32_t zbtMemSize = 0x100000;
    bool result = false;
    // Everything the test changes is read before the first change, because the block at the end
    // restores from these copies. A new setting changed below needs its own copy here.
    const auto type = triggerCtrl->GetType();
    const uint16_t decimation = acqCtrl->GetDecimation();
    const bool randomised = acqCtrl->GetRandomisedDecimation();
    const bool autoRange = acqCtrl->GetMeterAutoRange();
    const uint32_t pre = acqCtrl->GetPreTrigCount(), post = acqCtrl->GetPostTrigCount();
    const uint32_t size = acqCtrl->GetAcqSize(0);
    const bool corr = acqCtrl->GetGainOffsetCorrEnable();
    const FloatSeconds holdoff = triggerCtrl->GetHoldoffDuration();
    const bool master = triggerCtrl->GetTriggerMaster();
    const bool trigRunning = triggerCtrl->GetRunTrig();

    triggerCtrl->SetType(DAPTriggerCtrlBase::TRIG_TYPE_IMM);
    acqCtrl->SetDecimation(0, false);
    acqCtrl->SetMeterAutoRange(true);
    acqCtrl->SetPreTrigCount(0x80000);
    acqCtrl->SetPostTrigCount(0x80000);
    acqCtrl->SetAcqSize(zbtMemSize, 0);
    acqCtrl->EnableGainOffsetCorr(false);
    triggerCtrl->SetHoldoffDuration(0.0);
    triggerCtrl->SetTriggerMaster(false);

    // The loop body runs once; it exists so that each failure can break to the restoring code with
    // result still false.
    do {
        std::unique_ptr<DAPMsg> acq = DAPMsg::make(DAPMsg::HOST_MSG_DIAG_ACQ_REQ);
        if (acq == nullptr || acq->data == nullptr) {
            vantor1_printf(logLevelFault, "DAPAssemblyCtrl::SelfTestZBTRAM(): HOST_MSG_DIAG_ACQ_REQ = null\n");
            break;
        }
        acq->data[0] = zbtMemSize;
        if (!hostToDSPCtrl->SendMessage(std::move(acq))) {
            vantor1_printf(logLevelFault, "DAPAssemblyCtrl::SelfTestZBTRAM(): SendMessage() failed.\n");
            break;
        }
        acqCtrl->SetTestSrcEnable(true);
        DAPHostToDSPCtrlBase::CALLBACK prevClbk = nullptr;
        void* prevUsr = nullptr;
        hostToDSPCtrl->RegisterMeasCompleteClbk(ZBTRAMTestComplete, this, &prevClbk, &prevUsr);
        // Drains a completion left by an earlier run, for example one that arrived after its wait
        // had timed out. Without this the wait below could end before the new capture is done.
        semTake(semZBTRAMTestComplete, NO_WAIT);
        triggerCtrl->Run();
        if (!Run()) {
            // Each exit after the registration puts the previous callback back, or later
            // measurements would signal this test instead of their real receiver.
            hostToDSPCtrl->RegisterMeasCompleteClbk(prevClbk, prevUsr, nullptr, nullptr);
            vantor1_printf(logLevelFault, "DAPAssemblyCtrl::SelfTestZBTRAM(): Run() failed.\n");
            break;
        }
        // Two seconds, expressed in clock ticks.
        if (semTake(semZBTRAMTestComplete, 2 * sysClkRateGet()) != OK) {
            hostToDSPCtrl->RegisterMeasCompleteClbk(prevClbk, prevUsr, nullptr, nullptr);
            vantor1_printf(logLevelFault, "DAPAssemblyCtrl::SelfTestZBTRAM(): waiting for results timeout.\n");
            break;
        }
        hostToDSPCtrl->RegisterMeasCompleteClbk(prevClbk, prevUsr, nullptr, nullptr);
        std::unique_ptr<DAPMsg> reply = DAPMsg::make(DAPMsg::HOST_MSG_DIAG_ACQ_READ_REQ);
        if (reply == nullptr || !hostToDSPCtrl->RPCSendMessage(reply, DAPMsg::DSP_MSG_DIAG_ACQ_READ_CFM)) {
            vantor1_printf(logLevelFault, "DAPAssemblyCtrl::SelfTestZBTRAM(): waiting for results timeout.\n");
            break;
        }
        // A short reply or one without data skips the comparison and leaves result false.
        if (reply->size >= zbtMemSize && reply->data != nullptr) {
            int32_t prev = int32_t(reply->data[0] & 0x3FFF);
            result = true;
            for (uint32_t i = 1; i < zbtMemSize; ++i) {
                const int32_t curr = int32_t(reply->data[i] & 0x3FFF);
                // Makes the wrap look like an ordinary step: after 0x3FFF, prev becomes -1, so a
                // following 0 gives 0 - (-1) = 1 and passes. A repeated sample gives 0 and fails.
                if (prev == 0x3FFF) prev = -1;
                if (curr - prev != 1) {
                    vantor1_printf(logLevelFault,
                                   "DAPAssemblyCtrl::SelfTestZBTRAM(): ZBT-RAM self-test failed at index %d (currSample = "
                                   "%d, prevSample = %d).\n",
                                   int(i), int(curr), int(prev));
                    result = false;
                    break;
                }
                prev = curr;
            }
        }
    } while (false);

    acqCtrl->SetTestSrcEnable(false);
    // The trigger is stopped only if this test started it; one that was already running is left
    // running.
    if (!trigRunning) triggerCtrl->Stop();
    triggerCtrl->SetType(type);
    acqCtrl->SetDecimation(decimation, randomised);
    acqCtrl->SetMeterAutoRange(autoRange);
    acqCtrl->SetPreTrigCount(pre);
    acqCtrl->SetPostTrigCount(post);
    acqCtrl->SetAcqSize(size, 0);
    acqCtrl->EnableGainOffsetCorr(corr);
    triggerCtrl->SetHoldoffDuration(holdoff);
    triggerCtrl->SetTriggerMaster(master);
    return result;
}
