#include "sorrel/basic/simple_string_obj.h"

#include <cstring>

CSimpleStringObj::~CSimpleStringObj() { delete[] m_value; }

char* CSimpleStringObj::get() {
    static char empty[] = "";
    return m_value != nullptr ? m_value : empty;
}

void CSimpleStringObj::set(const char* s) {
    mallocString(&m_value, s);
    m_numChars = m_value != nullptr ? static_cast<int>(std::strlen(m_value)) : 0;
}

void CSimpleStringObj::append(const char* s) {
    if (m_numChars >= m_maxChars) return;
    if (s == nullptr) s = "";
    const std::size_t had = m_value != nullptr ? std::strlen(m_value) : 0;
    const std::size_t add = std::strlen(s);
    char* text = new char[had + add + 1];
    if (had > 0) std::memcpy(text, m_value, had);
    std::memcpy(text + had, s, add + 1);
    delete[] m_value;
    m_value = text;
    notify();
    ++m_numChars;
}

void CSimpleStringObj::backSpace() {
    if (m_value != nullptr && m_value[0] != '\0') {
        --m_numChars;
        m_value[std::strlen(m_value) - 1] = '\0';
    }
    notify();
}
