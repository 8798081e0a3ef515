// The input settings screen's couplings: for one change code at a time,
// which fields look usable (their pens), how the focus chain skips the
// others, which range list is offered and where the focus goes when the
// focused field becomes unusable; and the codes derived from the state.
// Each code is a table of rows, one a field: its look and the neighbours
// it takes up, down, left and right, when the row holds and whether the
// field is drawn again; the code's steps around the rows put the ranges
// back, move the focus and apply the video-averaging codes.
#include "src/display/sorrelScreens/input_settings_couplings.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "include/channel.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/screens_lock.h"
#include "src/display/display_task.h"
#include "src/display/sorrelScreens/input_settings_screen.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr PenId kOn = PEN_BLACK, kOff = PEN_GREY, kOnBack = PEN_WHITE, kOffBack = PEN_LIGHT_GREY;

const sensor* sensorOf(int c) {
    const Channel* ch = c >= 0 && c < NUMBER_OF_CHANNELS ? display_channel(c) : nullptr;
    return ch != nullptr ? ch->sensor : nullptr;
}
bool present(const sensor* s) { return s != nullptr && s->type.series != NO_SENSOR; }
int settingsChannel() {
    const int c = fpanel_inputSettingsCh();
    return c >= 0 && c < 4 ? c : 0;
}
bool freeRun(int c) { return c <= CHANNEL_B && trigger_getAcquisitionMode(channel_t(c)) == ACQ_FREE_RUN; }
// C and D: the channels of the USB sensors (with the USB-sensor option).
bool usbSensorChannel(int c) { return c == CHANNEL_C || c == CHANNEL_D; }
constexpr int kFilterMan = 1;   // IST_filterMode "Man"

// E / D: label and value text, value and frame background.
template <class Field>
void look(Field& f, bool enabled) {
    f.label.setTextColor(enabled ? kOn : kOff);
    f.value.setTextColor(enabled ? kOn : kOff);
    f.setLoBackgroundPen(enabled ? kOnBack : kOffBack);
    f.applyLook();
}
// VE / VD: the value part only.
template <class Field>
void valueLook(Field& f, bool enabled) {
    f.value.setTextColor(enabled ? kOn : kOff);
    f.setLoBackgroundPen(enabled ? kOnBack : kOffBack);
    f.applyLook();
}
// CE / CD, and CS / CG which leave the tick's colour.
void boxLook(InputSettingsCheckBox& b, bool enabled, bool tickToo) {
    b.label.setTextColor(enabled ? kOn : kOff);
    b.setLoBackgroundPen(enabled ? kOnBack : kOffBack);
    b.applyLook();
    if (tickToo) b.checkBox.setColour(enabled ? kOn : kOffBack);
}

template <class T>
bool among(std::initializer_list<T*> list, const CFormKeyHandler* f) {
    return f != nullptr && std::find(list.begin(), list.end(), f) != list.end();
}

// ---- the table -------------------------------------------------------------------------------

// The screen's fields; `keep` leaves a neighbour as it is.
enum class Field : uint8_t { keep, mode, range, freq, filter, count, step, video, videoCount, bw };
// A field's look: the whole field, its value only (value fields), or a
// check box with or without its tick.
enum class Look : uint8_t { keep, on, off, valueOn, valueOff, boxOn, boxOff, tickOn, tickOff };
// When a row holds: always, on C and D, with a cal-factor table on or
// without, or while video averaging cannot be had ("AVG only" or free run).
enum class When : uint8_t { always, usbChannel, calTable, noCalTable, videoLocked };
// Whether the field is drawn again (while the screen draws), and the mode
// unless the focus left the video fields and drew the screen.
enum class Draw : uint8_t { no, yes, unlessMoved };

struct Row {
    Field field;
    Look look;
    Field up, down, left, right;
    When when = When::always;
    Draw draw = Draw::no;
};

// What a code does besides its rows, in this order: the ranges put back,
// the focus taken off the video fields, the video-averaging code applied
// first; after the rows and draws the focus put on the default field while
// video averaging is locked, the sensor's lists closed, the video-averaging
// code applied after, and the peak path's ranges.
enum Step : unsigned {
    kRestoreRanges = 1u << 0,
    kLeaveVideo = 1u << 1,
    kVideoAvgFirst = 1u << 2,
    kRefocusLocked = 1u << 3,
    kCloseSensorLists = 1u << 4,
    kVideoAvgAfter = 1u << 5,
    kPeakRanges = 1u << 6,
};

struct Coupling {
    int change;
    const char* log;   // or null
    unsigned steps;
    std::span<const Row> rows;
};

using F = Field;
using L = Look;
constexpr F K = F::keep;

constexpr Row kAverageOnly[] = {
    {F::videoCount, L::off, K, K, K, K, When::always, Draw::yes},
    {F::video, L::tickOff, K, K, K, K, When::always, Draw::yes},
    {F::bw, L::off, K, F::freq, K, K, When::always, Draw::yes},
    {F::range, L::on, F::mode, K, K, K, When::always, Draw::yes},
    {F::freq, L::on, F::range, K, K, K, When::always, Draw::yes},
    {F::mode, L::on, F::step, K, F::step, K, When::always, Draw::unlessMoved},
    {F::step, L::keep, K, F::mode, K, F::mode},
    {F::filter, L::keep, F::freq, K, K, K},
};
constexpr Row kRangeMode[] = {
    {F::video, L::boxOff, K, K, K, K, When::always, Draw::yes},
    {F::bw, L::off, K, F::freq, K, K, When::always, Draw::yes},
    {F::range, L::on, F::step, K, K, K, When::always, Draw::yes},
    {F::freq, L::on, F::range, K, K, K, When::always, Draw::yes},
    {F::mode, L::off, F::step, K, F::step, K, When::always, Draw::unlessMoved},
    {F::step, L::keep, K, F::range, K, F::range},
    {F::filter, L::keep, F::freq, K, K, K},
};
constexpr Row kNormalMode[] = {
    {F::video, L::boxOn, K, K, K, K, When::always, Draw::yes},
    {F::bw, L::on, K, F::freq, K, K, When::always, Draw::yes},
    {F::range, L::on, F::mode, K, K, K, When::always, Draw::yes},
    {F::freq, L::on, F::range, K, K, K, When::always, Draw::yes},
    {F::mode, L::on, F::bw, K, F::bw, K, When::always, Draw::yes},
    {F::step, L::keep, K, F::video, K, F::step},
    {F::filter, L::keep, F::freq, K, K, K},
};
constexpr Row kDorrit[] = {
    {F::video, L::boxOn, K, K, K, K, When::always, Draw::yes},
    {F::bw, L::on, K, F::freq, K, K, When::always, Draw::yes},
    {F::range, L::off, K, K, K, K, When::always, Draw::yes},
    {F::freq, L::on, F::bw, K, K, K, When::always, Draw::yes},
    {F::mode, L::off, K, K, K, K, When::always, Draw::yes},
    {F::step, L::keep, K, F::video, K, F::step},
    {F::filter, L::keep, F::freq, K, K, K},
};
// The frequency is usable only with a cal-factor table on.
constexpr Row kAverageOnly622X[] = {
    {F::video, L::boxOff, K, K, K, K, When::always, Draw::yes},
    {F::bw, L::off, K, K, K, K, When::always, Draw::yes},
    {F::range, L::off, K, K, K, K, When::always, Draw::yes},
    {F::freq, L::keep, F::step, K, K, K, When::always, Draw::yes},
    {F::freq, L::on, K, K, K, K, When::calTable},
    {F::freq, L::off, K, K, K, K, When::noCalTable},
    {F::mode, L::off, K, K, K, K, When::always, Draw::yes},
    {F::filter, L::keep, F::freq, K, K, K, When::calTable},
    {F::filter, L::keep, F::step, K, K, K, When::noCalTable},
    {F::step, L::keep, K, F::freq, K, K, When::calTable},
    {F::step, L::keep, K, F::filter, K, K, When::noCalTable},
};
// C and D without their sensor also grey Meas Avg and Step Detect.
constexpr Row kDisconnect[] = {
    {F::mode, L::off, K, K, K, K, When::always, Draw::yes},
    {F::range, L::off, K, K, K, K, When::always, Draw::yes},
    {F::freq, L::off, K, K, K, K, When::always, Draw::yes},
    {F::video, L::tickOff, K, K, K, K, When::always, Draw::yes},
    {F::bw, L::off, K, F::filter, K, K, When::always, Draw::yes},
    {F::videoCount, L::off, K, K, K, K, When::always, Draw::yes},
    {F::step, L::keep, K, K, K, K, When::always, Draw::yes},
    {F::step, L::tickOff, K, K, K, K, When::usbChannel},
    {F::filter, L::keep, F::step, K, K, K, When::always, Draw::yes},
    {F::filter, L::off, K, F::filter, K, K, When::usbChannel},
    {F::count, L::keep, K, K, K, K, When::always, Draw::yes},
    {F::count, L::valueOff, K, K, K, K, When::usbChannel},
};
constexpr Row kFilterManual[] = {
    {F::filter, L::keep, K, K, K, F::count},
    {F::count, L::valueOn, K, K, K, K, When::always, Draw::yes},
};
constexpr Row kFilterAutoOff[] = {
    {F::filter, L::keep, K, K, K, F::filter},
    {F::count, L::valueOff, K, K, K, K, When::always, Draw::yes},
};
constexpr Row kVideoAvgOn[] = {
    {F::video, L::keep, K, K, K, F::videoCount},
    {F::videoCount, L::valueOn, K, K, K, K, When::always, Draw::yes},
};
constexpr Row kVideoAvgOff[] = {
    {F::video, L::keep, K, K, K, F::video, When::always, Draw::yes},
    {F::video, L::boxOff, K, K, K, K, When::videoLocked},
    {F::videoCount, L::valueOff, K, K, K, K, When::always, Draw::yes},
};
constexpr Row kDisableVideoAvg[] = {
    {F::step, L::keep, K, F::bw, K, K},
    {F::bw, L::keep, F::step, K, K, K},
    {F::video, L::tickOff, K, K, K, K, When::always, Draw::yes},
    {F::videoCount, L::off, K, K, K, K, When::always, Draw::yes},
};
constexpr Row kEnableVideoAvg[] = {
    {F::step, L::keep, K, F::video, K, K},
    {F::bw, L::keep, F::video, K, K, K},
    {F::video, L::tickOn, K, K, K, K, When::always, Draw::yes},
    {F::videoCount, L::on, K, K, K, K, When::always, Draw::yes},
};

constexpr const char* kCwLog = "Update couplings for CW sensor mode\n";
constexpr Coupling kCouplings[] = {
    {SENSOR_AVERAGE_MODE, kCwLog, kRestoreRanges | kLeaveVideo, kAverageOnly},
    {SENSOR_RANGE_MODE, kCwLog, kRestoreRanges | kLeaveVideo | kVideoAvgFirst, kRangeMode},
    {SENSOR_NORMAL_MODE, "Calling update couplings for Peak sensor mode\n", kVideoAvgAfter | kPeakRanges, kNormalMode},
    {DORRIT_MODE, nullptr, kVideoAvgAfter, kDorrit},
    {SENSOR_AVERAGE_MODE_QV622X, "Update couplings for CW sensor 622X mode\n", kLeaveVideo | kVideoAvgFirst,
     kAverageOnly622X},
    {SENSOR_DISCONNECT, nullptr, kCloseSensorLists, kDisconnect},
    {FILTER_MANUAL, nullptr, 0, kFilterManual},
    {FILTER_AUTO_OFF, nullptr, 0, kFilterAutoOff},
    {VIDEO_AVG_ON, nullptr, 0, kVideoAvgOn},
    {VIDEO_AVG_OFF, nullptr, kRefocusLocked, kVideoAvgOff},
    {DISABLE_VIDEO_AVG, nullptr, 0, kDisableVideoAvg},
    {ENABLE_VIDEO_AVG, nullptr, 0, kEnableVideoAvg},
};

const Coupling* couplingOf(int change) {
    for (const Coupling& c : kCouplings)
        if (c.change == change) return &c;
    return nullptr;
}

CFormKeyHandler* handlerOf(InputSettingsScreen& s, Field f) {
    switch (f) {
    case Field::mode: return &s.sensorModeValue;
    case Field::range: return &s.sensorRangeValue;
    case Field::freq: return &s.channelFrequency;
    case Field::filter: return &s.channelFilter;
    case Field::count: return &s.channelFilterValue;
    case Field::step: return &s.channelStepDetectCheck;
    case Field::video: return &s.channelVideoAvgCheck;
    case Field::videoCount: return &s.channelVideoAvgValueEnum;
    case Field::bw: return &s.channelVideoBW;
    case Field::keep: break;
    }
    return nullptr;
}

template <class FieldT>
void setLook(FieldT& f, Look l) {
    switch (l) {
    case Look::on: look(f, true); break;
    case Look::off: look(f, false); break;
    case Look::valueOn: valueLook(f, true); break;
    case Look::valueOff: valueLook(f, false); break;
    default: break;   // no check box here
    }
}
void setLook(InputSettingsCheckBox& b, Look l) {
    switch (l) {
    case Look::boxOn: boxLook(b, true, false); break;
    case Look::boxOff: boxLook(b, false, false); break;
    case Look::tickOn: boxLook(b, true, true); break;
    case Look::tickOff: boxLook(b, false, true); break;
    default: break;   // a check box takes only these
    }
}
void setLook(InputSettingsScreen& s, Field f, Look l) {
    if (l == Look::keep) return;
    switch (f) {
    case Field::mode: setLook(s.sensorModeValue, l); break;
    case Field::range: setLook(s.sensorRangeValue, l); break;
    case Field::freq: setLook(s.channelFrequency, l); break;
    case Field::filter: setLook(s.channelFilter, l); break;
    case Field::count: setLook(s.channelFilterValue, l); break;
    case Field::step: setLook(s.channelStepDetectCheck, l); break;
    case Field::video: setLook(s.channelVideoAvgCheck, l); break;
    case Field::videoCount: setLook(s.channelVideoAvgValueEnum, l); break;
    case Field::bw: setLook(s.channelVideoBW, l); break;
    case Field::keep: break;
    }
}

void drawField(InputSettingsScreen& s, Field f) {
    switch (f) {
    case Field::mode: s.sensorModeValue.reDraw(); break;
    case Field::range: s.sensorRangeValue.reDraw(); break;
    case Field::freq: s.channelFrequency.redrawLook(); break;
    case Field::filter: s.channelFilter.reDraw(); break;
    case Field::count: s.channelFilterValue.redrawLook(); break;
    case Field::step: s.channelStepDetectCheck.redrawLook(); break;
    case Field::video: s.channelVideoAvgCheck.redrawLook(); break;
    case Field::videoCount: s.channelVideoAvgValueEnum.reDraw(); break;
    case Field::bw: s.channelVideoBW.reDraw(); break;
    case Field::keep: break;
    }
}

// Whether a row holds for channel c, each condition read once when a row
// first asks.
class RowConditions {
public:
    RowConditions(int channel, InputSettingsParamCollection* params) : c(channel), parameters(params) {}
    bool operator()(When w) {
        switch (w) {
        case When::always: return true;
        case When::usbChannel: return usbSensorChannel(c);
        case When::calTable: return calTable();
        case When::noCalTable: return !calTable();
        case When::videoLocked: return videoLocked();
        }
        return false;
    }

private:
    bool calTable() {
        if (!tableRead) {
            const int ic = istReadI32(IST_ist_channel, 0);
            table = istReadBool(IST_sense_corr_cset_state, ic) != 0 || istReadBool(IST_sense_corr_cset2_state, ic) != 0;
            tableRead = true;
        }
        return table;
    }
    bool videoLocked() {
        if (!lockedRead) {
            locked = (parameters != nullptr && parameters->sensorModeParam.get(c) == 0) || freeRun(c);
            lockedRead = true;
        }
        return locked;
    }

    const int c;
    InputSettingsParamCollection* const parameters;
    bool tableRead = false, table = false, lockedRead = false, locked = false;
};

void link(InputSettingsScreen& s, const Row& r) {
    CFormKeyHandler* f = handlerOf(s, r.field);
    if (r.up != Field::keep) f->setUpDisplay(handlerOf(s, r.up));
    if (r.down != Field::keep) f->setDownDisplay(handlerOf(s, r.down));
    if (r.left != Field::keep) f->setLeftDisplay(handlerOf(s, r.left));
    if (r.right != Field::keep) f->setRightDisplay(handlerOf(s, r.right));
}

}  // namespace

int averageOnlyChange(int channel) {
    const sensor* s = sensorOf(channel);
    if (!present(s)) return -1;
    if (s->type.series == QV622X || (s->type.type == SOLBAN && s->type.subtype == CFT))
        return SENSOR_AVERAGE_MODE_QV622X;
    if (s->type.series == T_SERIES && s->type.type == WEXEL) return SENSOR_AVERAGE_MODE;
    if (s->type.series == T_SERIES || s->type.series == Y_SERIES) return SENSOR_RANGE_MODE;
    return -1;
}

int filterModeChange(int filterMode) { return filterMode == kFilterMan ? FILTER_MANUAL : FILTER_AUTO_OFF; }

int normalModeChange(int channel) {
    const sensor* s = sensorOf(channel);
    return present(s) && s->type.series == T_SERIES && s->type.type == DORRIT ? DORRIT_MODE : SENSOR_NORMAL_MODE;
}

// ---- entries from the collection -------------------------------------------------------------

void InputSettingsScreen::updateDisplayCouplings(int change) {
    if (!ScreensLock::tryTake()) {
        pending = true;
        return;
    }
    applyPending();
    applyCouplings(change);
    ScreensLock::give();
}

void InputSettingsScreen::applyPending() {
    if (pending.exchange(false)) checkDisplayCouplings();
}

void InputSettingsScreen::redrawFilter() {
    if (!ScreensLock::tryTake()) return;
    if (isCurrent()) channelFilter.reDraw();
    ScreensLock::give();
}

void InputSettingsScreen::refocus() {
    if (!ScreensLock::tryTake()) return;
    if (isCurrent())
        if (CFormKeyHandler* f = pCurrentFormDisplay) f->onGetFocus();
    ScreensLock::give();
}

// ---- the rules -------------------------------------------------------------------------------

void InputSettingsScreen::prelude() {
    channelStepDetectCheck.label.setTextColor(kOn);
    channelStepDetectCheck.checkBox.setColour(kOn);
    channelFilter.label.setTextColor(kOn);
    channelFilter.value.setTextColor(kOn);
    channelFilter.setDownDisplay(&channelStepDetectCheck);
    if (!drawsNow()) return;
    channelStepDetectCheck.redrawLook();
    channelFilter.reDraw();
}

bool InputSettingsScreen::videoAvgBlock() {
    const int c = settingsChannel();
    if (freeRun(c)) {
        applyCouplings(DISABLE_VIDEO_AVG);
        return true;
    }
    applyCouplings(ENABLE_VIDEO_AVG);
    const bool on = parameters != nullptr && parameters->channelVideoAvgParam.get(c);
    applyCouplings(on ? VIDEO_AVG_ON : VIDEO_AVG_OFF);
    return false;
}

void InputSettingsScreen::refocusDefault() {
    if (CFormKeyHandler* f = pCurrentFormDisplay) f->onLoseFocus();
    setDefaultFormObject();
    if (CFormKeyHandler* f = pCurrentFormDisplay) f->setFocus();
}

bool InputSettingsScreen::moveFocus(std::initializer_list<CFormKeyHandler*> popups,
                                    std::initializer_list<CFormKeyHandler*> fields) {
    if (!isCurrent()) return false;
    CFormKeyHandler* open = pCurrentEnumPopup;
    if (open != nullptr && open == pCurrentFormDisplay) {
        auto* list = dynamic_cast<CVellochPopupEnumObjDialog*>(open);
        if (list == nullptr || !among(popups, list->Parent())) return false;
        list->onNavHomeKeyPress();
        refocusDefault();
        return true;
    }
    if (!among(fields, pCurrentFormDisplay)) return false;
    refocusDefault();
    return true;
}

// The sensor taken out: a list open on Mode or Range is closed and the
// focus goes to the default field, another list is drawn again; a focus on
// Mode, Range or Frequency goes to the default field.
void InputSettingsScreen::closeSensorLists() {
    CFormKeyHandler* open = pCurrentEnumPopup;
    if (auto* list = open != nullptr ? dynamic_cast<CVellochPopupEnumObjDialog*>(open) : nullptr) {
        if (list->Parent() == &sensorModeValue || list->Parent() == &sensorRangeValue) {
            list->onNavHomeKeyPress();
            refocusDefault();
        } else {
            pell_printf("redrawing pop-up\n");
            list->draw();
        }
    } else if (among<CFormKeyHandler>({&sensorModeValue, &sensorRangeValue, &channelFrequency}, pCurrentFormDisplay)) {
        refocusDefault();
    }
}

// A wexel head on the peak path: free run offers AUTO again, triggered
// acquisition the alternate ranges.
void InputSettingsScreen::peakRanges(int c, bool freeRunning) {
    if (freeRunning) {
        if (autoRangeFlag) updateAutoRangeDisplay(true, c);
        return;
    }
    const sensor* s = sensorOf(c);
    const Channel* ch = display_channel(c);
    if (present(s) && s->type.series == T_SERIES && s->type.type == WEXEL && ch != nullptr && ch->mode == PEAK_MODE)
        updateAutoRangeDisplay(false, c);
}

void InputSettingsScreen::applyCouplings(int change) {
    prelude();
    const Coupling* coupling = couplingOf(change);
    if (coupling == nullptr) return;   // the prelude only
    const int c = settingsChannel();
    const bool shown = drawsNow();
    const unsigned steps = coupling->steps;
    RowConditions holds(c, parameters);

    if ((steps & kRestoreRanges) != 0 && autoRangeFlag) updateAutoRangeDisplay(true, c);
    if (coupling->log != nullptr) pell_printf("%s", coupling->log);
    const bool moved = (steps & kLeaveVideo) != 0 && moveFocus({&channelVideoAvgValueEnum, &channelVideoBW},
                                                               {&channelVideoAvgCheck, &channelVideoBW});
    if ((steps & kVideoAvgFirst) != 0) videoAvgBlock();
    for (const Row& r : coupling->rows) {
        if (!holds(r.when)) continue;
        link(*this, r);
        setLook(*this, r.field, r.look);
    }
    if ((steps & kRefocusLocked) != 0 && holds(When::videoLocked) && shown && pCurrentEnumPopup == nullptr)
        refocusDefault();
    if (shown) {
        for (const Row& r : coupling->rows)
            if (r.draw != Draw::no && holds(r.when) && (r.draw == Draw::yes || !moved)) drawField(*this, r.field);
        if ((steps & kCloseSensorLists) != 0) closeSensorLists();
    }
    if ((steps & kVideoAvgAfter) != 0) {
        const bool freeRunning = videoAvgBlock();
        if ((steps & kPeakRanges) != 0) peakRanges(c, freeRunning);
    }
}

void InputSettingsScreen::checkDisplayCouplings() {
    ScreensLock held;
    const int c = settingsChannel();
    const int mode = parameters != nullptr ? parameters->sensorModeParam.get(c) : 0;
    const int filter = parameters != nullptr ? parameters->channelFilterParam.get(c) : 0;
    const sensor* s = sensorOf(c);
    if (!present(s)) {
        applyCouplings(SENSOR_DISCONNECT);
    } else if (mode == 0) {
        const int change = averageOnlyChange(c);
        if (change == SENSOR_AVERAGE_MODE_QV622X) pell_printf("Calling update couplings for CW 622X sensor mode\n");
        if (change >= 0) applyCouplings(change);
    } else if (normalModeChange(c) == DORRIT_MODE) {
        pell_printf("Updating display with DORRIT\n");
        applyCouplings(DORRIT_MODE);
    } else {
        pell_printf("Updating display with WEXEL\n");
        applyCouplings(SENSOR_NORMAL_MODE);
    }
    // The filter's code would give C and D without a sensor back the Meas
    // Avg and Step Detect looks the disconnect just greyed (its prelude).
    if (present(s) || !usbSensorChannel(c)) applyCouplings(filterModeChange(filter));
}
