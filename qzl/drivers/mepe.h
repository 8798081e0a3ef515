// The IEEE 488.2 message-exchange state machine: ten states by eight events,
// one handler in each cell.  Each driver binds its own copy: the binding
// answers the four conditions the cells test and carries out the side effects
// of the protocol errors (Query UNTERMINATED, INTERRUPTED, DEADLOCKED).  A
// binding hook left null gets the plain behaviour: the state change alone and
// the status 2 (unterminated), 1 (interrupted) or 3 (deadlocked).
#pragma once

#include <cstdint>

enum MepeState : std::int32_t {
    MEPE_IDLE_STATE = 0,
    MEPE_READ_STATE = 1,
    MEPE_READ_brq_STATE = 2,
    MEPE_QUERY_STATE = 3,
    MEPE_SEND_STATE = 4,
    MEPE_SEND_rmt_STATE = 5,
    MEPE_RESPONSE_STATE = 6,
    MEPE_DONE_STATE = 7,
    MEPE_DEADLOCK_STATE = 8,
    MEPE_OFF_STATE = 9,
    MEPE_STATE_COUNT = 10,
};

enum MepeSignal : std::int32_t {
    MEPE_NEW_DATA_SI = 0,
    MEPE_GET_BLOCKED_SI = 1,
    MEPE_VALID_QUERY_SI = 2,
    MEPE_EOM_PARSED_SI = 3,
    MEPE_RF_BLOCKED_SI = 4,
    MEPE_BRQ_SI = 5,
    MEPE_RMT_SENT_SI = 6,
    MEPE_IB_OVERFLOW_SI = 7,
    MEPE_MAX_SIGNAL = 7,
};

// Status of the plain error actions.
enum : std::int32_t { MEPE_OK = 0, MEPE_INTERRUPTED = 1, MEPE_UNTERMINATED = 2, MEPE_DEADLOCKED = 3 };

// brqReq values: nothing armed, the next byte request raises BRQ, the next
// byte-out raises RMT_SENT.
enum : std::int32_t { MEPE_BRQ_NONE = 0, MEPE_BRQ_ARMED = 5, MEPE_BRQ_RMT = 6 };

struct Mepe;

struct MepeBinding {
    // Conditions.
    bool (*input_avail)(Mepe* m);     // the parser has input it has not read
    bool (*getch_blocked)(Mepe* m);   // the parser waits for input
    bool (*not_input_of)(Mepe* m);    // the input has not overflowed
    bool (*rf_blocked)(Mepe* m);      // the formatter waits for output room
    // RESPONSE and new data: true when only the terminator's acknowledgement
    // is missing (a normal end of the exchange); null: never.
    bool (*terminatorAckPending)(Mepe* m);
    // Error actions; each returns the status of the cell.
    std::int32_t (*unterm)(Mepe* m);
    std::int32_t (*isrInterrupted)(Mepe* m);  // new data while a response is under way
    std::int32_t (*interrupted)(Mepe* m);     // end of message with input pending
    std::int32_t (*deadlocked)(Mepe* m);
    // Side effects of cells that change no condition.
    void (*doneNewData)(Mepe* m);      // DONE and new data, before READ
    void (*leaveDeadlock)(Mepe* m);    // DEADLOCK and end of message, before the new state
    void (*error)(Mepe* m, std::int32_t signal);  // a cell that should never be reached
};

struct Mepe {
    std::int32_t state;   // MepeState
    std::int32_t brqReq;
    const MepeBinding* binding;
    void* context;        // the driver's handle
};

// IDLE with a byte request armed (open, device clear).
void mepe_init(Mepe* m, const MepeBinding* binding, void* context);
// Runs the cell of `signal` in the current row; a signal above 7 does nothing.
std::int32_t mepe(Mepe* m, std::int32_t signal);
// Switches the machine off; no event leads out of OFF.
void mepe_off(Mepe* m);

// The state changes of the error actions, for bindings that add their own
// side effects.
void mepe_enterUnterm(Mepe* m);        // DONE
void mepe_enterInterrupted(Mepe* m);   // READ, byte request armed
void mepe_enterDeadlock(Mepe* m);      // DEADLOCK

const char* mepe_stateName(std::int32_t state);
