// The command set on a parser of its own: a recording evaluator that keeps
// the requests (CommandSet), or the whole road to the instrument state
// through the instrument's evaluator and tables (Instrument).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/scpi_status.h"
#include "qzl/core/scum.h"
#include "qzl/drivers/lex_codes.h"
#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi.h"
#include "src/vrex_tabs/scpitree_table.h"
#include "src/vrex_tabs/semeval_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/sud_table.h"
#include "qzl/core/istate.h"
#include "qzl/core/rlock.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/scpi/lan_queries.h"
#include "src/vrex_tabs/rlock_table.h"
#include "tests/support/mem_stream.h"
#include "tests/support/scpi_errors.h"
#include "tests/support/scoped_global.h"

struct Call {
    Se_Fcode fcode;
    bool query;
    int subop;
    int nparms;
    int subop2;
};

// Records the requests; answers the help listing's selection like its handler.
struct RecordingEvaluator {
    Se_HandleRec se{};
    std::vector<Call> calls;
    const char* selection = "DIAG*, DIAGNOSTIC*";
    RecordingEvaluator() { se.evaluate = evaluate; }
    static Qzl_Happening evaluate(Se_Handle se, const Se_Fop* fop, Se_Parm** out, Qzl_Boolean*, Qzl_Boolean) {
        auto* ev = reinterpret_cast<RecordingEvaluator*>(se);
        if (fop->functionCode == nullptr) return hap_OK;
        ev->calls.push_back({fop->functionCode, fop->operation == SE_QUERY, fop->subopcodes->levelValues[0], fop->nparms,
                             fop->subopcodes->levelValues[1]});
        if (out && (fop->functionCode == FCOD_fcod_systHelpHeaders || fop->functionCode == FCOD_fcod_diagHelpHeaders)) {
            out[0]->block.dataType = SE_DATA_BLOCK;
            out[0]->block.value.blockPtr = reinterpret_cast<Qzl_UInt8*>(const_cast<char*>(ev->selection));
            out[0]->block.value.count = Qzl_Int32(std::strlen(ev->selection));
        }
        return hap_OK;
    }
};

class CommandSet : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        mem = os_memMgrOpen(nullptr, nullptr, 0, 0);
        shr = shr_open(mem, inst_shr);
        lang = scpi_languageOpen(mem, inst_scpi, inst_ieee_common, 0);
        ASSERT_NE(lang, nullptr);
        parser = scpi_open(mem, SCPI_WORK_AREA_SIZE);
        ASSERT_NE(parser, nullptr);
        parser->registerHandle(parser, "languageHandle", lang);
        is = is_open(mem, &inst_istate);
        ASSERT_NE(is, nullptr);
        for (const char* name : {"scumMemoryHandle", "nvramFPHandle", "nvramNonFPHandle", "ramFPHandle", "ramNonFPHandle"})
            ASSERT_EQ(is->registerHandle(is, name, mem), hap_OK);
        ASSERT_EQ(is->start(is), hap_OK);
        ASSERT_EQ(is->init(is, nullptr, ISV_BY_GROUP), hap_OK);
        scum = scum_open(mem, inst_scum);  // units of parameters and answers
        ASSERT_NE(scum, nullptr);
        scum->registerHandle(scum, "istate", is);
        parser->registerHandle(parser, "scum", scum);
        parser->registerHandle(parser, "semeval", &eval.se);
        parser->registerHandle(parser, "hapreporter", static_cast<HrHandle*>(shr));
        parser->registerHandle(parser, "scpiHapreporter", shr);
        parser->registerHandle(parser, "inStream", &stream.head);
        parser->registerHandle(parser, "outStream", &stream.head);
    }
    void TearDown() override {
        parser->close(parser);
        scum->close(scum);
        is->close(is);
        lang->close(lang);
        shr->close(shr);
        mem->close(mem);
        kernelShutdown();
    }
    std::string run(const std::string& text) {
        stream.out.clear();
        stream.feed(text);
        void* result = nullptr;
        parser->parse(parser, &result);
        return stream.out;
    }
    std::vector<int> errors() { return drainErrorNumbers(shr); }
    // The one request a message made, or a call with no function code.
    Call only(const std::string& text) {
        eval.calls.clear();
        run(text + "\n");
        return eval.calls.size() == 1 ? eval.calls[0] : Call{nullptr, false, 0, -1, 0};
    }

    MemoryHandle mem = nullptr;
    HrScpiHandle* shr = nullptr;
    Scpi_LanguageHandle* lang = nullptr;
    Scpi_Handle* parser = nullptr;
    Is_Handle is = nullptr;
    Scum_Handle* scum = nullptr;
    MemStream stream;
    RecordingEvaluator eval;
};

// The whole road: parser, the instrument's evaluator and tables, the state.
class Instrument : public CommandSet {
protected:
    void SetUp() override {
        CommandSet::SetUp();
        rl = rl_open(mem, inst_rl);
        se = se_open(mem, &inst_semeval);
        ASSERT_NE(se, nullptr);
        se->registerHandle(se, "istate", is);
        se->registerHandle(se, "rlock", rl);
        se->registerHandle(se, "hapreporter", static_cast<HrHandle*>(shr));
        se->registerHandle(se, "scpiHr", shr);
        se->registerHandle(se, "scpi", parser);
        parser->registerHandle(parser, "semeval", se);
    }
    void TearDown() override {
        se->close(se);
        rl->close(rl);
        CommandSet::TearDown();
    }
    Rlock_Handle rl = nullptr;
    Se_Handle se = nullptr;
    ScopedGlobal<const LanQuerySource*> source_{lanQuerySource};
};
