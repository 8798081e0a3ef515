// Graphs, histograms, scatter plots, vectors, grids, frames and bitmaps:
// the non-text drawable objects, each a child of a window, and the re-draw
// operations that rewrite a range of an object's data in place.
#include <cstdint>

#include "src/display/display_lock.h"
#include "src/display/velloch/display.h"

namespace {

// Converted y values are 0 at the parent's bottom edge and negative above it, so the origin has to
// be the last pixel row, not the one below: ulc.y 10 and dy 50 give 59.
DcPoint lowerLeft(const DsNode* p) { return {p->ulc.x, DcUnits(p->ulc.y + p->dy - 1)}; }

// Steps 1 to 4 of every creator: a node copied from the live parent window,
// linked as its last child.
DsNode* newChild(DsWindow parentWindow, ObjectClass cls) {
    DsNode* parent = tagToPtr(parentWindow);
    if (!isLiveWindow(parent)) return nullptr;
    DsNode* n = requestDsNode();
    if (n == nullptr) return nullptr;
    inheritFromParent(n, parent, cls);
    // Size, user frame and scales taken over from the parent are cleared. The writers convert an
    // object's data with the parent's frame, never with these fields.
    n->dx = n->dy = 0;
    n->left = n->bottom = n->width = n->height = 0;
    n->sx = n->sy = 0;
    n->ref = n->point;
    // The node has to be linked before its segment is allocated, because allocateSeg rebuilds the
    // parent's call list from the child chain. Until then the list passes over the node for its
    // null adr.
    attachToParent(parent, n);
    return n;
}

// Steps 6 and 7: the segment, written, or the node undone.
template <typename Write>
Item finishChild(DsNode* n, int words, Write write) {
    // The count is tested as an int before it is narrowed to SegSize: 20000 line points need 40012
    // words and are refused instead of being cut down to a wrong size.
    if (words > INT16_MAX || allocateSeg(n, SegSize(words)) == nullptr) {
        // The order matters: the node leaves the child chain, the call list is rebuilt from what
        // remains, and the node is freed last because its parent field is still read.
        detachFromParent(n->parent, n);
        reBuildCallList(n->parent);
        freeDsNode(n);
        return 0;
    }
    // The writers do not check the room themselves; they depend on the word count that was passed
    // in for them.
    write(n);
    redrawIfImmediate();
    return ptrToTag(n);
}

// Where a point-drawn object's origin goes: the parent's own anchor location
// (polylines, vectors) or its lower-left pixel (graphs and scatter plots).
enum Origin { AT_PARENTS_ANCHOR, AT_LOWER_LEFT };

template <typename Write>
Item createAt(DsWindow parentWindow, ObjectClass cls, Origin origin, int words, Write write) {
    DsNode* n = newChild(parentWindow, cls);
    if (n == nullptr) return 0;
    // ulc has to be set before finishChild, since the writer copies it into the segment's origin
    // entry.
    n->ulc = origin == AT_PARENTS_ANCHOR ? getAnchorLocation(n->parent, n->parent->point) : lowerLeft(n->parent);
    return finishChild(n, words, write);
}

// origin is the device position of the first bar on the baseline, and offset is added to the user
// values to make that baseline zero. barWidth and targetSize are negative for a horizontal
// histogram, whose bars are stacked upwards.
struct HistogramFrame {
    DcPoint origin;
    UserUnits offset;
    int16_t barWidth, targetSize;
};

// Where a histogram's bars start and how they convert, from the parent's current frame.
HistogramFrame histogramFrame(const DsNode* p, int n, int g, bool vertical) {
    HistogramFrame f{};
    const int count = n > 0 ? n : 1;   // a histogram of no bars divides nothing
    if (!vertical) {
        f.origin.y = DcUnits(p->ulc.y + p->dy - (g + 1));
        // The baseline lies at user zero if the frame contains it, otherwise at the edge nearest
        // to zero. With left 20, offset -20 makes the value 50 a bar of 30 units from the left
        // edge.
        if (p->left > 0) {
            f.origin.x = p->ulc.x;
            f.offset = -p->left;
        } else if (p->left + p->width - 1 < 0) {
            // The frame lies wholly below zero, so bars hang from the right edge. With left -100
            // and width 50 the largest value is -51 and the offset 51: -51 becomes 0 and -61
            // becomes -10.
            f.origin.x = DcUnits(p->ulc.x + p->dx - 1);
            f.offset = 1 - (p->left + p->width);
        } else {
            // Zero is inside the frame: the offset stays 0 and the baseline moves in from the left
            // edge. With left -50 and sx of 2 << 20 it stands 100 pixels in.
            f.origin.x = DcUnits(p->ulc.x + ((int64_t(-p->left) * p->sx + (1 << 19)) >> 20));
        }
        // n bars and n + 1 gaps share the height, and the sign is turned so that the bars go up.
        // For dy 100, gap 2 and 4 bars this is (10 - 100) / 4 = -22, with a target of -98.
        f.barWidth = int16_t(((n + 1) * g - p->dy) / count);
        f.targetSize = int16_t(g - p->dy);
        return f;
    }
    f.origin.x = DcUnits(p->ulc.x + g);
    if (p->bottom > 0) {
        f.origin.y = DcUnits(p->ulc.y + p->dy - 1);
        f.offset = -p->bottom;
    } else if (p->bottom + p->height - 1 < 0) {
        f.origin.y = p->ulc.y;
        f.offset = 1 - (p->bottom + p->height);
    } else {
        // sy is negative when user values grow upwards, so adding the product raises the baseline:
        // bottom -50, sy of -2 << 20, dy 200 and ulc.y 0 give 199 - 100 = 99.
        f.origin.y = DcUnits(p->ulc.y + p->dy - 1 + ((int64_t(-p->bottom) * p->sy + (1 << 19)) >> 20));
    }
    f.barWidth = int16_t((p->dx - (n + 1) * g) / count);
    f.targetSize = int16_t(p->dx - g);
    return f;
}

// The count is read from the segment itself, so these positions must match the writers: word 12
// follows the two-word increment of graphs and histograms, while the scatter kinds have it at word
// 10. For scatter graphs it counts buckets, not values. The -1 for other classes makes fits refuse
// every range.
int elementCount(const DsNode* n) {
    switch (nodeClass(n)) {
        case GRAPH_X_CLASS:
        case GRAPH_Y_CLASS:
        case HIST_X_CLASS:
        case HIST_Y_CLASS: return n->adr[12];
        case SCATTER_CLASS: return n->adr[10];
        case S_GRAPH_X_CLASS:
        case S_GRAPH_Y_CLASS: return n->adr[10];
        default: return -1;
    }
}

// An empty range is accepted, even one that starts just behind the last element.
bool fits(const DsNode* n, int start, int count) { return start >= 0 && count >= 0 && start + count <= elementCount(n); }

// A live object of one of two classes, for a re-draw.
DsNode* redrawTarget(DsObject tag, ObjectClass a, ObjectClass b) {
    // A caller with a single class passes it twice, as reDrawScatter does.
    DsNode* n = tagToPtr(tag);
    if (!isLive(n) || (nodeClass(n) != a && nodeClass(n) != b)) return nullptr;
    return n;
}

// Follows a parent that was moved or resized since the last drawing. This changes the node alone;
// the sub-writer called next puts the origin into the segment.
void reanchor(DsNode* n) {
    if (n->parent != nullptr) n->ulc = lowerLeft(n->parent);
}

Item createBitmap(DsWindow parentWindow, DcUnits x, DcUnits y, AnchorPoint refPoint, AnchorPoint aPoint,
                  const DsBitMap* bitMap, bool read) {
    if (bitMap == nullptr) return 0;
    DsNode* n = newChild(parentWindow, BITMAP_CLASS);
    if (n == nullptr) return 0;
    n->ref = refPoint;
    n->point = aPoint;
    // The size goes into the node first because the bitmap writers take the entry's width and
    // height from dx and dy.
    n->dx = bitMap->width;
    n->dy = bitMap->height;
    storeUlc(x, y, n->parent, n, refPoint, aPoint);
    // A dsBitId bitmap is written as one bit per pixel, whatever its bitsPerPixel field holds.
    const int16_t bpp = bitMap->type == dsBitId ? int16_t(1) : bitMap->bitsPerPixel;
    // The read form keeps a reference to the caller's buffer and no pixels, so its size is fixed:
    // 14 words, 2 of tag and the return. The buffer therefore has to outlive the entry, while the
    // drawn form copies its words into the segment.
    if (read)
        return finishChild(n, 17, [&](DsNode* m) { loadReadBitMap_DLS(m, bpp, bitMap->map, bitMap->mapCount); });
    return finishChild(n, 2 * bitMap->mapCount + 15,
                       [&](DsNode* m) { loadBitMap_DLS(m, bpp, bitMap->map, bitMap->mapCount); });
}

// Largest division count of a grid: its line buffer holds 57 coordinates,
// 9 lines a direction.
constexpr int MAX_GRID_DIVISIONS = 10;

}  // namespace

Item drawLines(DsWindow parentWindow, const DcUnits* arrayPtr, int16_t numPoints) {
    DisplayListLock lock("drawLines");
    // 2 * numPoints + 12 is the 9 header words, the opcode, the count, two words a point and the
    // return. The points are device units and are stored unconverted.
    return createAt(parentWindow, LINES_CLASS, AT_PARENTS_ANCHOR, 2 * numPoints + 12,
                    [&](DsNode* m) { loadLines_DLS(m, arrayPtr, numPoints); });
}

// arrayPtr holds three values a point, x, y and flags. The segment still needs two words a point,
// because the flags are packed into the spare bits of the coordinates.
Item drawVectors(DsWindow parentWindow, const DcUnits* arrayPtr, int16_t numPoints) {
    DisplayListLock lock("drawVectors");
    return createAt(parentWindow, VECTOR_CLASS, AT_PARENTS_ANCHOR, 2 * numPoints + 12,
                    [&](DsNode* m) { loadVectors_DLS(m, arrayPtr, numPoints); });
}

Item drawGraphY(DsWindow parentWindow, const UserUnits* arrayPtr, int16_t numPoints) {
    DisplayListLock lock("drawGraphY");
    return createAt(parentWindow, GRAPH_Y_CLASS, AT_LOWER_LEFT, numPoints + 14, [&](DsNode* m) {
        // The target is dx - 1 because n points have n - 1 steps between them: in a parent 101
        // pixels wide, 5 points stand 25 apart and the last one falls on the last column.
        loadGraphY_DLS(m, arrayPtr, numPoints, int16_t(m->parent->dx - 1));
    });
}

Item drawGraphX(DsWindow parentWindow, const UserUnits* arrayPtr, int16_t numPoints) {
    DisplayListLock lock("drawGraphX");
    return createAt(parentWindow, GRAPH_X_CLASS, AT_LOWER_LEFT, numPoints + 14,
                    [&](DsNode* m) { loadGraphX_DLS(m, arrayPtr, numPoints, int16_t(-m->parent->dy)); });
}

Item drawScatter(DsWindow parentWindow, const UserUnits* arrayPtr, int16_t numPoints) {
    DisplayListLock lock("drawScatter");
    return createAt(parentWindow, SCATTER_CLASS, AT_LOWER_LEFT, 2 * numPoints + 12,
                    [&](DsNode* m) { loadScatter_DLS(m, arrayPtr, numPoints); });
}

Item graphScatter(DsWindow parentWindow, const UserUnits* arrayPtr, int16_t numPoints, int16_t pointsPerBucket,
                  AxisType aType) {
    DisplayListLock lock("graphScatter");
    // Every axis value other than X_ORDINATE is treated as the y axis; drawHistogram does the
    // same.
    const bool alongY = aType != X_ORDINATE;
    return createAt(parentWindow, alongY ? S_GRAPH_Y_CLASS : S_GRAPH_X_CLASS, AT_LOWER_LEFT,
                    numPoints * pointsPerBucket + 13, [&](DsNode* m) {
                        if (alongY) loadYScatterGraph_DLS(m, arrayPtr, numPoints, pointsPerBucket);
                        else loadXScatterGraph_DLS(m, arrayPtr, numPoints, pointsPerBucket);
                    });
}

Item graphScatterY(DsWindow p, const UserUnits* a, int16_t numXpoints, int16_t pointsPerX) {
    return graphScatter(p, a, numXpoints, pointsPerX, Y_ORDINATE);
}
Item graphScatterX(DsWindow p, const UserUnits* a, int16_t numYpoints, int16_t pointsPerY) {
    return graphScatter(p, a, numYpoints, pointsPerY, X_ORDINATE);
}

Item drawHistogram(DsWindow parentWindow, const UserUnits* arrayPtr, int16_t numPoints, int16_t pixelGap,
                   AxisType aType) {
    DisplayListLock lock("drawHistogram");
    const bool vertical = aType != X_ORDINATE;
    DsNode* n = newChild(parentWindow, vertical ? HIST_Y_CLASS : HIST_X_CLASS);
    if (n == nullptr) return 0;
    // The frame comes from the parent and gives both the origin and the offset. Both must belong
    // to the same frame, or the bars would not start at the baseline they are measured from.
    const HistogramFrame f = histogramFrame(n->parent, numPoints, pixelGap, vertical);
    n->ulc = f.origin;
    return finishChild(n, numPoints + 15, [&](DsNode* m) {
        if (vertical) loadHistY_DLS(m, arrayPtr, numPoints, f.targetSize, f.barWidth, f.offset);
        else loadHistX_DLS(m, arrayPtr, numPoints, f.targetSize, f.barWidth, f.offset);
    });
}

Item drawHistogramX(DsWindow p, const UserUnits* a, int16_t n, int16_t gap) { return drawHistogram(p, a, n, gap, X_ORDINATE); }
Item drawHistogramY(DsWindow p, const UserUnits* a, int16_t n, int16_t gap) { return drawHistogram(p, a, n, gap, Y_ORDINATE); }

Item drawBitmap(DsWindow parentWindow, DcUnits x, DcUnits y, AnchorPoint refPoint, AnchorPoint aPoint,
                const DsBitMap* bitMap) {
    DisplayListLock lock("drawBitmap");
    return createBitmap(parentWindow, x, y, refPoint, aPoint, bitMap, false);
}

Item drawPixmap(DsWindow parentWindow, DcUnits x, DcUnits y, AnchorPoint refPoint, AnchorPoint aPoint,
                const DsBitMap* bitMap) {
    DisplayListLock lock("drawPixmap");
    return createBitmap(parentWindow, x, y, refPoint, aPoint, bitMap, false);
}

Item readBitmap(DsWindow parentWindow, DcUnits x, DcUnits y, AnchorPoint refPoint, AnchorPoint aPoint,
                const DsBitMap* bitMap) {
    DisplayListLock lock("readBitmap");
    return createBitmap(parentWindow, x, y, refPoint, aPoint, bitMap, true);
}

DsWindow drawGrid(DsWindow parentWindow, int16_t xDivisions, int16_t yDivisions, Item* horizLines, Item* vertLines) {
    DisplayListLock lock("drawGrid");
    // Cleared before the first check, so both outputs are defined on every early return.
    if (horizLines != nullptr) *horizLines = 0;
    if (vertLines != nullptr) *vertLines = 0;
    const DsNode* parent = tagToPtr(parentWindow);
    if (!isLiveWindow(parent)) return 0;
    // Divisions outside 1 .. 10 would divide by zero or overrun the line buffer.
    if (xDivisions < 1 || xDivisions > MAX_GRID_DIVISIONS || yDivisions < 1 || yDivisions > MAX_GRID_DIVISIONS)
        return 0;
    const DcUnits dx = parent->dx, dy = parent->dy;
    const DsWindow grid = createWindow(parentWindow, 0, 0, dx, dy);
    if (grid == 0) return 0;
    // Vectors take their origin from the parent window's anchor location. With the grid anchored
    // at its top left corner, the coordinates 0 .. dx - 1 and 0 .. dy - 1 run over the whole
    // window.
    setAnchor(grid, LEFT_TOP);
    // The spacing has 16 fraction bits and is rounded for each line, so errors do not add up. For
    // dx 320 and 3 divisions the step is 106.33 and the lines stand at 106 and 213.
    const int32_t xInc = int32_t((int64_t(dx - 1) << 16) / xDivisions);
    const int32_t yInc = int32_t((int64_t(dy - 1) << 16) / yDivisions);
    DcUnits lines[4 * 3 * (MAX_GRID_DIVISIONS - 1)];
    int n = 0;
    // Each grid line takes two points: flag 1 moves to its start with the pen up, flag 0 draws to
    // its end.
    auto add = [&](int x, int y, int flags) {
        lines[3 * n] = DcUnits(x);
        lines[3 * n + 1] = DcUnits(y);
        lines[3 * n + 2] = DcUnits(flags);
        ++n;
    };
    // Only the inner lines are drawn, starting from 1; a single division has none, and its item
    // stays 0.
    for (int i = 1; i < xDivisions; ++i) {
        const int x = (i * xInc + (1 << 15)) >> 16;
        add(x, 0, 1);
        add(x, dy - 1, 0);
    }
    // The nested call takes the display-list lock again while this function holds it, so the lock
    // has to admit its own holder.
    const Item v = n > 0 ? drawVectors(grid, lines, int16_t(n)) : Item(0);
    // The buffer can be used again because the vertical lines were already copied into their own
    // segment.
    n = 0;
    for (int j = 1; j < yDivisions; ++j) {
        const int y = (j * yInc + (1 << 15)) >> 16;
        add(0, y, 1);
        add(dx - 1, y, 0);
    }
    const Item h = n > 0 ? drawVectors(grid, lines, int16_t(n)) : Item(0);
    if (vertLines != nullptr) *vertLines = v;
    if (horizLines != nullptr) *horizLines = h;
    return grid;
}

Item drawVarFrame(DsWindow parentWindow, int16_t width) {
    DisplayListLock lock("drawVarFrame");
    DsNode* parent = tagToPtr(parentWindow);
    // The limit of 4 matches the points buffer: four rings of five points with two coordinates
    // each.
    if (!isLiveWindow(parent) || width < 1 || width > 4) return 0;
    DcUnits points[2 * 5 * 4];
    int n = 0;
    const int right = parent->dx - 1, bottom = parent->dy - 1;
    for (int b = 0; b < width; ++b) {
        // Each ring lies one pixel further in and ends on its first corner. All rings form one
        // polyline, so the step from (b, b) to the next ring's corner is drawn too and falls
        // within the frame.
        const int corners[5][2] = {{b, b}, {right - b, b}, {right - b, bottom - b}, {b, bottom - b}, {b, b}};
        for (const auto& c : corners) {
            points[2 * n] = DcUnits(c[0]);
            points[2 * n + 1] = DcUnits(c[1]);
            ++n;
        }
    }
    const AnchorPoint kept = parent->point;
    // drawLines places its object at the parent's anchor location, and the corners count from the
    // top left. The anchor is therefore changed for this one call and put back whether or not the
    // call succeeds.
    parent->point = LEFT_TOP;
    const Item frame = drawLines(parentWindow, points, int16_t(n));
    parent->point = kept;
    return frame;
}

Item drawFrame(DsWindow parentWindow) { return drawVarFrame(parentWindow, 1); }

// Rewrites elements in place and cannot lengthen the graph: a range outside the stored count
// returns 1 and changes nothing. Elements outside the range keep the pixels they were converted to
// before.
int16_t reDrawSubGraph(Item graphTag, const UserUnits* arrayPtr, int16_t startElement, int16_t numElements) {
    DisplayListLock lock("reDrawSubGraph");
    DsNode* n = redrawTarget(graphTag, GRAPH_X_CLASS, GRAPH_Y_CLASS);
    if (n == nullptr || !fits(n, startElement, numElements)) return 1;
    // Must come before the sub-writer, which copies ulc into the segment. A null arrayPtr writes
    // zeros and leaves the segment's origin entry as it was.
    reanchor(n);
    loadSubGraph_DLS(n, arrayPtr, startElement, numElements);
    redrawIfImmediate();
    return 0;
}

int16_t reDrawSubGraphY(Item g, const UserUnits* a, int16_t s, int16_t c) { return reDrawSubGraph(g, a, s, c); }

int16_t reSubHistogram(Item histTag, const UserUnits* arrayPtr, int16_t startElement, int16_t numElements) {
    DisplayListLock lock("reSubHistogram");
    DsNode* n = redrawTarget(histTag, HIST_X_CLASS, HIST_Y_CLASS);
    if (n == nullptr || !fits(n, startElement, numElements) || n->parent == nullptr) return 1;
    // The gap is passed as 0 because only the baseline and the offset of this result are used; bar
    // width and target size stay as they stand in the segment.
    const HistogramFrame f = histogramFrame(n->parent, n->adr[12], 0, nodeClass(n) == HIST_Y_CLASS);
    // The gap is not kept: the bars' start across keeps its place, the baseline follows the frame.
    if (nodeClass(n) == HIST_Y_CLASS) n->ulc.y = f.origin.y;
    else n->ulc.x = f.origin.x;
    loadSubHist_DLS(n, arrayPtr, startElement, numElements, f.offset);
    redrawIfImmediate();
    return 0;
}

int16_t reDrawScatter(Item scatterTag, const UserUnits* arrayPtr, int16_t startElement, int16_t numElements) {
    DisplayListLock lock("reDrawScatter");
    DsNode* n = redrawTarget(scatterTag, SCATTER_CLASS, SCATTER_CLASS);
    if (n == nullptr || !fits(n, startElement, numElements)) return 1;
    reanchor(n);
    loadSubScatter_DLS(n, arrayPtr, startElement, numElements);
    redrawIfImmediate();
    return 0;
}

int16_t reDrawSubGraphScatter(DsObject graphTag, const UserUnits* arrayPtr, int16_t startBucket, int16_t numBuckets) {
    DisplayListLock lock("reDrawSubGraphScatter");
    DsNode* n = redrawTarget(graphTag, S_GRAPH_X_CLASS, S_GRAPH_Y_CLASS);
    // The range counts buckets, so arrayPtr has to supply numBuckets times the stored points per
    // bucket.
    if (n == nullptr || !fits(n, startBucket, numBuckets)) return 1;
    reanchor(n);
    loadSubGraphScatter_DLS(n, arrayPtr, startBucket, numBuckets);
    redrawIfImmediate();
    return 0;
}

// Changes the grouping within the words the segment already has; it never allocates. It returns 1
// if the free words do not suffice, and 0 also when the tag is no scatter graph or the number is
// unchanged.
int16_t pointsPerGraphScatter(Item tag, int16_t pointsPer) {
    DisplayListLock lock("pointsPerGraphScatter");
    DsNode* n = redrawTarget(tag, S_GRAPH_X_CLASS, S_GRAPH_Y_CLASS);
    if (n == nullptr || n->adr[11] == pointsPer) return 0;
    const int buckets = n->adr[10];
    // With 10 buckets going from 3 to 5 points the change is 20 words, and the return moves from
    // word 42 to word 62. A smaller number gives a negative change, which goes back to avail.
    const int change = (pointsPer - n->adr[11]) * buckets;
    if (change > n->avail) return 1;
    n->avail = SegSize(n->avail - change);
    // The values are not rearranged: those in place are read in the new grouping until the buckets
    // are written again.
    n->adr[11] = pointsPer;
    n->adr[12 + pointsPer * buckets] = dlWord(RETURN_DL);
    return 0;
}

DsError placeOn(DsObject arrow, DsObject target, int16_t elementNumber) {
    DisplayListLock lock("placeOn");
    DsNode* a = tagToPtr(arrow);
    DsNode* t = tagToPtr(target);
    if (!isLive(a) || !isLive(t)) return DS_ERR_BAD_TAG;
    DcPoint at{};
    const ObjectClass c = nodeClass(t);
    if (c != GRAPH_Y_CLASS && c != GRAPH_X_CLASS && c != SCATTER_CLASS) return DS_ERR_CLASS_NO_SUPPORT;
    if (elementNumber < 0 || elementNumber >= elementCount(t)) return DS_ERR_BAD_ELEMENT_NUMBER;
    // Used for the two graph classes only. In a scatter plot words 10 and 11 are the count and the
    // first x, so this result means nothing there and the branch for it ignores it.
    const auto step = DcUnits((int64_t(elementNumber) * getGraphIncrement(t)) >> 16);
    // With an increment of 25 << 16, element 3 lies at x 75 and at the y stored for it.
    if (c == GRAPH_Y_CLASS) at = {step, getGraphValue(t, elementNumber)};
    else if (c == GRAPH_X_CLASS) at = {getGraphValue(t, elementNumber), step};
    else at = {t->adr[11 + 2 * elementNumber], t->adr[12 + 2 * elementNumber]};
    // The stored elements count from the target's origin, so that is added to get a position on
    // the display.
    at = {DcUnits(at.x + t->ulc.x), DcUnits(at.y + t->ulc.y)};
    // An arrow already in place is left alone. A move rewrites its origin entry but asks for no
    // redraw.
    if (at.x != a->ulc.x || at.y != a->ulc.y) {
        a->ulc = at;
        loadOrigin(a);
    }
    return DS_ERR_NONE;
}
