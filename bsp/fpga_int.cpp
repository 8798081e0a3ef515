/*
 * Keeps two separate lists of interrupt routines and calls their entries in order of connection.
 * Both public sets of functions are thin wrappers over the same helpers, each with its own list
 * object. A list must be initialised before routines are connected, and the first connection hooks
 * its walker to the interrupt. Task-level changes to the links are made with interrupts locked,
 * because the walker takes no lock.
 */
#include "bsp/fpga_int.h"

#include <new>

#include "platform/ext_irq.h"

namespace {

struct fpgaIntRtn {
    fpgaIntRtn* prev;
    fpgaIntRtn* next;
    FPGA_INT_ROUTINE routine;
    long parameter;
};

struct FpgaIntList {
    fpgaIntRtn* head = nullptr;
    fpgaIntRtn* tail = nullptr;
    int status = -1;          // -1 until initialised
    // Stays true when the list becomes empty, so the walker is not connected twice.
    bool connected = false;   // dispatcher connected to the interrupt
};

FpgaIntList fpgaIntList;
FpgaIntList fpgaIntList65x;

// A repeated call leaves the entries in place, so several users may each initialise the list.
int libInit(FpgaIntList& l) {
    if (l.status == -1) {
        l.head = l.tail = nullptr;
        l.status = 0;
    }
    return l.status;
}

// Takes the list as a long, the form in which the interrupt connection passes its parameter. The
// next link is read after the routine returns, so a routine must not disconnect itself from inside
// its call.
void walk(long list) {
    for (fpgaIntRtn* e = reinterpret_cast<FpgaIntList*>(list)->head; e != nullptr; e = e->next)
        e->routine(e->parameter);
}

int connect(FpgaIntList& l, FPGA_INT_ROUTINE routine, long parameter) {
    if (l.status != 0 || routine == nullptr) return -1;
    // Allocated and filled before interrupts are locked, which keeps the locked stretch down to
    // the linking. The same routine may be added more than once and is then called once per entry.
    auto* e = new (std::nothrow) fpgaIntRtn{nullptr, nullptr, routine, parameter};
    if (e == nullptr) return -1;
    if (!l.connected) {
        // Connected before the entry is linked, so a failure needs no unlinking. An interrupt in
        // between just walks the list without it.
        if (extIrqConnect(EXT_IRQ_MOTHERBOARD_FPGA, walk, reinterpret_cast<long>(&l)) != OK) {
            delete e;
            return -1;
        }
        l.connected = true;
    }
    int key = intLock();
    e->prev = l.tail;
    if (l.tail != nullptr) l.tail->next = e;
    else l.head = e;
    l.tail = e;
    intUnlock(key);
    return 0;
}

int disconnect(FpgaIntList& l, FPGA_INT_ROUTINE routine) {
    if (l.status != 0) return -1;
    int removed = 0;
    int key = intLock();
    for (fpgaIntRtn* e = l.head; e != nullptr;) {
        // Saved because e may be deleted below. Removing A from A, B, A leaves B as both head and
        // tail.
        fpgaIntRtn* next = e->next;
        if (e->routine == routine) {
            (e->prev ? e->prev->next : l.head) = e->next;
            (e->next ? e->next->prev : l.tail) = e->prev;
            delete e;
            ++removed;
        }
        e = next;
    }
    intUnlock(key);
    return removed > 0 ? 0 : -1;
}

void reset(FpgaIntList& l) {
    for (fpgaIntRtn* e = l.head; e != nullptr;) {
        fpgaIntRtn* next = e->next;
        delete e;
        e = next;
    }
    // Back to status -1 and unconnected: the list must be initialised again, and the next connect
    // hooks the walker anew.
    l = FpgaIntList();
}

}  // namespace

int fpgaIntLibInit() { return libInit(fpgaIntList); }
int fpgaIntConnect(FPGA_INT_ROUTINE routine, long parameter) { return connect(fpgaIntList, routine, parameter); }
int fpgaIntDisconnect(FPGA_INT_ROUTINE routine) { return disconnect(fpgaIntList, routine); }
// Direct entry to the same walk; the interrupt itself is connected to walk.
void fpgaInt() { walk(reinterpret_cast<long>(&fpgaIntList)); }

int fpgaIntLibInit65x() { return libInit(fpgaIntList65x); }
int fpgaIntConnect65x(FPGA_INT_ROUTINE routine, long parameter) {
    return connect(fpgaIntList65x, routine, parameter);
}
int fpgaIntDisconnect65x(FPGA_INT_ROUTINE routine) { return disconnect(fpgaIntList65x, routine); }
void fpgaInt65x() { walk(reinterpret_cast<long>(&fpgaIntList65x)); }

void fpgaIntLibReset() {
    // Held across both lists, so that no interrupt walks freed entries.
    int key = intLock();
    reset(fpgaIntList);
    reset(fpgaIntList65x);
    intUnlock(key);
}
