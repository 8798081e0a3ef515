/*
 * Builds a button from two widgets, an edge frame and a title, that share one parent window.
 * Setters store a value and pass it to the widget concerned, and draw() paints the edge before the
 * title. Focus changes recolour both through paintLook(), while select either runs the callout
 * around a pressed look or, on the character button, appends the text to a string. The character
 * button centres its title from the stored size, font and text, so these are set before its
 * position.
 */
#include "sorrel/display/button_display.h"

#include "platform/kernel.h"
#include "sorrel/display/display_driver.h"

CVellochButtonDisplay::CVellochButtonDisplay() {
    m_loColor = PEN_LIGHT_GREY;
    m_buttonEdge.setBackground(PEN_WHITE);
    m_buttonTitle.setTextColor(PEN_BLACK);
    m_buttonTitle.setBackground(PEN_WHITE);
}

CVellochButtonDisplay::CVellochButtonDisplay(Callout c, const char* text, ButtonType use, DcUnits width,
                                             DcUnits height, DcUnits px, DcUnits py)
    : CVellochButtonDisplay() {
    callout = c;
    displayString = text;
    buttonUse = use;
    w = width, h = height, x = px, y = py;
    m_buttonEdge.setPos(x, y);
    m_buttonEdge.setW(w);
    m_buttonEdge.setH(h);
    m_buttonEdge.setFrameColors(light, dark);
    m_buttonEdge.setBackground(background);
    // Comes last because placeTitle() reads the position and colours stored above.
    placeTitle(text);
}

CVellochButtonDisplay::CVellochButtonDisplay(Callout c, const char* text, ButtonType use, DcUnits width,
                                             DcUnits height, DcUnits px, DcUnits py, PenId back, PenId lightPen,
                                             PenId darkPen, PenId text_)
    : CVellochButtonDisplay() {
    callout = c;
    displayString = text;
    buttonUse = use;
    w = width, h = height, x = px, y = py;
    background = back, light = lightPen, dark = darkPen, textColor = text_;
}

// Puts the title's top left corner one unit inside the button's: a button at 20, 30 has its title
// at 21, 31.
void CVellochButtonDisplay::placeTitle(const char* text) {
    m_buttonTitle.setPos(DcUnits(x + 1), DcUnits(y + 1));
    m_buttonTitle.setAnchors(LEFT_TOP, LEFT_TOP);
    m_buttonTitle.setText(text);
    m_buttonTitle.setTextColor(textColor);
    m_buttonTitle.setBackground(background);
}

// The edge and title are not in the window's table, so they learn of the parent only from here.
void CVellochButtonDisplay::setpParentWindow(DsObject* parent) {
    parentWindow = parent;
    CVellochBaseDisplay::setpParentWindow(parent);
    m_buttonEdge.setpParentWindow(parent);
    m_buttonTitle.setpParentWindow(parent);
}

void CVellochButtonDisplay::draw() {
    m_buttonEdge.draw();
    m_buttonTitle.draw();
    // The edge and title are siblings in the parent, so the text is raised to keep the edge from
    // covering it.
    widgetDisplay().raise(m_buttonTitle.getTextTag());
}

void CVellochButtonDisplay::close() {
    m_buttonEdge.close();
    m_buttonTitle.close();
}

void CVellochButtonDisplay::hide() {
    m_buttonEdge.hide();
    m_buttonTitle.hide();
}

void CVellochButtonDisplay::show() {
    m_buttonEdge.show();
    m_buttonTitle.show();
}

void CVellochButtonDisplay::raise() {
    m_buttonEdge.raise();
    m_buttonTitle.raise();
}

void CVellochButtonDisplay::setDimensions(DcUnits width, DcUnits height) {
    w = width, h = height;
    m_buttonEdge.setW(w);
    m_buttonEdge.setH(h);
}

// Moves the edge only. The title has a place of its own in the parent window, given by
// setTextPosition().
void CVellochButtonDisplay::setPosition(DcUnits px, DcUnits py) {
    x = px, y = py;
    m_buttonEdge.setPos(x, y);
}

void CVellochButtonDisplay::setTextPosition(DcUnits tx, DcUnits ty) {
    textX = tx, textY = ty;
    m_buttonTitle.setPos(tx, ty);
}

void CVellochButtonDisplay::setText(const char* text) {
    displayString = text;
    m_buttonTitle.setText(text);
}

void CVellochButtonDisplay::setTextColor(PenId p) {
    textColor = p;
    m_buttonTitle.setTextColor(p);
}

// Records the pen as the button's resting background as well as painting it; setLook() alone is
// for passing changes of look.
void CVellochButtonDisplay::setBackgroundColor(PenId p) {
    background = p;
    setLook(p);
}

void CVellochButtonDisplay::setColors(PenId back, PenId lightPen, PenId darkPen, PenId text) {
    light = lightPen, dark = darkPen, textColor = text;
    setBackgroundColor(back);
    // Dark then light is the released bevel, the same order onSelectKeyPress() restores after a
    // press. This is also what brings a pressed tab back.
    m_buttonEdge.setFrameColors(dark, light);
    setTextColor(text);
}

void CVellochButtonDisplay::setpData(const char* text, Callout c) {
    setText(text);
    callout = c;
}

// One table serves for both formatting and editing. The two-argument form leaves both pointers as
// they were.
void CVellochButtonDisplay::setpData(const char* text, Callout c, const Fp2_AFPtr* af) {
    setpData(text, c);
    AFUN_format = af;
    AFUN_edit = af;
}

void CVellochButtonDisplay::setFont(FontId font) {
    f = font;
    m_buttonTitle.setFont(font);
}

// Leaves the stored background alone, so paintLook() can return to it when the focus goes.
void CVellochButtonDisplay::setLook(PenId p) {
    m_buttonEdge.setBackground(p);
    m_buttonTitle.setBackground(p);
}

// Focused, a button takes the focused pen only when it highlights; without
// the focus it is back in its own background.
void CVellochButtonDisplay::paintLook(PenId p) {
    if (!m_infocus) setLook(background);
    else if (highlight) setLook(p);
}

bool CVellochButtonDisplay::onGetFocus() {
    showFocusLook(true);
    widgetDisplay().raise(m_buttonTitle.getTextTag());
    return true;
}

void CVellochButtonDisplay::onLoseFocus() {
    showFocusLook(false);
    m_buttonTitle.raise();
}

// A push button shows its pressed look for BUTTON_PRESS_TICKS before the
// callout runs; a tab keeps it, unflushed, until its colours are set again.
void CVellochButtonDisplay::onSelectKeyPress() {
    // Light and dark trade places against setColors(), which makes the edge look pressed.
    m_buttonEdge.setFrameColors(light, dark);
    m_buttonEdge.draw();
    m_buttonTitle.draw();
    if (buttonUse == tab) {
        // The button passes itself, so one callout can serve several buttons and tell them apart.
        if (callout != nullptr) callout(this);
        return;
    }
    // Without the flush the pressed look might not reach the screen before the wait starts. The
    // calling task sleeps through the wait.
    widgetDisplay().flushSync();
    taskDelay(BUTTON_PRESS_TICKS);
    if (callout != nullptr) callout(this);
    // The button is used again after the callout returns, so a callout must not delete it.
    m_buttonEdge.setFrameColors(dark, light);
    m_buttonEdge.draw();
    m_buttonTitle.draw();
}

CVellochAlphaButtonDisplay::CVellochAlphaButtonDisplay(CSimpleStringObj* s, const char* text, DcUnits width,
                                                       DcUnits height, DcUnits px, DcUnits py) {
    configure(s, text, width, height, px, py);
}

CVellochAlphaButtonDisplay::CVellochAlphaButtonDisplay(CSimpleStringObj* s, const char* text, DcUnits width,
                                                       DcUnits height, DcUnits px, DcUnits py, PenId back,
                                                       PenId lightPen, PenId darkPen, PenId text_) {
    // The colours are stored before configure(), which copies them into the edge, the title and
    // m_loColor.
    background = back, light = lightPen, dark = darkPen, textColor = text_;
    configure(s, text, width, height, px, py);
}

void CVellochAlphaButtonDisplay::configure(CSimpleStringObj* s, const char* text, DcUnits width, DcUnits height,
                                           DcUnits px, DcUnits py) {
    stringObj = s;
    displayString = text;
    w = width, h = height, x = px, y = py;
    m_buttonEdge.setPos(x, y);
    m_buttonEdge.setW(w);
    m_buttonEdge.setH(h);
    m_buttonEdge.setFrameColors(light, dark);
    m_buttonEdge.setBackground(background);
    placeTitle(text);
    m_hiColor = PEN_YELLOW;
    // The low pen is the button's own background, since paintLook() here paints whatever pen it is
    // given.
    m_loColor = background;
}

void CVellochAlphaButtonDisplay::setpData(const char* text, CSimpleStringObj* s) {
    setText(text);
    stringObj = s;
}

void CVellochAlphaButtonDisplay::setPosition(DcUnits px, DcUnits py) {
    x = px, y = py;
    m_buttonEdge.setPos(x, y);
    int16_t cw = 0, ch = 0;
    // Only the first character is measured; with no text a space stands in for it.
    const uint8_t first = displayString != nullptr ? uint8_t(displayString[0]) : uint8_t(' ');
    widgetDisplay().queryCharCellDC(&cw, &ch, first, f);
    // Half the spare room goes before the character. At 100, 50 with size 40 x 30 and a cell of 10
    // x 16, x is 100 + 30 / 2 = 115 and y is 50 + 13 / 2 = 56, as the division drops the half.
    m_buttonTitle.setPos(DcUnits(x + (w - cw) / 2), DcUnits(y + (h - ch - 1) / 2));
}

bool CVellochAlphaButtonDisplay::onGetFocus() {
    showFocusLook(true);
    m_buttonTitle.raise();
    widgetDisplay().raise(m_buttonTitle.getTextTag());
    return true;
}

void CVellochAlphaButtonDisplay::onSelectKeyPress() {
    // Appends the whole text, not just the character that was centred. No callout runs and no
    // pressed look is shown.
    if (stringObj != nullptr) stringObj->append(displayString);
}
