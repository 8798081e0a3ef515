// Shared set-up of the evaluator tests: a started state vector, the resource
// locks (seen through a recording wrapper), a recording happening reporter,
// and an evaluator on the test function-code table; requests built with Req.
#pragma once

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
#include "qzl/core/se_coupling.h"
#include "qzl/core/semeval.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/rlock_table.h"
#include "tests/qzl/core/semeval/semeval_table.h"

using Report = std::pair<Qzl_Happening, std::string>;

// What the table's stubs and coupling functions saw (defined in semeval_test.cpp).
struct StubLog {
    int stubCalls = 0;
    int queryStubCalls = 0;
    int eomCalls = 0;
    // Stays -1 until W_tstStub has run; after that, 0 tells of a call without locks and 1 of a
    // call under them.
    int lockDepthInStub = -1;
    // The three results are inputs: a test sets one before a request, and the matching routine
    // returns it.
    Qzl_Happening stubResult = hap_OK;
    Qzl_Happening eomResult = hap_OK;
    Qzl_Happening coupleResult = hap_OK;
    std::vector<int> coupleEntries;   // nCouplingQueueElements per call of W_tstCouple
    std::vector<bool> coupleBumped;   // couplingBumpResult per call
    int couple2Calls = 0;
    std::vector<std::string> order;   // coupling functions in call order
};
extern StubLog stubLog;
// Counts lockResources calls less unlockResources calls through the wrapper, so a balanced
// evaluation ends at 0.
extern int lockDepth;

class SemevalFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The log, the depth and the reports are globals or statics that outlive a test, so they
        // start afresh here.
        stubLog = StubLog{};
        lockDepth = 0;
        reports.clear();
        kernelInit(KernelClock::Virtual);
        mm = os_memMgrOpen(nullptr, nullptr, 0, 0);
        ASSERT_NE(mm, nullptr);
        is = is_open(mm, &inst_istate);
        ASSERT_NE(is, nullptr);
        for (const char* name : {"scumMemoryHandle", "nvramFPHandle", "nvramNonFPHandle", "ramFPHandle",
                                 "ramNonFPHandle"})
            ASSERT_EQ(is->registerHandle(is, name, mm), hap_OK);
        ASSERT_EQ(is->start(is), hap_OK);
        ASSERT_EQ(is->init(is, nullptr, ISV_BY_GROUP), hap_OK);
        rl = rl_open(mm, inst_rl);
        ASSERT_NE(rl, nullptr);
        // A copy of the opened record keeps the real functions except the two replaced below.
        recordingRl = *rl;
        // The replacements are plain function pointers and cannot capture the fixture, so they
        // reach the real handle through this static. They pass it on instead of the handle they
        // get, which is the copy.
        realRl = rl;
        recordingRl.lockResources = [](Rlock_Handle, const Lock_Info* l) {
            ++lockDepth;
            return realRl->lockResources(realRl, l);
        };
        recordingRl.unlockResources = [](Rlock_Handle, const Lock_Info* l) {
            --lockDepth;
            return realRl->unlockResources(realRl, l);
        };
        // The evaluator is given the addresses of hr and recordingRl, which are members, so
        // TearDown closes it while the fixture still exists.
        hr = makeReporter();
        se = se_open(mm, &tst_semeval);
        ASSERT_NE(se, nullptr);
        ASSERT_EQ(se->registerHandle(se, "istate", is), hap_OK);
        ASSERT_EQ(se->registerHandle(se, "rlock", &recordingRl), hap_OK);
        ASSERT_EQ(se->registerHandle(se, "hapreporter", &hr), hap_OK);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a failed ASSERT in SetUp, so some handles may still
        // be null. Closing goes backwards, with the memory manager after its users.
        if (se != nullptr) se->close(se);
        if (rl != nullptr) rl->close(rl);
        if (is != nullptr) is->close(is);
        if (mm != nullptr) mm->close(mm);
        kernelShutdown();
    }

    static Qzl_Boolean recordString(HrHandle*, Qzl_Happening hap, const char* format, ...) {
        // vsnprintf cuts a longer message to 255 characters and a terminator.
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        reports.emplace_back(hap, text);
        return 0;
    }
    static HrHandle makeReporter() {
        HrHandle h{};
        h.write = [](HrHandle*, Qzl_Happening hap) -> Qzl_Boolean {
            reports.emplace_back(hap, "");
            return 0;
        };
        h.writeString = recordString;
        return h;
    }

    // ---- state access ----
    template <class T>
    T read(const Is_IdStruct* d, Is_Index index = 0) {
        // Zeroed so that a failed read returns a defined value; ASSERT cannot be used in a
        // function that returns one.
        T v{};
        EXPECT_EQ(is->safeRead(is, d, &v, index, d->type), hap_OK);
        return v;
    }
    template <class T>
    void write(const Is_IdStruct* d, T v, Is_Index index = 0) {
        ASSERT_EQ(is->safeWrite(is, d, &v, index, d->type), hap_OK);
    }
    std::string readText(const Is_IdStruct* d) {
        std::string s(d->size, '\0');
        EXPECT_EQ(is->safeRead(is, d, s.data(), 0, d->type), hap_OK);
        // Going through c_str cuts the text at its first null byte instead of returning the whole
        // field.
        return s.c_str();
    }

    // ---- requests ----
    struct Req {
        // The request points into its own p and subs, so a Req is passed by reference: the parmPtr
        // of a copy would still lead to the first object.
        Se_FopN<4> f{};
        Se_Parm p[4]{};
        Se_SubopcodeInfo subs[4]{};
        Req(Se_Fcode fcode, Se_Operation op) {
            f.functionCode = fcode;
            f.operation = op;
        }
        Se_Parm& add(Se_DataType t) {
            // nparms is the next free place; with four places, at most four parameters may be
            // added.
            Se_Parm& x = p[f.nparms];
            x.dataType = t;
            f.parmPtr[f.nparms] = &x.op;
            ++f.nparms;
            return x;
        }
        Req& i32(Qzl_Int32 v) {
            Se_Parm& x = add(SE_DATA_NUMERIC);
            x.i32.numType = SE_INT32;
            x.i32.value = v;
            return *this;
        }
        Req& f64(Qzl_Float64 v) {
            Se_Parm& x = add(SE_DATA_NUMERIC);
            x.f64.numType = SE_FLOAT64;
            x.f64.value = v;
            return *this;
        }
        Req& enumeration(Qzl_GenericEnum v) {
            add(SE_DATA_ENUM).enumeration.value = v;
            return *this;
        }
        Req& text(const char* s, Se_DataType t = SE_DATA_STRING) {
            Se_Parm& x = add(t);
            x.string.count = static_cast<Qzl_UInt16>(std::char_traits<char>::length(s));
            // The text is not copied, so s must live as long as the request; count leaves out the
            // terminator.
            x.string.value = const_cast<char*>(s);
            return *this;
        }
        Req& step(Qzl_Step n) {
            add(SE_DATA_STEP).step.value = n;
            return *this;
        }
        Req& kind(Se_DataType t) {
            add(t);
            return *this;
        }
        Req& suffix(Qzl_Int16 s) {
            // suffixes: one 16-bit value per dimension
            reinterpret_cast<Qzl_Int16*>(subs)[0] = s;
            // Only a request given a suffix points at subs. Calling suffix again overwrites the
            // same place, which lets one request try several.
            f.subopcodes = subs;
            return *this;
        }
        Se_Fop* fop() { return f.fop(); }
    };

    Qzl_Happening run(Req& r, Qzl_Boolean eom = 0) { return se->evaluate(se, r.fop(), nullptr, nullptr, eom); }
    Qzl_Happening ask(Req& r, Se_Parm* answer) {
        Se_Parm* answers[1] = {answer};
        return se->evaluate(se, r.fop(), answers, nullptr, 0);
    }

    static inline std::vector<Report> reports;
    static inline Rlock_Handle realRl = nullptr;
    MemoryHandle mm = nullptr;
    Is_Handle is = nullptr;
    Rlock_Handle rl = nullptr;
    Rlock_HandleRec recordingRl{};
    HrHandle hr{};
    Se_Handle se = nullptr;
};
