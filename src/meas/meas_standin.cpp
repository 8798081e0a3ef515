#include <string>

#include "src/common/standin_trace.h"
#include "src/common/process_signals.h"
#include "src/meas/measureproc.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/usbHostAssembly/USBHostTmc488Ctrl.h"

Channel* channelA = nullptr;
Channel* channelB = nullptr;

namespace {

constexpr int CHANNEL_PRIORITY = 125;
constexpr int CHANNEL_STACK = 20000;
constexpr uint32_t BATTERY_QUERYSTART_EVENT = 0x1;

void channel_task() {
    for (;;) taskSuspend(0);
}

int channel_entry(long, long, long, long, long, long, long, long, long, long) {
    channel_task();
    return 0;
}

Channel* channel_start(const char* name, int) {
    return new Channel{taskSpawn(name, CHANNEL_PRIORITY, 0, CHANNEL_STACK, channel_entry)};
}

void recorder_initialise(RecorderInst_t* r) { standin_trace("recorder " + std::to_string(r->which + 1)); }

void calc_initialise(CalculateInst_t*) { standin_trace("calc initialise"); }

}  // namespace

void measurement_init_process() {
    channelA = channel_start("CHA", 0);
    channelB = channel_start("CHB", 1);
    // The channels run: the battery monitor may start polling.
    if (TASK_ID battery = taskNameToId("tBattery"); battery != ERROR) eventSend(battery, BATTERY_QUERYSTART_EVENT);
    standin_trace("INIT ready");
    semGive(processReadySemaphore);
    taskSuspend(0);
}

RecorderInst_t* recorder_create(int which) { return new RecorderInst_t{which, recorder_initialise}; }

CalculateInst_t* calc_create() {
    ProcessInst_t* proc = process_create();
    if (proc == nullptr) return nullptr;
    proc->run = calc_processRun;
    return new CalculateInst_t{proc, calc_initialise};
}

int calc_processRun(void*) {
    standin_trace("CALC running");
    semGive(processReadySemaphore);
    uint32_t got = 0;
    for (;;) eventReceive(0xffffffffu, EVENTS_WAIT_ANY, WAIT_FOREVER, &got);
}

// Attach (0) and removal (1) of the USB sensor on a socket: the device
// number is the client's index; one outside the clients has no link.
void USBHostTmc488DevAttachmentNotify(uint16_t device, uint16_t attachCode) {
    if (hwManager == nullptr || attachCode > 1) return;
    if (USBHostTmc488Ctrl* client = hwManager->GetUSBHostAssemblyCtrlHandle(device))
        client->updateConnectStatus(attachCode == 0);
}
