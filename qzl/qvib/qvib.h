// The GPIB device driver: a stream driver for the TMS9914 talker/listener in
// the host FPGA's port, with its own copy of the IEEE 488.2 message exchange,
// a bus interrupt service, two input buffers the parser reads in turn and an
// output buffer of command words.  It serves the SCPI mode and the three
// old-model language modes (651, 652, 653), whose bus layer it reaches
// through the hooks the command-language switching hands down
// (qvib_language.h).
#pragma once

#include <cstdint>

#include "platform/kernel.h"
#include "qzl/core/memmgr.h"
#include "qzl/drivers/mepe.h"
#include "qzl/drivers/stream.h"

struct HrHandle;

enum Qvib_MAC_Opt { MAC_DISABLE = 0, MAC_ENABLE = 1 };
enum Qvib_SRQC_Opt { SRQC_DISABLE = 0, SRQC_ENABLE = 1 };
enum Qvib_RLC_Opt { RLC_DISABLE = 0, RLC_ENABLE = 1 };
enum Qvib_Handle_Opt { DO_NOT_STORE_HANDLE = 0, STORE_HANDLE = 1 };

// One input buffer: 16-bit characters, the data bytes and the end codes.
struct Qvib_BiStruct {
    Qzl_UInt16* ptr;      // next free slot
    Qzl_UInt16* buffer;
    Qzl_Int16 room;       // free slots
    Qzl_UInt8 getChBlocked;
};

struct Qvib_Handle;

// The driver's state: normal, or the message-exchange condition that holds
// its input and output until the parser has been told.
enum Qvib_DriverState : Qzl_UInt8 {
    QVIB_STATE_NORMAL = 0,
    QVIB_STATE_CLEARED = 1,       // device clear or end of file
    QVIB_STATE_DEADLOCK = 2,
    QVIB_STATE_INTERRUPTED = 3,   // unterminated or interrupted
};

using Qvib_Routine = Qzl_Boolean (*)(Qvib_Handle* h);   // an output routine: TRUE runs boCode again
using Qvib_InputRoutine = void (*)(Qvib_Handle* h);

// The parser's five signals (index 0 input, 1 output room, 3 end of a block
// read, 4 the end of qvib_put_wait; 2 unused).
struct Qvib_Signals {
    SEM_ID sem[5];
};

struct Qvib_Notify {
    Drvr_Function function;
    void* context;
};

struct Qvib_Handle {
    Drvr_Handle drvr;   // stream (getChar, vectors), sdbgInfo and the registry entries
    Qzl_UInt8 int0, int1;     // accumulated interrupt status
    Qzl_UInt8 mask0, mask1;   // shadows of the interrupt masks
    Mepe mepeState;           // the message exchange (Mepe's state is the current row)
    Qzl_UInt32 chipAddress;
    volatile Qzl_UInt8 driverState;   // a Qvib_DriverState
    Qzl_UInt8 statusEnable, statusImage, putBlocked, busAddress;
    Qzl_UInt16 controller;
    // Output buffer (qvib_output.cpp).
    Qzl_UInt8 *boTop, *boBottom, *boFill;
    Qzl_UInt8* boEnd;
    Qvib_Routine boCode;
    const Qzl_UInt8* boSource;
    Qzl_UInt8* boEmpty;
    Qzl_Int32 boSCount;
    Qzl_Int16 boCCount, boCRoom;
    Qvib_Routine trCode;
    // Input (qvib_input.cpp).
    Qzl_UInt16 *biBuf1, *biBuf2;
    Qvib_InputRoutine biCode;
    Qvib_BiStruct* biStruct;
    Qzl_UInt16 inBuffSize;
    Qzl_Int16 getChCount;
    Qvib_BiStruct* getChStruct;
    Qzl_UInt16* getChPtr;
    Qzl_UInt8* getBlkPtr;
    Qzl_Int32 getBlkCount;
    Qzl_UInt8 getBlkActive;
    Qvib_BiStruct biStruct1, biStruct2;
    HrHandle* hrHandle;
    MemoryHandle memMgrHandle;
    void* controllerHandle;
    Qzl_UInt16 biDwell, boDwell;
    Qvib_Signals* parserPid;
    Qzl_Int32 scpiDebug;
    volatile Qzl_UInt8 ti9914_ints_off;
    Qvib_Notify MACNotify, RLCNotify, DCASNotify, GETNotify, SRQCNotify, untermNotify, interrNotify, deadlockNotify,
        startCritical, endCritical;
    SEM_ID isrSem;
    // The sizes this handle was opened with (vSignalString re-initialises within them).
    Qzl_Int32 inputSize, outputSize;
    // An old-model response byte taken from the bus layer that waits for the
    // next byte-out (-1: none).
    Qzl_Int16 boHeld;
    // Group execute triggers put into the input and not yet told to
    // GETNotify: the reader's task tells it as it reads each trigger's code,
    // as its trigger actions wait and lock, which interrupt level cannot.
    volatile Qzl_UInt8 getsToNotify;
    // The 652/653 routine has read a byte the chip still holds off (each
    // byte is held until the bus layer releases it; a message's end until
    // it is parsed).
    volatile Qzl_UInt8 holdsReadByte;
};

Qvib_Handle* qvib_open(Qzl_UInt32 hardware_address, Qzl_Int32 bus_address, Qzl_Int32 input_size,
                       Qzl_Int32 output_size, Qzl_Int32 process_id, MemoryHandle memMgrHandle, int mac_opt,
                       int srqc_opt, int rlc_opt, int storeHandle);
Qvib_Handle* qvib_open_65x(Qzl_UInt32 hardware_address, Qzl_Int32 bus_address, Qzl_Int32 input_size,
                           Qzl_Int32 output_size, Qzl_Int32 process_id, MemoryHandle memMgrHandle, int mac_opt,
                           int srqc_opt, int rlc_opt, int storeHandle);
void qvib_close(Qvib_Handle* h);
extern const STREAMVectors qvib_vectors;

// The SCPI-mode handle, the last old-model one and the published stream
// (the one opened with STORE_HANDLE); each is cleared when the handle it
// names is closed.
extern Qvib_Handle* qvibHandleScpi;
extern Qvib_Handle* qvibHandleLatest;
Drvr_Handle* qvib_publishedStream();
extern volatile Qzl_UInt8 FgetChStruct;   // the parser waits for input

// Restarts the SCPI-mode handle for a string the old-model bridge injects.
void vSignalString(Qvib_Handle* h);

// Board glue.
void KMCB_gpib_config(Qvib_Handle* h);
void KMCB_int_cfg(Qvib_Handle* h);
void KMCB_int_cfg_651(Qvib_Handle* h);
// A 651 response loaded after the talk address that asked for it: the
// service starts it at once, as the chip raises nothing more on its own.
void qvib_startOutput651(Qvib_Handle* h);
// A 652/653 response given up before it is all out: the byte waiting in
// the chip and the one the service holds are dropped, and the next
// response starts from its first byte.
void qvib_cancelOutput65x(Qvib_Handle* h);
void KMCB_int_cfg_65x(Qvib_Handle* h);
void KMCB_int_cfg_Disconnect();
void KMCB_int_cfg_Disconnect_651();
void KMCB_int_cfg_Disconnect_65x();
// The interrupt routines.
void KMCB_srvc(long handle);
void KMCB_srvc_65x(long handle);
void KMCB_srvc_651(long handle);

// Control, status and serial poll (the stream's slots, by handle).
Drvr_IoWord qvib_control(Qvib_Handle* h, Drvr_IoWord* io);
Drvr_IoWord qvib_status(Qvib_Handle* h, Drvr_IoWord* io);
void qvib_spoll_set(Qvib_Handle* h, Qzl_UInt8 bset);
void qvib_spoll_clear(Qvib_Handle* h, Qzl_UInt8 bclear);
Qzl_UInt8 qvib_spoll_read(Qvib_Handle* h);
void qvib_sen_set(Qvib_Handle* h, Qzl_UInt8 breg);
Qzl_UInt8 qvib_sen_read(Qvib_Handle* h);
Qzl_Happening qvib_report_hap(HrHandle* hr, Qzl_Happening happening);

// The old-model parser loop takes messages: the bytes the controller wrote
// behind the message that switched the language, carried over from the
// SCPI handle, reach the handle's bus layer now, before the chip's.
void qvib_serveCarriedInput(Qvib_Handle* h);
// An auxiliary command to the handle's chip, followed by the chip's
// recovery wait (the old-model bus layer's DAC release uses it).
void qvib_auxCommand(Qvib_Handle* h, Qzl_UInt8 command);
// The old-model bus layer's own registers of the handle's chip: the
// serial-poll and parallel-poll responses, and the command pass-through
// byte of an unrecognised command (0 for a null handle).
void qvib_writeSerialPoll(Qvib_Handle* h, Qzl_UInt8 status);
void qvib_writeParallelPoll(Qvib_Handle* h, Qzl_UInt8 lines);
Qzl_UInt8 qvib_readPassThrough(Qvib_Handle* h);
// True for a handle this driver opened and has not closed.
bool qvib_isOpen(const Qvib_Handle* h);
