// A plain value holder and the observable, formattable scalar over it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <type_traits>

#include "sorrel/basic/base_obj.h"
#include "sorrel/basic/eng_format.h"

template <typename T>
class CSimpleScalar : public IScalar<T> {
public:
    void set(T x) override { m_x = x; }
    T get() override { return m_x; }
    virtual ~CSimpleScalar() = default;

protected:
    T m_x{};  // chosen: an arithmetic value starts at zero
};

// Bytes of the text getString returns, terminator included.
inline constexpr std::size_t kSimpleStringSize = 300;

template <typename T>
class CSimpleObj : public CSimpleBaseObj, public CSimpleScalar<T> {
public:
    CSimpleObj() = default;
    // A new object with every default that takes only the source's value.
    CSimpleObj(const CSimpleObj& other) : CSimpleBaseObj() { this->m_x = other.m_x; }
    // Takes every member of the source, observers and notification switch
    // included; nobody is notified.
    CSimpleObj& operator=(const CSimpleObj& other) {
        if (&other == this) return *this;
        copyBase(other);
        this->m_x = other.m_x;
        return *this;
    }
    ~CSimpleObj() override = default;

    // Stores and notifies only when the value changes (a NaN always does).
    void set(T x) override {
        if (!(x != get())) return;
        CSimpleScalar<T>::set(x);
        notify();
    }
    T get() override { return this->m_x; }

    // The text of the stored value, at most size bytes with the terminator.
    virtual void formatString(char* buf, std::size_t size);

    // The text by state.  The buffer is shared by every object of this T in
    // the calling task: the next getString of one of them overwrites it.
    const char* getString() override;
};

template <typename T>
void CSimpleObj<T>::formatString(char* buf, std::size_t size) {
    if constexpr (std::is_same_v<T, tString>) {
        std::snprintf(buf, size, "%s", this->m_x.c_str());
    } else {
        const T x = this->m_x;
        if (m_explicitFormatString != nullptr) {
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, long> || std::is_same_v<T, int>)
                std::snprintf(buf, size, m_explicitFormatString, static_cast<int>(x));
            else if constexpr (std::is_same_v<T, long long>)
                std::snprintf(buf, size, m_explicitFormatString, x);
            else
                std::snprintf(buf, size, m_explicitFormatString, static_cast<double>(x));
        } else if (m_unitStr != nullptr) {
            formatEngUnits(buf, size, static_cast<double>(x), m_unitStr, m_maxField, m_precision);
        } else {
            char format[32];
            std::snprintf(format, sizeof format, "%%%d.%dg", m_maxField, m_precision);
            std::snprintf(buf, size, format, static_cast<double>(x));
        }
    }
}

template <typename T>
const char* CSimpleObj<T>::getString() {
    thread_local char text[kSimpleStringSize];
    const auto formatted = [&](const char* mark) {
        formatString(text, sizeof text);
        std::size_t n = 0;
        while (n < sizeof text - 1 && text[n] != '\0') ++n;
        std::snprintf(text + n, sizeof text - n, "%s", mark);
    };
    switch (m_state) {
    case STATE_ok: formatted(""); break;
    case STATE_pass: formatted("\xC0"); break;
    case STATE_fail: formatted("\xC1"); break;
    case STATE_na: std::snprintf(text, sizeof text, "----"); break;
    case STATE_questionable: formatted("*"); break;
    case STATE_hidden: text[0] = '\0'; break;
    default: std::snprintf(text, sizeof text, "????"); break;
    }
    return text;
}
