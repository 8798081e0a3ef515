// The emulated 652/653 meter's driver record, its reset at the start of a
// run, the parser loop's request list and the 652/653 parser loop, which
// runs in the SCPI task.
#include "src/yacc/driver_65x.h"

#include <cstdio>
#include <cstring>

#include "platform/kernel.h"
#include "qzl/qvib/qvib.h"
#include "src/65x/wrappers_65x.h"
#include "src/common/process_signals.h"
#include "src/scpi/scpi_utils.h"
#include "src/yacc/language.h"
#include "src/yacc_tabs/grammar_65x.h"

lang_qv65x* qv65x = nullptr;

namespace {

lang_qv65x record;

// The request list: written by the management and talker tasks, the
// display's language switch and the parser loop.
SEM_ID listLock() {
    static SEM_ID lock = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    return lock;
}

struct ListGuard {
    ListGuard() { semTake(listLock(), WAIT_FOREVER); }
    ~ListGuard() {
        KernelNoUnwindScope noUnwind;   // a destructor: an ending task unwinds at its next call
        semGive(listLock());
    }
    ListGuard(const ListGuard&) = delete;
    ListGuard& operator=(const ListGuard&) = delete;
};

enum class Message { none, command, talk };

// Loads the lexer's input for the request at the head of the list.
Message loadLexer(lang_qv65x* r) {
    std::memset(grammar65x().lex_buff, 0, sizeof grammar65x().lex_buff);
    grammar65x().lex_input = grammar65x().lex_buff;
    switch (parserQueueHead()) {
    case PARSER_MESSAGE:
        languageState().stat_ti9914_ints_off = 1;
        if (*r->dvr_ptrIn == 0)
            std::memcpy(grammar65x().lex_buff, r->shadowBak_buff, 147);
        else
            std::snprintf(grammar65x().lex_buff, sizeof grammar65x().lex_buff, "%s", r->dvr_ptrIn);
        languageState().stat_ti9914_ints_off = 0;
        return Message::command;
    case PARSER_TALK:
        std::snprintf(grammar65x().lex_buff, sizeof grammar65x().lex_buff, "tads\n");
        return Message::talk;
    default:
        return Message::none;
    }
}

}  // namespace

bool currentLang_QV651() { return languageState().currentLang == 1; }
bool currentLang_QV652() { return languageState().currentLang == 2; }
bool currentLang_QV653() { return languageState().currentLang == 4; }

void init_65X_dvr() {
    record.trig_mode = free_run;
    record.trig_delay = delay_on;
    init_65X_struct();
    record.bo_flag = 0;
    record.ppoll_flag = 0;
    record.ppoll_enable = 0;
    setStatusReg();
}

void init_65X_struct() {
    lang_qv65x* r = &record;
    qv65x = r;
    r->dvr_ptrIn = r->dvr_buffIn;
    r->dvr_buffIn[0] = 0;
    r->shadow_ptr = r->shadow_buff;
    r->shadowBak_ptr = r->shadowBak_buff;
    r->cmdIn = 0;
    r->query = 3;
    r->fetch = 5;
    r->op_xfer = 0;
    r->ip_xfer = 0;
    r->buffLen = 0;
    {
        ListGuard guard;
        r->parserProcessList[0] = 0;
    }
    r->param_query = 3;
    r->last_pram = 0;
    r->get_received = 0;
    r->triggered_measurment_read = 0;
    r->get_mode = delay;
    r->status_mask = 0;
    r->status_reg = 0;
    const Bridge65x& bridge = bridge65x();
    const bool firstSincePowerOn = languageState().Channel_Mode_65x == 1 ? bridge.pon_652 != 0 : bridge.pon_653 != 0;
    const bool report = !(firstSincePowerOn && bridge.pon_language != 0);
    if (languageState().Channel_Mode_65x == 1) {
        r->edit_table = 0;
        r->event_mask = 0;
        r->event_reg = 0;
        r->tracking_reg[0] = 0;
        if (report && wSensor_Connect(0)) reportStatus_65x(QV65x_NO_CHA_SENSOR_CONNECTED);
        if (bridge65x().pon_652) {
            r->event_reg |= 0x80;
            bridge65x().pon_652 = 0;
        }
    } else {
        r->tracking_reg[0] = r->tracking_reg[1] = 0;
        r->trig_mode = free_run;
        r->trig_delay = delay_on;
        initMeasMode();
        if (report && wSensor_Connect(0)) reportStatus_65x(QV65x_NO_CHA_SENSOR_CONNECTED);
        if (report && wSensor_Connect(1)) reportStatus_65x(QV65x_NO_CHB_SENSOR_CONNECTED);
        bridge65x().pon_653 = 0;
    }
}

void parserQueueAdd(int code) {
    ListGuard guard;
    int* list = record.parserProcessList;
    int i = 0;
    while (i < PARSER_LIST_SIZE && list[i] != 0) ++i;
    if (i == PARSER_LIST_SIZE) i = 0;
    list[i] = code;
    if (i + 1 < PARSER_LIST_SIZE) list[i + 1] = 0;
}

void parserQueueRemove() {
    ListGuard guard;
    int* list = record.parserProcessList;
    for (int i = 0; i + 1 < PARSER_LIST_SIZE; ++i) {
        list[i] = list[i + 1];
        if (list[i] == 0) return;
    }
    list[PARSER_LIST_SIZE - 1] = 0;
}

int parserQueueHead() {
    ListGuard guard;
    return record.parserProcessList[0];
}

void triggerOnGet() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    if (r->get_mode == immediate) triggerMode_65x(1);
    else if (r->get_mode == delay) triggerMode_65x(2);
}

void check_get() {
    lang_qv65x* r = qv65x;
    if (r == nullptr || !r->get_received) return;
    r->get_received = 0;
    triggerOnGet();
}

void parser_65X() {
    LanguageState& state = languageState();
    lang_qv65x* r = &record;
    state.parser_exit = 0;
    legacyBus().isr_cmd_cnt = 2;
    legacyBus().isr_cmd_cnt_process = 1;
    grammar65x().ErrorRecoveryReq = 0;
    while (semTake(remote_mess_avail, NO_WAIT) == OK) {
    }
    state.stat_65xInit = 0;
    state.stat_enter65xParser = 1;
    lang_65X_qzl_bak();
    // What the controller wrote behind the switch comes first.
    qvib_serveCarriedInput(qvibHandleLatest);
    do {
        semTake(remote_mess_avail, WAIT_FOREVER);
        wSet_interface(0);
        Message kind = loadLexer(r);
        parserQueueRemove();
        // A message is parsed once, so each of its commands runs once: its
        // first syntax error is reported at once, as every later one is,
        // instead of asking for a second parse of the whole message.
        grammar65x().ErrorRecoveryReq = 1;
        yyparse_yacc();
        if (state.parser_exit) {
            semGive(remote_mess_processed);
            return;
        }
        state.stat_ti9914_ints_off = 0;
        grammar65x().ErrorRecoveryReq = 0;
        if (kind == Message::command) {
            // A learn string lasts one message: one no record command took
            // ("@2" and a letter) would otherwise hold every later byte off.
            r->ip_xfer = 0;
            rdf_Holdoff_Release();
            semGive(command_processed_sem);
            r->cmdIn = 0;
        }
        semGive(remote_mess_processed);
        check_get();
    } while (state.parser_exit == 0);
}

namespace {
void queueLanguageCommand(const char* text) {
    lang_qv65x* r = &record;
    size_t room = size_t(r->dvr_buffIn + DVR_BUFF_SIZE - r->dvr_ptrIn);
    std::snprintf(r->dvr_ptrIn, room, "%s", text);
    parserQueueAdd(PARSER_MESSAGE);
}
}  // namespace

void close_qv652_lang() { queueLanguageCommand("syst:lang qv651a\n"); }
void close_qv653_lang() { queueLanguageCommand("syst:lang qv653a\n"); }
