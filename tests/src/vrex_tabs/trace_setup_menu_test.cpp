// The trace set-up menu on the instrument's table: Change presses the grid
// item under the cursor only when the grid lets it be edited, the maximum and
// minimum entries follow the channel's trace units, the trace control leads
// on only while the channel's trigger runs continuously from a real source,
// and the way out shows the input settings of the same channel.
#include "include/ist_safe_write.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/grid_cursor.h"
#include "tests/src/vrex_tabs/trace_channels_fixture.h"

namespace {

constexpr LEX_CHAR kCancel = 73, kChange = 74, kTraceControl = 75, kDone = 77;
constexpr int kUnitsDbm = int(TraceUnit::dBm), kUnitsW = int(TraceUnit::watts);

class TraceSetupMenu : public TraceChannels {
protected:
    void SetUp() override {
        TraceChannels::SetUp();
        IstSafeWriteEnum(IST_inputSettingsChannel, CHANNEL_B, 0);
        grid()->show(grid(), CHANNEL_B);
        menuHandle->menu(menuHandle, MENU_TraceSetupMenu);
    }
    ScreenWndInst_t* grid() { return display->traceSetupWnd; }
    // B continuously triggered from `source` with its trigger in `state`.
    void triggerB(trigger_source_t source, acquisitionMode_t mode, trigger_state_t state) {
        fit(CHANNEL_B, kDorritPeakHead, PEAK_MODE);
        IstSafeWriteEnum(IST_trig_source, source, CHANNEL_B);
        IstSafeWriteEnum(IST_acquisitionMode, mode, CHANNEL_B);
        triggers[CHANNEL_B].trigger_state = state;
    }
    std::string title() { return afHandle->getTitle(afHandle, keypadAF()); }
};

// Change with the cursor on each item, enabled or not: a disabled item does
// nothing; the minimum (item 3) starts its entry in the trace units of the
// set-up screens' channel (B), in W through the linear entry titled as a
// minimum.
TEST_F(TraceSetupMenu, ChangePressesTheItemUnderTheCursorOnlyWhenEnabled) {
    fit(CHANNEL_B, kDorritPeakHead, PEAK_MODE);
    IstSafeWriteEnum(IST_sense_sensorMode, SENS_PEAK, CHANNEL_B);
    const struct {
        int item;
        bool disabled;
        int units;
        Fp2_AFPtr expected;   // null: nothing started
    } cases[] = {
        {3, true, kUnitsDbm, nullptr},
        {0, true, kUnitsDbm, nullptr},
        {3, false, kUnitsDbm, AFUN_traceMin_dBm},
        {3, false, kUnitsW, AFUN_afun_linear_editing_WOnly},
        {2, false, kUnitsDbm, AFUN_traceMax_dBm},
        {0, false, kUnitsDbm, AFUN_traceStart},
        {1, false, kUnitsDbm, AFUN_traceLength},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.item);
        afHandle->clearAFStack(afHandle);
        menuHandle->menu(menuHandle, MENU_TraceSetupMenu);
        IstSafeWriteEnum(IST_trac_unit, k.units, CHANNEL_B);
        gridCursorOn(grid(), uint16_t(k.item));
        gridDisable(grid(), k.disabled ? 1u << k.item : 0);
        press({kChange});
        if (k.expected == nullptr) {
            EXPECT_EQ(keypadAF(), nullptr);
            EXPECT_EQ(top(), MENU_TraceSetupMenu);
            continue;
        }
        EXPECT_EQ(keypadAF(), k.expected);
        EXPECT_NE(top(), MENU_TraceSetupMenu);
        if (k.units == kUnitsW) {
            EXPECT_EQ(title(), " Meter Minimum ");
        }
    }
}

TEST_F(TraceSetupMenu, MaximumInWattsIsTitledAsAMaximum) {
    IstSafeWriteEnum(IST_trac_unit, kUnitsW, CHANNEL_B);
    gridCursorOn(grid(), uint16_t(2));
    press({kChange});
    EXPECT_EQ(keypadAF(), AFUN_afun_linear_editing_WOnly);
    EXPECT_EQ(title(), " Meter Maximum ");
}

// The grid's pens are the labels' colours: the items need a head on the
// set-up screens' channel (B) used on the peak path; the item under the
// cursor is highlighted (255), a disabled item greyed.
TEST_F(TraceSetupMenu, GridItemsAreGreyedWithoutAPeakPathHead) {
    const struct {
        const char* what;
        bool head;
        sensorMode_t mode;
        int cursorPen, otherPen;
    } cases[] = {
        {"peak head on the peak path", true, SENS_PEAK, 255, 1},
        {"head on the CW path", true, SENS_CW, 9, 9},
        {"no head", false, SENS_PEAK, 9, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fit(CHANNEL_B, c.head ? kDorritPeakHead : NO_SENSOR_ID, PEAK_MODE);
        IstSafeWriteEnum(IST_sense_sensorMode, c.mode, CHANNEL_B);
        gridDisable(grid(), 0);
        gridCursorOn(grid(), 3);
        labels();
        for (int item = 0; item < 5; ++item)
            EXPECT_EQ(colour(6 + item), item == 3 ? c.cursorPen : c.otherPen) << item;
    }
}

// Cancel of a trace-start entry puts back the start the entry found.
TEST_F(TraceSetupMenu, CancelOfTheStartEntryRestoresTheStart) {
    IstSafeWriteFloat64(IST_sense_traceStart, 2e-6, CHANNEL_B);
    fit(CHANNEL_B, kDorritPeakHead, PEAK_MODE);   // the start can be edited on a peak-path head
    IstSafeWriteEnum(IST_sense_sensorMode, SENS_PEAK, CHANNEL_B);
    gridDisable(grid(), 0);
    gridCursorOn(grid(), uint16_t(0));
    press({kChange});
    ASSERT_EQ(top(), MENU_secTerminationMenu);
    IstSafeWriteFloat64(IST_sense_traceStart, 7e-6, CHANNEL_B);
    press({kCancel});
    EXPECT_DOUBLE_EQ(istReadF64(IST_sense_traceStart, CHANNEL_B), 2e-6);
}

// Trace control needs a sensor, a real source, continuous triggering and a
// trigger that is not stopped; greyed, the key leaves everything as it was.
TEST_F(TraceSetupMenu, TraceControlOnlyWhileTheChannelTriggersContinuously) {
    const struct {
        const char* what;
        bool sensor;
        trigger_source_t source;
        acquisitionMode_t mode;
        trigger_state_t state;
        bool available;
    } cases[] = {
        {"no sensor", false, INTernal1, ACQ_CONT_TRIG, TRIGGER_CONTINUOUS, false},
        {"free run", true, INTernal1, ACQ_FREE_RUN, TRIGGER_CONTINUOUS, false},
        {"single", true, INTernal1, ACQ_SINGLE_TRIG, TRIGGER_SINGLE_SHOT, false},
        {"bus source", true, T_SOURCE_BUS, ACQ_CONT_TRIG, TRIGGER_CONTINUOUS, false},
        {"stopped", true, EXTernal, ACQ_CONT_TRIG, TRIGGER_CONTINUOUS_STOPPED, false},
        {"idle stopped", true, INTernal, ACQ_CONT_TRIG, TRIGGER_IDLE_STOPPED, false},
        {"internal", true, INTernal, ACQ_CONT_TRIG, TRIGGER_CONTINUOUS, true},
        {"external", true, EXTernal, ACQ_CONT_TRIG, TRIGGER_IDLE, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        triggerB(k.source, k.mode, k.state);
        if (!k.sensor) sensors[CHANNEL_B].type = NO_SENSOR_ID;
        menuHandle->menu(menuHandle, MENU_TraceSetupMenu);
        grid()->show(grid(), CHANNEL_B);
        display->gtcsWnd->isVisible = false;
        labels();
        EXPECT_EQ(colour(2), k.available ? 1 : 9);
        press({kTraceControl});
        EXPECT_EQ(top(), k.available ? MENU_GtcsMenu : MENU_TraceSetupMenu);
        EXPECT_EQ(display->gtcsWnd->isVisible, k.available);
        EXPECT_EQ(grid()->isVisible, !k.available);
        if (k.available) {
            EXPECT_EQ(display->gtcsWnd->channel, CHANNEL_B);
            EXPECT_EQ(menuHandle->getMenuCargo(menuHandle, MENU_GtcsMenu),
                      reinterpret_cast<std::ptrdiff_t>(MENU_TraceSetupMenu));
        }
    }
}

TEST_F(TraceSetupMenu, DoneShowsTheInputSettingsOfTheSameChannel) {
    press({kDone});
    EXPECT_EQ(top(), MENU_InputSettingsMenu);
    EXPECT_FALSE(grid()->isVisible);
    EXPECT_TRUE(display->inputSettingsWnd->isVisible);
    EXPECT_EQ(display->inputSettingsWnd->channel, CHANNEL_B);
}

}  // namespace
