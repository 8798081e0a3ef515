/*
 * Turns cal-factor tables into the correction applied to each reading. A frequency change goes
 * through Set_TABLE_Freq, which interpolates the factors at the two reference powers and stores a
 * slope between them; ApplyCorrection_CFTABLE then needs only that cached result per reading. For
 * format 4 sensors the change can also rebuild the V2P table through the owner's hooks. Factors
 * are fixed point with 16384 as 1.0, and the new_data flags force a refresh after a table is
 * loaded.
 */
#include "src/meas/flatness.h"

#include "qzl/core/int64.h"
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

// Linear interpolation with the fraction cut off: 16000 at 1000 and 17000 at 2000 give 16500 at
// 1500. The frequencies must differ, and the factors must lie less than 32768 apart for the 16-bit
// difference to hold.
CALFCT CALFCT_Interp(CALFCT cf1, CALFCT cf2, FRQHZ frq1, FRQHZ frq2, FRQHZ frqX) {
    auto dCF = static_cast<int16_t>(cf2 - cf1);
    double ratio = static_cast<double>(static_cast<int32_t>(frqX - frq1)) /
                   static_cast<double>(static_cast<int32_t>(frq2 - frq1));
    double result = dCF * ratio + cf1;
    return static_cast<CALFCT>(static_cast<uint32_t>(result));
}

Qzl_Int16 UpdateCurrent_CFTABLE(CF_TABLE_t* cf) {
    const unsigned n = cf->header.ptMac;
    for (int t = 0; t < cf->header.numberOfTables && t < 2; ++t) {
        Correction_Values_t& k = cf->current[t];
        const Frequency_Correction_t* pts = cf->CF_tables[t];
        const FRQHZ f = cf->currentFreq;
        if (n == 0) {   // no points: no correction
            k.cfPowerLow = k.cfPowerHigh = CALFCT_ONE;
        } else if (f <= pts[0].freq) {
            k.cfPowerLow = pts[0].cfPowerLow;
            k.cfPowerHigh = pts[0].cfPowerHigh;
        } else if (f >= pts[n - 1].freq) {
            k.cfPowerLow = pts[n - 1].cfPowerLow;
            k.cfPowerHigh = pts[n - 1].cfPowerHigh;
        } else {
            // The search needs no bound, since f is already known to lie strictly between the
            // first and last points.
            unsigned i = 1;
            while (pts[i].freq < f) ++i;
            k.cfPowerLow = CALFCT_Interp(pts[i - 1].cfPowerLow, pts[i].cfPowerLow, pts[i - 1].freq, pts[i].freq, f);
            k.cfPowerHigh = CALFCT_Interp(pts[i - 1].cfPowerHigh, pts[i].cfPowerHigh, pts[i - 1].freq, pts[i].freq, f);
        }
        const int64_t dP = qzl_i64(k.pwrscw_High) - qzl_i64(k.pwrscw_Low);
        // Equal reference powers would divide by zero; a zero slope leaves the low factor in use.
        if (dP == 0) {
            k.dividend = Qzl_Int64{0, 0};
        } else {
            const int64_t dCf = static_cast<int64_t>(k.cfPowerHigh) - static_cast<int64_t>(k.cfPowerLow);
            // The slope is scaled by 2 to the 47th to keep its fraction in integers, and shifted
            // as unsigned because the difference may be negative. A factor difference of 128 over
            // a power span of 1024 gives 2 to the 44th; 512 above the low power that adds 64.
            k.dividend = qzl_mki64(static_cast<int64_t>(static_cast<uint64_t>(dCf) << 47) / dP);
        }
    }
    return 0;
}

// Outside the reference powers the nearer factor holds; between them it follows the cached slope.
// The current entry must have been refreshed for the present frequency.
Qzl_Int64 ApplyCorrection_CFTABLE(EepromSensor* s, Qzl_Int64 pwrscwIn) {
    CF_TABLE_t& cf = s->image->formatDependent.format123.cf_table;
    const Correction_Values_t& k = cf.current[cf.currentTable == 1 ? 1 : 0];
    const int64_t p = qzl_i64(pwrscwIn);
    const int64_t low = qzl_i64(k.pwrscw_Low);
    int64_t factor;
    if (p < low)
        factor = k.cfPowerLow;
    else if (p > qzl_i64(k.pwrscw_High))
        factor = k.cfPowerHigh;
    else
        factor = k.cfPowerLow + qzl_i64(right64(mpy64(k.dividend, qzl_mki64(p - low)), 47));
    if (factor <= 0) {
        // A table factor of 0 (the diagnostic pattern writes one) stands for
        // no correction.
        if (!cf.zeroFactorLogged) pell_printf("Cal factor of 0 in the sensor's table, no correction applied\n");
        cf.zeroFactorLogged = true;
        // Also keeps the division below from meeting a zero.
        factor = CALFCT_ONE;
    }
    // Shifting by 14 cancels the factor's scale: power 1000 with factor 32768 gives 500.
    const int64_t corrected = static_cast<int64_t>(static_cast<uint64_t>(p) << 14) / factor;
    Qzl_Float64 used = static_cast<double>(factor) / 16384.0;
    if (istateHandle != nullptr)
        istateHandle->safeWrite(istateHandle, IST_sense_corr_gain5_mag, &used, s->channel, QZL_TYPE_F64);
    return qzl_mki64(corrected);
}

CF_TABLE_t* cfTableOf(EepromSensor* s, int mode) {
    if (s->isFormat(4)) return &s->image->formatDependent.format4.V2P_table[mode == 1 ? 1 : 0].cf_table;
    return &s->image->formatDependent.format123.cf_table;
}

namespace {

// Beyond either end the factor is that of the end point, so a move that stays on one side changes
// nothing. With a first point at 1000, going from 500 to 800 needs no update.
bool cfNeedsUpdate(const CF_TABLE_t& cf) {
    if (cf.new_data) return true;
    if (cf.currentFreq == cf.previousFreq) return false;
    const unsigned n = cf.header.ptMac;
    if (n == 0) return false;
    const FRQHZ a = cf.currentFreq, b = cf.previousFreq;
    bool aboveFirst = false, belowLast = false;
    for (int t = 0; t < 2; ++t) {
        const FRQHZ first = cf.CF_tables[t][0].freq, last = cf.CF_tables[t][n - 1].freq;
        aboveFirst = aboveFirst || a > first || b > first;
        belowLast = belowLast || a < last || b < last;
    }
    return aboveFirst && belowLast;
}

bool fdlcNeedsUpdate(const FDLC_TABLE_t& f) {
    if (f.new_data) return true;
    // An empty table must leave here, before the last entry is indexed with a count of 0.
    if (f.currentFreq == f.previousFreq || f.no_of_tables == 0) return false;
    const FRQHZ first = f.table[0].freq, last = f.table[f.no_of_tables - 1].freq;
    const FRQHZ a = f.currentFreq, b = f.previousFreq;
    return (a > first || b > first) && (a < last || b < last);
}

}  // namespace

bool Set_TABLE_Freq(EepromSensor* s, int mode, FRQHZ freq, bool doFullUpdate) {
    // Must come first, because cfTableOf would hand a format 5 sensor the table of formats 1 to 3.
    if (s->isFormat(5)) {
        pell_printf("Dorrit has no Cal Fac table !!!!!!!!!!!\n");
        return true;
    }
    CF_TABLE_t* cf = cfTableOf(s, mode);
    // The old frequency is saved before it is replaced, as cfNeedsUpdate compares the two.
    cf->previousFreq = cf->currentFreq;
    cf->currentFreq = freq;
    const bool updateCF = cfNeedsUpdate(*cf);
    cf->new_data = false;
    if (updateCF) UpdateCurrent_CFTABLE(cf);
    if (!s->isFormat(4)) return false;

    Format4_V2P_table& v = s->image->formatDependent.format4.V2P_table[mode == 1 ? 1 : 0];
    FDLC_TABLE_t& f = v.FDLC_table;
    f.previousFreq = f.currentFreq;
    f.currentFreq = freq;
    const bool updateFDLC = fdlcNeedsUpdate(f);
    f.new_data = false;
    // Without a full update the interpolated factors are already current, but the V2P table is
    // left as it is.
    if (!doFullUpdate || !(updateFDLC || updateCF)) return false;
    // A changed cal factor alone is enough to rebuild; the last argument tells the hook whether
    // the FDLC part moved too.
    if (s->rebuildV2P != nullptr) s->rebuildV2P(s->owner, &v, updateFDLC);
    v.updatedByParamChange = true;
    if (s->postV2PUpdate != nullptr) s->postV2PUpdate(s->owner);
    return true;
}

void MakeDummy_CFTABLE(EepromSensor* s, int mode) {
    CF_TABLE_t* cf = cfTableOf(s, mode);
    cf->header.numberOfTables = 2;
    cf->header.ptMac = 16;
    for (int t = 0; t < 2; ++t) {
        if (s->convertFromDbm != nullptr) {
            cf->current[t].pwrscw_Low = s->convertFromDbm(s->owner, -30.0);
            cf->current[t].pwrscw_High = s->convertFromDbm(s->owner, -10.0);
        }
        for (int i = 0; i < 16; ++i) {
            auto value = static_cast<uint32_t>(i * 65536 / 16);
            // Frequencies are powers of four, from 1 up to 2 to the 30th, while the high factor
            // climbs by 4096 a point from 0.
            cf->CF_tables[t][i].freq = 1u << (2 * i);
            cf->CF_tables[t][i].cfPowerHigh = static_cast<CALFCT>(value);
            cf->CF_tables[t][i].cfPowerLow = static_cast<CALFCT>(-static_cast<int32_t>(value));
        }
    }
}
