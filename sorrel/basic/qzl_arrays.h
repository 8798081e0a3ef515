// The framework-bound arrays: one element of a per-channel or per-window
// state variable, chosen by an index object, in a form field.  Every element
// access checks its index against the bound element count and the state
// vector's dimension; outside them nothing is read or written and the
// family's default comes back.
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
    using CBaseArrayObj::getString;
    const char* getName() override { return CQzlBaseObj::getName(); }
    const char* getLabel() override { return CQzlBaseObj::getLabel(); }
    const char* getString(tIndex i) override;
    void update(ISubject*) override { CQzlBaseObj::notify(); }

protected:
    int m_size = 0;
};

// Elements counted from 1: element i is the variable's element i - 1.
class CQzlFloat64ArrayObj : public IArray<double>, public CBaseArrayObj, public CQzlBaseObj {
public:
    ~CQzlFloat64ArrayObj() override {
        stopWatching();
        leaveCoupling();
    }

    // A direct write, no change test.
    void set(tIndex i, double v) override;
    double get(tIndex i) override;
    void setSize(tIndex n) override;
    tIndex getSize() override { return m_size; }
    virtual void setIstate(Qzl_IstCell ist, int n);
    double getMin() { return readElement<Qzl_Float64>(IST_min, 0, QZL_TYPE_F64, kUnboundLimit); }
    double getMax() { return readElement<Qzl_Float64>(IST_max, 0, QZL_TYPE_F64, kUnboundLimit); }
    void setMin(double v);
    void setMax(double v);

    using CBaseArrayObj::getState;
    using CBaseArrayObj::setState;
    using CQzlBaseObj::getState;
    using CQzlBaseObj::setIstate;
    using CQzlBaseObj::setState;
    using CBaseArrayObj::getString;
    const char* getName() override { return CQzlBaseObj::getName(); }
    const char* getLabel() override { return CQzlBaseObj::getLabel(); }
    // An empty text becomes " ".
    const char* getString(tIndex i) override;
    void update(ISubject*) override { CQzlBaseObj::notify(); }

protected:
    int m_size = 0;
};

// Elements counted from 1: element i is the variable's element i - 1.
class CQzlInt32ArrayObj : public IArray<long>, public CBaseArrayObj, public CQzlBaseObj {
public:
    ~CQzlInt32ArrayObj() override {
        stopWatching();
        leaveCoupling();
    }

    // A direct write, no change test.
    void set(tIndex i, long v) override;
    long get(tIndex i) override;
    void setSize(tIndex n) override;
    tIndex getSize() override { return m_size; }
    virtual void setIstate(Qzl_IstCell ist, int n);
    long getMin() { return readElement<Qzl_Int32>(IST_min, 0, QZL_TYPE_I32, 2); }
    long getMax() { return readElement<Qzl_Int32>(IST_max, 0, QZL_TYPE_I32, 2); }
    void setMin(long v);
    void setMax(long v);

    using CBaseArrayObj::getState;
    using CBaseArrayObj::setState;
    using CQzlBaseObj::getState;
    using CQzlBaseObj::setIstate;
    using CQzlBaseObj::setState;
    using CBaseArrayObj::getString;
    const char* getName() override { return CQzlBaseObj::getName(); }
    const char* getLabel() override { return CQzlBaseObj::getLabel(); }
    const char* getString(tIndex i) override;
    // Edits the element at the current index (sub-operation index + 1).
    void activate() override;
    void update(ISubject*) override { CQzlBaseObj::notify(); }

protected:
    int m_size = 0;
};

#pragma GCC diagnostic pop
