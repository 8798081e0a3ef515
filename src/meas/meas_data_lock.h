// The lock that keeps a window's function and feeds and the channel results
// they read consistent: task CALC holds it while it computes a window, the
// channel tasks while they publish a result, and every writer of a window's
// function or feeds while it changes them.  It is one recursive mutex, so a
// holder may take it again.  Given by plain calls (a deleted task may unwind
// from a give), never from a destructor.
#pragma once

// Made with the calculation object; before that (and in a meter without one)
// taking and giving do nothing.
void measDataLockCreate();
void measDataLock();
void measDataUnlock();
