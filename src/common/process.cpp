/*
 * Wraps a kernel task in a record that carries its operations as function pointers. process_create
 * copies the defaults of rom_process into a heap record; run has to be replaced before spawn, or
 * the new task lands in proc_run. The kernel enters proc_entry, which calls run from the record,
 * so the record must still exist then. The other operations act on the pid that spawn stored.
 */
#include "src/common/process.h"

#include <cstdlib>
#include <cstring>

#include "src/utils/assert_error.h"
#include "src/utils/logging.h"

namespace {

// Task entry: the record's run member with the user pointer.
int proc_entry(long proc, long userPtr, long, long, long, long, long, long, long, long) {
    auto* p = reinterpret_cast<ProcessInst_t*>(proc);
    return p->run(reinterpret_cast<void*>(userPtr));
}

}  // namespace

const ProcessInst_t rom_process = {
    "", 0, proc_run, proc_spawn, proc_delete, proc_suspend, proc_resume, proc_sendEvent,
};

int proc_run(void*) {
    handle_assert_error("0", "src/utils/process", 113);
    // The task parks itself here; the loop parks it again if someone resumes it, so run does not
    // return.
    for (;;) taskSuspend(0);
}

ProcessInst_t* process_create() {
    auto* this_inst = static_cast<ProcessInst_t*>(std::malloc(sizeof(ProcessInst_t)));
    if (this_inst == nullptr) {
        handle_assert_error("this_inst != NULL", "src/utils/process", 86);
        return nullptr;
    }
    *this_inst = rom_process;
    return this_inst;
}

// Frees the record, not the task: proc_delete needs the pid in it and so comes first.
void process_delete(ProcessInst_t* proc) { std::free(proc); }

uint32_t proc_spawn(ProcessInst_t* proc, const char* name, int priority, int stackSize, void* userPtr) {
    std::strncpy(proc->name, name, sizeof proc->name - 1);
    // strncpy writes no NUL when the name fills the field: "ABCDEF" is kept as "ABCD".
    proc->name[sizeof proc->name - 1] = '\0';
    TASK_ID tid = taskSpawn(proc->name, priority, 0, stackSize, proc_entry,
                            reinterpret_cast<long>(proc), reinterpret_cast<long>(userPtr));
    if (tid == 0 || tid == ERROR) {
        pell_printf("Spawn %s process failed! \n", name);
        return 1;
    }
    proc->pid = tid;
    return 0;
}

// A process that was never spawned has pid 0, which the kernel reads as "the
// caller": refuse it rather than delete or suspend whoever asked.
uint32_t proc_delete(ProcessInst_t* proc) { return uint32_t(proc->pid ? taskDelete(proc->pid) : ERROR); }
uint32_t proc_suspend(ProcessInst_t* proc) { return uint32_t(proc->pid ? taskSuspend(proc->pid) : ERROR); }
uint32_t proc_resume(ProcessInst_t* proc) { return uint32_t(proc->pid ? taskResume(proc->pid) : ERROR); }
uint32_t proc_sendEvent(ProcessInst_t* proc, uint32_t events) {
    return uint32_t(proc->pid ? eventSend(proc->pid, events) : ERROR);
}
