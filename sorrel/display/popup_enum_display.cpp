/*
 * Runs a form field and the list box it opens for an enumerated setting. The field passes its
 * choices to the box through setpData and the window and font through setDialogData; the box also
 * needs a size before it takes the focus. Taking the focus reads the setting into index and draws,
 * Up and Down change only index and redraw the whole box, and select writes index to the setting
 * before closing. index is a value of the setting; its slot in strings is index - m_offset.
 */
#include "sorrel/display/popup_enum_display.h"

#include <algorithm>

#include "sorrel/display/display_globals.h"
#include "sorrel/display/display_driver.h"

namespace {
int32_t clampCount(int32_t count) { return std::clamp<int32_t>(count, 0, POPUP_ENUM_MAX_STRINGS); }

// Clears the slots first, so a shorter list leaves none of a longer one behind. Only pointers are
// copied: the strings must outlive the box. A null list leaves null slots under an unchanged
// count, which draw shows as empty text.
void copyStrings(const char* (&to)[POPUP_ENUM_MAX_STRINGS], const char* const* from, int32_t count) {
    std::fill(std::begin(to), std::end(to), nullptr);
    for (int i = 0; from != nullptr && i < count; ++i) to[i] = from[i];
}
}  // namespace

// A count past the slots would read past them: it is cut to 0 .. 10.
void CVellochPopupEnumObjDialog::setpData(CQzlEnumObj* e, const char* const* choices, int32_t count) {
    numStrings = clampCount(count);
    enumeration = e;
    copyStrings(strings, choices, numStrings);
    index = enumeration != nullptr ? enumeration->get() : 0;
}

void CVellochPopupEnumObjDialog::setpData(CQzlEnumObj* e, const char* const* choices, int32_t count,
                                          int32_t offset) {
    setpData(e, choices, count);
    m_offset = offset;
}

// Must come before the automatic sizing, which measures with this font and its cell height.
void CVellochPopupEnumObjDialog::setData(DsObject window, FontId f) {
    parentWindow = window;
    font = f;
    fontHeight = widgetDisplay().queryFontCellHeightDC(f);
}

void CVellochPopupEnumObjDialog::setHeightWidth(int32_t height, int32_t width) {
    setWidth(width);
    setHeight(height);
    setBoxLines();
}

// Works out the border paths from the box size, so it must follow each change of size; setWidth
// and setHeight do not call it. At 100 by 60, topLeft runs (99,1), (1,1), (1,59), (2,58), (2,2),
// (98,2): two parallel edges in one stroke.
void CVellochPopupEnumObjDialog::setBoxLines() {
    const DcUnits w = DcUnits(boxWidth), h = DcUnits(boxHeight);
    const DcUnits a[] = {w, 0, 0, 0, 0, h};
    const DcUnits b[] = {DcUnits(w - 1), 1, 1, 1, 1, DcUnits(h - 1), 2, DcUnits(h - 2), 2, 2, DcUnits(w - 2), 2};
    const DcUnits c[] = {0, h, w, h, w, 0};
    const DcUnits d[] = {1, DcUnits(h - 1), DcUnits(w - 1), DcUnits(h - 1), DcUnits(w - 1), 1,
                         DcUnits(w - 2), 2, DcUnits(w - 2), DcUnits(h - 2), 2, DcUnits(h - 2)};
    std::copy(std::begin(a), std::end(a), tlHl);
    std::copy(std::begin(b), std::end(b), topLeft);
    std::copy(std::begin(c), std::end(c), brHl);
    std::copy(std::begin(d), std::end(d), bottomRight);
}

int32_t CVellochPopupEnumObjDialog::textWidth(const char* s) {
    int32_t w = 0;
    // The cast keeps characters above 127 from becoming negative where char is signed.
    for (; s != nullptr && *s != '\0'; ++s) w += widgetDisplay().queryCharCellWidthDC(uint8_t(*s), font);
    return w;
}

void CVellochPopupEnumObjDialog::setAutoWidth() {
    // Starts from the present width, so a width set earlier is a minimum and the box never shrinks
    // here.
    int32_t w = boxWidth;
    if (enumeration != nullptr) w = std::max(w, textWidth(enumeration->getName()));
    for (int i = 0; i < numStrings; ++i) w = std::max(w, textWidth(strings[i]));
    boxWidth = w;
}

// One row for the title and one for each choice: font height 14 and 3 choices give 16 * 4 + 2 =
// 66.
void CVellochPopupEnumObjDialog::setAutoHeight() { boxHeight = (fontHeight + 2) * (numStrings + 1) + 2; }

void CVellochPopupEnumObjDialog::setAutoHeightWidth() {
    setAutoWidth();
    setAutoHeight();
    setBoxLines();
}

void CVellochPopupEnumObjDialog::evaluateValue(bool b) {
    if (enumeration != nullptr) enumeration->evaluateValue(b);
}

void CVellochPopupEnumObjDialog::draw() {
    if (dialogBox != 0) widgetDisplay().destroyObject(dialogBox);
    dialogBox = widgetDisplay().createWindow(parentWindow, 90, 50, DcUnits(boxWidth), DcUnits(boxHeight));
    widgetDisplay().setAnchor(dialogBox, LEFT_TOP);
    widgetDisplay().background(dialogBox, PEN_WHITE);
    auto bevel = [&](const DcUnits* points, int16_t n, PenId p) {
        const DsObject t = widgetDisplay().drawLines(dialogBox, points, n);
        widgetDisplay().pen(t, p);
        return t;
    };
    tl = bevel(topLeft, 6, PEN_LIGHT_GREEN);
    br = bevel(bottomRight, 6, PEN_LIGHT_GREEN);
    tlh = bevel(tlHl, 3, PEN_WHITE);
    brh = bevel(brHl, 3, PEN_DARK_GREY);
    const DsWindow bar = widgetDisplay().createWindow(dialogBox, 2, 3, DcUnits(boxWidth - 2), DcUnits(fontHeight));
    widgetDisplay().background(bar, PEN_LIGHT_GREEN);
    titleTag = widgetDisplay().drawShownText(dialogBox, 0, 3, titleString != nullptr ? titleString : "", CENTER_TOP,
                                    CENTER_TOP, font);
    widgetDisplay().pen(titleTag, PEN_BLACK);
    widgetDisplay().background(titleTag, PEN_LIGHT_GREEN);
    int y = 2;
    // y counts up from the bottom edge, so the last choice comes first: with font height 14, slots
    // 2, 1 and 0 stand at y 2, 18 and 34.
    for (int i = numStrings - 1; i >= 0; --i) {
        drawChoice(i, y);
        y += fontHeight + 2;
    }
}

void CVellochPopupEnumObjDialog::drawChoice(int i, int y) {
    const Item text = widgetDisplay().drawShownText(dialogBox, 1, DcUnits(y), strings[i] != nullptr ? strings[i] : "",
                                           CENTER_BOTTOM, CENTER_BOTTOM, font);
    if (i != index - m_offset) return;
    // Windows are placed from the top edge, so y is turned round: in a box 66 high with font
    // height 14, y 34 gives 66 - 34 - 14 - 2 = 16.
    const DsWindow band = widgetDisplay().createWindow(dialogBox, 3, DcUnits(boxHeight - y - fontHeight - 2),
                                               DcUnits(boxWidth - 5), DcUnits(fontHeight));
    widgetDisplay().background(band, PEN_YELLOW);
    widgetDisplay().pen(text, PEN_BLACK);
    widgetDisplay().background(text, PEN_YELLOW);
    // The band was made after the text and would otherwise cover it.
    widgetDisplay().raise(text);
    const DcUnits w = DcUnits(boxWidth - 6), h = DcUnits(fontHeight + 1);
    const DcUnits outline[] = {0, 0, w, 0, w, h, 0, h, 0, 0};
    widgetDisplay().pen(widgetDisplay().drawLines(band, outline, 5), PEN_LIGHT_GREY);
}

bool CVellochPopupEnumObjDialog::onGetFocus() {
    titleString = enumeration != nullptr ? enumeration->getName() : "";
    // Read anew at each opening, so a highlight moved but not selected is forgotten.
    index = enumeration != nullptr ? enumeration->get() : index;
    pCurrentEnumPopup = this;
    draw();
    return true;
}

void CVellochPopupEnumObjDialog::onLoseFocus() {
    // If another box has registered itself meanwhile, its pointer must stay.
    if (pCurrentEnumPopup == this) pCurrentEnumPopup = nullptr;
    widgetDisplay().destroyObject(dialogBox);
    dialogBox = 0;
}

// With offset 1 and 3 choices, values 1 to 3 are on a choice and 0 is not; an empty list has none.
bool CVellochPopupEnumObjDialog::onChoice() const { return index >= m_offset && index < m_offset + numStrings; }

// From no choice (a value the list does not hold) Up goes to the last, Down
// to the first.
void CVellochPopupEnumObjDialog::onNavUpKeyPress() {
    index = onChoice() && index != m_offset ? index - 1 : m_offset + numStrings - 1;
    draw();
}

void CVellochPopupEnumObjDialog::onNavDownKeyPress() {
    index = onChoice() && index != m_offset + numStrings - 1 ? index + 1 : m_offset;
    draw();
}

void CVellochPopupEnumObjDialog::onNavHomeKeyPress() {
    if (parent != nullptr)
        parent->setFocus();
    else
        onLoseFocus();
}

// A box without its enumeration, or on no choice, takes nothing: select
// only closes it.
void CVellochPopupEnumObjDialog::onSelectKeyPress() {
    if (enumeration != nullptr && onChoice()) enumeration->set(index);
    onNavHomeKeyPress();
}

void CVellochPopupEnumObjFormDisplay::bindField(CQzlEnumObj* e, const char* const* choices, int32_t count) {
    CTextualObjFormDisplay::setpData(static_cast<CQzlBaseObj*>(e));
    enumeration = e;
    numStrings = clampCount(count);
    copyStrings(strings, choices, numStrings);
}

void CVellochPopupEnumObjFormDisplay::setpData(CQzlEnumObj* e, const char* const* choices, int32_t count) {
    bindField(e, choices, count);
    popup.setpData(e, choices, count);
}

void CVellochPopupEnumObjFormDisplay::setpData(CQzlEnumObj* e, const char* const* choices, int32_t count,
                                               int32_t offset) {
    bindField(e, choices, count);
    popup.setpData(e, choices, count, offset);
}

void CVellochPopupEnumObjFormDisplay::setDialogData(DsObject window, FontId f) {
    parentWindow = window;
    popup.setData(window, f);
}
