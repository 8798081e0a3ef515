// A pointer global that several tasks read while one sets it: every load and
// store is atomic (a store releases, a load acquires), and it reads like a
// plain pointer.  What it points to is not protected by it.
#pragma once

#include <atomic>

template <class T>
class AtomicPointer {
public:
    constexpr AtomicPointer(T* p = nullptr) : p_(p) {}
    AtomicPointer(const AtomicPointer&) = delete;
    AtomicPointer& operator=(T* p) {
        p_.store(p, std::memory_order_release);
        return *this;
    }
    AtomicPointer& operator=(const AtomicPointer& o) { return *this = o.get(); }
    T* get() const { return p_.load(std::memory_order_acquire); }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }

private:
    std::atomic<T*> p_;
};
