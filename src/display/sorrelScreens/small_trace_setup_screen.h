// The small trace set-up form in the top-left corner of the trace control
// window: X start, X scale per division, one vertical reference and the Y
// scale per division of the trace channel (IST_ist_traceChannel).  In watts
// the lower reference (Y Min) is shown and edited, in every other unit the
// upper one (Y Max), in the same place; only the shown one is in the focus
// ring.  Every edit, save for Cancel and choice of termination keys is made
// for the channel the form shows.
#pragma once

#include <atomic>
#include <cstdint>

#include "sorrel/basic/atomic_pointer.h"
#include "sorrel/display/scrolling_textual_obj_display.h"
#include "src/display/sorrelScreens/setup_screen.h"
#include "src/display/sorrelScreens/small_trace_setup_params.h"
#include "src/fpanel/fpan_screens.h"

class SmallTraceSetupScreen : public SetupScreen, public ISmallTraceSetupScreen {
public:
    explicit SmallTraceSetupScreen(SmallTraceSetupParamCollection* params);
    ~SmallTraceSetupScreen() override;

    void setpData(SmallTraceSetupParamCollection* params);

    void layout() override;
    void registerDisplays() override;
    void setDefaultFormObject() override;
    void draw() override;
    tSorrelEvent onEvent(tSorrelEvent e) override;
    void synchronizeParameters() override { draw(); }

    // The reference the units edit: 0 (watts) shows Y Min, any other value
    // Y Max; the ring relinked and the shown reference redrawn.
    void changeReference(TraceUnit units) override;
    // The acquisition trace collection's units change, in the task that
    // made it: followed while the form is the current window.  A screens
    // lock held by another task is not waited for: the next draw follows.
    void followUnits(TraceUnit units);

    // ISmallTraceSetupScreen: shown in its window inside the trace control
    // window (opened at the first show), its default field focused; hidden
    // with its focused field.  A synchronisation from a task that finds the
    // screens lock taken is left to the next draw.
    void showScreen() override;
    void hideScreen() override;
    bool numericFieldFocused() override;
    bool isCurrentScreen() override { return isCurrent(); }
    void synchronizeScreen() override;
    CVellochBaseWindow* formWindow() override { return this; }

    CScrollingTextualObjFormDisplay traceStart, xScaleDiv, traceMax, traceMin, yScaleDiv;
    SmallTraceSetupParamCollection* parameters = nullptr;

private:
};

// The screen the acquisition trace collection switches with the units.
// Made once, in task FPAN (null before); the tasks whose state changes the
// screen follows (SCPI, the channels) read it, so it is loaded and stored
// atomically.
extern AtomicPointer<SmallTraceSetupScreen> smallTraceForm;
ISmallTraceSetupScreen* smallTraceSetupScreen_create();
