// The 652/653 status: the events of the measurement side and of the
// emulation, the command errors, the measurement-error code and the status
// byte.  Every change of the status words is made under StatusGuard, and
// the byte goes to the chip under it too.
#include "src/yacc_tabs/status_653.h"
#include "src/yacc_tabs/translation_653.h"

#include <cmath>
#include <cstdio>

#include "platform/kernel.h"

#include "include/meas_types.h"
#include "src/65x/wrappers_65x.h"
#include "src/common/language_state.h"
#include "src/common/process_signals.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/yacc/language.h"
#include "src/yacc_tabs/actions_65x.h"
#include "src/yacc_tabs/grammar_65x.h"

namespace {

constexpr int LAST_EVENT = QV65x_NO_REF_B;
constexpr int LAST_ERROR = syntax_valid;

// Entry code and status or event bit of each command error.
struct ErrorEffect {
    int16_t entryCode;  // 0: none
    unsigned short statusBit;
    unsigned short eventBit;
};
constexpr ErrorEffect errorEffects[LAST_ERROR + 1] = {
    {0, 0, 0x04},  {0, 0, 0x08},  {0, 0, 0},     {0, 0, 0},     {91, 0x04, 0}, {56, 0x04, 0},
    {50, 0x04, 0}, {82, 0x04, 0}, {93, 0x04, 0}, {91, 0x04, 0}, {53, 0x04, 0}, {0, 0, 0},
    {91, 0x04, 0}, {91, 0x04, 0}, {90, 0x04, 0}, {52, 0x04, 0}, {0, 0x08, 0},  {0, 0x08, 0},
    {91, 0x04, 0}, {51, 0x04, 0}, {58, 0, 0},    {55, 0x04, 0}, {54, 0x04, 0}, {91, 0x04, 0},
};

// The measurement-error code of each condition, in the order they are tested.
struct CodeRule {
    int word;
    unsigned mask;
    int code;
};
constexpr CodeRule codeRules[] = {
    {0, cond_a::SENSOR_ERROR, 35}, {0, cond_a::ZERO_NEEDED, 15}, {0, cond_a::OVERLOAD, 11},
    {0, cond_a::RANGE_UP, 17},
};
constexpr CodeRule laterCodeRules[] = {
    {0, cond_a::LOG_ERROR, 27},     {0, cond_a::NO_REF, 3},       {1, cond_b::SENSOR_ERROR, 36},
    {1, cond_b::OVERLOAD, 12},      {1, cond_b::ZERO_NEEDED, 16}, {1, cond_b::NO_REF, 4},
    {1, cond_b::RANGE, 18},
};

// What an event does to the condition bits.
enum class Kind {
    measurementError,  // set the bit; code; status bit 3; byte
    deviceError,       // set the bit; code; command error 1
    clearIfSet,        // clear the bit if set; refresh the error code
    clearKesto,        // as clearIfSet, only for a Kesto head on the channel
    limitSet,
    limitClear,
};
struct EventRule {
    int event;
    int word;
    unsigned mask;
    Kind kind;
    int channel;
};
constexpr EventRule eventRules[] = {
    {QV65x_CHA_INPUT_OVERLOAD, 0, cond_a::OVERLOAD, Kind::measurementError, 0},
    {QV65x_CHB_INPUT_OVERLOAD, 1, cond_b::OVERLOAD, Kind::measurementError, 1},
    {QV65x_LOG_ERROR, 0, cond_a::LOG_ERROR, Kind::measurementError, 0},
    {QV65x_NO_REF_A, 0, cond_a::NO_REF, Kind::measurementError, 0},
    {QV65x_NO_REF_B, 1, cond_b::NO_REF, Kind::measurementError, 1},
    {QV65x_CHA_ZERO_NEEDED, 0, cond_a::ZERO_NEEDED, Kind::deviceError, 0},
    {QV65x_CHB_ZERO_NEEDED, 1, cond_b::ZERO_NEEDED, Kind::deviceError, 1},
    {QV65x_SENSOR_ERROR_A, 0, cond_a::SENSOR_ERROR, Kind::deviceError, 0},
    {QV65x_SENSOR_ERROR_B, 1, cond_b::SENSOR_ERROR, Kind::deviceError, 1},
    {QV65x_CHA_INPUT_OVLD_CLR, 0, cond_a::OVERLOAD, Kind::clearIfSet, 0},
    {QV65x_CHB_INPUT_OVLD_CLR, 1, cond_b::OVERLOAD, Kind::clearIfSet, 1},
    {QV65x_CHA_ZERO_NEEDED_CLR, 0, cond_a::ZERO_NEEDED, Kind::clearIfSet, 0},
    {QV65x_CHB_ZERO_NEEDED_CLR, 1, cond_b::ZERO_NEEDED, Kind::clearIfSet, 1},
    {QV65x_LOG_ERROR_CLEAR, 0, cond_a::LOG_ERROR, Kind::clearIfSet, 0},
    {QV65x_CHA_SENSOR_CONNECTED, 0, cond_a::NO_SENSOR, Kind::clearIfSet, 0},
    {QV65x_CHB_SENSOR_CONNECTED, 1, cond_b::NO_SENSOR, Kind::clearIfSet, 1},
    {QV65x_SENSOR_ERROR_CLEAR_A, 0, cond_a::SENSOR_ERROR, Kind::clearKesto, 0},
    {QV65x_SENSOR_ERROR_CLEAR_B, 1, cond_b::SENSOR_ERROR, Kind::clearKesto, 1},
    {QV65x_OVER_LIMIT_A, 0, cond_a::OVER_LIMIT, Kind::limitSet, 0},
    {QV65x_UNDER_LIMIT_A, 0, cond_a::UNDER_LIMIT, Kind::limitSet, 0},
    {QV65x_OVER_LIMIT_B, 1, cond_b::OVER_LIMIT, Kind::limitSet, 1},
    {QV65x_UNDER_LIMIT_B, 1, cond_b::UNDER_LIMIT, Kind::limitSet, 1},
    {QV65x_OVER_LIMIT_CLR_A, 0, cond_a::OVER_LIMIT, Kind::limitClear, 0},
    {QV65x_UNDER_LIMIT_CLR_A, 0, cond_a::UNDER_LIMIT, Kind::limitClear, 0},
    {QV65x_OVER_LIMIT_CLR_B, 1, cond_b::OVER_LIMIT, Kind::limitClear, 1},
    {QV65x_UNDER_LIMIT_CLR_B, 1, cond_b::UNDER_LIMIT, Kind::limitClear, 1},
};

// What must happen once the lock is released: it blocks or takes a
// semaphore.
struct AfterUnlock {
    const char* reading = nullptr;  // answer a waiting talk request with it
    bool serveTalk = false;         // queue the waiting talk request again
};

unsigned& word(lang_qv65x* r, int w) { return r->tracking_reg[w == 0 ? 0 : 1]; }
bool has(lang_qv65x* r, int w, unsigned mask) { return (word(r, w) & mask) != 0; }
void storeCode(lang_qv65x* r) { r->status_message.measurement_error_code = int16_t(deviceStatus()); }

// The error code stays visible while request service is set.
void update_sm_meas_error(lang_qv65x* r) {
    statusMessage& sm = r->status_message;
    if ((r->status_mask & stb::MEAS_ERROR) == 0) {
        storeCode(r);
        r->status_reg &= ~stb::MEAS_ERROR;
        setStatusReg();
        return;
    }
    if ((r->status_reg & stb::RQS) != 0) return;
    if (sm.measurement_error_code == 0 || deviceStatus() == 0) {
        sm.measurement_error_code = 0;
        r->status_reg &= ~stb::MEAS_ERROR;
        setStatusReg();
    }
}

void update_sm_limits(lang_qv65x* r, int channel) {
    statusMessage& sm = r->status_message;
    int32_t& status = channel == 0 ? sm.limitsStatus_A : sm.limitsStatus_B;
    if ((r->status_mask & stb::LIMIT) == 0) {
        status = 0;
        r->status_reg &= ~stb::LIMIT;
        setStatusReg();
        sm.limitsFlag = 0;
    } else if ((r->status_reg & stb::RQS) == 0 && sm.limitsFlag == 0) {
        status = 0;
        r->status_reg &= ~stb::LIMIT;
        setStatusReg();
    }
}

void applyRule(lang_qv65x* r, const EventRule& e) {
    unsigned& bits = word(r, e.word);
    switch (e.kind) {
    case Kind::measurementError:
        bits |= e.mask;
        storeCode(r);
        r->status_reg |= stb::MEAS_ERROR;
        setStatusReg();
        return;
    case Kind::deviceError:
        bits |= e.mask;
        storeCode(r);
        cmd_error_65x(dev_err);
        return;
    case Kind::clearKesto:
    case Kind::clearIfSet:
        if ((bits & e.mask) == 0) return;
        bits &= ~e.mask;
        update_sm_meas_error(r);
        return;
    case Kind::limitSet:
        if ((bits & e.mask) != 0) return;
        bits |= e.mask;
        (e.channel == 0 ? r->status_message.limitsStatus_A : r->status_message.limitsStatus_B) =
            e.mask == (e.channel == 0 ? cond_a::OVER_LIMIT : cond_b::OVER_LIMIT) ? 1 : 2;
        r->status_message.limitsFlag = 1;
        r->status_reg |= stb::LIMIT;
        setStatusReg();
        return;
    case Kind::limitClear:
        if ((bits & e.mask) == 0) return;
        bits &= ~e.mask;
        update_sm_limits(r, e.channel);
        return;
    }
}

// A zero or calibration that could not be done: a waiting talk request
// gets the failure reading.
void zeroCalFailed(lang_qv65x* r, unsigned conditionBit, int error, const char* reading, AfterUnlock& after) {
    unsigned& bits = word(r, 0);
    bits = (bits | conditionBit | cond_a::ZERO_CAL_FAILED) & ~cond_a::ZERO_CAL_RUNNING;
    storeCode(r);
    cmd_error_65x(error);
    if ((bits & cond_a::TALK_WAITS) == 0) return;
    bits &= ~cond_a::TALK_WAITS;
    after.reading = reading;
}

void zeroCalDone(lang_qv65x* r, AfterUnlock& after) {
    unsigned& bits = word(r, 0);
    bits &= ~cond_a::ZERO_CAL_RUNNING;
    if ((bits & cond_a::ZERO_CAL_FAILED) != 0) {
        bits &= ~cond_a::ZERO_CAL_FAILED;
        return;
    }
    if (r->measMode >= measure_A && r->measMode <= diff_B_minus_A)
        r->status_message.operating_mode = int16_t(r->measMode);
    bits = (bits | cond_a::ZERO_CAL_DONE) & ~(cond_a::CANNOT_ZERO | cond_a::CAL_ERROR);
    storeCode(r);
    r->status_reg = (r->status_reg & ~stb::MEAS_ERROR) | stb::ZERO_CAL_DONE;
    if ((r->status_reg & r->status_mask) != 0) r->status_reg |= stb::RQS;
    set_spoll_reg();
    if ((bits & cond_a::TALK_WAITS) == 0) return;
    bits &= ~cond_a::TALK_WAITS;
    after.serveTalk = true;
}

void applyEvent(lang_qv65x* r, int event, AfterUnlock& after) {
    unsigned& a = word(r, 0);
    unsigned& b = word(r, 1);
    switch (event) {
    case QV65x_MEAS_DONE:
        if ((a & cond_a::ZERO_CAL_RUNNING) != 0) return;
        r->status_reg |= stb::DATA_READY;
        return setStatusReg();
    case QV65x_CANNOT_ZERO: return zeroCalFailed(r, cond_a::CANNOT_ZERO, zero_f, "+9.0001E+40\n", after);
    case QV65x_CAL_ERROR: return zeroCalFailed(r, cond_a::CAL_ERROR, cal_f, "+9.0005E+40\n", after);
    case QV65x_ZERO_CAL_DONE: return zeroCalDone(r, after);
    case QV65x_DOING_ZERO_CAL:
        a = (a | cond_a::ZERO_CAL_RUNNING) & ~(cond_a::CANNOT_ZERO | cond_a::CAL_ERROR | cond_a::NO_REF);
        b &= ~cond_b::NO_REF;
        return;
    case QV65x_CLR_ZERO_CAL_DONE:
        a &= ~(cond_a::CANNOT_ZERO | cond_a::CAL_ERROR | cond_a::ZERO_NEEDED | cond_a::ZERO_CAL_DONE |
               cond_a::ZERO_CAL_RUNNING | cond_a::ZERO_CAL_FAILED | cond_a::NO_REF);
        b &= ~(cond_b::ZERO_NEEDED | cond_b::NO_REF);
        return update_sm_meas_error(r);
    case QV65x_RANGE_UP: a |= cond_a::RANGE_UP; return;
    case QV65x_UP_RANGE_DONE: a &= ~cond_a::RANGE_UP; return;
    case QV65x_NO_CHA_SENSOR_CONNECTED:
    case QV65x_NO_CHB_SENSOR_CONNECTED: {
        const bool isA = event == QV65x_NO_CHA_SENSOR_CONNECTED;
        (isA ? a : b) |= isA ? cond_a::NO_SENSOR : cond_b::NO_SENSOR;
        if (r->measMode == (isA ? measure_B : measure_A)) return;
        storeCode(r);
        return cmd_error_65x(dev_err);
    }
    default: break;
    }
    for (const EventRule& e : eventRules)
        if (e.event == event) return applyRule(r, e);
}

// The talk request that waited for the end of a zero or calibration.
void finishWaitingTalk(const AfterUnlock& after) {
    if (after.reading != nullptr) {
        output_qvib(after.reading);
        if (qv65x != nullptr) qv65x->fetch = 5;
    }
    if (after.serveTalk) {
        parserQueueAdd(PARSER_TALK);
        if (remote_mess_avail != nullptr) semGive(remote_mess_avail);
    }
}

}  // namespace

std::recursive_mutex& StatusGuard::lock() {
    static std::recursive_mutex statusLock;
    return statusLock;
}

void reportStatus_65x(status_65x_t event) {
    lang_qv65x* r = qv65x;
    if (languageState().currentLang == 0 || r == nullptr || int(event) < 0 || int(event) > LAST_EVENT) return;
    // A Kesto head is looked up before the lock: the lookup reads the channel.
    if ((event == QV65x_SENSOR_ERROR_CLEAR_A && !sensorIsKesto_653(0)) || (event == QV65x_SENSOR_ERROR_CLEAR_B && !sensorIsKesto_653(1)))
        return;
    AfterUnlock after;
    {
        StatusGuard guard;
        applyEvent(r, event, after);
    }
    finishWaitingTalk(after);
}

void cmd_error_65x(int errorClass) {
    lang_qv65x* r = qv65x;
    if (languageState().currentLang != 4 || r == nullptr) return;
    if (errorClass == syntax && errorRecovery() == 1) return;
    std::fprintf(stderr, "Err=%d\n", errorClass);
    StatusGuard guard;
    if (errorClass >= 0 && errorClass <= LAST_ERROR) {
        const ErrorEffect& e = errorEffects[errorClass];
        r->event_reg |= e.eventBit;
        r->status_reg |= e.statusBit;
        if (e.entryCode != 0) r->status_message.entry_error_code = e.entryCode;
    }
    update_regs_653();
}

void update_regs_653() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    StatusGuard guard;
    if ((r->status_reg & r->status_mask) != 0) r->status_reg |= stb::RQS;
    set_spoll_reg();
}

int deviceStatus() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return 0;
    StatusGuard guard;
    if (has(r, 0, cond_a::NO_SENSOR) && r->measMode != measure_B) return 31;
    if (has(r, 1, cond_b::NO_SENSOR) && r->measMode != measure_A) return 32;
    for (const CodeRule& c : codeRules)
        if (has(r, c.word, c.mask)) return c.code;
    if (has(r, 0, cond_a::CANNOT_ZERO)) return r->entry_channel == 0 ? 1 : 2;
    if (has(r, 0, cond_a::CAL_ERROR)) return r->entry_channel == 0 ? 5 : 6;
    for (const CodeRule& c : laterCodeRules)
        if (has(r, c.word, c.mask)) return c.code;
    return 0;
}

void storeDeviceStatus_653() {
    if (qv65x == nullptr) return;
    StatusGuard guard;
    storeCode(qv65x);
}

bool conditionSet_653(int w, unsigned mask) {
    if (qv65x == nullptr) return false;
    StatusGuard guard;
    return has(qv65x, w, mask);
}

void setCondition_653(int w, unsigned mask) {
    if (qv65x == nullptr) return;
    StatusGuard guard;
    word(qv65x, w) |= mask;
}

void clearCondition_653(int w, unsigned mask) {
    if (qv65x == nullptr) return;
    StatusGuard guard;
    word(qv65x, w) &= ~mask;
}

void initialiseStatusMessage() {
    if (qv65x == nullptr) return;
    StatusGuard guard;
    statusMessage& sm = qv65x->status_message;
    sm.entry_error_code = sm.operating_mode = sm.trigger_mode = 0;
    sm.limitsStatus_A = sm.limitsStatus_B = sm.limitsFlag = 0;
    sm.group_trigger_mode = 2;
}

void deriveFilterLength_653(int* out, int channel, int count) {
    if (count == 0) count = int(istReadI32(IST_sense_average_count, channel));
    if (count < 1) {
        *out = 0;
        return;
    }
    int k = 0;
    while ((2 << k) <= count) ++k;
    if (count != 1 && count >= (1 << k) + (1 << k) / 2) ++k;
    *out = k;
}
