#include "platform/motherboard.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/board_host.h"
#include "platform/ext_irq.h"
#include "platform/file_watch.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/lcd.h"
#include "platform/service_test_hw.h"
#include "platform/motherboard_parts.h"
#include "platform/sys_lib.h"

using namespace mbreg;

int MbSensorFrontEnd::idLevel(int) const { return MB_OPEN_CONNECTOR_LEVEL; }
bool MbSensorFrontEnd::latchWrite(bool, uint8_t) { return false; }
void MbSensorFrontEnd::cwWords(uint64_t, uint32_t& lowGain, uint32_t& highGain) { lowGain = highGain = 0; }

namespace {

constexpr uint16_t kFpgaVersion = 0x0105;             // chosen
constexpr uint64_t kConversionNs = 1'000'000;         // peak path ADCs
constexpr uint64_t kChopClockHz = 78125;              // chop period: 179 (T-Series) or 358 of these
constexpr int kModelPriority = 255;
constexpr uint16_t kHostIntBit = 0x0004;

// Housekeeping ADC inputs in volts (channel order of the register map) of a
// healthy revision 1 board; the fan input follows the fan drive.
constexpr double kAdcInputs[14] = {1.2, 1.25, 1.65, 5.0 / 4.4, 12.0 / 7.8, 0.0, (-5.0 + 11.22) / 4.4,
                                   (-12.0 + 22.44) / 7.8, 1.263, 1.263, 0.0, 1.25, 0.0, 2.4999};

struct PeakAdc {
    bool converting = false;
    uint64_t startNs = 0;
    uint64_t startService = 0;
};

struct Channel {
    MbChannelOutputs out;
    MbSensorFrontEnd* fe = nullptr;
    MbSensorFrontEnd none;
    uint16_t threshold[2] = {0, 0};
    uint16_t delta = 0;                 // bit 0 front, bit 1 rear
    bool overload = false;
    uint32_t cwLow = 0, cwHigh = 0;
    uint32_t constLow = 0, constHigh = 0;   // the pair without a front end
    double gainSpread = 0.0;            // peak-to-peak wobble of the amplifiers' ratio on the range calibrator
    MbCwFrontEnd cw;                    // the CW front end's state on the range calibrator
    PeakAdc adc[2];                     // temperature, calibration
    // chopping
    bool chopping = false;
    bool restart = false;
    uint64_t startUnits = 0, periodUnits = 0, done = 0;
    uint64_t chops = 0, overruns = 0;
    std::unique_ptr<MbEeprom> eeprom;
    std::unique_ptr<MbI2cEngine> i2c;

    MbSensorFrontEnd& sensor() { return fe ? *fe : none; }
};

class Board;

// Device models mapped on the bus; each forwards to the board.
struct FpgaDev : BusDevice {
    Board* b;
    uint32_t read(uint32_t off, int width) override;
    void write(uint32_t off, int width, uint32_t v) override;
};
// The NV RAM is the host's NV RAM window, looked up at each access: the
// window may be closed (a power-down of the host layer) and mapped again.
// Without it the RAM reads all ones and keeps nothing.
struct NvRamDev : BusDevice {
    static uint8_t* window() {
        auto* w = static_cast<uint8_t*>(os_nvRamWindow(0));
        return w != nullptr && os_nvRamWindowSize() >= MB_NVRAM_SIZE ? w : nullptr;
    }
    uint32_t read(uint32_t off, int width) override {
        uint8_t* mem = window();
        uint32_t v = 0;
        for (int i = 0; i < width; ++i) v = (v << 8) | (mem ? mem[off + i] : 0xFF);
        return v;
    }
    void write(uint32_t off, int width, uint32_t v) override {
        uint8_t* mem = window();
        if (mem == nullptr) return;
        for (int i = width - 1; i >= 0; --i, v >>= 8) mem[off + i] = static_cast<uint8_t>(v);
    }
};
struct GraphicsDev : BusDevice {
    uint32_t read(uint32_t off, int width) override {
        uint32_t v = 0;
        for (int i = 0; i < width; ++i) v = (v << 8) | lcdMemory()[off + i];
        return v;
    }
    void write(uint32_t off, int width, uint32_t v) override {
        for (int i = width - 1; i >= 0; --i, v >>= 8) lcdMemory()[off + i] = static_cast<uint8_t>(v);
    }
};
struct DisplayRegsDev : BusDevice {
    uint32_t gpio = 0;
    uint32_t read(uint32_t off, int) override { return off == DISPLAY_GPIO ? gpio : 0; }
    void write(uint32_t off, int width, uint32_t v) override {
        if (off == DISPLAY_GPIO && width == 4) gpio = v;
    }
};
struct HostFpgaDev : BusDevice {
    Board* b;
    uint32_t read(uint32_t off, int width) override;
    void write(uint32_t off, int width, uint32_t v) override;
};

// The model rests between ticks (kernelTickRoutineRest) while a tick would
// find nothing to do; work for a tick (a bus write, a watched file's event)
// wakes it.
std::atomic<bool> modelRests{false};
// The tick whose service a resting model with nothing to do left undone at
// a busy CPU, instead of waking tMbModel for it (UINT64_MAX: none).  Work
// that comes during that tick asks for the service at once, between ticks
// (on the simulated clock once the tasks of the tick are done, as tMbModel
// would have served it).
std::atomic<uint64_t> owedTick{UINT64_MAX};
void wakeTicks();
void workCame();

class Board {
public:
    explicit Board(bool confFile)
        : rtc(hostStatePath("rtc_offset")), flash(hostStatePath("m25p80.bin")) {
        const char* names[2] = {"mb_eeprom_a.bin", "mb_eeprom_b.bin"};
        for (int c = 0; c < 2; ++c) {
            ch[c].eeprom = std::make_unique<MbEeprom>(hostStatePath(names[c]), 4096, motherboardBoardEepromImage(c));
            ch[c].i2c = std::make_unique<MbI2cEngine>(*ch[c].eeprom);
        }
        fpga.b = this;
        host.b = this;
        if (confFile) {
            confPath = hostStatePath("motherboard.conf");
            confWatch = std::make_unique<FileWatch>(confPath);
            confWatch->notify(wakeTicks);
            struct stat st {};
            if (::stat(confPath.c_str(), &st) != 0) mbWriteConditions(confPath, smbus.conditions);
            checkConf();
        }
        conditionsSet();
        os_nvRamWindow(MB_NVRAM_SIZE);
    }

    void install() {
        busMap(MB_WINDOW, MB_WINDOW_SIZE, &fpga);
        busMap(MB_NVRAM_BASE, MB_NVRAM_SIZE, &nvram);
        busMap(MB_DISPLAY_REGS, MB_DISPLAY_REGS_SIZE, &display);
        busMap(MB_GRAPHICS_MEM, LCD_MEM_SIZE, &graphics);
        busMap(MB_HOST_FPGA, MB_HOST_FPGA_SIZE, &host);
        serviceTestHwInstall();
    }
    void remove() {
        busUnmap(&fpga);
        busUnmap(&nvram);
        busUnmap(&display);
        busUnmap(&graphics);
        busUnmap(&host);
        serviceTestHwRemove();
    }

    // ---- registers -----------------------------------------------------------------
    uint16_t reg(uint32_t off) const { return regs[(off / 2) & 0xFF]; }

    uint32_t read(uint32_t off, int width) {
        if (width == 4) {
            for (int c = 0; c < 2; ++c) {
                uint32_t base = c ? CW_RESULT_B : CW_RESULT_A;
                if (off == base) return ch[c].cwLow;
                if (off == base + 4) return ch[c].cwHigh;
            }
            if (off == I2C_A || off == I2C_B) return ch[off == I2C_B].i2c->read(0, 4);
            return static_cast<uint32_t>(read16(off)) << 16 | read16(off + 2);
        }
        if (width == 1) return (read16(off & ~1u) >> ((off & 1) ? 0 : 8)) & 0xFF;
        return read16(off);
    }

    uint16_t read16(uint32_t off) {
        if (off < RTC_READ0) return rtc.writeWord(static_cast<int>(off / 2));
        if (off < RTC_READ0_END) return rtc.read(static_cast<int>((off - RTC_READ0) / 2));
        if (off >= ADC_FIRST && off < ADC_FIRST_END) return adcRaw(static_cast<int>((off - ADC_FIRST) / 2));
        if (off == OVERLOAD_A || off == OVERLOAD_B) return ch[off == OVERLOAD_B].overload ? 1 : 0;
        for (int c = 0; c < 2; ++c) {
            uint32_t base = c ? CW_RESULT_B : CW_RESULT_A;
            if (off >= base && off < base + 8) {
                uint32_t w = off < base + 4 ? ch[c].cwLow : ch[c].cwHigh;
                return static_cast<uint16_t>((off & 2) ? w : w >> 16);
            }
            uint32_t adc = c ? PEAK_ADC_B : PEAK_ADC_A;
            if (off >= adc && off < adc + 16) return peakAdcRead(ch[c], off - adc);
            uint32_t i2c = c ? I2C_B : I2C_A;
            if (off >= i2c && off < i2c + 0xE) return static_cast<uint16_t>(ch[c].i2c->read(off - i2c, 2));
        }
        if (off == SENSOR_STATUS_A || off == SENSOR_STATUS_B) return ch[off == SENSOR_STATUS_B].delta;
        if (off == INT_STATUS) {   // reading clears the pending sources
            uint16_t s = pending;
            pending = 0;
            return s;
        }
        if (off == TRIG_IN_STATUS) return trigStatus ? 1 : 0;
        if (off == FPGA_VERSION) return kFpgaVersion;
        if (off >= SMBUS && MbSmbus::owns(off - SMBUS)) return smbus.read(off - SMBUS);
        if (off == DAC_WRITE_STAT) return 0;
        if (off == GENERAL_CTRL) return generalCtrl();
        return reg(off);
    }

    void write(uint32_t off, int width, uint32_t v) {
        if (width == 1) {
            for (int c = 0; c < 2; ++c)
                if (off == (c ? I2C_B : I2C_A)) ch[c].i2c->write(0, 1, v);
            return;
        }
        if (width == 4) {
            write16(off, static_cast<uint16_t>(v >> 16));
            write16(off + 2, static_cast<uint16_t>(v));
            return;
        }
        write16(off, static_cast<uint16_t>(v));
    }

    void write16(uint32_t off, uint16_t v) {
        if (off < RTC_READ0) {
            rtc.write(static_cast<int>(off / 2), v);
            return;
        }
        for (int c = 0; c < 2; ++c) {
            uint32_t i2c = c ? I2C_B : I2C_A;
            if (off >= i2c && off < i2c + 0xE) {
                ch[c].i2c->write(off - i2c, 2, v);
                return;
            }
        }
        if (off >= SMBUS && MbSmbus::owns(off - SMBUS)) smbus.write(off - SMBUS, v);
        regs[(off / 2) & 0xFF] = v;
        if (off == INT_STATUS) {
            enableMask = v;
            updateChopping();
            deferRaiseIfAsserted();
            return;
        }
        if (off >= LEVEL_DETECT_A_FRONT && off < LEVEL_DETECT_A_FRONT + 8) {
            int idx = static_cast<int>((off - LEVEL_DETECT_A_FRONT) / 2);
            setThreshold(ch[idx / 2], idx % 2, v);
            return;
        }
        if (off == REF_CAL_POT_STROBE) {
            refCalPotCommand();
            return;
        }
        if (off == GENERAL_CTRL && (v & MB_GC_POWER_OFF)) {
            ++powerOffs;
            if (powerOffRoutine != nullptr) powerOffRoutine();
        }
        if (sharedOutput(off, v)) {
            for (auto& c : ch) c.sensor().outputsChanged(c.out);
            return;
        }
        for (int c = 0; c < 2; ++c)
            if (channelOutput(ch[c], c, off, v)) {
                updateChopping();
                ch[c].sensor().outputsChanged(ch[c].out);
            }
    }

    // The strobe runs the command byte on the potentiometer it names.
    void refCalPotCommand() {
        const uint16_t command = reg(REF_CAL_POT_COMMAND);
        uint16_t& wiper = refCalPot[command & 1];
        switch (command & 0xF0) {
        case 0xB0: wiper = reg(REF_CAL_POT_DATA) & 0x3FF; break;
        case 0x90: regs[(REF_CAL_POT_DATA / 2) & 0xFF] = wiper; break;
        default: break;   // 0x20 stores the wiper (kept as set), 0 is idle
        }
    }

    // Stores an output word both channels share; false when `off` is none of them.
    bool sharedOutput(uint32_t off, uint16_t v) {
        for (Channel& c : ch) {
            MbChannelOutputs& o = c.out;
            auto half = [v](uint32_t& w, bool high) {
                w = high ? (w & 0xFFFF) | uint32_t(v) << 16 : (w & 0xFFFF0000) | v;
            };
            switch (off) {
            case REF_CALIBRATOR: o.refCalibrator = v; break;
            case RANGE_CAL_ROUTING: o.rangeCalRouting = v; break;
            case RANGE_CAL_DATA: half(o.rangeCalPositive, true); break;
            case RANGE_CAL_DATA + 2: half(o.rangeCalPositive, false); break;
            case RANGE_CAL_DATA + 4: half(o.rangeCalNegative, true); break;
            case RANGE_CAL_DATA + 6: half(o.rangeCalNegative, false); break;
            case RANGE_CAL_CTRL: o.rangeCalCtrl = v; break;
            case RANGE_CAL_START: o.rangeCalRunning = (v & 1) != 0; break;
            default: return false;
            }
        }
        return true;
    }

    // Stores a channel's output word; false when `off` is none of them.
    bool channelOutput(Channel& c, int n, uint32_t off, uint16_t v) {
        const mbreg::Channel& r = kChannels[n];
        const uint32_t level = r.CHOP_LEVEL, dac = r.PEAK_DAC, adc = r.PEAK_ADC, wexel = r.WEXEL_DAC;
        MbChannelOutputs& o = c.out;
        if (off == level) o.chopLevel1 = v;
        else if (off == level + 2) o.chopLevel2 = v;
        else if (off == r.CHOPPER_CTRL) o.chopperCtrl = v;
        else if (off == r.PATH_CTRL) o.pathCtrl = v;
        else if (off == r.METER_LATCH) o.meterLatch = v;
        else if (off == dac) o.calDac = v;
        else if (off == dac + 2) o.inputOffsetDac = v;
        else if (off == dac + 4) o.lowGainDac = v;
        else if (off == dac + 6) o.highGainDac = v;
        else if (off == wexel) o.wexelLowGainDac = v;
        else if (off == wexel + 2) o.wexelHighGainDac = v;
        else if (off == wexel + 4) o.wexelCwIsoDac = v;
        else if (off == RANGE_CAL_DAC_INPUT) o.rangeCalDacInput = v;
        else if (off == RANGE_CAL_DAC_CTRL) o.rangeCalDacCtrl = v;
        else if (off == adc + 4 || off == adc + 12) {
            PeakAdc& a = c.adc[off == adc + 12];
            if (v & 2) a.converting = false;   // restart
            else if (v & 1) a = {true, hostCpuSpentNs(), serviceCount};
            return false;
        } else return false;
        return true;
    }

    uint16_t generalCtrl() const {
        const MbConditions& k = smbus.conditions;
        uint16_t v = reg(GENERAL_CTRL) & ~(MB_GC_AC_PRESENT | MB_GC_OVER_TEMP_N | MB_GC_FAN_FAIL_N);
        if (k.ac) v |= MB_GC_AC_PRESENT;
        if (!k.overTemperature) v |= MB_GC_OVER_TEMP_N;
        if (!k.fanFailed) v |= MB_GC_FAN_FAIL_N;
        return v;
    }

    uint16_t adcRaw(int channel) const {
        const MbConditions& k = smbus.conditions;
        double volts = kAdcInputs[channel];
        // The fan's drive: 2.0 V at full drive, 1.2 V at normal drive, none when it failed (chosen).
        if (channel == 5) volts = k.fanFailed ? 0.0 : (reg(GENERAL_CTRL) & MB_GC_FAN_DRIVE) ? 2.0 : 1.2;
        if (channel == 10) volts = k.rtcBatteryVoltage / 1000.0 / 3.0;
        // The reference test points, scaled (v - 1.263) * 9.5: 10.5 V with the
        // calibrator off, the conditions' levels with it on (chosen).
        if (channel == 8 || channel == 9) {
            double tp = ch[0].out.refCalibrator == 0 ? 10500 : channel == 8 ? k.refTp1On : k.refTp2On;
            volts = 1.263 + tp / 1000.0 / 9.5;
        }
        if (k.adcInputMv[channel] != MB_ADC_UNSET) volts = k.adcInputMv[channel] / 1000.0;
        double raw = volts / 2.5 * 65536.0;
        return static_cast<uint16_t>(raw < 0 ? 0 : raw > 65535 ? 65535 : raw);
    }

    uint16_t peakAdcRead(Channel& c, uint32_t at) {
        PeakAdc& a = c.adc[at >= 8];
        if (a.converting && (hostCpuSpentNs() - a.startNs >= kConversionNs || serviceCount > a.startService))
            a.converting = false;
        switch (at % 8) {
        case 0: return static_cast<uint16_t>((at >= 8 ? c.sensor().calAdcWord() : c.sensor().tempAdcWord()) >> 16);
        case 2: return static_cast<uint16_t>(at >= 8 ? c.sensor().calAdcWord() : c.sensor().tempAdcWord());
        case 6: return a.converting ? 0 : 1;
        default: return 0;
        }
    }

    // ---- sensor detection ----------------------------------------------------------------
    // A threshold write re-arms the connector: its delta bit is set when the
    // comparison (level above threshold) turns true with the new threshold,
    // and cleared otherwise.  A plug or unplug sets it (below).
    void setThreshold(Channel& c, int connector, uint16_t t) {
        int level = c.sensor().idLevel(connector);
        bool before = level > c.threshold[connector];
        c.threshold[connector] = t & 0x3FF;
        bool after = level > c.threshold[connector];
        uint16_t bit = static_cast<uint16_t>(1u << connector);
        c.delta = static_cast<uint16_t>((!before && after) ? (c.delta | bit) : (c.delta & ~bit));
    }

    bool plug(int n, MbSensorFrontEnd* fe) {
        Channel& c = ch[n];
        int before[2] = {c.sensor().idLevel(0), c.sensor().idLevel(1)};
        c.fe = fe;
        c.i2c->setSensor(fe);
        c.sensor().outputsChanged(c.out);   // a new front end meets the outputs as they are
        uint16_t bits = 0;
        for (int k = 0; k < 2; ++k)
            if (c.sensor().idLevel(k) != before[k]) bits |= static_cast<uint16_t>(1u << k);
        if (bits == 0) bits = 1;
        c.delta |= bits;
        return addPending(n ? MB_INT_SENSOR_B : MB_INT_SENSOR_A);
    }

    // ---- interrupts ----------------------------------------------------------------------
    bool lineEnabled() const {
        return (hostRegs[HOST_INT_ENABLE / 2] & kHostIntBit) && (hostRegs[HOST_INT_POLARITY / 2] & kHostIntBit);
    }
    // Marks sources pending (those enabled); true when the line to the
    // processor has just been asserted.
    bool addPending(uint16_t bits) {
        bool before = pending != 0;
        pending |= bits & enableMask;
        return !before && pending != 0 && lineEnabled();
    }
    void deferRaiseIfAsserted() {
        if (pending != 0 && lineEnabled()) raiseLater = true;
    }

    // ---- chopping ----------------------------------------------------------------------
    void updateChopping() {
        for (int n = 0; n < 2; ++n) {
            Channel& c = ch[n];
            bool on = (c.out.chopperCtrl & 1) && (enableMask & (n ? MB_INT_CHOP_B : MB_INT_CHOP_A));
            uint64_t period = (c.out.chopperCtrl & 4) ? 179 : 358;
            if (on && (!c.chopping || period != c.periodUnits)) c.restart = true;
            c.chopping = on;
            c.periodUnits = period;
        }
    }

    // When channel c's next chop is due (UINT64_MAX: it does not chop).
    static uint64_t chopDue(const Channel& c, uint64_t rate) {
        return c.chopping && !c.restart ? c.startUnits + (c.done + 1) * c.periodUnits * rate : UINT64_MAX;
    }

    // The next chop due by `nowUnits`: its channel, or -1.
    int nextChop(uint64_t nowUnits, uint64_t rate) const {
        int best = -1;
        uint64_t bestAt = UINT64_MAX;
        for (int n = 0; n < 2; ++n) {
            const uint64_t at = chopDue(ch[n], rate);
            if (at <= nowUnits && at < bestAt) best = n, bestAt = at;
        }
        return best;
    }

    // When the next chop of any channel is due (UINT64_MAX: none).
    uint64_t nextChopDue(uint64_t rate) const { return std::min(chopDue(ch[0], rate), chopDue(ch[1], rate)); }

    // Makes one chop of channel n: its results and its interrupt.
    bool chop(int n, uint64_t rate) {
        Channel& c = ch[n];
        ++c.done;
        ++c.chops;
        uint16_t bit = n ? MB_INT_CHOP_B : MB_INT_CHOP_A;
        if (pending & bit) ++c.overruns;
        bool rise = false;
        if (rangeCalOnInput(c)) {
            rangeCalWords(c, n, c.startUnits + c.done * c.periodUnits * rate, double(rate * kChopClockHz));
        } else if (c.fe != nullptr && rangeCalSwitchedIn(c)) {
            c.cwLow = c.cwHigh = 0;   // the head is cut off; the stopped calibrator gives nothing
            c.overload = false;
        } else if (c.fe != nullptr) {
            c.fe->cwWords(c.chops, c.cwLow, c.cwHigh);
            c.cwHigh = scaledHighGain(c, smbus.conditions.cw[n].gainRatio, c.cwHigh);
            c.overload = c.fe->cwOverload();
            if (c.fe->overRange()) rise = addPending(n ? MB_INT_OVERRANGE_B : MB_INT_OVERRANGE_A);
        } else {
            c.cwLow = c.constLow;
            c.cwHigh = c.constHigh;
        }
        if (!rangeCalOnInput(c)) c.cw.leave();
        return addPending(bit) || rise;
    }

    // The channel's CW input is switched to the range calibrator (the
    // path control's bit 2 is active low), away from the sensor.
    static bool rangeCalSwitchedIn(const Channel& c) { return (c.out.pathCtrl & 0x4) == 0; }
    // And the calibrator's DAC runs.
    static bool rangeCalOnInput(const Channel& c) { return rangeCalSwitchedIn(c) && c.out.rangeCalRunning; }
    // The CW ADC's top word: full scale, halved at the T-Series chop rate.
    static double cwTop(const Channel& c) { return (c.out.chopperCtrl & 0x4) ? 1073741823.0 : 2147483647.0; }
    static uint32_t cwWord(double w, double top) { return static_cast<uint32_t>(static_cast<int32_t>(std::clamp(std::round(w), -top - 1, top))); }
    // The heads deliver their high-gain word at the nominal ratio of 100;
    // the board's true ratio scales it.
    static uint32_t scaledHighGain(const Channel& c, double ratio, uint32_t high) {
        if (ratio == 100.0) return high;
        return cwWord(static_cast<int32_t>(high) * (ratio / 100.0), cwTop(c));
    }
    // The true ratio the range calibrator's level meets: its wobble, when
    // set, puts it spread / 2 below and above the ratio in turn, for
    // MB_RANGE_CAL_SPREAD_CHOPS chops each.
    static double rangeCalRatio(const Channel& c, double ratio) {
        if (c.gainSpread == 0.0) return ratio;
        const bool above = (c.chops / MB_RANGE_CAL_SPREAD_CHOPS) & 1;
        return ratio * (1.0 + (above ? 0.5 : -0.5) * c.gainSpread);
    }
    // The range calibrator's chopped level on the CW input (see
    // motherboard.h): its positive data word times the counts per code,
    // through the channel's input attenuator when that is in, halved at the
    // T-Series chop rate like a head's words, then the front end's law for
    // the chop at `units`.
    void rangeCalWords(Channel& c, int n, uint64_t units, double unitsPerSecond) {
        double scale = (c.out.chopperCtrl & 0x4) ? 0.5 : 1.0;
        scale *= MB_RANGE_CAL_COUNTS_PER_CODE;
        if (c.out.rangeCalRouting & (n ? MB_RANGE_CAL_ATTEN_B : MB_RANGE_CAL_ATTEN_A)) scale /= MB_RANGE_CAL_ATTENUATION;
        const MbCwLaw& law = smbus.conditions.cw[n];
        const double top = cwTop(c);
        double low = 0, high = 0;
        c.cw.levels(law, rangeCalRatio(c, law.gainRatio), static_cast<int32_t>(c.out.rangeCalPositive) * scale,
                    top + 1.0, units, unitsPerSecond, low, high);
        c.cwLow = cwWord(low, top);
        c.cwHigh = cwWord(high, top);
        c.overload = false;
    }

    // The conditions were set or read: the noise sequences start again.
    void conditionsSet() {
        for (int n = 0; n < 2; ++n) ch[n].cw.restartNoise(smbus.conditions.cw[n].seed);
    }

    // Work for the next tick: a channel that chops or is to start, an
    // interrupt to raise, a peak conversion running, or an event of the
    // conditions file waiting.
    bool tickWork() const {
        for (const Channel& c : ch)
            if (c.chopping || c.restart || c.adc[0].converting || c.adc[1].converting) return true;
        return raiseLater || (confWatch && confWatch->eventsWaiting());
    }

    void checkConf() {
        if (confPath.empty() || !confWatch->changed()) return;
        struct stat st {};
        if (::stat(confPath.c_str(), &st) != 0) return;
        if (st.st_mtim.tv_sec == confStamp.tv_sec && st.st_mtim.tv_nsec == confStamp.tv_nsec && st.st_size == confSize)
            return;
        confStamp = st.st_mtim;
        confSize = st.st_size;
        mbReadConditions(confPath, smbus.conditions);
        conditionsSet();
        std::fprintf(stderr, "motherboard.conf taken\n");   // what a script waits for after a change
    }

    uint16_t regs[MB_WINDOW_SIZE / 2] = {};
    uint16_t refCalPot[2] = {REF_CAL_POT_FACTORY, REF_CAL_POT_FACTORY};   // coarse, fine
    uint16_t hostRegs[MB_HOST_FPGA_SIZE / 2] = {};
    uint16_t enableMask = 0;
    uint16_t pending = 0;
    bool raiseLater = false;
    bool trigStatus = false;
    uint64_t serviceCount = 0;
    uint64_t servedTick = UINT64_MAX;   // the tick whose once-a-tick work is done
    unsigned powerOffs = 0;
    void (*powerOffRoutine)() = nullptr;
    Channel ch[2];
    MbRtc rtc;
    MbSmbus smbus;
    MbSpiFlash flash;
    std::string confPath;
    std::unique_ptr<FileWatch> confWatch;   // of confPath, when there is one
    timespec confStamp{};
    off_t confSize = -1;
    FpgaDev fpga;
    NvRamDev nvram;
    GraphicsDev graphics;
    DisplayRegsDev display;
    HostFpgaDev host;
};

uint32_t FpgaDev::read(uint32_t off, int width) { return b->read(off, width); }
void FpgaDev::write(uint32_t off, int width, uint32_t v) {
    b->write(off, width, v);
    if (b->tickWork()) workCame();
}

uint32_t HostFpgaDev::read(uint32_t off, int) {
    uint16_t v = b->hostRegs[(off / 2) & 7];
    if (off / 2 == SPI_PINS / 2) v = static_cast<uint16_t>((v & ~0x40) | (b->flash.miso() ? 0x40 : 0));
    return v;
}

void HostFpgaDev::write(uint32_t off, int, uint32_t v) {
    b->hostRegs[(off / 2) & 7] = static_cast<uint16_t>(v);
    if (off / 2 == SPI_PINS / 2 || off / 2 == SPI_PIN_DIRECTION / 2)
        b->flash.pins(b->hostRegs[SPI_PINS / 2], b->hostRegs[SPI_PIN_DIRECTION / 2]);
    if (off == HOST_INT_ENABLE || off == HOST_INT_POLARITY) b->deferRaiseIfAsserted();
    if (b->tickWork()) workCame();
}

// Install and removal, one at a time: the board, the model's task and its
// wake-up.  The bus handlers and the model read the board without it.
std::mutex installLock;
// The board goes with motherboardRemove, not with the process's static
// objects: a kernel still running at exit (an instrument a test keeps for
// the whole process) calls the tick routine, which reads it, until the end.
std::unique_ptr<Board>& board = *new std::unique_ptr<Board>;
std::atomic<void (*)()> serviceHook{nullptr};
std::atomic<bool (*)()> hookWaiting{nullptr};

void wakeTicks() {
    if (modelRests.exchange(false)) kernelTickRoutineWake();
}

void workCame() {
    wakeTicks();
    const uint64_t owed = owedTick.exchange(UINT64_MAX);
    if (owed != UINT64_MAX && owed == kernelTickNow()) kernelTickRoutineAt(kernelTimeBase());
}

bool tickWorkLeft() {
    if (serviceHook.load() != nullptr) {
        bool (*waiting)() = hookWaiting.load();
        if (waiting == nullptr || waiting()) return true;
    }
    BusCycleLock g;
    return board->tickWork();
}

// After a whole service: rests when nothing is left for a tick, and looks
// once more after resting, for work that came meanwhile.
void restIfIdle() {
    if (modelRests.load() || kernelIsVirtual() || tickWorkLeft()) return;
    modelRests = true;
    kernelTickRoutineRest();
    if (tickWorkLeft()) wakeTicks();
}
std::atomic<uint64_t> hookedTick{UINT64_MAX};   // the tick whose service hook has run
TASK_ID modelTask = 0;
SEM_ID modelWake = nullptr;   // signal: work left by the tick routine for tMbModel
uint64_t modelSession = 0;

void raise() { extIrqRaise(EXT_IRQ_MOTHERBOARD_FPGA); }

// The model's clock: kChopClockHz * rate units a second, and the time base
// (25 MHz) in those units and back (rounded up, so the count is due by then).
constexpr uint64_t kTimeBaseHz = 25000000;

uint64_t unitsAt(uint64_t timeBase, uint64_t rate) {
    const uint64_t perSecond = kChopClockHz * rate;
    return timeBase / kTimeBaseHz * perSecond + timeBase % kTimeBaseHz * perSecond / kTimeBaseHz;
}

uint64_t timeBaseAt(uint64_t units, uint64_t rate) {
    const uint64_t perSecond = kChopClockHz * rate;
    return units / perSecond * kTimeBaseHz + (units % perSecond * kTimeBaseHz + perSecond - 1) / perSecond;
}

// Who serves the model: the tick routine, tMbModel, or a test at once.
enum class Service { AtTick, ByTask, Now };

// Serves the model at `tick`: its once-a-tick work (the service hook, then
// conditions, restarts, the deferred interrupt; only once a tick unless
// `Now`), then every chop due, one at a time, in the order of their times.
// On the real clock chops fall due by the time base, and the kernel calls
// the tick routine again when the next one is due within a tick, so that
// each comes at its own time (the firmware times its results by the time
// base it reads at a chop).
// At the tick (interrupt context) it serves only while the CPU is idle, as
// tMbModel would at once, and stops where a task is ready (one the tick, the
// hook or a chop's handler woke) while there is still work: false, and the
// rest is tMbModel's, after those tasks.
bool serviceAt(uint64_t tick, Service by) {
    auto cpuBusy = [by] { return by == Service::AtTick && !kernelCpuIdle(); };
    if (cpuBusy()) {
        if (by != Service::AtTick || !modelRests.load() || tickWorkLeft()) return false;
        owedTick = tick;   // resting with nothing to do: nothing for tMbModel unless work comes
        return true;
    }
    owedTick = UINT64_MAX;
    if (hookedTick.exchange(tick) != tick || by == Service::Now) {
        if (void (*hook)() = serviceHook.load(); hook != nullptr) hook();
        if (cpuBusy()) return false;
    }
    if (!board) return true;
    Board& b = *board;
    uint64_t rate = static_cast<uint64_t>(sysClkRateGet());
    const bool realClock = !kernelIsVirtual();
    uint64_t nowUnits = realClock ? unitsAt(kernelTimeBase(), rate) : tick * kChopClockHz;
    bool raiseNow = false;
    {
        BusCycleLock g;
        if (b.servedTick != tick || by == Service::Now) {
            b.servedTick = tick;
            ++b.serviceCount;
            b.checkConf();
            for (Channel& c : b.ch)
                if (c.chopping && c.restart) {
                    c.restart = false;
                    c.startUnits = nowUnits;
                    c.done = 0;
                }
            raiseNow = b.raiseLater;
            b.raiseLater = false;
        }
    }
    if (raiseNow) raise();
    auto chopDue = [&b, nowUnits, rate] {
        BusCycleLock g;
        return b.nextChop(nowUnits, rate) >= 0;
    };
    // One chop at a time; the tasks it wakes run before the next.  With none
    // due nothing is left for tMbModel, however busy the CPU.
    while (chopDue()) {
        if (cpuBusy()) return false;
        bool rise;
        {
            BusCycleLock g;
            int n = b.nextChop(nowUnits, rate);
            if (n < 0) break;
            rise = b.chop(n, rate);
        }
        if (rise) raise();
    }
    if (realClock) {
        uint64_t next;
        {
            BusCycleLock g;
            next = b.nextChopDue(rate);
        }
        if (next != UINT64_MAX) kernelTickRoutineAt(timeBaseAt(next, rate));
    }
    if (by != Service::Now) restIfIdle();
    return true;
}

// The tick routine: the model's work at each tick, in the thread that
// announces it while the CPU is idle; what a busy CPU leaves goes to tMbModel.
void modelTick(long) {
    if (!serviceAt(tickGet64(), Service::AtTick)) semGive(modelWake);
}

int modelEntry(long, long, long, long, long, long, long, long, long, long) {
    for (;;) {
        semTake(modelWake, WAIT_FOREVER);
        serviceAt(tickGet64(), Service::ByTask);
    }
}

}  // namespace

void motherboardInstall(bool confFile) {
    motherboardRemove();
    std::lock_guard<std::mutex> g(installLock);
    boardHostEnsure();
    board = std::make_unique<Board>(confFile);
    hookedTick = UINT64_MAX;   // a new kernel session counts its ticks from 0 again
    modelRests = false;        // and its tick routine sees every tick until it rests
    owedTick = UINT64_MAX;
    {
        BusCycleLock bl;
        board->install();
    }
    if (kernelRunning()) {
        modelWake = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        modelTask = taskSpawn("tMbModel", kModelPriority, 0, 8192, modelEntry);
        modelSession = kernelSession();
        kernelTickRoutineSet(modelTick, 0);
    }
}

void motherboardRemove() {
    std::lock_guard<std::mutex> g(installLock);
    if (modelTask != 0 && kernelRunning() && kernelSession() == modelSession) {
        kernelTickRoutineSet(nullptr, 0);
        taskDelete(modelTask);
        semDelete(modelWake);
    }
    modelTask = 0;
    modelWake = nullptr;
    if (!board) return;
    {
        BusCycleLock bl;
        board->remove();
    }
    board.reset();
}

bool motherboardInstalled() { return board != nullptr; }

void motherboardPlug(int channel, MbSensorFrontEnd* fe) {
    if (motherboardPlugHeld(channel, fe)) raise();
}

bool motherboardPlugHeld(int channel, MbSensorFrontEnd* fe) {
    BusCycleLock g;
    return board->plug(channel & 1, fe);
}

void motherboardRaiseInterrupt() { raise(); }

void motherboardOverRange(int channel) {
    bool rise;
    {
        BusCycleLock g;
        rise = board->addPending(channel ? MB_INT_OVERRANGE_B : MB_INT_OVERRANGE_A);
    }
    if (rise) raise();
}

void motherboardSetOverload(int channel, bool overload) {
    BusCycleLock g;
    board->ch[channel & 1].overload = overload;
}

void motherboardSetTriggerStatus(bool active) {
    BusCycleLock g;
    board->trigStatus = active;
}

MbChannelOutputs motherboardOutputs(int channel) {
    BusCycleLock g;
    return board->ch[channel & 1].out;
}

uint16_t motherboardTriggerControl() {
    BusCycleLock g;
    return board ? board->reg(TRIGGER_CTRL) : 0;
}

bool motherboardTrigOut(uint64_t n) {
    switch ((motherboardTriggerControl() >> 2) & 3) {
    case 0: return (n & 1) != 0;
    case 2: return true;
    default: return false;
    }
}

const std::function<bool(uint64_t)>* motherboardTrigInCable() {
    static const std::function<bool(uint64_t)> cable = motherboardTrigOut;
    BusCycleLock g;
    return board && board->smbus.conditions.trigLoopbackCable ? &cable : nullptr;
}

uint16_t motherboardRecorderOut(int recorder) {
    BusCycleLock g;
    return board ? board->reg(recorder == 0 ? RECORDER_OUT_1 : RECORDER_OUT_2) : 0;
}

void motherboardService() { serviceAt(tickGet64(), Service::Now); }

void motherboardSetServiceHook(void (*hook)(), bool (*waiting)()) {
    hookWaiting.store(waiting);
    serviceHook.store(hook);
    wakeTicks();
}

void motherboardWakeTicks() { wakeTicks(); }

void motherboardSetCwWords(int channel, uint32_t lowGain, uint32_t highGain) {
    BusCycleLock g;
    if (!board) return;
    board->ch[channel & 1].constLow = lowGain;
    board->ch[channel & 1].constHigh = highGain;
}

void motherboardSetCwGainRatio(int channel, double ratio) {
    BusCycleLock g;
    if (!board) return;
    board->smbus.conditions.cw[channel & 1].gainRatio = ratio;
}

void motherboardSetCwGainSpread(int channel, double spread) {
    BusCycleLock g;
    if (!board) return;
    board->ch[channel & 1].gainSpread = spread;
}

MbReferenceSource motherboardReferenceSource() {
    BusCycleLock g;
    MbReferenceSource source;
    source.on = board && board->ch[0].out.refCalibrator != 0;
    if (board)
        source.watts *= 1.0 + REF_CAL_POT_FINE_STEP * (board->refCalPot[1] - REF_CAL_POT_FACTORY) +
                        REF_CAL_POT_COARSE_STEP * (board->refCalPot[0] - REF_CAL_POT_FACTORY);
    return source;
}

uint16_t motherboardRefCalPot(int pot) {
    BusCycleLock g;
    return board ? board->refCalPot[pot & 1] : REF_CAL_POT_FACTORY;
}

uint64_t motherboardChops(int channel) {
    BusCycleLock g;
    return board->ch[channel & 1].chops;
}

uint64_t motherboardChopOverruns(int channel) {
    BusCycleLock g;
    return board->ch[channel & 1].overruns;
}

MbConditions motherboardConditions() {
    BusCycleLock g;
    return board->smbus.conditions;
}

void motherboardSetConditions(const MbConditions& c) {
    BusCycleLock g;
    board->smbus.conditions = c;
    board->conditionsSet();
}

void motherboardSetSmbusFault(MbSmbusFault fault) {
    BusCycleLock g;
    board->smbus.fault = fault;
}

unsigned motherboardSmbusTransactions() {
    BusCycleLock g;
    return board->smbus.transactions;
}

MbI2cStats motherboardI2c(int channel) {
    BusCycleLock g;
    return board->ch[channel & 1].i2c->stats();
}

void motherboardClearI2c(int channel) {
    BusCycleLock g;
    board->ch[channel & 1].i2c->stats() = MbI2cStats();
}

uint32_t motherboardDisplayGpio() {
    BusCycleLock g;
    return board ? board->display.gpio : 0;
}

unsigned motherboardPowerOffs() {
    BusCycleLock g;
    return board->powerOffs;
}

void motherboardSetPowerOffRoutine(void (*routine)()) {
    BusCycleLock g;
    board->powerOffRoutine = routine;
}

int64_t motherboardRtcOffset() {
    BusCycleLock g;
    return board->rtc.offset();
}

std::vector<uint8_t> motherboardConfigFlash() {
    BusCycleLock g;
    return board->flash.contents();
}

uint64_t motherboardConfigFlashErases() {
    BusCycleLock g;
    return board->flash.erases();
}

void motherboardConfigFlashSpoilPrograms(unsigned count) {
    BusCycleLock g;
    board->flash.spoilPrograms(count);
}
