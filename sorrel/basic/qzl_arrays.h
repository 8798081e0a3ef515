// The framework-bound arrays: one element of a per-channel or per-window
// state variable, chosen by an index object, in a form field.  Every element
// access checks its index against the bound element count and the state
// vector's dimension; outside them nothing is read or written and the
// family's default comes back.  An index beyond the bound count (channel C
// of a member with elements for A and B) leaves the array unavailable: its
// state reads STATE_na, its texts are empty and it opens no editor.
#pragma once

#include "sorrel/basic/array_obj.h"
#include "sorrel/basic/qzl_scalars.h"

// getString () differs by interface: through IArrayObj (and on the class)
// it is the element at the current index, through IObj the format active
// function's text with its own sub-operations.  Declaring getString (i)
// here hides the IObj one by name, on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

// The texts of element i (sub-operation i + 1): the empty text outside the
// array, "ERROR" without a format active function.
class CQzlBooleanArrayObj : public IArray<bool>, public CBaseArrayObj, public CQzlBaseObj {
public:
    CQzlBooleanArrayObj() { req.par.dataType = SE_DATA_BOOLEAN; }
    ~CQzlBooleanArrayObj() override {
        stopWatching();
        leaveCoupling();
    }

    // Through the evaluator (sub-operation i + 1, not as a whole message),
    // only when changed.
    void set(tIndex i, bool b) override;
    bool get(tIndex i) override;
    void setSize(tIndex n) override;
    tIndex getSize() override { return m_size; }
    virtual void setIstate(Qzl_IstCell ist, int n);

    using CBaseArrayObj::getState;
    using CBaseArrayObj::setState;
    using CQzlBaseObj::getState;
    using CQzlBaseObj::setIstate;
    using CQzlBaseObj::setState;
    // Outside the bound size: STATE_na, and nothing stored.
    void setState(tIndex i, tState s) override {
        if (holdsElement(i)) CBaseArrayObj::setState(i, s);
    }
    tState getState(tIndex i) override { return holdsElement(i) ? CBaseArrayObj::getState(i) : STATE_na; }
    bool available() override { return holdsCurrent(); }
    using CBaseArrayObj::getString;
    const char* getName() override { return CQzlBaseObj::getName(); }
    const char* getLabel() override { return CQzlBaseObj::getLabel(); }
    const char* getString(tIndex i) override;
    void update(ISubject*) override { CQzlBaseObj::notify(); }

protected:
    int m_size = 0;
    CQzlRequest<Se_ParmOpQzl_Boolean> req;
};

class CQzlEnumArrayObj : public IArray<int>, public CBaseArrayObj, public CQzlEnumObj {
public:
    ~CQzlEnumArrayObj() override {
        stopWatching();
        leaveCoupling();
    }

    // Through the evaluator (sub-operation i + 1) or directly, only when
    // changed.
    void set(tIndex i, int v) override;
    int get(tIndex i) override;
    void setSize(tIndex n) override;
    tIndex getSize() override { return m_size; }
    virtual void setIstate(Qzl_IstCell ist, int n);
    // The scalar view: the element at the current index.
    void set(int v) override { set(getCurIndex(), v); }
    int get() override { return get(getCurIndex()); }
    // Raise (lower) every element below (above) v through set.
    void setMin(int v);
    void setMax(int v);

    using CBaseArrayObj::getState;
    using CBaseArrayObj::setState;
    using CQzlBaseObj::getState;
    using CQzlBaseObj::setIstate;
    using CQzlBaseObj::setState;
    // Outside the bound size: STATE_na, and nothing stored.
    void setState(tIndex i, tState s) override {
        if (holdsElement(i)) CBaseArrayObj::setState(i, s);
    }
    tState getState(tIndex i) override { return holdsElement(i) ? CBaseArrayObj::getState(i) : STATE_na; }
    bool available() override { return holdsCurrent(); }
    using CBaseArrayObj::getString;
    const char* getName() override { return CQzlBaseObj::getName(); }
    const char* getLabel() override { return CQzlBaseObj::getLabel(); }
    const char* getString(tIndex i) override;
    void update(ISubject*) override { CQzlBaseObj::notify(); }

protected:
    int m_size = 0;
};

// A number array: elements counted from 1, element i is the variable's
// element i - 1; a direct write, no change test; outside the array the
// family's value (Element::outside) is read and nothing is written.
// Element gives the value and stored types, the stored type's code and the
// limits' value while unbound.
template <typename Element>
class CQzlNumberArrayObj : public IArray<typename Element::Value>, public CBaseArrayObj, public CQzlBaseObj {
public:
    using Value = typename Element::Value;
    using Stored = typename Element::Stored;

    ~CQzlNumberArrayObj() override {
        stopWatching();
        leaveCoupling();
    }

    void set(tIndex i, Value v) override {
        if (i < 1 || i > m_maxSize) return;
        const Is_Index f = flatIndex(i - 1);
        if (f != -1) writeElement<Stored>(IST_cur, f, Element::type, static_cast<Stored>(v));
    }
    Value get(tIndex i) override {
        if (i < 1 || i > m_maxSize) return Element::outside;
        const Is_Index f = flatIndex(i - 1);
        return f == -1 ? Element::outside : readElement<Stored>(IST_cur, f, Element::type, Element::outside);
    }
    void setSize(tIndex n) override {
        if (n > 0 && n <= m_maxSize) m_size = n;
        setSizeState(n);
    }
    tIndex getSize() override { return m_size; }
    Value getMin() { return readElement<Stored>(IST_min, 0, Element::type, Element::unbound); }
    Value getMax() { return readElement<Stored>(IST_max, 0, Element::type, Element::unbound); }
    // The limit, and every element beyond it brought to it.
    void setMin(Value v) {
        writeElement<Stored>(IST_min, 0, Element::type, static_cast<Stored>(v));
        for (int i = 1; i <= m_maxSize; ++i)
            if (get(i) < v) set(i, v);
    }
    void setMax(Value v) {
        writeElement<Stored>(IST_max, 0, Element::type, static_cast<Stored>(v));
        for (int i = 1; i <= m_maxSize; ++i)
            if (get(i) > v) set(i, v);
    }

    using CBaseArrayObj::getState;
    using CBaseArrayObj::setState;
    using CQzlBaseObj::getState;
    using CQzlBaseObj::setIstate;
    using CQzlBaseObj::setState;
    // Outside the bound size: STATE_na, and nothing stored.
    void setState(tIndex i, tState s) override {
        if (holdsElement(i)) CBaseArrayObj::setState(i, s);
    }
    tState getState(tIndex i) override { return holdsElement(i) ? CBaseArrayObj::getState(i) : STATE_na; }
    bool available() override { return holdsCurrent(); }
    using CBaseArrayObj::getString;
    const char* getName() override { return CQzlBaseObj::getName(); }
    const char* getLabel() override { return CQzlBaseObj::getLabel(); }
    void update(ISubject*) override { CQzlBaseObj::notify(); }

protected:
    int m_size = 0;
};

struct QzlFloat64Element {
    using Value = double;
    using Stored = Qzl_Float64;
    static constexpr Qzl_Type type = QZL_TYPE_F64;
    static constexpr double outside = 666.0;
    static constexpr double unbound = kUnboundLimit;
};

struct QzlInt32Element {
    using Value = long;
    using Stored = Qzl_Int32;
    static constexpr Qzl_Type type = QZL_TYPE_I32;
    static constexpr long outside = 666;
    static constexpr long unbound = 2;
};

class CQzlFloat64ArrayObj : public CQzlNumberArrayObj<QzlFloat64Element> {
public:
    virtual void setIstate(Qzl_IstCell ist, int n);
    using CQzlBaseObj::setIstate;
    using CBaseArrayObj::getString;
    // An empty text becomes " ".
    const char* getString(tIndex i) override;
};

class CQzlInt32ArrayObj : public CQzlNumberArrayObj<QzlInt32Element> {
public:
    // Binds and sizes the array to all n elements.
    virtual void setIstate(Qzl_IstCell ist, int n);
    using CQzlBaseObj::setIstate;
    using CBaseArrayObj::getString;
    const char* getString(tIndex i) override;
    // Edits the element at the current index (sub-operation index + 1).
    void activate() override;
};

#pragma GCC diagnostic pop
