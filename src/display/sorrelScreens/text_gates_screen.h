// The text gates set-up screen: the start and length of the four time gates
// of a peak channel (IST_ist_channel), as numbers entered in seconds.  While
// one of the channel's perpetual gates is on and the channel is triggered
// (not free running), that gate's row is greyed and left out of the focus
// ring; every draw takes the rule again.
#pragma once

#include "sorrel/basic/atomic_pointer.h"
#include "sorrel/display/text_display.h"
#include "sorrel/display/textual_obj_display.h"
#include "src/display/sorrelScreens/setup_screen.h"
#include "src/display/sorrelScreens/text_gates_params.h"
#include "src/fpanel/fpan_screens.h"

class TextGatesSetupScreen : public SetupScreen, public ITextGatesSetupScreen {
public:
    explicit TextGatesSetupScreen(TextGatesParamCollection* params);
    ~TextGatesSetupScreen() override;

    void setpData(TextGatesParamCollection* params);

    void layout() override;
    void registerDisplays() override;
    void setDefaultFormObject() override;
    void draw() override;
    tSorrelEvent onEvent(tSorrelEvent e) override;
    // Drawn again (after preset and recall).
    void synchronizeParameters() override;

    // The default field while perpetual gating applies, and the rule itself:
    // the perpetual gate's row greyed and out of the ring.
    void setPerpetualGateDefFormObj();
    void updateForPerpetualGating();

    // Opened once, drawn and focused at every show; hidden with its focused
    // field.
    void showScreen() override;
    void hideScreen() override;
    // The screen is current and a gate field is focused.
    bool numericFieldFocused() override;
    bool isCurrentScreen() override;
    void synchronizeScreen() override { synchronizeParameters(); }

    CTextualObjFormDisplay gateOneStart, gateOneLength;
    CTextualObjFormDisplay gateTwoStart, gateTwoLength;
    CTextualObjFormDisplay gateThreeStart, gateThreeLength;
    CTextualObjFormDisplay gateFourStart, gateFourLength;
    TextGatesParamCollection* parameters = nullptr;
    Item textGatesSetupScreenLines = 0;
    CTextDisplay screenTitle;

    // The fields of gate row r (1 to 4).
    CTextualObjFormDisplay& startField(int row);
    CTextualObjFormDisplay& lengthField(int row);

private:
    void setTitle();
    void placeFields();
    // Chains the fields of the rows whose bits (1 << (row - 1)) are set.
    void chain(unsigned rows);
    bool perpetualGatingApplies();

};

// The channel whose gates the screen shows: IST_ist_channel.
int textGates_channel();

// Made once, in task FPAN (null before); the tasks whose state changes the
// screen follows (SCPI, the channels) read it, so it is loaded and stored
// atomically.
extern AtomicPointer<TextGatesSetupScreen> textGatesSetupScreen;
// Makes the one screen on the collection made before it (none without it).
ITextGatesSetupScreen* textGatesScreen_create();
