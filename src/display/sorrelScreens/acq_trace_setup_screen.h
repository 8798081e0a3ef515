// The acquisition trace set-up screen of a peak channel (IST_ist_channel):
// X start, X scale per division, one vertical reference, the Y scale per
// division and the trace units (watts or dBm).  In watts the lower
// reference (Y Min) is shown and edited, in every other unit the upper one
// (Y Max), in the same place; only the shown one is in the focus ring.  The
// trace Y-scale commands ask it for a channel's units.
#pragma once

#include <atomic>
#include <cstdint>

#include "include/meas_types.h"
#include "sorrel/basic/atomic_pointer.h"
#include "sorrel/display/popup_enum_display.h"
#include "sorrel/display/scrolling_textual_obj_display.h"
#include "sorrel/display/text_display.h"
#include "src/display/sorrelScreens/acq_trace_setup_params.h"
#include "src/display/sorrelScreens/setup_screen.h"
#include "src/fpanel/fpan_screens.h"

class AcqTraceSetupScreen : public SetupScreen, public IAcqTraceSetupScreen {
public:
    AcqTraceSetupScreen();
    explicit AcqTraceSetupScreen(AcqTraceSetupParamCollection* params);
    ~AcqTraceSetupScreen() override;

    void setpData(AcqTraceSetupParamCollection* params);
    void setpData() {}

    void layout() override;
    void registerDisplays() override;
    void setDefaultFormObject() override;
    void draw() override;
    tSorrelEvent onEvent(tSorrelEvent e) override;
    void synchronizeParameters() override { draw(); }

    // The reference the units edit: watts shows Y Min, a logarithmic unit
    // Y Max; the ring relinked and the shown reference redrawn.
    void changeReference(TraceUnit units) override;
    // The channel's trace units (dBm for a channel without a trace);
    // any task.
    TraceUnit getUnits(int channel) override;

    // The collection's couplings, in the task that changed the state.  One
    // that finds the screens lock held by another task is not waited for
    // (that task may wait for the state's lock, held over the change): the
    // screen is drawn whole at its next entry.
    enum class Field { X_START, X_SCALE, Y_SCALE, Y_MAX, Y_MIN };
    void redrawField(Field f);
    // A units change: the reference switched, an open units list closed
    // while the screen is current, the shown reference redrawn.
    void unitsSwitched(TraceUnit units);
    // The Y fields' active functions switched with the units: the shown
    // reference and the Y scale redrawn.
    void activeFunctionsSwitched();

    // IAcqTraceSetupScreen: opened at its first show; made the current
    // window, drawn and its default field focused; taken away with its
    // focused field.  A synchronisation from a task that finds the screens
    // lock taken is left to the screen's next entry.
    void showScreen() override;
    void hideScreen() override;
    bool numericFieldFocused() override;
    bool isCurrentScreen() override { return isCurrent(); }
    void synchronizeScreen() override;

    CScrollingTextualObjFormDisplay traceStart, traceMax, traceMin, xScaleDiv, yScaleDiv;
    AcqTraceSetupParamCollection* parameters = nullptr;
    Item traceInfoBox = 0;
    CTextDisplay screenTitle, xScaleDivLabel, yScaleDivLabel;
    CVellochPopupEnumObjFormDisplay traceUnits;

private:
    CScrollingTextualObjFormDisplay& field(Field f);
    template <class Change>
    void coupling(Change change);
    void applyPending();
    void linearMaxEntry(int channel);

    std::atomic<bool> pending{false};
};

// The trace collection's screen.
// Made once, in task FPAN (null before); the tasks whose state changes the
// screen follows (SCPI, the channels) read it, so it is loaded and stored
// atomically.
extern AtomicPointer<AcqTraceSetupScreen> acqTraceForm;
IAcqTraceSetupScreen* acqTraceSetupScreen_create();
