// A small scene of every kind of non-text object, drawn into the frame by one
// flush: nested opaque and transparent windows, a hidden one, a polyline,
// vectors, a 320-point graph, a histogram over -10 .. +10, a bitmap anchored
// RIGHT_BOTTOM, a 4 x 4 grid and a frame of width 2.
#pragma once

#include <cmath>
#include <vector>

#include "src/display/velloch/display.h"

inline void buildFixtureScene(DsWindow root) {
    background(root, 16);
    // An opaque panel with a transparent window inside, and one hidden.
    const DsWindow panel = createWindow(root, 8, 8, 150, 110);
    background(panel, 11);
    pen(panel, 8);
    const DsWindow glass = createWindow(panel, 10, 10, 130, 90);
    drawVarFrame(glass, 2);
    const DsWindow hidden = createWindow(panel, 0, 0, 150, 110);
    background(hidden, 25);
    hide(hidden);
    const DcUnits zigzag[] = {10, -10, 40, -70, 70, -10, 100, -70, 125, -10};
    const Item lines = drawLines(glass, zigzag, 5);
    pen(lines, 5);
    const DcUnits star[] = {65, -45, 1, 20, -20, 2, 65, -45, 1, 20, 20, 2, 65, -45, 1, -20, 20, 2, 65, -45, 1, -20, -20, 2};
    const Item vectors = drawVectors(glass, star, 8);
    pen(vectors, 6);

    // A trace of 320 points across a window as wide as the screen.
    const DsWindow trace = createWindow(root, 0, 122, 320, 110);
    background(trace, 1);
    pen(trace, 3);
    setWindowScale(trace, 320, 200);
    setWindowLeftBottom(trace, 0, -100);
    Item h = 0, v = 0;
    const DsWindow grid = drawGrid(trace, 4, 4, &h, &v);
    pen(grid, 10);
    std::vector<UserUnits> wave(320);
    for (int i = 0; i < 320; ++i) wave[i] = UserUnits(std::lround(80.0 * std::sin(i * 6.283185307179586 / 160.0)));
    const Item graph = drawGraphY(trace, wave.data(), 320);
    pen(graph, 3);

    // A histogram over -10 .. +10 with a bitmap in its corner.
    const DsWindow bars = createWindow(root, 170, 8, 140, 110);
    background(bars, 23);
    setWindowScale(bars, 10, 20);
    setWindowLeftBottom(bars, 0, -10);
    const UserUnits heights[] = {-9, -6, -3, 0, 3, 6, 9, 10};
    const Item hist = drawHistogramY(bars, heights, 8, 4);
    pen(hist, 24);
    static int16_t map[16 * 8 / 2];
    for (int i = 0; i < 64; ++i) map[i] = int16_t(((i % 8 < 4) ? 7 : 21) | (((i / 8) % 2 ? 21 : 7) << 8));
    const DsBitMap bitmap{dsPixId, 8, 16, map, 64, 8};
    drawBitmap(bars, 2, 2, RIGHT_BOTTOM, RIGHT_BOTTOM, &bitmap);
    drawFrame(bars);
}
