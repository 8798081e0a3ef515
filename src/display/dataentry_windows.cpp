/*
 * Builds the front panel's data entry windows as records of function pointers. A create routine
 * gets its record from createWindow, which fills in the shared hide, draw and destroy, and then
 * adds the initialise and show of its kind. initialise must run before show, because it makes the
 * hidden graphics window, its texts and, where the window has one, the cell grid. While a window
 * is up, its colour function decides from the sensor and the settings which items are enabled, and
 * drawValue writes the labels in the resulting pen. Grids and label states live at file scope, so
 * two windows of one kind would share them.
 */
#include "src/display/dataentry_windows.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/panel_services.h"
#include "src/display/pre_preset_state.h"
#include "src/display/velloch.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/utils/assert_error.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr const char* SOURCE = "src/display/dataentrywnd";
constexpr int WINDOW_WIDTH = 243, WINDOW_HEIGHT = 225;
constexpr FontId TEXT_FONT = 2;
constexpr PenId PRESET_BACKGROUND = 16;
const char* const EMPTY_STRING = "";

// ---- what the colours ask of the front panel --------------------------------------------------

const DisplayPanelServices& services() { return display_panelServices; }

// Without the hook, channel A stands in as the selected channel.
channel_t selectedChannel() {
    return services().inputSettingsCh != nullptr ? services().inputSettingsCh() : CHANNEL_A;
}
// Null means that the channel or its sensor record is missing. The pointer leads into the
// channel's own sensor record, so it shows later changes there.
const sensor_t* sensorOf(int c) {
    const Channel* ch = display_channel(c);
    return ch != nullptr && ch->sensor != nullptr ? &ch->sensor->type : nullptr;
}
// A sensor record can exist with series NO_SENSOR, so a non-null pointer alone does not prove that
// a head is present.
bool usable(const sensor_t* s) { return s != nullptr && s->series != NO_SENSOR; }
// With no hook the answer is false, which leaves the gate and trace items disabled.
bool onPeakPath(channel_t c) { return services().isSensorOnPeakPath != nullptr && services().isSensorOnPeakPath(c); }
bool peakMode(channel_t c) {
    const Channel* ch = display_channel(c);
    return ch != nullptr && ch->mode == PEAK_MODE;
}

// ---- the common part ---------------------------------------------------------------------------

template <class W>
W* self(ScreenWndInst_t* s) {
    // The cast is not checked at run time; the caller must know that the record is of kind W.
    return static_cast<W*>(s);
}
template <class W>
W* owner(DataEntryWndInst_t* base) {
    return static_cast<W*>(static_cast<DataEntryScreen_Tag*>(base->aggregator));
}

void setItem(DataEntryWndInst_t* base, uint16_t item, bool enabled) {
    if (enabled) dataEntryWnd_enableItem(base, item);
    else dataEntryWnd_disableItem(base, item);
}

// The pen of the item asked about once its cell is settled; the cursor is
// moved off it when it stood on it and it is now disabled.
uint16_t settledPen(DataEntryWndInst_t* base, uint16_t item) {
    // The pen is read before the cursor may move, so the caller gets the pen that belongs to the
    // cell as it was just set.
    const uint16_t pen = dataEntryWnd_penOf(base, item);
    if (item == base->cursorPosition && !base->isItemEnabled(base, item)) base->adjustCursorPosition(base);
    return pen;
}

uint16_t outOfRange() {
    handle_assert_error("0", SOURCE, __LINE__);
    // After the report the caller still gets a valid pen to draw with.
    return DE_PEN_ENABLED;
}

// The window's grid with every item present, as the display starts.
void initialiseBase(DataEntryScreen_Tag* s, int16_t rows, int16_t cols, int16_t* grid, uint16_t fallBack,
                    const WINDOW_POINT* info, uint16_t items) {
    std::fill(grid, grid + rows * cols, DE_EMPTY_CELL);
    // x is the row and y the column. Input settings item 13 at {9, 1} with two columns lands in
    // cell 9 * 2 + 1 = 19. Cells that no item claims keep DE_EMPTY_CELL, and the grid must have
    // room for rows * cols entries.
    for (uint16_t i = 0; i < items; ++i) grid[info[i].x * cols + info[i].y] = int16_t(i);
    DataEntryWndInst_t* b = s->dataEntry;
    // The cursor is handed the address of the grid, so the array must live as long as the window
    // does; the callers pass file-scope arrays.
    b->initialise(b, CURSOR{0, 0, rows, cols, grid}, fallBack, info, items);
}

DsWindow createHiddenWindow() {
    const DsWindow w = velloch_createWindow(fpWindows.rootWindow, 0, 0, WINDOW_WIDTH, WINDOW_HEIGHT);
    // Hidden at once, so that initialise can draw the texts before anything appears; finishShow
    // makes the window visible later.
    velloch_hide(w);
    return w;
}
Item text(DsWindow w, int x, int y, const char* t, AnchorPoint ref, AnchorPoint anchor) {
    return velloch_drawTextFont(w, UserUnits(x), UserUnits(y), t, ref, anchor, TEXT_FONT);
}
Item title(DsWindow w, const char* t) { return text(w, 0, 10, t, CENTER_TOP, CENTER_TOP); }
// The text is anchored by its right edge, so labels of different length all end at x, and the
// values start a little further right.
Item label(DsWindow w, int x, int y, const char* t) { return text(w, x, y, t, LEFT_TOP, RIGHT_TOP); }
// Starts empty; drawValue writes the text later through the item returned here.
Item value(DsWindow w, int x, int y) { return text(w, x, y, EMPTY_STRING, LEFT_TOP, LEFT_TOP); }
void underline(DsWindow w, int x0, int x1, int y) {
    // The path runs out along y and back along y - 1, which makes the line two units thick.
    const DcUnits points[] = {DcUnits(x0), DcUnits(y), DcUnits(x1), DcUnits(y),
                              DcUnits(x1), DcUnits(y - 1), DcUnits(x0), DcUnits(y - 1)};
    velloch_drawLines(w, points, 4);
}
// Rows of start/length pairs: 13 below an even item, 22 below an odd one.
int pairedRowY(int first, int item) { return first + (item / 2) * 35 + (item % 2) * 13; }

// Called first in a show routine and paired with finishShow, so that titles and settings are
// brought up to date between the two, before the window appears.
void showCommon(DataEntryScreen_Tag* s) {
    display_hideMeasurementWindows(s->window);
}
void finishShow(DataEntryScreen_Tag* s) {
    velloch_show(s->window);
    s->isVisible = true;
}
// The flag is ignored: the measurement windows come back in either case. presetHide is the variant
// that obeys it.
void hideCommon(ScreenWndInst_t* s, bool) {
    auto* w = static_cast<DataEntryScreen_Tag*>(s);
    velloch_hide(w->window);
    w->isVisible = false;
    display_restoreMeasurementWindows();
}

// Declared ahead of their definitions because createWindow stores the addresses of both.
void drawValue(ScreenWndInst_t* s, int index, PenId pen, const char* label);
template <class W>
void destroyWindow(ScreenWndInst_t* s);

// A record of kind W from its template, with its base; null when either
// cannot be made.
template <class W>
W* createWindow(uint16_t (*color)(DataEntryWndInst_t*, uint16_t)) {
    auto* this_inst = new (std::nothrow) W{};
    if (this_inst == nullptr) {
        handle_assert_error("this_inst != NULL", SOURCE, __LINE__);
        return nullptr;
    }
    // The data entry part gets a pointer back to the record, and the record keeps the part, so
    // neither can be released alone while the other is in use.
    this_inst->dataEntry = dataEntryWnd_create(static_cast<DataEntryScreen_Tag*>(this_inst));
    if (this_inst->dataEntry == nullptr) {
        // Without its data entry part the record is of no use, so it is released here and the
        // caller has just the null to check.
        delete this_inst;
        return nullptr;
    }
    // These are defaults for all kinds. A create routine that wants another function must set it
    // after this call returns.
    this_inst->dataEntry->getItemColor = color;
    this_inst->hide = hideCommon;
    this_inst->drawActiveItem = drawValue;
    this_inst->destroy = destroyWindow<W>;
    return this_inst;
}

template <class W>
void destroyWindow(ScreenWndInst_t* s) {
    // The data entry part is reached through the record, so it has to go first. The record is then
    // deleted as a W, the type it was allocated with, which is why each kind has its own instance
    // of this function.
    dataEntryWnd_delete(s->dataEntry);
    delete static_cast<W*>(s);
}

template <class W, size_t N>
Item activeItemOf(DataEntryScreen_Tag* s, int item) {
    auto* w = static_cast<W*>(s);
    // An index outside the array gives Item(0), which drawValue takes as nothing to draw.
    return item >= 0 && size_t(item) < N ? w->activeItem[item] : Item(0);
}

// ---- measurement select -------------------------------------------------------------------------

uint16_t measSelectColor(DataEntryWndInst_t*, uint16_t) { return DE_PEN_ENABLED; }

// There is no grid for this window, so initialiseBase is not called.
void measSelectInitialise(ScreenWndInst_t* s) { self<MeasSelectWnd_Tag>(s)->window = createHiddenWindow(); }
void measSelectShow(ScreenWndInst_t* s, int window) {
    auto* w = self<MeasSelectWnd_Tag>(s);
    showCommon(w);
    // The argument is a measurement window here, not a channel as in the other show routines. The
    // feed entries are set from that window's function before the screen becomes visible.
    measSelectWnd_updateISTs(window_t(window));
    finishShow(w);
}

// Tests three ranges of the function enumeration, so it depends on the order of the enumerators. A
// ratio added outside these ranges would be treated as a difference by measSelectWnd_updateISTs.
bool isRatio(int f) {
    return (f >= FUNCTION_A_OVER_A && f <= FUNCTION_D_OVER_D) || (f >= FUNCTION_A_OVER_B && f <= FUNCTION_B_OVER_D) ||
           (f >= FUNCTION_C_OVER_A && f <= FUNCTION_D_OVER_C);
}

// ---- input settings -----------------------------------------------------------------------------

constexpr const char* inputSettingsWndLabel[IS_NUMBER_OF_ITEMS] = {
    "",       "Sensor Mode:", "Range:",    "Filter:",     "",           "Duty Cycle:", "", "Offset:", "",
    "Frequency:", "CF Table:",  "FDO Table:", "Video Avg:", "",           "Video B/W:",  "Step Detect:"};
// Item 9 is the one with a second wording; switching any other item to its alternate label blanks
// it.
constexpr const char* inputSettingsWndAlternateLabel[IS_NUMBER_OF_ITEMS] = {
    "", "", "", "", "", "", "", "", "", "Cal Fac:", "", "", "", "", "", ""};
// Items 4, 6, 8 and 13 stand to the right of another value and have no label of their own. They
// start as false, so inputSettingsWnd_changeItemLabel passes over them.
constexpr bool inputSettingsWndFirstLabelState[IS_NUMBER_OF_ITEMS] = {
    true, true, true, true, false, true, false, true, false, true, true, true, true, false, true, true};
// True means that the label from inputSettingsWndLabel is on the screen, false the alternate one.
// The window record points at this array.
bool inputSettingsWndLabelState[IS_NUMBER_OF_ITEMS] = {};
int16_t inputSettingsGrid[12 * 2];   // written by initialiseBase
// Given as {row, column}. Column 1 is used in rows 3, 4, 5 and 9, where a switch or mode has a
// value beside it; the other rows leave that cell empty.
constexpr WINDOW_POINT inputSettingsGridInfo[IS_NUMBER_OF_ITEMS] = {
    {0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {4, 0}, {4, 1}, {5, 0},
    {5, 1}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {9, 1}, {10, 0}, {11, 0}};
// Labels end at 100, and values start at 120 in the left column and at 165 in the right one.
constexpr int IS_LABEL_X = 100, IS_VALUE_X[2] = {120, 165};
// The y of each item's row (items in a row share it).
constexpr int IS_ROW_Y[IS_NUMBER_OF_ITEMS] = {10, 30, 43, 66, 66, 79, 79, 92, 92, 105, 118, 131, 144, 144, 157, 170};

bool cfTableApplies(channel_t c) {
    const uint16_t table = istReadU16(IST_sense_corr_cset_sel, c);
    if (services().cfTableUsable == nullptr || !services().cfTableUsable(table)) return false;
    const sensor_t* s = sensorOf(c);
    // Standard T_SERIES heads are ruled out. A missing sensor is not, so the table setting stays
    // open with no head connected.
    return !(usable(s) && s->series == T_SERIES && s->subtype == STD);
}

// An item in the left column also settles its neighbour on the right. The right-hand cases only
// read back what was set, so the left item has to be asked first for their pen to be current.
uint16_t inputSettingsColor(DataEntryWndInst_t* base, uint16_t item) {
    const channel_t c = selectedChannel();
    const sensor_t* s = sensorOf(c);
    switch (item) {
        case 0: case 11: case 15: setItem(base, item, true); break;
        case 1: setItem(base, item, usable(s) && s->series == T_SERIES && s->type == WEXEL); break;
        case 2: setItem(base, item, usable(s) && s->series == T_SERIES); break;
        case 3:
            setItem(base, 3, true);
            // The filter value can be edited only while averaging is on and its count is not
            // automatic.
            setItem(base, 4, istReadBool(IST_sense_average_state, c) && !istReadBool(IST_sense_average_count_auto, c));
            break;
        case 5:
            // Duty cycle does not apply in peak mode. Its value further needs the duty cycle
            // correction switched on, while the switch itself stays reachable so that it can be
            // turned on.
            setItem(base, 5, !peakMode(c));
            setItem(base, 6, !peakMode(c) && istReadBool(IST_sense_corr_dcycle_state, c));
            break;
        case 7:
            setItem(base, 7, true);
            setItem(base, 8, istReadBool(IST_sense_corr_gain2_state, c));
            break;
        case 9: {
            const bool tables = services().tableOnOrKesto != nullptr && services().tableOnOrKesto(c);
            const bool greyedFreq = services().labelColourFreqKey != nullptr &&
                                    services().labelColourFreqKey(display_channel(c)) == DE_PEN_DISABLED;
            // Frequency is closed when a table is in use and the frequency key is greyed as well;
            // either condition alone leaves it open. Without a usable sensor it is closed in any
            // case.
            setItem(base, 9, usable(s) && !(tables && greyedFreq));
            break;
        }
        case 10: setItem(base, 10, cfTableApplies(c)); break;
        case 12:
            setItem(base, 13, istReadBool(IST_sense_videoAvgState, c));
            setItem(base, 12, peakMode(c));
            break;
        case 14: setItem(base, 14, peakMode(c)); break;
        case 4: case 6: case 8: case 13: break;   // settled by the item to their left
        default: return outOfRange();
    }
    return settledPen(base, item);
}

void inputSettingsInitialise(ScreenWndInst_t* s) {
    auto* w = self<InputSettingsWnd_Tag>(s);
    // The fallback is item 3, the filter, which inputSettingsColor enables whatever sensor is
    // fitted.
    initialiseBase(w, 12, 2, inputSettingsGrid, 3, inputSettingsGridInfo, IS_NUMBER_OF_ITEMS);
    // Must come before the loop, which picks the label to draw by this state.
    std::copy(std::begin(inputSettingsWndFirstLabelState), std::end(inputSettingsWndFirstLabelState), w->labelState);
    w->window = createHiddenWindow();
    // Item 0 is the title and gets no value text. Items in column 1 get a value but no label,
    // since the one on their left names the row.
    for (int i = 0; i < IS_NUMBER_OF_ITEMS; ++i) {
        const WINDOW_POINT& cell = inputSettingsGridInfo[i];
        if (i == 0) {
            w->staticItem[0] = title(w->window, EMPTY_STRING);
        } else if (cell.y == 0) {
            w->staticItem[i] = label(w->window, IS_LABEL_X, IS_ROW_Y[i],
                                     w->labelState[i] ? w->originalLabel[i] : w->alternateLabel[i]);
        }
        if (i != 0) w->activeItem[i] = value(w->window, IS_VALUE_X[cell.y], IS_ROW_Y[i]);
    }
    underline(w->window, 68, 174, -199);
}
void inputSettingsShow(ScreenWndInst_t* s, int channel) {
    auto* w = self<InputSettingsWnd_Tag>(s);
    showCommon(w);
    w->channel = channel;   // the channel the window was opened for (a sensor lost there closes it)
    // Runs for all four channels, whichever one was opened, and before the window is shown.
    if (services().determineFilterMode != nullptr)
        for (channel_t c : {CHANNEL_A, CHANNEL_B, CHANNEL_C, CHANNEL_D}) services().determineFilterMode(c);
    finishShow(w);
}

// ---- gate ---------------------------------------------------------------------------------------

constexpr const char* gateWndTitle[2] = {"Channel A Gates", "Channel B Gates"};
constexpr const char* gateWndLabel[GW_NUMBER_OF_ITEMS] = {"Gate1 Start:", "Length:", "Gate2 Start:", "Length:",
                                                         "Gate3 Start:", "Length:", "Gate4 Start:", "Length:"};
int16_t gateGrid[GW_NUMBER_OF_ITEMS];   // written by initialiseBase
constexpr WINDOW_POINT gateGridInfo[GW_NUMBER_OF_ITEMS] = {{0, 0}, {1, 0}, {2, 0}, {3, 0},
                                                           {4, 0}, {5, 0}, {6, 0}, {7, 0}};
int16_t traceSetupGrid[TS_NUMBER_OF_ITEMS];   // written by initialiseBase
constexpr WINDOW_POINT traceSetupGridInfo[TS_NUMBER_OF_ITEMS] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};

// Gate and trace setup: every item needs a usable sensor used on the peak path.
template <uint16_t ITEMS>
uint16_t peakPathColor(DataEntryWndInst_t* base, uint16_t item) {
    // The item count is a template argument, so gate and trace setup share this code and each
    // still rejects indices beyond its own list.
    if (item >= ITEMS) return outOfRange();
    const channel_t c = selectedChannel();
    setItem(base, item, usable(sensorOf(c)) && onPeakPath(c));
    return settledPen(base, item);
}

// There are titles for A and B only; any channel other than B gets the one for A.
const char* channelTitle(const char* const titles[2], int channel) { return titles[channel == CHANNEL_B ? 1 : 0]; }

void gateInitialise(ScreenWndInst_t* s) {
    auto* w = self<GateWnd_Tag>(s);
    initialiseBase(w, GW_NUMBER_OF_ITEMS, 1, gateGrid, 0, gateGridInfo, GW_NUMBER_OF_ITEMS);
    w->window = createHiddenWindow();
    w->title = title(w->window, gateWndTitle[0]);
    for (int i = 0; i < GW_NUMBER_OF_ITEMS; ++i) {
        w->staticItem[i] = label(w->window, 115, pairedRowY(38, i), gateWndLabel[i]);
        w->activeItem[i] = value(w->window, 135, pairedRowY(38, i));
    }
    underline(w->window, 65, 177, -159);
}
void gateShow(ScreenWndInst_t* s, int channel) {
    auto* w = self<GateWnd_Tag>(s);
    showCommon(w);
    w->channel = channel;
    // initialise wrote the title for channel A, so it is set anew at each opening.
    velloch_reDrawText(w->title, channelTitle(gateWndTitle, channel));
    finishShow(w);
}

// ---- trace setup --------------------------------------------------------------------------------

constexpr const char* traceSetupWndTitle[2] = {"Channel A Trace", "Channel B Trace"};
constexpr const char* traceSetupWndLabel[TS_NUMBER_OF_ITEMS] = {"Start:", "Length:", "Max:", "Min:", "Units:"};

void traceSetupInitialise(ScreenWndInst_t* s) {
    auto* w = self<TraceSetupWnd_Tag>(s);
    initialiseBase(w, TS_NUMBER_OF_ITEMS, 1, traceSetupGrid, 0, traceSetupGridInfo, TS_NUMBER_OF_ITEMS);
    w->window = createHiddenWindow();
    w->title = title(w->window, traceSetupWndTitle[0]);
    for (int i = 0; i < TS_NUMBER_OF_ITEMS; ++i) {
        // The first row is at 48, so the five items land at 48, 61, 83, 96 and 118.
        w->staticItem[i] = label(w->window, 110, pairedRowY(48, i), traceSetupWndLabel[i]);
        w->activeItem[i] = value(w->window, 130, pairedRowY(48, i));
    }
    underline(w->window, 65, 177, -159);
}
void traceSetupShow(ScreenWndInst_t* s, int channel) {
    auto* w = self<TraceSetupWnd_Tag>(s);
    showCommon(w);
    w->channel = channel;
    velloch_reDrawText(w->title, channelTitle(traceSetupWndTitle, channel));
    finishShow(w);
}

// ---- preset -------------------------------------------------------------------------------------

constexpr const char* presetWndTitle = "Please select Preset type";
constexpr const char* presetWndLabel[P_NUMBER_OF_ITEMS] = {
    " DEFAULT ",   " Radar ",   " GSM900 ",  " MCPA ",     " EDGE ",     " 802.11a ", " NADC ",  " 802.11b/g ",
    " Bluetooth ", " 1xEV-DO ", " cdmaOne ", " 1xEV-DV ",  " W-CDMA ",   " TD-SCDMA ", " cdma2000 ", " DVB ",
    " iDEN ",      " HiperLan2 ", " WIMAX ", " HSDPA ",    " DME ",      " DME-PRT "};
int16_t presetGrid[11 * 2];   // written by initialiseBase
// Fills all 11 rows of 2, so item i sits in row i / 2 and column i % 2. presetInitialise computes
// the screen position by the same rule, and the two must be changed together.
constexpr WINDOW_POINT presetGridInfo[P_NUMBER_OF_ITEMS] = {
    {0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {4, 0},  {4, 1},  {5, 0},
    {5, 1}, {6, 0}, {6, 1}, {7, 0}, {7, 1}, {8, 0}, {8, 1}, {9, 0}, {9, 1}, {10, 0}, {10, 1}};

// The presets beyond the default are made for peak heads: a wexel or dorrit
// head on channel A or B.
bool peakHeadOnAOrB() {
    // One suitable head is enough, on either channel.
    for (channel_t c : {CHANNEL_A, CHANNEL_B}) {
        const sensor_t* s = sensorOf(c);
        if (usable(s) && s->series == T_SERIES && (s->type == WEXEL || s->type == DORRIT)) return true;
    }
    return false;
}
uint16_t presetColor(DataEntryWndInst_t* base, uint16_t item) {
    if (item >= P_NUMBER_OF_ITEMS) return outOfRange();
    // The default preset is always enabled, so the cursor has a place to stand even with no sensor
    // connected.
    setItem(base, item, item == 0 || peakHeadOnAOrB());
    return settledPen(base, item);
}

void presetInitialise(ScreenWndInst_t* s) {
    auto* w = self<PresetWnd_Tag>(s);
    initialiseBase(w, 11, 2, presetGrid, 0, presetGridInfo, P_NUMBER_OF_ITEMS);
    w->window = createHiddenWindow();
    velloch_background(w->window, PRESET_BACKGROUND);
    w->title = title(w->window, presetWndTitle);
    // Item 5 goes to the right column at x = 145 and y = 33 + 2 * 16 = 65.
    for (int i = 0; i < P_NUMBER_OF_ITEMS; ++i)
        w->activeItem[i] = text(w->window, i % 2 == 0 ? 50 : 145, 33 + (i / 2) * 16, presetWndLabel[i], LEFT_TOP,
                                LEFT_TOP);
    underline(w->window, 38, 204, -199);
}
void presetShow(ScreenWndInst_t* s, int) {
    auto* w = self<PresetWnd_Tag>(s);
    // The screen the preset key came over stays the one a Cancel brings back.
    display_hideMeasurementWindows(prePresetState.fullScreen);
    DataEntryWndInst_t* b = w->dataEntry;
    // The window opens on the default preset each time. Row, column and position describe the same
    // cell and have to be reset together.
    if (b->cursor.row != 0 || b->cursor.col != 0) {
        b->cursor.row = 0;
        b->cursor.col = 0;
        b->cursorPosition = 0;
    }
    finishShow(w);
}
// Restores the measurement windows only on request, so a caller can close this window and leave
// them hidden.
void presetHide(ScreenWndInst_t* s, bool restoreMeasWnd) {
    auto* w = self<PresetWnd_Tag>(s);
    velloch_hide(w->window);
    w->isVisible = false;
    if (restoreMeasWnd) display_restoreMeasurementWindows();
}

// The engine's label of an item written into the window's value text in
// the pen the colour function gave (the cursor's pen: in inverse video).
void drawValue(ScreenWndInst_t* s, int index, PenId pen, const char* label) {
    auto* w = static_cast<DataEntryScreen_Tag*>(s);
    // A window without a lookup function, or an index without a text, ends the drawing quietly at
    // the next line.
    const Item item = w->activeItemOf != nullptr ? w->activeItemOf(w, index) : Item(0);
    if (item == 0) return;
    const bool cursor = pen == PenId(DE_PEN_CURSOR);
    // The cursor pen is a marker and not a colour: such an item is drawn in the enabled pen and
    // inverted.
    velloch_pen(item, cursor ? PenId(DE_PEN_ENABLED) : pen);
    if (cursor) velloch_inverseText(item);
    else velloch_clearInverseText(item);
    velloch_reDrawText(item, label != nullptr ? label : EMPTY_STRING);
}

// The arrow keys walk the grid.
void gridMoveCursor(ScreenWndInst_t* s, int keyCode, bool) {
    if (s->dataEntry != nullptr) s->dataEntry->moveCursor(s->dataEntry, uint16_t(keyCode));
}

}  // namespace

// ---- creation -----------------------------------------------------------------------------------

ScreenWndInst_t* measSelectWnd_create() {
    // moveCursor and activeItemOf are not set for this kind, as it has neither a grid nor value
    // texts.
    auto* w = createWindow<MeasSelectWnd_Tag>(measSelectColor);
    if (w == nullptr) return nullptr;
    w->name = "measSelectWnd";
    w->initialise = measSelectInitialise;
    w->show = measSelectShow;
    return w;
}
ScreenWndInst_t* inputSettingsWnd_create() {
    auto* w = createWindow<InputSettingsWnd_Tag>(inputSettingsColor);
    if (w == nullptr) return nullptr;
    w->name = "inputSettingsWnd";
    w->originalLabel = inputSettingsWndLabel;
    w->alternateLabel = inputSettingsWndAlternateLabel;
    // Points at the shared array, whose contents are not valid until inputSettingsInitialise has
    // copied the first state into it.
    w->labelState = inputSettingsWndLabelState;
    w->initialise = inputSettingsInitialise;
    w->show = inputSettingsShow;
    w->moveCursor = gridMoveCursor;
    w->activeItemOf = activeItemOf<InputSettingsWnd_Tag, IS_NUMBER_OF_ITEMS>;
    return w;
}
ScreenWndInst_t* gateWnd_create() {
    auto* w = createWindow<GateWnd_Tag>(peakPathColor<GW_NUMBER_OF_ITEMS>);
    if (w == nullptr) return nullptr;
    w->name = "gateWnd";
    w->initialise = gateInitialise;
    w->show = gateShow;
    w->moveCursor = gridMoveCursor;
    w->activeItemOf = activeItemOf<GateWnd_Tag, GW_NUMBER_OF_ITEMS>;
    return w;
}
ScreenWndInst_t* presetWnd_create() {
    auto* w = createWindow<PresetWnd_Tag>(presetColor);
    if (w == nullptr) return nullptr;
    w->name = "presetWnd";
    w->initialise = presetInitialise;
    w->show = presetShow;
    // Replaces the hideCommon that createWindow put in.
    w->hide = presetHide;
    w->moveCursor = gridMoveCursor;
    w->activeItemOf = activeItemOf<PresetWnd_Tag, P_NUMBER_OF_ITEMS>;
    return w;
}
ScreenWndInst_t* traceSetupWnd_create() {
    auto* w = createWindow<TraceSetupWnd_Tag>(peakPathColor<TS_NUMBER_OF_ITEMS>);
    if (w == nullptr) return nullptr;
    w->name = "traceSetupWnd";
    w->initialise = traceSetupInitialise;
    w->show = traceSetupShow;
    w->moveCursor = gridMoveCursor;
    w->activeItemOf = activeItemOf<TraceSetupWnd_Tag, TS_NUMBER_OF_ITEMS>;
    return w;
}

// ---- operations of the kinds --------------------------------------------------------------------

void measSelectWnd_setSingleFeed(ScreenWndInst_t* window) {
    if (window != nullptr) self<MeasSelectWnd_Tag>(window)->dualFeed = false;
}
void measSelectWnd_setDualFeed(ScreenWndInst_t* window) {
    if (window != nullptr) self<MeasSelectWnd_Tag>(window)->dualFeed = true;
}

void measSelectWnd_updateISTs(window_t window) {
    // These numbers are what gets written into IST_feedFunction and IST_feedCombination, so their
    // values must not be changed on their own.
    enum { FEED_SINGLE = 0, FEED_COMB = 1, FEED1_OVER_FEED2 = 2, FEED1_MINUS_FEED2 = 3 };
    const Qzl_GenericEnum f = istReadEnum(IST_function, window);
    // The display or its window may not exist yet. The entries are written all the same, and the
    // two setters accept null.
    ScreenWndInst_t* w = display != nullptr ? display->measSelectWnd : nullptr;
    // A plain channel function needs one feed, so IST_feedCombination is left as it was.
    if (f >= FUNCTION_A && f <= FUNCTION_D) {
        IstSafeWriteEnum(IST_feedFunction, FEED_SINGLE, window);
        measSelectWnd_setSingleFeed(w);
        return;
    }
    IstSafeWriteEnum(IST_feedFunction, FEED_COMB, window);
    // For FUNCTION_A_OVER_B this stores FEED1_OVER_FEED2; a two-channel function that is no ratio
    // is stored as FEED1_MINUS_FEED2. The end marker of the single-channel functions and values
    // beyond the list leave the previous combination in place.
    if (f < NUMBER_OF_FUNCTIONS && f != END_SINGLE_CHANNEL_FUNCTIONS) IstSafeWriteEnum(IST_feedCombination, isRatio(int(f)) ? FEED1_OVER_FEED2 : FEED1_MINUS_FEED2, window);
    measSelectWnd_setDualFeed(w);
}

void inputSettingsWnd_changeItemLabel(ScreenWndInst_t* window, int item) {
    if (window == nullptr || item < 0 || item >= IS_NUMBER_OF_ITEMS) return;
    auto* w = self<InputSettingsWnd_Tag>(window);
    // The alternate label is already showing, so a repeated call costs no redraw.
    // inputSettingsWnd_restoreItemLabel makes the opposite test.
    if (!w->labelState[item]) return;
    velloch_reDrawText(w->staticItem[item], w->alternateLabel[item]);
    w->labelState[item] = false;
}
void inputSettingsWnd_restoreItemLabel(ScreenWndInst_t* window, int item) {
    if (window == nullptr || item < 0 || item >= IS_NUMBER_OF_ITEMS) return;
    auto* w = self<InputSettingsWnd_Tag>(window);
    if (w->labelState[item]) return;
    velloch_reDrawText(w->staticItem[item], w->originalLabel[item]);
    w->labelState[item] = true;
}

const char* presetWnd_getItemLabel(int item) {
    if (item < 0 || item >= P_NUMBER_OF_ITEMS) {
        handle_assert_error("item < P_NUMBER_OF_ITEMS", SOURCE, __LINE__);
        // A bad index is reported and answered with an empty text, so the caller never receives
        // null. The labels are constants and must not be freed.
        return EMPTY_STRING;
    }
    return presetWndLabel[item];
}
int presetWnd_getItemColor(ScreenWndInst_t* window, int item) { return screenWnd_itemColor(window, item); }

void screenWnd_drawActiveItem(ScreenWndInst_t* screen, int index, PenId pen, const char* label) {
    // Lets callers draw without knowing the kind of window; a null screen or one without a draw
    // function is passed over.
    if (screen != nullptr && screen->drawActiveItem != nullptr) screen->drawActiveItem(screen, index, pen, label);
}
