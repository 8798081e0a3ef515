// The measurement channels: the base every channel shares, the channels A
// and B of the measurement board and the USB-sensor channels C and D.  The
// four objects are made once by the measurement start-up (INIT) and live
// until power-off; other subsystems reach them through `channels`.  Work
// that touches a channel's hardware reaches it as task events; results leave
// it through its observer topics.
//
// Results in the measurement: bool, true when done (zeroed, calibrated,
// taken) unless the name asks a question (channel_checkForBadZero: true when
// bad); the framework-facing calls a Qzl_Happening; offsetAdjust and
// calPeakPathRatio int, 0 or -1.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "include/cwProcessing.h"
#include "include/meas_types.h"
#include "platform/kernel.h"
#include "qzl/core/qzl_types.h"
#include "src/common/observer.h"

// IST_sense_sensorMode while a new sensor has no mode applied yet.
constexpr Qzl_GenericEnum NO_MODE_YET = 999;

enum window_t { UPPER_WINDOW = 0, LOWER_WINDOW = 1, UPPER_BOTTOM_WINDOW = 2, LOWER_BOTTOM_WINDOW = 3 };

// One video-bandwidth filter of a sensor, and the sensor's video-bandwidth
// frequency response (block 0 the lower sensor range, 1 the upper).
struct bandwidth_settings_t {
    uint16_t no_of_coeffs;
    uint16_t delay;
    uint8_t interpolationRate;
    uint8_t decimationRate;
    int32_t coeff[150];
};
// The three video filters (low, medium, high video bandwidth) of one range.
struct bandwidthBlock_t {
    uint32_t filterType;
    bandwidth_settings_t setting[3];
};
struct videoBandwidthBlock_t {
    uint32_t freq_step;
    uint16_t no_of_points;
    float magnitude[2][32];
    float phase[2][32];
};

struct sensor;
struct trigger;
class CCDFCtrl;
struct filter;
struct MeasBuffer_Tag;
class USBChannelProc;
class MeasPath;

// The eight results of one gate of the peak measurement.
union peak_measurements_t {
    struct {
        Qzl_Float64 average, peak, peakToAvg, min, peakHold, minHold, startPower, stopPower;
    } peakData;
    Qzl_Float64 peakBuff[8];
};
// The CW (or USB) result, or the buffered fast-speed results.
constexpr int CW_BUFFER_SIZE = 2048;
union cw_measurements_t {
    struct {
        Qzl_Float64 average;
        Qzl_Float64 dummy[CW_BUFFER_SIZE - 1];
    } cwData;
    Qzl_Float64 cwBuff[CW_BUFFER_SIZE];
};
constexpr int GATES = 4;
constexpr int DISPLAY_TRACE_POINTS = 320;

struct eventHandshake_t {
    uint32_t event;            // the event whose completion a waiting task wants
    int signalCompletion;      // that task, 0 when nobody waits
    SEM_ID completionSemaphore;   // signal: given when that event has been handled
};

struct gateData_t {
    Qzl_Float64 timeGatingStart, timeGatingLength;  // seconds
    uint32_t gate_start_samp, gate_end_samp;
};

struct trigLevelData_t {
    int16_t pre_pow_V_sl_ml, pre_pow_V_sl_mu, pre_pow_V_su_ml, pre_pow_V_su_mu;
    int16_t post_pow_V_sl_ml, post_pow_V_sl_mu, post_pow_V_su_ml, post_pow_V_su_mu;
};

struct trigData_t {
    trigger_source_t trig_source;
    acquisitionMode_t acquisitionMode;
    trig_mode_t trig_mode;
    int32_t fpga_sample_rate;
    uint16_t fpga_decimation_rate, dsp_decimation_rate;
    int32_t trig_level_DspFp_l, trig_level_DspFp_u;
    uint16_t fmode_trig_count;
    uint32_t fast_mode_free_run_holdoff;   // samples; reaches 250,000 at the full rate
    Qzl_GenericEnum trig_slope, trig_level_auto;
    Qzl_Boolean trig_output;
    Qzl_Float64 trig_level, trig_delay;
    int32_t trig_delay_samp;
    Qzl_Float64 trig_holdoff;
    uint32_t trig_holdoff_samp;
    Qzl_Float64 trig_hysteresis;
    int32_t trig_dspCaptureOffset, trig_fpgaCaptureSize;
    float trig_fpgaCaptureSize_secs;
    int32_t trig_dspFreeRunCaptureSize, trig_FPGAsampleLoss;
    int16_t trig_changeDownLevel, trig_changeUpLevel;
    trigLevelData_t trigLevelData;
};

struct peakSettings_t {
    videoBW_t videoBW_selected;
    Qzl_Boolean video_AvgState;
    uint16_t video_AvgCount;
};

struct traceData_t {
    Qzl_Boolean display_traceOn, gpib_traceOn, traceDecimationOn;
    Qzl_Float64 start, period, max, min;
    TraceUnit units;
    float pixelRatio;
};

// The bandwidth of a sensor's video filter.
enum bwFilterFreq_t {
    BW_0KHZ = 0, BW_30KHZ = 1, BW_100KHZ = 2, BW_300KHZ = 3, BW_1500KHZ = 4, BW_5000KHZ = 5, BW_15000KHZ = 6,
    BW_50000KHZ = 7
};

// One edge of a pulse in a capture: its mid-level time (seconds), where it
// crosses the lower and the upper reference level and its position (samples
// from the capture start, or trace points once converted), and its time
// from the trigger (seconds, set by the conversion).
struct traceTransition_t {
    float time, tLower, tUpper, edge, edgeTime;
};
// The pulse transitions of one capture as the DSP finds them (at most 10
// edges each way).
struct traceTransitionTimes_t {
    float upperAve, lowerAve, variance, kurt, pulseSize, transitionLower, transitionMid, transitionUpper, aveRiseTime,
        aveFallTime;
    int32_t rising_found, falling_found;
    traceTransition_t rise[10];
    traceTransition_t fall[10];
    float captureSize;        // samples
    float pulseDuration[10];  // seconds
};
// Resolution of converted transition positions: samples, 1000 points, or
// the display trace's pixels.
enum trace_type_t { HRES = 0, MRES = 1, LRES = 2 };

// The largest and smallest float: what the hold values reset to.
constexpr float HOLD_MIN_RESET = 3.4028235e38f;

class Channel {
public:
    virtual ~Channel() = default;  // channels are never destroyed
    virtual void resetInstanceVars(bool doingReset) = 0;
    virtual void dataValidChange(uint8_t state) = 0;
    virtual int channel_process() = 0;
    virtual void channel_ev_receive(uint32_t events, int timeout, uint32_t* events_r) = 0;

    // Task entry of every channel task.
    static int channel_processW(Channel* channel);

    void channel_updateMeasurement();
    void measInProgressChange(Qzl_Boolean state);
    void channel_overload(bool overload);
    void channel_onEventComplete(uint32_t event);
    // Sends SENSOR_CHANGE_EVENT to the channel task (interrupt level).
    void SensorChangeEvent();
    // The trace windows' link: the trace's pixel size (true when the trace
    // is on and the channel was asked to measure it again), and the gate
    // and cursor a trace window moved.
    bool displayTraceParamsChange(int32_t widthPix, int32_t heightPix);
    void DisplayTraceCursorMove(int16_t gate, int16_t cursor);
    bool sensorPresent() const;

    TASK_ID pid = 0;
    channel_t channel;
    struct sensor* sensor = nullptr;
    struct sensor* permanent_sensor_inst = nullptr;
    struct trigger* trigger = nullptr;
    MeasPath* path = nullptr;
    CCDFCtrl* ccdf = nullptr;
    SubjectInst_t* subject = nullptr;
    ObserverInst_t* observers[CHANNEL_NUMBER_OF_TOPICS] = {};
    peak_measurements_t peakMeas[GATES] = {};
    cw_measurements_t cwMeas = {};
    int32_t displayTraceData[DISPLAY_TRACE_POINTS] = {};
    // Guards displayTraceData and, of a peak channel, displayTraceTag and the
    // trigger's column in its trace parameters: the channel's task writes
    // them, the display's task copies them.  Held for a copy only, never
    // across a kernel call.
    mutable std::mutex displayTraceLock;
    // The first n columns of the display trace (n at most
    // DISPLAY_TRACE_POINTS), taken under displayTraceLock.
    void copyDisplayTrace(int32_t* out, int n) const {
        std::lock_guard<std::mutex> held(displayTraceLock);
        std::copy_n(displayTraceData, std::clamp(n, 0, DISPLAY_TRACE_POINTS), out);
    }
    uint32_t measCompleteSignal = 0;
    uint32_t zeroCalCompleteSignal = 0;
    int signalCompletionTaskId = 0;
    int zeroCalCompleteSignalTaskId = 0;
    int measCompleteSignalTaskId = 0;
    SEM_ID zeroCalCompleteSemaphore = nullptr;   // signal: a zero or calibration has ended
    // The path's sensor detection: a sensor change against the path checks
    // and the reset (a binary semaphore used as a lock; after semChannelCalLock).
    SEM_ID sensorDetectSemaphore = nullptr;
    // The USB sensor's reading poll against the commands that change its
    // triggering (a binary semaphore used as a lock; before the link's
    // semUsbChannelSendSCPILock).
    SEM_ID usbFetchCompleteSemaphore = nullptr;
    eventHandshake_t eventHandshake = {};
    channelDoZeroCalCommand_t channelDoZeroCalCommand = CHAN_DO_ZERO_COMMAND;
    m_mode_t mode = CW_MODE;
    channel_initiation_mode_t channel_init_mode = WAIT_MODE;
    measurement_speed_t speed = NORMAL_SPEED;
    uint16_t filter_length_bp_for_DSP = 0;
    meas_speed_t cw_normal_mode_speed = CW_NORMAL_X1;
    Qzl_Boolean dataAvailable = 0, dataValid = 0, measurement_in_progress = 0, pendingOperation = 0,
                abortMeasurement = 0, triggerImmediate = 0, doingTriggeredMeasurement = 0, locked = 0, zeroing = 0,
                zeroError = 0, haveZeroed = 0, calibrating = 0, calError = 0, haveCalibrated = 0;
    gateData_t gateData[GATES] = {};
    Qzl_Boolean gate1changed = 0;
    trigData_t trigData = {};
    peakSettings_t peakData = {};
    traceData_t traceData = {};
    Qzl_Boolean cachedFilterState = 0, cachedVideoAvgState = 0;
    uint32_t mpy64_overflow = 0;
    Qzl_Int64 max_int64_pos = {0x7FFFFFFF, 0xFFFFFFFFu};

protected:
    explicit Channel(channel_t number) : channel(number) {}
    // The three entries of the channel's subject.
    void createSubject();
};

// The observer functions of a channel's subject.
void channel_subjectAttach(SubjectInst_t* this_inst, Topic_t topic, ObserverInst_t* observer);
void channel_subjectDetach(SubjectInst_t* this_inst, Topic_t topic, ObserverInst_t* observer);
void channel_subjectNotify(SubjectInst_t* this_inst, Topic_t topic);

struct measFilters_t {
    filter* mainFilter;
    filter* miniFilter;
};
struct peakFastMeas_t {
    float peak, ave, peakToAverage;
};
struct autoData_t {
    Qzl_Float64 trig_auto_level;  // +9.91e37: find the level again
    Qzl_Boolean auto_level_done, auto_delay_done, do_trigger_loss_monitoring;
    int16_t trigger_watchdog, trigger_watchdog_max;
    float peak_level, min_level;
    struct {
        int16_t RADC;
        Qzl_Boolean upper_sensor_range, upper_meter_range;
    } maxRADC;
};
struct freqData_t {
    Qzl_Float64 startFreqHz, stopFreqHz, stepSizeHz, restoreFreqHz;
    int32_t freqStep;
};
struct wexelOffsetData_t {
    Qzl_Boolean offsetOn;
    Qzl_Float64 offset, zeroLimitWithOffset, overloadLevel_w, switch_point_upper_range, switch_point_lower_range;
};
enum TriggerType { TRIG_TYPE_INT = 0, TRIG_TYPE_IMM = 1, TRIG_TYPE_EXT = 2, TRIG_TYPE_EXT_LVL = 3, TRIG_TYPE_SLAVE = 4 };
struct trigAcqSave_t {
    TriggerType trigType;
    uint16_t decimation;
    Qzl_Boolean autoRange, fpgaGainOffs;
    float holdoff;
    Qzl_Boolean continous, master;
    uint32_t qualCount;
};

// The channel task's wait sets of a measurement-board channel.
constexpr uint32_t AB_EVENTS_WITH_SENSOR = ALL_CHANNEL_EVENTS;
constexpr uint32_t AB_EVENTS_WITHOUT_SENSOR = WAIT_MODE_EVENT | CONTINUOUS_MODE_EVENT | SPEED_CHANGE_EVENT |
                                              SENSOR_CHANGE_EVENT | RANGE_CHANGE_EVENT | ZERO_AND_CAL_EVENT |
                                              DSP_ACCESS_EVENT;

class ChannelAB : public Channel {
public:
    explicit ChannelAB(channel_t number);
    void resetInstanceVars(bool doingReset) override;
    void dataValidChange(uint8_t state) override;
    int channel_process() override;
    void channel_ev_receive(uint32_t events, int timeout, uint32_t* events_r) override;
    void channel_processEvents(uint32_t events);

    void lock(Qzl_Boolean state);
    Qzl_Boolean stopMeasInterrupt();
    void reconfigMeasInterrupt();
    void channel_setDSPtimer(uint32_t tim_val_in_ms);
    void setMeasSpeed(meas_speed_t meas_speed);
    void restartCWProcessing(Qzl_Boolean restartFilter);
    void clearMovingAverageFilters();
    void clearPeakHold();
    void channel_ignoreMeasurements(int16_t meas_count);
    Qzl_Boolean channel_meas_receive_with_sensor_check(int timeout, uint32_t* events_r);
    void changeHandshakeEvent(uint32_t event);
    static void MeasCompleteEvent(ChannelAB* chan);
    ChannelAB* otherChannel() const;

    // ---- the work of later layers that the dispatcher calls -------------------------------
    void channel_setup_DSP_interrupts_and_running(channel_initiation_mode_t mode);
    void channel_changeMode(sensorMode_t mode, acquisitionMode_t acq, channel_initiation_mode_t init,
                            int doSetup, doingPeakZero_t peakZero);
    void channel_setUpPeakTriggerParams(acquisitionMode_t acq, doingPeakZero_t peakZero,
                                        channel_initiation_mode_t init);
    void channel_setUpMeasurentWindows(int32_t captureOffset, int32_t captureSize, int gates, bool cursor);
    void channel_doPeakRepeatMeasurement(int gate);
    void channel_updateGateMeasurement(int gate);
    void channel_fetchDisplayTrace();
    // The trigger's column in the display trace, as the channel last set its
    // trace up (under displayTraceLock).
    int16_t displayTriggerPixel() const;
    void channel_updateTrace();
    void channel_doTrigger();
    void channel_doZero(bool peak);
    void channel_doCalibrate();
    void doQuickDorritCalibrate();
    void adjustChannelOffsetDependantData();
    void channel_sensorChange();
    void channel_doPeakMeasurement();
    void channel_offAllGatesPerpetual();
    void generateDorritV2P(bool quick);
    void channel_setUpAutoScaleParams();
    void channel_makeSureDSPandFPGAareStopped();
    // In peak mode without continuous capture: aborts the acquisition until
    // the board's DSP is idle (state 2), a sensor change or an abort comes,
    // or 1000 polls 10 ms apart have passed.
    void channel_makeSureDSPisReadyForNewInit();
    void channel_wexelPeakRefresh();
    void channel_dorritPeakRefresh();
    void channel_loadWexelCwV2P();
    void channel_dorritFrequencyBand();
    int channel_startUpdateProcess();
    // The trace display link: the last capture's pulse transitions fetched
    // and converted for the display, and the perpetual gate moved onto the
    // pulse.
    void channel_fetchTraceTransitions();
    // The board's display trace of `length` columns and `height` rows into
    // displayTraceData and displayTraceTag: fetched aside, then copied in
    // under displayTraceLock.
    void fetchDisplayTraceLocked(int32_t length, int32_t height, bool remeasure);
    void channel_perpetualAutoGate();
    // The channel's transitions converted to `traceType` positions into
    // `transitions` (always true).
    bool CalculateTraceTransitionPoints(trace_type_t traceType, traceTransitionTimes_t* transitions);
    // Gate placing on the displayed pulse: true when the gate was placed;
    // false for no complete pulse, a gate that is no gate, or the gate
    // perpetual gating holds.
    bool channel_autoGateOnce(int16_t gateNo);
    bool channel_setAutoGate(int16_t currGate);
    void channel_togglePerpetualGating(Qzl_Boolean start, int16_t gate);

    // ---- triggered measurement cycle and the raw acquisition ------------------------------
    // One raw acquisition of the board's detector statistics; false when
    // none was taken.  An acquisition not complete within RAW_MEAS_WAIT_TICKS
    // (its trigger never came) is aborted, the board left ready for the
    // next.  Instantiated for dspInterface::dsp_raw_meas_t alone (the DSP
    // interface's header includes this one).
    template <typename RawMeas>
    bool InitAndFetchRawMeasurement(RawMeas* rawMeas);
    // Chosen: 10 s, twice the board's reply time-out, far beyond a capture's
    // length and an immediate trigger's delay.
    static constexpr int RAW_MEAS_WAIT_TICKS = 1000;
    void abandonRawMeasurement();

    // ---- peak-path zero, offset adjustment and gain ratio -------------------------------
    // True when the zero test, the offset adjustment and the gain ratio all
    // passed.
    bool measurePeakPathBasicZero();
    int offsetAdjust();      // 0 success, -1 failure
    int calPeakPathRatio();  // 0 success, -1 failure
    // The raw zero of the sensor ranges (and of one range); false when an
    // acquisition was not taken, the zeros then left as they were.
    bool channel_zeroAllRangesWexelPeak(int32_t zero[][2], int32_t zero_sd[][2], int num_of_sensor_ranges);
    bool channel_zeroRangeWexelPeak(int32_t* l_zero, int32_t* l_zero_sd, int32_t* u_zero, int32_t* u_zero_sd);
    // True when the zero of a range and path is bad (shown as a zero error).
    Qzl_Boolean channel_checkForBadPeakZero(int32_t zero[][2], int num_of_sensor_ranges);
    void peakGenerateActualZero(bool doTempBasedCorrections);
    void processAutoDorritZero(Qzl_Int32 rawDorritZeroHi, Qzl_Int32 rawDorritZeroLo);
    // The bad-zero test of one zero value (shows ZERO_ERROR when bad).
    Qzl_Boolean channel_checkForBadZero(Qzl_Int32 zero);
    // A failed zero's report: ZERO_ERROR shown for a while.
    void channel_showZeroError();
    float getPeakPathLoGainValue() const { return lo_gain; }
    float getPeakPathHiGainValue() const { return hi_gain; }
    float getPeakPathGainRatioValue() const { return hi_gain / lo_gain; }

    // ---- peak acquisition and trace set-up ------------------------------------------------
    void channel_setup_DSP_PEAK_params(acquisitionMode_t acq, doingPeakZero_t peakZero);
    bwFilterFreq_t getBWFilterFreq();
    void channel_determineTraceStatus();
    void channel_determineAreaOfInterest(Qzl_Float64* aoi_start, Qzl_Float64* aoi_end);
    void channel_setSampleRateAndDecimation(Qzl_Float64 aoi_start, Qzl_Float64 aoi_end);
    void channel_setupTraceParams(int32_t dsp_buff_trig_offset, int32_t dsp_filter_offset);
    void channel_setUpFreeRunAcq(int32_t dsp_filter_offset);
    // A free-running full-rate capture of that size for a peak zero.
    void channel_setUpDSPcaptureSizeForPeakZero(int32_t gateOffset, uint32_t captureSize);
    void channel_setSensorMeterRangeHoldoff(int32_t fpga_cap_size);
    // The base sample rate of the sensor (samples per second), and the DSP
    // decimation as a divisor (never 0).
    int32_t baseSampleRate() const;
    uint16_t dspDecimationDivisor() const;

    // ---- peak trigger hardware set-up -----------------------------------------------------
    void channel_setUpTriggerMode(Qzl_Boolean free_run_setup);
    void channel_setUpTrigger(Qzl_Boolean free_run_setup);
    void channel_setInternalTrigLevels();
    void channel_setAutoRangingLevels();
    void channel_setUpAutoLevelTriggering(Qzl_Float64 aoi_start, Qzl_Float64 aoi_end);
    void channel_setUpAutoTriggerLevel();

    // ---- automatic scale and pulse search -------------------------------------------------
    void channel_pushTrigAcqSettings();
    void channel_popTrigAcqSettings();
    // One pulse-width capture on a trigger band around a quarter of the way
    // up the held powers; true when a pulse was measured.  The held powers
    // land at each channel's index of peak_level and min_level.
    Qzl_Boolean channel_findPulse(uint32_t* pulseWidth, Qzl_Float64* trig_auto_level, float peak_level[4],
                                  float min_level[4], Qzl_Boolean* other_trigsrc_changed);

    // ---- video-bandwidth response and merged video filters -----------------------------------
    // The combined response of sensor and board per sensor range, then the
    // merge of the three video filters of both ranges by the DSP.
    void channel_generateCombinedVBFRTables();
    void channel_generateMergedFilterCoefficients();
    void channel_mergeFilterCoefficients(videoBW_t videoBW, const bandwidthBlock_t* bwFilter,
                                         sensor_range_t sensor_range);

    // ---- sensor temperature task -------------------------------------------------------------
    // The temperature task: its entry (the channel object as argument) and body.
    static int tempUpdateProcessStart(long channel, long, long, long, long, long, long, long, long, long);
    void tempUpdateProcess();

    // ---- state queries of the old-model emulation (channels A and B) -------------------
    // The identity of the channel's sensor; NO_SENSOR_ID without a record
    // (sensorQ: also for a record of series NO_SENSOR).
    sensor_t sensorQ() const;
    sensor_t channel_sensorQ() const;
    Qzl_Boolean kesto_connected() const;
    // A sensor the old models knew (622X or Kesto), or none.
    Qzl_Boolean sensor65x_connected() const;
    Qzl_Boolean sensor_null() const;      // the channel has a sensor record
    Qzl_Boolean sensor_connect() const;   // no record, or series NO_SENSOR
    Qzl_Boolean ChannelABLockedCheck() const;
    static Qzl_Boolean ChannelAhaveZeroedCheck();
    static Qzl_Boolean ChannelBhaveZeroedCheck();
    static Qzl_Boolean ChannelAhaveCalibratedCheck();
    static Qzl_Boolean ChannelBhaveCalibratedCheck();
    // The range of this object's sensor record (RANGE_AUTO without one).
    sensor_range_t ChannelASensorRangeCheck() const;
    sensor_range_t ChannelBSensorRangeCheck() const;
    // The power reference: on (false before start-up made it), switched.
    static Qzl_Boolean ChannelACalibratorIsOnCheck();
    static Qzl_Boolean ChannelBCalibratorIsOnCheck();
    static void ChannelABCalibratorSetOn();
    static void ChannelABCalibratorSetOff();

    // ---- sensor connection and change ----------------------------------------------------
    // The identity of the one connector in use (NO_SENSOR for none or both).
    sensor_t channel_sensorConnected(sensor_pos_t* position);
    // Sets a new sensor up; false when it cannot be used and must be
    // disconnected by the caller.
    bool channel_sensorHasBeenConnected();
    void channel_sensorHasBeenDisconnected();
    void channel_checkForExtTrigChanges();

    // ---- zeroing and calibration (true = zeroed or calibrated) ---------------------------
    bool channel_zeroNonWexel();
    bool channel_zeroWexel(Qzl_Boolean peakPathOnly);
    bool channel_zeroWexelCW();
    bool channel_zeroCWNoSensor();
    // The averaged CW reading of the current range after `ignore_cnt`
    // discarded results; sets cwZeroSD.
    Qzl_Int32 channel_zeroRange(Qzl_Int32 ignore_cnt, Qzl_Int32 samples);
    bool channel_calibrateNonWexel();
    Qzl_UInt32 channel_calibrateNonWexel_measure();
    Qzl_UInt32 channel_calcCalOffset(Qzl_Int64 meas64);
    bool channel_calibrateWexel();
    bool channel_calibrateWexelMode(m_mode_t mode);
    Qzl_Int32 channel_calibrateWexelPeakRange(Qzl_UInt8 range);
    Qzl_UInt32 channel_calibrateWexelCW_measure();
    Qzl_Int32 channel_calcCalOffsetWexel(Qzl_Int32 meas, m_mode_t mode, Qzl_UInt8 range);
    bool calibrateDorrit();
    // The CW meter-path range calibration: measures the ratio of the two CW
    // amplifiers on the range calibrator and stores the scale factor.
    void cwMeasPathRangeCal();

    // ---- DSP set-up per sensor family and mode -------------------------------------------
    void channel_setup_DSP_for_CW(acquisitionMode_t acq, channel_initiation_mode_t init);
    void channel_setup_for_WEXEL_CW(acquisitionMode_t acq, channel_initiation_mode_t init);
    void channel_setup_DSP_for_WEXEL_PEAK(acquisitionMode_t acq, channel_initiation_mode_t init,
                                          doingPeakZero_t peakZero);
    void setup_dsp_for_bist();
    void doInitialDorritZeroCal();
    void doInitialWexelMeterGainRatioCal();

    // ---- the CW pipeline: one measurement per DSP_MEAS_EVENT (returns the overload) ----------
    Qzl_Boolean channel_doAnyMeasurement();
    Qzl_Boolean channel_doMeasurement();
    Qzl_Boolean channel_doWexelCWMeasurement();
    bool channel_checkForCWOverload_scw(Qzl_Int64 power_scw, Qzl_Boolean fpga_overload_set);
    bool channel_checkForCWOverload_w(Qzl_Float32 power_w, Qzl_Boolean fpga_overload_set);
    bool channel_checkForMaxPowerPeakOverload();
    // The length of the externally triggered reading buffer, limited to
    // its capacity (CW_BUFFER_SIZE); the only way it is set.
    void setMeasBuffCount(int32_t count);

    // ---- detector value to power (integer power scale) ---------------------------------------
    Qzl_Int32 channel_zeroAdjust(Qzl_Int32 meas32);
    Qzl_Int64 channel_rangeAndCalAdjust(Qzl_Int32 meas32);
    Qzl_Int64 channel_mpy64AndOverflowDetect(Qzl_Int32 value32, Qzl_Int64 value64, Qzl_Int32 signChk,
                                             short fractional_bit);
    Qzl_Int64 channel_tempCorr(Qzl_Int64 meas64);
    Qzl_Int64 channel_findCalTCCorr(Qzl_Int64 cal_char);
    Qzl_Int64 channel_V2P(Qzl_Int64 meas64);

    // ---- corrections in watts, limits, zero drift, frequency ---------------------------------
    Qzl_Int64 channel_kestoFreqCorr(Qzl_Int64 power);
    Qzl_Float64 channel_oldSensorFreqCorr(Qzl_Float64 power);
    Qzl_Float64 channel_doFdoCorrection(Qzl_Float64 power);
    Qzl_Float64 channel_dutyCycleCorr(Qzl_Float64 power);
    Qzl_Float64 channel_offsetCorr(Qzl_Float64 power);
    void channel_doLimits(Qzl_Float64 power);
    bool channel_pleaseZeroCheck(Qzl_Float64 power);
    void channel_changeFrequency(Qzl_Float64 freq);

    // ---- range switching ----------------------------------------------------------------------
    void changeSensorRange(sensor_range_t range);
    void setThirdPathOn(bool on);
    bool channel_rangeSwitch(Qzl_Int64 meas64, Qzl_Boolean* overload, Qzl_Boolean fpga_overload_set,
                             Qzl_Boolean* block_range_switch);
    bool channel_rangeSwitchWexelCW(Qzl_Float32 meas_W, Qzl_Boolean* overload, Qzl_Boolean fpga_overload_set);
    bool channel_rangeSwitchWexelPeak();

    // ---- averaging, step detection and speed --------------------------------------------------
    Qzl_Int64 channel_doFilteringAndStepDetect(Qzl_Int64 meas64, Qzl_Int16 meas_num, Qzl_UInt16 sensor_range_index);
    short channel_calcFilterLength(Qzl_Int64 meas64, resolution_setting_t resolution, Qzl_UInt16 sensor_range_index);
    short channel_calcFilterLength_f64(Qzl_Float64 meas64, resolution_setting_t resolution,
                                       Qzl_UInt16 sensor_range_index);
    bool channel_doStepDetection(f64_i64_t meas64, Qzl_Int64 mainFilterResult, filter* miniFilter,
                                 Qzl_UInt16 sensor_range_index);
    bool channel_doStepDetection_f64(f64_i64_t meas64, f64_i64_t mainFilterResult, filter* miniFilter,
                                     Qzl_UInt16 sensor_range_index);
    void channel_speedChange();

    float peakHolds[GATES] = {}, minHolds[GATES] = {};
    int32_t measBuffCount = 1, measBuffIdx = 0;
    Qzl_Float64 currFreq = 0;
    uint32_t displayTraceTag = 0;
    peakFastMeas_t peakFastMeasBuf[50] = {};
    MeasBuffer_Tag* fastMeasBuffer = nullptr;
    Qzl_Boolean enableTCUpdateProcess = 0;
    // The sensor's temperature corrections: the temperature task's update
    // against zeroing and calibration (a binary semaphore used as a lock,
    // taken before noInitialZeroCalOverlap).
    SEM_ID TCUpdateSemaphore = nullptr;
    // The V2P tables while their offsets are corrected; empty, so held, until
    // a new sensor is set up (a binary semaphore used as a lock).
    SEM_ID v2pWrProtectSemaphore = nullptr;
    SEM_ID masterSlaveTriggerSyncSemaphore = nullptr;   // signal: master and slave meet at a triggered cycle
    SEM_ID noInitialZeroCalOverlap = nullptr;   // the path during a zero or calibration, initial ones included
    SEM_ID semChannelLockSem = nullptr;   // signal: the other channel lets go of the DSP (handleDspAccess waits)
    Qzl_Boolean channel_locked_for_DSP_access = 0;
    int tempUpdateProcessPid = 0;
    int permanent_tempUpdateProcessPid = 0;
    Qzl_Boolean lastMeasOverload = 0;
    int16_t peakOverload_radc_u = 0;
    sensor_range_t rangeOverride = RANGE_AUTO;
    sensor_range_t rangeHoldState = RANGE_AUTO;
    int32_t rangeBlankCounter = 0, rangeBlankDelay = 0;
    int16_t peakTriggerCaptureCount = 0;
    int32_t IIC_in_progress = 0;
    Qzl_Boolean autoScaling = 0;
    Qzl_Boolean disableAutoZeroswitchForDorrit = 0;
    bool disableDorritInitialZero = false;
    Qzl_Float64 refCalFactor = 0;
    bool dorritAutoZeroEnabled = false, quickDorritCal = false, autoCalEventSent = false;
    int32_t ZTC_corr_meas = 0, ZTC_corr_zadj_upper = 0, ZTC_corr_zadj_lower = 0, ZTC_corr_zadj_pk_upper = 0,
            ZTC_corr_zadj_pk_lower = 0;
    Qzl_Int64 TC_corr_meas = {}, TC_corr_cal_upper = {}, TC_corr_cal_lower = {};
    autoData_t autoData = {};
    freqData_t freqData = {};
    float cwZeroSD = 0, cwZero = 0;
    measFilters_t measFilters[GATES] = {};
    wexelOffsetData_t wexelOffsetData = {};
    // CW measurement with external trigger: enable, triggered and settling,
    // shared with tCWprocess.
    cwExtTrigState_t cwExtTrig;
    uint32_t tmp_events = 0;
    char trigoutSyncQMsg = 0;
    float lo_gain = 0, hi_gain = 0;
    int32_t measured_zero_sd[2][2] = {}, measured_zero[2][2] = {}, autoFiltered_zero[2][2] = {};
    uint64_t lastMeasTime_ticks = 0;
    Qzl_Boolean measInterruptEnabled = 0;
    uint32_t currentDspTimerVal = 0;
    Qzl_Boolean traceModeEnabled = 0, rangeSwitchInProgress = 0, perpetualAutoGateOn = 0;
    traceTransitionTimes_t traceTransitionTimes = {}, displayTraceTransitionTimes = {};
    trigAcqSave_t trigAcqSaveSt = {};
    videoBandwidthBlock_t combinedVBFR = {};
    bandwidthBlock_t mergedBandwidthFilters[2] = {};   // lower, upper sensor range

private:
    void handleWaitMode();
    void handleContinuousMode();
    void handleTriggerParam();
    void handleGateParam();
    void handleTraceRemeas();
    void handleTrigger();
    void handleZeroAndCal();
    void handleModeChange();
    void handleSpeedChange();
    void handleRangeChange();
    void handleOffsetChange();
    void handleSensorChange();
    void handleUpdateV2P();
    void handleMeasurement();
    void handleDspAccess();
    void handleAutoscale();
    void reprogramPeakTrigger(acquisitionMode_t acq);
    // Pieces of the mode set-up.
    void basicPeakLoad(acquisitionMode_t acq, channel_initiation_mode_t init, doingPeakZero_t peakZero);
    void cwParameterBlock();
    void cwPreFilter();
    void loadMergedVideoFilters();
    void writeMergedFilters(uint32_t sensorBandwidth, uint32_t sampleRate);
    void loadWexelPeakPath();
    void loadDorritPeakPath();
    void loadWexelGainCorrections();
    void dorritPathOffsets(uint32_t* hi, uint32_t* lo) const;
    bool triggersOnSignal() const;
    void flushPendingMeasurement(uint32_t* events);
    void takePendingModeChange(uint32_t* pending);
    bool peakModeWithSensor() const;

    // CW pipeline steps.
    bool convertCWReading(Qzl_Int32 meas32, Qzl_Boolean fpgaOverload, Qzl_Int64* power, Qzl_Boolean* overload,
                          Qzl_Boolean* blockRangeSwitch);
    Qzl_Float64 correctWatts(Qzl_Int64 power, Qzl_Boolean* pleaseZero);
    void publishWatts(Qzl_Float64 watts);
    void publishFast(Qzl_Int64 reading);
    bool triggeredReadingWanted() const;
    void completeTriggeredReading();
    void stepFrequency(bool evenAfterLast);
    void raiseConditions(Qzl_Boolean overload, Qzl_Boolean pleaseZero);
    // Corrections and frequency.
    bool zeroDriftLimit(Qzl_Float64* limit);
    bool updateFdoOffset(uint32_t kHz);
    void updateUserCalFactor(uint32_t kHz);
    void followFrequencyInSensorTables(uint32_t kHz, bool fdoChanged);
    // Range switching.
    void settleCWRange(sensor_range_t range, Qzl_Boolean measWasOn);
    void restartPeakAfterRangeChange(ChannelAB* other);
    // Peak measurement steps.
    void measureGates(Qzl_Boolean overloadCheck, Qzl_UInt16 rangeIndex, Qzl_Boolean* overload,
                      Qzl_Boolean* pleaseZero);
    void fetchFastReadings(int count, Qzl_Boolean* overload);
    void markAllOverloaded(int fastCount);
    // Triggered cycle steps.
    bool waitForMeasurement();
    void averagingCycle(bool averaging, uint16_t videoAvgCount, bool linked, bool* sensorConnected);
    void singleCycle(bool* sensorConnected);
    void linkedCompletion(ChannelAB* other, trig_mode_t otherMode);
    void reportCycleDone();
    // Gain-ratio steps.
    void gainCorrectionsForCalibration();
    bool rawFractions(float* hi, int32_t* hiOut, float* lo, int32_t* loOut);
    // Averaging and speed.
    void followFilterLength(filter* main, Qzl_UInt16 length);
    void swapTemperatureCallout(bool on);
    void cwSpeedChange(measurement_speed_t requested);
    void peakSpeedChange(measurement_speed_t requested);
};

// The next value of the 1-2-5 sequence at or above a per-division value
// (an exact power of ten of 1 or more is doubled; 0 gives 0).
Qzl_Float64 findNearestDivStep(Qzl_Float64 x);

// f x 2^n by adding n to the exponent of f's IEEE single form (0.0 stays 0.0;
// overflow and underflow are not detected).
float floatShiftby2(float f, int n);

// The PIT callouts that wake the temperature task of channel A or B.
void channel_signalChATempUpdate(Qzl_UInt32 count);
void channel_signalChBTempUpdate(Qzl_UInt32 count);
// In the temperature task of `channel`: waits for its next tick while table
// updates are enabled; restarts the task when its sensor has gone.
void wait_for_timer_or_death(Channel* channel);

// The USB-sensor channels C and D: their sensor measures by itself and
// answers over the channel's USB link; the task publishes what the link
// fetched, fetches one result per trigger and pushes the channel's settings
// into a newly attached sensor.
constexpr uint32_t CD_EVENTS_WITH_SENSOR = 0x2AB7;
constexpr uint32_t CD_EVENTS_WITHOUT_SENSOR = 0x233;

class ChannelCD : public Channel {
public:
    explicit ChannelCD(channel_t number);
    void resetInstanceVars(bool doingReset) override;
    void dataValidChange(uint8_t state) override;
    int channel_process() override;
    void channel_ev_receive(uint32_t events, int timeout, uint32_t* events_r) override;
    void channel_processEvents(uint32_t events);
    // Publishes the link's last result; true when the sensor is in overload.
    Qzl_Boolean channel_doMeasurement();
    void channel_doTrigger();
    void channel_speedChange();
    // Sends the channel's settings to its sensor.
    void usbSensorIStatesUpdate();

    // ---- the work of other layers that the dispatcher calls -------------------------------
    void channel_sensorChange();
    void channel_sensorHasBeenConnected();
    void channel_sensorHasBeenDisconnected();
    // Asks the sensor for its identity and keeps model, serial number and
    // firmware revision in usbSensorInfo.
    sensor_t channel_readSensorType(sensor_pos_t* position);
    void channel_checkForExtTrigChanges() {}
    void channel_doZero();

    USBChannelProc* usbSensorChanStuff = nullptr;
    struct {
        char modelNumber[10], serialNumber[20], fwRevision[10];
    } usbSensorInfo = {};
    Qzl_Boolean zeroingNonQuery = 0;
    uint32_t tmp_events = 0;
    Qzl_Boolean measInterruptEnabled = 0;

private:
    void handleWaitMode();
    void handleContinuousMode();
    void handleTrigger();
    void handleZeroAndCal();
    void handleSpeedChange(uint32_t* events);
    void handleMeasurement();
    void reportOperationComplete();
};

// Made by the measurement start-up; never freed.
extern Channel* channelA;
extern Channel* channelB;
extern Channel* channelC;
extern Channel* channelD;
extern Channel* channels[NUMBER_OF_CHANNELS];
extern SEM_ID channelProcessReadySemaphore;   // signal: given by each channel task once it is ready
extern SEM_ID channelSensorReadSemaphore;     // the sensor EEPROM reads of both channels, one at a time
// The two channels' capture and trigger set-ups and raw acquisitions, which
// share the trigger hardware; taken after semChannelCalLock.
extern SEM_ID semTriggerSetupLock;
// The channels' path set-ups (zero and calibration, mode, speed, trigger and
// sensor changes) and the range calibrator they share; taken before the
// channel's own locks and semTriggerSetupLock.
extern SEM_ID semChannelCalLock;

// 1 while a channel switches its sensor's I2C link on.
inline int32_t FEnableSensorI2C = 0;

// Logs the DSP processing states of the acquisition boards of A and B.
void DSPState();
