// The input settings screen of one channel: in a "Sensor" group the sensor
// mode and the range, in the channel's group the frequency, the averaging
// filter and its count, step detection, video averaging and its count and
// the video bandwidth.  It shows A or B, or A to D with the USB-sensor
// option; its four buttons are the targets of the softkeys of its menu (the
// channel toggle, and the gates, acquisition-trace and offsets screens).
// Which fields look usable and which the focus walks through follow the
// sensor, its mode, the filter, video averaging and the acquisition
// (input_settings_couplings.cpp).
//
// Entries from outside hold the screens lock; a coupling from a task that
// finds the lock held elsewhere is not waited for, and the screen derives
// its couplings again at its next entry.
#pragma once

#include <atomic>

#include "sorrel/basic/atomic_pointer.h"
#include "sorrel/display/button_display.h"
#include "sorrel/display/check_box_display.h"
#include "sorrel/display/popup_enum_display.h"
#include "sorrel/display/scrolling_textual_obj_display.h"
#include "sorrel/display/text_display.h"
#include "src/display/sorrelScreens/input_settings_params.h"
#include "src/display/sorrelScreens/setup_screen.h"
#include "src/fpanel/fpan_screens.h"

// The fields whose looks the couplings set: applyLook takes the pens of the
// look for the next draw, redrawLook draws the field in them now.
class InputSettingsCheckBox : public CScrollingCheckBoxFormDisplay {
public:
    void setLoBackgroundPen(PenId p) { m_loColor = p; }
    void applyLook() { checkBox.setBackground(lookPen(!enabled())); }
    void redrawLook() {
        reDraw();
        label.draw();
    }
};
class InputSettingsValueField : public CScrollingTextualObjFormDisplay {
public:
    void applyLook() { paintLook(lookPen(isDisabled())); }
    void redrawLook() {
        applyLook();
        draw();
    }
};
class InputSettingsChoiceField : public CVellochPopupEnumObjFormDisplay {
public:
    void applyLook() { paintLook(lookPen(isDisabled())); }
};

class InputSettingsScreen : public SetupScreen, public IInputSettingsScreen, public InputSettingsCouplings {
public:
    InputSettingsScreen();
    explicit InputSettingsScreen(InputSettingsParamCollection* params);
    ~InputSettingsScreen() override;

    void setpData(InputSettingsParamCollection* params);
    void setpData() {}
    void updateParameters(bool, inputSettingsChannel_t channel);
    void watchParameters();
    void dontWatchParameters();

    void layout() override;
    void registerDisplays() override;
    void setDefaultFormObject() override;
    void draw() override;
    tSorrelEvent onEvent(tSorrelEvent e) override;
    void synchronizeParameters() override;
    void checkForSensor() override;
    void updateAutoRangeDisplay(bool restore, int channel);
    void checkDisplayCouplings();

    // IInputSettingsScreen: opened once, drawn and focused at every show.
    void showScreen() override;
    void hideScreen() override;
    bool numericFieldFocused() override;
    SettingsScreenButton& channelToggle() override { return toggleKey; }
    SettingsScreenButton& gatesButton() override { return gatesKey; }
    SettingsScreenButton& acqTraceButton() override { return acqTraceKey; }
    SettingsScreenButton& offsetButton() override { return offsetKey; }
    bool isCurrentScreen() override;
    void synchronizeScreen() override { synchronizeParameters(); }
    void refreshScreen() override;

    // InputSettingsCouplings: applied now, or at the next entry when another
    // task holds the screens lock.
    void updateDisplayCouplings(int change) override;
    bool freeRunRangeSet(int channel) override;
    bool lowerRangeFreeRunSet(int channel) override;
    void setFreeRunRangeFlags(int channel, bool on) override;
    void redrawFilter() override;
    void refocus() override;
    // The trigger-source handler's note for a wexel head running free in
    // peak: whether its range holds LOWER.
    void setFreeRunRangeFlag(int channel, bool lowerRange);
    // The reset's: every channel's range bookkeeping cleared.
    void clearFreeRunRangeFlags();

    // The four buttons (the interface's names are the softkeys' way to them).
    CVellochButtonDisplay m_channelToggle, m_gatesButton, m_acqTraceButton, m_offsetButton;
    InputSettingsChoiceField sensorModeValue, channelFilter;
    InputSettingsValueField channelFrequency, channelFilterValue;
    std::atomic<bool> freeRunRangeSetFlag[4] = {};
    std::atomic<bool> lowerRangeFreeRunSetFlag[4] = {};
    InputSettingsParamCollection* parameters = nullptr;
    Item sensorBoxLines = 0;
    Item channelBoxLines = 0;
    CTextDisplay screenTitle, sensorBoxTitle, channelBoxTitle;
    InputSettingsChoiceField sensorRangeValue, channelVideoBW, channelVideoAvgValueEnum;
    InputSettingsCheckBox channelVideoAvgCheck, channelStepDetectCheck;
    std::atomic<bool> autoRangeFlag{false};

private:
    // The softkeys of the screen's menu press the buttons through these.
    class Key final : public SettingsScreenButton {
    public:
        explicit Key(CVellochButtonDisplay& b) : button(b) {}
        void onSelectKeyPress() override;
        const char* getLabel() const override;

    private:
        CVellochButtonDisplay& button;
    };

    void applyCouplings(int change);
    void applyPending();
    void prelude();
    // The video-averaging codes for the acquisition and the state: whether
    // it runs free.
    bool videoAvgBlock();
    void closeSensorLists();
    void peakRanges(int channel, bool freeRunning);
    bool moveFocus(std::initializer_list<CFormKeyHandler*> popups, std::initializer_list<CFormKeyHandler*> fields);
    void refocusDefault();
    void setTitles(int channel);
    void refreshNow();
    void checkCouplingsBeforeDraw();
    // The couplings draw what they change: while the screen is current and
    // no whole draw follows.
    bool drawsNow() const { return isCurrent() && !deferDraw; }

    Key toggleKey{m_channelToggle}, gatesKey{m_gatesButton}, acqTraceKey{m_acqTraceButton},
        offsetKey{m_offsetButton};
    bool deferDraw = false;   // under the screens lock
    std::atomic<bool> pending{false};          // couplings to derive again
    std::atomic<bool> refreshPending{false};   // a refresh asked for while the lock was held
};

void channelToggleCallback(CVellochButtonDisplay* button);
void gatesCallback(CVellochButtonDisplay* button);
void acqnTraceCallback(CVellochButtonDisplay* button);
void offsetCallback(CVellochButtonDisplay* button);

// The counts of the video-averaging list, index 0 to 8, and the index of a
// count on it: the first equal entry, else kVideoAvgCounts, past the list
// (the list then opens on no entry and takes none until one is chosen).
inline constexpr int kVideoAvgCounts = 9;
int videoAvgCountIndex(long count);

// The title of the channel toggle marking the channel: "Channel &" over the
// letters A and B, or A to D with the USB-sensor option.
const char* inputSettingsToggleTitle(int channel, bool usbOption);

// Made once, in task FPAN (null before); the tasks whose state changes the
// screen follows (SCPI, the channels) read it, so it is loaded and stored
// atomically.
extern AtomicPointer<InputSettingsScreen> inputSettingsScreen;
