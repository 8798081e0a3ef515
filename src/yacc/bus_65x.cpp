// The 652/653 bus layer: the hooks the GPIB driver calls from its old-model
// interrupt service, input and output routines.  They collect a program
// message, post finished messages and bus events to the "65x Management"
// task, hand response bytes to the chip, answer serial and parallel polls
// and issue the chip's handshake commands.  Interrupt level: no waiting.
#include <cstring>

#include "qzl/qvib/qvib.h"
#include "src/common/process_signals.h"
#include "src/scpi/bus_events.h"
#include "src/yacc/driver_65x.h"
#include "src/yacc/language.h"
#include "src/yacc_tabs/grammar_65x.h"
#include "src/yacc_tabs/status_653.h"

// Made at its first use: the GPIB driver's hook table takes the request
// buffer's address while the program's globals are being made.
LegacyBus& legacyBus() {
    static LegacyBus bus;
    return bus;
}

namespace {

// TMS9914 auxiliary commands.
constexpr uint8_t AUX_DACR = 0x01, AUX_RHDF = 0x02, AUX_FEOI = 0x08, AUX_PTS = 0x14;
constexpr uint8_t PPC = 0x05, PPU = 0x15, PPD = 0x70;
constexpr int LAST_DATA = 1 + CMD_LEGACY_DATA_MAX;   // the last data position of a request
constexpr int LAST_COUNT = 150;

void aux(uint8_t command) { qvib_auxCommand(qvibHandleLatest, command); }

// The learn string's length after "@2" at which the holdoff stays.
int32_t learnLength() { return languageState().Channel_Mode_65x == 1 ? 60 : 30; }

// Advances an input pointer within its buffer: it stops at the last slot,
// where the next byte and the terminating 0 then land.
void advance(char*& p, char* buffer) {
    if (p < buffer + DVR_BUFF_SIZE - 1) ++p;
}

}  // namespace

void vMSG_Q_Request() {
    if (legacy_mess_avail == nullptr) return;
    LegacyBus& bus = legacyBus();
    if (msgQSend(legacy_mess_avail, reinterpret_cast<char*>(bus.cmd_legacy_isr_buff), CMD_LEGACY_ISR_BUFF_SIZE,
                 NO_WAIT, MSG_PRI_NORMAL) == OK)
        bus.legacy_mess_avail_state = 1;
}

void legacy_postCode(uint8_t code) {
    LegacyBus& bus = legacyBus();
    std::memset(bus.cmd_legacy_isr_buff, 0, sizeof bus.cmd_legacy_isr_buff);
    bus.cmd_legacy_isr_buff[0] = code;
    vMSG_Q_Request();
}

void legacy_collectByte(uint8_t byte) {
    LegacyBus& bus = legacyBus();
    if (!bus.receivingData) std::memset(bus.cmd_legacy_isr_buff, 0, sizeof bus.cmd_legacy_isr_buff);   // a new message
    bus.cmd_legacy_isr_buff[0] = LEGACY_MESSAGE_REQUEST;
    bus.cmd_legacy_isr_buff[1] = bus.isr_cmd_cnt_process;
    bus.cmd_legacy_isr_buff[bus.isr_cmd_cnt] = byte;
    if (bus.isr_cmd_cnt < LAST_DATA) bus.isr_cmd_cnt = uint8_t(bus.isr_cmd_cnt + 1);
    if (bus.isr_cmd_cnt_process < LAST_COUNT) bus.isr_cmd_cnt_process = uint8_t(bus.isr_cmd_cnt_process + 1);
    bus.receivingData = 1;
}

namespace {

// Takes one received byte into the message.  True when the byte keeps the
// bus held off: a line feed outside a learn string, and a learn string at
// its length, end the message there, and the holdoff stays until the
// parser has taken it.  Nothing else ends a message but the END the driver
// reports with a byte (qvib_int_65X_BI_last): the controller's next byte
// waits for the holdoff, so two messages in one write arrive one after the
// other.
bool takeByte(lang_qv65x* r, uint8_t d) {
    if (d == '2' && r->dvr_ptrIn > r->dvr_buffIn && r->shadow_ptr > r->shadow_buff && r->shadow_ptr[-1] == '@') {
        r->ip_xfer = 1;
        legacyBus().lp_bc = 1;
    }
    *r->shadow_ptr = char(d);
    uint8_t folded = d & 0x7F;
    if (folded >= 'A' && folded <= 'Z') folded |= 0x20;
    if (folded == 0) folded = '@';
    *r->shadowBak_ptr = char(folded);
    legacy_collectByte(folded);
    if (r->ip_xfer) legacyBus().lp_bc = legacyBus().lp_bc + 1;
    advance(r->dvr_ptrIn, r->dvr_buffIn);
    advance(r->shadow_ptr, r->shadow_buff);
    advance(r->shadowBak_ptr, r->shadowBak_buff);
    bool holdAtLineFeed = folded == '\n' && !r->ip_xfer;
    bool holdAtLearnEnd = r->ip_xfer && legacyBus().lp_bc >= learnLength();
    if (holdAtLineFeed || (r->ip_xfer && legacyBus().lp_bc == learnLength())) {
        qvib_int_65X_BI_end();
        qvib_int_65X_BI_cmd_rcv();
    }
    return holdAtLineFeed || holdAtLearnEnd;
}

}  // namespace

void qvib_int_65X_BI(Qvib_Handle*, uint8_t d) {
    lang_qv65x* r = qv65x;
    if (r != nullptr && !takeByte(r, d)) rdf_Holdoff_Release();
}

// A byte with END is the last of its message, as IEEE 488.2 ends one, and
// the message ends with it, held off as at its line feed.  A line feed
// with END is not stored: the message reaches the parser alike whether it
// ended with a line feed or without one.
void qvib_int_65X_BI_last(Qvib_Handle*, uint8_t d) {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    if (d != '\n' && takeByte(r, d)) return;   // a learn string at its length ended with it
    qvib_int_65X_BI_end();
    qvib_int_65X_BI_cmd_rcv();
}

// The driver reports a message's end once more when the connection's reader
// waits for input: only the first report posts the message, or it would be
// parsed, and its commands run, twice.
void qvib_int_65X_BI_cmd_rcv() {
    LegacyBus& bus = legacyBus();
    if (bus.receivingData) vMSG_Q_Request();
    bus.receivingData = 0;
    bus.isr_cmd_cnt = 2;
    bus.isr_cmd_cnt_process = 1;
}

void qvib_int_65X_BI_end() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    *r->dvr_ptrIn = 0;
    *r->shadow_ptr = 0;
    *r->shadowBak_ptr = 0;
    r->dvr_ptrIn = r->dvr_buffIn;
    r->shadow_ptr = r->shadow_buff;
    r->shadowBak_ptr = r->shadowBak_buff;
}

uint8_t qvib_int_65X_BO() {
    lang_qv65x* r = qv65x;
    if (r == nullptr || r->bo_flag != 1) return 0;
    if (r->op_xfer == 0) {
        auto c = static_cast<uint8_t>(*r->dvr_ptrOut++);
        if (r->dvr_ptrOut[0] == 0) {
            // The driver writes the byte handed out next: a response's own
            // closing line feed goes with END.
            if (c == '\n') set_EOI();
            r->bo_flag = 0;
            checkTrigMode();
        }
        return c;
    }
    --r->buffLen;
    auto c = static_cast<uint8_t>(*r->dvr_ptrOut);
    if (r->buffLen > 0) {
        ++r->dvr_ptrOut;
    } else {
        r->bo_flag = 0;
        r->op_xfer = 0;
    }
    return c;
}

int32_t qvib_int_65X_Bin_Buf_Len() { return qv65x != nullptr ? qv65x->buffLen : 0; }
// Bytes are left while the loaded response lasts: text up to its 0 byte, a
// binary response its count, 0 bytes included.
bool qvib_int_65X_BO_Empty() {
    lang_qv65x* r = qv65x;
    if (r == nullptr || r->bo_flag != 1) return false;
    return r->op_xfer == 0 ? *r->dvr_ptrOut != 0 : r->buffLen > 0;
}

void bus_srvc_65x_DCAS() {
    killOutput();
    rdf_Holdoff_Release();
    dacRelease();
    lang_qv65x* r = qv65x;
    if (r != nullptr && r->ip_xfer) {
        r->ip_xfer = 0;
        r->dvr_ptrIn = r->dvr_buffIn;
    }
}

// A trigger sends SCPI and waits for it, which interrupt level cannot: the
// management task triggers, or the parser loop after the command being
// received or parsed.
void bus_srvc_65x_GET() {
    lang_qv65x* r = qv65x;
    if (r != nullptr) {
        if (r->cmdIn != 0 || legacyBus().receivingData) r->get_received = 1;
        else if (r->get_mode != ignore_get) legacy_postCode(LEGACY_TRIGGER_REQUEST);
    }
    dacRelease();
}

void bus_srvc_65x_UNC() {
    lang_qv65x* r = qv65x;
    uint8_t b = qvib_readPassThrough(qvibHandleLatest);
    if (r != nullptr) {
        if (r->ppoll_flag) {
            r->ppoll_flag = 0;
            if (b == PPD) {
                r->ppoll_enable = 0;
            } else {
                r->ppoll_enable = 1;
                r->ppoll_sense = b & 0x08;
                r->ppoll_bit = 1 << (b & 7);
            }
            set_ppoll_reg();
        } else if (b == PPC) {
            aux(AUX_PTS);
            r->ppoll_flag = 1;
        } else if (b == PPU) {
            r->ppoll_enable = 0;
            set_ppoll_reg();
        } else {
            r->ppoll_enable = 0;
        }
    }
    dacRelease();
}

void bus_srvc_65x_SPAS() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    StatusGuard guard;
    if (r->triggered_measurment_read == 1) r->status_reg &= ~0x01;
    r->status_reg &= ~0x40;
    qvib_writeSerialPoll(qvibHandleLatest, uint8_t(r->status_reg & 0xFF));
    if (languageState().Channel_Mode_65x == 2) {
        if ((r->status_reg & 0x44) == 0) r->status_message.entry_error_code = 0;
        if ((r->status_reg & 0x50) == 0) r->status_message.limitsStatus_A = r->status_message.limitsStatus_B = 0;
    }
    set_ppoll_reg();
    SRQCNotify(0, nullptr);
}

void Give_TADS_received_sem() {
    if (legacyBus().receivingData) {
        legacyBus().receivingData = 0;
        return;
    }
    legacy_postCode(LEGACY_TALK_REQUEST);
}

void rlc_65x_to_local() { legacy_postCode(LEGACY_TO_LOCAL_REQUEST); }
void local_to_remote_65x() { languageState().Flcl_to_rmt = 1; }

// A response not all out (a new message came) is dropped with the byte the
// chip already holds for the controller, or the next talk would begin with
// it; one all out has no byte left there.
void qvib_output_clear_65x() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    if (r->bo_flag == 1) qvib_cancelOutput65x(qvibHandleLatest);
    r->bo_flag = 0;
    r->last_output = 7;
    if (r->query == 2) r->query = 3;
}

bool qvib_output_load_check_65x() { return qv65x != nullptr && qv65x->bo_flag == 1; }
void rdf_Holdoff_Release() { aux(AUX_RHDF); }
void dacRelease() { aux(AUX_DACR); }
void set_EOI() { aux(AUX_FEOI); }

// The response is withdrawn before the chip is told, so the service that
// the chip's empty output register wakes finds nothing to send.
void killOutput() {
    if (qv65x != nullptr) qv65x->bo_flag = 0;
    qvib_cancelOutput65x(qvibHandleLatest);
}
