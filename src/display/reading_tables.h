// The engineering-prefixed linear reading shared by the measurement windows'
// formatter (double precision) and the trace windows' (single precision):
// the prefix chosen from the magnitude by thresholds built by repeated
// multiplication, the scaled value's magnitude class chosen before it is
// rounded to the resolution's significant digits, and the texts printed
// bounded by the caller's buffers.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdio>

inline constexpr double READING_NO_RESULT = -9.91e37;
inline constexpr double READING_OVER_RANGE = 9.91e37;

namespace reading_detail {

// `a` followed by `b` into `out` of `size` bytes, cut to fit (out may be b).
inline void joinTexts(char* out, size_t size, const char* a, const char* b) {
    if (out == nullptr || size == 0) return;
    char both[64];
    size_t n = 0;
    for (const char* t : {a, b})
        for (; t != nullptr && *t != '\0' && n + 1 < sizeof both; ++t) both[n++] = *t;
    if (n >= size) n = size - 1;
    for (size_t i = 0; i < n; ++i) out[i] = both[i];
    out[n] = '\0';
}

// Index 0 of each table is a placeholder: resolutions are 1 to 4.
inline const float round_w_100[5] = {1, 0.01f, 0.1f, 1, 10};
inline const float round_w_10[5] = {1, 0.1f, 1, 10, 100};
inline const float round_w_1[5] = {1, 1, 10, 100, 1000};
inline const char* const res_wFmt_100[5] = {"%.0f", "%4.0f", "%4.0f", "%4.0f", "%6.1f"};
inline const char* const res_wFmt_10[5] = {"%.0f", "%3.0f", "%3.0f", "%5.1f", "%6.2f"};
inline const char* const res_wFmt_1[5] = {"%.0f", "%2.0f", "%4.1f", "%5.2f", "%6.3f"};
inline const char* const prefixes[13] = {"a", "f", "p", "n", "u", "m", "", "k", "M", "G", "T", "P", "X"};

// v in T (double or float); units holds the base unit text and receives the
// prefix in front of it (always, or only for v != 0 when `prefixZero` is
// false); r is 1 to 4.
template <typename T>
void rangeLinear(T v, char* units, size_t unitsSize, char* reading, size_t readingSize, int r, bool prefixZero) {
    T threshold = T(1e-15), scale = T(1e18);
    const char* prefix = "X";
    T use = T(1e-18);
    for (int i = 0; i < 13; ++i, threshold *= T(1000), scale /= T(1000))
        if (std::fabs(v) < threshold) {
            prefix = prefixes[i];
            use = scale;
            break;
        }
    const T s = v * use;
    if (units != nullptr && unitsSize > 0 && (prefixZero || v != 0)) joinTexts(units, unitsSize, prefix, units);
    const double a = std::fabs(double(s));
    const float k = a > 99.99 ? round_w_100[r] : a > 9.999 ? round_w_10[r] : round_w_1[r];
    const char* format = a > 99.99 ? res_wFmt_100[r] : a > 9.999 ? res_wFmt_10[r] : res_wFmt_1[r];
    if (reading != nullptr && readingSize > 0)
        std::snprintf(reading, readingSize, format, std::floor(double(k) * double(s) + 0.5) / double(k));
}

}  // namespace reading_detail
