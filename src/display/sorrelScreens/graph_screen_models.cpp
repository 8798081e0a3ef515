/*
 * Fills the parameter models of the graphical screens: settings are bound to state variables, and
 * the remaining members are readouts given fixed figures. Each model's open() first takes the
 * framework handles, then goes through the shared helpers, which end in bind() or readout() for
 * each member. The handles must come first because bind() passes the model's own on to the member.
 * Gate times and scales use the same state variables in every model; what differs is the active
 * functions, the power unit and whether the gate can be edited.
 */
#include "src/display/sorrelScreens/graph_screen_models.h"

#include "src/qzl/qzl_manager.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/mcat_table.h"
#include "src/vrex_tabs/semeval_table.h"

namespace {

// Names for the flag bind() takes, so that a call shows whether its member can be edited.
constexpr bool kEditable = true, kFormatOnly = false;
// The marker powers and results' initial values and units; nothing writes
// them afterwards.
// The delta-time readout's name in the label font alone: the display's text
// layer has no font escapes to put a delta sign in it.
constexpr const char* kDeltaTName = "dT:";   // chosen
constexpr double kMarkerPower = 19.87, kDeltaT = 68.2, kAverage = 37.9, kPeak = 238.0, kPeakAverage = 690.0;

}  // namespace

// Must run before the model's first bind(), which reads these handles back for the member. Without
// a manager the handles become null and the binding that follows still goes ahead.
void CGraphScreenModel::takeHandles() {
    setQzlHandles(qzlManager != nullptr ? qzlManager->getQzlHandles() : nullptr);
}

void CGraphScreenModel::bind(CQzlBaseObj& member, Qzl_IstCell ist, Qzl_FcodCell fcode, Qzl_AfunCell af,
                             bool editable, const Mcat_MessageNode* name) {
    member.setQzlHandles(getQzlHandles());
    member.setIstate(ist);
    member.setFcode(fcode);
    // The same active function serves either way; a member that is not editable still needs it to
    // turn its value into text.
    if (editable)
        member.setAfun(af);
    else
        member.setFormatAfun(af);
    member.setNameMess(name);
    member.setLabelMess(name);
}

// The value is never measured: the readout shows its initial value in its
// unit, in the object model's engineering form, whatever is measured.
void CGraphScreenModel::readout(CReadoutValue& value, const char* name, double initial, const char* unit) {
    value.setName(name);
    value.set(initial);
    value.setStringFormat(4, 4, unit);
    value.setStringFormat(nullptr);
}

// Every model binds its scales here to the same variables, so a scale changed for one graph is
// changed for the others too. The two reference positions also share one label, unlike the other x
// and y pairs.
void CGraphScreenModel::bindScales(GraphScales& s) {
    bind(s.yScalePerDiv, &IST_pavo_SystemHardkey_comms_spectrum_yScalePerDiv,
         &FCOD_pavo_SystemHardkey_comms_spectrum_yScalePerDiv, &AFUN_pavo_SystemHardkey_comms_spectrum_yScalePerDiv,
         kEditable, MESS_sorrelScalePerDivY);
    bind(s.yRef, &IST_pavo_SystemHardkey_comms_spectrum_yRef, &FCOD_pavo_SystemHardkey_comms_spectrum_yRef,
         &AFUN_pavo_SystemHardkey_comms_spectrum_yRef, kEditable, MESS_sorrelRefY);
    bind(s.yRefPosition, &IST_pavo_SystemHardkey_comms_spectrum_yRefPosition,
         &FCOD_pavo_SystemHardkey_comms_spectrum_yRefPosition,
         &AFUN_pavo_SystemHardkey_comms_spectrum_yRefPosition, kEditable, MESS_sorrelRefPos);
    bind(s.xScalePerDiv, &IST_pavo_SystemHardkey_comms_spectrum_xScalePerDiv,
         &FCOD_pavo_SystemHardkey_comms_spectrum_xScalePerDiv, &AFUN_pavo_SystemHardkey_comms_spectrum_xScalePerDiv,
         kEditable, MESS_sorrelScalePerDivX);
    bind(s.xRef, &IST_pavo_SystemHardkey_comms_spectrum_xRef, &FCOD_pavo_SystemHardkey_comms_spectrum_xRef,
         &AFUN_pavo_SystemHardkey_comms_spectrum_xRef, kEditable, MESS_sorrelRefX);
    bind(s.xRefPosition, &IST_pavo_SystemHardkey_comms_spectrum_xRefPosition,
         &FCOD_pavo_SystemHardkey_comms_spectrum_xRefPosition,
         &AFUN_pavo_SystemHardkey_comms_spectrum_xRefPosition, kEditable, MESS_sorrelRefPos);
}

// Marker two's time is bound to the gate's length, not to its end: with a start of 10 and a length
// of 5 it stands for 5, not 15.
void CGraphScreenModel::bindMarkers(GateMarkers& m, Qzl_AfunCell startAf, Qzl_AfunCell lengthAf,
                                    const char* powerUnit) {
    bind(m.GateMarkerOneTime, &IST_sense_timeGatingStart, &FCOD_fcod_timeGatingStart, startAf, kEditable,
         MESS_sorrelTime);
    // The unit is only text beside the number, with no conversion: the same 19.87 reads in "w" on
    // the trigger model and in "dBm" on the gate model.
    readout(m.GateMarkerOnePower, "Power:", kMarkerPower, powerUnit);
    bind(m.GateMarkerTwoTime, &IST_sense_timeGatingLength, &FCOD_fcod_timeGatingLength, lengthAf, kEditable,
         MESS_sorrelTime);
    readout(m.GateMarkerTwoPower, "Power:", kMarkerPower, powerUnit);
}

void TriggerParams::open() {
    takeHandles();
    bindMarkers(markers, &AFUN_mytimeGatingStart, &AFUN_timeGatingLength1, "w");
    // The one trigger member bound for formatting only; the others below can also be edited.
    bind(trigSource, &IST_trig_source_tmp, &FCOD_trig_source, &AFUN_trigSource, kFormatOnly, MESS_sorrelTrigSource);
    bind(trigMode, &IST_tovanSorrelTempTrigMode, &FCOD_triggerModeTemp, &AFUN_triggerModeTemp, kEditable,
         MESS_sorrelTrigMode);
    bind(trigLevel, &IST_trig_level, &FCOD_fcod_trig_level, &AFUN_trigLevel, kEditable, MESS_sorrelTrigLevel);
    bind(trigDelay, &IST_trig_delay, &FCOD_fcod_trig_delay, &AFUN_trigDelay, kEditable, MESS_sorrelTrigDelay);
    bind(trigSlope, &IST_trig_slope, &FCOD_fcod_trig_slope, &AFUN_trigSlope, kEditable, MESS_sorrelTrigSlope);
    bind(trigHoldoff, &IST_trig_holdoff, &FCOD_fcod_trigHoldoff, &AFUN_trigHoldoff, kEditable,
         MESS_sorrelTrigHoldoff);
    bind(trigHysteresis, &IST_trig_hysteresis, &FCOD_fcod_trig_hysteresis, &AFUN_trigHysteresis, kEditable,
         MESS_sorrelTrigHisteresis);
    bind(trigOutput, &IST_trig_output, &FCOD_fcod_trig_outp_stat, &AFUN_trigOutput, kEditable,
         MESS_sorrelTrigOutput);
    bindScales(scales);
    // trigSource notifies its observers from its own set(), and this makes the model one of them.
    // The inherited update() does nothing, so a change causes no work here; the base destructor
    // calls stopWatching().
    watch(&trigSource);
}

// Goes straight to bind(), so the caller must have taken the handles already.
void CGraphScreenModel::bindTraceGraph(TraceGraphObjects& g, bool gateEditable, Qzl_AfunCell startAf,
                                       Qzl_AfunCell lengthAf, const char* powerUnit) {
    bind(g.gate, &IST_traceCtrl_gateNoEnum, &FCOD_fcod_traceCtrlGateNoEnum, &AFUN_traceCtrl_gateNoEnum, gateEditable,
         MESS_sorrelGate);
    bindMarkers(g.markers, startAf, lengthAf, powerUnit);
    bindScales(g.scales);
}

void TraceParams::open() {
    takeHandles();
    bindTraceGraph(graph, kFormatOnly, &AFUN_mytimeGatingStart, &AFUN_timeGatingLength1, "w");
}

void GateResultsModel::openGateResults(bool gateEditable, Qzl_AfunCell startAf, Qzl_AfunCell lengthAf,
                                       const char* powerUnit) {
    takeHandles();
    bindTraceGraph(graph, gateEditable, startAf, lengthAf, powerUnit);
    // Four separate constants: peakAverage is not worked out from peak and average, so a new kPeak
    // would still leave it at 690.
    readout(deltaT, kDeltaTName, kDeltaT, "us");
    readout(average, "Avg:", kAverage, "mW");
    readout(peak, "Peak:", kPeak, "nW");
    readout(peakAverage, "Pk-Avg:", kPeakAverage, "%");
}

void gateParams::open() {
    openGateResults(kFormatOnly, &AFUN_mytimeGatingStart, &AFUN_mytimeGatingLength, "dBm");
}

// The one model whose gate can be edited; its markers also use their own pair of active functions,
// though the state variables behind them are the same.
void fullWidthTraceParams::open() { openGateResults(kEditable, &AFUN_timeGatingStart, &AFUN_timeGatingLength, "w"); }
