/*
 * Draws a marker as a single polyline plus a text label, both placed from the marker's value
 * converted by the axis. Opening starts the watches that trigger redraws; closing ends them and
 * destroys the line.
 */
#include "src/display/sorrelScreens/power_marker_display.h"

#include "sorrel/display/display_driver.h"

template <typename T>
void CPowerMarkerDisplay<T>::open() {
    if (pMarkerData != nullptr) {
        pMarkerData->open();
        this->watch(markerSubject());
    }
    if (pxAxis != nullptr) this->watch(pxAxis);
    markerAnnot.setpParentWindow(this->getpParentWindow());
}

template <typename T>
void CPowerMarkerDisplay<T>::open(int number) {
    marker = number;
    if (number == 1) markerAnnot.setText("1");
    if (number == 2) markerAnnot.setText("2");
    markerAnnot.setAnchors(LEFT_TOP, LEFT_TOP);
    markerAnnot.setFont(2);
    markerAnnot.setTextColor(PEN_BLACK);
    markerAnnot.setBackground(PEN_GREEN);
}

// Stops watching through the current pointers, so these must still be the marker and axis that
// open watched; close before binding others with setpData.
template <typename T>
void CPowerMarkerDisplay<T>::close() {
    if (pMarkerData != nullptr) {
        pMarkerData->close();
        this->dontWatch(markerSubject());
    }
    if (pxAxis != nullptr) this->dontWatch(pxAxis);
    widgetDisplay().destroyObject(markerTag);
    markerTag = 0;
    markerAnnot.close();
}

// No clipping: a marker outside the axis's range is drawn where the axis
// puts it, its label too.
template <typename T>
void CPowerMarkerDisplay<T>::draw() {
    if (!this->isParentValid() || pMarkerData == nullptr) return;
    DrawingLock lock("CPowerMarkerDisplay::draw");
    DisplayDriver& d = widgetDisplay();
    vectors.setSize(10);
    const DsWindow parent = this->getParentWindow();
    const short h = d.queryHeight(parent);
    // With leftPad 20 and an axis result of 35, x is 55; with height 100 and bottomPad 10, bottom
    // is 90. The line then runs from (55, topPad) to (55, 90) and its foot to (56, 90).
    const short x = short(leftPad + (pxAxis != nullptr ? pxAxis->convert(pMarkerData->getX()) : 0));
    const short bottom = short(h - bottomPad);
    const short points[8] = {x, short(topPad), x, bottom, x, bottom, short(x + 1), bottom};
    for (int i = 0; i < 8; ++i) vectors.set(i, points[i]);
    markerAnnot.setPos(x, bottom);
    markerAnnot.draw();
    d.destroyObject(markerTag);
    // The count is in points, not values: 4 points use 8 shorts.
    markerTag = d.drawLines(parent, vectors.getpData(), 4);
    d.pen(markerTag, markerPen);
}

template <typename T>
void CPowerMarkerDisplay<T>::hide() {
    widgetDisplay().hide(markerTag);
}

template <typename T>
void CPowerMarkerDisplay<T>::show() {
    widgetDisplay().show(markerTag);
}

template <typename T>
void CPowerMarkerDisplay<T>::raise() {
    widgetDisplay().raise(markerTag);
}

// The method bodies live in this source file, so a value type without an instantiation here, and
// its extern line in the header, fails to link.
template class CPowerMarkerDisplay<long>;
template class CPowerMarkerDisplay<long long>;
template class CPowerMarkerDisplay<float>;
template class CPowerMarkerDisplay<double>;
