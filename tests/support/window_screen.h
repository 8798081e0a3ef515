// What a measurement window slot shows on screen: its condition screen and
// texts, its reading, and whether an item is shown.
#pragma once

#include <string>

#include "src/display/display.h"
#include "src/display/velloch.h"

inline bool itemShown(DsObject tag) {
    const DsNode* n = tag != 0 ? tagToPtr(tag) : nullptr;
    return n != nullptr && (n->flags & (obDirectHide | obInheritHide)) == 0;
}
inline const MeasWndInst_t* slotObject(window_t w) { return display != nullptr ? display->meas_window[w] : nullptr; }
// The slot shows its condition screen.
inline bool conditionShown(window_t w) {
    const MeasWndInst_t* m = slotObject(w);
    return m != nullptr && m->condWindow != 0 && m->activeScreen == m->condWindow && itemShown(m->condWindow);
}
// The condition screen's symbol and text ("! No Sensor ChA").
inline std::string conditionTexts(window_t w) {
    const MeasWndInst_t* m = slotObject(w);
    if (m == nullptr || m->condText == 0) return "";
    return velloch_textOf(m->condSymbol) + " " + velloch_textOf(m->condText);
}
// The reading and units items of a numeric or analogue kind (0 for the others).
inline Item readingItem(const MeasWndInst_t* m) {
    switch (m != nullptr ? m->windowType : WND_DUMMY) {
    case WND_SINGLE_NUMERIC: return static_cast<const NumWnd_Tag*>(m)->reading;
    case WND_DUAL_NUMERIC: return static_cast<const DNumWnd_Tag*>(m)->reading;
    case WND_EXPANDED:
    case WND_FULL_SCR: return static_cast<const ExpWnd_Tag*>(m)->reading;
    case WND_ANALOG: return static_cast<const AnlgWnd_Tag*>(m)->reading;
    default: return 0;
    }
}
inline Item unitsItem(const MeasWndInst_t* m) {
    switch (m != nullptr ? m->windowType : WND_DUMMY) {
    case WND_SINGLE_NUMERIC: return static_cast<const NumWnd_Tag*>(m)->units;
    case WND_DUAL_NUMERIC: return static_cast<const DNumWnd_Tag*>(m)->units;
    case WND_EXPANDED:
    case WND_FULL_SCR: return static_cast<const ExpWnd_Tag*>(m)->units;
    default: return 0;
    }
}
// The text of the slot's reading item ("" for a kind without one).
inline std::string readingShown(window_t w) {
    const Item i = readingItem(slotObject(w));
    return i != 0 ? velloch_textOf(i) : "";
}
inline std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b);
}
