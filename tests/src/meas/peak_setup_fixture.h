// Channels A and B on simulated acquisition boards (ChannelFixture), with a
// log of every message each channel sends its DSP (the messages still reach
// the board), a T-Series record of a chosen type in peak mode, and the
// instrument-state writes the peak set-up reads.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "channel_fixture.h"
#include "platform/dap_board.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_host_to_dsp_ctrl.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"

inline uint32_t floatBits(float f) { return std::bit_cast<uint32_t>(f); }

struct DspMessage {
    uint32_t type;
    std::vector<uint32_t> words;
};

// Records each message and hands it on to the board's own transport.
class LoggingTransport : public DAPHostToDSPCtrlBase {
public:
    explicit LoggingTransport(DAPHostToDSPCtrlBase* inner) : inner(inner) {}
    bool Initialise() override { return inner->Initialise(); }
    bool SendMessage(std::unique_ptr<DAPMsg> msg) override {
        record(msg.get());
        return inner->SendMessage(std::move(msg));
    }
    bool RPCSendMessage(std::unique_ptr<DAPMsg>& msg, DAPMsg::MsgType expected) override {
        record(msg.get());
        return inner->RPCSendMessage(msg, expected);
    }
    void SignalDSPMeasComplete() override { inner->SignalDSPMeasComplete(); }
    bool WaitDSPMeasComplete() override { return inner->WaitDSPMeasComplete(); }
    void CancelWaitDSPMeasComplete() override { inner->CancelWaitDSPMeasComplete(); }
    bool ReceiveMessage(std::unique_ptr<DAPMsg>& msg) override { return inner->ReceiveMessage(msg); }
    int ReceiveMessageTask() override { return inner->ReceiveMessageTask(); }
    int StatusTask() override { return inner->StatusTask(); }
    void SoftReset() override { inner->SoftReset(); }
    bool InstallInterruptHandler() override { return inner->InstallInterruptHandler(); }
    void InterruptHandler() override { inner->InterruptHandler(); }
    bool CopyImageToFlash(const char* f, uint32_t s) override { return inner->CopyImageToFlash(f, s); }
    bool LoadImageFromFlash() override { return inner->LoadImageFromFlash(); }
    bool SelfTestSDRAM() override { return inner->SelfTestSDRAM(); }
    bool RegisterMeasCompleteClbk(CALLBACK c, void* u, CALLBACK* pc, void** pu) override {
        return inner->RegisterMeasCompleteClbk(c, u, pc, pu);
    }
    uint32_t GetDSPProcessingState() override { return inner->GetDSPProcessingState(); }
    void EnableInterrupt() override { inner->EnableInterrupt(); }
    void DisableInterrupt() override { inner->DisableInterrupt(); }

    DAPHostToDSPCtrlBase* inner;
    std::vector<DspMessage> log;

private:
    void record(const DAPMsg* msg) {
        DspMessage m{uint32_t(msg->type), {}};
        for (uint32_t i = 0; i < msg->size; ++i) m.words.push_back(msg->data[i]);
        log.push_back(m);
    }
};

class PeakSetupFixture : public ChannelFixture {
protected:
    PeakSetupFixture() { dapBoards_ = true; }
    void SetUp() override {
        ChannelFixture::SetUp();
        for (int c = 0; c < 2; ++c) {
            DAPAssemblyBase* set = ab[c]->path->dapAssemblyCtrl;
            transport[c] = new LoggingTransport(set->hostToDSPCtrl);
            set->hostToDSPCtrl = transport[c];
        }
    }
    void TearDown() override {
        for (int c = 0; c < 2; ++c) {
            ab[c]->path->dapAssemblyCtrl->hostToDSPCtrl = transport[c]->inner;
            delete transport[c];
        }
        ChannelFixture::TearDown();
    }

    // Channel c holds a T-Series record of `type` and measures peaks.
    void peakSensor(int c, sensor_type_t type, wexelModel_t model = WEXEL_UNKNOWN) {
        ab[c]->sensor->setType(ab[c]->sensor, T_SERIES, type, STD);
        ab[c]->sensor->wexelModel = model;
        ab[c]->mode = PEAK_MODE;
    }
    // The capture set-up of channel c, run as its task runs it.
    void setUpCapture(int c, acquisitionMode_t acq = ACQ_CONT_TRIG, doingPeakZero_t zero = NOT_DOING_PEAK_ZERO) {
        clearLogs();
        inTask([&] { ab[c]->channel_setUpPeakTriggerParams(acq, zero, WAIT_MODE); });
    }
    void clearLogs() {
        for (LoggingTransport* t : transport) t->log.clear();
    }
    // The payload of the last message of `type` that channel c sent (empty
    // when none).
    std::vector<uint32_t> last(int c, DAPMsg::MsgType type) const {
        for (auto it = transport[c]->log.rbegin(); it != transport[c]->log.rend(); ++it)
            if (it->type == type) return it->words;
        return {};
    }
    int count(int c, DAPMsg::MsgType type) const {
        int n = 0;
        for (const DspMessage& m : transport[c]->log) n += m.type == type;
        return n;
    }
    std::vector<uint32_t> gate(int c, int g) const { return last(c, DAPMsg::MsgType(DAPMsg::HOST_MSG_GATE_1_PARAMS + g)); }
    DapFpgaSettings fpga(int c) const { return dapBoard(c)->fpgaSettings(); }
    DAPAcqCtrlBase* acq(int c) const { return ab[c]->path->dapAssemblyCtrl->acqCtrl; }
    DAPTriggerCtrlBase* trig(int c) const { return ab[c]->path->dapAssemblyCtrl->triggerCtrl; }

    void setF64(const Is_IdStruct* id, int index, double v) { is_->safeWrite(is_, id, &v, index, QZL_TYPE_F64); }
    void setEnum(const Is_IdStruct* id, int index, Qzl_GenericEnum v) {
        is_->safeWrite(is_, id, &v, index, QZL_TYPE_ENUM);
    }
    void setI32(const Is_IdStruct* id, int index, int32_t v) { is_->safeWrite(is_, id, &v, index, QZL_TYPE_I32); }
    void setU16(const Is_IdStruct* id, int index, uint16_t v) { is_->safeWrite(is_, id, &v, index, QZL_TYPE_U16); }
    // Gate g of channel c, and its trace span.
    void gateAt(int c, int g, double start, double length) {
        setF64(IST_sense_timeGatingStart, c * GATES + g, start);
        setF64(IST_sense_timeGatingLength, c * GATES + g, length);
    }
    void traceAt(int c, double start, double length) {
        setF64(IST_sense_traceStart, c, start);
        setF64(IST_sense_traceLength, c, length);
    }
    // Every gate of channel c off, and its trace over the same span as gate 0
    // at [start, start + length].
    void onlyGate0(int c, double start, double length) {
        for (int g = 1; g < GATES; ++g) gateAt(c, g, 0, 0);
        gateAt(c, 0, start, length);
        traceAt(c, start, length);
    }

    LoggingTransport* transport[2] = {};
};
