// The instrument I/O library's operating-system layer: per-thread records,
// console logging, the wait-handler event, mutexes and condition variables,
// call-once, a per-thread stack of cleanup actions, the interface registry
// that the LAN instrument driver fills, and kvil_lock, the library's
// reader/writer lock.
#pragma once

#include <atomic>

#include <cstdint>

struct named_mutex;

// ---- process and threads ---------------------------------------------------------
struct thread_data {
    int ierrno;  // the thread's last library error
};
struct proc_data {
    int initialized;  // the library's sessions keep their process-wide state here
};

void kvil_os_init();
// Forgets the layer's objects and lets every call-once function run again,
// as a restart of the program does.  The driver OS layer's named objects go
// with inet_osLayerReset: tests call both after kernelShutdown.
void kvil_osLayerReset();
void kvil_put_log(const char* msg);
int kvil_proc_num();
proc_data* kvil_proc_data();
thread_data* kvil_thread_data();  // null for a thread that has not started
long kvil_thread_num();
// Every thread that calls the library starts (0, or 1 after a log line) and exits.
int kvil_thread_start();
void kvil_thread_exit();
const char* kvil_getdevsymname(const char* name);
int kvil_getsig(int* x);
int kvil_setsig(int x);

// ---- wait handler ------------------------------------------------------------------
constexpr int KVIL_ERR_OS = 18;  // the library's "operating system error"
int kvil_setwaithdlr();
int kvil_dowaithdlr(std::int32_t timeoutMs);  // 0 waits without limit
void kvil_hdlrcalled();

// ---- interface registry -----------------------------------------------------------------
struct kvil_hwconfig_info {
    std::int32_t logical_unit;
    char symname[32];
    char cardname[32];
    std::int32_t location;
    std::int32_t busaddr;
    const char* hwarg[2];
    char visaname[64];
};
struct reg_hwconfig_struct;
// The emulated controller's bus address the registry reports: 21 until the
// RPC server's start sets it.
void kvil_setControllerBusAddress(std::int32_t address);

int kvil_register_driverConfig(const char* instrument_name, std::int32_t instrument_lu, const char* qvib_name,
                               std::int32_t qvib_lu);
int kvil_unregister_driverConfig(const char* instrument_name, std::int32_t instrument_lu, const char* qvib_name,
                                 std::int32_t qvib_lu);
// Held from open to close; null (and not held) when the registry is empty.
reg_hwconfig_struct* kvil_open_hwconfig();
int kvil_getnext_hwconfig(reg_hwconfig_struct* hwid, kvil_hwconfig_info* info);
void kvil_close_hwconfig(reg_hwconfig_struct* hwid);

// ---- mutexes and conditions ------------------------------------------------------------
// The library's conditions count their waiters, so a signal or broadcast
// between a waiter's release of the mutex and its wait is not lost.
using kvil_mutex_t = named_mutex*;
struct kvil_pcond_t {
    void* sem;        // counting semaphore, one count per wake-up
    int waiters;      // threads inside kvil_pcond_wait (under the mutex)
};
using kvil_cond_t = kvil_pcond_t*;

kvil_mutex_t kvil_mutex_init();
int kvil_mutex_lock(kvil_mutex_t mutex);    // 0, or -1 with the OS layer's code in errno
int kvil_mutex_unlock(kvil_mutex_t mutex);
void kvil_mutex_destroy(kvil_mutex_t mutex);

int kvil_pcond_init(kvil_pcond_t* cond);     // -1 with errno 22 (null) or 11 (no semaphore)
int kvil_pcond_signal(kvil_pcond_t* cond);   // with the mutex held
int kvil_pcond_broadcast(kvil_pcond_t* cond);
int kvil_pcond_wait(kvil_pcond_t* cond, kvil_mutex_t mutex);
int kvil_pcond_destroy(kvil_pcond_t* cond);

kvil_cond_t kvil_cond_init();  // null on failure
void kvil_cond_wait(kvil_cond_t cond, kvil_mutex_t mutex);
void kvil_cond_signal(kvil_cond_t cond);
void kvil_cond_broadcast(kvil_cond_t cond);
void kvil_cond_destroy(kvil_cond_t cond);

// ---- call-once and cleanup stack --------------------------------------------------------
void kvil_call_once(int* flag, void (*func)());
// A push whose record cannot be had runs nothing at its pop (and pops nothing else).
void kvil_cleanup_push(void (*routine)(void*), void* arg);
void kvil_cleanup_pop(int execute);
void kvil_exit_cleanup();  // pops and runs every record of the thread
int kvil_cleanup_depth();  // records on the calling thread's stack

// ---- reader/writer lock -----------------------------------------------------------------
constexpr int KVIL_LOCK_EXCLUSIVE = 1;
constexpr int KVIL_LOCK_SHARED = 2;

class kvil_lock {
public:
    kvil_lock();
    ~kvil_lock();
    kvil_lock(const kvil_lock&) = delete;
    kvil_lock& operator=(const kvil_lock&) = delete;

    void get_lock(int mode, int wait);
    void release_lock();
    void decEW_dropmutex();
    int count() const { return lock_count.load(); }  // for checks
    // Frees a lock whose kernel objects went with an ended kernel session.
    static void discardStale(kvil_lock* lock);

private:
    bool tryShared();

    kvil_mutex_t mutex;   // the waits on the conditions, every change of the holder and of a negative count
    kvil_cond_t cv_excl;  // signal: an exclusive request may go on
    kvil_cond_t cv_share; // signal: the shared requests may go on
    // 0 free, n shared holders, -n held exclusively n times.  A shared
    // request or release changes a count that is not negative without the
    // mutex; the mutex is taken only to wait, or to wake an exclusive waiter.
    std::atomic<int> lock_count;
    std::atomic<long> excl_thread; // exclusive holder, -1 none
    std::atomic<int> excl_wait;    // threads inside an exclusive request (changed under the mutex)
};

// get_lock, then the release pushed as a cleanup; RELEASE pops and runs it.
void KVIL_GET_LOCK(kvil_lock* lock, int mode, int wait);
void KVIL_RELEASE_LOCK(kvil_lock* lock, int mode);
void lock_library(int mode, int wait);
void unlock_library(int mode);
