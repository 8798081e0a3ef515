// The windowing and graphics layer: every display object (windows, display
// planes, text, bitmaps, polylines, vectors, graphs, scatter plots,
// histograms) is a node of one tree taken from a fixed pool, and owns one
// display-list segment of 16-bit words that says how to draw it.  A window's
// segment calls its children's segments; drawing the screen runs the
// interpreter (dli) over the root's segment into the LCD driver's hidden
// frame, which the flush then shows.
//
// Every public operation that reads or changes the tree holds the
// display-list lock (display_dl_sem, src/display/display_lock.h) for its
// duration, but for pen, show and hide calls that would change nothing,
// which return at once (display.cpp says when).  Bad or dead tags are
// ignored: status results stay 0 and creators return tag 0.  Changes show
// at the next flushSync.
#pragma once

#include <atomic>
#include <cstdint>

#include "sorrel/display/draw_types.h"

// Tags, units, pens, fonts and anchor points are the widgets' words
// (sorrel/display/draw_types.h), which this layer draws for.
using ScaleFactor = int32_t;  // pixels per user unit, 20 fraction bits
using PlaneId = int16_t;
using ParentTag = DsObject;
using SegSize = int16_t;      // a count of 16-bit words

struct DcPoint {
    DcUnits x, y;
};

enum objectClass : uint16_t {
    UNDEFINED_C = 0, WINDOW_CLASS = 1, BITMAP_CLASS = 2, TEXT_CLASS = 3, GRAPH_X_CLASS = 4, GRAPH_Y_CLASS = 5,
    LINES_CLASS = 6, SCATTER_CLASS = 7, S_GRAPH_X_CLASS = 8, S_GRAPH_Y_CLASS = 9, VECTOR_CLASS = 10,
    HIST_X_CLASS = 11, HIST_Y_CLASS = 12
};
using ObjectClass = objectClass;

enum DevicePlaneId : int16_t { STATIC_PLANE_ID = 0, DYNAMIC_PLANE_ID = 1, ALL_PLANES_ID = 2 };
enum AxisType : int16_t { X_ORDINATE = 0, Y_ORDINATE = 1 };

enum DsError : int16_t {
    DS_ERR_NONE = 0, DS_ERR_TOO_MANY_ERRORS = 1, DS_ERR_TOO_MANY_OBJECTS = 2, DS_ERR_NO_MORE_MEMORY = 3,
    DS_ERR_TOO_MANY_CHARS = 4, DS_ERR_BAD_ESCAPE_SEQ = 5, DS_ERR_BAD_CONTROL_CHAR = 6, DS_ERR_TOO_MANY_LINES = 7,
    DS_ERR_TEXT_TOO_LARGE = 8, DS_ERR_BAD_TAG = 9, DS_ERR_BAD_ELEMENT_NUMBER = 10, DS_ERR_CLASS_NO_SUPPORT = 11,
    DS_ERR_CALLS_TOO_DEEP = 12   // chosen: a call nested below the interpreter's 32 returns was skipped
};

constexpr int MAX_DS_NODE = 3000;
constexpr PenId PEN_ATTR_MASK = 0x0F00;
constexpr PenId TRANSPARENT_BG = 0x0F10;

// The flag word, from the most significant bit down.
constexpr uint16_t obDirectHide = 0x8000;
constexpr uint16_t obInheritHide = 0x4000;
constexpr uint16_t obOpaque = 0x2000;
constexpr uint16_t obObscuring = 0x1000;
constexpr uint16_t obPendingDestroy = 0x0800;
constexpr uint16_t fixedTextWidth = 0x0400;
constexpr uint16_t obClassMask = 0x001F;

struct dsNode {
    int16_t* adr;              // the segment, null while the object has none
    SegSize size;              // words allocated
    SegSize avail;             // words free behind the final RETURN_DL
    dsNode* parent;
    dsNode* sibling;
    dsNode* child;
    DcPoint ulc;               // upper-left corner on the screen
    DcUnits dx, dy;            // width and height in pixels
    UserUnits left, bottom, width, height;   // a window's user frame
    ScaleFactor sx, sy;        // a window's scale; sy negative
    PenId pen, bgpen;
    FontId font;
    AnchorPoint point;         // own anchor
    AnchorPoint ref;           // the parent's point it was placed against
    PlaneId plane;
    uint16_t flags;
};
using DsNode = dsNode;
using DsNodePtr = dsNode*;

// A node's pen, background, font and flag word as they are read without the
// display-list lock (the text cache once per item and refresh; pen, show and
// hide to answer a call that would change nothing): every change under the
// lock stores them atomically, so such a read sees the value before or after
// a change.  Reads under the lock stay plain.
inline PenId peekPen(const DsNode* n) { return std::atomic_ref<PenId>(const_cast<PenId&>(n->pen)).load(std::memory_order_relaxed); }
inline FontId peekFont(const DsNode* n) {
    return std::atomic_ref<FontId>(const_cast<FontId&>(n->font)).load(std::memory_order_relaxed);
}
inline uint16_t peekFlags(const DsNode* n) {
    return std::atomic_ref<uint16_t>(const_cast<uint16_t&>(n->flags)).load(std::memory_order_relaxed);
}
inline PenId peekBackground(const DsNode* n) {
    return std::atomic_ref<PenId>(const_cast<PenId&>(n->bgpen)).load(std::memory_order_relaxed);
}
inline void storePen(DsNode* n, PenId v) { std::atomic_ref<PenId>(n->pen).store(v, std::memory_order_relaxed); }
inline void storeBackground(DsNode* n, PenId v) {
    std::atomic_ref<PenId>(n->bgpen).store(v, std::memory_order_relaxed);
}
inline void storeFont(DsNode* n, FontId v) { std::atomic_ref<FontId>(n->font).store(v, std::memory_order_relaxed); }
inline void storeFlags(DsNode* n, uint16_t v) { std::atomic_ref<uint16_t>(n->flags).store(v, std::memory_order_relaxed); }
inline void setFlags(DsNode* n, uint16_t bits) { storeFlags(n, uint16_t(n->flags | bits)); }
inline void clearFlags(DsNode* n, uint16_t bits) { storeFlags(n, uint16_t(n->flags & ~bits)); }

inline ObjectClass nodeClass(const DsNode* n) { return ObjectClass(n->flags & obClassMask); }
inline void setNodeClass(DsNode* n, ObjectClass c) { storeFlags(n, uint16_t((n->flags & ~obClassMask) | c)); }

// Display-list opcodes; every other word is an operand or data.
enum dl_opcodes : uint16_t {
    CALL_DL = 0x8001, DRAW_GRAPH_X_DL = 0x8002, DRAW_GRAPH_Y_DL = 0x8003, DRAW_LINES_DL = 0x8004,
    DRAW_SCATTER_DL = 0x8005, DRAW_TEXT_DL = 0x8006, DRAW_USER_DL = 0x8007, DRAW_VECTORS_DL = 0x8008,
    FILL_DL = 0x8009, FILL_FRAME_DL = 0x800A, FILL_PLANE_DL = 0x800B, FONT_DL = 0x800C, GRAPH_HIST_X_DL = 0x800D,
    GRAPH_HIST_Y_DL = 0x800E, GRAPH_SCATTER_X_DL = 0x800F, GRAPH_SCATTER_Y_DL = 0x8010, JUMP_DL = 0x8011,
    LINE_PATTERN_DL = 0x8012, MOVE_DL = 0x8013, NOP_DL = 0x8014, PEN_DL = 0x8015, PLANE_ID_DL = 0x8016,
    PLANE_MASK_DL = 0x8017, REL_ORIGIN_DL = 0x8018, RETURN_DL = 0x8019, DRAW_BITMAP_DL = 0x801A,
    READ_BITMAP_DL = 0x801B
};
using DL_opCodes = dl_opcodes;
constexpr uint16_t SHOW_DL = NOP_DL;
constexpr uint16_t HIDE_DL = RETURN_DL;
inline int16_t dlWord(uint16_t opcode) { return static_cast<int16_t>(opcode); }

// A 32-bit operand of CALL_DL, JUMP_DL and READ_BITMAP_DL: a host pointer
// does not fit two words, so they carry the tag of a node, which the
// interpreter resolves (the called node's segment, the reading node's buffer).
struct DlReference {
    static void write(int16_t* at, DsObject tag) {
        at[0] = 0;
        at[1] = tag;
    }
    static DsObject read(const int16_t* at) { return at[0] == 0 ? at[1] : DsObject(0); }
};

// Windows and planes: the segment size creators request.
constexpr SegSize WINDOW_SEG_WORDS = 61;
constexpr SegSize WINDOW_CALL_LIST = 12;   // first word of a window's call list
constexpr SegSize SEG_GROW_WORDS = 48;

// ---- the pool and tags --------------------------------------------------------------
// The pool's free nodes, the pool (node i has tag i) and the root plane
// (null before resetDisplay), for diagnostics.
int32_t dsNodesAvailable();
const DsNode* dsNodePool();
const DsNode* dsRootNode();
void initDsNodes(DsNode* all_nodes, int16_t size);
DsNode* requestDsNode();
void freeDsNode(DsNode* node);
DsNode* tagToPtr(DsObject tag);
DsObject ptrToTag(const DsNode* node);
void DsTaskShow();
bool isLive(const DsNode* n);
bool isLiveWindow(const DsNode* n);

// ---- tree ---------------------------------------------------------------------------
void attachToParent(DsNode* parent, DsNode* node);
void detachFromParent(DsNode* parent, DsNode* node);
DsStatus destroyObject(DsObject tag);
void destroyAllDescendants(DsNode* p);
DsStatus dsraise(DsObject tag);
DsStatus lower(DsObject tag);

// ---- geometry -----------------------------------------------------------------------
DcPoint getAnchorLocation(const DsNode* po, AnchorPoint p);
void setUlc(DsNode* po, AnchorPoint p, DcPoint pt);
DcPoint getUlc(DcUnits deltaX, DcUnits deltaY, const DsNode* parent, const DsNode* child, AnchorPoint ref,
               AnchorPoint point);
void storeUlc(DcUnits x, DcUnits y, const DsNode* parent, DsNode* child, AnchorPoint ref, AnchorPoint point);
void resizeAboutPoint(DsNode* po, AnchorPoint p, DcUnits newW, DcUnits newH);
DsStatus move(DsObject tag, DcUnits dx, DcUnits dy);
void propagateMove(DsNode* np, DcUnits dx, DcUnits dy);
DsStatus place(DsObject tag, DcUnits dx, DcUnits dy, AnchorPoint refPoint, AnchorPoint aPoint);
DsStatus setAnchor(DsObject tag, AnchorPoint aPoint);

// ---- windows and planes -------------------------------------------------------------
DsWindow createWindow(ParentTag parentWindow, DcUnits xOffset, DcUnits yOffset, DcUnits width, DcUnits height);
DsNode* createDisplayPlane(PlaneId planeId, DcUnits xRef, DcUnits yRef, DcUnits width, DcUnits height);
DsStatus setWindowScale(DsWindow w, UserUnits width, UserUnits height);
DsStatus setWindowLeftBottom(DsWindow w, UserUnits x, UserUnits y);
DsWindow resetDisplay(DcUnits width, DcUnits height);
void powerOnDisplay();
int16_t* getDisplayListHead();
// A new node copied from its parent (pen, background, font, plane, anchors,
// flags), not linked, hidden when the parent is, with no segment, size or
// user frame (a window takes the frame itself).
void inheritFromParent(DsNode* node, const DsNode* parent, ObjectClass cls);

// ---- properties and hiding ----------------------------------------------------------
DsStatus pen(DsObject tag, PenId pen_id);
DsStatus background(DsObject tag, PenId penId);
DsStatus plane(DsObject tag, PlaneId planeId);
DsStatus font(DsObject tag, FontId fontId);
void propagateProperty(DsNode* np, int16_t value, void (*setter)(DsNode*, int16_t));
DsStatus hide(DsObject tag);
DsStatus dsshow(DsObject tag);
void propagateInheritHide(DsNode* np);
void propagateInheritShow(DsNode* np);

// ---- control, redraw, errors --------------------------------------------------------
constexpr uint16_t dsReady_NOT_init = 0x8000;
constexpr uint16_t updateImmediate_NOT_sync = 0x0001;
void forceUpdateDisplay();   // callers hold the lock
// Draws the list and shows it, unless nothing has changed since the last
// drawing: neither the list nor display memory nor the shown frame.
DsStatus flushSync();
// Test seam: every flush draws (as before the flush learnt to skip).
void velloch_drawEveryFlush(bool on);
void redrawIfImmediate();    // callers hold the lock

constexpr int DS_ERROR_SLOTS = 17;
constexpr int DS_ERROR_USED = 15;
struct DsErrorQueue {
    int16_t num;
    DsError queue[DS_ERROR_SLOTS];
};
void initErrorQueue();
void recordError(DsError num, const char* desc);
DsError dsError();
void sr_assert_test();
void* velloch_realloc(void* segAddr, uint16_t numBytes);
// Test seam: the next `count` calls of velloch_realloc fail.
void velloch_failAllocations(int count);

// ---- segments -----------------------------------------------------------------------
int16_t* allocateSeg(DsNode* node, SegSize dlNeeded);
void reBuildCallList(DsNode* parent);
void loadWindowDLsegment(DsNode* node);
void loadDisplayDLsegment(DsNode* node, PlaneId planeId);
void loadPlane(DsNode* node);
void loadOrigin(DsNode* node);
void loadPen(DsNode* node);
void loadFill(DsNode* node);
void loadTransparent(DsNode* node);
void hideSegment(DsNode* node);
void showSegment(DsNode* node);
// User value to device offset along one axis of the parent window (clamped
// to the frame).
DcUnits userToDcX(const DsNode* window, UserUnits v);
DcUnits userToDcY(const DsNode* window, UserUnits v);
void loadGraphX_DLS(DsNode* node, const UserUnits* arrayPtr, int16_t nPoints, int16_t targetSize);
void loadGraphY_DLS(DsNode* node, const UserUnits* arrayPtr, int16_t nPoints, int16_t targetSize);
void loadHistX_DLS(DsNode* node, const UserUnits* arrayPtr, int16_t nPoints, int16_t targetSize, int16_t barWidth,
                   UserUnits offset);
void loadHistY_DLS(DsNode* node, const UserUnits* arrayPtr, int16_t nPoints, int16_t targetSize, int16_t barWidth,
                   UserUnits offset);
void loadScatter_DLS(DsNode* node, const UserUnits* arrayPtr, int16_t nPoints);
void loadXScatterGraph_DLS(DsNode* node, const UserUnits* arrayPtr, int16_t buckets, int16_t perBucket);
void loadYScatterGraph_DLS(DsNode* node, const UserUnits* arrayPtr, int16_t buckets, int16_t perBucket);
void loadLines_DLS(DsNode* node, const DcUnits* pairs, int16_t nPoints);
void loadVectors_DLS(DsNode* node, const DcUnits* triples, int16_t nPoints);
void loadBitMap_DLS(DsNode* node, int16_t bitsPerPixel, const int16_t* dataPtr, int16_t nWords);
void loadReadBitMap_DLS(DsNode* node, int16_t bitsPerPixel, int16_t* buffer, int16_t nWords);
void loadSubGraph_DLS(DsNode* node, const UserUnits* arrayPtr, int16_t startElement, int16_t numElements);
void loadSubHist_DLS(DsNode* node, const UserUnits* arrayPtr, int16_t startElement, int16_t numElements,
                     UserUnits offset);
void loadSubGraphScatter_DLS(DsNode* node, const UserUnits* arrayPtr, int16_t startBucket, int16_t numBuckets);
void loadSubScatter_DLS(DsNode* node, const UserUnits* arrayPtr, int16_t startElement, int16_t numElements);
// The buffer a read-bitmap node copies the screen into.
int16_t* readBitmapBuffer(DsObject tag);
// Whether a read-bitmap entry (which reads the shown frame back into the
// list) was written since the tree was reset; forgetReadBitmaps (the
// reset) drops them all.
bool dlReadsShownFrame();
void forgetReadBitmaps();
// Whether n's segment is shown and starts with a fill of the whole
// width x height frame.
bool segmentShownAndFillsFrame(const DsNode* n, int width, int height);

// ---- the interpreter ----------------------------------------------------------------
constexpr int DL_STACK_DEPTH = 32;
void dli(const int16_t* dl_addr);
void initDisplayListInterpreter();
int isDynamicPlane(PlaneId id);
inline bool IS_TERMINATE(int16_t w) { return (w & 0x8000) != 0; }
inline bool IS_PEN_UP(int16_t w) { return (w & 0x4000) != 0; }
inline bool IS_Y_VALUE(int16_t w) { return (w & 0x2000) != 0; }
inline bool IS_INCREMENTAL(int16_t w) { return (w & 0x1000) != 0; }
inline bool IS_NEGATIVE_VECTOR(int16_t w) { return (w & 0x0800) != 0; }
inline int16_t NEGATIVE_VALUE(int16_t w) { return static_cast<int16_t>(w | 0xF000); }
inline int16_t POSITIVE_VALUE(int16_t w) { return static_cast<int16_t>(w & 0x0FFF); }

// ---- graphs, histograms, scatter, vectors, grids, frames, bitmaps --------------------
enum DsMapType : int16_t { dsBitId = 0, dsPixId = 1 };
struct dsbitmap {
    DsMapType type;
    DcUnits height, width;
    int16_t* map;
    int16_t mapCount;
    int16_t bitsPerPixel;
};
using DsBitMap = dsbitmap;

Item drawLines(DsWindow parentWindow, const DcUnits* arrayPtr, int16_t numPoints);
Item drawVectors(DsWindow parentWindow, const DcUnits* arrayPtr, int16_t numPoints);
Item drawGraphY(DsWindow parentWindow, const UserUnits* arrayPtr, int16_t numPoints);
Item drawGraphX(DsWindow parentWindow, const UserUnits* arrayPtr, int16_t numPoints);
Item drawScatter(DsWindow parentWindow, const UserUnits* arrayPtr, int16_t numPoints);
Item graphScatter(DsWindow parentWindow, const UserUnits* arrayPtr, int16_t numPoints, int16_t pointsPerBucket,
                  AxisType aType);
Item graphScatterY(DsWindow parentWindow, const UserUnits* arrayPtr, int16_t numXpoints, int16_t pointsPerX);
Item graphScatterX(DsWindow parentWindow, const UserUnits* arrayPtr, int16_t numYpoints, int16_t pointsPerY);
Item drawHistogram(DsWindow parentWindow, const UserUnits* arrayPtr, int16_t numPoints, int16_t pixelGap,
                   AxisType aType);
Item drawHistogramX(DsWindow parentWindow, const UserUnits* arrayPtr, int16_t numPoints, int16_t pixelGap);
Item drawHistogramY(DsWindow parentWindow, const UserUnits* arrayPtr, int16_t numPoints, int16_t pixelGap);
Item drawBitmap(DsWindow parentWindow, DcUnits x, DcUnits y, AnchorPoint refPoint, AnchorPoint aPoint,
                const DsBitMap* bitMap);
Item drawPixmap(DsWindow parentWindow, DcUnits x, DcUnits y, AnchorPoint refPoint, AnchorPoint aPoint,
                const DsBitMap* bitMap);
Item readBitmap(DsWindow parentWindow, DcUnits x, DcUnits y, AnchorPoint refPoint, AnchorPoint aPoint,
                const DsBitMap* bitMap);
DsWindow drawGrid(DsWindow parentWindow, int16_t xDivisions, int16_t yDivisions, Item* horizLines, Item* vertLines);
Item drawVarFrame(DsWindow parentWindow, int16_t width);
Item drawFrame(DsWindow parentWindow);
int16_t reDrawSubGraph(Item graphTag, const UserUnits* arrayPtr, int16_t startElement, int16_t numElements);
int16_t reDrawSubGraphY(Item graphTag, const UserUnits* arrayPtr, int16_t startElement, int16_t numElements);
int16_t reSubHistogram(Item histTag, const UserUnits* arrayPtr, int16_t startElement, int16_t numElements);
int16_t reDrawScatter(Item scatterTag, const UserUnits* arrayPtr, int16_t startElement, int16_t numElements);
int16_t reDrawSubGraphScatter(DsObject graphTag, const UserUnits* arrayPtr, int16_t startBucket, int16_t numBuckets);
int16_t pointsPerGraphScatter(Item tag, int16_t pointsPer);
DcUnits getGraphValue(const DsNode* gnp, int16_t elementNumber);
int32_t getGraphIncrement(const DsNode* gnp);
DsError placeOn(DsObject arrow, DsObject target, int16_t elementNumber);

// ---- queries ------------------------------------------------------------------------
FontId queryFont(DsObject tag);
PenId queryPen(DsObject tag);
PenId queryBackground(DsObject tag);
// The object's own background read without the lock (-1 for no object).
PenId peekedBackground(DsObject tag);
PlaneId queryPlane(DsObject tag);
int16_t queryAnchor(DsObject tag);
int16_t queryRefAnchor(DsObject tag);
int16_t isShow(DsObject tag);
int16_t isVisible(DsObject tag);
int16_t queryClass(DsObject tag);
DcUnits queryHeight(DsObject tag);
DcUnits queryWidth(DsObject tag);
// A number that names the object under a tag while it lives: an object
// made later under the same tag gets another; 0 for no object.  Without
// the lock: a caller that must not see an object come or go holds it.
uint32_t queryIdentity(DsObject tag);
// A font's cell height and width, and the cell width of one character (its
// low 8 bits) in a font; 0 for a font that is not installed.
DcUnits queryCellHeight(FontId font);
DcUnits queryCellWidth(FontId font);
DcUnits queryCharCellWidth(char c, FontId font);
DsStatus reSizeWindow(DsWindow tag, DcUnits dx, DcUnits dy, AnchorPoint anchor);
DcUnits userToClippedDcX(DsWindow tag, UserUnits xValue);
DcUnits userToClippedDcY(DsWindow tag, UserUnits yValue);
const char* pointName(int16_t p);
void showObjectState(const char* s, DsObject ob);
