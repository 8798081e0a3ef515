/*
 * Shows the trigger settings beside the graph and keeps the focus chain in step with trigger
 * source and mode. The constructor binds the fields and watches both members; a change of either
 * reaches update, which reads the two values from the state, changes links and pens, and draws the
 * affected fields. The flags modeInChain and levelInChain record which fields can be reached, and
 * linkExternal derives the external button's links from them. A helper that changes a flag must
 * therefore do so before it calls linkExternal.
 */
#include "src/display/sorrelScreens/trigger_control_screen.h"

#include "src/fpanel/fpan_windows.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr int kNormalMode = 0, kAutoLevelMode = 1;

}  // namespace

TriggerControlScreen::TriggerControlScreen(TriggerParams* params)
    : CGraphControlFrame(&triggerControlWindow, TRIGGER_TAB, 240.0, 234), parameters(params) {
    setpData(params);
    // Both buttons work on the same source member and differ only in the constant each one is
    // given.
    internalTrigger.open(&params->trigSource, &params->trigSource, kInternalSource);
    externalTrigger.open(&params->trigSource, &params->trigSource, kExternalSource);
    traceOne.open(&traceData, &xAxis, &yAxis);
    // update acts on these two subjects alone; a notice from another one changes no link and draws
    // nothing.
    watch(&params->trigSource);
    watch(&params->trigMode);
    init = 0;
}

void TriggerControlScreen::setpData(TriggerParams* m) {
    bindGraph(*m);
    trigMode.setpData(&m->trigMode);
    trigLevel.setpData(&m->trigLevel);
    trigDelay.setpData(&m->trigDelay);
    trigSlope.setpData(&m->trigSlope);
    trigHoldoff.setpData(&m->trigHoldoff);
    trigHysteresis.setpData(&m->trigHysteresis);
    trigOutput.setpData(&m->trigOutput);
}

void TriggerControlScreen::layout() {
    layoutGraph();
    placeText(triggerSource, "Trigger Source:", 5, 117, PEN_BLACK, PEN_LIGHT_GREY);
    placeText(internalTrigger.label, "Int", 110, 117, PEN_BLACK, PEN_LIGHT_GREY);
    internalTrigger.radioButton.setPos(130, 119);
    placeText(externalTrigger.label, "Ext", 150, 117, PEN_BLACK, PEN_LIGHT_GREY);
    externalTrigger.radioButton.setPos(170, 119);
    placeValueField(trigSlope, 5, 137, 50, 137, 50);
    placeValueField(trigMode, 110, 137, 180, 137, 50);
    placeValueField(trigDelay, 5, 157, 50, 157, 50);
    placeValueField(trigLevel, 110, 157, 180, 157, 50);
    placeValueField(trigHoldoff, 5, 177, 50, 177, 50);
    placeValueField(trigHysteresis, 110, 177, 180, 177, 50);
    placeValueField(trigOutput, 5, 197, 50, 197, 50);

    linkField(internalTrigger, &externalTrigger, &externalTrigger, &trigOutput, &trigSlope);
    linkField(externalTrigger, &internalTrigger, &internalTrigger, &trigMode, &trigHysteresis);
    linkField(trigMode, &trigSlope, &trigSlope, &externalTrigger, &externalTrigger);
    linkField(trigSlope, &trigMode, &trigMode, &internalTrigger, &trigDelay);
    // Delay and holdoff get their right and left links from noModeNav at the end of layout, and
    // other ones from modeNav when the level is usable.
    linkField(trigDelay, nullptr, nullptr, &trigSlope, &trigHoldoff);
    linkField(trigHoldoff, nullptr, nullptr, &trigDelay, &trigOutput);
    linkField(trigOutput, &internalTrigger, &trigHoldoff, &trigHoldoff, &internalTrigger);
    // Level and hysteresis start without links and outside the chain; modeNav connects them.
    linkField(trigLevel, nullptr, nullptr, nullptr, nullptr);
    linkField(trigHysteresis, nullptr, nullptr, nullptr, nullptr);
    // Must come before noModeNav, whose call of linkExternal reads the flag. With the mode in the
    // chain and the level out of it, both up and down from the external button then lead to the
    // mode field, replacing the links set above.
    modeInChain = true;
    look(trigMode, true);
    noModeNav();
}

void TriggerControlScreen::registerDisplays() {
    takeWindow();
    registerDisplay(&yAxis);
    registerDisplay(&xAxis);
    registerDisplay(&traceOne);
    registerDisplay(&triggerSource);
    registerDisplay(&internalTrigger);
    registerDisplay(&externalTrigger);
    registerDisplay(&trigMode);
    registerDisplay(&trigLevel);
    registerDisplay(&gateOneMarkerOneDisplay);
    registerDisplay(&gateOneMarkerTwoDisplay);
    registerDisplay(&trigSlope);
    registerDisplay(&trigHoldoff);
    registerDisplay(&trigHysteresis);
    registerDisplay(&trigOutput);
    registerDisplay(&trigDelay);
    setDefaultFormObject();
    drawTabs();
}

void TriggerControlScreen::setDefaultFormObject() { pCurrentFormDisplay = &trigMode; }

// The source is read from the variable the buttons set, its first element
// as the model's member reads it: the external input removes mode, level and
// hysteresis, a channel's own trigger gives the mode back and, in the normal
// mode, level and hysteresis.  The bus, hold and immediate sources change
// nothing.
void TriggerControlScreen::update(ISubject* subject) {
    Is_Handle is = getQzlHandles() != nullptr ? getQzlHandles()->Istate() : nullptr;
    if (is == nullptr || parameters == nullptr) return;
    Qzl_GenericEnum source = 0, mode = 0;
    // If either read fails, links, flags and pens stay as they were. Both values are needed
    // whichever member changed, because the source decides whether the mode may bring the level
    // back.
    if (is->safeReadAtomic(is, IST_trig_source_tmp, &source, 0, QZL_TYPE_ENUM) != hap_OK) return;
    if (is->safeReadAtomic(is, IST_tovanSorrelTempTrigMode, &mode, 0, QZL_TYPE_ENUM) != hap_OK) return;
    const bool external = source == kExternalSource;
    const bool internal = source == 0 || source == 1;
    if (subject == &parameters->trigSource) {
        if (external) {
            // The order of these two does not affect the result: they set different links and
            // flags, and the second call of linkExternal sees both flags cleared.
            noModeNav();
            noModeAccess();
        } else if (internal) {
            modeAccess();
            // In any other mode the level and hysteresis keep the state they already had, so after
            // an external source they remain grey.
            if (mode == kNormalMode) modeNav();
        }
        redrawFields();
    } else if (subject == &parameters->trigMode) {
        // Auto level removes level and hysteresis whatever the source is. The normal mode brings
        // them back only if the source is not external: with the external source and mode 0, the
        // fields are just drawn again.
        if (mode == kAutoLevelMode)
            noModeNav();
        else if (mode == kNormalMode && !external)
            modeNav();
        redrawFields();
    }
}

// Changes pens only; what is on the display follows when the field is drawn, which redrawFields
// does after an update.
void TriggerControlScreen::look(CTextualObjFormDisplay& field, bool usable) {
    const PenId background = usable ? PEN_WHITE : PEN_LIGHT_GREY;
    const PenId text = usable ? PEN_BLACK : PEN_GREY;
    field.value.setBackground(background);
    field.frame.setBackground(background);
    field.setLoBackgroundPen(background);
    field.value.setTextColor(text);
    field.label.setTextColor(text);
}

void TriggerControlScreen::modeAccess() {
    trigSlope.setRightDisplay(&trigMode);
    trigSlope.setLeftDisplay(&trigMode);
    modeInChain = true;
    look(trigMode, true);
    linkExternal();
}

// Right and left from the slope now pass over the greyed mode field, to the delay and the internal
// button.
void TriggerControlScreen::noModeAccess() {
    trigSlope.setRightDisplay(&trigDelay);
    trigSlope.setLeftDisplay(&internalTrigger);
    modeInChain = false;
    look(trigMode, false);
    linkExternal();
}

// Joins the right column from mode through level and hysteresis down to the external button, and
// ties level to delay and hysteresis to holdoff sideways. The mode's up link is not set here
// because layout and noModeNav both point it to the external button.
void TriggerControlScreen::modeNav() {
    trigHysteresis.setDownDisplay(&externalTrigger);
    trigHysteresis.setUpDisplay(&trigLevel);
    trigHysteresis.setRightDisplay(&trigHoldoff);
    trigHysteresis.setLeftDisplay(&trigHoldoff);
    trigMode.setDownDisplay(&trigLevel);
    trigLevel.setDownDisplay(&trigHysteresis);
    trigLevel.setUpDisplay(&trigMode);
    trigLevel.setRightDisplay(&trigDelay);
    trigLevel.setLeftDisplay(&trigDelay);
    trigDelay.setRightDisplay(&trigLevel);
    trigDelay.setLeftDisplay(&trigLevel);
    trigHoldoff.setRightDisplay(&trigHysteresis);
    trigHoldoff.setLeftDisplay(&trigHysteresis);
    levelInChain = true;
    look(trigLevel, true);
    look(trigHysteresis, true);
    linkExternal();
}

// Closes the gap left by level and hysteresis: right and left from delay and holdoff now run along
// the left column, and the mode leads only to the external button. The two greyed fields keep
// their own links, but no field still in the chain leads to them.
void TriggerControlScreen::noModeNav() {
    trigDelay.setRightDisplay(&trigHoldoff);
    trigDelay.setLeftDisplay(&trigSlope);
    trigHoldoff.setRightDisplay(&trigOutput);
    trigHoldoff.setLeftDisplay(&trigDelay);
    trigMode.setUpDisplay(&externalTrigger);
    trigMode.setDownDisplay(&externalTrigger);
    levelInChain = false;
    look(trigLevel, false);
    look(trigHysteresis, false);
    linkExternal();
}

// Up and down from the external button reach the mode field while it can be
// used, from below through the hysteresis while that is in the chain; with
// the mode greyed they go to the output and the slope, as from the internal
// button (chosen), so that no key lands on a greyed field.
void TriggerControlScreen::linkExternal() {
    if (!modeInChain) {
        externalTrigger.setUpDisplay(&trigOutput);
        externalTrigger.setDownDisplay(&trigSlope);
    } else {
        // The cast gives the conditional one base pointer type. With both flags set, up goes to
        // hysteresis and down to mode; with only modeInChain set, both go to mode.
        externalTrigger.setUpDisplay(levelInChain ? static_cast<CFormKeyHandler*>(&trigHysteresis) : &trigMode);
        externalTrigger.setDownDisplay(&trigMode);
    }
}

// Drawn whole: a greyed field changes its text pens too.
void TriggerControlScreen::redrawFields() {
    // These are the three fields that look is applied to, so a further field that can turn grey
    // needs its draw here.
    trigMode.draw();
    trigLevel.draw();
    trigHysteresis.draw();
}
