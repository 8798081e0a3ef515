// The measurement configuration screen: the two reference levels and the
// duration reference of channel A or B, in percent, the channel chosen with
// a softkey.  The channel shown follows IST_ist_meas_channel both ways: the
// screen writes it when the user toggles, and follows a remote change.
#pragma once

#include <atomic>

#include "sorrel/basic/atomic_pointer.h"
#include "sorrel/display/button_display.h"
#include "sorrel/display/text_display.h"
#include "sorrel/display/textual_obj_display.h"
#include "src/display/sorrelScreens/meas_config_params.h"
#include "src/display/sorrelScreens/setup_screen.h"
#include "src/fpanel/fpan_screens.h"

// The channel button as the screen's softkey presses it and labels itself.
class ChannelToggleKey final : public SettingsScreenButton {
public:
    explicit ChannelToggleKey(CVellochButtonDisplay& b) : button(b) {}
    void onSelectKeyPress() override;
    const char* getLabel() const override;

private:
    CVellochButtonDisplay& button;   // the screen's
};

class MeasConfigScreen : public SetupScreen, public IMeasConfigScreen {
public:
    MeasConfigScreen();
    explicit MeasConfigScreen(MeasConfigParameters* params);
    ~MeasConfigScreen() override;

    void setpData(MeasConfigParameters* params);
    void setpData() {}
    void layout() override;
    void registerDisplays() override;
    void setDefaultFormObject() override;
    void draw() override;
    tSorrelEvent onEvent(tSorrelEvent e) override;
    void synchronizeParameters() override;

    // IMeasConfigScreen
    void showScreen() override;
    void hideScreen() override;
    bool numericFieldFocused() override;
    void synchronizeScreen() override { synchronizeParameters(); }
    bool isCurrentScreen() override { return isCurrent(); }
    // Nothing on it changes by itself.
    void updateScreen() override {}
    SettingsScreenButton& channelToggle() override { return toggleKey; }
    void setDefaultValues() override;
    void storeCurrentRefPoints() override;
    void setValueWithinRange() override;
    void updateScreenPar() override;

    // The collection's coupling, in the task that changed the channel: a
    // lock held by another task is not waited for, the screen follows at its
    // next entry.
    void stateChannelChanged();
    void ChannelSelectChanged(CVellochButtonDisplay* button);
    void UpdateChannelButtonInterface(CVellochButtonDisplay* button);

    // The channel shown (0 A, 1 B) and whether the next channel press is
    // the re-synchronisation's own.
    int shownChannel() const { return meas_tempChannel; }
    bool scpiUpdate() const { return scpi_update; }

    CVellochButtonDisplay meas_channelToggle;
    CTextualObjFormDisplay meas_configref1, meas_configref2, meas_durref;
    MeasConfigParameters* parameters = nullptr;

private:
    void showChannel();
    void applyPending();
    void focusReference1();

    std::atomic<int> meas_tempChannel{0};
    Item measBoxLines = 0;
    CTextDisplay m_screenTitle, m_screenref1_per, m_screenref2_per, m_screendur_per;
    Item outlineItem = 0;
    CTextDisplay measconfigBoxTitle;
    std::atomic<bool> scpi_update{false};
    std::atomic<bool> pending{false};   // a remote channel change not yet followed
    ChannelToggleKey toggleKey{meas_channelToggle};
};

void meas_channelToggleCallback(CVellochButtonDisplay* button);

// Made once, in task FPAN (null before); the tasks whose state changes the
// screen follows (SCPI, the channels) read it, so it is loaded and stored
// atomically.
extern AtomicPointer<MeasConfigScreen> measConfigScreen;
IMeasConfigScreen* measConfigScreen_create();
