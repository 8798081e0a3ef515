// The measurement vocabulary shared by the channels, the command handlers, the
// calculation, the display, the screens and the old-model emulation.  The
// values are part of the interface: they index per-channel arrays, are stored
// in the instrument state and travel as task-event bits, so never renumber.
#pragma once

#include <cstdint>

#include "qzl/core/qzl_types.h"

// Element of the moving-average filters, which work on fixed point or floats.
union f64_i64_t {
    Qzl_Float64 f64;
    Qzl_Int64 i64;
};

// Result markers: a slot that holds no result, and an invalid value.
constexpr Qzl_Float64 NO_RESULT_MARKER = -9.91e37;
constexpr Qzl_Float64 INVALID_VALUE_MARKER = 9.91e37;

enum channel_t : int { CHANNEL_A = 0, CHANNEL_B = 1, CHANNEL_C = 2, CHANNEL_D = 3 };   // int: a bad number is refused, not undefined
constexpr int NUMBER_OF_CHANNELS = 4;

// ---- sensor identity ----------------------------------------------------------------------
enum sensor_series_t { QV622X = 0, T_SERIES = 1, Y_SERIES = 2, NO_SENSOR = 3 };
enum sensor_type_t {
    A_TYPE = 0, B_TYPE = 1, D_TYPE = 2, H_TYPE = 3, X_TYPE = 4, KESTO = 5, VIRNA = 6, WEXEL = 7, DORRIT = 8,
    SOLBAN = 9, NOT_KNOWN = 10, TUMARO = 11
};
enum sensor_subtype_t { STD = 0, CFT = 1 };
// eeprom_format 4 marks a wexel sensor's image, 5 a dorrit sensor's.
struct sensor_t {
    sensor_series_t series;
    sensor_type_t type;
    sensor_subtype_t subtype;
    uint8_t eeprom_format;
};
// "No sensor": tell presence by `series`, never by `type`.
constexpr sensor_t NO_SENSOR_ID = {NO_SENSOR, NOT_KNOWN, STD, 0};
inline bool sensorPresent(const sensor_t& s) { return s.series != NO_SENSOR; }

enum wexelModel_t {
    WEXEL_T4121A = 0, WEXEL_T4122A = 1, WEXEL_T4123A = 2, WEXEL_T4125A = 3, WEXEL_T4126A = 4, WEXEL_T4127A = 5,
    WEXEL_NONE = 6, WEXEL_UNKNOWN = 7
};
enum sensor_pos_t { FRONT = 0, REAR = 1, BOTH = 2, NEITHER = 3 };
enum panel_connector_t { FP_CONNECTOR = 0, RP_CONNECTOR = 1 };

// ---- modes and ranges ---------------------------------------------------------------------
enum m_mode_t : int { CW_MODE = 0, PEAK_MODE = 1 };   // int: a stored value outside the two is refused, not undefined
enum sensorMode_t { SENS_CW = 0, SENS_PEAK = 1 };
enum measMode_t { AVERAGE = 0, PEAK = 1, PEAK_TO_AVERAGE = 2, MIN_MEAS = 3 };
enum sensor_range_t { RANGE_AUTO = 0, RANGE_LOWER = 1, RANGE_UPPER = 2 };
enum sensor_range_alternate_t { ALT_RANGE_LOWER = 0, ALT_RANGE_UPPER = 1 };
enum meter_range_t { METER_RANGE_AUTO = 0, METER_RANGE_LOWER = 1, METER_RANGE_UPPER = 2, METER_RANGE_PKHOLD = 3 };
enum videoBW_t { VIDEO_BW_OFF = 0, VIDEO_BW_LOW = 1, VIDEO_BW_MEDIUM = 2, VIDEO_BW_HIGH = 3 };
enum chop_rate_t {
    T_SERIES_CHOP = 0, DORRIT_CHOP = 1, QV622X_CHOP = 2, SOLBAN_CHOP = 3, STOP_CHOP = 4, START_CHOP = 5
};
enum CW_filter_mode_t { CW_FILTER_OFF = 0, CW_FILTER_FAST = 1, CW_FILTER_SLOW = 2 };

// ---- speeds -------------------------------------------------------------------------------
// At S_FAST_SPEED results go to the fast measurement buffer, not one by one.
enum measurement_speed_t { NORMAL_SPEED = 0, DOUBLE_SPEED = 1, S_FAST_SPEED = 2 };
// CW result period in microseconds.
enum meas_speed_t {
    CW_NORMAL_X2 = 22000, CW_NORMAL_X2_65X = 25000, CW_NORMAL_X1 = 50000, CW_NORMAL_REC = 5000,
    CW_NORMAL_REC_HALF = 10000, CW_FAST = 4000
};

// Display resolution; the automatic averaging tables have a column for
// each of ZERO to THREE.
enum resolution_setting_t { ZERO = 0, ONE = 1, TWO = 2, THREE = 3, NULL_RES = 4 };

enum channel_initiation_mode_t { CONTINUOUS_MODE = 0, WAIT_MODE = 1 };

enum channelDoZeroCalCommand_t {
    CHAN_DO_ZERO_COMMAND = 0, CHAN_DO_PEAK_ZERO_COMMAND = 1, CHAN_DO_CAL_COMMAND = 2, CHAN_DO_QUICK_CAL_COMMAND = 3,
    CHAN_DO_ZERO_AND_CAL_COMMAND = 4
};
enum doingPeakZero_t { DOING_PEAK_ZERO = 0, NOT_DOING_PEAK_ZERO = 1 };

// ---- channel task events and topics -------------------------------------------------------
enum channel_event_t : uint32_t {
    WAIT_MODE_EVENT = 0x1,
    CONTINUOUS_MODE_EVENT = 0x2,
    TRIGGER_EVENT = 0x4,
    OFFSET_CHANGE_EVENT = 0x8,
    SPEED_CHANGE_EVENT = 0x10,
    SENSOR_CHANGE_EVENT = 0x20,
    TRACE_REMEAS_EVENT = 0x40,
    RANGE_CHANGE_EVENT = 0x80,
    GATE_PARAM_REMEAS_EVENT = 0x100,
    ZERO_AND_CAL_EVENT = 0x200,
    MODE_CHANGE_EVENT = 0x400,
    DSP_MEAS_EVENT = 0x800,
    DSP_UPDATE_V2P_EVENT = 0x1000,
    TRIGGER_PARAM_EVENT = 0x2000,
    DSP_ACCESS_EVENT = 0x4000,
    FORCE_TRIG_MEAS_EVENT = 0x8000,
    AUTOSCALE_PARAM_EVENT = 0x10000,
};
constexpr uint32_t ALL_CHANNEL_EVENTS = 0x1FFFF;

enum temp_update_event_t { TEMP_UPDATE_EVENT = 0x1, TEMP_START_EVENT = 0x2, TEMP_RESTART_EVENT = 0x4 };

enum channelTopic_t {
    CHAN_NEW_MEASUREMENT_TOPIC = 0, CHAN_NEW_GATE_MEASUREMENT_TOPIC = 1, CHAN_NEW_TRACE_TOPIC = 2,
    CHAN_ACQ_MODE_CHANGE_TOPIC = 3, CHAN_SENSOR_CONNECT_TOPIC = 4, CHAN_SENSOR_DISCONNECT_TOPIC = 5,
    CHANNEL_NUMBER_OF_TOPICS = 6
};

// ---- triggering ---------------------------------------------------------------------------
enum trigger_source_t {
    INTernal1 = 0, INTernal2 = 1, EXTernal = 2, T_SOURCE_BUS = 3, HOLD = 4, IMMEDIATE = 5, INTernal = 6,
    INTERNAL1_DUMMY = 7, INTERNAL2_DUMMY = 8
};
enum acquisitionMode_t { ACQ_SINGLE_TRIG = 0, ACQ_CONT_TRIG = 1, ACQ_FREE_RUN = 2 };
// The measurement board's trigger mode: there are no values 5 and 6.
enum trig_mode_t {
    FPGA_TRIG_FREE_RUN = 0, FPGA_TRIG_INTERNAL = 1, FPGA_TRIG_EXTERNAL = 2, FPGA_TRIG_GLITCH = 3, FPGA_TRIG_SW_TRIG = 4,
    FPGA_TRIG_SLAVE = 7
};
// The three stopped states follow the front panel's stop key.
enum trigger_state_t {
    TRIGGER_IDLE = 0, TRIGGER_SINGLE_SHOT = 1, TRIGGER_CONTINUOUS = 2, END_TRIGGER_NORMAL_STATES = 3,
    TRIGGER_IDLE_STOPPED = 4, TRIGGER_SINGLE_SHOT_STOPPED = 5, TRIGGER_CONTINUOUS_STOPPED = 6
};
enum dsp_peak_processing_states {
    DSP_PEAK_RESET_PRE_SETUP_STATE = 0, DSP_PEAK_POST_SETUP_PRE_LOOP_STATE = 1, DSP_PEAK_INIT_OFF_STATE = 2,
    DSP_PEAK_INIT_ON_PRE_VID_AVG_LOOP_STATE = 3, DSP_PEAK_WAITING_FOR_FPGA_INTERRUPT_STATE = 4,
    DSP_PEAK_CAPTURE_TRANSFER_STATE = 5, DSP_PEAK_MEASUREMENT_PROCESSING_STATE = 6, DSP_PEAK_BIG_TRACE_STATE = 7
};

// The power unit of a measurement window's reading (and of a sensor's
// offset): watts or one of the dB forms.
enum units_t {
    WATTS = 0, DBM = 1, DBEXW = 2, DBPEW = 3, DBTW = 4, DBGW = 5, DBMAW = 6, DBKW = 7, DBW = 8, DBMW = 9, DBUW = 10,
    DBNW = 11, DBPW = 12, DBFW = 13, DBAW = 14
};
// The unit of a channel's trace, numbered as the trace-units setting stores
// it and the trace-units command takes and answers it.
enum class TraceUnit : Qzl_GenericEnum { watts = 0, dBm = 1 };
// Watts is the one linear trace unit; a trace in any other unit is edited
// and shown in dB forms.
inline constexpr bool traceUnitsLogarithmic(TraceUnit units) { return units != TraceUnit::watts; }

enum sensorLatchInitModes_t {
    SENS_LATCH_KESTO_INIT = 0, SENS_LATCH_SOLBAN_INIT = 1, SENS_LATCH_WEXEL_CW_INIT = 2, SENS_LATCH_WEXEL_PK_INIT = 3,
    SENS_LATCH_VIRNA_THIRD_INIT = 4, SENS_LATCH_OFFSET_ADJUST = 5, SENS_LATCH_CAL_METER_GAIN_RATIO = 6,
    SENS_LATCH_V_PAD_CHECK = 7, SENS_LATCH_V_REF_CHECK_XADC_CAL = 8, SENS_LATCH_ZEROING_ROUTINE = 9,
    SENS_LATCH_PATH_GAIN_CAL = 10, SENS_LATCH_DIODE_VERIFY_SPOT_CHECK = 11, SENS_LATCH_MAKE_MEAS = 12,
    SENS_LATCH_CUMULATIVE_ZERO = 13, SENS_LATCH_METER_GAIN_RATIO = 14, SENS_LATCH_METER_LINEARITY = 15,
    SENS_LATCH_NOISE = 16, SENS_LATCH_DRIFT = 17, SENS_LATCH_ZERO_SET = 18, SENS_LATCH_SENSOR_AMP_LINEARITY = 19,
    SENS_LATCH_DIODE_LINEARITY = 20
};

// Below END_STATUS_CONDITIONS instrument status conditions, up to
// END_WINDOW_CONDITIONS per-window conditions, above NUMBER_OF_CONDITIONS
// one-shot messages.
enum condition_t {
    OVERLOAD = 0, ZERO_REQUIRED = 1, UP_RANGE = 2, SENSOR_FRONT_REAR = 3, DUFF_KESTO = 4, PUP_ERROR = 5,
    ZERO_ERROR = 6, CAL_ERROR = 7, CAP_BUFF_ERROR = 8, LOG_ERROR = 9, LOG_ERROR_DUMMY = 10, BATTERY_LOW = 11,
    BATTERY_CRITICAL = 12, BATTERY_EMPTY = 13, I2C_FAULT = 14, DSP_FAULT = 15, END_STATUS_CONDITIONS = 16,
    SENSOR_NOT_CONNECTED = 17, SENSOR_INIT = 18, ZEROING = 19, CALIBRATING = 20, UNDER_LIMIT = 21, OVER_LIMIT = 22,
    CHANNEL_OFFSET = 23, DISPLAY_OFFSET = 24, RELATIVE_COND = 25, DUTY_CYCLE = 26, RANGE_HOLD = 27,
    PLEASE_ZERO_CAL = 28, TRACE_SENSOR_NOT_CONNECTED = 29, TRACE_PLEASE_ZERO_CAL = 30, END_WINDOW_CONDITIONS = 31,
    NUMBER_OF_CONDITIONS = 32, ZERO_ERROR_MESSAGE = 33, CAL_ERROR_MESSAGE = 34, AUTO_SCALE_MESSAGE = 35,
    AUTO_SCALE_ERROR_MESSAGE = 36, CW_BUFFERING_MESSAGE = 37, NO_CONDITION = 38
};
