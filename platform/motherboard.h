// Simulation of the motherboard: everything the processor reaches in the
// motherboard window at 0x40000000.
//
//   0x40000000-0x400001FF  motherboard FPGA: real-time clock, housekeeping
//                          ADC, CW and peak paths of channels A and B, their
//                          I2C engines, sensor detection, trigger routing,
//                          interrupt status and enable, general control and
//                          the SMBus engine of the charger and battery (0x100)
//   0x40040000-0x4007FFFF  battery-backed NV RAM: the host's NV RAM window
//                          (nvram.bin, platform/sys_lib.h), shared byte for
//                          byte with the firmware's NV RAM manager
//   0x40080000             display controller registers (GPIO at 0x064)
//   0x400C0000-0x400FFFFF  graphics memory: the simulated LCD's display memory
//   0x40800000-0x4080000F  host FPGA: SPI pins of the configuration flash
//                          (M25P80), interrupt enable and polarity
//
// The FPGA's interrupt goes through the host FPGA to external interrupt 31
// (platform/ext_irq.h) when bit 2 of both the host FPGA's enable and polarity
// registers is set.  The status word at 0x400000CC lists the pending sources
// and reading it clears them; a source becomes pending only while its bit of
// the enable register (the write side of 0xCC) is set.
//
// Time.  Once a tick the model raises every chopped CW interrupt due by then,
// one at a time, in the order of their exact times, after the tasks that tick
// makes ready and as the lowest-priority task would: a task the handler wakes
// runs before the next interrupt.  While the CPU is idle the model runs as the
// tick's own interrupt work (kernelTickRoutineSet), in the thread that
// announces the tick, so an interrupt that wakes no task costs no switch of
// host threads; once a task is ready the rest of the tick's work is left to
// the model's task "tMbModel" (lowest priority).  While a tick would find
// nothing to do (no channel chops or is to start, no interrupt is to be
// raised, no peak conversion runs, no watched file changed) the model rests
// (kernelTickRoutineRest), so that an idle instrument's clock sleeps through
// the ticks no task wants; a bus write or a file event that gives it work
// wakes it for the next tick, as that tick would have found the work.
// Short conversions (peak path ADCs) end after 1 ms of processor time
// (hostCpuSpentNs) or at the model's next tick, whichever comes first; the
// configuration flash counts its busy times in processor time as well.
//
// Files in the state folder: nvram.bin (the NV RAM), mb_eeprom_a.bin and
// mb_eeprom_b.bin (the channels' 24LC32A, created with a calibrated board's
// image), m25p80.bin (the configuration
// flash), rtc_offset (the real-time clock against the host clock) and, when
// installed with it, motherboard.conf (the conditions, MbConditions; the
// model prints "motherboard.conf taken" each time it has read it).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/board_i2c.h"
#include "platform/bus.h"
#include "platform/mbregs_table.h"

// The motherboard window (MB_WINDOW), the display controller's registers and
// the host FPGA come with the register map; the memories lie between them.
constexpr BusAddr MB_NVRAM_BASE = 0x40040000;
constexpr uint32_t MB_NVRAM_SIZE = 0x40000;
constexpr BusAddr MB_GRAPHICS_MEM = 0x400C0000;
constexpr BusAddr MB_SMBUS_BASE = MB_WINDOW + mbreg::SMBUS;

namespace mbreg {
// The reference calibrator's two digital potentiometers (fine and coarse,
// 10-bit wipers): a command byte, a data word and a strobe.  Writing the
// strobe runs the command on pot 0 (coarse) or 1 (fine): 0xB0 | pot sets the
// wiper from the data word, 0x20 | pot stores it, 0x90 | pot puts the wiper
// into the data word.
constexpr uint16_t REF_CAL_POT_FACTORY = 512;              // chosen: mid-scale, 1.000 mW
constexpr double REF_CAL_POT_COARSE_STEP = 1.0e-3;         // chosen: relative level per coarse count
constexpr double REF_CAL_POT_FINE_STEP = 2.0e-5;           // chosen: relative level per fine count
}  // namespace mbreg

// Interrupt sources (status and enable bits).
constexpr uint16_t MB_INT_CHOP_A = 0x02, MB_INT_CHOP_B = 0x04;
constexpr uint16_t MB_INT_SENSOR_A = 0x08, MB_INT_SENSOR_B = 0x10;
constexpr uint16_t MB_INT_OVERRANGE_A = 0x20, MB_INT_OVERRANGE_B = 0x40;

// General control bits the model drives or watches.
constexpr uint16_t MB_GC_VGA = 0x0001, MB_GC_AC_PRESENT = 0x0004, MB_GC_POWER_OFF = 0x0010;
constexpr uint16_t MB_GC_OVER_TEMP_N = 0x0040, MB_GC_FAN_FAIL_N = 0x0080, MB_GC_FAN_DRIVE = 0x0100;

// Identification voltage of an open connector, in threshold DAC counts
// (0..1023): above the first search threshold (966), below the re-arm
// level (1023).
constexpr int MB_OPEN_CONNECTOR_LEVEL = 1000;

enum { MB_CHANNEL_A = 0, MB_CHANNEL_B = 1 };
enum { MB_FRONT_CONNECTOR = 0, MB_REAR_CONNECTOR = 1 };

// What a channel drives towards its sensor, as last written.
struct MbChannelOutputs {
    uint16_t chopLevel1 = 0, chopLevel2 = 0;
    uint16_t chopperCtrl = 0;        // bit 0 running, bit 2 T-Series rate, bits 4..7 modes
    // Auto-zero (low active), equaliser, range-cal input (low active),
    // open circuit.  Chosen: at power-on the CW input is the sensor's.
    uint16_t pathCtrl = 0x4;
    uint16_t meterLatch = 0;
    uint16_t calDac = 0, inputOffsetDac = 0, lowGainDac = 0, highGainDac = 0;
    uint16_t wexelLowGainDac = 0, wexelHighGainDac = 0, wexelCwIsoDac = 0;
    uint16_t rangeCalDacInput = 0, rangeCalDacCtrl = 0;
    // Shared by both channels: the reference calibrator and the range
    // calibrator (routing switches, data words, control word, running).
    uint16_t refCalibrator = 0;
    uint16_t rangeCalRouting = 0;
    uint32_t rangeCalPositive = 0, rangeCalNegative = 0;
    uint16_t rangeCalCtrl = 0;
    bool rangeCalRunning = false;
};

// A sensor plugged into a channel.  The default answers as nothing plugged.
class MbSensorFrontEnd {
public:
    virtual ~MbSensorFrontEnd() = default;
    // Identification voltage at the connector, in threshold DAC counts.
    virtual int idLevel(int connector) const;
    // The sensor's 24LC64 (8192 bytes), null when it has none.
    virtual uint8_t* eeprom() { return nullptr; }
    // A byte written to the 24LC64 over the sensor bus.
    virtual void eepromWrite(int address, uint8_t value) { eeprom()[address] = value; }
    // A write to the sensor's I/O expander (PCF8574A when `typeA`); false
    // when no such expander answers.
    virtual bool latchWrite(bool typeA, uint8_t value);
    // The chopped result pair of chop number `chop` (from 1).
    virtual void cwWords(uint64_t chop, uint32_t& lowGain, uint32_t& highGain);
    // After cwWords: the CW ADC's overload flag, and whether the over-range
    // comparator fired (it raises the channel's over-range interrupt).
    virtual bool cwOverload() const { return false; }
    virtual bool overRange() const { return false; }
    // Output words of the calibration and temperature ADCs.
    virtual uint32_t calAdcWord() { return 0; }
    virtual uint32_t tempAdcWord() { return 0; }
    // Called under the bus lock after a channel output changed.
    virtual void outputsChanged(const MbChannelOutputs&) {}
};

constexpr int MB_ADC_CHANNELS = 14;
constexpr int MB_ADC_UNSET = -1000000;

// The law of a channel's CW front end while its input is on the range
// calibrator (motherboard.conf keys cw_compression_a ... cw_seed_a, and _b
// for channel B; the defaults: linear, no lag, no noise, ratio 100).  All
// levels are fractions of the CW ADC's full scale (2^31 counts, 2^30 at the
// T-Series chop rate), which is the scale of the channel's CW readings.  At
// each chop, in this order:
//   1. the calibrator's level L: see MB_RANGE_CAL_COUNTS_PER_CODE below;
//   2. the lag: the level followed, y, moves towards L as a first-order
//      step response with time constant `timeConstant` (seconds) over the
//      time from the last chop to this one, on the chops' exact times of
//      the kernel clock: y = L + (y' - L) * exp(-dt / timeConstant), y' the
//      last chop's y.  Chop k of a run of the chopper is due k chop
//      periods after the tick the run started at; the period is 179 counts
//      of a 78125 Hz clock at the T-Series rate, 358 at the other.  A
//      change of the calibrator's level (its data word, the attenuator)
//      takes effect from the last chop made before it; the first chop on
//      the calibrator, one after a change of chop rate, and every chop
//      while the time constant is 0 take y = L;
//   3. the noise: u = y + noise * z, z a fresh standard Gaussian sample
//      (Box-Muller on a splitmix64 sequence, both chosen); the sequence
//      starts again from `seed` whenever the conditions are set or read;
//   4. the compression: the low-gain word's level w = u * (1 - compression
//      * |u|), so that 0.02 is 2 % compression at full scale (chosen; kept
//      monotonic up to full scale by limiting it to 0..0.5);
//   5. the words: the low-gain word w, the high-gain word w times the true
//      ratio of the two amplifiers `gainRatio` (with its wobble, below),
//      each rounded to counts and clipped at the ADC's ends.
struct MbCwLaw {
    double compression = 0.0;    // cw_compression: 0 to 0.5
    double gainRatio = 100.0;    // cw_gain_ratio: above 0 (also scales the heads' high-gain words)
    double timeConstant = 0.0;   // cw_time_constant: seconds, 0 or more
    double noise = 0.0;          // cw_noise: rms, fraction of full scale, 0 or more
    uint64_t seed = 1;           // cw_seed
};

// Conditions of the board (motherboard.conf): power, cooling, the
// housekeeping inputs and the CW front ends' law.
struct MbConditions {
    bool ac = true;                 // mains present
    bool battery = true;            // battery fitted
    int batteryCharge = 100;        // %
    int batteryCapacity = 4400;     // remaining, mAh
    int batteryRunTime = 600;       // run time to empty, minutes
    int batteryTemperature = 25;    // degrees C
    int batteryVoltage = 12000;     // mV
    int batteryCurrent = 0;         // mA, negative while discharging
    uint16_t batteryAlarms = 0;     // extra BatteryStatus bits (over-charged 0x8000, over-temperature 0x1000, ...)
    bool fanFailed = false;
    bool overTemperature = false;
    // A cable from the rear Trig Out to Trig In.  Chosen: none, so that a
    // source on Trig In (a pulse train in sensors.conf) reaches the boards.
    bool trigLoopbackCable = false;
    // Housekeeping ADC inputs the self test checks (the rails read their
    // nominal values): the real-time clock's battery, and the reference
    // calibrator's two test points while the calibrator is on.
    int rtcBatteryVoltage = 3000;   // mV
    int refTp1On = 4100;            // mV
    int refTp2On = -2600;           // mV
    // Any housekeeping ADC input set outright, in mV at the converter's input
    // (before the firmware's scaling), by the channel's keyword of the
    // service query: adc_pls1pt5vts ... adc_intfscale (mbAdcKeys).
    // MB_ADC_UNSET: the model's own input.
    int adcInputMv[MB_ADC_CHANNELS] = {MB_ADC_UNSET, MB_ADC_UNSET, MB_ADC_UNSET, MB_ADC_UNSET, MB_ADC_UNSET,
                                       MB_ADC_UNSET, MB_ADC_UNSET, MB_ADC_UNSET, MB_ADC_UNSET, MB_ADC_UNSET,
                                       MB_ADC_UNSET, MB_ADC_UNSET, MB_ADC_UNSET, MB_ADC_UNSET};
    MbCwLaw cw[2];                  // channels A and B
};
// The motherboard.conf keys of the housekeeping ADC's channels, in channel order.
extern const char* const mbAdcKeys[MB_ADC_CHANNELS];

// Faults of the SMBus engine for tests.
enum class MbSmbusFault { None, Error, MissingStop };

// One I2C transfer of a channel's engine; a read is the address write
// (addr, two address bytes) followed by the read (addr | 1, bytes read).
struct MbI2cStats {
    std::vector<I2cTransfer> transfers;
    unsigned stops = 0;
    unsigned receiveWords = 0;
};

// ---- installing ---------------------------------------------------------------------
// Lays the motherboard on the bus in its power-on state (replacing one
// installed before) and starts its task when the kernel runs.  With
// `confFile`, motherboard.conf in the state folder sets the conditions: it is
// written with the defaults when missing and read again when it changes
// (watched, platform/file_watch.h).
void motherboardInstall(bool confFile = false);
void motherboardRemove();
bool motherboardInstalled();

// ---- driving it (tests and the channel models) ----------------------------------------
// Plugs `fe` (not owned; null: unplugs) into a channel: `fe` is told the
// channel's outputs, the connectors' delta bits are set and the
// sensor-change interrupt is raised when enabled.
void motherboardPlug(int channel, MbSensorFrontEnd* fe);
// The same plug for a caller holding a host lock that a task may wait for
// (raising the interrupt is a switch point): true when the caller owes
// motherboardRaiseInterrupt() once it has let go of that lock.
bool motherboardPlugHeld(int channel, MbSensorFrontEnd* fe);
void motherboardRaiseInterrupt();
void motherboardOverRange(int channel);
void motherboardSetOverload(int channel, bool overload);
void motherboardSetTriggerStatus(bool active);
// The trigger control word as last written (0 while no motherboard is
// installed): bits 0-1 route the acquisition boards' trigger input.
uint16_t motherboardTriggerControl();
// The rear Trig Out at board sample `n`, as the trigger control's output
// selection drives it: 1 low, 2 high, 0 the 10 MHz time base (chosen: a
// level that changes at every sample), 3 the trigger source (chosen: low,
// the model drives no trigger source out).
bool motherboardTrigOut(uint64_t n);
// What Trig In carries while the loop-back cable is in (null without it).
const std::function<bool(uint64_t)>* motherboardTrigInCable();
// The code last written to recorder output 1 (recorder 0) or 2 (recorder 1);
// 0 while no motherboard is installed.
uint16_t motherboardRecorderOut(int recorder);
MbChannelOutputs motherboardOutputs(int channel);
// Runs the model's per-tick work now (due chops, ended conversions, the
// conditions file); the model does this every tick.
void motherboardService();
// A routine run at the start of the model's per-tick work, once a tick,
// outside the bus lock (the sensor heads' input file watches through it):
// like the rest of that work, in interrupt context while the CPU is idle,
// else in tMbModel; it makes no blocking kernel call.  Null: none.
// `waiting` says whether the hook has work at the next tick; the model rests
// between ticks only while it says no (null: the hook works at every tick),
// and the hook's owner wakes it (motherboardWakeTicks) once work comes.
void motherboardSetServiceHook(void (*hook)(), bool (*waiting)() = nullptr);
// Work came for the model's next tick (a file it watches changed): a model
// resting between ticks is served at every tick again.  Any thread, no lock
// held that the kernel takes.
void motherboardWakeTicks();

// The chopped result pair of a channel with no sensor front end plugged: a
// constant pair (0, 0 until set), until sensor heads deliver their own.
void motherboardSetCwWords(int channel, uint32_t lowGain, uint32_t highGain);

// The true ratio of a channel's high-gain to low-gain CW amplifier
// (MbCwLaw::gainRatio of the conditions).  While the channel's CW input is
// switched to the range calibrator (path control bit 2 low) and the
// calibrator's DAC runs, the CW front end sees the calibrator's level in
// place of the sensor, through the law of MbCwLaw.  While the input is
// switched to the calibrator with its DAC stopped, a plugged sensor is cut
// off and the words are 0.
void motherboardSetCwGainRatio(int channel, double ratio);
// A wobble of that ratio on the range calibrator, peak to peak as a fraction
// of it (0 until set, and after the power-on state): the ratio is
// (1 - spread / 2) and (1 + spread / 2) times the true one in turn, for
// MB_RANGE_CAL_SPREAD_CHOPS chops each (chosen: about 0.23 s at the T-Series
// chop rate, long beside the slow CW filter, so that each half settles in
// the readings).
void motherboardSetCwGainSpread(int channel, double spread);
constexpr uint64_t MB_RANGE_CAL_SPREAD_CHOPS = 100;
// The range calibrator's level in low-gain CW ADC counts: its DAC code (the
// positive data word, signed) times MB_RANGE_CAL_COUNTS_PER_CODE, divided
// by MB_RANGE_CAL_ATTENUATION while the channel's input attenuator is in
// (bit 5 of the routing word for A, bit 6 for B), halved at the T-Series
// chop rate; as a fraction of full scale, code * 117.5 / 2^31 (/ 153.7).
// Both constants chosen, so that the CW path check's levels fall in the
// middle of its windows.
constexpr double MB_RANGE_CAL_COUNTS_PER_CODE = 117.5;
constexpr double MB_RANGE_CAL_ATTENUATION = 153.7;
constexpr uint16_t MB_RANGE_CAL_ATTEN_A = 0x20, MB_RANGE_CAL_ATTEN_B = 0x40;

// The power reference output: a 50 MHz source, on while the reference
// calibrator register holds a non-zero word (0xFFFF on, 0 off); 1.000 mW with
// both potentiometers at the factory setting, moved by each count from it
// by the steps above.
struct MbReferenceSource {
    bool on = false;
    double watts = 1.0e-3;
    double hertz = 50.0e6;
};
MbReferenceSource motherboardReferenceSource();
// The wipers of the coarse (0) and fine (1) potentiometers.
uint16_t motherboardRefCalPot(int pot);

// The image a channel's board EEPROM file starts with when it is created: a
// calibrated board in format 1 (17 response points, gain ratio 31.0,
// switch point 650).
std::vector<uint8_t> motherboardBoardEepromImage(int channel);

// Chops raised per channel, and result pairs replaced before the interrupt
// handler read them.
uint64_t motherboardChops(int channel);
uint64_t motherboardChopOverruns(int channel);

MbConditions motherboardConditions();
void motherboardSetConditions(const MbConditions& c);
void motherboardSetSmbusFault(MbSmbusFault fault);
unsigned motherboardSmbusTransactions();

MbI2cStats motherboardI2c(int channel);
void motherboardClearI2c(int channel);

// Display controller GPIO register (bit 0: LVDS line GP0).
uint32_t motherboardDisplayGpio();
// Times the power-off bit was written; the routine runs on each.
unsigned motherboardPowerOffs();
void motherboardSetPowerOffRoutine(void (*routine)());

// The real-time clock against the host clock, in seconds.
int64_t motherboardRtcOffset();

// The configuration flash.
std::vector<uint8_t> motherboardConfigFlash();
uint64_t motherboardConfigFlashErases();
// The next `count` programs of the flash's byte 0 store it with bit 0 inverted.
void motherboardConfigFlashSpoilPrograms(unsigned count);
