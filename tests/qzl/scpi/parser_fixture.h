// Shared pieces of the parser tests: an in-memory connection stream, an
// evaluator that records every request it is handed, and a parser opened on
// the small test tree with a real SCPI status reporter.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/scpi_status.h"
#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi.h"
#include "qzl/scpi/scpi_conv.h"
#include "src/vrex_tabs/status_table.h"
#include "tests/qzl/scpi/scpitree_table.h"

// Input as a driver delivers it: bytes, a line feed at the end of a message
// as LEX_NL_END, and in-band codes; LEX_EOF once everything was read.
struct MemStream {
    STREAM head;
    std::vector<int> in;
    size_t pos = 0;
    std::string out;
    std::vector<int> controls;
    int eomResult = hap_OK;

    MemStream() : head{getChar, &vectors} {}
    static MemStream* of(STREAM* s) { return reinterpret_cast<MemStream*>(s); }

    // '\n' ends a message (LEX_NL_END).
    void feed(const std::string& text) {
        if (pos > in.size()) pos = in.size();  // the end of the earlier input was read
        for (unsigned char c : text) in.push_back(c == '\n' ? LEX_NL_END : c);
    }
    void feedCode(int code) {
        feed("");
        in.push_back(code);
    }
    void feedBytes(const std::string& bytes) {
        for (unsigned char c : bytes) in.push_back(c);
    }

    static LEX_CHAR getChar(STREAM* s) {
        MemStream* m = of(s);
        if (m->pos >= m->in.size()) {
            ++m->pos;
            return LEX_EOF;
        }
        return LEX_CHAR(m->in[m->pos++]);
    }
    static void ungetChar(STREAM* s) {
        if (of(s)->pos > 0) --of(s)->pos;
    }
    static Qzl_Int32 getBlock(STREAM* s, Qzl_UInt8* buffer, Qzl_Int32 count) {
        MemStream* m = of(s);
        Qzl_Int32 n = 0;
        while (n < count && m->pos < m->in.size() && m->in[m->pos] <= 255) buffer[n++] = Qzl_UInt8(m->in[m->pos++]);
        return n;
    }
    static void putChar(STREAM* s, Qzl_UInt16 word) { of(s)->out += char(word & 0xFF); }
    static void putBlock(STREAM* s, const Qzl_UInt8* b, Qzl_Int32 n) { of(s)->out.append(reinterpret_cast<const char*>(b), size_t(n)); }
    static Drvr_IoWord control(STREAM* s, Drvr_IoWord* io) {
        of(s)->controls.push_back(int(io[0]));
        return io[0] == Ioc_EOM_PARSED ? of(s)->eomResult : hap_OK;
    }

    static constexpr STREAMVectors vectors = {
        nullptr, nullptr, getChar, ungetChar, getBlock, putChar, putBlock, putBlock, nullptr, nullptr,
        control, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
};
static_assert(offsetof(MemStream, head) == 0);

// One request as the evaluator saw it.
struct Call {
    std::string fcode;  // "EOM" for the end-of-message call
    bool query = false;
    bool eom = false;
    std::vector<int> subops;  // the first three values (only those the header gave mean anything)
    std::vector<std::string> parms;
    bool hadSlots = false;
};

inline std::string describe(const Se_Parm* p) {
    char buf[64];
    switch (p->dataType) {
        case SE_DATA_MIN: return "MIN";
        case SE_DATA_MAX: return "MAX";
        case SE_DATA_DEFAULT: return "DEF";
        case SE_DATA_STEP: return "STEP:" + std::to_string(p->step.value);
        case SE_DATA_BOOLEAN: return "BOOL:" + std::to_string(p->boolean.value);
        case SE_DATA_ENUM: return "ENUM:" + std::to_string(p->enumeration.value);
        case SE_DATA_STRING: return "STR:" + std::string(p->string.value, p->string.count);
        case SE_DATA_CHARACTER: return "CHAR:" + std::string(p->character.value, p->character.count);
        case SE_DATA_EXPRESSION: return "EXPR:" + std::string(p->expr.value, p->expr.count);
        case SE_DATA_BLOCK:
            return "BLOCK:" + std::string(reinterpret_cast<const char*>(p->block.value.blockPtr), size_t(p->block.value.count));
        case SE_DATA_NUMERIC:
            switch (p->op.numType) {
                case SE_INT8: return "I8:" + std::to_string(p->i8.value);
                case SE_UINT8: return "U8:" + std::to_string(p->u8.value);
                case SE_INT16: return "I16:" + std::to_string(p->i16.value);
                case SE_UINT16: return "U16:" + std::to_string(p->u16.value);
                case SE_INT32: return "I32:" + std::to_string(p->i32.value);
                case SE_UINT32: return "U32:" + std::to_string(p->u32.value);
                case SE_FLOAT32: std::snprintf(buf, sizeof buf, "F32:%.12g", double(p->f32.value)); return buf;
                case SE_FLOAT64: std::snprintf(buf, sizeof buf, "F64:%.12g", p->f64.value); return buf;
                default: return "NUM?";
            }
        default: return "?";
    }
}

struct RecordingEvaluator {
    Se_HandleRec se{};
    std::vector<Call> calls;
    // Optional handler: fills the response slots and chooses the result.
    std::function<Qzl_Happening(const Call&, Se_Parm**)> handler;

    RecordingEvaluator() { se.evaluate = evaluate; }
    static RecordingEvaluator* of(Se_Handle se) { return reinterpret_cast<RecordingEvaluator*>(se); }

    static Qzl_Happening evaluate(Se_Handle se, const Se_Fop* fop, Se_Parm** answers, Qzl_Boolean*, Qzl_Boolean eom) {
        RecordingEvaluator* ev = of(se);
        Call c;
        c.eom = eom != 0;
        c.hadSlots = answers != nullptr;
        if (fop->functionCode == nullptr) {
            c.fcode = "EOM";
        } else {
            c.fcode = test_scpi_fcodeNames[fop->functionCode->fcodeId];
            c.query = fop->operation == SE_QUERY;
            for (int i = 0; i < 3; ++i) c.subops.push_back(fop->subopcodes->levelValues[i]);
            for (int i = 0; i < fop->nparms; ++i) c.parms.push_back(describe(se_parm(fop->parmPtr[i])));
        }
        ev->calls.push_back(c);
        return ev->handler ? ev->handler(c, answers) : hap_OK;
    }

    // The calls other than end-of-message calls.
    std::vector<Call> requests() const {
        std::vector<Call> r;
        for (const Call& c : calls)
            if (c.fcode != "EOM") r.push_back(c);
        return r;
    }
};
static_assert(offsetof(RecordingEvaluator, se) == 0);

class ParserFixture : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        mem = os_memMgrOpen(nullptr, nullptr, 0, 0);
        ASSERT_NE(mem, nullptr);
        shr = shr_open(mem, inst_shr);
        ASSERT_NE(shr, nullptr);
        lang = scpi_languageOpen(mem, test_scpi, test_ieee_common, 0);
        ASSERT_NE(lang, nullptr);
        parser = open();
    }
    void TearDown() override {
        for (Scpi_Handle* p : parsers) p->close(p);
        lang->close(lang);
        shr->close(shr);
        mem->close(mem);
        kernelShutdown();
    }

    Scpi_Handle* open(Qzl_UInt32 workArea = SCPI_WORK_AREA_SIZE) {
        Scpi_Handle* p = scpi_open(mem, workArea);
        EXPECT_NE(p, nullptr);
        p->registerHandle(p, "languageHandle", lang);
        p->registerHandle(p, "semeval", &eval.se);
        p->registerHandle(p, "hapreporter", static_cast<HrHandle*>(shr));
        p->registerHandle(p, "scpiHapreporter", shr);
        p->registerHandle(p, "inStream", &stream.head);
        p->registerHandle(p, "outStream", &stream.head);
        parsers.push_back(p);
        return p;
    }

    // Parses the text to the end of the input; the response text.
    std::string run(const std::string& text, Scpi_Handle* p = nullptr) {
        stream.feed(text);
        p = p ? p : parser;
        void* result = nullptr;
        EXPECT_EQ(p->parse(p, &result), hap_OK);
        return stream.out;
    }

    // SCPI error numbers queued so far, oldest first (the queue is emptied).
    std::vector<int> errors() {
        std::vector<int> e;
        for (;;) {
            Qzl_Int16 number = 0;
            char text[256];
            shr->readQueue(shr, sizeof text, &number, text, nullptr);
            if (number == 0) break;
            e.push_back(number);
        }
        return e;
    }

    MemoryHandle mem = nullptr;
    HrScpiHandle* shr = nullptr;
    Scpi_LanguageHandle* lang = nullptr;
    Scpi_Handle* parser = nullptr;
    std::vector<Scpi_Handle*> parsers;
    MemStream stream;
    RecordingEvaluator eval;
};
