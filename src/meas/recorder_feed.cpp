// At the fastest speed a channel publishes no results to task CALC; each
// reading of its buffer goes straight to the recorder outputs of the windows
// it feeds (A: the upper windows, B: the lower ones).
#include "include/channel.h"
#include "src/meas/calculate.h"
#include "src/meas/measbuffer.h"
#include "src/meas/recorder.h"
#include "src/meas/sensor.h"
#include "src/meas/window.h"

void calc_feedRecorders(Channel* channel, const measBuff_t* reading) {
    if (calculate == nullptr || channel == nullptr || channel->channel > CHANNEL_B) return;
    struct sensor* s = channel->sensor;
    if (s == nullptr || s->convertToWatts == nullptr) return;
    for (int w = channel->channel; w < NUMBER_OF_WINDOWS; w += 2) {
        windowInst_t* window = calculate->windows[w];
        RecorderInst_t* r = window == nullptr ? nullptr : window->recorder;
        if (r == nullptr || !r->state(r)) continue;
        int item = window->feed[FEED1].measMode;
        if (item < 0 || item > 2) item = 0;
        r->output_w(r, s->convertToWatts(s, reading->buff[item]));
    }
}
