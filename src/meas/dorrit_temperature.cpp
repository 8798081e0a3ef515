// The temperature corrections of a dorrit sensor from the cubics of its DC
// data: the zero temperature correction, the auto-zero error correction and
// the thermistor temperature.
#include <cmath>

#include "include/channel.h"
#include "include/cwProcessing.h"
#include "src/meas/dorrit_temperature.h"
#include "src/meas/eeprom_image.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

float cubic(const Format5_V2P_table* t, dorritDCData_t row, float T) {
    const float* a = t->DCData[row];
    return a[DZ_A0] + T * (a[DZ_A1] + T * (a[DZ_A2] + T * a[DZ_A3]));
}

// p(T) x path gain x 2^-14 in Q31.
int32_t correction(struct sensor* s, const Format5_V2P_table* t, dorritDCData_t row, float T) {
    const int ch = s->channel != nullptr ? int(s->channel->channel) : 0;
    const float g = istRead<float>(IST_dorritPathGain, ch, QZL_TYPE_F32, 0.0f);
    return floatToFp(std::ldexp(cubic(t, row, T) * g, -14));
}

}  // namespace

void generateDorritZeroTCcorrection(struct sensor* s, Format5_V2P_table* t, float T) {
    t->ZTCcorrection = correction(s, t, DZ_VZERO, T);
}

void generateDorritAutoZeroErrorcorrection(struct sensor* s, Format5_V2P_table* t, float T) {
    t->autoZeroErrorCorrection = correction(s, t, DZ_AUTO_ZERO_ERROR, T);
    pell_printf("correction_volts %f ", double(cubic(t, DZ_AUTO_ZERO_ERROR, T)));
    pell_printf(" fixed point 0x%X \n", static_cast<unsigned>(t->autoZeroErrorCorrection));
}

float convertDorritTempToDegrees(const Format5_V2P_table* t, float T) { return cubic(t, DZ_VTHERM_2_TEMP, T); }
