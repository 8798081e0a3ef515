// The front-panel and display services of the trace handlers until the
// front-panel engine and the display core arrive: the panel's settings live
// in their state items, the screens' calls are recorded (standin_trace).
#include <string>

#include "include/ist_safe_write.h"
#include "src/common/standin_trace.h"
#include "src/meas/meas_state.h"
#include "src/meas/neighbour_services.h"
#include "src/scpi/measure_support.h"
#include "src/scpi/trace_panel_services.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

const Is_IdStruct* perpetualState(int channel, int gate) {
    const Is_IdStruct* const items[2][GATES] = {
        {IST_perpetualGateStateOneChA, IST_perpetualGateStateTwoChA, IST_perpetualGateStateThreeChA,
         IST_perpetualGateStateFourChA},
        {IST_perpetualGateStateOneChB, IST_perpetualGateStateTwoChB, IST_perpetualGateStateThreeChB,
         IST_perpetualGateStateFourChB}};
    return items[channel][gate];
}

std::string chan(channel_t c) { return std::string(1, char('A' + c)); }

}  // namespace

channel_t fpanel_inputSettingsCh() { return CHANNEL_A; }  // chosen: the screen opens on channel A

bool fpanel_isAnyPerpetualGateStateActive() { return fpanel_activePerpetualGateState() >= 0; }

int fpanel_activePerpetualGateState() {
    for (int g = 0; g < GATES; ++g)
        if (istReadEnum(perpetualState(fpanel_inputSettingsCh(), g), 0) != 0) return g;
    return -1;
}

void fpanel_perpetualGatingSetGates(channel_t channel, int gate, Qzl_GenericEnum on) {
    if (channel > CHANNEL_B || gate < 0 || gate >= GATES) return;
    for (int g = 0; g < GATES; ++g)
        if (g == gate || on) IstSafeWriteEnum(perpetualState(channel, g), g == gate ? on : 0, 0);
}

bool fpanel_isSensorOnPeakPath(channel_t channel) {
    return istReadEnum(IST_sense_sensorMode, channel, SENS_CW) == SENS_PEAK;
}

units_t fpanel_traceUnits(channel_t channel) {
    const Channel* ch = scpi_channel(channel);
    return ch != nullptr ? ch->traceData.units : DBM;
}
void fpanel_synchronizeTraceScaleFields(channel_t channel) { standin_trace("trace scale fields " + chan(channel)); }

units_t acqTraceSetup_getUnits(channel_t channel) { return units_t(istReadEnum(IST_trac_unit, channel, DBM)); }
void sorrel_synchronizeSmallTraceSetupWindow(channel_t channel) {
    standin_trace("small trace setup " + chan(channel));
}
void measConfig_storeCurrentRefPoints() { standin_trace("store reference points"); }

void traceScreen_moveCursorsTrigPoints(TraceScreen_Tag* screen, float start, float length) {
    const char* name = screen == &tagsScreen ? "tags" : screen == &gateTrigScreen ? "gate screen" : "full trace";
    standin_trace(std::string("move cursors ") + name + " " + std::to_string(start) + " " + std::to_string(length));
}
