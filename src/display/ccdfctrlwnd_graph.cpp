// The cursored CCDF graph of the marker window and the state every CCDF
// window shares: the span, the trace buffers and their pixel heights, the
// refresh flags, the locks with the show and hide of the channel graphs,
// the sensor test and the cursor mechanics both graph windows use.
#include <cmath>
#include <cstring>
#include <new>

#include "include/ist_safe_write.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/display/ccdfctrlwnd_parts.h"
#include "src/display/velloch.h"
#include "src/display/window_helpers.h"
#include "src/meas/sensor.h"
#include "src/display/display_task.h"
#include "src/meas/meas_state.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

// Holds the one state object of the CCDF windows and the drawing steps that the marker and
// full-screen graphs have in common. Building a graph makes the locks, then the graticule, the
// trace windows and the cursors. Later cursor moves go through ccdf_moveMarker, which clamps the
// column, reads the trace height there and rebuilds the marker only if it changed. CcdfLock guards
// the shared parts, but takes nothing until ccdf_createLocks has run in the current kernel
// session.
const char* const g_pctLabels[CCDF_TABLE_ROWS] = {"10%", "1%", "0.1%", "0.01%", "0.001%", "0.0001%"};

// A local static is built at the first call, so callers depend on no start-up order and share the
// same object.
CcdfWindowsState& ccdfWindows() {
    static CcdfWindowsState state;
    return state;
}

namespace {

constexpr PenId BASE_BACKGROUND = 1, GRATICULE = 12, ACTIVE_LABEL = 3, OTHER_LABEL = 9;
constexpr int GRATICULE_VECTORS = 22;

}  // namespace

// ---- locks --------------------------------------------------------------------------------------

namespace {
// The kernel session the locks were made in: a kernel started again (tests)
// leaves them stale, and they are made anew.
uint64_t locksSession = 0;
}  // namespace

// Both graphs call this while being built. Within one session the semaphores are kept, because
// replacing one that a task holds would let a second task in beside it.
void ccdf_createLocks() {
    CcdfWindowsState& shared = ccdfWindows();
    const uint64_t session = kernelSession();
    if (session == locksSession) return;
    for (SEM_ID* s : {&shared.ccdfWindowsSem, &shared.ccdfgraphDataAccessSem, &shared.ccdfgraphDataAccessSem_A,
                      &shared.ccdfgraphDataAccessSem_B, &shared.ccdfgraphSem_gauss, &shared.ccdfgraphSem_ref})
        *s = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    // Recorded last, so that CcdfLock uses no handle before all of them are made.
    locksSession = session;
}

// A handle from an earlier session is not passed to semTake; the lock then stays empty and the
// destructor gives nothing back. Otherwise the wait has no time limit.
CcdfLock::CcdfLock(SEM_ID s) : sem(locksSession != 0 && locksSession == kernelSession() ? s : nullptr) {
    if (sem != nullptr) semTake(sem, WAIT_FOREVER);
}
CcdfLock::~CcdfLock() {
    if (sem != nullptr) semGive(sem);
}

namespace {
// A nonzero result from either call means failure. It is only printed, so callers do not learn of
// it.
void underLock(SEM_ID sem, DsObject item, bool show) {
    const CcdfLock lock(sem);
    if (show ? velloch_show(item) != 0 : velloch_hide(item) != 0)
        pell_printf(show ? "error showing graph\n" : "error hiding graph\n");
}
}  // namespace
void velloch_hide_graph_A(DsObject item) { underLock(ccdfWindows().ccdfgraphDataAccessSem_A, item, false); }
void velloch_show_graph_A(DsObject item) { underLock(ccdfWindows().ccdfgraphDataAccessSem_A, item, true); }
void velloch_hide_graph_B(DsObject item) { underLock(ccdfWindows().ccdfgraphDataAccessSem_B, item, false); }
void velloch_show_graph_B(DsObject item) { underLock(ccdfWindows().ccdfgraphDataAccessSem_B, item, true); }

// ---- heights and the sensor test ------------------------------------------------------------------

int32_t ccdf_height(float percent, int points) {
    // log10 of zero is minus infinity, which has no valid conversion to an integer.
    if (percent == 0.0f) return 0;
    const double l = std::log10(double(percent));
    // A decade is 20 pixels in the marker graph and 30 otherwise: 1% gives 80 or 120, and 100%
    // gives 120 or 180, the full height. Values well below 0.0001% come out negative.
    return points == CCDF_MARKER_POINTS ? int32_t(std::trunc(20.0 * l + 80.0)) : int32_t(std::trunc(30.0 * l + 120.0));
}

// True only for a DORRIT sensor of the T_SERIES, not at fast speed and acquiring in free run. An
// index out of range, a missing channel or a missing sensor gives false before anything is read
// through it.
bool CheckSensorState(channel_t c) {
    if (c < CHANNEL_A || c > CHANNEL_D) return false;
    const Channel* ch = display_channel(c);
    if (ch == nullptr || ch->sensor == nullptr) return false;
    const sensor_t& t = ch->sensor->type;
    if (t.series == NO_SENSOR || t.series != T_SERIES || t.type != DORRIT) return false;
    return ch->speed != S_FAST_SPEED && istReadEnum(IST_acquisitionMode, c, ACQ_FREE_RUN) == ACQ_FREE_RUN;
}

// ---- the cursor mechanics of both graphs -----------------------------------------------------------

PenId ccdf_tracePen(CCDFTrace_t t) {
    // These numbers have to match the pens in ccdf_makeTraceWindows, so that a marker has the
    // colour of the trace it follows.
    switch (t) {
    case CHANNEL_A_TRACE: return 5;
    case CHANNEL_B_TRACE: return 25;
    case GAUSSIAN_TRACE: return 6;
    case REF_TRACE: return 7;
    default: return 1;   // no trace followed: the marker is not normally drawn (chosen)
    }
}

// heights needs lastColumn + 4 entries. A key other than left or right keeps the column, yet still
// picks up a new height or pen.
void ccdf_moveMarker(CCDFCursorItem_t& c, int key, const int32_t* heights, bool fast, int lastColumn,
                     int labelLimit) {
    const CcdfLock lock(ccdfWindows().ccdfgraphDataAccessSem);
    const PenId pen = ccdf_tracePen(c.cursor_active_trace);
    const int step = fast ? 5 : 1;
    int x = c.position_x;
    if (key == CCDF_KEY_LEFT) x -= step;
    else if (key == CCDF_KEY_RIGHT) x += step;
    // x is the left edge of a marker six wide whose tip is at x + 3, hence the limit of -3. A fast
    // step left from 0 gives -5, is clamped to -3 and reads heights[0].
    if (x < -3) x = -3;
    if (x > lastColumn) x = lastColumn;
    c.position_x = int16_t(x);
    int y = heights[x + 3];
    if (y < 0) y = 0;
    c.position_y = int16_t(y);
    // Up is negative here: at height 50 the tip lies at -51, just above the trace, and the flat
    // edge at -54. The fourth point repeats the first to close the outline.
    const DcUnits tri[8] = {DcUnits(x),     DcUnits(-y - 4), DcUnits(x + 6), DcUnits(-y - 4),
                            DcUnits(x + 3), DcUnits(-y - 1), DcUnits(x),     DcUnits(-y - 4)};
    // The label stays right of the marker while it fits: x = labelLimit - 12 still gives x + 12,
    // and one column further flips it to x - 3.
    const int labelColumn = x + 12 > labelLimit ? x - 3 : x + 12;
    velloch_reDrawText(c.label, c.labelString);
    // Compared with what was last drawn, so an unchanged marker is not rebuilt. The pen counts
    // too, as the cursor may follow another trace at the same spot.
    if (c.cur_line == 0 || c.drawnX != x || c.drawnY != y || c.drawnPen != pen) {
        velloch_place(c.label, DcUnits(labelColumn), DcUnits(y + 10), LEFT_BOTTOM, RIGHT_TOP);
        if (c.cur_line != 0) velloch_destroyObject(c.cur_line);
        c.cur_line = velloch_drawLines(c.line, tri, 4);
        velloch_pen(c.cur_line, pen);
        c.drawnX = int16_t(x), c.drawnY = int16_t(y), c.drawnPen = pen;
    }
    velloch_show(c.line);
}

void ccdf_makeCursors(CCDFCursorItem_t* cursors, DsWindow parent, DsWindow base, const WINDOW& rect) {
    for (int i = 1; i >= 0; --i) {
        CCDFCursorItem_t& c = cursors[i];
        c.line = CreateWindow(parent, rect);
        velloch_background(c.line, 0xF10);
        c.position_x = 0;
        c.position_y = 0;
        c.label = DrawSkeyFont(base, c.position_x + 12, c.position_y + 10, c.labelString, LEFT_BOTTOM, RIGHT_TOP);
        velloch_hide(c.line);
    }
}

// Callers unpack both arrays by position: channel A, channel B, Gaussian, reference. Reordering
// the pens or the switch means changing them too.
void ccdf_makeTraceWindows(DsWindow parent, const WINDOW& rect, int points, DsWindow* windows, Item* graphs) {
    static const PenId pens[4] = {5, 25, 6, 7};
    for (int t = 0; t < 4; ++t) {
        windows[t] = CreateWindow(parent, rect);
        velloch_background(windows[t], 0xF10);
        graphs[t] = velloch_drawGraphY(windows[t], nullptr, int16_t(points));
        velloch_pen(graphs[t], pens[t]);
        switch (t) {
        case 0: velloch_hide_graph_A(graphs[t]); velloch_hide_graph_A(windows[t]); break;
        case 1: velloch_hide_graph_B(graphs[t]); velloch_hide_graph_B(windows[t]); break;
        default: velloch_hide(graphs[t]); velloch_hide(windows[t]);
        }
    }
}

// The graticule: 11 strokes along one axis, a move and a stroke in turn.
void ccdf_graticule(DsWindow base, int width, int height, int vSpacing, int hSpacing, Item* vLines, Item* hLines) {
    // The vectors are relative: each stroke ends at the far side, the move steps one spacing and
    // the next stroke runs back, hence the alternating sign. Ten moves of 20 span a width of 200.
    DcUnits v[GRATICULE_VECTORS * 3], h[GRATICULE_VECTORS * 3];
    for (int i = 0; i < GRATICULE_VECTORS / 2; ++i) {
        const int sign = i % 2 == 0 ? -1 : 1;
        DcUnits* mv = &v[6 * i];
        mv[0] = DcUnits(i == 0 ? 0 : vSpacing), mv[1] = 0, mv[2] = 3;
        mv[3] = 0, mv[4] = DcUnits(sign * height), mv[5] = 2;
        DcUnits* mh = &h[6 * i];
        mh[0] = 0, mh[1] = DcUnits(i == 0 ? 0 : -hSpacing), mh[2] = 3;
        mh[3] = DcUnits(-sign * width), mh[4] = 0, mh[5] = 2;
    }
    *vLines = drawVectors(base, v, GRATICULE_VECTORS);
    velloch_pen(*vLines, GRATICULE);
    *hLines = drawVectors(base, h, GRATICULE_VECTORS);
    velloch_pen(*hLines, GRATICULE);
}

void ccdf_setActiveLabel(CCDFCursorItem_t* cursors, Cursor_t active) {
    velloch_pen(cursors[CURSOR_1].label, active == CURSOR_1 ? ACTIVE_LABEL : OTHER_LABEL);
    velloch_pen(cursors[CURSOR_2].label, active == CURSOR_2 ? ACTIVE_LABEL : OTHER_LABEL);
}

// ---- the marker window's graph ----------------------------------------------------------------------

namespace {

const WINDOW CCDFWndSize = {{30, 73}, {200, 120}};

void initialise(CursoredCCDFWnd_Tag* g, DsWindow parent, CCDFCtrlWnd_t kind) {
    g->whichWindow = kind;
    g->traceWidth = kind == FULL_CCDF_WND ? CCDF_FULL_POINTS : CCDF_MARKER_POINTS;
    ccdf_createLocks();
    g->graphWindow_base = CreateWindow(parent, CCDFWndSize);
    velloch_background(g->graphWindow_base, BASE_BACKGROUND);
    ccdf_graticule(g->graphWindow_base, 200, 120, 20, 20, &g->graticuleLinesV, &g->graticuleLinesH);
    DsWindow windows[4];
    Item graphs[4];
    ccdf_makeTraceWindows(parent, CCDFWndSize, g->dataLength, windows, graphs);
    g->graphWindow_chA = windows[0], g->graphWindow_chB = windows[1], g->graphWindow_gauss = windows[2],
    g->graphWindow_ref = windows[3];
    g->graph_chA = graphs[0], g->graph_chB = graphs[1], g->graph_gauss = graphs[2], g->graph_ref = graphs[3];
    g->xStart = DrawOmbrel7FontLtLt(parent, 30, 137, "0.0dB");
    g->xScaleDiv = DrawOmbrel7FontLtLt(parent, 195, 137, "0.00dB");
    ccdf_makeCursors(g->cursors, parent, g->graphWindow_base, CCDFWndSize);
}

void setActiveCursor(CursoredCCDFWnd_Tag* g, Cursor_t c) {
    g->activeCursor = c;
    ccdf_setActiveLabel(g->cursors, c);
}

// Only the active cursor changes its trace; the other keeps the one it follows.
void traceCursorUpdate(CursoredCCDFWnd_Tag* g, CCDFTrace_t t) { g->cursors[g->activeCursor].cursor_active_trace = t; }

bool cursorMove(CursoredCCDFWnd_Tag* g, Cursor_t c, int key, const int32_t* heights, bool fast) {
    ccdf_moveMarker(g->cursors[c], key, heights, fast, CCDF_MARKER_POINTS - 4, CCDF_MARKER_POINTS - 1);
    return true;
}

// Overwrites the shared reference buffers at the marker width, so the full-screen graph must
// calculate its own again.
void calRef(CursoredCCDFWnd_Tag*) { ccdf_referenceCurve(CCDF_MARKER_POINTS); }
void calGauss(CursoredCCDFWnd_Tag*) { ccdf_gaussCurve(CCDF_MARKER_POINTS); }

}  // namespace

// A failed allocation is reported and returns null instead of throwing, so the result has to be
// tested.
CursoredCCDFWnd_Tag* cursoredCCDFGraphWnd_create() {
    auto* g = new (std::nothrow) CursoredCCDFWnd_Tag;
    if (g == nullptr) {
        handle_assert_error("cur_ccddf_inst != NULL", CCDF_SOURCE, __LINE__);
        return nullptr;
    }
    std::strcpy(g->cursors[0].labelString, "1");
    std::strcpy(g->cursors[1].labelString, "2");
    g->initialise = initialise;
    g->setActiveCursor = setActiveCursor;
    g->traceCursorUpdate = traceCursorUpdate;
    g->cursorMove = cursorMove;
    g->cal_ref_data_normal = calRef;
    g->cal_gauss_data_normal = calGauss;
    // The span is stored divided by 1000, so a maxdB of 20 is written as 0.02.
    IstSafeWriteFloat64(IST_CCDFtraceCtrl_scalediv, double(ccdfWindows().maxdB.load()) / 1000.0, 0);
    return g;
}

void cursoredCCDFGraphWnd_delete(CursoredCCDFWnd_Tag* g) { delete g; }
