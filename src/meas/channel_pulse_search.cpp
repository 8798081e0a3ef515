// The pulse search before an automatic scale: the powers the board's hold
// registers saw on both peak channels, a trigger band around a quarter of
// the way up this channel's, and one capture with the board's pulse-width
// measurement.  The other peak channel, when it triggers on its own signal,
// is made to trigger from this one so that both see the same pulses.
#include <cstdint>

#include "include/channel.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr double LEVEL_SHARE = 0.25;
constexpr double SMALLEST_SEARCH_LEVEL = 1e-5;   // -20 dBm
constexpr double BAND_UPPER = 7.0 / 5.0, BAND_LOWER = 3.0 / 5.0;
constexpr uint32_t PRE_TRIGGER = 12, POST_TRIGGER = 1, ACQUISITION_SIZE = 2097152;
constexpr int CAPTURE_WAITS = 10, WAITS_PER_SECOND = 5;
constexpr float NO_PEAK = 1e-30f;

bool isTSeries(const struct sensor* s, sensor_type_t type) {
    return s != nullptr && s->type.series == T_SERIES && s->type.type == type;
}
bool peakWithSensor(const ChannelAB* c) {
    return c != nullptr && c->sensor != nullptr && c->sensor->type.series != NO_SENSOR && c->mode == PEAK_MODE;
}

// The largest and smallest held power of a channel's board.
void heldPowers(ChannelAB* c, float* peak, float* min) {
    uint16_t maxCode = 0, minCode = 0;
    Qzl_Boolean maxSensor = 0, maxMeter = 0, minSensor = 0, minMeter = 0;
    c->path->ReadMaxHoldData(&maxCode, &maxSensor, &maxMeter);
    c->path->ReadMinHoldData(&minCode, &minSensor, &minMeter);
    *peak = c->path->convertRADCtoPower(maxCode, maxMeter != 0, false, maxSensor != 0);
    *min = c->path->convertRADCtoPower(minCode, minMeter != 0, false, minSensor != 0);
    if (*peak < 0.0f) *peak = NO_PEAK;
    if (*min < 0.0f) *min = 0.0f;
}

// The other channel follows this channel's trigger when it triggers on its
// own signal.
bool redirectOther(ChannelAB* self, ChannelAB* other) {
    if (other == nullptr || !(isTSeries(other->sensor, DORRIT) || isTSeries(other->sensor, WEXEL)) ||
        other->mode != PEAK_MODE || other->trigData.trig_mode != FPGA_TRIG_INTERNAL)
        return false;
    other->channel_makeSureDSPandFPGAareStopped();
    self->autoData.do_trigger_loss_monitoring = 0;
    other->autoData.do_trigger_loss_monitoring = 0;
    const trigger_source_t own = self->channel == CHANNEL_A ? INTernal1 : INTernal2;
    self->trigData.trig_source = own;
    other->trigData.trig_source = own;
    self->channel_setUpTriggerMode(false);
    other->channel_setUpTriggerMode(true);
    return true;
}

struct BandCodes {
    int16_t code[4];
};

BandCodes bandCodes(ChannelAB* c, double watts) {
    BandCodes b{};
    int32_t dspLower = 0, dspUpper = 0;
    c->sensor->getVForPowerByRange(c->sensor, watts, c->path->gainRatio(), &dspLower, &dspUpper, &b.code[0],
                                   &b.code[1], &b.code[2], &b.code[3]);
    return b;
}

void setBand(ChannelAB* c, double level) {
    const BandCodes high = bandCodes(c, BAND_UPPER * level), low = bandCodes(c, BAND_LOWER * level);
    const bool negative = c->trigData.trig_slope == SYS_TRIG_SLOPE_NEG;
    const BandCodes& upper = negative ? low : high;
    const BandCodes& lower = negative ? high : low;
    c->path->dapAssemblyCtrl->triggerCtrl->SetTriggerLevels(upper.code[0], upper.code[1], upper.code[2],
                                                            upper.code[3], lower.code[0], lower.code[1],
                                                            lower.code[2], lower.code[3]);
}

void armPulseCapture(ChannelAB* c) {
    DAPTriggerCtrlBase* trig = c->path->dapAssemblyCtrl->triggerCtrl;
    DAPAcqCtrlBase* acq = c->path->dapAssemblyCtrl->acqCtrl;
    trig->SetSlope(static_cast<_SysTriggerSlope>(c->trigData.trig_slope));
    trig->SetHoldoffDuration(0.0);
    trig->SetTriggerMaster(false);
    acq->SetDecimation(0, false);
    acq->SetMeterAutoRange(true);
    acq->SetPreTrigCount(PRE_TRIGGER);
    acq->SetPostTrigCount(POST_TRIGGER);
    acq->SetAcqSize(ACQUISITION_SIZE, 0);
    acq->EnableGainOffsetCorr(false);
    trig->SetContinuous(false);
    acq->SetQualCount(istRead<uint32_t>(IST_trig_qualCount, c->channel, QZL_TYPE_U32, 1));
    trig->SetPulseTrigOn(true);
    trig->Run();
}

}  // namespace

Qzl_Boolean ChannelAB::channel_findPulse(uint32_t* pulseWidth, Qzl_Float64* trig_auto_level, float peak_level[4],
                                         float min_level[4], Qzl_Boolean* other_trigsrc_changed) {
    *pulseWidth = 0;
    const Qzl_GenericEnum autoMode = istReadEnum(IST_trig_level_auto, 0);
    ChannelAB* other = otherChannel();
    const bool otherHeld = peakWithSensor(other);
    path->ClearMaxRadcHold();
    if (otherHeld) other->path->ClearMaxRadcHold();
    taskDelay(sysClkRateGet());
    heldPowers(this, &peak_level[channel], &min_level[channel]);
    if (otherHeld) heldPowers(other, &peak_level[other->channel], &min_level[other->channel]);
    const double peak = peak_level[channel], min = min_level[channel];
    *trig_auto_level = min + (peak - min) * LEVEL_SHARE;
    if (!(*trig_auto_level >= SMALLEST_SEARCH_LEVEL)) {
        trigData.trig_level_auto = autoMode;
        istWriteEnum(IST_trig_level_auto, 0, autoMode);
        return 0;
    }

    channel_makeSureDSPandFPGAareStopped();
    if (redirectOther(this, other)) *other_trigsrc_changed = 1;
    setBand(this, *trig_auto_level);
    armPulseCapture(this);
    DAPAssemblyBase* board = path->dapAssemblyCtrl;
    if (!board->Run()) vantor1_printf(logLevelFault, "Channel::channel_setUpAutoScaleParams(): Run() failed.\n");

    int waits = 0;
    while (board->acqCtrl->ReadPostTrigDone() == 0 && waits < CAPTURE_WAITS) {
        taskDelay(sysClkRateGet() / WAITS_PER_SECOND);
        ++waits;
    }
    board->Abort();
    board->triggerCtrl->Stop();
    board->triggerCtrl->SetPulseTrigOn(false);
    channel_makeSureDSPisReadyForNewInit();
    if (waits == CAPTURE_WAITS) return 0;
    *pulseWidth = board->acqCtrl->GetPulseWidthCount();
    return 1;
}
