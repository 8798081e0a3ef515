#pragma once
// What the termination menus share on leaving: the entry's pop-up goes and,
// for the entries, the active-function stack is emptied; neither while the
// pop-up manager holds the pop-up (dontClearPopUp).

// The pop-up taken down and the active-function stack emptied.
void fpanexec_endEntry();
// The pop-up taken down only.
void fpanexec_removePopUp();
