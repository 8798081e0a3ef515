// Stands in for the dorrit temperature corrections until the wexel and
// dorrit V2P chain is built: every head reads as room temperature.
#include "src/meas/dorrit_temperature.h"

namespace {
constexpr float STANDIN_DEGREES = 25.0f;   // chosen: a room-temperature reading
}

float convertDorritTempToDegrees(const Format5_V2P_table*, float) { return STANDIN_DEGREES; }
