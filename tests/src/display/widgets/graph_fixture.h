// A graph's window on the display core: 300 x 200 at (10, 20) anchored at its
// upper left, as the graph screens place theirs, and the pens of the screen
// in window coordinates.
#pragma once

#include "sorrel/basic/simple_obj.h"
#include "sorrel/display/graph_axis.h"
#include "tests/src/display/widgets/widget_fixture.h"

inline constexpr int kGraphX = 10, kGraphY = 20, kGraphW = 300, kGraphH = 200;

inline DsWindow makeGraphWindow(DsWindow root, DcUnits w = kGraphW, DcUnits h = kGraphH) {
    const DsWindow tag = createWindow(root, kGraphX, kGraphY, w, h);
    setAnchor(tag, LEFT_TOP);
    background(tag, 16);
    return tag;
}

// The pen at a window point of the shown frame.
inline int graphPixel(int x, int y) { return lcdVisiblePixel(kGraphX + x, kGraphY + y); }

// The three values behind a reference-scale axis.
struct AxisValues {
    CSimpleObj<double> ref, scale;
    CSimpleObj<int> position;
    AxisValues(double r, double s, int p) {
        ref.set(r);
        scale.set(s);
        position.set(p);
    }
    void bind(CRefScaleLinearAxis& axis) { axis.setpData(&ref, &ref, &scale, &scale, &position, &position); }
    void open(CRefScaleLinearAxis& axis) { axis.open(&ref, &ref, &scale, &scale, &position, &position); }
};
