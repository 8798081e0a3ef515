// The five data-entry windows the display shows over the measurement
// windows: measurement select, input settings, gate, preset and trace
// setup.  Each is a full-size window of labels and value texts over a
// data-entry grid; item i is softkey 6 + i of the window's own menu, whose
// label the front-panel engine writes into the window's value text for that
// item in the pen the window's colour function gives.  All run in the
// front-panel task (menu, label and key-display actions); drawing goes
// through the display core's locked calls.
#pragma once

#include <cstdint>

#include "src/display/measwnd.h"
#include "src/meas/window.h"

inline constexpr int MS_NUMBER_OF_ITEMS = 10, IS_NUMBER_OF_ITEMS = 16, GW_NUMBER_OF_ITEMS = 8,
                     P_NUMBER_OF_ITEMS = 22, TS_NUMBER_OF_ITEMS = 5;

// The head every data-entry window begins with after the screen's own:
// its display window (created hidden in the root window).
struct DataEntryScreen_Tag : ScreenWnd_Tag {
    DsWindow window = 0;
    Item (*activeItemOf)(DataEntryScreen_Tag* self, int item) = nullptr;   // a value text, 0 if none
};

struct MeasSelectWnd_Tag : DataEntryScreen_Tag {
    Item title = 0, feed1Label = 0, feed2Label = 0, channelLabel = 0, gateLabel = 0, measModeLabel = 0,
         relativeLabel = 0, offsetLabel = 0;
    Item activeItem[MS_NUMBER_OF_ITEMS] = {};
    bool dualFeed = true;
    DsWindow dualFeedWindow = 0;
    uint8_t isItemVisible[MS_NUMBER_OF_ITEMS] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};
struct InputSettingsWnd_Tag : DataEntryScreen_Tag {
    Item staticItem[IS_NUMBER_OF_ITEMS] = {};   // the labels
    Item activeItem[IS_NUMBER_OF_ITEMS] = {};   // the values
    const char* const* originalLabel = nullptr;
    const char* const* alternateLabel = nullptr;
    bool* labelState = nullptr;                 // true: the item shows its original label
};
struct GateWnd_Tag : DataEntryScreen_Tag {
    Item title = 0;
    Item staticItem[GW_NUMBER_OF_ITEMS] = {};
    Item activeItem[GW_NUMBER_OF_ITEMS] = {};
};
struct PresetWnd_Tag : DataEntryScreen_Tag {
    Item title = 0;
    Item activeItem[P_NUMBER_OF_ITEMS] = {};
};
struct TraceSetupWnd_Tag : DataEntryScreen_Tag {
    Item title = 0;
    Item staticItem[TS_NUMBER_OF_ITEMS] = {};
    Item activeItem[TS_NUMBER_OF_ITEMS] = {};
};

// The measurement select window's feed: one channel or a combination.
void measSelectWnd_setSingleFeed(ScreenWndInst_t* window);
void measSelectWnd_setDualFeed(ScreenWndInst_t* window);
// IST_feedFunction and IST_feedCombination of `window` from its function.
void measSelectWnd_updateISTs(window_t window);

// The input settings window's item label switched to its alternate text
// and back (a second call in a row changes nothing).
void inputSettingsWnd_changeItemLabel(ScreenWndInst_t* window, int item);
void inputSettingsWnd_restoreItemLabel(ScreenWndInst_t* window, int item);
