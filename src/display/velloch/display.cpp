// The display-object tree: node pool and tags, tree links, geometry,
// windows and planes, properties, hiding, redraw and the error queue.
#include "src/display/velloch/display.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kernel.h"
#include "src/display/display_lock.h"
#include "src/display/lcd_driver.h"

namespace {

DsNode nodes[MAX_DS_NODE];
int32_t availDsNodes = 0;
DsNode* rootDsNodePtr = nullptr;
uint16_t dsControl = 0;
DsErrorQueue err = {};

DsNode* freeDsNodePtr = nullptr;
// The free list and tag lookups; taken after display_dl_sem when both are held.
SEM_ID gDsTaskSem = nullptr;
int failingAllocations = 0;   // test seam of velloch_realloc
// Each handed-out node's number, from one count that never goes back (under
// gDsTaskSem), so that an object made under a freed tag is told from the
// one before; 0 for a free node.  Read without the lock.
std::atomic<uint32_t> nodeIdentities[MAX_DS_NODE];
uint32_t lastIdentity = 0;

void setIdentity(const DsNode* n, uint32_t identity) {
    if (n >= nodes && n < nodes + MAX_DS_NODE) nodeIdentities[n - nodes].store(identity, std::memory_order_relaxed);
}

const DsNode emptyDsNode = {nullptr, 0, 0, nullptr, nullptr, nullptr, {0, 0}, 0, 0, 0, 0, 0, 0, 0, 0,
                            1, TRANSPARENT_BG, 0, LEFT_BOTTOM, LEFT_BOTTOM, 0, 0};

class TaskSem {
public:
    TaskSem() { semTake(gDsTaskSem, WAIT_FOREVER); }
    ~TaskSem() noexcept(false) { semGive(gDsTaskSem); }   // a switch point: an ending task unwinds there
    TaskSem(const TaskSem&) = delete;
    TaskSem& operator=(const TaskSem&) = delete;
};

bool hiddenAtAll(const DsNode* n) { return (n->flags & (obDirectHide | obInheritHide)) != 0; }

bool isRight(int p) { return p == RIGHT_BOTTOM || p == RIGHT_TOP || p == RIGHT_CENTER; }
bool isCentreX(int p) { return p == CENTER_BOTTOM || p == CENTER_TOP || p == CENTER_CENTER; }
bool isBottom(int p) { return p >= LEFT_BOTTOM && p <= RIGHT_BOTTOM; }
bool isTop(int p) { return p >= LEFT_TOP && p <= RIGHT_TOP; }
bool isCentreY(int p) { return p >= LEFT_CENTER && p <= RIGHT_CENTER; }
bool isAnchor(int p) { return p >= LEFT_BOTTOM && p <= RIGHT_CENTER; }

// The upper-left corner that puts anchor p of a dx x dy object on pt.
DcPoint ulcFor(DcPoint pt, int p, DcUnits dx, DcUnits dy) {
    DcPoint u = pt;
    if (!isAnchor(p)) return u;
    if (isCentreX(p)) u.x = DcUnits(pt.x - (dx - 1) / 2);
    else if (isRight(p) && dx != 0) u.x = DcUnits(pt.x + 1 - dx);
    if (isCentreY(p)) u.y = DcUnits(pt.y - (dy - 1) / 2);
    else if (isBottom(p) && dy != 0) u.y = DcUnits(pt.y + 1 - dy);
    return u;
}

ScaleFactor scaleOf(int pixels, UserUnits extent) {
    return extent == 0 ? 0 : ScaleFactor((int64_t(pixels - 1) << 20) / extent);
}

void setScale(DsNode* w) {
    w->sx = scaleOf(w->dx, w->width);
    w->sy = -scaleOf(w->dy, w->height);
}

DsNode* lastChild(DsNode* parent) {
    DsNode* c = parent->child;
    while (c != nullptr && c->sibling != nullptr) c = c->sibling;
    return c;
}

// Property setters of one node with a segment, each only on a change.
void setPen(DsNode* n, int16_t v) {
    if (n->adr == nullptr || n->pen == v) return;
    storePen(n, v);
    loadPen(n);
}

void setBackground(DsNode* n, int16_t v) {
    if (n->adr == nullptr) return;
    if (n->bgpen != v) {
        storeBackground(n, v);
        loadPen(n);
    }
    if (nodeClass(n) != WINDOW_CLASS) return;
    if (v == TRANSPARENT_BG) {
        clearFlags(n, obOpaque);
        loadTransparent(n);
    } else {
        setFlags(n, obOpaque);
        loadFill(n);
    }
}

void setPlaneId(DsNode* n, int16_t v) {
    if (n->adr == nullptr || n->plane == v) return;
    n->plane = v;
    loadPlane(n);
}

// A property of one object and, for a window, of its whole subtree.
DsStatus applyProperty(DsObject tag, int16_t value, void (*setter)(DsNode*, int16_t), bool redraw) {
    DsNode* n = tagToPtr(tag);
    if (!isLive(n)) return 0;
    setter(n, value);
    if (nodeClass(n) == WINDOW_CLASS && n->child != nullptr) propagateProperty(n->child, value, setter);
    if (redraw) redrawIfImmediate();
    return 0;
}

void moveTo(DsNode* n, DcPoint ulc) {
    const DcUnits ddx = DcUnits(ulc.x - n->ulc.x), ddy = DcUnits(ulc.y - n->ulc.y);
    if (ddx == 0 && ddy == 0) return;
    n->ulc = ulc;
    loadOrigin(n);
    if (n->child != nullptr) propagateMove(n->child, ddx, ddy);
}

}  // namespace

// ---- pool and tags ------------------------------------------------------------------
void initDsNodes(DsNode* all_nodes, int16_t size) {
    DisplayListLock lock("initDsNodes");
    if (gDsTaskSem == nullptr) {
        gDsTaskSem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        semGive(gDsTaskSem);
    }
    for (int i = 0; i < size; ++i) {
        std::free(all_nodes[i].adr);   // a tree left behind at power-on (not walked, but not kept either)
        all_nodes[i] = emptyDsNode;
        setIdentity(&all_nodes[i], 0);
        all_nodes[i].sibling = i + 1 < size ? &all_nodes[i + 1] : nullptr;
    }
    all_nodes[0].sibling = nullptr;
    rootDsNodePtr = nullptr;
    freeDsNodePtr = size > 1 ? &all_nodes[1] : nullptr;
    availDsNodes = size - 1;
}

DsNode* requestDsNode() {
    DsNode* n = nullptr;
    {
        TaskSem g;
        n = freeDsNodePtr;
        if (n != nullptr) {
            freeDsNodePtr = n->sibling;
            --availDsNodes;
            *n = emptyDsNode;
            setIdentity(n, ++lastIdentity);
        }
    }
    if (n == nullptr) {
        char text[80];
        std::snprintf(text, sizeof text, "TOO_MANY_OBJECTS requestDsNode() availDsNodes=%d", int(availDsNodes));
        recordError(DS_ERR_TOO_MANY_OBJECTS, text);
    }
    return n;
}

void freeDsNode(DsNode* node) {
    if (node == nullptr) return;
    TaskSem g;
    setIdentity(node, 0);
    node->sibling = freeDsNodePtr;
    node->child = node->parent = nullptr;
    freeDsNodePtr = node;
    ++availDsNodes;
}

DsNode* tagToPtr(DsObject tag) {
    if (tag <= 0 || tag >= MAX_DS_NODE) return nullptr;
    return &nodes[tag];
}

DsObject ptrToTag(const DsNode* node) { return node == nullptr ? 0 : DsObject(node - nodes); }

int32_t dsNodesAvailable() { return availDsNodes; }
const DsNode* dsNodePool() { return nodes; }
const DsNode* dsRootNode() { return rootDsNodePtr; }

uint32_t queryIdentity(DsObject tag) {
    return tagToPtr(tag) != nullptr ? nodeIdentities[tag].load(std::memory_order_relaxed) : 0;
}

void DsTaskShow() { std::printf("availDsNodes=%d\n", int(availDsNodes)); }

bool isLive(const DsNode* n) { return n != nullptr && n->adr != nullptr; }
bool isLiveWindow(const DsNode* n) { return isLive(n) && nodeClass(n) == WINDOW_CLASS; }

// ---- tree ---------------------------------------------------------------------------
void attachToParent(DsNode* parent, DsNode* node) {
    node->parent = parent;
    node->sibling = nullptr;
    DsNode* last = lastChild(parent);
    if (last == nullptr) parent->child = node;
    else last->sibling = node;
}

void detachFromParent(DsNode* parent, DsNode* node) {
    if (parent->child == node) {
        parent->child = node->sibling;
        return;
    }
    for (DsNode* c = parent->child; c != nullptr; c = c->sibling)
        if (c->sibling == node) {
            c->sibling = node->sibling;
            return;
        }
}

DsStatus destroyObject(DsObject tag) {
    DisplayListLock lock("destroyObject");
    DsNode* n = tagToPtr(tag);
    if (!isLive(n) || n->parent == nullptr) return 0;
    DsNode* parent = n->parent;
    detachFromParent(parent, n);
    n->sibling = nullptr;
    reBuildCallList(parent);
    destroyAllDescendants(n);
    return 0;
}

void destroyAllDescendants(DsNode* p) {
    DisplayListLock lock("destroyAllDescendants");
    while (p != nullptr) {
        DsNode* next = p->sibling;
        if (p->child != nullptr) destroyAllDescendants(p->child);
        std::free(p->adr);
        p->adr = nullptr;
        p->size = p->avail = 0;
        freeDsNode(p);
        p = next;
    }
}

DsStatus dsraise(DsObject tag) {
    DisplayListLock lock("dsraise");
    DsNode* n = tagToPtr(tag);
    if (!isLive(n) || n->parent == nullptr || n->sibling == nullptr) return 0;
    DsNode* parent = n->parent;
    detachFromParent(parent, n);
    attachToParent(parent, n);
    reBuildCallList(parent);
    redrawIfImmediate();
    return 0;
}

DsStatus lower(DsObject tag) {
    DisplayListLock lock("lower");
    DsNode* n = tagToPtr(tag);
    if (!isLive(n) || n->parent == nullptr || n->parent->child == n) return 0;
    DsNode* parent = n->parent;
    detachFromParent(parent, n);
    n->sibling = parent->child;
    parent->child = n;
    reBuildCallList(parent);
    redrawIfImmediate();
    return 0;
}

// ---- geometry -----------------------------------------------------------------------
DcPoint getAnchorLocation(const DsNode* po, AnchorPoint p) {
    DcPoint pt = po->ulc;
    if (!isAnchor(p)) return pt;
    if (isCentreX(p)) pt.x = DcUnits(pt.x + (po->dx - 1) / 2);
    else if (isRight(p) && po->dx != 0) pt.x = DcUnits(pt.x + po->dx - 1);
    if (isCentreY(p)) pt.y = DcUnits(pt.y + (po->dy - 1) / 2);
    else if (isBottom(p) && po->dy != 0) pt.y = DcUnits(pt.y + po->dy - 1);
    return pt;
}

void setUlc(DsNode* po, AnchorPoint p, DcPoint pt) {
    po->point = p;
    po->ulc = ulcFor(pt, p, po->dx, po->dy);
}

DcPoint getUlc(DcUnits deltaX, DcUnits deltaY, const DsNode* parent, const DsNode* child, AnchorPoint ref,
               AnchorPoint point) {
    DcPoint at = getAnchorLocation(parent, ref);
    at.x = DcUnits(isRight(ref) ? at.x - deltaX : at.x + deltaX);
    at.y = DcUnits(isTop(ref) ? at.y + deltaY : at.y - deltaY);
    return ulcFor(at, point, child->dx, child->dy);
}

void storeUlc(DcUnits x, DcUnits y, const DsNode* parent, DsNode* child, AnchorPoint ref, AnchorPoint point) {
    child->ulc = getUlc(x, y, parent, child, ref, point);
}

void resizeAboutPoint(DsNode* po, AnchorPoint p, DcUnits newW, DcUnits newH) {
    const DcPoint at = getAnchorLocation(po, p);
    po->dx = newW;
    po->dy = newH;
    po->ulc = ulcFor(at, p, newW, newH);
    loadOrigin(po);
    if (nodeClass(po) != WINDOW_CLASS) return;
    setScale(po);
    if (po->flags & obOpaque) loadFill(po);
}

DsStatus move(DsObject tag, DcUnits dx, DcUnits dy) {
    DisplayListLock lock("move");
    DsNode* n = tagToPtr(tag);
    if (!isLive(n)) return 0;
    n->ulc.x = DcUnits(n->ulc.x + dx);
    n->ulc.y = DcUnits(n->ulc.y - dy);
    loadOrigin(n);
    if (n->child != nullptr) propagateMove(n->child, dx, DcUnits(-dy));
    redrawIfImmediate();
    return 0;
}

void propagateMove(DsNode* np, DcUnits dx, DcUnits dy) {
    for (; np != nullptr; np = np->sibling) {
        np->ulc.x = DcUnits(np->ulc.x + dx);
        np->ulc.y = DcUnits(np->ulc.y + dy);
        if (np->adr != nullptr) loadOrigin(np);
        if (np->child != nullptr) propagateMove(np->child, dx, dy);
    }
}

DsStatus place(DsObject tag, DcUnits dx, DcUnits dy, AnchorPoint refPoint, AnchorPoint aPoint) {
    DisplayListLock lock("place");
    DsNode* n = tagToPtr(tag);
    if (!isLive(n) || n->parent == nullptr) return 0;
    n->point = aPoint;
    n->ref = refPoint;
    moveTo(n, getUlc(dx, dy, n->parent, n, refPoint, aPoint));
    redrawIfImmediate();
    return 0;
}

DsStatus setAnchor(DsObject tag, AnchorPoint aPoint) {
    DisplayListLock lock("setAnchor");
    DsNode* n = tagToPtr(tag);
    if (isLive(n) && aPoint <= RIGHT_CENTER) n->point = aPoint;
    return 0;
}

// ---- windows and planes -------------------------------------------------------------
void inheritFromParent(DsNode* node, const DsNode* parent, ObjectClass cls) {
    *node = *parent;
    node->child = node->sibling = node->parent = nullptr;
    node->adr = nullptr;
    node->size = node->avail = 0;
    clearFlags(node, obDirectHide | obInheritHide);
    if (hiddenAtAll(parent)) setFlags(node, obInheritHide);
    setNodeClass(node, cls);
}

DsWindow createWindow(ParentTag parentWindow, DcUnits xOffset, DcUnits yOffset, DcUnits width, DcUnits height) {
    DisplayListLock lock("createWindow");
    DsNode* parent = tagToPtr(parentWindow);
    if (!isLiveWindow(parent)) return 0;
    DsNode* w = requestDsNode();
    if (w == nullptr) return 0;
    inheritFromParent(w, parent, WINDOW_CLASS);
    attachToParent(parent, w);
    w->ref = w->point;
    w->left = w->bottom = 0;
    w->width = w->sx == 0 ? 0 : UserUnits((int64_t(width - 1) << 20) / w->sx);
    w->height = w->sy == 0 ? 0 : UserUnits((int64_t(1 - height) << 20) / w->sy);
    w->dx = width;
    w->dy = height;
    storeUlc(xOffset, yOffset, parent, w, w->ref, w->point);
    if (allocateSeg(w, WINDOW_SEG_WORDS) == nullptr) {
        detachFromParent(parent, w);
        freeDsNode(w);
        return 0;
    }
    loadWindowDLsegment(w);
    redrawIfImmediate();
    return ptrToTag(w);
}

DsNode* createDisplayPlane(PlaneId planeId, DcUnits xRef, DcUnits yRef, DcUnits width, DcUnits height) {
    DsNode* p = requestDsNode();
    if (p == nullptr) return nullptr;
    setNodeClass(p, WINDOW_CLASS);
    p->plane = planeId;
    p->font = 0;
    p->ulc = {xRef, yRef};
    p->dx = width;
    p->dy = height;
    p->left = p->bottom = 0;
    p->width = width;
    p->height = height;
    setScale(p);
    if (allocateSeg(p, WINDOW_SEG_WORDS) == nullptr) {
        freeDsNode(p);
        return nullptr;
    }
    setFlags(p, obOpaque);
    loadDisplayDLsegment(p, planeId);
    clearFlags(p, obOpaque);
    return p;
}

DsStatus setWindowScale(DsWindow w, UserUnits width, UserUnits height) {
    DisplayListLock lock("setWindowScale");
    DsNode* n = tagToPtr(w);
    if (!isLiveWindow(n)) return 0;
    n->width = width;
    n->height = height;
    setScale(n);
    return 0;
}

DsStatus setWindowLeftBottom(DsWindow w, UserUnits x, UserUnits y) {
    DisplayListLock lock("setWindowLeftBottom");
    DsNode* n = tagToPtr(w);
    if (!isLiveWindow(n)) return 0;
    n->left = x;
    n->bottom = y;
    return 0;
}

DsWindow resetDisplay(DcUnits width, DcUnits height) {
    initErrorQueue();
    dsControl &= uint16_t(~updateImmediate_NOT_sync);
    if ((dsControl & dsReady_NOT_init) && rootDsNodePtr != nullptr) destroyAllDescendants(rootDsNodePtr);
    initDsNodes(nodes, MAX_DS_NODE);
    forgetReadBitmaps();
    rootDsNodePtr = createDisplayPlane(STATIC_PLANE_ID, 0, 0, width, height);
    initDisplayListInterpreter();
    dsControl |= dsReady_NOT_init;
    return ptrToTag(rootDsNodePtr);
}

void powerOnDisplay() { dsControl &= uint16_t(~dsReady_NOT_init); }

int16_t* getDisplayListHead() { return rootDsNodePtr == nullptr ? nullptr : rootDsNodePtr->adr; }

// ---- properties and hiding ----------------------------------------------------------
namespace {

// Calls that would change nothing are answered without the display-list lock
// (every refresh of a menu sets each label's pen and shows its footer again;
// each take of the lock is a kernel call).  A pen already on an object that
// is no window (a window passes its pen to its children, so it always goes
// the long way), a show of an object not hidden directly, a hide of one that
// is: the locked path would leave the node, its segment and the screen as
// they are.  The fields are read atomically, so a change by another task is
// seen before or after it, as a call a moment earlier or later would.
bool penUnchanged(DsObject tag, PenId pen_id) {
    const DsNode* n = tagToPtr(tag);
    return n != nullptr && ObjectClass(peekFlags(n) & obClassMask) != WINDOW_CLASS && peekPen(n) == pen_id;
}

bool directlyHidden(DsObject tag, bool hidden) {
    const DsNode* n = tagToPtr(tag);
    return n != nullptr && ((peekFlags(n) & obDirectHide) != 0) == hidden;
}

}  // namespace

DsStatus pen(DsObject tag, PenId pen_id) {
    if (penUnchanged(tag, pen_id)) return 0;
    DisplayListLock lock("pen");
    return applyProperty(tag, pen_id, setPen, true);
}

DsStatus background(DsObject tag, PenId penId) {
    DisplayListLock lock("background");
    return applyProperty(tag, penId, setBackground, true);
}

DsStatus plane(DsObject tag, PlaneId planeId) {
    DisplayListLock lock("plane");
    return applyProperty(tag, planeId, setPlaneId, false);
}

DsStatus font(DsObject tag, FontId fontId) {
    DisplayListLock lock("font");
    DsNode* n = tagToPtr(tag);
    if (isLive(n)) storeFont(n, fontId);
    return 0;
}

void propagateProperty(DsNode* np, int16_t value, void (*setter)(DsNode*, int16_t)) {
    for (; np != nullptr; np = np->sibling) {
        setter(np, value);
        if (np->child != nullptr) propagateProperty(np->child, value, setter);
    }
}

DsStatus hide(DsObject tag) {
    if (directlyHidden(tag, true)) return 0;
    DisplayListLock lock("hide");
    DsNode* n = tagToPtr(tag);
    if (!isLive(n) || (n->flags & obDirectHide)) return 0;
    setFlags(n, obDirectHide);
    if (n->flags & obInheritHide) return 0;
    hideSegment(n);
    if (n->child != nullptr) propagateInheritHide(n->child);
    redrawIfImmediate();
    return 0;
}

DsStatus dsshow(DsObject tag) {
    if (directlyHidden(tag, false)) return 0;
    DisplayListLock lock("dsshow");
    DsNode* n = tagToPtr(tag);
    if (!isLive(n) || !(n->flags & obDirectHide)) return 0;
    clearFlags(n, obDirectHide);
    if (n->flags & obInheritHide) return 0;
    showSegment(n);
    if (n->child != nullptr) propagateInheritShow(n->child);
    redrawIfImmediate();
    return 0;
}

namespace {

// The inherited hiding of np, its later siblings and their descendants set
// (or lifted): a node that changes turns its segment off (or on) unless it is
// hidden directly, and then passes the change to its children.
void propagateInherit(DsNode* np, bool hiding) {
    for (; np != nullptr; np = np->sibling) {
        if (((np->flags & obInheritHide) != 0) == hiding) continue;
        hiding ? setFlags(np, obInheritHide) : clearFlags(np, obInheritHide);
        if (np->flags & obDirectHide) continue;
        if (np->adr != nullptr) hiding ? hideSegment(np) : showSegment(np);
        if (np->child != nullptr) propagateInherit(np->child, hiding);
    }
}

}  // namespace

void propagateInheritHide(DsNode* np) { propagateInherit(np, true); }
void propagateInheritShow(DsNode* np) { propagateInherit(np, false); }

// ---- redraw -------------------------------------------------------------------------
namespace {

// The display-list generation the shown frame was drawn from (under the
// display-list lock); drawnAtAll false until the first drawing.
uint32_t drawnGeneration = 0;
bool drawnAtAll = false;
bool everyFlushDraws = false;   // test seam

// A drawing of the list now would show the bytes the panel shows: the list
// is the one last drawn, nothing has touched display memory or the shown
// frame since, and the drawing is a function of the list alone (the root
// is shown and fills the whole frame, so neither frame's old contents show
// through, and no entry reads the shown frame back).
bool drawingWouldRepeat() {
    if (everyFlushDraws || !drawnAtAll || drawnGeneration != displayListGeneration()) return false;
    const bool fillsFrame = segmentShownAndFillsFrame(rootDsNodePtr, display_driver->width, display_driver->height);
    return fillsFrame && !dlReadsShownFrame() && lcdShowsLastDrawing();
}

}  // namespace

void forceUpdateDisplay() {
    if (!(dsControl & dsReady_NOT_init) || rootDsNodePtr == nullptr) return;
    if (drawingWouldRepeat()) return;
    dli(rootDsNodePtr->adr);
    display_driver->drawingComplete();
    drawnGeneration = displayListGeneration();
    drawnAtAll = true;
}

DsStatus flushSync() {
    DisplayFlushLock lock;
    forceUpdateDisplay();
    return 0;
}

void velloch_drawEveryFlush(bool on) { everyFlushDraws = on; }

void redrawIfImmediate() {
    if (dsControl & updateImmediate_NOT_sync) forceUpdateDisplay();
}

// ---- errors and allocation ----------------------------------------------------------
void initErrorQueue() {
    err.num = 0;
    for (int i = 0; i <= 15; ++i) err.queue[i] = DS_ERR_NONE;
}

void recordError(DsError num, const char* desc) {
    std::printf("DS ERROR %d: %s\n", int(num), desc);
    if (err.num >= DS_ERROR_USED) return;
    const bool lastSlot = err.num == DS_ERROR_USED - 1;
    err.queue[err.num] = lastSlot ? DS_ERR_TOO_MANY_ERRORS : num;
    ++err.num;
}

DsError dsError() {
    if (err.num == 0) return DS_ERR_NONE;
    const DsError first = err.queue[0];
    std::memmove(err.queue, err.queue + 1, sizeof(DsError) * size_t(err.num - 1));
    err.queue[--err.num] = DS_ERR_NONE;
    return first;
}

void sr_assert_test() { recordError(DsError(42), "sr_assert_test()"); }

void* velloch_realloc(void* segAddr, uint16_t numBytes) {
    if (failingAllocations > 0) {
        --failingAllocations;
        return nullptr;
    }
    return std::realloc(segAddr, numBytes);
}

void velloch_failAllocations(int count) { failingAllocations = count; }
