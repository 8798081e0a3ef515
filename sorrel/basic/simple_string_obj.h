// The text the on-screen editor builds one character at a time: appends up
// to a limit, backspace, and every change told to the widgets.
#pragma once

#include "sorrel/basic/base_obj.h"

class CSimpleStringObj : public CSimpleBaseObj {
public:
    ~CSimpleStringObj() override;

    void setName(const char* name) override { CSimpleBaseObj::setName(name); }
    virtual void update(ISubject*) {}
    const char* getName() override { return m_name != nullptr ? m_name : ""; }
    const char* getString() override { return get(); }

    // The current text is kept, also when longer than n.
    void setMaxChars(int n) { m_maxChars = n; }
    char* get();
    // Replaces the text; the count becomes its length.  Notifies nobody.
    void set(const char* s);
    // One call counts one character, whatever the length of s.
    void append(const char* s);
    // Notifies also when there was nothing to remove.
    void backSpace();

private:
    char* m_value = nullptr;  // owned copy; null: no characters
    int m_maxChars = 15;
    int m_numChars = 0;
};
