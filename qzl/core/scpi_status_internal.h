// Inside the SCPI status reporter: what its save and recall records use.
// Callers hold the reporter's lock.
#pragma once

#include "qzl/core/scpi_status.h"

// Empties the queue and the text ring (no notification).
void shr_emptyQueue(HrScpiHandle* shr);
// Every run-time register back to its table values (condition and event 0).
void shr_presetRegisters(HrScpiHandle* shr);
// Stores a text in the ring; the entry flags that describe the result.
Qzl_UInt16 shr_storeText(HrScpiHandle* shr, const char* text);
// Consumes the oldest stored text of an entry with `flags` (1 or 2), copying
// at most `room` characters and a terminator into `out` (when not null).
void shr_takeText(HrScpiHandle* shr, Qzl_UInt16 flags, char* out, Qzl_UInt32 room);
// The run-time register of a description of this handle, or null.
HrScpi_RegData* shr_regData(HrScpiHandle* shr, HrScpi_Register reg);
bool shr_isErrorAction(const HrScpi_Action* action);
bool shr_lock(HrScpiHandle* shr);
void shr_unlock(HrScpiHandle* shr);

// The module's own error actions.
extern const HrScpi_ErrorAction shr_overflowAction;  // -350 "Queue overflow"
extern const HrScpi_ErrorAction shr_noErrorAction;   // 0 "No error"

// The save and recall slots (status_records.cpp).
Qzl_Happening shr_save(HrScpiHandle* shr, SavRcl_Handle stream, SavRcl_Handle sizeStream, HrScpi_SaveType what);
Qzl_Happening shr_recall(HrScpiHandle* shr, SavRcl_Handle stream, HrScpi_SaveType what);
