// What the display core, the menus and the callouts ask of the screens
// shown over the measurement windows, as lines in the call
// trace ("tagsWnd show 0", "gtcsWnd hide 1", "gtcsWnd item 3 pen 1:
// Scale"): a screen's slots are
// wrapped by recorders that log the call and then run the screen's own
// slot, so the screen still draws.  For tests of the callers; the screens'
// own tests read their items.
#pragma once

#include <map>
#include <string>

#include "tests/support/call_trace.h"
#include "src/display/measwnd.h"
#include "qzl/core/istate.h"

class ScreenSlotSpy {
public:
    // Wraps the slots of `s` (once; a screen made anew is watched anew).
    static void watch(ScreenWndInst_t* s) {
        if (s == nullptr || s->show == show) return;
        own()[s] = {s->show, s->hide, s->updateTrace, s->updateMeasurement, s->trigModeUpdate, s->drawActiveItem};
        s->show = show;
        s->hide = hide;
        if (s->updateTrace != nullptr) s->updateTrace = updateTrace;
        if (s->updateMeasurement != nullptr) s->updateMeasurement = updateMeasurement;
        if (s->trigModeUpdate != nullptr) s->trigModeUpdate = trigModeUpdate;
        s->drawActiveItem = drawActiveItem;   // also where the screen draws no labels
    }

private:
    struct Slots {
        void (*show)(ScreenWndInst_t*, int);
        void (*hide)(ScreenWndInst_t*, bool);
        void (*updateTrace)(ScreenWndInst_t*);
        void (*updateMeasurement)(ScreenWndInst_t*);
        void (*trigModeUpdate)(ScreenWndInst_t*, const Is_IdStruct*);
        void (*drawActiveItem)(ScreenWndInst_t*, int, PenId, const char*);
    };
    static std::map<const ScreenWndInst_t*, Slots>& own() {
        static std::map<const ScreenWndInst_t*, Slots> slots;
        return slots;
    }
    static void note(const ScreenWndInst_t* s, const std::string& what) { callTrace_note(std::string(s->name) + " " + what); }
    static void show(ScreenWndInst_t* s, int channel) {
        note(s, "show " + std::to_string(channel));
        own().at(s).show(s, channel);
    }
    static void hide(ScreenWndInst_t* s, bool restore) {
        note(s, "hide " + std::to_string(restore));
        own().at(s).hide(s, restore);
    }
    static void updateTrace(ScreenWndInst_t* s) {
        note(s, "updateTrace");
        own().at(s).updateTrace(s);
    }
    static void updateMeasurement(ScreenWndInst_t* s) {
        note(s, "updateMeasurement");
        own().at(s).updateMeasurement(s);
    }
    static void drawActiveItem(ScreenWndInst_t* s, int index, PenId pen, const char* text) {
        note(s, "item " + std::to_string(index) + " pen " + std::to_string(pen) + ": " + text);
        if (own().at(s).drawActiveItem != nullptr) own().at(s).drawActiveItem(s, index, pen, text);
    }
    static void trigModeUpdate(ScreenWndInst_t* s, const Is_IdStruct* id) {
        note(s, "trigModeUpdate " + (id != nullptr ? std::to_string(id->idNumber) : std::string("none")));
        own().at(s).trigModeUpdate(s, id);
    }
};
