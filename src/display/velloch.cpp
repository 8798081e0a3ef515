// The windowing wrapper and its text cache.
#include "src/display/velloch.h"

#include <cstring>
#include <string>

#include "src/display/crc.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"

namespace {

constexpr uint16_t CRC_START = 0xFFFF;
constexpr DcUnits SCREEN_WIDTH = 320, SCREEN_HEIGHT = 240;

// What a text item was last drawn with.
struct TextItemInfo {
    // The font wanted for the item, which velloch_font may change ahead of the node; pen and text
    // below record what was last drawn.
    FontId font = 0;
    uint16_t crc = 0;
    uint16_t length = 0;
    PenId pen = 0;
    std::string text;   // the bytes last drawn
};
// Indexed directly by tag. Destroying an object leaves its entry alone; the next text drawn under
// that tag overwrites each field.
TextItemInfo text_item_info[MAX_DS_NODE];

// Lets tag 0 through although tagToPtr answers null for it, which is why velloch_reDrawText checks
// the node as well.
bool inRange(int tag) { return tag >= 0 && tag < MAX_DS_NODE; }

uint16_t lengthOf(const char* text) { return uint16_t(std::strlen(text)); }

// True (and the entry brought up to date) when the text differs from the
// one last drawn.  The bytes decide (two texts of one length and CRC differ
// all the same); the CRC of a new text is kept with it.
bool textChanged(TextItemInfo& e, const char* text) {
    const uint16_t length = lengthOf(text);
    // Comparing the lengths first spares the byte compare for texts that differ in size.
    if (length == e.length && e.text.compare(0, std::string::npos, text, length) == 0) return false;
    e.crc = crc_update(CRC_START, text, int16_t(length));
    e.length = length;
    e.text.assign(text, length);
    return true;
}

}  // namespace

Item velloch_drawTextFont(DsWindow parent, UserUnits x, UserUnits y, const char* text, AnchorPoint refPoint,
                          AnchorPoint aPoint, FontId fontId) {
    // Resolved before drawing so that the cache holds a real font number; velloch_font asserts if
    // it finds -1 there.
    if (fontId == -1) fontId = queryFont(parent);
    const Item item = drawTextFont(parent, DcUnits(x), DcUnits(y), text, refPoint, aPoint, fontId);
    if (!inRange(item)) handle_assert_error("(item>=0) && (item<MAX_DS_NODE)", __FILE__, __LINE__);
    TextItemInfo& e = text_item_info[item];
    // A null text is cached as an empty one, so the length and CRC calls below have a string to
    // work on.
    const char* t = text != nullptr ? text : "";
    e.length = lengthOf(t);
    e.crc = crc_update(CRC_START, t, int16_t(e.length));
    e.text.assign(t, e.length);
    e.font = fontId;
    // A fixed start value, not the node's own pen. If the node has another pen, the first
    // velloch_reDrawText draws again even for an unchanged text.
    e.pen = 1;
    return item;
}

Item velloch_drawText(DsWindow parent, UserUnits x, UserUnits y, const char* text, AnchorPoint refPoint,
                      AnchorPoint aPoint) {
    return velloch_drawTextFont(parent, x, y, text, refPoint, aPoint, -1);
}

bool velloch_reDrawText(Item tag, const char* text) {
    if (text == nullptr) {
        pell_printf("velloch_reDrawText, text pointer is NULL!!!\n");
        return false;
    }
    if (!inRange(tag)) return false;
    TextItemInfo& e = text_item_info[tag];
    // The node's pen and font without the lock: an unchanged item costs
    // the CRC and the compare only.
    const DsNode* node = tagToPtr(tag);
    if (node == nullptr) return false;
    bool redraw = false;
    const PenId pen = peekPen(node);
    // The pen goes from node to cache: velloch_pen changes the node, and the difference is noticed
    // here. Storing it at once keeps the next call from redrawing for the same pen.
    if (pen != e.pen) {
        redraw = true;
        e.pen = pen;
    }
    // The font goes the other way, from cache to node, because velloch_font changes the cache
    // alone.
    const bool changeFont = peekFont(node) != e.font;
    // textChanged stands first because it also updates the cache. Behind a redraw that is already
    // true, the || would skip it and the old text would stay recorded.
    redraw = textChanged(e, text) || redraw || changeFont;
    if (!redraw) return false;
    // font() stores the number on the node without drawing, so it has to come before reDrawText
    // for the new text to use it.
    if (changeFont) font(tag, e.font);
    reDrawText(tag, text);
    return true;
}

// Returns a copy, which later redraws of the item do not alter.
std::string velloch_textOf(Item tag) { return inRange(tag) ? text_item_info[tag].text : std::string(); }

int velloch_font(Item tag, FontId fontId) {
    if (!inRange(tag)) {
        handle_assert_error("(tag >= 0) && (tag < MAX_DS_NODE)", __FILE__, __LINE__);
        return 0;
    }
    // Checks the font recorded so far, before it is replaced. The result is 0 on each path, so it
    // tells the caller nothing.
    if (text_item_info[tag].font == -1) handle_assert_error("QZL_FALSE", __FILE__, __LINE__);
    text_item_info[tag].font = fontId;
    return 0;
}

DsStatus velloch_enhanceText(DsObject tag, EnhanceCommand ec) { return enhanceText(tag, ec); }
DsStatus velloch_underLineText(DsObject tag) { return enhanceText(tag, SET_UNDERLINE); }
DsStatus velloch_inverseText(DsObject tag) { return enhanceText(tag, SET_INVERSE); }
DsStatus velloch_clearInverseText(DsObject tag) { return enhanceText(tag, CLEAR_INVERSE); }
DsStatus velloch_clearUnderLineText(DsObject tag) { return enhanceText(tag, CLEAR_UNDERLINE); }
DsStatus velloch_normText(DsObject tag) { return enhanceText(tag, CLEAR_ALL_ENHANCEMENTS); }

DsWindow velloch_createWindow(ParentTag parent, DcUnits x, DcUnits y, DcUnits width, DcUnits height) {
    return createWindow(parent, x, y, width, height);
}
// Takes all descendants along. Freed tags return to the head of the free list and are handed out
// again first, so a kept tag may soon name another object.
DsStatus velloch_destroyObject(DsObject tag) { return destroyObject(tag); }
Item velloch_drawLines(DsWindow parent, const DcUnits* points, int16_t count) { return drawLines(parent, points, count); }
Item velloch_drawGraphY(DsWindow parent, const UserUnits* values, int16_t count) {
    return drawGraphY(parent, values, count);
}
Item velloch_drawGraphX(DsWindow parent, const UserUnits* values, int16_t count) {
    return drawGraphX(parent, values, count);
}
Item velloch_drawFrame(DsWindow parent) { return drawFrame(parent); }
DsStatus velloch_hide(DsObject tag) { return hide(tag); }
// Lifts the object's own hiding; under a hidden parent it stays off until the parent is shown.
DsStatus velloch_show(DsObject tag) { return dsshow(tag); }
DsStatus velloch_raise(DsObject tag) { return dsraise(tag); }
DsStatus velloch_lower(DsObject tag) { return lower(tag); }
// Stores the new extent and scale without redrawing; objects already in the window are not
// recalculated.
DsStatus velloch_setWindowScale(DsWindow window, UserUnits width, UserUnits height) {
    return setWindowScale(window, width, height);
}
// Positive dy moves up: with dy 5, an object at y 100 goes to 95.
DsStatus velloch_move(DsObject tag, DcUnits dx, DcUnits dy) { return move(tag, dx, dy); }
DsStatus velloch_place(DsObject tag, DcUnits x, DcUnits y, AnchorPoint refPoint, AnchorPoint aPoint) {
    return place(tag, x, y, refPoint, aPoint);
}
DsStatus velloch_setAnchor(DsObject tag, AnchorPoint aPoint) { return setAnchor(tag, aPoint); }
DsStatus velloch_pen(DsObject tag, PenId penId) { return pen(tag, penId); }
DsStatus velloch_plane(DsObject tag, PlaneId planeId) { return plane(tag, planeId); }
DsStatus velloch_background(DsObject tag, PenId penId) { return background(tag, penId); }
// Frees the whole tree and rebuilds the node pool, so earlier tags no longer name their objects.
DsWindow velloch_resetDisplay() { return resetDisplay(SCREEN_WIDTH, SCREEN_HEIGHT); }
// While immediate updating is off, as after a reset, changes reach the panel through this call. It
// skips the drawing if that would only repeat the shown frame.
DsStatus velloch_flushSync() { return flushSync(); }
int16_t velloch_reDrawSubGraph(Item item, const UserUnits* values, int16_t startElement, int16_t count) {
    return reDrawSubGraphY(item, values, startElement, count);
}
int velloch_obscuring(DsWindow, int) { return 0; }
