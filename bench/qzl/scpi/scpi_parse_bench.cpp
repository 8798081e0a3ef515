// Program messages parsed, dispatched and answered per second, one message
// per parse call as a connection's parser meets them: the lexer, header
// matching, parameter building, the hand-over to an evaluator that checks
// the values it gets and, for a query, the response.
//
// Four messages: "*IDN?", "SENS1:AVER:COUN 16;:INIT:CONT ON", "FETC1?"
// answering a double, and "MEM:TABL:FREQ" with 100 values.  Each runs in
// batches, in turns as the baseline (the parse entry's work at every call as
// it was: its records zero filled and the common tree searched for the
// trigger binding; and the reading written by the printf-based formatter)
// and as the code stands.  Counter "x baseline" is
// the current rate over the baseline's.
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/qzl/scpi/reading_format.h"
#include "bench/qzl/scpi/scpitree_table.h"
#include "platform/kernel.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/scpi_status.h"
#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi.h"
#include "qzl/scpi/scpi_parser.h"
#include "src/vrex_tabs/status_table.h"

namespace {

constexpr const char* kIdentity = "MAKER,METER,0,A2.01.02";
constexpr double kReading = -12.3456789012;
constexpr const char* kReadingText = "-1.23456789E+001";
constexpr int kTableValues = 100;

double tableValue(int i) { return (i + 1) * 1.25e6; }

std::string tableMessage() {
    std::string s = "MEM:TABL:FREQ ";
    for (int i = 0; i < kTableValues; ++i) {
        char v[32];
        *std::to_chars(v, v + sizeof v - 1, tableValue(i)).ptr = 0;
        s += (i > 0 ? "," : "") + std::string(v);
    }
    return s;
}

// One message, then the end of the input; the response kept.
struct MessageStream {
    STREAM head{getChar, &vectors};
    std::vector<LEX_CHAR> message;
    size_t pos = 0;
    bool atEnd = false;
    char response[256];
    size_t responseLength = 0;

    void rewind() {
        pos = 0;
        atEnd = false;
        responseLength = 0;
    }
    static MessageStream* of(STREAM* s) { return reinterpret_cast<MessageStream*>(s); }
    static LEX_CHAR getChar(STREAM* s) {
        MessageStream* m = of(s);
        if (m->pos == m->message.size()) {
            m->atEnd = true;
            return LEX_EOF;
        }
        return m->message[m->pos++];
    }
    static void ungetChar(STREAM* s) {
        MessageStream* m = of(s);
        if (m->atEnd) {  // the end is read again as it stands
            m->atEnd = false;
            return;
        }
        if (m->pos > 0) --m->pos;
    }
    static Qzl_Int32 getBlock(STREAM*, Qzl_UInt8*, Qzl_Int32) { return 0; }
    static void putChar(STREAM* s, Qzl_UInt16 c) {
        MessageStream* m = of(s);
        if (m->responseLength < sizeof m->response) m->response[m->responseLength++] = char(c & 0xFF);
    }
    static void putBlock(STREAM* s, const Qzl_UInt8* p, Qzl_Int32 n) {
        MessageStream* m = of(s);
        size_t k = std::min(size_t(n), sizeof m->response - m->responseLength);
        std::memcpy(m->response + m->responseLength, p, k);
        m->responseLength += k;
    }
    static Drvr_IoWord control(STREAM*, Drvr_IoWord*) { return hap_OK; }
    static constexpr STREAMVectors vectors = {
        nullptr, nullptr, getChar, ungetChar, getBlock, putChar, putBlock, putBlock, nullptr, nullptr,
        control, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
};

// Checks what each request carries and answers the queries; `wrong` counts
// the requests that did not carry what their message says.
struct CheckingEvaluator {
    Se_HandleRec se{};
    long requests = 0;
    long wrong = 0;
    CheckingEvaluator() { se.evaluate = evaluate; }

    static const Se_Parm* parmAt(const Se_Fop* fop, int i) { return se_parm(fop->parmPtr[i]); }
    bool carries(const Se_Fop* fop) const {
        if (fop->functionCode == FCOD_sens_aver_coun)
            return fop->nparms == 1 && parmAt(fop, 0)->i16.value == 16;
        if (fop->functionCode == FCOD_init_cont) return fop->nparms == 1 && parmAt(fop, 0)->boolean.value == 1;
        if (fop->functionCode == FCOD_mem_tabl_freq) {
            if (fop->nparms != kTableValues) return false;
            for (int i = 0; i < kTableValues; ++i)
                if (parmAt(fop, i)->f64.value != tableValue(i)) return false;
            return true;
        }
        return fop->functionCode == FCOD_idn || fop->functionCode == FCOD_fetc;
    }
    static Qzl_Happening evaluate(Se_Handle se, const Se_Fop* fop, Se_Parm** out, Qzl_Boolean*, Qzl_Boolean) {
        auto* ev = reinterpret_cast<CheckingEvaluator*>(se);
        if (fop->functionCode == nullptr) return hap_OK;  // the end of the message
        ++ev->requests;
        if (!ev->carries(fop)) ++ev->wrong;
        if (fop->functionCode == FCOD_idn && out && out[0]) {
            out[0]->block.dataType = SE_DATA_BLOCK;
            out[0]->block.value.blockPtr = reinterpret_cast<Qzl_UInt8*>(const_cast<char*>(kIdentity));
            out[0]->block.value.count = Qzl_Int32(std::strlen(kIdentity));
        }
        if (fop->functionCode == FCOD_fetc && out && out[0]) {
            out[0]->f64.dataType = SE_DATA_NUMERIC;
            out[0]->f64.value = kReading;
        }
        return hap_OK;
    }
};

// The records the parse entry zero filled at every call before it set them
// up where they are used, and the trigger binding it looked up at every call
// before it did so only for a GET: the baseline does that work again.
struct EntryRecords {
    Scpi_OpInfo oi;
    TreePosInfo tp;
    ParserHandle ph;
    char commandText[255];
};

// A parser on the benchmark's tree, its evaluator and its stream, for one
// message.
class Parser {
public:
    Parser(const std::string& text, std::string response) : response_(std::move(response)) {
        kernelInit(KernelClock::Virtual);
        mem_ = os_memMgrOpen(nullptr, nullptr, 0, 0);
        shr_ = shr_open(mem_, inst_shr);
        lang_ = scpi_languageOpen(mem_, bench_scpi, bench_ieee_common, 0);
        p_ = scpi_open(mem_, SCPI_WORK_AREA_SIZE);
        commonRoot_ = scpi_xlateTree(lang_->commonLanguage, lang_->commonLanguage->tree);
        for (char c : text) stream_.message.push_back(LEX_CHAR(static_cast<unsigned char>(c)));
        stream_.message.push_back(LEX_NL_END);
        p_->registerHandle(p_, "languageHandle", lang_);
        p_->registerHandle(p_, "semeval", &eval_.se);
        p_->registerHandle(p_, "hapreporter", static_cast<HrHandle*>(shr_));
        p_->registerHandle(p_, "scpiHapreporter", shr_);
        p_->registerHandle(p_, "inStream", &stream_.head);
        p_->registerHandle(p_, "outStream", &stream_.head);
    }
    ~Parser() {
        benchreading::printfBaseline = false;
        p_->close(p_);
        lang_->close(lang_);
        shr_->close(shr_);
        mem_->close(mem_);
        kernelShutdown();
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // `count` messages, each through one parse call, as the baseline or as
    // the code stands; the seconds they took.
    double run(long count, bool baseline) {
        benchreading::printfBaseline = baseline;
        auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < count; ++i) {
            stream_.rewind();
            if (baseline) {
                EntryRecords records{};
                benchmark::DoNotOptimize(&records);
                Qzl_Boolean trgQuery = 0;
                benchmark::DoNotOptimize(scpi_treeFindTrg(commonRoot_, &trgQuery, nullptr));
            }
            void* result;
            p_->parse(p_, &result);
            if (stream_.responseLength != response_.size() ||
                std::memcmp(stream_.response, response_.data(), response_.size()) != 0)
                ++wrongResponses_;
        }
        messages_ += count;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Empty when every message was parsed as written, else what went wrong.
    std::string fault(long requestsPerMessage) {
        Qzl_UInt16 errors = 0;
        shr_->getErrorCount(shr_, &errors);
        if (errors == 0 && eval_.wrong == 0 && wrongResponses_ == 0 && eval_.requests == messages_ * requestsPerMessage)
            return "";
        Qzl_Int16 number = 0;
        char error[128] = "";
        shr_->readQueue(shr_, sizeof error, &number, error, nullptr);
        return "the message was not parsed as written: " + std::to_string(eval_.wrong) + " wrong requests, " +
               std::to_string(wrongResponses_) + " wrong responses; " + error;
    }

private:
    std::string response_;
    MemoryHandle mem_;
    HrScpiHandle* shr_;
    Scpi_LanguageHandle* lang_;
    Scpi_Handle* p_;
    const Scpi_TreeStruct* commonRoot_;
    MessageStream stream_;
    CheckingEvaluator eval_;
    long wrongResponses_ = 0;
    long messages_ = 0;
};

// Each iteration parses a batch as the baseline and the same batch as the
// code stands, in turns, so that both meet the same load of the PC; the
// time reported is the current code's.
void parseMessages(benchmark::State& state, const std::string& text, const std::string& response,
                   long requestsPerMessage) {
    constexpr long kBatch = 64;
    Parser parser(text, response);
    double baselineSeconds = 0, currentSeconds = 0;
    for (auto _ : state) {
        baselineSeconds += parser.run(kBatch, true);
        double current = parser.run(kBatch, false);
        currentSeconds += current;
        state.SetIterationTime(current);
    }
    std::string fault = parser.fault(requestsPerMessage);
    if (!fault.empty()) state.SkipWithError(fault.c_str());
    const double messages = double(state.iterations()) * kBatch;
    state.SetItemsProcessed(int64_t(messages));
    if (currentSeconds > 0 && baselineSeconds > 0) {
        state.counters["messages/s"] = messages / currentSeconds;
        state.counters["baseline messages/s"] = messages / baselineSeconds;
        state.counters["x baseline"] = baselineSeconds / currentSeconds;
    }
}

struct Message {
    const char* name;
    std::string text;
    std::string response;
    long requests;
};

const std::vector<Message>& messages() {
    static const std::vector<Message> all = {
        {"Idn", "*IDN?", std::string(kIdentity) + "\n", 1},
        {"AverageCountAndInitiate", "SENS1:AVER:COUN 16;:INIT:CONT ON", "", 2},
        {"FetchReading", "FETC1?", std::string(kReadingText) + "\n", 1},
        {"FrequencyTable100Values", tableMessage(), "", 1},
    };
    return all;
}

void registerAll() {
    for (const Message& m : messages())
        benchmark::RegisterBenchmark((std::string("BM_") + m.name).c_str(),
                                     [&m](benchmark::State& s) { parseMessages(s, m.text, m.response, m.requests); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
