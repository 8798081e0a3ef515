/*
 * Gives the window modules short calls for drawing text, making windows and drawing the focus bar.
 * The text helpers all end in text(), differing only in font and in which points they fix; the
 * fixed-size windows go through filled() and the bars through highlight(). Each result is handed
 * to the caller, and nothing is kept here between calls.
 */
#include "src/display/window_helpers.h"

#include "src/display/velloch.h"

namespace {

constexpr PenId UNFOCUSED = 20;
// Counts triples, not numbers: four pen moves, each followed by a stroke. In highlightPts the
// strokes are 100, 96, 92 and 88 long, each one unit further left and two units shorter at either
// end, which makes the taper.
constexpr int HIGHLIGHT_ENTRIES = 8;   // the bar; the lists' further entries are not drawn

// (dx, dy, code): code 3 moves the pen, code 2 draws.
const DcUnits highlightPts[13 * 3] = {234, 1,  3, 0, -100, 2, -1, 2,  3,    0, 96, 2, -1, -2, 3, 0, -92, 2, -1, 2,
                                      3,   0,  88, 2, -1, -2,  3, 0,  105, 2, -235, 0, 2, 1, -2, 3, 233, 0, 2};
// The same taper for a quarter window, with strokes of 50, 46, 42 and 38.
const DcUnits quarterHighlightPts[13 * 3] = {234, 1,  3, 0, -50, 2, -1, 2,  3,    0, 46, 2, -1, -2, 3, 0, -42, 2, -1, 2,
                                             3,   0,  38, 2, -1, -2, 3, 0,  105, 2, -235, 0, 2, 1, -2, 3, 233, 0, 2};

Item text(DsWindow p, long x, long y, const char* t, AnchorPoint ref, AnchorPoint anchor, FontId font) {
    // Positions arrive as long and are converted to UserUnits here, so a value has to fit that
    // type.
    return velloch_drawTextFont(p, UserUnits(x), UserUnits(y), t, ref, anchor, font);
}

DsWindow filled(DsWindow parent, DcUnits x, DcUnits y, DcUnits w, DcUnits h, PenId background) {
    const DsWindow made = velloch_createWindow(parent, x, y, w, h);
    // The background is set as part of making the window, so callers get it already in the pen
    // they asked for.
    velloch_background(made, background);
    return made;
}

Item highlight(DsWindow parent, const DcUnits* list) {
    const Item bar = drawVectors(parent, list, HIGHLIGHT_ENTRIES);
    // The bar starts in the unfocused pen; the item is returned so that the caller can change its
    // pen later.
    velloch_pen(bar, UNFOCUSED);
    return bar;
}

}  // namespace

Item DrawSkeyFont(DsWindow p, long x, long y, const char* t, AnchorPoint ref, AnchorPoint anchor) {
    return text(p, x, y, t, ref, anchor, FONT_LABEL);
}
Item DrawSkeyFontLtLt(DsWindow p, long x, long y, const char* t) { return text(p, x, y, t, LEFT_TOP, LEFT_TOP, FONT_LABEL); }
Item DrawSkeyFontLtRt(DsWindow p, long x, long y, const char* t) {
    return text(p, x, y, t, LEFT_TOP, RIGHT_TOP, FONT_LABEL);
}
// Gives the same result as DrawSkeyFontLtLt: same font, same points.
Item DrawSkeyFont_Bold8(DsWindow p, long x, long y, const char* t) {
    return text(p, x, y, t, LEFT_TOP, LEFT_TOP, FONT_LABEL);
}
// Same font and points as DrawSmallerIndFontLtLt, so a change of font for one kind of text has to
// be made in both.
Item DrawOmbrel7FontLtLt(DsWindow p, long x, long y, const char* t) {
    return text(p, x, y, t, LEFT_TOP, LEFT_TOP, FONT_SMALL_INDICATOR);
}
Item DrawSmallerIndFont(DsWindow p, long x, long y, const char* t, AnchorPoint ref, AnchorPoint anchor) {
    return text(p, x, y, t, ref, anchor, FONT_SMALL_INDICATOR);
}
Item DrawSmallerIndFontLtLt(DsWindow p, long x, long y, const char* t) {
    return text(p, x, y, t, LEFT_TOP, LEFT_TOP, FONT_SMALL_INDICATOR);
}
Item DrawCedFont(DsWindow p, long x, long y, const char* t, AnchorPoint ref, AnchorPoint anchor) {
    return text(p, x, y, t, ref, anchor, FONT_FUNCTION);
}
Item DrawCedFontLbLb(DsWindow p, long x, long y, const char* t) {
    return text(p, x, y, t, LEFT_BOTTOM, LEFT_BOTTOM, FONT_FUNCTION);
}
Item DrawCedFontLtRt(DsWindow p, long x, long y, const char* t) {
    return text(p, x, y, t, LEFT_TOP, RIGHT_TOP, FONT_FUNCTION);
}
Item DrawTriggerSymbolFontLtLt(DsWindow p, long x, long y, const char* t) {
    return text(p, x, y, t, LEFT_TOP, LEFT_TOP, FONT_TRIGGER_SYMBOL);
}
Item DrawUnitsFont(DsWindow p, long x, long y, const char* t, AnchorPoint ref, AnchorPoint anchor) {
    return text(p, x, y, t, ref, anchor, FONT_UNITS);
}
// Uses FONT_UNITS just as DrawUnitsFont does.
Item DrawC22Font(DsWindow p, long x, long y, const char* t, AnchorPoint ref, AnchorPoint anchor) {
    return text(p, x, y, t, ref, anchor, FONT_UNITS);
}
Item DrawC22FontLtRt(DsWindow p, long x, long y, const char* t) {
    return text(p, x, y, t, LEFT_TOP, RIGHT_TOP, FONT_UNITS);
}
Item DrawAttentionSymbol(DsWindow p, long x, long y, AnchorPoint ref, AnchorPoint anchor) {
    return text(p, x, y, "!", ref, anchor, FONT_POPUP_SYMBOL);
}
// The position is taken from the parent's left bottom, and the symbol is centred on it.
Item DrawAttentionSymbolLbCc(DsWindow p, long x, long y) {
    return text(p, x, y, "!", LEFT_BOTTOM, CENTER_CENTER, FONT_POPUP_SYMBOL);
}

DsWindow CreateWindow(DsWindow parent, const WINDOW& w) {
    // rightBottom is passed on as width and height, not as a corner: {1, 1} with {235, 102} makes
    // a window 235 wide.
    return velloch_createWindow(parent, DcUnits(w.leftTop.x), DcUnits(w.leftTop.y), DcUnits(w.rightBottom.x),
                                DcUnits(w.rightBottom.y));
}
DsWindow CreateHalfWindow(DsWindow parent, PenId bg) { return filled(parent, 1, 1, 235, 102, bg); }
// The quarters split the half window exactly: the lower covers 1 to 51 and the upper 52 to 102, so
// a change to one height or offset needs the others changed with it.
DsWindow CreateQuarterWindowUpper(DsWindow parent, PenId bg) { return filled(parent, 1, 52, 235, 51, bg); }
DsWindow CreateQuarterWindowLower(DsWindow parent, PenId bg) { return filled(parent, 1, 1, 235, 51, bg); }
Item DrawHalfWindowHighlight(DsWindow parent) { return highlight(parent, highlightPts); }
Item DrawQuarterWindowHighlight(DsWindow parent) { return highlight(parent, quarterHighlightPts); }
