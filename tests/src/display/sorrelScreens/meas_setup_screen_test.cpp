// The measurement set-up screen on the real framework, engine and display
// core, shown in its window as the front panel shows it: which feed fields
// the channels at hand leave usable and where the focus walks around the
// others, the focus leaving a field that becomes unusable, the recorder
// warnings, an auto recorder output made fixed by a combined feed, the
// relative reference of 0 W and the gate entry that Cancel undoes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "sorrel/display/display_globals.h"
#include "src/display/display.h"
#include "src/display/sorrelScreens/meas_setup_screen.h"
#include "src/display/undo.h"
#include "src/fpanel/screen_focus.h"
#include "sorrel/display/panel_focus.h"
#include "platform/kernel.h"
#include "src/fpanel/fpan_windows.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "tests/src/display/screen_layout.h"
#include "tests/src/display/widgets/framework_widgets_fixture.h"
#include "tests/support/popup_requests.h"
#include "tests/support/scoped_global.h"

namespace {

constexpr int TRIG_IMMEDIATE = 5, TRIG_INT1 = 0;

class MeasSetup : public WidgetsOnFramework {
protected:
    void SetUp() override {
        WidgetsOnFramework::SetUp();
        if (HasFatalFailure()) return;
        ensurePopUpManager();
        takePopUpRequests();
        display_setMeasurement(&calculate, channels);
        window.emplace(measSetupWindow, createWindow(fpWindows.rootWindow, 1, 16, 236, 208));
        setAnchor(measSetupWindow, LEFT_TOP);
        background(measSetupWindow, 16);
        writeEnum(IST_active_window, 0);
        params = std::make_unique<MeasSetupParameters>();
        params->open();
        screen = std::make_unique<MeasSetupScreen>(params.get());
    }
    void TearDown() override {
        if (screen) screen->hideScreen();
        screen.reset();
        params.reset();
        display_setMeasurement(nullptr, nullptr);
        window.reset();
        WidgetsOnFramework::TearDown();
    }
    void show() {
        screen->showScreen();
        flushSync();
    }
    void channel(channel_t c, bool peakMode, int trigger) {
        channels[c]->mode = peakMode ? PEAK_MODE : CW_MODE;
        writeEnum(IST_trig_source, trigger, c);
    }
    void noSensor(channel_t c) { channels[c]->sensor->setType(channels[c]->sensor, NO_SENSOR, KESTO, STD); }
    bool focused(CFormKeyHandler& f) { return pCurrentFormDisplay == &f; }
    void press(tSorrelEvent e) { callEventHandler(e); }

    std::optional<ScopedGlobal<DsWindow>> window;
    std::unique_ptr<MeasSetupParameters> params;
    std::unique_ptr<MeasSetupScreen> screen;
};

// The feed rules: a feed's gate and mode need a sensor on the peak path,
// the gate also a real trigger source; feed 2 and the combination need the
// combined feed function.  Down from feed 1's channel goes past what is
// unusable.
TEST_F(MeasSetup, TheChannelsAtHandChooseTheUsableFeedFields) {
    struct Case {
        const char* what;
        bool combined, aPeak;
        int aTrigger;
        bool aSensor;
        bool gate1, meas1, chan2, comb;
        bool downToChan2;
    };
    const Case cases[] = {
        {"single, A in CW", false, false, TRIG_INT1, true, false, false, false, false, false},
        {"single, A peak on a bus-like trigger", false, true, TRIG_IMMEDIATE, true, false, true, false, false, false},
        {"single, A peak triggered", false, true, TRIG_INT1, true, true, true, false, false, false},
        {"single, no sensor on A", false, true, TRIG_INT1, false, false, false, false, false, false},
        {"combined", true, true, TRIG_INT1, true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        channels[CHANNEL_A]->sensor->setType(channels[CHANNEL_A]->sensor, T_SERIES, KESTO, STD);
        if (!c.aSensor) noSensor(CHANNEL_A);
        channel(CHANNEL_A, c.aPeak, c.aTrigger);
        writeEnum(IST_feedFunction, c.combined ? 1 : 0, 0);
        show();
        EXPECT_EQ(params->m_feed1Gate.getEnabled(), c.gate1);
        EXPECT_EQ(params->m_feed1Meas.getEnabled(), c.meas1);
        EXPECT_EQ(params->m_feed2Chan.getEnabled(), c.chan2);
        EXPECT_EQ(params->m_feedComb.getEnabled(), c.comb);
        EXPECT_TRUE(focused(screen->m_feedFunc)) << "the feed function is the default field";
        screen->m_feed1Chan.setFocus();
        press(FORM_EVENT_DOWN);
        EXPECT_TRUE(focused(c.downToChan2 ? static_cast<CFormKeyHandler&>(screen->m_feed2Chan)
                                          : static_cast<CFormKeyHandler&>(screen->m_offsetCheck)));
        screen->hideScreen();
    }
}

// A focused field that becomes unusable gives the focus back to the feed
// function, its open list closed.
TEST_F(MeasSetup, AFieldMadeUnusableHandsTheFocusToTheFeedFunction) {
    channel(CHANNEL_A, true, TRIG_INT1);
    show();
    screen->m_feed1Meas.setFocus();
    press(FORM_EVENT_SELECT);   // its list opens
    ASSERT_NE(pCurrentEnumPopup, nullptr);
    channel(CHANNEL_A, false, TRIG_INT1);
    screen->updateScreen();
    EXPECT_EQ(pCurrentEnumPopup, nullptr);
    EXPECT_TRUE(focused(screen->m_feedFunc));
}

// Before a choice that does not go with recorder auto-scaling, a warning.
TEST_F(MeasSetup, RecorderWarningsBeforeTheirChoices) {
    struct Case {
        const char* what;
        int recorder, feedFunction, feed1Channel;
        CFormKeyHandler* (*field)(MeasSetupScreen&);
        std::vector<std::string> popups;
    };
    const std::string title = "popup 6 ";
    const Case cases[] = {
        {"feed 1 channel with an auto output", 2, 0, 0, [](MeasSetupScreen& s) -> CFormKeyHandler* { return &s.m_feed1Chan; },
         {title + "Do not select C or D.\nRecorder autoscaling not\napplicable for these channels"}},
        {"feed function with an auto output", 3, 0, 0, [](MeasSetupScreen& s) -> CFormKeyHandler* { return &s.m_feedFunc; },
         {title + "Do not select COMB.\nRecorder autoscaling not\napplicable for COMB Feed"}},
        {"recorder output, feed 1 on C", 0, 0, 2, [](MeasSetupScreen& s) -> CFormKeyHandler* { return &s.m_recorderOutput; },
         {title + "Do not select Auto.\nRecorder autoscaling not\napplicable for Ch C or D"}},
        {"recorder output, combined", 0, 1, 0, [](MeasSetupScreen& s) -> CFormKeyHandler* { return &s.m_recorderOutput; },
         {title + "Do not select Auto.\nRecorder autoscaling not\napplicable for COMB"}},
        {"recorder output, single on A", 0, 0, 0, [](MeasSetupScreen& s) -> CFormKeyHandler* { return &s.m_recorderOutput; }, {}},
        {"feed 2 channel", 2, 1, 0, [](MeasSetupScreen& s) -> CFormKeyHandler* { return &s.m_feed2Chan; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IstSafeWriteEnum(IST_calc_recorderOutput, c.recorder, 0);
        IstSafeWriteEnum(IST_feedFunction, c.feedFunction, 0);
        IstSafeWriteEnum(IST_calc_feedChannel, c.feed1Channel, 0);
        show();
        pCurrentFormDisplay = c.field(*screen);
        const uint32_t before = tickGet();
        EXPECT_NE(screen->onEvent(FORM_EVENT_SELECT), 0) << "the list opens after the warning";
        EXPECT_EQ(takePopUpShows(), c.popups);
        EXPECT_EQ(tickGet() - before, c.popups.empty() ? 0u : 50u * 10u) << "5 s of the task";
        screen->hideScreen();
    }
}

// A combined feed with "Auto 2" makes it "2" and turns recorder 2's
// auto-scaling off, with direct writes.
TEST_F(MeasSetup, CombinedWithAnAutoOutputMakesItFixed) {
    struct Case {
        int output, fixed, recorder;
    };
    for (const Case& c : {Case{3, 1, 1}, Case{2, 0, 0}}) {
        IstSafeWriteEnum(IST_calc_recorderOutput, c.output, 0);
        IstSafeWriteBool(IST_recorderAutoScale, 1, c.recorder);
        show();
        writeEnum(IST_feedFunction, 1, 0);
        screen->updateFeedFunc(true);
        EXPECT_EQ(readEnum(IST_calc_recorderOutput, 0), c.fixed);
        EXPECT_EQ(readBool(IST_recorderAutoScale, c.recorder), 0);
        writeEnum(IST_feedFunction, 0, 0);
        screen->hideScreen();
    }
}

// A relative reference of 0 W: "inf dBm" in logarithmic units, "0.00 W" in
// linear ones.
TEST_F(MeasSetup, ARelativeReferenceOfZero) {
    IstSafeWriteFloat64(IST_calc_rel_mag_watts, 0, 0);
    for (auto [units, text] : {std::pair{DBM, "inf dBm"}, std::pair{WATTS, "0.00 W"}}) {
        SCOPED_TRACE(text);
        IstSafeWriteEnum(IST_meas_units, units, 0);
        show();
        screen->updateScreen();
        EXPECT_EQ(itemText(screen->m_relativeValue.getTextTag()), text);
        screen->hideScreen();
    }
}

// Gate entry saves the gate number for Cancel (not the feed's channel at
// the same element); Cancel gives it back.
TEST_F(MeasSetup, CancelOfAGateEntryRestoresTheGate) {
    channel(CHANNEL_A, true, TRIG_INT1);
    IstSafeWriteUint8(IST_calc_gateNumber, 2, 0);
    show();
    screen->m_feed1Gate.setFocus();
    EXPECT_EQ(screen->onEvent(FORM_EVENT_SELECT), 0);
    EXPECT_EQ(fpWindows.currentAFIstate, IST_calc_gateNumber);
    EXPECT_EQ(screen->OldGate(), 2);
    EXPECT_EQ(menuHandle->getMenu(menuHandle), MENU_enterCancelTerminationMenu);
    IstSafeWriteUint8(IST_calc_gateNumber, 4, 0);
    display_restoreCurrentIState();
    EXPECT_EQ(istRead<Qzl_UInt8>(IST_calc_gateNumber, 0, QZL_TYPE_U8, 0), 2);
    EXPECT_EQ(readEnum(IST_calc_feedChannel, 0), 0) << "feed 1 stays on A";
}

// A parser task changes the offset and the feed function while the
// front-panel task walks the screen and the display task refreshes it:
// every coupling reaches the screen or is taken up at its next entry, and
// the screen ends in step with the state.
TEST_F(MeasSetup, AParserChangesTheScreenWhileThePanelWalksItAndTheDisplayDraws) {
    channel(CHANNEL_A, true, TRIG_INT1);
    channel(CHANNEL_B, true, TRIG_INT1);
    show();
    struct Run {
        std::atomic<int> done{0};
    } run;
    constexpr int kRounds = 40;
    auto parser = [](long a, long, long, long, long, long, long, long, long, long) -> int {
        auto* r = reinterpret_cast<Run*>(a);
        for (int i = 0; i < kRounds; ++i) {
            IstSafeWriteFloat64(IST_calc_gain_mag, i, 0);
            IstSafeWriteBool(IST_calc_gain_state, i % 2, 0);
            IstSafeWriteEnum(IST_feedFunction, i % 2, 0);
            taskDelay(1);
        }
        ++r->done;
        return 0;
    };
    auto panel = [](long a, long, long, long, long, long, long, long, long, long) -> int {
        auto* r = reinterpret_cast<Run*>(a);
        const FormKey walk[] = {FormKey::Down, FormKey::Right, FormKey::Down, FormKey::Up, FormKey::Left};
        for (int i = 0; i < kRounds; ++i) {
            widgetScreenFocus().navigate(walk[i % 5]);
            taskDelay(1);
        }
        ++r->done;
        return 0;
    };
    auto disp = [](long a, long, long, long, long, long, long, long, long, long) -> int {
        auto* r = reinterpret_cast<Run*>(a);
        for (int i = 0; i < kRounds; ++i) {
            measSetupScreen->updateScreen();
            taskDelay(1);
        }
        ++r->done;
        return 0;
    };
    ScopedGlobal<MeasSetupScreen*> instance(measSetupScreen, screen.get());
    ScopedGlobal<ScreenFocus*> focus(screenFocus, &widgetScreenFocus());
    taskSpawn("tParse", 150, 0, 20000, parser, reinterpret_cast<long>(&run));
    taskSpawn("tFpanWalk", 140, 0, 20000, panel, reinterpret_cast<long>(&run));
    taskSpawn("tDispDraw", 145, 0, 20000, disp, reinterpret_cast<long>(&run));
    while (run.done < 3) taskDelay(5);
    screen->updateScreen();
    const bool combined = readEnum(IST_feedFunction, 0) == 1;
    EXPECT_EQ(params->m_feed2Chan.getEnabled(), combined);
    EXPECT_EQ(params->m_offsetValue.getEnabled(), readBool(IST_calc_gain_state, 0) != 0);
    EXPECT_NE(pCurrentFormDisplay, nullptr);
}

// The heads of the feed rows: each a text of its own over its field, clear
// of the next head, and the screen's texts inside their frames.
TEST_F(MeasSetup, EachFeedHeadStandsOverItsField) {
    show();
    const ScreenLayoutModel layout = screenLayout(tagToPtr(fpWindows.rootWindow));
    EXPECT_EQ(layoutFaults(layout), std::vector<std::string>{});
    for (const char* head : {"Chan", "Gate", "Meas", "Combination"}) {
        SCOPED_TRACE(head);
        const auto run = std::find_if(layout.runs.begin(), layout.runs.end(),
                                      [&](const TextRun& r) { return r.text == head; });
        ASSERT_NE(run, layout.runs.end()) << "no text of its own";
        const int middle = (run->ink.left + run->ink.right) / 2;
        const bool over = std::any_of(layout.frames.begin(), layout.frames.end(), [&](const Frame& f) {
            return f.drawn && f.box.top > run->ink.bottom && f.box.top - run->ink.bottom <= 8 &&
                   f.box.left <= middle && middle <= f.box.right;
        });
        EXPECT_TRUE(over) << "over no field, at " << run->ink.show();
    }
}

// Each choice of Hold in one box, no nearer its right edge than its left:
// the value is left-aligned, and "Off" once stood a pixel off the right.
TEST_F(MeasSetup, EachHoldChoiceStandsInOneBox) {
    const char* const choices[] = {"Off", "Min", "Max"};
    std::vector<Rect> boxes;
    for (int hold = 0; hold < 3; ++hold) {
        SCOPED_TRACE(choices[hold]);
        IstSafeWriteEnum(IST_meas_hold, hold, 0);
        show();
        const ScreenLayoutModel layout = screenLayout(tagToPtr(fpWindows.rootWindow));
        const auto run = std::find_if(layout.runs.begin(), layout.runs.end(), [&](const TextRun& r) {
            return r.text == choices[hold] && r.ink.top > 150 && r.ink.bottom < 170;
        });
        ASSERT_NE(run, layout.runs.end());
        const auto box = std::find_if(layout.frames.begin(), layout.frames.end(), [&](const Frame& f) {
            return f.drawn && f.box.holds(run->ink);
        });
        ASSERT_NE(box, layout.frames.end());
        const int left = run->ink.left - box->box.left - 1, right = box->box.right - run->ink.right - 1;
        EXPECT_GE(right, left) << run->ink.show() << " in " << box->box.show();
        boxes.push_back(box->box);
        screen->hideScreen();
    }
    for (const Rect& b : boxes) EXPECT_EQ(b.show(), boxes.front().show());
}

}  // namespace
