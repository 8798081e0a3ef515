// A scripted CCDF measurement for the CCDF windows: channel A's and B's
// results as a test sets them (a table and a curve of percent over dB above
// average), answered through the windows' measurement services in place of
// the channels' controllers.  Each trace asked for is noted in the call
// trace ("ccdf trace <channel> <points>"), so its order against the menus'
// other steps shows.  Installed for one test; the services before it come back.
#pragma once

#include <cmath>
#include <functional>
#include <string>

#include "include/channel.h"
#include "tests/support/call_trace.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/display/display.h"

class ScriptedCcdf {
public:
    struct Result {
        bool valid = false;
        resultsTable_t table{};
        std::function<float(float dB)> curve = [](float) { return 0.0f; };
    };
    // The curve of a complex Gaussian signal: 100 exp(-10^(dB/10)) percent.
    static float gaussian(float dB) { return float(100.0 * std::exp(-std::pow(10.0, dB / 10.0))); }

    explicit ScriptedCcdf(Channel* a, Channel* b) : before_(ccdfMeasurement) {
        self() = this;
        chans_[0] = a, chans_[1] = b;
        for (int c = 0; c < 2; ++c)
            if (chans_[c] != nullptr) kept_[c] = chans_[c]->ccdf, chans_[c]->ccdf = tag(c);
        ccdfMeasurement = {
            [](CCDFCtrl* k, bool, resultsTable_t* out) {
                const Result& r = self()->of(k);
                if (r.valid) *out = r.table;
                return r.valid;
            },
            [](CCDFCtrl* k, bool, float* out, int n, float maxDb) {
                const Result& r = self()->of(k);
                callTrace_note("ccdf trace " + std::to_string(self()->index(k)) + " " + std::to_string(n));
                if (!r.valid) return false;
                for (int i = 0; i < n; ++i) out[i] = r.curve(n > 1 ? float(i) * maxDb / float(n - 1) : 0.0f);
                return true;
            },
            [](CCDFCtrl* k, bool, float pct, float* dB) {
                const Result& r = self()->of(k);
                if (!r.valid) return false;
                float x = 0.0f;
                while (x < 100.0f && r.curve(x) > pct) x += 0.001f;
                *dB = x;
                return true;
            },
            [](double dBm) { return std::pow(10.0, (dBm - 30.0) / 10.0); },
            [](float* x, float* y, int n, float* u, int m, float* v) {
                // Linear between the knots: the tests' curves are fine enough.
                int k = 0;
                for (int i = 0; i < m; ++i) {
                    while (k < n - 2 && x[k + 1] < u[i]) ++k;
                    const float t = (u[i] - x[k]) / (x[k + 1] - x[k]);
                    v[i] = y[k] + t * (y[k + 1] - y[k]);
                }
            },
        };
    }
    ~ScriptedCcdf() {
        ccdfMeasurement = before_;
        for (int c = 0; c < 2; ++c)
            if (chans_[c] != nullptr) chans_[c]->ccdf = kept_[c];
        self() = nullptr;
    }
    ScriptedCcdf(const ScriptedCcdf&) = delete;
    ScriptedCcdf& operator=(const ScriptedCcdf&) = delete;

    Result results[2];

private:
    static ScriptedCcdf*& self() {
        static ScriptedCcdf* s = nullptr;
        return s;
    }
    // The channels' controllers stand as tags of this object: never followed.
    CCDFCtrl* tag(int c) { return reinterpret_cast<CCDFCtrl*>(&results[c]); }
    int index(CCDFCtrl* k) const { return reinterpret_cast<const Result*>(k) == &results[1] ? 1 : 0; }
    const Result& of(CCDFCtrl* k) const { return results[index(k)]; }

    CcdfMeasurement before_;
    Channel* chans_[2] = {};
    CCDFCtrl* kept_[2] = {};
};
