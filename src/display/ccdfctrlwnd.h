// The CCDF windows: the cursored CCDF graph of the marker window, the
// Gaussian and reference curves, the marker graph window of the expanded
// format, the full-screen graph and the two CCDF tables.  Every record
// begins with the screen head of measwnd.h, so the display object holds
// them as its ccdfMarkerScreen, ccdfFullScreen, ccdfTableExpWnd and
// ccdfTableFullWnd, and the handlers and menus reach them there.
//
// Tasks and locks.  DISP refreshes the shown window; FPAN switches traces,
// moves cursors and saves the reference; the parser tasks set the span,
// place cursors and read them; the channel tasks report a sensor found or
// lost; the trigger code reports run and stop.  Every operation of the graph
// windows runs under ccdfWindowsSem (recursive), so a window's items, cursor
// columns and read-outs change in one task at a time; under it the graph
// locks, in this order: ccdfgraphDataAccessSem (the channel pixel buffers,
// a cursor's marker), then ccdfgraphDataAccessSem_A or _B (the show and hide
// of a channel graph); ccdfgraphSem_gauss and ccdfgraphSem_ref (their curve
// buffers) are taken alone, the interpolation object's own lock inside
// ccdfgraphSem_ref.  No lock is taken while a CCDF controller waits for a
// measurement: its trace is fetched first.  The span and the three refresh
// flags are atomics, read by any task.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>

#include "include/channel.h"
#include "platform/kernel.h"
#include "src/display/measwnd.h"
#include "src/display/velloch/display.h"
#include "src/meas/ccdf_ctrl.h"

enum CCDFCtrlWnd_t { MARKER_CCDF_WND = 0, TRACE_CCDF_WND = 1, FULL_CCDF_WND = 2, NUMBER_OF_CCDF_CTRL_WINDOWS = 3 };
enum CCDFTrace_t { CHANNEL_A_TRACE = 0, CHANNEL_B_TRACE = 1, GAUSSIAN_TRACE = 2, REF_TRACE = 3, NO_TRACE = 4 };

// The statistics a graph's updateTrace shows between the cursors for a
// curve in place of a channel's own (CHANNEL_A, CHANNEL_B): the saved
// reference's, or dashes for the Gaussian curve, which has none.
constexpr int CCDF_STATS_REF = 2, CCDF_STATS_GAUSS = -1;
// The trace-selection bits that pass between the two graph windows.
constexpr uint16_t CCDF_BIT_A = 1, CCDF_BIT_B = 2, CCDF_BIT_GAUSS = 4, CCDF_BIT_REF = 8;
// The key codes of the cursor moves; any other code redraws in place.
constexpr int CCDF_KEY_LEFT = 94, CCDF_KEY_RIGHT = 96, CCDF_KEY_REDRAW = 69;
constexpr int CCDF_REF_POINTS = 501;
constexpr int CCDF_MARKER_POINTS = 200, CCDF_FULL_POINTS = 290, CCDF_MAX_POINTS = 290;

struct CCDFCursorItem_t {
    DsWindow line = 0;   // transparent window as large as the graph, holding the marker
    Item label = 0;      // "1" or "2" in the graph's base window
    Item cur_line = 0;   // the marker triangle; 0 while none is drawn
    char labelString[2] = "";
    std::atomic<int16_t> position_x{-3};   // the trace point under the cursor is position_x + 3
    int16_t position_y = -3;
    std::atomic<CCDFTrace_t> cursor_active_trace{NO_TRACE};
    // Where the marker and label were last drawn, and in which pen: a
    // refresh that finds them in place draws nothing again.
    int16_t drawnX = INT16_MIN, drawnY = 0;
    PenId drawnPen = 0;
};

struct CCDFReferenceSavedData_t {
    float ref_data_peak;    // dBm
    float ref_data_avg;     // dBm
    float ref_data_pkavg;   // dB
    float ref_data_maxdB;   // the span at the save
    float original_saveref_buff[CCDF_REF_POINTS];   // entry i at i * ref_data_maxdB / 500 dB
    uint32_t ref_data_Msamplecounts;
};

struct CCDFDataAtCursor_t {
    Item title = 0, powerLabel = 0, probLabel = 0, percent = 0, power = 0;
    std::atomic<float> power_value{0.0f};     // dB above average
    std::atomic<float> percent_value{0.0f};   // percent
};
struct CCDFDataBtwnCursors_t {
    Item PowerLabel = 0, ProbLabel = 0, AvgLabel = 0, pkLabel = 0, pkAvgLabel = 0, power = 0, prob = 0, avg = 0,
         pk = 0, pkAvg = 0;
    float power_value = 0.0f;
};

// The graph of the marker window (200 x 120).
struct CursoredCCDFWnd_Tag {
    CCDFCtrlWnd_t whichWindow = NUMBER_OF_CCDF_CTRL_WINDOWS;
    channel_t channel = CHANNEL_A;
    DsWindow graphWindow_base = 0, graphWindow_chA = 0, graphWindow_chB = 0, graphWindow_gauss = 0,
             graphWindow_ref = 0;
    Item graph_chA = 0, graph_chB = 0, graph_gauss = 0, graph_ref = 0;
    Item graticuleLinesV = 0, graticuleLinesH = 0, xStart = 0, xScaleDiv = 0;
    std::atomic<uint16_t> windowItemUpdates{CCDF_BIT_A | CCDF_BIT_B};
    uint16_t dataLength = CCDF_MARKER_POINTS;
    CCDFCursorItem_t cursors[2];
    std::atomic<Cursor_t> activeCursor{CURSOR_1};
    std::atomic<bool> graph_chA_Visible{false}, graph_chB_Visible{false}, graph_gauss_Visible{false},
        graph_ref_Visible{false};
    int32_t traceTag = 0;
    Item elapsed_count = 0;
    int32_t traceWidth = 0;
    void (*initialise)(CursoredCCDFWnd_Tag* g, DsWindow parent, CCDFCtrlWnd_t kind) = nullptr;
    void (*setActiveCursor)(CursoredCCDFWnd_Tag* g, Cursor_t cursor) = nullptr;
    void (*traceCursorUpdate)(CursoredCCDFWnd_Tag* g, CCDFTrace_t trace) = nullptr;
    bool (*cursorMove)(CursoredCCDFWnd_Tag* g, Cursor_t cursor, int key, const int32_t* heights, bool fast) = nullptr;
    void (*cal_ref_data_normal)(CursoredCCDFWnd_Tag* g) = nullptr;
    void (*cal_gauss_data_normal)(CursoredCCDFWnd_Tag* g) = nullptr;
};
CursoredCCDFWnd_Tag* cursoredCCDFGraphWnd_create();
void cursoredCCDFGraphWnd_delete(CursoredCCDFWnd_Tag* g);

struct FullGraphCCDFWnd_Tag;

// The marker graph window of the expanded format, the owner of the CCDF
// display state.  Its screen head's isVisible is the window shown.
struct MarkerCCDFWnd_Tag : ScreenWnd_Tag {
    DsWindow window = 0;
    Item cursorOneInnerLines = 0, cursorOneOuterLines = 0, cursorTwoInnerLines = 0, cursorTwoOuterLines = 0;
    Item status_Icon = 0;
    CursoredCCDFWnd_Tag* trace = nullptr;
    CCDFDataAtCursor_t cursors[2];
    CCDFDataBtwnCursors_t btwnCursors;
    void (*initialiseWnd)(MarkerCCDFWnd_Tag* m) = nullptr;
    void (*showWnd)(MarkerCCDFWnd_Tag* m, FullGraphCCDFWnd_Tag* full, channel_t channel) = nullptr;
    void (*hideWnd)(MarkerCCDFWnd_Tag* m, bool restore) = nullptr;
    void (*updateTrace)(MarkerCCDFWnd_Tag* m, const float* percent, const int32_t* heights, Cursor_t cursor,
                        int channelCode, bool isActive) = nullptr;
    void (*updateTraceCursor)(MarkerCCDFWnd_Tag* m, CCDFTrace_t trace) = nullptr;
    void (*updateTraceLine)(MarkerCCDFWnd_Tag* m, CCDFTrace_t trace) = nullptr;
    bool (*statuscheckTraceLine)(MarkerCCDFWnd_Tag* m, CCDFTrace_t trace) = nullptr;
    void (*updateMeasurement)(MarkerCCDFWnd_Tag* m) = nullptr;
    void (*moveCursorWnd)(MarkerCCDFWnd_Tag* m, int key, bool fast) = nullptr;
    void (*changeCursorWnd)(MarkerCCDFWnd_Tag* m, Cursor_t cursor) = nullptr;
    bool (*onSensorUpdateWnd)(MarkerCCDFWnd_Tag* m, channel_t channel, bool on) = nullptr;
    void (*onMaxdB_Update)(MarkerCCDFWnd_Tag* m, FullGraphCCDFWnd_Tag* full, bool fromState) = nullptr;
    void (*UpdateActiveTrace)(MarkerCCDFWnd_Tag* m, CCDFTrace_t trace) = nullptr;
    void (*SetTraceStatus)(MarkerCCDFWnd_Tag* m, int state) = nullptr;
    void (*SaveReferenceTrace)(MarkerCCDFWnd_Tag* m, channel_t channel) = nullptr;
    void (*SaveWindowState)(MarkerCCDFWnd_Tag* m) = nullptr;
    void (*FindPlacePosX)(MarkerCCDFWnd_Tag* m, float percent, Cursor_t cursor) = nullptr;
    const CCDFReferenceSavedData_t* (*GetCCDFRefDataPtr)(MarkerCCDFWnd_Tag* m) = nullptr;
    void (*ResetState)(MarkerCCDFWnd_Tag* m, FullGraphCCDFWnd_Tag* full) = nullptr;
};
ScreenWndInst_t* MarkerCCDFWnd_create();
void MarkerCCDFWnd_delete(ScreenWndInst_t* m);
// The two window formats saved when a CCDF graph covered the measurement
// windows put back, in the layout and in the instrument state.
void restore_previous_window_type();

// The full-screen graph (290 x 180): the graph's fields of its own; its
// screen head's windowItemUpdates are its trace-selection bits.
struct FullGraphCCDFWnd_Tag : ScreenWnd_Tag {
    DsWindow window = 0;
    DsWindow graphWindow_base = 0, graphWindow_chA = 0, graphWindow_chB = 0, graphWindow_gauss = 0,
             graphWindow_ref = 0;
    Item graph_chA = 0, graph_chB = 0, graph_gauss = 0, graph_ref = 0;
    Item graticuleLinesV = 0, graticuleLinesH = 0, xStart = 0, xScaleDiv = 0;
    Item cursorOneInnerLines = 0, cursorOneOuterLines = 0, cursorTwoInnerLines = 0, cursorTwoOuterLines = 0;
    Item status_Icon = 0;
    uint16_t dataLength = CCDF_FULL_POINTS;
    CCDFCursorItem_t cursors[2];
    CCDFDataAtCursor_t cursors_data[2];
    std::atomic<bool> graph_chA_Visible{false}, graph_chB_Visible{false}, graph_gauss_Visible{false},
        graph_ref_Visible{false};
    int32_t traceWidth = CCDF_FULL_POINTS;
    Item elapsed_count_lbl = 0, elapsed_count_val = 0;
    CCDFDataBtwnCursors_t btwnCursors;
    void (*initialiseWnd)(FullGraphCCDFWnd_Tag* f) = nullptr;
    void (*setActiveCursor)(FullGraphCCDFWnd_Tag* f, Cursor_t cursor) = nullptr;
    bool (*cursorMove)(FullGraphCCDFWnd_Tag* f, Cursor_t cursor, int key, const int32_t* heights, bool fast) = nullptr;
    void (*showWnd)(FullGraphCCDFWnd_Tag* f, MarkerCCDFWnd_Tag* marker, channel_t channel) = nullptr;
    void (*hideWnd)(FullGraphCCDFWnd_Tag* f, bool restore) = nullptr;
    void (*updateTrace)(FullGraphCCDFWnd_Tag* f, const float* percent, const int32_t* heights, Cursor_t cursor,
                        int channelCode, bool isActive) = nullptr;
    void (*updateMeasurement)(FullGraphCCDFWnd_Tag* f) = nullptr;
    void (*moveCursorWnd)(FullGraphCCDFWnd_Tag* f, int key, bool fast) = nullptr;
    void (*changeCursorWnd)(FullGraphCCDFWnd_Tag* f, Cursor_t cursor) = nullptr;
    bool (*onSensorUpdateWnd)(FullGraphCCDFWnd_Tag* f, channel_t channel, bool on) = nullptr;
    void (*UpdateActiveTrace)(FullGraphCCDFWnd_Tag* f, CCDFTrace_t trace) = nullptr;
    void (*SetTraceStatus)(FullGraphCCDFWnd_Tag* f, int state) = nullptr;
    void (*cal_ref_data_full)(FullGraphCCDFWnd_Tag* f) = nullptr;
    void (*cal_gauss_data_full)(FullGraphCCDFWnd_Tag* f) = nullptr;
    void (*FindPlacePosX)(FullGraphCCDFWnd_Tag* f, float percent, Cursor_t cursor) = nullptr;
};
ScreenWndInst_t* FullGraphCCDFWnd_create();
void FullGraphCCDFWnd_delete(ScreenWndInst_t* f);

// The CCDF tables of the expanded (235 x 208) and the full-screen format
// (320 x 208): six rows of the level exceeded with 10 % ... 0.0001 %.
struct CcdfTableWnd_Tag : ScreenWnd_Tag {
    bool full = false;
    DsWindow window = 0;
    Item status_Icon = 0, channelStr = 0, pctLines = 0;
    Item pctLabel[CCDF_TABLE_ROWS] = {}, pctValue[CCDF_TABLE_ROWS] = {};
    void (*updateMeasurement)(CcdfTableWnd_Tag* t) = nullptr;
};
struct CcdfTableExpWnd_Tag : CcdfTableWnd_Tag {};
struct CcdfTableFullWnd_Tag : CcdfTableWnd_Tag {};
ScreenWndInst_t* ccdfTableExpWnd_create();
ScreenWndInst_t* ccdfTableFullWnd_create();
void ccdfTableWnd_delete(ScreenWndInst_t* t);
// The window of the small CCDF set-up screen, made inside the expanded table.
extern DsWindow smallCCDFWindow;
// The small CCDF set-up screen as the expanded table tells it the run/stop
// state (1 running) and the channel of new results; handed down by the
// screens' owner when it is made (nothing is told before).
struct CcdfSmallScreen {
    void (*status)(int running);
    void (*update)(int channel);
};
extern CcdfSmallScreen ccdfSmallScreen;

// What the CCDF windows ask of the measurement: a channel controller's
// results table, trace and level of a probability (each false without a
// valid result), the dBm-to-watts conversion and the shared monotone
// interpolation (0-based arrays).  The measurement hands them down when it
// makes a CCDF controller; until then every answer is "no result".
struct CcdfMeasurement {
    bool (*table)(CCDFCtrl* ccdf, bool wait, resultsTable_t* out);
    bool (*trace)(CCDFCtrl* ccdf, bool wait, float* out, int points, float maxDb);
    bool (*power)(CCDFCtrl* ccdf, bool wait, float percent, float* dB);
    double (*dbmToWatts)(double dBm);
    void (*interpolate)(float* x, float* y, int n, float* u, int m, float* v);
};
extern CcdfMeasurement ccdfMeasurement;
// The controller of channel A or B (null for another or without one).
CCDFCtrl* ccdf_controllerOf(int channel);
bool ccdf_table(int channel, bool wait, resultsTable_t* out);
bool ccdf_trace(int channel, bool wait, float* out, int points, float maxDb);

// ---- the state every CCDF window shares ---------------------------------------------------
extern const char* const g_pctLabels[CCDF_TABLE_ROWS];
struct CcdfWindowsState {
    std::atomic<float> maxdB{50.0f};   // the span of both graphs' power axis, dB above average
    std::atomic<int> cursor_changed{0}, update_gauss_trace{1}, update_ref_trace{1}, g_state_run{1};
    int32_t plot_data_buff[CCDF_MAX_POINTS] = {}, plot_data_buff_B[CCDF_MAX_POINTS] = {};
    float original_data_gauss[CCDF_MAX_POINTS] = {}, original_data_ref[CCDF_MAX_POINTS] = {};
    int32_t plot_data_gauss[CCDF_MAX_POINTS] = {}, plot_data_ref[CCDF_MAX_POINTS] = {};
    // The percent values of the channel trace being converted (A and B in turn).
    float original_data_buff[CCDF_REF_POINTS] = {};
    CCDFReferenceSavedData_t SavedRefData{};
    SEM_ID ccdfWindowsSem = nullptr, ccdfgraphDataAccessSem = nullptr, ccdfgraphDataAccessSem_A = nullptr,
           ccdfgraphDataAccessSem_B = nullptr, ccdfgraphSem_gauss = nullptr, ccdfgraphSem_ref = nullptr;
};
// The one record (the CCDF windows' module owns it).
CcdfWindowsState& ccdfWindows();

// The pixel height of a probability (percent) in a graph of N points
// (200: marker graph, else full-screen); exactly 0 gives 0.
int32_t ccdf_height(float percent, int points);
// True when the channel can show a CCDF trace: a free-running T-Series
// dorrit head not at the fastest rate.
bool CheckSensorState(channel_t channel);
// The show and hide of a channel graph or its window, each under its
// channel's lock.
void velloch_hide_graph_A(DsObject item);
void velloch_show_graph_A(DsObject item);
void velloch_hide_graph_B(DsObject item);
void velloch_show_graph_B(DsObject item);
// The Gaussian and reference curves for a graph of N points.
void ccdf_gaussCurve(int points);
void ccdf_referenceCurve(int points);
// The channel's present CCDF saved as the reference; false (the old
// reference kept) when the controller has no trace.
bool ccdf_saveReference(channel_t channel);
// A copy of the saved reference, taken under its lock (the handlers' queries).
void ccdf_copyReference(CCDFReferenceSavedData_t* out);

// The windows as the display object holds them (null before it is made).
MarkerCCDFWnd_Tag* ccdfMarkerWindow();
FullGraphCCDFWnd_Tag* ccdfFullWindow();
CcdfTableWnd_Tag* ccdfTableExpWindow();
CcdfTableWnd_Tag* ccdfTableFullWindow();
// The marker or full graph shown (the handlers' cursor checks).
bool ccdf_graphVisible();
// Any of the four CCDF windows (the two tables, the two graphs) shown.
bool display_ccdfWindowVisible();

// Run and stop of the CCDF acquisition on a channel (the trigger code).
void UpdateAllCCDFWndState(channel_t channel, bool running);
// The CCDF preset: span 50 dB, the comparison curves off, both channels selected.
void display_resetCcdfMarkers();
// A channel's sensor found or lost, told to both graphs (the marker one when shown).
void ccdf_sensorUpdate(channel_t channel, bool on);
// The elapsed count of the full graph in the status line hidden or shown.
void ccdfFullWnd_hideElapsedCount(ScreenWndInst_t* screen);
void ccdfFullWnd_showElapsedCount(ScreenWndInst_t* screen);
