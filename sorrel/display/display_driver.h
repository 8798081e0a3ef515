// The display the widgets draw on, as the widget library takes it: the
// windowing calls the widgets make, the font cells they measure text with
// and the lock that holds the display list for a redraw made of several
// calls.  The display (src/display/widget_driver.cpp) implements it over its
// windowing layer and start-up hands it over with setDisplayDriver; until
// then the widgets draw nothing (every call does nothing and answers 0).
//
// Each call takes the display's lock for itself, as the windowing layer's
// calls do; DrawingLock holds it around a redraw so that the display task
// never shows it half made.  The lock is recursive for its holder.
#pragma once

#include <cstdint>

#include "sorrel/display/draw_types.h"

class DisplayDriver {
public:
    // Objects: windows (a parent 0 is the root), their tree and places.
    virtual DsWindow createWindow(DsWindow parent, DcUnits x, DcUnits y, DcUnits width, DcUnits height) = 0;
    virtual DsStatus destroyObject(DsObject tag) = 0;
    virtual DsStatus setAnchor(DsObject tag, AnchorPoint anchor) = 0;
    // An object put at x, y from its window's reference point, where a new
    // one made there with these anchors would lie.
    virtual DsStatus place(DsObject tag, DcUnits x, DcUnits y, AnchorPoint refPoint, AnchorPoint aPoint) = 0;
    virtual DsStatus raise(DsObject tag) = 0;
    virtual DsStatus hide(DsObject tag) = 0;
    virtual DsStatus show(DsObject tag) = 0;
    virtual DcUnits queryWidth(DsObject tag) = 0;
    virtual DcUnits queryHeight(DsObject tag) = 0;
    // A number that names the object under a tag while it lives: one made
    // later under the same tag (freed, or destroyed with its window) gets
    // another; 0 for no object.
    virtual uint32_t queryIdentity(DsObject tag) = 0;
    // Properties; a child made later inherits them from its window.
    virtual DsStatus pen(DsObject tag, PenId pen) = 0;
    virtual DsStatus background(DsObject tag, PenId pen) = 0;
    virtual DsStatus font(DsObject tag, FontId font) = 0;
    // Drawn items in a window: a polyline of x, y pairs, vectors of x, y,
    // pen-up triples, a frame of a width inside the window's edge.
    virtual Item drawLines(DsWindow parent, const DcUnits* pairs, int16_t count) = 0;
    virtual Item drawVectors(DsWindow parent, const DcUnits* triples, int16_t count) = 0;
    virtual Item drawVarFrame(DsWindow parent, int16_t width) = 0;
    // Text placed by its anchor against the parent's; the second kind is
    // also kept by the display as the item's shown text (what the screen's
    // text readers report), and font -1 there is the parent's.
    virtual Item drawTextFont(DsWindow parent, DcUnits x, DcUnits y, const char* text, AnchorPoint refPoint,
                              AnchorPoint aPoint, FontId font) = 0;
    virtual Item drawShownText(DsWindow parent, UserUnits x, UserUnits y, const char* text, AnchorPoint refPoint,
                               AnchorPoint aPoint, FontId font) = 0;
    // 0, or 1 when the tag is no text item.
    virtual int16_t reDrawText(Item tag, const char* text) = 0;
    virtual DsStatus enhanceText(DsObject tag, EnhanceCommand command) = 0;
    // Everything changed so far on the screen before it returns.
    virtual DsStatus flushSync() = 0;
    // Font cells in pixels; 0 for a font that is not installed.
    virtual void queryCharCellDC(int16_t* width, int16_t* height, uint8_t character, FontId font) = 0;
    virtual uint8_t queryCharCellWidthDC(uint8_t character, FontId font) = 0;
    virtual uint8_t queryFontCellHeightDC(FontId font) = 0;
    // The display list's lock, recorded under the holder's function name.
    // Giving it back is a switch point, where an ending task unwinds.
    virtual void lock(const char* function) = 0;
    virtual void unlock() = 0;

protected:
    ~DisplayDriver() = default;
};

// The display handed over (never null: the do-nothing one before).
DisplayDriver& widgetDisplay();
// Start-up's hand-over (null: back to drawing nothing).  Set before the
// widgets are made; never freed.
void setDisplayDriver(DisplayDriver* driver);

// Holds the display list for one scope under a function's name.
class DrawingLock {
public:
    explicit DrawingLock(const char* function) : driver_(widgetDisplay()) { driver_.lock(function); }
    ~DrawingLock() noexcept(false) { driver_.unlock(); }
    DrawingLock(const DrawingLock&) = delete;
    DrawingLock& operator=(const DrawingLock&) = delete;

private:
    DisplayDriver& driver_;
};
