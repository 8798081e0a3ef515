// Processor exceptions of tasks.  A synchronous fault (a bad address, an
// illegal instruction, an arithmetic trap, a bus error) raised by a kernel
// task calls the exception hooks with the task's id, the exception's vector
// and its record, in the faulting task's own context, and then leaves the
// task suspended, as the target's kernel does; the rest of the system runs
// on.  A resumed faulted task suspends itself again; a deleted one ends.
// A fault outside a kernel task (tRoot, a host thread, an interrupt handler,
// the kernel itself) stays a crash of the program.
//
// Vector numbers are the target processor's exception offsets (chosen for
// the host's signals): a bad data address 0x300, a bad instruction address
// 0x400, a misaligned or unbacked access (bus error) 0x600, an illegal
// instruction or an arithmetic trap 0x700.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

constexpr int EXC_VEC_DATA_ACCESS = 0x300;
constexpr int EXC_VEC_INSTRUCTION_ACCESS = 0x400;
constexpr int EXC_VEC_ALIGNMENT = 0x600;
constexpr int EXC_VEC_PROGRAM = 0x700;

// The registers of a task as its exception left them.
struct REG_SET {
    uintptr_t pc = 0;
    uintptr_t sp = 0;
    uintptr_t gpr[16] = {};   // the host processor's general registers, in its own order
};

// The exception record handed to the hooks.
struct EXC_INFO {
    int vecNum = 0;
    int signal = 0;           // the host signal behind it
    uintptr_t faultAddr = 0;  // the address that faulted (data and instruction faults, bus errors)
    uintptr_t pc = 0;         // the faulting instruction
    REG_SET regs;
};

using EXC_HOOK = void (*)(TASK_ID task, int vecNum, const EXC_INFO* info);

// Hooks run in the order added; a hook added again keeps its place.  ERROR
// for a null hook or a ninth one.  Every hook goes with kernelShutdown.
STATUS excHookAdd(EXC_HOOK hook);

// The registers of a task that took an exception (0: the caller); ERROR for
// an unknown task or one that never faulted (the host keeps no others).
STATUS taskRegsGet(TASK_ID tid, REG_SET* regs);
// Prints a faulted task's registers on standard output; ERROR as above.
STATUS taskRegsShow(TASK_ID tid);
// Prints the call stack of a faulted task, innermost first, one line a
// frame ("0x<address> : <function>+0x<offset>"), through `print` (null:
// standard output).  The stack is known only in the faulted task itself
// (from its hooks); elsewhere only the faulting instruction is printed.
void trcStack(const REG_SET* regs, void (*print)(const char* line), TASK_ID tid);
