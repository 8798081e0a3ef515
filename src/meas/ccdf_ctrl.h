// The CCDF statistics of a peak channel (A or B): programs the acquisition
// board's histogram engine, chooses how its six 512-bin memories spread over
// the ADC codes, accumulates the histograms of several captures, turns bins
// into power and answers average, peak, the power levels exceeded by given
// shares of the samples, the probability of a power and the CCDF curve.  A
// task of its own (tCCDF_A, tCCDF_B) builds the bin-to-power tables.
#pragma once

#include <cstdint>

#include "platform/kernel.h"
#include "qzl/core/qzl_types.h"

class Channel;
class ChannelAB;
class DAPAssemblyBase;
class DAPAcqCtrlBase;

enum ccdfRange_t { RANGE0 = 0, RANGE1 = 1, RANGE2 = 2, RANGE3 = 3, RANGE4 = 4, NUM_OF_RANGES = 5 };
enum ccdfChannelGain_t { HI_GAIN_LOWER = 0, LOW_GAIN_UPPER = 1 };
enum cccdPowerLookupState_t { POWER_TABLE_INVALID = 0, POWER_TABLE_VALID = 1, POWER_TABLE_UPDATED = 2 };
enum cccdProcessinState_t {
    CCDF_UNINITIALSED = 0,
    CCDF_STOPPED = 1,
    CCDF_PAUSED = 2,
    CCDF_SINGLE_STARTED = 3,
    CCDF_SINGLE_COMPLETED = 4,
    CCDF_CONT_STARTED = 5,
    CCDF_CONT_RUNNING = 6
};
using ccdf_state_t = cccdProcessinState_t;

struct resultsTable_t {
    float avePowerDbm;
    float prob_ave_per;
    float prob_10_per, prob_1_per, prob_pt1_per, prob_pt01_per, prob_pt001_per, prob_pt0001_per;
    float peakPowerDb;
    float peakPower;
    uint64_t sampleCount;
    uint64_t TotalSamples;
};

struct rangeTable_t {
    uint16_t max, min, perLoc;
    ccdfChannelGain_t gain;
};

constexpr int CCDF_RAMS = 6;
constexpr int CCDF_BINS = 512;
constexpr int CCDF_ALL_BINS = CCDF_RAMS * CCDF_BINS;
constexpr int CCDF_TRACEMAX_NUM_POINTS = 501;
constexpr uint32_t CCDF_CAPTURE_SIZE = 100000000;
constexpr uint32_t CCDF_MAX_CAPTURES = 100;
constexpr uint64_t CCDF_RANGE_UP_DELAY = 37500000;   // 1.5 s of the 25 MHz time base
constexpr float CCDF_MIN_AVERAGE_W = 3.0E-8f;
constexpr uint32_t PWR_TAB_UPDATE_EVENT = 1;

extern const rangeTable_t rangeDefs[NUM_OF_RANGES][CCDF_RAMS];

class CCDFCtrl {
public:
    explicit CCDFCtrl(ChannelAB* channel);
    CCDFCtrl(const CCDFCtrl&) = delete;
    CCDFCtrl& operator=(const CCDFCtrl&) = delete;

    void reset();
    void reGenenerateLookup();
    void setMaxAdc(uint16_t maxRADC, Qzl_Boolean upper_meter_range);
    void enableCCDF(bool cont);
    void disableCCDF();
    void pauseCCDF();
    void setUpCCDF();
    bool isCCDFContinuousOn() const;
    bool isCCDFComplete();
    cccdProcessinState_t getProcState() const { return ccdfState; }
    void retrieveAndProcessCDDFData(bool waitForComplete);
    bool waitForValidMeasurement();
    bool getCDDFTableData(bool waitForComplete, resultsTable_t* outpRes);
    bool getProbabiltyMeasurement(bool waitForComplete, float reqPowerDB, float* resProb);
    bool getPowerMeasurement(bool waitForComplete, float reqPct, float* resPower);
    bool genCCDFTraceData(bool waitForComplete, float* dest_p, int numOfPoints, float maxDb);
    bool setSampleSize(uint64_t size);
    void setContinuous(bool isCont);

    // The task's loop and its table build (public for the task entry and tests).
    [[noreturn]] void taskLoop();
    void generateLookup();

    resultsTable_t resultsTable{};
    int ccdfTaskId = 0;
    SEM_ID ccdfDataAccessSem = nullptr;   // the counts, tables and results below, between the task and the queries
    uint32_t rawCcdfCnts[CCDF_RAMS][CCDF_BINS] = {};
    uint64_t cumCcdfCntBuf[CCDF_RAMS][CCDF_BINS] = {};
    float powerLookup[2][CCDF_RAMS][CCDF_BINS] = {};
    float powerMid[2][CCDF_RAMS][CCDF_BINS] = {};
    uint16_t adcVals[2][CCDF_RAMS][CCDF_BINS] = {};
    float averageCCDFPower = 0;
    int16_t rangeSwitchADC = 0;
    float rangeSwitchW = 0;
    uint32_t captureCounts = 0;
    uint32_t TotalCaptures = 1;
    uint64_t TotalSamplesCounted = 0;
    uint32_t samplesCounted = 0;
    int currPowerLookup = 0;
    ccdfRange_t lastHighestRange = NUM_OF_RANGES;
    ccdfRange_t currDataRange = RANGE0;
    ccdfRange_t currRange = RANGE0;
    uint64_t rangeDownTime = 0;
    volatile cccdProcessinState_t ccdfState = CCDF_UNINITIALSED;
    int maxPwr_i = 0;
    uint16_t rawMaxRADC = 0x2000;
    ccdfChannelGain_t currMaxAdcRange = HI_GAIN_LOWER;
    uint64_t currKMCBTime = 0;
    ChannelAB* channel;
    DAPAssemblyBase* dapAssemblyCtrl = nullptr;
    DAPAcqCtrlBase* acqCtrl = nullptr;
    volatile cccdPowerLookupState_t lookUpValid = POWER_TABLE_INVALID;
    volatile bool continuous = true;

private:
    bool dataValid() const;
    bool readyFor(bool waitForComplete);
    void resetMaxTracking();
    void accumulate();
    void genCCDFPowerTable();
    void findCCDFAvePowerAndMax();
    float findPctPower(int& index, uint64_t& running, uint64_t goal) const;
    float findPowerPct(float goalWatts) const;
    uint64_t count(int i) const { return (&cumCcdfCntBuf[0][0])[i]; }
    float lookupPower(int i) const { return (&powerLookup[currPowerLookup][0][0])[i]; }
    float midPower(int i) const { return (&powerMid[currPowerLookup][0][0])[i]; }
};

// The channels' calls (the channel code knows the control by these).
CCDFCtrl* ccdf_create(Channel* channel);
void ccdf_disableAcquisition(CCDFCtrl* ccdf);
void ccdf_setMaxAdc(CCDFCtrl* ccdf, uint16_t raw, bool upperMeterRange);
ccdf_state_t ccdf_getProcState(CCDFCtrl* ccdf);
void ccdf_enableCCDF(CCDFCtrl* ccdf, bool continuous);
bool ccdf_isContinuousOn(CCDFCtrl* ccdf);
void ccdf_setSampleSize(CCDFCtrl* ccdf, uint64_t samples);
void ccdf_retrieveAndProcess(CCDFCtrl* ccdf, bool wait);
void ccdf_reGenerateLookup(CCDFCtrl* ccdf);
void ccdf_reset(CCDFCtrl* ccdf);
