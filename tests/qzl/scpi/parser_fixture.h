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
#include "tests/support/mem_stream.h"
#include "tests/support/scpi_errors.h"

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

// The parser is handed the evaluator's record, which it passes back on each
// call; the recorder is that record, so the call finds it again.
struct RecordingEvaluator : Se_HandleRec {
    std::vector<Call> calls;
    // Optional handler: fills the response slots and chooses the result.
    std::function<Qzl_Happening(const Call&, Se_Parm**)> handler;

    RecordingEvaluator() : Se_HandleRec{} { evaluate = record; }
    Se_Handle handle() { return this; }
    static RecordingEvaluator* of(Se_Handle se) { return static_cast<RecordingEvaluator*>(se); }

    static Qzl_Happening record(Se_Handle se, const Se_Fop* fop, Se_Parm** answers, Qzl_Boolean*, Qzl_Boolean eom) {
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
        p->registerHandle(p, "semeval", eval.handle());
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
    std::vector<int> errors() { return drainErrorNumbers(shr); }

    MemoryHandle mem = nullptr;
    HrScpiHandle* shr = nullptr;
    Scpi_LanguageHandle* lang = nullptr;
    Scpi_Handle* parser = nullptr;
    std::vector<Scpi_Handle*> parsers;
    MemStream stream;
    RecordingEvaluator eval;
};
