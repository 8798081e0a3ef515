#include "platform/sensor_head.h"

#include <algorithm>
#include <cmath>

#include "platform/bus.h"

namespace {

constexpr uint8_t kRangeBit = 0x04;          // 1: lower range
constexpr uint8_t kWriteProtect = 0x10;      // kesto, virna, wexel, solban; 1: writing disabled
constexpr uint8_t kWriteProtectDorrit = 0x01;
constexpr uint16_t kTSeriesRate = 0x0004;    // chopper control: T-Series chop rate
constexpr double kFullScale = 2147483647.0;  // the CW ADC's top word at the slow rate
constexpr double kHighGain = 100.0;
constexpr double kPeakCode = 4096.0;         // 2^12: one high-gain code of the peak path in detector units
// Dorrit latch bits (chosen: bits the calibration set-ups set and the
// measuring set-up clears): bit 6 puts the head's calibration source on its
// output, bit 2 its reference on the thermistor line.
constexpr uint8_t kDorritDcSource = 0x40, kDorritReference = 0x04;
constexpr uint16_t kDorritZeroFromTrigger = 0x80;   // chopper control: the trigger logic drives the zero switch
constexpr uint16_t kTempZeroN = 1u << 5;     // meter latch: 0 grounds the temperature ADC's input
// The dorrit head's path gain: high-gain codes are 32 x gain a volt, so that
// the calibration measures the gain as the detector value (2^12 a high-gain
// code) over the source's volts and 2^17 (chosen, between the calibration's
// limits 1000 and 3500).
constexpr double kDorritPathGain = 3000.0;
constexpr double kDorritCodesPerVolt = kDorritPathGain * 32.0;
enum { LOWER = 0, UPPER = 1 };

double watts(double dBm) { return std::pow(10.0, (dBm - 30.0) / 10.0); }
double dBmOf(double w) { return 10.0 * std::log10(w) + 30.0; }

// The image's temperature polynomials at T (Horner steps of T / 2^15).
double horner(const std::array<int32_t, 5>& c, double t) {
    double v = c[4];
    for (int i = 3; i >= 0; --i) v = v * t / 32768.0 + c[i];
    return v;
}

bool formatOneToThree(const SensorDescription& d) { return d.format >= 1 && d.format <= 3; }

}  // namespace

int simHeadDetectLevel(SimHeadKind kind) {
    switch (kind) {
    case SimHeadKind::D622x: return 577;   // bands (453, 702]
    case SimHeadKind::B622x: return 375;   // (298, 453]
    case SimHeadKind::H622x: return 234;   // (170, 298]
    case SimHeadKind::X622x: return 113;   // (56, 170]
    case SimHeadKind::A622x: return 28;    // [0, 56]
    default: return 834;                   // T-Series: (702, 966]
    }
}

bool simHeadIsTSeries(SimHeadKind kind) { return kind < SimHeadKind::A622x; }

double simHeadAttenuationDb(SimHeadKind kind) {
    switch (kind) {
    case SimHeadKind::A622x: return 40;
    case SimHeadKind::B622x: return 70;
    case SimHeadKind::H622x: return 60;
    case SimHeadKind::X622x: return 50;
    default: return 0;   // D type and T-Series heads
    }
}

SensorDescription simHeadDescription(SimHeadKind kind) {
    switch (kind) {
    case SimHeadKind::Virna: return simVirnaSensor();
    case SimHeadKind::SolbanStd: return simSolbanSensor(false);
    case SimHeadKind::SolbanCft: return simSolbanSensor(true);
    case SimHeadKind::Wexel: return simWexelSensor();
    case SimHeadKind::Dorrit: return simDorritSensor();
    default: return simKestoSensor();
    }
}

double simThermistorVolts(double celsius) {
    const double r = 10000.0 * std::exp(3435.0 * (1.0 / (celsius + 273.15) - 1.0 / 298.15));
    return 2.5 * r / (r + 10000.0);
}

uint32_t simTempAdcWord(double volts) {
    double f = std::clamp(volts / 5.0, 0.0, 1.0 - 1.0 / 536870912.0);
    return 0x20000000u | static_cast<uint32_t>(f * 536870912.0);   // sign bit (positive), 29 bits of fraction
}

SimSensorHead::SimSensorHead(SimHeadKind kind, int connector, const SensorDescription& d, const std::string& imagePath)
    : kind_(kind), connector_(connector), d_(d), eeprom_(std::make_unique<SimSensorEeprom>(d, imagePath)) {
    for (int r = 0; r < 2; ++r) {
        calOffset_[r] = d.factoryCalOffset[r];
        zero_[r] = d.factoryZero[r];
    }
    rng_.seed(in_.seed);
    updateLaws();
}

SimSensorHead::SimSensorHead(SimHeadKind kind, int connector) : kind_(kind), connector_(connector) {
    // The 622X factory NV items (the state vector's defaults at types A to X).
    calOffset_[LOWER] = calOffset_[UPPER] = 719036886;
    zero_[LOWER] = 36521;
    zero_[UPPER] = 0;
    law622x_ = Sim622xLaw(sim622xTable(kind == SimHeadKind::D622x));
    wattsPerEntry_ = sim622xWattsPerEntry();
    rng_.seed(in_.seed);
}

void SimSensorHead::setInput(const SimHeadInput& in) {
    BusCycleLock g;
    if (in.seed != in_.seed || (in.noise > 0) != (in_.noise > 0)) {
        rng_.seed(in.seed);
        gauss_.reset();
    }
    in_ = in;
    updateLaws();
}

SimHeadInput SimSensorHead::input() const {
    BusCycleLock g;
    return in_;
}

void SimSensorHead::setCalOffsets(uint32_t lower, uint32_t upper) {
    BusCycleLock g;
    calOffset_[LOWER] = lower;
    calOffset_[UPPER] = upper;
    updateLaws();
}

void SimSensorHead::setZeros(int32_t lower, int32_t upper) {
    BusCycleLock g;
    zero_[LOWER] = lower;
    zero_[UPPER] = upper;
}

uint8_t SimSensorHead::latch() const {
    BusCycleLock g;
    return latch_;
}

bool SimSensorHead::lowerRange() const {
    BusCycleLock g;
    return (latch_ & kRangeBit) != 0;
}

int SimSensorHead::idLevel(int connector) const {
    return connector == connector_ || connector_ == SIM_BOTH_CONNECTORS ? simHeadDetectLevel(kind_)
                                                                        : MB_OPEN_CONNECTOR_LEVEL;
}

uint8_t* SimSensorHead::eeprom() { return eeprom_ ? eeprom_->bytes() : nullptr; }

void SimSensorHead::eepromWrite(int address, uint8_t value) {
    if (!eeprom_) return;
    const uint8_t protect = kind_ == SimHeadKind::Dorrit ? kWriteProtectDorrit : kWriteProtect;
    if (latch_ & protect) return;
    eeprom_->write(address, value);
}

bool SimSensorHead::latchWrite(bool typeA, uint8_t value) {
    if (!simHeadIsTSeries(kind_)) return false;
    const bool wantA = kind_ == SimHeadKind::Kesto || kind_ == SimHeadKind::Virna || kind_ == SimHeadKind::SolbanStd ||
                       kind_ == SimHeadKind::SolbanCft;
    if (typeA != wantA) return false;
    latch_ = value;
    return true;
}

void SimSensorHead::outputsChanged(const MbChannelOutputs& out) {
    tSeriesRate_ = (out.chopperCtrl & kTSeriesRate) != 0;
    tempZeroed_ = (out.meterLatch & kTempZeroN) == 0;
    zeroFromTrigger_ = (out.chopperCtrl & kDorritZeroFromTrigger) != 0;
    peak_.outputsChanged(out);
}

uint32_t SimSensorHead::calAdcWord() { return hasPeakPath() || boardPeakPath_ ? peak_.calAdcWord() : 0; }

bool SimSensorHead::hasPeakPath() const { return kind_ == SimHeadKind::Wexel || kind_ == SimHeadKind::Dorrit; }

// The wexel laws at the head's frequency, temperature and cal offsets, and
// the detector values of the pulse top.
void SimSensorHead::updateLaws() {
    if (!hasPeakPath()) return;
    const double hertz = in_.source == SimHeadInput::Source::Reference ? motherboardReferenceSource().hertz : in_.hertz;
    if (kind_ == SimHeadKind::Dorrit) {
        dorritLaw_ = SimDorritLaw(d_, hertz, simThermistorVolts(in_.celsius));
        peakWatts_ = -1.0;
        return;
    }
    SimWexelLawConditions c;
    c.hertz = hertz;
    c.temperature = brune();
    c.calOffset[LOWER] = calOffset_[LOWER];
    c.calOffset[UPPER] = calOffset_[UPPER];
    peakLaw_ = SimWexelLaw(d_, c);
    c.path = SIM_WEXEL_CW_PATH;
    cwLaw_ = SimWexelLaw(d_, c);
    peakWatts_ = -1.0;
}

DapSample SimSensorHead::peakSample(uint64_t n, int range) {
    DapSample smp;
    samples(&n, 1, range, &smp);
    return smp;
}

// The power of the pulse top at the head's input.
double SimSensorHead::peakWattsNow() const {
    double w = in_.source == SimHeadInput::Source::Input ? watts(in_.dBm) : 0.0;
    if (in_.source == SimHeadInput::Source::Reference) {
        const MbReferenceSource ref = motherboardReferenceSource();
        w = ref.on ? ref.watts : 0.0;
    }
    return w * in_.sensitivity;
}

// A wexel's samples on range r: its law's value of the pulse top during a
// pulse, nothing between.  A dorrit head's one range, in high-gain codes:
// the detector's output for the pulse train's power, or behind the zero
// switch, while the latch puts it on instead of the detector, the
// calibration source.  Every sample is one of two, the gap's or the pulse
// top's, each worked out once (under the bus lock, which the caller holds).
SimSensorHead::PeakTrain SimSensorHead::peakTrain(int range) {
    const int r = range == UPPER ? UPPER : LOWER;
    const double w = peakWattsNow();
    const bool dorrit = kind_ == SimHeadKind::Dorrit;
    if (w != peakWatts_) {
        peakWatts_ = w;
        if (dorrit)
            peakValue_[0] = dorritLaw_.volts(w);
        else
            for (int k = 0; k < 2; ++k) peakValue_[k] = peakLaw_.value(k, w) / kPeakCode;
    }
    const bool dcSource = dorrit && (latch_ & kDorritDcSource);
    const double behind =
        dcSource ? simDorritDc(d_, SimDorritDc::OutputDcZ, simThermistorVolts(in_.celsius)) * kDorritCodesPerVolt : 0.0;
    const double top = dorrit ? peakValue_[0] * kDorritCodesPerVolt : peakValue_[r];
    PeakTrain t;
    const double inputs[2] = {0.0, dcSource ? 0.0 : top};
    peak_.codes(inputs, 2, dorrit ? 0 : uint8_t(r), behind, t.level);
    t.steady = dcSource || in_.source != SimHeadInput::Source::Input || !in_.pulse.on();
    if (dcSource) t.level[1] = t.level[0];
    // A sample of the head's signal spans `step` of the pulse train's 10 ns.
    t.step = dorrit ? 1 : kWexelSampleStep;
    t.period = in_.pulse.periodSamples();
    t.width = in_.pulse.widthSamples();
    return t;
}

// The samples first, first + 1, ... (count of them) in stretches of the
// pulse's or the gap's: take(sample, length) for each in turn.
template <class Take>
void SimSensorHead::PeakTrain::stretches(uint64_t first, size_t count, Take take) const {
    if (steady) {
        take(level[1], count);
        return;
    }
    // Where the first sample falls in the train's period (10 ns steps).
    const uint64_t advance = step % period;
    uint64_t phase = (first * step) % period;
    while (count > 0) {
        const bool on = phase < width;
        const uint64_t boundary = on ? width : period;   // where the stretch ends
        const size_t stretch =
            advance == 0 ? count : size_t(std::min<uint64_t>(count, (boundary - phase + advance - 1) / advance));
        take(level[on ? 1 : 0], stretch);
        phase = (phase + uint64_t(stretch) * advance) % period;
        count -= stretch;
    }
}

void SimSensorHead::samples(const uint64_t* n, size_t count, int range, DapSample* out) {
    BusCycleLock g;
    const PeakTrain t = peakTrain(range);
    // The indices in runs one after another.
    for (size_t i = 0; i < count;) {
        size_t end = i + 1;
        while (end < count && n[end] == n[end - 1] + 1) ++end;
        t.stretches(n[i], end - i, [&](const DapSample& s, size_t length) {
            std::fill(out + i, out + i + length, s);
            i += length;
        });
    }
}

size_t SimSensorHead::runs(uint64_t first, size_t count, int range, DapRun* out) {
    BusCycleLock g;
    size_t k = 0;
    peakTrain(range).stretches(first, count, [&](const DapSample& s, size_t length) { out[k++] = DapRun{s, length}; });
    return k;
}

DapSample SimSensorHead::autoZeroSample(uint64_t n) {
    BusCycleLock g;
    if (kind_ != SimHeadKind::Dorrit || !zeroFromTrigger_) return peakSample(n, 0);
    const double behind =
        latch_ & kDorritDcSource ? simDorritDc(d_, SimDorritDc::OutputDcZ, simThermistorVolts(in_.celsius)) : 0.0;
    return peak_.codes(0.0, 0, behind * kDorritCodesPerVolt);
}

// The temperature reading the firmware makes of the thermistor, in its
// 16-bit form (the ADC fraction times 1.2076, times 2^16).
int32_t SimSensorHead::brune() const {
    return static_cast<int32_t>(simThermistorVolts(in_.celsius) / 5.0 * 1.2076 * 65536.0);
}

uint32_t SimSensorHead::tempAdcWord() {
    if (!simHeadIsTSeries(kind_)) return 0;
    if (kind_ == SimHeadKind::Dorrit) {
        if (tempZeroed_) return simTempAdcWord(0.0);
        if (latch_ & kDorritReference) return simTempAdcWord(simDorritDc(d_, SimDorritDc::Reference, 0.0));
    }
    return simTempAdcWord(simThermistorVolts(in_.celsius));
}

// The cal factor of a range's table at the input frequency and a power at
// the detector: linear in frequency between the points (the end points
// outside them), and in watts between the two reference powers.
double SimSensorHead::calFactor(int range, double w) const {
    const int table = range == UPPER && d_.cfTables > 1 ? 1 : 0;
    const std::vector<SimCalFactor>& t = d_.calFactors[table];
    if (t.empty()) return 1.0;
    const double kHz = (in_.source == SimHeadInput::Source::Reference ? motherboardReferenceSource().hertz : in_.hertz) / 1000.0;
    double low = t.front().low, high = t.front().high;
    if (kHz >= t.back().kHz) {
        low = t.back().low;
        high = t.back().high;
    } else {
        for (size_t i = 0; i + 1 < t.size(); ++i)
            if (kHz >= t[i].kHz && kHz < t[i + 1].kHz) {
                double f = (kHz - t[i].kHz) / (double(t[i + 1].kHz) - t[i].kHz);
                low = t[i].low + f * (double(t[i + 1].low) - t[i].low);
                high = t[i].high + f * (double(t[i + 1].high) - t[i].high);
            }
    }
    const double wLow = watts(d_.cfLowDbm), wHigh = watts(d_.cfHighDbm);
    double cf = w <= wLow ? low : w >= wHigh ? high : low + (high - low) * (w - wLow) / (wHigh - wLow);
    return cf / 16384.0;
}

// The power the detector sees: the input times the cal factor at that power
// (0 without an input).
double SimSensorHead::powerAtDetector(int range) const {
    double in = in_.source == SimHeadInput::Source::Input ? watts(in_.dBm) : 0.0;
    if (in_.source == SimHeadInput::Source::Reference) {
        const MbReferenceSource ref = motherboardReferenceSource();
        in = ref.on ? ref.watts : 0.0;
    }
    if (in_.source == SimHeadInput::Source::Input) in *= in_.pulse.duty();
    if (in <= 0.0) return 0.0;
    double w = in;
    for (int i = 0; i < 6; ++i) w = in * calFactor(range, w);
    return w;
}

// The temperature factor the image's polynomials give at the head
// temperature for a detector value x (2^47 = the value at the maximum power):
// the polynomial of x's octave, linear between octaves.
double SimSensorHead::tempFactor(int range, double x47) const {
    if (d_.tcTables.empty()) return 1.0;
    const SimTcTable& t = d_.tcTables[range == UPPER && d_.tcTables.size() > 1 ? 1 : 0];
    const int n = static_cast<int>(t.polys.size());
    if (n == 0) return 1.0;
    const double temp = brune();
    auto entry = [&](int k) { return std::floor((horner(t.polys[k], temp) + 256.0) / 512.0); };
    const int b = x47 >= 1.0 ? static_cast<int>(std::floor(std::log2(x47))) : -1;
    const int index = b <= 14 ? 0 : std::min(b - 15, 31);
    const int s = t.startLevel;
    double tc;
    if (index <= s) tc = entry(0);
    else if (index >= s + n - 1) tc = entry(n - 1);
    else {
        const int k = index - s;
        const double frac = (x47 - std::ldexp(1.0, b)) / std::ldexp(1.0, b);
        tc = entry(k) + frac * (entry(k + 1) - entry(k));
    }
    return tc / 16384.0;
}

// The image's zero temperature correction: formats 2 and 3 (element 0 is
// the upper range's) and the wexel's CW path (element 0 the lower range's).
double SimSensorHead::zeroDrift(int range) const {
    const bool wexel = kind_ == SimHeadKind::Wexel;
    if (!wexel && (d_.format < 2 || d_.format > 3)) return 0.0;
    const int element = wexel ? (range == UPPER ? 1 : 0) : (range == UPPER ? 0 : 1);
    return static_cast<double>(static_cast<int32_t>(static_cast<int64_t>(horner(d_.zeroTc[element], brune()))));
}

// The detector's output without its zero: the selected range's law at the
// input (formats 1-3, the wexel's CW path), the built-in table of a 622X
// type.
double SimSensorHead::lawValue(int range) const {
    if (!simHeadIsTSeries(kind_)) return qv622xValue();
    if (kind_ == SimHeadKind::Wexel) return cwLaw_.value(range, powerAtDetector(range)) / 2147483648.0;
    if (!formatOneToThree(d_)) return 0.0;
    const double w = powerAtDetector(range);
    if (!(w > 0.0)) return 0.0;
    const double law = d_.reading(d_.ranges[range], dBmOf(w));
    const double x47 = std::ldexp(d_.reading({0, 0, 1, 1.0}, dBmOf(w)) / d_.reading({0, 0, 1, 1.0}, d_.maxPowerDbm), 47);
    return law * 65536.0 / (calOffset_[range] * 2147483648.0) / tempFactor(range, x47);
}

// The detector value of the table at the power behind the attenuator, as a
// reading: x * 2^19 / cal offset counts of 2^31.
double SimSensorHead::qv622xValue() const {
    if (!law622x_.valid() || !(wattsPerEntry_ > 0.0)) return 0.0;
    const double w = powerAtDetector(LOWER) * std::pow(10.0, -simHeadAttenuationDb(kind_) / 10.0);
    const double x = law622x_.detector(w / wattsPerEntry_);
    return x * 524288.0 / calOffset_[LOWER] / 2147483648.0;
}

double SimSensorHead::detectorValue() const {
    BusCycleLock g;
    const int range = (latch_ & kRangeBit) ? LOWER : UPPER;
    return in_.sensitivity * lawValue(range) + (zero_[range] + in_.zeroShift + zeroDrift(range)) / 2147483648.0;
}

void SimSensorHead::cwWords(uint64_t, uint32_t& lowGain, uint32_t& highGain) {
    const bool lower = (latch_ & kRangeBit) != 0;
    double v = detectorValue();
    if (in_.noise > 0) v += in_.noise * gauss_(rng_);
    const double scale = tSeriesRate_ ? 0.5 : 1.0;
    const double top = std::floor(kFullScale * scale);
    auto word = [&](double x, bool& saturated) {
        double w = std::round(x * 2147483648.0 * scale);
        saturated = w > top || w < -top - 1;
        return static_cast<uint32_t>(static_cast<int32_t>(std::clamp(w, -top - 1, top)));
    };
    bool lowSaturated = false, highSaturated = false;
    lowGain = word(v, lowSaturated);
    highGain = word(v * kHighGain, highSaturated);
    overload_ = lowSaturated;
    overRange_ = lower && lowSaturated;
}
