#include "sorrel/display/text_display.h"

#include "src/display/display_lock.h"
#include "src/display/window_forwarders.h"

// Destroy and re-create under one hold of the lock: one change on screen.
void CTextDisplay::draw() {
    DisplayListLock lock("CTextDisplay::draw");
    if (!isParentValid()) return;
    destroyObject(tag);
    tag = 0;
    if (text == nullptr) return;
    tag = drawTextFont(getParentWindow(), m_x, m_y, text, m_parentAnchor, m_objAnchor, m_font);
    enhanceText(tag, m_enhCmd);
    background(tag, m_background);
    pen(tag, m_textColor);
}

void CTextDisplay::reDraw() {
    if (tag != 0 && text != nullptr) reDrawText(tag, text);
}

void CTextDisplay::close() {
    destroyObject(tag);
    tag = 0;
}

void CTextDisplay::hide() { ::hide(tag); }
void CTextDisplay::show() { ::show(tag); }
void CTextDisplay::raise() { dsRaise(tag); }

void CTextDisplay::setFontNow(FontId f) {
    m_font = f;
    font(tag, f);
}

void CTextDisplay::setTextColorNow(PenId p) {
    m_textColor = p;
    pen(tag, p);
}
