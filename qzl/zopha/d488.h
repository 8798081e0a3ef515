// The IEEE-488 device layer: groups the sessions of one emulated bus into a
// server, runs every bus operation as a transaction under the locks of
// d488_lock.h, addresses devices before transfers, queues service requests
// and interface interrupts per session, and maps the L488 results to the
// library's error codes.
#pragma once

#include <cstdint>

#include "qzl/core/memmgr.h"
#include "qzl/qzldrv/l488.h"
#include "qzl/zopha/d488_lock.h"

struct named_mutex;
struct named_csem;

// The request record of every device-layer request.  After the end of an
// operation `timeout` holds its status and `flags` the read reason.
struct D488_PARM {
    unsigned long timeout;
    std::uint32_t flags;
    std::uint8_t termchar;
    void* dataptr;
    unsigned long datalen;
};

constexpr int D488_QUEUE_LEN = 8;
struct D488_INTS {
    named_csem* sem;   // signal: one give per queued event or shutdown (the queue is the global mutex's)
    int len;
    int tid;
    std::uint16_t req_prio;
    std::uint8_t queue[D488_QUEUE_LEN];
    std::uint8_t condition;
    std::uint8_t shutdown;
};

struct D488_PER_OPEN {
    std::int8_t pri_addr;  // -1 interface, 32 the meter itself, else the device
    std::int8_t sec_addr;
    std::int32_t instPrimAddr;
    L488_Handle* l488;
    MemoryHandle mem_info;
    D488_LOCK_QUEUE* lock_queue;
    D488_LOCK* device_lock;
    named_mutex* session_lock;    // held from the start to the end of a transaction: one at a time
    D488_INTS ints;
    // The server's slots and its record while a session opens or closes, by
    // name per server.  Both locks are taken before the global mutex.
    named_mutex* per_open_lock;
};

constexpr int D488_MAX_SERVERS = 16;
constexpr int D488_MAX_OPENS = 32;
struct D488_DATA {
    int nusers;
    std::uint8_t my_gpib_addr;
    D488_PER_OPEN* per_open[D488_MAX_OPENS];
    D488_LOCK* transaction;
    D488_PARM parm;
    std::uint32_t localbuf_size;
    char* localbuf;
};

struct D488_GLOBALS {
    D488_DATA* servers[D488_MAX_SERVERS];
    int nopens;
};
D488_GLOBALS* d488_globals();

// Primary address of the meter's own instrument.
constexpr int D488_INSTRUMENT = 32;

// Requests of d488_ioctl.
enum : int {
    CTL_488_START_OPER = 100, CTL_488_END_OPER, CTL_488_LOCK, CTL_488_UNLOCK, CTL_488_SERIAL_POLL, CTL_488_CLEAR,
    CTL_488_GET, CTL_488_LOCAL, CTL_488_REMOTE, CTL_488_LLOCKOUT, CTL_488_ATNCTL, CTL_488_RENCTL,
    CTL_488_BUS_STATUS, CTL_488_T1DELAY, CTL_488_BUSADDR, CTL_488_PASSCTL, CTL_488_ONINTR, CTL_488_SETINTR,
    CTL_488_WAITINTR, CTL_488_INSTR_TRANSACT, CTL_488_WAIT_UNLOCKED,
};
// termchar of CTL_488_ONINTR, and the event that ends a wait.
constexpr std::uint8_t D488_INTR_ENABLE = 1, D488_INTR_DISABLE = 2, D488_INTR_SHUTDOWN = 3;
constexpr std::uint8_t D488_EVENT_SHUTDOWN = 0x80;
// Request flags.
constexpr std::uint32_t D488_FLAG_LOCKWAIT = 0x1, D488_FLAG_END = 0x8, D488_FLAG_TERMCHR = 0x80;

int d488_open(int* pserver, int* psession, const char* intfaddr, int busAddr, int* primary);
int d488_close(int serverno, int sessionno);
long d488_read(int serverno, int sessionno, char* buff, unsigned long count);
long d488_write(int serverno, int sessionno, const char* buff, unsigned long count);
int d488_ioctl(int serverno, int sessionno, int command, D488_PARM* arg);
D488_DATA* server_install(MemoryHandle mem, std::uint32_t local_buffer_size, std::uint8_t my_gpib_addr);
void server_uninstall(MemoryHandle mem, int serverno);
void handle_L488_srq(void* per_open);
void handle_L488_int(L488_WhyCallBack reason, void* per_open);
int l488_to_kvil_reason(int c488);
int d488_start_transaction(D488_DATA* s, D488_PER_OPEN* per_open, unsigned long timeout, std::uint32_t flags);
void d488_end_transaction(D488_DATA* s, D488_PER_OPEN* per_open);
// Ends a transfer of the session that waits in the link layer, and its wait
// for a lock (no lock taken).
int d488_abort(int serverno, int sessionno);
