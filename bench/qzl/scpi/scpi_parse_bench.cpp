#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/qzl/scpi/parser_side.h"
#include "bench/qzl/scpi/scpitree_table.h"
#include "platform/kernel.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/scpi_status.h"
#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi.h"
#include "src/vrex_tabs/status_table.h"

namespace {

// An identity as long as the instrument's own answer (33 characters).
constexpr const char* kIdentity = "MAKER,MODEL-2,US12345678,A2.01.02";
constexpr double kReading = -12.3456789012;
constexpr const char* kReadingText = "-1.23456789E+001";
constexpr int kTableValues = 100;

// A frequency table as a user writes one: every value with its unit.
constexpr const char* kTableValueText = "1.5GHZ";
constexpr double kTableValue = 1.5e9;

std::string tableMessage() {
    std::string s = "MEM:TABL:FREQ ";
    for (int i = 0; i < kTableValues; ++i) s += (i > 0 ? "," : "") + std::string(kTableValueText);
    return s;
}

// One message, then the end of the input; the response kept.  The message
// is lent to the parser as a run, which getChar and ungetChar move as well.
struct MessageStream {
    STREAM head{getChar, &vectors};
    std::vector<LEX_CHAR> message;
    STREAMRun run{};
    bool atEnd = false;
    char response[256];
    size_t responseLength = 0;

    void rewind() {
        run.lend(message.data(), message.data() + message.size(), true);
        atEnd = false;
        responseLength = 0;
    }
    static MessageStream* of(STREAM* s) { return reinterpret_cast<MessageStream*>(s); }
    static LEX_CHAR getChar(STREAM* s) {
        MessageStream* m = of(s);
        if (!m->run.holdsCode()) {
            m->atEnd = true;
            return LEX_EOF;
        }
        return *m->run.next++;
    }
    static void ungetChar(STREAM* s) {
        MessageStream* m = of(s);
        if (m->atEnd) {  // the end is read again as it stands
            m->atEnd = false;
            return;
        }
        if (m->run.next > m->message.data()) --m->run.next;
    }
    static STREAMRun* lendRun(STREAM* s) { return &of(s)->run; }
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
        control, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, lendRun,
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
    // Each side's tree has function codes of its own: a request is known by
    // its code's number, which the two trees share.
    static bool is(const Se_Fop* fop, Se_Fcode code) { return fop->functionCode->fcodeId == code->fcodeId; }
    bool carries(const Se_Fop* fop) const {
        if (is(fop, FCOD_sens_aver_coun)) return fop->nparms == 1 && parmAt(fop, 0)->i16.value == 16;
        if (is(fop, FCOD_init_cont)) return fop->nparms == 1 && parmAt(fop, 0)->boolean.value == 1;
        if (is(fop, FCOD_mem_tabl_freq)) {
            if (fop->nparms != kTableValues) return false;
            for (int i = 0; i < kTableValues; ++i)
                if (parmAt(fop, i)->f64.value != kTableValue) return false;
            return true;
        }
        return is(fop, FCOD_idn) || is(fop, FCOD_fetc);
    }
    static Qzl_Happening evaluate(Se_Handle se, const Se_Fop* fop, Se_Parm** out, Qzl_Boolean*, Qzl_Boolean) {
        auto* ev = reinterpret_cast<CheckingEvaluator*>(se);
        if (fop->functionCode == nullptr) return hap_OK;  // the end of the message
        ++ev->requests;
        if (!ev->carries(fop)) ++ev->wrong;
        if (is(fop, FCOD_idn) && out && out[0]) {
            out[0]->block.dataType = SE_DATA_BLOCK;
            out[0]->block.value.blockPtr = reinterpret_cast<Qzl_UInt8*>(const_cast<char*>(kIdentity));
            out[0]->block.value.count = Qzl_Int32(std::strlen(kIdentity));
        }
        if (is(fop, FCOD_fetc) && out && out[0]) {
            out[0]->f64.dataType = SE_DATA_NUMERIC;
            out[0]->f64.value = kReading;
        }
        return hap_OK;
    }
};

// One side's parser on its own stream, evaluator and status reporter, for
// one message.
class Side {
public:
    Side(const ParserSide& side, MemoryHandle mem, const std::string& text, std::string response)
        : side_(side), response_(std::move(response)), shr_(shr_open(mem, inst_shr)) {
        for (char c : text) stream_.message.push_back(LEX_CHAR(static_cast<unsigned char>(c)));
        stream_.message.push_back(LEX_NL_END);
        parser_ = side_.open(ParserSideHandles{mem, &stream_.head, &eval_.se, shr_});
    }
    ~Side() {
        if (parser_) side_.close(parser_);
        shr_->close(shr_);
    }
    Side(const Side&) = delete;
    Side& operator=(const Side&) = delete;

    // `count` messages, each through one parse call; the seconds they took.
    double run(long count) {
        auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < count; ++i) {
            stream_.rewind();
            side_.parse(parser_);
            if (stream_.responseLength != response_.size() ||
                std::memcmp(stream_.response, response_.data(), response_.size()) != 0)
                ++wrongResponses_;
        }
        messages_ += count;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Empty when every message was parsed as written, else what went wrong.
    std::string fault(long requestsPerMessage) {
        if (parser_ == nullptr) return "the parser did not open";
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
    const ParserSide& side_;
    std::string response_;
    HrScpiHandle* shr_;
    MessageStream stream_;
    CheckingEvaluator eval_;
    void* parser_ = nullptr;
    long wrongResponses_ = 0;
    long messages_ = 0;
};

// The kernel and the memory manager both sides' parsers run on.
class Host {
public:
    Host() {
        kernelInit(KernelClock::Virtual);
        mem_ = os_memMgrOpen(nullptr, nullptr, 0, 0);
    }
    ~Host() {
        mem_->close(mem_);
        kernelShutdown();
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    MemoryHandle mem() const { return mem_; }

private:
    MemoryHandle mem_;
};

// Each iteration parses a batch through the baseline and the same batch
// through the parser as the code stands, in turns, so that both meet the same
// load of the PC; the time reported is the current parser's.
void parseMessages(benchmark::State& state, const std::string& text, const std::string& response,
                   long requestsPerMessage) {
    constexpr long kBatch = 64;
    Host host;
    double baselineSeconds = 0, currentSeconds = 0;
    {
        Side baseline(asItWas_benchParserSide, host.mem(), text, response);
        Side current(benchParserSide, host.mem(), text, response);
        for (auto _ : state) {
            baselineSeconds += baseline.run(kBatch);
            double seconds = current.run(kBatch);
            currentSeconds += seconds;
            state.SetIterationTime(seconds);
        }
        std::string fault = baseline.fault(requestsPerMessage);
        if (!fault.empty()) fault = "baseline: " + fault;
        else if (!(fault = current.fault(requestsPerMessage)).empty()) fault = "current: " + fault;
        if (!fault.empty()) state.SkipWithError(fault.c_str());
    }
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
