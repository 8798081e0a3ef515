// The refresh both CCDF graph windows share, each with its own geometry:
// a channel's new trace or a recomputed curve drawn into its Y-graph, and
// the read-outs of the cursors that stand on it.  A graph is the record
// holding the four Y-graphs, the cursors and the plotted length (the full
// screen's own record, the marker window's cursored graph); a window is the
// record whose updateTrace draws the read-outs.  Under ccdfWindowsSem.
#pragma once

#include <cstdint>

#include "src/display/ccdfctrlwnd.h"
#include "src/display/ccdfctrlwnd_parts.h"
#include "src/display/velloch.h"

// The read-out of a cursor on column `column` of a graph of `points`
// points: its level and probability set and drawn.
void ccdf_cursorReadout(CCDFDataAtCursor_t& d, const float* percent, int column, int points);
// The statistics between the cursors and the elapsed count: the channel's
// (code CHANNEL_A or CHANNEL_B) for the active cursor's trace, else, when
// `cursor` is the active one, the saved reference's (CCDF_STATS_REF) or
// dashes (CCDF_STATS_GAUSS); another cursor's refresh leaves them.
void ccdf_statistics(CCDFDataBtwnCursors_t& b, Item elapsed, Cursor_t cursor, Cursor_t active, int code,
                     bool isActive);

// The channel's trace (points values) kept, turned into heights and drawn,
// then the read-outs of the cursors on it.
template <class Window, class Graph>
void ccdf_refreshChannel(Window* w, Graph* g, channel_t c, const float* trace, int points) {
    CcdfWindowsState& shared = ccdfWindows();
    int32_t* heights = c == CHANNEL_A ? shared.plot_data_buff : shared.plot_data_buff_B;
    const Item graph = c == CHANNEL_A ? g->graph_chA : g->graph_chB;
    {
        const CcdfLock data(shared.ccdfgraphDataAccessSem);
        for (int i = 0; i < points; ++i) {
            shared.original_data_buff[i] = trace[i];
            heights[i] = ccdf_height(trace[i], points);
        }
        if (c == CHANNEL_A) velloch_hide_graph_A(graph);
        else velloch_hide_graph_B(graph);
        velloch_reDrawSubGraph(graph, heights, 0, int16_t(g->dataLength));
    }
    const CCDFTrace_t kind = c == CHANNEL_A ? CHANNEL_A_TRACE : CHANNEL_B_TRACE;
    for (Cursor_t cur : {CURSOR_1, CURSOR_2})
        if (g->cursors[cur].cursor_active_trace == kind)
            w->updateTrace(w, shared.original_data_buff, heights, cur, c, cur == g->activeCursor);
    if (c == CHANNEL_A) velloch_show_graph_A(graph);
    else velloch_show_graph_B(graph);
}

// The Gaussian or reference curve computed again (by the graph's own
// calculation) and drawn, then the read-outs of the cursors on it; its
// refresh flag cleared.
template <class Window, class Graph>
void ccdf_refreshCurve(Window* w, Graph* g, CCDFTrace_t kind, void (*calculate)(Graph*)) {
    CcdfWindowsState& shared = ccdfWindows();
    const bool gauss = kind == GAUSSIAN_TRACE;
    calculate(g);
    const Item graph = gauss ? g->graph_gauss : g->graph_ref;
    velloch_hide(graph);
    {
        const CcdfLock data(gauss ? shared.ccdfgraphSem_gauss : shared.ccdfgraphSem_ref);
        velloch_reDrawSubGraph(graph, gauss ? shared.plot_data_gauss : shared.plot_data_ref, 0, int16_t(g->dataLength));
    }
    for (Cursor_t cur : {CURSOR_1, CURSOR_2})
        if (g->cursors[cur].cursor_active_trace == kind)
            w->updateTrace(w, gauss ? shared.original_data_gauss : shared.original_data_ref,
                           gauss ? shared.plot_data_gauss : shared.plot_data_ref, cur,
                           gauss ? CCDF_STATS_GAUSS : CCDF_STATS_REF, false);
    (gauss ? shared.update_gauss_trace : shared.update_ref_trace) = 0;
    velloch_show(graph);
}
