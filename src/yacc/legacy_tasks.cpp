// The tasks that carry the emulation's bus traffic to its parser loop: "65x
// Management" takes the bus layer's requests, "TADS" answers a talk address.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "qzl/qvib/qvib.h"
#include "src/65x/wrappers_65x.h"
#include "src/common/process_signals.h"
#include "src/hardware/pit.h"
#include "src/utils/logging.h"
#include "src/yacc/driver_65x.h"
#include "src/yacc/lang_651.h"
#include "src/yacc/language.h"
#include "src/yacc_tabs/actions_65x.h"
#include "src/yacc_tabs/grammar_65x.h"

namespace {

uint8_t cmd_legacy_isr_buff_out[CMD_LEGACY_ISR_BUFF_SIZE] = {};
uint8_t current_request = 0;

constexpr int MESSAGE_WAIT_TICKS = 5000;
constexpr int TALK_WAIT_TICKS = 20000;
constexpr uint32_t TALK_SETTLE_US = 12000;
constexpr int WAIT_651_TICKS = 100;
// The 651 parser loop's start after the switch: its defaults go through the
// SCPI parser first.
constexpr int START_651_TICKS = 3000;

bool emulation65x() { return languageState().currentLang == 2 || languageState().currentLang == 4; }

void talk() {
    lang_qv65x* r = qv65x;
    if (r != nullptr && r->last_output != 6) {
        semGive(TADS_received_sem);
        if (semTake(remote_mess_processed, TALK_WAIT_TICKS) != OK) {
            semGive(TADS_received_sem);
            if (semTake(remote_mess_processed, TALK_WAIT_TICKS) != OK)
                std::fprintf(stderr, "Error:2'nd retry FAILED while waiting DATA_QUERY remote_mess_processed\n");
        }
    }
    if (r != nullptr) {
        r->last_output = 7;
        r->query = 3;
    }
}

void serve65x(uint8_t request) {
    switch (request) {
    case LEGACY_MESSAGE_REQUEST:
        // A parser loop still busy with an earlier message is waited for
        // once more; the message is not handed over again, or it would be
        // parsed, and its commands run, twice.
        if (ProcessDataInput() == 0 && semTake(remote_mess_processed, MESSAGE_WAIT_TICKS) != OK)
            std::fprintf(stderr, "Error:2'nd retry FAILED while waiting DATA_INPUT remote_mess_processed \n");
        break;
    case LEGACY_TALK_REQUEST:
        talk();
        break;
    case LEGACY_TO_LOCAL_REQUEST:
        triggerMode_65x(3);
        F49_65x();
        break;
    case LEGACY_GPIB_ONLY_REQUEST:
        wHappeningReporter(2);
        break;
    case LEGACY_TRIGGER_REQUEST:
        triggerOnGet();
        break;
    default:  // a device clear is the bus layer's
        break;
    }
}

// A program message that no parser loop takes (in time): the controller
// gets no answer, and the log tells which message it was (its first bytes,
// those outside the printable ones as \xNN) and what became of it.
void tellUntaken(const char* what) {
    const size_t count = std::min<size_t>(cmd_legacy_isr_buff_out[1], CMD_LEGACY_DATA_MAX);
    char shown[4 * 24 + 1] = {};
    size_t at = 0;
    for (size_t i = 0; i < count && at + 4 < sizeof shown; ++i) {
        const uint8_t c = cmd_legacy_isr_buff_out[2 + i];
        at += size_t(c >= 0x20 && c < 0x7F ? std::snprintf(shown + at, sizeof shown - at, "%c", c)
                                          : std::snprintf(shown + at, sizeof shown - at, "\\x%02X", c));
    }
    vantor1_printf(logLevelFault, "a GPIB message of %zu bytes %s: \"%s\"\n", count, what, shown);
}

// Hands the 651 parser loop one piece of work and waits for it.
void hand651(lang_qv651* l, qv651MessType_t type) {
    l->mess_type = type;
    semGive(remote_mess_avail);
    if (semTake(remote_mess_processed, WAIT_651_TICKS) != OK && type == instrument_cmd)
        tellUntaken("not taken by the 651 parser in time");
}

void serve651(uint8_t request) {
    lang_qv651* l = qv651Object();
    if (l == nullptr) return;
    // What comes while the parser loop is still starting waits for it (the
    // chip holds the controller off meanwhile); when no loop runs the
    // request is refused, a message with a log line, and the bus freed.
    if (request != LEGACY_GPIB_ONLY_REQUEST && !parser651Running(l, START_651_TICKS)) {
        if (request == LEGACY_MESSAGE_REQUEST) tellUntaken("refused, no 651 parser runs");
        rdf_Holdoff_Release();
        return;
    }
    switch (request) {
    case LEGACY_MESSAGE_REQUEST: {
        size_t n = cmd_legacy_isr_buff_out[1];
        if (n > sizeof parser651().cmd_char) n = sizeof parser651().cmd_char;
        std::memset(parser651().cmd_char, 0, sizeof parser651().cmd_char);
        std::memcpy(parser651().cmd_char, cmd_legacy_isr_buff_out + 2, n);
        parser651().cmd_cnt = uint8_t(n);
        l->cmd_state = 1;
        semTake(command_processed_sem, NO_WAIT);
        hand651(l, instrument_cmd);
        rdf_Holdoff_Release();
        break;
    }
    case LEGACY_TALK_REQUEST:
        semGive(TADS_received_sem);
        semTake(remote_mess_processed, WAIT_651_TICKS);
        break;
    case LEGACY_DEVICE_CLEAR_REQUEST: hand651(l, device_clear); break;
    case LEGACY_TO_LOCAL_REQUEST: hand651(l, remote_to_local); break;
    case LEGACY_GPIB_ONLY_REQUEST: wHappeningReporter(2); break;
    default: break;
    }
}

void talk651() {
    lang_qv651* l = qv651Object();
    if (l == nullptr) return;
    if (l->cmd_state == 1) semTake(command_processed_sem, WAIT_FOREVER);
    if (l->query == 2) {
        l->mess_type = tads;
        semGive(remote_mess_avail);
    } else {
        l->query = 2;
    }
    dacRelease();
}

}  // namespace

uint8_t* legacy_receivedRequest() { return cmd_legacy_isr_buff_out; }

int ProcessDataInput() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return 1;
    // At most the room left after the write position, which keeps its 0.
    size_t room = size_t(r->dvr_buffIn + DVR_BUFF_SIZE - 1 - r->dvr_ptrIn);
    size_t count = cmd_legacy_isr_buff_out[1];
    if (count > size_t(CMD_LEGACY_DATA_MAX)) {
        // Cut, the message would run other commands than were sent: it is
        // refused whole, and the parser takes an empty one in its place.
        std::fprintf(stderr, "65x: a message of over %d bytes refused\n", CMD_LEGACY_DATA_MAX);
        cmd_error_65x(syntax_valid);
        std::snprintf(r->dvr_ptrIn, room + 1, "\n");
    } else {
        size_t n = room < count ? room : count;
        std::memcpy(r->dvr_ptrIn, cmd_legacy_isr_buff_out + 2, n);
        r->dvr_ptrIn[n] = 0;
    }
    r->cmdIn = 1;
    parserQueueAdd(PARSER_MESSAGE);
    semGive(remote_mess_avail);
    return semTake(remote_mess_processed, MESSAGE_WAIT_TICKS) == OK ? 1 : 0;
}

void LEGACY_process() {
    LanguageState& state = languageState();
    for (;;) {
        std::memset(cmd_legacy_isr_buff_out, 0, sizeof cmd_legacy_isr_buff_out);
        if (msgQReceive(legacy_mess_avail, reinterpret_cast<char*>(cmd_legacy_isr_buff_out),
                        sizeof cmd_legacy_isr_buff_out, WAIT_FOREVER) == ERROR) {
            taskSuspend(0);
            continue;
        }
        state.stat_ti9914_ints_off = 1;
        current_request = cmd_legacy_isr_buff_out[0];
        if (emulation65x()) serve65x(current_request);
        else if (state.currentLang == 1) serve651(current_request);
        // The 651 takes what follows the message that ends it until its
        // parser has taken that one: a message in the same write as the
        // switch comes when no old-model language runs.
        else if (current_request == LEGACY_MESSAGE_REQUEST) tellUntaken("dropped, its old-model language has ended");
        // Done with a notice (shown, or left since its language ended): the
        // next message on another interface may queue one again.
        if (current_request == LEGACY_GPIB_ONLY_REQUEST) legacy_notice_pending = false;
        legacyBus().legacy_mess_avail_state = 0;
        state.stat_ti9914_ints_off = 0;
        // A 651 response made for a talk address goes out now that the chip's
        // service runs again.
        if (state.currentLang == 1 && current_request == LEGACY_TALK_REQUEST && qvib_output_load_check())
            qvib_startOutput651(qvibHandleLatest);
    }
}

void TADS_process() {
    for (;;) {
        if (semTake(TADS_received_sem, WAIT_FOREVER) != OK) {
            taskSuspend(0);
            continue;
        }
        if (languageState().currentLang == 1) {
            talk651();
            continue;
        }
        lang_qv65x* r = qv65x;
        if (!emulation65x() || r == nullptr) continue;
        if (r->cmdIn) semTake(command_processed_sem, WAIT_FOREVER);
        if (r->query == 2) {
            r->query = 3;
            semGive(remote_mess_processed);
        } else if (r->fetch == 5) {
            r->fetch = 4;
            checkTrigger();
            killOutput();
            parserQueueAdd(PARSER_TALK);
            semGive(remote_mess_avail);
        }
        taskDelay(pit != nullptr ? int(pit->ticksPer_uS(pit, TALK_SETTLE_US)) : 1);
        dacRelease();
    }
}
