// The 651 parser loop, in the SCPI task: each message the management task
// hands over is parsed a character at a time; talk addresses, device
// clears and returns to local act on the 651 object.
#include <cstdio>
#include <cstring>

#include "qzl/qvib/qvib.h"
#include "src/65x/wrappers_65x.h"
#include "src/common/process_signals.h"
#include "src/yacc/lang_651.h"
#include "src/yacc/language.h"

Parser651Input& parser651() {
    static Parser651Input input;
    return input;
}

namespace {

volatile uint8_t cmd_process = 0;   // the character being parsed

// The talk response.  The management task starts its output once it is
// made, unless the settling waits outlasted the task's wait for it: the
// response then starts here, with the chip's service free again.
void talkResponse(lang_qv651* l) {
    l->status_output(l);
    if (qvib_output_load_check() && !languageState().stat_ti9914_ints_off) qvib_startOutput651(qvibHandleLatest);
}

void deviceClear(lang_qv651* l) {
    if (!statDCLillegal) {
        l->status.range = 'I';
        l->mode = watts_units;
        send_651("CALC:REL:STAT OFF\n");
        send_651("UNIT:POW W\n");
        l->status.mode = 'A';
    }
    send_651("TRIG:SOUR HOLD\n");
    l->trig_state = trigger_hold;
    if (!statDCLillegal) {
        l->triggered = 0;
        if (remote_enable_state() && !wKesto_connected()) send_651("SENS:CORR:GAIN1 100\n");
    }
    rdf_Holdoff_Release();
    dacRelease();
}

void toLocal(lang_qv651* l) {
    if (!wKesto_connected()) {
        char text[40];
        std::snprintf(text, sizeof text, "SENS:CORR:GAIN1 %.2f\n", l->fp_cal_factor * 100.0);
        send_651(text);
    }
    l->triggered = 1;
    l->trig_state = free_run_max_rate;
    l->lcl_to_rmt = 0;
    languageState().Flcl_to_rmt = 0;
}

// A message whose count and contents agree (nothing after its end within
// the buffer) is parsed from the front, one character at a time.
void instrumentCommand(lang_qv651* l) {
    size_t after = size_t(parser651().cmd_cnt) + 1;
    bool consistent = after >= sizeof parser651().cmd_char || parser651().cmd_char[after] == 0;
    if (consistent) {
        while (parser651().cmd_char[0] != 0) {
            cmd_process = uint8_t(parser651().cmd_char[0]);
            std::memmove(parser651().cmd_char, parser651().cmd_char + 1, sizeof parser651().cmd_char - 1);
            parser651().cmd_char[sizeof parser651().cmd_char - 1] = 0;
            l->parse(l, char(cmd_process));
        }
    }
    std::memset(parser651().cmd_char, 0, sizeof parser651().cmd_char);
    l->cmd_state = 0;
    parser651().cmd_cnt = 0;
    semGive(command_processed_sem);
}

}  // namespace

void parser_qv651() {
    LanguageState& state = languageState();
    lang_qv651* l = qv651Object();
    if (l == nullptr) return;
    state.parser_exit = 0;
    init_qv651_lang();
    if (!wChannel_65xSingleSensorQ()) w65xSensorNotSupportPopUp();
    while (semTake(remote_mess_avail, NO_WAIT) == OK) {
    }
    state.stat_65xInit = 0;
    state.stat_enter65xParser = 1;
    semTake(l->parser_started, NO_WAIT);
    l->parser_running = true;
    semGive(l->parser_started);
    // What the controller wrote behind the switch comes first.
    qvib_serveCarriedInput(qvibHandleLatest);
    do {
        semTake(remote_mess_avail, WAIT_FOREVER);
        switch (l->mess_type) {
        case tads: talkResponse(l); break;
        case device_clear: deviceClear(l); break;
        case remote_to_local: toLocal(l); break;
        default: instrumentCommand(l); break;
        }
        semGive(remote_mess_processed);
    } while (!state.parser_exit);
    l->parser_running = false;
    semTake(l->parser_started, NO_WAIT);
    std::fprintf(stderr, "Exiting state.qv651 language\n");
}

bool parser651Running(lang_qv651* l, int ticks) {
    if (!l->parser_running) semTake(l->parser_started, ticks);
    return l->parser_running;
}

void close_qv651_lang() {
    languageState().parser_exit = 1;
    semGive(remote_mess_avail);
}
