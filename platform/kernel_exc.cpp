// Processor exceptions of tasks (platform/exc_lib.h) from the host's
// synchronous fault signals.
//
// The signal handler runs on the faulting thread.  For a kernel task it keeps
// the exception record and turns the signal's return into a call: the
// thread's context is changed so that, once the handler returns, it runs
// faultedTaskRest as if the faulting instruction had called it.  There, in
// the task's ordinary context, the hooks run and the task suspends itself.
// The faulting code is never resumed.  Anything else is handed to the
// handler that was installed before (a sanitizer's) or to the default
// action, which ends the program.
#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <ucontext.h>

#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "platform/iolib.h"
#include "platform/kernel_core.h"
#include "platform/thread_safety.h"

namespace kern {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr int kMaxHooks = 8;

struct sigaction previous[std::size(kSignals)];
HostMutex hookLock;
EXC_HOOK hooks[kMaxHooks] DUO_GUARDED_BY(hookLock);
int hookCount DUO_GUARDED_BY(hookLock) = 0;
thread_local bool tlsFaulted = false;   // this thread took its exception

int signalIndex(int sig) {
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (kSignals[i] == sig) return int(i);
    return 0;
}

void passOn(int sig, siginfo_t* si, void* uc) {
    const struct sigaction& p = previous[signalIndex(sig)];
    if ((p.sa_flags & SA_SIGINFO) && p.sa_sigaction != nullptr) {
        p.sa_sigaction(sig, si, uc);
        return;
    }
    if (!(p.sa_flags & SA_SIGINFO) && p.sa_handler != SIG_DFL && p.sa_handler != SIG_IGN && p.sa_handler) {
        p.sa_handler(sig);
        return;
    }
    // The default action: the faulting instruction runs again and ends the program.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
}

int vectorOf(int sig, uintptr_t addr, uintptr_t pc) {
    switch (sig) {
    case SIGSEGV: return addr == pc ? EXC_VEC_INSTRUCTION_ACCESS : EXC_VEC_DATA_ACCESS;
    case SIGBUS: return EXC_VEC_ALIGNMENT;
    default: return EXC_VEC_PROGRAM;
    }
}

void printLine(void (*print)(const char*), const char* line) {
    if (print != nullptr) print(line);
    else stdPrintf(1, "%s", line);
}

void describe(char* line, size_t size, uintptr_t address) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_sname != nullptr)
        std::snprintf(line, size, "0x%" PRIxPTR " : %s+0x%" PRIxPTR "\n", address, info.dli_sname,
                      address - reinterpret_cast<uintptr_t>(info.dli_saddr));
    else
        std::snprintf(line, size, "0x%" PRIxPTR " : ?\n", address);
}

// The faulted task, in its own context: the hooks, then suspended for good.
__attribute__((force_align_arg_pointer, noreturn, noinline)) void faultedTaskRest() {
    Task* t = excCurrentTask();
    {
        std::lock_guard<KernelMutex> g(kernel().m);
        t->faulted = true;
    }
    EXC_INFO info = t->exc;
    try {
        EXC_HOOK run[kMaxHooks];
        int n = 0;
        {
            HostLock g(hookLock);
            for (n = 0; n < hookCount; ++n) run[n] = hooks[n];
        }
        std::fprintf(stderr,
                     "kernel: task %s (0x%lx) took exception 0x%x (signal %d) at pc 0x%" PRIxPTR
                     ", address 0x%" PRIxPTR "; suspended\n",
                     t->name.c_str(), static_cast<unsigned long>(t->id), info.vecNum, info.signal, info.pc,
                     info.faultAddr);
        for (int i = 0; i < n; ++i) run[i](t->id, info.vecNum, &info);
        for (;;) taskSuspend(0);
    } catch (...) {   // deleted: the faulting frames are left as they are
    }
    excTaskEnd(t);
}

void onFault(int sig, siginfo_t* si, void* ucv) {
    Task* t = excCurrentTask();
    Kernel& k = kernel();
    bool task = t != nullptr && si->si_code > 0 && !tlsInIsr && !tlsFaulted && !t->foreign && t != k.root &&
                !t->inKernel && !t->unwinding && !t->ended && t->session == k.session;
#if !defined(__x86_64__) && !defined(__aarch64__)
    task = false;
#endif
    if (!task) {
        passOn(sig, si, ucv);
        return;
    }
    tlsFaulted = true;
    auto* uc = static_cast<ucontext_t*>(ucv);
    EXC_INFO& e = t->exc;
    e = EXC_INFO{};
    e.signal = sig;
    e.faultAddr = reinterpret_cast<uintptr_t>(si->si_addr);
#if defined(__x86_64__)
    greg_t* g = uc->uc_mcontext.gregs;
    const int order[16] = {REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI, REG_RDI, REG_RBP, REG_RSP,
                           REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
    for (int i = 0; i < 16; ++i) e.regs.gpr[i] = static_cast<uintptr_t>(g[order[i]]);
    e.pc = e.regs.pc = static_cast<uintptr_t>(g[REG_RIP]);
    e.regs.sp = static_cast<uintptr_t>(g[REG_RSP]);
    // A call from the faulting instruction: its return address points just
    // past the instruction's first byte, so that the unwinder finds the
    // faulting frame at that instruction.
    uintptr_t sp = e.regs.sp - sizeof(uintptr_t);
    *reinterpret_cast<uintptr_t*>(sp) = e.pc + 1;
    g[REG_RSP] = static_cast<greg_t>(sp);
    g[REG_RIP] = reinterpret_cast<greg_t>(&faultedTaskRest);
#elif defined(__aarch64__)
    for (int i = 0; i < 16; ++i) e.regs.gpr[i] = uc->uc_mcontext.regs[i];
    e.pc = e.regs.pc = uc->uc_mcontext.pc;
    e.regs.sp = uc->uc_mcontext.sp;
    uc->uc_mcontext.regs[30] = e.pc + 4;
    uc->uc_mcontext.pc = reinterpret_cast<uintptr_t>(&faultedTaskRest);
#endif
    e.vecNum = vectorOf(sig, e.faultAddr, e.pc);
}

Task* taskOf(TASK_ID tid) {
    Kernel& k = kernel();
    if (tid == 0) return excCurrentTask();
    auto it = k.tasks.find(tid);
    return it == k.tasks.end() ? nullptr : it->second;
}

}  // namespace

void excInstall() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (size_t i = 0; i < std::size(kSignals); ++i) {
            struct sigaction sa {};
            sa.sa_sigaction = onFault;
            sigemptyset(&sa.sa_mask);
            sa.sa_flags = SA_SIGINFO;
            sigaction(kSignals[i], &sa, &previous[i]);
        }
    });
}

void excReset() {
    HostLock g(hookLock);
    hookCount = 0;
}

}  // namespace kern

using namespace kern;

STATUS excHookAdd(EXC_HOOK hook) {
    HostLock g(hookLock);
    if (hook == nullptr) return ERROR;
    for (int i = 0; i < hookCount; ++i)
        if (hooks[i] == hook) return OK;
    if (hookCount >= kMaxHooks) return ERROR;
    hooks[hookCount++] = hook;
    return OK;
}

STATUS taskRegsGet(TASK_ID tid, REG_SET* regs) {
    std::lock_guard<KernelMutex> g(kernel().m);
    Task* t = taskOf(tid);
    if (t == nullptr || !t->faulted || regs == nullptr) return ERROR;
    *regs = t->exc.regs;
    return OK;
}

STATUS taskRegsShow(TASK_ID tid) {
    REG_SET r;
    if (taskRegsGet(tid, &r) != OK) return ERROR;
#if defined(__x86_64__)
    static const char* const names[16] = {"rax", "rbx", "rcx", "rdx", "rsi", "rdi", "rbp", "rsp",
                                          "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
#else
    static const char* const names[16] = {"r0", "r1", "r2",  "r3",  "r4",  "r5",  "r6",  "r7",
                                          "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15"};
#endif
    for (int i = 0; i < 16; i += 4)
        stdPrintf(1, "%-4s= %16" PRIxPTR " %-4s= %16" PRIxPTR " %-4s= %16" PRIxPTR " %-4s= %16" PRIxPTR "\n",
                  names[i], r.gpr[i], names[i + 1], r.gpr[i + 1], names[i + 2], r.gpr[i + 2], names[i + 3],
                  r.gpr[i + 3]);
    stdPrintf(1, "pc  = %16" PRIxPTR " sp  = %16" PRIxPTR "\n", r.pc, r.sp);
    return OK;
}

void trcStack(const REG_SET* regs, void (*print)(const char* line), TASK_ID tid) {
    if (regs == nullptr) return;
    char line[256];
    Task* self = excCurrentTask();
    bool own = self != nullptr && tlsFaulted && (tid == 0 || tid == self->id);
    if (own) {
        void* frames[64];
        int n = backtrace(frames, 64);
        int first = -1;
        for (int i = 0; i < n && first < 0; ++i)
            if (reinterpret_cast<uintptr_t>(frames[i]) == regs->pc + 1) first = i;
        if (first >= 0) {
            describe(line, sizeof line, regs->pc);
            printLine(print, line);
            for (int i = first + 1; i < n; ++i) {
                // return addresses: the call is the instruction before
                describe(line, sizeof line, reinterpret_cast<uintptr_t>(frames[i]) - 1);
                printLine(print, line);
            }
            return;
        }
    }
    describe(line, sizeof line, regs->pc);
    printLine(print, line);
}
