// What the display core asks of its measurement window objects, as lines
// in the call trace ("meas_window 0 showIndicator 5", "dummy
// resetMeasurement"): each object's slots are wrapped by recorders that
// log the call and then run the object's own slot, so the windows still
// draw.  For tests of the display core's calls; the windows' own tests
// read their items.
#pragma once

#include <map>
#include <string>

#include "tests/support/call_trace.h"
#include "src/display/display.h"
#include "src/display/measwnd.h"

// Works by swapping function pointers: watchOne keeps a copy of an object's slots in a map and
// points the object at the recorders below. A recorder finds that copy by the object's address and
// calls through it with the live object, so changes of state land in the window itself and not in
// the copy.
class WindowSlotSpy {
public:
    // Wraps the slots of every measurement window object of `d` (again after they are made anew).
    static void watch(DisplayInst_t* d) {
        if (d == nullptr) return;
        // Null entries are passed over by watchOne, so a display with only some of its windows
        // made can be watched.
        watchOne(d->dummyWnd);
        for (MeasWndInst_t* m : d->numWnd) watchOne(m);
        for (MeasWndInst_t* m : d->anlgWnd) watchOne(m);
        for (MeasWndInst_t* m : d->dnumWnd) watchOne(m);
        for (MeasWndInst_t* m : d->traceWnd) watchOne(m);
        for (MeasWndInst_t* m : d->ccdfTabWnd) watchOne(m);
        watchOne(d->expWnd);
        watchOne(d->fullScrWnd);
    }
    // A kind made after the shared base was watched copied the base's
    // wrapped slots: those keep the base's own.
    static void watchOne(MeasWndInst_t* m) {
        if (m == nullptr) return;
        MeasWnd_Tag mine = *m;
        // Once the base has been watched, its live slots hold recorders and its own routines are
        // found only in the stored copy. The reference outlasts the insertion below, as std::map
        // does not move its elements.
        const MeasWnd_Tag& base = own().count(measWnd_create()) ? own().at(measWnd_create()) : *measWnd_create();
        // Without this a recorder could be stored as the object's own slot and would then call
        // itself without end. A kind that sets its own show but copied connect from a watched base
        // keeps that show and gets base.connect. An object still wrapped would get the base's
        // routine in every one of these slots, so watch it again only after it is made anew.
        auto keep = [](auto& slot, auto wrapped, auto original) {
            if (slot == wrapped) slot = original;
        };
        keep(mine.connect, connect, base.connect);
        keep(mine.show, show, base.show);
        keep(mine.hide, hide, base.hide);
        keep(mine.resetMeasurement, reset, base.resetMeasurement);
        keep(mine.updateCondition, condition, base.updateCondition);
        keep(mine.updateMeasMode, mode, base.updateMeasMode);
        keep(mine.hideMeasMode, hideMode, base.hideMeasMode);
        keep(mine.updateMeasHoldStatus, hold, base.updateMeasHoldStatus);
        keep(mine.hideMeasHoldStatus, hideHold, base.hideMeasHoldStatus);
        keep(mine.showIndicator, showInd, base.showIndicator);
        keep(mine.hideIndicator, hideInd, base.hideIndicator);
        keep(mine.updateIndicator, updateInd, base.updateIndicator);
        keep(mine.animateIndicator, animate, base.animateIndicator);
        keep(mine.setTraceLimits, traceLimits, base.setTraceLimits);
        keep(mine.setAnlgMtrLimits, meterLimits, base.setAnlgMtrLimits);
        // Replaces the entry of an earlier object that had the same address.
        own()[m] = mine;
        m->connect = connect;
        m->show = show;
        m->hide = hide;
        m->resetMeasurement = reset;
        m->updateCondition = condition;
        m->updateMeasMode = mode;
        m->hideMeasMode = hideMode;
        m->updateMeasHoldStatus = hold;
        m->hideMeasHoldStatus = hideHold;
        m->showIndicator = showInd;
        m->hideIndicator = hideInd;
        m->updateIndicator = updateInd;
        m->animateIndicator = animate;
        m->setTraceLimits = traceLimits;
        m->setAnlgMtrLimits = meterLimits;
    }

private:
    // A static inside a member function gives one map to all the test files that include this
    // header.
    static std::map<const MeasWndInst_t*, MeasWnd_Tag>& own() {
        static std::map<const MeasWndInst_t*, MeasWnd_Tag> slots;
        return slots;
    }
    // An object that copied recorders from the base but was not watched itself has no entry and
    // runs the base's routines; at() throws if the base was not watched either.
    static const MeasWnd_Tag& of(const MeasWndInst_t* m) {
        const auto found = own().find(m);
        return found != own().end() ? found->second : own().at(measWnd_create());
    }
    // The shared dummy is in several slots at once: its lines name no slot.
    static void record(const MeasWndInst_t* m, const std::string& what) {
        callTrace_note((m->windowType == WND_DUMMY ? std::string("dummy ")
                                                  : "meas_window " + std::to_string(m->whichWindow) + " ") +
                      what);
    }
    // A std::string must not be built from a null pointer. A null icon with the text "x" gives
    // "updateCondition  x", with two spaces.
    static std::string text(const char* t) { return t != nullptr ? t : ""; }
    static void connect(MeasWndInst_t* m, window_t w, bool showNow) {
        // Set ahead of record, which reads it, so that the line names the new slot and not the one
        // held before.
        m->whichWindow = w;
        record(m, "connect");
        of(m).connect(m, w, showNow);
    }
    static void show(MeasWndInst_t* m, measWndScrType_t p) {
        // The two numeric kinds go unlogged here and in hide, but their own routine still runs.
        if (m->windowType != WND_SINGLE_NUMERIC && m->windowType != WND_DUAL_NUMERIC) record(m, "show " + std::to_string(p));
        of(m).show(m, p);
    }
    static void hide(MeasWndInst_t* m, measWndScrType_t p) {
        if (m->windowType != WND_SINGLE_NUMERIC && m->windowType != WND_DUAL_NUMERIC) record(m, "hide " + std::to_string(p));
        of(m).hide(m, p);
    }
    static void reset(MeasWndInst_t* m) {
        // Logged before the call, as in the other recorders, so lines from slots that the routine
        // calls in turn follow this one.
        record(m, "resetMeasurement");
        of(m).resetMeasurement(m);
    }
    static void condition(MeasWndInst_t* m, const char* icon, const char* t) {
        record(m, "updateCondition " + text(icon) + " " + text(t));
        of(m).updateCondition(m, icon, t);
    }
    static void mode(MeasWndInst_t* m, measMode_t v) {
        // Logged as a number, so expected lines change if the values of measMode_t are renumbered.
        record(m, "updateMeasMode " + std::to_string(v));
        of(m).updateMeasMode(m, v);
    }
    static void hideMode(MeasWndInst_t* m) {
        record(m, "hideMeasMode");
        of(m).hideMeasMode(m);
    }
    static void hold(MeasWndInst_t* m, measHold_t v) {
        record(m, "updateMeasHoldStatus " + std::to_string(v));
        of(m).updateMeasHoldStatus(m, v);
    }
    static void hideHold(MeasWndInst_t* m) {
        record(m, "hideMeasHoldStatus");
        of(m).hideMeasHoldStatus(m);
    }
    static void showInd(MeasWndInst_t* m, measWndInd_t i) {
        record(m, "showIndicator " + std::to_string(i));
        of(m).showIndicator(m, i);
    }
    static void hideInd(MeasWndInst_t* m, measWndInd_t i) {
        record(m, "hideIndicator " + std::to_string(i));
        of(m).hideIndicator(m, i);
    }
    static void updateInd(MeasWndInst_t* m, measWndInd_t i, const char* t) {
        record(m, "updateIndicator " + std::to_string(i) + " " + text(t));
        of(m).updateIndicator(m, i, t);
    }
    static void animate(MeasWndInst_t* m, measWndInd_t i) {
        record(m, "animateIndicator " + std::to_string(i));
        of(m).animateIndicator(m, i);
    }
    static void traceLimits(MeasWndInst_t* m) {
        record(m, "setTraceLimits");
        of(m).setTraceLimits(m);
    }
    static void meterLimits(MeasWndInst_t* m) {
        record(m, "setAnlgMtrLimits");
        of(m).setAnlgMtrLimits(m);
    }
};
