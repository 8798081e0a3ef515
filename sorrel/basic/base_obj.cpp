#include "sorrel/basic/base_obj.h"

#include <cstring>

CSimpleBaseObj::~CSimpleBaseObj() {
    delete[] m_name;
    delete[] m_unitStr;
}

void CSimpleBaseObj::setName(const char* name) { mallocString(&m_name, name); }

void CSimpleBaseObj::setStringFormat(int maxField, int precision, const char* unitStr) {
    mallocString(&m_unitStr, unitStr);
    m_maxField = maxField;
    m_precision = precision;
}

void CSimpleBaseObj::setStringFormat(const char* format) { m_explicitFormatString = format; }

void CSimpleBaseObj::freeString(char** s) {
    if (*s == nullptr) return;
    delete[] *s;
    *s = nullptr;
}

void CSimpleBaseObj::mallocString(char** s1, const char* s2) {
    freeString(s1);
    if (s2 == nullptr) return;
    const std::size_t n = std::strlen(s2) + 1;
    *s1 = new char[n];
    std::memcpy(*s1, s2, n);
}

void CSimpleBaseObj::setEnabled(bool e) {
    m_enabled = e;
    notify();
}

void CSimpleBaseObj::copyBase(const CSimpleBaseObj& other) {
    if (&other == this) return;
    copySubject(other);
    m_state = other.m_state;
    m_enabled = other.m_enabled;
    mallocString(&m_name, other.m_name);
    m_maxField = other.m_maxField;
    m_precision = other.m_precision;
    mallocString(&m_unitStr, other.m_unitStr);
    m_explicitFormatString = other.m_explicitFormatString;
}
