/*
 * Lets the widgets draw through the DisplayDriver interface by handing each call to one free
 * function of the display code. Arguments go through in the same order, and a status or handle
 * comes back just as that function returned it. The single driver object has no data of its own,
 * so whatever state a call changes lives behind the free functions.
 */
#include "src/display/widget_driver.h"

#include "src/display/display_lock.h"
#include "src/display/fonts/dsfonts.h"
#include "src/display/velloch.h"
#include "src/display/velloch/display.h"
#include "src/display/velloch/text.h"

namespace {

// The leading :: matters where a member shares its name with the free function: without it,
// createWindow would find itself and recurse without end.
class WindowingLayer final : public DisplayDriver {
public:
    DsWindow createWindow(DsWindow parent, DcUnits x, DcUnits y, DcUnits width, DcUnits height) override {
        return ::createWindow(parent, x, y, width, height);
    }
    DsStatus destroyObject(DsObject tag) override { return ::destroyObject(tag); }
    DsStatus setAnchor(DsObject tag, AnchorPoint anchor) override { return ::setAnchor(tag, anchor); }
    DsStatus place(DsObject tag, DcUnits x, DcUnits y, AnchorPoint refPoint, AnchorPoint aPoint) override {
        return ::place(tag, x, y, refPoint, aPoint);
    }
    DsStatus raise(DsObject tag) override { return dsraise(tag); }
    DsStatus hide(DsObject tag) override { return ::hide(tag); }
    DsStatus show(DsObject tag) override { return dsshow(tag); }
    DcUnits queryWidth(DsObject tag) override { return ::queryWidth(tag); }
    DcUnits queryHeight(DsObject tag) override { return ::queryHeight(tag); }
    uint32_t queryIdentity(DsObject tag) override { return ::queryIdentity(tag); }
    DsStatus pen(DsObject tag, PenId pen) override { return ::pen(tag, pen); }
    DsStatus background(DsObject tag, PenId pen) override { return ::background(tag, pen); }
    DsStatus font(DsObject tag, FontId font) override { return ::font(tag, font); }
    Item drawLines(DsWindow parent, const DcUnits* pairs, int16_t count) override {
        return ::drawLines(parent, pairs, count);
    }
    Item drawVectors(DsWindow parent, const DcUnits* triples, int16_t count) override {
        return ::drawVectors(parent, triples, count);
    }
    Item drawVarFrame(DsWindow parent, int16_t width) override { return ::drawVarFrame(parent, width); }
    Item drawTextFont(DsWindow parent, DcUnits x, DcUnits y, const char* text, AnchorPoint refPoint,
                      AnchorPoint aPoint, FontId font) override {
        return ::drawTextFont(parent, x, y, text, refPoint, aPoint, font);
    }
    // Takes its position in UserUnits and goes through velloch_drawTextFont, while drawTextFont
    // takes DcUnits; a caller picks between them by the units its coordinates are in.
    Item drawShownText(DsWindow parent, UserUnits x, UserUnits y, const char* text, AnchorPoint refPoint,
                       AnchorPoint aPoint, FontId font) override {
        return velloch_drawTextFont(parent, x, y, text, refPoint, aPoint, font);
    }
    int16_t reDrawText(Item tag, const char* text) override { return ::reDrawText(tag, text); }
    DsStatus enhanceText(DsObject tag, EnhanceCommand command) override { return ::enhanceText(tag, command); }
    DsStatus flushSync() override { return ::flushSync(); }
    // The cell size comes back through the two pointers; there is no status to test.
    void queryCharCellDC(int16_t* width, int16_t* height, uint8_t character, FontId font) override {
        ::queryCharCellDC(width, height, character, font);
    }
    uint8_t queryCharCellWidthDC(uint8_t character, FontId font) override {
        return ::queryCharCellWidthDC(character, font);
    }
    uint8_t queryFontCellHeightDC(FontId font) override { return ::queryFontCellHeightDC(font); }
    // The caller's name goes along with the lock but not with the unlock. Nothing here releases
    // the lock by itself, so the caller pairs each lock with an unlock.
    void lock(const char* function) override { lockDisplayAs(function); }
    void unlock() override { unlockDisplay(); }
};

}  // namespace

DisplayDriver& widgetDisplayDriver() {
    // Built on the first call; later calls return the same object, so callers may keep the
    // reference.
    static WindowingLayer layer;
    return layer;
}
