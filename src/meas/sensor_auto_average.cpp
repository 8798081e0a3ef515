// The automatic averaging of a sensor: the tables of power breaks (dBm) and
// averaging lengths per range, power interval and resolution setting that
// each family uses unless its EEPROM gives its own, the averaging index
// table built from the breaks, and the step-detection ignore level.
#include <cmath>

#include "include/channel.h"
#include "qzl/core/int64.h"
#include "src/meas/filter.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_families.h"

namespace {


// A range of a table: the rows of the used intervals, then `fill` up to row 10.
template <size_t N>
constexpr void setRange(uint16_t (&range)[11][4], const uint16_t (&rows)[N][4], const uint16_t (&fill)[4]) {
    for (size_t i = 0; i < 11; ++i)
        for (int j = 0; j < 4; ++j) range[i][j] = i < N ? rows[i][j] : fill[j];
}

struct AutoTable {
    double breaks[2][5];
    uint8_t breakCount;
    uint16_t lengths[2][11][4];
};

template <size_t N0, size_t N1>
constexpr AutoTable makeTable(const double (&lower)[5], const double (&upper)[5], uint8_t breakCount,
                              const uint16_t (&rows0)[N0][4], const uint16_t (&fill0)[4],
                              const uint16_t (&rows1)[N1][4], const uint16_t (&fill1)[4]) {
    AutoTable t{};
    for (int i = 0; i < 5; ++i) {
        t.breaks[0][i] = lower[i];
        t.breaks[1][i] = upper[i];
    }
    t.breakCount = breakCount;
    setRange(t.lengths[0], rows0, fill0);
    setRange(t.lengths[1], rows1, fill1);
    return t;
}

constexpr uint16_t DEFAULT_ROWS[5][4] = {{8, 8, 128, 128}, {1, 1, 16, 256}, {1, 1, 2, 32}, {1, 1, 1, 16}, {1, 1, 1, 8}};
constexpr uint16_t VIRNA_ROWS0[5][4] = {{1, 16, 64, 256}, {1, 4, 16, 128}, {1, 1, 8, 32}, {1, 1, 4, 16}, {1, 1, 1, 4}};
constexpr uint16_t VIRNA_ROWS1[5][4] = {
    {32, 64, 256, 256}, {4, 16, 128, 256}, {1, 2, 16, 64}, {1, 1, 2, 16}, {1, 1, 1, 4}};
constexpr uint16_t SOLBAN_ROWS0[5][4] = {
    {4, 64, 256, 512}, {2, 8, 128, 128}, {2, 2, 16, 256}, {2, 2, 4, 32}, {1, 1, 2, 8}};
constexpr uint16_t SOLBAN_ROWS1[5][4] = {
    {4, 64, 256, 512}, {2, 8, 128, 128}, {2, 8, 128, 128}, {2, 2, 16, 256}, {2, 2, 4, 32}};
constexpr uint16_t WEXEL_CW_ROWS0[5][4] = {
    {512, 512, 512, 512}, {128, 128, 128, 256}, {16, 16, 16, 64}, {1, 1, 1, 8}, {1, 1, 1, 2}};
constexpr uint16_t WEXEL_CW_ROWS1[5][4] = {
    {512, 512, 512, 512}, {128, 128, 128, 256}, {16, 16, 16, 64}, {2, 2, 2, 8}, {1, 1, 1, 8}};
constexpr uint16_t WEXEL_PEAK_ROWS0[5][4] = {
    {256, 256, 256, 512}, {32, 32, 32, 128}, {8, 8, 8, 32}, {1, 1, 1, 2}, {1, 1, 1, 2}};
constexpr uint16_t WEXEL_PEAK_ROWS1[5][4] = {
    {256, 256, 256, 512}, {32, 32, 32, 128}, {8, 8, 8, 32}, {2, 2, 2, 4}, {1, 1, 1, 2}};
constexpr uint16_t DORRIT_ROWS[6][4] = {
    {64, 512, 512, 512}, {4, 64, 256, 512}, {1, 16, 64, 512}, {1, 4, 16, 32}, {1, 1, 2, 16}, {1, 1, 2, 16}};
constexpr uint16_t FILL_8[4] = {1, 1, 1, 8}, FILL_4[4] = {1, 1, 1, 4}, FILL_2[4] = {1, 1, 1, 2},
                   FILL_1[4] = {1, 1, 1, 1};

// Break arrays hold five entries; a fifth entry of a four-break table is unused.
AutoTable auto_average = makeTable({-60, -50, -40, -30, 0}, {-60, -50, -40, -30, 0}, 4, DEFAULT_ROWS, FILL_8,
                                   DEFAULT_ROWS, FILL_8);
AutoTable virna_auto_average = makeTable({-10, -4, 2, 10, 0}, {-50, -40, -30, -20, 0}, 4, VIRNA_ROWS0, FILL_4,
                                         VIRNA_ROWS1, FILL_4);
AutoTable solban_auto_average = makeTable({-30, -20, -10, 0, 0}, {-30, -25, -20, -10, 0}, 4, SOLBAN_ROWS0, FILL_4,
                                          SOLBAN_ROWS1, FILL_4);
AutoTable wexel_cw_auto_average = makeTable({-40, -30, -20, -10, 0}, {-50, -40, -30, -20, 0}, 4, WEXEL_CW_ROWS0,
                                            FILL_2, WEXEL_CW_ROWS1, FILL_8);
AutoTable wexel_peak_auto_average = makeTable({-30, -20, -10, 0, 0}, {-40, -30, -20, -10, 0}, 4,
                                              WEXEL_PEAK_ROWS0, FILL_1, WEXEL_PEAK_ROWS1, FILL_1);
AutoTable dorrit_peak_auto_average = makeTable({-30, -20, -10, 0, 10}, {-30, -20, -10, 0, 10}, 5, DORRIT_ROWS,
                                               FILL_1, DORRIT_ROWS, FILL_1);

AutoTable& familyTable(const struct sensor* s) {
    if (s->type.series != T_SERIES) return auto_average;
    switch (s->type.type) {
        case VIRNA: return virna_auto_average;
        case SOLBAN: return solban_auto_average;
        case WEXEL:
            return s->channel != nullptr && s->channel->mode == PEAK_MODE ? wexel_peak_auto_average
                                                                          : wexel_cw_auto_average;
        case DORRIT: return dorrit_peak_auto_average;
        default: return auto_average;
    }
}

bool floatFilter(const struct sensor* s) {
    auto* chan = dynamic_cast<ChannelAB*>(s->channel);
    return chan != nullptr && chan->measFilters[0].mainFilter != nullptr &&
           chan->measFilters[0].mainFilter->filter_type == FILTER_FLOAT64;
}

f64_i64_t indexEntry(const struct sensor* s, double watts, bool asFloat) {
    f64_i64_t e{};
    if (asFloat) e.f64 = watts;
    else e.i64 = dtoint64(watts / s->scaling_watts);
    return e;
}

constexpr double PLUS_HALF_DB = 1.122018454301, MINUS_HALF_DB = 0.8912509381337;
constexpr int MAX_BREAKS = 10;

}  // namespace

void sensor_initialiseAutoFilterBreaksAndLengths(struct sensor* s) {
    autoFilterBlock_t& eeprom = s->eepromRamImage.autoFilter;
    if (s->type.series == T_SERIES && eeprom.specified_in_eeprom) {
        for (int r = 0; r < 2; ++r) {
            s->auto_average_number_of_break_points[r] =
                eeprom.number_of_breaks[r] > MAX_BREAKS ? MAX_BREAKS : eeprom.number_of_breaks[r];
            s->auto_average_breaks[r] = eeprom.breaks[r];
        }
        s->auto_average_lengths = &eeprom.lengths[0][0][0];
        return;
    }
    AutoTable& t = familyTable(s);
    for (int r = 0; r < 2; ++r) {
        s->auto_average_number_of_break_points[r] = t.breakCount;
        s->auto_average_breaks[r] = t.breaks[r];
    }
    s->auto_average_lengths = &t.lengths[0][0][0];
}

void sensor_initialiseAutoFilterIndexTable(struct sensor* s, double** breaks) {
    const bool asFloat = floatFilter(s);
    for (int r = 0; r < 2; ++r) {
        const int n = s->auto_average_number_of_break_points[r];
        for (int j = 0; j < n && j < MAX_BREAKS; ++j) {
            const double p = std::pow(10.0, (breaks[r][j] - 30.0) / 10.0);
            s->auto_average_index[r][j] = indexEntry(s, p, asFloat);
            s->auto_average_hysteresis[r][j][0] = indexEntry(s, p * PLUS_HALF_DB, asFloat);
            s->auto_average_hysteresis[r][j][1] = indexEntry(s, p * MINUS_HALF_DB, asFloat);
        }
    }
}

void sensor_initialiseStepDetectIgnoreLevel(struct sensor* s) {
    if (s->type.series == T_SERIES && s->type.type == SOLBAN && s->auto_average_breaks[0] != nullptr)
        s->step_detect_change_level =
            dtoint64(std::pow(10.0, (s->auto_average_breaks[0][0] + 5.0 - 30.0) / 10.0) / s->scaling_watts);
    else
        s->step_detect_change_level = dtoint64(0.0);
}
