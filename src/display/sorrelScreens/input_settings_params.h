// The parameters behind the channel input settings screen: sensor mode and
// range, averaging filter and its count, step detection, video averaging
// and its count, video bandwidth and frequency of the input-settings
// channel, each element chosen by IST_ist_channel.  Beyond the plain
// bindings: a mode choice goes through the detector-function handler and
// reshapes the screen for the sensor family; the range choice is carried
// between the three-valued range and the two-valued alternate ranges of a
// wexel head in triggered peak; a count chosen on the screen's 1-to-256 list
// becomes the count and goes through the video-averaging handler; and the
// screen's copies of what SCPI can change follow it.
//
// No task or lock of its own: opened in FPAN, its update runs in the task
// that changed a watched variable.
#pragma once

#include <array>

#include "sorrel/basic/qzl_arrays.h"
#include "sorrel/basic/qzl_scalars.h"
#include "src/display/sorrelScreens/input_settings_channel.h"
#include "src/display/sorrelScreens/input_settings_couplings.h"
#include "src/display/sorrelScreens/qzl_param_collection.h"

class InputSettingsParamCollection : public CQzlParamCollection {
public:
    InputSettingsParamCollection() = default;
    ~InputSettingsParamCollection() override;

    void open() override;
    void reSyncCollection() override {}
    // IST_ist_channel made the input-settings channel and its sensor mode
    // copied into the screen's mode.
    virtual void synch();
    virtual void updateValues(Reason_t reason, inputSettingsChannel_t channel);
    virtual void watchParameters();
    virtual void dontWatchParameters();
    void update(ISubject* subject) override;

    // The screen the changes reshape (none: only the state follows).
    void setScreen(InputSettingsCouplings* s) { screen = s; }

    CQzlEnumArrayObj channelVidAvgValueTestParam;
    CQzlInt32Obj channelIndex;
    CQzlInt32Obj testUSBIndex;
    CQzlEnumObj channelIndexEnum;
    CQzlEnumObj testUSBIndexEnum;
    CQzlEnumArrayObj sensorModeParam;
    CQzlEnumArrayObj sensorModeShadowParam;
    CQzlEnumArrayObj sensorRangeParam;
    CQzlEnumArrayObj channelFilterParam;
    CQzlEnumArrayObj channelVideoBWParam;
    CQzlEnumArrayObj acquisitionModeShadowParameter;
    CQzlBooleanArrayObj channelVideoAvgParam;
    CQzlBooleanArrayObj channelStepDetectParam;
    CQzlBooleanArrayObj senseAverageCountAuto;
    CQzlBooleanArrayObj senseAverageCountAutoShadowParam;
    CQzlInt32ArrayObj channelFilterValueParam;
    CQzlInt32ArrayObj channelVidAvgValueShadowParam;
    CQzlFloat64ArrayObj channelFrequencyParam;
    CQzlFloat64ArrayObj testUSBFrequencyParam;
    CQzlFloat64ArrayObj channelFrequencyParam1;

private:
    void modeChosen(int channel);
    void modeChangedElsewhere(int channel);
    void rangeChosen(int channel);
    void videoAvgCountChosen(int channel);
    void videoAvgCountChangedElsewhere(int channel);
    void couple(int change);
    // The nine members watched, in their order.
    std::array<ISubject*, 9> watched();
    void bindRange(int channel);

    InputSettingsCouplings* screen = nullptr;   // not owned
};

// The input-settings channel written to IST_ist_channel (under the state's
// semaphore), and a channel's sensor mode copied into the screen's mode:
// each only when it differs, as an unchanged value has nothing to tell the
// members bound to it.
void inputSettings_writeChannel(int channel);
void inputSettings_copySensorMode(int channel);

// The collection made and opened, once the framework is.
InputSettingsParamCollection* inputSettingsParams_create();
