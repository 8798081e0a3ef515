// Menu actions of the zero and calibration menus: the zero and calibration
// requests gated on the sensors fitted, the automatic zero and calibration
// of the dorrit and solban heads and of the USB sensors, the zero types of
// C and D, and the colours that grey what does not apply.
#include "include/ist_safe_write.h"
#include "src/display/requests.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/meas_state.h"
#include "src/meas/usb_sensor_link.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/measure_support.h"
#include "src/scpi/sense_channel.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/mcat_table.h"

namespace {

constexpr std::ptrdiff_t kNormal = 1;
constexpr std::ptrdiff_t kGreyed = 9;
constexpr uint32_t kAutoZeroQueryMs = 8000;

bool fitted(int c) { return scpi_hasSensor(channels[c]); }
bool switchable(int c) { return sense_isTSeries(c, DORRIT) || sense_isTSeries(c, SOLBAN); }
std::ptrdiff_t colour(bool normal) { return normal ? kNormal : kGreyed; }

void zero(int c) {
    if (fitted(c)) zeroRequest(static_cast<channel_t>(c));
}
void cal(int c) {
    if (fitted(c)) autoCalRequest(static_cast<channel_t>(c));
}
void zeroAndCal(int c) {
    if (!fitted(c)) return;
    zeroRequest(static_cast<channel_t>(c));
    autoCalRequest(static_cast<channel_t>(c));
}
void zeroType(int c, zeroType_t type) {
    zeroTypeRequest(static_cast<channel_t>(c), type);
    zeroRequest(static_cast<channel_t>(c));
}

// The automatic zero (or calibration) of a dorrit or solban head on A or B
// flipped; a new auto-zero state reconfigures the channel.
void flipAuto(int c, const Is_IdStruct* id, bool reconfigure) {
    if (!fitted(c) || !switchable(c)) return;
    IstSafeWriteBool(id, !istReadBool(id, c), c);
    if (reconfigure) scpi_sendEventToChannel(channels[c], MODE_CHANGE_EVENT);
}

// The USB sensor's automatic zero flipped from the sensor's own state; a
// sensor that does not answer leaves both the state and the sensor alone.
void flipUsbAutoZero(int c) {
    if (!fitted(c)) return;
    Qzl_Boolean on = 0;
    if (scpi_usb_sensor_send(c, "CAL:ZERO:AUTO?", 1, kAutoZeroQueryMs, USB_QZL_BOOLEAN, &on) != hap_OK) return;
    const Qzl_Boolean next = on ? 0 : 1;
    IstSafeWriteBool(IST_zero_auto, next, c);
    sense_usbSend(c, "%s %i", "CAL:ZERO:AUTO", static_cast<int>(next));
}

// A reference cal-factor key: a standard T-Series head carries its own
// factors, so the key shows a greyed "%"; otherwise the factor's value.
void refCalFactorLabel(Fp2_AFHandle af, void* menuHandle, int c, Mcat_Message message, Fp2_AFPtr afun) {
    auto* m = static_cast<Fp2_MenuHandle>(menuHandle);
    if (sense_isTSeriesStd(c)) {
        m->labelKey(m, "%", 0, 2, kGreyed, 0);
        return;
    }
    Mcat_Handle* mcat = af == nullptr ? nullptr : af->mcatHandle;
    const char* format = mcat == nullptr ? "" : mcat->getMessage(mcat, message);
    // The active function's own sub-operation is its channel's.
    m->labelKeyAF(m, format, 2, kNormal, kNormal, 0, afun, &fp2_useTables);
}

void refCalFactorPressed(Fp2_AFHandle af, void* menuHandle, Channel* channel, Fp2_AFPtr afun) {
    fpanel_sensorDependentKeyPressed(QV622X, static_cast<Fp2_MenuHandle>(menuHandle), af, channel, FP2_KEY_AF, afun,
                                     IST_cal_rcf, MENU_percentTerminationMenu);
}

}  // namespace

// Paging: the second page of either family.
void W_d_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* menuHandle, void*, void*) {
    auto* m = static_cast<Fp2_MenuHandle>(menuHandle);
    m->menu(m, MENU_ZeroCalUSBMenu2);
}
void W_e_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* menuHandle, void*, void*) {
    auto* m = static_cast<Fp2_MenuHandle>(menuHandle);
    m->menu(m, MENU_ZeroCalMenu2);
}

// Zero, calibration and both, each with its sensor.
void W_l_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { zero(CHANNEL_A); }
void W_A_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { zero(CHANNEL_A); }
void W_I_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { zero(CHANNEL_A); }
void W_m_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { zero(CHANNEL_B); }
void W_n_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (fitted(CHANNEL_A) && fitted(CHANNEL_B)) zeroRequestBothChannels();
}
void W_o_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { cal(CHANNEL_A); }
void W_p_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { cal(CHANNEL_B); }
void W_q_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { zeroAndCal(CHANNEL_A); }
void W_r_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { zeroAndCal(CHANNEL_B); }
void W_K_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { zeroAndCal(CHANNEL_C); }
void W_L_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { zeroAndCal(CHANNEL_D); }

// "Zero All": of the second USB page with any sensor, of the channel-A page
// with one on A, C or D.
void W_H_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (fitted(CHANNEL_A) || fitted(CHANNEL_B) || fitted(CHANNEL_C) || fitted(CHANNEL_D)) zeroRequestAllChannels();
}
void W_J_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (fitted(CHANNEL_A) || fitted(CHANNEL_C) || fitted(CHANNEL_D)) zeroRequestAllChannels();
}

// The zero types of C and D: the type sent, then the zero.
void W_D_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { zeroType(CHANNEL_C, INT); }
void W_E_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { zeroType(CHANNEL_C, EXT); }
void W_F_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { zeroType(CHANNEL_D, INT); }
void W_G_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { zeroType(CHANNEL_D, EXT); }

// Automatic zero and calibration of A and B, automatic zero of C and D.
void W_s_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    flipAuto(CHANNEL_A, IST_zero_auto, true);
}
void W_t_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    flipAuto(CHANNEL_B, IST_zero_auto, true);
}
void W_y_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    flipAuto(CHANNEL_A, IST_cal_auto, false);
}
void W_z_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    flipAuto(CHANNEL_B, IST_cal_auto, false);
}
void W_B_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { flipUsbAutoZero(CHANNEL_C); }
void W_C_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { flipUsbAutoZero(CHANNEL_D); }

// Colours: normal while the key can act, greyed otherwise.
void W_D_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = colour(fitted(CHANNEL_A));
}
void W_E_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = colour(fitted(CHANNEL_B));
}
void W_F_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = colour(fitted(CHANNEL_A) && fitted(CHANNEL_B));
}
void W_G_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = colour(switchable(CHANNEL_A));
}
void W_H_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = colour(switchable(CHANNEL_B));
}
void W_M_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = colour(fitted(CHANNEL_A) || fitted(CHANNEL_B) || fitted(CHANNEL_C) || fitted(CHANNEL_D));
}
void W_N_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = colour(fitted(CHANNEL_C));
}
void W_O_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = colour(fitted(CHANNEL_D));
}
void W_K_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = colour(sense_isUsb(CHANNEL_C));
}
void W_L_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = colour(sense_isUsb(CHANNEL_D));
}

// Branches: the zero-type key of C or D only with its sensor.
void W_I_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = fitted(CHANNEL_C) ? 1 : 0;
}
void W_J_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = fitted(CHANNEL_D) ? 1 : 0;
}

// The reference cal-factor keys of A and B: label and press.
void W_v_fp_execute_1(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void* menuHandle, void*, void*) {
    refCalFactorLabel(af, menuHandle, CHANNEL_A, MESS_ChA_RefCalFac, AFUN_refCalFacChA);
}
void W_x_fp_execute_1(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void* menuHandle, void*, void*) {
    refCalFactorLabel(af, menuHandle, CHANNEL_B, MESS_ChB_RefCalFac, AFUN_refCalFacChB);
}
void W_u_fp_execute_1(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void* menuHandle, void*, void*) {
    refCalFactorPressed(af, menuHandle, channelA, AFUN_refCalFacChA);
}
void W_w_fp_execute_1(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void* menuHandle, void*, void*) {
    refCalFactorPressed(af, menuHandle, channelB, AFUN_refCalFacChB);
}
