// The IEEE-488 session layer: the instrument I/O library's driver.  One
// device-layer session per library session; reads, writes, commands and
// locks become device-layer requests; one delivery thread per session with
// handlers calls them while the library has callbacks on.
#pragma once

#include <atomic>
#include <cstdint>

#include "qzl/kvil/kvil_driver.h"

struct named_mutex;
struct named_csem;
struct named_event;

struct T488_DATA {
    int server;
    int session;
    long lu;
    long int_thread;  // 0 when no delivery thread runs
    named_event* thread_event;   // signal: the delivery thread has started
    void* onintr_data;
    void* onsrq_data;
    void (*onintr_func)(void*, int reason, long sec);
    void (*onsrq_func)(void*);
    std::uint8_t condition;
    std::int8_t primary;  // -1 interface, 32 the meter, else the device
    std::int8_t secondary;
    named_mutex* data_mutex;   // the handlers, their data, the condition and int_thread; after interrupt_mutex
    // The record is freed by the last of the close and the delivery thread.
    std::atomic<int> refs;
    std::atomic<bool> closed;        // no device-layer request after this
    std::atomic<bool> threadRunning;
};

int t488_open(const char* intfaddr, int prim, int sec, int devprot, const char* bracket, const char* colon,
              lu_info* luinfo, void** drvrdata);
int t488_close(void* drvrdata);
int t488_read(void* drvrdata, rw_flags flags, std::uint32_t timeout, int termchar, char* buf, long len,
              unsigned long* actual, int* reason);
int t488_write(void* drvrdata, rw_flags flags, std::uint32_t timeout, const char* buf, long len,
               unsigned long* actual);
int t488_docmd(void* drvrdata, rw_flags flags, std::uint32_t timeout, long cmd, long datalen, int datasize,
               void* data);
int t488_lock(void* drvrdata, rw_flags flags, std::uint32_t timeout);
int t488_unlock(void* drvrdata);
int t488_abort(void* drvrdata);
void t488_kvilinfo(kvil_callbacks* cbs);
int t488_install_srq(void* drvrdata, void (*proc)(void*), void* data);
int t488_install_intr(void* drvrdata, void (*proc)(void*, int reason, long sec), void* data);
int t488_set_intr(void* drvrdata, long reason, long sec);
// Logs a driver error through the library's log callback.
void t488_putlog(const char* str, int err);
// The T1 delay in nanoseconds.
std::uint16_t t488_t1delay();
// Forgets the process-wide objects (tests, after the kernel has stopped).
void t488_osLayerReset();
