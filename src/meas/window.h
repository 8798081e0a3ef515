// A measurement window: the result the display shows and FETCh returns, made
// from one or two channel feeds with offset, hold, relative and limits; its
// conditions (missing sensor, zero/cal needed, limits); and the recorder
// output that follows it.  The four windows belong to the calculation object.
#pragma once

#include <cstdint>

#include "include/channel.h"
#include "qzl/core/qzl_types.h"
#include "src/meas/calculate.h"

struct Recorder_Tag;

enum windowFeed_t { FEED1 = 0, FEED2 = 1 };
enum recorderOutput_t { REC_OUT_1 = 0, REC_OUT_2 = 1, REC_OUT_AUTO_1 = 2, REC_OUT_AUTO_2 = 3, REC_OUT_NONE = 4 };
enum measHold_t { HOLD_OFF = 0, HOLD_MIN = 1, HOLD_MAX = 2 };
enum limits_t { LIMITS_NONE = 0, LIMITS_OVER = 1, LIMITS_UNDER = 2 };   // the window's limit result (IST_limits)
enum limClearAuto_t { LIM_CLEAR_AUTO_OFF = 0, LIM_CLEAR_AUTO_ON = 1, LIM_CLEAR_AUTO_ONCE = 2 };
enum conditionDataType_t { CALC_CONDITION_TYPE = 0, TRACE_CONDITION_TYPE = 1, NUMBER_OF_CONDITION_DATA_TYPES = 2 };

// The result of a division by zero (a ratio over 0 W, a relative reference of 0).
constexpr Qzl_Float64 WINDOW_DIV_ZERO_RESULT = 1.7976931348623157e308;
constexpr uint32_t WINDOW_MEAS_COMPLETE_SIGNAL = 0x20;
// The tasks that can wait for one window's result at once (one per remote
// connection and more); a waiter beyond them looks for the result each tick.
constexpr int WINDOW_MAX_WAITERS = 16;

struct feedData_t {
    channel_t channel;
    Qzl_UInt8 gateNumber;   // 1 to 4
    measMode_t measMode;
};

struct conditionData_t {
    Qzl_Boolean condWndActive;
    const char* lastCondIcon;
    const char* lastCondString;
};

typedef struct window_tag windowInst_t;
struct window_tag {
    CalculateInst_t* calc;
    window_t window;
    uint32_t measCompleteSignal;
    uint32_t settChangeEvent;
    TASK_ID signalMeasComplete[WINDOW_MAX_WAITERS];   // tasks in waitMeasComplete, 0 a free slot (data lock)
    Qzl_UInt32 validResults;                           // valid results computed so far (data lock)
    Qzl_Boolean measValid;
    Qzl_Boolean measInProgress;
    Qzl_Boolean settChangeInProgress;
    Qzl_Boolean settChangeEnabled;
    Qzl_Boolean settingsChange;
    Qzl_Boolean dropCurrentMeas;
    function_t measurementFunction;
    feedData_t feed[2];
    condition_t condition;
    Qzl_UInt32 lastConditions;
    Qzl_UInt32 changedConditions;
    conditionData_t conditionData[NUMBER_OF_CONDITION_DATA_TYPES];
    Recorder_Tag* recorder;
    Qzl_Float64 minHoldMeas;
    Qzl_Float64 maxHoldMeas;
    Qzl_Boolean resetMinMaxFlag;

    Qzl_Boolean (*isChannelAttached)(windowInst_t* w, channel_t channel);
    void (*initialise)(windowInst_t* w);
    void (*makeConnections)(windowInst_t* w, function_t function);
    void (*setCondition)(windowInst_t* w, condition_t condition, int channel);
    void (*clearCondition)(windowInst_t* w, condition_t condition, int channel);
    Qzl_Boolean (*conditionChange_q)(windowInst_t* w);
    void (*conditionChange)(windowInst_t* w);
    void (*clearAllConditions)(windowInst_t* w, conditionDataType_t type);
    Qzl_Boolean (*getLastCondString)(windowInst_t* w, conditionDataType_t type, const char** icon, const char** text);
    void (*resetMeasurement)(windowInst_t* w);
    void (*doMaths)(windowInst_t* w);
    void (*doLimits)(windowInst_t* w);
    Qzl_Float64 (*offsetCorr)(windowInst_t* w, Qzl_Float64 power);
    Qzl_Float64 (*doRelative)(windowInst_t* w, Qzl_Float64 power);
    Qzl_Happening (*waitMeasComplete)(windowInst_t* w, int timeoutTicks);
    void (*measModeChange)(windowInst_t* w);
    void (*gateNumberChange)(windowInst_t* w, windowFeed_t feed);
    void (*recorderOutputChange)(windowInst_t* w, recorderOutput_t output, Qzl_Boolean fromFrontPanel);
    Qzl_Float64 (*doMinMax)(windowInst_t* w, Qzl_Float64 power);
    void (*resetMinMax)(windowInst_t* w);
    void (*measHoldChange)(windowInst_t* w);
};

// Every task waiting for the window's result is sent measCompleteSignal and
// its slot freed; the caller holds the data lock.
void window_wakeWaiters(windowInst_t* w);
// Whether `task` waits for the window's result (data lock taken here).
Qzl_Boolean window_hasWaiter(windowInst_t* w, TASK_ID task);
// The count of valid results so far, and the wait, within the ticks given,
// for a valid result after the one counted `seen` (data lock taken here):
// for a reading handed to a channel, which reaches the window only when the
// channel's and the calculation's tasks have run.  False on time-out.
Qzl_UInt32 window_validResults(windowInst_t* w);
bool window_waitResultAfter(windowInst_t* w, Qzl_UInt32 seen, int timeoutTicks);

windowInst_t* window_create(window_t window, CalculateInst_t* calc);
void window_delete(windowInst_t* w);

// Of the window's own operations, those the conditions part provides.
Qzl_Boolean window_isChannelAttached(windowInst_t* w, channel_t channel);
void window_setCondition(windowInst_t* w, condition_t condition, int channel);
void window_clearCondition(windowInst_t* w, condition_t condition, int channel);
Qzl_Boolean window_conditionChange_q(windowInst_t* w);
void window_conditionChange(windowInst_t* w);
void window_clearAllConditions(windowInst_t* w, conditionDataType_t type);
Qzl_Boolean window_getLastCondString(windowInst_t* w, conditionDataType_t type, const char** icon, const char** text);
// Clears both masks and closes both condition areas.
void window_initialiseConditions(windowInst_t* w);
