// Host kernel: the real-time kernel services the firmware runs on, emulated on
// one host process.  Tasks are host threads, but only one of them holds the
// emulated CPU at a time: the ready task of highest priority (0 is highest,
// FIFO among equals).  Every kernel call is a switch point; the tick makes
// delayed and timed-out tasks ready and reaches a task that computes; taskLock
// holds off switches.
//
// Time is a tick counter.  On the real clock a host timer announces 100
// ticks per second.  On the simulated clock time moves on only when nothing
// is left to do before it: no task holds the CPU or is ready, no interrupt
// waits (tasks in host I/O do not count), and then straight to the next tick
// or the next call a board model asked for (kernelTickRoutineAt), but no
// faster than a set multiple of the host's time (its pace).  So nothing is
// ever late in simulated time, whatever the host's load, and the results are
// the same on an idle and on a loaded host.  In tests the clock is virtual:
// it moves only through kernelAdvance() and while the test's own task waits
// with a timeout (see the rules at the end), so every timeout is exact and no
// test sleeps.
//
// Results in the host layer: kernel, I/O-system and PCI calls return STATUS
// (OK, or ERROR with errno set) or an id that is null (a task's: ERROR) on
// failure; the host layer's own set-up and model calls return bool, true
// when done.
#pragma once

#include <cstddef>
#include <cstdint>

using STATUS = int;
constexpr STATUS OK = 0;
constexpr STATUS ERROR = -1;

using FUNCPTR = int (*)(...);
using VOIDFUNCPTR = void (*)(...);
using TASK_ENTRY = int (*)(long, long, long, long, long, long, long, long, long, long);

constexpr int WAIT_FOREVER = -1;
constexpr int NO_WAIT = 0;

// ---- errno: one per task ---------------------------------------------------------
// A failing call sets the caller's errno (interrupt handlers have their own,
// saved and restored around them).  A timed wait that ran out sets
// S_objLib_OBJ_TIMEOUT, a NO_WAIT that finds nothing S_objLib_OBJ_UNAVAILABLE,
// a wait whose object is deleted S_objLib_OBJ_DELETED, an unknown id
// S_objLib_OBJ_ID_ERROR, a bad argument EINVAL.  The objLib numbers are those
// of the firmware's own kernel (module 61 in the upper half); the semLib and
// intLib numbers are chosen in the same layout.
constexpr int S_objLib_OBJ_ID_ERROR = 0x3d0001;
constexpr int S_objLib_OBJ_UNAVAILABLE = 0x3d0002;
constexpr int S_objLib_OBJ_DELETED = 0x3d0003;
constexpr int S_objLib_OBJ_TIMEOUT = 0x3d0004;
constexpr int S_semLib_INVALID_OPERATION = 0x160068;   // a give by a task that does not own the mutex
constexpr int S_intLib_NOT_ISR_CALLABLE = 0x430001;    // a call an interrupt handler may not make
int errnoGet();
STATUS errnoSet(int value);
// A call an interrupt handler may not make fails with S_intLib_NOT_ISR_CALLABLE
// and is never silent: a line on standard error names it, and the report
// routine set here (the tests' main sets one that fails the test) is called
// with its name.  The routine runs under the kernel's lock and makes no
// kernel call; nullptr sets none.  Returns the routine it replaces.
using KernelRefusalReport = void (*)(const char* call);
KernelRefusalReport kernelSetInterruptRefusalReport(KernelRefusalReport report);

// ---- tasks ---------------------------------------------------------------
using TASK_ID = long;  // 0 is never a valid task id

constexpr int VX_FP_TASK = 0x0008;
constexpr int VX_NO_STACK_FILL = 0x0100;

TASK_ID taskSpawn(const char* name, int priority, int options, int stackSize, TASK_ENTRY entry,
                  long a1 = 0, long a2 = 0, long a3 = 0, long a4 = 0, long a5 = 0, long a6 = 0,
                  long a7 = 0, long a8 = 0, long a9 = 0, long a10 = 0);
STATUS taskDelete(TASK_ID tid);         // 0 deletes the caller
STATUS taskSuspend(TASK_ID tid);        // 0 suspends the caller
STATUS taskResume(TASK_ID tid);
TASK_ID taskIdSelf();
const char* taskName(TASK_ID tid);      // 0: the caller; nullptr for an unknown id
TASK_ID taskNameToId(const char* name); // ERROR when unknown
STATUS taskIdVerify(TASK_ID tid);
STATUS taskPrioritySet(TASK_ID tid, int priority);
STATUS taskPriorityGet(TASK_ID tid, int* priority);
STATUS taskLock();
STATUS taskUnlock();
STATUS taskDelay(int ticks);            // 0 yields to tasks of equal priority
// Delays the calling task until the time base (kernelTimeBase) reaches `at`:
// on the simulated clock at exactly that count, between ticks where it falls
// between them; on the real and the virtual clock at the first tick at or
// after it.  Returns at once (a switch point) when the time has come; fails
// as taskDelay does.  So a board model's task acts at its own times.
STATUS taskDelayUntil(uint64_t at);
// Simulated clock: task `tid`, waiting in taskDelayUntil, wakes at the latest
// `counts` of the time base from now.  No switch point, and no lock taken but
// the kernel's own, so that a board model may call it from its bus handlers
// under its own locks.  No effect on the other clocks or on a task that is
// not in taskDelayUntil.
void kernelWakeWithin(TASK_ID tid, uint64_t counts);
bool taskIsSuspended(TASK_ID tid);
[[noreturn]] void taskExit(int status); // ends the calling task with a status
// Restarts the calling task (tid 0 or its own id) from its entry with the
// arguments it was spawned with: its stack unwinds as for taskExit and the
// entry runs again with fresh locals, same id, name and priority.  Pending
// events stay pending; mutexes it holds stay held; its taskLock count is
// cleared.  Does not return on success; ERROR (EINVAL) for another task,
// S_intLib_NOT_ISR_CALLABLE from an interrupt handler, S_objLib_OBJ_ID_ERROR
// from a thread that is no spawned task.
STATUS taskRestart(TASK_ID tid);
int taskExitStatus(TASK_ID tid);        // status of an ended task, -1 if unknown/running
STATUS taskOptionsGet(TASK_ID tid, int* options);
int taskStackSizeGet(TASK_ID tid);      // as spawned; ERROR for an unknown id

// ---- task events: 32 bits per task ----------------------------------------
constexpr int EVENTS_WAIT_ALL = 0x0;
constexpr int EVENTS_WAIT_ANY = 0x1;
constexpr int EVENTS_RETURN_ALL = 0x2;
constexpr int EVENTS_KEEP_UNWANTED = 0x4;
constexpr int EVENTS_FETCH = 0x80;
STATUS eventSend(TASK_ID tid, uint32_t events);
STATUS eventReceive(uint32_t events, int options, int timeout, uint32_t* received);
STATUS eventClear();

// ---- semaphores -------------------------------------------------------------
struct Semaphore;
using SEM_ID = Semaphore*;
constexpr int SEM_Q_FIFO = 0x0;
constexpr int SEM_Q_PRIORITY = 0x1;
constexpr int SEM_DELETE_SAFE = 0x4;
constexpr int SEM_INVERSION_SAFE = 0x8;
enum SEM_B_STATE { SEM_EMPTY = 0, SEM_FULL = 1 };

SEM_ID semBCreate(int options, SEM_B_STATE initial);
SEM_ID semMCreate(int options);
SEM_ID semCCreate(int options, int initialCount);
STATUS semTake(SEM_ID sem, int timeout);
STATUS semGive(SEM_ID sem);
STATUS semFlush(SEM_ID sem);             // binary/counting: release every waiter
STATUS semDelete(SEM_ID sem);            // waiters return ERROR

// ---- message queues -----------------------------------------------------------
struct MsgQueue;
using MSG_Q_ID = MsgQueue*;
constexpr int MSG_Q_FIFO = 0x0;
constexpr int MSG_Q_PRIORITY = 0x1;
constexpr int MSG_PRI_NORMAL = 0;
constexpr int MSG_PRI_URGENT = 1;

MSG_Q_ID msgQCreate(int maxMsgs, int maxMsgLength, int options);
STATUS msgQDelete(MSG_Q_ID q);
STATUS msgQSend(MSG_Q_ID q, const char* buffer, unsigned nBytes, int timeout, int priority);
int msgQReceive(MSG_Q_ID q, char* buffer, unsigned maxNBytes, int timeout);  // bytes or ERROR
int msgQNumMsgs(MSG_Q_ID q);

// ---- watchdog timers: the routine runs in interrupt context at the tick ------------
struct Watchdog;
using WDOG_ID = Watchdog*;
WDOG_ID wdCreate();
STATUS wdDelete(WDOG_ID wd);
STATUS wdStart(WDOG_ID wd, int delayTicks, void (*routine)(long), long parameter);
STATUS wdCancel(WDOG_ID wd);

// ---- clock -------------------------------------------------------------------
STATUS sysClkRateSet(int ticksPerSecond);
int sysClkRateGet();
uint32_t tickGet();
uint64_t tickGet64();
// The 25 MHz time base (40 ns a count).  Virtual clock: ticks * 25e6 / rate,
// nothing in between.  Real clock: the host's monotonic clock.  Simulated
// clock: the simulated time, which moves in steps to the next tick or the
// next call asked between ticks.
uint64_t kernelTimeBase();

// ---- interrupts -------------------------------------------------------------------
int intLock();                 // returns a key for intUnlock
void intUnlock(int key);
bool intContext();
// Runs `handler(arg)` as an interrupt handler: between tasks, in interrupt
// context, with switches held off until it returns.
void intRaise(void (*handler)(long), long arg);

// ---- the tick routine of a board model ----------------------------------------------
// A board model that acts on the clock (interrupts due at exact times) runs at
// every tick as the tick's own interrupt work: `routine(arg)` is called in
// interrupt context, in the thread that announces the tick, after the tick's
// time-outs and watchdog routines.  While one is set the virtual clock moves
// tick by tick (as for a task delayed by one tick).  One routine per session,
// dropped by kernelShutdown; nullptr removes it.  Returns once a call of the
// previous routine in progress in another thread has ended; ERROR from an
// interrupt handler or while the kernel is not running.
STATUS kernelTickRoutineSet(void (*routine)(long), long arg);
// Real and simulated clock: the tick routine runs once more when the time
// base reaches `at`, between ticks, as interrupt work of its own (the tick
// does not move); of several requests the earliest stands until it is
// served, and a tick at or after `at` serves it.  So a board model makes
// interrupts due within a tick at their own times (on the simulated clock
// at exactly `at`).  Virtual clock: no effect (the time base moves only with
// the ticks).
void kernelTickRoutineAt(uint64_t at);
// Real and simulated clock: the tick routine has nothing to do at a tick
// until kernelTickRoutineWake (its asked calls stand): a tick that nothing
// else wants (no time-out or watchdog due) then passes without being
// announced, and the clock's thread need not wake for it.  The tick count
// is the same as had every tick been announced, whenever anyone reads it.
// The routine still runs at every tick that is announced.  Virtual clock: it
// runs at every tick as before.
void kernelTickRoutineRest();
// The tick routine runs again at every tick from the next one on.  Any
// thread; no switch point (a board model calls it from its bus handlers).
void kernelTickRoutineWake();
// For board models, from any thread and under their own locks (no switch
// point, not a task's read of the tick): the tick count as it stands now
// and, when `tickTimeBase` is given, the time base the clock gave that tick
// (simulated clock: the step's; the others: the tick times the period).
uint64_t kernelTickNow(uint64_t* tickTimeBase = nullptr);
// Starts `wd` for the next tick, as wdStart(wd, 1, routine, param) does,
// without a switch point, so that a board model may call it from its bus
// handlers under its own locks.  False when `wd` is no watchdog.
bool kernelWatchdogNextTick(WDOG_ID wd, void (*routine)(long), long param);
// In interrupt context: true when the emulated CPU is idle (no task holds it
// or is ready for it, and no thread outside the CPU holds interrupts locked),
// so that an interrupt raised now runs before any task would have.  False
// outside interrupt context.
bool kernelCpuIdle();
// A board model's thread takes and lets go one of the models' spin locks
// (the bus lock).  While it holds one, kernelTimeBase() lets no interrupt
// in: the handler might ready a higher task, the holder would then wait for
// the CPU with the lock held, and that task would spin on the lock for ever.
// The interrupt waits for the holder's next switch point.
void kernelHostLockTaken();
void kernelHostLockReleased();

// ---- memory partitions ------------------------------------------------------------
struct MemPartition;
using PART_ID = MemPartition*;
// The block layout (headers, free list) is published in platform/kernel_mempart.h
// for the heap check.  Blocks are carved from the top of a free block, and
// neither creating a partition nor allocating touches the bytes handed out,
// so the same request sequence over the same pool gives the same addresses
// with their contents intact.
PART_ID memPartCreate(char* pool, unsigned poolSize);
void* memPartAlloc(PART_ID part, unsigned nBytes);
STATUS memPartFree(PART_ID part, void* block);
PART_ID memSysPartId();        // the system heap partition (8 MiB, created on first use)

struct MemPartInfo {
    unsigned long totalBytes;       // pool bytes under management
    unsigned long freeBytes, allocBytes;
    unsigned long freeBlocks, allocBlocks;
    unsigned long largestFree;
};
STATUS memPartInfoGet(PART_ID part, MemPartInfo* info);
// Calls `visit` for every block in address order (the end block excluded),
// with the partition locked.  A false return from `visit` stops the walk.
// ERROR when the block chain is broken (a header out of the pool or a
// preceding-block link that does not match).
STATUS memPartWalk(PART_ID part, bool (*visit)(void* ctx, void* block, unsigned size, bool free),
                   void* ctx);

// ---- host I/O: a task that blocks in host I/O gives the CPU up while it waits -----
// Wrap a blocking host call (accept, recv, read, poll ...) in a
// KernelBlockingScope so that other tasks run meanwhile.  A call that waits
// for a peer (a client, a pipe's reader, a typed line) may take for ever, and
// the virtual and simulated clocks go on without it.  A bounded call (a
// file-system call, which returns by itself) is work the task does: those
// clocks wait for it, as for a task computing, so that what follows does not
// depend on how fast the host's files are.
enum class HostCall { WaitsForPeer, Bounded };
class KernelBlockingScope {
public:
    explicit KernelBlockingScope(HostCall kind = HostCall::WaitsForPeer);
    ~KernelBlockingScope() noexcept(false);   // a deleted task unwinds from here
    KernelBlockingScope(const KernelBlockingScope&) = delete;
    KernelBlockingScope& operator=(const KernelBlockingScope&) = delete;
private:
    bool held_;
    bool bounded_;
};

// ---- kernel calls from code that must not throw ------------------------------------
// A destructor (or other code that may not throw) that makes kernel calls
// opens a KernelNoUnwindScope first.  Inside it a deleted or abandoned task
// does not unwind: its calls return without blocking, and it unwinds at its
// first kernel call (or tick read) after the scope.  The same holds while an
// exception is in flight.  taskDelete(0) inside one returns OK and the task
// ends at that later call; taskRestart fails; taskExit aborts the program.
// semGive, taskUnlock, memPartFree, semDelete, msgQDelete and wdDelete,
// which destructors call, never unwind their caller either, but for the give
// of the last delete-safe mutex a deleter waits for: the deletion waited for
// that give, and the task ends there.  A task's end thrown through a frame
// that may not throw ends the program with the task's name and frames on
// stderr.
class KernelNoUnwindScope {
public:
    KernelNoUnwindScope();
    ~KernelNoUnwindScope();
    KernelNoUnwindScope(const KernelNoUnwindScope&) = delete;
    KernelNoUnwindScope& operator=(const KernelNoUnwindScope&) = delete;
};

// ---- control of the emulation (host program and tests) ---------------------------
enum class KernelClock { Real, Virtual, Simulated };
// The simulated clock's pace: at most `multiple` seconds of simulated time a
// second of host time (0 < multiple <= 1000; 1 at start).  Takes effect at
// once, also while the kernel runs; ERROR (EINVAL) out of range.
STATUS kernelSimulatedPaceSet(double multiple);
double kernelSimulatedPace();
// How often the simulated clock fell behind its pace by more than it catches
// up (held back past what was due next) and counted its pace from anew.
uint64_t kernelSimulatedCatchUps();
// Starts the kernel.  The calling thread becomes the task "tRoot" (priority 0
// in a test, so the test decides when the others run) and holds the CPU.
void kernelInit(KernelClock clock, int rootPriority = 0);
// Virtual clock: announce `ticks` ticks one by one, letting every task that
// becomes ready run (at its priority) until the system is idle again.
void kernelAdvance(uint32_t ticks);
// Lets ready tasks of any priority run until every task is blocked, suspended,
// ended or in host I/O, without moving the clock.
void kernelRunUntilIdle();
// Ends every task and resets the kernel (between tests).  Every semaphore,
// message queue, watchdog and partition is deleted (pools handed to
// memPartCreate belong to their owner); an id of one kept past the end of its
// session stays unknown to every later session (its delete fails with
// S_objLib_OBJ_ID_ERROR and touches nothing).  Call it from tRoot or a thread that
// is no task, holding the CPU or not: interrupts still waiting for a switch
// point (a real-clock tick included) are dropped.
void kernelShutdown();
bool kernelRunning();
bool kernelIsVirtual();      // the virtual clock of the tests (not the simulated one)
bool kernelIsSimulated();
// A wait for what comes within microseconds (a hand-over of the CPU, a quick
// client's next message) spins in host time before it sleeps: on the real
// clock, and on the simulated one where the host gives the process cores to
// spare: four, or three at a pace no faster than the host's time, whose
// clock thread then sleeps between its steps as the real clock's does.
// Elsewhere a spin only takes a core from the thread it waits for or from the
// clock's steps.  Never on the virtual clock.
bool kernelWaitsSpin();
// Numbers the sessions from kernelInit to kernelShutdown: a new number for
// every session, never 0; 0 while the kernel is not running.  State kept
// across sessions (descriptors, task ids) can tell by it that it is stale.
uint64_t kernelSession();

// Host I/O in tests.  Tasks blocked in host I/O wait on the outside world,
// which the kernel cannot see.  kernelRunUntil lets the ready tasks run until
// `done(ctx)` holds, waiting in host time for tasks in host I/O to come back
// and run; `done` is looked at again, once the system is idle, after every
// change of a task's state, and every few milliseconds of host time without
// one (a host thread may change what it reads).  False when `done` still
// fails after
// `hostTimeoutMs` (a guard, not a timing).  The clock does not move.  Call it
// from tRoot.
bool kernelRunUntil(bool (*done)(void*), void* ctx, int hostTimeoutMs = 10000);
template <class F>
bool kernelRunUntil(F&& done, int hostTimeoutMs = 10000) {
    auto* f = &done;
    return kernelRunUntil([](void* c) -> bool { return (*static_cast<decltype(f)>(c))(); }, f,
                          hostTimeoutMs);
}

// ---- rules of the emulation ------------------------------------------------------
// - Switch points: the end of every call that can block or make a task ready
//   (task, event, semaphore, queue, watchdog, interrupt-lock, partition calls
//   and the end of a KernelBlockingScope).  Pure queries (taskIdSelf,
//   taskName, tickGet, sysClkRateGet, intContext ...) switch nothing.  A task
//   made ready by a host thread or an interrupt preempts the running task at
//   that task's next switch point, or at a tick (below).
// - The tick and a task that computes.  The holder of the CPU runs on a host
//   thread that cannot be stopped at an arbitrary point (it may hold a host
//   lock: malloc's, stdio's, a std::mutex), so a tick never stops it.  When a
//   real-clock tick finds the holder computing (outside kernel calls, its
//   interrupts unlocked), the tick is serviced at once in the timer's thread,
//   beside the computing task: tickGet advances, timeouts expire, watchdog
//   routines run.  If a task of higher priority is then ready (and the holder
//   is not under taskLock), the holder is demoted: it keeps its place at the
//   head of its priority, the other task gets the CPU, and the demoted task
//   goes on executing on the host, as inside a KernelBlockingScope, until its
//   next kernel call, where it waits for the CPU.  Between a demotion and that
//   call the two run side by side: data a task shares with others or with
//   interrupt handlers is guarded by a semaphore, taskLock or intLock, never by
//   priority alone.  A tick that finds the holder inside a kernel call or with
//   interrupts locked waits for its next switch point or intUnlock; every
//   kernel call first services interrupts that came meanwhile, so a timeout
//   counts from the tick at the call.  Interrupts raised by host threads
//   (intRaise) still wait for a switch point.
// - Virtual clock: computing takes no virtual time.  A task that holds the CPU
//   and reads the tick again (tickGet, tickGet64) without a kernel call in
//   between waits on the clock: while tRoot waits or advances the clock
//   (kernelAdvance), the next tick meets the task at that read, in interrupt
//   context, with the demotion above; when tRoot is parked with no tick left
//   to give (kernelAdvance done, kernelRunUntilIdle), tRoot takes the CPU back
//   at that read.  So kernelAdvance does not hang on a task spinning on the
//   tick, and the spin sees each tick at an exact point of its loop.  A task
//   that computes without reading the tick (or reads only kernelTimeBase) is
//   not met by the virtual clock: if it holds the CPU for 30 s of host time
//   without a switch while tRoot waits for the system to settle, the kernel
//   prints the task list and aborts.
// - Simulated clock: computing takes no simulated time either.  A thread of
//   its own announces the ticks and the tick routine's calls asked between
//   ticks (kernelTickRoutineAt), each when the system is quiet: no task
//   holds the CPU or is ready and no interrupt waits or runs, or the holder
//   of the CPU waits on the clock (it has read the tick 16 times without a
//   kernel call).  Such a holder is met at that read as on the virtual clock
//   (in interrupt context, a higher task then ready preempts it); an
//   interrupt raised outside the CPU meanwhile is serviced at that read, as
//   at a switch point.  A task whose wait leaves the system quiet announces
//   what is due next itself, in its own thread and in interrupt context, as
//   the clock's thread would at that point (when the pace lets it, or after
//   sleeping for the pace while that is short), so that an interrupt that
//   wakes that same task again costs no switch of host threads.  Tasks in
//   host I/O do not hold time back; a task that computes without kernel
//   calls or tick reads does, for as long as it computes.  The pace bounds
//   simulated time from above by the host's time since the start times the
//   multiple; a system that fell behind (busy on the host) catches up by at
//   most 20 ms of simulated time, then goes on at the pace.
// - taskLock holds the CPU while its task is ready; a task that blocks or
//   enters a KernelBlockingScope under taskLock lets others run until it comes
//   back (its lock count is kept).
// - intLock belongs to the calling task's context: it holds interrupts off
//   while that task holds the CPU, and a task that blocks or is switched out
//   with interrupts locked takes its lock level with it (others run with
//   theirs; the tick goes on).  A thread outside the CPU (a host thread, a
//   task in host I/O) that calls intLock holds interrupts off for everyone
//   until it unlocks; a demoted task first waits for the CPU.
// - Interrupt handlers (intRaise, the tick, watchdog and tick routines) run at the
//   running task's next switch point, or at once when no task holds the CPU
//   or the raiser is the running task; intRaise returns when the handler has
//   run, except from a task under intLock, where it runs at intUnlock.
//   kernelTimeBase() also lets pending interrupts in, so a busy-wait on the
//   time base does not hold them off (but for a caller holding a host model's
//   spin lock, kernelHostLockTaken).  Handlers keep the errno of the context
//   they interrupt.
// - kernelInit starts the log task "tLogTask" (priority 0, platform/iolib.h).
// - Stack sizes are recorded only; task threads get the host's default stack.
// - Mutexes (semMCreate).  A give by a task that is not the owner fails
//   (S_semLib_INVALID_OPERATION); a give to waiters hands the mutex to the
//   first of them before it runs.  A task that ends holding a mutex (deleted
//   or returned) leaves it taken for ever: its waiters time out or fail when
//   the mutex is deleted.  SEM_INVERSION_SAFE: a task that pends on the mutex
//   lends its current priority to the owner, and along the chain when that
//   owner pends on another inversion-safe mutex; a lent priority stays until
//   the owner gives its last inversion-safe mutex (then it is back at its own
//   priority), and the new owner of a handed-over mutex inherits from the
//   tasks still waiting.  taskPriorityGet reports the current priority, a lent
//   one included; taskPrioritySet sets the task's own priority, which takes
//   effect at once when it is higher than the lent one and otherwise when the
//   lent one ends.  SEM_DELETE_SAFE: while a task holds such a mutex,
//   taskDelete of it blocks until it has given it (or ended).
// - eventReceive clears every pending event on success unless
//   EVENTS_KEEP_UNWANTED is given (then only the wanted ones); EVENTS_FETCH
//   returns the pending events without waiting or clearing.
// - Virtual clock, tRoot waiting (taskDelay, semTake, msgQReceive, eventReceive
//   with a timeout): while nothing else can run the clock advances by itself,
//   tick by tick up to the next timeout, so a timed wait in a test ends at its
//   exact tick.  If tRoot waits for ever and no task is ready and no timer is
//   pending, the kernel prints the task list and aborts (after 1 s of host
//   time, or 30 s when tasks in host I/O, adopted host threads or interrupts
//   raised by host threads could still wake it): a test never hangs.
// - Tasks blocked in host I/O (inside a KernelBlockingScope) in virtual time:
//   before the clock moves by itself, tRoot waits up to 200 ms of host time
//   for them to come back (once per wait); then time goes on without them, as
//   for a task pending on a semaphore.  kernelAdvance never waits for them.
//   A task in a bounded host call (HostCall::Bounded) is busy, not blocked:
//   neither the clock nor kernelAdvance moves on until it is back.
// - A host thread that is not a task (a library's thread, a test's helper
//   thread) becomes a task named "tHost<n>" of priority 50 on its first kernel
//   call.  It runs outside the emulated CPU, as if always inside a
//   KernelBlockingScope: each kernel call takes the CPU for its duration (at
//   priority 50, so it waits for the running task's next kernel call), and
//   taskLock keeps the CPU until taskUnlock.  intRaise needs no task.
// - Before kernelInit and after kernelShutdown the objects can be created and
//   used without blocking: a take that would wait returns ERROR.
// - taskDelete and taskExit unwind the task's stack (destructors run; a
//   deleted task's calls in them do not block).  The unwinding is an exception thrown
//   from the deleted task's next switch point where it may be thrown: never
//   while another exception is in flight, nor inside a KernelNoUnwindScope,
//   which a destructor making kernel calls opens (see above).  A deleted task runs no more
//   of its own code once taskDelete returns: taskDelete waits, holding the
//   CPU, until the task has unwound.  A task blocked in the kernel unwinds at
//   once; a task computing (demoted) unwinds at its next kernel call or tick
//   read; a task in host I/O gets a signal (SIGRTMIN+2, handler without
//   SA_RESTART) so that its blocking call returns EINTR, and unwinds when it
//   leaves its KernelBlockingScope.  If it has not unwound after 5 s of host
//   time (a host call that ignores the signal or retries inside one scope),
//   taskDelete prints a line and returns ERROR (S_objLib_OBJ_TIMEOUT): the
//   task stays deleted and ends when it comes back, and the caller must not
//   free what the task still uses.  kernelShutdown signals tasks in host I/O
//   for 2 s of host time, then leaves those still there behind (they end
//   when their call returns).
