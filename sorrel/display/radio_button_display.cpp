/*
 * Draws a radio button as up to three polylines and makes it, with a label, a form field for one
 * value of a shared setting. Select only writes the target value; the dot moves when the watched
 * object notifies and each field compares the value with its own target. The field needs setpData
 * and a parent window before it draws, and it watches its object until close.
 */
#include "sorrel/display/radio_button_display.h"

#include "sorrel/display/display_driver.h"

namespace {
// Points from the button's upper-left corner.  The interior zig-zags over
// rows 2 to 9; the outline is the circle; the dot fills rows 4 to 7.
constexpr DcUnits kInterior[] = {5, 2, 6, 2, 8, 3, 3, 3, 3, 4, 8, 4, 9, 5, 2, 5,
                                 2, 6, 9, 6, 8, 7, 3, 7, 3, 8, 8, 8, 6, 9, 5, 9};
constexpr DcUnits kOutline[] = {1, 6, 1, 5, 2,  4, 2, 3, 3, 2, 4, 2, 5,  1, 6, 1, 7, 2, 8, 2, 9, 3, 9, 4, 10, 5,
                                10, 6, 9, 7, 9, 8, 9, 7, 9, 8, 8, 9, 7, 9, 6, 10, 5, 10, 4, 9, 3, 9, 2, 8, 2, 7};
constexpr DcUnits kDot[] = {5, 4, 6, 4, 4, 5, 7, 5, 7, 6, 4, 6, 5, 7, 6, 7};
}  // namespace

DsObject CVellochRadioButtonDisplay::polyline(const DcUnits* points, int16_t n, PenId p) {
    // Room for 26 points, the length of kOutline, the longest path; n counts points, not numbers,
    // and must not exceed that.
    DcUnits moved[2 * 26];
    for (int i = 0; i < n; ++i) {
        moved[2 * i] = DcUnits(m_x + points[2 * i]);
        moved[2 * i + 1] = DcUnits(m_y + points[2 * i + 1]);
    }
    const DsObject tag = widgetDisplay().drawLines(getParentWindow(), moved, n);
    widgetDisplay().pen(tag, p);
    return tag;
}

// Background, circle and dot are made in this order, so the later ones lie on top.
void CVellochRadioButtonDisplay::draw() {
    widgetDisplay().destroyObject(backgroundTag);
    backgroundTag = polyline(kInterior, 16, m_backgroundColor);
    widgetDisplay().destroyObject(circleTag);
    circleTag = polyline(kOutline, 26, 1);
    widgetDisplay().destroyObject(buttonTag);
    // With the state off no new dot replaces the tag, and a stale one would be destroyed again by
    // the next draw or close.
    buttonTag = 0;
    if (buttonState) buttonTag = polyline(kDot, 8, 1);
}

void CVellochRadioButtonDisplay::setState(bool selected) {
    buttonState = selected;
    draw();
}

void CVellochRadioButtonDisplay::close() {
    // Goes through pointers so that the members themselves become 0.
    for (DsObject* t : {&backgroundTag, &circleTag, &buttonTag}) {
        widgetDisplay().destroyObject(*t);
        *t = 0;
    }
}

void CVellochRadioButtonDisplay::hide() {
    for (DsObject t : {backgroundTag, circleTag, buttonTag}) widgetDisplay().hide(t);
}

void CVellochRadioButtonDisplay::show() {
    for (DsObject t : {backgroundTag, circleTag, buttonTag}) widgetDisplay().show(t);
}

void CVellochRadioButtonDisplay::raise() {
    for (DsObject t : {backgroundTag, circleTag, buttonTag}) widgetDisplay().raise(t);
}

CRadioButtonFormDisplay::CRadioButtonFormDisplay() {
    label.setTextColor(PEN_BLACK);
    radioButton.setBackground(m_loColor);
}

void CRadioButtonFormDisplay::setpData(CBaseObj* o, IScalar<int>* v, tEnum target) {
    // Stops watching the former object only when the new one differs; otherwise its notifications
    // would still redraw this field.
    if (pObj != nullptr && pObj != o) dontWatch(pObj);
    pObj = o;
    pVal = v;
    m_targetValue = target;
    if (pObj != nullptr) watch(pObj);
}

void CRadioButtonFormDisplay::setpParentWindow(DsObject* parent) {
    CVellochBaseDisplay::setpParentWindow(parent);
    label.setpParentWindow(parent);
    radioButton.setpParentWindow(parent);
}

void CRadioButtonFormDisplay::open() {
    // Needed for a reopening without setpData: close ends the watching but keeps pObj.
    if (pObj != nullptr) watch(pObj);
    radioButton.setBackground(m_loColor);
    m_infocus = false;
}

void CRadioButtonFormDisplay::close() {
    if (pObj != nullptr) dontWatch(pObj);
    label.close();
    radioButton.close();
}

void CRadioButtonFormDisplay::hide() {
    label.hide();
    radioButton.hide();
}

void CRadioButtonFormDisplay::show() {
    label.show();
    radioButton.show();
}

void CRadioButtonFormDisplay::raise() {
    label.raise();
    radioButton.raise();
}

void CRadioButtonFormDisplay::draw() {
    if (!enabled()) radioButton.setBackground(PEN_LIGHT_GREY);
    label.setBackground(m_formColor);
    label.draw();
    radioButton.setState(selected());
}

void CRadioButtonFormDisplay::reDraw() {
    // Chooses the pen afresh, so a field enabled again loses its grey; draw only ever sets the
    // grey.
    radioButton.setBackground(lookPen(!enabled()));
    radioButton.setState(selected());
}

bool CRadioButtonFormDisplay::onGetFocus() {
    if (!enabled()) return false;
    showFocusLook(true);
    // enabled() has already ruled out a null pObj.
    pObj->activate();
    return true;
}

void CRadioButtonFormDisplay::onLoseFocus() {
    showFocusLook(false);
    if (pObj != nullptr) pObj->deactivate();
}

// Every button of the group redraws when the value object notifies.
void CRadioButtonFormDisplay::onSelectKeyPress() {
    if (pObj != nullptr && pVal != nullptr) pVal->set(m_targetValue);
}
