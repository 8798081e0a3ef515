// Loading regenerated V2P data of a wexel or dorrit sensor while it
// measures (after a temperature update, a frequency or an offset change):
// the peak-path table with its zero corrections and the levels derived from
// it, the wexel CW table, and the dorrit sensor's frequency band.
#include <cstdint>

#include "include/channel.h"
#include "include/cwProcessing.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_control.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr int32_t UPPER_BAND_FROM_KHZ = 500000;

// The path offset of the high-gain path: the zero plus the correction
// (given for the low-gain path) scaled by the gain ratio, in single
// precision, truncated to a signed word as the processor's conversion does
// (beyond the word's range the nearest end, and a NaN the lowest).  A
// negative offset goes to the DSP as its two's complement, like the
// low-gain path's sums.
uint32_t highGainOffset(int32_t zero, int32_t correction, float gainRatio) {
    const float v = static_cast<float>(zero) + static_cast<float>(correction) * gainRatio;
    int32_t word = INT32_MIN;
    if (v >= 2147483648.0f) word = INT32_MAX;
    else if (v > -2147483648.0f) word = static_cast<int32_t>(v);
    return static_cast<uint32_t>(word);
}

// The path offset of the low-gain path: the zero plus the correction, as a
// word (both come from the sensor, so their sum may leave the int range:
// it wraps as the processor's addition does).
uint32_t lowGainOffset(int32_t zero, int32_t correction) {
    return static_cast<uint32_t>(zero) + static_cast<uint32_t>(correction);
}

}  // namespace

// Triggered on a signal, not free running: the levels follow the table.
bool ChannelAB::triggersOnSignal() const {
    return trigData.acquisitionMode != ACQ_FREE_RUN || scpi_isRealTrigSource(trigData.trig_source);
}

// The four path offsets of a wexel sensor's two ranges: the peak zeros
// with the zero corrections of the table of the channel's mode, applied by
// the DSP.
void ChannelAB::loadWexelGainCorrections() {
    if (path->dsp == nullptr) return;
    const int32_t (&pz)[2][2] = sensor->peak_zero;
    const int32_t* z = sensor->eepromRamImage.formatDependent.format4.V2P_table[mode].ZTC_table.correction;
    const float g = path->gainRatio();
    path->dsp->write_gainCorrections(path->invertedGainRatio(), highGainOffset(pz[0][0], z[0], g),
                                     lowGainOffset(pz[0][1], z[0]), highGainOffset(pz[1][0], z[1], g),
                                     lowGainOffset(pz[1][1], z[1]), true);
}

// The path offsets of a dorrit sensor's one range, for the board's FPGA.
void ChannelAB::dorritPathOffsets(uint32_t* hi, uint32_t* lo) const {
    const int32_t c = sensor->eepromRamImage.formatDependent.format5.V2P_table.ZTCcorrection;
    *hi = highGainOffset(sensor->peak_zero[0][0], c, path->gainRatio());
    *lo = lowGainOffset(sensor->peak_zero[0][1], c);
}

void ChannelAB::channel_wexelPeakRefresh() {
    const Format4_V2P_table& t = sensor->eepromRamImage.formatDependent.format4.V2P_table[mode];
    if (path->dsp != nullptr) path->dsp->write_V2P_table(t.V2P);
    loadWexelGainCorrections();
    sensor->getOverload_radc(sensor, &peakOverload_radc_u);
    DAPAssemblyBase* board = path->dapAssemblyCtrl;
    if (board == nullptr || board->triggerCtrl == nullptr) return;
    channel_setAutoRangingLevels();
    if (triggersOnSignal() && path->isInternalTrigger()) channel_setInternalTrigLevels();
}

void ChannelAB::channel_dorritPeakRefresh() {
    uint32_t a = 0, b = 0;
    dorritPathOffsets(&a, &b);
    if (path->dsp != nullptr) {
        path->dsp->write_V2P_table(sensor->eepromRamImage.formatDependent.format5.V2P_table.V2P);
        path->dsp->write_gainCorrections(path->invertedGainRatio(), a, b, a, b, false);
    }
    DAPAssemblyBase* board = path->dapAssemblyCtrl;
    if (board != nullptr && board->acqCtrl != nullptr) board->acqCtrl->SetGainOffsetCorr(path->gainRatio(), a, b);
    sensor->getOverload_radc(sensor, &peakOverload_radc_u);
    if (!triggersOnSignal()) {
        ccdf_reGenerateLookup(ccdf);
    } else if (path->isInternalTrigger() && board != nullptr && board->triggerCtrl != nullptr) {
        channel_setInternalTrigLevels();
    }
}

void ChannelAB::channel_loadWexelCwV2P() {
    if (path->cwChanProcessing == nullptr) return;
    path->cwChanProcessing->setWexelV2PTable(&sensor->eepromRamImage.formatDependent.format4.V2P_table[CW_MODE].V2P);
}

void ChannelAB::channel_dorritFrequencyBand() {
    SensorControl* control = sensor->sensorControl;
    if (control == nullptr) return;
    const bool upper = istReadI32(IST_meas_freq, channel) >= UPPER_BAND_FROM_KHZ;
    if (upper != control->getUpwardsOf500MHzBit() && path->dsp != nullptr)
        path->dsp->write_sensorFreqRange(upper ? RANGE_UPPER : RANGE_LOWER);
    control->upwardsOf500MHz(upper);
}
