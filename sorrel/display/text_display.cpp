#include "sorrel/display/text_display.h"

#include "sorrel/display/display_driver.h"

// Destroy and re-create under one hold of the lock: one change on screen.
void CTextDisplay::draw() {
    DrawingLock lock("CTextDisplay::draw");
    if (!isParentValid()) return;
    widgetDisplay().destroyObject(tag);
    tag = 0;
    if (text == nullptr) return;
    tag = widgetDisplay().drawTextFont(getParentWindow(), m_x, m_y, text, m_parentAnchor, m_objAnchor, m_font);
    widgetDisplay().enhanceText(tag, m_enhCmd);
    widgetDisplay().background(tag, m_background);
    widgetDisplay().pen(tag, m_textColor);
}

void CTextDisplay::reDraw() {
    if (tag != 0 && text != nullptr) widgetDisplay().reDrawText(tag, text);
}

void CTextDisplay::close() {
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
