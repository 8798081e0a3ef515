// Markers: one point of a graph, an x (a double) and a y of type T, held in
// value objects the marker is bound to and does not own.  A marker tells its
// own observers whenever a watched value object announces a change.  The
// trace marker computes its y: it moves x onto the trace sample that belongs
// to it and writes that sample's y.
#pragma once

#include <algorithm>
#include <vector>

#include "sorrel/basic/simple_subject.h"
#include "sorrel/basic/trace_data.h"

template <typename T>
class IMarker {
public:
    virtual double getX() { return 0.0; }
    virtual T getY() { return T{}; }

protected:
    ~IMarker() = default;
};

template <typename T>
class CMarkerBaseObj : public CSimpleSubject, public CSimpleObserver, public IMarker<T> {
public:
    CMarkerBaseObj() = default;
    ~CMarkerBaseObj() override { stopWatching(); }

    // Binds, like setpData; watching starts with open ().
    virtual void open(IScalar<double>* x, ISubject* xSubject, IScalar<T>* y, ISubject* ySubject) {
        setpData(x, xSubject, y, ySubject);
    }
    virtual void open() {
        watch(pxPosSubject);
        watch(pyPosSubject);
    }
    // Binds only: what was watched stays watched and nobody is told.
    virtual void setpData(IScalar<double>* x, ISubject* xSubject, IScalar<T>* y, ISubject* ySubject) {
        pxPos = x;
        pxPosSubject = xSubject;
        pyPos = y;
        pyPosSubject = ySubject;
    }
    virtual void close() {
        dontWatch(pxPosSubject);
        dontWatch(pyPosSubject);
    }
    // The value objects tell of a change, not the marker; without one bound
    // nothing is written (chosen).
    virtual void setX(double v) {
        if (pxPos != nullptr) pxPos->set(v);
    }
    virtual void setY(T v) {
        if (pyPos != nullptr) pyPos->set(v);
    }

    void update(ISubject*) override { CSimpleSubject::notify(); }

    // Read through on every call; 0 without a value object (chosen).
    double getX() override { return pxPos != nullptr ? pxPos->get() : 0.0; }
    T getY() override { return pyPos != nullptr ? pyPos->get() : T{}; }

protected:
    IScalar<double>* pxPos = nullptr;   // not owned
    ISubject* pxPosSubject = nullptr;   // not owned
    IScalar<T>* pyPos = nullptr;        // not owned
    ISubject* pyPosSubject = nullptr;   // not owned
};

template <typename T>
class CMarkerTraceObj : public CMarkerBaseObj<T> {
public:
    CMarkerTraceObj() = default;
    ~CMarkerTraceObj() override { this->stopWatching(); }

    using CMarkerBaseObj<T>::open;
    using CMarkerBaseObj<T>::setpData;
    // Watches x and the trace; y is only written.
    void open() override {
        this->watch(this->pxPosSubject);
        this->watch(trace());
    }
    void close() override {
        this->dontWatch(trace());
        this->dontWatch(this->pxPosSubject);
    }
    virtual void open(CBaseTraceData<T>* data, IScalar<double>* x, ISubject* xSubject, IScalar<T>* y,
                      ISubject* ySubject) {
        setpData(data, x, xSubject, y, ySubject);
        open();
    }
    virtual void setpData(CBaseTraceData<T>* data, IScalar<double>* x, ISubject* xSubject, IScalar<T>* y,
                          ISubject* ySubject) {
        ptraceData = data;
        CMarkerBaseObj<T>::setpData(x, xSubject, y, ySubject);
    }
    // Moves the trace watch to the new trace, open or not.
    virtual void setptraceData(CBaseTraceData<T>* data) {
        this->dontWatch(trace());
        ptraceData = data;
        this->watch(trace());
    }

    // Puts the marker on the sample that belongs to its x, writes the
    // sample's y and tells the observers.  Writing x announces it again
    // through an x object that tells at once; that nested run writes no x
    // of its own, so the nesting is one level deep whatever the trace's
    // mappings give.
    void update(ISubject*) override {
        if (this->pxPos == nullptr || this->pyPos == nullptr || ptraceData == nullptr) return;
        const double x = this->getX();
        const int i = ptraceData->getIfromX(x);
        const double xi = ptraceData->getX(i);
        if (xi != x && !updating()) {
            inside().push_back(this);
            this->setX(xi);
            inside().pop_back();
        }
        this->setY(ptraceData->getY(i));
        this->notify();
    }

protected:
    CBaseTraceData<T>* ptraceData = nullptr;  // not owned

private:
    ISubject* trace() { return ptraceData != nullptr ? static_cast<CSimpleSubject*>(ptraceData) : nullptr; }
    // The trace markers writing their x in this task.
    static std::vector<const CMarkerTraceObj*>& inside() {
        thread_local std::vector<const CMarkerTraceObj*> markers;
        return markers;
    }
    bool updating() const {
        const auto& m = inside();
        return std::find(m.begin(), m.end(), this) != m.end();
    }
};

extern template class CMarkerBaseObj<long>;
extern template class CMarkerBaseObj<long long>;
extern template class CMarkerBaseObj<float>;
extern template class CMarkerBaseObj<double>;
extern template class CMarkerTraceObj<long>;
extern template class CMarkerTraceObj<long long>;
extern template class CMarkerTraceObj<float>;
extern template class CMarkerTraceObj<double>;
