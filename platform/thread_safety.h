// Which lock guards which data, said in the types so that clang's
// thread-safety analysis (-Wthread-safety, on for this library's clang
// builds) checks every access at compile time.  The macros expand to nothing
// for other compilers.
//
// std::mutex and std::lock_guard carry no annotations in libstdc++, so the
// host layer's own locks are HostMutex / HostRecursiveMutex held through
// HostLock.  A lock that a condition variable waits on stays a std::mutex
// with a comment instead (std::condition_variable needs one), and so does
// the kernel lock (kern::KernelMutex, with comments).
#pragma once

#include <mutex>

#if defined(__clang__)
#define DUO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define DUO_THREAD_ANNOTATION(x)
#endif

#define DUO_CAPABILITY(x) DUO_THREAD_ANNOTATION(capability(x))
#define DUO_SCOPED_CAPABILITY DUO_THREAD_ANNOTATION(scoped_lockable)
#define DUO_GUARDED_BY(x) DUO_THREAD_ANNOTATION(guarded_by(x))
#define DUO_PT_GUARDED_BY(x) DUO_THREAD_ANNOTATION(pt_guarded_by(x))
#define DUO_ACQUIRED_BEFORE(...) DUO_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define DUO_ACQUIRED_AFTER(...) DUO_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define DUO_REQUIRES(...) DUO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define DUO_ACQUIRE(...) DUO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define DUO_RELEASE(...) DUO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define DUO_EXCLUDES(...) DUO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define DUO_RETURN_CAPABILITY(x) DUO_THREAD_ANNOTATION(lock_returned(x))
#define DUO_NO_THREAD_SAFETY_ANALYSIS DUO_THREAD_ANNOTATION(no_thread_safety_analysis)

// A std::mutex or std::recursive_mutex the analysis knows.  The analysis
// does not follow re-entry: a function that may be entered with a recursive
// one held takes it as if it were not.
template <class M>
class DUO_CAPABILITY("mutex") HostMutexOf {
public:
    void lock() DUO_ACQUIRE() { m_.lock(); }
    void unlock() DUO_RELEASE() { m_.unlock(); }

private:
    M m_;
};
using HostMutex = HostMutexOf<std::mutex>;
using HostRecursiveMutex = HostMutexOf<std::recursive_mutex>;

// Holds a HostMutex or HostRecursiveMutex for its scope.
template <class M>
class DUO_SCOPED_CAPABILITY HostLock {
public:
    explicit HostLock(M& m) DUO_ACQUIRE(m) : m_(m) { m_.lock(); }
    ~HostLock() DUO_RELEASE() { m_.unlock(); }
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;

private:
    M& m_;
};
