/*
 * Ties the trace settings of a channel to their state items, function codes and active functions,
 * and reacts when one of them changes. open binds the members to one shared channel index and then
 * watches them; update turns a notification into either a units conversion or a field redraw with
 * a rescale of the trace windows. The limits stay in watts whatever unit is shown, so the
 * logarithmic branch converts to dBm, calculates there and converts back. Active functions are
 * chosen again at opening, before a screen draw and after a units change, because watts and dBm
 * are edited by different ones.
 */
#include "src/display/sorrelScreens/acq_trace_setup_params.h"

#include <initializer_list>

#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/sorrelScreens/acq_trace_setup_screen.h"
#include "src/display/sorrelScreens/small_trace_setup_screen.h"
#include "src/display/sorrelScreens/trace_setup_units.h"
#include "src/display/tracectrlwnd.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/maths.h"
#include "src/meas/meas_state.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/trace_support.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/mcat_table.h"
#include "src/vrex_tabs/semeval_table.h"

namespace {

constexpr int kDivisions = 10;
constexpr double kFiveDbPerDivision = 0.00316227766;
// Spread over the ten divisions this gives the 5 dB step above; change the two together.
constexpr double kDefaultSpanDb = 50;

// Single-trigger acquisition counts as stopped whatever the trigger state is. A missing channel
// counts as running, while a channel without a trigger is judged by its acquisition mode alone.
bool stopped(int c) {
    const Channel* ch = display_channel(c);
    if (ch == nullptr) return false;
    const trigger* t = ch->trigger;
    const bool idle = t != nullptr && (t->trigger_state == TRIGGER_IDLE_STOPPED ||
                                       t->trigger_state == TRIGGER_SINGLE_SHOT_STOPPED ||
                                       t->trigger_state == TRIGGER_CONTINUOUS_STOPPED);
    return idle || trigger_getAcquisitionMode(channel_t(c)) == ACQ_SINGLE_TRIG;
}

// The trace units command takes a unit only for a peak sensor on the peak
// path and puts the old one back otherwise; a unit it will put back changes
// no limit here.
bool takesUnits(int c) {
    const Channel* ch = display_channel(c);
    return ch != nullptr && trace_isPeakSensor(c) && ch->mode != CW_MODE;
}

// The window and the cursored trace inside it hold separate flags, and both are set.
void markStopped(ScreenWndInst_t* s) {
    if (s == nullptr) return;
    s->trigStopped = true;
    if (CursoredTraceWndInst_t* t = screenWnd_cursoredTrace(s)) t->trigStopped = true;
}

}  // namespace

AcqTraceSetupParamCollection* acqTraceSetupParams_create() {
    if (qzlManager == nullptr) return nullptr;
    auto* p = new AcqTraceSetupParamCollection;
    p->open();
    return p;
}

// The destructor body runs before the members are destroyed, so the watches set in open end while
// their subjects still exist.
AcqTraceSetupParamCollection::~AcqTraceSetupParamCollection() {
    stopWatching();
    leaveCoupling();
}

int AcqTraceSetupParamCollection::channel() { return int(channelIndex.get()); }

void AcqTraceSetupParamCollection::open() {
    CQzlParamCollection::open();
    IQzlHandles* handles = getQzlHandles();
    channelIndex.setQzlHandles(handles);
    channelIndex.setIstate(&IST_ist_channel);
    channelIndex.setFcode(&FCOD_fcod_channel);
    channelIndex.setFormatAfun(&AFUN_afun_channel);
    channelIndex.setAfun(&AFUN_afun_channel);
    channelIndex.setMinMaxIstate(&IST_ist_channel_min, &IST_ist_channel_max);
    // One message serves as name and label, and the same channel index fills all three index
    // roles, so a change of channel moves the six members together.
    auto bind = [&](auto& member, Qzl_IstCell istate, Qzl_FcodCell fcode, Qzl_AfunCell afun,
                    const Mcat_MessageNode* message) {
        member.setQzlHandles(handles);
        member.setIstate(istate, kTraceChannels);
        member.setSize(kTraceChannels);
        member.setFcode(fcode);
        member.setAfun(afun);
        member.setNameMess(message);
        member.setLabelMess(message);
        member.setpIndex(&channelIndex, &channelIndex, &channelIndex);
    };
    bind(traceStartParam, &IST_sense_traceStart, &FCOD_fcod_traceStart, &AFUN_traceStart, MESS_sorrelTraceStart);
    bind(traceMaxParam, &IST_sens_trac_lim_upp, &FCOD_fcod_sens_trac_lim_upp_fp, &AFUN_traceMax_dBm,
         MESS_sorrelTraceMax);
    bind(traceMinParam, &IST_sens_trac_lim_low, &FCOD_fcod_sens_trac_lim_low, &AFUN_traceMin_dBm, MESS_sorrelTraceMin);
    bind(traceUnitsParam, &IST_trac_unit, &FCOD_fcod_trac_unit, &AFUN_traceUnit, MESS_sorrelTraceUnits);
    // Chosen: the Y scale's function code is that of its active function
    // (the watts or the dB per division form), switched with it.
    bind(yScaleDivParam, &IST_sense_traceYScaleDiv, &FCOD_fcod_senseYScaleDivdB, &AFUN_traceYScaleDiv_dB,
         MESS_sorrelYScaleDiv);
    bind(xScaleDivParam, &IST_sense_traceXScaleDiv, &FCOD_fcod_senseXScaleDiv_fp, &AFUN_traceXScaleDiv,
         MESS_sorrelXScaleDiv);
    // The bindings above start with the dB and dBm forms; this puts in the watt forms where the
    // channel's units ask for them.
    chooseActiveFunctions(channel());
    // Watching starts after the bindings and the choice of active functions, so that a
    // notification cannot reach update while a member is half set up.
    for (ISubject* s : std::initializer_list<ISubject*>{&traceStartParam, &xScaleDivParam, &yScaleDivParam,
                                                        &traceMaxParam, &traceMinParam, &traceUnitsParam})
        watch(s);
}

void AcqTraceSetupParamCollection::chooseActiveFunctions(int c) {
    const bool available = hasTraceSettings(c);
    for (CQzlBaseObj* m : std::initializer_list<CQzlBaseObj*>{&traceStartParam, &traceMaxParam, &traceMinParam,
                                                              &xScaleDivParam, &yScaleDivParam, &traceUnitsParam})
        setTraceMemberAvailable(*m, available);
    // The units of a channel without trace settings are not read; its members are marked
    // unavailable and keep the active functions they had.
    if (!available) return;
    const bool log = traceUnitsLogarithmic(fpanel_traceUnits(channel_t(c)));
    traceMinParam.setAfun(log ? &AFUN_traceMin_dBm : &AFUN_traceMin_W);
    traceMaxParam.setAfun(log ? &AFUN_traceMax_dBm : &AFUN_traceMax_W);
    yScaleDivParam.setAfun(log ? &AFUN_traceYScaleDiv_dB : &AFUN_traceYScaleDiv_W);
    yScaleDivParam.setFcode(log ? &FCOD_fcod_senseYScaleDivdB : &FCOD_fcod_senseYScaleDivWatts);
}

void AcqTraceSetupParamCollection::synch() {
    vantor1_printf(logLevelDebug, "Synchronising acqTraceSetupParameters\n");
    const int c = istReadI32(IST_ist_channel, 0);
    vantor1_printf(logLevelDebug, "Channel from ist_channel %i\n", c);
    // Testing the channel first keeps the units of a channel without trace settings from being
    // read; the log then says watts.
    const bool log = hasTraceSettings(c) && traceUnitsLogarithmic(fpanel_traceUnits(channel_t(c)));
    vantor1_printf(logLevelDebug, log ? "trace units = dBm\n" : "trace units = watts\n");
    chooseActiveFunctions(c);
}

void AcqTraceSetupParamCollection::initialiseParameters() {
    const int c = fpanel_inputSettingsCh();
    vantor1_printf(logLevelDebug, "Initialising parameters min: %f\n", istReadF64(IST_sens_trac_lim_low, c));
    vantor1_printf(logLevelDebug, "Initialising parameters max: %f\n", istReadF64(IST_sens_trac_lim_upp, c));
}

// A units change takes its own path and returns without the rescale at the end. The five numeric
// members redraw their field and then rescale, and a subject that is none of the six does nothing.
void AcqTraceSetupParamCollection::update(ISubject* subject) {
    const int c = channel();
    // Nothing of a channel without trace settings is read or written.
    if (!hasTraceSettings(c)) return;
    AcqTraceSetupScreen* screen = acqTraceForm;
    const bool log = traceUnitsLogarithmic(fpanel_traceUnits(channel_t(c)));
    using Field = AcqTraceSetupScreen::Field;
    auto redraw = [screen](Field f) {
        if (screen != nullptr) screen->redrawField(f);
    };
    if (subject == &traceUnitsParam) {
        unitsChanged(c);
        return;
    }
    if (subject == &traceStartParam) redraw(Field::X_START);
    else if (subject == &xScaleDivParam) redraw(Field::X_SCALE);
    else if (subject == &yScaleDivParam) redraw(Field::Y_SCALE);
    else if (subject == &traceMaxParam) {
        // Upper and lower reference share one place on the screen, with the upper shown for dBm
        // and the lower for watts. A change of the hidden one skips the redraw but still rescales
        // the trace windows.
        if (log) redraw(Field::Y_MAX);
    } else if (subject == &traceMinParam) {
        if (!log) redraw(Field::Y_MIN);
    } else {
        return;
    }
    rescale(c);
}

void AcqTraceSetupParamCollection::unitsChanged(int c) {
    if (!takesUnits(c)) return;
    const bool log = traceUnitsLogarithmic(TraceUnit(traceUnitsParam.get(c)));
    const double max = istReadF64(IST_sens_trac_lim_upp, c);
    double min = istReadF64(IST_sens_trac_lim_low, c);
    vantor1_printf(logLevelDebug, "sorrel Channel: %i\n", c);
    if (!log) {
        // With limits of 0.002 and 0.01 W the scale is 0.0008 W per division, and the lower limit
        // comes out at 0.002 W again.
        const double scale = (max - min) / kDivisions;
        setScale(c, scale);
        vantor1_printf(logLevelDebug, "1 scaleDiv (watts): %f\n", scale);
        const double height = scale * kDivisions;
        min = max - height;
        // A lower limit under a tenth of a division becomes zero, and the upper limit drops by the
        // same amount to keep the scale. Limits of 0.00001 and 0.01 W give 0.000999 W per
        // division, so the range becomes 0 to 0.00999 W.
        if (min < scale * 0.1) {
            min = 0;
            IstSafeWriteFloat64(IST_sens_trac_lim_upp, height, c);
        }
        IstSafeWriteFloat64(IST_sens_trac_lim_low, min, c);
    } else {
        const double maxDbm = cvtWattsToDbm(max);
        double scale = 0;
        // Zero watts has no dBm value, so the lower limit is set 50 dB under the upper one: with
        // 0.1 W, or 20 dBm, it becomes -30 dBm, or 0.000001 W.
        if (min == 0.0) {
            scale = kFiveDbPerDivision;
            IstSafeWriteFloat64(IST_sens_trac_lim_low, cvtDbmToWatts(maxDbm - kDefaultSpanDb), c);
        } else {
            // Limits of 0.1 W and 0.000001 W are 20 and -30 dBm, which gives 50 / 10 = 5 dB per
            // division, stored as 0.00316 W.
            scale = cvtDbmToWatts((maxDbm - cvtWattsToDbm(min)) / kDivisions);
        }
        setScale(c, scale);
    }
    const TraceUnit reference = log ? TraceUnit::dBm : TraceUnit::watts;
    // The order matters: the screens switch to the other reference, the members then get the
    // active functions of the new unit, and the last call redraws the fields with them.
    if (AcqTraceSetupScreen* s = acqTraceForm) s->unitsSwitched(reference);
    if (SmallTraceSetupScreen* s = smallTraceForm) s->followUnits(reference);
    chooseActiveFunctions(c);
    if (AcqTraceSetupScreen* s = acqTraceForm) s->activeFunctionsSwitched();
}

// Written directly, as the trace-units command writes it: the change runs
// in whatever task changed the units, and the front panel's evaluator is
// that task's own only in task FPAN.  The limits it implies are the ones
// written beside it, and the command applies the new scale to the channel.
void AcqTraceSetupParamCollection::setScale(int c, double scale) {
    IstSafeWriteFloat64(IST_sense_traceYScaleDiv, scale, c);
}

// The scale information is refreshed whatever is on screen. The extra redraw is asked for a
// stopped channel, and then just while the small set-up screen or the tags menu is up.
void AcqTraceSetupParamCollection::rescale(int c) {
    fullTraceWnd_updateScaleInfo(channel_t(c));
    gtcsWnd_updateScaleInfo(channel_t(c));
    const bool smallShown = smallTraceForm != nullptr && smallTraceForm->isCurrent();
    const bool tagsMenu = menuHandle != nullptr && menuHandle->getMenu(menuHandle) == MENU_TagsMenu;
    if (!(smallShown || tagsMenu) || !stopped(c)) return;
    if (display != nullptr) {
        // The flags are set before the signal is sent, so that whoever handles the event finds
        // them in place.
        markStopped(display->gtcsWnd);
        markStopped(display->tagsWnd);
    }
    display_sendSignal(c == CHANNEL_A ? TRACE_CHA_EVENT : TRACE_CHB_EVENT);
}
