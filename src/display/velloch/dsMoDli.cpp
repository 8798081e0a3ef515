// The display-list interpreter: runs the list from the root's segment,
// following the calls into every child segment, and turns each drawing
// entry into an operation of the LCD driver.  It runs inside
// forceUpdateDisplay, whose callers hold the display-list lock; the return
// stack is one static object under that lock.
#include <cstdint>

#include "src/display/lcd_driver.h"
#include "src/display/velloch/display.h"
#include "src/utils/assert_error.h"

namespace {

// The stack grows down from end(). sp points at the newest entry, sp == end() means empty and sp
// == stk means full.
struct Dl_Stack {
    const int16_t** sp;
    const int16_t* stk[DL_STACK_DEPTH];
    const int16_t** end() { return stk + DL_STACK_DEPTH; }
};
Dl_Stack dlstack;

// As a static object the stack starts with a null sp, which is neither empty nor full, so this has
// to run before the first push or pop.
void initDLstack() { dlstack.sp = dlstack.end(); }
bool stackFull() { return dlstack.sp == dlstack.stk; }
// A full stack drops the address silently; execute tests stackFull first so that no call is
// entered without its return.
void pushReturn(const int16_t* addr) {
    if (!stackFull()) *--dlstack.sp = addr;
}
// Null from an empty stack is the normal end of a run: the root segment's own RETURN_DL finds
// nothing to return to, and dli's loop stops.
const int16_t* popReturn() { return dlstack.sp == dlstack.end() ? nullptr : *dlstack.sp++; }

// Reads the high word first and moves ip past both. The unsigned casts stop a low word of 0x8000
// or more from spreading its sign into the high half: 0x0001, 0x8000 gives 0x00018000, which is
// 1.5 with 16 fraction bits.
int32_t read32(const int16_t*& ip) {
    const auto hi = uint16_t(*ip++);
    const auto lo = uint16_t(*ip++);
    return int32_t((uint32_t(hi) << 16) | lo);
}

// The segment a 32-bit reference names (the called node's tag).
const int16_t* segmentOf(const int16_t* at) {
    // The list holds a tag and not an address because allocateSeg may move a segment when it grows
    // it; the address is looked up afresh at every call or jump.
    const DsNode* n = tagToPtr(DlReference::read(at));
    return n == nullptr ? nullptr : n->adr;
}

int16_t sext12(int16_t w) { return IS_NEGATIVE_VECTOR(w) ? NEGATIVE_VALUE(w) : POSITIVE_VALUE(w); }

// Moves and lines up to the next opcode, which is executed next.
const int16_t* drawVectors(const int16_t* ip) {
    // (cx, cy) is the current position and px the x waiting for its y. An x word draws nothing;
    // the y word completes the point, which is why loadVectors_DLS writes x before y.
    int16_t cx = 0, cy = 0, px = 0;
    SDP_DRIVER* d = display_driver;
    for (;;) {
        const int16_t w = *ip;
        // The terminating word is not consumed, so dli fetches it next and runs it as an opcode.
        if (IS_TERMINATE(w)) return ip;
        ++ip;
        const int16_t v = sext12(w);
        if (!IS_Y_VALUE(w)) {
            // A relative x counts from the current position, not from an earlier x still waiting.
            px = IS_INCREMENTAL(w) ? int16_t(cx + v) : v;
            continue;
        }
        const int16_t y = IS_INCREMENTAL(w) ? int16_t(cy + v) : v;
        if (!IS_PEN_UP(w)) d->drawLine(cx, cy, px, y);
        cx = px;
        cy = y;
    }
}

// Origin and offset are added here because drawDot is handed a finished position, while the line
// and rectangle calls in this interpreter pass segment coordinates.
void drawDotAt(int16_t x, int16_t y) {
    SDP_DRIVER* d = display_driver;
    d->drawDot(int16_t(d->xOrigin + d->xOffset + x), int16_t(d->yOrigin + d->yOffset + y), d->penID);
}

const int16_t* drawHistogram(const int16_t* ip, bool vertical) {
    const int32_t inc = read32(ip);
    const int16_t n = *ip++;
    const int16_t bw = *ip++;
    // The position carries 16 fraction bits, so the part of a pixel lost in placing one bar is not
    // lost for the following ones.
    int32_t position = 0;
    for (int i = 0; i < n; ++i) {
        const int16_t v = *ip++;
        const auto s = int16_t(position >> 16);
        // A bar spans from the baseline 0 to its value, whichever side that is: -5 gives lo -5 and
        // hi 0.
        const int16_t lo = v < 0 ? v : int16_t(0), hi = v > 0 ? v : int16_t(0);
        // A horizontal histogram is stored with a negative increment and bar width, so its bars
        // climb from the bottom and s + bw lies above s. That is why s + bw is passed before s in
        // the second call.
        if (vertical) display_driver->clearRectangle(s, lo, int16_t(s + bw), hi, 0);
        else display_driver->clearRectangle(lo, int16_t(s + bw), hi, s, 0);
        position += inc;
    }
    return ip;
}

const int16_t* drawScatterGraph(const int16_t* ip) {
    const int16_t b = *ip++;
    const int16_t p = *ip++;
    const int n = b * p;
    if (n <= 0) return ip;   // no values: nothing divided, nothing drawn
    // The increment is 1/p of a pixel, so the p values of a bucket share one column. With 100
    // buckets of 4 it is 6553600 / 400 = 16384, a quarter of a pixel.
    const int32_t inc = int32_t((int64_t(b) << 16) / n);
    int32_t position = 0;
    for (int i = 0; i < n; ++i) {
        drawDotAt(int16_t(position >> 16), *ip++);
        position += inc;
    }
    return ip;
}

const int16_t* drawLines(const int16_t* ip) {
    const int16_t n = *ip++;
    if (n <= 0) return ip;   // no point to read
    // The first pair is only the start: n points make n - 1 lines, and a single point is read but
    // draws nothing.
    int16_t x = *ip++, y = *ip++;
    for (int i = 1; i < n; ++i) {
        const int16_t nx = *ip++, ny = *ip++;
        display_driver->drawLine(x, y, nx, ny);
        x = nx;
        y = ny;
    }
    return ip;
}

// A character word with pen bits draws in that pen (the driver keeps it);
// one without them in the object's pen again.
const int16_t* drawText(const int16_t* ip) {
    const int16_t n = *ip++;
    // Saved before the loop, because a character with pen bits changes the driver's pen.
    const uint8_t objectPen = display_driver->penID;
    int16_t x = 0;
    for (int i = 0; i < n; ++i) {
        const int16_t c = *ip++;
        if ((c & PEN_ATTR_MASK) == 0) display_driver->setForeground(objectPen);
        x = int16_t(x + display_driver->drawChar(x, 0, c));
    }
    // The pen entry stands once in the segment header, so without this the last character's pen
    // would carry over into the next run of text.
    display_driver->setForeground(objectPen);
    return ip;
}

const int16_t* drawBitmap(const int16_t* ip, bool read) {
    const int16_t w = ip[0], h = ip[1], bpp = ip[2], n = ip[3];
    ip += 4;
    if (read) {
        // The read form stores a two-word tag in place of the pixels, so it steps over 2 words
        // whatever n says. A tag whose buffer has been forgotten draws nothing, yet the list goes
        // on correctly behind it.
        int16_t* buffer = readBitmapBuffer(DlReference::read(ip));
        if (buffer != nullptr) display_driver->read_bitmap(buffer, w, h, bpp, n);
        return ip + 2;
    }
    display_driver->draw_bitmap(ip, w, h, bpp, n);
    return ip + (n > 0 ? n : 0);
}

// One opcode at ip - 1; the next word to execute, null to end the run.
const int16_t* execute(uint16_t op, const int16_t* ip, bool& tooDeep) {
    SDP_DRIVER* d = display_driver;
    switch (op) {
        case CALL_DL: {
            const int16_t* target = segmentOf(ip);
            // ip moves past the two reference words before it is pushed, so the return lands on
            // the entry after the call.
            ip += 2;
            if (target == nullptr) return ip;
            if (stackFull()) {   // the return would be lost: the call is skipped whole
                tooDeep = true;
                return ip;
            }
            pushReturn(ip);
            return target;
        }
        // A hidden segment has this opcode as its first word, so control goes straight back to the
        // caller and neither the segment nor its children draw.
        case RETURN_DL: return popReturn();
        // A jump pushes nothing: the RETURN_DL of the target goes back to whoever called the
        // jumping segment.
        case JUMP_DL: {
            const int16_t* target = segmentOf(ip);
            return target != nullptr ? target : ip + 2;
        }
        case LINE_PATTERN_DL: return ip + 2;
        case PLANE_MASK_DL: return ip + 1;
        case PLANE_ID_DL: d->setPlane(uint8_t(*ip)); return ip + 1;
        case REL_ORIGIN_DL: d->setOrigin(ip[0], ip[1]); return ip + 2;
        case MOVE_DL: d->setOffset(ip[0], ip[1]); return ip + 2;
        case PEN_DL:
            d->setForeground(uint8_t(ip[0]));
            d->setBackground(uint8_t(ip[1]));
            return ip + 2;
        case FONT_DL: d->setFont(uint8_t(*ip)); return ip + 1;
        // The operands are a width and a height while the rectangle's corners are inclusive, so
        // 320 by 240 fills 0..319 and 0..239.
        case FILL_DL: d->clearRectangle(0, 0, int16_t(ip[0] - 1), int16_t(ip[1] - 1), 1); return ip + 2;
        case FILL_FRAME_DL: d->clearFrame(d->bgPenID); return ip;
        case FILL_PLANE_DL: handle_assert_error("0", "src/display/velloch/dsMoDli", 633); return ip;
        case DRAW_TEXT_DL: return drawText(ip);
        case DRAW_LINES_DL: return drawLines(ip);
        case DRAW_VECTORS_DL: return drawVectors(ip);
        case DRAW_SCATTER_DL: {
            const int16_t n = *ip++;
            for (int i = 0; i < n; ++i, ip += 2) drawDotAt(ip[0], ip[1]);
            return ip;
        }
        case DRAW_GRAPH_Y_DL: {
            const int32_t inc = read32(ip);
            const int16_t n = *ip++;
            // A count of zero or less skips the driver call and also keeps ip from stepping
            // backwards.
            if (n > 0) d->drawYgraph(ip, n, inc);
            return ip + (n > 0 ? n : 0);
        }
        case DRAW_GRAPH_X_DL: {
            ip += 2;
            const int16_t n = *ip++;
            return ip + (n > 0 ? n : 0);
        }
        case GRAPH_HIST_X_DL: return drawHistogram(ip, false);
        case GRAPH_HIST_Y_DL: return drawHistogram(ip, true);
        case GRAPH_SCATTER_Y_DL: return drawScatterGraph(ip);
        case GRAPH_SCATTER_X_DL: return ip + 2;
        case DRAW_BITMAP_DL: return drawBitmap(ip, false);
        case READ_BITMAP_DL: return drawBitmap(ip, true);
        default: return ip;   // NOP_DL, DRAW_USER_DL
    }
}

// Relies on CALL_DL being the lowest and READ_BITMAP_DL the highest opcode; a new opcode outside
// that range would be stepped over as plain data.
bool isOpcode(int16_t w) { return uint16_t(w) >= CALL_DL && uint16_t(w) <= READ_BITMAP_DL; }

}  // namespace

void dli(const int16_t* dl_addr) {
    // Busy-waits until the driver reports ready; there is no time limit here.
    while (display_driver->readyForDrawing() == 0) {
    }
    initDLstack();
    bool tooDeep = false;
    const int16_t* ip = dl_addr;
    while (ip != nullptr) {
        const int16_t w = *ip++;
        // A word that is no opcode is passed over singly, and the loop goes on with the one after
        // it.
        if (isOpcode(w)) ip = execute(uint16_t(w), ip, tooDeep);
    }
    // Recorded once after the run, however many calls were skipped.
    if (tooDeep) recordError(DS_ERR_CALLS_TOO_DEEP, "CALLS_TOO_DEEP dli(): a call below 32 returns was skipped");
}

void initDisplayListInterpreter() { display_driver->reset(); }

int isDynamicPlane(PlaneId id) { return id == DYNAMIC_PLANE_ID ? 1 : 0; }
