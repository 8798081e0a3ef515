// The calculation object: the four measurement windows fed by the channels
// and task CALC, which recomputes a window when a channel that feeds it has a
// new result or the window's settings changed, and tells the display.  One
// instance, `calculate`, made at start-up and kept for the whole run.
#pragma once

#include <cstdint>

#include "include/channel.h"
#include "qzl/core/qzl_types.h"
#include "src/common/observer.h"
#include "src/common/process.h"

// The measurement function of a window.  Up to 12: one channel (0..3 a single
// channel, 5..12 a channel over or minus itself); above 13: two channels, the
// first and second letter of the name feeding feed 1 and feed 2.
enum function_t {
    FUNCTION_A = 0, FUNCTION_B = 1, FUNCTION_C = 2, FUNCTION_D = 3, END_SINGLE_FUNCTIONS = 4,
    FUNCTION_A_OVER_A = 5, FUNCTION_B_OVER_B = 6, FUNCTION_C_OVER_C = 7, FUNCTION_D_OVER_D = 8,
    FUNCTION_A_MINUS_A = 9, FUNCTION_B_MINUS_B = 10, FUNCTION_C_MINUS_C = 11, FUNCTION_D_MINUS_D = 12,
    END_SINGLE_CHANNEL_FUNCTIONS = 13,
    FUNCTION_A_OVER_B = 14, FUNCTION_A_OVER_C = 15, FUNCTION_A_OVER_D = 16, FUNCTION_B_OVER_A = 17,
    FUNCTION_B_OVER_C = 18, FUNCTION_B_OVER_D = 19,
    FUNCTION_A_MINUS_B = 20, FUNCTION_A_MINUS_C = 21, FUNCTION_A_MINUS_D = 22, FUNCTION_B_MINUS_A = 23,
    FUNCTION_B_MINUS_C = 24, FUNCTION_B_MINUS_D = 25,
    FUNCTION_C_OVER_A = 26, FUNCTION_C_OVER_B = 27, FUNCTION_C_OVER_D = 28, FUNCTION_D_OVER_A = 29,
    FUNCTION_D_OVER_B = 30, FUNCTION_D_OVER_C = 31,
    FUNCTION_C_MINUS_A = 32, FUNCTION_C_MINUS_B = 33, FUNCTION_C_MINUS_D = 34, FUNCTION_D_MINUS_A = 35,
    FUNCTION_D_MINUS_B = 36, FUNCTION_D_MINUS_C = 37
};
constexpr int NUMBER_OF_FUNCTIONS = 38;
constexpr int NUMBER_OF_WINDOWS = 4;

// Up to 12 a window reads one channel (feed 1's); above 13 two.
inline bool isOneChannelFunction(int f) { return f <= FUNCTION_D_MINUS_D; }
inline bool isTwoChannelFunction(int f) { return f > END_SINGLE_CHANNEL_FUNCTIONS; }
// False for the markers 4 and 13 and anything outside 0..37.
bool isWindowFunction(int f);
// The channels of feed 1 and feed 2 a function names; a single-channel
// function names feed 1 only and leaves `feed2` alone.  False for no function.
bool functionChannels(int f, channel_t* feed1, channel_t* feed2);

enum CalculateEventNum_t {
    CHA_NEW_MEASUREMENT_EVENT_NUM = 0, CHB_NEW_MEASUREMENT_EVENT_NUM, CHC_NEW_MEASUREMENT_EVENT_NUM,
    CHD_NEW_MEASUREMENT_EVENT_NUM, CHA_ACQ_MODE_CHANGE_EVENT_NUM, CHB_ACQ_MODE_CHANGE_EVENT_NUM,
    CHC_ACQ_MODE_CHANGE_EVENT_NUM, CHD_ACQ_MODE_CHANGE_EVENT_NUM, UPPER_WINDOW_SET_CHANGE_EVENT_NUM,
    UPPER_BOTTOM_WINDOW_SET_CHANGE_EVENT_NUM, LOWER_WINDOW_SET_CHANGE_EVENT_NUM,
    LOWER_BOTTOM_WINDOW_SET_CHANGE_EVENT_NUM, CALCULATE_RESET_EVENT_NUM
};
enum CalculateEvent_t : uint32_t {
    CHA_NEW_MEASUREMENT_EVENT = 1u << CHA_NEW_MEASUREMENT_EVENT_NUM,
    CHB_NEW_MEASUREMENT_EVENT = 1u << CHB_NEW_MEASUREMENT_EVENT_NUM,
    CHC_NEW_MEASUREMENT_EVENT = 1u << CHC_NEW_MEASUREMENT_EVENT_NUM,
    CHD_NEW_MEASUREMENT_EVENT = 1u << CHD_NEW_MEASUREMENT_EVENT_NUM,
    CHA_ACQ_MODE_CHANGE_EVENT = 1u << CHA_ACQ_MODE_CHANGE_EVENT_NUM,
    CHB_ACQ_MODE_CHANGE_EVENT = 1u << CHB_ACQ_MODE_CHANGE_EVENT_NUM,
    CHC_ACQ_MODE_CHANGE_EVENT = 1u << CHC_ACQ_MODE_CHANGE_EVENT_NUM,
    CHD_ACQ_MODE_CHANGE_EVENT = 1u << CHD_ACQ_MODE_CHANGE_EVENT_NUM,
    UPPER_WINDOW_SET_CHANGE_EVENT = 1u << UPPER_WINDOW_SET_CHANGE_EVENT_NUM,
    UPPER_BOTTOM_WINDOW_SET_CHANGE_EVENT = 1u << UPPER_BOTTOM_WINDOW_SET_CHANGE_EVENT_NUM,
    LOWER_WINDOW_SET_CHANGE_EVENT = 1u << LOWER_WINDOW_SET_CHANGE_EVENT_NUM,
    LOWER_BOTTOM_WINDOW_SET_CHANGE_EVENT = 1u << LOWER_BOTTOM_WINDOW_SET_CHANGE_EVENT_NUM,
    CALCULATE_RESET_EVENT = 1u << CALCULATE_RESET_EVENT_NUM
};
constexpr uint32_t CALCULATE_ALL_EVENTS = 0x1FFF;

enum calcTopic_t { CALC_NEW_MEASUREMENT_TOPIC = 0, CALCULATE_NUMBER_OF_TOPICS = 1 };

struct window_tag;
struct Calculate_Tag;
typedef struct Calculate_Tag CalculateInst_t;
struct Calculate_Tag {
    ProcessInst_t* process;
    ObserverInst_t* observer;
    SubjectInst_t* subject;
    window_tag* windows[NUMBER_OF_WINDOWS];
    Qzl_UInt16 functionsCount[NUMBER_OF_CHANNELS];
    ObserverInst_t* observers[CALCULATE_NUMBER_OF_TOPICS];
    Qzl_Boolean resetRequest;   // set by the preset; CALC drops events meanwhile
    void (*initialise)(CalculateInst_t* calc);
    void (*windowFunctionChange)(CalculateInst_t* calc, window_tag* window, function_t function);
    void (*measValidChange)(CalculateInst_t* calc, channel_t channel, Qzl_Boolean valid);
    void (*measInProgressChange)(CalculateInst_t* calc, channel_t channel, Qzl_Boolean inProgress);
    void (*resetMeasurement)(CalculateInst_t* calc, channel_t channel);
    void (*settingsChange)(CalculateInst_t* calc, window_t window);
};

extern const CalculateInst_t rom_calculate;
extern CalculateInst_t* calculate;

CalculateInst_t* calc_create();
void calc_delete(CalculateInst_t* calc);
void calc_initialise(CalculateInst_t* calc);
void calc_windowFunctionChange(CalculateInst_t* calc, window_tag* window, function_t function);
void calc_measValidChange(CalculateInst_t* calc, channel_t channel, Qzl_Boolean valid);
void calc_measInProgressChange(CalculateInst_t* calc, channel_t channel, Qzl_Boolean inProgress);
void calc_resetMeasurement(CalculateInst_t* calc, channel_t channel);
void calc_settingsChange(CalculateInst_t* calc, window_t window);
void calc_subjectAttach(SubjectInst_t* subject, Topic_t topic, ObserverInst_t* observer);
void calc_subjectDetach(SubjectInst_t* subject, Topic_t topic, ObserverInst_t* observer);
void calc_subjectNotify(SubjectInst_t* subject, Topic_t topic);
void calc_observerUpdate(ObserverInst_t* observer, Topic_t topic);
int calc_processRun(void* calc);   // task CALC; never returns

// The channels' notices: a channel's measurement started or ended, its data
// became valid or invalid (nothing while no calculation object exists).
void calc_measInProgressChange(channel_t channel, Qzl_Boolean state);
void calc_measValidChange(channel_t channel, Qzl_Boolean state);
// The windows the channel feeds start a new result (the front panel's Run).
void calc_resetMeasurement(channel_t channel);
