// A marker drawn as a small diamond resting on its lower tip at the
// marker's point, placed by an x and a y axis in the parent window.  It
// watches the marker and both axes, and opening and closing it opens and
// closes the marker too.
#pragma once

#include "sorrel/basic/marker_obj.h"
#include "sorrel/basic/simple_array.h"
#include "sorrel/display/base_display.h"
#include "sorrel/display/graph_axis.h"

template <typename T>
class CMarkerDisplay : public CVellochBaseDisplay {
public:
    CMarkerDisplay() = default;
    ~CMarkerDisplay() override { stopWatching(); }

    // Without a marker, both axes or a valid parent nothing is drawn and
    // the diamond drawn before stays.
    void draw() override;
    void reDraw() override { draw(); }
    // Opens the marker and watches it and both axes; draws nothing.
    void open() override;
    // Closes the marker, stops watching and removes the diamond.
    void close() override;
    // These act on the current diamond; the next draw makes a new one.
    void hide() override;
    void show() override;
    void raise() override;
    virtual void setWindowPad(int left, int right, int top, int bottom) {
        leftPad = left;
        rightPad = right;
        topPad = top;
        bottomPad = bottom;
    }
    virtual void open(CMarkerBaseObj<T>* marker, CBaseAxis* xAxis, CBaseAxis* yAxis) {
        setpData(marker, xAxis, yAxis);
        open();
    }
    virtual void setpData(CMarkerBaseObj<T>* marker, CBaseAxis* xAxis, CBaseAxis* yAxis) {
        pMarkerData = marker;
        pxAxis = xAxis;
        pyAxis = yAxis;
    }

protected:
    CMarkerBaseObj<T>* pMarkerData = nullptr;  // not owned, watched while open
    CBaseAxis* pxAxis = nullptr;               // not owned, watched while open
    CBaseAxis* pyAxis = nullptr;               // not owned, watched while open
    int leftPad = 0;    // chosen: none until the layout gives them, as the trace display's
    int rightPad = 0;   // chosen
    int topPad = 0;     // chosen
    int bottomPad = 0;  // chosen
    Item markerTag = 0;  // owned; 0 while none exists
    PenId markerPen = PEN_WHITE;
    CSimpleArray<short> vectors;  // the diamond's five points, x then y

private:
    ISubject* markerSubject() {
        return pMarkerData != nullptr ? static_cast<CSimpleSubject*>(pMarkerData) : nullptr;
    }
};

extern template class CMarkerDisplay<long>;
extern template class CMarkerDisplay<long long>;
extern template class CMarkerDisplay<float>;
extern template class CMarkerDisplay<double>;
