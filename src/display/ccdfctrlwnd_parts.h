// What the CCDF window modules share inside the display: the locks' guard
// and the drawing and cursor code both graph windows use with their own
// geometry.
#pragma once

#include "src/display/ccdfctrlwnd.h"
#include "src/display/window_helpers.h"

// The file the windows' assertions name.
inline constexpr const char* CCDF_SOURCE = "src/display/ccdfctrlwnd";
// The pens of the graph windows' read-out boxes (outer, inner, the active
// cursor's inner) and cursor titles (the active cursor's, the other's).
namespace ccdfpens {
inline constexpr PenId OUTER = PEN_GREY, INNER = PEN_WHITE, INNER_ACTIVE = PEN_GREEN, TITLE_ACTIVE = PEN_INVERSE,
                       TITLE_OTHER = PEN_BLACK;
}  // namespace ccdfpens

// Makes the six locks (once; the marker window's initialise).
void ccdf_createLocks();
// Holds a lock for one scope (nothing while it is not made yet).
class CcdfLock {
public:
    explicit CcdfLock(SEM_ID sem);
    ~CcdfLock();
    CcdfLock(const CcdfLock&) = delete;
    CcdfLock& operator=(const CcdfLock&) = delete;

private:
    SEM_ID sem;
};

// The pen of a trace (A 5, B 25, Gaussian 6, reference 7).
PenId ccdf_tracePen(CCDFTrace_t trace);
// A cursor moved by a key (or redrawn in place) over the heights of its
// trace, its column clamped to -3 ... lastColumn, its label put left of it
// when right of it would pass labelLimit; under ccdfgraphDataAccessSem.
void ccdf_moveMarker(CCDFCursorItem_t& cursor, int key, const int32_t* heights, bool fast, int lastColumn,
                     int labelLimit);
// The two cursor windows (in parent) with their labels (in base), hidden.
void ccdf_makeCursors(CCDFCursorItem_t* cursors, DsWindow parent, DsWindow base, const WINDOW& rect);
// The four transparent trace windows with their empty Y-graphs (A, B,
// Gaussian, reference), hidden.
void ccdf_makeTraceWindows(DsWindow parent, const WINDOW& rect, int points, DsWindow* windows, Item* graphs);
void ccdf_graticule(DsWindow base, int width, int height, int vSpacing, int hSpacing, Item* vLines, Item* hLines);
// The active cursor's label in pen 3, the other's in pen 9.
void ccdf_setActiveLabel(CCDFCursorItem_t* cursors, Cursor_t active);
// A closed rectangle (x0, y0) to (x1, y1) as a 5-point polyline in pen.
Item ccdf_box(DsWindow parent, int x0, int y0, int x1, int y1, PenId pen);
// The run/stop icon text of a state ("!" running, "(" stopped).
const char* ccdf_icon(int running);
// Whether the table windows show "!" for a channel: free run and not stopped.
bool ccdf_channelRunning(channel_t channel);
