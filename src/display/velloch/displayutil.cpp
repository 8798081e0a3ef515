// Display-object queries, the fonts' cells, a window resize, the clipped conversion of one
// user value and the diagnostic dump of an object.  The queries hold the
// display-list lock while they read the node.
#include <cstdint>

#include "src/display/display_lock.h"
#include "src/display/fonts/dsfonts.h"
#include "src/display/velloch/display.h"
#include "src/utils/logging.h"

namespace {

// Every query that goes through here takes the lock, resolves the tag and runs the reader only on
// a live node, so a reader may dereference n without a test of its own. The value is converted to
// T while the lock is still held; a tag that is not live gives the caller's fallback.
template <typename T, typename Read>
T query(DsObject tag, T otherwise, Read read) {
    DisplayListLock lock("query");
    const DsNode* n = tagToPtr(tag);
    return isLive(n) ? T(read(n)) : otherwise;
}

DsNode* liveWindow(DsWindow tag) {
    DsNode* n = tagToPtr(tag);
    return isLiveWindow(n) ? n : nullptr;
}

int64_t clampTo(int64_t v, int64_t low, int64_t high) { return v < low ? low : (v > high ? high : v); }

}  // namespace

FontId queryFont(DsObject t) { return query<FontId>(t, -1, [](const DsNode* n) { return n->font; }); }
PenId queryPen(DsObject t) { return query<PenId>(t, -1, [](const DsNode* n) { return n->pen; }); }
PenId queryBackground(DsObject t) { return query<PenId>(t, -1, [](const DsNode* n) { return n->bgpen; }); }
PenId peekedBackground(DsObject t) {
    const DsNode* n = tagToPtr(t);
    return n != nullptr ? peekBackground(n) : PenId(-1);
}
PlaneId queryPlane(DsObject t) { return query<PlaneId>(t, -1, [](const DsNode* n) { return n->plane; }); }
int16_t queryAnchor(DsObject t) { return query<int16_t>(t, -1, [](const DsNode* n) { return n->point; }); }
int16_t queryRefAnchor(DsObject t) { return query<int16_t>(t, -1, [](const DsNode* n) { return n->ref; }); }
// Returns -1 for shown, 0 for hidden and -2 for a tag that is not live. It looks at obDirectHide
// alone, so an object hidden only through obInheritHide still answers -1. As -2 is nonzero too,
// compare with -1 rather than testing for truth.
int16_t isShow(DsObject t) {
    return query<int16_t>(t, -2, [](const DsNode* n) { return (n->flags & obDirectHide) ? 0 : -1; });
}
// Uses the same return codes as isShow, but either hide flag makes the object invisible.
int16_t isVisible(DsObject t) {
    return query<int16_t>(t, -2, [](const DsNode* n) { return (n->flags & (obDirectHide | obInheritHide)) ? 0 : -1; });
}
int16_t queryClass(DsObject t) { return query<int16_t>(t, UNDEFINED_C, [](const DsNode* n) { return nodeClass(n); }); }
// A dead tag also gives 0, so a zero height does not tell a missing object from one without a
// size.
DcUnits queryHeight(DsObject t) { return query<DcUnits>(t, 0, [](const DsNode* n) { return n->dy; }); }
DcUnits queryWidth(DsObject t) { return query<DcUnits>(t, 0, [](const DsNode* n) { return n->dx; }); }

DcUnits queryCellHeight(FontId font) {
    int16_t width = 0, height = 0;
    queryFontCellDC(&width, &height, font);
    return height;
}
DcUnits queryCellWidth(FontId font) {
    int16_t width = 0, height = 0;
    queryFontCellDC(&width, &height, font);
    return width;
}
// The cast keeps character codes above 127 positive: with a signed char, 0xE9 would otherwise
// arrive as -23 instead of 233.
DcUnits queryCharCellWidth(char c, FontId font) { return queryCharCellWidthDC(uint8_t(c), font); }

// The status is 0 even when the tag names no live window; nothing is resized in that case.
DsStatus reSizeWindow(DsWindow tag, DcUnits dx, DcUnits dy, AnchorPoint anchor) {
    DisplayListLock lock("reSizeWindow");
    if (DsNode* w = liveWindow(tag)) resizeAboutPoint(w, anchor, dx, dy);
    return 0;
}

DcUnits userToClippedDcX(DsWindow tag, UserUnits xValue) {
    DisplayListLock lock("userToClippedDcX");
    const DsNode* w = liveWindow(tag);
    if (w == nullptr) return 0;
    // The upper bound is left + width itself, one unit further than userToDcX allows. With left
    // 100, width 200 and sx of 2 << 20, the value 350 clamps to 300 and gives 400. The sum is made
    // in 64 bits so that it cannot overflow.
    const int64_t x = clampTo(xValue, w->left, int64_t(w->left) + w->width);
    // The scale has 20 fraction bits; adding 1 << 19, half a pixel, before the shift rounds to the
    // nearest pixel.
    return DcUnits(((x - w->left) * w->sx + (1 << 19)) >> 20);
}

DcUnits userToClippedDcY(DsWindow tag, UserUnits yValue) {
    DisplayListLock lock("userToClippedDcY");
    const DsNode* w = liveWindow(tag);
    if (w == nullptr) return 0;
    // Y is measured down from the top edge, so y - top is zero or negative and a negative sy turns
    // it into a positive pixel count. With bottom 0, height 100 and sy of -2 << 20, the value 75
    // gives -25 * -2 = 50.
    const int64_t top = int64_t(w->bottom) + w->height;
    const int64_t y = clampTo(yValue, w->bottom, top);
    return DcUnits(((y - top) * w->sy + (1 << 19)) >> 20);
}

const char* pointName(int16_t p) {
    static const char* const names[] = {"LEFT_BOTTOM", "CENTER_BOTTOM", "RIGHT_BOTTOM", "LEFT_TOP",     "CENTER_TOP",
                                        "RIGHT_TOP",   "LEFT_CENTER",   "CENTER_CENTER", "RIGHT_CENTER"};
    // Anchor codes start at 1, hence p - 1: code 5 is CENTER_TOP. The table has to stay in the
    // order of the anchor codes.
    return p >= 1 && p <= 9 ? names[p - 1] : "INVALID POINT";
}

void showObjectState(const char* s, DsObject ob) {
    // The lock is held over all the printing, so the lines describe one state of the node.
    DisplayListLock lock("showObjectState");
    const DsNode* n = tagToPtr(ob);
    if (!isLive(n)) return;
    pell_printf("%s:\n", s);
    pell_printf("Device Units:\t\t\tUser Units:\n");
    pell_printf("  x:   %3d\t\t\t  left:    %ld\n", n->ulc.x, long(n->left));
    pell_printf("  y:   %3d\t\t\t  bottom:  %ld\n", n->ulc.y, long(n->bottom));
    pell_printf("  dx:  %3d\t\t\t  width:   %ld\n", n->dx, long(n->width));
    pell_printf("  dy:  %3d\t\t\t  height:  %ld\n", n->dy, long(n->height));
    pell_printf("Anchor Info:\t\t\tScale Info:\n");
    // The scales are printed raw, with their 20 fraction bits: 1048576 means one pixel per user
    // unit.
    pell_printf("  point:   %-15s\t  sx: %6ld\n", pointName(n->point), long(n->sx));
    pell_printf("  ref:     %-15s\n", pointName(n->ref));
    pell_printf("Pen Info:\t\t\t  sy: %6ld\n", long(n->sy));
    pell_printf("  fg:  %d\n", n->pen);
    pell_printf("  bg:  %d\n", n->bgpen);
    pell_printf("----------------------------------------------------\n");
}
