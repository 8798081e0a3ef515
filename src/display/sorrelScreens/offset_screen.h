// The offset screen of the input-settings channel: the channel offset (on
// and value), the duty cycle (on and value), the cal factor, and the state
// of the channel's frequency-dependent-offset and cal-factor tables (name,
// value at the measurement frequency, that frequency) with a button each
// that leaves for the table's list.
#pragma once

#include <atomic>
#include <memory>

#include "include/channel.h"
#include "sorrel/basic/atomic_pointer.h"
#include "sorrel/display/button_display.h"
#include "sorrel/display/check_box_display.h"
#include "sorrel/display/text_display.h"
#include "sorrel/display/textual_obj_display.h"
#include "src/display/sorrelScreens/offset_params.h"
#include "src/display/sorrelScreens/offset_rows.h"
#include "src/display/sorrelScreens/setup_screen.h"
#include "src/fpanel/fpan_screens.h"

class OffsetScreen : public SetupScreen, public IOffsetScreen {
public:
    OffsetScreen();
    explicit OffsetScreen(OffsetParamCollection* params);
    ~OffsetScreen() override;

    void setpData(OffsetParamCollection* params);
    void setpData() {}
    void updateParameters(bool, int channel);

    void layout() override;
    void registerDisplays() override;
    void setDefaultFormObject() override;
    void draw() override;
    tSorrelEvent onEvent(tSorrelEvent e) override;
    void synchronizeParameters() override;

    // IOffsetScreen: opened once, drawn and focused at every show.
    void showScreen() override;
    void hideScreen() override;
    bool numericFieldFocused() override;

    void checkForSensor() override;
    bool isCurrentScreen() override { return isCurrent(); }
    void synchronizeScreen() override { synchronizeParameters(); }
    void checkOffsetDisplayCouplings();
    void checkDutyCycleDisplayCouplings();
    void checkDisplayCouplings();
    void updateFDOTableInfo();
    void updateCalFacTableInfo();
    // The collection's couplings, in the task that switched the setting; a
    // lock held by another task is not waited for (the next entry redraws).
    void offsetSwitched();
    void dutyCycleSwitched();

    CTextualObjFormDisplay offsetValue, dutyCycleValue, calFactor;
    OffsetParamCollection* parameters = nullptr;
    CTextDisplay screenTitle, fdoTableTitle, fdoTitle, fdoAtLabel, fdoValue, fdoFrequency;
    CTextDisplay calFacTableTitle, calFacTitle, calFacAtLabel, calFacValue, calFacFrequency;
    CVellochButtonDisplay fdoButton, calFacButton;
    CScrollingCheckBoxFormDisplay dutyCycle, offset;

private:
    void sensorConnected();
    void sensorDisconnected();
    void setTitle(int channel);
    void applyPending();
    template <class Change>
    void coupling(Change change);

    bool sensorWasConnected = false;
    Item offsetScreenLines = 0;
    char offsetValueString[kRowValueText] = "";
    char fdoFrequencyString[kRowFrequencyText] = "";
    char fdoTableNameString[kRowTableName] = "";
    char calFacValueString[kRowCalFacText] = "";
    char calFacFrequencyString[kRowFrequencyText] = "";
    char calFacTableNameString[kRowTableName] = "";
    std::unique_ptr<CurrentElementBool> offsetOn, dutyCycleOn;
    std::atomic<bool> pending{false};
};

void fdoCallback(CVellochButtonDisplay* button);
void calFacCallback(CVellochButtonDisplay* button);

// The channel last chosen with the input-settings screen's channel toggle
// (0 to 3), shared by the screens of that channel.
extern std::atomic<int> tempChannel;

// Made once, in task FPAN (null before); the tasks whose state changes the
// screen follows (SCPI, the channels) read it, so it is loaded and stored
// atomically.
extern AtomicPointer<OffsetScreen> offsetScreen;
IOffsetScreen* offsetScreen_create();
