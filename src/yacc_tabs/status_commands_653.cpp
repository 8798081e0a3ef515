// The 652/653 status commands: the status message ("sm"), clear status
// ("cs"), the service-request mask ("*sre", "@1"), the status byte
// ("*stb?", "rv") and the identity ("?id").
#include <cstdio>
#include <cstring>

#include "include/meas_types.h"
#include "src/65x/wrappers_65x.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/yacc/language.h"
#include "src/yacc_tabs/actions_65x.h"
#include "src/yacc_tabs/grammar_65x.h"
#include "src/yacc_tabs/status_653.h"
#include "src/yacc_tabs/translation_653.h"

namespace {

// What the status message shows of the meter's state, read before the
// status lock is taken.
struct MeterView {
    int range[2];
    int filter[2];
    int units;
    bool reference;
    bool relative;
    bool unusable[2];  // locked out for zeroing and calibration, and not zeroed or not calibrated
};

int rangeField(int channel) {
    sensor_t s{};
    wChannel_sensorQ(&s, channel);
    if (!sensorPresent(s) || s.type != KESTO) return 11;
    int present = int(channel == 0 ? wChannelASensorRangeCheck() : wChannelBSensorRangeCheck());
    return (istReadEnum(IST_range_setting, channel) == 0 ? 10 : 0) + present;
}

int filterField(int channel) {
    int k = 0;
    deriveFilterLength_653(&k, channel, 0);
    return k + (istReadBool(IST_sense_average_count_auto, channel) ? 10 : 0);
}

bool unusable(int channel) {
    bool zeroed = channel == 0 ? wChannelAhaveZeroedCheck() : wChannelBhaveZeroedCheck();
    bool calibrated = channel == 0 ? wChannelAhaveCalibratedCheck() : wChannelBhaveCalibratedCheck();
    return wChannelABLockedCheck(channel) && (!zeroed || !calibrated);
}

MeterView readMeter() {
    MeterView v{};
    int w = int(istReadEnum(IST_active_window, 0));
    for (int c = 0; c < 2; ++c) {
        v.range[c] = rangeField(c);
        v.filter[c] = filterField(c);
        v.unusable[c] = unusable(c);
    }
    v.units = int(istReadEnum(IST_meas_units, w));
    v.reference = wChannelACalibratorIsOnCheck();
    v.relative = istReadBool(IST_calc_rel_state, w) != 0;
    return v;
}

bool anyLimitCondition(const lang_qv65x* r) {
    return (r->tracking_reg[0] & (cond_a::UNDER_LIMIT | cond_a::OVER_LIMIT)) != 0 ||
           (r->tracking_reg[1] & (cond_b::UNDER_LIMIT | cond_b::OVER_LIMIT)) != 0;
}

// Steps after the message is made: what it has shown is cleared unless
// request service still asks the controller to poll.
void clearShown(lang_qv65x* r) {
    statusMessage& sm = r->status_message;
    const bool rqs = (r->status_reg & stb::RQS) != 0;
    if (!((r->status_mask & stb::ENTRY_ERROR) != 0 && rqs)) sm.entry_error_code = 0;
    r->status_reg &= ~(stb::ZERO_CAL_DONE | stb::ENTRY_ERROR);
    if (!rqs) set_spoll_reg();
    if (sm.measurement_error_code != 0 && ((r->status_mask & stb::MEAS_ERROR) == 0 || !rqs) && deviceStatus() == 0) {
        r->status_reg &= ~stb::MEAS_ERROR;
        setStatusReg();
        sm.measurement_error_code = 0;
    }
    if ((r->status_reg & stb::LIMIT) == 0) return;
    if (!anyLimitCondition(r)) r->status_reg &= ~stb::LIMIT;
    if ((r->status_mask & stb::LIMIT) == 0 || !rqs) {
        setStatusReg();
        sm.limitsStatus_A = sm.limitsStatus_B = 0;
    }
    sm.limitsFlag = 0;
}

void formatMessage(lang_qv65x* r, const MeterView& v, char* text, size_t size) {
    statusMessage& sm = r->status_message;
    if (r->measMode != measure_B && sm.measurement_error_code != 31 && v.unusable[0])
        sm.measurement_error_code = 37;
    if (r->measMode != measure_A && sm.measurement_error_code != 32 && v.unusable[1])
        sm.measurement_error_code = 38;
    std::snprintf(text, size, "%02d%02d%02d%02d%02d%02d%02d%1d%c%1d%1d%1d%1d%1d%1d%1d\n",
                  sm.measurement_error_code, sm.entry_error_code, sm.operating_mode, v.range[0], v.range[1],
                  v.filter[0], v.filter[1], v.units, r->entry_channel == 0 ? 'A' : 'B', int(v.reference),
                  int(v.relative), sm.trigger_mode, sm.group_trigger_mode, r->limits_checking,
                  int(sm.limitsStatus_A), int(sm.limitsStatus_B));
}

// The byte that follows "@1" as it was received (not folded to lower case).
char receivedMaskByte(const lang_qv65x* r, char parsed) {
    const char* at = static_cast<const char*>(std::memchr(r->shadow_buff, '@', sizeof r->shadow_buff - 2));
    while (at != nullptr && at[1] != '1') {
        size_t left = size_t(r->shadow_buff + sizeof r->shadow_buff - 2 - (at + 1));
        at = static_cast<const char*>(std::memchr(at + 1, '@', left));
    }
    return at != nullptr ? at[2] : parsed;
}

}  // namespace

void F14_653() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    const MeterView view = readMeter();
    char text[64];
    {
        StatusGuard guard;
        formatMessage(r, view, text, sizeof text);
        clearShown(r);
    }
    answer(text);
}

void F17_653() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    {
        StatusGuard guard;
        r->status_reg = 0;
        set_spoll_reg();
        if ((r->tracking_reg[0] & (cond_a::CANNOT_ZERO | cond_a::CAL_ERROR)) != 0)
            r->tracking_reg[0] &= ~(cond_a::CANNOT_ZERO | cond_a::CAL_ERROR | cond_a::ZERO_CAL_RUNNING);
        r->status_message.entry_error_code = 0;
        r->status_message.measurement_error_code = 0;
    }
    sendScpi_653("*CLS\n");
}

void F18_653(int32_t mask) {
    if (qv65x == nullptr) return;
    if (mask < 0 || mask > 255) return cmd_error_65x(s_mask);
    StatusGuard guard;
    qv65x->status_mask = static_cast<unsigned short>(mask & ~stb::RQS);
}

void F28_653(char mask) {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    const auto byte = static_cast<unsigned char>(receivedMaskByte(r, mask));
    StatusGuard guard;
    r->status_mask = static_cast<unsigned short>(byte & ~stb::RQS);
}

void F22_653() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    char text[8];
    {
        StatusGuard guard;
        std::snprintf(text, sizeof text, "%03d\n", int(r->status_reg));
    }
    answer(text);
    clear_RSV_bit();
}

void F29_653() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    char byte[2] = {};
    {
        StatusGuard guard;
        byte[0] = char(r->status_mask & 0xFF);
    }
    r->op_xfer = 1;
    r->buffLen = 1;
    r->query = 2;
    output_qvib(byte);
}

void F08_653() { answer("QV653A,VER5.00\n"); }
