// What the window modules draw with: text helpers that fix each kind of
// text's font (a number of the display core's font table) and its usual
// reference and anchor points, the half and quarter windows of a channel
// area with their focus highlights, and a window made from a rectangle.
// They hold no state and run in their caller's task.
#pragma once

#include <cstdint>

#include "src/display/velloch/display.h"

// The font numbers of the display core's table the windows use.
enum windowFont_t : FontId {
    FONT_NUMERIC_READING = 0, FONT_FUNCTION = 1, FONT_LABEL = 2, FONT_UNITS = 3, FONT_POPUP_SYMBOL = 4,
    FONT_EXPANDED_READING = 5, FONT_FULL_SCREEN_READING = 6, FONT_SMALL_SYMBOL = 7, FONT_TRIGGER_SYMBOL = 8,
    FONT_SMALL_TRIGGER = 9, FONT_SMALL_INDICATOR = 13
};

struct WINDOW_POINT {
    uint16_t x, y;
};
struct WINDOW {
    WINDOW_POINT leftTop, rightBottom;   // the position, then the width and height
};

Item DrawSkeyFont(DsWindow parent, long x, long y, const char* text, AnchorPoint ref, AnchorPoint anchor);
Item DrawSkeyFontLtLt(DsWindow parent, long x, long y, const char* text);
Item DrawSkeyFontLtRt(DsWindow parent, long x, long y, const char* text);
Item DrawSkeyFont_Bold8(DsWindow parent, long x, long y, const char* text);
Item DrawOmbrel7FontLtLt(DsWindow parent, long x, long y, const char* text);
Item DrawSmallerIndFont(DsWindow parent, long x, long y, const char* text, AnchorPoint ref, AnchorPoint anchor);
Item DrawSmallerIndFontLtLt(DsWindow parent, long x, long y, const char* text);
Item DrawCedFont(DsWindow parent, long x, long y, const char* text, AnchorPoint ref, AnchorPoint anchor);
Item DrawCedFontLbLb(DsWindow parent, long x, long y, const char* text);
Item DrawCedFontLtRt(DsWindow parent, long x, long y, const char* text);
Item DrawTriggerSymbolFontLtLt(DsWindow parent, long x, long y, const char* text);
Item DrawUnitsFont(DsWindow parent, long x, long y, const char* text, AnchorPoint ref, AnchorPoint anchor);
Item DrawC22Font(DsWindow parent, long x, long y, const char* text, AnchorPoint ref, AnchorPoint anchor);
Item DrawC22FontLtRt(DsWindow parent, long x, long y, const char* text);
Item DrawAttentionSymbol(DsWindow parent, long x, long y, AnchorPoint ref, AnchorPoint anchor);
Item DrawAttentionSymbolLbCc(DsWindow parent, long x, long y);

DsWindow CreateWindow(DsWindow parent, const WINDOW& w);
DsWindow CreateHalfWindow(DsWindow parent, PenId background);          // (1, 1), 235 x 102
DsWindow CreateQuarterWindowUpper(DsWindow parent, PenId background);  // (1, 52), 235 x 51
DsWindow CreateQuarterWindowLower(DsWindow parent, PenId background);  // (1, 1), 235 x 51
// The tapered bar along a half or quarter window's right edge, in the
// unfocused pen 20.
Item DrawHalfWindowHighlight(DsWindow parent);
Item DrawQuarterWindowHighlight(DsWindow parent);
