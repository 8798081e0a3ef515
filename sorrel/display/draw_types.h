// The words the widgets and the windowing layer they draw on share: object
// tags, device and user units, pens, fonts, anchor points and the text
// enhancements.  The widgets declare them (the windowing layer of
// src/display takes them over), so that the widget library needs nothing of
// the display it is handed (sorrel/display/display_driver.h).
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
