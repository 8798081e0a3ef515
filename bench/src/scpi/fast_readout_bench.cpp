// The fast readout of a full CW buffer (2048 readings, external trigger) by
// FETC1? through the parser into an in-memory stream, in ASCii and in REAL,
// beside a bare loop doing the same conversions and copies.  Each readout
// prints its time as a ratio of the bare loop's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bsp/board_support.h"
#include "bsp/nv_store.h"
#include "include/channel.h"
#include "platform/board_host.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "qzl/core/int64.h"
#include "qzl/core/istate.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/scpi_status.h"
#include "qzl/core/scum.h"
#include "qzl/core/semeval.h"
#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi.h"
#include "src/hardware/hardware_init.h"
#include "src/meas/calculate.h"
#include "src/meas/window.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/result_format.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/scpitree_table.h"
#include "src/vrex_tabs/semeval_table.h"
#include "src/vrex_tabs/sud_table.h"
#include "tests/support/keep_channels.h"
#include "tests/support/os_layers.h"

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

// One connection on the instrument's command set, with channels A and B and
// the calculation's windows; window 1 shows A, whose external-trigger
// buffer is full.
class Instrument {
public:
    Instrument() {
        char pattern[] = "/tmp/duo-bench-XXXXXX";
        stateDir_ = ::mkdtemp(pattern);
        hostSetStateDir(stateDir_);
        SetV1PrintfLogThresholdLevel(logLevelFatal);
        kernelInit(KernelClock::Virtual);
        sysHwInitReset();
        boardHostReset(HostBoardSettings());
        sysHwInit();
        sysHwInit2();
        HardwareInit();
        ok_ = QzlInit();
        if (!ok_) return;
        is_ = istateHandle;
        is_->init(is_, nullptr, ISV_BY_GROUP);
        MemoryHandle heap = qzlManager->GetMemMgrHandle();
        shr_ = qzlManager->GetGlobalHrScpiHandle();
        shr_->registerHandle(shr_, "stream", &stream.head);
        scum_ = scum_open(heap, inst_scum);
        scum_->registerHandle(scum_, "istate", is_);
        scum_->registerHandle(scum_, "memmgr", heap);
        se_ = se_open(heap, &inst_semeval);
        lang_ = scpi_languageOpen(heap, inst_scpi, inst_ieee_common, 0);
        parser_ = scpi_open(heap, SCPI_WORK_AREA_SIZE);
        se_->registerHandle(se_, "istate", is_);
        se_->registerHandle(se_, "savRcl", qzlManager->GetSavRclHandle());
        se_->registerHandle(se_, "rlock", qzlManager->GetRlockHandle());
        se_->registerHandle(se_, "memmgr", heap);
        se_->registerHandle(se_, "hapreporter", static_cast<HrHandle*>(shr_));
        se_->registerHandle(se_, "scpiHr", shr_);
        se_->registerHandle(se_, "scpi", parser_);
        se_->registerHandle(se_, "mcat", qzlManager->GetMcatHandle());
        parser_->registerHandle(parser_, "languageHandle", lang_);
        parser_->registerHandle(parser_, "semeval", se_);
        parser_->registerHandle(parser_, "hapreporter", static_cast<HrHandle*>(shr_));
        parser_->registerHandle(parser_, "scpiHapreporter", shr_);
        parser_->registerHandle(parser_, "scum", scum_);
        parser_->registerHandle(parser_, "inStream", &stream.head);
        parser_->registerHandle(parser_, "outStream", &stream.head);
        fillBufferOfA();
    }
    ~Instrument() {
        if (ok_) {
            parser_->close(parser_);
            lang_->close(lang_);
            se_->close(se_);
            scum_->close(scum_);
            shr_->registerHandle(shr_, "stream", nullptr);
        }
        keepChannels();
        calculate = nullptr;
        delete qzlManager;
        qzlManager = nullptr;
        istateHandle = nullptr;
        hrScpiHandle = nullptr;
        semevalHandle = nullptr;
        os_nvRamWindowClose();
        kernelShutdown();
        resetOsLayers();
        std::filesystem::remove_all(stateDir_);
    }
    bool ok() const { return ok_; }
    void format(Qzl_GenericEnum f, Qzl_GenericEnum order) {
        is_->safeWrite(is_, IST_format_main, &f, 0, QZL_TYPE_ENUM);
        is_->safeWrite(is_, IST_form_bord, &order, 0, QZL_TYPE_ENUM);
    }
    // FETC1? once; the bytes of its response.
    size_t fetch() {
        stream.out.clear();
        stream.pos = 0;
        void* result = nullptr;
        parser_->parse(parser_, &result);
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
        Qzl_GenericEnum v = FUNCTION_A;
        is_->safeWrite(is_, IST_function, &v, 0, QZL_TYPE_ENUM);
        calculate->windowFunctionChange(calculate, calculate->windows[0], FUNCTION_A);
        v = WATTS;
        is_->safeWrite(is_, IST_meas_units, &v, 0, QZL_TYPE_ENUM);
        v = EXTernal;
        is_->safeWrite(is_, IST_trig_source, &v, CHANNEL_A, QZL_TYPE_ENUM);
        auto* a = static_cast<ChannelAB*>(channels[CHANNEL_A]);
        for (int i = 0; i < READINGS; ++i) {
            double watts = readingAt(i);
            std::memcpy(&a->cwMeas.cwBuff[i], &watts, sizeof watts);
        }
        a->measBuffCount = READINGS;
        a->measBuffIdx = READINGS;
    }
    std::string stateDir_;
    bool ok_ = false;
    Is_Handle is_ = nullptr;
    HrScpiHandle* shr_ = nullptr;
    Scum_Handle* scum_ = nullptr;
    Se_Handle se_ = nullptr;
    Scpi_LanguageHandle* lang_ = nullptr;
    Scpi_Handle* parser_ = nullptr;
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
