// The trace units as the trace set-up forms and their collections read them:
// watts is the one linear unit, every other unit (dBm and the further
// logarithmic units) edits and shows the upper reference in dB forms.  The
// trace state variables hold elements for channels A and B only; a trace
// channel beyond them (a feed on C or D) has no trace settings to show.
#pragma once

#include "include/meas_types.h"
#include "qzl/core/qzl_types.h"
#include "sorrel/basic/qzl_base_obj.h"
#include "sorrel/display/scrolling_textual_obj_display.h"

// The channels whose trace settings the state holds.
inline constexpr int kTraceChannels = 2;

inline bool hasTraceSettings(int channel) { return channel >= 0 && channel < kTraceChannels; }

// A member enabled for a channel with trace settings and disabled (its
// field refuses the focus) for one without, told to nobody: the fields
// follow at their next draw, and no coupling runs for it.
inline void setTraceMemberAvailable(CQzlBaseObj& member, bool available) {
    if (member.getEnabled() == available) return;
    member.setNotification(0);
    member.setEnabled(available);
    member.setNotification(1);
}

// Y Max and Y Min share one place on both trace forms: the units choose the
// one shown (Y Min in watts, Y Max in the logarithmic units), which the X
// and Y scale fields above and below it lead to; drawn when `draw`.
inline void showTraceReference(TraceUnit units, CScrollingTextualObjFormDisplay& yMax,
                               CScrollingTextualObjFormDisplay& yMin, CScrollingTextualObjFormDisplay& xScaleDiv,
                               CScrollingTextualObjFormDisplay& yScaleDiv, bool draw) {
    const bool watts = !traceUnitsLogarithmic(units);
    CScrollingTextualObjFormDisplay& shown = watts ? yMin : yMax;
    CScrollingTextualObjFormDisplay& hidden = watts ? yMax : yMin;
    hidden.hide();
    shown.show();
    xScaleDiv.setDownDisplay(&shown);
    yScaleDiv.setUpDisplay(&shown);
    if (!draw) return;
    shown.draw();
    yScaleDiv.draw();
}
