// The GPIB driver's own helpers: chip access, the chip masking of task-level
// code, the parser's signals, and the pieces the driver's files share.
#pragma once

#include "platform/board_host.h"
#include "platform/bus.h"
#include "qzl/drivers/lex_codes.h"
#include "qzl/qvib/qvib.h"
#include "qzl/qvib/qvib_language.h"

namespace qvib {

// Read registers.
constexpr BusAddr R_INT0 = 0, R_INT1 = 1, R_ADDRESS_STATUS = 2, R_BUS_STATUS = 3, R_CPT = 6, R_DATA_IN = 7;
// Write registers.
constexpr BusAddr W_MASK0 = 0, W_MASK1 = 1, W_AUX = 3, W_ADDRESS = 4, W_SPOLL = 5, W_PPOLL = 6, W_DATA_OUT = 7;
// Interrupt-0 bits.
constexpr Qzl_UInt8 INT0_INT0 = 0x80, INT0_INT1 = 0x40, INT0_BI = 0x20, INT0_BO = 0x10, INT0_END = 0x08,
                    INT0_SPAS = 0x04, INT0_RLC = 0x02, INT0_MAC = 0x01;
// Interrupt-1 bits.
// What a pass of the service keeps of the accumulated status 0 for the next:
// the data and status-1 conditions; the changes (SPAS, RLC, MAC) are served
// once.
constexpr Qzl_UInt8 INT0_KEPT = INT0_INT1 | INT0_BI | INT0_BO | INT0_END;
constexpr Qzl_UInt8 INT1_GET = 0x80, INT1_ERR = 0x40, INT1_UNC = 0x20, INT1_APT = 0x10, INT1_DCAS = 0x08,
                    INT1_MA = 0x04, INT1_SRQ = 0x02, INT1_IFC = 0x01;
// Address-status bits.
constexpr Qzl_UInt8 AS_REM = 0x80, AS_LLO = 0x40, AS_ATN = 0x20, AS_LPAS = 0x10, AS_TPAS = 0x08, AS_LADS = 0x04,
                    AS_TADS = 0x02, AS_ULPA = 0x01;
// Auxiliary commands.
constexpr Qzl_UInt8 AUX_SWRST_SET = 0x80, AUX_SWRST_CLEAR = 0x00, AUX_DACR = 0x01, AUX_RHDF = 0x02, AUX_RHDF_SET = 0x82,
                    AUX_HDFA_CLEAR = 0x03, AUX_HDFA_SET = 0x83, AUX_HDFE_CLEAR = 0x04, AUX_NBAF = 0x05, AUX_RTL = 0x07, AUX_FEOI = 0x08,
                    AUX_TON_SET = 0x8A, AUX_DAI_SET = 0x93, AUX_DAI_CLEAR = 0x13, AUX_VSTDL_SET = 0x97,
                    AUX_RSV2_SET = 0x98, AUX_RSV2_CLEAR = 0x18;
constexpr Qzl_UInt8 SPOLL_MAV = 0x10;
constexpr Qzl_UInt8 SPOLL_RQS = 0x40;

enum Signal : int { SIG_INPUT = 0, SIG_OUTPUT_ROOM = 1, SIG_BLOCK_END = 3, SIG_PUT_WAIT = 4 };

inline const Qvib_LanguageHooks& lang() { return *qvib_languageHooks; }

inline Qzl_UInt8 chipRead(Qvib_Handle* h, BusAddr reg) { return busRead8(h->chipAddress + reg); }
inline void chipWrite(Qvib_Handle* h, BusAddr reg, Qzl_UInt8 v) { busWrite8(h->chipAddress + reg, v); }
// False for a SCPI-mode handle opened while an old-model handle drives the
// chip (the old-model bridge's): it keeps its status byte to itself and
// leaves the chip, its masks and its interrupt routine alone.
inline bool drivesChip(const Qvib_Handle* h) { return qvibHandleLatest == nullptr || qvibHandleLatest == h; }

// Spins until the processor's time base has moved on by `counts`.
void kmcb_local_delay(Qzl_UInt32 counts);
// An auxiliary command and the chip's 2-count recovery.  A holdoff release
// is noted before the write: the routine may read the byte it lets in before
// the write returns.
inline void aux(Qvib_Handle* h, Qzl_UInt8 command) {
    if ((command & 0x7F) == AUX_RHDF || command == AUX_SWRST_SET) h->holdsReadByte = 0;
    chipWrite(h, W_AUX, command);
    kmcb_local_delay(2);
}
// A byte read from data-in; under the 652/653 routine's holdoff on all
// data the chip holds it off until released.
inline Qzl_UInt8 readHeldByte(Qvib_Handle* h) {
    h->holdsReadByte = 1;
    return chipRead(h, R_DATA_IN);
}
inline void pause2(Qvib_Handle*) { kmcb_local_delay(2); }

// Task level: isrSem taken and the chip's interrupts off (the interrupt
// routine stays out while ti9914_ints_off is set), and back.
void maskChip(Qvib_Handle* h);
void unmaskChip(Qvib_Handle* h);

void os_signal(Qvib_Signals* s, int index);
void os_wait(Qvib_Signals* s, int index);
inline void signal(Qvib_Handle* h, int index) { os_signal(h->parserPid, index); }

// Notifications.
void notify(const Qvib_Notify& n);
void notifyValue(const Qvib_Notify& n, Qzl_Int32 value);

// Message exchange of the handle.
extern const MepeBinding mepeBinding;
inline Qzl_Int32 mepe(Qvib_Handle* h, Qzl_Int32 signal) { return ::mepe(&h->mepeState, signal); }
Qzl_Int32 user_mepe(Qvib_Handle* h, Qzl_Int32 signal);
Qzl_Int32 input_avail(Qvib_Handle* h);

// Interrupt service.
int bus_srvc(Qvib_Handle* h);
int bus_srvc_65x(Qvib_Handle* h);
int bus_srvc_651(Qvib_Handle* h);
void oldModelServiceReset();
int bus_poll(Qvib_Handle* h);

// Input.
void qvbi_buff(Qvib_Handle* h);
void qvbi_buff_65X(Qvib_Handle* h);
void qvbi_buff_651(Qvib_Handle* h);
void put_and_clear_input(Qvib_Handle* h, Qzl_UInt16 code);
void clear_input(Qvib_Handle* h);
void reset_input(Qvib_Handle* h, Qzl_Int32 inputSize);
void end_block_read(Qvib_Handle* h);
void wake_reader(Qvib_Handle* h, Qvib_BiStruct* b);
LEX_CHAR qvib_get_char(STREAM* s);
void qvib_unget_char(STREAM* s);
Qzl_Int32 qvib_get_block(STREAM* s, Qzl_UInt8* dptr, Qzl_Int32 count);

// Output.
Qzl_Boolean NEXT_COMMAND(Qvib_Handle* h);
Qzl_Boolean NEXT_COMMAND_65X(Qvib_Handle* h);
Qzl_Boolean NEXT_COMMAND_651(Qvib_Handle* h);
Qzl_Boolean DISCARD_LOOP(Qvib_Handle* h);
Qzl_Boolean discard_output(Qvib_Handle* h);
void qvbo_handle(Qvib_Handle* h);
void qvbo_handle_65X(Qvib_Handle* h);
void qvbo_handle_651(Qvib_Handle* h);
void reset_output(Qvib_Handle* h, Qzl_Int32 outputSize);
void restore_output_routines(Qvib_Handle* h);
void enter_discarding(Qvib_Handle* h);
void qvib_put_char(STREAM* s, Qzl_UInt16 word);
void qvib_put_block(STREAM* s, const Qzl_UInt8* string, Qzl_Int32 length);
void qvib_put_unbuff_block(STREAM* s, const Qzl_UInt8* string, Qzl_Int32 length);
void qvib_put_call(STREAM* s, void (*function)(void*), void* pointer);
void qvib_put_wait(STREAM* s);

// Input carried over a language switch (qvib_switch_input.cpp): the SCPI
// handle's unparsed input kept at its end; whether its bytes still come
// before the chip's (the old-model services wait meanwhile); a holdoff
// release the carried bytes take (true) in place of the chip; their end
// with a log line.
void carryUnparsedInput(Qvib_Handle* h);
bool carryingInput();
bool carriedRelease(Qvib_Handle* h);
void dropCarriedInput(const char* why);

// Serial poll at interrupt level or with the chip already masked.
void qvib_spoll_set_noints(Qvib_Handle* h, Qzl_UInt8 bset);
void isr_spoll_bit_clear(Qvib_Handle* h, Qzl_UInt8 bclear);

inline Qvib_Handle* of(STREAM* s) { return reinterpret_cast<Qvib_Handle*>(s); }

}  // namespace qvib
