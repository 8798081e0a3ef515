// Internal-consistency checks of the drivers: a failed check is logged with
// the calling task, file and line and counted; the driver then goes on.
#pragma once

void drvr_assertFail(const char* expression, const char* file, int line);
int drvr_assertCount();       // failed checks since start (tests read it)
void drvr_assertCountReset();

#define DRVR_ASSERT(cond) ((cond) ? (void)0 : drvr_assertFail(#cond, __FILE__, __LINE__))
