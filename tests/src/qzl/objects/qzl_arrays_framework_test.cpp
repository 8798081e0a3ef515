// The bound arrays on the real framework, bound as screens bind them: a set
// runs the real command and the change comes back through the front-panel
// groups' change signal; indices outside a variable touch no state; texts
// and the editor come from the front-panel engine.
#include <gtest/gtest.h>

#include <cstring>

#include "sorrel/basic/qzl_arrays.h"
#include "tests/sorrel/basic/counting_observer.h"
#include "tests/src/qzl/objects/framework_fixture.h"
#include "tests/sorrel/basic/recording_handles.h"

namespace {
class BoundObjects : public SorrelFramework {
protected:
    void SetUp() override {
        SorrelFramework::SetUp();
        if (HasFatalFailure()) return;
        channel.setQzlHandles(handles);
        channel.setIstate(&IST_ist_channel);
        trig.setQzlHandles(handles);
        trig.setIstate(&IST_trig_source, 4);
        trig.setFcode(&FCOD_trig_source);
        trig.setAfun(&AFUN_trigSource);
        trig.setpIndex(&channel, &channel, &channel);
        watcher.watch(&trig);
        peakBoth();
        ask("TRIG2:SOUR EXT");
        ext = trig.get(1);
        ask("TRIG2:SOUR INT1");
        int1 = trig.get(1);
        ASSERT_NE(ext, int1);
        errors();
        watcher.updates = 0;
    }

    CQzlInt32Obj channel;
    CQzlEnumArrayObj trig;
    CountingObserver watcher;
    int ext = 0, int1 = 0;
};

TEST_F(BoundObjects, SetRunsTheCommandAndTheGroupSignalTellsTheObservers) {
    trig.set(1, ext);
    EXPECT_EQ(ask("TRIG2:SOUR?"), "EXT");
    EXPECT_GE(watcher.updates, 1);
    const int told = watcher.updates;
    trig.set(1, ext);  // equal: nothing sent, nothing signalled
    EXPECT_EQ(watcher.updates, told);
    ask("TRIG2:SOUR INT1");  // a command on the connection reaches them the same way
    EXPECT_GT(watcher.updates, told);
    EXPECT_EQ(trig.get(1), int1);
    EXPECT_TRUE(errors().empty());
}

TEST_F(BoundObjects, ARefusedSetChangesNothingAndTellsNobody) {
    const auto before = groups();
    trig.set(1, 12345);
    EXPECT_EQ(groups(), before);
    EXPECT_EQ(watcher.updates, 0);
    errors();
}

TEST_F(BoundObjects, ADirectWriteStillCouples) {
    trig.evaluateValue(false);
    trig.set(1, ext);
    EXPECT_EQ(ask("TRIG2:SOUR?"), "EXT");
    EXPECT_GE(watcher.updates, 1);
}

TEST_F(BoundObjects, TheIndexObjectChoosesTheElement) {
    channel.write(1);  // the index variable couples too: the array tells its observers
    EXPECT_GE(watcher.updates, 1);
    EXPECT_EQ(channel.get(), 1);
    EXPECT_EQ(trig.get(), trig.get(1));
    trig.set(ext);  // the scalar view: the element at the current index
    EXPECT_EQ(ask("TRIG2:SOUR?"), "EXT");
}

TEST_F(BoundObjects, ElementTextsAreTheEnginesOwn) {
    struct Row {
        tIndex i;
        std::string text;
    };
    const Row rows[] = {{0, engineFormat(AFUN_trigSource, 1, 1)},
                        {3, engineFormat(AFUN_trigSource, 1, 4)},
                        {4, ""},
                        {-1, ""}};
    for (const Row& r : rows) EXPECT_EQ(trig.getString(r.i), r.text) << r.i;
    CQzlEnumArrayObj unformatted;
    unformatted.setQzlHandles(handles);
    unformatted.setIstate(&IST_trig_source, 4);
    EXPECT_STREQ(unformatted.getString(0), "ERROR");
}

TEST_F(BoundObjects, ActivateAndDeactivateTheEnginesActiveFunctionAndMenu) {
    Fp2_AFHandle af = handles->Fp2AF();
    Fp2_MenuHandle menu = handles->Fp2Menu();
    const Fp2_MenuData* before = menu->getMenu(menu);
    trig.setEditMenu(&MENU_batteryWarningTerminationMenu);
    trig.activate();
    EXPECT_EQ(af->getAFPtr(af, FP2_ROLE_KEYPAD), AFUN_trigSource);
    EXPECT_EQ(menu->getMenu(menu), MENU_batteryWarningTerminationMenu);
    trig.deactivate();
    EXPECT_NE(af->getAFPtr(af, FP2_ROLE_KEYPAD), AFUN_trigSource);
    EXPECT_EQ(menu->getMenu(menu), before);

    trig.activate();
    af->activate(af, AFUN_OffsetOnOff, FP2_ROLE_ALL, &fp2_useTables);
    menu->menu(menu, MENU_presetTerminationMenu);
    trig.deactivate();  // another took over: nothing popped
    EXPECT_EQ(af->getAFPtr(af, FP2_ROLE_KEYPAD), AFUN_OffsetOnOff);
    EXPECT_EQ(menu->getMenu(menu), MENU_presetTerminationMenu);
}

// Element indices outside the bound elements or the variable read the
// default and leave every state group as it was.
TEST_F(SorrelFramework, IndicesOutsideTouchNoState) {
    CQzlBooleanArrayObj gain;
    gain.setQzlHandles(handles);
    gain.setIstate(&IST_sense_corr_gain2_state, 4);
    gain.setFcode(&FCOD_fcod_sense_corr_gain2_state);
    CQzlFloat64ArrayObj mag;
    mag.setQzlHandles(handles);
    mag.setIstate(&IST_sense_corr_gain2_mag, 4);
    CQzlEnumArrayObj source;
    source.setQzlHandles(handles);
    source.setIstate(&IST_trig_source, 4);
    source.setFcode(&FCOD_trig_source);
    CQzlInt32ArrayObj wide;  // more elements bound than the variable has
    wide.setQzlHandles(handles);
    wide.setIstate(&IST_sense_corr_gain2_mag, 6);

    const auto before = groups();
    EXPECT_FALSE(gain.get(4));
    gain.set(4, true);
    gain.set(-1, true);
    EXPECT_EQ(mag.get(0), 666.0);
    EXPECT_EQ(mag.get(5), 666.0);
    mag.set(0, 1.0);
    mag.set(5, 1.0);
    source.set(-1, 2);
    source.evaluateValue(false);
    source.set(4, 2);
    wide.set(5, 7);
    EXPECT_EQ(groups(), before);

    // The minimum loops write the elements inside only.
    CQzlEnumArrayObj many;
    many.setQzlHandles(handles);
    many.setIstate(&IST_trig_source, 6);
    many.evaluateValue(false);
    Qzl_GenericEnum saved[4];
    for (int k = 0; k < 4; ++k) saved[k] = many.get(k);
    many.setMin(1000);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(many.get(k), 1000);
    for (int k = 0; k < 4; ++k) writeEnum(IST_trig_source, saved[k], k);
    EXPECT_EQ(groups(), before);
    errors();
}

TEST_F(SorrelFramework, BooleanArraySetsThroughTheCommand) {
    CQzlBooleanArrayObj gain;
    gain.setQzlHandles(handles);
    gain.setIstate(&IST_sense_corr_gain2_state, 4);
    gain.setFcode(&FCOD_fcod_sense_corr_gain2_state);
    CountingObserver o;
    o.watch(&gain);
    ask("SENS2:CORR:GAIN2:STAT OFF");
    o.updates = 0;
    gain.set(1, true);
    EXPECT_EQ(ask("SENS2:CORR:GAIN2:STAT?"), "1");
    EXPECT_TRUE(gain.get(1));
    EXPECT_GE(o.updates, 1);
    const int told = o.updates;
    gain.set(1, true);
    EXPECT_EQ(o.updates, told);
    EXPECT_TRUE(errors().empty());
}

TEST_F(SorrelFramework, ArrayRequestsCarryTheElementsSubop) {
    RecordingHandles rec(is);
    CQzlBooleanArrayObj gain;
    gain.setQzlHandles(&rec);
    gain.setIstate(&IST_sense_corr_gain2_state, 4);
    const Se_Fcode fcode = FCOD_fcod_sense_corr_gain2_state;
    gain.setFcode(&fcode);
    const bool was = gain.get(1);
    gain.set(1, !was);
    ASSERT_EQ(rec.requests.size(), 1u);
    EXPECT_EQ(rec.requests[0].subops, (std::vector<int>{2}));
    EXPECT_EQ(rec.requests[0].eom, 0);
    CQzlEnumArrayObj source;
    source.setQzlHandles(&rec);
    source.setIstate(&IST_trig_source, 4);
    source.setFcode(&fcode);
    source.set(2, source.get(2) + 1);
    ASSERT_EQ(rec.requests.size(), 2u);
    EXPECT_EQ(rec.requests[1].subops, (std::vector<int>{3}));
    EXPECT_EQ(rec.requests[1].eom, 1);
}

TEST_F(SorrelFramework, ArraysMinimumAndDirectElements) {
    CQzlInt32ArrayObj counts;  // over a Float64 variable: every access refused
    counts.setQzlHandles(handles);
    counts.setIstate(&IST_sense_corr_gain2_mag, 4);
    EXPECT_EQ(counts.get(1), 666);
    CQzlFloat64ArrayObj mag;
    mag.setQzlHandles(handles);
    mag.setIstate(&IST_sense_corr_gain2_mag, 4);
    const double values[] = {3, 7, 4, 9};
    for (int i = 1; i <= 4; ++i) mag.set(i, values[i - 1]);
    EXPECT_EQ(readF64(IST_sense_corr_gain2_mag, 0), 3.0);
    mag.setMin(5);
    std::vector<double> now;
    for (int i = 1; i <= 4; ++i) now.push_back(mag.get(i));
    EXPECT_EQ(now, (std::vector<double>{5, 7, 5, 9}));
}

}  // namespace
