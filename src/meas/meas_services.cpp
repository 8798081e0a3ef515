// The measurement's record of the services above it: the channel tasks'
// spawn is the kernel's from the start.
#include "src/meas/meas_services.h"

namespace {

TASK_ID kernelSpawn(const char* name, int priority, int options, int stackSize, TASK_ENTRY entry, long arg) {
    return taskSpawn(name, priority, options, stackSize, entry, arg);
}

}  // namespace

MeasServices meas_services{.spawn = kernelSpawn};
