// A control set whose transport records every message sent and answers
// each request with the next scripted reply, and whose trigger control
// reports the continuous and master settings a test gives it.
#pragma once

#include <bit>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "src/hardware/dapAssembly/hostCtrl/dap_acq_ctrl.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_host_to_dsp_ctrl.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_trigger_ctrl.h"

// Captures outgoing messages as plain values that a test compares with ==, and plays scripted
// answers back to the code that sent them. RecordingControlSet holds the trigger, acquisition and
// transport doubles as members and aims the base class's control pointers at them, so code given
// the set as a DAPAssemblyBase ends up in the recorder. Both ways of sending append to one list,
// which therefore keeps the order across plain messages and requests. A request uses up the front
// reply, so replies must be queued before it is made.
struct Sent {
    uint32_t type;
    std::vector<uint32_t> words;
    bool operator==(const Sent&) const = default;
};

// Gives the bits of a float, 1.0f as 0x3F800000, so that a float can be matched exactly against a
// recorded word.
inline uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }

class RecordingTransport : public DAPHostToDSPCtrlDummy {
public:
    struct Reply {
        bool ok = true;   // false: the exchange fails
        uint32_t type = 0;
        std::vector<uint32_t> words;
    };
    bool SendMessage(std::unique_ptr<DAPMsg> msg) override {
        sent.push_back(record(msg.get()));
        return true;
    }
    // The request is recorded before a reply is looked for, so a failed exchange still shows in
    // sent. The caller's message is freed here: msg is null after a failure, whether the queue was
    // empty or the reply had ok false, and owns a new message after a success. The expected type
    // is only noted, never compared with the reply's.
    bool RPCSendMessage(std::unique_ptr<DAPMsg>& msg, DAPMsg::MsgType expected) override {
        sent.push_back(record(msg.get()));
        expectedTypes.push_back(expected);
        msg.reset();
        if (replies.empty()) return false;
        Reply r = replies.front();
        replies.pop_front();
        if (!r.ok) return false;
        msg = std::make_unique<DAPMsg>(DAPMsg::MsgType(r.type), uint32_t(r.words.size()));
        for (size_t i = 0; i < r.words.size(); ++i) msg->data[i] = r.words[i];
        return true;
    }
    uint32_t GetDSPProcessingState() override { return state; }

    std::vector<Sent> sent;
    std::vector<uint32_t> expectedTypes;
    std::deque<Reply> replies;
    uint32_t state = 6;

private:
    static Sent record(const DAPMsg* msg) {
        Sent s{uint32_t(msg->type), {}};
        for (uint32_t i = 0; i < msg->size; ++i) s.words.push_back(msg->data[i]);
        return s;
    }
};

class ScriptedTrigger : public DAPTriggerCtrlDummy {
public:
    bool GetContinuous() override { return continuous; }
    bool GetTriggerMaster() override { return master; }
    bool continuous = false;
    bool master = false;
};

class RecordingControlSet : public DAPAssemblyBase {
public:
    RecordingControlSet() {
        triggerCtrl = &trigger;
        acqCtrl = &acq;
        hostToDSPCtrl = &transport;
    }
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

    ScriptedTrigger trigger;
    DAPAcqCtrlDummy acq;
    RecordingTransport transport;
};

// The placeholder control set of a channel without a board: made once and
// kept, as the instrument keeps it until power-off.
inline DAPAssemblyBase* placeholderSet() {
    // Built on the first call and never deleted, so the pointer stays valid until the process
    // ends.
    static DAPAssemblyBase* const set = new DAPAssemblyCtrlDummy;
    return set;
}
