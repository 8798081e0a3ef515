// The measurement interface of one peak channel's DSP: every measurement
// setting of the channel becomes a host-to-DSP message here, and every DSP
// result record becomes a host reading.  Messages go through the channel's
// acquisition-board control set; a channel without a board has the
// placeholder set, on which every operation completes without effect.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_trigger_ctrl.h"
#include "include/channel.h"

// Wire records shared with the DSP program, word by word.
enum trigModes_t { TRIGSELF = 0, TRIGMASTER = 1, TRIGSLAVE = 2, TRIGEXTERNAL = 3, TRIGFREE = 4, NUMTRIGMODETYPES = 5 };
enum filterTypes_t { FIR = 0, IIR = 1, INT_FIR = 2, DEC_FIR = 3, NUMFILTTYPES = 4 };

// Eight 32-bit words. Q31 is a signed fraction of 2^31, so 0x40000000 stands for 0.5; the level is
// also carried as a float in watts.
struct triggerSetup_t {
    int32_t preCount;
    uint32_t totalCapture;
    int32_t trigLevel_l;   // Q31
    int32_t trigLevel_u;   // Q31
    float trig_level_watts;
    uint32_t trig_slope;
    float fineAdjust;
    uint32_t trigMode;     // trigModes_t
};
struct measGateData_t {
    uint32_t start;
    uint32_t stop;
};
// applyCorrections comes first here but last among the arguments of write_gainCorrections, so the
// two lists cannot be matched by position.
struct pathGainCorrection_t {
    uint32_t applyCorrections;
    float meter_path_ratio;
    uint32_t lr_hiPathOffset, lr_loPathOffset, ur_hiPathOffset, ur_loPathOffset;
};
// The wire form, with flags as full 32-bit words. dspInterface declares a type of the same name
// with bool flags and an extra 16-bit field; inside the class the plain name means that one, and
// this record has to be written ::traceParams_t.
struct traceParams_t {
    int32_t start;
    uint32_t numberOfSamples;
    uint32_t dBmNotWatts;
    float top;
    float bottom;
    int32_t height;
    int32_t length;
    uint32_t toBeScaled;
    uint32_t captureCountdown;
};
struct filter_info_type {
    uint32_t filterSelected;
    uint32_t decimate;
    uint32_t filterOrder;
    uint32_t interpolate;
    uint32_t sensorBandwidth;
    uint32_t sampleRate;
    uint32_t filterType;   // filterTypes_t
};
struct traceref_info_t {
    float par_ref1, par_ref2, par_dur;
};
// The same eight floats in the same order as the class's dsp_peak_meas_tag; a change to one has to
// be carried over to the other.
struct peakMeasRes_t {
    float peak, peakHold, min, minHold, ave, stopPower, peakToAverage, startPower;
};
// Carries a variance for one set of values, whereas the host's dsp_raw_meas_tag has standard
// deviations for two ranges. They differ by a square root: a variance of 0.04 is a deviation of
// 0.2.
struct rawPeakMeasRes_t {
    float rawAve;
    float variance;
    int32_t outOfRange;
};
struct fastPeakMeas_t {
    float peak, ave, peakToAverage;
};
struct dorritZeroRes_t {
    int32_t zeroHi, zeroLo;
};
struct transEntry_t {
    float time, tLower, tUpper, edge;   // time in samples
};
// 103 words: 10 floats, 2 counts, 2 x 10 edges of 4 words each, the capture size and 10 durations.
struct transTimes_t {
    float upper_ave, lower_ave, var, kurt, pulse_size, transitionLower, transitionMid, transitionUpper, ave_rise_time,
        ave_fall_time;
    // Counts as the DSP reports them. Their type does not limit them to the ten entries of rise
    // and fall, so an index taken from them has to be kept below 10.
    int32_t rising_found, falling_found;
    transEntry_t rise[10];
    transEntry_t fall[10];
    float captureSize;
    float pulseDuration[10];   // in samples
};
// Room for 21 points, while the class's transition_Points_t holds 10; the two records are not
// interchangeable.
struct transitionPoints_t {
    int32_t numberOfTransitionPoints;
    float transitionPoints[21];   // in samples
};
struct bigTraceReq_t {
    uint32_t first;
    uint32_t length;
    uint32_t transferSize;
};
// Catches a member added, removed or resized, which would shift every later word against the DSP's
// view. It does not notice two members of equal size changing places.
static_assert(sizeof(triggerSetup_t) == 8 * 4 && sizeof(pathGainCorrection_t) == 6 * 4 &&
              sizeof(traceParams_t) == 9 * 4 && sizeof(filter_info_type) == 7 * 4 && sizeof(transTimes_t) == 103 * 4 &&
              sizeof(transitionPoints_t) == 22 * 4 && sizeof(peakMeasRes_t) == 8 * 4);

// The settings methods return nothing, so a caller does not learn from them whether a message got
// through; hasBoard tells whether there is a board to send to at all. Results are copied into
// storage the caller provides.
class dspInterface {
public:
    // The values are message numbers and must not be renumbered. The three command enums overlap:
    // 11 is the trace parameters here but the sensor range in the CW set, so a number has meaning
    // only together with its set.
    enum peak_vectorCommand {
        PEAK_COMMAND_TRIGGER_SETUP = 0, PEAK_COMMAND_WINDOW_SETUP = 1, PEAK_COMMAND_MEAS_REQUEST = 2,
        PEAK_COMMAND_VIDEO_AVERAGE = 3, PEAK_COMMAND_GENERATE_TRACE_ON = 4, PEAK_COMMAND_CAPTURE_MODE = 5,
        PEAK_COMMAND_GAIN_CORRECTION_PARAMS = 6, PEAK_COMMAND_WRITE_FILTER_COEFFICIENTS = 7,
        PEAK_COMMAND_FILTER_SELECTION = 8, PEAK_COMMAND_WRITE_V2P_TABLES = 9, PEAK_COMMAND_DSP_V2P_SELECTION = 10,
        PEAK_COMMAND_WRITE_TRACE_PARAMS = 11, PEAK_COMMAND_STATIC_TRACE_REQUEST = 12,
        PEAK_COMMAND_DISPLAY_TRACE_REQUEST = 13, PEAK_COMMAND_FAST_MEAS_BUFF_SETUP = 14,
        PEAK_COMMAND_CONVERT_RADC_TO_POWER = 15
    };
    // Numbers 9 and 10 match the peak set; 11 to 15 mean something else there.
    enum cw_vectorCommand {
        CW_COMMAND_WRITE_V2P_TABLES = 9, CW_COMMAND_DSP_V2P_SELECTION = 10, CW_COMMAND_WRITE_SENSOR_RANGE = 11,
        CW_COMMAND_WRITE_FILTERTC = 12, CW_COMMAND_RESTART_FILTER = 13, CW_COMMAND_WRITE_DSP_PARAMS = 14,
        CW_COMMAND_WRITE_DSP_TIMER = 15
    };
    // Only 7, writing filter coefficients, has the same meaning as in the peak set.
    enum merge_vectorCommand {
        MERGE_COMMAND_WRITE_COMBINED_VBFR_MAGNITUDE = 0, MERGE_COMMAND_WRITE_COMBINED_VBFR_PHASE = 1,
        MERGE_COMMAND_START_MERGE = 2, MERGE_COMMAND_FETCH_COEFFICIENTS = 3, MERGE_COMMAND_WRITE_FILTER_COEFFICIENTS = 7
    };
    enum dspImage { CW_IMAGE = 0, PEAK_IMAGE = 1, MERGE_IMAGE = 2, BIG_TRACE_IMAGE = 3, NO_IMAGE = 4 };
    // read_processingState returns a plain uint32_t, so a value outside these eight states is
    // possible and needs a default case.
    enum dsp_peak_processing_states {
        DSP_PEAK_RESET_PRE_SETUP_STATE = 0, DSP_PEAK_POST_SETUP_PRE_LOOP_STATE = 1, DSP_PEAK_INIT_OFF_STATE = 2,
        DSP_PEAK_INIT_ON_PRE_VID_AVG_LOOP_STATE = 3, DSP_PEAK_WAITING_FOR_FPGA_INTERRUPT_STATE = 4,
        DSP_PEAK_CAPTURE_TRANSFER_STATE = 5, DSP_PEAK_MEASUREMENT_PROCESSING_STATE = 6, DSP_PEAK_BIG_TRACE_STATE = 7
    };

    // The host's own form, not a copy of the wire record: bool and 16-bit members give it a
    // different layout, so it must be converted field by field rather than copied as a block.
    typedef struct traceParams_tag {
        int32_t start;
        uint32_t numberOfSamples;
        bool dBmScaled;
        float top;
        float bottom;
        int32_t height;
        int32_t length;
        int16_t pixelTriggerOffset;
        bool toBeScaled;
    } traceParams_t;

    typedef struct dsp_peak_meas_tag {
        float peak, peakHold, min, minHold, ave, stopPower, peakToAverage, startPower;
    } dsp_peak_meas_t;
    typedef struct dsp_raw_meas_tag {
        float LRangeAver;
        float LRangeStdDev;
        int32_t LOutOfRange;
        float HRangeAver;
        float HRangeStdDev;
        int32_t HOutOfRange;
    } dsp_raw_meas_t;
    typedef struct dsp_peak_fast_meas_tag {
        float peak, ave, peakToAverage;
    } dsp_peak_fast_meas_t;
    using transition_t = traceTransition_t;
    using trasitionTimes_t = traceTransitionTimes_t;
    // The same three words as bigTraceReq_t; first is a flag, not an index.
    struct bigTraceParams_t {
        uint32_t first;   // boolean
        uint32_t length;
        uint32_t transferSize;
    };
    struct transition_Points_t {
        int32_t numberOfTransitionPoints;
        float transitionPoints[10];
    };

    dspInterface(DAPAssemblyBase* dapCtrl, channel_t chan);

    // Settings.
    void write_dspCaptureContinuousOn(bool state);
    void write_dspGenerateTraceOn(bool state);
    // Four of the arguments are offsets of the same type, so the compiler does not notice a wrong
    // order: lower range before upper, high path before low.
    void write_gainCorrections(float meter_path_ratio, uint32_t lr_hiPathOffset, uint32_t lr_loPathOffset,
                               uint32_t ur_hiPathOffset, uint32_t ur_loPathOffset, bool applyCorrections);
    void writePeakFastMeasBuffSize(uint32_t num_measurements);
    void writeMeasWindowData(int32_t gate_num, uint32_t start_gate, uint32_t end_gate);
    // totalCapture is signed here but unsigned in triggerSetup_t, where -1 would become
    // 4294967295; pass no negative count.
    void writeTriggerData(int32_t pre_count, int32_t totalCapture, int32_t dspFp_l, int32_t dspFp_u,
                          float trig_level_watts, int32_t trigSlope);
    void writeTriggerMode(trig_mode_t trigMode, trigger_source_t trig_source);
    // Has no arguments: the values belong in the public member traceParams, to be filled in before
    // the call.
    void write_trace_params();
    void write_filter_coefficients(videoBW_t filterIndex, sensor_range_t range, uint32_t filterType,
                                   uint32_t sensorBandwidth, const bandwidth_settings_t* setting, uint32_t sampleRate);
    void select_filter(videoBW_t filterIndex, bool selection, uint16_t decimation);
    // Points to blocks of 5 x 65 floats, 325 each. The type does not say how many blocks follow,
    // so the caller has to supply as many as the tables need.
    void write_V2P_table(const float (*V2P_data)[5][65]);
    // The range is a plain int here, not a sensor_range_t as in the neighbouring methods, so the
    // compiler does not check it.
    void write_combined_VBFR_table(const videoBandwidthBlock_t* VBFR, int range);
    void setVideoAverage(uint16_t videoAverage);
    void setMeterRange(meter_range_t meterRange);
    void write_dspV2PcorrectionOn(bool state);
    void write_dspDorritZeroOn(bool state);
    void write_sensorFreqRange(sensor_range_t range);
    void write_trace_ref_values(double ref1, double ref2, double dur);
    void write_trace_inst_values(float inst_val);
    void setSensorType(sensor_type_t sensorType);
    void setSensorTypeOtherChan(sensor_type_t sensorType);
    void write_dspLinearitySamples(uint32_t samples);
    void write_fpgaDecimationRate(uint16_t fpga_decimation_rate);
    // coeffs is the caller's buffer and its size is given in 32-bit words, not bytes: 64 words
    // take 256 bytes.
    void fetchMergedCoefficients(videoBW_t filterIndex, sensor_range_t range, uint16_t num_int32_words, int32_t* coeffs);

    // Results.
    void fetch_peak_measurement(int16_t meas_num, dsp_peak_meas_tag* dsp_peak_meas, bool doRemeasurement);
    void fetchDorritZero(int32_t* high, int32_t* low);
    void fetch_raw_measurement(dsp_raw_meas_tag* dsp_raw_meas);
    // The caller provides an array with room for num_meas records.
    void fetch_peak_fast_buffer(int16_t num_meas, dsp_peak_fast_meas_tag* dsp_peak_fast_meas);
    void fetchDisplayTraceData(uint16_t traceLength, uint16_t traceHeight, int32_t* traceData, uint32_t* traceTag,
                               bool doRemeasurement);
    // The DSP's edge times and durations are in samples; samplePeriod is what turns them into
    // time. At 1e-8 s per sample, 250 samples are 2.5 microseconds.
    bool fetchTraceTransitionTimes(trasitionTimes_t* transitions, float samplePeriod);
    bool fetchBigTrace(bigTraceParams_t* params, uint32_t* data);
    bool fetchTraceInstant(float* inst_transition, float samplePeriod);
    uint32_t read_processingState();
    bool hasBoard() const;   // false: no acquisition board to talk to, nothing is sent

    // This member and the ones after it have no initialisers here, so the constructor has to set
    // each of them.
    bool peakContinousOn;
    bool peakTraceOn;
    bool device_clear_sent;
    traceParams_t traceParams;
    bool V2P_correctionsOn;
    // A raw pointer, and the class declares no destructor: the control set is not freed here and
    // has to outlive this object.
    DAPAssemblyBase* dapAssemblyCtrl;
    channel_t channel;

private:
    // The reply records whose invalid words are looked at, a bit each.
    enum ResultRecord : uint32_t { RECORD_RISE = 1, RECORD_FALL = 2, RECORD_DURATIONS = 4, RECORD_INSTANTS = 8 };
    // Logs the record's invalid word `word` with `line` when the record's
    // last fault has not been logged since its last sound reply: a fault
    // that every reply repeats is said once.
    void logFault(ResultRecord record, const char* line, uint32_t word);
    // The record came back without a fault: its next fault is logged.
    void recordSound(ResultRecord record) { faultsLogged_.fetch_and(~uint32_t(record)); }
    // Serves both the rising and the falling edges; record and line are passed in because logFault
    // needs them to tell the two apart.
    int32_t packEdges(ResultRecord record, const transEntry_t* in, int32_t found, transition_t* out, float p,
                      const char* line);

    // Takes the message by value, so ownership moves in and the caller's pointer is empty
    // afterwards.
    void send(std::unique_ptr<DAPMsg> msg);
    // A request together with its reply, which the caller owns. expected and minWords describe an
    // acceptable reply, and the three texts let the log distinguish the ways an exchange can fail.
    std::unique_ptr<DAPMsg> exchange(DAPMsg::MsgType request, const uint32_t* words, uint32_t count,
                                     DAPMsg::MsgType expected, uint32_t minWords, const char* notCreated,
                                     const char* failed, const char* invalid);

    // The ResultRecord bits of the records whose fault has been logged; the
    // channel's tasks fetch results, so the bits change atomically.
    std::atomic<uint32_t> faultsLogged_{0};
};
