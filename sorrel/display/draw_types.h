// The words the widgets and the windowing layer they draw on share: object
// tags, device and user units, pens and the palette, fonts, anchor points
// and the text enhancements.  The widgets declare them (the windowing layer
// of src/display takes them over), so that the widget library needs nothing
// of the display it is handed (sorrel/display/display_driver.h).
#pragma once

#include <cstdint>

using DcUnits = int16_t;      // device pixels
using UserUnits = int32_t;    // a window's own units
using PenId = int16_t;
using FontId = int16_t;
using DsObject = int16_t;     // object tag: node index, 0 none
using DsWindow = DsObject;
using Item = DsObject;
using DsStatus = int16_t;

enum anchorPt : int16_t {
    LEFT_BOTTOM = 1, CENTER_BOTTOM = 2, RIGHT_BOTTOM = 3,
    LEFT_TOP = 4, CENTER_TOP = 5, RIGHT_TOP = 6,
    LEFT_CENTER = 7, CENTER_CENTER = 8, RIGHT_CENTER = 9
};
using AnchorPoint = anchorPt;

enum EnhanceCommand : int16_t {
    CLEAR_ALL_ENHANCEMENTS = 0, CLEAR_UNDERLINE = 1, CLEAR_INVERSE = 2, SET_UNDERLINE = 3, SET_INVERSE = 4,
    SET_UNDERLINE_INVERSE = 5
};

// The pens of the display's palette by colour (the LCD driver's table,
// src/display/lcd_driver.cpp, holds each one's red, green and blue).
enum PalettePen : PenId {
    PEN_CLEARED = 0,        // black: the colour of a cleared frame
    PEN_BLACK = 1,
    PEN_DARK_RED = 2,
    PEN_GREEN = 3,
    PEN_BLUE = 4,
    PEN_YELLOW = 5,
    PEN_CYAN = 6,
    PEN_MAGENTA = 7,
    PEN_WHITE = 8,
    PEN_GREY = 9,
    PEN_DARK_GREY = 10,
    PEN_NAVY = 11,
    PEN_MID_GREY = 12,
    PEN_LILAC = 13,
    PEN_SLATE = 14,
    PEN_SLATE_2 = 15,       // the colour of PEN_SLATE
    PEN_LIGHT_GREY = 16,
    PEN_PALE_BLUE = 17,
    PEN_SKY_BLUE = 18,
    PEN_OCEAN_BLUE = 19,
    PEN_SILVER = 20,
    PEN_LIGHT_GREEN = 21,
    PEN_BRIGHT_BLUE = 22,
    PEN_NEAR_BLACK = 23,
    PEN_ORANGE = 24,
    PEN_RED = 25,
    PEN_COUNT = 26          // the palette's entries
};
// Not an entry of the palette: a text in this pen is drawn in its
// background's pen on a black cell, as inverse text.
constexpr PenId PEN_INVERSE = 255;
