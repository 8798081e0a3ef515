// The measurement windows on the display core: the numeric kinds' reading,
// units and labels under the update gate and settings changes, the screens
// they switch between, the analogue meter's limits and needle, and the
// trigger icons; all read back through the display core's items (text,
// font, place, shown).
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "include/ist_safe_write.h"
#include "platform/kernel.h"
#include "src/display/display.h"
#include "src/display/iconfactory.h"
#include "src/display/measwnd.h"
#include "src/display/display_task.h"
#include "src/display/old_model_services.h"
#include "src/display/panel_services.h"
#include "src/display/velloch.h"
#include "src/display/window_helpers.h"
#include "src/display/window_items.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/display_fixture.h"
#include "tests/src/meas/calc_fixture.h"
#include "tests/support/scoped_global.h"
#include "tests/support/window_screen.h"

namespace {

// Results are passed to the windows in watts, through the function pointers that each window
// object carries, and the outcome is read back from the display items. The MeasWindows fixture
// starts with both halves single numeric and the upper window in dBm at resolution 3; Meter turns
// the upper half into the analogue meter. Pop-up state, the update hold and the state table are
// shared by all windows, so the fixture clears the first two after each test. Calls that end in an
// assertion report run in tasks of their own, because the report suspends its caller.
double dbmToWatts(double dbm) { return std::pow(10.0, (dbm - 30) / 10); }
FontId fontOf(Item i) { return peekFont(tagToPtr(i)); }
// Not hidden itself (its window may be).
bool ownShown(Item i) { return i != 0 && (peekFlags(tagToPtr(i)) & obDirectHide) == 0; }
// The x of an item's bottom centre from its parent window's left edge.
int centreX(Item i) {
    // Node positions are screen coordinates, so the parent's left edge is taken off. The halving
    // drops a remainder: an item at 17, 9 wide, in a parent at 0 has its centre at 17 + 4 = 21.
    // Hence the tests allow one pixel.
    const DsNode* n = tagToPtr(i);
    return n->ulc.x + n->dx / 2 - n->parent->ulc.x;
}

class MeasWindows : public CalcFixture {
protected:
    void SetUp() override {
        fonts_.emplace();
        CalcFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before the display is used.
        if (HasFatalFailure()) return;
        for (int half : {0, 1}) display_setWindowFormat(half, SINGLE_NUMERIC);
        IstSafeWriteEnum(IST_meas_units, DBM, UPPER_WINDOW);
        IstSafeWriteUint16(IST_disp_wind_res_uint16, 3, UPPER_WINDOW);
    }
    // Runs after a failed test too, so a pop-up or update hold left on midway does not freeze the
    // windows of the next test. The fonts go last, the reverse of SetUp.
    void TearDown() override {
        setPopUpShown(false);
        fpWindows.dontUpdateMeasurement = false;
        CalcFixture::TearDown();
        fonts_.reset();
    }
    // Looked up at each call, because a change of window format can put another object at this
    // index; a pointer taken before the change should not be used after it.
    MeasWndInst_t* upper() { return display->meas_window[UPPER_WINDOW]; }
    std::string units() { return velloch_textOf(unitsItem(upper())); }
    std::optional<InstalledFonts> fonts_;
};

TEST_F(MeasWindows, NumericReadingsFollowTheGateAndSettingsChanges) {
    MeasWndInst_t* m = upper();
    ASSERT_EQ(m->windowType, WND_SINGLE_NUMERIC);
    // The last argument tells a new result (false) from a settings change (true). A new result
    // redraws number and unit; a settings change redraws the unit and leaves the number.
    m->updateMeasurement(m, dbmToWatts(-12.3456), false);
    EXPECT_EQ(readingShown(UPPER_WINDOW), "-12.35");
    EXPECT_EQ(units(), "dBm");
    EXPECT_EQ(fontOf(readingItem(m)), FONT_NUMERIC_READING);
    EXPECT_EQ(fontOf(unitsItem(m)), FONT_UNITS);
    EXPECT_TRUE(itemShown(readingItem(m)));
    // A settings change keeps the reading and shows the new units.
    IstSafeWriteEnum(IST_meas_units, WATTS, UPPER_WINDOW);
    m->updateMeasurement(m, 0.5, true);
    // The old dBm number stands beside the new unit until the next result arrives.
    EXPECT_EQ(readingShown(UPPER_WINDOW), "-12.35");
    EXPECT_EQ(units(), "mW");
    m->updateMeasurement(m, 0.5, false);
    EXPECT_EQ(readingShown(UPPER_WINDOW), " 500");
    // Nothing changes under a pop-up or while updates are held; the next result after shows.
    setPopUpShown(true);
    m->updateMeasurement(m, 2.5, false);
    // The reset obeys the same gate as the results: under the pop-up it does not put the dashes
    // up.
    m->resetMeasurement(m);
    EXPECT_EQ(readingShown(UPPER_WINDOW), " 500");
    setPopUpShown(false);
    fpWindows.dontUpdateMeasurement = true;
    m->updateMeasurement(m, 2.5, false);
    EXPECT_EQ(readingShown(UPPER_WINDOW), " 500");
    fpWindows.dontUpdateMeasurement = false;
    // Results that came while the gate was shut were dropped, not queued; 2.5 W shows because it
    // is sent again.
    m->updateMeasurement(m, 2.5, false);
    EXPECT_EQ(readingShown(UPPER_WINDOW), " 2.50");
    EXPECT_EQ(units(), "W");
    m->resetMeasurement(m);
    EXPECT_EQ(readingShown(UPPER_WINDOW), "------");
    // The reset replaces the number by dashes and leaves the last unit, prefix included.
    EXPECT_EQ(units(), "W");
}

TEST_F(MeasWindows, EachNumericKindReadsInItsFont) {
    struct Case {
        windowFormat_t upperFormat;
        displayFormat_t screen;
        measWndType_t kind;
        FontId font;
    };
    const Case cases[] = {
        {SINGLE_NUMERIC, WINDOWED, WND_SINGLE_NUMERIC, FONT_NUMERIC_READING},
        {DUAL_NUMERIC, WINDOWED, WND_DUAL_NUMERIC, FONT_UNITS},
    };
    for (const Case& c : cases) {
        display_setWindowFormat(0, c.upperFormat);
        MeasWndInst_t* m = upper();
        ASSERT_EQ(m->windowType, c.kind);
        m->updateMeasurement(m, dbmToWatts(-9.99), false);
        EXPECT_EQ(readingShown(UPPER_WINDOW), " -9.99") << c.kind;
        EXPECT_EQ(fontOf(readingItem(m)), c.font) << c.kind;
    }
    // These two windows are separate objects outside the meas_window table, so they must be
    // connected to a window before they can read its settings.
    for (MeasWndInst_t* m : {display->expWnd, display->fullScrWnd}) {
        m->connect(m, UPPER_WINDOW, true);
        m->updateMeasurement(m, dbmToWatts(-9.99), false);
        EXPECT_EQ(velloch_textOf(readingItem(m)), " -9.99");
        EXPECT_EQ(fontOf(readingItem(m)), m == display->expWnd ? FONT_EXPANDED_READING : FONT_FULL_SCREEN_READING);
    }
    EXPECT_EQ(tagToPtr(display->fullScrWnd->parentWindow)->dx, 319);   // the whole width of the screen
}

// The widest readings, seven characters with their minus, fit their window
// in every numeric kind: drawn leftward from their place, nothing of them
// reaches past the window's left edge.
TEST_F(MeasWindows, TheWidestReadingsFitTheirWindows) {
    struct Reading {
        double dbm;
        uint16_t resolution;
        const char* text;
    };
    // Both texts have seven characters: two decimals at resolution 3 for -100.00, three at
    // resolution 4 for -12.345.
    const Reading widest[] = {{-100.0, 3, "-100.00"}, {-12.345, 4, "-12.345"}};
    auto fits = [&](MeasWndInst_t* m, const char* kind) {
        for (const Reading& r : widest) {
            IstSafeWriteUint16(IST_disp_wind_res_uint16, r.resolution, UPPER_WINDOW);
            // The settings change comes first so the window takes up the new resolution; the
            // result after it then draws the number, which a settings change would leave as it
            // was.
            m->updateMeasurement(m, dbmToWatts(r.dbm), true);
            m->updateMeasurement(m, dbmToWatts(r.dbm), false);
            const DsNode* reading = tagToPtr(readingItem(m));
            ASSERT_NE(reading, nullptr) << kind;
            // A search, not a comparison, so padding or a unit in the same item does not matter.
            EXPECT_NE(velloch_textOf(readingItem(m)).find(r.text), std::string::npos)
                << kind << ": " << velloch_textOf(readingItem(m));
            const DsNode* window = reading->parent;
            EXPECT_GE(reading->ulc.x, window->ulc.x) << kind << " " << r.text;
            EXPECT_LE(reading->ulc.x + reading->dx, window->ulc.x + window->dx) << kind << " " << r.text;
        }
    };
    display_setWindowFormat(0, SINGLE_NUMERIC);
    fits(upper(), "single numeric");
    display_setWindowFormat(0, DUAL_NUMERIC);
    fits(upper(), "dual numeric");
    for (MeasWndInst_t* m : {display->expWnd, display->fullScrWnd}) {
        m->connect(m, UPPER_WINDOW, true);
        fits(m, m == display->expWnd ? "expanded" : "full screen");
    }
}

TEST_F(MeasWindows, ScreensSwitchAndComeBack) {
    MeasWndInst_t* m = upper();
    m->updateCondition(m, "!", "No Sensor ChA");
    m->show(m, WND_SCR_CONDITION);
    EXPECT_TRUE(conditionShown(UPPER_WINDOW));
    EXPECT_EQ(conditionTexts(UPPER_WINDOW), "! No Sensor ChA");
    m->hide(m, WND_SCR_ALL);
    EXPECT_FALSE(itemShown(m->parentWindow));
    // WND_SCR_LAST brings back the screen that was up before the whole window was hidden, here the
    // condition and not the measurement.
    m->show(m, WND_SCR_LAST);
    EXPECT_TRUE(itemShown(m->parentWindow));
    EXPECT_TRUE(conditionShown(UPPER_WINDOW));
    m->hide(m, WND_SCR_CONDITION);
    EXPECT_FALSE(conditionShown(UPPER_WINDOW));
    EXPECT_TRUE(itemShown(m->measWindow));
    // Hiding one of the two screens puts up the other, so the condition returns although nobody
    // asked for it.
    m->hide(m, WND_SCR_MEASUREMENT);
    EXPECT_TRUE(conditionShown(UPPER_WINDOW));
}

// Showing the whole window is no screen of its own: the assertion report
// halts the calling task and nothing on screen changes.
TEST_F(MeasWindows, ShowingAllIsReportedAndChangesNothing) {
    MeasWndInst_t* m = upper();
    m->show(m, WND_SCR_MEASUREMENT);
    // Static, because the task entry has to be a plain function pointer and so its lambda can
    // capture nothing.
    static MeasWndInst_t* asked;
    asked = m;
    const TASK_ID t = taskSpawn("tShowAll", 100, 0, 16000, [](long, long, long, long, long, long, long, long, long, long) {
        asked->show(asked, WND_SCR_ALL);
        return 0;
    });
    ASSERT_NE(t, ERROR);
    // Returns even though the task has not finished, since a suspended task has nothing left to
    // run.
    kernelRunUntilIdle();
    EXPECT_TRUE(taskIsSuspended(t));
    EXPECT_TRUE(itemShown(m->measWindow));
    EXPECT_EQ(m->activeScreen, m->measWindow);
    // The suspended task would otherwise stay in the kernel after the test.
    taskDelete(t);
}

class Meter : public MeasWindows {
protected:
    void SetUp() override {
        MeasWindows::SetUp();
        if (HasFatalFailure()) return;
        display_setWindowFormat(0, ANALOG);
        // The cast is valid for an analogue window alone; the check on the next line stops the
        // test if the format change gave another kind.
        m_ = static_cast<AnlgWnd_Tag*>(upper());
        ASSERT_EQ(m_->windowType, WND_ANALOG);
    }
    // The limits are in watts or as a ratio whatever the unit. They must be in the state table
    // before setAnlgMtrLimits, which makes the labels from them.
    void limits(double low, double upp, fpUnits_t u) {
        IstSafeWriteFloat64(IST_disp_wind_met_low, low, 0);
        IstSafeWriteFloat64(IST_disp_wind_met_upp, upp, 0);
        IstSafeWriteEnum(IST_fpUnits, u, UPPER_WINDOW);
        m_->setAnlgMtrLimits(m_);
    }
    // One item serves for both the needle's glyph and the range messages, so its text tells which
    // of them is up.
    std::string needle() { return velloch_textOf(m_->mtrNeedle); }
    AnlgWnd_Tag* m_ = nullptr;
};

TEST_F(Meter, LimitLabelsByUnits) {
    struct Case {
        double low, upp;
        fpUnits_t units;
        const char *min, *max;
    };
    // 0.01 reads as 10 * log10(0.01) + 30 = 10 in dBm but as -20 in dB, which has no milliwatt
    // offset. 1e-3 W stays 1000.0uW because the next prefix starts above the round value.
    const Case cases[] = {
        {0.01, 0.1, FP_DBM, "10.000dBm", "20.000dBm"},
        {0.01, 0.1, FP_DB, "-20.000dB", "-10.000dB"},
        {1e-3, 0.1, FP_WATTS, "1000.0uW", " 100.0mW"},
        {1e-3, 2, FP_WATTS, "1000.0uW", " 2.000W"},
        {0.5, 1.5, FP_PERCENT, " 50.00%", " 150.0%"},
    };
    for (const Case& c : cases) {
        limits(c.low, c.upp, c.units);
        EXPECT_EQ(velloch_textOf(m_->mtrMin), c.min) << c.units;
        EXPECT_EQ(velloch_textOf(m_->mtrMax), c.max) << c.units;
    }
}

TEST_F(Meter, TheNeedleFollowsTheReadingBetweenTheLimits) {
    limits(dbmToWatts(-20), dbmToWatts(0), FP_DBM);
    struct Case {
        double dbm;
        int x;
    };
    // The scale is linear in dB: 20 dB span the 200 pixels from 21 to 221, ten per dB, so -15 dBm
    // lies at 21 + 5 * 10 = 71.
    for (const Case& c : {Case{-20, 21}, Case{-10, 121}, Case{0, 221}, Case{-15, 71}}) {
        m_->updateMeasurement(m_, dbmToWatts(c.dbm), false);
        EXPECT_EQ(needle(), "\\f7%") << c.dbm;
        EXPECT_NEAR(centreX(m_->mtrNeedle), c.x, 1) << c.dbm;
        EXPECT_TRUE(itemShown(m_->mtrNeedle));
    }
    EXPECT_EQ(velloch_textOf(m_->reading), "-15.00dBm");
    // A settings change moves neither the needle nor the number.
    IstSafeWriteEnum(IST_meas_units, WATTS, UPPER_WINDOW);
    m_->updateMeasurement(m_, dbmToWatts(-5), true);
    EXPECT_NEAR(centreX(m_->mtrNeedle), 71, 1);
    // The number is still that of the last result, while the prefix comes from the value passed
    // with the settings change: -5 dBm is about 316 uW.
    EXPECT_EQ(velloch_textOf(m_->reading), "-15.00uW");
    IstSafeWriteEnum(IST_meas_units, DBM, UPPER_WINDOW);
    m_->resetMeasurement(m_);
    // The unit stays uW although the state table says dBm again, because a reset does not refresh
    // it.
    EXPECT_EQ(velloch_textOf(m_->reading), "------uW");
    // Outside the limits the range message (in inverse video: the screen's test), at the centre.
    m_->updateMeasurement(m_, dbmToWatts(5), false);
    EXPECT_EQ(needle(), " OVER RANGE ");
    EXPECT_NEAR(centreX(m_->mtrNeedle), 117, 1);
    m_->updateMeasurement(m_, dbmToWatts(-25), false);
    EXPECT_EQ(needle(), " UNDER RANGE ");
}

TEST_F(Meter, LimitsThatMakeNoScaleDivideNothing) {
    struct Case {
        double low, upp, reading;
        const char* needle;
        int x;
    };
    // With equal limits the span is zero, so a position computed by dividing by it would be
    // undefined; the needle rests at the left end, 21, instead. With reversed limits 0.05 is both
    // above the upper and below the lower, and the upper limit wins. NaN compares false with both
    // limits, so it brings no range message and also rests at 21.
    const Case cases[] = {
        {0.01, 0.01, 0.01, "\\f7%", 21},          // equal limits
        {0.01, 0.01, 0.02, " OVER RANGE ", 117},
        {0.1, 0.01, 0.05, " OVER RANGE ", 117},   // upper below lower: above the upper
        {0.1, 0.01, 0.001, " UNDER RANGE ", 117},
        {0.01, 0.1, NAN, "\\f7%", 21},            // no number
    };
    for (const Case& c : cases) {
        limits(c.low, c.upp, FP_WATTS);
        IstSafeWriteEnum(IST_meas_units, WATTS, UPPER_WINDOW);
        // Called directly, so the reading reaches the needle without passing the update gate or
        // the number's formatting.
        anlgWnd_positionNeedle(m_, UPPER_WINDOW, c.reading);
        EXPECT_EQ(needle(), c.needle) << c.low << " " << c.upp << " " << c.reading;
        EXPECT_NEAR(centreX(m_->mtrNeedle), c.x, 1) << c.low << " " << c.upp << " " << c.reading;
    }
}

// An exact half goes down, unlike std::round, which would make 121 of 120.5. Anything above the
// half goes up as usual.
TEST(MeterRounder, HalvesRoundDown) {
    EXPECT_EQ(anlgWnd_rounder(120.5), 120);
    EXPECT_EQ(anlgWnd_rounder(120.51), 121);
    EXPECT_EQ(anlgWnd_rounder(120.49), 120);
    EXPECT_EQ(anlgWnd_rounder(17.0), 17);
}

TEST(Icons, FramesCycleAndTheFactoryResets) {
    AnimatedIconInst_t* rising = iconFactory_createIcon(ANIM_TRIG_POS_SLOPE_ICON, LOWER_BOTTOM_WINDOW);
    ASSERT_NE(rising, nullptr);
    std::string frames;
    for (int i = 0; i < 5; ++i) {
        const char c = rising->animate(rising);
        // The blank frame is character 0. It is spelled "0" here, because a real zero character
        // could not be matched by the string literal below.
        frames += c == 0 ? std::string("0") : std::string(1, c);
    }
    // animate() steps first and then returns the frame, so the starting frame ' comes fourth, and
    // the fifth step repeats the first.
    EXPECT_EQ(frames, "\"#0'\"");
    // The factory hands out the same object for the same window and icon and rewinds it: after
    // five steps its index was 1, now it is 0. A caller still holding the earlier pointer sees its
    // animation restart.
    EXPECT_EQ(iconFactory_createIcon(ANIM_TRIG_POS_SLOPE_ICON, LOWER_BOTTOM_WINDOW), rising);
    EXPECT_EQ(rising->currentIcon, 0);
    AnimatedIconInst_t* falling = iconFactory_createIconForTraceCtrl(ANIM_TRIG_NEG_SLOPE_ICON, 2);
    ASSERT_NE(falling, nullptr);
    EXPECT_EQ(falling->reset(falling), '&');
    EXPECT_EQ(falling->animate(falling), '$');
    EXPECT_EQ(falling->animate(falling), '%');
    EXPECT_EQ(falling->animate(falling), 0);
}

// A window or trace index past the tables is reported: the report halts the asking task.
TEST_F(MeasWindows, IconsPastTheTablesAreReported) {
    // The flags are set after the calls, so they show that the tasks stopped inside the factory
    // and not later.
    static bool returned[2];
    returned[0] = returned[1] = false;
    const TASK_ID a = taskSpawn("tIcon4", 100, 0, 16000, [](long, long, long, long, long, long, long, long, long, long) {
        iconFactory_createIcon(ANIM_TRIG_POS_SLOPE_ICON, 4);
        returned[0] = true;
        return 0;
    });
    // A second task is needed because the first is halted at its own request. Trace index 2 is
    // accepted in the test above; 3 is not.
    const TASK_ID b = taskSpawn("tIcon3", 100, 0, 16000, [](long, long, long, long, long, long, long, long, long, long) {
        iconFactory_createIconForTraceCtrl(ANIM_TRIG_POS_SLOPE_ICON, 3);
        returned[1] = true;
        return 0;
    });
    kernelRunUntilIdle();
    EXPECT_TRUE(taskIsSuspended(a));
    EXPECT_TRUE(taskIsSuspended(b));
    EXPECT_FALSE(returned[0] || returned[1]);
    taskDelete(a);
    taskDelete(b);
}

TEST_F(MeasWindows, TheTriggerIndicatorAnimatesItsSlope) {
    MeasWndInst_t* m = upper();
    const Item trig = static_cast<NumWnd_Tag*>(m)->indicators[IND_TRIG_INFO];
    EXPECT_EQ(fontOf(trig), FONT_TRIGGER_SYMBOL);
    // The text ' is a rising-slope frame, and updating the indicator with it chooses the icon that
    // the animation then steps through.
    m->updateIndicator(m, IND_TRIG_INFO, "'");
    std::string shown;
    for (int i = 0; i < 4; ++i) {
        m->animateIndicator(m, IND_TRIG_INFO);
        shown += "[" + velloch_textOf(trig) + "]";
    }
    // Four steps make a whole cycle back to the starting frame; the blank frame leaves the item's
    // text empty.
    EXPECT_EQ(shown, "[\"][#][][']");
    m->updateIndicator(m, IND_TRIG_INFO, "+");   // no slope: no icon, nothing animates
    m->animateIndicator(m, IND_TRIG_INFO);
    EXPECT_EQ(velloch_textOf(trig), "+");
    m->showIndicator(m, IND_OFS_INFO);
    EXPECT_TRUE(itemShown(static_cast<NumWnd_Tag*>(m)->indicators[IND_OFS_INFO]));
    m->hideIndicator(m, IND_OFS_INFO);
    EXPECT_FALSE(itemShown(static_cast<NumWnd_Tag*>(m)->indicators[IND_OFS_INFO]));
}

TEST_F(MeasWindows, DualNumericIndicatorsNeedTheFourChannelOption) {
    for (bool option : {false, true}) {
        // The service is replaced before the window is made, since the option decides which items
        // it gets, and put back at the end of each pass. The + turns both lambdas into plain
        // function pointers, which gives the conditional a common type.
        ScopedGlobal<bool (*)()> usb(display_panelServices.checkUSBOptionSupport,
                                     option ? +[] { return true; } : +[] { return false; });
        MeasWndInst_t* m = dnumWnd_create();
        ASSERT_NE(m, nullptr);
        m->initialise(m, UPPER_BOTTOM_WINDOW);
        auto* d = static_cast<DNumWnd_Tag*>(m);
        EXPECT_EQ(d->indicators[IND_OFS_INFO] != 0, option);
        m->showIndicator(m, IND_OFS_INFO);   // no item without the option: nothing happens
        m->updateIndicator(m, IND_FREQ_INFO, "1.0GHz");
        // Looks at the item's own flag, because this window was made outside the display's table
        // and may itself be hidden.
        EXPECT_EQ(ownShown(d->indicators[IND_OFS_INFO]), option);
        m->updateMeasHoldStatus(m, HOLD_MAX);
        // Both message tables give the same "Max\nHold"; the option changes the table and the
        // font, not the words. The hold message shows in place of the mode.
        EXPECT_EQ(d->measHoldMsg, option ? measHoldShortSmallMsg : measHoldShortMsg);
        EXPECT_EQ(velloch_textOf(d->measHold), "Max\nHold");
        EXPECT_TRUE(ownShown(d->measHold));
        EXPECT_FALSE(ownShown(d->measMode));
        EXPECT_EQ(fontOf(d->measHold), option ? FONT_SMALL_INDICATOR : FONT_LABEL);
        // The test made this window itself, so it must also delete it; otherwise each pass would
        // leave one behind.
        measWnd_delete(m);
    }
}

}  // namespace

namespace {

// Between results the display task moves the needle straight from the
// window's channel, the number left; not under a pop-up, and not for a
// function of two channels.
TEST_F(Meter, TheNeedleFollowsTheChannelBetweenResults) {
    fakeSensor(CHANNEL_A, KESTO);
    setFunction(UPPER_WINDOW, FUNCTION_A);
    limits(dbmToWatts(-20), dbmToWatts(0), FP_DBM);
    m_->updateMeasurement(m_, dbmToWatts(-15), false);
    // Written straight into the channel's data, with no result sent to the window, so that what
    // moves the needle can only be the pointer update.
    ab[CHANNEL_A]->cwMeas.cwData.average = dbmToWatts(-10);
    analogueMeterPointerUpdate();
    EXPECT_NEAR(centreX(m_->mtrNeedle), 121, 1);
    EXPECT_EQ(velloch_textOf(m_->reading), "-15.00dBm");
    setPopUpShown(true);
    ab[CHANNEL_A]->cwMeas.cwData.average = dbmToWatts(-5);
    analogueMeterPointerUpdate();
    // The channel now holds -5 dBm, which would put the needle at 171; staying at 121 shows that
    // the pop-up stopped it.
    EXPECT_NEAR(centreX(m_->mtrNeedle), 121, 1);
    setPopUpShown(false);
    setFunction(UPPER_WINDOW, FUNCTION_A_MINUS_B);
    analogueMeterPointerUpdate();
    EXPECT_NEAR(centreX(m_->mtrNeedle), 121, 1);
    setFunction(UPPER_WINDOW, FUNCTION_A);
    analogueMeterPointerUpdate();
    // The channel's value has not changed since the pop-up, so the move to 21 + 15 * 10 = 171
    // shows that the two-channel function was what held the needle back.
    EXPECT_NEAR(centreX(m_->mtrNeedle), 171, 1);
}

// The older models' offset switched off hides the window's offset indicator.
TEST_F(MeasWindows, TheOldModelsHideTheOffsetIndicator) {
    MeasWndInst_t* m = upper();
    // Shown first, so that the hidden state checked below is the work of the call between.
    m->showIndicator(m, IND_OFS_INFO);
    display_hideOffsetIndicator(UPPER_WINDOW);
    EXPECT_FALSE(ownShown(static_cast<NumWnd_Tag*>(m)->indicators[IND_OFS_INFO]));
    display_hideOffsetIndicator(7);   // no such window: nothing
}

}  // namespace
