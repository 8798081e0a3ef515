// The input settings screen and its collection on the real framework,
// engine and display core, shown in its window as the front panel shows
// it: the channel toggle with and without the USB-sensor option, the
// default field by sensor, the video-averaging list's entry for a count,
// the couplings of the sensor families (looks, focus chain, range lists,
// the focus leaving what became unusable), and the collection's own work:
// the range carried between the range and the alternate ranges, the count
// chosen on the list applied, the mode choice reshaping the screen, and a
// re-binding of the range that leaves the coupling registry as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/lcd.h"
#include "sorrel/basic/sorrel_log.h"
#include "sorrel/display/display_globals.h"
#include "src/display/display.h"
#include "src/display/panel_services.h"
#include "src/display/sorrelScreens/input_settings_screen.h"
#include "src/display/sorrelScreens/offset_screen.h"
#include "src/fpanel/fpan_windows.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "tests/src/display/widgets/framework_widgets_fixture.h"
#include "tests/support/scoped_global.h"

namespace {

// These are the values written to IST_sense_sensorMode and chosen through sensorModeParam. They
// have to stay 0 and 1, because AModeChoiceAppliesTheFamilysCode takes 1 - mode as the other mode:
// 1 - 0 gives "Normal" and 1 - 1 gives "AVG only".
constexpr int kAvgOnly = 0, kNormal = 1;

// A field's neighbours as the screen wired them, a field that refuses the
// focus included (the keys walk past it).
struct InputSettingsLinks : CFormKeyHandler {
    // Reads the link table of a field without moving the focus. The member is named through the
    // derived struct, which is how C++ lets a derived class reach a protected base member, yet the
    // pointer's type still belongs to CFormKeyHandler, so it can be applied to any field and not
    // just to an InputSettingsLinks.
    static const CFormKeyHandler* next(const CFormKeyHandler& f, tFormDirection d) {
        return (f.*&InputSettingsLinks::pNextDisplay)[d];
    }
};

// Builds the settings screen in its own window on top of the framework fixture, with channel A
// selected, but does not show it. A test sets head, modes and items first and then calls show(),
// or shows once and drives the screen through its handlers. The collection supplies the
// parameters, the screen draws and links them, and both are made anew for each test.
class InputSettings : public WidgetsOnFramework {
protected:
    void SetUp() override {
        WidgetsOnFramework::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before the root window is used. GoogleTest then skips the test body but
        // still runs TearDown, which therefore has to cope with members that were never filled.
        if (HasFatalFailure()) return;
        display_setMeasurement(&calculate, channels);
        window.emplace(inputSettingsWindow, createWindow(root, 1, 16, 236, 208));
        setAnchor(inputSettingsWindow, LEFT_TOP);
        background(inputSettingsWindow, 16);
        // The screen's channel item and the shared channel item are separate and both have to say
        // 0, channel A, before the collection is opened. The tests of the toggle read both and
        // expect them to move together.
        writeEnum(IST_inputSettingsChannel, 0);
        Qzl_Int32 a = 0;
        is->safeWrite(is, IST_ist_channel, &a, 0, QZL_TYPE_I32);
        params = std::make_unique<InputSettingsParamCollection>();
        params->open();
        // The screen gets a plain pointer to the collection and does not own it, so params has to
        // be made first and destroyed last.
        screen = std::make_unique<InputSettingsScreen>(params.get());
        screen->setParentWindow(inputSettingsWindow);
        // Publishes the screen in the global pointer inputSettingsScreen. The pointer is borrowed
        // from the unique_ptr, so TearDown ends this scope before it destroys the screen and the
        // global is not left pointing at a dead object.
        instance.emplace(inputSettingsScreen, screen.get());
    }
    // Undoes SetUp in reverse: the screen is hidden while its collection and window still exist,
    // then the global pointer, the screen, the collection, the measurement and the window go. The
    // base comes last because the window was created under its root.
    void TearDown() override {
        // The pointer is null when SetUp stopped early, and also in InputSettingsCollection, which
        // destroys the screen itself.
        if (screen) screen->hideScreen();
        instance.reset();
        screen.reset();
        params.reset();
        display_setMeasurement(nullptr, nullptr);
        window.reset();
        WidgetsOnFramework::TearDown();
    }
    // Changes the head on a channel in place, as if another one had been plugged in. It does not
    // tell the screen: a test calls show(), checkForSensor() or a parameter afterwards to see the
    // effect. With NO_SENSOR as the series the type has no meaning and the tests pass KESTO as a
    // filler.
    void head(channel_t c, sensor_series_t series, sensor_type_t type, sensor_subtype_t subtype = STD) {
        channels[c]->sensor->setType(channels[c]->sensor, series, type, subtype);
    }
    // The flush comes after the drawing because couplings() reads the visible pixels straight
    // afterwards and needs the finished picture.
    void show() {
        screen->showScreen();
        flushSync();
    }
    void acquisition(channel_t c, acquisitionMode_t mode) { writeEnum(IST_acquisitionMode, mode, c); }
    bool focused(CFormKeyHandler& f) { return pCurrentFormDisplay == &f; }
    // The name of the focused field.
    std::string focus() { return nameOf(pCurrentFormDisplay); }
    // Finds a field by address. The table stores each one as a CFormKeyHandler pointer, so the
    // comparison is between base pointers of the same type although the fields are of different
    // classes. No field gives "none"; a handler outside the nine, such as an open list, gives "?".
    std::string nameOf(const CFormKeyHandler* f) {
        InputSettingsScreen& s = *screen;
        const struct {
            const CFormKeyHandler* field;
            const char* name;
        } names[] = {{&s.sensorModeValue, "Mode"},          {&s.sensorRangeValue, "Range"},
                     {&s.channelFrequency, "Frequency"},     {&s.channelFilter, "Meas Avg"},
                     {&s.channelFilterValue, "count"},       {&s.channelStepDetectCheck, "Step Detect"},
                     {&s.channelVideoAvgCheck, "Video Avg"}, {&s.channelVideoAvgValueEnum, "video count"},
                     {&s.channelVideoBW, "Video B/W"}};
        for (const auto& n : names)
            if (n.field == f) return n.name;
        return f == nullptr ? "none" : "?";
    }
    // The fields the key reaches from a field, one step at a time.
    std::string walk(CFormKeyHandler& from, tSorrelEvent key, int steps) {
        // The starting field is focused but not named in the result. Each step sends the key
        // through the normal event handler and notes where the focus ended, so three steps give
        // three names joined by ", " without a trailing separator. A key that leads nowhere
        // repeats the name of the field it was pressed on.
        from.setFocus();
        std::string visited;
        for (int i = 0; i < steps; ++i) {
            callEventHandler(key);
            visited += focus() + (i + 1 < steps ? ", " : "");
        }
        return visited;
    }
    // Each field's neighbours (R, L, U, D), label pen, value pen and value
    // background (B black, G grey, W white, L light grey, Y yellow), one line
    // a field; the focused field; a sum of the screen's pixels.
    std::string couplings() {
        InputSettingsScreen& s = *screen;
        // The two check boxes have a null value pointer because only their label is compared;
        // their lines end after one pen letter, while the other fields add "value pen/background".
        const struct {
            CFormKeyHandler* field;
            const CTextDisplay* label;
            const CTextDisplay* value;
        } fields[] = {{&s.sensorModeValue, &s.sensorModeValue.label, &s.sensorModeValue.value},
                      {&s.sensorRangeValue, &s.sensorRangeValue.label, &s.sensorRangeValue.value},
                      {&s.channelFrequency, &s.channelFrequency.label, &s.channelFrequency.value},
                      {&s.channelFilter, &s.channelFilter.label, &s.channelFilter.value},
                      {&s.channelFilterValue, &s.channelFilterValue.label, &s.channelFilterValue.value},
                      {&s.channelStepDetectCheck, &s.channelStepDetectCheck.label, nullptr},
                      {&s.channelVideoAvgCheck, &s.channelVideoAvgCheck.label, nullptr},
                      {&s.channelVideoAvgValueEnum, &s.channelVideoAvgValueEnum.label,
                       &s.channelVideoAvgValueEnum.value},
                      {&s.channelVideoBW, &s.channelVideoBW.label, &s.channelVideoBW.value}};
        // A pen outside the five named ones is printed as its number, so an unexpected pen shows
        // up readably in a failed comparison instead of being folded into a letter.
        auto pen = [](PenId p) {
            switch (p) {
            case PEN_BLACK: return std::string("B");
            case PEN_GREY: return std::string("G");
            case PEN_WHITE: return std::string("W");
            case PEN_LIGHT_GREY: return std::string("L");
            case PEN_YELLOW: return std::string("Y");
            default: return std::to_string(p);
            }
        };
        std::string text;
        for (const auto& f : fields) {
            text += nameOf(f.field) + ":";
            // The direction's own number picks its letter out of "RLUD", so the enum has to number
            // right, left, up and down 0 to 3. The order of this list fixes the order of the
            // neighbours in the expected strings.
            for (tFormDirection d : {FORM_RIGHT, FORM_LEFT, FORM_UP, FORM_DOWN})
                text += std::string(" ") + "RLUD"[d] + " " + nameOf(InputSettingsLinks::next(*f.field, d)) + ",";
            text += " " + pen(f.label->getTextColor());
            if (f.value != nullptr) text += " " + pen(f.value->getTextColor()) + "/" + pen(f.value->getBackground());
            text += "\n";
        }
        // A 32-bit FNV-1a style hash over the 320 by 240 pixels, mixing in a whole pixel value per
        // step. Unsigned arithmetic wraps, which the hash relies on. Since every step multiplies,
        // the position of a pixel counts as well as its value, so moved text changes the result.
        uint32_t sum = 2166136261u;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) sum = (sum ^ lcdVisiblePixel(x, y)) * 16777619u;
        // Eight digits and the terminator need 9 of the 16 bytes. The zero padding keeps short
        // sums comparable with the expected text, as in "0d3bf101".
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x", unsigned(sum));
        return text + "focus " + focus() + ", screen " + hex;
    }
    // The shared channel is a single item, read at index 0 whatever channel it holds; the channel
    // is its value and not its index.
    Qzl_Int32 istChannel() { return istReadI32(IST_ist_channel, 0); }
    // The write takes the address of the value together with a type code, so the bool is first
    // copied into a Qzl_Boolean, the type that QZL_TYPE_BOOLEAN names. The index is the channel, 0
    // for A.
    void writeBool(const Is_IdStruct* item, bool v, int index) {
        Qzl_Boolean b = v ? 1 : 0;
        is->safeWrite(is, item, &b, index, QZL_TYPE_BOOLEAN);
    }

    // An optional delays the scope until SetUp has a root window to create the child in, and lets
    // TearDown end it at a chosen point. The four members are declared in the order they are
    // built, so their destructors would also run in the right order: instance, screen, params,
    // window.
    std::optional<ScopedGlobal<DsWindow>> window;
    std::unique_ptr<InputSettingsParamCollection> params;
    std::unique_ptr<InputSettingsScreen> screen;
    std::optional<ScopedGlobal<InputSettingsScreen*>> instance;
};

// ---- the channel toggle ------------------------------------------------------------------------

// Without the option the toggle alternates A and B, with it it cycles A to
// D; the channel items, the shared channel and the titles follow.
TEST_F(InputSettings, TheToggleStepsThroughTheChannelsTheOptionOffers) {
    struct Case {
        bool usb;
        std::vector<int> channels;
        std::vector<const char*> titles;
    };
    // Both lists start with the step away from channel 0 and go on until the toggle has wrapped.
    // Without the option B is followed by A again, so 1, 0, 1; with it the wrap comes after D, so
    // 1, 2, 3, 0. Each title belongs to the channel at the same position.
    const Case cases[] = {
        {false, {1, 0, 1}, {"Channel B Setup", "Channel A Setup", "Channel B Setup"}},
        {true, {1, 2, 3, 0}, {"Channel B Setup", "Channel C Setup", "Channel D Setup", "Channel A Setup"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usb ? "with the USB-sensor option" : "without it");
        bool usb = c.usb;
        // The service is a plain function pointer, so the lambda may not capture anything; it can
        // use a static local without capturing it. The pointer refers to this round's usb, which
        // is declared before the scoped replacement and so outlives it.
        static bool* option;
        option = &usb;
        ScopedGlobal<bool (*)()> support(display_panelServices.checkUSBOptionSupport, [] { return *option; });
        // The case before ends on channel 1, while each list expects its first press to lead from
        // 0 to 1, so the start is put back for every case.
        writeEnum(IST_inputSettingsChannel, 0);
        show();
        for (size_t i = 0; i < c.channels.size(); ++i) {
            // One press has to move five things together: the shared item, the screen's own item,
            // the global tempChannel, the screen title and the toggle's label. The label is
            // compared with the helper's text for the new channel; the exact form of that text is
            // pinned in TheToggleTitleMarksTheShownChannel.
            screen->channelToggle().onSelectKeyPress();
            EXPECT_EQ(istChannel(), c.channels[i]);
            EXPECT_EQ(readEnum(IST_inputSettingsChannel), c.channels[i]);
            EXPECT_EQ(tempChannel.load(), c.channels[i]);
            EXPECT_STREQ(screen->screenTitle.getText(), c.titles[i]);
            EXPECT_STREQ(screen->channelToggle().getLabel(), inputSettingsToggleTitle(c.channels[i], c.usb));
        }
        screen->hideScreen();
    }
}

// The toggle title marks the shown letter in inverse video; a channel the
// titles do not name shows the last one.
TEST_F(InputSettings, TheToggleTitleMarksTheShownChannel) {
    // The escape \x1b ends at the & because that is not a hexadecimal digit. A letter from A to F
    // placed directly behind it would be read as part of the escape. The sequences before and
    // after a letter switch the inverse video on and off, so exactly one letter is enclosed.
    EXPECT_STREQ(inputSettingsToggleTitle(0, false), "Channel\\f7&\\f2\n \x1b&dBA\x1b&d@ B\\f7'\\f2");
    // Index 5 names no channel: without the option the last letter is B and is marked; with the
    // option, index 7 below marks D in the same way.
    EXPECT_STREQ(inputSettingsToggleTitle(5, false), "Channel\\f7&\\f2\n A \x1b&dBB\x1b&d@\\f7'\\f2");
    EXPECT_STREQ(inputSettingsToggleTitle(2, true), "Channel\\f7&\\f2\n A B \x1b&dBC\x1b&d@ D\\f7'\\f2");
    EXPECT_STREQ(inputSettingsToggleTitle(7, true), "Channel\\f7&\\f2\n A B C \x1b&dBD\x1b&d@\\f7'\\f2");
}

// A channel index the toggle does not know leaves the channel as it was.
TEST_F(InputSettings, AnUnknownChannelIndexIsLeftAlone) {
    show();
    // Only the shared item is moved to 3, while the screen's own item is still at 0. The callback
    // is then called directly, and neither the screen's item nor tempChannel may take over the 3.
    Qzl_Int32 odd = 3;
    is->safeWrite(is, IST_ist_channel, &odd, 0, QZL_TYPE_I32);
    channelToggleCallback(&screen->m_channelToggle);
    EXPECT_EQ(readEnum(IST_inputSettingsChannel), 0);
    EXPECT_EQ(tempChannel.load(), 0);
}

// ---- the default field -----------------------------------------------------------------------

TEST_F(InputSettings, TheDefaultFieldFollowsTheSensor) {
    struct Case {
        const char* what;
        sensor_series_t series;
        sensor_type_t type;
        sensor_subtype_t subtype;
        bool table;
        const char* field;
    };
    // The cases differ in one thing at a time. The 622X without its table cannot use the frequency
    // and starts on Meas Avg, but starts on Frequency once the table is on; a T-Series kesto
    // starts on Range and a wexel, whose mode can be chosen, on Mode.
    const Case cases[] = {
        {"dorrit", T_SERIES, DORRIT, STD, false, "Frequency"},
        {"no sensor", NO_SENSOR, KESTO, STD, false, "Meas Avg"},
        {"622X without a table", QV622X, KESTO, STD, false, "Meas Avg"},
        {"622X with the cal-factor table on", QV622X, KESTO, STD, true, "Frequency"},
        {"solban CFT with the table on", Y_SERIES, SOLBAN, CFT, true, "Frequency"},
        {"wexel", T_SERIES, WEXEL, STD, false, "Mode"},
        {"kesto", T_SERIES, KESTO, STD, false, "Range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        head(CHANNEL_A, c.series, c.type, c.subtype);
        // The table switch is written in every case, false included, so that a case with the table
        // on does not carry over into the next. Head and switch come before show() because the
        // focus is read right after it.
        writeBool(IST_sense_corr_cset_state, c.table, 0);
        show();
        EXPECT_EQ(focus(), c.field);
        screen->hideScreen();
    }
}

// ---- the video-averaging list ----------------------------------------------------------------

// The list opens on the entry of the count; a count that is on no entry
// opens it past the list, on none.
TEST_F(InputSettings, TheVideoAveragingListOpensOnTheEqualCountOrNone) {
    // The list holds the powers of two, so the index is the exponent: 1 is entry 0, 8 is entry 3
    // and 256 is entry 8. Index 9 is one past the last entry and stands for none; it is expected
    // for 3, 6, 48 and 100 between entries, for 300 above them and for 0 below.
    const struct {
        int count, index;
    } cases[] = {{1, 0}, {8, 3}, {256, 8}, {3, 9}, {6, 9}, {48, 9}, {100, 9}, {300, 9}, {0, 9}};
    show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Qzl_UInt16 count = Qzl_UInt16(c.count);
        is->safeWrite(is, IST_sense_videoAvgCount, &count, 0, QZL_TYPE_U16);
        // The focus pointer is set directly instead of through setFocus(), so the handler is
        // tested for this field whether or not the field would accept the focus at the time. The
        // event comes back as FORM_EVENT_SELECT, which means that the screen has prepared the
        // entry and leaves opening the list to the field.
        pCurrentFormDisplay = &screen->channelVideoAvgValueEnum;
        EXPECT_EQ(screen->onEvent(FORM_EVENT_SELECT), FORM_EVENT_SELECT);
        EXPECT_EQ(readEnum(IST_sense_videoAvgCountSorrel), c.index);
    }
}

// What the screen does with a select before the field: numeric entry of
// the frequency and of a manual count (consumed), nothing for an automatic
// count (consumed too), Video Avg without a sensor consumed, the others
// passed back to the field.
TEST_F(InputSettings, ASelectIsTakenOrPassedOnByField) {
    struct Case {
        const char* what;
        // The screen is made per test, so the table cannot hold its fields; each entry is a
        // function that picks one from the screen it is given. The lambdas spell out the reference
        // return type because a deduced one would be a copy, and would not convert to this pointer
        // type.
        CFormKeyHandler& (*field)(InputSettingsScreen&);
        bool sensor, autoCount;
        // 0 means the screen consumed the select; FORM_EVENT_SELECT handed back means the field
        // still has to handle it.
        tSorrelEvent result;
        const Fp2_MenuData* menu;   // the softkeys shown after, null: unchanged
    };
    using S = InputSettingsScreen;
    const Case cases[] = {
        {"the frequency", [](S& s) -> CFormKeyHandler& { return s.channelFrequency; }, true, true, 0,
         MENU_frequencyTerminationMenu},
        {"a manual count", [](S& s) -> CFormKeyHandler& { return s.channelFilterValue; }, true, false, 0,
         MENU_PopUpMenu2},
        {"an automatic count", [](S& s) -> CFormKeyHandler& { return s.channelFilterValue; }, true, true, 0,
         nullptr},
        {"Video Avg without a sensor", [](S& s) -> CFormKeyHandler& { return s.channelVideoAvgCheck; }, false,
         true, 0, nullptr},
        {"Video Avg with one", [](S& s) -> CFormKeyHandler& { return s.channelVideoAvgCheck; }, true, true,
         FORM_EVENT_SELECT, nullptr},
        {"Step Detect", [](S& s) -> CFormKeyHandler& { return s.channelStepDetectCheck; }, true, true,
         FORM_EVENT_SELECT, nullptr},
    };
    ScopedGlobal<Fp2_MenuHandle> menus(menuHandle);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        head(CHANNEL_A, c.sensor ? T_SERIES : NO_SENSOR, KESTO);
        writeBool(IST_sense_average_count_auto, c.autoCount, 0);
        show();
        // The softkeys are set to the settings menu before each select, so that "unchanged" can be
        // told from a menu left by an earlier case. A null menu in the table is compared with this
        // one.
        menuHandle->menu(menuHandle, MENU_sorrelInputSettingsMenu);
        pCurrentFormDisplay = &c.field(*screen);
        EXPECT_EQ(screen->onEvent(FORM_EVENT_SELECT), c.result);
        EXPECT_EQ(menuHandle->getMenu(menuHandle), c.menu != nullptr ? c.menu : MENU_sorrelInputSettingsMenu);
        // Selecting the frequency or a manual count starts a numeric entry; it is taken off the
        // stack before the screen is hidden, so the next case starts without it. The handle may be
        // null, in which case nothing is popped.
        if (Fp2_AFHandle af = handles->Fp2AF()) af->popAFStack(af);
        screen->hideScreen();
    }
}

// ---- the couplings ---------------------------------------------------------------------------

// With no sensor the sensor's and the video fields are greyed; on C and D
// also Meas Avg and Step Detect; down from Video B/W goes to Meas Avg.
TEST_F(InputSettings, NoSensorGreysWhatNeedsOne) {
    // Channels C and D are offered only with the USB-sensor option, and the second case needs C.
    ScopedGlobal<bool (*)()> support(display_panelServices.checkUSBOptionSupport, [] { return true; });
    struct Case {
        int channel;
        PenId filter, step;
    };
    // The same greyed fields are expected on both channels; only the pens of Meas Avg and Step
    // Detect differ, black on A and grey on C.
    for (const Case& c : {Case{0, PEN_BLACK, PEN_BLACK}, Case{2, PEN_GREY, PEN_GREY}}) {
        SCOPED_TRACE(c.channel);
        head(CHANNEL_A, NO_SENSOR, KESTO);
        writeEnum(IST_inputSettingsChannel, c.channel);
        show();
        InputSettingsScreen& s = *screen;
        for (CTextDisplay* t : {&s.sensorModeValue.label, &s.sensorRangeValue.label, &s.channelFrequency.label,
                                &s.channelVideoAvgCheck.label, &s.channelVideoBW.label,
                                &s.channelVideoAvgValueEnum.value})
            EXPECT_EQ(t->getTextColor(), PEN_GREY);
        // The values drawn on the form's grey, not on a field's white.
        for (CTextDisplay* t : {&s.sensorModeValue.value, &s.channelFrequency.value,
                                &s.channelVideoAvgValueEnum.value, &s.channelVideoBW.value})
            EXPECT_EQ(t->getBackground(), PEN_LIGHT_GREY);
        EXPECT_EQ(s.channelFilter.label.getTextColor(), c.filter);
        EXPECT_EQ(s.channelStepDetectCheck.label.getTextColor(), c.step);
        if (c.channel == 0) {
            // With a kesto head in "Normal" this link leads to Frequency. Frequency is grey here,
            // so the chain closes at Meas Avg instead.
            EXPECT_EQ(walk(s.channelVideoBW, FORM_EVENT_DOWN, 1), "Meas Avg");
        }
        s.hideScreen();
    }
}

// A wexel head on the peak path: triggered acquisition offers only LOWER
// and UPPER for the range; free run and "AVG only" offer AUTO again.
TEST_F(InputSettings, AWexelInTriggeredPeakOffersTheAlternateRanges) {
    struct Case {
        const char* what;
        int mode;
        acquisitionMode_t acquisition;
        int choices;
    };
    // The screen stays shown through all four cases, so the order matters: the list has to shrink
    // from three entries to two, grow back in free run, shrink again for a single trigger and grow
    // once more for "AVG only", although that last case is triggered.
    const Case cases[] = {
        {"peak, triggered", kNormal, ACQ_CONT_TRIG, 2},
        {"peak, free run", kNormal, ACQ_FREE_RUN, 3},
        {"peak, triggered again", kNormal, ACQ_SINGLE_TRIG, 2},
        {"AVG only", kAvgOnly, ACQ_CONT_TRIG, 3},
    };
    head(CHANNEL_A, T_SERIES, WEXEL);
    peak(CHANNEL_A);
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The mode lives in two places, the channel's measurement state and the settings item, and
        // both are set so that they agree before the screen is asked to re-read them.
        channels[CHANNEL_A]->mode = c.mode == kNormal ? PEAK_MODE : CW_MODE;
        writeEnum(IST_sense_sensorMode, c.mode, 0);
        acquisition(CHANNEL_A, c.acquisition);
        // Brings the shown screen up to date with the items, without hiding and showing it again.
        screen->synchronizeParameters();
        EXPECT_EQ(screen->sensorRangeValue.dialog().getNumStrings(), c.choices);
        EXPECT_EQ(screen->autoRangeFlag.load(), c.choices == 2);
        // The list and the item behind it switch together. Three entries, AUTO, LOWER and UPPER,
        // belong to IST_range_setting; two entries, LOWER and UPPER, belong to an alternate range
        // item. The same entry number therefore means different things: 1 is LOWER in the long
        // list and UPPER in the short one.
        EXPECT_EQ(params->sensorRangeParam.getIstate() == &IST_range_setting, c.choices == 3);
    }
}

// The sensor taken out while the Range list is open closes the list and
// focuses the default field; while another list is open, it stays open.
TEST_F(InputSettings, ASensorTakenOutClosesTheRangeList) {
    show();
    // The rest of the test depends on the fixture's head starting on Range, since that is the
    // field whose list is opened next.
    ASSERT_EQ(focus(), "Range");
    screen->sensorRangeValue.onSelectKeyPress();
    ASSERT_NE(pCurrentEnumPopup.get(), nullptr);
    head(CHANNEL_A, NO_SENSOR, KESTO);
    // Changing the head does not touch the open list; it is this check that notices the missing
    // sensor, closes the Range list and moves the focus to Meas Avg, the default field without a
    // sensor.
    screen->checkForSensor();
    EXPECT_EQ(pCurrentEnumPopup.get(), nullptr);
    EXPECT_EQ(focus(), "Meas Avg");

    screen->channelFilter.onSelectKeyPress();
    // The pointer is kept so that the last line can prove the very same list is still open, not
    // merely that some list is. The sensor is already out at this point, so the second check runs
    // with nothing fitted and another field's list in front.
    CFormKeyHandler* list = pCurrentEnumPopup;
    ASSERT_NE(list, nullptr);
    screen->checkForSensor();
    EXPECT_EQ(pCurrentEnumPopup.get(), list);
}

// Each code's links, as the keys walk them, from the screen of a kesto
// head in "Normal" and triggered acquisition; a code above 11 changes only
// what every code changes first.
TEST_F(InputSettings, EachCodeRelinksTheFocusChain) {
    struct Case {
        const char* what;
        int change;
        CFormKeyHandler& (*from)(InputSettingsScreen&);
        tSorrelEvent key;
        const char* walked;
    };
    using S = InputSettingsScreen;
    // Each case names a code, the field to start from, one key and the field expected after it.
    // Where a field is its own neighbour the focus stays put, as with the filter on automatic:
    // right from Meas Avg gives "Meas Avg" again.
    const Case cases[] = {
        {"AVG only on a wexel: Step Detect down to Mode", SENSOR_AVERAGE_MODE,
         [](S& s) -> CFormKeyHandler& { return s.channelStepDetectCheck; }, FORM_EVENT_DOWN, "Mode"},
        {"AVG only on a kesto: Step Detect down to Range", SENSOR_RANGE_MODE,
         [](S& s) -> CFormKeyHandler& { return s.channelStepDetectCheck; }, FORM_EVENT_DOWN, "Range"},
        {"peak: Mode up to Video B/W", SENSOR_NORMAL_MODE,
         [](S& s) -> CFormKeyHandler& { return s.sensorModeValue; }, FORM_EVENT_UP, "Video B/W"},
        {"filter manual: right to the count", FILTER_MANUAL,
         [](S& s) -> CFormKeyHandler& { return s.channelFilter; }, FORM_EVENT_RIGHT, "count"},
        {"filter auto: right stays", FILTER_AUTO_OFF,
         [](S& s) -> CFormKeyHandler& { return s.channelFilter; }, FORM_EVENT_RIGHT, "Meas Avg"},
        {"video averaging on: right to its count", VIDEO_AVG_ON,
         [](S& s) -> CFormKeyHandler& { return s.channelVideoAvgCheck; }, FORM_EVENT_RIGHT, "video count"},
        {"video averaging unavailable: Step Detect down to Video B/W", DISABLE_VIDEO_AVG,
         [](S& s) -> CFormKeyHandler& { return s.channelStepDetectCheck; }, FORM_EVENT_DOWN, "Video B/W"},
        {"video averaging available: Step Detect down to Video Avg", ENABLE_VIDEO_AVG,
         [](S& s) -> CFormKeyHandler& { return s.channelStepDetectCheck; }, FORM_EVENT_DOWN, "Video Avg"},
        {"dorrit: Frequency up to Video B/W", DORRIT_MODE,
         [](S& s) -> CFormKeyHandler& { return s.channelFrequency; }, FORM_EVENT_UP, "Video B/W"},
    };
    writeEnum(IST_sense_sensorMode, kNormal, 0);
    acquisition(CHANNEL_A, ACQ_CONT_TRIG);
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The code is applied directly, whatever the items say. The "AVG only" codes, for example,
        // relink the chain although the mode item still holds "Normal", so the walk shows the
        // effect of the code alone.
        screen->updateDisplayCouplings(c.change);
        EXPECT_EQ(walk(c.from(*screen), c.key, 1), c.walked);
        // Rebuilds the links from the real state, which is still "Normal" and triggered, so that
        // one code's links do not carry into the next case.
        screen->synchronizeParameters();
    }
}

// What the couplings leave on the screen for each state of the sensor
// family, mode, filter, video averaging and acquisition, and for each code
// applied to the screen of a kesto head in "Normal" with triggered
// acquisition: every field's neighbours right, left, up and down, its label
// and value pens and value background, the focused field and a sum of the
// screen drawn.
TEST_F(InputSettings, EachStateLinksAndLooksTheFields) {
    ScopedGlobal<bool (*)()> support(display_panelServices.checkUSBOptionSupport, [] { return true; });
    // One row is a complete state of the instrument followed by the text couplings() has to return
    // for it. All fields up to change are written before the show; change is a code applied on top
    // of the finished screen.
    struct Case {
        const char* what;
        int channel;
        sensor_series_t series;
        sensor_type_t type;
        sensor_subtype_t subtype;
        int mode, filter;
        bool video;
        acquisitionMode_t acquisition;
        bool table;
        int change;   // applied after the show, -1 for none
        const char* couplings;
    };
    // Values of IST_filterMode: 0 lets the count follow automatically and greys its value, 1 makes
    // it a field of its own that is reached to the right of Meas Avg.
    constexpr int kAuto = 0, kMan = 1;
    constexpr acquisitionMode_t kTrig = ACQ_CONT_TRIG, kFree = ACQ_FREE_RUN;
    // To read a line: "Range: R Range, L Range, U Mode, D Frequency, B B/Y" means that right and
    // left stay on Range, up goes to Mode and down to Frequency, with a black label and a black
    // value on yellow, the background of the focused field. Links of greyed fields are listed too.
    // The links and the screen sum complement each other: "kesto, AVG only" and its free-run case
    // draw the same picture but differ in where Video B/W leads upwards.
    const Case cases[] = {
        {"kesto, peak", 0, T_SERIES, KESTO, STD, kNormal, kAuto, false, kTrig, false, -1,
         "Mode: R Mode, L Video B/W, U Video B/W, D Range, B B/W\n"
         "Range: R Range, L Range, U Mode, D Frequency, B B/Y\n"
         "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, B B/W\n"
         "Meas Avg: R Meas Avg, L Frequency, U Frequency, D Step Detect, B B/W\n"
         "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
         "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Video Avg, B\n"
         "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, B\n"
         "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, B G/L\n"
         "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Frequency, B B/W\n"
         "focus Range, screen 469322e5"},
        {"kesto, peak, video averaging", 0, T_SERIES, KESTO, STD, kNormal, kAuto, true, kTrig, false, -1,
         "Mode: R Mode, L Video B/W, U Video B/W, D Range, B B/W\n"
         "Range: R Range, L Range, U Mode, D Frequency, B B/Y\n"
         "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, B B/W\n"
         "Meas Avg: R Meas Avg, L Frequency, U Frequency, D Step Detect, B B/W\n"
         "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
         "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Video Avg, B\n"
         "Video Avg: R video count, L Step Detect, U Step Detect, D Video B/W, B\n"
         "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, B B/W\n"
         "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Frequency, B B/W\n"
         "focus Range, screen cadd8115"},
        {"kesto, peak, free run", 0, T_SERIES, KESTO, STD, kNormal, kAuto, false, kFree, false, -1,
         "Mode: R Mode, L Video B/W, U Video B/W, D Range, B B/W\n"
         "Range: R Range, L Range, U Mode, D Frequency, B B/Y\n"
         "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, B B/W\n"
         "Meas Avg: R Meas Avg, L Frequency, U Frequency, D Step Detect, B B/W\n"
         "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
         "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Video B/W, B\n"
         "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, G\n"
         "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, G G/L\n"
         "Video B/W: R Video B/W, L Video B/W, U Step Detect, D Frequency, B B/W\n"
         "focus Range, screen 414387ed"},
        {"kesto, peak, filter Man", 0, T_SERIES, KESTO, STD, kNormal, kMan, false, kTrig, false, -1,
         "Mode: R Mode, L Video B/W, U Video B/W, D Range, B B/W\n"
         "Range: R Range, L Range, U Mode, D Frequency, B B/Y\n"
         "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, B B/W\n"
         "Meas Avg: R count, L Frequency, U Frequency, D Step Detect, B B/W\n"
         "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B B/W\n"
         "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Video Avg, B\n"
         "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, B\n"
         "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, B G/L\n"
         "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Frequency, B B/W\n"
         "focus Range, screen de2f752f"},
        {"kesto, AVG only", 0, T_SERIES, KESTO, STD, kAvgOnly, kAuto, false, kTrig, false, -1,
         "Mode: R Mode, L Step Detect, U Step Detect, D Range, G G/L\n"
         "Range: R Range, L Range, U Step Detect, D Frequency, B B/Y\n"
         "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, B B/W\n"
         "Meas Avg: R Meas Avg, L Frequency, U Frequency, D Step Detect, B B/W\n"
         "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
         "Step Detect: R Range, L Step Detect, U Meas Avg, D Range, B\n"
         "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, G\n"
         "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, B G/L\n"
         "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Frequency, G G/L\n"
         "focus Range, screen 5ec665b3"},
        {"kesto, AVG only, video averaging", 0, T_SERIES, KESTO, STD, kAvgOnly, kAuto, true, kTrig, false, -1,
         "Mode: R Mode, L Step Detect, U Step Detect, D Range, G G/L\n"
         "Range: R Range, L Range, U Step Detect, D Frequency, B B/Y\n"
         "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, B B/W\n"
         "Meas Avg: R Meas Avg, L Frequency, U Frequency, D Step Detect, B B/W\n"
         "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
         "Step Detect: R Range, L Step Detect, U Meas Avg, D Range, B\n"
         "Video Avg: R video count, L Step Detect, U Step Detect, D Video B/W, G\n"
         "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, B B/W\n"
         "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Frequency, G G/L\n"
         "focus Range, screen cd02d823"},
        {"kesto, AVG only, free run", 0, T_SERIES, KESTO, STD, kAvgOnly, kAuto, false, kFree, false, -1,
         "Mode: R Mode, L Step Detect, U Step Detect, D Range, G G/L\n"
         "Range: R Range, L Range, U Step Detect, D Frequency, B B/Y\n"
         "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, B B/W\n"
         "Meas Avg: R Meas Avg, L Frequency, U Frequency, D Step Detect, B B/W\n"
         "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
         "Step Detect: R Range, L Step Detect, U Meas Avg, D Range, B\n"
         "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, G\n"
         "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, G G/L\n"
         "Video B/W: R Video B/W, L Video B/W, U Step Detect, D Frequency, G G/L\n"
         "focus Range, screen 5ec665b3"},
        {"wexel, AVG only", 0, T_SERIES, WEXEL, STD, kAvgOnly, kAuto, false, kTrig, false, -1,
         "Mode: R Mode, L Step Detect, U Step Detect, D Range, B B/Y\n"
         "Range: R Range, L Range, U Mode, D Frequency, B B/W\n"
         "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, B B/W\n"
         "Meas Avg: R Meas Avg, L Frequency, U Frequency, D Step Detect, B B/W\n"
         "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
         "Step Detect: R Mode, L Step Detect, U Meas Avg, D Mode, B\n"
         "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, G\n"
         "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, G G/L\n"
         "Video B/W: R Video B/W, L Video B/W, U Step Detect, D Frequency, G G/L\n"
         "focus Mode, screen a55f675b"},
        {"wexel, peak", 0, T_SERIES, WEXEL, STD, kNormal, kAuto, false, kTrig, false, -1,
         "Mode: R Mode, L Video B/W, U Video B/W, D Range, B B/Y\n"
         "Range: R Range, L Range, U Mode, D Frequency, B B/W\n"
         "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, B B/W\n"
         "Meas Avg: R Meas Avg, L Frequency, U Frequency, D Step Detect, B B/W\n"
         "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
         "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Video Avg, B\n"
         "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, B\n"
         "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, B G/L\n"
         "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Frequency, B B/W\n"
         "focus Mode, screen 3321bb0b"},
        {"wexel, peak, free run", 0, T_SERIES, WEXEL, STD, kNormal, kMan, false, kFree, false, -1,
         "Mode: R Mode, L Video B/W, U Video B/W, D Range, B B/Y\n"
         "Range: R Range, L Range, U Mode, D Frequency, B B/W\n"
         "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, B B/W\n"
         "Meas Avg: R count, L Frequency, U Frequency, D Step Detect, B B/W\n"
         "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B B/W\n"
         "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Video B/W, B\n"
         "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, G\n"
         "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, G G/L\n"
         "Video B/W: R Video B/W, L Video B/W, U Step Detect, D Frequency, B B/W\n"
         "focus Mode, screen 57550f4d"},
        {"dorrit, peak", 0, T_SERIES, DORRIT, STD, kNormal, kAuto, true, kTrig, false, -1,
         "Mode: R Mode, L Video B/W, U Video B/W, D Range, G G/L\n"
         "Range: R Range, L Range, U Mode, D Frequency, G G/L\n"
         "Frequency: R Frequency, L Frequency, U Video B/W, D Meas Avg, B B/Y\n"
         "Meas Avg: R Meas Avg, L Frequency, U Frequency, D Step Detect, B B/W\n"
         "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
         "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Video Avg, B\n"
         "Video Avg: R video count, L Step Detect, U Step Detect, D Video B/W, B\n"
         "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, B B/W\n"
         "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Frequency, B B/W\n"
         "focus Frequency, screen 0d3bf101"},
        {"dorrit, peak, free run", 0, T_SERIES, DORRIT, STD, kNormal, kAuto, false, kFree, false, -1,
         "Mode: R Mode, L Video B/W, U Video B/W, D Range, G G/L\n"
         "Range: R Range, L Range, U Mode, D Frequency, G G/L\n"
         "Frequency: R Frequency, L Frequency, U Video B/W, D Meas Avg, B B/Y\n"
         "Meas Avg: R Meas Avg, L Frequency, U Frequency, D Step Detect, B B/W\n"
         "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
         "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Video B/W, B\n"
         "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, G\n"
         "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, G G/L\n"
         "Video B/W: R Video B/W, L Video B/W, U Step Detect, D Frequency, B B/W\n"
         "focus Frequency, screen 6d776269"},
        {"622X, AVG only", 0, QV622X, KESTO, STD, kAvgOnly, kAuto, false, kTrig, false, -1,
         "Mode: R Mode, L Video B/W, U Video B/W, D Range, G G/L\n"
         "Range: R Range, L Range, U Mode, D Frequency, G G/L\n"
         "Frequency: R Frequency, L Frequency, U Step Detect, D Meas Avg, G G/L\n"
         "Meas Avg: R Meas Avg, L Frequency, U Step Detect, D Step Detect, B B/Y\n"
         "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
         "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Meas Avg, B\n"
         "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, G\n"
         "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, B G/L\n"
         "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Frequency, G G/L\n"
         "focus Meas Avg, screen e082228f"},
        {"622X, AVG only, cal-factor table on", 0, QV622X, KESTO, STD, kAvgOnly, kMan, false, kTrig, true, -1,
         "Mode: R Mode, L Video B/W, U Video B/W, D Range, G G/L\n"
         "Range: R Range, L Range, U Mode, D Frequency, G G/L\n"
         "Frequency: R Frequency, L Frequency, U Step Detect, D Meas Avg, B B/Y\n"
         "Meas Avg: R count, L Frequency, U Frequency, D Step Detect, B B/W\n"
         "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B B/W\n"
         "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Frequency, B\n"
         "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, G\n"
         "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, B G/L\n"
         "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Frequency, G G/L\n"
         "focus Frequency, screen 77fcc3ef"},
        {"solban CFT, AVG only, table on", 0, Y_SERIES, SOLBAN, CFT, kAvgOnly, kAuto, false, kTrig, true, -1,
         "Mode: R Mode, L Video B/W, U Video B/W, D Range, G G/L\n"
         "Range: R Range, L Range, U Mode, D Frequency, G G/L\n"
         "Frequency: R Frequency, L Frequency, U Step Detect, D Meas Avg, B B/Y\n"
         "Meas Avg: R Meas Avg, L Frequency, U Frequency, D Step Detect, B B/W\n"
         "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
         "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Frequency, B\n"
         "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, G\n"
         "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, B G/L\n"
         "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Frequency, G G/L\n"
         "focus Frequency, screen b2079005"},
        {"Y-Series kesto, AVG only", 0, Y_SERIES, KESTO, STD, kAvgOnly, kAuto, false, kFree, false, -1,
         "Mode: R Mode, L Step Detect, U Step Detect, D Range, G G/L\n"
         "Range: R Range, L Range, U Step Detect, D Frequency, B B/Y\n"
         "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, B B/W\n"
         "Meas Avg: R Meas Avg, L Frequency, U Frequency, D Step Detect, B B/W\n"
         "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
         "Step Detect: R Range, L Step Detect, U Meas Avg, D Range, B\n"
         "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, G\n"
         "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, G G/L\n"
         "Video B/W: R Video B/W, L Video B/W, U Step Detect, D Frequency, G G/L\n"
         "focus Range, screen 5ec665b3"},
        {"no sensor on A", 0, NO_SENSOR, KESTO, STD, kNormal, kMan, false, kTrig, false, -1,
         "Mode: R Mode, L Video B/W, U Video B/W, D Range, G G/L\n"
         "Range: R Range, L Range, U Mode, D Frequency, G G/L\n"
         "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, G G/L\n"
         "Meas Avg: R count, L Frequency, U Step Detect, D Step Detect, B B/Y\n"
         "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B B/W\n"
         "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Video B/W, B\n"
         "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, G\n"
         "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, G G/L\n"
         "Video B/W: R Video B/W, L Video B/W, U Step Detect, D Meas Avg, G G/L\n"
         "focus Meas Avg, screen 8c983413"},
        {"no sensor on C", 2, NO_SENSOR, KESTO, STD, kNormal, kMan, false, kTrig, false, -1,
         "Mode: R Mode, L Video B/W, U Video B/W, D Range, G G/L\n"
         "Range: R Range, L Range, U Mode, D Frequency, G G/L\n"
         "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, G G/L\n"
         "Meas Avg: R count, L Frequency, U Step Detect, D Meas Avg, G G/Y\n"
         "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
         "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Video Avg, G\n"
         "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, G\n"
         "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, G G/L\n"
         "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Meas Avg, G G/L\n"
         "focus Meas Avg, screen ba545cd3"},
        {"no sensor on D", 3, NO_SENSOR, KESTO, STD, kNormal, kAuto, false, kTrig, false, -1,
         "Mode: R Mode, L Video B/W, U Video B/W, D Range, G G/L\n"
         "Range: R Range, L Range, U Mode, D Frequency, G G/L\n"
         "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, G G/L\n"
         "Meas Avg: R Meas Avg, L Frequency, U Step Detect, D Meas Avg, G G/Y\n"
         "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
         "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Video Avg, G\n"
         "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, G\n"
         "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, G G/L\n"
         "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Meas Avg, G G/L\n"
         "focus Meas Avg, screen 4f393997"},
    };
    // Each code, by its number, on the kesto head's screen in "Normal", triggered.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The position in this list is the code's number, 0 to 12, and codeCouplings below has to keep
    // the same order.
    static const char* const codeNames[] = {"code: AVG only",        "code: Normal",
                                            "code: filter Man",      "code: filter Auto",
                                            "code: video on",        "code: video off",
                                            "code: dorrit",          "code: disconnect",
                                            "code: 622X",            "code: video unavailable",
                                            "code: video available", "code: range mode",
                                            "code: prelude only"};
    // Here a code acts alone, so the result may differ from the matching state above. The dorrit
    // code greys Range but leaves the focus on it, giving "G G/Y", whereas showing a dorrit head
    // puts the focus on Frequency. Codes 4 and 10 draw the same picture, yet only 4 links Video
    // Avg to its count. Codes 1, 3, 5 and 12 give identical text, because this screen is already
    // in the state they ask for.
    const char* const codeCouplings[] = {
        "Mode: R Mode, L Step Detect, U Step Detect, D Range, B B/W\n"
        "Range: R Range, L Range, U Mode, D Frequency, B B/Y\n"
        "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, B B/W\n"
        "Meas Avg: R Meas Avg, L Frequency, U Frequency, D Step Detect, B B/L\n"
        "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
        "Step Detect: R Mode, L Step Detect, U Meas Avg, D Mode, B\n"
        "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, G\n"
        "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, G G/L\n"
        "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Frequency, G G/L\n"
        "focus Range, screen 6dce35c7",
        "Mode: R Mode, L Video B/W, U Video B/W, D Range, B B/W\n"
        "Range: R Range, L Range, U Mode, D Frequency, B B/Y\n"
        "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, B B/W\n"
        "Meas Avg: R Meas Avg, L Frequency, U Frequency, D Step Detect, B B/L\n"
        "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
        "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Video Avg, B\n"
        "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, B\n"
        "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, B G/L\n"
        "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Frequency, B B/W\n"
        "focus Range, screen b171a53f",
        "Mode: R Mode, L Video B/W, U Video B/W, D Range, B B/W\n"
        "Range: R Range, L Range, U Mode, D Frequency, B B/Y\n"
        "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, B B/W\n"
        "Meas Avg: R count, L Frequency, U Frequency, D Step Detect, B B/L\n"
        "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B B/W\n"
        "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Video Avg, B\n"
        "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, B\n"
        "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, B G/L\n"
        "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Frequency, B B/W\n"
        "focus Range, screen b9a1763f",
        "Mode: R Mode, L Video B/W, U Video B/W, D Range, B B/W\n"
        "Range: R Range, L Range, U Mode, D Frequency, B B/Y\n"
        "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, B B/W\n"
        "Meas Avg: R Meas Avg, L Frequency, U Frequency, D Step Detect, B B/L\n"
        "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
        "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Video Avg, B\n"
        "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, B\n"
        "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, B G/L\n"
        "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Frequency, B B/W\n"
        "focus Range, screen b171a53f",
        "Mode: R Mode, L Video B/W, U Video B/W, D Range, B B/W\n"
        "Range: R Range, L Range, U Mode, D Frequency, B B/Y\n"
        "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, B B/W\n"
        "Meas Avg: R Meas Avg, L Frequency, U Frequency, D Step Detect, B B/L\n"
        "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
        "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Video Avg, B\n"
        "Video Avg: R video count, L Step Detect, U Step Detect, D Video B/W, B\n"
        "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, B B/W\n"
        "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Frequency, B B/W\n"
        "focus Range, screen 91a9816f",
        "Mode: R Mode, L Video B/W, U Video B/W, D Range, B B/W\n"
        "Range: R Range, L Range, U Mode, D Frequency, B B/Y\n"
        "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, B B/W\n"
        "Meas Avg: R Meas Avg, L Frequency, U Frequency, D Step Detect, B B/L\n"
        "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
        "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Video Avg, B\n"
        "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, B\n"
        "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, B G/L\n"
        "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Frequency, B B/W\n"
        "focus Range, screen b171a53f",
        "Mode: R Mode, L Video B/W, U Video B/W, D Range, G G/L\n"
        "Range: R Range, L Range, U Mode, D Frequency, G G/Y\n"
        "Frequency: R Frequency, L Frequency, U Video B/W, D Meas Avg, B B/W\n"
        "Meas Avg: R Meas Avg, L Frequency, U Frequency, D Step Detect, B B/L\n"
        "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
        "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Video Avg, B\n"
        "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, B\n"
        "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, B G/L\n"
        "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Frequency, B B/W\n"
        "focus Range, screen 254058f7",
        "Mode: R Mode, L Video B/W, U Video B/W, D Range, G G/L\n"
        "Range: R Range, L Range, U Mode, D Frequency, G G/Y\n"
        "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, G G/L\n"
        "Meas Avg: R Meas Avg, L Frequency, U Step Detect, D Step Detect, B B/L\n"
        "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
        "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Video Avg, B\n"
        "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, G\n"
        "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, G G/L\n"
        "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Meas Avg, G G/L\n"
        "focus Range, screen 9fa9ca97",
        "Mode: R Mode, L Video B/W, U Video B/W, D Range, G G/L\n"
        "Range: R Range, L Range, U Mode, D Frequency, G G/Y\n"
        "Frequency: R Frequency, L Frequency, U Step Detect, D Meas Avg, G G/L\n"
        "Meas Avg: R Meas Avg, L Frequency, U Step Detect, D Step Detect, B B/L\n"
        "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
        "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Meas Avg, B\n"
        "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, G\n"
        "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, B G/L\n"
        "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Frequency, G G/L\n"
        "focus Range, screen 9fa9ca97",
        "Mode: R Mode, L Video B/W, U Video B/W, D Range, B B/W\n"
        "Range: R Range, L Range, U Mode, D Frequency, B B/Y\n"
        "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, B B/W\n"
        "Meas Avg: R Meas Avg, L Frequency, U Frequency, D Step Detect, B B/L\n"
        "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
        "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Video B/W, B\n"
        "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, G\n"
        "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, G G/L\n"
        "Video B/W: R Video B/W, L Video B/W, U Step Detect, D Frequency, B B/W\n"
        "focus Range, screen 2690ebb7",
        "Mode: R Mode, L Video B/W, U Video B/W, D Range, B B/W\n"
        "Range: R Range, L Range, U Mode, D Frequency, B B/Y\n"
        "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, B B/W\n"
        "Meas Avg: R Meas Avg, L Frequency, U Frequency, D Step Detect, B B/L\n"
        "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
        "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Video Avg, B\n"
        "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, B\n"
        "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, B B/W\n"
        "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Frequency, B B/W\n"
        "focus Range, screen 91a9816f",
        "Mode: R Mode, L Step Detect, U Step Detect, D Range, G G/L\n"
        "Range: R Range, L Range, U Step Detect, D Frequency, B B/Y\n"
        "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, B B/W\n"
        "Meas Avg: R Meas Avg, L Frequency, U Frequency, D Step Detect, B B/L\n"
        "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
        "Step Detect: R Range, L Step Detect, U Meas Avg, D Range, B\n"
        "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, G\n"
        "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, B G/L\n"
        "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Frequency, G G/L\n"
        "focus Range, screen 75dabcbf",
        "Mode: R Mode, L Video B/W, U Video B/W, D Range, B B/W\n"
        "Range: R Range, L Range, U Mode, D Frequency, B B/Y\n"
        "Frequency: R Frequency, L Frequency, U Range, D Meas Avg, B B/W\n"
        "Meas Avg: R Meas Avg, L Frequency, U Frequency, D Step Detect, B B/L\n"
        "count: R Meas Avg, L Meas Avg, U Frequency, D Step Detect, B G/L\n"
        "Step Detect: R Step Detect, L Step Detect, U Meas Avg, D Video Avg, B\n"
        "Video Avg: R Video Avg, L Step Detect, U Step Detect, D Video B/W, B\n"
        "video count: R Video Avg, L Video Avg, U Step Detect, D Video B/W, B G/L\n"
        "Video B/W: R Video B/W, L Video B/W, U Video Avg, D Frequency, B B/W\n"
        "focus Range, screen b171a53f"};
    // Codes 0 to 11 each have their own branch of changes and 12 runs only the common first part,
    // hence the inclusive bound and thirteen entries in both lists.
    for (int code = 0; code <= 12; ++code)
        all.push_back({codeNames[code], 0, T_SERIES, KESTO, STD, kNormal, kAuto, false, kTrig, false, code,
                       codeCouplings[code]});
    // All rows run on one screen object that is shown and hidden again, so every row writes each
    // of its settings, including those at their default, before it shows the screen.
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        // The head is always set on channel A, also for the rows on C and D, which then show a
        // channel that has no head of its own set here.
        head(CHANNEL_A, c.series, c.type, c.subtype);
        writeEnum(IST_inputSettingsChannel, c.channel);
        // The shared channel is written along with the screen's own item so that both name the
        // same channel; the mode, filter, video averaging and table items that follow are indexed
        // by it.
        Qzl_Int32 index = c.channel;
        is->safeWrite(is, IST_ist_channel, &index, 0, QZL_TYPE_I32);
        writeEnum(IST_sense_sensorMode, c.mode, c.channel);
        writeEnum(IST_filterMode, c.filter, c.channel);
        writeBool(IST_sense_videoAvgState, c.video, c.channel);
        writeBool(IST_sense_corr_cset_state, c.table, c.channel);
        // The acquisition mode is written for A and B alone, so the value given in the rows for C
        // and D has no effect.
        if (c.channel <= CHANNEL_B) acquisition(channel_t(c.channel), c.acquisition);
        show();
        // The code comes after the show, which would otherwise set the links and pens from the
        // state again. The second flush brings what the code redrew into the pixels before
        // couplings() sums them.
        if (c.change >= 0) {
            screen->updateDisplayCouplings(c.change);
            flushSync();
        }
        const std::string got = couplings();
        EXPECT_EQ(got, c.couplings);
        screen->hideScreen();
    }
}

TEST_F(InputSettings, ACodeAboveElevenRunsOnlyThePrelude) {
    show();
    InputSettingsScreen& s = *screen;
    // Four things are put wrong on purpose. The prelude has to repair the first two, the pen of
    // Step Detect and the link down from Meas Avg; the other two, the pen of Mode and the link
    // right from Video Avg, belong to particular codes and have to stay as they were set here.
    s.channelStepDetectCheck.label.setTextColor(PEN_GREY);
    s.channelFilter.setDownDisplay(&s.channelVideoBW);
    s.sensorModeValue.label.setTextColor(PEN_GREY);
    s.channelVideoAvgCheck.setRightDisplay(&s.channelVideoAvgValueEnum);
    // 12 is the first number above the known codes, so no branch of its own follows the common
    // part.
    s.updateDisplayCouplings(12);
    EXPECT_EQ(s.channelStepDetectCheck.label.getTextColor(), PEN_BLACK);
    EXPECT_EQ(walk(s.channelFilter, FORM_EVENT_DOWN, 1), "Step Detect");
    EXPECT_EQ(s.sensorModeValue.label.getTextColor(), PEN_GREY);
    // Right from Video Avg still leads to the count, which is the link set by hand above; had the
    // code run the branch for video averaging off, the field would be its own right neighbour.
    EXPECT_EQ(walk(s.channelVideoAvgCheck, FORM_EVENT_RIGHT, 1), "video count");
}

// "AVG only" with triggered acquisition: video averaging switched off
// moves the focus to the default field.
TEST_F(InputSettings, VideoAveragingOffInAverageOnlyMovesTheFocus) {
    writeEnum(IST_sense_sensorMode, kAvgOnly, 0);
    acquisition(CHANNEL_A, ACQ_CONT_TRIG);
    show();
    // Video B/W is greyed in "AVG only", so it is a place the focus must not be left on. The code
    // for video averaging off then moves it to Range, the default field of the kesto head.
    screen->channelVideoBW.setFocus();
    ASSERT_EQ(focus(), "Video B/W");
    screen->updateDisplayCouplings(VIDEO_AVG_OFF);
    EXPECT_EQ(focus(), "Range");
}

// ---- the collection --------------------------------------------------------------------------

// The codes the collection applies, recorded in place of the screen.
struct RecordedCouplings final : InputSettingsCouplings {
    // Keeps the codes in the order they were applied, so a test can ask for the first one and not
    // just whether a code occurred.
    void updateDisplayCouplings(int change) override { changes.push_back(change); }
    // Both questions are answered from one flag per channel, because setFreeRunRangeFlags switches
    // the two together. A test therefore checks a single entry for both.
    bool freeRunRangeSet(int c) override { return flags[c]; }
    bool lowerRangeFreeRunSet(int c) override { return flags[c]; }
    void setFreeRunRangeFlags(int c, bool on) override { flags[c] = on; }
    // Redrawing and refocusing have no screen to act on here and are ignored.
    void redrawFilter() override {}
    void refocus() override {}
    std::vector<int> changes;
    bool flags[4] = {};
};

// Runs the collection without its screen: the couplings it asks for go to a recorder, so a test
// sees which codes a parameter change leads to instead of their effect on the fields. The items,
// channels and command evaluator are those of the parent fixture.
class InputSettingsCollection : public InputSettings {
protected:
    void SetUp() override {
        InputSettings::SetUp();
        if (HasFatalFailure()) return;
        // The base has already built the real screen on this collection. It is destroyed before
        // the recorder is put in its place, so that the recorder is the one receiver of the codes
        // from here on. TearDown later finds the pointer null and skips hiding.
        screen.reset();
        instance.reset();
        params->setScreen(&recorded);
    }
    // A member of the fixture, so it is destroyed only after TearDown has destroyed the collection
    // that holds its address.
    RecordedCouplings recorded;
};

// A mode chosen on the screen goes through the detector-function handler
// and reshapes the screen for the sensor family.
TEST_F(InputSettingsCollection, AModeChoiceAppliesTheFamilysCode) {
    struct Case {
        const char* what;
        sensor_series_t series;
        sensor_type_t type;
        sensor_subtype_t subtype;
        int mode, change;
    };
    // One choice leads to different codes by family. "AVG only" gives the 622X code for a 622X and
    // for a solban CFT, the range code for a Y-Series kesto, and the plain average code for a
    // wexel; "Normal" gives the dorrit code or the normal one.
    const Case cases[] = {
        {"AVG only, 622X", QV622X, KESTO, STD, kAvgOnly, SENSOR_AVERAGE_MODE_QV622X},
        {"AVG only, solban CFT", Y_SERIES, SOLBAN, CFT, kAvgOnly, SENSOR_AVERAGE_MODE_QV622X},
        {"AVG only, Y-Series", Y_SERIES, KESTO, STD, kAvgOnly, SENSOR_RANGE_MODE},
        {"AVG only, wexel", T_SERIES, WEXEL, STD, kAvgOnly, SENSOR_AVERAGE_MODE},
        {"Normal, dorrit", T_SERIES, DORRIT, STD, kNormal, DORRIT_MODE},
        {"Normal, kesto", T_SERIES, KESTO, STD, kNormal, SENSOR_NORMAL_MODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        head(CHANNEL_A, c.series, c.type, c.subtype);
        // Puts the item on the opposite mode first, so that the choice below is a real change: for
        // "AVG only" it starts at 1 and goes to 0. The list is cleared afterwards because this
        // write may itself have recorded codes.
        writeEnum(IST_inputSettingsSensorMode, 1 - c.mode, 0);
        recorded.changes.clear();
        params->sensorModeParam.set(0, c.mode);
        // The assertion ends the test on an empty list, since front() on an empty vector is
        // undefined. Only the first code is compared; others may follow it.
        ASSERT_FALSE(recorded.changes.empty());
        EXPECT_EQ(recorded.changes.front(), c.change);
    }
}

// Range choices of a wexel head: LOWER in free run sets both flags and
// writes LOWER to both alternate ranges, AUTO clears them; in triggered
// peak an alternate UPPER becomes the range UPPER.
TEST_F(InputSettingsCollection, TheRangeIsCarriedToTheAlternateRanges) {
    head(CHANNEL_A, T_SERIES, WEXEL);
    peak(CHANNEL_A);
    acquisition(CHANNEL_A, ACQ_FREE_RUN);
    // The first argument is the channel index and the second the entry. In free run the long list
    // applies, AUTO 0, LOWER 1 and UPPER 2, while the alternate items count LOWER as 0 and UPPER
    // as 1. Choosing 1 here therefore arrives as 0 in both alternate items.
    params->sensorRangeParam.set(0, 1);   // LOWER
    EXPECT_TRUE(recorded.flags[0]);
    EXPECT_EQ(readEnum(IST_alternate_range_setting), 0);
    EXPECT_EQ(readEnum(IST_alternate_lower_range_setting), 0);
    params->sensorRangeParam.set(0, 0);   // AUTO
    EXPECT_FALSE(recorded.flags[0]);
    // AUTO has no counterpart among the alternate ranges, and the alternate item ends on 1, UPPER.
    EXPECT_EQ(readEnum(IST_alternate_range_setting), 1);

    acquisition(CHANNEL_A, ACQ_CONT_TRIG);
    // Makes the collection re-examine the range after the change of acquisition; this is where the
    // parameter moves over to the alternate item, which the next line requires before the entry
    // numbers below make sense.
    params->updateValues(AUTORANGE_CHANGED, INPUT_SETTINGS_CHA);
    ASSERT_EQ(params->sensorRangeParam.getIstate(), &IST_alternate_range_setting);
    // The alternate item was left at UPPER above. It is set to LOWER so that choosing UPPER is a
    // change and gets carried over.
    writeEnum(IST_alternate_range_setting, 0, 0);
    params->sensorRangeParam.set(0, 1);   // UPPER of the two
    // The entry is translated on the way back: 1 is UPPER in the short list, and UPPER in the long
    // one is 2.
    EXPECT_EQ(readEnum(IST_range_setting), 2);
}

// A count chosen on the list is applied while video averaging is on, and a
// count set remotely moves the list when it is on the list (a wexel head
// on the peak path, triggered, where video averaging applies).
TEST_F(InputSettingsCollection, TheVideoAveragingCountFollowsBothWays) {
    head(CHANNEL_A, T_SERIES, WEXEL);
    peak(CHANNEL_A);
    writeEnum(IST_sense_sensorMode, kNormal, 0);
    acquisition(CHANNEL_A, ACQ_CONT_TRIG);
    writeBool(IST_sense_videoAvgState, 0, 0);
    // Entry 5 stands for a count of 32, but with video averaging off the count has to stay at the
    // 4 it started with.
    params->channelVidAvgValueTestParam.set(0, 5);
    EXPECT_EQ(istReadU16(IST_sense_videoAvgCount, 0), 4) << "video averaging off: nothing written";
    writeBool(IST_sense_videoAvgState, 1, 0);
    // The parameter already holds 5 from the attempt above, so it goes to 4 first and then back;
    // the second call is then a change that has to be applied. Entry 5 gives 2 to the power of 5,
    // that is 32.
    params->channelVidAvgValueTestParam.set(0, 4);
    params->channelVidAvgValueTestParam.set(0, 5);
    EXPECT_EQ(istReadU16(IST_sense_videoAvgCount, 0), 32);
    // The same count read back by a remote command, which shows that the choice reached the
    // measurement setting and not just the list.
    EXPECT_EQ(ask("SENS1:AVER2:COUN?"), "+32");

    // The opposite direction: 64 is 2 to the power of 6, so the list has to move to entry 6.
    ask("SENS1:AVER2:COUN 64");
    EXPECT_EQ(readEnum(IST_sense_videoAvgCountSorrel), 6);
    // (The command rounds 3 to a count of the list; the item itself may
    // hold one off it.)
    Qzl_UInt16 three = 3;
    // Written to the item directly because the command would round it. No entry equals 3, so the
    // list stays on 6. This differs from a select on the open screen, which puts the list on 9,
    // none, for such a count.
    is->safeWrite(is, IST_sense_videoAvgCount, &three, 0, QZL_TYPE_U16);
    EXPECT_EQ(readEnum(IST_sense_videoAvgCountSorrel), 6) << "a count off the list leaves it";
}

// Re-binding the range (each range-list switch does) replaces the member's
// registration: the registry does not fill.
TEST_F(InputSettingsCollection, RebindingTheRangeLeavesTheRegistryAsItWas) {
    // The log hook is a plain function, so its lambda cannot capture and writes to a static list.
    // A static outlives a single run of the test, hence the clear before use.
    static std::vector<std::string> lines;
    lines.clear();
    setSorrelLog([](SorrelLogLevel, const char* line) { lines.push_back(line); });
    head(CHANNEL_A, T_SERIES, WEXEL);
    peak(CHANNEL_A);
    // Even rounds are triggered and odd ones free-running, so each round moves the range parameter
    // to the other item and registers it anew. Registrations that piled up instead of replacing
    // one another would use up the registry's slots over 2000 rounds.
    for (int i = 0; i < 2000; ++i) {
        acquisition(CHANNEL_A, i % 2 == 0 ? ACQ_CONT_TRIG : ACQ_FREE_RUN);
        params->updateValues(AUTORANGE_CHANGED, INPUT_SETTINGS_CHA);
    }
    // The normal log function is put back before the checks, so that what they or later tests log
    // no longer ends up in this list.
    setSorrelLog(logSorrelLine);
    // The text searched for has to agree with the line logged when no slot is free. The whole line
    // is printed if one is found.
    for (const std::string& l : lines) EXPECT_EQ(l.find("coupling slots are taken"), std::string::npos) << l;
    // The last round, 1999, is odd and so free-running, which leaves the parameter bound to
    // IST_range_setting. Writing 2 to that item has to show up through the parameter, which proves
    // that the final registration is in force and not only that no error was logged.
    writeEnum(IST_range_setting, 2, 0);
    EXPECT_EQ(params->sensorRangeParam.get(0), 2) << "still bound and followed";
}

}  // namespace
