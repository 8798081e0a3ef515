/*
 * Builds one multi-line text from a window of array elements and shows it as a value, in the form
 * field with a frame around it. buildString moves the window whenever the current element has left
 * it, so m_startIndex carries over from one build to the next.
 */
#include "sorrel/display/scrolling_textual_obj_display.h"

#include <algorithm>

CScrollingTextualObjDisplay::CScrollingTextualObjDisplay(int startIndex, int lines) {
    // The setters ignore values out of range, so a bad argument leaves the default of 0 or 10.
    setStartIndex(startIndex);
    setLines(lines);
}

void CScrollingTextualObjDisplay::setpData(IArrayObj* a, IObj* o, ISubject* s) {
    pArrayObj = a;
    CTextualObjDisplay::setpData(o, s);
}

// Every element on a line of its own, the current one inside the window.
const char* CScrollingTextualObjDisplay::buildString() {
    valueString.clear();
    if (pArrayObj != nullptr && m_displayLines >= 1) {
        const int k = pArrayObj->getCurIndex();
        // Moves the window just far enough: from start 1 with 10 lines, current element 11 gives
        // start 2 and shows 2 to 11.
        if (k >= m_startIndex + m_displayLines)
            m_startIndex = std::max(k + 1 - m_displayLines, 1);
        else if (k < m_startIndex)
            m_startIndex = k;
        for (int i = m_startIndex; i < m_startIndex + m_displayLines; ++i) {
            const char* e = pArrayObj->getString(i);
            // Counts the line break too: at 2990 characters an element of 8 still fits (2999), one
            // of 9 does not, and the list ends there.
            const size_t add = (e != nullptr ? std::char_traits<char>::length(e) : 0) + (valueString.empty() ? 0 : 1);
            if (valueString.size() + add >= SCROLLING_TEXT_SIZE) break;
            if (!valueString.empty()) valueString += '\n';
            if (e != nullptr) valueString += e;
        }
    }
    if (valueString.empty()) valueString.push_back(' ');
    // Points into valueString, so it holds only until the next build.
    return valueString.c_str();
}

const char* CScrollingTextualObjDisplay::buildNameString() {
    return pArrayObj != nullptr ? pArrayObj->getName() : "";
}

const char* CScrollingTextualObjDisplay::buildLabelString() {
    return pArrayObj != nullptr ? pArrayObj->getLabel() : "";
}

CScrollingTextualObjFormDisplay::CScrollingTextualObjFormDisplay() {
    label.setTextColor(PEN_BLACK);
    label.setBackground(PEN_LIGHT_GREY);
    value.setTextColor(PEN_BLACK);
    value.setBackground(m_loColor);
    frame.setBackground(m_loColor);
}

void CScrollingTextualObjFormDisplay::setpParentWindow(DsObject* parent) {
    CScrollingTextualObjDisplay::setpParentWindow(parent);
    frame.setpParentWindow(parent);
}

void CScrollingTextualObjFormDisplay::setpData(IArrayObj* a, IObj* o, ISubject* s, CQzlInt32Obj* index) {
    CScrollingTextualObjDisplay::setpData(a, o, s);
    pIndexObj = index;
    // Without an index object the earlier start and line count stay. Its limits are read only
    // here, so later changes to them need another setpData.
    if (index == nullptr) return;
    setStartIndex(int(index->getMin()));
    setLines(int(index->getMax()));
}

void CScrollingTextualObjFormDisplay::paintLook(PenId p) {
    value.setBackground(p);
    frame.setBackground(p);
}

void CScrollingTextualObjFormDisplay::open() {
    CScrollingTextualObjDisplay::open();
    paintLook(m_loColor);
}

void CScrollingTextualObjFormDisplay::close() {
    CScrollingTextualObjDisplay::close();
    frame.close();
}

void CScrollingTextualObjFormDisplay::hide() {
    CScrollingTextualObjDisplay::hide();
    frame.hide();
}

void CScrollingTextualObjFormDisplay::show() {
    CScrollingTextualObjDisplay::show();
    frame.show();
}

void CScrollingTextualObjFormDisplay::draw() {
    // Set before the base class draws, so that the value appears in grey.
    if (isDisabled()) value.setBackground(PEN_LIGHT_GREY);
    CScrollingTextualObjDisplay::draw();
    fitFrameAroundValue(frame, value, m_w, 1, 0);
}

bool CScrollingTextualObjFormDisplay::onGetFocus() {
    if (pObj == nullptr || !pObj->getEnabled()) return false;
    showFocusLook(true);
    // Raised after the look is redrawn, to keep the text above its frame.
    value.raise();
    return true;
}

void CScrollingTextualObjFormDisplay::onLoseFocus() {
    showFocusLook(false);
    value.raise();
    // Done on every loss of focus, even if select never activated the object.
    if (pObj != nullptr) pObj->deactivate();
}

void CScrollingTextualObjFormDisplay::onSelectKeyPress() {
    if (pObj != nullptr) pObj->activate();
}
