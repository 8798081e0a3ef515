// The one lock of the shown screens: their widgets, focus chains and own
// state.  The front-panel task holds it over a key's way through a screen;
// the display task and the tasks that keep a screen in step with the state
// (a parser, preset and recall, a channel task) take it for those calls.
// A task may take it again while it holds it.  It is taken before the
// display-list lock and before the state's, never inside either, and is
// let go for the length of a conflict pop-up's wait, so that the other
// tasks are not held for those seconds.
#pragma once

class ScreensLock {
public:
    ScreensLock();
    ~ScreensLock();
    ScreensLock(const ScreensLock&) = delete;
    ScreensLock& operator=(const ScreensLock&) = delete;
    // Taken now only if no other task holds it; false (and not taken) else.
    static bool tryTake();
    // Let go of one tryTake that returned true.
    static void give();
    // Whether the calling task holds it.
    static bool held();
};

// Lets go of every hold the calling task has for its own life and takes
// them back at its end: a wait inside a key's way (a pop-up) that the other
// tasks need not be held for.
class ScreensLockReleased {
public:
    ScreensLockReleased();
    ~ScreensLockReleased();
    ScreensLockReleased(const ScreensLockReleased&) = delete;
    ScreensLockReleased& operator=(const ScreensLockReleased&) = delete;

private:
    int depth;   // the holds let go
};
