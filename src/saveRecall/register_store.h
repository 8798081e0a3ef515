// What the state registers and the correction tables need of the framework
// manager, which sits above them: its save and recall of the whole state
// into a register's file, the stream those go through (to size a saved
// state) and the status reporter their storage faults go to.  The manager
// hands them over when it starts (QzlInit); until then a save or recall
// fails and a fault is not reported.
#pragma once

#include "qzl/core/savrcl.h"
#include "qzl/core/scpi_status.h"

struct RegisterStore {
    bool (*save)(short reg) = nullptr;
    bool (*recall)(short reg) = nullptr;
    SavRcl_Handle (*stream)() = nullptr;
    HrScpiHandle* (*reporter)() = nullptr;
};
extern RegisterStore saveRecall_store;

// The reporter of the store, or null.
inline HrScpiHandle* saveRecall_reporter() {
    return saveRecall_store.reporter != nullptr ? saveRecall_store.reporter() : nullptr;
}
