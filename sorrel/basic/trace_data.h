// Trace data: the points (x, y) a graph draws as a polyline and markers sit
// on.  The y values come from an array, x either from an array of its own or
// spaced evenly from a start to a stop value; the trace watches its sources
// and tells its own observers once per announced change of any of them.
// Filling the y values announces nothing: a producer switches the y array's
// notification off, writes every point and calls notify () once.
#pragma once

#include "sorrel/basic/array_obj.h"
#include "sorrel/basic/simple_obj.h"
#include "sorrel/basic/simple_subject.h"

template <typename T>
class ITrace {
public:
    virtual double getX(int i) = 0;
    virtual T getY(int i) = 0;
    virtual int getIfromX(double x) = 0;
    virtual int getSize() = 0;

protected:
    ~ITrace() = default;
};

template <typename T>
class CBaseTraceData : public CSimpleSubject, public CSimpleObserver, public ITrace<T> {
public:
    CBaseTraceData() = default;
    ~CBaseTraceData() override {
        close();
        stopWatching();
    }

    // Evenly spaced points from start to stop.
    virtual void open(IArray<T>* y, ISubject* ySubject, IScalar<double>* start, ISubject* startSubject,
                      IScalar<double>* stop, ISubject* stopSubject) {
        xTraceData = nullptr;
        xTraceData_Subject = nullptr;
        yTraceData = y;
        yTraceData_Subject = ySubject;
        xStart = start;
        xStart_Subject = startSubject;
        xStop = stop;
        xStop_Subject = stopSubject;
        CBaseTraceData::open();
    }
    // Points from an x and a y array of equal length.
    virtual void open(IArray<double>* x, ISubject* xSubject, IArray<T>* y, ISubject* ySubject) {
        xTraceData = x;
        xTraceData_Subject = xSubject;
        yTraceData = y;
        yTraceData_Subject = ySubject;
        xStart = nullptr;
        xStart_Subject = nullptr;
        xStop = nullptr;
        xStop_Subject = nullptr;
        open();
    }
    // Watches the bound sources; what was watched before stays watched.
    virtual void open() {
        watch(xTraceData_Subject);
        watch(yTraceData_Subject);
        watch(xStart_Subject);
        watch(xStop_Subject);
    }
    // Stops watching; the sources stay bound.
    virtual void close() {
        dontWatch(xTraceData_Subject);
        dontWatch(yTraceData_Subject);
        dontWatch(xStart_Subject);
        dontWatch(xStop_Subject);
    }
    virtual void setStart(double v) {
        if (xStart != nullptr) xStart->set(v);
    }
    virtual void setStop(double v) {
        if (xStop != nullptr) xStop->set(v);
    }
    virtual double getStart() { return xStart != nullptr ? xStart->get() : 0.0; }
    virtual double getStop() { return xStop != nullptr ? xStop->get() : 0.0; }
    // Nobody is told; without a y array nothing is written (chosen).
    virtual void setY(int i, T value) {
        if (yTraceData != nullptr) yTraceData->set(i, value);
    }
    virtual void setSize(int n) {
        if (yTraceData != nullptr) yTraceData->setSize(n);
        if (xTraceData != nullptr) xTraceData->setSize(n);
    }

    // Any source's announcement is the trace's.
    void update(ISubject*) override { CSimpleSubject::notify(); }

    // Evenly spaced: n points over n - 1 intervals; start itself for fewer
    // than two points, 0.0 when start equals stop.
    double getX(int i) override {
        if (xTraceData != nullptr) return xTraceData->get(i);
        const double s = getStart();
        const double e = getStop();
        if (s - e == 0) return 0.0;
        const int n = this->getSize();
        if (n < 2) return s;
        return s + (static_cast<double>(i) / static_cast<double>(n - 1)) * (e - s);
    }
    // Zero for a missing y array (chosen).
    T getY(int i) override { return yTraceData != nullptr ? yTraceData->get(i) : T{}; }
    // The slice of n equal slices from start to stop that holds x, limited
    // to the points 0 ... n - 1, so that the index of a point's own x is the
    // point; 0 with an x array, when start equals stop or x is no number.
    int getIfromX(double x) override {
        if (xTraceData != nullptr) return 0;
        const double s = getStart();
        const double e = getStop();
        const int n = this->getSize();
        if (e - s == 0 || n <= 0) return 0;
        const double k = ((x - s) / (e - s)) * n;
        if (!(k >= 0)) return 0;
        if (k >= n - 1) return n - 1;
        return static_cast<int>(k);
    }
    int getSize() override { return yTraceData != nullptr ? yTraceData->getSize() : 0; }

protected:
    void unbind() {
        xTraceData = nullptr;
        yTraceData = nullptr;
        xStart = nullptr;
        xStop = nullptr;
        xTraceData_Subject = nullptr;
        yTraceData_Subject = nullptr;
        xStart_Subject = nullptr;
        xStop_Subject = nullptr;
    }

    IArray<double>* xTraceData = nullptr;      // not owned
    IArray<T>* yTraceData = nullptr;           // not owned
    IScalar<double>* xStart = nullptr;         // not owned
    IScalar<double>* xStop = nullptr;          // not owned
    ISubject* xTraceData_Subject = nullptr;    // not owned
    ISubject* yTraceData_Subject = nullptr;    // not owned
    ISubject* xStart_Subject = nullptr;        // not owned
    ISubject* xStop_Subject = nullptr;         // not owned
};

// Trace data that owns its y values and its start and stop, and watches
// them from construction on.
template <typename T>
class CSimpleTraceData : public CBaseTraceData<T> {
public:
    CSimpleTraceData() { CSimpleTraceData::open(); }
    // The members go before the base: it is left watching nothing and
    // bound to nothing.
    ~CSimpleTraceData() override {
        this->close();
        this->stopWatching();
        this->unbind();
    }

    using CBaseTraceData<T>::open;
    void open() override {
        CBaseTraceData<T>::open(static_cast<CSimpleArray<T>*>(&yData), static_cast<CSimpleBaseObj*>(&yData),
                                static_cast<CSimpleScalar<double>*>(&m_start), &m_start,
                                static_cast<CSimpleScalar<double>*>(&m_stop), &m_stop);
    }
    // Takes start and stop member by member and n points of value zero.
    virtual void open(CSimpleObj<double> start, CSimpleObj<double> stop, int n) {
        m_start = start;
        m_stop = stop;
        yData.setSize(n);
        open();
    }

    // The array part of the values, which tells nobody (the array object's
    // own set tells its observers on every call).
    void setY(int i, T value) override { yData.CSimpleArray<T>::set(i, value); }

    // The y array object, whose notification a producer switches off while
    // it fills the trace.
    CSimpleArrayObj<T>& values() { return yData; }

private:
    CSimpleArrayObj<T> yData;
    CSimpleObj<double> m_start;
    CSimpleObj<double> m_stop;
};

extern template class CBaseTraceData<long>;
extern template class CBaseTraceData<long long>;
extern template class CBaseTraceData<float>;
extern template class CBaseTraceData<double>;
extern template class CSimpleTraceData<long>;
extern template class CSimpleTraceData<long long>;
extern template class CSimpleTraceData<float>;
extern template class CSimpleTraceData<double>;
