// The framework-bound two-dimensional arrays: one element of a per-channel
// and gate (or per-window and feed) state variable, chosen by two index
// objects.  Element indices count from 0; a pair outside the variable's
// dimensions reads the default and writes nothing, and its element state
// and setCurIndex are ignored as well.
#pragma once

#include <limits>

#include "sorrel/basic/array_obj.h"
#include "sorrel/basic/qzl_scalars.h"

template <typename T>
class TwoDArray : public CSimpleObserver {
public:
    void update(ISubject* subject) override = 0;
    virtual void set(long i, long j, T value) = 0;
    virtual T get(long i, long j) = 0;
    virtual void setSize(long i, long j) = 0;
    virtual tIndex getSize() = 0;

    // Stores both index bindings and opens.
    void setpIndex(IObj* iObj, ISubject* iSubject, IScalar<long>* iValue, IObj* jObj, ISubject* jSubject,
                   IScalar<long>* jValue) {
        pIndexIObj = iObj;
        pIndexISubject = iSubject;
        pIndexIValue = iValue;
        pIndexJObj = jObj;
        pIndexJSubject = jSubject;
        pIndexJValue = jValue;
        open();
    }
    void open() {
        watch(pIndexISubject);
        watch(pIndexJSubject);
    }
    void close() {
        dontWatch(pIndexISubject);
        dontWatch(pIndexJSubject);
    }
    // -1 for an index without a value object.
    void getCurIndex(tIndex* i, tIndex* j) {
        *i = pIndexIValue != nullptr ? static_cast<tIndex>(pIndexIValue->get()) : -1;
        *j = pIndexJValue != nullptr ? static_cast<tIndex>(pIndexJValue->get()) : -1;
    }

    // One state per element, sizeI x sizeJ of them, all STATE_ok; they stay
    // when the dimensions do.  The dimensions also bound setCurIndex.  A
    // dimension below 1 (or a product beyond tIndex) leaves none.
    virtual void setSizeState(tIndex sizeI, tIndex sizeJ) {
        const bool some = sizeI > 0 && sizeJ > 0 && sizeI <= std::numeric_limits<tIndex>::max() / sizeJ;
        if (!some) sizeI = sizeJ = 0;
        if (sizeI != m_maxSizeI || sizeJ != m_maxSize) m_state.setSize(0);
        m_maxSizeI = sizeI;
        m_maxSize = sizeJ;
        m_state.setSize(sizeI * sizeJ);
    }
    // A pair outside the dimensions is ignored (never clamped onto a
    // neighbour) and reads STATE_ok.
    virtual void setState(tIndex i, tIndex j, tState s) {
        if (holds(i, j)) m_state.set(i * m_maxSize + j, s);
    }
    virtual tState getState(tIndex i, tIndex j) { return holds(i, j) ? m_state.get(i * m_maxSize + j) : STATE_ok; }
    // Chooses element (i, j) through the two index value objects; only with
    // both bound and 0 <= i < m_maxSizeI, 0 <= j < m_maxSize.
    virtual void setCurIndex(tIndex i, tIndex j) {
        if (pIndexIValue == nullptr || pIndexJValue == nullptr || !holds(i, j)) return;
        pIndexIValue->set(i);
        pIndexJValue->set(j);
    }
    // The name of the first (0) or second (1) index object; "" without one.
    virtual const char* getIndexName(int which) {
        IObj* o = which == 0 ? pIndexIObj : which == 1 ? pIndexJObj : nullptr;
        const char* text = o != nullptr ? o->getName() : nullptr;
        return text != nullptr ? text : "";
    }
    // Element (i, j) as text.
    virtual const char* getString(long i, long j) = 0;

    // a[i][j] is get (i, j).
    class Row {
    public:
        T operator[](long j) const { return array_->get(i_, j); }

    private:
        friend class TwoDArray;
        Row(TwoDArray* array, long i) : array_(array), i_(i) {}
        TwoDArray* array_;
        long i_;
    };
    Row operator[](long i) { return Row(this, i); }

protected:
    bool holds(tIndex i, tIndex j) const { return i >= 0 && i < m_maxSizeI && j >= 0 && j < m_maxSize; }

    CSimpleArray<tState> m_state;
    IObj* pIndexIObj = nullptr;
    ISubject* pIndexISubject = nullptr;
    IScalar<long>* pIndexIValue = nullptr;
    tIndex m_maxSizeI = 0;  // first dimension of the states
    IObj* pIndexJObj = nullptr;
    ISubject* pIndexJSubject = nullptr;
    IScalar<long>* pIndexJValue = nullptr;
    tIndex m_maxSize = 0;  // second dimension of the states
};

// A number array of two dimensions: a pair outside the variable's
// dimensions reads Element::outside and writes nothing; a direct write, which
// coupling tells the observers of.  Element gives the value and stored
// types, the stored type's code, the limits' value while unbound, the second
// sub-operation of the current element (index J plus currentJ) and the trace
// of every access.
template <typename Element>
class CQzlNumberTwoDArrayObj : public TwoDArray<typename Element::Value>, public CQzlBaseObj {
public:
    using Value = typename Element::Value;
    using Stored = typename Element::Stored;

    ~CQzlNumberTwoDArrayObj() override {
        this->stopWatching();
        leaveCoupling();
    }

    void update(ISubject*) override { CQzlBaseObj::notify(); }
    void set(long i, long j, Value value) override {
        if (!CurIsAccessible()) return;
        const Is_Index f = at(i, j);
        if (f != -1) writeElement<Stored>(IST_cur, f, Element::type, static_cast<Stored>(value));
        Element::traceSet(i, j, value, f);
    }
    Value get(long i, long j) override {
        Value v = Element::outside;
        if (!CurIsAccessible()) return v;
        const Is_Index f = at(i, j);
        if (f != -1) v = readElement<Stored>(IST_cur, f, Element::type, Element::outside);
        Element::traceGet(i, j, v, f);
        return v;
    }
    void setSize(long, long) override {}
    tIndex getSize() override { return 0; }
    using CQzlBaseObj::setIstate;
    // Binds the variable and sizes the element states to its dimensions.
    virtual void setIstate(Qzl_IstCell item, long sizeI, long sizeJ) {
        CQzlBaseObj::setIstate(item);
        m_maxSizeI = static_cast<tIndex>(sizeI);
        m_maxSizeJ = static_cast<tIndex>(sizeJ);
        this->setSizeState(static_cast<tIndex>(sizeI), static_cast<tIndex>(sizeJ));
    }
    using CQzlBaseObj::getState;
    using CQzlBaseObj::setState;
    using TwoDArray<Value>::getState;
    using TwoDArray<Value>::setState;
    // Element (i, j) formatted as sub-operations (i + 1, j + 1).
    const char* getString(long i, long j) override {
        if (!inside(i, j)) return "";
        return formatSubops(2, static_cast<int>(i + 1), static_cast<int>(j + 1));
    }
    // The current element: sub-operations (I + 1, J + currentJ); "ERROR"
    // unless both index values are bound.
    const char* getString() override {
        if (this->pIndexIValue == nullptr || this->pIndexJValue == nullptr) return "ERROR";
        if (!available()) return "";
        tIndex i, j;
        this->getCurIndex(&i, &j);
        return formatSubops(2, i + 1, j + Element::currentJ);
    }
    // The current element (sub-operations less one) lies inside the
    // dimensions, or the indices are not both bound.
    bool available() override {
        if (this->pIndexIValue == nullptr || this->pIndexJValue == nullptr) return true;
        tIndex i, j;
        this->getCurIndex(&i, &j);
        return inside(i, j + Element::currentJ - 1);
    }

    Value getMin() { return readElement<Stored>(IST_min, 0, Element::type, Element::unbound); }
    Value getMax() { return readElement<Stored>(IST_max, 0, Element::type, Element::unbound); }
    void setMin(Value) {}
    void setMax(Value) {}

protected:
    bool inside(long i, long j) const { return i >= 0 && i < m_maxSizeI && j >= 0 && j < m_maxSizeJ; }
    // The flat index of (i, j); -1 outside.
    Is_Index at(long i, long j) { return inside(i, j) ? flatIndex(static_cast<int>(i), static_cast<int>(j)) : -1; }

    tIndex m_maxSizeI = 0;
    tIndex m_maxSizeJ = 0;
};

struct QzlFloat64TwoDElement {
    using Value = double;
    using Stored = Qzl_Float64;
    static constexpr Qzl_Type type = QZL_TYPE_F64;
    static constexpr double outside = 1987.0;
    static constexpr double unbound = kUnboundLimit;
    static constexpr int currentJ = 0;
    static void traceGet(long, long, double, Is_Index) {}
    static void traceSet(long, long, double, Is_Index) {}
};

// Both accesses are logged at debug level.
struct QzlInt32TwoDElement {
    using Value = long;
    using Stored = Qzl_Int32;
    static constexpr Qzl_Type type = QZL_TYPE_I32;
    static constexpr long outside = 1987;
    static constexpr long unbound = 42;
    static constexpr int currentJ = 1;
    static void traceGet(long i, long j, long v, Is_Index f);
    static void traceSet(long i, long j, long v, Is_Index f);
};

class CQzlFloat64TwoDArrayObj : public CQzlNumberTwoDArrayObj<QzlFloat64TwoDElement> {};
class CQzlInt32TwoDArrayObj : public CQzlNumberTwoDArrayObj<QzlInt32TwoDElement> {};

class CQzlEnum2DArrayObj : public TwoDArray<int>, public CQzlEnumObj {
public:
    ~CQzlEnum2DArrayObj() override {
        stopWatching();
        leaveCoupling();
    }

    void update(ISubject*) override { CQzlBaseObj::notify(); }
    // Through the evaluator (sub-operations (i + 1, j + 1)) or directly,
    // only when changed.
    void set(long i, long j, int v) override;
    int get(long i, long j) override;
    void setSize(long, long) override {}
    tIndex getSize() override { return m_sizeI; }
    using CQzlBaseObj::setIstate;
    // Binds the variable and sizes the element states to its dimensions.
    virtual void setIstate(Qzl_IstCell item, int sizeI, int sizeJ);
    using CQzlBaseObj::getState;
    using CQzlBaseObj::setState;
    using TwoDArray<int>::getState;
    using TwoDArray<int>::setState;
    const char* getString(long i, long j) override;
    using CQzlBaseObj::getString;
    // The scalar view: the element at the current indices.
    void set(int v) override;
    int get() override;
    // The current pair lies inside the dimensions, or the indices are not
    // both bound.
    bool available() override;

    void setMin(int) {}
    void setMax(int) {}

protected:
    int m_sizeI = 0;
    int m_sizeJ = 0;
    int m_maxSizeI = 0;
    int m_maxSizeJ = 0;
};
