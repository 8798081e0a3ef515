// The calculation object and task CALC: it observes the channels that some
// window uses, turns their results into window results and announces each
// new window result to its one observer (the display).  Requests reach the
// task as event bits, so a burst of results of one channel is one request.
#include "src/meas/calculate.h"

#include <new>

#include "src/common/process_signals.h"
#include "src/display/display.h"
#include "src/meas/meas_data_lock.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/meas/window.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"

CalculateInst_t* calculate = nullptr;

const CalculateInst_t rom_calculate = {
    nullptr, nullptr, nullptr, {nullptr, nullptr, nullptr, nullptr}, {0, 0, 0, 0}, {nullptr}, 0,
    calc_initialise, calc_windowFunctionChange, calc_measValidChange, calc_measInProgressChange,
    calc_resetMeasurement, calc_settingsChange,
};

namespace {

constexpr const char* SOURCE = "src/meas/calculate";

CalculateInst_t* calcOf(void* aggregator) { return static_cast<CalculateInst_t*>(aggregator); }

int numberOfChannels() {
    int n = istRead<Qzl_UInt8>(IST_number_of_channels, 0, QZL_TYPE_U8, NUMBER_OF_CHANNELS);
    return n > NUMBER_OF_CHANNELS ? NUMBER_OF_CHANNELS : n;
}

bool channelValid(channel_t ch) {
    Channel* c = channels[ch];
    return c != nullptr && c->dataValid;
}

// Data valid for a recomputation: feed 1's channel, and feed 2's for a
// two-channel function.
bool windowDataValid(const windowInst_t* w) {
    bool valid = channelValid(w->feed[FEED1].channel);
    if (isTwoChannelFunction(w->measurementFunction)) valid = valid && channelValid(w->feed[FEED2].channel);
    return valid;
}

// The rule of measValidChange, measInProgressChange and resetMeasurement:
// feed 1 is the channel, or the function reads two channels.
bool concerned(const windowInst_t* w, channel_t ch) {
    return w->feed[FEED1].channel == ch || isTwoChannelFunction(w->measurementFunction);
}

void publish(CalculateInst_t* calc, windowInst_t* w) {
    calc->subject->notify(calc->subject, Topic_t{CALC_NEW_MEASUREMENT_TOPIC, w});
}

// Computes and tests under the data lock; the display is told after it.
void compute(windowInst_t* w) {
    w->doMaths(w);
    w->doLimits(w);
}

// Another channel's result is due when that channel's data are valid.
bool dueOnResultOf(const windowInst_t* w, channel_t ch) {
    const feedData_t* f = w->feed;
    if (!isTwoChannelFunction(w->measurementFunction)) return f[FEED1].channel == ch;
    if (f[FEED1].channel == ch) return channelValid(f[FEED2].channel);
    if (f[FEED2].channel == ch) return channelValid(f[FEED1].channel);
    return false;
}

void calc_onChNewMeasurent(CalculateInst_t* calc, channel_t ch) {
    for (windowInst_t* w : calc->windows) {
        if (!w->settChangeEnabled) continue;
        measDataLock();
        bool due = dueOnResultOf(w, ch);
        if (due) compute(w);
        measDataUnlock();
        if (due) publish(calc, w);
    }
}

void calc_onChAcqModeChange(CalculateInst_t* calc, channel_t ch) {
    for (windowInst_t* w : calc->windows)
        if (concerned(w, ch) && display != nullptr && display->updateWindowItem != nullptr)
            display->updateWindowItem(display, w->window, FUNCTION_STRING_UPDATE);
}

void calc_onWndSettingsChange(CalculateInst_t* calc, window_t window) {
    windowInst_t* w = calc->windows[window];
    measDataLock();
    bool valid = windowDataValid(w);
    if (valid) compute(w);
    else w->settChangeInProgress = 0;
    measDataUnlock();
    if (valid) publish(calc, w);
}

// Discards every pending request of the thirteen and hands the preset the
// semaphore; while the preset's request stands, every event is dropped.
bool handleReset(CalculateInst_t* calc, uint32_t* pending) {
    if (!(*pending & CALCULATE_RESET_EVENT) && !calc->resetRequest) return false;
    if (*pending & CALCULATE_RESET_EVENT) {
        uint32_t discarded = 0;
        eventReceive(CALCULATE_ALL_EVENTS, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, NO_WAIT, &discarded);
        *pending = 0;
        calc->resetRequest = 0;
        semGive(resetSemaphore);
    }
    if (calc->resetRequest) *pending = 0;
    return true;
}

struct EventHandler {
    uint32_t event;
    void (*handle)(CalculateInst_t* calc, int arg);
    int arg;
};
const EventHandler handlers[] = {
    {CHA_NEW_MEASUREMENT_EVENT, [](CalculateInst_t* c, int a) { calc_onChNewMeasurent(c, channel_t(a)); }, CHANNEL_A},
    {CHB_NEW_MEASUREMENT_EVENT, [](CalculateInst_t* c, int a) { calc_onChNewMeasurent(c, channel_t(a)); }, CHANNEL_B},
    {CHC_NEW_MEASUREMENT_EVENT, [](CalculateInst_t* c, int a) { calc_onChNewMeasurent(c, channel_t(a)); }, CHANNEL_C},
    {CHD_NEW_MEASUREMENT_EVENT, [](CalculateInst_t* c, int a) { calc_onChNewMeasurent(c, channel_t(a)); }, CHANNEL_D},
    {CHA_ACQ_MODE_CHANGE_EVENT, [](CalculateInst_t* c, int a) { calc_onChAcqModeChange(c, channel_t(a)); }, CHANNEL_A},
    {CHB_ACQ_MODE_CHANGE_EVENT, [](CalculateInst_t* c, int a) { calc_onChAcqModeChange(c, channel_t(a)); }, CHANNEL_B},
    {CHC_ACQ_MODE_CHANGE_EVENT, [](CalculateInst_t* c, int a) { calc_onChAcqModeChange(c, channel_t(a)); }, CHANNEL_C},
    {CHD_ACQ_MODE_CHANGE_EVENT, [](CalculateInst_t* c, int a) { calc_onChAcqModeChange(c, channel_t(a)); }, CHANNEL_D},
    {UPPER_WINDOW_SET_CHANGE_EVENT, [](CalculateInst_t* c, int a) { calc_onWndSettingsChange(c, window_t(a)); },
     UPPER_WINDOW},
    {UPPER_BOTTOM_WINDOW_SET_CHANGE_EVENT, [](CalculateInst_t* c, int a) { calc_onWndSettingsChange(c, window_t(a)); },
     UPPER_BOTTOM_WINDOW},
    {LOWER_WINDOW_SET_CHANGE_EVENT, [](CalculateInst_t* c, int a) { calc_onWndSettingsChange(c, window_t(a)); },
     LOWER_WINDOW},
    {LOWER_BOTTOM_WINDOW_SET_CHANGE_EVENT, [](CalculateInst_t* c, int a) { calc_onWndSettingsChange(c, window_t(a)); },
     LOWER_BOTTOM_WINDOW},
};

// One bit a pass, in the order of the table; the reset test comes before
// every bit, so a preset stops a batch at once.
void calc_processEvents(CalculateInst_t* calc, uint32_t pending) {
    while (pending != 0) {
        if (handleReset(calc, &pending)) return;
        for (const EventHandler& h : handlers)
            if (pending & h.event) {
                pending &= ~h.event;
                h.handle(calc, h.arg);
                break;
            }
    }
}

void subscribe(CalculateInst_t* calc, Channel* c, bool attach) {
    if (c == nullptr || c->subject == nullptr) return;
    auto op = attach ? c->subject->attach : c->subject->detach;
    op(c->subject, Topic_t{CHAN_NEW_MEASUREMENT_TOPIC, c}, calc->observer);
    op(c->subject, Topic_t{CHAN_ACQ_MODE_CHANGE_TOPIC, c}, calc->observer);
}

// A use of each channel the function reads; `attach` gains the channels
// used for the first time.
void countUses(CalculateInst_t* calc, int f, channel_t fc1, channel_t fc2, bool* attach) {
    auto use = [&](channel_t ch) {
        if (calc->functionsCount[ch] == 0) attach[ch] = true;
        ++calc->functionsCount[ch];
    };
    use(fc1);
    if (isTwoChannelFunction(f)) use(fc2);
}

void dropUses(CalculateInst_t* calc, int f, channel_t fc1, channel_t fc2, bool* detach) {
    auto drop = [&](channel_t ch) {
        if (calc->functionsCount[ch] == 1 && channels[ch] != nullptr) detach[ch] = true;
        if (calc->functionsCount[ch] > 0) --calc->functionsCount[ch];
    };
    drop(fc1);
    if (isTwoChannelFunction(f)) drop(fc2);
}

}  // namespace

bool isWindowFunction(int f) {
    return f >= FUNCTION_A && f <= FUNCTION_D_MINUS_C && f != END_SINGLE_FUNCTIONS && f != END_SINGLE_CHANNEL_FUNCTIONS;
}

bool functionChannels(int f, channel_t* feed1, channel_t* feed2) {
    static const channel_t firsts[] = {CHANNEL_A, CHANNEL_A, CHANNEL_A, CHANNEL_B, CHANNEL_B, CHANNEL_B,
                                       CHANNEL_C, CHANNEL_C, CHANNEL_C, CHANNEL_D, CHANNEL_D, CHANNEL_D};
    static const channel_t seconds[] = {CHANNEL_B, CHANNEL_C, CHANNEL_D, CHANNEL_A, CHANNEL_C, CHANNEL_D,
                                        CHANNEL_A, CHANNEL_B, CHANNEL_D, CHANNEL_A, CHANNEL_B, CHANNEL_C};
    if (!isWindowFunction(f)) return false;
    if (f < END_SINGLE_FUNCTIONS) {
        *feed1 = static_cast<channel_t>(f);
    } else if (f < END_SINGLE_CHANNEL_FUNCTIONS) {
        *feed1 = *feed2 = static_cast<channel_t>((f - FUNCTION_A_OVER_A) % 4);
    } else {
        // 14..19 and 20..25: A and B first; 26..31 and 32..37: C and D first.
        int k = f - FUNCTION_A_OVER_B;          // 0..23
        int pair = (k / 12) * 6 + (k % 6);      // position in the twelve ordered pairs
        *feed1 = firsts[pair];
        *feed2 = seconds[pair];
    }
    return true;
}

CalculateInst_t* calc_create() {
    auto* calc = new (std::nothrow) CalculateInst_t(rom_calculate);
    if (calc == nullptr) {
        handle_assert_error("this_inst != NULL", SOURCE, __LINE__);
        return nullptr;
    }
    measDataLockCreate();
    calc->process = process_create();
    calc->subject = subject_create(calc);
    calc->observer = observer_create(calc);
    if (calc->process == nullptr || calc->subject == nullptr || calc->observer == nullptr) {
        calc_delete(calc);
        return nullptr;
    }
    calc->process->run = calc_processRun;
    calc->subject->attach = calc_subjectAttach;
    calc->subject->detach = calc_subjectDetach;
    calc->subject->notify = calc_subjectNotify;
    calc->observer->update = calc_observerUpdate;
    for (int w = 0; w < NUMBER_OF_WINDOWS; ++w) calc->windows[w] = window_create(static_cast<window_t>(w), calc);
    return calc;
}

void calc_delete(CalculateInst_t* calc) {
    if (calc == nullptr) return;
    if (calc->process != nullptr) process_delete(calc->process);
    if (calc->observer != nullptr) observer_delete(calc->observer);
    if (calc->subject != nullptr) subject_delete(calc->subject);
    for (windowInst_t* w : calc->windows) window_delete(w);
    delete calc;
}

void calc_initialise(CalculateInst_t* calc) {
    int n = numberOfChannels();
    for (int ch = 0; ch < n; ++ch) calc->functionsCount[ch] = 0;
    calc->observers[CALC_NEW_MEASUREMENT_TOPIC] = nullptr;
    for (windowInst_t* w : calc->windows) {
        w->initialise(w);
        w->makeConnections(w, w->measurementFunction);
    }
}

void calc_windowFunctionChange(CalculateInst_t* calc, windowInst_t* w, function_t f) {
    channel_t fc1 = w->feed[FEED1].channel, fc2 = w->feed[FEED2].channel;
    if (!functionChannels(f, &fc1, &fc2)) {
        handle_assert_error("0", SOURCE, __LINE__);
        return;
    }
    bool attach[NUMBER_OF_CHANNELS] = {}, detach[NUMBER_OF_CHANNELS] = {};
    measDataLock();
    countUses(calc, f, fc1, fc2, attach);
    if (w->measurementFunction != f)
        dropUses(calc, w->measurementFunction, w->feed[FEED1].channel, w->feed[FEED2].channel, detach);
    int n = numberOfChannels();
    w->measurementFunction = f;
    w->feed[FEED1].channel = fc1;
    w->feed[FEED2].channel = fc2;
    for (int ch = 0; ch < n; ++ch) {
        if (attach[ch]) subscribe(calc, channels[ch], true);
        else if (detach[ch]) subscribe(calc, channels[ch], false);
    }
    measDataUnlock();
    calc->settingsChange(calc, w->window);
}

void calc_measValidChange(CalculateInst_t* calc, channel_t ch, Qzl_Boolean valid) {
    if (valid) return;
    for (windowInst_t* w : calc->windows)
        if (concerned(w, ch)) w->measValid = 0;
}

void calc_measInProgressChange(CalculateInst_t* calc, channel_t ch, Qzl_Boolean inProgress) {
    for (windowInst_t* w : calc->windows)
        if (concerned(w, ch)) w->measInProgress = inProgress;
}

void calc_resetMeasurement(CalculateInst_t* calc, channel_t ch) {
    for (windowInst_t* w : calc->windows)
        if (concerned(w, ch)) w->resetMeasurement(w);
}

void calc_settingsChange(CalculateInst_t* calc, window_t window) {
    windowInst_t* w = calc->windows[window];
    w->measValid = 0;
    w->settingsChange = 1;
    if (!w->settChangeEnabled || w->measInProgress) return;
    measDataLock();
    bool valid = windowDataValid(w);
    measDataUnlock();
    if (!valid) return;
    w->settChangeInProgress = 1;
    calc->process->sendEvent(calc->process, w->settChangeEvent);
}

void calc_subjectAttach(SubjectInst_t* subject, Topic_t topic, ObserverInst_t* observer) {
    if (topic.id != CALC_NEW_MEASUREMENT_TOPIC) {
        handle_assert_error("QZL_FALSE", SOURCE, __LINE__);
        return;
    }
    calcOf(subject->aggregator)->observers[CALC_NEW_MEASUREMENT_TOPIC] = observer;
}

void calc_subjectDetach(SubjectInst_t* subject, Topic_t topic, ObserverInst_t* observer) {
    if (topic.id != CALC_NEW_MEASUREMENT_TOPIC) {
        handle_assert_error("QZL_FALSE", SOURCE, __LINE__);
        return;
    }
    ObserverInst_t*& slot = calcOf(subject->aggregator)->observers[CALC_NEW_MEASUREMENT_TOPIC];
    if (slot == observer) slot = nullptr;
    else pell_printf("calc_subjectDetach() - IGNORED");
}

void calc_subjectNotify(SubjectInst_t* subject, Topic_t topic) {
    if (topic.id >= CALCULATE_NUMBER_OF_TOPICS) {
        handle_assert_error("topic->id < CALCULATE_NUMBER_OF_TOPICS", SOURCE, __LINE__);
        return;
    }
    ObserverInst_t* observer = calcOf(subject->aggregator)->observers[topic.id];
    if (observer != nullptr) observer->update(observer, topic);
}

void calc_observerUpdate(ObserverInst_t* observer, Topic_t topic) {
    CalculateInst_t* calc = calcOf(observer->aggregator);
    auto* channel = static_cast<Channel*>(topic.ptr);
    switch (topic.id) {
    case CHAN_NEW_MEASUREMENT_TOPIC:
        calc->process->sendEvent(calc->process, CHA_NEW_MEASUREMENT_EVENT << channel->channel);
        break;
    case CHAN_ACQ_MODE_CHANGE_TOPIC:
        calc->process->sendEvent(calc->process, CHA_ACQ_MODE_CHANGE_EVENT << channel->channel);
        break;
    default: handle_assert_error("QZL_FALSE", SOURCE, __LINE__);
    }
}

int calc_processRun(void* arg) {
    auto* calc = static_cast<CalculateInst_t*>(arg);
    pell_printf("Calculate process started\n");
    semGive(processReadySemaphore);
    for (;;) {
        uint32_t received = 0;
        eventReceive(CALCULATE_ALL_EVENTS, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, WAIT_FOREVER, &received);
        if (received != 0) calc_processEvents(calc, received);
    }
}

// ---- the channels' view -------------------------------------------------------------------

void calc_measInProgressChange(channel_t channel, Qzl_Boolean state) {
    if (calculate != nullptr) calculate->measInProgressChange(calculate, channel, state);
}

void calc_measValidChange(channel_t channel, Qzl_Boolean state) {
    if (calculate != nullptr) calculate->measValidChange(calculate, channel, state);
}

void calc_resetMeasurement(channel_t channel) {
    if (calculate != nullptr) calculate->resetMeasurement(calculate, channel);
}
