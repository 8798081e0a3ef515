// Process_Tag: a task wrapper in the plain-record style.  `spawn` starts a
// task that runs the record's `run` member with the user pointer.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

struct Process_Tag;
typedef struct Process_Tag ProcessInst_t;

struct Process_Tag {
    char name[5];   // 4 characters and a NUL
    TASK_ID pid;    // 0 until spawned
    int (*run)(void* userPtr);
    uint32_t (*spawn)(ProcessInst_t* proc, const char* name, int priority, int stackSize, void* userPtr);
    uint32_t (*delete_proc)(ProcessInst_t* proc);
    uint32_t (*suspend)(ProcessInst_t* proc);
    uint32_t (*resume)(ProcessInst_t* proc);
    uint32_t (*sendEvent)(ProcessInst_t* proc, uint32_t events);
};

extern const ProcessInst_t rom_process;

ProcessInst_t* process_create();
void process_delete(ProcessInst_t* proc);

int proc_run(void* userPtr);
uint32_t proc_spawn(ProcessInst_t* proc, const char* name, int priority, int stackSize, void* userPtr);
uint32_t proc_delete(ProcessInst_t* proc);
uint32_t proc_suspend(ProcessInst_t* proc);
uint32_t proc_resume(ProcessInst_t* proc);
uint32_t proc_sendEvent(ProcessInst_t* proc, uint32_t events);
