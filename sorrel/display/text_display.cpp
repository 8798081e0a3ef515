#include "sorrel/display/text_display.h"

#include <cstring>

#include "sorrel/display/display_driver.h"

// Changed in place, or destroyed and re-created, under one hold of the lock:
// one change on screen.
void CTextDisplay::draw() {
    DrawingLock lock("CTextDisplay::draw");
    if (!isParentValid()) return;
    forgetItemGone();
    if (tag != 0 && text != nullptr && wanted() == made) {
        changeInPlace();
        return;
    }
    DisplayDriver& d = widgetDisplay();
    d.destroyObject(tag);
    tag = 0;
    if (text == nullptr) return;
    made = wanted();
    shown = text;
    placedX = m_x, placedY = m_y;
    tag = d.drawTextFont(made.parent, m_x, m_y, text, m_parentAnchor, m_objAnchor, m_font);
    identity = d.queryIdentity(tag);
    d.enhanceText(tag, m_enhCmd);
    d.background(tag, m_background);
    d.pen(tag, m_textColor);
}

// A window destroyed takes the items in it along, and their tags come back
// as other objects', which are not this widget's to change or destroy.
void CTextDisplay::forgetItemGone() {
    if (tag != 0 && widgetDisplay().queryIdentity(tag) != identity) tag = 0;
}

// As a new item would be: its text (sized about its anchor), its place,
// its look, shown and above the items made before it.
void CTextDisplay::changeInPlace() {
    DisplayDriver& d = widgetDisplay();
    if (std::strcmp(shown.c_str(), text) != 0) {
        shown = text;
        d.reDrawText(tag, text);
    }
    if (m_x != placedX || m_y != placedY) {
        placedX = m_x, placedY = m_y;
        d.place(tag, m_x, m_y, m_parentAnchor, m_objAnchor);
    }
    d.background(tag, m_background);
    d.pen(tag, m_textColor);
    d.show(tag);
    d.raise(tag);
}

void CTextDisplay::reDraw() {
    if (tag == 0 || text == nullptr) return;
    shown = text;
    widgetDisplay().reDrawText(tag, text);
}

void CTextDisplay::close() {
    forgetItemGone();
    widgetDisplay().destroyObject(tag);
    tag = 0;
}

void CTextDisplay::hide() { widgetDisplay().hide(tag); }
void CTextDisplay::show() { widgetDisplay().show(tag); }
void CTextDisplay::raise() { widgetDisplay().raise(tag); }

void CTextDisplay::setFontNow(FontId f) {
    m_font = f;
    widgetDisplay().font(tag, f);
}

void CTextDisplay::setTextColorNow(PenId p) {
    m_textColor = p;
    widgetDisplay().pen(tag, p);
}
