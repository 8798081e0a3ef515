// The power marker of the graphical screens: its x is the element of a
// two-dimensional array of doubles that the array's two index objects choose
// (its current pair), its y a value object.  Built like the object
// library's basic marker, but not one, so a marker display cannot show it.
// Header only: a template.
#pragma once

#include "sorrel/basic/marker_obj.h"
#include "sorrel/basic/qzl_2d_arrays.h"
#include "src/utils/logging.h"

template <typename T>
class CPowerMarkerObj : public CSimpleSubject, public CSimpleObserver, public IMarker<T> {
public:
    CPowerMarkerObj() = default;
    ~CPowerMarkerObj() override { stopWatching(); }

    // Binds, like setpData; watching starts with open ().
    virtual void open(TwoDArray<double>* x, ISubject* xSubject, IScalar<T>* y, ISubject* ySubject) {
        setpData(x, xSubject, y, ySubject);
    }
    virtual void open() {
        watch(pxPosSubject);
        watch(pyPosSubject);
    }
    virtual void setpData(TwoDArray<double>* x, ISubject* xSubject, IScalar<T>* y, ISubject* ySubject) {
        pxPos = x;
        pxPosSubject = xSubject;
        pyPos = y;
        pyPosSubject = ySubject;
    }
    virtual void close() {
        dontWatch(pxPosSubject);
        dontWatch(pyPosSubject);
    }
    // Writes the element of the current pair, passed on as it is (-1 for an
    // index without its object: the array decides what that means).
    virtual void setX(double x) {
        if (pxPos == nullptr) return;
        tIndex i, j;
        pxPos->getCurIndex(&i, &j);
        vantor1_printf(logLevelDebug, "index i: %i, j: %i\n", i, j);
        pxPos->set(i, j, x);
        logCorners();
    }
    virtual void setY(T v) {
        if (pyPos != nullptr) pyPos->set(v);
    }

    void update(ISubject*) override { CSimpleSubject::notify(); }

    // The element of the current pair, the one setX writes; 0.0 without an
    // array (chosen).
    double getX() override {
        if (pxPos == nullptr) return 0.0;
        logCorners();
        tIndex i, j;
        pxPos->getCurIndex(&i, &j);
        return pxPos->get(i, j);
    }
    T getY() override { return pyPos != nullptr ? pyPos->get() : T{}; }

protected:
    TwoDArray<double>* pxPos = nullptr;  // not owned
    ISubject* pxPosSubject = nullptr;    // not owned
    IScalar<T>* pyPos = nullptr;         // not owned
    ISubject* pyPosSubject = nullptr;    // not owned

private:
    // The elements (0, 0), (0, 1), (1, 0) and (1, 1), for the debug log.
    void logCorners() {
        if (GetV1PrintfLogThresholdLevel() < logLevelDebug) return;
        for (long i = 0; i < 2; ++i)
            for (long j = 0; j < 2; ++j)
                vantor1_printf(logLevelDebug, "power marker x(%ld, %ld) = %g\n", i, j, pxPos->get(i, j));
    }
};
