#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"

#include <new>

#include "src/hardware/dap_assembly.h"
#include "src/utils/logging.h"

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

bool DAPAssemblyCtrl::PreInitialise() { return hostToDSPCtrl->Initialise(); }

bool DAPAssemblyCtrl::PostInitialise() {
    acqCtrl->Initialise();
    acqCtrl->SetLinkEnable(true);
    return true;
}

bool DAPAssemblyCtrl::SelfTestSDRAM() { return hostToDSPCtrl->SelfTestSDRAM(); }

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

bool DAPAssemblyCtrl::SelfTestEcho(uint32_t dataIn, uint32_t* dataOut) {
    auto* echo = new (std::nothrow) DAPMsg(DAPMsg::HOST_MSG_DIAG_ECHO_REQ);
    if (echo == nullptr || echo->data == nullptr) {
        delete echo;
        return false;
    }
    echo->data[0] = dataIn;
    if (!hostToDSPCtrl->SendMessage(echo)) return false;
    DAPMsg* reply = new (std::nothrow) DAPMsg(DAPMsg::HOST_MSG_DIAG_ECHO_READ_REQ);
    if (reply == nullptr) return false;
    if (!hostToDSPCtrl->RPCSendMessage(reply, DAPMsg::DSP_MSG_DIAG_ECHO_CFM)) return false;
    const bool ok = reply->size >= 1 && reply->data != nullptr;
    if (ok) *dataOut = reply->data[0];
    delete reply;
    return ok;
}

bool DAPAssemblyCtrl::send(DAPMsg::MsgType type) {
    auto* msg = new (std::nothrow) DAPMsg(type);
    return msg != nullptr && hostToDSPCtrl->SendMessage(msg);
}

bool DAPAssemblyCtrl::Run() {
    if (!Abort()) return false;
    acqCtrl->Run();
    return send(DAPMsg::HOST_MSG_MEAS_INIT_REQ);
}

bool DAPAssemblyCtrl::Abort() {
    acqCtrl->Reset();
    return send(DAPMsg::HOST_MSG_MEAS_ABORT_REQ);
}

bool DAPAssemblyCtrl::Pause() { return send(DAPMsg::HOST_MSG_MEAS_PAUSE_REQ); }
bool DAPAssemblyCtrl::Resume() { return send(DAPMsg::HOST_MSG_MEAS_RESUME_REQ); }
bool DAPAssemblyCtrl::WaitMeasComplete() { return hostToDSPCtrl->WaitDSPMeasComplete(); }

void DAPAssemblyCtrl::CancelWaitMeasComplete() {
    Abort();
    hostToDSPCtrl->CancelWaitDSPMeasComplete();
}
