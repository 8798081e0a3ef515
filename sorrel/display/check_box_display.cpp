/*
 * Draws a box with an optional tick and ties it to a watched object. Select only writes the new
 * value; the object's notification then calls reDraw(), which reads the value back and repaints
 * the box. Watching starts in bind() or open() and ends in close(), and the object pointer
 * survives a close so that the field can be opened again.
 */
#include "sorrel/display/check_box_display.h"

#include "sorrel/display/display_driver.h"

namespace {
// The tick: seven strokes 3 pixels down, x 3 to 9 (move 3, draw 2, each
// point relative to the one before).
constexpr DcUnits kTick[] = {3, 5, 3, 0, 3, 2, 1, -2, 3, 0, 3, 2, 1, -2, 3, 0, 3, 2, 1, -4, 3, 0, 3, 2,
                             1, -4, 3, 0, 3, 2, 1, -4, 3, 0, 3, 2, 1, -4, 3, 0, 3, 2, 1, -4, 3};
// The table's 45 numbers make 15 triples: seven move and draw pairs and a last move that draws
// nothing. The first pair runs from 3, 5 to 3, 8. Change the count together with the table.
constexpr int16_t kTickPoints = 15;
}  // namespace

CVellochCheckBoxDisplay::CVellochCheckBoxDisplay() {
    setW(12);
    setH(12);
}

// The frame re-creates its window, which takes the old tick with it.
void CVellochCheckBoxDisplay::draw() {
    // Held across the frame and the tick, so the box is never shown half drawn.
    DrawingLock lock("CVellochCheckBoxDisplay::draw");
    if (!isParentValid()) return;
    CVelloch3DFrame::draw();
    // The tick goes into the window the frame has just made, so it must follow the frame's draw.
    // Its tag need not be kept.
    if (tickState) widgetDisplay().pen(widgetDisplay().drawVectors(windowTag, kTick, kTickPoints), tickColour);
}

// Draws even when the state is unchanged, which is how a background set just before reaches the
// screen.
void CVellochCheckBoxDisplay::setState(bool on) {
    tickState = on;
    draw();
}

CCheckBoxFieldBase::CCheckBoxFieldBase() {
    label.setTextColor(PEN_BLACK);
    checkBox.setBackground(m_loColor);
}

void CCheckBoxFieldBase::bind(CBaseObj* o) {
    // The old object is dropped while pObj still points to it. A null o leaves the field watching
    // nothing.
    if (pObj != nullptr && pObj != o) dontWatch(pObj);
    pObj = o;
    if (pObj != nullptr) watch(pObj);
}

void CCheckBoxFieldBase::setpParentWindow(DsObject* parent) {
    CVellochBaseDisplay::setpParentWindow(parent);
    label.setpParentWindow(parent);
    checkBox.setpParentWindow(parent);
}

void CCheckBoxFieldBase::open() {
    // Takes up the watch again after a close(), which drops it but keeps pObj.
    if (pObj != nullptr) watch(pObj);
    m_infocus = false;
    checkBox.setBackground(m_loColor);
    label.setTextColor(PEN_BLACK);
}

void CCheckBoxFieldBase::close() {
    if (pObj != nullptr) dontWatch(pObj);
    label.close();
    checkBox.close();
}

void CCheckBoxFieldBase::hide() {
    label.hide();
    checkBox.hide();
}

void CCheckBoxFieldBase::show() {
    label.show();
    checkBox.show();
}

void CCheckBoxFieldBase::raise() {
    label.raise();
    checkBox.raise();
}

void CCheckBoxFieldBase::draw() {
    const char* text = pObj != nullptr ? pObj->getLabel() : nullptr;
    if (!enabled()) checkBox.setBackground(PEN_LIGHT_GREY);
    label.setBackground(m_formColor);
    if (text != nullptr) {
        label.setText(text);
        label.draw();
    }
    checkBox.setState(value());
}

// Leaves the label alone, so a changed label text appears only with the next draw().
void CCheckBoxFieldBase::reDraw() {
    checkBox.setBackground(lookPen(!enabled()));
    checkBox.setState(value());
}

bool CCheckBoxFieldBase::onGetFocus() {
    // enabled() is false for a null object, so pObj can be used below without a test.
    if (!enabled()) return false;
    showFocusLook(true);
    pObj->activate();
    return true;
}

void CCheckBoxFieldBase::onLoseFocus() {
    showFocusLook(false);
    if (pObj != nullptr) pObj->deactivate();
}

// The change comes back through the object's notification, which redraws.
void CCheckBoxFormDisplay::onSelectKeyPress() {
    if (pObj != nullptr && pVal != nullptr) pVal->set(!pVal->get());
}

void CScrollingCheckBoxFormDisplay::onSelectKeyPress() {
    if (pObj == nullptr || pVal == nullptr) return;
    // Read once, so the element read and the element written are the same one. With index 4 and a
    // false element, element 4 becomes true.
    const tIndex i = indexValue();
    pVal->set(i, !pVal->get(i));
}
