// The windowing layer as the display object, the pop-ups and the screens
// use it: forwarding functions and the text functions with their cache.
//
// The text cache keeps per display-object tag the font the item should
// have, the pen and the text it was last drawn with (with the text's length
// and CRC-16), so that velloch_reDrawText rebuilds a text segment only when
// something visible changed; the text's bytes decide, since two texts of
// one length and CRC may differ.  The cache has no lock: the
// core operations it calls take the display-list lock one by one, and an
// item is drawn by one task at a time (the screen that owns it).
#pragma once

#include <string>

#include "src/display/velloch/display.h"
#include "src/display/velloch/text.h"

Item velloch_drawTextFont(DsWindow parent, UserUnits x, UserUnits y, const char* text, AnchorPoint refPoint,
                          AnchorPoint aPoint, FontId font);   // font -1: the parent's
Item velloch_drawText(DsWindow parent, UserUnits x, UserUnits y, const char* text, AnchorPoint refPoint,
                      AnchorPoint aPoint);
// True when the text was drawn again (text, pen or the font given with
// velloch_font changed); a null text is logged and draws nothing.
bool velloch_reDrawText(Item tag, const char* text);
int velloch_font(Item tag, FontId font);   // taken at the next velloch_reDrawText
// The text the item was last drawn with (empty for a tag that is no text).
std::string velloch_textOf(Item tag);
DsStatus velloch_enhanceText(DsObject tag, EnhanceCommand ec);
DsStatus velloch_underLineText(DsObject tag);
DsStatus velloch_inverseText(DsObject tag);
DsStatus velloch_clearInverseText(DsObject tag);
DsStatus velloch_clearUnderLineText(DsObject tag);
DsStatus velloch_normText(DsObject tag);

DsWindow velloch_createWindow(ParentTag parent, DcUnits x, DcUnits y, DcUnits width, DcUnits height);
DsStatus velloch_destroyObject(DsObject tag);
Item velloch_drawLines(DsWindow parent, const DcUnits* points, int16_t count);
Item velloch_drawGraphY(DsWindow parent, const UserUnits* values, int16_t count);
Item velloch_drawGraphX(DsWindow parent, const UserUnits* values, int16_t count);
Item velloch_drawFrame(DsWindow parent);
DsStatus velloch_hide(DsObject tag);
DsStatus velloch_show(DsObject tag);
DsStatus velloch_raise(DsObject tag);
DsStatus velloch_lower(DsObject tag);
DsStatus velloch_setWindowScale(DsWindow window, UserUnits width, UserUnits height);
DsStatus velloch_move(DsObject tag, DcUnits dx, DcUnits dy);
DsStatus velloch_place(DsObject tag, DcUnits x, DcUnits y, AnchorPoint refPoint, AnchorPoint aPoint);
DsStatus velloch_setAnchor(DsObject tag, AnchorPoint aPoint);
DsStatus velloch_pen(DsObject tag, PenId pen);
DsStatus velloch_plane(DsObject tag, PlaneId plane);
DsStatus velloch_background(DsObject tag, PenId pen);
DsWindow velloch_resetDisplay();
DsStatus velloch_flushSync();
int16_t velloch_reDrawSubGraph(Item item, const UserUnits* values, int16_t startElement, int16_t count);
int velloch_obscuring(DsWindow window, int flag);   // does nothing
