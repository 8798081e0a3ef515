// The temperature polynomials and the calibration characteristics of a
// wexel V2P table.
#include <cmath>
#include <cstdint>

#include "include/channel.h"
#include "src/meas/maths.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/wexel_v2p.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr FRQHZ CAL_CHAR_FREQ_KHZ = 50000;   // 50 MHz
constexpr uint32_t UNITY_CAL_OFFSET = 65536;

// c0 + T*(c1 + T*(c2 + T*(c3 + T*c4))) with T of 15 fraction bits, in 64
// bits: the result carries the coefficients' fraction bits.
int64_t polynomial(const int32_t c[5], UInt1_14 T) {
    int64_t a = (int64_t(c[4]) * T) >> 15;
    for (int k = 3; k >= 1; --k) a = ((a + c[k]) * T) >> 15;
    return a + c[0];
}
int32_t lowWord(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

}  // namespace

void V2P_generateTCTable(struct sensor*, Format4_V2P_table* t, UInt1_14 T, uint8_t range, uint16_t low_index,
                         uint16_t high_index) {
    if (range > 1) return;
    for (int p = low_index; p <= high_index && p < F4_POINTS; ++p)
        t->TC_table.correction[range][p] =
            static_cast<uint16_t>(round32(lowWord(polynomial(t->TC_table.coeff[range][p], T)), 9));
}

void V2P_generateZeroTCTable(struct sensor*, Format4_V2P_table* t, UInt1_14 T) {
    const bool enabled = istReadBool(IST_diag_ZTC_correction, 0, 1) != 0;
    const int n = t->no_of_sensor_ranges < 2 ? t->no_of_sensor_ranges : 2;
    for (int r = 0; r < n; ++r) t->ZTC_table.correction[r] = enabled ? lowWord(polynomial(t->ZTC_table.coeff[r], T)) : 0;
}

void V2P_calc_cal_char(struct sensor* s, Format4_V2P_table* t) {
    const FRQHZ cfFreq = t->cf_table.currentFreq, fdlcFreq = t->FDLC_table.currentFreq;
    const uint32_t offsets[2] = {t->cal_offset[0], t->cal_offset[1]};
    t->cf_table.currentFreq = t->FDLC_table.currentFreq = CAL_CHAR_FREQ_KHZ;
    if (s->updateCurrentCFTable != nullptr) s->updateCurrentCFTable(s);
    t->cal_offset[0] = t->cal_offset[1] = UNITY_CAL_OFFSET;
    V2P_cal_correct(s, t);
    t->cal_char[0] = t->mode == PEAK_MODE ? V2P_calc_cal_char_range(s, t, 0)
                                          : static_cast<int32_t>(s->eepromRamImage.misc.calADC);
    t->cal_char[1] = V2P_calc_cal_char_range(s, t, 1);
    t->cf_table.currentFreq = cfFreq;
    t->FDLC_table.currentFreq = fdlcFreq;
    t->cal_offset[0] = offsets[0];
    t->cal_offset[1] = offsets[1];
    if (s->updateCurrentCFTable != nullptr) s->updateCurrentCFTable(s);
}

Qzl_Int32 V2P_calc_cal_char_range(struct sensor* s, Format4_V2P_table* t, uint8_t range) {
    if (range > 1) return 0;
    const int n = t->no_of_array_points_after_TC[range] < F4_POINTS_AFTER_TC ? t->no_of_array_points_after_TC[range]
                                                                             : F4_POINTS_AFTER_TC;
    if (n < 2) return 0;   // chosen: no interval to read the calibration power from
    const float dBm = static_cast<float>(s->eepromRamImage.misc.calPower) / 256.0f;
    const auto W = static_cast<float>(std::pow(10.0, double(dBm) / 10.0) / 1000.0);
    const float* P = t->Parray_after_TC[range];
    int i = 0;
    while (P[i + 1] < W && i < n - 2) ++i;
    return interpolate_float32_int32(W, P[i], P[i + 1], t->Varray_after_TC[range][i], t->Varray_after_TC[range][i + 1]);
}
