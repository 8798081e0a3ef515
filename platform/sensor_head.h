// A simulated analog sensor head on a channel A or B connector: what the
// motherboard sees of it (platform/motherboard.h's MbSensorFrontEnd).
//
// Identity: the detect voltage of its series and type, in the bands the
// motherboard's level search tells apart (T-Series; 622X A, B, D, H, X).
//
// T-Series heads: the 24LC64 with the family's image (platform/
// sensor_eeprom.h), writes landing only while the latch's write-protect bit
// (bit 4; bit 0 for dorrit; 1 = writing disabled) allows; the family's latch
// (PCF8574A for kesto, virna and solban, PCF8574 for wexel and dorrit), whose
// bit 2 selects the lower detector range; a thermistor whose voltage, from
// the head temperature, the temperature ADC converts.
//
// Detector (formats 1-3): the input power, through the cal factor at the
// input frequency (the description's table of the selected range, linear in
// frequency and, between its two reference powers, in watts), into the
// selected range's law; divided by the temperature factor the image's
// polynomials give at the head temperature; then as a fraction of the CW
// ADC's full scale, reading * 2^16 / (cal offset * 2^31), plus the range's
// zero (and the image's zero drift, formats 2-3) and optional seeded noise.
// The cal offsets and zeros default to the family's factory NV items
// (SensorDescription::factoryCalOffset, factoryZero).
//
// Wexel heads' CW path: the CW path's law (platform/wexel_law.h) of the
// selected range at the input power, at the input frequency, the head
// temperature and the cal offsets, plus the range's zero, the zero
// temperature correction the image's polynomial of the range gives at the
// head temperature, and optional seeded noise.  Dorrit heads' CW path gives
// their zero only.
//
// 622X heads (no EEPROM, no latch, no thermistor, flat in frequency and
// temperature; chosen): the input power through the type's attenuator into
// the instrument's built-in table of the type, inverted (platform/
// qv622x_law.h); the table's detector value x (47-bit scale) is the reading
// x * 2^19 / cal offset, plus the zero.  The cal offset and zero are the
// types' factory NV items.
//
// Peak path (wexel): the modulation path's law (platform/wexel_law.h)
// at the input power of each sample (the pulse train's peak power
// during a pulse, nothing between pulses) on the sensor range the
// acquisition board's range line selects, in high-gain codes, through the
// analogue peak front end (platform/peak_front_end.h), whose paths' own
// offsets are -1000 codes each behind this head as behind a dorrit (chosen),
// into the board's sample input.  A wexel's board samples at 20 MHz, so
// each of its samples spans kWexelSampleStep of the signal model's 10 ns
// steps (the source's trigger line in step with it).  The CW path sees the
// pulse train's average power.
//
// Peak path (dorrit, one range): the detector output V of the law platform/
// dorrit_law.h at each sample's power, at the input frequency and the
// thermistor's voltage, as V x 1500 high-gain codes (a path gain of 3000,
// chosen), through the same front end, whose paths' own offsets are -1000
// codes each behind this head (chosen).  The latch's bit 6 puts the head's
// calibration source (the DC data's cubic at the thermistor voltage)
// instead of the detector, behind the meter's zero switch, which does not
// ground it; bit 2 its 2.048 V reference on the thermistor line;
// the meter latch's bit 5 low grounds the temperature ADC's input (its
// zero).
//
// CW front end, per chop: the low-gain word is the value times 2^31, halved
// at the T-Series chop rate (chopper control bit 2); the high-gain word is
// 100 times it; each saturates at full scale, and a saturated low-gain word
// sets the CW ADC overload flag.  In the lower range a power above the
// range's top fires the over-range comparator.
//
// Thread safety: every member runs under the bus lock (BusCycleLock); the
// setters take it themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "platform/dorrit_law.h"
#include "platform/motherboard.h"
#include "platform/peak_front_end.h"
#include "platform/pulse_train.h"
#include "platform/qv622x_law.h"
#include "platform/sensor_description.h"
#include "platform/sensor_eeprom.h"
#include "platform/wexel_law.h"

// A connector value: the same head on the front and on the rear connector
// (two heads of one kind, the front one measuring).
constexpr int SIM_BOTH_CONNECTORS = 2;

enum class SimHeadKind { Kesto, Virna, SolbanStd, SolbanCft, Wexel, Dorrit, A622x, B622x, D622x, H622x, X622x };

// Identification voltages in threshold DAC counts, one inside each band of
// the level search.  Chosen: the middle of the band.
int simHeadDetectLevel(SimHeadKind kind);
// The signal model's 10 ns steps in one sample of a wexel's board (20 MHz).
constexpr uint64_t kWexelSampleStep = 5;
bool simHeadIsTSeries(SimHeadKind kind);
// The description of a T-Series kind.
SensorDescription simHeadDescription(SimHeadKind kind);

// What reaches the head's input.
struct SimHeadInput {
    double dBm = -10;
    double hertz = 50e6;
    double celsius = 25;
    // Where the input comes from: the power and frequency above, the
    // motherboard's power reference output (motherboardReferenceSource), or
    // nothing.
    enum class Source { Input, Reference, None } source = Source::Input;
    // Drift of the head: counts added to both ranges' zeros, and a factor on
    // its sensitivity (1.03: the detector gives 3 % more).
    double zeroShift = 0;
    double sensitivity = 1.0;
    double noise = 0;            // rms, as a fraction of the CW ADC's full scale; 0: off
    uint64_t seed = 1;
    // The source's pulse train (CW when off): `dBm` is then its peak power,
    // and the CW path sees the average.
    SimPulseTrain pulse;
};

// The attenuator before a 622X type's detector, in dB (chosen: what the
// instrument's power offsets of the types undo); 0 for other heads.
double simHeadAttenuationDb(SimHeadKind kind);

// Thermistor: chosen a 10 kohm NTC (beta 3435 K) under 10 kohm from 2.5 V; the
// temperature ADC's input: 1.25 V at 25 C, 1.85 V at 0 C, 0.45 V at 70 C,
// inside the firmware's good readings (below 2.0 V).
double simThermistorVolts(double celsius);
// The temperature ADC's output word for an input in volts (fraction of 5 V
// in the converter's sign and range format).
uint32_t simTempAdcWord(double volts);

class SimSensorHead : public MbSensorFrontEnd, public DapRangedBlockSource {
public:
    // A T-Series head: its description and the file of its 24LC64.
    SimSensorHead(SimHeadKind kind, int connector, const SensorDescription& d, const std::string& imagePath);
    // A 622X head: no EEPROM, no latch, no thermistor.
    SimSensorHead(SimHeadKind kind, int connector);

    SimHeadKind kind() const { return kind_; }
    int connector() const { return connector_; }
    void setInput(const SimHeadInput& in);
    SimHeadInput input() const;
    // The cal offsets and zeros the head matches (tests shift them).
    void setCalOffsets(uint32_t lower, uint32_t upper);
    void setZeros(int32_t lower, int32_t upper);
    uint8_t latch() const;
    bool lowerRange() const;
    // The detector's CW value now (fraction of the CW ADC's full scale,
    // before the ADC and without noise).
    double detectorValue() const;
    // A wexel head's peak path: the front end's settings (offsets, gain
    // ratio; tests change them), and the board's sample n on sensor range r
    // (the acquisition board's range line chooses r).
    PeakFrontEnd& peakFrontEnd() { return peak_; }
    DapSample peakSample(uint64_t n, int range);
    // peakSample(n[i], range) for each i into out, the head's state taken
    // once under the bus lock.
    void samples(const uint64_t* n, size_t count, int range, DapSample* out) override;
    size_t runs(uint64_t first, size_t count, int range, DapRun* out) override;
    // A sample while the acquisition board's trigger logic asserts its
    // dorrit zero signal (its auto-zero window): a dorrit head's zero switch
    // grounds the detector when the motherboard routes the signal to it
    // (chopper control bit 7); otherwise the sample is peakSample's.
    DapSample autoZeroSample(uint64_t n);
    bool hasPeakPath() const;
    // The measurement board's peak path behind a head without one of its own
    // (an instrument's channel): the calibration ADC reads the board's peak
    // front end and the acquisition board samples it with the detector at 0.
    void setBoardPeakPath(bool on) { boardPeakPath_ = on; }

    // ---- MbSensorFrontEnd ----
    int idLevel(int connector) const override;
    uint8_t* eeprom() override;
    void eepromWrite(int address, uint8_t value) override;
    bool latchWrite(bool typeA, uint8_t value) override;
    void cwWords(uint64_t chop, uint32_t& lowGain, uint32_t& highGain) override;
    bool cwOverload() const override { return overload_; }
    bool overRange() const override { return overRange_; }
    uint32_t tempAdcWord() override;
    void outputsChanged(const MbChannelOutputs& out) override;
    uint32_t calAdcWord() override;

private:
    // The peak path's two samples on a range and when each comes.
    struct PeakTrain {
        DapSample level[2];   // in the gap, at the pulse's top
        bool steady = false;  // the top's throughout (a CW input, the calibration source)
        uint64_t step = 1, period = 1, width = 1;   // 10 ns steps: a sample, the train's period and width
        template <class Take>
        void stretches(uint64_t first, size_t count, Take take) const;
    };
    PeakTrain peakTrain(int range);
    void updateLaws();
    double powerAtDetector(int range) const;
    double lawValue(int range) const;
    double qv622xValue() const;
    double calFactor(int range, double watts) const;
    double tempFactor(int range, double x47) const;
    double zeroDrift(int range) const;
    int32_t brune() const;
    double peakWattsNow() const;

    SimHeadKind kind_;
    int connector_;
    SensorDescription d_;
    std::unique_ptr<SimSensorEeprom> eeprom_;
    SimHeadInput in_;
    uint32_t calOffset_[2];
    int32_t zero_[2];
    uint8_t latch_ = 0xFF;       // an expander's outputs after power-up
    bool tSeriesRate_ = false;
    bool overload_ = false, overRange_ = false;
    PeakFrontEnd peak_;
    bool boardPeakPath_ = false;
    SimWexelLaw peakLaw_, cwLaw_;
    Sim622xLaw law622x_;
    double wattsPerEntry_ = 0;
    SimDorritLaw dorritLaw_;
    bool tempZeroed_ = false;        // the meter latch grounds the temperature ADC's input (dorrit)
    bool zeroFromTrigger_ = false;   // the trigger logic's zero signal reaches the zero switch (dorrit)
    double peakWatts_ = -1.0;        // the power peakValue_ holds for
    double peakValue_[2] = {0, 0};   // the detector value of the pulse top on each range, high-gain codes
    std::mt19937_64 rng_;
    std::normal_distribution<double> gauss_;
};
