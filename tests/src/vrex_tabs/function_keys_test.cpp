// The hard keys that reach past the menus: window select, the channel and
// measurement set-up keys' screens, and run/stop, through the engine on the
// instrument's table.
#include <string>
#include <vector>

#include "sorrel/display/display_globals.h"
#include "sorrel/display/form_key_handler.h"
#include "sorrel/display/panel_focus.h"
#include "src/fpanel/screen_focus.h"
#include "tests/support/call_trace.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/display/display.h"
#include "src/display/velloch.h"
#include "src/fpanel/fpan_screens.h"
#include "src/meas/meas_state.h"
#include "src/meas/trigger.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/scpi/panel_display.h"
#include "tests/src/vrex_tabs/menu_channels_fixture.h"
#include "tests/support/popup_requests.h"
#include "tests/support/scoped_global.h"
#include "tests/support/sorrel_displays_record.h"

namespace {

// The default field of a shown screen: counts the focus it is given.
class DefaultField : public CFormKeyHandler {
public:
    bool onGetFocus() override {
        ++focused;
        return true;
    }
    void onLoseFocus() override {}
    void onSelectKeyPress() override {}
    int focused = 0;
};

// What each channel's trigger state machine was sent.
std::vector<std::string> triggerEvents;
Qzl_Happening noteEvent(TriggerInst_t* t, trigger_event_t e) {
    triggerEvents.push_back(std::string(t->channel->channel == CHANNEL_A ? "A " : "B ") + std::to_string(int(e)));
    return hap_OK;
}

class FunctionKeys : public MenuChannels {
protected:
    void SetUp() override {
        MenuChannels::SetUp();
        ensurePopUpManager();
        panelDisplayCreate(heap);
        fp2Handle->instPresetInitialize(fp2Handle);
        for (int c = 0; c < 2; ++c) {
            triggers[c] = rom_trigger;
            triggers[c].channel = channels[c];
            triggers[c].event = noteEvent;
            boardTriggers[c] = channels[c]->trigger;
            channels[c]->trigger = &triggers[c];
        }
        triggerEvents.clear();
        callTrace_take();
    }
    void TearDown() override {
        for (int c = 0; c < 2; ++c) channels[c]->trigger = boardTriggers[c];
        pCurrentFormDisplay = nullptr;
        panelDisplayDelete();
        MenuChannels::TearDown();
    }
    // The call trace's lines that start with one of the names.
    static std::vector<std::string> asked(std::initializer_list<const char*> names) {
        std::vector<std::string> out;
        for (const std::string& line : callTrace_take())
            for (const char* n : names)
                if (line.rfind(n, 0) == 0) out.push_back(line);
        return out;
    }

    TriggerInst_t triggers[2] = {};
    TriggerInst_t* boardTriggers[2] = {};   // the channels' own, back after the test
    SorrelDisplaysRecord screens;
    ScopedGlobal<SorrelDisplays*> screensMade{sorrelDisplays, &screens};
    ScopedGlobal<ScreenFocus*> focus{screenFocus, &widgetScreenFocus()};
};

// Window select moves the highlight as Down does with nothing on the keypad.
TEST_F(FunctionKeys, WindowSelectMovesTheHighlightToTheNextWindow) {
    ask("DISP:WIND2:FORM DNUM");
    errors();
    const window_t start = fpWindows.active_window;
    press({97});
    const window_t byDown = fpWindows.active_window;
    ASSERT_NE(byDown, start);
    press({93});
    ASSERT_EQ(fpWindows.active_window, start);
    press({66});
    EXPECT_EQ(fpWindows.active_window, byDown);
}

// The channel key shows its screen over the hidden windows and its menu;
// measurement set-up shows its screen and focuses the screen's default field.
TEST_F(FunctionKeys, TheSetUpKeysShowTheirScreensAndMenus) {
    press({69});
    EXPECT_EQ(top(), MENU_sorrelInputSettingsMenu);
    EXPECT_EQ(asked({"show"}), (std::vector<std::string>{"showInputSettingsWindow"}));

    DefaultField field;
    pCurrentFormDisplay = &field;   // as the screen's show makes it
    press({71});
    EXPECT_EQ(top(), MENU_MeasSetupMenu);
    EXPECT_EQ(asked({"show"}), (std::vector<std::string>{"showMeasSetupWindow"}));
    EXPECT_EQ(field.focused, 1);
}

// Run/stop reaches only the channels with a sensor in peak mode, with the
// state that is not the present one; the small CCDF screen and both CCDF
// graphs follow whatever the channels.
TEST_F(FunctionKeys, RunStopTogglesThePeakChannelsOnly) {
    const struct {
        m_mode_t a, b;
        bool bFitted;
        triggerRunStop_t now;
        Qzl_GenericEnum ccdfNow;
        std::vector<std::string> events;
        std::vector<std::string> screens;
        const char* icons;   // of the marker and the full graph
        triggerRunStop_t ccdfAfter;
    } cases[] = {
        {PEAK_MODE, CW_MODE, true, TRIG_RUN, 0, {"A " + std::to_string(STOP)}, {"statusSmallCCDFWindow 0"}, "!!",
         TRIG_RUN},
        {PEAK_MODE, CW_MODE, true, TRIG_STOP, 1, {"A " + std::to_string(RUN)}, {"statusSmallCCDFWindow 1"}, "((",
         TRIG_STOP},
        {PEAK_MODE, PEAK_MODE, true, TRIG_STOP, 0, {"A " + std::to_string(RUN), "B " + std::to_string(RUN)},
         {"statusSmallCCDFWindow 1"}, "!!", TRIG_RUN},
        {CW_MODE, PEAK_MODE, false, TRIG_RUN, 0, {},   // B's peak mode without a sensor
         {"statusSmallCCDFWindow 0"}, "!!", TRIG_RUN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        sensors[CHANNEL_A].type = kKestoHead;
        sensors[CHANNEL_B].type = c.bFitted ? kKestoHead : NO_SENSOR_ID;
        channels[CHANNEL_A]->mode = c.a;
        channels[CHANNEL_B]->mode = c.b;
        istWriteEnum(IST_trig_runStop, 0, c.now);
        istWriteEnum(IST_CCDF_runStop, 0, c.ccdfNow);
        triggerEvents.clear();
        callTrace_take();
        press({79});
        EXPECT_EQ(triggerEvents, c.events);
        EXPECT_EQ(asked({"statusSmallCCDFWindow"}), c.screens);
        EXPECT_EQ(velloch_textOf(ccdfMarkerWindow()->status_Icon) + velloch_textOf(ccdfFullWindow()->status_Icon),
                  c.icons);
        EXPECT_EQ(istReadEnum(IST_CCDF_runStop, 0), c.ccdfAfter);
    }
}

}  // namespace
