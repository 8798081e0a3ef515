// Binding stubs: the argument rules, the one-lock snapshot, the suffix check
// and the not-implemented placeholder.
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qzl/core/hapreporter.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

// A state vector that records what the stubs ask of it.
struct FakeState {
    Is_HandleRec rec{};
    std::vector<std::string> log;
    int lockDepth = 0;
    bool readOutsideLockInGroup = false;
};
FakeState* fake = nullptr;

Qzl_Happening fLock(Is_Handle) { fake->log.push_back("lock"); ++fake->lockDepth; return hap_OK; }
Qzl_Happening fUnlock(Is_Handle) { fake->log.push_back("unlock"); --fake->lockDepth; return hap_OK; }
Qzl_Happening fRead(Is_Handle, const Is_IdStruct* d, void* dst, Is_Index i, Qzl_Type) {
    if (fake->lockDepth == 0) fake->readOutsideLockInGroup = true;
    fake->log.push_back("read " + std::to_string(d->idNumber) + "@" + std::to_string(i));
    std::memset(dst, 1, d->size);
    return hap_OK;
}
Qzl_Happening fReadAtomic(Is_Handle, const Is_IdStruct* d, void* dst, Is_Index i, Qzl_Type) {
    fake->log.push_back("atomic " + std::to_string(d->idNumber) + "@" + std::to_string(i));
    std::memset(dst, 0, d->size);
    return hap_OK;
}
// The element rule of the state vector: every suffix from 1 to its dimension.
Is_Index fCalc(Is_Handle, const Is_IdStruct* d, const Qzl_IntAlignStruct* s) {
    if (d->dimInfo == nullptr || s == nullptr) return 0;
    Is_Index index = 0;
    for (int i = 0; i < d->dimInfo->numOfDimensions; ++i) {
        int v = s->levelValues[i];
        if (v < 1 || v > d->dimInfo->dim[i].maxDim) return -1;
        index += (v - 1) * d->dimInfo->dim[i].size;
    }
    return index;
}

struct Reporter {
    HrHandle hr{};
    std::vector<std::pair<Qzl_Happening, std::string>> written;
};
Reporter* reporter = nullptr;
Qzl_Boolean rWrite(HrHandle*, Qzl_Happening hap) { reporter->written.push_back({hap, ""}); return false; }
Qzl_Boolean rWriteString(HrHandle*, Qzl_Happening hap, const char* format, ...) {
    char text[200];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    reporter->written.push_back({hap, text});
    return false;
}

class Stubs : public ::testing::Test {
protected:
    void SetUp() override {
        fake = &state;
        state.rec.lock = fLock;
        state.rec.unlock = fUnlock;
        state.rec.safeRead = fRead;
        state.rec.safeReadAtomic = fReadAtomic;
        state.rec.calcFlatSubopIndex = fCalc;
        reporter = &rep;
        rep.hr.write = rWrite;
        rep.hr.writeString = rWriteString;
        handles[1] = &state.rec;
        handles[4] = &rep.hr;
        handles[6] = &rep.hr;
    }
    Se_FopN<8> request(Qzl_Int16 suffix, int nparms) {
        subops.levelValues[0] = suffix;
        Se_FopN<8> f{};
        f.subopcodes = &subops;
        f.nparms = static_cast<Qzl_UInt16>(nparms);
        for (int i = 0; i < nparms && i < 8; ++i) f.parmPtr[i] = &parms[i].op;
        return f;
    }
    FakeState state;
    Reporter rep;
    void* handles[17] = {};
    Qzl_IntAlignStruct subops{};
    Se_Parm parms[8]{};
};

TEST_F(Stubs, GroupOfStateValuesIsReadUnderOneLock) {
    auto f = request(2, 4);
    Qzl_Happening result = W_diag_fpga_trig_c(&state.rec, handles, f.fop(), nullptr);
    EXPECT_EQ(result, hap_OK);
    const std::string ic = std::to_string(IST_init_continuous->idNumber);
    const std::string tc = std::to_string(IST_diag_TC_update->idNumber);
    std::vector<std::string> expected = {"lock", "read " + ic + "@1", "read " + tc + "@0", "unlock"};
    EXPECT_EQ(state.log, expected);
    EXPECT_FALSE(state.readOutsideLockInGroup);
    EXPECT_EQ(state.lockDepth, 0);
}

TEST_F(Stubs, SingleStateValueIsOneAtomicRead) {
    auto f = request(1, 0);
    EXPECT_EQ(W_diag_down_fpga_configure_c(&state.rec, handles, f.fop(), nullptr), hap_OK);
    std::vector<std::string> expected = {"atomic " + std::to_string(IST_fpga_length->idNumber) + "@0"};
    EXPECT_EQ(state.log, expected);
}

TEST_F(Stubs, SuffixOutsideTheVariableIsRefusedWithoutReading) {
    for (Qzl_Int16 suffix : {Qzl_Int16(0), Qzl_Int16(5), Qzl_Int16(-1)}) {
        state.log.clear();
        auto f = request(suffix, 4);
        EXPECT_EQ(W_diag_fpga_trig_c(&state.rec, handles, f.fop(), nullptr), HAP_HEADER_SUFFIX_OUT_OF_RANGE)
            << "suffix " << suffix;
        EXPECT_EQ(state.lockDepth, 0);
        for (const auto& entry : state.log) EXPECT_EQ(entry.rfind("read", 0), std::string::npos) << entry;
    }
    auto f = request(4, 4);
    EXPECT_EQ(W_diag_fpga_trig_c(&state.rec, handles, f.fop(), nullptr), hap_OK);
}

// The stub hands its handler the LAN manager of the handle list; without one
// nothing is answered.
TEST_F(Stubs, BootPasswordWithoutLanManagerIsNotAnswered) {
    auto f = request(1, 0);
    Se_Parm answer{};
    Se_Parm* out[1] = {&answer};
    EXPECT_EQ(W_DiagBootParPasswordQuery(&state.rec, handles, f.fop(), out), hap_systemError);
    EXPECT_EQ(answer.string.value, nullptr);
}

TEST_F(Stubs, EndOfMessageHookRunsWithoutRequest) {
    EXPECT_EQ(W_EomFunction(&state.rec, handles, nullptr, nullptr), hap_OK);
    EXPECT_TRUE(state.log.empty());
    EXPECT_TRUE(rep.written.empty());
}

TEST(StubTable, EveryStubOfTheCommandSetIsThere) {
    EXPECT_EQ(SE_STUBS, 941);
}

}  // namespace
