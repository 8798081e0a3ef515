// The USB task of channel C or D (usbCHC / usbCHD): notices a sensor being
// attached or detached, waits out the sensor's own zero, sends it the
// channel's settings once it is ready, and while the channel runs free
// fetches a measurement every poll and wakes the channel task with it.
#include <atomic>
#include <cmath>

#include "include/channel.h"
#include "src/display/display.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/usbHostAssembly/USBHostTmc488Ctrl.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/trigger.h"
#include "src/meas/usb_sensor_link.h"
#include "src/saveRecall/save_recall.h"
#include "src/utils/logging.h"

namespace {

constexpr int USB_TASK_PRIORITY = 145, USB_TASK_STACK = 20000;
constexpr int ZEROING_SHOWN_CYCLE = 8, OPC_QUERY_CYCLE = 25, READY_ANYWAY_CYCLE = 75;
constexpr uint32_t OPC_AFTER_ZERO_TIMEOUT = 55000;   // ms
constexpr double OVERLOAD_VALUE = 9.91E37, OVERLOAD_TOLERANCE = 1.9E22;

// The poll period of both USB channel tasks, in ticks: no time-out until a
// start.  Every link's construction (both come before any start) sets it
// idle, so each start-up begins with idle tasks.
std::atomic<int> usbPollPeriod{WAIT_FOREVER};

int pollPeriod() { return usbPollPeriod.load(); }
void setPollPeriod(int ticks) { usbPollPeriod = ticks; }

class FetchLock {
public:
    explicit FetchLock(SEM_ID sem) : sem_(sem) { semTake(sem_, WAIT_FOREVER); }
    // A deleted task may unwind from the give.
    ~FetchLock() noexcept(false) { semGive(sem_); }
    FetchLock(const FetchLock&) = delete;
    FetchLock& operator=(const FetchLock&) = delete;

private:
    SEM_ID sem_;
};

}  // namespace

USBChannelProc::USBChannelProc(ChannelCD* curr_channel) : channel(curr_channel) {
    setPollPeriod(WAIT_FOREVER);
    eventDestPid = static_cast<int>(channel->pid);
    semUsbChannelSendSCPILock = semMCreate(SEM_Q_FIFO);
    usbChanTaskId = static_cast<int>(taskSpawn(channel->channel == CHANNEL_C ? "usbCHC" : "usbCHD",
                                               USB_TASK_PRIORITY, 0, USB_TASK_STACK, taskEntry,
                                               reinterpret_cast<long>(this)));
    if (usbChanTaskId == ERROR)
        vantor1_printf(logLevelFault,
                       "usbProcessing::usbProcessing(): Failed to create usb sensor channel processing thread.\n");
}

int USBChannelProc::taskEntry(long self, long, long, long, long, long, long, long, long, long) {
    reinterpret_cast<USBChannelProc*>(self)->taskLoop();
}

void USBChannelProc::taskLoop() {
    for (;;) {
        uint32_t got = 0;
        eventReceive(USB_START_EVENT | USB_STOP_EVENT, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, pollPeriod(), &got);
        if (got & USB_START_EVENT) setPollPeriod(sysClkRateGet() / 5);
        else if (got & USB_STOP_EVENT) setPollPeriod(WAIT_FOREVER);
        else pollCycle();
    }
}

void USBChannelProc::usb_start() { eventSend(usbChanTaskId, USB_START_EVENT); }
void USBChannelProc::usb_stop() { eventSend(usbChanTaskId, USB_STOP_EVENT); }

Qzl_Boolean USBChannelProc::usbSensorAttachedCheck() {
    if (hwManager == nullptr) return 0;
    USBHostTmc488Ctrl* client = hwManager->GetUSBHostAssemblyCtrlHandle(channel->channel == CHANNEL_D ? 2 : 1);
    return client != nullptr && client->IsDeviceAttached();
}

void USBChannelProc::pollCycle() {
    Qzl_Boolean attached = usbSensorAttachedCheck();
    if (zeroing) countZeroing();
    if (attached != deviceAttached) noticeAttachment(attached);
    if (!attached || !fetchReady) return;
    if (updateFdotable) {
        updateFdotable = 0;
        if (fdoTable != nullptr) fdoTable->updateUSBFdoTableContent(channel->channel);
        channel->usbSensorIStatesUpdate();
        return;
    }
    pollMeasurement();
}

void USBChannelProc::countZeroing() {
    ++fetchReadyCntr;
    if (fetchReadyCntr == ZEROING_SHOWN_CYCLE) {
        DisplaySetCondition(ZEROING, channel->channel);
    } else if (fetchReadyCntr == OPC_QUERY_CYCLE) {
        uint8_t complete = 0;
        if (scpi_usb_sensor_send(channel->channel, "*OPC?", 1, OPC_AFTER_ZERO_TIMEOUT, USB_QZL_BOOLEAN, &complete) ==
                hap_OK &&
            complete == 1) {
            zeroing = 0;
            fetchReady = 1;
        }
        DisplayClearCondition(ZEROING, channel->channel);
    } else if (fetchReadyCntr == READY_ANYWAY_CYCLE) {
        zeroing = 0;
        fetchReady = 1;
    }
}

void USBChannelProc::noticeAttachment(Qzl_Boolean attached) {
    deviceAttached = attached;
    channel->SensorChangeEvent();
    if (attached) {
        vantor1_printf(logLevelInfo, "CH%d: Sensor attached.\n", channel->channel);
        zeroing = 1;
        fetchReadyCntr = 0;
        updateFdotable = 1;
    } else {
        vantor1_printf(logLevelInfo, "CH%d: Sensor deattached.\n", channel->channel);
        zeroing = 0;
        fetchReady = 0;
        updateFdotable = 0;
        DisplayClearCondition(ZEROING, channel->channel);
    }
}

void USBChannelProc::pollMeasurement() {
    FetchLock lock(channel->usbFetchCompleteSemaphore);
    if (trigger_getAcquisitionMode(channel->channel) != ACQ_FREE_RUN || channel->speed == S_FAST_SPEED ||
        channel->zeroing)
        return;
    uint8_t continuous = 0;
    if (scpi_usb_sensor_send(channel->channel, "INIT:CONT?", 1, USB_SCPI_READ_TIMEOUT, USB_QZL_BOOLEAN,
                             &continuous) != hap_OK ||
        !continuous)
        return;
    if (usbChannelFetchMeasurement(USB_SCPI_READ_TIMEOUT) != hap_OK) return;
    usbChannelGetOverloadStatus();
    taskLock();
    if (eventDestPid != 0) {
        eventSend(eventDestPid, DSP_MEAS_EVENT);
        eventDestPid = 0;
    }
    taskUnlock();
}

Qzl_Happening USBChannelProc::usbChannelFetchMeasurement(uint32_t timeout) {
    if (channel->speed == S_FAST_SPEED) return HAP_SETTINGS_CONFLICT;
    double value = 0;
    Qzl_Happening result = scpi_usb_sensor_send(channel->channel, "FETCH?", 1, timeout, USB_QZL_FLOAT64, &value);
    if (result == hap_OK) measurementData = value;
    return result;
}

Qzl_Happening USBChannelProc::usbChannelGetOverloadStatus() {
    overload = std::fabs(measurementData - OVERLOAD_VALUE) <= OVERLOAD_TOLERANCE;
    return hap_OK;
}

void USBChannelProc::enableUsbMeasEvent(int reqEventDestPid) {
    taskLock();
    eventDestPid = reqEventDestPid;
    taskUnlock();
}
