/*
 * Turns pairs of chop samples from the two gain paths into filtered CW results for channels A and
 * B. setRawCWChopData leaves a pair in a channel's mailbox and wakes one task, which runs
 * processChop for both channels; that picks a gain path, filters, and at the end of each result
 * period hands over to outputTimedResults. A waiting task registers with enableCWMeasEvent for one
 * event and then reads the value with getLastCWMeas. A second task combines the channels'
 * trigger-out messages into one output toggle. The channels, the semaphore and the queue must
 * exist before the tasks that use them are spawned.
 */
#include "include/cwProcessing.h"

#include "include/rangeCalibratorCoord.h"

#include <cstring>

#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"

cwProcessing* cwStuff = nullptr;
MSG_Q_ID trigOutMsgQ = nullptr;

namespace {

// In VxWorks a lower number is more urgent, so chop processing goes ahead of the trigger-out task.
constexpr int CW_PROCESS_PRIORITY = 100;
constexpr int TRIG_OUT_SYNC_PRIORITY = 130;
constexpr int TASK_STACK = 10000;
// Marks an empty mailbox word. A sample with exactly this bit pattern would be taken for no
// sample.
constexpr uint32_t CONSUMED = 0xFFFFFFFFu;
// 25000 ticks per ms is a 25 MHz time base: a 50 ms period is 1,250,000 ticks.
constexpr int TICKS_PER_MS = 25000;       // processor time base
constexpr double HIGH_GAIN_THRESHOLD = 0.25;
constexpr double NOMINAL_GAIN_RATIO = 0.01;

uint64_t timeBaseNow() {
    uint64_t t = 0;
    tb_get(&t);
    return t;
}

// The copy reads the bits without breaking the aliasing rules, as a pointer cast would.
uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

int cwEntry(long self, long, long, long, long, long, long, long, long, long) {
    return cwProcessing::cwProcessingProcessStart(reinterpret_cast<cwProcessing*>(self));
}

int trigSyncEntry(long self, long, long, long, long, long, long, long, long, long) {
    return ExtTrigSync::startExtTrigSync(reinterpret_cast<ExtTrigSync*>(self));
}

}  // namespace

// Converts to a signed fraction with 31 fractional bits by shifting the mantissa: 0.5 has exponent
// 126, so s is -7 and the result is 0x40000000. Lower bits are truncated. The magnitude must stay
// below 1.0, as 1.0 itself already lands on the sign bit.
int32_t floatToFp(float f) {
    uint32_t bits = bitsOf(f);
    uint32_t m = (bits & 0x7FFFFF) | 0x800000;
    int e = static_cast<int>((bits >> 23) & 0xFF);
    int s = 119 - e;
    if (s < 0)
        m = -s >= 32 ? 0 : m << -s;
    else
        m = s >= 32 ? 0 : m >> s;
    if (bits & 0x80000000u) m = 0u - m;
    return static_cast<int32_t>(m);
}

// ---- cwProcessingChannel ----------------------------------------------------------------

cwProcessingChannel::cwProcessingChannel(channel_t channel, cwProcessing* owner) : channelId(channel), cwProc(owner) {
    nextResOutp = static_cast<int64_t>(timeBaseNow() + resTimerIncr);
}

void cwProcessingChannel::setRawCWChopData(uint32_t lowGain, uint32_t highGain) {
    ++receivedChops;
    // The last pair was not picked up in time: it is counted as missed and overwritten by the new
    // one.
    if (latestLowGainData.load(std::memory_order_relaxed) != CONSUMED) ++missedChopInterruptCnt;
    latestLowGainData.store(lowGain, std::memory_order_relaxed);
    // The high-gain word is stored last, with release order, and serves as the flag: once
    // processChop sees it, the low-gain word of the same pair is visible too.
    latestHighGainData.store(highGain, std::memory_order_release);
    cwProc->sendChopInterrupt();
}

// Steps 1 and 2 run even without a new chop, so a trigger is noticed at once. Results are timed
// here too, which means that a period ends with the first chop after its time and not on the timer
// itself.
void cwProcessingChannel::processChop(uint64_t currTime) {
    // 1. external-trigger settling of both channels
    if (cwProc->readCWTrigStatus()) {
        for (channel_t c : {CHANNEL_A, CHANNEL_B}) {
            cwProcessingChannel* ch = cwProc->channel(c);
            if (ch != nullptr && ch->extTrig != nullptr && ch->extTrig->enable) ++ch->extTrig->settling;
        }
    }
    // 2. first chop after a trigger: a new filter, a new average, a new period
    if (extTrig != nullptr && extTrig->settling == 1) {
        // The value 2 keeps this step from running again. Settling then lasts until the first
        // result that consists only of chops taken after the trigger.
        extTrig->settling = 2;
        RCFilterRestart = true;
        lastMeasValid = false;
        filterClearRequest = true;
        nextResOutp = static_cast<int64_t>(currTime + resTimerIncr);
    }
    // 3. no new chop
    uint32_t high = latestHighGainData.load(std::memory_order_acquire);
    if (high == CONSUMED) return;
    uint32_t low = latestLowGainData.load(std::memory_order_relaxed);
    // 4. both words as fractions of full scale
    rawChop_u = fpToFloat(static_cast<int32_t>(low << chopSF));
    rawChop_l = fpToFloat(static_cast<int32_t>(high << chopSF));
    latestHighGainData.store(CONSUMED, std::memory_order_relaxed);
    latestLowGainData.store(CONSUMED, std::memory_order_relaxed);
    // 5. the chop value
    float v;
    bool lowGainPath;
    if (doingRangeCAL) {
        // Range calibration filters the ratio of the two paths: 0.5 on high gain and 0.004 on low
        // gain give 0.5 * 0.01 / 0.004 = 1.25. A zero low-gain sample counts as 1.0 in place of a
        // division by zero.
        v = rawChop_u != 0.0f ? static_cast<float>(double(rawChop_l) * NOMINAL_GAIN_RATIO / double(rawChop_u)) : 1.0f;
        lowGainPath = false;
    } else {
        switch (currMeterRange) {
        case METER_RANGE_AUTO:
            // Hysteresis: a strong chop reloads the count, and the low-gain path is kept until it
            // runs out. With a limit of 3, the two weak chops that follow still use low gain and
            // the third goes back to high gain.
            if (hiRangeCnt != 0) --hiRangeCnt;
            if (double(rawChop_l) > HIGH_GAIN_THRESHOLD) {
                lowGainPath = true;
                hiRangeCnt = hiRangeCntLimit;
            } else {
                lowGainPath = hiRangeCnt != 0;
            }
            break;
        case METER_RANGE_LOWER: lowGainPath = false; break;
        default: lowGainPath = true; break;
        }
        // Both paths are brought to the low-gain scale, so a change of path causes no jump: a
        // high-gain sample of 0.25 counts as 0.0025.
        v = lowGainPath ? rawChop_u * calibrationFactor : static_cast<float>(double(rawChop_l) * NOMINAL_GAIN_RATIO);
        currMeterHiLoRange = lowGainPath ? METER_RANGE_UPPER : METER_RANGE_LOWER;
    }
    // 6, 7. the RC filter
    if (RCFilterRestart) {
        RCFilterRestart = false;
        // Starting from the new value, the filter does not have to climb from a reading of another
        // range or setting.
        lastFiltOutp = v;
    }
    lastFiltOutp = RCfiltFloat(v, lastFiltOutp, filterTC, oneMinusFilterTC);
    // 8. end of the result period
    if (currTime > static_cast<uint64_t>(nextResOutp)) {
        if (extTrig != nullptr && extTrig->settling != 0) {
            extTrig->settling = 0;
            // Set before the result is sent, so that the task woken by the event already finds the
            // trigger marked.
            extTrig->triggered = true;
        }
        outputTimedResults();
        // Counted from now and not from the old due time, so a late chop does not cause a burst of
        // results to catch up.
        nextResOutp = static_cast<int64_t>(currTime + resTimerIncr);
    }
}

void cwProcessingChannel::outputTimedResults() {
    float r = lastFiltOutp;
    if (doingRangeCAL) {
        rangeCalRatio = r;
    } else {
        if (doV2Pcorrection)
            lastMeas_fp = static_cast<int32_t>(bitsOf(
                cwProcessing::V2PLinearityCorrection(r, linCorrectFloat, sensorRange, cwlinearityCorrectionTable)));
        else
            lastMeas_fp = floatToFp(r);
        lastMeasValid = true;
    }
    if (eventDestPid != 0) {
        // The lock keeps the woken task from registering again between the send and the clearing,
        // which would wipe out its new request. Each registration is good for one event.
        taskLock();
        eventSend(eventDestPid, DSP_MEAS_EVENT);
        eventDestPid = 0;
        taskUnlock();
    }
}

int32_t cwProcessingChannel::getLastCWMeas(bool waitForValid) {
    // Waits at most seven ticks. After that the last value is returned even if it is still marked
    // invalid.
    if (waitForValid)
        for (int i = 0; i < 7 && !lastMeasValid; ++i) taskDelay(1);
    return lastMeas_fp;
}

void cwProcessingChannel::setUpTimer(int time_in_ms) {
    // The product is formed as an int, so the period must not exceed 85,899 ms.
    resTimerIncr = time_in_ms * TICKS_PER_MS;
    nextResOutp = static_cast<int64_t>(timeBaseNow() + resTimerIncr);
}

void cwProcessingChannel::restartTimer(uint64_t currTime) { nextResOutp = static_cast<int64_t>(currTime + resTimerIncr); }

void cwProcessingChannel::enableCWMeasEvent(TASK_ID reqEventDestPid) { eventDestPid = reqEventDestPid; }

void cwProcessingChannel::setDoRangeCAL(bool enabled) {
    // The filter restarts because ratios and power readings share it and must not be mixed.
    doingRangeCAL = enabled;
    setRestartCWFilter();
}

void cwProcessingChannel::setRestartCWFilter() {
    RCFilterRestart = true;
    lastMeasValid = false;
}

void cwProcessingChannel::setRCFilterTC(float newTC) {
    filterTC = newTC;
    // The two weights add up to one, so a steady input passes unchanged: 0.1 goes with 0.9.
    oneMinusFilterTC = static_cast<float>(1.0 - double(newTC));
    setRestartCWFilter();
}

void cwProcessingChannel::setCalibrationFactor(float newCalFac) {
    calibrationFactor = newCalFac;
    setRestartCWFilter();
}

// The pointer is kept, not the table, so the table must stay in place while corrections are made.
void cwProcessingChannel::setWexelV2PTable(cwLinearityTable_t (*V2P_data)[2]) { cwlinearityCorrectionTable = V2P_data; }

void cwProcessingChannel::setSensorRange(sensor_range_t range) {
    sensorRange = static_cast<int>(range) - 1;
    RCFilterRestart = true;
}

float cwProcessingChannel::RCfiltFloat(float in, float old, float tc, float oneMinusTC) {
    return tc * in + oneMinusTC * old;
}

// ---- cwProcessing -------------------------------------------------------------------------

cwProcessing::cwProcessing() {
    auto* mb = hwManager != nullptr
                   ? dynamic_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY))
                   : nullptr;
    if (mb != nullptr) {
        triggerAndDacSwitching = mb->GetTrigCtrlHandle();
        cwAdcCtrl = mb->GetADCCtrlHandle();
    }
    rangeCALCoord = new RangeCALCoord;
    if (cwAdcCtrl != nullptr) cwAdcCtrl->cwEnable(true);
    readCWTrigStatus();
    // Both channels are created before the task is spawned, as its loop uses them without a null
    // test.
    cwChannels[CHANNEL_A] = new cwProcessingChannel(CHANNEL_A, this);
    cwChannels[CHANNEL_B] = new cwProcessingChannel(CHANNEL_B, this);
    trigSyncProc = new ExtTrigSync(this);
    chopInterrupt = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    TASK_ID id = taskSpawn("tCWprocess", CW_PROCESS_PRIORITY, 0, TASK_STACK, cwEntry, reinterpret_cast<long>(this));
    if (id == ERROR || id == 0 || chopInterrupt == nullptr) {
        vantor1_printf(logLevelFault, "cwProcessing::cwProcessing(): Failed to create Chop processing thread.\n");
        cwTaskId = 0;
    } else {
        cwTaskId = id;
    }
}

int cwProcessing::cwProcessingProcessStart(cwProcessing* self) { self->cwProcessingProcess(); }

// The semaphore is binary, so several chops signalled before the task runs lead to one pass. Both
// channels are tried on each pass with the same time; one without a new chop returns early.
void cwProcessing::cwProcessingProcess() {
    for (;;) {
        semTake(chopInterrupt, WAIT_FOREVER);
        currKMCBTime = timeBaseNow();
        cwChannels[CHANNEL_A]->processChop(currKMCBTime);
        cwChannels[CHANNEL_B]->processChop(currKMCBTime);
    }
}

void cwProcessing::enableCWOnChannel(channel_t channel, bool enable) {
    cwState[channel & 1] = enable;
    pell_printf(cwState[0] || cwState[1] ? "CW ON\n" : "CW OFF\n");
}

bool cwProcessing::readCWTrigStatus() {
    return triggerAndDacSwitching != nullptr && triggerAndDacSwitching->getCWTrigStatus() != 0;
}

void cwProcessing::resetExtTrig() {
    readCWTrigStatus();
    for (cwProcessingChannel* ch : cwChannels)
        if (ch != nullptr) ch->clearExtTriggered();
}

// Corrects one reading from a table of five segments. Segments 1 to 4 each cover a factor of four
// in input, and interpolation reads entries up to index 64. The tables pointer must be set before
// the correction is switched on.
float cwProcessing::V2PLinearityCorrection(float in, linCorrectInp_t linCorrectInp, int sensorRange,
                                           cwLinearityTable_t (*tables)[2]) {
    const cwLinearityTable_t& T = (*tables)[sensorRange & 1];
    float deltaY = T[0][2] - T[0][1];
    float sqareLawMultiplier = deltaY * 16384.0f;
    // Below 0x20000 the straight line through entries 1 and 2 of segment 0 is extended downwards,
    // negative inputs included. At 0x20000 itself it meets entry 1, so there is no step at the
    // changeover.
    float sqareLawOffset = T[0][1] - deltaY;
    int32_t x;
    if (linCorrectInp == linCorrectFloat) {
        x = floatToFp(in);
    } else if (linCorrectInp == linCorrectFP) {
        // In this form the float argument merely carries the bits of a fixed-point word.
        x = static_cast<int32_t>(bitsOf(in));
    } else {
        handle_assert_error("linCorrectInp", "src/meas/cwProcessing", __LINE__);
        return 0.0f;
    }
    if (x <= 0x1FFFF) return fpToFloat(x) * sqareLawMultiplier + sqareLawOffset;
    uint32_t segMask = 0x60000000, indexMask = 0x7E000000, fracMask = 0x01FFFFFF;
    int indexShift = 25, fracShift = 6, k = 0;
    // Finds the segment by the highest pair of bits in use. For 0x10000000 one step is needed: k
    // is 1, the segment 3 and the index 32.
    while (k <= 3 && (uint32_t(x) & segMask) == 0) {
        ++k;
        segMask >>= 2;
        indexMask >>= 2;
        fracMask >>= 2;
        indexShift -= 2;
        fracShift += 2;
    }
    int index = static_cast<int>((uint32_t(x) & indexMask) >> indexShift);
    int segment = 4 - k;
    // The bits below the index are moved up to form a fraction: 0x41000000 gives index 32 in
    // segment 4 and a fraction of 0.5, halfway to entry 33.
    float frac = fpToFloat(static_cast<int32_t>((uint32_t(x) & fracMask) << fracShift));
    return T[segment][index] + frac * (T[segment][index + 1] - T[segment][index]);
}

// ---- ExtTrigSync --------------------------------------------------------------------------

ExtTrigSync::ExtTrigSync(cwProcessing* owner) : cwProc(owner) {
    trigOutMsgQ = msgQCreate(10, 1, MSG_Q_FIFO);
    // Without a queue no task is spawned, as it would have nothing to wait on.
    TASK_ID id = trigOutMsgQ != nullptr ? taskSpawn("tTrigOutSync", TRIG_OUT_SYNC_PRIORITY, 0, TASK_STACK,
                                                    trigSyncEntry, reinterpret_cast<long>(this))
                                        : ERROR;
    if (id == ERROR || id == 0) {
        vantor1_printf(logLevelFault,
                       "ExtTrigSync::ExtTrigSync(): Failed to create external trigger sync thread.\n");
        taskId = 0;
    } else {
        taskId = id;
    }
}

int ExtTrigSync::startExtTrigSync(ExtTrigSync* self) { self->extTrigSyncProcess(); }

void ExtTrigSync::extTrigSyncProcess() {
    for (;;) {
        if (msgQReceive(trigOutMsgQ, &syncMsg, 1, WAIT_FOREVER) == 1) handle(syncMsg);
    }
}

// syncOnFlags holds the channels that take part and chanTrigFlags those that have reported since
// the last toggle, with bit 1 for A and bit 2 for B.
void ExtTrigSync::handle(char msg) {
    uint32_t bit;
    switch (msg) {
    case CHA_TRIGOUT_EVENT:
    case CHB_TRIGOUT_EVENT:
        bit = msg == CHA_TRIGOUT_EVENT ? 1u : 2u;
        chanTrigFlags |= bit;
        // With both channels on, the event from A gives 1 against 3 and waits; the one from B
        // makes it 3, the output toggles and the round starts again. With one channel on, each of
        // its events toggles.
        if (syncOnFlags == chanTrigFlags) {
            chanTrigFlags = 0;
            if (cwProc->trigControl() != nullptr) cwProc->trigControl()->toggleTrigOut();
        }
        break;
    case CHA_TRIGOUT_ON_EVENT:
    case CHB_TRIGOUT_ON_EVENT:
        bit = msg == CHA_TRIGOUT_ON_EVENT ? 1u : 2u;
        syncOnFlags |= bit;
        // An event reported before the channel was switched on does not count towards the new
        // round.
        chanTrigFlags &= ~bit;
        break;
    case CHA_TRIGOUT_OFF_EVENT:
    case CHB_TRIGOUT_OFF_EVENT:
        bit = msg == CHA_TRIGOUT_OFF_EVENT ? 1u : 2u;
        syncOnFlags &= ~bit;
        chanTrigFlags &= ~bit;
        break;
    default: handle_assert_error("trigout_sync_msg_t", "src/meas/cwProcessing", __LINE__); break;
    }
}
