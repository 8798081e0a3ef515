// Lifetimes across tasks: the object library notifies synchronously in the
// caller's task, while the instrument-state coupling runs in whatever task
// wrote a variable.  A call in progress into a subject, an observer or a
// coupled object is recorded here; the destructor of its target waits until
// other tasks' calls into it have returned, and marks its own task's calls
// as gone, so that a walk never reaches a destroyed object.
//
// The lock is a leaf: nobody calls out of the library while holding it.
#pragma once

#include <mutex>
#include <thread>

namespace sorrel_lifetime {

enum class Kind { subject, observer, coupled };

// One call in progress, on the caller's stack.
struct Call {
    Kind kind;
    const void* target;
    std::thread::id task = std::this_thread::get_id();
    bool gone = false;  // the target was destroyed by this task during the call
    Call* next = nullptr;
};

// Guards every observer set, every watched set, the coupling registry and
// the list of calls in progress.
std::unique_lock<std::mutex> lock();

// Both under lock().
void enter(Call& call);
void leave(Call& call);

// Under lock(): marks this task's calls into the target gone and waits until
// no other task's call into it is in progress (the lock is released while
// waiting).
void forget(std::unique_lock<std::mutex>& held, Kind kind, const void* target);

}  // namespace sorrel_lifetime
