// Task DISP's steps that feed the measurement windows beside the
// calculation's results: the analogue meters' needles straight from their
// channels between results, and the questions which channel a window shows
// and how fast a channel measures.
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/measwnd.h"
#include "src/display/old_model_services.h"
#include "src/meas/calculate.h"
#include "src/meas/sensor.h"
#include "src/meas/window.h"

namespace {

constexpr double NOT_AVAILABLE = 9.91e37;   // a channel reading that is not available

bool isKind(int w, measWndType_t type) {
    const MeasWndInst_t* m = display->meas_window[w];
    return m != nullptr && m->windowType == type;
}

// The channel of a single-channel function whose sensor is there, or null.
Channel* singleChannelWithSensor(const windowInst_t* w) {
    if (w == nullptr || w->measurementFunction < FUNCTION_A || w->measurementFunction > FUNCTION_D) return nullptr;
    Channel* c = display_channel(w->measurementFunction - FUNCTION_A);
    return c != nullptr && c->sensor != nullptr && c->sensor->type.series != NO_SENSOR ? c : nullptr;
}

// The latest reading of the window's first feed: the peak result of its
// gate and mode, or the CW result.
double latestReading(const windowInst_t* w) {
    Channel* c = display_channel(w->feed[0].channel);
    if (c == nullptr) return NOT_AVAILABLE;
    if (c->mode != PEAK_MODE) return c->cwMeas.cwData.average;
    const int gate = w->feed[0].gateNumber >= 1 && w->feed[0].gateNumber <= GATES ? w->feed[0].gateNumber - 1 : 0;
    const int mode = w->feed[0].measMode >= AVERAGE && w->feed[0].measMode <= MIN_MEAS ? w->feed[0].measMode : AVERAGE;
    return c->peakMeas[gate].peakBuff[mode];
}

}  // namespace

void analogueMeterPointerUpdate() {
    if (display == nullptr || measWnd_updatesHeld()) return;
    CalculateInst_t* calc = display_calculation();
    if (calc == nullptr) return;
    for (int area = 0; area < 2; ++area) {
        const int w = isKind(area, WND_ANALOG) ? area : area + 2;
        if (!isKind(w, WND_ANALOG)) continue;
        windowInst_t* record = calc->windows[w];
        if (singleChannelWithSensor(record) == nullptr) continue;
        double value = latestReading(record);
        if (value != NOT_AVAILABLE) value = record->doRelative(record, record->offsetCorr(record, value));
        auto* meter = static_cast<AnlgWnd_Tag*>(display->anlgWnd[area]);
        if (meter == nullptr) continue;
        char reading[MEAS_TEXT_SIZE], units[MEAS_TEXT_SIZE];
        meter->fastNeedleUpdate(meter, value, reading, sizeof reading, units, sizeof units);
    }
}

bool display_windowShowsChannel(int window, int channel) {
    static const function_t single[NUMBER_OF_CHANNELS] = {FUNCTION_A, FUNCTION_B, FUNCTION_C, FUNCTION_D};
    CalculateInst_t* calc = display_calculation();
    if (calc == nullptr || window < 0 || window >= NUMBER_OF_WINDOWS || channel < 0 || channel >= NUMBER_OF_CHANNELS)
        return false;
    const windowInst_t* w = calc->windows[window];
    return w != nullptr && w->measurementFunction == single[channel];
}

measurement_speed_t display_channelSpeed(channel_t channel) {
    const Channel* c = channel >= 0 && channel < NUMBER_OF_CHANNELS ? display_channel(channel) : nullptr;
    return c != nullptr ? c->speed : NORMAL_SPEED;
}

// The older models' offset of a channel switched off: the window's offset
// indicator goes (any task; the drawing takes the display-list lock).
void display_hideOffsetIndicator(int window) {
    MeasWndInst_t* m = display != nullptr && window >= 0 && window < NUMBER_OF_WINDOWS ? display->meas_window[window]
                                                                                        : nullptr;
    if (m != nullptr) m->hideIndicator(m, IND_OFS_INFO);
}
