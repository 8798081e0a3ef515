// Chopped CW processing of channels A and B.  At every chop the motherboard
// interrupt stores the two gain-path ADC words of a channel
// (setRawCWChopData) and wakes the task tCWprocess, which chooses the gain
// path, filters the chop values and, at the end of each result period,
// publishes the result and sends the armed channel task DSP_MEAS_EVENT.  The
// task tTrigOutSync pulses the trigger output in step with the channels'
// externally triggered CW results.
#pragma once

#include <atomic>
#include <cstdint>

#include "include/meas_types.h"
#include "platform/kernel.h"

class RangeCALCoord;
class MotherboardTriggerControl;
class MotherboardADCCtrl;
class cwProcessing;

// A CW value: a signed Q31 fraction of full scale.
int32_t floatToFp(float f);

enum linCorrectInp_t { linCorrectFP = 0, linCorrectFloat = 1 };

// Messages of trigOutMsgQ (one byte each).
enum trigout_sync_msg_t {
    CHA_TRIGOUT_EVENT = 0, CHB_TRIGOUT_EVENT = 1, CHA_TRIGOUT_ON_EVENT = 2, CHB_TRIGOUT_ON_EVENT = 3,
    CHA_TRIGOUT_OFF_EVENT = 4, CHB_TRIGOUT_OFF_EVENT = 5
};

// Raw chop shift by chopper rate.
enum { SF_CHOP_FREQ_220 = 0, SF_CHOP_FREQ_440 = 1 };

// A sensor range's linearity table: 5 segments of 65 points, in watts.
typedef float cwLinearityTable_t[5][65];

// The channel's external-trigger handshake with tCWprocess: the channel sets
// `enable` while it makes externally triggered CW measurements; tCWprocess
// counts chops after a trigger in `settling` and sets `triggered` when the
// first complete result after it is published.  Single words, no lock.
struct cwExtTrigState_t {
    std::atomic<bool> enable{false};
    std::atomic<uint16_t> settling{0};
    std::atomic<bool> triggered{false};
};

class cwProcessingChannel {
public:
    cwProcessingChannel(channel_t channel, cwProcessing* owner);

    // Interrupt level: the chop's two ADC words.
    void setRawCWChopData(uint32_t lowGain, uint32_t highGain);
    void processChop(uint64_t currTime);
    void outputTimedResults();
    int32_t getLastCWMeas(bool waitForValid);
    void setUpTimer(int time_in_ms);
    void restartTimer(uint64_t currTime);
    void enableCWMeasEvent(TASK_ID reqEventDestPid);
    void setDoRangeCAL(bool enabled);
    void setRestartCWFilter();
    void setRCFilterTC(float newTC);
    void setCalibrationFactor(float newCalFac);
    void setWexelV2PTable(cwLinearityTable_t (*V2P_data)[2]);
    void setSensorRange(sensor_range_t range);
    void setV2Pcorrection(bool enabled) { doV2Pcorrection = enabled; }
    bool V2Pcorrection() const { return doV2Pcorrection; }
    void setRawChopSF(int sf) { chopSF = sf; }
    static float RCfiltFloat(float in, float old, float tc, float oneMinusTC);

    void setCWMeterRange(meter_range_t range) { currMeterRange = range; }
    meter_range_t getCWMeterRange() const { return currMeterRange; }
    meter_range_t getCWMeterHiLoRange() const { return currMeterHiLoRange; }
    void setCWMeterHiRangeCntLimit(int limit) { hiRangeCntLimit = limit; }
    float getLastRangeCal() const { return rangeCalRatio; }

    // The channel's external-trigger state (owned by the channel).
    void setExtTrigState(cwExtTrigState_t* state) { extTrig = state; }
    void clearExtTriggered() {
        if (extTrig != nullptr) extTrig->triggered = false;
    }
    // The channel task, before its next moving-average step: true (once)
    // when tCWprocess asked for the channel's moving-average filters to be
    // cleared since the last call.
    bool takeFilterClearRequest() { return filterClearRequest.exchange(false); }

    int missedChops() const { return missedChopInterruptCnt; }
    uint64_t chopsReceived() const { return receivedChops; }
    bool lastValid() const { return lastMeasValid; }
    int resultPeriodTicks() const { return resTimerIncr; }

private:
    float filterTC = 1.0f;
    float oneMinusFilterTC = 0.0f;
    float calibrationFactor = 1.0f;
    bool RCFilterRestart = true;
    float lastFiltOutp = 0.0f;
    volatile int32_t lastMeas_fp = 0;
    int32_t resTimerIncr = 1250000;
    int64_t nextResOutp = 0;
    bool doV2Pcorrection = false;
    TASK_ID eventDestPid = 0;
    bool doingRangeCAL = false;
    float rangeCalRatio = 1.0f;
    int sensorRange = 0;
    channel_t channelId;
    float rawChop_l = 0.0f;
    float rawChop_u = 0.0f;
    int chopSF = 0;
    meter_range_t currMeterRange = METER_RANGE_AUTO;
    meter_range_t currMeterHiLoRange = METER_RANGE_AUTO;
    int hiRangeCnt = 0;
    int hiRangeCntLimit = 64;
    cwProcessing* cwProc;
    // 0xFFFFFFFF in both: consumed (so the first chop is no overrun).
    std::atomic<uint32_t> latestLowGainData{0xFFFFFFFFu};
    std::atomic<uint32_t> latestHighGainData{0xFFFFFFFFu};
    std::atomic<int> missedChopInterruptCnt{0};
    std::atomic<uint64_t> receivedChops{0};
    volatile bool lastMeasValid = false;
    cwLinearityTable_t (*cwlinearityCorrectionTable)[2] = nullptr;
    cwExtTrigState_t* extTrig = nullptr;
    std::atomic<bool> filterClearRequest{false};
};

class ExtTrigSync {
public:
    explicit ExtTrigSync(cwProcessing* owner);
    static int startExtTrigSync(ExtTrigSync* self);
    bool started() const { return taskId != 0; }
    // One message of trigOutMsgQ (the task's step).
    void handle(char msg);
    uint32_t syncOn() const { return syncOnFlags; }
    uint32_t chanTrig() const { return chanTrigFlags; }

private:
    [[noreturn]] void extTrigSyncProcess();

    uint32_t syncOnFlags = 0;
    uint32_t chanTrigFlags = 0;
    cwProcessing* cwProc;
    char syncMsg = 0;
    TASK_ID taskId = 0;
};

class cwProcessing {
public:
    cwProcessing();
    // Both tasks run; false means start-up must stop (the results would
    // otherwise be published stale as valid).
    bool started() const { return cwTaskId != 0 && trigSyncProc->started(); }

    static int cwProcessingProcessStart(cwProcessing* self);
    void sendChopInterrupt() { semGive(chopInterrupt); }
    void enableCWOnChannel(channel_t channel, bool enable);
    void resetExtTrig();
    static float V2PLinearityCorrection(float in, linCorrectInp_t linCorrectInp, int sensorRange,
                                        cwLinearityTable_t (*linearityCorrectionTable)[2]);
    // The latched external-trigger status of the CW path, read (and cleared)
    // once per chop by tCWprocess.
    bool readCWTrigStatus();

    cwProcessingChannel* channel(channel_t channel) { return cwChannels[channel & 1]; }
    MotherboardTriggerControl* trigControl() { return triggerAndDacSwitching; }
    RangeCALCoord* rangeCalCoord() { return rangeCALCoord; }
    bool cwOn(channel_t channel) const { return cwState[channel & 1]; }

private:
    [[noreturn]] void cwProcessingProcess();

    RangeCALCoord* rangeCALCoord = nullptr;
    MotherboardTriggerControl* triggerAndDacSwitching = nullptr;
    MotherboardADCCtrl* cwAdcCtrl = nullptr;
    cwProcessingChannel* cwChannels[2] = {nullptr, nullptr};
    ExtTrigSync* trigSyncProc = nullptr;
    uint64_t currKMCBTime = 0;
    bool cwState[2] = {false, false};
    SEM_ID chopInterrupt = nullptr;   // signal: a chop interrupt for tCWprocess (sendChopInterrupt)
    TASK_ID cwTaskId = 0;
};

extern cwProcessing* cwStuff;
// The motherboard's trigger control; none before the CW processing is made.
inline MotherboardTriggerControl* motherboardTrigger() { return cwStuff != nullptr ? cwStuff->trigControl() : nullptr; }
extern MSG_Q_ID trigOutMsgQ;
