// Displayable arrays: the base that keeps a state per element and the index
// object that chooses the element a widget shows, and the observable,
// formattable array of values in memory.
#pragma once

#include "sorrel/basic/base_obj.h"
#include "sorrel/basic/simple_array.h"
#include "sorrel/basic/simple_obj.h"
#include "sorrel/basic/simple_subject.h"

class CBaseArrayObj : public IArrayObj, public CSimpleObserver {
public:
    void setState(tIndex i, tState s) override;
    tState getState(tIndex i) override { return m_state.get(i); }
    const char* getName() override = 0;
    const char* getLabel() override = 0;
    // The element at the current index.
    const char* getString() override { return getString(getCurIndex()); }
    const char* getString(tIndex) override { return ""; }
    // Stores the index binding and opens (watches the index subject).
    void setpIndex(IObj* indexObj, ISubject* indexSubject, IScalar<long>* indexValue) override;
    tIndex getCurIndex() override;
    // Accepts 0 <= i < m_maxSize, and only with an index value bound.
    void setCurIndex(tIndex i) override;
    const char* getIndexName() override;
    virtual void setSizeState(tIndex n) { m_state.setSize(n); }
    virtual void open() { watch(pIndexSubject); }
    virtual void close() { dontWatch(pIndexSubject); }

    void update(ISubject* subject) override = 0;
    ~CBaseArrayObj() override { stopWatching(); }

protected:
    // For the bound arrays, whose elements are those of their variable:
    // element i exists, and the index chooses an existing one (or there is
    // no index).
    bool holdsElement(tIndex i) const { return i >= 0 && i < m_maxSize; }
    bool holdsCurrent() { return pIndexValue == nullptr || holdsElement(getCurIndex()); }

    CSimpleArray<tState> m_state;
    IObj* pIndexObj = nullptr;
    ISubject* pIndexSubject = nullptr;
    IScalar<long>* pIndexValue = nullptr;
    tIndex m_maxSize = 0;
};

template <typename T>
class CSimpleArrayObj : public CBaseArrayObj, public CSimpleBaseObj, public CSimpleArray<T> {
public:
    CSimpleArrayObj() { m_maxSize = 1; }
    ~CSimpleArrayObj() override { stopWatching(); }

    using CBaseArrayObj::getState;
    using CBaseArrayObj::setState;
    using CSimpleBaseObj::getState;
    using CSimpleBaseObj::setState;

    const char* getName() override { return m_name.c_str(); }
    const char* getLabel() override { return m_label.c_str(); }
    // The whole array has no text of its own.
    const char* getString() override { return "SIMP GS"; }
    // The element's value in this object's format; element and object
    // states play no part.  The text lies in CSimpleObj<T>'s buffer.
    const char* getString(tIndex i) override {
        CSimpleObj<T> value;
        value.set(CSimpleArray<T>::get(i));
        value.setStringFormat(getMaxField(), getPrecision(), getUnitStr());
        value.setStringFormat(getExplicitFormat());
        return value.getString();
    }

    // The base's setName (const char*) names the format part, which
    // getName does not return.
    using CSimpleBaseObj::setName;
    virtual void setName(const tString& text) { m_name = text; }
    virtual void setLabel(const tString& text) { m_label = text; }
    void setSize(tIndex n) override {
        CSimpleArray<T>::setSize(n);
        setSizeState(n);
        m_maxSize = n;
    }
    // Notifies on every call, also for the value already stored.
    void set(tIndex i, T x) override {
        CSimpleArray<T>::set(i, x);
        CSimpleBaseObj::notify();
    }
    virtual void _test() {}

    void update(ISubject*) override { CSimpleBaseObj::notify(); }

private:
    tString m_name;
    tString m_label;
};
