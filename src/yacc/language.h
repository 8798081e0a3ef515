// The old-model emulation: the bridge into the GPIB SCPI parser, the bus
// layer the GPIB driver calls in its old-model modes, the management and
// talker tasks.  The state it shares with the rest: src/common/language_state.h.
#pragma once

#include <cstdint>

#include "qzl/core/strdrv.h"
#include "src/common/language_state.h"

struct Qvib_Handle;

// ---- the bridge ---------------------------------------------------------------------------------
inline constexpr int BRIDGE_BUFF_SIZE = 1500;
// What the bridge keeps that the SCPI task and the languages read.
struct Bridge65x {
    char* outBuf65x = nullptr;        // the response text of the last injected message
    int32_t pon_language = 0;         // IST_lang_mode when the SCPI task started
    int32_t pon_652 = 1, pon_653 = 1; // 1 until the first 652 / 653 run since power-on
};
Bridge65x& bridge65x();

// The GPIB parser's view of the language state (start-up installs it), and
// the response text its formatters left for the injected message.
struct Scpi_OldModelHooks;
extern const Scpi_OldModelHooks language_parserHooks;
const char* language_parserResult();
void language_clearParserResult();
// The two halves of the hand-over of a message to the GPIB SCPI parser
// (sender() of the SCPI task): the text loaded into the string driver, the
// old response dropped (false without a string driver); then the response
// kept in outBuf65x, or none when the parser did not answer.
bool language_loadCommand(const char* cmd);
void language_keepResult(bool answered);

// Allocates the buffers and opens the string driver (once, at SCPI-task start).
void init_65X_qzl();
LEX_CHAR strdrv_getChar(STREAM* s);
void strdrv_ungetChar(STREAM* s);
// The 652/653 and 651 entries: the text runs on the GPIB SCPI parser.
int send_command(const char* cmd);
int send_651(const char* cmd);
// The announcement at the start of a 652/653 run and the greeting of its loop.
void lang_65X_qzl();
void lang_65X_qzl_bak();
// Loads a 652/653 response for output.
void output_qvib(const char* text);
void interface_output(const char* text);
// The emulated status byte and its poll responses.
void setStatusReg();
void set_spoll_reg();
void set_ppoll_reg();
void clear_RSV_bit();
// The 652/653 measurement mode and limit state from the meter's state.
void initMeasMode();

// ---- the 652/653 bus layer (interrupt level, never blocking) ---------------------------------------
inline constexpr int CMD_LEGACY_ISR_BUFF_SIZE = 150;
// The data bytes a message request holds (bytes 2 to 147): the bytes of a
// longer message after them overwrite its last place.
inline constexpr int CMD_LEGACY_DATA_MAX = 146;
// Request codes of the management task's queue (byte 0 of a request).
enum Legacy_Request : uint8_t {
    LEGACY_MESSAGE_REQUEST = 1,       // a program message has been received (its count in byte 1, data from 2)
    LEGACY_TALK_REQUEST = 2,          // addressed to talk
    LEGACY_DEVICE_CLEAR_REQUEST = 3,  // 651 device clear
    LEGACY_TO_LOCAL_REQUEST = 4,      // returned to local
    LEGACY_GPIB_ONLY_REQUEST = 5,     // an old-model language while another interface is used
    LEGACY_TRIGGER_REQUEST = 6,       // a 652/653 group execute trigger with no command pending
};
// The bus layers' state (the 652/653 one and the 651 one): the message
// being collected, the response going out and their counts.
struct LegacyBus {
    uint8_t cmd_legacy_isr_buff[CMD_LEGACY_ISR_BUFF_SIZE] = {};
    volatile int32_t receivingData = 0;
    volatile int32_t legacy_mess_avail_state = 0;
    volatile int32_t lp_bc = 0;
    // The response loaded last is ASCII text that ends at its 0 byte, not a
    // counted binary one (a learn record, a one-byte status answer); set as it
    // is loaded and kept until the next one, its end included.
    volatile int32_t AsciiTransfer = 1;
    volatile uint8_t isr_cmd_cnt = 2, isr_cmd_cnt_process = 1;
    volatile uint8_t stat_timeout = 0;   // 1: the 651's last talk request found no trigger yet
};
LegacyBus& legacyBus();
void vMSG_Q_Request();
// A request of its code alone, posted; a received byte added to the message being collected.
void legacy_postCode(uint8_t code);
void legacy_collectByte(uint8_t byte);
void qvib_int_65X_BI(Qvib_Handle* h, uint8_t byte);
// The byte that came with END: the message ends with it.
void qvib_int_65X_BI_last(Qvib_Handle* h, uint8_t byte);
void qvib_int_65X_BI_end();
void qvib_int_65X_BI_cmd_rcv();
uint8_t qvib_int_65X_BO();
int32_t qvib_int_65X_Bin_Buf_Len();
bool qvib_int_65X_BO_Empty();
void bus_srvc_65x_DCAS();
void bus_srvc_65x_GET();
void bus_srvc_65x_UNC();
void bus_srvc_65x_SPAS();
void Give_TADS_received_sem();
void rlc_65x_to_local();
void local_to_remote_65x();
void qvib_output_clear_65x();
bool qvib_output_load_check_65x();
void rdf_Holdoff_Release();
void dacRelease();
void set_EOI();
void killOutput();

// The 651 language's bus hooks.
void bus_srvc_651_DCAS(Qvib_Handle* h);
void bus_srvc_651_IFC();
void rlc_651_to_remote();
void qvib_int_651_BI(Qvib_Handle* h, uint8_t byte);
uint8_t qvib_int_651_BO();
bool qvib_int_651_BO_End();
void qvib_output_clear();
bool qvib_output_load_check();
void cancel_qvib_output();
bool remote_enable_state();
bool qv651_zero_mode();

// What the GPIB driver asks of the language switching, handed down by start-up.
struct Qvib_LanguageHooks;
extern const Qvib_LanguageHooks language_qvibHooks;

// ---- the tasks ------------------------------------------------------------------------------------
// The request the management task received last (CMD_LEGACY_ISR_BUFF_SIZE
// bytes, as the bus layer queued it), which ProcessDataInput copies in.
uint8_t* legacy_receivedRequest();
int ProcessDataInput();
void TADS_process();    // task TADS
void LEGACY_process();  // task "65x Management"
