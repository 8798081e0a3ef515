// How the input settings screen adapts to the channel's sensor, sensor
// mode, filter, video averaging and acquisition: the change codes, the code
// a sensor mode gives for a sensor family, and what the screen's collection
// needs of the screen to apply them.
#pragma once

enum InputSettingsDisplayChange {
    SENSOR_AVERAGE_MODE = 0,          // T-Series wexel in "AVG only"
    SENSOR_NORMAL_MODE = 1,           // "Normal" (peak)
    FILTER_MANUAL = 2,                // filter "Man"
    FILTER_AUTO_OFF = 3,              // filter "Auto" or "Off"
    VIDEO_AVG_ON = 4,
    VIDEO_AVG_OFF = 5,
    DORRIT_MODE = 6,                  // T-Series dorrit in "Normal"
    SENSOR_DISCONNECT = 7,            // no sensor
    SENSOR_AVERAGE_MODE_QV622X = 8,   // "AVG only" on a 622X or a solban CFT
    DISABLE_VIDEO_AVG = 9,            // free-run acquisition
    ENABLE_VIDEO_AVG = 10,
    SENSOR_RANGE_MODE = 11            // "AVG only" on any other T- or Y-Series
};

// The code of "AVG only" for the channel's sensor: -1 for none (no sensor,
// or a family without one).
int averageOnlyChange(int channel);
// The code of a filter mode (IST_filterMode): FILTER_MANUAL for "Man",
// else FILTER_AUTO_OFF.
int filterModeChange(int filterMode);
// The code of "Normal": DORRIT_MODE for a T-Series dorrit, else
// SENSOR_NORMAL_MODE (also without a sensor).
int normalModeChange(int channel);

// What the collection needs of its screen: the couplings and the range
// bookkeeping the screen holds for each channel.
class InputSettingsCouplings {
public:
    virtual void updateDisplayCouplings(int change) = 0;
    virtual bool freeRunRangeSet(int channel) = 0;
    virtual bool lowerRangeFreeRunSet(int channel) = 0;
    virtual void setFreeRunRangeFlags(int channel, bool on) = 0;
    // The measurement-average field drawn again.
    virtual void redrawFilter() = 0;
    // While the screen is the current window, its focused field lit again.
    virtual void refocus() = 0;

protected:
    ~InputSettingsCouplings() = default;
};
