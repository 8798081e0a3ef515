// A sized array whose index is made safe by clamping.
#pragma once

#include "sorrel/basic/interfaces.h"

template <typename T>
class CSimpleArray : public IArray<T> {
public:
    CSimpleArray() = default;
    CSimpleArray(const CSimpleArray&) = delete;
    CSimpleArray& operator=(const CSimpleArray&) = delete;

    // An array of no elements keeps nothing (chosen).
    void set(tIndex i, T x) override {
        if (m_size > 0) pData[safeIndex(i)] = x;
    }
    // The zero element for an array of no elements (chosen).
    T get(tIndex i) override { return m_size > 0 ? pData[safeIndex(i)] : T{}; }
    // The content is kept only when n is the current size; a negative n
    // counts as none (chosen).
    void setSize(tIndex n) override {
        if (n < 0) n = 0;
        if (n == m_size) return;
        cleanup();
        if (n == 0) return;
        pData = new T[n]();
        m_size = n;
    }
    tIndex getSize() override { return m_size; }
    virtual void cleanup() {
        delete[] pData;
        pData = nullptr;
        m_size = 0;
    }
    virtual tIndex safeIndex(tIndex i) {
        if (i <= 0) return 0;
        if (i > m_size - 1) return m_size - 1;
        return i;
    }
    virtual ~CSimpleArray() { cleanup(); }
    virtual T* getpData() { return pData; }

protected:
    tIndex m_size = 0;
    T* pData = nullptr;  // m_size elements, owned
};
