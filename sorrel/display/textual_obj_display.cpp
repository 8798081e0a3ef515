/*
 * Shows an object as a label item and a value item, and in the form field adds a frame sized to
 * the value. The parent window and the data are bound first, open() starts the watch, and draw()
 * copies the object's texts into strings owned here before their pointers go to the two items.
 * reDraw() takes the same path for the value alone. The form field sets the background pens before
 * the text is drawn and fits the frame after it, because the frame's size is read from the
 * finished item.
 */
#include "sorrel/display/textual_obj_display.h"

#include "sorrel/display/display_driver.h"

CTextualObjDisplay::CTextualObjDisplay() {
    label.setFont(2);
    value.setFont(2);
}

void CTextualObjDisplay::setpParentWindow(DsObject* parent) {
    CVellochBaseDisplay::setpParentWindow(parent);
    label.setpParentWindow(parent);
    value.setpParentWindow(parent);
}

void CTextualObjDisplay::setpData(IObj* o, ISubject* s) {
    pObj = o;
    pSubject = s;
}

void CTextualObjDisplay::open() {
    if (pSubject != nullptr) watch(pSubject);
}

void CTextualObjDisplay::close() {
    // Stops watching the subject bound at this moment. setpData() only swaps the pointers, so
    // rebinding belongs before open() or after close().
    if (pSubject != nullptr) dontWatch(pSubject);
    label.close();
    value.close();
}

void CTextualObjDisplay::hide() {
    label.hide();
    value.hide();
}

void CTextualObjDisplay::show() {
    label.show();
    value.show();
}

void CTextualObjDisplay::raise() {
    label.raise();
    value.raise();
}

const char* CTextualObjDisplay::buildString() {
    const char* s = pObj != nullptr ? pObj->getString() : nullptr;
    return s != nullptr && *s != '\0' ? s : " ";
}

const char* CTextualObjDisplay::buildNameString() { return pObj != nullptr ? pObj->getName() : ""; }

const char* CTextualObjDisplay::buildLabelString() { return pObj != nullptr ? pObj->getLabel() : ""; }

void CTextualObjDisplay::draw() {
    const char* l = buildLabelString();
    // A null or empty label skips the label item, so what it showed before stays.
    if (l != nullptr && *l != '\0') {
        labelText = l;
        label.setText(labelText.c_str());
        label.draw();
    }
    // Assigning may move the string's buffer, so the item gets the pointer again before it draws.
    valueText = buildString();
    value.setText(valueText.c_str());
    value.draw();
}

void CTextualObjDisplay::reDraw() {
    valueText = buildString();
    value.setText(valueText.c_str());
    value.reDraw();
}

void fitFrameAroundValue(CVelloch3DFrame& frame, CTextDisplay& value, DcUnits& width, DcUnits above,
                         DcUnits extraHeight) {
    // The value must have been drawn already: its item is measured here. A text 40 wide gives 46;
    // with x at 100 a left anchor puts the frame at 97 to 143, a right anchor at 57 to 103.
    const Item item = value.getTextTag();
    frame.setY(DcUnits(value.getY() - above));
    const DcUnits w = DcUnits(widgetDisplay().queryWidth(item) + 6);
    if (w > width) width = w;
    frame.setW(width);
    switch (value.getObjAnchor()) {
    case RIGHT_TOP:
    case RIGHT_BOTTOM: frame.setX(DcUnits(value.getX() - width + 3)); break;
    case LEFT_TOP:
    case LEFT_BOTTOM: frame.setX(DcUnits(value.getX() - 3)); break;
    default: break;
    }
    frame.setH(DcUnits(widgetDisplay().queryHeight(item) + extraHeight));
    frame.draw();
    value.raise();
}

CTextualObjFormDisplay::CTextualObjFormDisplay() {
    label.setTextColor(PEN_BLACK);
    label.setBackground(PEN_LIGHT_GREY);
    value.setTextColor(PEN_BLACK);
    value.setBackground(m_loColor);
    frame.setBackground(m_loColor);
}

void CTextualObjFormDisplay::setpParentWindow(DsObject* parent) {
    CTextualObjDisplay::setpParentWindow(parent);
    frame.setpParentWindow(parent);
}

void CTextualObjFormDisplay::setpData(CQzlBaseObj* b, IObj* o, ISubject* s) {
    pBaseObj = b;
    CTextualObjDisplay::setpData(o, s);
}

void CTextualObjFormDisplay::paintLook(PenId p) {
    value.setBackground(p);
    frame.setBackground(p);
}

void CTextualObjFormDisplay::open() {
    CTextualObjDisplay::open();
    paintLook(m_loColor);
    m_infocus = false;
}

void CTextualObjFormDisplay::close() {
    CTextualObjDisplay::close();
    frame.close();
}

void CTextualObjFormDisplay::hide() {
    CTextualObjDisplay::hide();
    frame.hide();
}

void CTextualObjFormDisplay::show() {
    CTextualObjDisplay::show();
    frame.show();
}

void CTextualObjFormDisplay::draw() {
    // An enabled field keeps the pen it was last given, so drawing does not take away the focus
    // look.
    if (isDisabled()) paintLook(PEN_LIGHT_GREY);
    CTextualObjDisplay::draw();
    fitFrameAroundValue(frame, value, m_w, 3, 2);
}

// The look as a draw gives it: the background by the field's state and the
// label's and value's pens as last set (a field made usable or not).
void CTextualObjFormDisplay::reDraw() {
    const PenId p = lookPen(isDisabled());
    paintLook(p);
    DisplayDriver& d = widgetDisplay();
    d.background(value.getTextTag(), p);
    d.pen(label.getTextTag(), label.getTextColor());
    d.pen(value.getTextTag(), value.getTextColor());
    CTextualObjDisplay::reDraw();
    frame.draw();
    value.raise();
}

bool CTextualObjFormDisplay::onGetFocus() {
    // Refuses before the look changes, so a disabled or unbound field never lights up.
    if (pObj == nullptr || !pObj->getEnabled()) return false;
    showFocusLook(true);
    value.raise();
    return true;
}

void CTextualObjFormDisplay::onLoseFocus() {
    showFocusLook(false);
    value.raise();
    // Enabled or not, the object is deactivated, so a field disabled while it has the focus still
    // lets go.
    if (pObj != nullptr) pObj->deactivate();
}

void CTextualObjFormDisplay::onSelectKeyPress() {
    if (pObj != nullptr) pObj->activate();
}
