/*
 * Builds the windows and text items of the softkey column, the channel summary and the status
 * lines, keeps their tags in fpWindows and a static button array, and later redraws them by tag.
 * The display_create functions must run first, since the other functions look their items up in
 * that shared state and make nothing themselves. Small helpers turn coordinate lists and pens into
 * windows, lines and text. Key operations reach a button through getButton, while
 * update_fpIndicators switches the annunciators of the upper status line.
 */
#include "src/display/fixed_screen.h"

#include <cstdio>

#include "platform/kernel.h"
#include "src/display/display.h"
#include "src/display/status_indicators.h"
#include "src/utils/assert_error.h"

namespace {

constexpr FontId SOFTKEY_FONT = 2;
constexpr PenId BLACK = 1, DARK_RED = 2, GREEN = 3, YELLOW = 5, WHITE = 8, GREY = 9, LIGHT_GREY = 16,
                BLUE_GREY = 17, RED = 25;
constexpr PenId DEFAULT_PEN = -1;   // the window's

// All tags are 0 until display_createSoftkeyWindow assigns the buttons. getButton hands out
// pointers into this array, so a new assignment changes what a held pointer sees.
button skyButtons[4];

// A text of the softkey font, in `pen` unless it is the window's.
Item softkeyText(DsWindow w, DcUnits x, DcUnits y, const char* text, AnchorPoint ref, AnchorPoint anchor,
                 PenId pen = DEFAULT_PEN) {
    const Item t = velloch_drawTextFont(w, x, y, text, ref, anchor, SOFTKEY_FONT);
    if (pen != DEFAULT_PEN) velloch_pen(t, pen);
    return t;
}

Item polyline(DsWindow w, const DcUnits* points, int16_t count, PenId pen) {
    const Item item = velloch_drawLines(w, points, count);
    velloch_pen(item, pen);
    return item;
}

DsWindow window(DsWindow parent, DcUnits x, DcUnits y, DcUnits width, DcUnits height, PenId background) {
    const DsWindow w = velloch_createWindow(parent, x, y, width, height);
    velloch_background(w, background);
    return w;
}

// The corners of a button cut in the column's pen: the top-left mask, and
// the same strokes mirrored into the other three corners from there.
void cutCorners(DsWindow box, DcUnits w, DcUnits h) {
    // Six triples; the first two numbers of each are a signed x and y step, the third is passed on
    // unchanged for every corner.
    const DcUnits topLeft[] = {0, 0, 3, 0, 3, 2, 1, -3, 3, 0, 2, 2, 1, -2, 3, 0, 1, 2};
    for (const int corner : {0, 1, 2, 3}) {
        // Bit 0 of the corner selects the right side, bit 1 the other end in y. For corner 3 both
        // signs are -1, so the triple 1, -3, 3 becomes -1, 3, 3, starting from (w, -h).
        const int sx = corner & 1 ? -1 : 1, sy = corner & 2 ? -1 : 1;
        DcUnits mask[21] = {DcUnits(corner & 1 ? w : 0), DcUnits(corner & 2 ? -h : 0), 1};
        for (int i = 0; i < 6; ++i) {
            mask[3 + 3 * i] = DcUnits(sx * topLeft[3 * i]);
            mask[4 + 3 * i] = DcUnits(sy * topLeft[3 * i + 1]);
            mask[5 + 3 * i] = topLeft[3 * i + 2];
        }
        velloch_pen(drawVectors(box, mask, 7), LIGHT_GREY);
    }
}

// The style is filled in by position, so the order counts: bottomRight stands before topLeft.
struct ButtonStyle {
    PenId background, bottomRight, topLeft, text;
};

button createButton(DsWindow parent, DcUnits x, DcUnits y, DcUnits w, DcUnits h, DcUnits textX, DcUnits textY,
                    const ButtonStyle& style) {
    button b{};
    b.buttonBox = window(parent, x, y, w, h, style.background);
    // With no box there is no parent for the frame and label, so the button goes back with every
    // tag 0.
    if (b.buttonBox == 0) return b;
    velloch_setAnchor(b.buttonBox, LEFT_TOP);
    cutCorners(b.buttonBox, w, h);
    // Both paths run between the same two end points and together close the outline, with the
    // corners cut by 4. For w 74 and h 38 this one goes (4,38), (0,34), (0,4), (4,0), (70,0).
    const DcUnits topLeft[10] = {4, h, 0, DcUnits(h - 4), 0, 4, 4, 0, DcUnits(w - 4), 0};
    const DcUnits bottomRight[10] = {DcUnits(w - 4), 0, w, 4, w, DcUnits(h - 4), DcUnits(w - 4), h, 4, h};
    for (int i = 0; i < 10; ++i) {
        b.frameTopLeft[i] = topLeft[i];
        b.frameBottomRight[i] = bottomRight[i];
    }
    b.frameTopLeftLines = polyline(b.buttonBox, b.frameTopLeft, 5, style.topLeft);
    b.frameBottomRightLines = polyline(b.buttonBox, b.frameBottomRight, 5, style.bottomRight);
    b.label = softkeyText(b.buttonBox, textX, textY, "        ", LEFT_TOP, RIGHT_CENTER, style.text);
    velloch_hide(b.buttonBox);
    return b;
}

// A channel's block of the summary: header, underline and four info lines.
void createChannelBlock(DsWindow summary, int c) {
    struct Rows {
        DcUnits header, underline, name, offset, acquisition, trigger;
    };
    // The blocks are not evenly spaced (headers 58, 59 and 58 apart), and the second has its name
    // 3 below the underline where the others have 2, so one pitch added to the first row would not
    // reproduce the table.
    static const Rows ROWS[4] = {{5, 15, 17, 27, 37, 47},
                                 {63, 73, 76, 86, 96, 106},
                                 {122, 132, 134, 144, 154, 164},
                                 {180, 190, 192, 202, 212, 222}};
    const Rows& r = ROWS[c];
    char header[16];
    std::snprintf(header, sizeof header, "  Channel %c\n", 'A' + c);
    fp_windows& f = fpWindows;
    f.chanHeader[c] = softkeyText(summary, 3, r.header, header, LEFT_TOP, LEFT_TOP);
    const DcUnits underline[] = {10, r.underline, 67, r.underline};
    f.headerUnderline[c] = velloch_drawLines(summary, underline, 2);
    f.sensorName[c] = softkeyText(summary, 3, r.name, "", LEFT_TOP, LEFT_TOP);
    f.offsetInfo[c] = softkeyText(summary, 3, r.offset, "", LEFT_TOP, LEFT_TOP);
    f.acqInfo[c] = softkeyText(summary, 3, r.acquisition, "", LEFT_TOP, LEFT_TOP);
    f.trigInfo[c] = softkeyText(summary, 3, r.trigger, "", LEFT_TOP, LEFT_TOP);
}

void createSummary() {
    fp_windows& f = fpWindows;
    // Takes the same rectangle as the softkey column but hangs on the root window, so hiding the
    // softkey window leaves the summary shown.
    f.summaryWindow = window(f.rootWindow, 238, 0, 82, 240, BLUE_GREY);
    velloch_setAnchor(f.summaryWindow, LEFT_TOP);
    f.summaryText = softkeyText(f.summaryWindow, 3, 3, "", LEFT_TOP, LEFT_TOP);
    const DcUnits light[] = {82, 0, 0, 0, 0, 240}, dark[] = {82, 0, 82, 240, 0, 240};
    polyline(f.summaryWindow, light, 3, YELLOW);
    polyline(f.summaryWindow, dark, 3, GREY);
    for (int c = 0; c < 4; ++c) createChannelBlock(f.summaryWindow, c);
}

// A status line's frame, light above and left, dark below and right.
void statusFrame(DsWindow w) {
    // Both paths start at (0,0) and end at (236,-14), one by way of each remaining corner, so the
    // two together close the frame.
    const DcUnits light[] = {0, 0, 0, -14, 236, -14}, dark[] = {0, 0, 236, 0, 236, -14};
    polyline(w, light, 3, YELLOW);
    polyline(w, dark, 3, GREY);
}

constexpr const char* COND_PLACEHOLDER = "ErrorErrorErrorErr";

// The right-hand piece of a status line in the full-screen formats, the
// upper line's and the lower one's alike: it goes on with the line's frame,
// light above, dark below and at the screen's right edge (drawn the other
// way up, the lower piece put its light rule under the line's, not on top).
DsWindow statusSideWindow(DcUnits y) {
    // Starting at 237 with a width of 83, the piece reaches 320. It has no rule on its left side,
    // where it joins the status line.
    const DsWindow w = window(fpWindows.rootWindow, 237, y, 83, 14, BLUE_GREY);
    const DcUnits light[] = {0, -14, 83, -14}, dark[] = {0, 0, 83, 0, 83, -14};
    polyline(w, light, 2, YELLOW);
    polyline(w, dark, 3, GREY);
    velloch_hide(w);
    return w;
}

}  // namespace

button* getButton(int key) { return key >= 1 && key <= 4 ? &skyButtons[key - 1] : nullptr; }

void display_animateKey(int key) {
    constexpr int PRESSED_TICKS = 17;
    const button* b = getButton(key);
    if (b == nullptr) return;
    // A copy, so that the pens put back after the delay go to the same items that were changed
    // before it, even if the array is assigned meanwhile.
    const button pressed = *b;
    velloch_pen(pressed.frameTopLeftLines, BLACK);
    velloch_pen(pressed.frameBottomRightLines, WHITE);
    taskDelay(PRESSED_TICKS);
    // These must match the topLeft and bottomRight pens of the style in
    // display_createSoftkeyWindow, or a key would look different after its first press.
    velloch_pen(pressed.frameTopLeftLines, WHITE);
    velloch_pen(pressed.frameBottomRightLines, BLACK);
}

// Hides only the box and leaves label and pens alone, so display_restoreKey brings the button back
// without redrawing it.
void display_removeKey(int key) {
    if (const button* b = getButton(key)) velloch_hide(b->buttonBox);
}

void display_restoreKey(int key) {
    if (const button* b = getButton(key)) velloch_show(b->buttonBox);
}

void display_menuTitleBorderPen(PenId pen) { velloch_pen(fpWindows.menuTitleBorder, pen); }

void display_drawPlainLabel(int key, PenId pen, const char* text) {
    const fp_windows& f = fpWindows;
    const Item labels[] = {f.sky1, f.sky2, f.sky3, f.sky4};
    // Key 5 is taken first because it has no entry in labels; its pen argument is not used.
    if (key == 5) {
        if (f.menu_page != 0) velloch_reDrawText(f.menu_page, text != nullptr ? text : "");
        return;
    }
    // The range test has to come before the lookup, which would otherwise read outside the array.
    // A tag of 0 means an item that was not made, and the call is ignored.
    if (key < 1 || key > 4 || labels[key - 1] == 0) return;
    velloch_pen(labels[key - 1], pen);
    velloch_reDrawText(labels[key - 1], text != nullptr ? text : "");
}

void display_createSoftkeyWindow() {
    fp_windows& f = fpWindows;
    f.softkeysWindow = window(f.rootWindow, 238, 0, 82, 240, LIGHT_GREY);
    velloch_setAnchor(f.softkeysWindow, LEFT_TOP);
    createSummary();
    const DcUnits light[] = {1, 240, 1, 0, 82, 0}, dark[] = {1, 240, 81, 240, 81, 0};
    polyline(f.softkeysWindow, light, 3, WHITE);
    polyline(f.softkeysWindow, dark, 3, GREY);
    f.menuTitleWindow = window(f.softkeysWindow, 2, 0, 82, 29, BLUE_GREY);
    f.menu_title = softkeyText(f.menuTitleWindow, 0, -2, "                                ", CENTER_CENTER,
                               CENTER_CENTER, BLACK);
    const ButtonStyle style{LIGHT_GREY, BLACK, WHITE, BLACK};
    // The rows are 44 apart for a height of 38, which leaves 6 between buttons. The label's y of
    // 19 is half that height, to suit its RIGHT_CENTER anchor.
    const DcUnits rows[4] = {36, 80, 124, 168};
    for (int k = 0; k < 4; ++k) skyButtons[k] = createButton(f.softkeysWindow, 4, rows[k], 74, 38, 70, 19, style);
    f.menuFooterWindow = window(f.softkeysWindow, 8, 225, 68, 12, LIGHT_GREY);
    f.menu_page = softkeyText(f.menuFooterWindow, 0, -2, "", RIGHT_BOTTOM, RIGHT_BOTTOM, BLACK);
    // Title, buttons and footer are all made inside this window, so one call hides the column. The
    // buttons were also hidden one by one and need display_restoreKey as well.
    velloch_hide(f.softkeysWindow);
}

void display_createStatusWindow() {
    fp_windows& f = fpWindows;
    f.statusWindow = window(f.rootWindow, 1, 225, 237, 14, BLUE_GREY);
    statusFrame(f.statusWindow);
    const DsWindow s = f.statusWindow;
    f.LCL_LED = softkeyText(s, 5, 12, "LCL", LEFT_BOTTOM, LEFT_TOP);
    f.LSN_LED = softkeyText(s, 36, -2, "", LEFT_BOTTOM, LEFT_BOTTOM);
    f.RMT_LED = softkeyText(s, 5, 1, "RMT", LEFT_BOTTOM, LEFT_BOTTOM);
    f.TLK_LED = softkeyText(s, 36, 1, "TLK", LEFT_BOTTOM, LEFT_BOTTOM, YELLOW);
    f.SRQ_LED = softkeyText(s, 65, 1, "SRQ", LEFT_BOTTOM, LEFT_BOTTOM, YELLOW);
    f.ERR_LED = softkeyText(s, 95, 1, "ERR", LEFT_BOTTOM, LEFT_BOTTOM, DARK_RED);
    // RX and TX use the coordinates of TLK and SRQ, so they are hidden as soon as they are drawn.
    f.RX_LED = softkeyText(s, 36, 1, " RX ", LEFT_BOTTOM, LEFT_BOTTOM, GREEN);
    velloch_hide(f.RX_LED);
    f.TX_LED = softkeyText(s, 65, 1, " TX ", LEFT_BOTTOM, LEFT_BOTTOM, GREEN);
    velloch_hide(f.TX_LED);
    f.statusCondText = softkeyText(s, 5, 1, COND_PLACEHOLDER, RIGHT_BOTTOM, RIGHT_BOTTOM, DARK_RED);
    velloch_hide(f.statusCondText);
    // Has to follow the drawing, because it works on the tags just stored. It leaves LCL as the
    // only lit annunciator; mode 0 in the loop hides each of the others.
    update_fpIndicators(LCL, 1);
    for (statusLineIndicators off : {LSN, TLK, SRQ, ERR}) update_fpIndicators(off, 0);
}

void display_createSecondStatusWindow() {
    fp_windows& f = fpWindows;
    f.statusWindowBottom = window(f.rootWindow, 1, 0, 237, 14, BLUE_GREY);
    statusFrame(f.statusWindowBottom);
    f.bottomStatusCondText =
        softkeyText(f.statusWindowBottom, 5, 1, COND_PLACEHOLDER, RIGHT_BOTTOM, RIGHT_BOTTOM, RED);
    // Only the text is hidden; the empty framed line stays visible.
    velloch_hide(f.bottomStatusCondText);
}

void display_createStatusSideWindows() {
    fpWindows.statusWindowSideTop = statusSideWindow(225);
    fpWindows.statusWindowSideBottom = statusSideWindow(0);
}

// Local and remote, listen and talk each show one and hide the other.
void update_fpIndicators(statusLineIndicators indicator, int16_t mode) {
    const fp_windows& f = fpWindows;
    // Only 1 means on; any other value, 2 or -1 included, counts as off.
    const bool on = mode == 1;
    auto showOrHide = [on](Item item) { on ? velloch_show(item) : velloch_hide(item); };
    switch (indicator) {
    // LCL and RMT ignore the mode: naming one selects it, even with mode 0.
    case LCL:
        velloch_hide(f.RMT_LED);
        velloch_show(f.LCL_LED);
        return;
    case RMT:
        velloch_hide(f.LCL_LED);
        velloch_show(f.RMT_LED);
        return;
    case LSN:
        // Switching listen on puts talk out, but switching it off does not bring talk back. TLK
        // works the same way round.
        if (on) velloch_hide(f.TLK_LED);
        showOrHide(f.LSN_LED);
        return;
    case TLK:
        if (on) velloch_hide(f.LSN_LED);
        showOrHide(f.TLK_LED);
        return;
    case SRQ: showOrHide(f.SRQ_LED); return;
    case ERR: showOrHide(f.ERR_LED); return;
    }
    // Every listed indicator returns from its case, so only an unlisted value gets here and is
    // reported.
    handle_assert_error("0", "src/display/display", __LINE__);
}
