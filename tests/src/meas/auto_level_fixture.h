// Peak channels A and B with wexel records whose peak V2P table makes a
// range-ADC code of the upper meter range read as that many microwatts, and
// the boards' hold registers set to chosen codes (an idle board's holds
// read the board's own hold word).
#pragma once

#include <cmath>

#include "peak_setup_fixture.h"
#include "src/meas/sensor.h"

class AutoLevelFixture : public PeakSetupFixture {
protected:
    void SetUp() override {
        PeakSetupFixture::SetUp();
        for (int c = 0; c < 2; ++c) {
            peakSensor(c, WEXEL);
            microwattTable(c);
        }
    }
    // Node i of segment s stands for i x 2^(17 + 2s) of 2^31; a code n of the
    // upper meter range comes out as n x g / 2^19 of full scale before the
    // table (g the path's gain ratio), so the table's scale makes it n uW.
    void microwattTable(int c) {
        auto& table = ab[c]->sensor->eepromRamImage.formatDependent.format4.V2P_table[1];
        const double scale = 1e-6 * 524288.0 / ab[c]->path->gainRatio();
        for (int r = 0; r < 2; ++r)
            for (int s = 0; s < 5; ++s)
                for (int i = 0; i < 65; ++i)
                    table.V2P[r][s][i] = float(std::ldexp(double(i), 17 + 2 * s - 31) * scale);
        table.ZTC_table.correction[0] = table.ZTC_table.correction[1] = 0;
        for (auto& r : ab[c]->sensor->peak_zero)
            for (int32_t& z : r) z = 0;
    }
    // The held smallest and largest codes of channel c, on the upper meter
    // range (14-bit two's complement).
    void hold(int c, int minCode, int maxCode) {
        const auto word = [](int code) { return uint32_t((code & 0x3FFF) | 0x4000); };
        dapBoard(c)->settings().minMaxHold = word(minCode) << 16 | word(maxCode);
    }
    double uW(int code) const { return code * 1e-6; }
};
