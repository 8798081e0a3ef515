// The measurement start-up (task INIT) on the hardware model and the virtual
// clock: the order of objects and tasks, the channel tasks spawned one after
// the other, the release of the main task, the USB option, and a failed
// spawn that stops start-up.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "meas_fixture.h"
#include "src/common/process_signals.h"
#include "src/display/panel_services.h"
#include "src/meas/meas_services.h"
#include "tests/support/call_trace.h"
#include "src/display/list_windows.h"
#include "src/display/velloch.h"
#include "src/display/velloch/display.h"
#include "src/meas/maths.h"
#include "src/meas/measureproc.h"
#include "src/meas/neighbour_services.h"
#include "platform/usb/usbtmc_sensor.h"
#include "tests/support/keep_channels.h"
#include "tests/support/output_capture.h"
#include "tests/support/popup_requests.h"
#include "tests/support/scoped_global.h"

namespace {

const char* failName = nullptr;
TASK_ENTRY channelEntry = nullptr;
// The self-test window's notice items as the display made them, and
// whether both were gone when the first channel task was spawned.
Item notices[2] = {};
bool noticesGoneAtFirstSpawn = false;

bool destroyed(Item tag) { return queryClass(tag) == UNDEFINED_C; }

// A channel task as spawned: notes whether its id was stored and whether
// the main task had been released before it ran.
int observedChannel(long arg, long, long, long, long, long, long, long, long, long) {
    auto* channel = reinterpret_cast<Channel*>(arg);
    bool released = semTake(processReadySemaphore, NO_WAIT) == OK;
    if (released) semGive(processReadySemaphore);
    callTrace_note(std::string("run ") + taskName(0) + (channel->pid == taskIdSelf() ? " pid" : " no pid") +
                  (released ? " released" : ""));
    return channelEntry(arg, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

TASK_ID recordingSpawn(const char* name, int priority, int options, int stackSize, TASK_ENTRY entry, long arg) {
    callTrace_note(std::string("spawn ") + name + " " + std::to_string(priority));
    if (std::string(name) == "CHA")
        noticesGoneAtFirstSpawn = listWindows.protoMsg1 == 0 && listWindows.protoMsg2 == 0 &&
                                  destroyed(notices[0]) && destroyed(notices[1]);
    if (failName != nullptr && std::string(name) == failName) return ERROR;
    channelEntry = entry;
    return taskSpawn(name, priority, options, stackSize, observedChannel, arg);
}

int initEntry(long, long, long, long, long, long, long, long, long, long) {
    measurement_init_process();
    return 0;
}

class MeasurementInitTest : public MeasFixture {
protected:
    void SetUp() override {
        MeasFixture::SetUp();
        channelA = channelB = nullptr;
        cwStuff = nullptr;   // INIT makes its own
        processReadySemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        spawn_.emplace(meas_services.spawn, recordingSpawn);
        failName = nullptr;
        usbOption_.emplace(display_panelServices.checkUSBOptionSupport, +[] { return usbFitted; });
        usbFitted = false;
        // The power-on battery check, as start-up hands it down.
        batteryCheck_.emplace(meas_services.rtcBatteryPowerOnCheck, status_rtcBatteryPowerOnCheck);
        // The self-test window with its notice items, as the display makes it.
        fpWindows.rootWindow = velloch_resetDisplay();
        display_createSelfTestWindow();
        notices[0] = listWindows.protoMsg1;
        notices[1] = listWindows.protoMsg2;
        noticesGoneAtFirstSpawn = false;
        callTrace_take();
    }
    void TearDown() override {
        spawn_.reset();
        usbOption_.reset();
        batteryCheck_.reset();
        keepChannels();
        MeasFixture::TearDown();
        callTrace_take();
    }
    // Starts INIT and waits, as the main task does, until it is ready.
    STATUS boot(int ticks = WAIT_FOREVER) {
        init_ = taskSpawn("INIT", 110, 0, 6000, initEntry);
        STATUS ready = semTake(processReadySemaphore, ticks);
        kernelRunUntilIdle();
        return ready;
    }
    static long at(const std::vector<std::string>& t, const std::string& s) {
        for (size_t i = 0; i < t.size(); ++i)
            if (t[i] == s) return static_cast<long>(i);
        ADD_FAILURE() << "no " << s;
        return -1;
    }

    std::optional<ScopedGlobal<decltype(MeasServices::spawn)>> spawn_;
    static inline bool usbFitted = false;   // what the option hook answers
    std::optional<ScopedGlobal<bool (*)()>> usbOption_;
    std::optional<ScopedGlobal<void (*)()>> batteryCheck_;
    TASK_ID init_ = 0;
};

TEST_F(MeasurementInitTest, ChannelTasksStartOneAfterTheOtherBeforeTheMainTaskGoesOn) {
    ensurePopUpManager();
    takePopUpRequests();
    ASSERT_EQ(boot(), OK);
    std::vector<std::string> t = callTrace_take();
    std::vector<std::string> tasks;
    for (const std::string& s : t)
        if (s.rfind("spawn ", 0) == 0 || s.rfind("run ", 0) == 0) tasks.push_back(s);
    std::vector<std::string> expected = {"spawn CHA 125", "run CHA pid", "spawn CHB 125", "run CHB pid",
                                         "spawn CHC 125", "run CHC pid", "spawn CHD 125", "run CHD pid"};
    EXPECT_EQ(tasks, expected);
    ASSERT_NE(notices[0], 0);
    ASSERT_NE(notices[1], 0);
    EXPECT_TRUE(noticesGoneAtFirstSpawn) << "the self-test notices go before the channels start";
    EXPECT_NE(queryClass(SelfTestName[0]), UNDEFINED_C) << "the window's rows stay";
    const std::vector<std::string> requests = takePopUpRequests();   // the RTC battery check ends with a clear
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), "clear");

    EXPECT_TRUE(taskIsSuspended(init_));
    EXPECT_NE(pchip, nullptr) << "the shared interpolation exists before the channels run";
    for (const char* name : {"CHA", "CHB", "CHC", "CHD", "tCWprocess", "tTrigOutSync", "CHAU", "CHBU"})
        EXPECT_NE(taskNameToId(name), ERROR) << name;
    for (int c = 0; c < NUMBER_OF_CHANNELS; ++c) {
        ASSERT_NE(channels[c], nullptr);
        EXPECT_EQ(channels[c]->channel, c);
        EXPECT_EQ(channels[c]->pid, taskNameToId(std::string("CH").append(1, char('A' + c)).c_str()));
        EXPECT_EQ(channels[c]->measCompleteSignalTaskId, channels[c]->pid);
    }
    EXPECT_EQ(channels[CHANNEL_A], channelA);
    EXPECT_EQ(channels[CHANNEL_D], channelD);
    EXPECT_NE(dynamic_cast<ChannelAB*>(channelB), nullptr);
    EXPECT_NE(dynamic_cast<ChannelCD*>(channelC), nullptr);
    EXPECT_EQ(channelC->path, nullptr);
    Qzl_UInt8 count = 0;
    is_->safeRead(is_, IST_number_of_channels, &count, 0, QZL_TYPE_U8);
    EXPECT_EQ(count, 4);
}

// Channels C and D exist either way; their USB transport starts only with
// the option fitted: only then do their links notice a plugged sensor.
class UsbOptionTest : public MeasurementInitTest, public ::testing::WithParamInterface<bool> {
protected:
    UsbOptionTest() { usbHost_ = true; }
};

TEST_P(UsbOptionTest, TheUsbTransportStartsOnlyWithTheOption) {
    bool fitted = GetParam();
    usbFitted = fitted;
    OutputCapture out;
    ASSERT_EQ(usrUsbTmc488Init(), OK);
    ASSERT_EQ(usbHostAttachOhci(), OK);
    usbTmc448ClientThreadStart(USBHostTmc488DevAttachmentNotify);
    UsbTmcSensor c, d;
    ASSERT_TRUE(usbSimPlug(&c, 1));
    ASSERT_TRUE(usbSimPlug(&d, 2));
    ASSERT_EQ(boot(), OK);
    taskDelay(100);
    for (Channel* channel : {channelC, channelD})
        EXPECT_EQ(static_cast<ChannelCD*>(channel)->usbSensorChanStuff->deviceAttached != 0, fitted) << channel->channel;
    EXPECT_NE(taskNameToId("CHC"), ERROR);
    EXPECT_NE(taskNameToId("CHD"), ERROR);
    EXPECT_NE(taskNameToId("usbCHC"), ERROR);
    EXPECT_NE(taskNameToId("usbCHD"), ERROR);
}
INSTANTIATE_TEST_SUITE_P(WithAndWithout, UsbOptionTest, ::testing::Bool());

// A channel task that cannot be spawned stops start-up: the main task is not
// released and no later channel is spawned.
TEST_F(MeasurementInitTest, AFailedChannelSpawnStopsStartUp) {
    OutputCapture out;
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    failName = "CHB";
    EXPECT_EQ(boot(200), ERROR);
    std::vector<std::string> t = callTrace_take();
    EXPECT_EQ(std::find(t.begin(), t.end(), "spawn CHC 125"), t.end());
    EXPECT_NE(out.log().find("Measurement start-up failed: spawn of CHB"), std::string::npos);
    EXPECT_TRUE(taskIsSuspended(init_));
}

}  // namespace
