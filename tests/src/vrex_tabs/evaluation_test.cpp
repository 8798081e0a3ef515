// The function-code table run by the evaluator on the instrument's state:
// state-engine queries, the scale-step routines, the end-of-message hook.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel.h"
#include "qzl/core/hapreporter.h"
#include "qzl/core/istate.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/rlock.h"
#include "qzl/core/semeval.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/rlock_table.h"
#include "src/vrex_tabs/semeval_table.h"

namespace {

// Both reporter callbacks append here, the plain one with an empty text. SetUp empties the list,
// so a test that finds it empty knows that nothing has been reported since the fixture was opened.
std::vector<std::pair<Qzl_Happening, std::string>> reports;

// A plain C variadic callback has no place for a fixture pointer, which is why the list it fills
// stands at file level. Texts longer than 255 characters are cut by vsnprintf.
Qzl_Boolean recordString(HrHandle*, Qzl_Happening hap, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    reports.emplace_back(hap, text);
    return 0;
}

class Evaluation : public ::testing::Test {
protected:
    // The order matters: the kernel comes first, the memory manager next because each open call
    // takes it, and the evaluator last because it is handed the state vector, the lock handle and
    // the reporter.
    void SetUp() override {
        reports.clear();
        kernelInit(KernelClock::Virtual);
        mm = os_memMgrOpen(nullptr, nullptr, 0, 0);
        ASSERT_NE(mm, nullptr);
        is = is_open(mm, &inst_istate);
        ASSERT_NE(is, nullptr);
        // One memory manager serves under all five names, registered before start and init are
        // called.
        for (const char* name : {"scumMemoryHandle", "nvramFPHandle", "nvramNonFPHandle", "ramFPHandle", "ramNonFPHandle"})
            ASSERT_EQ(is->registerHandle(is, name, mm), hap_OK);
        ASSERT_EQ(is->start(is), hap_OK);
        ASSERT_EQ(is->init(is, nullptr, ISV_BY_GROUP), hap_OK);
        rl = rl_open(mm, inst_rl);
        ASSERT_NE(rl, nullptr);
        hr.write = [](HrHandle*, Qzl_Happening hap) -> Qzl_Boolean {
            reports.emplace_back(hap, "");
            return 0;
        };
        hr.writeString = recordString;
        se = se_open(mm, &inst_semeval);
        ASSERT_NE(se, nullptr);
        ASSERT_EQ(se->registerHandle(se, "istate", is), hap_OK);
        ASSERT_EQ(se->registerHandle(se, "rlock", rl), hap_OK);
        ASSERT_EQ(se->registerHandle(se, "hapreporter", &hr), hap_OK);
    }
    // Closes in the reverse order of opening, so the evaluator goes before the handles registered
    // with it. The null checks matter because googletest still runs TearDown after a fatal failure
    // in SetUp, when the later handles are still null.
    void TearDown() override {
        if (se) se->close(se);
        if (rl) rl->close(rl);
        if (is) is->close(is);
        if (mm) mm->close(mm);
        kernelShutdown();
    }
    template <class T>
    T read(const Is_IdStruct* d, Is_Index index = 0) {
        // T has to be the C++ type that d->type stands for: the buffer has the size of T, while
        // the read is told the variable's own type.
        T v{};
        EXPECT_EQ(is->safeRead(is, d, &v, index, d->type), hap_OK);
        return v;
    }
    template <class T>
    void write(const Is_IdStruct* d, T v, Is_Index index = 0) {
        // A fatal assertion needs a void function, so read() has to use EXPECT. A failure here
        // leaves only this helper, and the test body goes on.
        ASSERT_EQ(is->safeWrite(is, d, &v, index, d->type), hap_OK);
    }
    // One front-panel step of `steps` on a function code, channel `channel`.
    Qzl_Happening step(Se_Fcode fcode, Qzl_Int16 steps, Qzl_Int16 channel = 1) {
        Se_FopN<1> f{};
        Se_Parm p{};
        // Only the first entry carries the channel; the second stays zero.
        Qzl_IntAlignStruct subops[2]{};
        subops[0].levelValues[0] = channel;
        p.step.dataType = SE_DATA_STEP;
        p.step.value = steps;
        f.functionCode = fcode;
        f.operation = SE_COMMAND;
        f.subopcodes = subops;
        f.nparms = 1;
        f.parmPtr[0] = &p.op;
        return se->evaluate(se, f.fop(), nullptr, nullptr, 0);
    }

    MemoryHandle mm = nullptr;
    Is_Handle is = nullptr;
    Rlock_Handle rl = nullptr;
    HrHandle hr{};
    Se_Handle se = nullptr;
};

TEST_F(Evaluation, TableHoldsEveryFunctionCodeAtItsNumber) {
    const Se_FcodeGroup* g = inst_semeval.allGroups;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->numFcodes, 923);
    for (int i = 0; i < g->numFcodes; ++i) {
        // The position in the list has to equal the record's own number, so a code can be found by
        // indexing.
        ASSERT_EQ(g->allFcodes[i]->fcodeId, i);
        const Se_EngineBody* forms[] = {g->allFcodes[i]->command, g->allFcodes[i]->query};
        for (const Se_EngineBody* b : forms) {
            if (b == nullptr) continue;
            // The masked access bits tell which member of engine applies, so the stub is checked
            // only for SE_NATC_ENGINE and the set record only for SE_SET_ENGINE. A code may lack
            // either form, hence the null check before.
            if ((b->access & SE_ENGINE_MASK) == SE_NATC_ENGINE) {
                EXPECT_NE(b->engine.stub, nullptr) << i;
            }
            if ((b->access & SE_ENGINE_MASK) == SE_SET_ENGINE) {
                EXPECT_NE(b->engine.set, nullptr) << i;
            }
        }
    }
    EXPECT_EQ(inst_semeval.eomRoutine, &W_EomFunction);
}

TEST_F(Evaluation, FormatQueryIsAnsweredFromTheStateWithoutAStub) {
    ASSERT_NE(FCOD_form_read_data->query, nullptr);
    EXPECT_EQ(FCOD_form_read_data->query->access & SE_ENGINE_MASK, SE_QUERY_ENGINE);
    // The answer expected below is this stored 1, which the evaluator puts into the caller's own
    // parameter through out[0].
    write<Qzl_GenericEnum>(IST_format_main, 1);
    Se_FopN<1> f{};
    Qzl_IntAlignStruct subops[1]{};
    subops[0].levelValues[0] = 1;
    f.functionCode = FCOD_form_read_data;
    f.operation = SE_QUERY;
    f.subopcodes = subops;
    Se_Parm answer{};
    Se_Parm* out[1] = {&answer};
    EXPECT_EQ(se->evaluate(se, f.fop(), out, nullptr, 0), hap_OK);
    EXPECT_EQ(answer.enumeration.value, 1);
    EXPECT_TRUE(reports.empty());
}

TEST_F(Evaluation, VerticalScaleStepsThroughOneTwoFive) {
    // A value between two steps moves to its neighbour: 3e-6 goes up to 5e-6 or down to 2e-6. At
    // the ends it stops: 1e-9 stays when stepped down, and 5e6 stepped up by three ends at 1e7,
    // one step away.
    struct Case {
        double from;
        Qzl_Int16 steps;
        double to;
    } cases[] = {{1e-6, 1, 2e-6}, {1e-9, -1, 1e-9}, {3e-6, 1, 5e-6}, {3e-6, -1, 2e-6}, {5e6, 3, 1e7}};
    for (const Case& c : cases) {
        // Channels count from 1 in the sub-opcode and from 0 in the state, so index 1 here belongs
        // to channel 2 in the step.
        write<Qzl_Float64>(IST_sense_traceYScaleDiv, c.from, 1);
        step(FCOD_fcod_senseYScaleDivWatts, c.steps, 2);
        // The comparison is exact, so the stepped value must be the same double as the literal.
        EXPECT_EQ(read<Qzl_Float64>(IST_sense_traceYScaleDiv, 1), c.to) << c.from << " by " << c.steps;
    }
}

TEST_F(Evaluation, TimeAndCcdfScalesStepThroughTheirTables) {
    write<Qzl_Float64>(IST_sense_traceXScaleDiv, 0.07);
    step(FCOD_fcod_senseXScaleDiv_fp, -1);
    EXPECT_EQ(read<Qzl_Float64>(IST_sense_traceXScaleDiv), 0.05);
    // Written again because the step down has left 0.05 behind; both directions start from 0.07,
    // which lies between two entries.
    write<Qzl_Float64>(IST_sense_traceXScaleDiv, 0.07);
    step(FCOD_fcod_senseXScaleDiv_fp, 1);
    EXPECT_EQ(read<Qzl_Float64>(IST_sense_traceXScaleDiv), 0.1);

    write<Qzl_Float64>(IST_CCDFtraceCtrl_scalediv, 0.04);
    step(FCOD_fcod_CCDFtraceCtrl_ScaleDiv, -1);
    EXPECT_EQ(read<Qzl_Float64>(IST_CCDFtraceCtrl_scalediv), 0.03);
    // One step up from 0.0 is expected to land on 0.05, not on the 0.03 reached just above.
    write<Qzl_Float64>(IST_CCDFtraceCtrl_scalediv, 0.0);
    step(FCOD_fcod_CCDFtraceCtrl_ScaleDiv, 1);
    EXPECT_EQ(read<Qzl_Float64>(IST_CCDFtraceCtrl_scalediv), 0.05);
}

// The state vector as the evaluator's stubs see it: reads are recorded.
Is_Handle realState = nullptr;
std::vector<std::pair<Is_IdNumber, Qzl_UInt16>> hookReads;

TEST_F(Evaluation, SetHookRunsWithTheUnchangedValueWhenTheSetFails) {
    // A copy of the handle record in which only safeReadAtomic is replaced. The replacement cannot
    // capture anything, so it finds the original through realState.
    Is_HandleRec recording = *is;
    realState = is;
    hookReads.clear();
    recording.safeReadAtomic = [](Is_Handle, const Is_IdStruct* d, void* dst, Is_Index i, Qzl_Type t) {
        Qzl_Happening h = realState->safeReadAtomic(realState, d, dst, i, t);
        // Recorded after the real read has filled dst. Only reads of type 5 are taken, since the
        // value is read as a Qzl_UInt16.
        if (t == 5) hookReads.emplace_back(d->idNumber, *static_cast<Qzl_UInt16*>(dst));
        return h;
    };
    ASSERT_EQ(se->registerHandle(se, "istate", &recording), hap_OK);
    // Goes through the original handle, not the recording one, so it adds nothing to hookReads.
    write<Qzl_UInt16>(IST_dummy_16_bit_register, 0x1234);

    Se_FopN<1> f{};
    Se_Parm p{};
    // Were the text converted, the register would hold 256, which is 0x0100, so the checks for
    // 0x1234 would notice. The count of 3 leaves out the terminator.
    char text[] = "256";
    p.string.dataType = SE_DATA_STRING;  // no set action takes text for a number
    p.string.count = 3;
    p.string.value = text;
    Qzl_IntAlignStruct subops[1]{};
    subops[0].levelValues[0] = 1;
    f.functionCode = FCOD_stat_oper_enab;
    f.operation = SE_COMMAND;
    f.subopcodes = subops;
    f.nparms = 1;
    f.parmPtr[0] = &p.op;
    EXPECT_NE(se->evaluate(se, f.fop(), nullptr, nullptr, 0), hap_OK);
    ASSERT_FALSE(hookReads.empty());  // the set action's read, then the hook's
    // The last entry is the hook's read, because the hook runs after the set action.
    EXPECT_EQ(hookReads.back().first, IST_dummy_16_bit_register->idNumber);
    EXPECT_EQ(hookReads.back().second, 0x1234);
    EXPECT_EQ(read<Qzl_UInt16>(IST_dummy_16_bit_register), 0x1234);
    // The recording handle is local to this test, so the evaluator must get the original back
    // before it goes out of scope.
    ASSERT_EQ(se->registerHandle(se, "istate", is), hap_OK);
}

TEST_F(Evaluation, EndOfMessageOnlyRequestSucceeds) {
    Se_FopN<1> f{};
    // The request is left zeroed, with no function code; the final 1, where the other tests pass
    // 0, marks the end of the message.
    EXPECT_EQ(se->evaluate(se, f.fop(), nullptr, nullptr, 1), hap_OK);
    EXPECT_TRUE(reports.empty());
}

}  // namespace
