// Unit routines of the units library and the engine's convert over the
// generated descriptors.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <deque>

#include "fake_istate.h"
#include "qzl/core/int64.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/safe_arith.h"
#include "qzl/core/scum.h"
#include "qzl/core/units.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/sud_table.h"

namespace {

constexpr Qzl_Happening UNITS_OK = hap_OK, UNITS_OOR = hap_argOutOfRange;

class UnitRoutines : public ::testing::Test {
protected:
    UnitRoutines() { hand_.isHandle = is_.handle(); }

    // A unit struct whose routines read one state variable.
    Scum_UnitStruct impedance(Qzl_Int32 ohms) {
        refs_.push_back(is_.add<Qzl_Int32>(QZL_TYPE_I32, ohms));
        return Scum_UnitStruct{nullptr, nullptr, &refs_.back(), 1};
    }
    Scum_UnitStruct reference(double dbm) {
        refs_.push_back(is_.add<Qzl_Float64>(QZL_TYPE_F64, dbm));
        return Scum_UnitStruct{nullptr, nullptr, &refs_.back(), 1};
    }
    std::pair<double, Qzl_Happening> run(Scum_UnitProc proc, double in, const Scum_UnitStruct* unit = nullptr) {
        double out = -12345.0;
        Qzl_Happening hap = proc(&hand_, &out, &in, unit, 0);
        return {out, hap};
    }

    FakeIstate is_;
    Scum_Handle hand_{};
    std::deque<Scum_IsidRef> refs_;
};

TEST_F(UnitRoutines, PowerFamilyExactValues) {
    Scum_UnitStruct r50 = impedance(50), r75 = impedance(75), r600 = impedance(600), r100 = impedance(100);
    struct Case {
        const char* what;
        std::pair<double, Qzl_Happening> got;
        double want;
        Qzl_Happening hap;
    } cases[] = {
        {"1 W", run(scum_WattF64ToDbmF64, 1.0), 30.0, UNITS_OK},
        {"1 mW", run(scum_WattF64ToDbmF64, 0.001), 0.0, UNITS_OK},
        {"0 dBm to W", run(scum_WattF64FromDbmF64, 0.0), 0.001, UNITS_OK},
        {"1 V at 50", run(scum_VoltF64ToDbmF64, 1.0, &r50), 13.010299956639813, UNITS_OK},
        {"1 V at 75", run(scum_VoltF64ToDbmF64, 1.0, &r75), 11.249387366083003, UNITS_OK},
        {"1 V at 600", run(scum_VoltF64ToDbmF64, 1.0, &r600), 2.2184874961635614, UNITS_OK},
        {"1 V at 100", run(scum_VoltF64ToDbmF64, 1.0, &r100), 10.0, UNITS_OK},
        {"13.01 dBm to V at 50", run(scum_VoltF64FromDbmF64, 13.010299956639813, &r50), 1.0, UNITS_OK},
        {"0 dBm in dBmV at 50", run(scum_DbmvF64FromDbmF64, 0.0, &r50), 46.98970004336019, UNITS_OK},
        {"0 dBm in dBuV at 50", run(scum_DbuvF64FromDbmF64, 0.0, &r50), 106.98970004336019, UNITS_OK},
        {"0 dBm in dBmV at 75", run(scum_DbmvF64FromDbmF64, 0.0, &r75), 48.750612633917, UNITS_OK},
        {"0 dBm in dBuV at 600", run(scum_DbuvF64FromDbmF64, 0.0, &r600), 117.78151250383644, UNITS_OK},
        {"dBmV M(50) to dBm", run(scum_DbmvF64ToDbmF64, 46.98970004336019, &r50), 0.0, UNITS_OK},
        {"90 dBpW", run(scum_DbpwF64ToDbmF64, 90.0), 0.0, UNITS_OK},
        {"0 dBm in dBpW", run(scum_DbpwF64FromDbmF64, 0.0), 90.0, UNITS_OK},
        {"0 W", run(scum_WattF64ToDbmF64, 0.0), 0.0, UNITS_OOR},
        {"-1 W", run(scum_WattF64ToDbmF64, -1.0), -1.0, UNITS_OOR},
        {"4000 dBm", run(scum_WattF64FromDbmF64, 4000.0), 400.0, UNITS_OOR},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got.first, c.want) << c.what;
        EXPECT_EQ(c.got.second, c.hap) << c.what;
    }
}

TEST_F(UnitRoutines, PowerFamilyComputedValues) {
    Scum_UnitStruct r50 = impedance(50), r100 = impedance(100), r0 = impedance(0), ref10 = reference(10.0);
    EXPECT_EQ(run(scum_VoltF64ToDbmF64, -3.0, &r50), run(scum_VoltF64ToDbmF64, 3.0, &r50));
    auto w = run(scum_WattF64FromDbmF64, 400.0);
    EXPECT_EQ(w.second, UNITS_OK);
    EXPECT_NEAR(w.first / 1e37, 1.0, 1e-12);
    auto v = run(scum_VoltF64FromDbmF64, 10.0, &r100);  // 10 mW into 100 ohms is 1 V
    EXPECT_EQ(v.second, UNITS_OK);
    EXPECT_NEAR(v.first, 1.0, 1e-12);
    auto mv = run(scum_DbmvF64FromDbmF64, 0.0, &r100);  // general path: 30 + 10 log10 100
    EXPECT_EQ(mv, std::make_pair(50.0, UNITS_OK));
    auto pr = run(scum_WattRatRefF64ToDbmF64, 2.0, &ref10);
    EXPECT_EQ(pr.second, UNITS_OK);
    EXPECT_DOUBLE_EQ(pr.first, 10.0 * std::log10(2.0) + 10.0);
    auto vr = run(scum_VoltRatRefF64ToDbmF64, 2.0, &ref10);
    EXPECT_DOUBLE_EQ(vr.first, 20.0 * std::log10(2.0) + 10.0);
    auto back = run(scum_WattRatRefF64FmDbmF64, pr.first, &ref10);
    EXPECT_NEAR(back.first, 2.0, 1e-12);
    EXPECT_EQ(run(scum_DbRefF64ToDbmF64, -3.0, &ref10), std::make_pair(7.0, UNITS_OK));
    EXPECT_EQ(run(scum_DbRefF64FromDbmF64, 7.0, &ref10), std::make_pair(-3.0, UNITS_OK));
    EXPECT_EQ(run(scum_WattRatRefF64ToDbmF64, 0.0, &ref10), std::make_pair(0.0, UNITS_OOR));

    // Impedance 0: the general volt path divides by zero and leaves V^2.
    EXPECT_EQ(run(scum_VoltF64ToDbmF64, 3.0, &r0), std::make_pair(9.0, hap_SCUMDivByZero));
    // ... and the general dBmV path takes the log of 0 and leaves it.
    EXPECT_EQ(run(scum_DbmvF64ToDbmF64, 3.0, &r0), std::make_pair(0.0, UNITS_OOR));

    // Descriptors without a state variable pass the value through.
    Scum_UnitStruct none{nullptr, nullptr, nullptr, 0};
    for (Scum_UnitProc p : {scum_VoltF64ToDbmF64, scum_VoltF64FromDbmF64, scum_DbmvF64ToDbmF64,
                            scum_DbuvF64FromDbmF64, scum_DbRefF64ToDbmF64, scum_VoltRatRefF64FmDbmF64})
        EXPECT_EQ(run(p, 4.5, &none), std::make_pair(4.5, hap_SCUMISReadFail));
}

TEST(UnitRoutinesScaled, DecimalScaleFamilies) {
    Scum_Handle h{};
    Qzl_Int64 in = qzl_mki64(2500), out;
    EXPECT_EQ(scum_AnyToI64e3(&h, &out, &in, nullptr, 3), UNITS_OK);
    EXPECT_EQ(qzl_i64(out), 2500);
    in = qzl_mki64(2500000);
    EXPECT_EQ(scum_AnyFromI64e6(&h, &out, &in, nullptr, 3), UNITS_OK);
    EXPECT_EQ(qzl_i64(out), 2500);
    double f = 2500.0, fo;
    EXPECT_EQ(scum_AnyToF64e0(&h, &fo, &f, nullptr, 3), UNITS_OK);
    EXPECT_EQ(fo, 2.5);
    Qzl_Int32 i = 7, io;
    EXPECT_EQ(scum_AnyToI32e6(&h, &io, &i, nullptr, 3), UNITS_OK);
    EXPECT_EQ(io, 7000);
    EXPECT_EQ(scum_AnyFromI32e6(&h, &io, &i, nullptr, 9), UNITS_OK);
    EXPECT_EQ(io, 7000);
}

// ---- the engine -------------------------------------------------------------

class Convert : public ::testing::Test {
protected:
    Convert() : mem_(os_memMgrOpen("numerics", nullptr, 0, 0)), h_(scum_open(mem_, inst_scum)) {}
    ~Convert() override {
        if (h_) h_->close(h_);
        if (mem_) mem_->close(mem_);
    }
    template <typename Out, typename In>
    std::pair<Out, Qzl_Happening> conv(const Scum_ScalingUnitStruct* sudOut, Qzl_Type typeOut,
                                       const Scum_ScalingUnitStruct* sudIn, Qzl_Type typeIn, In in) {
        Out out{};
        Qzl_Happening hap = h_->convert(h_, &out, &in, typeOut, sudOut, typeIn, sudIn);
        return {out, hap};
    }
    MemoryHandle mem_;
    Scum_Handle* h_;
};

TEST_F(Convert, OpensOverTheGeneratedTable) {
    ASSERT_NE(h_, nullptr);
    EXPECT_EQ(h_->getRev(h_), 400);
    EXPECT_EQ(inst_scum->getRev(inst_scum), 400);
    EXPECT_EQ(inst_scum->_qzlRevNumber_, QZL_REV_NUMBER);
    EXPECT_EQ(inst_scum->control(inst_scum, 0, nullptr, nullptr), hap_fail);
    EXPECT_EQ(h_->isHandle, nullptr);
    EXPECT_EQ(h_->getHandle(h_, "memmgr"), mem_);
    EXPECT_EQ(h_->getHandle(h_, "other"), nullptr);
    EXPECT_EQ(h_->registerHandle(h_, "other", mem_), hap_systemError);
    EXPECT_EQ(h_->registerHandle(h_, "", mem_), hap_SCUMInvalidHandle);
    int dummy;
    EXPECT_EQ(h_->registerHandle(h_, "istate", &dummy), UNITS_OK);
    EXPECT_EQ(h_->getHandle(h_, "istate"), &dummy);
    EXPECT_EQ(h_->_mOdUlEsPaRe3_(h_), hap_systemError);

    for (int rev : {399, 500, 400, 499}) {
        Scum_InfoData table = *inst_scum;
        table._moduleRevNumber_ = rev;
        Scum_Handle* h = scum_open(mem_, &table);
        EXPECT_EQ(h != nullptr, rev / 100 == 4) << rev;
        if (h) h->close(h);
    }
}

TEST_F(Convert, TypesScalesAndSaturation) {
    EXPECT_EQ((conv<double, Qzl_Int32>(sud_std_float64, QZL_TYPE_F64, sud_std_float64, QZL_TYPE_I32, 7)),
              std::make_pair(7.0, UNITS_OK));
    auto hz = [&](double in) {
        auto r = conv<Qzl_Int64, double>(sud_v1Hz, QZL_TYPE_I64, sud_v1Hz, QZL_TYPE_F64, in);
        return std::make_pair(qzl_i64(r.first), r.second);
    };
    EXPECT_EQ(hz(2.5), std::make_pair(std::int64_t(3), UNITS_OK));
    EXPECT_EQ(hz(2.4), std::make_pair(std::int64_t(2), UNITS_OK));
    EXPECT_EQ((conv<Qzl_Int32, double>(sud_std_float64, QZL_TYPE_I32, sud_std_float64, QZL_TYPE_F64, 1e12)),
              std::make_pair(Qzl_Int32(2147483647), UNITS_OOR));
    EXPECT_EQ((conv<Qzl_Int32, double>(sud_v1Time, QZL_TYPE_I32, sud_v1Time, QZL_TYPE_F64, 1.5)),
              std::make_pair(Qzl_Int32(1500000), UNITS_OK));  // pscale 6 on both sides
    Qzl_BCD b;
    dtobcd(-42.5, &b);
    EXPECT_EQ((conv<double, Qzl_BCD>(sud_v1dBm, QZL_TYPE_F64, sud_sud_dbm, QZL_TYPE_BCD, b)),
              std::make_pair(-42.5, UNITS_OK));
}

TEST_F(Convert, RejectsTypesWithoutACast) {
    double out = 99.0, in = 1.0;
    const Qzl_Type rejected[] = {QZL_TYPE_BOOLEAN, QZL_TYPE_ENUM, QZL_TYPE_STRING, QZL_TYPE_U64,
                                 QZL_TYPE_C64,     QZL_TYPE_EBCD, Qzl_Type(200)};
    for (Qzl_Type t : rejected) {
        EXPECT_EQ(h_->convert(h_, &out, &in, t, sud_std_float64, QZL_TYPE_F64, sud_std_float64), hap_SCUMSystemError);
        EXPECT_EQ(h_->convert(h_, &out, &in, QZL_TYPE_F64, sud_std_float64, t, sud_std_float64), hap_SCUMSystemError);
    }
    // Restricted arrays: sud_sud_watt takes only f64 and bcd.
    EXPECT_EQ(h_->convert(h_, &out, &in, QZL_TYPE_I32, sud_sud_watt, QZL_TYPE_F64, sud_std_float64), hap_SCUMSystemError);
    EXPECT_EQ(h_->convert(h_, &out, &in, QZL_TYPE_F64, nullptr, QZL_TYPE_F64, sud_std_float64), hap_SCUMSystemError);
    EXPECT_EQ(out, 99.0);
}

TEST_F(Convert, PowerUnitsMeetInDbm) {
    EXPECT_EQ((conv<double, double>(sud_v1dBm, QZL_TYPE_F64, sud_v1Watt, QZL_TYPE_F64, 1.0)), std::make_pair(30.0, UNITS_OK));
    EXPECT_EQ((conv<double, double>(sud_v1Watt, QZL_TYPE_F64, sud_v1dBm, QZL_TYPE_F64, 0.0)), std::make_pair(0.001, UNITS_OK));
    EXPECT_EQ((conv<double, double>(sud_sud_watt, QZL_TYPE_F64, sud_sud_watt, QZL_TYPE_F64, 0.25)).second, UNITS_OK);
    auto zero = conv<double, double>(sud_v1dBm, QZL_TYPE_F64, sud_v1Watt, QZL_TYPE_F64, 0.0);
    EXPECT_EQ(zero, std::make_pair(0.0, UNITS_OOR));  // 0 W has no dBm value: the log argument is written
}

TEST_F(Convert, MultiplierAndOffsetSteps) {
    // The frequency descriptors reading a stand-in state vector.
    FakeIstate is;
    ASSERT_EQ(h_->registerHandle(h_, "istate", is.handle()), UNITS_OK);
    is.set(IST_std_freqMult64, qzl_mki64(2));
    is.set(IST_std_freqOffs64, qzl_mki64(1000000));

    // 10 -> 10000000 at scale 6, / 2 going in, + 1000000 going out, back at scale 0.
    EXPECT_EQ((conv<double, double>(sud_v1OffsHz, QZL_TYPE_F64, sud_v1MultHz, QZL_TYPE_F64, 10.0)),
              std::make_pair(6.0, UNITS_OK));
    EXPECT_EQ((conv<double, double>(sud_v1MultHz, QZL_TYPE_F64, sud_v1MultHz, QZL_TYPE_F64, 10.0)),
              std::make_pair(10.0, UNITS_OK));
    EXPECT_EQ((conv<double, double>(sud_v1MoffHz, QZL_TYPE_F64, sud_v1MoffHz, QZL_TYPE_F64, 10.0)),
              std::make_pair(10.0, UNITS_OK));
    auto hz = conv<Qzl_Int64, double>(sud_v1MultHz, QZL_TYPE_I64, sud_v1MoffHz, QZL_TYPE_F64, 3.0);
    EXPECT_EQ(qzl_i64(hz.first), 2);  // (3 - 1) / 2 going in, * 2 going out
    EXPECT_EQ(hz.second, UNITS_OK);

    // No state vector registered: the value passes unchanged, the output is written.
    Scum_Handle* bare = scum_open(mem_, inst_scum);
    double out = 0.0, in = 10.0;
    EXPECT_EQ(bare->convert(bare, &out, &in, QZL_TYPE_F64, sud_v1MultHz, QZL_TYPE_F64, sud_v1MultHz),
              hap_SCUMISReadFail);
    EXPECT_EQ(out, 10.0);
    bare->close(bare);
}

TEST(SudTable, DescriptorsAsGenerated) {
    EXPECT_EQ(sud_v1Hz->rscale, 3);
    EXPECT_EQ(sud_v1Hz->pscale, 0);
    EXPECT_EQ(sud_v1Time->rscale, 6);
    EXPECT_EQ(sud_v1Time->pscale, 6);
    EXPECT_EQ(sud_v1MoffHz->mod->maxIsids, 2);
    EXPECT_EQ(sud_v1MoffHz->mod->moff, scum_moffI64WithI64);
    EXPECT_EQ(sud_v1MoffHz->ud->to, scum_AnyToI64e6);
    EXPECT_EQ(sud_v1Watt->ud->from, scum_WattF64FromDbmF64);
    EXPECT_EQ(sud_std_float64->ud, nullptr);
    EXPECT_EQ(sud_std_float64->xlate->maxArraySize, 19);
    EXPECT_EQ(sud_std_float64->xlate->translateArray[QZL_TYPE_BCD], 11);
    EXPECT_EQ(sud_std_float64->xlate->translateArray[QZL_TYPE_U128], 8);
    EXPECT_EQ(sud_std_float64->xlate->translateArray[QZL_TYPE_BOOLEAN], SCUM_NO_SLOT);
    EXPECT_EQ(sud_quill_dbawF64_wattsF64->ud->maxIsids, 1);
    EXPECT_EQ(sud_quill_dbawF64_wattsF64->td, sud_freq64->td);  // both F64 restricted to f64 and bcd
    EXPECT_EQ(sud_quill_dbawF64_wattsF64->td[10].to, sud_std_float64->td[10].to);
    EXPECT_EQ(sud_sud_resolution->td[3].to != nullptr, true);  // i64 accepted
    EXPECT_EQ(sud_sud_resolution->td[2].to, nullptr);          // i32 not
}

}  // namespace
