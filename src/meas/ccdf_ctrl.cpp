#include "src/meas/ccdf_ctrl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "include/channel.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_acq_ctrl.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/hardware/hardware_manager.h"
#include "src/meas/maths.h"
#include "src/meas/mp.h"
#include "src/utils/logging.h"

namespace {

constexpr ccdfChannelGain_t H = HI_GAIN_LOWER;
constexpr ccdfChannelGain_t L = LOW_GAIN_UPPER;
constexpr int TASK_PRIORITY = 165;
constexpr int TASK_STACK = 3000;
constexpr int POLL_TICKS = 10;
constexpr int MAX_POLLS = 20;
constexpr uint16_t CODE_MASK = 0x3FFF;
constexpr uint16_t LOWEST_CODE = 0x2000;

// Codes ordered from the most negative (key 0) to the most positive.
uint16_t keyOf(uint16_t code) { return static_cast<uint16_t>((code + 0x2000) & CODE_MASK); }

int flatIndex(int ram, int bin) { return ram * CCDF_BINS + bin; }

// The flat bin of layout r that counts `code` on gain path `gain`; -1 when
// no memory of the layout covers it.
int binOf(int r, ccdfChannelGain_t gain, uint16_t code) {
    for (int ram = 0; ram < CCDF_RAMS; ++ram) {
        const rangeTable_t& d = rangeDefs[r][ram];
        if (d.gain != gain) continue;
        const int offset = (code - d.min) & CODE_MASK;
        const int span = (d.max - d.min) & CODE_MASK;
        if (offset <= span && offset / d.perLoc < CCDF_BINS) return flatIndex(ram, offset / d.perLoc);
    }
    return -1;
}

// Adds the counts `from` of layout `fromRange` into `to` of layout `toRange`,
// each count staying with the first code of its bin.
void foldInto(const uint64_t* from, int fromRange, uint64_t* to, int toRange) {
    for (int ram = 0; ram < CCDF_RAMS; ++ram) {
        const rangeTable_t& d = rangeDefs[fromRange][ram];
        for (int bin = 0; bin < CCDF_BINS; ++bin) {
            const uint64_t n = from[flatIndex(ram, bin)];
            if (n == 0) continue;
            const int j = binOf(toRange, d.gain, static_cast<uint16_t>((d.min + bin * d.perLoc) & CODE_MASK));
            if (j >= 0) to[j] += n;
        }
    }
}

int ccdfTaskEntry(long self, long, long, long, long, long, long, long, long, long) {
    reinterpret_cast<CCDFCtrl*>(self)->taskLoop();
}

}  // namespace

const rangeTable_t rangeDefs[NUM_OF_RANGES][CCDF_RAMS] = {
    {{8191, 8192, 32, H}, {9215, 8192, 2, L}, {10239, 9216, 2, L}, {12287, 10240, 4, L}, {16383, 12288, 8, L},
     {8191, 0, 16, L}},
    {{16383, 8192, 16, H}, {8191, 0, 16, H}, {9215, 8192, 2, L}, {10239, 9216, 2, L}, {12287, 10240, 4, L},
     {16383, 12288, 8, L}},
    {{12287, 8192, 8, H}, {16383, 12288, 8, H}, {8191, 0, 16, H}, {9215, 8192, 2, L}, {10239, 9216, 2, L},
     {12287, 10240, 4, L}},
    {{10239, 8192, 4, H}, {12287, 10240, 4, H}, {16383, 12288, 8, H}, {8191, 0, 16, H}, {9215, 8192, 2, L},
     {10239, 9216, 2, L}},
    {{9215, 8192, 2, H}, {10239, 9216, 2, H}, {12287, 10240, 4, H}, {16383, 12288, 8, H}, {8191, 0, 16, H},
     {9215, 8192, 2, L}},
};

CCDFCtrl::CCDFCtrl(ChannelAB* channel) : channel(channel) {
    if (hwManager != nullptr) dapAssemblyCtrl = hwManager->GetDAPAssemblyCtrlHandle(channel->channel);
    if (dapAssemblyCtrl != nullptr) acqCtrl = dapAssemblyCtrl->acqCtrl;
    ccdfDataAccessSem = semMCreate(SEM_Q_FIFO);
    resultsTable.TotalSamples = CCDF_CAPTURE_SIZE;
    const TASK_ID id = taskSpawn(channel->channel == CHANNEL_A ? "tCCDF_A" : "tCCDF_B", TASK_PRIORITY, 0,
                                 TASK_STACK, ccdfTaskEntry, reinterpret_cast<long>(this));
    if (id == 0 || id == ERROR) {
        vantor1_printf(logLevelFault, "CCDFCtrl::CCDFCtrl(): Failed to create CCDFCtrl processing thread.\n");
        return;
    }
    ccdfTaskId = static_cast<int>(id);
}

void CCDFCtrl::taskLoop() {
    for (;;) {
        currKMCBTime = kernelTimeBase();
        uint32_t received = 0;
        eventReceive(PWR_TAB_UPDATE_EVENT, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, WAIT_FOREVER, &received);
        generateLookup();
    }
}

void CCDFCtrl::generateLookup() {
    const uint64_t started = kernelTimeBase();
    DAPTriggerCtrlBase* trig = dapAssemblyCtrl != nullptr ? dapAssemblyCtrl->triggerCtrl : nullptr;
    MeasPath* path = channel->path;
    rangeSwitchADC = trig != nullptr ? trig->GetHiGainSwitchThreshold() : 0;
    rangeSwitchW = path != nullptr ? path->convertRADCtoPower(static_cast<uint16_t>(rangeSwitchADC), false, false, false)
                                   : 0.0f;
    const int r = currRange > lastHighestRange ? lastHighestRange : currRange;
    const int goal = currPowerLookup == 0 ? 1 : 0;
    for (int ram = 0; ram < CCDF_RAMS; ++ram) {
        taskDelay(0);
        const rangeTable_t& d = rangeDefs[r][ram];
        uint16_t code = d.min;
        uint16_t mid = static_cast<uint16_t>(d.min + d.perLoc / 2 - 1);
        const bool upper = d.gain == LOW_GAIN_UPPER;
        for (int bin = 0; bin < CCDF_BINS; ++bin) {
            powerMid[goal][ram][bin] = path != nullptr ? path->convertRADCtoPower(mid, upper, true, false) : 0.0f;
            powerLookup[goal][ram][bin] = path != nullptr ? path->convertRADCtoPower(code, upper, true, false) : 0.0f;
            adcVals[goal][ram][bin] = mid;
            code = static_cast<uint16_t>(code + d.perLoc);
            mid = static_cast<uint16_t>(mid + d.perLoc);
        }
    }
    lookUpValid = POWER_TABLE_UPDATED;
    vantor1_printf(logLevelInfo, "CCDF power table built in %llu ms\n",
                   static_cast<unsigned long long>((kernelTimeBase() - started) / 25000));
}

void CCDFCtrl::reGenenerateLookup() {
    lookUpValid = POWER_TABLE_INVALID;
    if (ccdfTaskId != 0) eventSend(ccdfTaskId, PWR_TAB_UPDATE_EVENT);
}

void CCDFCtrl::setUpCCDF() {
    if (acqCtrl == nullptr) return;
    acqCtrl->SetCCDFEnable(false);
    acqCtrl->SetCCDFCaptureSize(CCDF_CAPTURE_SIZE);
    acqCtrl->SetCCDFRange(currRange);
    acqCtrl->SetCCDFEnable(true);
}

void CCDFCtrl::enableCCDF(bool cont) {
    ccdfState = cont ? CCDF_CONT_STARTED : CCDF_SINGLE_STARTED;
    if (acqCtrl != nullptr) acqCtrl->SetCCDFContinuous(cont);
    setUpCCDF();
}

void CCDFCtrl::disableCCDF() {
    if (acqCtrl != nullptr) {
        acqCtrl->SetCCDFContinuous(false);
        acqCtrl->SetCCDFEnable(false);
    }
    ccdfState = CCDF_STOPPED;
}

void CCDFCtrl::pauseCCDF() {
    disableCCDF();
    ccdfState = CCDF_PAUSED;
}

void CCDFCtrl::reset() {
    if (acqCtrl != nullptr) {
        acqCtrl->SetCCDFContinuous(false);
        acqCtrl->SetCCDFEnable(false);
    }
    TotalCaptures = 1;
    captureCounts = 0;
    continuous = true;
    ccdfState = CCDF_UNINITIALSED;
    lookUpValid = POWER_TABLE_INVALID;
}

bool CCDFCtrl::isCCDFContinuousOn() const {
    return ccdfState == CCDF_CONT_STARTED || ccdfState == CCDF_CONT_RUNNING;
}

bool CCDFCtrl::isCCDFComplete() {
    bool overflow = false, available = false;
    if (acqCtrl != nullptr) acqCtrl->GetCCDFStatus(overflow, available);
    if (overflow) vantor1_printf(logLevelFault, "FAULT - CCDF overflow set!!!!!!!!!!!!!!!!!\n");
    return available;
}

bool CCDFCtrl::setSampleSize(uint64_t size) {
    if (ccdfState <= CCDF_UNINITIALSED) return false;
    disableCCDF();
    captureCounts = 0;
    resultsTable.TotalSamples = size;
    const double captures = std::trunc(static_cast<double>(size) / static_cast<double>(CCDF_CAPTURE_SIZE));
    if (captures > CCDF_MAX_CAPTURES) {
        TotalCaptures = 1;
        enableCCDF(true);
        return false;
    }
    TotalCaptures = static_cast<uint32_t>(captures);
    enableCCDF(true);
    return true;
}

void CCDFCtrl::setContinuous(bool isCont) {
    if (isCont == continuous || ccdfState <= CCDF_UNINITIALSED) return;
    disableCCDF();
    continuous = isCont;
    captureCounts = 0;
    enableCCDF(true);
}

void CCDFCtrl::setMaxAdc(uint16_t maxRADC, Qzl_Boolean upper) {
    if (upper) {
        if (currMaxAdcRange == HI_GAIN_LOWER) {
            currMaxAdcRange = LOW_GAIN_UPPER;
            rawMaxRADC = maxRADC;
        } else if (keyOf(maxRADC) > keyOf(rawMaxRADC)) {
            rawMaxRADC = maxRADC;
        }
    } else if (currMaxAdcRange == HI_GAIN_LOWER && keyOf(maxRADC) > keyOf(rawMaxRADC)) {
        rawMaxRADC = maxRADC;
    }
    int wanted = RANGE4;
    if (currMaxAdcRange == LOW_GAIN_UPPER) {
        wanted = RANGE3;
        while (wanted > RANGE0 && keyOf(rawMaxRADC) > keyOf(rangeDefs[wanted][CCDF_RAMS - 1].max) - 64) --wanted;
    }
    if (wanted < currRange) {
        currRange = static_cast<ccdfRange_t>(wanted);
        rangeDownTime = 0;
        reGenenerateLookup();
        setUpCCDF();
    } else if (wanted > currRange) {
        const uint64_t now = kernelTimeBase();
        if (rangeDownTime == 0) {
            rangeDownTime = now;
        } else if (now > rangeDownTime + CCDF_RANGE_UP_DELAY) {
            currRange = static_cast<ccdfRange_t>(wanted);
            rangeDownTime = 0;
            setUpCCDF();
        }
    } else {
        rangeDownTime = 0;
    }
}

void CCDFCtrl::resetMaxTracking() {
    rawMaxRADC = LOWEST_CODE;
    currMaxAdcRange = HI_GAIN_LOWER;
}

void CCDFCtrl::retrieveAndProcessCDDFData(bool waitForComplete) {
    const cccdProcessinState_t state = ccdfState;
    if (state == CCDF_UNINITIALSED || state == CCDF_STOPPED || state == CCDF_SINGLE_COMPLETED || state == CCDF_PAUSED)
        return;
    int polls = 0;
    if (waitForComplete) {
        bool complete = false;
        while (!complete && polls < MAX_POLLS) {
            ++polls;
            complete = isCCDFComplete();
            if (!complete) taskDelay(POLL_TICKS);
        }
        if (!complete) {
            vantor1_printf(logLevelFault, "CCDFCtrl::retrieveAndProcessCDDFData(): isCCDFComplete timeout.\n");
            resetMaxTracking();
            return;
        }
    } else if (!isCCDFComplete()) {
        return;
    }
    while (lookUpValid == POWER_TABLE_INVALID) {
        if (polls >= MAX_POLLS) {
            vantor1_printf(logLevelFault, "CCDFCtrl::retrieveAndProcessCDDFData(): Failed to set lookUpValid.\n");
            resetMaxTracking();
            return;
        }
        ++polls;
        vantor1_printf(logLevelInfo, "CCDFCtrl::retrieveAndProcessCDDFData(): LookUpValid not valid.\n");
        taskDelay(POLL_TICKS);
    }
    semTake(ccdfDataAccessSem, WAIT_FOREVER);
    if (lookUpValid == POWER_TABLE_UPDATED) {
        lookUpValid = POWER_TABLE_VALID;
        currPowerLookup = currPowerLookup == 0 ? 1 : 0;
    }
    samplesCounted = acqCtrl != nullptr ? acqCtrl->GetCCDFSamplesCounted() : 0;
    if (samplesCounted != CCDF_CAPTURE_SIZE) {
        vantor1_printf(logLevelFault,
                       "FAULT - CCDF samplesCounted(%d) != ccdfCaptureSize(%d) (range %d)(maxAdc %X)!!!!!!!!!!!!!!!!!\n",
                       static_cast<int>(samplesCounted), static_cast<int>(CCDF_CAPTURE_SIZE), static_cast<int>(currRange),
                       static_cast<unsigned>(rawMaxRADC));
    } else {
        currDataRange = currRange;
        acqCtrl->GetCCDFHistogramData(&rawCcdfCnts[0][0], sizeof rawCcdfCnts);
        if (currDataRange == RANGE0)
            std::swap_ranges(&rawCcdfCnts[0][0], &rawCcdfCnts[0][CCDF_BINS / 2], &rawCcdfCnts[0][CCDF_BINS / 2]);
        accumulate();
        genCCDFPowerTable();
    }
    semGive(ccdfDataAccessSem);
    resetMaxTracking();
    if (captureCounts >= TotalCaptures && !continuous) disableCCDF();
    if (ccdfState == CCDF_CONT_STARTED) ccdfState = CCDF_CONT_RUNNING;
    if (ccdfState == CCDF_SINGLE_STARTED) ccdfState = CCDF_SINGLE_COMPLETED;
}

// A new result starts after TotalCaptures captures; counts of two layouts
// are summed in the layout of the smaller range index.
void CCDFCtrl::accumulate() {
    uint64_t* cum = &cumCcdfCntBuf[0][0];
    const uint32_t* raw = &rawCcdfCnts[0][0];
    if (captureCounts == 0 || captureCounts >= TotalCaptures) {
        std::copy(raw, raw + CCDF_ALL_BINS, cum);
        TotalSamplesCounted = samplesCounted;
        captureCounts = 1;
        lastHighestRange = currDataRange;
        return;
    }
    if (lastHighestRange == currDataRange) {
        for (int i = 0; i < CCDF_ALL_BINS; ++i) cum[i] += raw[i];
    } else {
        const int target = std::min(lastHighestRange, currDataRange);
        std::vector<uint64_t> old(cum, cum + CCDF_ALL_BINS), fresh(raw, raw + CCDF_ALL_BINS);
        std::fill(cum, cum + CCDF_ALL_BINS, 0);
        foldInto(old.data(), lastHighestRange, cum, target);
        foldInto(fresh.data(), currDataRange, cum, target);
        lastHighestRange = static_cast<ccdfRange_t>(target);
    }
    TotalSamplesCounted += samplesCounted;
    captureCounts += 1;
}

void CCDFCtrl::findCCDFAvePowerAndMax() {
    double sum = 0;
    const uint32_t captures = captureCounts == 0 ? 1 : captureCounts;
    for (int i = 0; i < CCDF_ALL_BINS; ++i) {
        if (count(i) == 0) continue;
        maxPwr_i = i;
        sum += static_cast<double>(lookupPower(i) * static_cast<float>(count(i) / captures));
    }
    averageCCDFPower = samplesCounted != 0 ? static_cast<float>(sum / samplesCounted) : 0.0f;
    if (averageCCDFPower < CCDF_MIN_AVERAGE_W) averageCCDFPower = CCDF_MIN_AVERAGE_W;
}

void CCDFCtrl::genCCDFPowerTable() {
    findCCDFAvePowerAndMax();
    resultsTable.prob_ave_per = findPowerPct(averageCCDFPower);
    resultsTable.avePowerDbm = static_cast<float>(cvtWattsToDbm(averageCCDFPower));
    resultsTable.sampleCount = TotalSamplesCounted;
    resultsTable.peakPower = static_cast<float>(cvtWattsToDbm(lookupPower(maxPwr_i)));
    resultsTable.peakPowerDb = 10.0f * std::log10(lookupPower(maxPwr_i) / averageCCDFPower);
    int index = maxPwr_i;
    uint64_t running = count(maxPwr_i);
    float* const goals[] = {&resultsTable.prob_pt0001_per, &resultsTable.prob_pt001_per, &resultsTable.prob_pt01_per,
                            &resultsTable.prob_pt1_per,    &resultsTable.prob_1_per,     &resultsTable.prob_10_per};
    uint64_t divisor = 1000000;
    for (float* goal : goals) {
        *goal = findPctPower(index, running, TotalSamplesCounted / divisor);
        divisor /= 10;
    }
    vantor1_printf(logLevelDebug, "CCDF average power is %gW(%gdBm)\n", double(averageCCDFPower),
                   double(resultsTable.avePowerDbm));
    vantor1_printf(logLevelDebug, "CCDF Max ADC %X, Max Pwr %gW(%gdBm)\n",
                   static_cast<unsigned>((&adcVals[currPowerLookup][0][0])[maxPwr_i]), double(lookupPower(maxPwr_i)),
                   double(resultsTable.peakPower));
    vantor1_printf(logLevelDebug, "Total samples counted = %ld\n", static_cast<long>(TotalSamplesCounted));
}

// The walk down stops at bin 0, and the top bin interpolates with itself
// alone: there is no entry above bin 3071.
float CCDFCtrl::findPctPower(int& index, uint64_t& running, uint64_t goal) const {
    while (goal > running && index > 0) {
        --index;
        running += count(index);
    }
    const float over = static_cast<float>(running > goal ? running - goal : 0);
    const uint64_t n = count(index);
    const float ratio = n != 0 ? over / static_cast<float>(n) : 0.0f;
    const float above = index + 1 < CCDF_ALL_BINS ? midPower(index + 1) : midPower(index);
    const float power = midPower(index) + (midPower(index) - above) * ratio;
    return 10.0f * std::log10(power / averageCCDFPower);
}

float CCDFCtrl::findPowerPct(float goal) const {
    if (TotalSamplesCounted == 0) return 0.0f;
    uint64_t total = 0;
    int i = maxPwr_i;
    for (int steps = 0; steps < CCDF_ALL_BINS; ++steps) {
        if (midPower(i) < goal) {
            const float above = i + 1 < CCDF_ALL_BINS ? midPower(i + 1) : midPower(i);
            // A goal above the next bin's power (above the peak) takes
            // nothing of this bin.
            if (above > midPower(i) && above > goal)
                total += static_cast<uint64_t>((above - goal) / (above - midPower(i)) * static_cast<float>(count(i)));
            return static_cast<float>(static_cast<double>(total) / static_cast<double>(TotalSamplesCounted) * 100.0);
        }
        total += count(i);
        if (i == 0) break;
        --i;
    }
    return 0.0f;
}

bool CCDFCtrl::dataValid() const {
    const cccdProcessinState_t s = ccdfState;
    return s == CCDF_SINGLE_COMPLETED || s == CCDF_CONT_RUNNING || s == CCDF_STOPPED || s == CCDF_PAUSED;
}

bool CCDFCtrl::waitForValidMeasurement() {
    int polls = 0;
    switch (ccdfState) {
    case CCDF_SINGLE_STARTED:
        while (channel->doingTriggeredMeasurement && polls++ < MAX_POLLS) taskDelay(POLL_TICKS);
        if (ccdfState == CCDF_SINGLE_STARTED) retrieveAndProcessCDDFData(true);
        return true;
    case CCDF_CONT_STARTED:
        while (ccdfState == CCDF_CONT_STARTED && polls++ < MAX_POLLS) taskDelay(POLL_TICKS);
        if (ccdfState == CCDF_CONT_STARTED) retrieveAndProcessCDDFData(true);
        return true;
    case CCDF_UNINITIALSED: return false;
    default: return true;
    }
}

bool CCDFCtrl::readyFor(bool waitForComplete) {
    return waitForComplete ? waitForValidMeasurement() && dataValid() : dataValid();
}

bool CCDFCtrl::getCDDFTableData(bool waitForComplete, resultsTable_t* outpRes) {
    if (outpRes == nullptr || !readyFor(waitForComplete)) return false;
    semTake(ccdfDataAccessSem, WAIT_FOREVER);
    *outpRes = resultsTable;
    semGive(ccdfDataAccessSem);
    return true;
}

bool CCDFCtrl::getProbabiltyMeasurement(bool waitForComplete, float reqPowerDB, float* resProb) {
    if (resProb == nullptr || !readyFor(waitForComplete)) return false;
    semTake(ccdfDataAccessSem, WAIT_FOREVER);
    const float watts = std::pow(10.0f, reqPowerDB / 10.0f) * averageCCDFPower;
    *resProb = findPowerPct(watts);
    semGive(ccdfDataAccessSem);
    vantor1_printf(logLevelDebug, "getProbabiltyMeasurement %fdB, %gwatts, %fpct*\n", double(reqPowerDB),
                   double(watts), double(*resProb));
    return true;
}

bool CCDFCtrl::getPowerMeasurement(bool waitForComplete, float reqPct, float* resPower) {
    if (resPower == nullptr || !readyFor(waitForComplete)) return false;
    semTake(ccdfDataAccessSem, WAIT_FOREVER);
    const uint64_t goal = static_cast<uint64_t>(static_cast<float>(TotalSamplesCounted / 100) * reqPct);
    int index = maxPwr_i;
    uint64_t running = count(maxPwr_i);
    *resPower = findPctPower(index, running, goal);
    semGive(ccdfDataAccessSem);
    return true;
}

bool CCDFCtrl::genCCDFTraceData(bool waitForComplete, float* dest, int n, float maxDb) {
    if (dest == nullptr || n < 1 || n > CCDF_TRACEMAX_NUM_POINTS || !readyFor(waitForComplete)) return false;
    const uint64_t started = kernelTimeBase();
    std::vector<float> tracePower(CCDF_TRACEMAX_NUM_POINTS), powers, fractions;
    powers.reserve(CCDF_ALL_BINS);
    fractions.reserve(CCDF_ALL_BINS);
    semTake(ccdfDataAccessSem, WAIT_FOREVER);
    const float average = averageCCDFPower;
    for (int t = 0; t < n; ++t) {
        const float db = n > 1 ? static_cast<float>(t) * maxDb / static_cast<float>(n - 1) : 0.0f;
        tracePower[t] = std::pow(10.0f, db / 10.0f) * average;
    }
    const float* p = &powerLookup[currPowerLookup][0][0];
    const uint16_t* codes = &adcVals[currPowerLookup][0][0];
    const int layout = lastHighestRange < NUM_OF_RANGES ? lastHighestRange : currRange;
    bool lowGain = rangeDefs[layout][maxPwr_i / CCDF_BINS].gain == LOW_GAIN_UPPER;
    uint64_t running = 0;
    const double total = TotalSamplesCounted != 0 ? static_cast<double>(TotalSamplesCounted) : 1.0;
    for (int i = maxPwr_i; i > 0 && p[i] > average;) {
        if (lowGain && p[i] < rangeSwitchW) {
            // Below the switch the high-gain bins count: skip those above the switch code.
            const int halfWidth = rangeDefs[layout][i / CCDF_BINS].perLoc / 2;
            lowGain = false;
            while (i > 0 && (rangeDefs[layout][i / CCDF_BINS].gain == LOW_GAIN_UPPER ||
                             static_cast<int16_t>(codes[i] - halfWidth) > rangeSwitchADC))
                --i;
            if (p[i] <= average) break;
            if (i == 0) break;
        }
        running += count(i);
        powers.push_back(p[i]);
        fractions.push_back(static_cast<float>(static_cast<double>(running) / total));
        --i;
    }
    std::reverse(powers.begin(), powers.end());
    std::reverse(fractions.begin(), fractions.end());
    const float peak = p[maxPwr_i];
    int last = -1;   // the last trace point below the peak
    for (int t = 0; t < n; ++t) {
        if (tracePower[t] < peak)
            last = t;
        else
            dest[t] = 0.0f;
    }
    if (powers.size() <= 2 || last < 1) {
        dest[0] = resultsTable.prob_ave_per;
    } else {
        pchip->pchip32(powers.data(), fractions.data(), static_cast<int>(powers.size()), tracePower.data(), last + 1,
                       dest);
        for (int t = 0; t <= last; ++t) dest[t] *= 100.0f;
    }
    semGive(ccdfDataAccessSem);
    vantor1_printf(logLevelInfo, "CCDF trace built in %llu ms\n",
                   static_cast<unsigned long long>((kernelTimeBase() - started) / 25000));
    return true;
}

// ---- the channels' calls --------------------------------------------------------------------
namespace {
// The CCDF windows' questions, handed to the display with the first controller.
const CcdfMeasurement kWindowServices = {
    [](CCDFCtrl* c, bool wait, resultsTable_t* out) { return c->getCDDFTableData(wait, out); },
    [](CCDFCtrl* c, bool wait, float* out, int n, float maxDb) { return c->genCCDFTraceData(wait, out, n, maxDb); },
    [](CCDFCtrl* c, bool wait, float pct, float* dB) { return c->getPowerMeasurement(wait, pct, dB); },
    cvtDbmToWatts,
    [](float* x, float* y, int n, float* u, int m, float* v) {
        if (pchip != nullptr) pchip->pchip32(x, y, n, u, m, v);
    },
};
}  // namespace

CCDFCtrl* ccdf_create(Channel* channel) {
    ccdfMeasurement = kWindowServices;
    return new CCDFCtrl(static_cast<ChannelAB*>(channel));
}
void ccdf_disableAcquisition(CCDFCtrl* ccdf) {
    if (ccdf != nullptr) ccdf->disableCCDF();
}
void ccdf_setMaxAdc(CCDFCtrl* ccdf, uint16_t raw, bool upperMeterRange) {
    if (ccdf != nullptr) ccdf->setMaxAdc(raw, upperMeterRange);
}
ccdf_state_t ccdf_getProcState(CCDFCtrl* ccdf) { return ccdf != nullptr ? ccdf->getProcState() : CCDF_UNINITIALSED; }
void ccdf_enableCCDF(CCDFCtrl* ccdf, bool continuous) {
    if (ccdf != nullptr) ccdf->enableCCDF(continuous);
}
bool ccdf_isContinuousOn(CCDFCtrl* ccdf) { return ccdf != nullptr && ccdf->isCCDFContinuousOn(); }
void ccdf_setSampleSize(CCDFCtrl* ccdf, uint64_t samples) {
    if (ccdf != nullptr) ccdf->setSampleSize(samples);
}
void ccdf_retrieveAndProcess(CCDFCtrl* ccdf, bool wait) {
    if (ccdf != nullptr) ccdf->retrieveAndProcessCDDFData(wait);
}
void ccdf_reGenerateLookup(CCDFCtrl* ccdf) {
    if (ccdf != nullptr) ccdf->reGenenerateLookup();
}
void ccdf_reset(CCDFCtrl* ccdf) {
    if (ccdf != nullptr) ccdf->reset();
}
