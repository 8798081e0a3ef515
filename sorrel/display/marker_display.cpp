/*
 * Places a diamond where two axes map a marker's coordinates. open() subscribes to the marker and
 * both axes, so a change in value or in range leads to a fresh draw(), which replaces the previous
 * diamond. The axes return offsets inside their plot area, so this display's left and top pads
 * must equal theirs.
 */
#include "sorrel/display/marker_display.h"

#include "sorrel/display/display_driver.h"

namespace {

// The diamond's half width; its height is twice that.
constexpr short kHalf = 3;

}  // namespace

template <typename T>
void CMarkerDisplay<T>::open() {
    if (pMarkerData != nullptr) {
        pMarkerData->open();
        this->watch(markerSubject());
    }
    this->watch(pxAxis);
    this->watch(pyAxis);
}

template <typename T>
void CMarkerDisplay<T>::close() {
    if (pMarkerData != nullptr) {
        pMarkerData->close();
        this->dontWatch(markerSubject());
    }
    this->dontWatch(pxAxis);
    this->dontWatch(pyAxis);
    widgetDisplay().destroyObject(markerTag);
    markerTag = 0;
}

template <typename T>
void CMarkerDisplay<T>::draw() {
    if (!this->isParentValid() || pMarkerData == nullptr || pxAxis == nullptr || pyAxis == nullptr) return;
    vectors.setSize(10);
    const short x = short(pxAxis->convert(pMarkerData->getX()) + leftPad);
    const short y = short(pyAxis->convert(static_cast<double>(pMarkerData->getY())) + topPad);
    // Starts at the lower tip and returns to it to close the outline: for (100, 50) the points are
    // (100, 50), (97, 47), (100, 44), (103, 47) and (100, 50).
    const short points[10] = {x, y, short(x - kHalf), short(y - kHalf), x, short(y - 2 * kHalf),
                              short(x + kHalf), short(y - kHalf), x, y};
    for (int i = 0; i < 10; ++i) vectors.set(i, points[i]);
    widgetDisplay().destroyObject(markerTag);
    markerTag = widgetDisplay().drawLines(this->getParentWindow(), vectors.getpData(), 5);
    widgetDisplay().pen(markerTag, markerPen);
}

template <typename T>
void CMarkerDisplay<T>::hide() {
    widgetDisplay().hide(markerTag);
}

template <typename T>
void CMarkerDisplay<T>::show() {
    widgetDisplay().show(markerTag);
}

template <typename T>
void CMarkerDisplay<T>::raise() {
    widgetDisplay().raise(markerTag);
}

// The member bodies are visible only here, so another value type needs its instantiation here and
// its extern declaration in the header.
template class CMarkerDisplay<long>;
template class CMarkerDisplay<long long>;
template class CMarkerDisplay<float>;
template class CMarkerDisplay<double>;
