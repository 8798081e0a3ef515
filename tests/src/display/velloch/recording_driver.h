// An LCD driver table that records each operation the interpreter calls, as
// text, and keeps the drawing state the interpreter reads.
#pragma once

#include <string>
#include <vector>

#include "src/display/lcd_driver.h"

namespace recording {

// Turns driver operations into strings in one shared list, so a test can compare what was drawn as
// plain text. The lambdas reach the list and the table by their global names. Pens, origin and
// offset live in the table, and a pen change adds no string but shows in the next line or
// rectangle. install() empties both list and table before it fills them, so it has to run before
// anything is drawn; drawing() then filters what has gathered.
inline std::vector<std::string> calls;
inline SDP_DRIVER table{};

inline void add(const std::string& s) { calls.push_back(s); }
inline std::string n(int v) { return std::to_string(v); }

inline SDP_DRIVER* install() {
    calls.clear();
    table = SDP_DRIVER{};
    table.readyForDrawing = [] { return 1; };
    table.reset = [] { add("reset"); };
    table.drawingComplete = [] { add("complete"); };
    table.setOrigin = [](int16_t x, int16_t y) {
        table.xOrigin = x;
        table.yOrigin = y;
        // A new origin drops the offset, so one set under the previous origin does not linger in
        // the table.
        table.xOffset = table.yOffset = 0;
        add("origin " + n(x) + "," + n(y));
    };
    table.setOffset = [](int16_t x, int16_t y) {
        table.xOffset = x;
        table.yOffset = y;
        add("offset " + n(x) + "," + n(y));
    };
    table.setForeground = [](uint8_t p) { table.penID = p; };
    table.setBackground = [](uint8_t p) { table.bgPenID = p; };
    table.setFont = [](uint8_t f) { add("font " + n(f)); };
    table.setPlane = [](uint8_t) {};
    table.drawLine = [](int16_t a, int16_t b, int16_t c, int16_t d) {
        add("line " + n(a) + "," + n(b) + " " + n(c) + "," + n(d) + " pen " + n(table.penID));
    };
    table.clearRectangle = [](int16_t a, int16_t b, int16_t c, int16_t d, int16_t which) {
        // A nonzero which fills in the background pen, zero in the foreground pen.
        add("rect " + n(a) + "," + n(b) + " " + n(c) + "," + n(d) + " pen " + n(which ? table.bgPenID : table.penID));
    };
    table.clearFrame = [](int16_t p) { add("frame " + n(p)); };
    table.drawDot = [](int16_t x, int16_t y, uint8_t p) { add("dot " + n(x) + "," + n(y) + " pen " + n(p)); };
    table.drawChar = [](int16_t x, int16_t y, int16_t c) -> int16_t {
        add("char " + n(x) + "," + n(y) + " " + n(c));
        return 6;
    };
    table.drawYgraph = [](const int16_t* v, int16_t count, int32_t inc) {
        add("ygraph " + n(count) + " inc " + n(inc) + " first " + n(v[0]) + " last " + n(v[count - 1]));
    };
    table.draw_bitmap = [](const int16_t*, int16_t w, int16_t h, int16_t bpp, int16_t count) {
        add("bitmap " + n(w) + "x" + n(h) + " " + n(bpp) + " " + n(count));
    };
    table.read_bitmap = [](int16_t*, int16_t w, int16_t h, int16_t bpp, int16_t count) {
        add("read " + n(w) + "x" + n(h) + " " + n(bpp) + " " + n(count));
    };
    return &table;
}

// The calls of the drawing operations only (not origin, offset, font, reset, complete).
inline std::vector<std::string> drawing() {
    std::vector<std::string> d;
    // rfind from position 0 can match only at the start, so it serves as a prefix test; reset and
    // complete carry no arguments and are compared whole.
    for (const std::string& c : calls)
        if (c.rfind("origin", 0) != 0 && c.rfind("offset", 0) != 0 && c.rfind("font", 0) != 0 && c != "reset" &&
            c != "complete")
            d.push_back(c);
    return d;
}

}  // namespace recording
