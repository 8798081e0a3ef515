// The trigger control screen: the graph frame with the trigger settings of
// its model: source (internal or external, two radio buttons), mode, level,
// delay, slope, hold-off, hysteresis and output.  The source and the mode
// decide which fields can be used: with the external source the mode, level
// and hysteresis are greyed and left out of the focus chain, with the
// automatic level the level and hysteresis.
#pragma once

#include "sorrel/display/radio_button_display.h"
#include "src/display/sorrelScreens/graph_control_frame.h"
#include "src/display/sorrelScreens/graph_screen_models.h"

class TriggerControlScreen : public CGraphControlFrame, public ITriggerControlScreen {
public:
    // The source values the two buttons select: the first channel's own
    // trigger and the external input.
    static constexpr int kInternalSource = 0;
    static constexpr int kExternalSource = 2;

    explicit TriggerControlScreen(TriggerParams* params);
    ~TriggerControlScreen() override { stopWatching(); }

    // The window's operations, as the menu actions call them.
    void open() override { CVellochBaseFormWindow::open(); }
    void draw() override { CVellochBaseFormWindow::draw(); }
    void close() override { CVellochBaseFormWindow::close(); }
    bool setFocus() override { return CVellochBaseFormWindow::setFocus(); }
    virtual void setpData(TriggerParams* params);
    void layout() override;
    void registerDisplays() override;
    void setDefaultFormObject() override;
    // The source and mode coupling, on a change of either member.
    void update(ISubject* subject) override;

    CTextDisplay triggerSource;
    CRadioButtonFormDisplay internalTrigger;
    CRadioButtonFormDisplay externalTrigger;
    CTextualObjFormDisplay trigMode;
    CTextualObjFormDisplay trigLevel;
    CTextualObjFormDisplay trigDelay;
    CTextualObjFormDisplay trigSlope;
    CTextualObjFormDisplay trigHoldoff;
    CTextualObjFormDisplay trigHysteresis;
    CTextualObjFormDisplay trigOutput;
    TriggerParams* parameters;  // not owned

private:
    void modeAccess();
    void noModeAccess();
    void modeNav();
    void noModeNav();
    void redrawFields();
    // The external button's neighbours by what the chain holds now.
    void linkExternal();
    // A field usable (pens 1 on 8) or greyed (9 on 16).
    static void look(CTextualObjFormDisplay& field, bool usable);

    bool modeInChain = true;
    bool levelInChain = false;
};
