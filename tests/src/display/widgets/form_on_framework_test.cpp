// A form of the settings screens' kind on the real framework and display
// core: keys through the event chain set the trigger source and a channel's
// gain state like commands, which the SCPI connection then reads back, and
// the widgets follow through the coupling; each frame matches its golden
// picture (tests/src/display/widgets/widget_fixture.h).
#include <array>

#include "sorrel/basic/qzl_arrays.h"
#include "sorrel/display/check_box_display.h"
#include "sorrel/display/popup_enum_display.h"
#include "sorrel/display/panel_focus.h"
#include "sorrel/display/radio_button_display.h"
#include "src/display/display.h"
#include "src/fpanel/fp2proc.h"
#include "src/fpanel/screen_focus.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "tests/support/scoped_global.h"
#include "tests/src/display/widgets/framework_widgets_fixture.h"

namespace {

const char* const kSources[] = {"BUS", "HOLD", "IMMediate"};

int pixel(int x, int y) { return lcdVisiblePixel(x, y); }

// The panel's driver and the engine's key loop as task FPAN runs them: a
// display record with its keyboard, lit so that a key is no wake-up, and a
// task that reads the keyboard stream; a key is served once the kernel is
// idle.
class PanelKeyLoop {
public:
    explicit PanelKeyLoop(MemoryHandle heap) {
        record.backlight_is_on = record.display_is_on = true;
        record.backlightMode = BACKLIGHT_ON;
        record.displayMode = 1;
        record.keyboard = keyboard_create(heap);
        record.keyboard->enable(record.keyboard);
        task = taskSpawn("tFpanKeys", 140, 0, 25000, loop, 0);
        kernelRunUntilIdle();
    }
    ~PanelKeyLoop() {
        taskDelete(task);
        kernelRunUntilIdle();
        keyboard_delete(record.keyboard);
    }
    void press(int code) {
        fpanelDrvKeyEvent(kKeyPress, code);
        kernelRunUntilIdle();
    }

private:
    static constexpr int kKeyPress = 165;   // the driver's key-press event
    static int loop(long, long, long, long, long, long, long, long, long, long) {
        fp2Handle->parseInput(fp2Handle, reinterpret_cast<STREAM*>(display->keyboard->kbd));
        return 0;
    }
    DisplayInst_t record{};
    ScopedGlobal<DisplayInst_t*> shown{display, &record};
    ScopedGlobal<ScreenFocus*> focus{screenFocus, &widgetScreenFocus()};
    TASK_ID task = 0;
};

class FormOnFramework : public WidgetsOnFramework {
public:
    void SetUp() override {
        WidgetsOnFramework::SetUp();
        if (HasFatalFailure()) return;
        peakBoth();
        ask("TRIG1:SOUR IMM");
        trig.setQzlHandles(handles);
        trig.setIstate(&IST_trig_source, 4);
        trig.setFcode(&FCOD_trig_source);
        trig.setAfun(&AFUN_trigSource);
        channelB.setQzlHandles(handles);
        channelB.setIstate(&IST_ist_channel);
        gain.setQzlHandles(handles);
        gain.setIstate(&IST_sense_corr_gain2_state, 2);
        gain.setFcode(&FCOD_fcod_sense_corr_gain2_state);
        ask("SENS2:CORR:GAIN2:STAT 0");
        errors();
    }
    CQzlEnumArrayObj trig;
    CQzlInt32Obj channelB;
    CQzlBooleanArrayObj gain;
};

// The test form: an enumeration field over BUS, HOLD, IMMediate with radio
// buttons for the same three values, both on channel A's trigger source,
// and below it a check box on channel B's gain state.
struct SourceForm {
    explicit SourceForm(FormOnFramework& f, DsWindow root) : form(root) {
        source.value.setAnchors(LEFT_TOP, LEFT_TOP);
        source.value.setPos(100, 30);
        source.setpData(&f.trig, kSources, 3, 3);
        source.setDialogData(form.tag, 2);
        source.setAutoHeightWidth();
        for (int i = 0; i < 3; ++i) {
            radios[i].setpData(&f.trig, &f.trig, 3 + i);
            radios[i].radioButton.setPos(20, DcUnits(60 + 16 * i));
            form.others.push_back(&radios[i]);
        }
        gainBox.setpData(&f.gain, &f.gain, &f.channelB);
        gainBox.checkBox.setPos(20, 120);
        form.others.push_back(&gainBox);
        form.fields.push_back(&source);
        source.setDownDisplay(&gainBox);
        form.open();
        form.draw();
        flushSync();
    }
    ~SourceForm() { form.close(); }
    static int dot(int i) { return pixel(24, 20 + 60 + 16 * i + 5); }

    TestForm form;
    CVellochPopupEnumObjFormDisplay source;
    std::array<CRadioButtonFormDisplay, 3> radios;
    CScrollingCheckBoxFormDisplay gainBox;
};

TEST_F(FormOnFramework, KeysSetTheTriggerSourceAndTheGainStateLikeCommands) {
    ASSERT_EQ(trig.get(), 5) << "IMMediate is value 5, BUS 3";
    channelB.write(1);
    SourceForm f(*this, root);
    EXPECT_EQ(f.dot(2), 1);
    expectWidgetPicture("form_on_framework_start");

    callEventHandler(FORM_EVENT_SELECT);  // open the list
    callEventHandler(FORM_EVENT_DOWN);    // IMMediate wraps to BUS
    expectWidgetPicture("form_on_framework_list_on_bus");
    callEventHandler(FORM_EVENT_SELECT);  // take it
    EXPECT_EQ(ask("TRIG1:SOUR?"), "BUS");
    flushSync();
    EXPECT_EQ(f.dot(0), 1) << "the dot moved to BUS";
    EXPECT_NE(f.dot(2), 1);
    expectWidgetPicture("form_on_framework_bus");

    callEventHandler(FORM_EVENT_DOWN);  // to the check box
    EXPECT_EQ(pCurrentFormDisplay, &f.gainBox);
    callEventHandler(FORM_EVENT_SELECT);
    EXPECT_EQ(ask("SENS2:CORR:GAIN2:STAT?"), "1");
    flushSync();
    EXPECT_EQ(pixel(20 + 3, 20 + 120 + 5), 1) << "the tick";
    expectWidgetPicture("form_on_framework_gain_on");
    EXPECT_TRUE(errors().empty());
}

// The same keys as the front panel's arrow and select keys (codes 97 and
// 95 from the panel's driver, read by the engine's key loop in a task of
// its own) in a menu whose arrows mean the form: the same values and the
// same frames.
TEST_F(FormOnFramework, TheArrowAndSelectKeysOfTheFrontPanelDoTheSame) {
    channelB.write(1);
    PanelKeyLoop keys(qzlManager->GetMemMgrHandle());
    SourceForm f(*this, root);
    menuHandle->menu(menuHandle, MENU_sorrelTraceExamples);
    keys.press(95);   // open the list
    keys.press(97);   // IMMediate wraps to BUS
    expectWidgetPicture("form_on_framework_list_on_bus");
    keys.press(95);   // take it
    EXPECT_EQ(ask("TRIG1:SOUR?"), "BUS");
    flushSync();
    EXPECT_EQ(f.dot(0), 1) << "the dot moved to BUS";
    expectWidgetPicture("form_on_framework_bus");
    keys.press(97);   // to the check box
    EXPECT_EQ(pCurrentFormDisplay, &f.gainBox);
    keys.press(95);
    EXPECT_EQ(ask("SENS2:CORR:GAIN2:STAT?"), "1");
    expectWidgetPicture("form_on_framework_gain_on");
    EXPECT_TRUE(errors().empty());
}

}  // namespace
