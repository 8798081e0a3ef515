// Program messages parsed and dispatched per second: lexer, header matching,
// parameter building and the hand-over to an evaluator that only records.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/qzl/scpi/scpitree_table.h"
#include "platform/kernel.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/scpi_status.h"
#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi.h"
#include "src/vrex_tabs/status_table.h"

namespace {

// The same message again and again, then the end of the input.
struct RepeatStream {
    STREAM head{getChar, &vectors};
    std::vector<LEX_CHAR> message;
    size_t pos = 0;
    long remaining = 0;  // messages still to deliver
    bool atEnd = false;
    size_t outBytes = 0;

    static RepeatStream* of(STREAM* s) { return reinterpret_cast<RepeatStream*>(s); }
    static LEX_CHAR getChar(STREAM* s) {
        RepeatStream* r = of(s);
        if (r->pos == r->message.size()) {
            r->atEnd = r->remaining <= 0;
            if (r->atEnd) return LEX_EOF;
            r->pos = 0;
        }
        LEX_CHAR c = r->message[r->pos++];
        if (r->pos == r->message.size()) --r->remaining;
        return c;
    }
    static void ungetChar(STREAM* s) {
        RepeatStream* r = of(s);
        if (r->atEnd) {  // the end is read again as it stands
            r->atEnd = false;
            return;
        }
        if (r->pos == r->message.size()) ++r->remaining;
        if (r->pos > 0) --r->pos;
    }
    static Qzl_Int32 getBlock(STREAM*, Qzl_UInt8*, Qzl_Int32) { return 0; }
    static void putChar(STREAM* s, Qzl_UInt16) { ++of(s)->outBytes; }
    static void putBlock(STREAM* s, const Qzl_UInt8*, Qzl_Int32 n) { of(s)->outBytes += size_t(n); }
    static Drvr_IoWord control(STREAM*, Drvr_IoWord*) { return hap_OK; }
    static constexpr STREAMVectors vectors = {
        nullptr, nullptr, getChar, ungetChar, getBlock, putChar, putBlock, putBlock, nullptr, nullptr,
        control, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
};

struct CountingEvaluator {
    Se_HandleRec se{};
    long requests = 0;
    double sink = 0;
    CountingEvaluator() { se.evaluate = evaluate; }
    static Qzl_Happening evaluate(Se_Handle se, const Se_Fop* fop, Se_Parm** out, Qzl_Boolean*, Qzl_Boolean) {
        auto* ev = reinterpret_cast<CountingEvaluator*>(se);
        if (fop->functionCode == nullptr) return hap_OK;
        ++ev->requests;
        for (int i = 0; i < fop->nparms; ++i) ev->sink += double(se_parm(fop->parmPtr[i])->dataType);
        if (out && out[0]) {
            out[0]->string.dataType = SE_DATA_STRING;
            out[0]->string.value = const_cast<char*>("MAKER,METER,0,A2.01.02");
        }
        return hap_OK;
    }
};

void parseMessages(benchmark::State& state, const std::string& text) {
    kernelInit(KernelClock::Virtual);
    MemoryHandle mem = os_memMgrOpen(nullptr, nullptr, 0, 0);
    HrScpiHandle* shr = shr_open(mem, inst_shr);
    Scpi_LanguageHandle* lang = scpi_languageOpen(mem, test_scpi, test_ieee_common, 0);
    Scpi_Handle* p = scpi_open(mem, SCPI_WORK_AREA_SIZE);
    RepeatStream stream;
    for (char c : text) stream.message.push_back(LEX_CHAR(static_cast<unsigned char>(c)));
    stream.message.push_back(LEX_NL_END);
    CountingEvaluator eval;
    p->registerHandle(p, "languageHandle", lang);
    p->registerHandle(p, "semeval", &eval.se);
    p->registerHandle(p, "hapreporter", static_cast<HrHandle*>(shr));
    p->registerHandle(p, "scpiHapreporter", shr);
    p->registerHandle(p, "inStream", &stream.head);
    p->registerHandle(p, "outStream", &stream.head);

    constexpr long batch = 1000;
    long messages = 0;
    for (auto _ : state) {
        stream.pos = 0;
        stream.remaining = batch;
        stream.atEnd = false;
        void* result;
        p->parse(p, &result);
        messages += batch;
    }
    Qzl_UInt16 errors = 0;
    shr->getErrorCount(shr, &errors);
    if (errors != 0 || eval.requests == 0) {
        Qzl_Int16 number = 0;
        char text[128] = "";
        shr->readQueue(shr, sizeof text, &number, text, nullptr);
        state.SkipWithError(("the message did not parse cleanly: " + std::string(text)).c_str());
    }
    state.SetItemsProcessed(messages);
    state.counters["messages/s"] = benchmark::Counter(double(messages), benchmark::Counter::kIsRate);
    benchmark::DoNotOptimize(eval.sink);
    p->close(p);
    lang->close(lang);
    shr->close(shr);
    mem->close(mem);
    kernelShutdown();
}

std::string list100() {
    std::string s = "SYST:LIST ";
    for (int i = 1; i <= 100; ++i) s += (i > 1 ? "," : "") + std::to_string(i * 1.25);
    return s;
}

void BM_ShortQuery(benchmark::State& state) { parseMessages(state, "*IDN?"); }
void BM_TypicalCommand(benchmark::State& state) { parseMessages(state, "SENS1:AVER:COUN 16;:INIT:CONT ON"); }
void BM_HundredValueList(benchmark::State& state) { parseMessages(state, list100()); }

BENCHMARK(BM_ShortQuery);
BENCHMARK(BM_TypicalCommand);
BENCHMARK(BM_HundredValueList);

}  // namespace

BENCHMARK_MAIN();
