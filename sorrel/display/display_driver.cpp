#include "sorrel/display/display_driver.h"

#include <atomic>

namespace {

// What the widgets draw on before start-up hands the display over.
class NoDisplay final : public DisplayDriver {
public:
    // Answers 0, the tag for no object, so a widget whose parent tag came from here finds its
    // parent not valid.
    DsWindow createWindow(DsWindow, DcUnits, DcUnits, DcUnits, DcUnits) override { return 0; }
    DsStatus destroyObject(DsObject) override { return 0; }
    DsStatus setAnchor(DsObject, AnchorPoint) override { return 0; }
    DsStatus place(DsObject, DcUnits, DcUnits, AnchorPoint, AnchorPoint) override { return 0; }
    DsStatus raise(DsObject) override { return 0; }
    DsStatus hide(DsObject) override { return 0; }
    DsStatus show(DsObject) override { return 0; }
    DcUnits queryWidth(DsObject) override { return 0; }
    DcUnits queryHeight(DsObject) override { return 0; }
    uint32_t queryIdentity(DsObject) override { return 0; }
    DsStatus pen(DsObject, PenId) override { return 0; }
    DsStatus background(DsObject, PenId) override { return 0; }
    DsStatus font(DsObject, FontId) override { return 0; }
    Item drawLines(DsWindow, const DcUnits*, int16_t) override { return 0; }
    Item drawVectors(DsWindow, const DcUnits*, int16_t) override { return 0; }
    Item drawVarFrame(DsWindow, int16_t) override { return 0; }
    Item drawTextFont(DsWindow, DcUnits, DcUnits, const char*, AnchorPoint, AnchorPoint, FontId) override { return 0; }
    Item drawShownText(DsWindow, UserUnits, UserUnits, const char*, AnchorPoint, AnchorPoint, FontId) override {
        return 0;
    }
    int16_t reDrawText(Item, const char*) override { return 0; }
    DsStatus enhanceText(DsObject, EnhanceCommand) override { return 0; }
    DsStatus flushSync() override { return 0; }
    // Both outputs are written, because callers go on to calculate with them.
    void queryCharCellDC(int16_t* width, int16_t* height, uint8_t, FontId) override { *width = *height = 0; }
    uint8_t queryCharCellWidthDC(uint8_t, FontId) override { return 0; }
    uint8_t queryFontCellHeightDC(FontId) override { return 0; }
    void lock(const char*) override {}
    void unlock() override {}
};

NoDisplay noDisplay;
// Set by start-up before the tasks that draw run; read by every task.
std::atomic<DisplayDriver*> handed{nullptr};

}  // namespace

DisplayDriver& widgetDisplay() {
    // The acquire pairs with the release in setDisplayDriver(): a task that sees the pointer also
    // sees the driver's construction finished.
    DisplayDriver* d = handed.load(std::memory_order_acquire);
    return d != nullptr ? *d : noDisplay;
}

// Only the pointer is stored, so the driver must outlive its use. A DrawingLock keeps the driver
// it started with, so its unlock matches its lock even if the driver is changed in between.
void setDisplayDriver(DisplayDriver* driver) { handed.store(driver, std::memory_order_release); }
