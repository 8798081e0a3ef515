// Safe arithmetic for I32, I64, F64 and F32.  The integer and the float rules
// are each written once and instantiated per width with the width's limits
// and power-of-ten tables.
#include "qzl/core/safe_arith.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "qzl/core/int64.h"

namespace {

// ---- integer rules -----------------------------------------------------------------

template <typename T>
struct IntLimits;
template <>
struct IntLimits<std::int32_t> {
    static constexpr int maxExp = 9;
};
template <>
struct IntLimits<std::int64_t> {
    static constexpr int maxExp = 18;
};

template <typename T>
struct IntTables {
    static constexpr int n = IntLimits<T>::maxExp + 1;
    T pow10[n];
    T maxLimit[n];
    T minLimit[n];
    constexpr IntTables() : pow10(), maxLimit(), minLimit() {
        T p = 1;
        for (int i = 0; i < n; ++i) {
            pow10[i] = p;
            maxLimit[i] = std::numeric_limits<T>::max() / p;
            minLimit[i] = std::numeric_limits<T>::min() / p;  // truncates toward zero
            if (i + 1 < n) p *= 10;
        }
    }
};
template <typename T>
constexpr IntTables<T> intTables{};

template <typename T>
Qzl_Happening getPowerOfTen(T* out, int n) {
    if (n < 0 || n > IntLimits<T>::maxExp) {
        *out = std::numeric_limits<T>::max();
        return hap_argOutOfRange;
    }
    *out = intTables<T>.pow10[n];
    return hap_OK;
}

template <typename T>
Qzl_Happening safeMul(T* out, T in, T m) {
    constexpr T MAX = std::numeric_limits<T>::max(), MIN = std::numeric_limits<T>::min();
    if (in == 0 || m == 0) {
        *out = 0;
        return hap_OK;
    }
    if (m < 0) {
        if (in < 0 && in < MAX / m) {
            *out = MAX;
            return hap_argOutOfRange;
        }
        if (in > 0 && in > -MAX / m) {  // -MAX, not MIN
            *out = MIN;
            return hap_argOutOfRange;
        }
    } else {
        if (in < 0 && in < MIN / m) {
            *out = MIN;
            return hap_argOutOfRange;
        }
        if (in > 0 && in > MAX / m) {
            *out = MAX;
            return hap_argOutOfRange;
        }
    }
    *out = T(in * m);
    return hap_OK;
}

template <typename T>
Qzl_Happening safeDiv(T* out, T in, T d) {
    constexpr T MAX = std::numeric_limits<T>::max(), MIN = std::numeric_limits<T>::min();
    if (d == 0) {
        *out = in;
        return hap_SCUMDivByZero;
    }
    if (in == 0) {
        *out = 0;
        return hap_OK;
    }
    if (in == MIN && d == -1) {
        *out = MAX;
        return hap_argOutOfRange;
    }
    T smallerHalf, largerHalf;
    if (d == MIN) {
        smallerHalf = largerHalf = T(MAX / 2 + 1);  // 2^30 or 2^62
    } else {
        T a = d < 0 ? T(-d) : d;
        smallerHalf = T(a / 2);
        largerHalf = T(a - smallerHalf);
    }
    if (in < 0) {
        if (in < MIN + smallerHalf)
            *out = T((in + largerHalf) / d + (d > 0 ? -1 : 1));
        else
            *out = T((in - smallerHalf) / d);
    } else {
        if (in > MAX - smallerHalf)
            *out = T((in - largerHalf) / d + (d > 0 ? 1 : -1));
        else
            *out = T((in + smallerHalf) / d);
    }
    return hap_OK;
}

template <typename T>
Qzl_Happening safeAdd(T* out, T in, T a) {
    constexpr T MAX = std::numeric_limits<T>::max(), MIN = std::numeric_limits<T>::min();
    if (a == 0) {
        *out = in;
        return hap_OK;
    }
    if (in == 0) {
        *out = a;
        return hap_OK;
    }
    if (in < 0 && a < 0 && in < MIN - a) {
        *out = MIN;
        return hap_argOutOfRange;
    }
    if (in > 0 && a > 0 && in > MAX - a) {
        *out = MAX;
        return hap_argOutOfRange;
    }
    *out = T(in + a);
    return hap_OK;
}

template <typename T>
Qzl_Happening safeSub(T* out, T in, T s) {
    constexpr T MAX = std::numeric_limits<T>::max(), MIN = std::numeric_limits<T>::min();
    if (s == 0) {
        *out = in;
        return hap_OK;
    }
    if (s < 0 && in >= 0 && in > MAX + s) {
        *out = MAX;
        return hap_argOutOfRange;
    }
    if (s > 0 && in < 0 && in < MIN + s) {
        *out = MIN;
        return hap_argOutOfRange;
    }
    *out = T(in - s);
    return hap_OK;
}

template <typename T>
Qzl_Happening safeScale(T* out, T in, int scale) {
    constexpr T MAX = std::numeric_limits<T>::max(), MIN = std::numeric_limits<T>::min();
    constexpr int maxExp = IntLimits<T>::maxExp;
    const IntTables<T>& t = intTables<T>;
    if (scale == 0 || in == 0) {
        *out = in;
        return hap_OK;
    }
    if (scale > 0) {
        int n = scale;
        if (n > maxExp) {
            *out = in < 0 ? MIN : MAX;
            return hap_argOutOfRange;
        }
        if (in < 0 && in < t.minLimit[n]) {
            *out = MIN;
            return hap_argOutOfRange;
        }
        if (in > 0 && in > t.maxLimit[n]) {
            *out = MAX;
            return hap_argOutOfRange;
        }
        *out = T(in * t.pow10[n]);
        return hap_OK;
    }
    int n = -scale;
    if (n > maxExp) {
        *out = 0;
        return hap_OK;
    }
    T p = t.pow10[n];
    T exactHalf = T(p / 2);
    if (in < 0)
        *out = in < MIN + exactHalf ? T((in + exactHalf) / p - 1) : T((in - exactHalf) / p);
    else
        *out = in > MAX - exactHalf ? T((in - exactHalf) / p + 1) : T((in + exactHalf) / p);
    return hap_OK;
}

// ---- float rules -------------------------------------------------------------------

struct F64Tables {
    static constexpr int maxExp = 308;
    static constexpr int limitEntries = 20;
    static constexpr double MAX = DBL_MAX, MIN_NORMAL = DBL_MIN;
    double pow10[32];
    double ext[10];
    double maxLimit[limitEntries];
    double minLimit[limitEntries];
    constexpr F64Tables() : pow10(), ext(), maxLimit(), minLimit() {
        const double big[10] = {1e0, 1e32, 1e64, 1e96, 1e128, 1e160, 1e192, 1e224, 1e256, 1e288};
        const double lit[32] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
                                1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21,
                                1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31};
        for (int i = 0; i < 32; ++i) pow10[i] = lit[i];
        for (int i = 0; i < 10; ++i) ext[i] = big[i];
        for (int i = 0; i < limitEntries; ++i) {
            maxLimit[i] = DBL_MAX / lit[i];
            minLimit[i] = -DBL_MAX / lit[i];
        }
    }
    bool power(double* out, int n) const {
        if (n > maxExp) {
            *out = MAX;
            return false;
        }
        *out = n < 32 ? pow10[n] : pow10[n % 32] * ext[n / 32];
        return true;
    }
};

struct F32Tables {
    static constexpr int maxExp = 38;
    static constexpr int limitEntries = 39;
    static constexpr float MAX = FLT_MAX, MIN_NORMAL = FLT_MIN;
    float pow10[39];
    float maxLimit[limitEntries];
    float minLimit[limitEntries];
    constexpr F32Tables() : pow10(), maxLimit(), minLimit() {
        const float lit[39] = {1e0f,  1e1f,  1e2f,  1e3f,  1e4f,  1e5f,  1e6f,  1e7f,  1e8f,  1e9f,
                               1e10f, 1e11f, 1e12f, 1e13f, 1e14f, 1e15f, 1e16f, 1e17f, 1e18f, 1e19f,
                               1e20f, 1e21f, 1e22f, 1e23f, 1e24f, 1e25f, 1e26f, 1e27f, 1e28f, 1e29f,
                               1e30f, 1e31f, 1e32f, 1e33f, 1e34f, 1e35f, 1e36f, 1e37f, 1e38f};
        for (int i = 0; i < 39; ++i) {
            pow10[i] = lit[i];
            maxLimit[i] = FLT_MAX / lit[i];
            minLimit[i] = -FLT_MAX / lit[i];
        }
    }
    bool power(float* out, int n) const {
        if (n > maxExp) {
            *out = MAX;
            return false;
        }
        *out = pow10[n];
        return true;
    }
};

constexpr F64Tables f64Tables{};
constexpr F32Tables f32Tables{};

template <typename F>
struct FloatOf;
template <>
struct FloatOf<double> {
    static constexpr const F64Tables& t = f64Tables;
};
template <>
struct FloatOf<float> {
    static constexpr const F32Tables& t = f32Tables;
};

template <typename F>
Qzl_Happening fSafeDiv(F* out, F in, F d);

template <typename F>
Qzl_Happening fSafeMul(F* out, F in, F m) {
    constexpr F MAX = FloatOf<F>::t.MAX;
    if (in == 0 || m == 0) {
        *out = 0;
        return hap_OK;
    }
    if (m > F(-1) && m < F(1)) return fSafeDiv<F>(out, in, F(1) / m);
    if (m < 0) {
        if (in < 0 && in < MAX / m) {
            *out = MAX;
            return hap_argOutOfRange;
        }
        if (in > 0 && in > -MAX / m) {
            *out = -MAX;
            return hap_argOutOfRange;
        }
    } else {
        if (in < 0 && in < -MAX / m) {
            *out = -MAX;
            return hap_argOutOfRange;
        }
        if (in > 0 && in > MAX / m) {
            *out = MAX;
            return hap_argOutOfRange;
        }
    }
    *out = in * m;
    return hap_OK;
}

template <typename F>
F flushTiny(F v) {
    constexpr F MINN = FloatOf<F>::t.MIN_NORMAL;
    return (v < 0 && v > -MINN) || (v > 0 && v < MINN) ? F(0) : v;
}

template <typename F>
Qzl_Happening fSafeDiv(F* out, F in, F d) {
    if (d == 0) {
        *out = in;
        return hap_SCUMDivByZero;
    }
    if (in == 0) {
        *out = 0;
        return hap_OK;
    }
    if (d > F(-1) && d < F(1)) return fSafeMul<F>(out, in, F(1) / d);
    *out = flushTiny<F>(in / d);
    return hap_OK;
}

template <typename F>
Qzl_Happening fSafeAdd(F* out, F in, F a) {
    constexpr F MAX = FloatOf<F>::t.MAX;
    if (a == 0) {
        *out = in;
        return hap_OK;
    }
    if (in == 0) {
        *out = a;
        return hap_OK;
    }
    if (in < 0 && a < 0 && in < -MAX - a) {
        *out = -MAX;
        return hap_argOutOfRange;
    }
    if (in > 0 && a > 0 && in > MAX - a) {
        *out = MAX;
        return hap_argOutOfRange;
    }
    *out = in + a;
    return hap_OK;
}

template <typename F>
Qzl_Happening fSafeSub(F* out, F in, F s) {
    constexpr F MAX = FloatOf<F>::t.MAX;
    if (s == 0) {
        *out = in;
        return hap_OK;
    }
    if (s < 0 && in >= 0 && in > MAX + s) {
        *out = MAX;
        return hap_argOutOfRange;
    }
    if (s > 0 && in < 0 && in < -MAX + s) {
        *out = -MAX;
        return hap_argOutOfRange;
    }
    *out = in - s;
    return hap_OK;
}

template <typename F>
Qzl_Happening fSafeScale(F* out, F in, int scale) {
    const auto& t = FloatOf<F>::t;
    constexpr F MAX = FloatOf<F>::t.MAX;
    constexpr int split = FloatOf<F>::t.maxExp;
    if (scale == 0 || in == 0) {
        *out = in;
        return hap_OK;
    }
    F p;
    if (scale > 0) {
        int n = scale;
        if (n > split) {
            fSafeScale<F>(&in, in, split);
            n -= split;
        }
        if (!t.power(&p, n)) {
            *out = in < 0 ? -MAX : MAX;
            return hap_argOutOfRange;
        }
        F lo = n < t.limitEntries ? t.minLimit[n] : -MAX / p;
        F hi = n < t.limitEntries ? t.maxLimit[n] : MAX / p;
        if (in < lo) {
            *out = -MAX;
            return hap_argOutOfRange;
        }
        if (in > hi) {
            *out = MAX;
            return hap_argOutOfRange;
        }
        *out = in * p;
        return hap_OK;
    }
    int n = -scale;
    if (n > split) {
        fSafeScale<F>(&in, in, -split);
        n -= split;
    }
    if (!t.power(&p, n)) {
        *out = 0;
        return hap_OK;
    }
    *out = flushTiny<F>(in / p);
    return hap_OK;
}

std::int64_t h(Qzl_Int64 v) { return qzl_i64(v); }

template <typename Fn>
Qzl_Happening via64(Qzl_Int64* out, Fn fn) {
    std::int64_t r;
    Qzl_Happening hap = fn(&r);
    *out = qzl_mki64(r);
    return hap;
}

}  // namespace

// ---- I32 ----
Qzl_Happening scum_getPowerOfTenI32(Qzl_Int32* p, Qzl_Int16 scale) { return getPowerOfTen<std::int32_t>(p, scale); }
Qzl_Happening scum_safeMulI32(Qzl_Int32* out, Qzl_Int32 in, Qzl_Int32 m) { return safeMul<std::int32_t>(out, in, m); }
Qzl_Happening scum_safeDivI32(Qzl_Int32* out, Qzl_Int32 in, Qzl_Int32 d) { return safeDiv<std::int32_t>(out, in, d); }
Qzl_Happening scum_safeAddI32(Qzl_Int32* out, Qzl_Int32 in, Qzl_Int32 a) { return safeAdd<std::int32_t>(out, in, a); }
Qzl_Happening scum_safeSubI32(Qzl_Int32* out, Qzl_Int32 in, Qzl_Int32 s) { return safeSub<std::int32_t>(out, in, s); }
Qzl_Happening scum_safeScaleI32(Qzl_Int32* out, Qzl_Int32 in, Qzl_Int16 scale) {
    return safeScale<std::int32_t>(out, in, scale);
}

// ---- I64 ----
Qzl_Happening scum_getPowerOfTenI64(Qzl_Int64* p, Qzl_Int16 scale) {
    return via64(p, [&](std::int64_t* r) { return getPowerOfTen<std::int64_t>(r, scale); });
}
Qzl_Happening scum_safeMulI64(Qzl_Int64* out, Qzl_Int64 in, Qzl_Int64 m) {
    return via64(out, [&](std::int64_t* r) { return safeMul<std::int64_t>(r, h(in), h(m)); });
}
Qzl_Happening scum_safeDivI64(Qzl_Int64* out, Qzl_Int64 in, Qzl_Int64 d) {
    return via64(out, [&](std::int64_t* r) { return safeDiv<std::int64_t>(r, h(in), h(d)); });
}
Qzl_Happening scum_safeAddI64(Qzl_Int64* out, Qzl_Int64 in, Qzl_Int64 a) {
    return via64(out, [&](std::int64_t* r) { return safeAdd<std::int64_t>(r, h(in), h(a)); });
}
Qzl_Happening scum_safeSubI64(Qzl_Int64* out, Qzl_Int64 in, Qzl_Int64 s) {
    return via64(out, [&](std::int64_t* r) { return safeSub<std::int64_t>(r, h(in), h(s)); });
}
Qzl_Happening scum_safeScaleI64(Qzl_Int64* out, Qzl_Int64 in, Qzl_Int16 scale) {
    return via64(out, [&](std::int64_t* r) { return safeScale<std::int64_t>(r, h(in), scale); });
}

// ---- F64 ----
Qzl_Happening scum_getPowerOfTenF64(Qzl_Float64* p, Qzl_Int16 scale) {
    if (scale < 0) {
        *p = DBL_MAX;
        return hap_argOutOfRange;
    }
    return f64Tables.power(p, scale) ? hap_OK : hap_argOutOfRange;
}
Qzl_Happening scum_safeMulF64(Qzl_Float64* out, Qzl_Float64 in, Qzl_Float64 m) { return fSafeMul<double>(out, in, m); }
Qzl_Happening scum_safeDivF64(Qzl_Float64* out, Qzl_Float64 in, Qzl_Float64 d) { return fSafeDiv<double>(out, in, d); }
Qzl_Happening scum_safeAddF64(Qzl_Float64* out, Qzl_Float64 in, Qzl_Float64 a) { return fSafeAdd<double>(out, in, a); }
Qzl_Happening scum_safeSubF64(Qzl_Float64* out, Qzl_Float64 in, Qzl_Float64 s) { return fSafeSub<double>(out, in, s); }
Qzl_Happening scum_safeScaleF64(Qzl_Float64* out, Qzl_Float64 in, Qzl_Int16 scale) {
    return fSafeScale<double>(out, in, scale);
}

Qzl_Happening scum_safeLog10F64(Qzl_Float64* out, Qzl_Float64 in) {
    if (in <= 0.0) {
        *out = in;
        return hap_argOutOfRange;
    }
    *out = std::log10(in);
    return hap_OK;
}

Qzl_Happening scum_safePow10F64(Qzl_Float64* out, Qzl_Float64 in) {
    if (std::fabs(in) > 308.0) {
        *out = in;
        return hap_argOutOfRange;
    }
    *out = std::exp(in * 2.302585092994046);
    return hap_OK;
}

Qzl_Happening scum_safeSqrtF64(Qzl_Float64* out, Qzl_Float64 in) {
    if (in < 0.0) {
        *out = in;
        return hap_argOutOfRange;
    }
    *out = std::sqrt(in);
    return hap_OK;
}

// ---- F32 ----
Qzl_Happening scum_getPowerOfTenF32(Qzl_Float32* p, Qzl_Int16 scale) {
    if (scale < 0) {
        *p = FLT_MAX;
        return hap_argOutOfRange;
    }
    return f32Tables.power(p, scale) ? hap_OK : hap_argOutOfRange;
}
Qzl_Happening scum_safeMulF32(Qzl_Float32* out, Qzl_Float32 in, Qzl_Float32 m) { return fSafeMul<float>(out, in, m); }
Qzl_Happening scum_safeDivF32(Qzl_Float32* out, Qzl_Float32 in, Qzl_Float32 d) { return fSafeDiv<float>(out, in, d); }
Qzl_Happening scum_safeAddF32(Qzl_Float32* out, Qzl_Float32 in, Qzl_Float32 a) { return fSafeAdd<float>(out, in, a); }
Qzl_Happening scum_safeSubF32(Qzl_Float32* out, Qzl_Float32 in, Qzl_Float32 s) { return fSafeSub<float>(out, in, s); }
Qzl_Happening scum_safeScaleF32(Qzl_Float32* out, Qzl_Float32 in, Qzl_Int16 scale) {
    return fSafeScale<float>(out, in, scale);
}

// ---- multiplier/offset steps -----------------------------------------------------------

namespace {

template <typename T>
struct Ops;
template <>
struct Ops<Qzl_Int32> {
    static constexpr Qzl_Type type = QZL_TYPE_I32;
    static Qzl_Happening mul(Qzl_Int32* o, Qzl_Int32 a, Qzl_Int32 b) { return scum_safeMulI32(o, a, b); }
    static Qzl_Happening div(Qzl_Int32* o, Qzl_Int32 a, Qzl_Int32 b) { return scum_safeDivI32(o, a, b); }
    static Qzl_Happening add(Qzl_Int32* o, Qzl_Int32 a, Qzl_Int32 b) { return scum_safeAddI32(o, a, b); }
    static Qzl_Happening sub(Qzl_Int32* o, Qzl_Int32 a, Qzl_Int32 b) { return scum_safeSubI32(o, a, b); }
};
template <>
struct Ops<Qzl_Int64> {
    static constexpr Qzl_Type type = QZL_TYPE_I64;
    static Qzl_Happening mul(Qzl_Int64* o, Qzl_Int64 a, Qzl_Int64 b) { return scum_safeMulI64(o, a, b); }
    static Qzl_Happening div(Qzl_Int64* o, Qzl_Int64 a, Qzl_Int64 b) { return scum_safeDivI64(o, a, b); }
    static Qzl_Happening add(Qzl_Int64* o, Qzl_Int64 a, Qzl_Int64 b) { return scum_safeAddI64(o, a, b); }
    static Qzl_Happening sub(Qzl_Int64* o, Qzl_Int64 a, Qzl_Int64 b) { return scum_safeSubI64(o, a, b); }
};
template <>
struct Ops<Qzl_Float64> {
    static constexpr Qzl_Type type = QZL_TYPE_F64;
    static Qzl_Happening mul(Qzl_Float64* o, Qzl_Float64 a, Qzl_Float64 b) { return scum_safeMulF64(o, a, b); }
    static Qzl_Happening div(Qzl_Float64* o, Qzl_Float64 a, Qzl_Float64 b) { return scum_safeDivF64(o, a, b); }
    static Qzl_Happening add(Qzl_Float64* o, Qzl_Float64 a, Qzl_Float64 b) { return scum_safeAddF64(o, a, b); }
    static Qzl_Happening sub(Qzl_Float64* o, Qzl_Float64 a, Qzl_Float64 b) { return scum_safeSubF64(o, a, b); }
};
template <>
struct Ops<Qzl_Float32> {
    static constexpr Qzl_Type type = QZL_TYPE_F32;
    static Qzl_Happening mul(Qzl_Float32* o, Qzl_Float32 a, Qzl_Float32 b) { return scum_safeMulF32(o, a, b); }
    static Qzl_Happening div(Qzl_Float32* o, Qzl_Float32 a, Qzl_Float32 b) { return scum_safeDivF32(o, a, b); }
    static Qzl_Happening add(Qzl_Float32* o, Qzl_Float32 a, Qzl_Float32 b) { return scum_safeAddF32(o, a, b); }
    static Qzl_Happening sub(Qzl_Float32* o, Qzl_Float32 a, Qzl_Float32 b) { return scum_safeSubF32(o, a, b); }
};

template <typename T>
Qzl_Happening read(Scum_Handle* hand, const Scum_MultOffsetStruct* mod, int pos, T* v) {
    if (!mod) return hap_SCUMISReadFail;
    return scum_readIsid(hand, mod->moffIsids, mod->maxIsids, pos, v, Ops<T>::type);
}

template <typename T>
Qzl_Happening multStep(Scum_Handle* hand, void* out, const void* in, Scum_Direction dir,
                       const Scum_MultOffsetStruct* mod) {
    T* o = static_cast<T*>(out);
    T x = *static_cast<const T*>(in);
    T m;
    if (read<T>(hand, mod, 0, &m) != hap_OK) {
        *o = x;
        return hap_SCUMISReadFail;
    }
    return dir == SCUM_IN ? Ops<T>::div(o, x, m) : Ops<T>::mul(o, x, m);
}

template <typename T>
Qzl_Happening offsStep(Scum_Handle* hand, void* out, const void* in, Scum_Direction dir,
                       const Scum_MultOffsetStruct* mod) {
    T* o = static_cast<T*>(out);
    T x = *static_cast<const T*>(in);
    T a;
    if (read<T>(hand, mod, 0, &a) != hap_OK) {
        *o = x;
        return hap_SCUMISReadFail;
    }
    return dir == SCUM_IN ? Ops<T>::sub(o, x, a) : Ops<T>::add(o, x, a);
}

template <typename T>
Qzl_Happening moffStep(Scum_Handle* hand, void* out, const void* in, Scum_Direction dir,
                       const Scum_MultOffsetStruct* mod) {
    T* o = static_cast<T*>(out);
    T x = *static_cast<const T*>(in);
    T m, a;
    if (read<T>(hand, mod, 0, &m) != hap_OK || read<T>(hand, mod, 1, &a) != hap_OK) {
        *o = x;
        return hap_SCUMISReadFail;
    }
    T result;
    if (dir == SCUM_IN) {
        Qzl_Happening hap = Ops<T>::sub(&result, x, a);
        if (hap != hap_OK) {
            *o = result;
            return hap;
        }
        return Ops<T>::div(o, result, m);
    }
    Qzl_Happening hap = Ops<T>::mul(&result, x, m);
    if (hap != hap_OK) {
        *o = result;
        return hap;
    }
    return Ops<T>::add(o, result, a);
}

}  // namespace

#define SCUM_DEFINE_MOFF(T, CT)                                                                                 \
    Qzl_Happening scum_mult##T##With##T(Scum_Handle* hand, void* out, const void* in, Scum_Direction dir,       \
                                        const Scum_MultOffsetStruct* mod, Scum_ScaleType) {                     \
        return multStep<CT>(hand, out, in, dir, mod);                                                           \
    }                                                                                                           \
    Qzl_Happening scum_offs##T##With##T(Scum_Handle* hand, void* out, const void* in, Scum_Direction dir,       \
                                        const Scum_MultOffsetStruct* mod, Scum_ScaleType) {                     \
        return offsStep<CT>(hand, out, in, dir, mod);                                                           \
    }                                                                                                           \
    Qzl_Happening scum_moff##T##With##T(Scum_Handle* hand, void* out, const void* in, Scum_Direction dir,       \
                                        const Scum_MultOffsetStruct* mod, Scum_ScaleType) {                     \
        return moffStep<CT>(hand, out, in, dir, mod);                                                           \
    }
SCUM_DEFINE_MOFF(I32, Qzl_Int32)
SCUM_DEFINE_MOFF(I64, Qzl_Int64)
SCUM_DEFINE_MOFF(F64, Qzl_Float64)
SCUM_DEFINE_MOFF(F32, Qzl_Float32)
#undef SCUM_DEFINE_MOFF

Qzl_Happening scum_multF64WithI16(Scum_Handle* hand, void* out, const void* in, Scum_Direction dir,
                                  const Scum_MultOffsetStruct* mod, Scum_ScaleType) {
    Qzl_Float64* o = static_cast<Qzl_Float64*>(out);
    Qzl_Float64 x = *static_cast<const Qzl_Float64*>(in);
    Qzl_Int16 m;
    if (!mod || scum_readIsid(hand, mod->moffIsids, mod->maxIsids, 0, &m, QZL_TYPE_I16) != hap_OK) {
        *o = x;
        return hap_SCUMISReadFail;
    }
    return dir == SCUM_IN ? scum_safeDivF64(o, x, m) : scum_safeMulF64(o, x, m);
}
