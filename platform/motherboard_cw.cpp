// The law of a channel's CW front end on the range calibrator (MbCwLaw in
// motherboard.h): lag, noise and compression of the calibrator's level.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/motherboard_parts.h"
#include "platform/splitmix64.h"

// Turns the calibrator's level into a channel's two amplifier readings, and parses and prints the
// law's settings. levels() runs lag(), adds noise and then compresses, so noise never enters the
// followed level but is bent by the compression. lag() and gaussian() both carry state from chop
// to chop, so results depend on the order of calls. mbReadCwKey() and mbCwKeyLines() walk the same
// key table, so a new row there is both read and written.
void MbCwFrontEnd::levels(const MbCwLaw& law, double ratio, double level, double fullScale, uint64_t units,
                          double unitsPerSecond, double& low, double& high) {
    double u = lag(law, level, fullScale, units, unitsPerSecond);
    if (law.noise > 0.0) u += law.noise * fullScale * gaussian();
    // The loss grows with the level: compression 0.1 turns full scale into 0.9 of it, but half
    // scale into 0.475. fabs keeps it symmetric for negative levels.
    low = law.compression > 0.0 ? u * (1.0 - law.compression * std::fabs(u) / fullScale) : u;
    // Taken from the finished low value, so both gains share one noise sample.
    high = low * ratio;
}

// Moves y_ towards level by the exact exponential for the elapsed time, so the chop spacing may
// vary. One time constant after a step from 0 to 1000 it stands at about 632.
double MbCwFrontEnd::lag(const MbCwLaw& law, double level, double fullScale, uint64_t units, double unitsPerSecond) {
    if (law.timeConstant > 0.0 && lagged_ && yFullScale_ == fullScale) {
        const double dt = static_cast<double>(units - yUnits_) / unitsPerSecond;
        y_ = level + (y_ - level) * std::exp(-dt / law.timeConstant);
    } else {
        y_ = level;
    }
    // Kept even with no time constant, so that a lag switched on later starts from the last level.
    lagged_ = true;
    yFullScale_ = fullScale;
    yUnits_ = units;
    return y_;
}

// Box-Muller on two draws: u1 in (0, 1], u2 in [0, 1).
double MbCwFrontEnd::gaussian() {
    // Shifting by 11 leaves 53 bits, which a double holds exactly; the + 1 keeps log() away from
    // zero.
    constexpr double kUnit = 1.0 / 9007199254740992.0;   // 2^-53
    const double u1 = static_cast<double>((splitmix64Next(noise_) >> 11) + 1) * kUnit;
    const double u2 = static_cast<double>(splitmix64Next(noise_) >> 11) * kUnit;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
}

// ---- motherboard.conf ---------------------------------------------------------------------

namespace {

struct CwKey {
    const char* name;
    double MbCwLaw::*field;
    double low, high;   // accepted range
    bool lowIncluded;
};
const CwKey cwKeys[] = {
    {"cw_compression", &MbCwLaw::compression, 0.0, 0.5, true},
    {"cw_gain_ratio", &MbCwLaw::gainRatio, 0.0, 1.0e6, false},
    {"cw_time_constant", &MbCwLaw::timeConstant, 0.0, 1.0e3, true},
    {"cw_noise", &MbCwLaw::noise, 0.0, 1.0, true},
};
constexpr const char* kSeedKey = "cw_seed";

// `name` without its channel suffix (_a or _b), and the channel; -1 when it has none.
int channelOf(const std::string& name, std::string& key) {
    if (name.size() < 3 || name[name.size() - 2] != '_') return -1;
    const char s = name.back();
    if (s != 'a' && s != 'b') return -1;
    key = name.substr(0, name.size() - 2);
    return s == 'b';
}

bool whole(const char* text, const char* end) { return end != text && *end == '\0'; }

}  // namespace

bool mbReadCwKey(const std::string& path, const char* name, const char* value, MbConditions& c) {
    std::string key;
    const int n = channelOf(name, key);
    if (n < 0) return false;
    char* end = nullptr;
    if (key == kSeedKey) {
        const unsigned long long seed = std::strtoull(value, &end, 0);
        // strtoull would accept a minus sign and wrap the number, hence the extra test.
        if (whole(value, end) && value[0] != '-') c.cw[n].seed = seed;
        else std::fprintf(stderr, "%s: bad value ignored: %s = %s\n", path.c_str(), name, value);
        return true;
    }
    for (const CwKey& k : cwKeys) {
        if (key != k.name) continue;
        const double v = std::strtod(value, &end);
        // Zero is refused for the gain ratio only; for the other keys it turns the effect off.
        const bool inRange = (k.lowIncluded ? v >= k.low : v > k.low) && v <= k.high;
        if (whole(value, end) && std::isfinite(v) && inRange) c.cw[n].*(k.field) = v;
        else std::fprintf(stderr, "%s: bad value ignored: %s = %s\n", path.c_str(), name, value);
        return true;
    }
    return false;
}

std::string mbCwKeyLines(const MbConditions& c) {
    std::string text =
        "# The CW front end's law on the range calibrator, per channel (_a, _b): cw_compression\n"
        "# (0 to 0.5, at full scale), cw_gain_ratio (high-gain to low-gain amplifier),\n"
        "# cw_time_constant (s), cw_noise (rms, fraction of full scale), cw_seed (of the noise).\n";
    char line[80];
    for (int n = 0; n < 2; ++n) {
        const char suffix = n ? 'b' : 'a';
        for (const CwKey& k : cwKeys) {
            std::snprintf(line, sizeof line, "%s_%c = %.9g\n", k.name, suffix, c.cw[n].*(k.field));
            text += line;
        }
        std::snprintf(line, sizeof line, "%s_%c = %llu\n", kSeedKey, suffix, static_cast<unsigned long long>(c.cw[n].seed));
        text += line;
    }
    return text;
}
