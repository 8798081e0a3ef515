// The small CCDF screen inside the expanded CCDF table: the two read-out
// points of the statistics of the channel shown (a probability in percent
// and a level in dB), the level exceeded with that probability, the
// probability of that level, and the sample count and the count so far in
// millions.  The expanded table tells it of new results and of run and stop
// (through the screens' manager).
#pragma once

#include <atomic>

#include "sorrel/basic/atomic_pointer.h"
#include "sorrel/display/scrolling_textual_obj_display.h"
#include "sorrel/display/text_display.h"
#include "sorrel/display/textual_obj_display.h"
#include "src/display/sorrelScreens/setup_screen.h"
#include "src/display/sorrelScreens/small_ccdf_params.h"
#include "src/fpanel/fpan_screens.h"

class SmallCCDFScreen : public SetupScreen, public ISmallCCDFScreen {
public:
    explicit SmallCCDFScreen(SmallCCDFParamCollection* params);
    ~SmallCCDFScreen() override;

    void setpData(SmallCCDFParamCollection* params);

    void layout() override;
    void registerDisplays() override;
    void setDefaultFormObject() override;
    void draw() override;
    tSorrelEvent onEvent(tSorrelEvent e) override;
    // The four results drawn, then the form (while shown).
    void synchronizeParameters() override;

    // The four result texts of the channel, from its CCDF controller: run
    // in the task that updates the table, which waits there for a valid
    // result.
    void updatescreen(channel_t channel) override;
    void settracestatus(bool running) override { trace_state = running; }
    bool traceStatus() const { return trace_state; }

    // Opened once, then drawn and its default field focused at every show.
    void showScreen() override;
    void hideScreen() override;
    bool numericFieldFocused() override;
    bool isCurrentScreen() override;
    void synchronizeScreen() override { synchronizeParameters(); }

    CScrollingTextualObjFormDisplay xScaledB;
    CScrollingTextualObjFormDisplay yScalePer;
    SmallCCDFParamCollection* parameters = nullptr;
    CTextualObjDisplay m_display_per;
    CTextualObjDisplay m_display_dB;
    CTextualObjDisplay m_display_sample;
    CTextualObjDisplay m_display_elapsed;
    CTextDisplay m_sampleTitle;
    CTextDisplay m_elapsedTitle;

private:
    std::atomic<bool> trace_state{true};
};

// Made once, in task FPAN (null before); the tasks whose state changes the
// screen follows (SCPI, the channels) read it, so it is loaded and stored
// atomically.
extern AtomicPointer<SmallCCDFScreen> smallCCDFScreen;
// Makes the one screen on the collection made before it (none without it).
ISmallCCDFScreen* smallCCDFScreen_create();
