// The meter and detector commands of the DIAGnostic subtree through a
// connection: the sensor requirements, the forced temperature, the
// power-to-detector conversion, the filter divisor and the power-up marker.
#include <cmath>
#include <string>
#include <vector>

#include "src/meas/mp.h"
#include "src/meas/sensor_control.h"
#include "src/utils/memcheck.h"
#include "tests/src/scpi/diag_channels.h"

namespace {

class DiagMeter : public DiagChannels {};

TEST_F(DiagMeter, CommandsRefuseSensorsTheyDoNotDrive) {
    const struct {
        const char* command;
        sensor_series_t series;
        sensor_type_t type;
        int error;
    } cases[] = {
        {"DIAG:DET:PEAK:ZERO:STAR", T_SERIES, DORRIT, 0},  {"DIAG:DET:PEAK:ZERO:STOP", T_SERIES, DORRIT, -241},
        {"DIAG:DET:PEAK:ZERO:STOP", T_SERIES, WEXEL, 0},   {"DIAG:DET:PEAK:ZERO:STAR", T_SERIES, KESTO, -241},
        {"DIAG:DET:TEMP 25", QV622X, A_TYPE, -241},        {"DIAG:DET:TEMP?", NO_SENSOR, NOT_KNOWN, -241},
        {"DIAG:DET:MODE CW", NO_SENSOR, NOT_KNOWN, -241},   {"DIAG:DET:MODE CW", QV622X, A_TYPE, 0},
        {"DIAG:DET:THIR", T_SERIES, KESTO, -241},           {"DIAG:P2V:CONV? LOW,1E-6", T_SERIES, DORRIT, -241},
        {"DIAG:DET:MRES?", NO_SENSOR, NOT_KNOWN, 0},        {"DIAG:MET:RANG:DTIM", NO_SENSOR, NOT_KNOWN, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.type));
        setSensor(CHANNEL_A, c.series, c.type, c.type == DORRIT ? 5 : 4);
        ask(c.command);
        EXPECT_EQ(errors(), c.error ? std::vector<int>{c.error} : std::vector<int>{});
    }
}

TEST_F(DiagMeter, ForcedTemperatureIsAFifthOfTheValue) {
    ask("DIAG2:DET:TEMP 25");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_FLOAT_EQ(record(CHANNEL_B)->sensorControl->dummyDIAGTemp, 5.0f);
    record(CHANNEL_B)->sensorControl->temperatureVolts = 1.25f;
    EXPECT_FLOAT_EQ(std::stof(ask("DIAG2:DET:TEMP?")), 1.25f);
}

// The detector value of a power: the table's where it holds the power, the
// straight line through points 1 and 2 of segment 0 below it.
TEST_F(DiagMeter, PowerToDetectorValueInsideAndBelowTheTable) {
    setSensor(CHANNEL_A, T_SERIES, WEXEL, 4);
    const double unit = std::ldexp(1.0, -20);   // exact in a float
    Format4_V2P_table& t = record(CHANNEL_A)->eepromRamImage.formatDependent.format4.V2P_table[0];
    for (int r = 0; r < 2; ++r)
        for (int s = 0; s < V2P_SEGMENTS; ++s)
            for (int i = 0; i < V2P_SEGMENT_POINTS; ++i)
                t.V2P[r][s][i] = float((s * V2P_SEGMENT_POINTS + i + 1) * unit * (r + 1));
    char message[80];
    std::snprintf(message, sizeof message, "DIAG:P2V:CONV? LOW,%.17g", 11 * unit);
    EXPECT_EQ(number(message), 10 << 17);
    std::snprintf(message, sizeof message, "DIAG:P2V:CONV? LOW,%.17g", 0.5 * unit);
    EXPECT_EQ(number(message), -65536);   // (0.5 - 1) x 2^-14 x 2^31
    std::snprintf(message, sizeof message, "DIAG:P2V:CONV? UPP,%.17g", 0.0);
    EXPECT_EQ(number(message), -(1 << 17));   // slope and offset 2 units
    EXPECT_EQ(errors(), std::vector<int>{});
    ask("DIAG:P2V:CONV? AUTO,1E-6");   // names no table
    EXPECT_EQ(errors(), std::vector<int>{-224});
}

TEST_F(DiagMeter, FilterDivisorPowerUpMarkerAndSimulatedAttachment) {
    ask("DIAG2:FILTER:TC 3.5");
    EXPECT_FLOAT_EQ(ab(CHANNEL_B)->path->cwParams().filterTC_Divisor, 3.5f);
    EXPECT_FLOAT_EQ(std::stof(ask("DIAG2:FILTER:TC?")), 3.5f);
    powerUpSeeds().first_word_in_data_segment = 0x12345678;
    ask("DIAG:CPF");
    EXPECT_EQ(powerUpSeeds().first_word_in_data_segment, 0u);
    // A channel that holds a sensor only records the attachment.
    ask("DIAG:BIST:SENS:STAT ON");
    EXPECT_EQ(readBool(IST_sensorAttached, CHANNEL_A), 1);
    EXPECT_EQ(errors(), std::vector<int>{});
}

}  // namespace
