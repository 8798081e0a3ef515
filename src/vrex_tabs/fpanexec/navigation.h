#pragma once
// The edit flag that select in the exit menu sets when a field has the
// focus and hangs on that menu's cargo (0 until then, never cleared).
extern int meditFlag;
