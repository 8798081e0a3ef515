// What the DISPlay and CCDF handlers use of the display and the front panel
// beyond panel_services.h: the screen layout (screen format, active
// measurement window, trace feeds), the front panel's redraw and CCDF
// settings, and the two CCDF graph windows (the expanded window with its
// markers, the full-screen graph).  Implemented by the stand-in until the
// display core, the measurement windows and the front-panel engine arrive.
#pragma once

#include <cstdint>

#include "include/channel.h"
#include "qzl/core/istate.h"
#include "qzl/core/qzl_types.h"
#include "qzl/fpanel/fp2.h"
#include "src/display/display.h"
#include "src/scpi/panel_services.h"

// ---- screen layout ----------------------------------------------------------------------

// ---- CCDF settings of the front panel ------------------------------------------------------
// The trace feed, the CCDF collection mode, sample count and marker are the
// front panel's helpers and callbacks (src/fpanel/fpanel.h, fpanel_ceng.h).

// ---- CCDF graph windows ------------------------------------------------------------------
enum ccdfTrace_t { CCDF_TRACE_CHA = 0, CCDF_TRACE_CHB = 1, CCDF_TRACE_GAUSS = 2, CCDF_TRACE_REF = 3 };
constexpr int CCDF_REF_POINTS = 501;
constexpr int CCDF_CURSOR_MOVE_CODE = 94;

struct CCDFReferenceSavedData_t {
    float ref_data_peak;
    float ref_data_avg;
    float ref_data_pkavg;
    float ref_data_maxdB;
    float original_saveref_buff[CCDF_REF_POINTS];
    uint32_t ref_data_Msamplecounts;
};

struct CCDFCursor_t {
    int position_x;
    float power_value;
    float percent_value;
};

struct CCDFTraceDisplay_t {
    bool graph_chA_Visible;
    bool graph_chB_Visible;
    bool graph_gauss_Visible;
    bool graph_ref_Visible;
};

// The expanded CCDF window with its markers.
struct MarkerCCDFWnd_Tag {
    bool isVisible;
    CCDFTraceDisplay_t trace;
    CCDFCursor_t cursors[2];
    // The scale per division the graphs last took (onMaxdB_Update with
    // accept); negative until one is taken.
    double acceptedScaleDiv = -1.0;
    int traceStatus = 1;   // the run/stop icon: triggerRunStop_t
};
// The full-screen CCDF graph.
struct FullGraphCCDFWnd_Tag {
    bool isVisible;
    CCDFCursor_t cursors[2];
    int traceStatus = 1;   // the run/stop icon: triggerRunStop_t
};
extern MarkerCCDFWnd_Tag ccdfMarkerWnd;
extern FullGraphCCDFWnd_Tag ccdfFullWnd;

// The expanded window's operations.
void ccdfMarkerWnd_updateTraceCursor(int trace);     // the selected marker onto the trace
void ccdfMarkerWnd_updateTraceLine(int trace);       // toggles the trace's line
bool ccdfMarkerWnd_statuscheckTraceLine(channel_t channel);
void ccdfMarkerWnd_SaveReferenceTrace(channel_t channel);
void ccdfMarkerWnd_moveCursor(int code, int step);
// With accept the graphs take the scale per division now set; then (either
// way) the scale is written back from the one last taken, so a Cancel
// returns to it.
void ccdfMarkerWnd_onMaxdB_Update(FullGraphCCDFWnd_Tag* fullGraph, bool accept);
void ccdfMarkerWnd_FindPlacePosX(float percent, int marker);
const CCDFReferenceSavedData_t* ccdfMarkerWnd_GetCCDFRefDataPtr();
// The full-screen graph's operations.
void ccdfFullWnd_moveCursor(int code, int step);
void ccdfFullWnd_FindPlacePosX(float percent, int marker);
// The run/stop icon of either window (a triggerRunStop_t).
void ccdfMarkerWnd_SetTraceStatus(int runStop);
void ccdfFullWnd_SetTraceStatus(int runStop);
