// The measurement window objects the display connects into its four window
// slots, and the screens it shows over them: their kinds, the common head
// with its operations, and their creators.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "include/channel.h"
#include "include/meas_types.h"
#include "src/meas/window.h"
#include "src/display/dataentrywnd.h"
#include "src/display/velloch/display.h"

struct Is_IdStruct;

enum measWndType_t {
    WND_DUMMY = 0, WND_SINGLE_NUMERIC = 1, WND_ANALOG = 2, WND_DUAL_NUMERIC = 3, WND_TRACE = 4, WND_CCDF_TABLE = 5,
    WND_CCDF_TRACE = 6, WND_EXPANDED = 7, WND_FULL_SCR = 8
};
enum measWndScrType_t { WND_SCR_MEASUREMENT = 0, WND_SCR_CONDITION = 1, WND_SCR_LAST = 2, WND_SCR_ALL = 3 };
enum measWndInd_t {
    IND_FREQ_INFO = 0, IND_DTY_CYC_INFO = 1, IND_RNG_HLD_INFO = 2, IND_OFS_INFO = 3, IND_REL_INFO = 4,
    IND_OVR_LMT_INFO = 5, IND_UNDR_LMT_INFO = 6, IND_TRIG_INFO = 7, IND_TRIG_SOUR_INFO = 8, IND_NUMBER_OF_INDICATORS = 9
};

// The head every window object begins with.  `connect` makes the object the
// display's meas_window[window]; the kinds' `initialise` builds their items
// for the window they were made for.  Only task DISP calls the operations
// (and start-up, before DISP runs).
struct MeasWnd_Tag;
typedef struct MeasWnd_Tag MeasWndInst_t;
struct MeasWnd_Tag {
    measWndType_t windowType;
    window_t whichWindow;
    DsWindow parentWindow, measWindow, condWindow;
    Item windowFunction, condSymbol, condText;
    DsWindow activeScreen;
    void (*connect)(MeasWndInst_t* wnd, window_t window, bool showNow);
    void (*show)(MeasWndInst_t* wnd, measWndScrType_t part);
    void (*hide)(MeasWndInst_t* wnd, measWndScrType_t part);
    void (*updateMeasurement)(MeasWndInst_t* wnd, double value, bool settingsChange);
    void (*resetMeasurement)(MeasWndInst_t* wnd);
    void (*updateCondition)(MeasWndInst_t* wnd, const char* icon, const char* text);
    void (*setFocus)(MeasWndInst_t* wnd);
    void (*getFocus)(MeasWndInst_t* wnd);
    void (*updateMeasMode)(MeasWndInst_t* wnd, measMode_t mode);
    void (*hideMeasMode)(MeasWndInst_t* wnd);
    void (*updateMeasHoldStatus)(MeasWndInst_t* wnd, measHold_t hold);
    void (*hideMeasHoldStatus)(MeasWndInst_t* wnd);
    void (*showIndicator)(MeasWndInst_t* wnd, measWndInd_t indicator);
    void (*hideIndicator)(MeasWndInst_t* wnd, measWndInd_t indicator);
    void (*updateIndicator)(MeasWndInst_t* wnd, measWndInd_t indicator, const char* text);
    void (*animateIndicator)(MeasWndInst_t* wnd, measWndInd_t indicator);
    void (*initialise)(MeasWndInst_t* wnd, window_t window);
    // The limit labels of a trace window, the limits of an analogue meter.
    void (*setTraceLimits)(MeasWndInst_t* wnd);
    void (*setAnlgMtrLimits)(MeasWndInst_t* wnd);
    const int32_t* data;   // a trace kind's: the trace it draws (a channel's displayTraceData)
};

// The kinds' records: each begins with the head.  Items are tags of the
// display core; a kind's message tables are indexed by measMode_t and
// measHold_t; trigInfoInd is the trigger indicator's animated icon (null
// while the indicator shows no slope).
struct AnimatedIcon_Tag;
struct NumWnd_Tag : MeasWnd_Tag {
    Item windowShadow, measMode, measHold, reading, units, measWndHighlight, condWndHighlight;
    Item indicators[IND_NUMBER_OF_INDICATORS];
    const char* const* measModeMsg;
    const char* const* measHoldMsg;
    AnimatedIcon_Tag* trigInfoInd;
};
struct DNumWnd_Tag : MeasWnd_Tag {
    Item windowShadow, activeWndPtr, condWndHighlight, activeCondWndPtr, measMode, measHold, reading, units,
        status_Icon;
    Item indicators[IND_NUMBER_OF_INDICATORS];
    const char* const* measModeMsg;
    const char* const* measHoldMsg;
    AnimatedIcon_Tag* trigInfoInd;
};
struct ExpWnd_Tag : MeasWnd_Tag {
    Item measMode, measHold, reading, units;
    Item indicators[IND_NUMBER_OF_INDICATORS];
    const char* const* measModeMsg;
    const char* const* measHoldMsg;
    AnimatedIcon_Tag* trigInfoInd;
};
struct FullScrWnd_Tag : ExpWnd_Tag {};
inline constexpr size_t ANLG_UNITS_SIZE = 10, ANLG_READING_SIZE = 20;
struct AnlgWnd_Tag : MeasWnd_Tag {
    Item windowShadow, measMode, measHold, reading, units, mtrMin, mtrMax, mtrNeedle, measWndHighlight,
        condWndHighlight;
    const char* const* measModeMsg;
    const char* const* measHoldMsg;
    char unitsString[ANLG_UNITS_SIZE];       // of the last result
    char readingString[ANLG_READING_SIZE];   // of the last result not made in a settings change
    // The needle moved to `value` (the reading and units formatted into the
    // caller's buffers), the reading text left.
    void (*fastNeedleUpdate)(AnlgWnd_Tag* wnd, double value, char* reading, size_t readingSize, char* units,
                             size_t unitsSize);
};
inline constexpr int TRACE_WND_POINTS = 230;
struct TraceWnd_Tag : MeasWnd_Tag {
    Item windowShadow;
    DsWindow graphWindow;
    Item minLabelWindow, graph, trigLabel, channelLabel, maxLabel, minLabel, measWndHighlight, condWndHighlight;
    uint16_t dataLength;
    int16_t trigPosition;        // last drawn
    uint16_t minLabelPosition;   // x where the lower-limit label begins
    uint16_t maxDataLength;
    UserUnits shown[TRACE_WND_POINTS];   // the channel's trace as last copied to be drawn
    void (*draw)(TraceWnd_Tag* wnd, int16_t trigPosition);
    void (*channelDisplayUpdate)(TraceWnd_Tag* wnd);
};
// Zero values: the graph of a trace window whose channel has no valid trace.
extern const UserUnits clearTrace[TRACE_WND_POINTS];
// The channel of a trace feed (traceFeed_t): A to C, any other value D.
channel_t traceWnd_feedChannel(int feed);
// The trigger marker moved to trace position p (nothing when it is there
// already), the lower limit's label hidden while the marker would cover it.
void traceWnd_positionTraceTrig(TraceWnd_Tag* wnd, int16_t p);
// The graph drawn from clearTrace, the marker at p.
void traceWnd_clear(MeasWndInst_t* wnd, int16_t trigPosition);
// The limit labels of the trace window of area traceWindow & 1 drawn again
// by task DISP from the instrument state (any task may ask).
void traceWnd_setTraceLimits(int traceWindow);
inline constexpr int CCDF_TABLE_ROWS = 6;
struct CcdfTabWnd_Tag : MeasWnd_Tag {
    Item windowShadow, measMode, reading, units, measWndHighlight, condWndHighlight;
    Item indicators[IND_NUMBER_OF_INDICATORS];
    Item pctLines;
    Item pctLabel[CCDF_TABLE_ROWS], pctValue[CCDF_TABLE_ROWS];
};

// The mode and hold texts of the kinds.
extern const char* const measModeShortMsg[4];
extern const char* const measHoldShortMsg[3];
extern const char* const measModeLongMsg[4];
extern const char* const measHoldLongMsg[3];
extern const char* const measHoldShortSmallMsg[3];

// The display tree was made anew: the channel windows are made again in it.
void measWnd_newDisplayTree();
// The one shared base (WND_DUMMY), made on the first call.
MeasWndInst_t* measWnd_create();
// The kinds; each object is null when it cannot be made.
MeasWndInst_t* numWnd_create();
MeasWndInst_t* anlgWnd_create();
MeasWndInst_t* dnumWnd_create();
MeasWndInst_t* traceWnd_create();
MeasWndInst_t* ccdfTabWnd_create();
MeasWndInst_t* expWnd_create();
MeasWndInst_t* fullScrWnd_create();

// An object freed (the shared base and null are left); nothing frees them
// while the meter runs.
void measWnd_delete(MeasWndInst_t* wnd);

// The slots the kinds share: connect reads the window's result, function
// and condition; show and hide switch between the measurement and the
// condition screen (WND_SCR_LAST and WND_SCR_ALL the whole window).
void shared_connect(MeasWndInst_t* wnd, window_t window, bool showNow);
void shared_show(MeasWndInst_t* wnd, measWndScrType_t part);
void shared_hide(MeasWndInst_t* wnd, measWndScrType_t part);
void shared_updateCondition(MeasWndInst_t* wnd, const char* symbol, const char* text);
// connect's last step: the window's latest condition of that type on the
// condition screen, else the measurement screen.
void shared_connectCondition(MeasWndInst_t* wnd, window_t window, conditionDataType_t type);
// The framed channel window of the area of `window` (made on first use)
// and its shadow tag (0).
void getChannelWindowAndShadow(window_t window, DsWindow* channelWindow, Item* shadow);
// True while readings must not change: a pop-up is up or updates are held.
bool measWnd_updatesHeld();

// A screen shown over the measurement windows (the data-entry windows, the
// trace and CCDF screens): whether it is on screen, the channel it shows
// (a trace screen's cursored trace, a CCDF table's own), its show and hide,
// and a CCDF graph's news of a sensor lost or found.
struct ScreenWnd_Tag;
typedef struct ScreenWnd_Tag ScreenWndInst_t;
struct ScaleItem_Tag {
    char labelString[10] = "";
};
// What the arrow keys move on the tags window's trace.
enum EditingMode_t { CURSOR_MODE = 0, TRIG_DELAY_MODE = 1 };
struct ScreenWnd_Tag {
    const char* name = "";
    bool isVisible = false;
    int cursorPosition = 0;   // the line under the cursor of a list without a grid
    int channel = CHANNEL_A;
    // A trace screen's cursored trace: its gate control, and its stale
    // trigger-mode item with the state variable that changed (bit 0 of
    // windowItemUpdates; any task marks it, task DISP serves it).
    bool gateCtrl = false;
    std::atomic<uint16_t> windowItemUpdates{0};
    std::atomic<const Is_IdStruct*> trigModeItemIST{nullptr};
    void (*initialise)(ScreenWndInst_t* screen) = nullptr;
    void (*show)(ScreenWndInst_t* screen, int channel) = nullptr;
    void (*hide)(ScreenWndInst_t* screen, bool flag) = nullptr;
    void (*onSensorUpdate)(ScreenWndInst_t* screen, int channel, bool connected) = nullptr;
    void (*trigModeUpdate)(ScreenWndInst_t* screen, const Is_IdStruct* istate) = nullptr;
    void (*saveWindowState)(ScreenWndInst_t* screen) = nullptr;   // the CCDF marker screen's
    // The cursor of a data-entry grid or of a trace or CCDF screen: the
    // trace's active cursor (CURSOR_1 0, CURSOR_2 1) and editing mode
    // (CURSOR_MODE 0, TRIG_DELAY_MODE 1); moved by an arrow's key code (a
    // held key moves faster), switched to a cursor; and a CCDF graph's
    // run/stop icon (1 running).
    int activeCursor = 0;
    void (*moveCursor)(ScreenWndInst_t* screen, int keyCode, bool autoRepeat) = nullptr;
    void (*changeCursor)(ScreenWndInst_t* screen, int cursor) = nullptr;
    void (*setTraceStatus)(ScreenWndInst_t* screen, int running) = nullptr;
    // A grid window's data entry (the data-entry windows, the
    // trace-control window's four scale items): its grid and cursor, which
    // items can be edited and the pens of their labels; null without a grid.
    DataEntryWnd_Tag* dataEntry = nullptr;
    // The trace-control window's scale items: their label texts.
    ScaleItem_Tag activeItems[4];
    // The tags window's trace: its trigger stopped, and what the arrow keys edit.
    bool trigStopped = false;
    EditingMode_t editingMode = CURSOR_MODE;   // the trace's (cursors above)
    // The full trace's switch between its measurements and its markers.
    void (*toggleDisplayedMeasurements)(ScreenWndInst_t* screen) = nullptr;
    // The front-panel engine's label of item `index` written into the
    // screen's value text for it in `pen` (the cursor's pen 255: highlighted).
    void (*drawActiveItem)(ScreenWndInst_t* screen, int index, PenId pen, const char* text) = nullptr;
    // Frees a screen whose record extends this head (null: a plain head,
    // which screenWnd_delete deletes).
    void (*destroy)(ScreenWndInst_t* screen) = nullptr;
    // A trace screen's new trace and gate measurement (task DISP), the
    // time base a command handler posted (any task; DISP serves it).
    void (*updateTrace)(ScreenWndInst_t* screen) = nullptr;
    void (*updateMeasurement)(ScreenWndInst_t* screen) = nullptr;
    void (*moveCursorsTrigPoints)(ScreenWndInst_t* screen, float start, float length) = nullptr;
    void (*serveRequests)(ScreenWndInst_t* screen) = nullptr;
};
enum Cursor_t { CURSOR_1 = 0, CURSOR_2 = 1 };
// A screen's item under the cursor (its grid's, else cursorPosition),
// whether an item can be edited (never without a grid) and the pen of its
// label (the greyed 9 without a grid).
inline uint16_t screenWnd_cursorItem(const ScreenWndInst_t* s) {
    if (s == nullptr) return 0;
    return s->dataEntry != nullptr ? s->dataEntry->cursorPosition : uint16_t(s->cursorPosition);
}
inline bool screenWnd_isItemEnabled(const ScreenWndInst_t* s, int item) {
    return s != nullptr && s->dataEntry != nullptr && item >= 0 && s->dataEntry->isItemEnabled(s->dataEntry, uint16_t(item));
}
inline uint16_t screenWnd_itemColor(const ScreenWndInst_t* s, int item) {
    if (s == nullptr || s->dataEntry == nullptr || item < 0) return DE_PEN_DISABLED;
    return s->dataEntry->getItemColor(s->dataEntry, uint16_t(item));
}
void screenWnd_delete(ScreenWndInst_t* screen);
// The engine's label of item `index` of a screen in `pen` (drawActiveItem).
void screenWnd_drawActiveItem(ScreenWndInst_t* screen, int index, PenId pen, const char* text);
ScreenWndInst_t* measSelectWnd_create();
ScreenWndInst_t* inputSettingsWnd_create();
ScreenWndInst_t* gateWnd_create();
ScreenWndInst_t* presetWnd_create();
ScreenWndInst_t* traceSetupWnd_create();
ScreenWndInst_t* fullTraceWnd_create();
ScreenWndInst_t* tagsWnd_create();
ScreenWndInst_t* gtcsWnd_create();
ScreenWndInst_t* ccdfTableExpWnd_create();
ScreenWndInst_t* ccdfTableFullWnd_create();
ScreenWndInst_t* MarkerCCDFWnd_create();
ScreenWndInst_t* FullGraphCCDFWnd_create();

// ---- the reading formatter ----------------------------------------------------------------------
// Reading and units texts of a result of window `window` in its units
// (IST_meas_units), resolution, relative state, function, hold and mode:
// -9.91e37 gives "------", +9.91e37 "999.99".  Each buffer holds `size`
// bytes; the texts are cut to fit (MEAS_TEXT_SIZE holds every reading a
// window shows).  Returns the dB value shown, or the linear value (W or
// percent) before its prefix scaling.
inline constexpr size_t MEAS_TEXT_SIZE = 32;
double fetchPowerReading(double value, window_t window, char* reading, size_t readingSize, char* units,
                         size_t unitsSize);
// A linear value's number (1 to 4 significant digits by `resolution`) and
// its units with the SI prefix put in front of the base unit they hold.
void rangeLinearReading(double value, char* units, size_t unitsSize, char* reading, size_t readingSize,
                        int resolution);
// "dBm" for a window in dBm, "W" otherwise.
const char* UnitsStr(window_t window);
// The window's last result formatted, reading and units joined into
// `buffer` of `size` bytes; returns the result.  Any task may call it.
double wnd_getMeasurementReading(window_t window, char* buffer, size_t size);

// The settings screens' feed of window `window`'s result: the reading and
// its units (the units alone on a settings change), at most 63 characters,
// handed to settingsScreensFeed; nothing while the update gate is closed
// (measWnd_updatesHeld).
void measWnd_updateSorrelMeas(window_t window, double value, bool settingsChange);
// What task DISP hands the settings screens, set by the front panel once it
// made them (each null before): the current screen's periodic refresh and a
// window's result text.
struct SettingsScreensFeed {
    std::atomic<void (*)()> refresh{nullptr};
    std::atomic<void (*)(int window, const char* text)> measurement{nullptr};
};
extern SettingsScreensFeed settingsScreensFeed;

// The preset window's items 0 to 21, the preset types in their order: the
// text of each, and the pen of its label by the window's colour rule.
const char* presetWnd_getItemLabel(int item);
int presetWnd_getItemColor(ScreenWndInst_t* window, int item);

// The analogue meter's needle at `r` (in the units fetchPowerReading gave),
// or its range message; x = rounder((r - low) * 200 / (upp - low) + 17) + 4.
void anlgWnd_positionNeedle(AnlgWnd_Tag* wnd, window_t window, double r);
// x rounded to nearest, an exact half down (for x >= 0).
int anlgWnd_rounder(double x);
