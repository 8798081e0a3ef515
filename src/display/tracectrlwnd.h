// The cursored trace the trace control windows own: a peak channel's
// display trace in a graph with a 10 x 10 graticule, two cursors at the
// selected gate's start and end, the trigger points, the scale line, the
// settings-changed notice and the pulse analysis; and the full-trace
// window built on it.
//
// A time t is drawn at pixel x = W (t - S) / L of the trace's start S,
// length L and width W, rounded half away from zero.  Everything runs in
// task DISP (shows, hides, updates) or task FPAN (the keys), except the
// time base a command handler changes (moveCursorsTrigPoints): that is
// posted under the trace's own lock and applied by DISP, the latest one
// winning.
#pragma once

#include <cstdint>
#include <mutex>

#include "include/channel.h"
#include "src/display/measwnd.h"

enum TraceCtrlWnd_t { TAGS_WND = 0, GTCS_WND = 1, FULL_TRACE_WND = 2, NUMBER_OF_TRACE_CTRL_WINDOWS = 3 };
enum TrigPoint_t { NORM_TRIG_POINT = 0, DEL_TRIG_POINT = 1 };

struct CursorItem_t {
    DsWindow line;
    Item label;
    char labelString[2];
    int32_t position;
};
struct TrigPointItem_t {
    Item item;
    int32_t position;
    const char* const* icon;   // left of, on and right of the graph
    uint16_t iconId;
};
struct DataAtCursor_t {
    Item title, timeLabel, powerLabel, time, power;
    float timeValue;
};
struct DataBtwnCursors_t {
    Item timeLabel, avgLabel, pkLabel, pkAvgLabel, time, avg, pk, pkAvg;
    float timeValue;
};
struct TracePulseValues_t {
    Item riseTime, fallTime, riseEdge, fallEdge, width, period, freq, dutyCycle;
};

struct CursoredTraceWnd_Tag;
typedef CursoredTraceWnd_Tag CursoredTraceWndInst_t;
struct CursoredTraceWnd_Tag {
    TraceCtrlWnd_t whichWindow = NUMBER_OF_TRACE_CTRL_WINDOWS;
    channel_t channel = CHANNEL_A;
    DsWindow graphWindow = 0;
    Item graph = 0, graticuleLinesV = 0, graticuleLinesH = 0, trigFeedLabel = 0, trigSourceLabel = 0, trigIcon = 0;
    Item xStartLabel = 0, xScaleDivLabel = 0, yStartLabel = 0, yScaleDivLabel = 0;
    Item xStart = 0, xScaleDiv = 0, yStart = 0, yScaleDiv = 0;
    Item riseTimeDiamond = 0, fallTimeDiamond = 0;
    bool gateCtrl = true;   // the full trace's view: set the gate view
    const int32_t* traceData = nullptr;
    uint16_t dataLength = 230;
    CursorItem_t cursors[2] = {{0, 0, "1", 0}, {0, 0, "2", 0}};
    TrigPointItem_t trigPoints[2] = {};
    Cursor_t activeCursor = CURSOR_1;
    EditingMode_t editingMode = CURSOR_MODE;
    uint8_t gate = 1;
    bool trigStopped = false;
    bool dataValid = false;
    DsWindow dataValidWnd = 0;
    Item dataValidMsg = 0;
    int32_t traceTag = 0;
    int32_t traceWidth = 0;
    // A time base and a scale line posted by a command handler for DISP:
    // guards the five fields below it.
    std::mutex postedLock;
    bool posted = false;
    float postedStart = 0, postedLength = 0;
    bool scalePosted = false;
    channel_t scaleChannel = CHANNEL_A;
};

// The pixel of time t: W (t - S) / L rounded half away from zero.
int32_t cursoredTraceWnd_pixelOf(double t, double start, double length, int32_t width);

CursoredTraceWndInst_t* cursoredTraceWnd_create();
void cursoredTraceWnd_delete(CursoredTraceWndInst_t* trace);
// The tags and trace-control layout (230 x 130) in `parent`.
void cursoredTraceWnd_initialise(CursoredTraceWndInst_t* t, DsWindow parent, TraceCtrlWnd_t which);
void cursoredTraceWnd_setActiveCursor(CursoredTraceWndInst_t* t, Cursor_t cursor);
void cursoredTraceWnd_setEditingMode(CursoredTraceWndInst_t* t, EditingMode_t mode);
// A new display trace of the channel: drawn when made for this layout.
void cursoredTraceWnd_traceUpdate(CursoredTraceWndInst_t* t);
// One step of a cursor (1 pixel, 5 while a key repeats), pushing the other
// so that cursor 1 never lies right of cursor 2; false at a limit.
bool cursoredTraceWnd_cursorMove(CursoredTraceWndInst_t* t, Cursor_t cursor, int direction, bool autoRepeat);
bool cursoredTraceWnd_trigDelayMove(CursoredTraceWndInst_t* t, int direction, bool autoRepeat);
int32_t cursoredTraceWnd_delayedTrigPointMove(int direction, bool autoRepeat);
void cursoredTraceWnd_positionCursor(CursoredTraceWndInst_t* t, Cursor_t cursor, int32_t x, bool forceUpdate);
void cursoredTraceWnd_positionTrigPoint(CursoredTraceWndInst_t* t, TrigPoint_t point, int32_t x, bool forceUpdate);
// Cursors (or trigger points) at the pixels of the channel's settings.
void cursoredTraceWnd_updateCursorsTrigPoints(CursoredTraceWndInst_t* t, bool forceUpdate);
// Any task: the cursors to the pixels of a new time base, applied by DISP
// (cursoredTraceWnd_serve); a second post before then replaces the first.
void cursoredTraceWnd_moveCursorsTrigPoints(CursoredTraceWndInst_t* t, float traceStart, float traceLength);
void cursoredTraceWnd_serve(CursoredTraceWndInst_t* t);
void cursoredTraceWnd_redrawTrace(CursoredTraceWndInst_t* t, int16_t start, int16_t end);
void cursoredTraceWnd_redrawCursors(CursoredTraceWndInst_t* t);
void cursoredTraceWnd_trigModeUpdate(CursoredTraceWndInst_t* t, const Is_IdStruct* ist);
void cursoredTraceWnd_updateTrigSource(CursoredTraceWndInst_t* t);
void cursoredTraceWnd_riseTimeMidPointUpdate(CursoredTraceWndInst_t* t, int32_t midPoint);
void cursoredTraceWnd_fallTimeMidPointUpdate(CursoredTraceWndInst_t* t, int32_t midPoint);
void cursoredTraceWnd_onWindowHide(CursoredTraceWndInst_t* t);

// The panels the owners share.
void updateScaleInfo(CursoredTraceWndInst_t* t, channel_t channel);
void initialiseTimeData(CursoredTraceWndInst_t* t, DataAtCursor_t cursors[2], DataBtwnCursors_t* between);
void updateTimeData(DataAtCursor_t cursors[2], DataBtwnCursors_t* between);
void updateMeasurementCursorData(CursoredTraceWndInst_t* t, TracePulseValues_t* pulse);
void updatePowerAtCursors(const peak_measurements_t& meas, int measUnits, DataAtCursor_t cursors[2]);

// The full-trace window: its record behind the screen head.
struct FullTraceWnd_Tag : ScreenWnd_Tag {
    DsWindow window = 0;
    Item markerOneOuterFrame = 0, markerOneInnerFrame = 0, markerTwoOuterFrame = 0, markerTwoInnerFrame = 0;
    Item measOuterFrame = 0, measInnerFrame = 0, traceMeasOuterFrame = 0, traceMeasInnerFrame = 0;
    Item riseTimeLabel = 0, fallTimeLabel = 0, annotRiseTimeDiamond = 0, annotFallTimeDiamond = 0;
    Item pulseWidthRightArrows = 0, pulseWidthLeftArrows = 0, pulseWidthLines = 0;
    Item pulsePeriodRightArrows = 0, pulsePeriodLeftArrows = 0, pulsePeriodLines = 0;
    Item toggleLabel = 0;
    TracePulseValues_t pulseValues = {};
    CursoredTraceWndInst_t* trace = nullptr;
    DataAtCursor_t cursors[2] = {};
    DataBtwnCursors_t btwnCursors = {};
};
void fullTraceWnd_updateTrace(ScreenWndInst_t* window);
void fullTraceWnd_updateMeasurement(ScreenWndInst_t* window);
void fullTraceWnd_changeGate(ScreenWndInst_t* window, int gate);
void fullTraceWnd_setGateCtrl(ScreenWndInst_t* window, bool on);
void fullTraceWnd_updateScaleInfoOf(ScreenWndInst_t* window, channel_t channel);
// The display's full-trace window's scale line for the channel: any task
// asks, DISP draws it on its next cycle.
void fullTraceWnd_updateScaleInfo(channel_t channel);
// The cursored trace of a trace control screen (null for others).
CursoredTraceWndInst_t* screenWnd_cursoredTrace(ScreenWndInst_t* screen);
