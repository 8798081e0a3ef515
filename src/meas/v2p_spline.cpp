// The natural cubic spline and the straight-line helpers of the V2P tables.
// Values are kept in single precision; the steps with the constants 1, 2 and
// 6 (and the final sum of splint) are formed in double and then rounded.
#include <cstdint>

#include "src/meas/wexel_v2p.h"

void spline(const float X[], const float Y[], uint8_t n, float Y2[]) {
    if (n > V2P_SPLINE_MAX_POINTS) n = V2P_SPLINE_MAX_POINTS;
    if (n < 2) {
        if (n == 1) Y2[0] = 0.0f;
        return;
    }
    float u[V2P_SPLINE_MAX_POINTS];
    Y2[0] = u[0] = 0.0f;
    for (int i = 1; i < n - 1; ++i) {
        const float sig = (X[i] - X[i - 1]) / (X[i + 1] - X[i - 1]);
        const auto p = static_cast<float>(double(sig * Y2[i - 1]) + 2.0);
        Y2[i] = static_cast<float>((double(sig) - 1.0) / p);
        const float slopes = (Y[i + 1] - Y[i]) / (X[i + 1] - X[i]) - (Y[i] - Y[i - 1]) / (X[i] - X[i - 1]);
        u[i] = static_cast<float>((6.0 * slopes / (X[i + 1] - X[i - 1]) - double(sig * u[i - 1])) / p);
    }
    Y2[n - 1] = 0.0f;
    for (int k = n - 2; k >= 0; --k) Y2[k] = Y2[k] * Y2[k + 1] + u[k];
}

float splint(const float X[], const float Y[], const float Y2[], uint8_t index, float x) {
    const float h = X[index + 1] - X[index];
    const float A = (X[index + 1] - x) / h;
    const float B = (x - X[index]) / h;
    const double curve = double((A * A * A - A) * Y2[index] + (B * B * B - B) * Y2[index + 1]) * double(h * h) / 6.0;
    return static_cast<float>(double(A * Y[index]) + double(B * Y[index + 1]) + curve);
}

int32_t interpolate_int32_int32(int32_t in_actual, int32_t in_below, int32_t in_above, int32_t out_below,
                                int32_t out_above) {
    const auto span = static_cast<int32_t>(static_cast<uint32_t>(in_above) - static_cast<uint32_t>(in_below));
    if (span == 0) return out_below;   // chosen: no line through one point
    const auto offset = static_cast<int32_t>(static_cast<uint32_t>(in_actual) - static_cast<uint32_t>(in_below));
    const int64_t fraction = static_cast<int64_t>(static_cast<uint64_t>(int64_t(offset)) << 32) / span;
    const int64_t rise = int64_t(out_above) - int64_t(out_below);
    return static_cast<int32_t>(int64_t(out_below) + ((fraction * rise) >> 32));
}

float interpolate_int32_float32(int32_t in_actual, int32_t in_below, int32_t in_above, float out_below,
                                float out_above) {
    const auto offset = static_cast<float>(int64_t(in_actual) - int64_t(in_below));
    const auto span = static_cast<float>(int64_t(in_above) - int64_t(in_below));
    if (span == 0.0f) return out_below;   // chosen: no line through one point
    return out_below + (offset / span) * (out_above - out_below);
}

// The output difference is taken modulo 2^32: the top of segment 4 (2^31)
// does not fit the signed output type.
int32_t interpolate_float32_int32(float in_actual, float in_below, float in_above, int32_t out_below,
                                  int32_t out_above) {
    if (in_above == in_below) return out_below;   // chosen: no line through one point
    auto dOut = static_cast<int32_t>(static_cast<uint32_t>(out_above) - static_cast<uint32_t>(out_below));
    float part = ((in_actual - in_below) / (in_above - in_below)) * static_cast<float>(dOut);
    return static_cast<int32_t>(static_cast<uint32_t>(out_below) + static_cast<uint32_t>(static_cast<int32_t>(part)));
}
