// The front panel's zero, calibration, local and preset requests on the
// instrument's state, its channels' records and the keyboard: the order the
// channels are zeroed in, the keys held and those pressed meanwhile thrown
// away, the bounded wait for a channel that never finishes, a USB sensor's
// "CAL?" answer.  Each channel has a stand-in task that ends the jobs it
// receives (or holds them); the request runs in a task of its own, as in
// FPAN.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/display/display.h"
#include "src/display/panel_services.h"
#include "src/display/requests.h"
#include "src/fpanel/fifo.h"
#include "src/meas/predefined_setups.h"
#include "src/meas/sensor.h"
#include "src/scpi/bus_events.h"
#include "tests/src/display/display_fixture.h"
#include "tests/src/display/grid_cursor.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/src/scpi/panel_display.h"
#include "tests/support/popup_requests.h"

namespace {

// Runs the display's zero, calibration and preset requests against channels whose hardware work is
// replaced by small tasks. A request started by Requests::start() signals a channel's task and
// blocks on that channel's completion semaphore; jobTask() wakes on the event, logs the job with
// the state of the keyboard, and gives the semaphore unless told to hang. The tests then compare
// the shared job log, the channel's flags and the keyboard. Hooks in display_panelServices stand
// for the services around the display and are put back after each test.
class JobChannel : public Channel {
public:
    explicit JobChannel(channel_t c) : Channel(c) {}
    void resetInstanceVars(bool) override {}
    void dataValidChange(uint8_t) override {}
    int channel_process() override { return 0; }
    void channel_ev_receive(uint32_t, int, uint32_t*) override {}

    bool hangs = false;           // its sensor pulled: the job never ends
    bool pressKey = false;        // a key is pressed while it runs
    std::vector<std::string>* log = nullptr;
};

// Serves one channel for the whole test. A line holds the channel's letter, the job and whether
// both key groups were held at that moment: channel 3 asked to zero with the keys held gives "D
// zero keys held".
int jobTask(long arg, long, long, long, long, long, long, long, long, long) {
    auto* c = reinterpret_cast<JobChannel*>(arg);
    for (;;) {
        uint32_t got = 0;
        eventReceive(ZERO_AND_CAL_EVENT, EVENTS_WAIT_ANY, WAIT_FOREVER, &got);
        c->log->push_back(std::string(1, char('A' + c->channel)) +
                          (c->channelDoZeroCalCommand == CHAN_DO_ZERO_COMMAND ? " zero" : " cal") +
                          (display->keyboard->disabled && display->keyboard->presetDisabled ? " keys held" : ""));
        // The key goes in before the semaphore is given, so it arrives while the request is still
        // waiting and has to be thrown away when the wait ends.
        if (c->pressKey) {
            fifo_buffer* fifo = display->keyboard->kbd->keycode_fifo;
            fifo->putIn(fifo, 'k');
        }
        if (!c->hangs) semGive(c->zeroCalCompleteSemaphore);
    }
}

// taskSpawn() passes only longs, so the request comes as the address of a std::function. The
// fixture's runs list owns it and must outlive the task.
int requestTask(long arg, long, long, long, long, long, long, long, long, long) {
    auto* run = reinterpret_cast<std::function<void()>*>(arg);
    (*run)();
    return 0;
}

class Requests : public Connection {
protected:
    void SetUp() override {
        Connection::SetUp();
        // A fatal failure in the base set-up returns only from that function, so it is asked for
        // here before anything is built on it.
        if (HasFatalFailure()) return;
        fonts = std::make_unique<InstalledFonts>();   // put back afterwards for the driver's tests
        panelDisplayCreate(heap);
        ensurePopUpManager();
        // Both key groups start enabled, so "keys held" in the log can only come from the request
        // under test.
        display->keyboard->enable(display->keyboard);
        display->keyboard->enablePreset(display->keyboard);
        for (int c = 0; c < NUMBER_OF_CHANNELS; ++c) {
            auto* ch = new JobChannel(channel_t(c));
            ch->zeroCalCompleteSemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
            sensors[c].type.series = NO_SENSOR;
            ch->sensor = &sensors[c];
            ch->log = &jobs;
            const char* names[] = {"CHA", "CHB", "CHC", "CHD"};
            // The semaphore, the sensor and the log are set before the task exists, since it uses
            // the channel as soon as an event arrives.
            ch->pid = taskSpawn(names[c], 125, 0, 8000, jobTask, reinterpret_cast<long>(ch));
            chans[c] = ch;
            channels[c] = ch;
        }
        display_setMeasurement(nullptr, channels);
        saved = display_panelServices;
        display_panelServices.operationPending = [](Channel* ch, bool pending) { scpi_operationPending(ch, pending); };
        // The stand-in channels are no USB channels: their link answers as
        // the real one does without a sensor.
        display_panelServices.usbSensorQueryInt16 = [](int, const char*, uint32_t, Qzl_Int16*) {
            return HAP_HARDWARE_MISSING;
        };
        // Lets the channel tasks reach their wait for an event, then drops the pop-up requests of
        // the set-up so that a test sees only its own.
        kernelRunUntilIdle();
        takePopUpRequests();
    }
    void TearDown() override {
        display_panelServices = saved;
        display_setMeasurement(nullptr, nullptr);
        // The channels are taken out of the shared table first but deleted last: their tasks hold
        // pointers to them until the base tear-down has ended those tasks.
        for (Channel*& c : channels) c = nullptr;
        panelDisplayDelete();
        fonts.reset();
        Connection::TearDown();   // ends the tasks first
        for (JobChannel* c : chans) delete c;
    }
    void fit(int c, sensor_series_t series) { sensors[c].type = {series, KESTO, STD, 0}; }
    // The request in a task of its own; true once it has returned.
    bool* start(std::function<void()> request) {
        // The function and the flag live on the heap, so their addresses stay good when these
        // lists grow with a second request.
        runs.push_back(std::make_unique<std::function<void()>>());
        dones.push_back(std::make_unique<bool>(false));
        bool* done = dones.back().get();
        *runs.back() = [request, done] {
            request();
            *done = true;
        };
        taskSpawn("FPAN", 140, 0, 16000, requestTask, reinterpret_cast<long>(runs.back().get()));
        // Runs everything that can run without moving the clock. A flag still false afterwards
        // means that the request is waiting, so the caller gets the flag's address and can look
        // again later.
        kernelRunUntilIdle();
        return done;
    }
    bool keysGivenBack() const { return !display->keyboard->disabled && !display->keyboard->presetDisabled; }

    std::unique_ptr<InstalledFonts> fonts;
    sensor sensors[NUMBER_OF_CHANNELS] = {};
    JobChannel* chans[NUMBER_OF_CHANNELS] = {};
    std::vector<std::string> jobs;
    DisplayPanelServices saved{};
    std::vector<std::unique_ptr<std::function<void()>>> runs;
    std::vector<std::unique_ptr<bool>> dones;
};

TEST_F(Requests, ZeroOfEveryChannelZeroesThoseWithSensorsInOrder) {
    fit(0, T_SERIES);
    fit(3, Y_SERIES);
    bool* done = start(zeroRequestAllChannels);
    ASSERT_TRUE(*done);
    EXPECT_EQ(jobs, (std::vector<std::string>{"A zero keys held", "D zero keys held"}));
    EXPECT_TRUE(keysGivenBack());
    EXPECT_TRUE(busEvents().noOperationsPending);
    // No sensor answers on D's link: the failed "CAL?" is no good zero.
    EXPECT_EQ(chans[3]->zeroError, 1);
}

TEST_F(Requests, ZeroOfBothChannelsAndCalibrationOnlyWhereASensorIs) {
    fit(1, T_SERIES);
    ASSERT_TRUE(*start(zeroRequestBothChannels));
    // Four requests give two jobs: with a sensor on B alone, the two requests for A return without
    // starting one.
    ASSERT_TRUE(*start([] { autoCalRequest(CHANNEL_B); }));
    ASSERT_TRUE(*start([] { autoCalRequest(CHANNEL_A); }));
    ASSERT_TRUE(*start([] { zeroRequest(CHANNEL_A); }));
    EXPECT_EQ(jobs, (std::vector<std::string>{"B zero keys held", "B cal keys held"}));
    EXPECT_EQ(chans[1]->calibrating, 1);
    EXPECT_EQ(chans[1]->zeroing, 0);
    EXPECT_TRUE(keysGivenBack());
}

TEST_F(Requests, KeyPressedDuringAZeroIsThrownAway) {
    fit(0, T_SERIES);
    chans[0]->pressKey = true;
    ASSERT_TRUE(*start([] { zeroRequest(CHANNEL_A); }));
    EXPECT_EQ(jobs, std::vector<std::string>{"A zero keys held"});
    EXPECT_TRUE(keysStored().empty());
    EXPECT_TRUE(keysGivenBack());
}

// A sensor pulled mid-zero never ends the job: the keys come back after the
// bound, the operation no longer pending.
TEST_F(Requests, ZeroThatNeverEndsGivesTheKeysBackAfterTheBound) {
    fit(0, T_SERIES);
    chans[0]->hangs = true;
    bool* done = start([] { zeroRequest(CHANNEL_A); });
    // One tick before the bound the request must still hold the keys and count as pending; the
    // next tick ends the wait.
    kernelAdvance(ZERO_CAL_WAIT_SECONDS * sysClkRateGet() - 1);
    EXPECT_FALSE(*done);
    EXPECT_FALSE(keysGivenBack());
    EXPECT_FALSE(busEvents().noOperationsPending);
    kernelAdvance(1);
    kernelRunUntilIdle();
    EXPECT_TRUE(*done);
    EXPECT_TRUE(keysGivenBack());
    EXPECT_TRUE(busEvents().noOperationsPending);
}

TEST_F(Requests, UsbSensorsCalAnswerSetsTheZeroError) {
    struct Case {
        Qzl_Happening hap;
        Qzl_Int16 answer;
        Qzl_Boolean zeroError;
    };
    static Case current{};
    fit(2, Y_SERIES);
    display_panelServices.usbSensorQueryInt16 = [](int, const char* command, uint32_t ms, Qzl_Int16* answer) {
        EXPECT_STREQ(command, "CAL?");
        EXPECT_EQ(ms, 55000u);
        *answer = current.answer;
        return current.hap;
    };
    // Only a query that succeeds with answer 0 counts as a good zero. A failed query sets the
    // error even though its answer is 0 as well.
    for (const Case& c : {Case{hap_OK, 0, 0}, Case{hap_OK, 1, 1}, Case{HAP_DUMMY_HAPPENING, 0, 1},
                          Case{HAP_HARDWARE_MISSING, 0, 1}}) {
        current = c;
        // Starts from the opposite value, so the check passes only if the request wrote the flag.
        chans[2]->zeroError = !c.zeroError;
        ASSERT_TRUE(*start([] { zeroRequest(CHANNEL_C); }));
        EXPECT_EQ(chans[2]->zeroError, c.zeroError) << c.hap << " " << c.answer;
        // Taking the semaphore also empties it, so the next case does not start with a completion
        // left over.
        EXPECT_EQ(semTake(chans[2]->zeroCalCompleteSemaphore, NO_WAIT), OK) << "the completion is given once";
    }
    EXPECT_TRUE(keysGivenBack());
}

TEST_F(Requests, LocalKeyTakesTheInstrumentBackOnlyFromRemote) {
    static int returns = 0;
    static bool remote = false;
    returns = 0;
    display_panelServices.isRemote = [] { return remote; };
    display_panelServices.returnToLocal = [] { ++returns; };
    struct Case {
        bool remote;
        InstState_t shown;
        Qzl_Boolean result;
    };
    // Only local state shown as local answers 1 and leaves the instrument alone. If either the
    // remote state or the shown state says remote, the answer is 0 and returnToLocal is called
    // once.
    for (const Case& c : {Case{false, InstState_Local, 1}, Case{true, InstState_Local, 0},
                          Case{false, InstState_Remote, 0}}) {
        remote = c.remote;
        display->instDisp_state = c.shown;
        const int before = returns;
        EXPECT_EQ(presetRequest(0), c.result);
        EXPECT_EQ(returns - before, c.result ? 0 : 1);
    }
    // An older-model language answers by its own local-to-remote flag.
    remote = true;
    // Remote with local shown gave 0 above, so the 1 below can only come from the language's flag.
    display->instDisp_state = InstState_Local;
    languageState().F651_OK = true;
    languageState().Flcl_to_rmt = 0;
    EXPECT_EQ(presetRequest(0), 1);
    languageState().Flcl_to_rmt = 1;
    EXPECT_EQ(presetRequest(0), 0);
    languageState().F651_OK = false;
    languageState().Flcl_to_rmt = 0;
    EXPECT_EQ(presetRequest(7), 0);
}

TEST_F(Requests, PresetRunsTheSetupUnderTheCursorBetweenItsNoticeAndItsRemoval) {
    static int presetRun = -1;
    static std::vector<std::string> seenDuring;
    display_panelServices.fpPreset = [](int setup) {
        presetRun = setup;
        // Taking the requests inside the preset splits them in time: the notice must already be
        // there, and what is left afterwards is the clear alone.
        seenDuring = takePopUpRequests();
    };
    gridCursorOn(display->presetWnd, GSM900);
    // Set beforehand, so finding it false at the end shows that the preset request reset it.
    fpWindows.dontUpdateMeasurement = true;
    EXPECT_EQ(presetRequest(1), 1);
    EXPECT_EQ(presetRun, GSM900);
    EXPECT_EQ(seenDuring, std::vector<std::string>{"popup " + std::to_string(WAIT_TITLE) + "  Presetting instrument "});
    EXPECT_EQ(takePopUpRequests(), std::vector<std::string>{"clear"});
    EXPECT_FALSE(fpWindows.dontUpdateMeasurement);
}

}  // namespace
