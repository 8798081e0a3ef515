// The 651 talk response: the status-and-reading message, the settling
// delays, deferred mode changes and the recorder's scaling by range.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "include/meas_types.h"
#include "platform/kernel.h"
#include "src/65x/wrappers_65x.h"
#include "src/hardware/pit.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/yacc/lang_651.h"
#include "src/yacc/language.h"
#include "src/yacc/state_access.h"


namespace {

constexpr int MESSAGE_SIZE = 20;   // the size of every status message buffer (first_hold_message)

const char* const r_max[12] = {"1e-9", "1e-8", "1e-7", "1e-6", "1e-5", "1e-4",
                               "1e-3", "1e-2", "1e-1", "1.0",  "10.0", "100.0"};

bool triggeredReading(const lang_qv651* l) {
    return l->trig_state == trigger_immediately || l->trig_state == trigger_with_settling_time;
}

void reading(lang_qv651* l, char* message) {
    double value = get_measured_power(l);
    while (value == 0.0) {
        if (++l->errRecovery651 > 2) {
            l->errRecovery651 = 0;
            break;
        }
        std::fprintf(stderr, " Data error = 0.0 Retry\n");
        value = get_measured_power(l);
    }
    format_status(l, message, value);
}

void formatWatts(lang_qv651* l, char* buffer, char sign, double value) {
    static const double* level = [] {
        static double table[21];
        for (int k = 0; k < 21; ++k) table[k] = 100.0 / pow_10(k);
        return table;
    }();
    if (value > 999.99) {
        bad_fetch(l, buffer, 1);
        return;
    }
    int k = 0;
    while (k < 21 && value < level[k]) ++k;
    if (k == 21) {
        bad_fetch(l, buffer, 0);
        return;
    }
    int e = k + 1;
    int mantissa = int(value * pow_10(e));
    if (l->zeroing_state && (l->zero_mode == 3 || languageState().state_zeroing == 0)) {
        l->zeroing_state = 0;
        if (l->status.condition != 'V') mantissa = 0;
    }
    std::snprintf(buffer, MESSAGE_SIZE, "%c%c%c%c%04dE-%02d%c\n", l->status.condition, l->status.range,
                  l->status.mode, sign, mantissa, e, '\r');
}

void formatDb(lang_qv651* l, char* buffer, char sign, double value) {
    char digit = '2';
    double scaled = value * 100.0;
    if (value > 99.99) {
        if (sign != '-') {
            bad_fetch(l, buffer, 1);
            return;
        }
        digit = '1';
        scaled = value * 10.0;
    }
    std::snprintf(buffer, MESSAGE_SIZE, "%c%c%c%c%04dE-0%c%c\n", l->status.condition, l->status.range,
                  l->status.mode, sign, int(scaled) % 10000, digit, '\r');
}

}  // namespace

void qv651_follow_front_panel(lang_qv651* l) {
    if (readState<Qzl_Boolean>(IST_calc_rel_state, 0, QZL_TYPE_BOOLEAN)) {
        l->mode = dB_rel_units;
        l->status.mode = 'B';
        send_651("UNIT:POW DBM\n");
    } else if (readState<Qzl_GenericEnum>(IST_meas_units, 0, QZL_TYPE_ENUM) == WATTS) {
        l->mode = watts_units;
        l->status.mode = 'A';
    } else {
        l->mode = dBm_units;
        l->status.mode = 'D';
    }
}

double pow_10(int n) {
    double v = 1.0;
    for (int i = 0; i < n; ++i) v *= 10.0;
    return v;
}

void wait_651(int n) {
    for (int i = 0; i < n; ++i) taskDelay(int(pit != nullptr ? pit->ticksPer_uS(pit, 100000) : 0));
}

void output_651(lang_qv651* l, const char* text) {
    l->ptr = l->buff;
    std::snprintf(l->buff, sizeof l->buff, "%s", text);
    l->bo_flag = 5;
}

void bad_fetch(lang_qv651* l, char* buffer, int over) {
    std::snprintf(buffer, MESSAGE_SIZE, over ? "%c%c%c+9999E+40%c\n" : "%c%c%c-0000E-00%c\n", l->status.condition,
                  l->status.range, l->status.mode, '\r');
    l->zeroing_state = 0;
}

void format_status(lang_qv651* l, char* buffer, double value) {
    char sign = ' ';
    if (value < 0) {
        sign = '-';
        value = -value;
    }
    if (l->mode == watts_units || l->mode == sensor_auto_zero) formatWatts(l, buffer, sign, value);
    else formatDb(l, buffer, sign, value);
}

double get_measured_power(lang_qv651* l) {
    if (l->mode == dB_ref_units) send_651("CALC:REL:MAGN:AUTO ONCE\n");
    send_651(l->mode == dB_rel_units || l->mode == dB_ref_units ? "FETC:POW:AC:REL?\n" : "FETC?\n");
    return std::strtod(bridge65x().outBuf65x, nullptr);
}

void change_mode(lang_qv651* l) {
    switch (l->mode) {
    case dB_rel_units:
        send_651("UNIT:POW DBM\n");
        send_651("CALC:REL:STAT ON\n");
        l->status.mode = 'B';
        break;
    case watts_units:
        send_651("UNIT:POW W\n");
        l->status.mode = 'A';
        break;
    case dB_ref_units:
        send_651("UNIT:POW DBM\n");
        send_651("CALC:REL:MAGN:AUTO ONCE\n");
        send_651("CALC:REL:STAT ON\n");
        l->status.mode = 'C';
        break;
    default:
        send_651("UNIT:POW DBM\n");
        l->status.mode = 'D';
        break;
    }
    l->mode_change = 0;
    l->status.condition = 'P';
}

void set_recorder_651(lang_qv651* l) {
    if (!readState<Qzl_Boolean>(IST_recorderOutput, 0, QZL_TYPE_BOOLEAN)) return;
    sensor_t sensor{};
    wChannel_sensorQ(&sensor, 0);
    int base = 0;
    switch (sensor.series) {
    case QV622X: base = 4; break;
    case T_SERIES: base = 7; break;
    case Y_SERIES: base = 0; break;
    case NO_SENSOR: base = 6; break;
    default: std::fprintf(stderr, "QV651 Lang: Cant set recorder for current sensor\n"); return;
    }
    int index = base + (l->status.range - 'I');
    if (index < 0 || index >= 12) return;
    char text[40];
    std::snprintf(text, sizeof text, "DIAG:REC1:VALue %s\n", r_max[index]);
    send_651(text);
    send_651("DIAG:REC1:VALue 0\n");
}

void qv651_status_output(lang_qv651* l) {
    if (languageState().statDiag) {
        char text[sizeof l->buff];
        std::snprintf(text, sizeof text, "%s\n", bridge65x().outBuf65x);
        output_651(l, text);
        languageState().statDiag = 0;
        return;
    }
    if (!l->sensor_connected) {
        output_651(l, l->mode == watts_units ? "PIA-0022E-00\r\n" : "SID 7000E-00\r\n");
        return;
    }
    legacyBus().stat_timeout = 0;
    if (!l->triggered && !l->first_hold && !statDCLillegal) {
        legacyBus().stat_timeout = 1;
        return;
    }
    if (l->zero_mode == 2 && l->zeroing_state == 1 && languageState().state_zeroing == 1) {
        wait_651(20);
        char text[MESSAGE_SIZE];
        std::snprintf(text, sizeof text, "%c%c%c+0100E-04%c\n", l->status.condition, l->status.range,
                      l->status.mode, '\r');
        output_651(l, text);
        if (triggeredReading(l)) l->triggered = 0;
        return;
    }
    if (!remote_enable_state()) qv651_follow_front_panel(l);
    if (l->trig_state == free_run_with_settling_time)
        wait_651(l->mode == dB_ref_units || l->status.range > 'J' ? 1 : 10);
    char message[MESSAGE_SIZE];
    if (!l->first_hold) {
        reading(l, message);
    } else {
        std::snprintf(message, sizeof message, "%s", l->first_hold_message);
        l->first_hold = 0;
    }
    output_651(l, message);
    if (triggeredReading(l)) l->triggered = 0;
    if (statDCLillegal) {
        std::fprintf(stderr, "TRIG:SOUR IMM \n");
        l->trig_state = free_run_max_rate;
        send_651("TRIG:SOUR IMM\n");
        statDCLillegal = 0;
    }
}
