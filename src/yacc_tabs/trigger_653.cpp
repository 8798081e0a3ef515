// The 652/653 trigger modes, the group-trigger response and the trigger
// state that follows a reading's output.
#include "include/channel.h"
#include "src/65x/wrappers_65x.h"
#include "src/yacc/driver_65x.h"
#include "src/yacc/language.h"
#include "src/yacc_tabs/actions_65x.h"
#include "src/yacc_tabs/grammar_65x.h"
#include "src/yacc_tabs/setup_653.h"
#include "src/yacc_tabs/status_653.h"
#include "src/yacc_tabs/translation_653.h"

namespace {

// The channel-A text for channel A, the channel-B text for channel B, each
// only when its channel has a sensor.
void pair(const char* a, const char* b) {
    if (wSensor_Null(0)) sendScpi_653(a);
    if (wSensor_Null(1)) sendScpi_653(b);
}

// Sends nothing unless the delay was recorded as on, so trig_delay must follow each change of the
// heads' automatic delay; Tr2_653 is the place that switches it on.
void delayOff(lang_qv65x* r) {
    if (r->trig_delay != delay_on) return;
    r->trig_delay = delay_off;
    pair("TRIG1:DEL:AUTO OFF\n", "TRIG2:DEL:AUTO OFF\n");
}

// The channels the measurement mode reads are started.
void startMeasured(lang_qv65x* r, const char* a, const char* b) {
    // A channel is skipped only when the mode measures the other one alone, so any mode besides
    // measure_A and measure_B starts both channels that have sensors.
    if (r->measMode != measure_B && wSensor_Null(0)) sendScpi_653(a);
    if (r->measMode != measure_A && wSensor_Null(1)) sendScpi_653(b);
    r->triggered = 1;
    r->triggered_measurment_read = 0;
}

// The status message reports 1 for std_by and 0 for every other mode. The guard lives to the end
// of the function, so it covers the message write but not the one to trig_mode.
void setTriggerMode(lang_qv65x* r, trig_states_t mode) {
    r->trig_mode = mode;
    StatusGuard guard;
    r->status_message.trigger_mode = mode == std_by ? 1 : 0;
}

void hold(lang_qv65x* r) {
    setTriggerMode(r, std_by);
    Tr0_653();
}

}  // namespace

// Clearing triggered comes last: in std_by a reading then counts as triggered only after Tr1_653
// or Tr2_653 starts one, or checkTrigger finds data ready.
void Tr0_653() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    pair("TRIG1:SOURCE HOLD\n", "TRIG2:SOURCE HOLD\n");
    delayOff(r);
    pair("INIT1:CONT ON\n", "INIT2:CONT ON\n");
    r->triggered = 0;
}

void Tr1_653() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    pair("TRIG1:SOUR BUS\n", "TRIG2:SOUR BUS\n");
    delayOff(r);
    pair("INIT1:CONT ON\n", "INIT2:CONT ON\n");
    startMeasured(r, "TRIG1:IMM\n", "TRIG2:IMM\n");
}

// Continuous initiation goes off before the source becomes immediate, so the heads do not run
// freely; the INIT:IMM at the end then starts one measurement on the measured channels.
void Tr2_653() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    if (wSensor_Null(0)) {
        sendScpi_653("INIT1:CONT OFF\n");
        sendScpi_653("TRIG1:SOUR IMM\n");
    }
    if (wSensor_Null(1)) {
        sendScpi_653("INIT2:CONT OFF\n");
        sendScpi_653("TRIG2:SOUR IMM\n");
    }
    if (r->trig_delay == delay_off) {
        r->trig_delay = delay_on;
        pair("TRIG1:DEL:AUTO ON\n", "TRIG2:DEL:AUTO ON\n");
    }
    startMeasured(r, "INIT1:IMM\n", "INIT2:IMM\n");
}

void Tr3_653() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    if (wSensor_Null(0)) {
        sendScpi_653("TRIG1:SOUR IMM\n");
        sendScpi_653("INIT1:CONT ON\n");
    }
    if (wSensor_Null(1)) {
        sendScpi_653("TRIG2:SOUR IMM\n");
        sendScpi_653("INIT2:CONT ON\n");
    }
    delayOff(r);
}

// Modes 1 and 2 trigger once out of hold: from free run, hold() first sets std_by and stops the
// heads, and trig_mode stays std_by afterwards. A mode above 3 is refused before the wait for a
// running zero or calibration; a negative one waits and then changes nothing but last_pram.
void triggerMode_65x(int mode) {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    r->last_pram = 0;
    if (mode > 3) return cmd_error_65x(tr);
    waitForZeroCalDone();
    switch (mode) {
    case 0: return hold(r);
    case 1:
    case 2:
        if (r->trig_mode != std_by) hold(r);
        return mode == 1 ? Tr1_653() : Tr2_653();
    case 3:
        setTriggerMode(r, free_run);
        return Tr3_653();
    default: return;
    }
}

// Accepts 0 to 2. Larger values are refused before the wait and negative ones after it, and
// neither touches get_mode or the status message.
void F30_653(int32_t groupTrigger) {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    r->last_pram = 0;
    if (groupTrigger > 2) return cmd_error_65x(get);
    waitForZeroCalDone();
    if (groupTrigger < 0) return cmd_error_65x(get);
    r->get_mode = get_response_modes_t(groupTrigger);
    StatusGuard guard;
    r->status_message.group_trigger_mode = int16_t(groupTrigger);
}

void checkTrigMode() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    if (r->trig_mode == std_by && r->last_output == 7) r->triggered_measurment_read = 1;
    StatusGuard guard;
    // While RQS is set the status byte is left as it stands, DATA_READY included; otherwise the
    // bit is dropped and the register updated with the guard still held.
    if ((r->status_reg & stb::RQS) != 0) return;
    r->status_reg &= ~stb::DATA_READY;
    setStatusReg();
}

// Acts only in std_by with bo_flag at 1 and the last triggered reading not yet taken. The inner
// block keeps the guard just for the status read, so it is released before triggered is written.
void checkTrigger() {
    lang_qv65x* r = qv65x;
    if (r == nullptr || r->bo_flag != 1 || r->trig_mode != std_by || r->triggered_measurment_read != 0) return;
    bool dataReady = false;
    {
        StatusGuard guard;
        dataReady = (r->status_reg & stb::DATA_READY) != 0;
    }
    if (dataReady) r->triggered = 1;
}
