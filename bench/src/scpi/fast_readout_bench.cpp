// The fast readout of a full CW buffer (2048 readings, external trigger) by
// FETC1? through the parser into an in-memory stream, in ASCii and in REAL,
// beside a bare loop doing the same conversions and copies.  Each readout
// prints its time as a ratio of the bare loop's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "include/channel.h"
#include "qzl/core/int64.h"
#include "qzl/drivers/stream.h"
#include "src/meas/calculate.h"
#include "src/meas/window.h"
#include "src/scpi/result_format.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/support/keep_channels.h"

namespace {

constexpr int READINGS = CW_BUFFER_SIZE;

double readingAt(int i) { return 1.0e-3 * (1.0 + 0.001 * i); }

// The connection's stream: FETC1? as the input, the response kept.
struct FetchStream {
    STREAM head{getChar, &vectors};
    const LEX_CHAR message[7] = {'F', 'E', 'T', 'C', '1', '?', LEX_NL_END};
    size_t pos = 0;
    std::string out;

    static FetchStream* of(STREAM* s) { return reinterpret_cast<FetchStream*>(s); }
    static LEX_CHAR getChar(STREAM* s) {
        FetchStream* f = of(s);
        if (f->pos++ < 7) return f->message[f->pos - 1];
        return LEX_EOF;
    }
    static void ungetChar(STREAM* s) {
        if (of(s)->pos > 0) --of(s)->pos;
    }
    static Qzl_Int32 getBlock(STREAM*, Qzl_UInt8*, Qzl_Int32) { return 0; }
    static void putChar(STREAM* s, Qzl_UInt16 word) { of(s)->out += char(word & 0xFF); }
    static void putBlock(STREAM* s, const Qzl_UInt8* b, Qzl_Int32 n) {
        of(s)->out.append(reinterpret_cast<const char*>(b), size_t(n));
    }
    static Drvr_IoWord control(STREAM*, Drvr_IoWord*) { return hap_OK; }
    static constexpr STREAMVectors vectors = {
        nullptr, nullptr, getChar, ungetChar, getBlock, putChar, putBlock, putBlock, nullptr, nullptr,
        control, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
};

// One connection on the instrument's command set (the tests' fixture,
// started by hand) whose parser reads and writes the stream above, with
// channels A and B and the calculation's windows; window 1 shows A, whose
// external-trigger buffer is full.
class Instrument : public Connection {
public:
    Instrument() {
        SetUp();
        ok_ = parser != nullptr;
        if (!ok_) return;
        parser->registerHandle(parser, "inStream", &stream.head);
        parser->registerHandle(parser, "outStream", &stream.head);
        fillBufferOfA();
    }
    ~Instrument() override {
        keepChannels();
        calculate = nullptr;
        if (ok_) TearDown();
    }
    void TestBody() override {}
    bool ok() const { return ok_; }
    void format(Qzl_GenericEnum f, Qzl_GenericEnum order) {
        writeEnum(IST_format_main, f);
        writeEnum(IST_form_bord, order);
    }
    // FETC1? once; the bytes of its response.
    size_t fetch() {
        stream.out.clear();
        stream.pos = 0;
        void* result = nullptr;
        parser->parse(parser, &result);
        return stream.out.size();
    }
    FetchStream stream;

private:
    void fillBufferOfA() {
        for (int c = 0; c < 2; ++c) channels[c] = new ChannelAB(channel_t(c));
        channelA = channels[CHANNEL_A];
        channelB = channels[CHANNEL_B];
        calculate = calc_create();
        calculate->initialise(calculate);
        writeEnum(IST_function, FUNCTION_A);
        calculate->windowFunctionChange(calculate, calculate->windows[0], FUNCTION_A);
        writeEnum(IST_meas_units, WATTS);
        writeEnum(IST_trig_source, EXTernal, CHANNEL_A);
        auto* a = static_cast<ChannelAB*>(channels[CHANNEL_A]);
        for (int i = 0; i < READINGS; ++i) {
            double watts = readingAt(i);
            std::memcpy(&a->cwMeas.cwBuff[i], &watts, sizeof watts);
        }
        a->measBuffCount = READINGS;
        a->measBuffIdx = READINGS;
    }
    bool ok_ = false;
};

double bareAsciiNs = 0, bareRealNs = 0;

double nsPerIteration(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? ns / static_cast<double>(state.iterations()) : 0;
}

// The same conversions and copies as the readout, with nothing around them.
void BM_BareAscii(benchmark::State& state) {
    std::string out;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        out.clear();
        for (int i = 0; i < READINGS; ++i) {
            char text[32];
            cvt_Float642String(readingAt(i), text, 9, 3, -308, 15);
            size_t n = std::strlen(text);
            if (i + 1 < READINGS) text[n++] = ',';
            out.append(text, n);
        }
        benchmark::DoNotOptimize(out.data());
    }
    bareAsciiNs = nsPerIteration(state, start);
    state.counters["bytes"] = static_cast<double>(out.size());
}

void BM_BareReal(benchmark::State& state) {
    std::string out;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        out.clear();
        for (int i = 0; i < READINGS; ++i) {
            double value = readingAt(i);
            std::uint64_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            char bytes[sizeof bits];
            for (size_t b = 0; b < sizeof bits; ++b) bytes[b] = char(bits >> (8 * (sizeof bits - 1 - b)));
            out.append(bytes, sizeof bytes);
        }
        benchmark::DoNotOptimize(out.data());
    }
    bareRealNs = nsPerIteration(state, start);
    state.counters["bytes"] = static_cast<double>(out.size());
}

void readout(benchmark::State& state, Qzl_GenericEnum format, double bareNs, size_t leastBytes) {
    Instrument meter;
    if (!meter.ok()) {
        state.SkipWithError("the framework did not start");
        return;
    }
    meter.format(format, 0);
    size_t bytes = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) bytes = meter.fetch();
    double ns = nsPerIteration(state, start);
    if (bytes < leastBytes) state.SkipWithError(("the readout was short: " + meter.stream.out.substr(0, 80)).c_str());
    if (bareNs > 0) state.counters["x bare loop"] = ns / bareNs;
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_FetchAscii(benchmark::State& state) { readout(state, FORMAT_ASC, bareAsciiNs, READINGS * 15); }
void BM_FetchReal(benchmark::State& state) { readout(state, FORMAT_REAL, bareRealNs, READINGS * 8); }

BENCHMARK(BM_BareAscii)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FetchAscii)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareReal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FetchReal)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
