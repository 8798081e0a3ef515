// The input settings screen's couplings: for one change code at a time,
// which fields look usable (their pens), how the focus chain skips the
// others, which range list is offered and where the focus goes when the
// focused field becomes unusable; and the codes derived from the state.
#include "src/display/sorrelScreens/input_settings_couplings.h"

#include <algorithm>
#include <initializer_list>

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

void InputSettingsScreen::videoAvgBlock() {
    const int c = settingsChannel();
    if (freeRun(c)) {
        applyCouplings(DISABLE_VIDEO_AVG);
        return;
    }
    applyCouplings(ENABLE_VIDEO_AVG);
    const bool on = parameters != nullptr && parameters->channelVideoAvgParam.get(c);
    applyCouplings(on ? VIDEO_AVG_ON : VIDEO_AVG_OFF);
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

void InputSettingsScreen::applyCouplings(int change) {
    prelude();
    const int c = settingsChannel();
    const bool shown = drawsNow();
    auto& mode = sensorModeValue;
    auto& range = sensorRangeValue;
    auto& freq = channelFrequency;
    auto& filter = channelFilter;
    auto& count = channelFilterValue;
    auto& step = channelStepDetectCheck;
    auto& video = channelVideoAvgCheck;
    auto& videoCount = channelVideoAvgValueEnum;
    auto& bw = channelVideoBW;
    const std::initializer_list<CFormKeyHandler*> videoLists{&videoCount, &bw}, videoFields{&video, &bw};
    auto redrawCommon = [&](bool modeToo) {
        if (!shown) return;
        video.redrawLook();
        bw.reDraw();
        range.reDraw();
        freq.redrawLook();
        if (modeToo) mode.reDraw();
    };
    switch (change) {
    case SENSOR_AVERAGE_MODE: {
        if (autoRangeFlag) updateAutoRangeDisplay(true, c);
        pell_printf("Update couplings for CW sensor mode\n");
        const bool moved = moveFocus(videoLists, videoFields);
        step.setRightDisplay(&mode);
        step.setDownDisplay(&mode);
        mode.setLeftDisplay(&step);
        mode.setUpDisplay(&step);
        range.setUpDisplay(&mode);
        freq.setUpDisplay(&range);
        bw.setDownDisplay(&freq);
        filter.setUpDisplay(&freq);
        boxLook(video, false, true);
        look(videoCount, false);
        look(bw, false);
        look(mode, true);
        look(range, true);
        look(freq, true);
        if (shown) videoCount.reDraw();
        redrawCommon(!moved);
        break;
    }
    case SENSOR_RANGE_MODE: {
        if (autoRangeFlag) updateAutoRangeDisplay(true, c);
        pell_printf("Update couplings for CW sensor mode\n");
        const bool moved = moveFocus(videoLists, videoFields);
        videoAvgBlock();
        step.setRightDisplay(&range);
        step.setDownDisplay(&range);
        mode.setLeftDisplay(&step);
        mode.setUpDisplay(&step);
        range.setUpDisplay(&step);
        freq.setUpDisplay(&range);
        bw.setDownDisplay(&freq);
        filter.setUpDisplay(&freq);
        boxLook(video, false, false);
        look(bw, false);
        look(mode, false);
        look(range, true);
        look(freq, true);
        redrawCommon(!moved);
        break;
    }
    case SENSOR_NORMAL_MODE: {
        pell_printf("Calling update couplings for Peak sensor mode\n");
        step.setRightDisplay(&step);
        step.setDownDisplay(&video);
        mode.setLeftDisplay(&bw);
        mode.setUpDisplay(&bw);
        range.setUpDisplay(&mode);
        freq.setUpDisplay(&range);
        bw.setDownDisplay(&freq);
        filter.setUpDisplay(&freq);
        boxLook(video, true, false);
        look(bw, true);
        look(mode, true);
        look(range, true);
        look(freq, true);
        redrawCommon(true);
        if (freeRun(c)) {
            applyCouplings(DISABLE_VIDEO_AVG);
            if (autoRangeFlag) updateAutoRangeDisplay(true, c);
        } else {
            applyCouplings(ENABLE_VIDEO_AVG);
            const bool on = parameters != nullptr && parameters->channelVideoAvgParam.get(c);
            applyCouplings(on ? VIDEO_AVG_ON : VIDEO_AVG_OFF);
            const sensor* s = sensorOf(c);
            const Channel* ch = display_channel(c);
            if (present(s) && s->type.series == T_SERIES && s->type.type == WEXEL && ch != nullptr &&
                ch->mode == PEAK_MODE)
                updateAutoRangeDisplay(false, c);
        }
        break;
    }
    case DORRIT_MODE:
        step.setRightDisplay(&step);
        step.setDownDisplay(&video);
        freq.setUpDisplay(&bw);
        bw.setDownDisplay(&freq);
        filter.setUpDisplay(&freq);
        boxLook(video, true, false);
        look(bw, true);
        look(mode, false);
        look(range, false);
        look(freq, true);
        redrawCommon(true);
        videoAvgBlock();
        break;
    case SENSOR_AVERAGE_MODE_QV622X: {
        pell_printf("Update couplings for CW sensor 622X mode\n");
        moveFocus(videoLists, videoFields);
        videoAvgBlock();
        boxLook(video, false, false);
        look(bw, false);
        look(mode, false);
        look(range, false);
        const int ic = istReadI32(IST_ist_channel, 0);
        const bool table =
            istReadBool(IST_sense_corr_cset_state, ic) != 0 || istReadBool(IST_sense_corr_cset2_state, ic) != 0;
        freq.setUpDisplay(&step);
        look(freq, table);
        filter.setUpDisplay(table ? static_cast<CFormKeyHandler*>(&freq) : &step);
        step.setDownDisplay(table ? static_cast<CFormKeyHandler*>(&freq) : &filter);
        redrawCommon(true);
        break;
    }
    case SENSOR_DISCONNECT: {
        bw.setDownDisplay(&filter);
        filter.setUpDisplay(&step);
        look(mode, false);
        look(range, false);
        look(freq, false);
        if (c == 2 || c == 3) {
            valueLook(count, false);
            look(filter, false);
            filter.setDownDisplay(&filter);
            boxLook(step, false, true);
        }
        boxLook(video, false, true);
        look(videoCount, false);
        look(bw, false);
        if (!shown) break;
        mode.reDraw();
        range.reDraw();
        freq.redrawLook();
        video.redrawLook();
        bw.reDraw();
        videoCount.reDraw();
        step.redrawLook();
        filter.reDraw();
        count.redrawLook();
        CFormKeyHandler* open = pCurrentEnumPopup;
        if (auto* list = open != nullptr ? dynamic_cast<CVellochPopupEnumObjDialog*>(open) : nullptr) {
            if (list->Parent() == &mode || list->Parent() == &range) {
                list->onNavHomeKeyPress();
                refocusDefault();
            } else {
                pell_printf("redrawing pop-up\n");
                list->draw();
            }
        } else if (among<CFormKeyHandler>({&mode, &range, &freq}, pCurrentFormDisplay)) {
            refocusDefault();
        }
        break;
    }
    case FILTER_MANUAL:
        filter.setRightDisplay(&count);
        valueLook(count, true);
        if (shown) count.redrawLook();
        break;
    case FILTER_AUTO_OFF:
        filter.setRightDisplay(&filter);
        valueLook(count, false);
        if (shown) count.redrawLook();
        break;
    case VIDEO_AVG_ON:
        video.setRightDisplay(&videoCount);
        valueLook(videoCount, true);
        if (shown) videoCount.reDraw();
        break;
    case VIDEO_AVG_OFF: {
        video.setRightDisplay(&video);
        valueLook(videoCount, false);
        const bool averageOnly = parameters != nullptr && parameters->sensorModeParam.get(c) == 0;
        if (averageOnly || freeRun(c)) {
            boxLook(video, false, false);
            if (shown && pCurrentEnumPopup == nullptr) refocusDefault();
        }
        if (shown) {
            video.redrawLook();
            videoCount.reDraw();
        }
        break;
    }
    case DISABLE_VIDEO_AVG:
        step.setDownDisplay(&bw);
        bw.setUpDisplay(&step);
        boxLook(video, false, true);
        look(videoCount, false);
        if (shown) {
            video.redrawLook();
            videoCount.reDraw();
        }
        break;
    case ENABLE_VIDEO_AVG:
        step.setDownDisplay(&video);
        bw.setUpDisplay(&video);
        boxLook(video, true, true);
        look(videoCount, true);
        if (shown) {
            video.redrawLook();
            videoCount.reDraw();
        }
        break;
    default: break;   // the prelude only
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
    if (present(s) || c < 2) applyCouplings(filter == 1 ? FILTER_MANUAL : FILTER_AUTO_OFF);
}
