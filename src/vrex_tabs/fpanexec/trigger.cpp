// Menu actions of the trigger menu: its keys lead on only while the present
// measurement set-up gives their settings a meaning, and are greyed
// otherwise; and the termination of the trigger's enumeration entries.
#include "src/display/display.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"

namespace {

bool fitted(const Channel* c) { return c != nullptr && c->sensor != nullptr && c->sensor->type.series != NO_SENSOR; }

// The acquisition menu of `own` may be opened unless it free-runs while the
// other channel holds a sensor in the other mode that does not free-run.
bool acquisitionAllowed(channel_t own, channel_t other) {
    const Channel* a = channels[own];
    const Channel* b = channels[other];
    if (!fitted(a)) return false;
    return !fitted(b) || a->sensor->mode == b->sensor->mode || trigger_getAcquisitionMode(other) == ACQ_FREE_RUN ||
           trigger_getAcquisitionMode(own) != ACQ_FREE_RUN;
}

std::ptrdiff_t colour(bool allowed) { return allowed ? FP_LABEL_NORMAL : FP_LABEL_GREYED; }

void goTo(void* menuHandle, const Fp2_MenuData* menu) {
    auto* m = static_cast<Fp2_MenuHandle>(menuHandle);
    m->menu(m, menu);
}

}  // namespace

// Settings, acquisition of A and of B, statistical settings: each goes on
// when allowed.
void W_X_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* menuHandle, void*, void*) {
    if (fpanel_isTriggerSettingsValid()) goTo(menuHandle, MENU_TriggerSettingsMenu);
}
void W_Y_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* menuHandle, void*, void*) {
    if (acquisitionAllowed(CHANNEL_A, CHANNEL_B)) goTo(menuHandle, MENU_TrigAcquisitionChAMenu);
}
void W_Z_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* menuHandle, void*, void*) {
    if (acquisitionAllowed(CHANNEL_B, CHANNEL_A)) goTo(menuHandle, MENU_TrigAcquisitionChBMenu);
}
void W_a_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* menuHandle, void*, void*) {
    if (fpanel_isStatSettTriggerSettingsValid()) goTo(menuHandle, MENU_StatisticalSettingsMenu);
}

void W_w_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = colour(fpanel_isTriggerSettingsValid());
}
void W_x_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = colour(acquisitionAllowed(CHANNEL_A, CHANNEL_B));
}
void W_y_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = colour(acquisitionAllowed(CHANNEL_B, CHANNEL_A));
}
void W_z_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = colour(fpanel_isStatSettTriggerSettingsValid());
}

// "Enter" of the trigger's enumeration entries.
void W_L_fp_execute_0(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    vantor1_printf(logLevelDebug, "In Termination for trigger\n");
    if (af != nullptr) af->clearAFStack(af);
    restorePopUpArea();
}
