// The common base of every value object (a subject that is an object), and
// the simple base that holds state, enabled flag, name and number format.
#pragma once

#include <cstddef>

#include "sorrel/basic/interfaces.h"
#include "sorrel/basic/simple_subject.h"

class CBaseObj : public CSimpleSubject, public IObj {
public:
    ~CBaseObj() override = default;
};

class CSimpleBaseObj : public CBaseObj {
public:
    CSimpleBaseObj() = default;
    ~CSimpleBaseObj() override;

    virtual void setName(const char* name);
    virtual void setStringFormat(int maxField, int precision, const char* unitStr);
    // The format is the caller's, kept alive by the caller; null clears it.
    virtual void setStringFormat(const char* format);
    virtual void freeString(char** s);
    virtual void mallocString(char** s1, const char* s2);

    const char* getName() override { return m_name; }
    const char* getLabel() override { return "nothing yet"; }
    void setState(tState s) override { m_state = s; }
    tState getState() override { return m_state; }
    void setEnabled(bool e) override;
    bool getEnabled() override { return m_enabled; }
    void reset() override { setState(STATE_na); }
    const char* getString() override = 0;
    void activate() override {}
    void deactivate() override {}

    int getMaxField() const { return m_maxField; }
    int getPrecision() const { return m_precision; }
    const char* getUnitStr() const { return m_unitStr; }
    const char* getExplicitFormat() const { return m_explicitFormatString; }

protected:
    // Takes every member of the other object, the texts as copies of its own.
    void copyBase(const CSimpleBaseObj& other);

    tState m_state = STATE_ok;
    bool m_enabled = true;
    char* m_name = nullptr;  // owned copy
    int m_maxField = 12;
    int m_precision = 5;
    char* m_unitStr = nullptr;                       // owned copy
    const char* m_explicitFormatString = nullptr;  // the caller's
};
