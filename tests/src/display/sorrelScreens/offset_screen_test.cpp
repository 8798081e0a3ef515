// The offset screen on the real framework, engine and display core, shown
// in its window: a T-Series STD head greys the cal-factor row to "NA" and
// cuts it out of the focus ring, the peak path greys the duty-cycle row, a
// sensor taken out moves the focus from the cal factor to the offset, the
// offset switched while the offsets menu is shown enables its value, and
// the table buttons show the focus on the screen.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "include/ist_safe_write.h"
#include "sorrel/display/display_globals.h"
#include "src/display/display.h"
#include "src/display/sorrelScreens/offset_screen.h"
#include "src/fpanel/fpan_windows.h"
#include "src/meas/calculate.h"
#include "src/meas/sensor.h"
#include "platform/lcd.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "tests/src/display/widgets/framework_widgets_fixture.h"
#include "tests/support/popup_requests.h"
#include "tests/support/scoped_global.h"

namespace {

class Offsets : public WidgetsOnFramework {
protected:
    void SetUp() override {
        WidgetsOnFramework::SetUp();
        if (HasFatalFailure()) return;
        display_setMeasurement(&calculate, channels);
        window.emplace(offsetWindow, createWindow(root, 1, 16, 236, 208));
        setAnchor(offsetWindow, LEFT_TOP);
        Qzl_Int32 a = 0;
        is->safeWrite(is, IST_ist_channel, &a, 0, QZL_TYPE_I32);
        params = std::make_unique<OffsetParamCollection>();
        params->open();
        screen = std::make_unique<OffsetScreen>(params.get());
        instance.emplace(offsetScreen, screen.get());
    }
    void TearDown() override {
        if (screen) screen->hideScreen();
        instance.reset();
        screen.reset();
        params.reset();
        display_setMeasurement(nullptr, nullptr);
        window.reset();
        WidgetsOnFramework::TearDown();
    }
    void head(sensor_series_t series, sensor_subtype_t subtype) {
        channels[CHANNEL_A]->sensor->setType(channels[CHANNEL_A]->sensor, series, KESTO, subtype);
    }
    void show() {
        screen->showScreen();
        flushSync();
    }
    bool focused(CFormKeyHandler& f) { return pCurrentFormDisplay == &f; }
    // The pixels of a button's face in `pen` on the screen: the 30 x 17
    // button at (x, y) of the window at (1, 16).
    static int facePixels(int x, int y, int pen) {
        int n = 0;
        for (int r = 2; r < 15; ++r)
            for (int c = 2; c < 28; ++c) n += lcdVisiblePixel(1 + x + c, 16 + y + r) == pen;
        return n;
    }
    // The fields the up key reaches from the offset check, round the ring.
    std::string ringUp() {
        std::string visited;
        screen->offset.setFocus();
        for (int i = 0; i < 5; ++i) {
            callEventHandler(FORM_EVENT_UP);
            CFormKeyHandler* f = pCurrentFormDisplay;
            visited += f == &screen->offset       ? "offset "
                       : f == &screen->dutyCycle  ? "duty "
                       : f == &screen->calFactor  ? "calfac "
                       : f == &screen->calFacButton ? "cfbutton "
                       : f == &screen->fdoButton  ? "fdobutton "
                                                  : "? ";
        }
        return visited;
    }

    std::optional<ScopedGlobal<DsWindow>> window;
    std::unique_ptr<OffsetParamCollection> params;
    std::unique_ptr<OffsetScreen> screen;
    std::optional<ScopedGlobal<OffsetScreen*>> instance;
};

TEST_F(Offsets, TheRowsFollowTheHeadAndThePath) {
    struct Case {
        const char* what;
        sensor_series_t series;
        sensor_subtype_t subtype;
        bool peak;
        const char* cfButton;
        bool calFac, duty;
        const char* ring;
    };
    const Case cases[] = {
        {"T-Series STD in CW", T_SERIES, STD, false, "NA", false, true, "duty fdobutton offset duty fdobutton "},
        {"another head in CW", QV622X, STD, false, "Off", true, true, "duty calfac cfbutton fdobutton offset "},
        {"another head on the peak path", QV622X, STD, true, "Off", true, false,
         "calfac cfbutton fdobutton offset calfac "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        head(c.series, c.subtype);
        channels[CHANNEL_A]->mode = c.peak ? PEAK_MODE : CW_MODE;
        show();
        EXPECT_STREQ(screen->calFacButton.getLabel(), c.cfButton);
        EXPECT_EQ(params->calFactorValueParam.getEnabled(), c.calFac);
        EXPECT_EQ(params->dutyCycleEnumParam.getEnabled(), c.duty);
        EXPECT_EQ(ringUp(), c.ring);
        screen->hideScreen();
    }
}

// The sensor taken out while the cal factor has the focus: the focus goes
// to the offset check.
TEST_F(Offsets, ASensorTakenOutMovesTheFocusOffTheCalFactor) {
    head(QV622X, STD);
    show();
    screen->checkForSensor();
    screen->calFactor.setFocus();
    ASSERT_TRUE(focused(screen->calFactor));
    head(NO_SENSOR, STD);
    screen->checkForSensor();
    EXPECT_TRUE(focused(screen->offset));
    EXPECT_FALSE(params->calFactorValueParam.getEnabled());
}

// The offset switched on while the offsets menu is shown enables its value
// field; with another menu the screen is left alone.
TEST_F(Offsets, TheOffsetSwitchedOnEnablesItsValue) {
    show();
    EXPECT_FALSE(params->offsetValueParam.getEnabled());
    ScopedGlobal<Fp2_MenuHandle> menus(menuHandle);
    menuHandle->menu(menuHandle, MENU_sorrelOffsetsMenu);
    ask("SENS1:CORR:GAIN2:STAT ON");
    EXPECT_TRUE(params->offsetValueParam.getEnabled());
    menuHandle->menu(menuHandle, MENU_System);
    ask("SENS1:CORR:GAIN2:STAT OFF");
    EXPECT_TRUE(params->offsetValueParam.getEnabled()) << "not followed outside the offsets menu";
}

// A step of the focus onto a table button lights its face as it lights a
// check box or a value field; the step off it puts the face back.
TEST_F(Offsets, ATableButtonShowsTheFocus) {
    head(QV622X, STD);
    show();
    const struct {
        const char* name;
        int x, y;
    } fdo{"FDO Table", 85, 53}, calFac{"CF Table", 85, 81};
    ASSERT_TRUE(focused(screen->offset));
    for (const auto& b : {fdo, calFac}) EXPECT_EQ(facePixels(b.x, b.y, PEN_YELLOW), 0) << b.name;
    callEventHandler(FORM_EVENT_DOWN);
    flushSync();
    ASSERT_TRUE(focused(screen->fdoButton));
    EXPECT_GT(facePixels(fdo.x, fdo.y, PEN_YELLOW), 200) << "the focused FDO Table button";
    EXPECT_EQ(facePixels(calFac.x, calFac.y, PEN_YELLOW), 0);
    callEventHandler(FORM_EVENT_DOWN);
    flushSync();
    ASSERT_TRUE(focused(screen->calFacButton));
    EXPECT_EQ(facePixels(fdo.x, fdo.y, PEN_YELLOW), 0) << "the FDO Table button left";
    EXPECT_GT(facePixels(fdo.x, fdo.y, PEN_GREY), 200) << "in its own face again";
    EXPECT_GT(facePixels(calFac.x, calFac.y, PEN_YELLOW), 200) << "the focused CF Table button";
}

}  // namespace
