/*
 * Drives one channel's calibration and temperature ADCs, its DACs and its meter latch through
 * motherboard register fields. Both ADC reads go through readADC, which starts conversions, polls
 * for data and passes the two data words through convertADCtoFixedPoint and fpToFloat before
 * averaging. The DAC and latch registers are opened write-only, so remembered values take the
 * place of reading them back, and the latch helpers work out each new value from meterLatch.
 */
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardPeakCtrl.h"

#include <cstring>

#include "src/hardware/motherboardAssembly/mbCtrl/mbRegisters.h"
#include "src/utils/logging.h"

namespace {
constexpr uint32_t SETTLE_US = 30;
constexpr int MAX_POLLS = 51;
// Together with MAX_POLLS these bound the busy-wait: 51 x 10 ms is 0.51 s for the first
// conversion, 51 x 20 ms is 1.02 s for a later one.
constexpr uint32_t FIRST_POLL_US = 10000;
constexpr uint32_t POLL_US = 20000;
constexpr int RESTART_WAIT_TICKS = 50;
}  // namespace

// The final shift moves bit 29 into the sign position. With bit 28 clear the top four bits are
// dropped and the result is never negative: H = 0x2800, L = 0 gives 0x08000000, then 0x20000000.
// With bit 28 set, bit 29 is inverted to become the sign: H = 0x1000 gives 0x30000000, then
// 0xC0000000, a negative value.
int32_t convertADCtoFixedPoint(uint16_t L, uint16_t H) {
    uint32_t y = (uint32_t(H) << 16) | L;
    if (y & (1u << 28)) y = (y ^ (1u << 29)) & 0x3FFFFFFFu;
    else y &= 0x0FFFFFFFu;
    return static_cast<int32_t>(y << 2);
}

// Treats x as a fraction of 2^31 and assembles the IEEE 754 single by hand. The loop shifts the
// leading one up to bit 30 and counts the steps: 0x20000000 takes one, so the exponent field is
// 125 and the result 0.25. Zero has no leading one to find and must return before the loop. Low
// bits that do not fit the 23-bit fraction are cut off, not rounded.
float fpToFloat(int32_t x) {
    if (x == 0) return 0.0f;
    uint32_t sign = x < 0 ? 0x80000000u : 0;
    uint32_t mag = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
    int n = 0;
    while ((mag & 0x40000000u) == 0) {
        mag <<= 1;
        ++n;
    }
    uint32_t bits = sign | (static_cast<uint32_t>(126 - n) << 23) | ((mag >> 7) & 0x7FFFFFu);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// In both ADC blocks the high data word sits at the lower address. The restarts come in the body
// because they write through handles that the initialiser list has just made.
MotherboardPeakCtrl::MotherboardPeakCtrl(const mbreg::Channel& regs)
    : calADCDataLAddr(mbRegister(regs.PEAK_ADC + 10, Address::RO)),
      calADCDataHAddr(mbRegister(regs.PEAK_ADC + 8, Address::RO)),
      calADCCtrlAddr(mbRegister(regs.PEAK_ADC + 12, Address::WO)),
      calADCStatusAddr(mbRegister(regs.PEAK_ADC + 14, Address::RO)),
      tempADCDataLAddr(mbRegister(regs.PEAK_ADC + 2, Address::RO)),
      tempADCDataHAddr(mbRegister(regs.PEAK_ADC + 0, Address::RO)),
      tempADCCtrlAddr(mbRegister(regs.PEAK_ADC + 4, Address::WO)),
      tempADCStatusAddr(mbRegister(regs.PEAK_ADC + 6, Address::RO)),
      calDACInputAddr(mbRegister(regs.PEAK_DAC, Address::WO)),
      inputOffsetDACAddr(mbRegister(regs.PEAK_DAC + 2, Address::WO)),
      offsetLowGainDACInputAddr(mbRegister(regs.PEAK_DAC + 4, Address::WO)),
      offsetHighGainDACInputAddr(mbRegister(regs.PEAK_DAC + 6, Address::WO)),
      wexelLowGainAddr(mbRegister(regs.WEXEL_DAC, Address::WO)),
      wexelHighGainAddr(mbRegister(regs.WEXEL_DAC + 2, Address::WO)),
      wexelCWisoAddr(mbRegister(regs.WEXEL_DAC + 4, Address::WO)),
      dacWriteStatAddr(mbRegister(mbreg::DAC_WRITE_STAT, Address::RO)),
      pathCtrlAddr(mbRegister(regs.METER_LATCH, Address::WO)), calADCAL(mbWhole(calADCDataLAddr)),
      calADCAH(mbWhole(calADCDataHAddr)), calADCStartAH(mbField(calADCCtrlAddr, 0)),
      calADCRestartAH(mbField(calADCCtrlAddr, 1)), calADCDataAvailableAH(mbField(calADCStatusAddr, 0)),
      calADCDataDebugStateAH(mbField(calADCStatusAddr, 1, 7)), tempADCAL(mbWhole(tempADCDataLAddr)),
      tempADCAH(mbWhole(tempADCDataHAddr)), tempADCStartAH(mbField(tempADCCtrlAddr, 0)),
      tempADCRestartAH(mbField(tempADCCtrlAddr, 1)), tempADCDataAvailableAH(mbField(tempADCStatusAddr, 0)),
      tempADCDataDebugStateAH(mbField(tempADCStatusAddr, 1, 7)), peakPathCalDACAH(mbField(calDACInputAddr, 0, 16)),
      peakPathInputOffsetDACAH(mbField(inputOffsetDACAddr, 0, 16)),
      peakPathLowGainDACAH(mbField(offsetLowGainDACInputAddr, 0, 16)),
      peakPathHighGainDACAH(mbField(offsetHighGainDACInputAddr, 0, 16)), meterLatchAH(mbWhole(pathCtrlAddr)),
      wexelLowGainAH(mbWhole(wexelLowGainAddr)), wexelHighGainAH(mbWhole(wexelHighGainAddr)),
      wexelCWisoAH(mbWhole(wexelCWisoAddr)), dacWriteStatAH(mbField(dacWriteStatAddr, 0)),
      semAdcLock(semMCreate(SEM_Q_FIFO)) {
    restartTempADC();
    restartCalADC();
}

void MotherboardPeakCtrl::restart(const Adc& adc) {
    adc.restart->Write(uint16_t(1));
    adc.restart->Write(uint16_t(0));
}
bool MotherboardPeakCtrl::available(const Adc& adc) { return mbRead(adc.available) == 1; }
void MotherboardPeakCtrl::restartCalADC() {
    calADCRestartAH->Write(uint16_t(1));
    calADCRestartAH->Write(uint16_t(0));
}
void MotherboardPeakCtrl::restartTempADC() {
    tempADCRestartAH->Write(uint16_t(1));
    tempADCRestartAH->Write(uint16_t(0));
}
bool MotherboardPeakCtrl::calADCDataAvailable() { return mbRead(calADCDataAvailableAH) == 1; }
bool MotherboardPeakCtrl::tempADCDataAvailable() { return mbRead(tempADCDataAvailableAH) == 1; }

// The calibration ADC keeps the scheduler locked and busy-waits; the
// temperature ADC sleeps a tick per poll.
float MotherboardPeakCtrl::readADC(const Adc& adc, int avgCount, bool busyWait) {
    // The us argument counts for the busy-wait alone; the sleeping variant gives up after 51 ticks
    // whatever is passed.
    auto poll = [&](uint32_t us) {
        for (int i = 0; i < MAX_POLLS; ++i) {
            if (busyWait) micro_delay(us);
            else taskDelay(1);
            if (available(adc)) return true;
        }
        return false;
    };
    // The semaphore is taken before the scheduler is locked, so a wait for the other ADC's reader
    // happens while tasks can still switch. The release runs in reverse order.
    adcLock();
    if (busyWait) taskLock();
    if (!available(adc)) {
        vantor1_printf(logLevelFault, "%s EEROR %s not set before reading,status is 0x%X\n", adc.name, adc.bit,
                       unsigned(mbRead(adc.debugState)));
        restart(adc);
        taskDelay(RESTART_WAIT_TICKS);
    }
    // This conversion's result is never read. The loop below starts its own, so an avgCount of 4
    // makes five starts and averages the last four.
    adc.start->Write(uint16_t(1));
    poll(FIRST_POLL_US);
    double sum = 0;
    // A count of zero or less still takes one reading, and the return then skips the division.
    int readings = avgCount < 1 ? 1 : avgCount;
    for (int r = 0; r < readings; ++r) {
        adc.start->Write(uint16_t(1));
        if (!poll(POLL_US)) {
            vantor1_printf(logLevelFatal, "%s EEROR %s not set ever,status is 0x%X\n", adc.name, adc.bit,
                           unsigned(mbRead(adc.debugState)));
            restart(adc);
        }
        uint16_t h = mbRead(adc.high);
        uint16_t l = mbRead(adc.low);
        sum += fpToFloat(convertADCtoFixedPoint(l, h));
    }
    if (busyWait) taskUnlock();
    adcUnlock();
    return static_cast<float>(avgCount > 1 ? sum / avgCount : sum);
}

float MotherboardPeakCtrl::readCalADC(int avgCount) {
    Adc adc{calADCAL, calADCAH, calADCStartAH, calADCRestartAH, calADCDataAvailableAH, calADCDataDebugStateAH,
            "readCalADC", "calADCDataAvailable"};
    return readADC(adc, avgCount, true);
}

float MotherboardPeakCtrl::readTempADC(int avgCount) {
    Adc adc{tempADCAL, tempADCAH, tempADCStartAH, tempADCRestartAH, tempADCDataAvailableAH, tempADCDataDebugStateAH,
            "readTempADC", "tempADCDataAvailable"};
    return readADC(adc, avgCount, false);
}

// The remembered copy is what GetDACValue reports, so writes to these four DACs must come through
// here. The delay lets the output settle before the caller measures.
void MotherboardPeakCtrl::setDAC(AddressHandle* h, uint16_t& remembered, uint16_t val) {
    remembered = val;
    h->Write(val);
    micro_delay(SETTLE_US);
}
void MotherboardPeakCtrl::setCalDAC(uint16_t val) { setDAC(peakPathCalDACAH, calDACValue, val); }
void MotherboardPeakCtrl::setInputOffsetDAC(uint16_t val) { setDAC(peakPathInputOffsetDACAH, inputOffsetDACValue, val); }
void MotherboardPeakCtrl::setLowGainDAC(uint16_t val) { setDAC(peakPathLowGainDACAH, lowGainOffsetDACValue, val); }
void MotherboardPeakCtrl::setHighGainDAC(uint16_t val) { setDAC(peakPathHighGainDACAH, highGainOffsetDACValue, val); }

// Gives the last value set, or 0 before the first set, whatever the hardware holds. The 65535 for
// an unknown selector is also a valid DAC setting, so it does not by itself signal an error.
uint16_t MotherboardPeakCtrl::GetDACValue(DAC_t dac) const {
    switch (dac) {
    case CAL_DAC: return calDACValue;
    case INPUT_OFFSET_DAC: return inputOffsetDACValue;
    case LOW_GAIN_DAC: return lowGainOffsetDACValue;
    case HIGH_GAIN_DAC: return highGainOffsetDACValue;
    default: return 65535;
    }
}

// DAC_WRITE_STAT is not part of the channel's register set, so objects for different channels read
// the same register.
bool MotherboardPeakCtrl::readDACWriteStat() { return mbRead(dacWriteStatAH) != 0; }

void MotherboardPeakCtrl::setMeterLatch(int val) {
    meterLatch = val;
    meterLatchAH->Write(static_cast<uint16_t>(val));
    micro_delay(SETTLE_US);
    vantor1_printf(logLevelInfo, "Meter Latch 0x%X\n", unsigned(val));
}

// The other bits come from meterLatch: with 0x2B remembered, setting bit 7 writes 0xAB and
// clearing bit 1 writes 0x29.
void MotherboardPeakCtrl::latchBit(int bit, bool set) {
    setMeterLatch(set ? (meterLatch | (1 << bit)) : (meterLatch & ~(1 << bit)));
}

// The four bits are changed in a local copy and written once, so the switches never pass through a
// half-set route. From 0x2B, MB_CAL_METER clears bits 1 and 3, leaves bit 2 clear and sets bit 7,
// giving 0xA1. A route outside the table writes the current latch again unchanged.
void MotherboardPeakCtrl::setCalDACRoute(MotherboardCALRoute route) {
    struct Bits { int ampN, sens, calConnectN, zero; };
    static const Bits table[] = {{1, 0, 1, 0}, {1, 0, 1, 1}, {0, 0, 0, 1}, {1, 1, 1, 0}, {1, 1, 1, 1}};
    int latch = meterLatch;
    if (route >= MB_DISABLE_CAL && route <= MB_CAL_SENSOR_Z) {
        const Bits& b = table[route];
        auto put = [&](int bit, int v) { latch = v ? (latch | (1 << bit)) : (latch & ~(1 << bit)); };
        put(DAC_AMPN_BIT, b.ampN);
        put(DAC_SENS_BIT, b.sens);
        put(CAL_CONNECT_N_BIT, b.calConnectN);
        put(ZERO_BIT, b.zero);
    }
    setMeterLatch(latch);
}
