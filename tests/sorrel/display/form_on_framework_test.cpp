// A form of the settings screens' kind on the real framework and display
// core: keys through the event chain set the trigger source and a channel's
// gain state like commands, which the SCPI connection then reads back, and
// the widgets follow through the coupling; each frame matches its golden
// picture (tests/sorrel/display/widget_fixture.h).
#include <array>

#include "sorrel/basic/qzl_arrays.h"
#include "sorrel/display/check_box_display.h"
#include "sorrel/display/popup_enum_display.h"
#include "sorrel/display/radio_button_display.h"
#include "tests/sorrel/display/framework_widgets_fixture.h"

namespace {

const char* const kSources[] = {"BUS", "HOLD", "IMMediate"};

int pixel(int x, int y) { return lcdVisiblePixel(x, y); }

class FormOnFramework : public WidgetsOnFramework {
protected:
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

TEST_F(FormOnFramework, KeysSetTheTriggerSourceAndTheGainStateLikeCommands) {
    ASSERT_EQ(trig.get(), 5) << "IMMediate is value 5, BUS 3";
    channelB.write(1);
    TestForm form(root);
    CVellochPopupEnumObjFormDisplay source;
    source.value.setAnchors(LEFT_TOP, LEFT_TOP);
    source.value.setPos(100, 30);
    source.setpData(&trig, kSources, 3, 3);
    source.setDialogData(form.tag, 2);
    source.setAutoHeightWidth();
    std::array<CRadioButtonFormDisplay, 3> radios;
    for (int i = 0; i < 3; ++i) {
        radios[i].setpData(&trig, &trig, 3 + i);
        radios[i].radioButton.setPos(20, DcUnits(60 + 16 * i));
        form.others.push_back(&radios[i]);
    }
    CScrollingCheckBoxFormDisplay gainBox;
    gainBox.setpData(&gain, &gain, &channelB);
    gainBox.checkBox.setPos(20, 120);
    form.others.push_back(&gainBox);
    form.fields.push_back(&source);
    source.setDownDisplay(&gainBox);
    form.open();
    form.draw();
    flushSync();
    auto dot = [](int i) { return pixel(24, 20 + 60 + 16 * i + 5); };
    EXPECT_EQ(dot(2), 1);
    expectWidgetPicture("form_on_framework_start");

    callEventHandler(FORM_EVENT_SELECT);  // open the list
    callEventHandler(FORM_EVENT_DOWN);    // IMMediate wraps to BUS
    expectWidgetPicture("form_on_framework_list_on_bus");
    callEventHandler(FORM_EVENT_SELECT);  // take it
    EXPECT_EQ(ask("TRIG1:SOUR?"), "BUS");
    flushSync();
    EXPECT_EQ(dot(0), 1) << "the dot moved to BUS";
    EXPECT_NE(dot(2), 1);
    expectWidgetPicture("form_on_framework_bus");

    callEventHandler(FORM_EVENT_DOWN);  // to the check box
    EXPECT_EQ(pCurrentFormDisplay, &gainBox);
    callEventHandler(FORM_EVENT_SELECT);
    EXPECT_EQ(ask("SENS2:CORR:GAIN2:STAT?"), "1");
    flushSync();
    EXPECT_EQ(pixel(20 + 3, 20 + 120 + 5), 1) << "the tick";
    expectWidgetPicture("form_on_framework_gain_on");
    EXPECT_TRUE(errors().empty());
    form.close();
}

}  // namespace
