// The measurement set-up screen: the one or two feeds of the selected
// measurement window (channel, gate, measurement mode), the feed function
// and combination, the hold, the display offset, the relative reference,
// the limits and the recorder output with its range.  It owns the feed
// rules (which feed fields are usable and how the focus walks around the
// others), the warnings before a choice that does not go with recorder
// auto-scaling, and the values saved just before a front-panel edit with
// the flags that tell the collection an edit came from the front panel.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "include/channel.h"

#include "sorrel/basic/atomic_pointer.h"
#include "sorrel/display/button_display.h"
#include "sorrel/display/check_box_display.h"
#include "sorrel/display/popup_enum_display.h"
#include "sorrel/display/text_display.h"
#include "sorrel/display/textual_obj_display.h"
#include "src/display/sorrelScreens/meas_setup_params.h"
#include "src/display/sorrelScreens/setup_screen.h"
#include "src/fpanel/fpan_screens.h"

class MeasSetupScreen : public SetupScreen, public IMeasSetupScreen {
public:
    MeasSetupScreen();
    explicit MeasSetupScreen(MeasSetupParameters* params);
    ~MeasSetupScreen() override;

    void setpData(MeasSetupParameters* params);
    void setpData() {}

    void layout() override;
    void registerDisplays() override;
    void setDefaultFormObject() override;
    void draw() override;
    void reDraw() override;
    tSorrelEvent onEvent(tSorrelEvent e) override;
    void updateScreen() override;
    void synchronizeParameters() override;

    // IMeasSetupScreen: over the measurement area in its window, opened and
    // laid out anew at every show.
    void showScreen() override;
    void hideScreen() override;
    bool numericFieldFocused() override;
    void synchronizeScreen() override { synchronizeParameters(); }
    bool isCurrentScreen() override { return isCurrent(); }

    // The collection's couplings, in the task that changed the state.  One
    // that finds the screens lock held by another task is not waited for
    // (that task may wait for the state's lock, held over the change): the
    // screen takes the whole state again at its next entry.
    void updateFeedFunc(bool on);
    void updateOffsetCheck(bool on);
    void updateRelativeCheck(bool on);
    void updateLimitsCheck(bool on);
    void updateRecorderOutput(bool on);
    void UpdateRecorderOutputList(bool) {}
    // An auto recorder output of the selected window made fixed, its
    // recorder's auto-scaling off (direct state writes).
    void switchRecorderOutput();

    void UpdateFeedContext();
    void ChangeOffetValueContext(bool on);
    void ChangeRelativeContext(bool on);
    void ChangeLimitsMinMaxContext(bool on);
    void ChangeRecorderMinMaxContext(bool on);
    void UpdateRelativeValue();

    // What the last front-panel edit started from.
    int OldChannel() const { return m_oldChannel; }
    int OldGate() const { return m_oldGate; }
    int OldFeedFunction() const { return m_oldFeedFunction; }
    int OldFeedCombination() const { return m_oldFeedCombination; }
    int FeedNum() const { return m_feedNum; }
    int OldMeasMode(int feed) const { return feed == 0 || feed == 1 ? m_oldMeasMode[feed] : 0; }
    int OldMeasHold(window_t w) const {
        const int i = int(w);
        return i >= 0 && i < 4 ? m_oldMeasHold[i] : 0;
    }
    bool IsFrontPanelUpdate() const { return m_isFrontPanelUpdate; }
    void ClearFrontPanelUpdate() { m_isFrontPanelUpdate = false; }
    bool IsFpRecorderUpdate() const { return m_isFpRecorderUpdate; }
    void ClearFpRecorderUpdate() { m_isFpRecorderUpdate = false; }

    // The gate saved for a Cancel of gate entry: the gate number's
    // variable and its flat element.
    const Is_IdStruct* gateCancelVariable() const { return gateCancel; }

    // The fields, in declaration order.
    CTextualObjFormDisplay m_limitsMin, m_limitsMax, m_offsetValue, m_recorderMin, m_recorderMax;

private:
    friend void relativeActionCallback();
    void saveChannel(int feed);
    void saveMeasMode(int feed);
    tSorrelEvent gateEntry(int feed);
    tSorrelEvent windowUnitsEntry(const Is_IdStruct* v, Fp2_AFPtr af, int language, int index, int subop);
    void showRecorderWarningForComb();
    CFormKeyHandler* focusedField();
    bool usable(CFormKeyHandler* f);
    static int window();
    // The contexts of every check box, the recorder output and the feeds
    // applied from the state.
    void applyState();
    // A coupling left for the next entry applied now.
    void applyPending();
    template <class Change>
    void coupling(Change change);

public:
    MeasSetupParameters* m_parameters = nullptr;
    DsWindow m_skWindow = 0;
    Item resultLineItem = 0;
    CTextDisplay m_screenTitle, m_measTitle, m_feed1Title;
    CTextDisplay m_feedHeads[4];   // over the channel, gate, measurement and combination fields
    CVellochPopupEnumObjFormDisplay m_feed1Chan;
    CTextualObjFormDisplay m_feed1Gate;
    CVellochPopupEnumObjFormDisplay m_feed1Meas, m_feedFunc;
    CTextDisplay m_feed2Title;
    CVellochPopupEnumObjFormDisplay m_feed2Chan;
    CTextualObjFormDisplay m_feed2Gate;
    CVellochPopupEnumObjFormDisplay m_feed2Meas, m_feedComb;
    CTextDisplay m_measHoldTitle;
    CVellochPopupEnumObjFormDisplay m_measHold;
    CScrollingCheckBoxFormDisplay m_offsetCheck, m_relativeCheck;
    CVellochButtonDisplay m_relativeAction;
    CTextDisplay m_relativeValue, m_resultTitle;
    CTextualObjDisplay m_relativeMeas;
    CTextDisplay m_limitsTitle;
    CScrollingCheckBoxFormDisplay m_limitsCheck;
    CVellochPopupEnumObjFormDisplay m_recorderOutput;

private:
    int m_oldChannel = 0;
    int m_oldGate = 0;
    int m_oldMeasMode[2] = {};
    int m_oldMeasHold[4] = {};
    std::atomic<bool> m_isFpRecorderUpdate{false};
    std::atomic<bool> m_isFrontPanelUpdate{false};
    int m_oldFeedFunction = 0;
    int m_oldFeedCombination = 0;
    int m_feedNum = 0;
    const Is_IdStruct* gateCancel = nullptr;
    std::atomic<bool> pending{false};   // a coupling that found the lock held
    // The screen is changing its own fields (whose objects then announce
    // it): couplings that reach it meanwhile are its own echo.  Under the
    // screens lock.
    int changing = 0;
    bool usableGate[2] = {}, usableMeas[2] = {}, combined = false;
    std::string relativeText;   // the text m_relativeValue shows
    std::unique_ptr<CurrentElementBool> offsetOn, relativeOn, limitsOn;
};

// The "Rel" button: the selected window's relative reference taken from its
// reading.
void relativeActionCallback();

// The one screen, made by measSetupScreen_create with the collection it
// makes (start-up hands it to the front panel as the screen's maker).
// Made once, in task FPAN (null before); the tasks whose state changes the
// screen follows (SCPI, the channels) read it, so it is loaded and stored
// atomically.
extern AtomicPointer<MeasSetupScreen> measSetupScreen;
IMeasSetupScreen* measSetupScreen_create();
