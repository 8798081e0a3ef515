// Display-list segments: the writers of each kind of segment, the in-place
// entry writers, the sub-writers that rewrite a range of data, and the
// allocator that grows segments and keeps the parents' call lists current.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>

#include "src/display/velloch/display.h"
#include "src/display/velloch/text.h"

namespace {

// Word positions of the header.
constexpr int SHOW_WORD = 0, PLANE_WORD = 1, ORIGIN_WORD = 3, PEN_WORD = 6, FILL_WORD = 9;

// The buffers of the read-bitmap nodes, by tag.
int16_t* readBuffers[MAX_DS_NODE];
// Whether a read-bitmap entry was written since the tree was last reset
// (a flush with one in the list may draw what the last one showed).
bool readBitmapWritten = false;

// Fills words 0 to 8, which every kind of segment shares: show, plane, origin and pens. The
// contents start at word 9. The values come from the node, so ulc, plane and pens have to be set
// before a writer runs.
void writeHeader(DsNode* n) {
    int16_t* w = n->adr;
    // A return as the first word makes the interpreter leave at once, so a hidden object keeps its
    // full contents and can be shown by changing this one word.
    w[SHOW_WORD] = dlWord((n->flags & (obDirectHide | obInheritHide)) ? RETURN_DL : NOP_DL);
    loadPlane(n);
    loadOrigin(n);
    loadPen(n);
}

// Ends a segment after `used` words.
void finish(DsNode* n, int used) {
    n->adr[used] = dlWord(RETURN_DL);
    // The return itself takes a word, hence used + 1: a graph of 100 values uses 113 words, and in
    // a segment of 114 nothing is left free.
    n->avail = SegSize(n->size - (used + 1));
}

// High word first, the order the interpreter's read32 expects: -1.5 is 0xFFFE8000 and is stored as
// 0xFFFE, 0x8000.
void writeIncrement(int16_t* at, int32_t inc) {
    at[0] = int16_t(uint32_t(inc) >> 16);
    at[1] = int16_t(inc & 0xFFFF);
}

int32_t readIncrement(const int16_t* at) { return int32_t((uint32_t(uint16_t(at[0])) << 16) | uint16_t(at[1])); }

// Increment of n points over targetSize pixels; 0 (nothing divided) for fewer than two points.
int32_t graphIncrement(int32_t targetSize, int n) {
    // n points have n - 1 intervals, so 5 points over 100 pixels give 25 << 16. The shift is made
    // in 64 bits because a large target would not fit in 32.
    return n < 2 ? 0 : int32_t((int64_t(targetSize) << 16) / (n - 1));
}

const DsNode* parentOf(const DsNode* n) { return n->parent; }

using Convert = DcUnits (*)(const DsNode*, UserUnits, UserUnits);

void convertValues(const DsNode* n, int16_t* out, const UserUnits* in, int count, Convert conv, UserUnits offset) {
    // Values are converted with the parent's frame and scale, since the object's own are zero. A
    // null input reserves the range as zeros.
    for (int i = 0; i < count; ++i) out[i] = in == nullptr ? 0 : conv(parentOf(n), in[i], offset);
}

void refreshOrigin(DsNode* n, const UserUnits* data) {
    if (data != nullptr) loadOrigin(n);
}

// Clamps v to the frame low .. low + extent - 1 and converts it against
// `base` (the frame's low edge, or a histogram's zero shifted by its offset).
DcUnits convertAlong(UserUnits v, UserUnits low, UserUnits extent, ScaleFactor scale, int64_t base) {
    int64_t c = v;
    // An extent of zero or less means that there is no frame to clamp to, and the value is
    // converted as it is. With low 0, extent 100 and a scale of 2 << 20, the value 150 clamps to
    // 99 and gives 198.
    if (extent > 0) {
        if (c > int64_t(low) + extent - 1) c = int64_t(low) + extent - 1;
        if (c < low) c = low;
    }
    // The product stays in 64 bits until it is shifted; 1 << 19 is half a pixel and rounds to the
    // nearest.
    return DcUnits(int32_t(((c - base) * scale + (1 << 19)) >> 20));
}

}  // namespace

// ---- conversions --------------------------------------------------------------------
DcUnits userToDcX(const DsNode* w, UserUnits v) {
    // The base is the low edge, so the frame's first unit converts to 0 and results count from the
    // parent's left or bottom edge.
    return w == nullptr ? DcUnits(0) : convertAlong(v, w->left, w->width, w->sx, w->left);
}
DcUnits userToDcY(const DsNode* w, UserUnits v) {
    return w == nullptr ? DcUnits(0) : convertAlong(v, w->bottom, w->height, w->sy, w->bottom);
}

namespace {

DcUnits xConv(const DsNode* w, UserUnits v, UserUnits) { return userToDcX(w, v); }
DcUnits yConv(const DsNode* w, UserUnits v, UserUnits) { return userToDcY(w, v); }
// Histograms: ((clamped v + offset) x scale + 2^19) >> 20.
DcUnits histXConv(const DsNode* w, UserUnits v, UserUnits o) {
    // The base is the negated offset, the user value of the baseline: offset -20 from
    // histogramFrame means base 20, and a frame that contains zero has offset and base 0. The
    // clamp still uses the parent's real frame.
    return w == nullptr ? DcUnits(0) : convertAlong(v, w->left, w->width, w->sx, -int64_t(o));
}
DcUnits histYConv(const DsNode* w, UserUnits v, UserUnits o) {
    return w == nullptr ? DcUnits(0) : convertAlong(v, w->bottom, w->height, w->sy, -int64_t(o));
}

}  // namespace

// ---- storage and call lists ---------------------------------------------------------
int16_t* allocateSeg(DsNode* node, SegSize dlNeeded) {
    // Makes sure the segment has at least dlNeeded words and returns its block, or null when
    // memory runs out. It never shrinks a segment. The block may move, so an adr pointer taken
    // before the call must not be used after it.
    const int deficit = dlNeeded - node->size;
    if (deficit <= 0) return node->adr;
    const int words = node->size + deficit;
    // The byte count is narrowed to 16 bits, which holds for the largest size finishChild lets
    // through: 2 * 32767 = 65534.
    auto* block = static_cast<int16_t*>(velloch_realloc(node->adr, uint16_t(2 * words)));
    char text[96];
    if (block == nullptr) {
        std::snprintf(text, sizeof text, "NO_MORE_MEMORY allocateSeg(nPtr=%p, dlNeeded=%d) line %d",
                      static_cast<void*>(node), int(dlNeeded), 7966);
        recordError(DS_ERR_NO_MORE_MEMORY, text);
        // Leaves before adr, size or avail are changed, so the node still describes its former
        // segment.
        return nullptr;
    }
    // Has to be read before adr is replaced.
    const bool fresh = node->adr == nullptr;
    node->adr = block;
    node->size = SegSize(words);
    // Only the free count grows: the contents and their return stay where they were, and the new
    // words lie behind them.
    node->avail = SegSize(node->avail + deficit);
    if (fresh) std::memset(block, 0, size_t(2 * words));
    DsNode* parent = node->parent;
    // The call list refers to the node by its tag, so only a new node's first
    // block changes it; the parent grows once its free words drop to 3.
    if (parent == nullptr || !fresh) return block;
    // Rebuilding comes first because it enters the new child and updates parent->avail, which the
    // next test reads. One call entry takes 3 words. Growing a parent that already has a segment
    // is not fresh, so the recursion ends there.
    reBuildCallList(parent);
    if (parent->avail <= 3 && allocateSeg(parent, SegSize(parent->size + SEG_GROW_WORDS)) == nullptr) {
        std::snprintf(text, sizeof text, "NO_MORE_MEMORY allocateSeg(nPtr=%p, dlNeeded=%d) line %d",
                      static_cast<void*>(parent), int(parent->size + SEG_GROW_WORDS), 8005);
        // The child's own block was allocated, so a failure to grow the parent is recorded but not
        // returned.
        recordError(DS_ERR_NO_MORE_MEMORY, text);
    }
    return block;
}

// Writes the whole list anew from the child chain, in sibling order, so a later sibling is drawn
// after an earlier one. It also sets the return and avail again.
void reBuildCallList(DsNode* parent) {
    if (parent == nullptr || parent->adr == nullptr) return;
    int at = WINDOW_CALL_LIST;
    // Besides the 3 words of the entry, one is kept for the return: in a segment of 20 words an
    // entry can still start at 16, with the return at 19. Children that find no room are left out
    // of the list.
    for (DsNode* c = parent->child; c != nullptr && at + 3 < parent->size; c = c->sibling) {
        if (c->adr == nullptr) continue;
        parent->adr[at] = dlWord(CALL_DL);
        DlReference::write(parent->adr + at + 1, ptrToTag(c));
        at += 3;
    }
    finish(parent, at);
}

void loadWindowDLsegment(DsNode* node) {
    writeHeader(node);
    if (node->flags & obOpaque) loadFill(node);
    else loadTransparent(node);
    // This ends the segment with an empty call list. A window that already has children needs
    // reBuildCallList afterwards, or they are no longer called.
    finish(node, WINDOW_CALL_LIST);
}

void loadDisplayDLsegment(DsNode* node, PlaneId planeId) {
    // Set before writeHeader, which copies the plane into the segment.
    node->plane = planeId;
    writeHeader(node);
    int16_t* w = node->adr + FILL_WORD;
    const bool opaque = (node->flags & obOpaque) != 0;
    w[0] = dlWord(opaque ? FILL_FRAME_DL : NOP_DL);
    // FILL_FRAME_DL has no operands, so the two other words of the fill entry are padded. The call
    // list then starts at the same word as in other windows.
    w[1] = w[2] = dlWord(NOP_DL);
    finish(node, WINDOW_CALL_LIST);
}

// ---- in-place entries ---------------------------------------------------------------
void loadPlane(DsNode* n) {
    n->adr[PLANE_WORD] = dlWord(PLANE_ID_DL);
    n->adr[PLANE_WORD + 1] = n->plane;
}
// Carries ulc into the list. A change of ulc in the node has no effect on the drawing until this
// runs; the same holds for the plane, pen and fill writers and their fields. All of them need an
// allocated segment.
void loadOrigin(DsNode* n) {
    n->adr[ORIGIN_WORD] = dlWord(REL_ORIGIN_DL);
    n->adr[ORIGIN_WORD + 1] = n->ulc.x;
    n->adr[ORIGIN_WORD + 2] = n->ulc.y;
}
void loadPen(DsNode* n) {
    n->adr[PEN_WORD] = dlWord(PEN_DL);
    n->adr[PEN_WORD + 1] = n->pen;
    n->adr[PEN_WORD + 2] = n->bgpen;
}
void loadFill(DsNode* n) {
    n->adr[FILL_WORD] = dlWord(FILL_DL);
    // Width and height are copies, so the entry has to be loaded again after the window changes
    // its size.
    n->adr[FILL_WORD + 1] = n->dx;
    n->adr[FILL_WORD + 2] = n->dy;
}
void loadTransparent(DsNode* n) {
    // Overwrites all three words of the fill entry, so an old width or height cannot be taken for
    // an opcode, and the call list keeps its place.
    for (int i = 0; i < 3; ++i) n->adr[FILL_WORD + i] = dlWord(NOP_DL);
}
// Changes the list word and not the node's flags. The flags have to agree, since the next
// writeHeader sets this word from them again.
void hideSegment(DsNode* n) { n->adr[SHOW_WORD] = dlWord(RETURN_DL); }
void showSegment(DsNode* n) { n->adr[SHOW_WORD] = dlWord(NOP_DL); }

// ---- object writers -----------------------------------------------------------------
namespace {

// Layout after the header: opcode at 9, increment at 10 and 11, count at 12, values from 13.
// elementCount, getGraphValue and loadSubGraph_DLS read the same positions, so a change here has
// to be made there too.
void loadGraph(DsNode* n, uint16_t opcode, const UserUnits* data, int16_t count, int16_t targetSize, Convert conv) {
    writeHeader(n);
    n->adr[9] = dlWord(opcode);
    writeIncrement(n->adr + 10, graphIncrement(targetSize, count));
    n->adr[12] = count;
    convertValues(n, n->adr + 13, data, count, conv, 0);
    finish(n, 13 + count);
}

void loadHist(DsNode* n, uint16_t opcode, const UserUnits* data, int16_t count, int16_t targetSize, int16_t barWidth,
              UserUnits offset, Convert conv, bool convert) {
    writeHeader(n);
    n->adr[9] = dlWord(opcode);
    // Each bar's share of the target; a histogram of no bars divides nothing.
    const int32_t inc = count <= 0 ? 0 : int32_t(((int64_t(targetSize) << 16) + (1 << 15)) / count);
    // Unlike a graph, n bars take n shares and not n - 1. A target of 98 and 4 bars give 24.625
    // with the added half pixel, so the bars start at 0, 24, 49 and 73.
    writeIncrement(n->adr + 10, inc);
    n->adr[12] = count;
    // The bar width moves the values of a histogram to word 14, one later than in a graph.
    n->adr[13] = barWidth;
    convertValues(n, n->adr + 14, convert ? data : nullptr, count, conv, offset);
    finish(n, 14 + count);
}

void loadPairs(DsNode* n, uint16_t opcode, const UserUnits* data, int16_t count) {
    writeHeader(n);
    n->adr[9] = dlWord(opcode);
    n->adr[10] = count;
    for (int i = 0; i < count; ++i) {
        // x and y alternate from word 11. placeOn and loadSubScatter_DLS count on the same places.
        n->adr[11 + 2 * i] = data == nullptr ? 0 : userToDcX(parentOf(n), data[2 * i]);
        n->adr[12 + 2 * i] = data == nullptr ? 0 : userToDcY(parentOf(n), data[2 * i + 1]);
    }
    finish(n, 11 + 2 * count);
}

void loadScatterGraph(DsNode* n, uint16_t opcode, const UserUnits* data, int16_t buckets, int16_t perBucket,
                      Convert conv) {
    writeHeader(n);
    n->adr[9] = dlWord(opcode);
    // No increment is stored: the interpreter works it out from the bucket count and the points
    // per bucket, so both words have to stay true to the data behind them.
    n->adr[10] = buckets;
    n->adr[11] = perBucket;
    const int count = buckets * perBucket;
    convertValues(n, n->adr + 12, data, count, conv, 0);
    finish(n, 12 + count);
}

}  // namespace

void loadGraphX_DLS(DsNode* n, const UserUnits* a, int16_t count, int16_t targetSize) {
    loadGraph(n, DRAW_GRAPH_X_DL, a, count, targetSize, xConv);
}
void loadGraphY_DLS(DsNode* n, const UserUnits* a, int16_t count, int16_t targetSize) {
    loadGraph(n, DRAW_GRAPH_Y_DL, a, count, targetSize, yConv);
}
void loadHistX_DLS(DsNode* n, const UserUnits* a, int16_t count, int16_t targetSize, int16_t barWidth,
                   UserUnits offset) {
    loadHist(n, GRAPH_HIST_X_DL, a, count, targetSize, barWidth, offset, histXConv, true);
}
void loadHistY_DLS(DsNode* n, const UserUnits* a, int16_t count, int16_t targetSize, int16_t barWidth,
                   UserUnits offset) {
    // When the gaps leave no width for the bars, the data is not converted and zeros are stored.
    // The horizontal form has no such test, since its widths are normally negative.
    loadHist(n, GRAPH_HIST_Y_DL, a, count, targetSize, barWidth, offset, histYConv, barWidth > 0);
}
void loadScatter_DLS(DsNode* n, const UserUnits* a, int16_t count) { loadPairs(n, DRAW_SCATTER_DL, a, count); }
void loadXScatterGraph_DLS(DsNode* n, const UserUnits* a, int16_t buckets, int16_t perBucket) {
    loadScatterGraph(n, GRAPH_SCATTER_X_DL, a, buckets, perBucket, xConv);
}
void loadYScatterGraph_DLS(DsNode* n, const UserUnits* a, int16_t buckets, int16_t perBucket) {
    loadScatterGraph(n, GRAPH_SCATTER_Y_DL, a, buckets, perBucket, yConv);
}

// The pairs are device units relative to the object's origin, so they are copied without scaling
// or clamping.
void loadLines_DLS(DsNode* n, const DcUnits* pairs, int16_t count) {
    writeHeader(n);
    n->adr[9] = dlWord(DRAW_LINES_DL);
    n->adr[10] = count;
    for (int i = 0; i < 2 * count; ++i) n->adr[11 + i] = pairs == nullptr ? 0 : pairs[i];
    finish(n, 11 + 2 * count);
}

// Packs each x, y, flags triple into two words. A coordinate keeps its low 12 bits, which covers
// -2048 to 2047; 0x2000 marks the y word, 0x1000 a relative value and 0x4000 pen up. The triple 5,
// -3, 1 becomes 0x0005 and 0x6FFD.
void loadVectors_DLS(DsNode* n, const DcUnits* triples, int16_t count) {
    writeHeader(n);
    n->adr[9] = dlWord(NOP_DL);
    n->adr[10] = dlWord(DRAW_VECTORS_DL);
    for (int i = 0; i < count; ++i) {
        // With no data the y word still carries its mark, so each placeholder is a complete point
        // at 0, 0 rather than two x words.
        int x = 0, y = 0x2000;
        if (triples != nullptr) {
            const int flags = triples[3 * i + 2];
            const int relative = (flags & 2) ? 0x1000 : 0;
            x = (triples[3 * i] & 0x0FFF) | relative;
            y = (triples[3 * i + 1] & 0x0FFF) | 0x2000 | relative | ((flags & 1) ? 0x4000 : 0);
        }
        n->adr[11 + 2 * i] = int16_t(x);
        n->adr[12 + 2 * i] = int16_t(y);
    }
    finish(n, 11 + 2 * count);
}

void loadBitMap_DLS(DsNode* n, int16_t bitsPerPixel, const int16_t* data, int16_t nWords) {
    writeHeader(n);
    n->adr[9] = dlWord(DRAW_BITMAP_DL);
    n->adr[10] = n->dx;
    n->adr[11] = n->dy;
    n->adr[12] = bitsPerPixel;
    n->adr[13] = nWords;
    // The pixels are copied into the segment, so the caller's data is not needed after this.
    for (int i = 0; i < nWords; ++i) n->adr[14 + i] = data == nullptr ? 0 : data[i];
    finish(n, 14 + nWords);
}

void loadReadBitMap_DLS(DsNode* n, int16_t bitsPerPixel, int16_t* buffer, int16_t nWords) {
    writeHeader(n);
    n->adr[9] = dlWord(READ_BITMAP_DL);
    n->adr[10] = n->dx;
    n->adr[11] = n->dy;
    n->adr[12] = bitsPerPixel;
    n->adr[13] = nWords;
    const DsObject tag = ptrToTag(n);
    // The list words carry the tag and this table the pointer, which the interpreter looks up when
    // it runs the entry. The buffer is not copied.
    readBuffers[tag] = buffer;
    readBitmapWritten = true;
    DlReference::write(n->adr + 14, tag);
    finish(n, 16);
}

// Stays true after the object itself is gone; only forgetReadBitmaps clears it.
bool dlReadsShownFrame() { return readBitmapWritten; }

void forgetReadBitmaps() {
    // A read-bitmap entry that is still in a list finds a null buffer from here on and draws
    // nothing.
    std::fill(std::begin(readBuffers), std::end(readBuffers), nullptr);
    readBitmapWritten = false;
}

// Tells whether running this segment paints every pixel of a frame of the given size. It reads the
// list words and not the node, so it answers for what would really be drawn. A frame fill counts
// wherever the origin is; a plain fill must start at 0, 0, so 320 by 200 does not cover 320 by
// 240.
bool segmentShownAndFillsFrame(const DsNode* n, int width, int height) {
    const int16_t* w = n->adr;
    if (w == nullptr || w[SHOW_WORD] != dlWord(NOP_DL)) return false;
    if (w[FILL_WORD] == dlWord(FILL_FRAME_DL)) return true;
    const bool atCorner = w[ORIGIN_WORD] == dlWord(REL_ORIGIN_DL) && w[ORIGIN_WORD + 1] == 0 && w[ORIGIN_WORD + 2] == 0;
    return atCorner && w[FILL_WORD] == dlWord(FILL_DL) && w[FILL_WORD + 1] >= width && w[FILL_WORD + 2] >= height;
}

// Tag 0 stands for no object, and the upper test keeps the index inside the table.
int16_t* readBitmapBuffer(DsObject tag) { return tag > 0 && tag < MAX_DS_NODE ? readBuffers[tag] : nullptr; }

// ---- sub-writers --------------------------------------------------------------------
void loadSubGraph_DLS(DsNode* n, const UserUnits* a, int16_t start, int16_t count) {
    refreshOrigin(n, a);
    // The stored count and the return are left alone, so the caller must have checked that start
    // and count lie within them, as reDrawSubGraph does through fits.
    const int total = n->adr[12];
    const DsNode* p = parentOf(n);
    const bool y = nodeClass(n) == GRAPH_Y_CLASS;
    // Worked out for all the elements, not just the rewritten ones, because the increment applies
    // to the whole graph and the parent may have a new size.
    if (p != nullptr) writeIncrement(n->adr + 10, graphIncrement((y ? p->dx : p->dy) - 1, total));
    convertValues(n, n->adr + 13 + start, a, count, y ? yConv : xConv, 0);
}

// Increment and bar width keep their values. The offset has to come from the same frame as the ulc
// just set, or the new bars would not match the baseline.
void loadSubHist_DLS(DsNode* n, const UserUnits* a, int16_t start, int16_t count, UserUnits offset) {
    refreshOrigin(n, a);
    convertValues(n, n->adr + 14 + start, a, count, nodeClass(n) == HIST_Y_CLASS ? histYConv : histXConv, offset);
}

void loadSubGraphScatter_DLS(DsNode* n, const UserUnits* a, int16_t startBucket, int16_t numBuckets) {
    const int p = n->adr[11];
    refreshOrigin(n, a);
    // Buckets are turned into words by the stored points per bucket: with 4 points, bucket 3
    // starts at word 12 + 12 = 24.
    convertValues(n, n->adr + 12 + startBucket * p, a, numBuckets * p,
                  nodeClass(n) == S_GRAPH_Y_CLASS ? yConv : xConv, 0);
}

void loadSubScatter_DLS(DsNode* n, const UserUnits* a, int16_t start, int16_t count) {
    refreshOrigin(n, a);
    for (int i = 0; i < count; ++i) {
        // The input counts from its own beginning and the output from start, so a holds only the
        // new pairs.
        n->adr[11 + 2 * (start + i)] = a == nullptr ? 0 : userToDcX(parentOf(n), a[2 * i]);
        n->adr[12 + 2 * (start + i)] = a == nullptr ? 0 : userToDcY(parentOf(n), a[2 * i + 1]);
    }
}

// Valid for graphs and histograms, which keep the increment at word 10; getGraphValue fits graphs
// alone, as histogram values begin one word later.
int32_t getGraphIncrement(const DsNode* gnp) { return readIncrement(gnp->adr + 10); }
DcUnits getGraphValue(const DsNode* gnp, int16_t elementNumber) { return gnp->adr[13 + elementNumber]; }

// ---- text ---------------------------------------------------------------------------
namespace {

constexpr int TEXT_FIRST_ENTRY = 9;

// Move, font and draw-text of one run at `at`; the next free word.
int writeTextEntry(DsNode* n, int at, DcPoint place, FontId font, const int16_t* chars, int count) {
    // A run takes 7 words and one for each character. The room is not checked, so the segment must
    // have been allocated for all runs and the return.
    int16_t* w = n->adr;
    w[at++] = dlWord(MOVE_DL);
    w[at++] = place.x;
    w[at++] = place.y;
    w[at++] = dlWord(FONT_DL);
    w[at++] = font;
    w[at++] = dlWord(DRAW_TEXT_DL);
    w[at++] = int16_t(count);
    for (int i = 0; i < count; ++i) w[at++] = chars[i];
    return at;
}

// A text without characters still gets a complete entry with count 0, so the segment has the same
// form as any other text. No character is read, which is why the pointer may be null.
int writeEmptyText(DsNode* n, int at) { return writeTextEntry(n, at, {0, 0}, n->font, nullptr, 0); }

// The set commands add their bits and leave the others as they were, so SET_INVERSE on underlined
// text keeps the underline. An unknown command returns the word unchanged.
int16_t enhanced(int16_t c, EnhanceCommand ec) {
    switch (ec) {
        case CLEAR_ALL_ENHANCEMENTS: return int16_t(c & ~ENHANCE_ATTR_MASK);
        case CLEAR_UNDERLINE: return int16_t(c & ~UNDERLINE_ATTR);
        case CLEAR_INVERSE: return int16_t(c & ~INVERSE_ATTR);
        case SET_UNDERLINE: return int16_t(c | UNDERLINE_ATTR);
        case SET_INVERSE: return int16_t(c | INVERSE_ATTR);
        case SET_UNDERLINE_INVERSE: return int16_t(c | UNDERLINE_ATTR | INVERSE_ATTR);
        default: return c;
    }
}

}  // namespace

void loadText_DLS(DsNode* n, const DsLineList& list) {
    writeHeader(n);
    int at = TEXT_FIRST_ENTRY;
    for (int i = 0; i < list.lineCount; ++i) {
        const OneLine& l = list.lines[i];
        // Each line brings its own place and font, so the lines of one object may differ in both.
        at = writeTextEntry(n, at, l.ulc, l.lineFont, l.wc, l.charCount);
    }
    if (list.lineCount == 0) at = writeEmptyText(n, at);
    finish(n, at);
}

void loadFixedTextWidth_DLS(DsNode* n, const DsWordList& list) {
    writeHeader(n);
    const int gaps = list.wordCount > 0 ? list.wordCount - 1 : 0;
    // Shares the pixels left over by the words among the gaps between them. With 32 pixels and 4
    // words there are 3 gaps of 10 and a remainder of 2, so the first two gaps become 11 and the
    // last word ends at the right edge. A single word has no gap, and nothing is divided.
    const int gap = gaps > 0 ? (n->dx - list.dx) / gaps : 0;
    int remainder = n->dx - list.dx - gaps * gap;
    int at = TEXT_FIRST_ENTRY, x = 0;
    for (int i = 0; i < list.wordCount; ++i) {
        const DsWord& w = list.words[i];
        at = writeTextEntry(n, at, {DcUnits(x), 0}, n->font, w.wc, w.charCount);
        x += w.width + gap;
        if (remainder > 0) {
            ++x;
            --remainder;
        }
    }
    if (list.wordCount == 0) at = writeEmptyText(n, at);
    finish(n, at);
}

// Word i belongs to tab i. Words beyond tabCount, or all of them when tabs is null, follow one
// another by their own widths.
void loadFormatText_DLS(DsNode* n, const DsWordList& list, const TabSpecifier* tabs, int16_t tabCount) {
    writeHeader(n);
    int at = TEXT_FIRST_ENTRY, x = 0;
    for (int i = 0; i < list.wordCount; ++i) {
        const DsWord& w = list.words[i];
        const bool tabbed = tabs != nullptr && i < tabCount;
        int offset = 0;
        // In a tab 100 wide, a word of 40 starts 30 in when centred and 55 in when right-aligned,
        // which leaves 5 pixels free behind it. Other types start at the tab's left edge.
        if (tabbed && (tabs[i].type == 'C' || tabs[i].type == 'c')) offset = (tabs[i].width - w.width) / 2;
        else if (tabbed && (tabs[i].type == 'R' || tabs[i].type == 'r')) offset = tabs[i].width - w.width - 5;
        at = writeTextEntry(n, at, {DcUnits(x + offset), 0}, n->font, w.wc, w.charCount);
        // The full tab width is added even if the word is wider or narrower, so the following
        // columns keep their places.
        x += tabbed ? tabs[i].width : w.width;
    }
    if (list.wordCount == 0) at = writeEmptyText(n, at);
    finish(n, at);
}

void setEnhanceText(DsNode* n, EnhanceCommand ec) {
    if (n->adr == nullptr) return;
    int16_t* w = n->adr;
    // Walks entry by entry, since a character word can only be told from an opcode by its
    // position. Each step must equal the length that writeTextEntry gave the entry: 3 for a move,
    // 2 for a font, and 2 plus the count for the text.
    for (int at = TEXT_FIRST_ENTRY; at < n->size;) {
        const auto op = uint16_t(w[at]);
        if (op == MOVE_DL) at += 3;
        else if (op == FONT_DL) at += 2;
        else if (op == DRAW_TEXT_DL) {
            const int count = w[at + 1];
            // Words are changed in place and the length stays the same, so neither the return nor
            // avail needs an update. The second test keeps a count from leading past the segment's
            // end.
            for (int i = 0; i < count && at + 2 + i < n->size; ++i) w[at + 2 + i] = enhanced(w[at + 2 + i], ec);
            at += 2 + count;
        } else {
            return;   // the return, or anything that is no text entry
        }
    }
}
