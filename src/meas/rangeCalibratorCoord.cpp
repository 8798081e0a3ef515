#include "include/rangeCalibratorCoord.h"

#include "include/channel.h"
#include "platform/kernel.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr uint32_t ENABLE_SETTLE_US = 1500;
constexpr uint64_t SETTLE_TIME_BASE = 1000000000ull;   // 40 s of 40 ns
constexpr int SETTLE_POLL_TICKS = 100;

uint64_t timeBaseNow() {
    uint64_t t = 0;
    tb_get(&t);
    return t;
}

bool isTSeries(const Channel* c) { return c->sensor != nullptr && c->sensor->type.series == T_SERIES; }

int inputBit(int channel) { return channel == CHANNEL_A ? RANG_CAL_CHAN_A : RANG_CAL_CHAN_B; }

}  // namespace

RangeCALCoord::RangeCALCoord() {
    auto* mb = hwManager != nullptr
                   ? dynamic_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY))
                   : nullptr;
    if (mb != nullptr) {
        rangeCalCtrl = mb->GetDACCtrlHandle();
        trigDacSw = mb->GetTrigCtrlHandle();
        ApeakCtrl = mb->GetChannelAPeakCtrlHandle();
        AcwCtrl = mb->GetChannelACWCtrlHandle();
        BcwCtrl = mb->GetChannelBCWCtrlHandle();
        mbRev = mb->GetCurrentMotherboardHWRev();
    }
    forceRangeCalChan = RANG_CAL_NONE;
    if (rangeCalCtrl != nullptr) {
        rangeCalCtrl->rangeCalInputAttenCHAEnable(false);
        rangeCalCtrl->rangeCalInputAttenCHBEnable(false);
        rangeCalCtrl->rangeCalOutpSensCHAEnable(false);
        rangeCalCtrl->rangeCalOutpSensCHBEnable(false);
        rangeCalCtrl->rangeCalEnable(true);
    }
    if (AcwCtrl != nullptr) AcwCtrl->rangeCalInput(true);
    if (BcwCtrl != nullptr) BcwCtrl->rangeCalInput(true);
    rangeCalSettleTime = timeBaseNow();
    range_cal_chan = RANG_CAL_BOTH;
}

void RangeCALCoord::CWEnableRangeCalForCAL(Channel* channel) {
    if (rangeCalCtrl == nullptr) return;
    rangeCalCtrl->rangeCalStartStopDAC(true);
    auto* ab = static_cast<ChannelAB*>(channel);
    ab->path->SetCALDac(isTSeries(channel) ? T_SERIES_LEVEL : OTHER_LEVEL);
    micro_delay(ENABLE_SETTLE_US);
    rangeCalCtrl->rangeCalChopSource(channel->channel);
    if (channel->channel == CHANNEL_A)
        rangeCalCtrl->rangeCalInputAttenCHAEnable(false);
    else
        rangeCalCtrl->rangeCalInputAttenCHBEnable(false);
    rangeCalCtrl->rangeCalEnable(true);
    if (MotherboardCWCtrl* cw = cwCtrl(channel->channel)) cw->rangeCalInput(true);
    range_cal_chan = range_cal_chan_t(range_cal_chan | inputBit(channel->channel));
}

void RangeCALCoord::CWDisableRangeCal(Channel* channel) {
    if (!istReadBool(IST_sensorAttached, channel->channel) && rangeCalCtrl != nullptr)
        rangeCalCtrl->rangeCalStartStopDAC(false);
    determineRangeCalConnect(false);
}

// The range calibrator is a channel's CW input when the channel has no
// sensor, a dorrit sensor (measured through the peak path), or a sensor that
// counts as attached for diagnostics only: the calibrator stands in for that
// sensor (its calibration reads the calibrator through the input
// attenuator).  A sensor that is really there is measured through the
// channel's own input.
bool RangeCALCoord::cwInputWanted(int channel, bool attached) const {
    Channel* c = channels[channel];
    if (c == nullptr || c->sensor == nullptr || !sensorPresent(c->sensor->type)) return true;
    if (c->sensor->type.series == T_SERIES && c->sensor->type.type == DORRIT) return true;
    return attached;
}

void RangeCALCoord::determineRangeCalConnect(bool force) {
    const bool attached[2] = {istReadBool(IST_sensorAttached, CHANNEL_A) != 0,
                              istReadBool(IST_sensorAttached, CHANNEL_B) != 0};
    const int forced = forcePending ? forceRangeCalChan : RANG_CAL_NONE;
    forcePending = false;
    int connected = RANG_CAL_NONE;
    for (int n = 0; n < 2; ++n) {
        MotherboardCWCtrl* cw = cwCtrl(n);
        if ((forced & inputBit(n)) != 0 || cwInputWanted(n, attached[n])) {
            if (cw != nullptr) cw->rangeCalInput(true);
            if (force) waitOnRangeCalibratorChannelToSettle();
            connected |= inputBit(n);
        } else if (cw != nullptr) {
            cw->rangeCalInput(false);
        }
    }
    range_cal_chan = range_cal_chan_t(connected);
}

void RangeCALCoord::waitOnRangeCalibratorChannelToSettle() {
    pell_printf(" Wait for Range Calibrator to settle for this Channel\n");
    while (timeBaseNow() < rangeCalSettleTime + SETTLE_TIME_BASE) {
        taskDelay(SETTLE_POLL_TICKS);
        pell_printf(".\n");
    }
    pell_printf("- Settled\n");
}
