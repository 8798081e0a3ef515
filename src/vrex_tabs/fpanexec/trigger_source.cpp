// Menu actions of the trigger source and trigger mode lists and of the
// statistical settings: a source is taken only where the trigger helpers
// accept it, a level mode only with an internal source, the hysteresis is
// offered only in normal level mode, and the statistics' Mode and Counts
// only with a free-running dorrit head.
#include "src/display/channel_entries.h"
#include "src/display/undo.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/scpi/scpi_settings.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr Fp2_SopcType kUseSopc{FP2_USE_SOPC};

bool fitted(channel_t c) {
    const Channel* ch = channels[c];
    return ch != nullptr && ch->sensor != nullptr && ch->sensor->type.series != NO_SENSOR;
}
bool internalSource() {
    const trigger_source_t s = fpanel_selectedTriggerSource();
    return s == INTernal || s == INTernal1 || s == INTernal2;
}

bool sourceAllowed(trigger_source_t source, channel_t c) { return fitted(c) && fpanel_checkTriggerSource(source, c); }

void choose(void* menuHandle, trigger_source_t source, channel_t c) {
    if (!sourceAllowed(source, c)) return;
    scpi_trig_source(source, c);
    auto* m = static_cast<Fp2_MenuHandle>(menuHandle);
    m->popMenu(m);
}

std::ptrdiff_t colour(bool allowed) { return allowed ? FP_LABEL_NORMAL : FP_LABEL_GREYED; }

void levelMode(Fp2_AFHandle af, Qzl_GenericEnum mode) {
    if (!internalSource() || af == nullptr) return;
    af->setEnum(af, AFUN_trigLevelAuto, mode, &kUseSopc, Qzl_Int32(1), Qzl_Int32(fpanel_triggerSettingsChannel() + 1));
}

}  // namespace

// " Ext" on the triggered channel, " Ch.A" and " Ch.B" on their own.
void W_c_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) {
    choose(m, EXTernal, fpanel_getTriggeredChannel());
}
void W_d_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) {
    choose(m, INTernal1, CHANNEL_A);
}
void W_e_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) {
    choose(m, INTernal2, CHANNEL_B);
}
void W_a_fp_execRet_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = colour(sourceAllowed(EXTernal, fpanel_getTriggeredChannel()));
}
void W_b_fp_execRet_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = colour(sourceAllowed(INTernal1, CHANNEL_A));
}
void W_c_fp_execRet_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = colour(sourceAllowed(INTernal2, CHANNEL_B));
}

// " Norm" and " AutoLvl" (the chain has popped the mode menu already).
void W_f_fp_execute_6(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { levelMode(af, 0); }
void W_g_fp_execute_6(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { levelMode(af, 1); }

// 1 while the hysteresis is unavailable: any source but an internal one in
// normal level mode.
void W_Z_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = internalSource() && istReadEnum(IST_trig_level_auto, fpanel_triggerSettingsChannel(), 1) == 0 ? 0 : 1;
}

// The statistical settings: back to the menu below; Mode and Counts with a
// free-running dorrit head on A or B.
void W_h_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* menuHandle, void*, void*) {
    auto* m = static_cast<Fp2_MenuHandle>(menuHandle);
    m->popMenu(m);
}
void W_d_fp_execRet_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = fpanel_isFreeRunSensorConn(CHANNEL_A) || fpanel_isFreeRunSensorConn(CHANNEL_B) ? 1 : 0;
}
void W_e_fp_execRet_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = fpanel_isFreeRunSensorConn(CHANNEL_A) || fpanel_isFreeRunSensorConn(CHANNEL_B) ? 1 : 0;
}
// Counts: the entry of the sample count over its undo copy.
void W_i_fp_execute_6(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void* menuHandle, void*, void*) {
    display_saveCurrentIState(IST_sample_counts, nullptr, 0);
    display_normalizedSampleCounts(IST_sample_counts);
    if (af != nullptr) af->activate(af, AFUN_sampleCounts, 7, &kUseSopc, Qzl_Int32(1), Qzl_Int32(0));
    auto* m = static_cast<Fp2_MenuHandle>(menuHandle);
    m->menu(m, MENU_sampleCountsTerminationMenu);
}
