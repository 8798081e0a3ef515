// The cursored trace the trace control windows own: a peak channel's
// display trace in a graph with a 10 x 10 graticule, two cursors at the
// selected gate's start and end, the trigger points, the scale line, the
// settings-changed notice and the pulse analysis; and the three windows
// built on it: the full-trace, tags and gates/trace control settings
// windows.
//
// A time t is drawn at pixel x = W (t - S) / L of the trace's start S,
// length L and width W, rounded half away from zero.  Everything runs in
// task DISP (shows, hides, updates) or task FPAN (the keys), except the
// time base and the scale line a command handler changes
// (moveCursorsTrigPoints, the updateScaleInfo requests): those are posted
// under the trace's own lock and applied by DISP, the latest one winning.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "include/channel.h"
#include "src/display/measwnd.h"
#include "src/display/trace_readings.h"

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
// A channel event held back while a key repeats: sent on every
// countMax-th step and when the repeat ends.
struct EventCache_t {
    bool pending = false;
    channel_t channel = CHANNEL_A;
    uint32_t event = 0;
    uint16_t count = 0;
    uint16_t countMax = 5;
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
    // The trace the graph shows: the channel's display trace copied when it
    // was made for this layout (traceTag), so that the columns drawn again
    // round a cursor are those of the rest of the graph.  None (the graph
    // hidden) from a show until the first trace of this layout comes.
    std::array<int32_t, DISPLAY_TRACE_POINTS> traceData{};
    bool traceDrawn = false;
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

// The tag the acquisition board gives a display trace of `width` x `height`
// pixels, which a window compares with its own traceTag.
constexpr int32_t traceLayoutTag(int32_t width, int32_t height) { return width + height; }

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
// At a show: the graph hidden until a trace made for this layout is drawn
// (the channel's own when it already is one).
void cursoredTraceWnd_restartTrace(CursoredTraceWndInst_t* t);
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
void updatePowerAtCursors(const peak_measurements_t& meas, TraceReadingUnit measUnits, DataAtCursor_t cursors[2]);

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

// The tags window: the 230-pixel trace with the gate's two cursor panels
// and the panel between them; the arrow keys move the active cursor (the
// gate) or, in trigger-delay mode, the trigger delay of the channel and of
// the other channel of its pair.  Its record behind the screen head; the
// head's activeCursor, editingMode and trigStopped mirror the trace's for
// the menus.
struct TagsWnd_Tag : ScreenWnd_Tag {
    DsWindow window = 0;
    Item measWndFrameOuter = 0, measWndFrameInner = 0;
    Item cursorOneInnerLines = 0, cursorOneOuterLines = 0, cursorTwoInnerLines = 0, cursorTwoOuterLines = 0;
    CursoredTraceWndInst_t* trace = nullptr;
    DataAtCursor_t cursors[2] = {};
    DataBtwnCursors_t btwnCursors = {};
    EventCache_t eventCache = {};
};
// The gate shown (1 to 4), the editing mode, the end of a key's repeat.
void tagsWnd_changeGate(ScreenWndInst_t* window, int gate);
void tagsWnd_changeMode(ScreenWndInst_t* window, EditingMode_t mode);
void tagsWnd_onAutoRepeatOff(ScreenWndInst_t* window);

// The gates/trace control settings window: the 230-pixel trace with its
// pulse values and the trace's four scale settings (top and bottom of the
// Y axis, start and length of the X axis) as a one-column data-entry grid
// whose selected value the keys step.  The small trace set-up form lives
// in its child window smallTraceSetupWindow.
enum GTCS_CUR_POS { GTCS_MAX_ITEM = 0, GTCS_MIN_ITEM = 1, GTCS_START_ITEM = 2, GTCS_LENGTH_ITEM = 3, GTCS_ITEMS = 4 };
struct VHItem_t {
    const float* breakPoints = nullptr;
    uint16_t noOfBreakPoints = 0;
    float value = 0, minLimit = 0, maxLimit = 0;
};
struct GtcsWnd_Tag : ScreenWnd_Tag {
    DsWindow window = 0;
    CursoredTraceWndInst_t* trace = nullptr;
    VHItem_t items[GTCS_ITEMS];   // their labels: the head's activeItems
    EventCache_t eventCache = {};
    Item riseTimeLabel = 0, fallTimeLabel = 0, markerLegends[2] = {}, pictograms[6] = {};
    Item panelInnerFrame = 0, panelOuterFrame = 0;
    TracePulseValues_t pulseValues = {};
    int16_t grid[GTCS_ITEMS] = {0, 1, 2, 3};
    WINDOW_POINT gridInfo[GTCS_ITEMS] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
};
extern DsWindow smallTraceSetupWindow;
// The break points of the scale items: the length's 25, the Y axis's in W
// (40) and in dBm (43, as watts).
extern const float traceLengthBreakPoints[25];
extern const float traceMinMaxWattsBreakPoints[40];
extern const float traceMinMaxDbmBreakPoints[43];
// The first break point above `value` (`next`) or below it, else `value`.
float findNextBreakPoint(const VHItem_t& item, float value, bool next);
uint16_t gtcsWnd_getItemColor(DataEntryWndInst_t* dataEntry, uint16_t item);
void gtcsWnd_changeGate(ScreenWndInst_t* window, int gate);
// A step of the value under the grid's cursor: up for KEY_UP_ARROW (93),
// down for any other key.
void gtcsWnd_changeActiveItem(ScreenWndInst_t* window, int direction, bool autoRepeat);
void gtcsWnd_onAutoRepeatOff(ScreenWndInst_t* window);
// The scale line of the tags and trace-control windows' trace for the
// channel: any task asks, DISP draws it on its next cycle.
void gtcsWnd_updateScaleInfo(channel_t channel);
