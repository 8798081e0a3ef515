// The small CCDF screen and its collection on the real framework, engine and
// display core, shown in its window, with the CCDF controllers' answers
// scripted: a change of a read-out point answers it and blanks the other
// results, a new result of the table fills all four texts, a level or
// probability that is not a number shows dashes, counts are in millions,
// entry edits the channel shown, and channels C and D (no element, no
// controller) show nothing and take no write.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "include/channel.h"
#include "sorrel/display/display_globals.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/display/display.h"
#include "src/display/sorrelScreens/small_ccdf_screen.h"
#include "src/display/sorrelScreens/sorrel_displays.h"
#include "src/fpanel/fpan_screens.h"
#include "src/meas/meas_state.h"
#include "tests/src/display/widgets/framework_widgets_fixture.h"
#include "tests/support/popup_requests.h"
#include "tests/support/scoped_global.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The controllers' answers as a test sets them, and what they were asked.
struct Script {
    bool valid = true;
    float level = 0, probability = 0;
    resultsTable_t table{};
    float askedPercent = -1, askedDb = -1;
    CCDFCtrl* askedOf = nullptr;
};
Script script;

// The four result texts of a channel.
struct Texts {
    std::string dB, per, sample, elapsed;
    bool operator==(const Texts&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Texts& t) {
    return o << '"' << t.dB << "\" \"" << t.per << "\" \"" << t.sample << "\" \"" << t.elapsed << '"';
}

class SmallCcdf : public WidgetsOnFramework {
protected:
    void SetUp() override {
        WidgetsOnFramework::SetUp();
        if (HasFatalFailure()) return;
        script = Script{};
        answers.emplace(smallCcdfAnswers, SmallCcdfAnswers{
                                              [](CCDFCtrl* c, bool, float pct, float* dB) {
                                                  script.askedOf = c, script.askedPercent = pct;
                                                  if (script.valid) *dB = script.level;
                                                  return script.valid;
                                              },
                                              [](CCDFCtrl* c, bool, float dB, float* pct) {
                                                  script.askedOf = c, script.askedDb = dB;
                                                  if (script.valid) *pct = script.probability;
                                                  return script.valid;
                                              },
                                              [](CCDFCtrl*, bool, resultsTable_t* out) {
                                                  if (script.valid) *out = script.table;
                                                  return script.valid;
                                              },
                                          });
        window.emplace(smallCCDFWindow, createWindow(root, 2, 17, 116, 60));
        setAnchor(smallCCDFWindow, LEFT_TOP);
        background(smallCCDFWindow, 16);
        feeds.emplace(fpWindows.traceFeed[0], TRACE_FEED_CHA);
        active.emplace(fpWindows.active_window, UPPER_WINDOW);
        params = std::make_unique<SmallCCDFParamCollection>();
        params->open();
        screen = std::make_unique<SmallCCDFScreen>(params.get());
        instance.emplace(smallCCDFScreen, screen.get());
    }
    void TearDown() override {
        if (screen) screen->hideScreen();
        instance.reset();
        screen.reset();
        params.reset();
        active.reset();
        feeds.reset();
        window.reset();
        answers.reset();
        WidgetsOnFramework::TearDown();
    }
    void writePoint(const Is_IdStruct* v, int channel, double value) {
        is->safeWrite(is, v, &value, channel, QZL_TYPE_F64);
    }
    void show() {
        screen->showScreen();
        flushSync();
    }
    Texts texts(int channel) {
        return {params->display_dB_param.text(channel), params->display_per_param.text(channel),
                params->display_sample_param.text(channel), params->display_elapsed_param.text(channel)};
    }
    static std::string shown(CTextDisplay& t) { return itemText(t.getTextTag()); }

    std::optional<ScopedGlobal<SmallCcdfAnswers>> answers;
    std::optional<ScopedGlobal<DsWindow>> window;
    std::optional<ScopedGlobal<traceFeed_t>> feeds;
    std::optional<ScopedGlobal<window_t>> active;
    std::unique_ptr<SmallCCDFParamCollection> params;
    std::unique_ptr<SmallCCDFScreen> screen;
    std::optional<ScopedGlobal<SmallCCDFScreen*>> instance;
};

// A change of either point of channel A answers it from A's controller and
// blanks the other results; the percent and dB asked are the points x 100.
TEST_F(SmallCcdf, APointChangedAnswersItAndBlanksTheOthers) {
    struct Case {
        const char* what;
        const Is_IdStruct* point;
        double value;
        float level, probability;
        Texts want;
    };
    const Case cases[] = {
        {"a probability", IST_ccdf_yscalePer, 0.05, 3.25f, 0, {": 3.250 dB", ": --- ", ": --- ", ": --- "}},
        {"a probability, not a number", IST_ccdf_yscalePer, 0.1, kNaN, 0, {": ---", ": --- ", ": --- ", ": --- "}},
        {"a level", IST_ccdf_xscaledB, 0.03, 0, 12.5f, {": --- ", ": 12.500 %", ": --- ", ": --- "}},
        {"a level, not a number", IST_ccdf_xscaledB, 0.04, 0, kNaN, {": --- ", ": ---", ": --- ", ": --- "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script.level = c.level;
        script.probability = c.probability;
        writePoint(c.point, CHANNEL_A, c.value);
        EXPECT_EQ(texts(CHANNEL_A), c.want);
        EXPECT_EQ(script.askedOf, channels[CHANNEL_A]->ccdf);
        const float asked = c.point == IST_ccdf_yscalePer ? script.askedPercent : script.askedDb;
        EXPECT_FLOAT_EQ(asked, float(c.value * 100.0));
        EXPECT_EQ(texts(CHANNEL_B), (Texts{})) << "B left alone";
    }
}

// Without a controller on the channel shown nothing changes.
TEST_F(SmallCcdf, WithoutAControllerNoTextChanges) {
    ScopedGlobal<CCDFCtrl*> none(channels[CHANNEL_A]->ccdf, nullptr);
    writePoint(IST_ccdf_yscalePer, CHANNEL_A, 0.2);
    writePoint(IST_ccdf_xscaledB, CHANNEL_A, 0.02);
    EXPECT_EQ(texts(CHANNEL_A), (Texts{}));
    EXPECT_EQ(script.askedOf, nullptr);
}

// A new result of the table: all four texts of the channel, dashes for what
// is not a number, counts in millions; for C nothing.
TEST_F(SmallCcdf, ANewResultFillsTheFourTexts) {
    struct Case {
        const char* what;
        bool valid;
        float level, probability;
        uint64_t total, counted;
        Texts want;
    };
    const Case cases[] = {
        {"numbers", true, 4.5f, 0.125f, 25000000, 12345678, {": 4.500 dB", ": 0.125 %", ":    25M ", ":    12M "}},
        {"not numbers, counts below a million", true, kNaN, kNaN, 999999, 0, {":  ---", ":  ---", ":     0M ",
                                                                                ":     0M "}},
        {"no valid result", false, 9, 9, 5000000, 5000000, {": 0.000 dB", ": 0.000 %", ":     0M ", ":     0M "}},
    };
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script.valid = c.valid;
        script.level = c.level;
        script.probability = c.probability;
        script.table.TotalSamples = c.total;
        script.table.sampleCount = c.counted;
        screen->updatescreen(CHANNEL_A);
        EXPECT_EQ(texts(CHANNEL_A), c.want);
        flushSync();
        EXPECT_EQ(shown(screen->m_display_dB.value), c.want.dB);
        EXPECT_EQ(shown(screen->m_display_per.value), c.want.per);
        EXPECT_EQ(shown(screen->m_display_sample.value), c.want.sample);
        EXPECT_EQ(shown(screen->m_display_elapsed.value), c.want.elapsed);
    }
    const Texts a = texts(CHANNEL_A);
    script.askedOf = nullptr;
    screen->updatescreen(CHANNEL_C);
    EXPECT_EQ(script.askedOf, nullptr);
    EXPECT_EQ(texts(CHANNEL_A), a);
}

// Each draw shows the channel of the active window's half: its trace feed.
TEST_F(SmallCcdf, TheChannelShownIsTheActiveHalfsTraceFeed) {
    struct Case {
        window_t active;
        traceFeed_t upper, lower;
        int shown;
    };
    ScopedGlobal<traceFeed_t> lower(fpWindows.traceFeed[1]);
    const Case cases[] = {{UPPER_WINDOW, TRACE_FEED_CHB, TRACE_FEED_CHA, 1},
                          {UPPER_BOTTOM_WINDOW, TRACE_FEED_CHA, TRACE_FEED_CHB, 0},
                          {LOWER_WINDOW, TRACE_FEED_CHA, TRACE_FEED_CHB, 1},
                          {LOWER_BOTTOM_WINDOW, TRACE_FEED_CHB, TRACE_FEED_CHD, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        fpWindows.active_window = c.active;
        fpWindows.traceFeed[0] = c.upper;
        fpWindows.traceFeed[1] = c.lower;
        screen->draw();
        EXPECT_EQ(readI32(IST_ist_traceChannel), c.shown);
    }
}

// Entry edits the channel shown (here B, with the input-settings channel A):
// saved for Cancel, its termination softkeys, its active function on B.  On
// C the fields are blank and select starts nothing.
TEST_F(SmallCcdf, EntryEditsTheChannelShown) {
    struct Case {
        const char* what;
        bool level;
        const Is_IdStruct* saved;
        const Fp2_MenuData* menu;
        Fp2_AFPtr af;
    };
    const Case cases[] = {
        {"the probability", false, IST_ccdf_yscalePer, MENU_percentTerminationMenu, AFUN_afun_ccdf_yscalePer},
        {"the level", true, IST_ccdf_xscaledB, MENU_dbTerminationMenu, AFUN_afun_ccdf_xscaledB},
    };
    writeEnum(IST_inputSettingsChannel, 0);
    fpWindows.traceFeed[0] = TRACE_FEED_CHB;
    show();
    EXPECT_EQ(pCurrentFormDisplay, &screen->yScalePer) << "the probability is the default field";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (c.level ? screen->xScaledB : screen->yScalePer).setFocus();
        EXPECT_TRUE(screen->numericFieldFocused());
        EXPECT_EQ(screen->onEvent(FORM_EVENT_SELECT), 0);
        EXPECT_EQ(fpWindows.currentAFIstate, c.saved);
        EXPECT_EQ(fpWindows.currentAFIndex, 1);
        EXPECT_EQ(menuHandle->getMenu(menuHandle), c.menu);
        EXPECT_TRUE(afHandle->isAFActive(afHandle, c.af, kScreenEditRoles));
        const Qzl_IntAlign* subops = afHandle->getActiveSubop(afHandle, FP2_ROLE_KEYPAD);
        ASSERT_NE(subops, nullptr);
        EXPECT_EQ(subops[0], 2);
    }
    screen->hideScreen();

    writePoint(IST_ccdf_yscalePer, CHANNEL_A, 0.25);
    writePoint(IST_ccdf_yscalePer, CHANNEL_B, 0.5);
    fpWindows.traceFeed[0] = TRACE_FEED_CHC;
    fpWindows.currentAFIstate = nullptr;
    show();
    EXPECT_EQ(shown(screen->yScalePer.value), " ");
    EXPECT_EQ(shown(screen->xScaledB.value), " ");
    screen->yScalePer.setFocus();
    EXPECT_EQ(screen->onEvent(FORM_EVENT_SELECT), 0);
    EXPECT_EQ(fpWindows.currentAFIstate, nullptr) << "nothing saved on C";
    params->yScalePerParam.set(3, 0.75);
    EXPECT_DOUBLE_EQ(readF64(IST_ccdf_yscalePer, 0), 0.25);
    EXPECT_DOUBLE_EQ(readF64(IST_ccdf_yscalePer, 1), 0.5);
}

// Through the screens' manager, as the expanded table reaches the screen:
// run and stop reach it, another state changes nothing, and a new result
// of a channel fills that channel's texts.
TEST_F(SmallCcdf, TheManagerForwardsRunStopAndResults) {
    ScopedGlobal<ISmallCCDFScreen* (*)()> maker(FpanMade<ISmallCCDFScreen>::maker);
    static SmallCCDFScreen* made;
    made = screen.get();
    FpanMade<ISmallCCDFScreen>::maker = []() -> ISmallCCDFScreen* { return made; };
    std::unique_ptr<SorrelDisplays> manager(sorrelDisplays_create());
    ASSERT_EQ(FpanMade<ISmallCCDFScreen>::get(), screen.get());
    struct Case {
        int reported;
        bool running;
    };
    for (const Case& c : {Case{0, false}, Case{2, false}, Case{1, true}, Case{-1, true}, Case{0, false}}) {
        manager->statusSmallCCDFWindow(c.reported);
        EXPECT_EQ(screen->traceStatus(), c.running) << c.reported;
    }
    script.level = 2.0f;
    manager->updateSmallCCDFWindow(CHANNEL_B);
    EXPECT_EQ(params->display_dB_param.text(CHANNEL_B), ": 2.000 dB");
    EXPECT_EQ(params->display_dB_param.text(CHANNEL_A), "");
    FpanMade<ISmallCCDFScreen>::forget();
}

TEST_F(SmallCcdf, UpAndDownMoveBetweenTheFieldsLeftAndRightStay) {
    struct Case {
        tSorrelEvent key;
        bool fromLevel, toLevel;
    };
    const Case cases[] = {{FORM_EVENT_UP, false, true}, {FORM_EVENT_DOWN, false, true}, {FORM_EVENT_UP, true, false},
                          {FORM_EVENT_DOWN, true, false}, {FORM_EVENT_LEFT, true, true},
                          {FORM_EVENT_RIGHT, false, false}};
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << (c.fromLevel ? " from the level" : " from the probability"));
        (c.fromLevel ? screen->xScaledB : screen->yScalePer).setFocus();
        callEventHandler(c.key);
        EXPECT_EQ(pCurrentFormDisplay, c.toLevel ? &screen->xScaledB : &screen->yScalePer);
    }
}

}  // namespace
