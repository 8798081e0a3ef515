// The engine opened on the tests' table with the real framework modules
// behind its active functions: a started state vector, the resource locks,
// the evaluator on the tests' function codes, the units engine and a
// recording happening reporter.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "qzl/core/hapreporter.h"
#include "qzl/core/istate.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/rlock.h"
#include "qzl/core/scum.h"
#include "qzl/core/semeval.h"
#include "qzl/fpanel/fp2_disc.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/rlock_table.h"
#include "src/vrex_tabs/sud_table.h"
#include "tests/qzl/fpanel/engine_table.h"
#include "tests/qzl/fpanel/semeval_table.h"

namespace enginetest {

// The keyboard stream's control requests, as the knob receives them.
struct ControlStream {
    // Must stay the first member: the control callback receives a STREAM pointer and casts it back
    // to the whole ControlStream.
    STREAM stream{};
    STREAMVectors vectors{};
    // The second word of the control requests whose first word is 24, in order of arrival.
    std::vector<Drvr_IoWord> algorithms;
};

class AFFixture : public ::testing::Test {
protected:
    // Builds from the bottom up: kernel, heap, state vector, locks, evaluator, units engine, then
    // the engine itself. Each module is registered with those that look it up by name before the
    // tests use them.
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        mm = os_memMgrOpen(nullptr, nullptr, 0, 0);
        is = is_open(mm, &inst_istate);
        ASSERT_NE(is, nullptr);
        // The five memory names share one heap, so the tests cannot tell the RAM and NVRAM areas
        // apart. They are registered before the state vector starts.
        for (const char* name : {"scumMemoryHandle", "nvramFPHandle", "nvramNonFPHandle", "ramFPHandle",
                                 "ramNonFPHandle"})
            ASSERT_EQ(is->registerHandle(is, name, mm), hap_OK);
        ASSERT_EQ(is->start(is), hap_OK);
        ASSERT_EQ(is->init(is, nullptr, ISV_BY_GROUP), hap_OK);
        rl = rl_open(mm, inst_rl);
        // The reporter is a plain record with two callbacks. They carry no fixture pointer, so
        // they record into the static list behind reported().
        hr.write = [](HrHandle*, Qzl_Happening hap) -> Qzl_Boolean {
            reported().push_back(hap);
            return 0;
        };
        hr.writeString = recordString;
        se = se_open(mm, &fp_semeval);
        ASSERT_NE(se, nullptr);
        se->registerHandle(se, "istate", is);
        se->registerHandle(se, "rlock", rl);
        se->registerHandle(se, "hapreporter", &hr);
        scum = scum_open(mm, inst_scum);
        scum->registerHandle(scum, "istate", is);
        fp = fp2_open(mm, table(), 1, nullptr);
        ASSERT_NE(fp, nullptr);
        // The first element spells out the pair type, from which the list's type is deduced; the
        // braced ones after it convert to it.
        for (auto [name, handle] : {std::pair<const char*, void*>{"semeval", se}, {"scum", scum},
                                    {"mcat", catalogue()}, {"hapreporter", &hr}})
            ASSERT_EQ(fp->registerHandle(fp, name, handle), hap_OK);
        // Borrowed from the engine, like the menu handle: TearDown closes just fp.
        af = fp->afHandle;
        menu = static_cast<Fp2_MenuHandle>(fp->getHandle(fp, "menuHandle"));
        knob.vectors.control = [](STREAM* s, Drvr_IoWord* io) -> Drvr_IoWord {
            auto* k = reinterpret_cast<ControlStream*>(s);
            if (io[0] == 24) k->algorithms.push_back(io[1]);
            return 0;
        };
        knob.stream.vectors = &knob.vectors;
        fp->inStream = &knob.stream;
        // Both logs are static and outlive a test. Emptying them last also drops whatever the
        // setup itself produced.
        calls().clear();
        reported().clear();
    }
    // Runs in the reverse order of SetUp. GoogleTest calls it even after a failed assertion in
    // SetUp, so a module that was not reached is still null here.
    void TearDown() override {
        if (fp != nullptr) fp->close(fp);
        if (scum != nullptr) scum->close(scum);
        if (se != nullptr) se->close(se);
        if (rl != nullptr) rl->close(rl);
        if (is != nullptr) is->close(is);
        mm->close(mm);
        kernelShutdown();
    }
    static Qzl_Boolean recordString(HrHandle*, Qzl_Happening hap, const char*, ...) {
        reported().push_back(hap);
        return 0;
    }
    static std::vector<Qzl_Happening>& reported() {
        static std::vector<Qzl_Happening> r;
        return r;
    }

    // ---- the state behind the function codes ----
    double watts() { return read<Qzl_Float64>(IST_dummy_64_bit_float2); }
    // The same record backs AFUN_level and AFUN_freq, so the frequency tests read and set it
    // through these two as well.
    void setWatts(double w) { write(IST_dummy_64_bit_float2, w); }
    // AFUN_count, AFUN_hex and AFUN_average share this integer.
    Qzl_Int32 count() { return read<Qzl_Int32>(IST_zeroSetIterations); }
    void setCount(Qzl_Int32 v) { write(IST_zeroSetIterations, v); }
    std::string name() {
        char text[64] = {};
        EXPECT_EQ(is->safeRead(is, IST_lanDomainNameStr, text, 0, IST_lanDomainNameStr->type), hap_OK);
        return text;
    }
    void setName(const char* text) {
        char value[64] = {};
        // The zeroed buffer and the limit of 63 characters keep the value terminated; longer text
        // is cut.
        std::strncpy(value, text, sizeof value - 1);
        ASSERT_EQ(is->safeWrite(is, IST_lanDomainNameStr, value, 0, IST_lanDomainNameStr->type), hap_OK);
    }
    // T has to match the record's type: the size of T is not compared with d->type here.
    template <class T>
    T read(const Is_IdStruct* d) {
        T v{};
        EXPECT_EQ(is->safeRead(is, d, &v, 0, d->type), hap_OK);
        return v;
    }
    template <class T>
    void write(const Is_IdStruct* d, T v) {
        // A failed ASSERT leaves just this helper, not the calling test, which carries on with the
        // old value.
        ASSERT_EQ(is->safeWrite(is, d, &v, 0, d->type), hap_OK);
    }

    // ---- the engine ----
    void activate(Fp2_AFPtr a) { ASSERT_EQ(af->activate(af, a, FP2_ROLE_ALL, &fp2_useTables), hap_OK); }
    // Key codes and characters travel through the same call as numbers; the last argument tells
    // which is meant.
    Qzl_Happening key(Qzl_Int16 k) { return af->keyCode(af, k, FP2_EZR_KEY); }
    Qzl_Happening ch(char c) { return af->keyCode(af, static_cast<Qzl_Int16>(c), FP2_ASCII_KEY); }
    // Keys of a text: digits, '.', 'E', '-', '+'.
    void type(const char* text) {
        // The happenings of the single keys are dropped; a test that needs them calls ch itself.
        for (const char* p = text; *p != '\0'; ++p) ch(*p);
    }
    std::string area() {
        char text[33];
        af->format(af, af->getAFPtr(af, FP2_ROLE_KEYPAD), text, sizeof text, FP2_AFAREA_FORMAT, &fp2_useTables);
        return text;
    }
    Fp2_DiscHandle keypad() { return af->keypadDiscipline; }
    Fp2_CommonDiscState* state() { return fp2d_state(keypad()); }
    // "?" stands for no keypad discipline or no edit buffer, which differs from an open but empty
    // entry.
    std::string entry() { return keypad() != nullptr && state()->editBuf != nullptr ? state()->editBuf : "?"; }
    int cursor() { return static_cast<int>(state()->editCursor - state()->editBuf); }

    MemoryHandle mm = nullptr;
    Is_Handle is = nullptr;
    Rlock_Handle rl = nullptr;
    HrHandle hr{};
    Se_Handle se = nullptr;
    Scum_Handle* scum = nullptr;
    Fp2_Handle fp = nullptr;
    Fp2_AFHandle af = nullptr;
    Fp2_MenuHandle menu = nullptr;
    ControlStream knob;
};

}  // namespace enginetest
