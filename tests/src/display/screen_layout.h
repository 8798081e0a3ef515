// The layout of the texts on the screen as the display tree draws them: each
// run of characters (a line of a text, a label's icon) with the box of the
// pixels its glyphs ink, the frames drawn round texts and the windows drawn
// over them, and the faults of the texts against them (layoutFaults): a
// text past its frame or window, or nearer than one clear pixel to its
// frame; a text across the line of another frame, or beside a box of texts
// with less than two clear pixels; two texts that overlap or touch; a text
// half covered by a window of its own screen, or a sliver of one left
// beside a pop-up; a value box out of line with the box of the same size in
// the row above, and the pieces of a bar (frames side by side that meet)
// out of line with each other.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "src/display/fonts/dsfonts.h"
#include "src/display/velloch/display.h"
#include "tests/support/glyph_file.h"

namespace {

struct Rect {
    int left, top, right, bottom;   // inclusive, screen rows from the top
    bool empty() const { return right < left || bottom < top; }
    bool meets(const Rect& o) const {
        return !empty() && !o.empty() && left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom;
    }
    bool holds(const Rect& o) const { return o.left >= left && o.right <= right && o.top >= top && o.bottom <= bottom; }
    Rect grown(int by) const { return {left - by, top - by, right + by, bottom + by}; }
    Rect joined(const Rect& o) const {
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
    }
    long area() const { return long(right - left + 1) * (bottom - top + 1); }
    std::string show() const {
        char s[64];
        std::snprintf(s, sizeof s, "(%d,%d)-(%d,%d)", left, top, right, bottom);
        return s;
    }
};

constexpr int PIXEL_ROW = 1024;   // a pixel's key: y * PIXEL_ROW + x, wider than any place drawn

// A run of characters as the interpreter draws it: its text, font, the
// pixels its glyphs ink (their keys, in order) and their box.
struct TextRun {
    std::string text;
    int font = 0;
    std::vector<int> pixels;
    Rect ink{0, 0, -1, -1};
    const DsNode* node = nullptr;
    int order = 0;   // in the drawing of the screen
};

struct Frame {
    Rect box;
    bool drawn;   // lines round it; a window's edge otherwise
    const DsNode* window;
};

struct ScreenLayoutModel {
    std::vector<TextRun> runs;
    std::vector<Frame> frames;
    struct Cover {
        Rect box;
        int order;
        const DsNode* window;
    };
    std::vector<Cover> opaqueWindows;   // with their drawing order
    std::vector<const DsNode*> popUps;   // windows of a screen that open over it (a choice list)
    std::vector<const DsNode*> fixed;    // windows of every screen (soft keys, status lines)
};

const std::map<int, GlyphFileEntry>& glyphsOf(int font) {
    static std::map<int, std::map<int, GlyphFileEntry>> fonts;
    auto it = fonts.find(font);
    if (it == fonts.end()) it = fonts.emplace(font, readGlyphFile(font)).first;
    return it->second;
}

// The run of `count` character words drawn from (x, y) in `font`, its ink
// placed as the LCD driver places the glyphs; x moves on by each advance.
void inkOf(const int16_t* chars, int count, int font, int x, int y, TextRun& run) {
    if (font < 0 || font >= FONT_TABLE_SIZE || fontTable[font] == nullptr) return;
    const powerCompFont& f = *fontTable[font];
    const auto& glyphs = glyphsOf(font);
    for (int i = 0; i < count; ++i) {
        int code = chars[i] & 0xFF;
        run.text += char(code);
        if (code < f.firstChar || code >= f.firstChar + f.numChars) code = f.defaultChar;
        const auto g = glyphs.find(code);
        if (g == glyphs.end()) continue;
        const GlyphFileEntry& e = g->second;
        const int left = x + e.offx - f.fbbOffsetX, top = y + f.fbbY + f.fbbOffsetY - e.offy - e.height();
        for (int r = 0; r < e.height(); ++r)
            for (int c = 0; c < e.width(); ++c)
                if (e.rows[r][c] == '#') {
                    const Rect p{left + c, top + r, left + c, top + r};
                    run.ink = run.ink.empty() ? p : run.ink.joined(p);
                    run.pixels.push_back((top + r) * PIXEL_ROW + left + c);
                }
        x += e.advance;
    }
    std::sort(run.pixels.begin(), run.pixels.end());
    run.pixels.erase(std::unique(run.pixels.begin(), run.pixels.end()), run.pixels.end());
}

// The runs of a text object's segment: move, font, draw-text entries from
// the ninth word on.
void addRuns(const DsNode* n, int order, ScreenLayoutModel& m) {
    if (n->adr == nullptr) return;
    int x = 0, y = 0, font = n->font;
    for (int at = 9; at < n->size;) {
        const uint16_t op = uint16_t(n->adr[at]);
        if (op == MOVE_DL) {
            x = n->adr[at + 1];
            y = n->adr[at + 2];
            at += 3;
        } else if (op == FONT_DL) {
            font = n->adr[at + 1];
            at += 2;
        } else if (op == DRAW_TEXT_DL) {
            const int count = n->adr[at + 1];
            TextRun run;
            run.font = font;
            run.node = n;
            run.order = order;
            inkOf(n->adr + at + 2, count, font, n->ulc.x + x, n->ulc.y + y, run);
            if (!run.ink.empty()) m.runs.push_back(run);
            at += 2 + count;
        } else {
            break;
        }
    }
}

// The box of a polyline's points, the segment's words from the eleventh on.
Rect linesBox(const DsNode* n) {
    Rect box{0, 0, -1, -1};
    if (n->adr == nullptr) return box;
    for (int i = 0; i < n->adr[10]; ++i) {
        const int x = n->ulc.x + n->adr[11 + 2 * i], y = n->ulc.y + n->adr[12 + 2 * i];
        const Rect p{x, y, x, y};
        box = box.empty() ? p : box.joined(p);
    }
    return box;
}

bool shownNode(const DsNode* n) { return (n->flags & (obDirectHide | obInheritHide)) == 0; }

Rect windowBox(const DsNode* w) { return {w->ulc.x, w->ulc.y, w->ulc.x + w->dx - 1, w->ulc.y + w->dy - 1}; }

// The children of window `w` in drawing order; the polylines of one window
// that meet make one frame (a bevelled frame is drawn in two halves).
void walk(const DsNode* w, int& order, ScreenLayoutModel& m) {
    ++order;
    std::vector<Rect> lines;
    for (const DsNode* c = w->child; c != nullptr; c = c->sibling) {
        if (!shownNode(c)) continue;
        switch (c->flags & obClassMask) {
        case WINDOW_CLASS:
            if (c->flags & obOpaque) m.opaqueWindows.push_back({windowBox(c), order, c});
            // A window shows its edge where it fills itself in a pen of
            // its own; another is no frame of the texts drawn into it.
            if ((c->flags & obOpaque) && c->bgpen != w->bgpen)
                m.frames.push_back({windowBox(c), false, c});
            walk(c, order, m);
            break;
        case TEXT_CLASS: addRuns(c, order++, m); break;
        case LINES_CLASS: {
            const Rect b = linesBox(c);
            ++order;
            if (b.right - b.left < 4 || b.bottom - b.top < 4) break;   // a rule, no frame
            bool joined = false;
            for (Rect& l : lines)
                if (l.meets(b)) {
                    l = l.joined(b);
                    joined = true;
                    break;
                }
            if (!joined) lines.push_back(b);
            break;
        }
        default: ++order; break;
        }
    }
    for (const Rect& l : lines) m.frames.push_back({l, true, w});
}

// The layout of the screen under `root`; `popUps` are windows that a screen
// opens over its own texts (a choice list), which may cover them as a
// pop-up does; `fixed` the windows beside every screen (the soft keys, the
// status lines), which no text of a screen runs under.
ScreenLayoutModel screenLayout(const DsNode* root, std::vector<const DsNode*> popUps = {},
                               std::vector<const DsNode*> fixed = {}) {
    ScreenLayoutModel m;
    m.popUps = std::move(popUps);
    m.fixed = std::move(fixed);
    int order = 0;
    m.frames.push_back({windowBox(root), false, root});
    walk(root, order, m);
    return m;
}

std::string quoted(const TextRun& r) { return "\"" + r.text + "\" " + r.ink.show(); }

bool insideWindow(const DsNode* w, const DsNode* n) {
    for (const DsNode* p = n; p != nullptr; p = p->parent)
        if (p == w) return true;
    return false;
}

// Whether an inked pixel of `a` is one of `b`'s or next to one.
bool touching(const TextRun& a, const TextRun& b) {
    for (const int p : a.pixels)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (std::binary_search(b.pixels.begin(), b.pixels.end(), p + dy * PIXEL_ROW + dx)) return true;
    return false;
}

// The window of the screen's root that `n` lies in: a screen, the softkeys,
// a pop-up.
const DsNode* topWindow(const DsNode* n) {
    while (n->parent != nullptr && n->parent->parent != nullptr) n = n->parent;
    return n;
}

constexpr int SLIVER = 3;     // a strip of a text this thin left beside a pop-up reads as a fault
constexpr int ROW_GAP = 10;   // the most rows between the boxes of a column
// A run cut to a strip this thin across what it spans (a span less one).
bool thinner(int shown, int whole) { return shown < whole && shown + 1 <= SLIVER; }

// Two marks at one place (the same box in one font) are a mark drawn over
// another, as a graph's markers meet where their values do.
bool oneMark(const TextRun& a, const TextRun& b) {
    return a.font == b.font && a.ink.left == b.ink.left && a.ink.top == b.ink.top && a.ink.right == b.ink.right &&
           a.ink.bottom == b.ink.bottom;
}

// The faults of a text against the drawn frames of its window and the
// windows round it that it does not stand in (its own frame, `own`, is
// measured on its own): across a frame's line, the text is half in its box
// (a box's title stands on its top edge); beside a box that holds texts,
// in its rows, it keeps two clear pixels from the line, as one clear pixel
// between a stroke and a line outside a box reads as one mark (a drawing
// of lines, an icon, holds no text).
void faultsAgainstOtherFrames(const TextRun& r, const Frame* own, const std::vector<const TextRun*>& visible,
                              const ScreenLayoutModel& m, std::vector<std::string>& faults) {
    constexpr int BESIDE_CLEAR = 2;
    for (const Frame& f : m.frames) {
        if (!f.drawn || &f == own || !insideWindow(f.window, r.node->parent) || f.box.holds(r.ink)) continue;
        if (f.box.meets(r.ink)) {
            const bool title = r.ink.top < f.box.top && r.ink.bottom >= f.box.top && r.ink.left > f.box.left &&
                               r.ink.right < f.box.right;
            if (!title) faults.push_back(quoted(r) + " across the frame " + f.box.show());
            continue;
        }
        const bool rows = r.ink.top <= f.box.bottom && f.box.top <= r.ink.bottom;
        const int clear = r.ink.right < f.box.left ? f.box.left - r.ink.right - 1 : r.ink.left - f.box.right - 1;
        const bool holdsTexts =
            std::any_of(visible.begin(), visible.end(), [&](const TextRun* t) { return f.box.holds(t->ink); });
        if (rows && clear < BESIDE_CLEAR && holdsTexts)
            faults.push_back(quoted(r) + " beside the frame " + f.box.show() + " (two pixels clear)");
    }
}

constexpr int BAR_SLIP = 2;   // the most rows the pieces of a bar stand out of line by

// The faults of the frames: value boxes of one size stacked row under row
// stand in one column, and the pieces of a bar (drawn frames side by side
// that meet, in nearly the same rows) in one row.
void frameFaults(const ScreenLayoutModel& m, std::vector<std::string>& faults) {
    for (size_t i = 0; i < m.frames.size(); ++i)
        for (size_t j = 0; j < m.frames.size(); ++j) {
            if (!m.frames[i].drawn || !m.frames[j].drawn) continue;
            const Rect &a = m.frames[i].box, &b = m.frames[j].box;
            const bool sameSize = a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
            const bool nextRow = b.top > a.bottom && b.top - a.bottom <= ROW_GAP;
            if (sameSize && nextRow && a.left != b.left && a.left <= b.right && b.left <= a.right)
                faults.push_back("the box " + b.show() + " out of line with the box " + a.show() + " above it");
            const bool nextPiece = (b.left == a.right || b.left == a.right + 1) && std::abs(a.top - b.top) <= BAR_SLIP &&
                                   std::abs(a.bottom - b.bottom) <= BAR_SLIP;
            if (nextPiece && (a.top != b.top || a.bottom != b.bottom))
                faults.push_back("the piece " + b.show() + " of a bar out of line with the piece " + a.show() +
                                 " beside it");
        }
}

// The faults of the texts on the screen, one line each.
std::vector<std::string> layoutFaults(const ScreenLayoutModel& m) {
    std::vector<std::string> faults;
    std::vector<const TextRun*> visible;
    for (const TextRun& r : m.runs) {
        // The windows drawn over the run (not its own nor those round it)
        // and the run's pixels left showing.
        std::vector<const ScreenLayoutModel::Cover*> over;
        for (const auto& c : m.opaqueWindows)
            if (c.order > r.order && c.box.meets(r.ink) && !insideWindow(c.window, r.node)) over.push_back(&c);
        if (over.empty()) {
            visible.push_back(&r);
            continue;
        }
        Rect showing{0, 0, -1, -1};
        for (const int p : r.pixels) {
            const Rect px{p % PIXEL_ROW, p / PIXEL_ROW, p % PIXEL_ROW, p / PIXEL_ROW};
            if (std::none_of(over.begin(), over.end(), [&](const auto* c) { return c->box.holds(px); }))
                showing = showing.empty() ? px : showing.joined(px);
        }
        if (showing.empty()) continue;
        // Over a text of its own screen, or beside it on every screen, a
        // window covers it; a pop-up over another screen, or a list the
        // screen opens, may cut a text but leaves no sliver.
        const auto in = [](const std::vector<const DsNode*>& windows, const DsNode* w) {
            return std::any_of(windows.begin(), windows.end(), [&](const DsNode* p) { return insideWindow(p, w); });
        };
        const auto popUp = [&](const DsNode* w) {
            return (topWindow(w) != topWindow(r.node) && !in(m.fixed, w)) || in(m.popUps, w);
        };
        const auto own = std::find_if(over.begin(), over.end(), [&](const auto* c) { return !popUp(c->window); });
        if (own != over.end())
            faults.push_back(quoted(r) + " half covered by the window " + (*own)->box.show());
        else if (thinner(showing.right - showing.left, r.ink.right - r.ink.left) ||
                 thinner(showing.bottom - showing.top, r.ink.bottom - r.ink.top))
            faults.push_back(quoted(r) + " shows at the edge of the window " + over.front()->box.show());
    }
    const Rect screen = windowBox(m.frames.front().window);
    for (const TextRun* r : visible) {
        // A text wholly off the screen is not drawn; one half off it is cut.
        if (!screen.meets(r->ink)) continue;
        if (!screen.holds(r->ink)) faults.push_back(quoted(*r) + " past the screen's edge");
        // Its frame: the smallest drawn frame or window that holds the
        // run's bottom left inked corner (a box's title stands on its top
        // edge), among those of its own window and the windows round it;
        // of a window and the lines drawn round it, the lines.
        const Frame* frame = nullptr;
        for (const Frame& f : m.frames) {
            const Rect point{r->ink.left, r->ink.bottom, r->ink.left, r->ink.bottom};
            if (!f.box.holds(point) || !insideWindow(f.window, r->node->parent)) continue;
            if (frame == nullptr || f.box.area() < frame->box.area() ||
                (f.box.area() == frame->box.area() && f.drawn && !frame->drawn))
                frame = &f;
        }
        faultsAgainstOtherFrames(*r, frame, visible, m, faults);
        if (frame == nullptr) continue;
        const Rect inner = frame->drawn ? frame->box.grown(-2) : frame->box;
        const bool title = frame->drawn && r->ink.top < frame->box.top && r->ink.bottom >= frame->box.top;
        const bool across = r->ink.left >= inner.left && r->ink.right <= inner.right;
        const bool down = title || (r->ink.top >= inner.top && r->ink.bottom <= inner.bottom);
        if (!across || !down)
            faults.push_back(quoted(*r) + " past its " + (frame->drawn ? "frame " : "window ") + frame->box.show() +
                             (frame->drawn ? " (one pixel clear)" : ""));
    }
    frameFaults(m, faults);
    for (size_t i = 0; i < visible.size(); ++i)
        for (size_t j = i + 1; j < visible.size(); ++j)
            if (!oneMark(*visible[i], *visible[j]) && visible[i]->ink.grown(1).meets(visible[j]->ink) &&
                touching(*visible[i], *visible[j]))
                faults.push_back(quoted(*visible[i]) + " and " + quoted(*visible[j]) + " overlap or touch");
    return faults;
}

}  // namespace
