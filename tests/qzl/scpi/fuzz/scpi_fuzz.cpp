// Fuzz target: arbitrary input through the lexer and the parse loop.  The
// byte 0xFF followed by k delivers the stream code 256 + k % 8 (message
// ends, GET, device clear, unterminated, interrupted, end of input, dropped
// line).  The evaluator answers every query with zeroed slots and now and
// then returns an error, a trigger request or a language switch.  Each input
// is parsed twice, code by code and through a stream lending runs of 1 to 8
// codes: the two must make the same requests and write as much.  Both are
// parsed again through a recording traffic filter, which must record and
// report the same commands whichever way the codes came.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi_haps.h"
#include "tests/qzl/scpi/fuzz/fuzz_parser.h"
#include "tests/support/run_stream.h"

namespace {

struct FuzzStream {
    STREAM head{getChar, &vectors};
    std::vector<LEX_CHAR> in;
    size_t pos = 0;
    size_t out = 0;
    static FuzzStream* of(STREAM* s) { return reinterpret_cast<FuzzStream*>(s); }
    static LEX_CHAR getChar(STREAM* s) {
        FuzzStream* f = of(s);
        LEX_CHAR c = f->pos < f->in.size() ? f->in[f->pos] : LEX_EOF;
        ++f->pos;
        return c;
    }
    static void ungetChar(STREAM* s) {
        if (of(s)->pos > 0) --of(s)->pos;
    }
    static Qzl_Int32 getBlock(STREAM* s, Qzl_UInt8* b, Qzl_Int32 n) {
        FuzzStream* f = of(s);
        Qzl_Int32 got = 0;
        while (got < n && f->pos < f->in.size() && f->in[f->pos] <= 255) b[got++] = Qzl_UInt8(f->in[f->pos++]);
        return got;
    }
    static void putChar(STREAM* s, Qzl_UInt16) { ++of(s)->out; }
    static void putBlock(STREAM* s, const Qzl_UInt8* b, Qzl_Int32 n) {
        volatile Qzl_UInt8 sink = 0;
        for (Qzl_Int32 i = 0; i < n; ++i) sink = Qzl_UInt8(sink ^ b[i]);  // every byte must be readable
        of(s)->out += size_t(n);
    }
    static Drvr_IoWord control(STREAM*, Drvr_IoWord*) { return hap_OK; }
    static constexpr STREAMVectors vectors = {
        nullptr, nullptr, getChar, ungetChar, getBlock, putChar, putBlock, putBlock, nullptr, nullptr,
        control, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
};

struct FuzzEvaluator {
    Se_HandleRec se{};
    std::uint8_t seed = 0;
    long requests = 0;
    FuzzEvaluator() { se.evaluate = evaluate; }
    static Qzl_Happening evaluate(Se_Handle se, const Se_Fop* fop, Se_Parm**, Qzl_Boolean*, Qzl_Boolean) {
        auto* ev = reinterpret_cast<FuzzEvaluator*>(se);
        ++ev->requests;
        if (fop->functionCode == nullptr) return hap_OK;
        // Touch every parameter the parser handed over.
        volatile int sink = 0;
        for (int i = 0; i < fop->nparms; ++i) sink = sink + se_parm(fop->parmPtr[i])->dataType;
        ev->seed = std::uint8_t(ev->seed * 31 + 7 + fop->functionCode->fcodeId);
        switch (ev->seed % 16) {
            case 0: return hap_headerNotFound;
            case 1: return hap_argOutOfRange;
            case 2: return hap_TRG;
            case 3: return hap_hapReported;
            default: return hap_OK;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzStream stream;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && i + 1 < size) {
            stream.in.push_back(LEX_CHAR(256 + data[++i] % 8));
        } else {
            stream.in.push_back(data[i]);
        }
    }
    FuzzEvaluator eval;
    eval.seed = size ? data[0] : 0;
    RunStream runs;
    runs.start(stream.in, size ? 1 + data[size - 1] % 8 : 1);
    FuzzEvaluator lentEval;
    lentEval.seed = eval.seed;
    fuzzParse(&stream.head, &stream.head, &eval.se);
    fuzzParse(&runs.head, &runs.head, &lentEval.se);
    if (lentEval.requests != eval.requests || lentEval.seed != eval.seed || runs.out.size() != stream.out)
        __builtin_trap();  // the lent runs were read otherwise than the same codes one by one

    FuzzStream filtered;
    filtered.in = stream.in;
    RunStream filteredRuns;
    filteredRuns.start(stream.in, size ? 1 + data[size - 1] % 8 : 1);
    FuzzEvaluator filteredEval, filteredLentEval;
    filteredEval.seed = filteredLentEval.seed = eval.seed;
    std::vector<std::string> record, lentRecord;
    fuzzParse(&filtered.head, &filtered.head, &filteredEval.se, &record);
    fuzzParse(&filteredRuns.head, &filteredRuns.head, &filteredLentEval.se, &lentRecord);
    if (filteredLentEval.requests != filteredEval.requests || filteredRuns.out.size() != filtered.out ||
        lentRecord != record)
        __builtin_trap();  // the filter recorded the lent runs otherwise than the same codes one by one
    return 0;
}
