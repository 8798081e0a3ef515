// The measurement start-up, task INIT: the CW processing object, the four
// channels, the subsystem's locks and the channel tasks, one after the
// other; then sensor detection, the USB-sensor transport and the battery
// queries start, and INIT suspends itself for good.
#include <string>

#include "include/channel.h"
#include "include/cwProcessing.h"
#include "qzl/core/scpi_status.h"
#include "src/common/process_signals.h"
#include "src/display/list_windows.h"
#include "src/display/panel_services.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboard_assembly.h"
#include "src/meas/meas_state.h"
#include "src/meas/maths.h"
#include "src/meas/meas_services.h"
#include "src/meas/measureproc.h"
#include "src/meas/mp.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/usb_sensor_link.h"
#include "src/qzl/qzl_manager.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"

// Null until determine_MB_config fills them; the array holds the same four pointers as the named
// variables.
Channel* channelA = nullptr;
Channel* channelB = nullptr;
Channel* channelC = nullptr;
Channel* channelD = nullptr;
Channel* channels[NUMBER_OF_CHANNELS] = {};
SEM_ID channelProcessReadySemaphore = nullptr;
SEM_ID channelSensorReadSemaphore = nullptr;
SEM_ID semTriggerSetupLock = nullptr;
SEM_ID semChannelCalLock = nullptr;

namespace {

// The motherboard's sources of channels A and B, at interrupt level: each
// reaches its channel once that channel is made.
Channel* motherboardChannel(channel_t channel) { return channel == CHANNEL_A ? channelA : channelB; }

// Runs at interrupt level, possibly before the channel, its path or its CW part is there; such a
// pair is dropped.
void passChopData(channel_t channel, uint32_t lowGain, uint32_t highGain) {
    Channel* c = motherboardChannel(channel);
    if (c != nullptr && c->path != nullptr && c->path->cwChanProcessing != nullptr)
        c->path->cwChanProcessing->setRawCWChopData(lowGain, highGain);
}

void passSensorChange(channel_t channel) {
    if (Channel* c = motherboardChannel(channel)) c->SensorChangeEvent();
}

void passOverRange(channel_t channel) {
    Channel* c = motherboardChannel(channel);
    if (c != nullptr && c->path != nullptr) c->path->overRangeInterrupt();
}

}  // namespace

void measurement_connectMotherboardInterrupts() {
    MotherboardAssembly::SetChannelInterruptHandlers({passChopData, passSensorChange, passOverRange});
}

namespace {

constexpr int CHANNEL_PRIORITY = 125, CHANNEL_STACK = 20000;
constexpr uint32_t BATTERY_QUERYSTART_EVENT = 0x1;
constexpr uint8_t CHANNEL_COUNT = 4;
// Three letters and the terminator fill each entry exactly.
constexpr char channelTaskNames[NUMBER_OF_CHANNELS][4] = {"CHA", "CHB", "CHC", "CHD"};
constexpr uint16_t MB_EEPROM_UNKNOWN_FORMAT = 2;

// Has the ten-argument form of a task entry. Only the first is used: it carries the channel
// pointer that activate_process cast to long, so a long must be able to hold a pointer.
int channelEntry(long channel, long, long, long, long, long, long, long, long, long) {
    return Channel::channel_processW(reinterpret_cast<Channel*>(channel));
}

// Start-up cannot go on: nothing is published from stale or missing parts.
[[noreturn]] void fatalStartup(const char* what) {
    vantor1_printf(logLevelFatal, "Measurement start-up failed: %s\n", what);
    // In a loop, so that a task resumed from outside suspends itself again instead of returning to
    // a caller that does not expect it.
    for (;;) taskSuspend(0);
}

void checkBoardEeprom(Channel* channel) {
    bool a = channel->channel == CHANNEL_A;
    uint16_t result = channel->path->ReadEeprom();
    if (result == MB_EEPROM_READ_OK) return;
    pell_printf(a ? "Using default data for MB EEPROM, channel A\n" : "Using default data for MB EEPROM, Channel B\n");
    // Defaults are loaded after any failed read, so the channel can go on; only the two format
    // failures below are also reported as a system error over SCPI.
    channel->path->DefaultEepromData();
    if ((result == MB_EEPROM_UNKNOWN_FORMAT || result == MB_EEPROM_BAD_FORMAT) && hrScpiHandle != nullptr)
        hrScpiHandle->writeString(hrScpiHandle, hap_systemError, a ? "Channel A %s" : "Channel B %s",
                                  "Measurement board EEPROM Read Failed - unknown format");
}

void startSensorDetection() {
    auto* mb = hwManager != nullptr ? static_cast<MotherboardAssembly*>(
                                          hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY))
                                    : nullptr;
    // The detectors are reset before the change interrupts are enabled. Without a motherboard
    // object the reset is skipped, but the interrupts are still enabled, so channels A and B must
    // already exist.
    if (mb != nullptr) {
        mb->GetChannelASensorCtrlHandle()->resetSensorDetect();
        mb->GetChannelBSensorCtrlHandle()->resetSensorDetect();
    }
    channelA->path->EnableSensorChangeInterrupt();
    channelB->path->EnableSensorChangeInterrupt();
}

}  // namespace

TASK_ID activate_process(const char* name, Channel* channel) {
    return meas_services.spawn(name, CHANNEL_PRIORITY, 0, CHANNEL_STACK, channelEntry, reinterpret_cast<long>(channel));
}

uint8_t determine_MB_config() {
    for (int i = 0; i < NUMBER_OF_CHANNELS; ++i) {
        auto c = static_cast<channel_t>(i);
        // Indexes 0 and 1 become ChannelAB, 2 and 3 ChannelCD. The start-up's static casts of
        // channelC and channelD to ChannelCD rely on this split.
        Channel* channel = i < 2 ? static_cast<Channel*>(new ChannelAB(c)) : static_cast<Channel*>(new ChannelCD(c));
        (i == 0 ? channelA : i == 1 ? channelB : i == 2 ? channelC : channelD) = channel;
        channels[i] = channel;
    }
    istWriteU8(IST_number_of_channels, 0, CHANNEL_COUNT);
    // Needs the channels made above, since the EEPROM is read through each channel's path.
    checkBoardEeprom(channelA);
    checkBoardEeprom(channelB);
    return CHANNEL_COUNT;
}

void measurement_init_process() {
    pell_printf("Measurement initialisation process started\n");
    // Created empty, so that the first wait in the spawn loop blocks until a channel task reports
    // ready.
    channelProcessReadySemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    channelSensorReadSemaphore = semMCreate(SEM_Q_FIFO);
    pchipCreate();   // the interpolation every channel shares
    // Before any channel: the channels' paths take their CW parts from it.
    cwStuff = new cwProcessing();
    if (!cwStuff->started()) fatalStartup("CW processing tasks not started");
    // Both locks are made before the channels and their tasks, so none of those can find them
    // null.
    semTriggerSetupLock = semMCreate(SEM_Q_FIFO);
    semChannelCalLock = semMCreate(SEM_Q_FIFO);
    determine_MB_config();
    display_destroySelfTestNotices();

    for (int i = 0; i < NUMBER_OF_CHANNELS; ++i) {
        TASK_ID tid = activate_process(channelTaskNames[i], channels[i]);
        // Either value counts as a failed spawn. Going on would leave the wait below without a
        // task to end it.
        if (tid == 0 || tid == ERROR) fatalStartup((std::string("spawn of ") + channelTaskNames[i]).c_str());
        channels[i]->pid = tid;
        channels[i]->measCompleteSignalTaskId = tid;
        // Brings the channels up strictly in turn: CHB is not spawned until the semaphore has been
        // given for CHA, and so on to CHD.
        semTake(channelProcessReadySemaphore, WAIT_FOREVER);
    }
    // Given once, after all four channels have reported, so whoever waits on it finds every
    // channel task running.
    semGive(processReadySemaphore);

    startSensorDetection();
    // An empty slot counts as an absent USB option, and the transports of channels C and D then
    // stay unstarted.
    if (display_panelServices.checkUSBOptionSupport != nullptr && display_panelServices.checkUSBOptionSupport()) {
        static_cast<ChannelCD*>(channelC)->usbSensorChanStuff->usb_start();
        static_cast<ChannelCD*>(channelD)->usbSensorChanStuff->usb_start();
    }
    // A failed name lookup returns ERROR, in which case no event is sent and start-up continues
    // without the battery queries.
    if (TASK_ID battery = taskNameToId("tBattery"); battery != ERROR) eventSend(battery, BATTERY_QUERYSTART_EVENT);
    if (meas_services.rtcBatteryPowerOnCheck != nullptr) meas_services.rtcBatteryPowerOnCheck();
    taskSuspend(0);
}
