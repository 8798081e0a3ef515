// A test's change of process-wide state: a global variable (a handle, a
// flag, the log threshold) or a setting behind a getter and a setter (the
// log descriptor, the port offset).  The guard keeps the value from before
// and puts it back when it goes, on every way out of the test, a failed
// assertion included, so that no test leaves its setting to the next.
#pragma once

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

#include "sorrel/basic/atomic_pointer.h"

template <class T>
class ScopedGlobal {
public:
    // Keeps `global` as it is now; the test changes it as it likes.
    explicit ScopedGlobal(T& global) : saved_(global), restore_([&global](const T& v) { global = v; }) {}
    // Gives `global` the value `value` while the guard lives.
    ScopedGlobal(T& global, T value) : ScopedGlobal(global) { global = std::move(value); }
    // Gives an atomic pointer global the value `value` while the guard lives.
    template <class P>
    ScopedGlobal(AtomicPointer<P>& global, T value)
        : saved_(global.get()), restore_([&global](const T& v) { global = v; }) {
        global = std::move(value);
    }
    // Gives the setting behind `get` and `set` the value `value` while the guard lives.
    template <class Get, class Set>
        requires std::convertible_to<std::invoke_result_t<Get>, T> && std::invocable<Set, const T&>
    ScopedGlobal(Get get, Set set, T value) : saved_(get()), restore_([set](const T& v) { set(v); }) {
        set(std::move(value));
    }
    ~ScopedGlobal() { restore_(saved_); }
    ScopedGlobal(const ScopedGlobal&) = delete;
    ScopedGlobal& operator=(const ScopedGlobal&) = delete;

    // The value from before.
    const T& saved() const { return saved_; }

private:
    T saved_;
    std::function<void(const T&)> restore_;
};

template <class T, class U>
ScopedGlobal(T&, U) -> ScopedGlobal<T>;
template <class Get, class Set, class U>
ScopedGlobal(Get, Set, U) -> ScopedGlobal<std::decay_t<std::invoke_result_t<Get>>>;
