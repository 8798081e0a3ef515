// Menu actions of the trigger settings and acquisition menus: the
// acquisition modes of A and B, the keys of the two settings pages that
// lead on, and the colours that grey what the source or the sensor's mode
// leaves without a meaning.
#include "src/display/time_entry.h"
#include "src/display/undo.h"
#include "src/display/window_items.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/mcat_table.h"

namespace {

const sensor* sensorOf(channel_t c) {
    const Channel* ch = channels[c];
    return ch == nullptr || ch->sensor == nullptr || ch->sensor->type.series == NO_SENSOR ? nullptr : ch->sensor;
}

bool internalSource() {
    const trigger_source_t s = fpanel_selectedTriggerSource();
    return s == INTernal || s == INTernal1 || s == INTernal2;
}

// The acquisition mode set for a channel with a sensor, and its menu left;
// without a sensor the menu stays.
void acquire(void* menuHandle, channel_t c, acquisitionMode_t mode) {
    if (sensorOf(c) == nullptr) return;
    trigger_acquisitionModeChange(c, mode);
    auto* m = static_cast<Fp2_MenuHandle>(menuHandle);
    m->popMenu(m);
}

void show(void* menuHandle, const Fp2_MenuData* menu) {
    auto* m = static_cast<Fp2_MenuHandle>(menuHandle);
    m->menu(m, menu);
}

constexpr Fp2_SopcType kUseSopc{FP2_USE_SOPC};
constexpr Qzl_Int8 kAllRoles = 7;   // keypad, step keys and knob

bool autoLevel(int c) { return istReadEnum(IST_trig_level_auto, c, 0) != 0; }

// The settings channel's entry of `afun` started over its undo copy, in
// the termination menu `term`.
void startEntry(Fp2_AFHandle af, void* menuHandle, const Is_IdStruct* id, Fp2_AFPtr afun, const Fp2_MenuData* term) {
    const int c = fpanel_triggerSettingsChannel();
    display_saveCurrentIState(id, nullptr, uint16_t(c));
    show(menuHandle, term);
    if (af != nullptr) af->activate(af, afun, kAllRoles, &kUseSopc, Qzl_Int32(1), Qzl_Int32(c + 1));
}

// Delay and holdoff mean something with an internal source, or with the
// external one while the triggered channel's sensor is in peak mode.
bool timingAvailable() {
    if (internalSource()) return true;
    const sensor* s = sensorOf(fpanel_getTriggeredChannel());
    return fpanel_selectedTriggerSource() == EXTernal && s != nullptr && s->mode == PEAK_MODE;
}

void startTimeEntry(Fp2_AFHandle af, void* menuHandle, const Is_IdStruct* id, Fp2_AFPtr afun,
                    const Fp2_MenuData* term) {
    if (!timingAvailable()) return;
    const int c = fpanel_triggerSettingsChannel();
    display_saveCurrentIState(id, nullptr, uint16_t(c));
    display_normalizeTime(Is_Index(c), id);
    if (af != nullptr) af->activate(af, afun, kAllRoles, &kUseSopc, Qzl_Int32(1), Qzl_Int32(c + 1));
    show(menuHandle, term);
}

}  // namespace

void W_O_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) {
    acquire(m, CHANNEL_A, ACQ_SINGLE_TRIG);
}
void W_P_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) {
    acquire(m, CHANNEL_A, ACQ_CONT_TRIG);
}
void W_Q_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) {
    acquire(m, CHANNEL_A, ACQ_FREE_RUN);
}
void W_R_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) {
    acquire(m, CHANNEL_B, ACQ_SINGLE_TRIG);
}
void W_S_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) {
    acquire(m, CHANNEL_B, ACQ_CONT_TRIG);
}
void W_T_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) {
    acquire(m, CHANNEL_B, ACQ_FREE_RUN);
}

// Source: with a sensor on the triggered channel and a real source.
void W_U_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) {
    if (sensorOf(fpanel_getTriggeredChannel()) != nullptr && fpanel_isRealTriggerSource())
        show(m, MENU_TriggerSourceMenu);
}
// Mode: with an internal source (INTernal too, though its label is greyed).
void W_V_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) {
    if (internalSource()) show(m, MENU_TriggerModeMenu);
}
// Slope stepped: the window items that show it are redrawn.
void W_Z_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    infoWindowUpdate(IST_trig_slope);
}

// The level mode's colour: normal for the sources " Ch.A" and " Ch.B".
void W_X_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    const trigger_source_t s = fpanel_selectedTriggerSource();
    *r = s == INTernal1 || s == INTernal2 ? FP_LABEL_NORMAL : FP_LABEL_GREYED;
}
// Delay and holdoff: normal while the triggered channel's sensor is in peak mode.
void W_Y_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    const sensor* s = sensorOf(fpanel_getTriggeredChannel());
    *r = s != nullptr && s->mode == PEAK_MODE ? FP_LABEL_NORMAL : FP_LABEL_GREYED;
}

// Level: the level, or greyed the automatic level, of an internal source;
// no label with another.  (The engine's labelKeyAF takes the active
// function's own sub-operation, the settings channel's.)
void W_X_fp_execute_5(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void* menuHandle, void*, void*) {
    if (!internalSource()) return;
    auto* m = static_cast<Fp2_MenuHandle>(menuHandle);
    const bool automatic = autoLevel(fpanel_triggerSettingsChannel());
    Mcat_Handle* mcat = af == nullptr ? nullptr : af->mcatHandle;
    const char* format = mcat == nullptr ? "" : mcat->getMessage(mcat, MESS_trigLevel);
    m->labelKeyAF(m, format, 0, 0, automatic ? FP_LABEL_GREYED : FP_LABEL_NORMAL, 0,
                  automatic ? AFUN_trigAutoLevel : AFUN_trigLevel, &fp2_useTables);
}
// The level entry, in normal level mode of an internal source only.
void W_W_fp_execute_5(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void* menuHandle, void*, void*) {
    if (!internalSource() || autoLevel(fpanel_triggerSettingsChannel())) return;
    startEntry(af, menuHandle, IST_trig_level, AFUN_trigLevel, MENU_dbmTerminationMenu);
}
void W_Y_fp_execute_5(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void* menuHandle, void*, void*) {
    startTimeEntry(af, menuHandle, IST_trig_delay, AFUN_trigDelay, MENU_secTerminationMenu);
}
void W_a_fp_execute_6(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void* menuHandle, void*, void*) {
    startTimeEntry(af, menuHandle, IST_trig_holdoff, AFUN_trigHoldoff, MENU_secTerminationTrigHoldoffMenu);
}
// Hysteresis: its key's chain calls this only while it is available.
void W_b_fp_execute_6(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void* menuHandle, void*, void*) {
    startEntry(af, menuHandle, IST_trig_hysteresis, AFUN_trigHysteresis, MENU_dbTerminationMenu);
}
