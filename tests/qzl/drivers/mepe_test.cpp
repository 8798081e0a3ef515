/*
 * Feeds signals to the message exchange state machine through a fake binding and checks the state,
 * the status and the byte request count they leave. A Conditions record hangs on the machine's
 * context pointer, and the binding's callbacks answer from it, so a case selects a transition by
 * setting flags. The table of cells runs on a binding without error actions, which shows the
 * machine's own outcome; the last test puts counting actions in their place. mepe_init comes first
 * and leaves IDLE with the byte request armed, so tests assign state and brqReq after it.
 */
#include <gtest/gtest.h>

#include "qzl/drivers/mepe.h"

namespace {

// Conditions of the fake binding, set per case.
struct Conditions {
    bool inputAvail = false;
    bool getchBlocked = false;
    bool notInputOf = true;
    bool rfBlocked = false;
    bool ackPending = false;
    int errors = 0;
};

// The cast is unchecked: the context given to mepe_init must be a Conditions that outlives the
// machine's use.
Conditions& conds(Mepe* m) { return *static_cast<Conditions*>(m->context); }

// The initialisers are positional and the first five callbacks look alike, so a swapped pair would
// still compile. Their order has to follow the fields of MepeBinding.
const MepeBinding plain = {
    [](Mepe* m) { return conds(m).inputAvail; },
    [](Mepe* m) { return conds(m).getchBlocked; },
    [](Mepe* m) { return conds(m).notInputOf; },
    [](Mepe* m) { return conds(m).rfBlocked; },
    [](Mepe* m) { return conds(m).ackPending; },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    [](Mepe* m, std::int32_t) { conds(m).errors++; },
};

enum : int { I = MEPE_IDLE_STATE, R = MEPE_READ_STATE, RB = MEPE_READ_brq_STATE, Q = MEPE_QUERY_STATE,
             S = MEPE_SEND_STATE, SR = MEPE_SEND_rmt_STATE, RS = MEPE_RESPONSE_STATE, D = MEPE_DONE_STATE,
             DL = MEPE_DEADLOCK_STATE, OFF = MEPE_OFF_STATE };
enum : int { ND = 0, GB = 1, VQ = 2, EOM = 3, RFB = 4, BRQ = 5, RMT = 6, IBOF = 7 };
// One bit per condition, so a cell can combine them. OVERFLOW works backwards: it clears
// notInputOf, which is true at rest.
enum : int { NONE = 0, AVAIL = 1, BLOCKED = 2, OVERFLOW = 4, RFBLK = 8, ACK = 16 };

struct Cell {
    int state;
    int signal;
    int condFlags;
    // The byte request count before the signal. In RESPONSE with ACK pending, new data at 6 reads
    // on with status 0, while the same signal at 5 counts as an interruption.
    int brqReq;
    int nextState;
    int status;
};

// Every cell whose outcome the protocol fixes, with the conditions that select it.
const Cell cells[] = {
    // IDLE
    {I, ND, NONE, 5, R, 0},
    {I, GB, NONE, 5, I, 0},
    {I, BRQ, NONE, 5, D, MEPE_UNTERMINATED},  // a response asked for while nothing was sent
    // READ
    {R, ND, NONE, 5, R, 0},
    {R, VQ, NONE, 5, Q, 0},
    {R, EOM, NONE, 5, I, 0},
    {R, EOM, AVAIL, 5, R, 0},
    {R, BRQ, NONE, 5, RB, 0},
    {R, BRQ, BLOCKED, 5, D, MEPE_UNTERMINATED},
    {R, RMT, NONE, 5, R, 0},
    {R, IBOF, NONE, 5, R, 0},
    // READ_brq
    {RB, ND, NONE, 5, D, MEPE_UNTERMINATED},
    {RB, GB, NONE, 5, D, MEPE_UNTERMINATED},
    {RB, VQ, NONE, 5, S, 0},
    {RB, EOM, NONE, 5, RB, 0},
    // QUERY
    {Q, ND, NONE, 5, Q, 0},
    {Q, EOM, NONE, 5, RS, 0},
    {Q, EOM, AVAIL, 5, R, MEPE_INTERRUPTED},  // a query followed by new data
    {Q, RFB, NONE, 5, Q, 0},
    {Q, RFB, OVERFLOW, 5, DL, MEPE_DEADLOCKED},
    {Q, BRQ, NONE, 5, S, 0},
    {Q, BRQ, BLOCKED, 5, D, MEPE_UNTERMINATED},
    {Q, IBOF, NONE, 5, Q, 0},
    {Q, IBOF, RFBLK, 5, DL, MEPE_DEADLOCKED},
    // SEND
    {S, ND, NONE, 5, R, MEPE_INTERRUPTED},
    {S, GB, NONE, 5, D, MEPE_UNTERMINATED},
    {S, EOM, NONE, 5, RS, 0},
    {S, EOM, AVAIL, 5, R, MEPE_INTERRUPTED},
    {S, RMT, NONE, 5, SR, 0},
    {S, RFB, NONE, 5, S, 0},
    // SEND_rmt
    {SR, ND, NONE, 5, R, MEPE_INTERRUPTED},
    {SR, GB, NONE, 5, D, MEPE_UNTERMINATED},
    {SR, EOM, NONE, 5, D, 0},
    {SR, EOM, AVAIL, 5, R, MEPE_INTERRUPTED},
    // RESPONSE
    {RS, ND, NONE, 5, R, MEPE_INTERRUPTED},
    {RS, ND, ACK, 6, R, 0},  // only the terminator's acknowledgement was missing
    {RS, ND, ACK, 5, R, MEPE_INTERRUPTED},
    {RS, RMT, NONE, 5, D, 0},
    {RS, BRQ, NONE, 5, RS, 0},
    // DONE
    {D, ND, NONE, 0, R, 0},
    {D, BRQ, NONE, 5, D, 0},
    // DEADLOCK
    {DL, ND, NONE, 0, DL, 0},
    {DL, EOM, AVAIL, 5, R, MEPE_DEADLOCKED},
    {DL, EOM, NONE, 0, D, MEPE_DEADLOCKED},
    {DL, EOM, NONE, 5, I, MEPE_DEADLOCKED},
    {DL, BRQ, NONE, 5, DL, 0},
};

TEST(MessageExchange, CellsMakeTheirTransitions) {
    for (const Cell& c : cells) {
        Conditions cd;
        cd.inputAvail = c.condFlags & AVAIL;
        cd.getchBlocked = c.condFlags & BLOCKED;
        cd.notInputOf = !(c.condFlags & OVERFLOW);
        cd.rfBlocked = c.condFlags & RFBLK;
        cd.ackPending = c.condFlags & ACK;
        // A fresh machine and fresh conditions for each cell keep one transition from leaking into
        // the next.
        Mepe m;
        mepe_init(&m, &plain, &cd);
        m.state = c.state;
        m.brqReq = c.brqReq;
        std::int32_t status = mepe(&m, c.signal);
        EXPECT_EQ(m.state, c.nextState) << mepe_stateName(c.state) << " signal " << c.signal;
        EXPECT_EQ(status, c.status) << mepe_stateName(c.state) << " signal " << c.signal;
        // The table holds no error cells, so the error callback must stay silent even where the
        // status is an error.
        EXPECT_EQ(cd.errors, 0);
    }
}

TEST(MessageExchange, NewDataAfterDoneOrInDeadlockArmsTheByteRequest) {
    Conditions cd;
    Mepe m;
    mepe_init(&m, &plain, &cd);
    for (int state : {D, DL}) {
        m.state = state;
        // Zeroed first, so that the armed value can have come only from the call that follows.
        m.brqReq = 0;
        mepe(&m, ND);
        EXPECT_EQ(m.brqReq, MEPE_BRQ_ARMED);
    }
    // An interruption re-arms it too.
    m.state = S;
    m.brqReq = 0;
    mepe(&m, ND);
    EXPECT_EQ(m.brqReq, MEPE_BRQ_ARMED);
}

TEST(MessageExchange, NonsenseCellsAndOffChangeNothing) {
    Conditions cd;
    Mepe m;
    mepe_init(&m, &plain, &cd);
    EXPECT_EQ(m.state, I);
    EXPECT_EQ(m.brqReq, MEPE_BRQ_ARMED);
    EXPECT_EQ(mepe(&m, VQ), 0);  // a query in IDLE: an error cell
    EXPECT_EQ(m.state, I);
    EXPECT_EQ(cd.errors, 1);
    // Signals run from 0 to 7, so 8 and -1 lie just outside the range at both ends.
    EXPECT_EQ(mepe(&m, 8), 0);  // no such signal
    EXPECT_EQ(mepe(&m, -1), 0);
    EXPECT_EQ(m.state, I);
    mepe_off(&m);
    for (int sig = 0; sig <= 7; ++sig) {
        // Conditions that steer other states, such as EOM with input waiting, must make no
        // difference in OFF.
        cd.inputAvail = cd.getchBlocked = true;
        EXPECT_EQ(mepe(&m, sig), 0);
        EXPECT_EQ(m.state, OFF);
    }
}

TEST(MessageExchange, BindingCarriesOutTheErrorActions) {
    struct Seen {
        int unterm = 0, isr = 0, inter = 0, dead = 0;
    } seen;
    // A lambda that becomes a function pointer cannot capture, so the actions reach the counters
    // through this static pointer.
    static Seen* current;
    current = &seen;
    MepeBinding b = plain;
    // An action makes the state change itself through mepe_enterUnterm, and its return value
    // becomes the status of mepe. The two interruption actions both return 35, so just their
    // counters tell them apart.
    b.unterm = [](Mepe* m) { current->unterm++; mepe_enterUnterm(m); return 34; };
    b.isrInterrupted = [](Mepe* m) { current->isr++; mepe_enterInterrupted(m); return 35; };
    b.interrupted = [](Mepe* m) { current->inter++; mepe_enterInterrupted(m); return 35; };
    b.deadlocked = [](Mepe* m) { current->dead++; mepe_enterDeadlock(m); return 33; };
    Conditions cd;
    Mepe m;
    mepe_init(&m, &b, &cd);
    EXPECT_EQ(mepe(&m, BRQ), 34);
    m.state = S;
    EXPECT_EQ(mepe(&m, ND), 35);  // new data under way: the interrupt-side action
    m.state = Q;
    cd.inputAvail = true;
    EXPECT_EQ(mepe(&m, EOM), 35);  // end of message with input waiting: the task-side action
    m.state = Q;
    cd.rfBlocked = true;
    EXPECT_EQ(mepe(&m, IBOF), 33);
    EXPECT_EQ(m.state, DL);
    EXPECT_EQ(seen.unterm, 1);
    EXPECT_EQ(seen.isr, 1);
    EXPECT_EQ(seen.inter, 1);
    EXPECT_EQ(seen.dead, 1);
}

}  // namespace
