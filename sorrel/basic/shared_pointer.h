// A pointer global that several tasks read while one sets it: every load and
// store is atomic, and it reads like the plain pointer it replaces.  What it
// points to is not protected by it.
#pragma once

#include <atomic>

template <class T>
class SharedPointer {
public:
    constexpr SharedPointer(T* p = nullptr) : p_(p) {}
    SharedPointer(const SharedPointer&) = delete;
    SharedPointer& operator=(T* p) {
        p_.store(p, std::memory_order_release);
        return *this;
    }
    SharedPointer& operator=(const SharedPointer& o) { return *this = o.get(); }
    T* get() const { return p_.load(std::memory_order_acquire); }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }

private:
    std::atomic<T*> p_;
};
