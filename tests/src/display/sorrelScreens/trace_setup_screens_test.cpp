// The small trace set-up form and the acquisition trace set-up screen with
// their collections on the real framework, engine and display core, each in
// its window: the reference the trace units edit (Y Min in watts, Y Max in
// every other unit) in its place and in the focus ring, the edits made for
// the channel the form shows, the units choice that re-derives the limits
// and the scale, a stopped trace drawn again after a change, and a feed on
// C or D, which has no trace settings, left alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "platform/kernel.h"
#include "platform/lcd.h"
#include "qzl/scpi/scpi.h"
#include "sorrel/display/panel_focus.h"
#include "sorrel/display/display_globals.h"
#include "src/display/display.h"
#include "src/display/panel_services.h"
#include "src/display/sorrelScreens/acq_trace_setup_screen.h"
#include "src/display/sorrelScreens/small_trace_setup_screen.h"
#include "src/display/sorrelScreens/trace_setup_makers.h"
#include "src/display/tracectrlwnd.h"
#include "src/display/undo.h"
#include "src/fpanel/fpan_windows.h"
#include "src/meas/calculate.h"
#include "src/meas/maths.h"
#include "src/meas/trigger.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "tests/src/display/made_display.h"
#include "tests/src/display/widgets/framework_widgets_fixture.h"
#include "tests/support/mem_stream.h"
#include "tests/support/popup_requests.h"
#include "tests/support/scoped_global.h"

namespace {

constexpr tSorrelEvent SELECT = 7;

class TraceSetupForms : public WidgetsOnFramework {
protected:
    void SetUp() override {
        WidgetsOnFramework::SetUp();
        if (HasFatalFailure()) return;
        ensurePopUpManager();
        takePopUpRequests();
        display_setMeasurement(&calculate, channels);
        acqWindow.emplace(acqTraceSetupWindow, window(1, 16, 236, 208));
        // (2, 1) from the top-left corner; the root's children are placed
        // from its lower edge.
        smallWindow = window(2, 240 - 1 - 60, 116, 60);
        for (channel_t c : {CHANNEL_A, CHANNEL_B}) {
            channels[c]->sensor->setType(channels[c]->sensor, T_SERIES, WEXEL, STD);
            peak(c);
            writeEnum(IST_sense_sensorMode, SENS_PEAK, c);
        }
        fpWindows.active_window = UPPER_WINDOW;
        fpWindows.traceFeed[0] = TRACE_FEED_CHA;
        fpWindows.traceFeed[1] = TRACE_FEED_CHB;
        channel(0);
        traceSetupScreens_install();
        acqParams.reset(acqTraceSetupParams_create());
        smallParams.reset(smallTraceSetupParams_create());
        acq = std::make_unique<AcqTraceSetupScreen>(acqParams.get());
        acq->setParentWindow(acqTraceSetupWindow);
        small = std::make_unique<SmallTraceSetupScreen>(smallParams.get());
        small->setParentWindow(smallWindow);
        acqTraceForm = acq.get();
        smallTraceForm = small.get();
        callTrace_take();
    }
    void TearDown() override {
        if (acq) acq->hideScreen();
        if (small) small->hideScreen();
        acqTraceForm = nullptr;
        smallTraceForm = nullptr;
        display_panelServices.traceSetupScreenShown = nullptr;
        small.reset();
        acq.reset();
        smallParams.reset();
        acqParams.reset();
        display_setMeasurement(nullptr, nullptr);
        acqWindow.reset();
        made.reset();
        WidgetsOnFramework::TearDown();
    }

    DsWindow window(DcUnits x, DcUnits y, DcUnits w, DcUnits h) {
        const DsWindow win = createWindow(root, x, y, w, h);
        setAnchor(win, LEFT_TOP);
        background(win, 16);
        return win;
    }
    void channel(int c) {
        Qzl_Int32 v = c;
        is->safeWrite(is, IST_ist_channel, &v, 0, QZL_TYPE_I32);
        writeEnum(IST_inputSettingsChannel, c);
    }
    void units(int c, Qzl_GenericEnum u) { writeEnum(IST_trac_unit, u, c); }
    void writeF64(const Is_IdStruct* item, double v, int c) { is->safeWrite(is, item, &v, c, QZL_TYPE_F64); }

    // The screen as a PNG in the test's temporary folder, for a person to
    // look at.
    static void keepPicture(const std::string& name) {
        flushSync();
        std::vector<uint8_t> png;
        ASSERT_TRUE(lcdSnapshotPng(png));
        const std::string file = ::testing::TempDir() + "trace_setup_" + name + "_" + std::to_string(::getpid()) + ".png";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), long(png.size()));
    }

    static bool shows(CScrollingTextualObjFormDisplay& f) { return isShow(f.label.getTextTag()) != 0; }
    static std::string value(CScrollingTextualObjFormDisplay& f) { return itemText(f.value.getTextTag()); }
    // The field the key reaches from `from`.
    static CFormKeyHandler* after(CFormKeyHandler& from, tSorrelEvent key) {
        from.setFocus();
        callEventHandler(key);
        return pCurrentFormDisplay;
    }
    // The trace control window's scale line asked for since the last call:
    // posted to its trace, or recorded while the window is a stand-in.
    int scaleRefreshes() {
        int n = 0;
        for (const std::string& s : callTrace_take()) n += s.rfind("gate screen scale", 0) == 0;
        CursoredTraceWndInst_t* t = display != nullptr ? screenWnd_cursoredTrace(display->gtcsWnd) : nullptr;
        if (t != nullptr) {
            std::lock_guard<std::mutex> lock(t->postedLock);
            n += t->scalePosted ? 1 : 0;
            t->scalePosted = false;
        }
        return n;
    }
    const Fp2_MenuData* top() { return menuHandle->getMenu(menuHandle); }
    Fp2_AFPtr edited() { return afHandle->getAFPtr(afHandle, 1); }
    int editedChannel() {
        const Qzl_IntAlign* subop = afHandle->getActiveSubop(afHandle, 1);
        return subop != nullptr ? subop[0] - 1 : -1;
    }

    std::optional<MadeDisplay> made;
    std::optional<ScopedGlobal<DsWindow>> acqWindow;
    DsWindow smallWindow = 0;
    std::unique_ptr<AcqTraceSetupParamCollection> acqParams;
    std::unique_ptr<SmallTraceSetupParamCollection> smallParams;
    std::unique_ptr<AcqTraceSetupScreen> acq;
    std::unique_ptr<SmallTraceSetupScreen> small;
};

// In watts Y Min stands where Y Max stands otherwise, and the up/down ring
// runs through the one shown; a unit of 2 is logarithmic like dBm.
TEST_F(TraceSetupForms, TheUnitsChooseTheReferenceItsPlaceAndItsRing) {
    struct Case {
        Qzl_GenericEnum units;
        bool min;
    };
    constexpr auto W = Qzl_GenericEnum(TraceUnit::watts), DBM_UNIT = Qzl_GenericEnum(TraceUnit::dBm);
    const Case cases[] = {{W, true}, {DBM_UNIT, false}, {2, false}, {W, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        units(0, c.units);
        small->showScreen();
        acq->showScreen();
        struct Form {
            const char* name;
            SmallTraceSetupScreen* small;
            AcqTraceSetupScreen* acq;
            CScrollingTextualObjFormDisplay &max, &min, &xScale, &yScale;
            DcUnits x, y;
        };
        const Form forms[] = {
            {"small", small.get(), nullptr, small->traceMax, small->traceMin, small->xScaleDiv, small->yScaleDiv, 2, 34},
            {"acq", nullptr, acq.get(), acq->traceMax, acq->traceMin, acq->xScaleDiv, acq->yScaleDiv, 33, 77},
        };
        for (const Form& f : forms) {
            SCOPED_TRACE(f.name);
            CScrollingTextualObjFormDisplay& shown = c.min ? f.min : f.max;
            CScrollingTextualObjFormDisplay& hidden = c.min ? f.max : f.min;
            EXPECT_TRUE(shows(shown));
            EXPECT_FALSE(shows(hidden));
            EXPECT_EQ(itemText(shown.label.getTextTag()), c.min ? "Y Min" : "Y Max");
            EXPECT_EQ(shown.label.getX(), f.x);
            EXPECT_EQ(shown.label.getY(), f.y);
            if (f.acq != nullptr) f.acq->setFocus();
            else f.small->setFocus();
            EXPECT_EQ(after(f.xScale, FORM_EVENT_DOWN), &shown);
            EXPECT_EQ(after(f.yScale, FORM_EVENT_UP), &shown);
        }
        keepPicture(c.min ? "watts" : "logarithmic");
        acq->hideScreen();
        small->hideScreen();
    }
}

// Every edit of the small form is made for its trace channel (here B, the
// lower window's feed, while the input settings show A), by the one rule:
// a unit of 2 on B edits in dB.  A step then changes B's value alone, and
// Cancel gives B's value back.
TEST_F(TraceSetupForms, TheSmallFormEditsTheChannelItShows) {
    fpWindows.active_window = LOWER_WINDOW;
    units(0, Qzl_GenericEnum(TraceUnit::watts));
    units(1, 2);
    small->showScreen();
    ASSERT_EQ(readI32(IST_ist_traceChannel), 1);
    hide(acqTraceSetupWindow);
    keepPicture("small_logarithmic");
    struct Case {
        CScrollingTextualObjFormDisplay* field;
        const Is_IdStruct* item;
        const Fp2_MenuData* menu;
        Fp2_AFPtr af;
        Qzl_Int16 step;   // the knob's step (0: the function has none)
    };
    const Case cases[] = {
        {&small->traceStart, IST_sense_traceStart, MENU_secTempTerminationMenu, AFUN_traceStart, 0},
        {&small->xScaleDiv, IST_sense_traceXScaleDiv, MENU_stepSecTerminationMenu, AFUN_traceXScaleDiv, 1},
        {&small->traceMax, IST_sens_trac_lim_upp, MENU_dBmTempTerminationMenu, AFUN_traceMax_dBm, 0},
        {&small->yScaleDiv, IST_sense_traceYScaleDiv, MENU_dBStepTempTerminationMenu, AFUN_traceYScaleDiv_dB, 1},
    };
    writeF64(IST_sense_traceStart, 5e-6, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(itemText(c.field->label.getTextTag()));
        ASSERT_TRUE(c.field->setFocus());
        const double a = readF64(c.item, 0), b = readF64(c.item, 1);
        EXPECT_EQ(small->onEvent(SELECT), 0);
        EXPECT_EQ(top(), c.menu);
        EXPECT_EQ(edited(), c.af);
        EXPECT_EQ(editedChannel(), 1);
        if (c.step != 0) {
            afHandle->step(afHandle, c.step);
            EXPECT_EQ(readF64(c.item, 0), a) << "channel A untouched";
            EXPECT_NE(readF64(c.item, 1), b) << "channel B stepped";
        } else {
            writeF64(c.item, b / 2, 1);
        }
        display_restoreCurrentIState();
        EXPECT_EQ(readF64(c.item, 1), b) << "Cancel gives channel B's value back";
        afHandle->clearAFStack(afHandle);
    }
    EXPECT_EQ(small->traceMax.value.getX(), 45);
}

// Y Max in watts on the acquisition screen: the linear editor on the
// channel's sub-operation, its messages switched to language 1.
TEST_F(TraceSetupForms, YMaxInWattsIsTheLinearEditInLanguage1) {
    channel(1);
    units(1, Qzl_GenericEnum(TraceUnit::watts));
    acq->showScreen();
    // The linear editor's multiplier lives on in the front panel's record.
    ScopedGlobal<decltype(fpWindows.currentSuffix)> multiplier(fpWindows.currentSuffix);
    Mcat_Handle* messages = afHandle->mcatHandle;
    ASSERT_NE(messages, nullptr);
    const Mcat_Language was = messages->getLanguage(messages);
    messages->setLanguage(messages, mcat_language2);
    ASSERT_TRUE(acq->traceMax.setFocus());
    EXPECT_EQ(acq->onEvent(SELECT), 0);
    EXPECT_EQ(messages->getLanguage(messages), mcat_language1);
    EXPECT_EQ(edited(), AFUN_afun_linear_editing_WOnly);
    EXPECT_EQ(top(), MENU_wattsTerminationMenu);
    afHandle->clearAFStack(afHandle);
    messages->setLanguage(messages, was);
    // The units list is the field's own: the screen leaves select to it.
    ASSERT_TRUE(acq->traceUnits.setFocus());
    EXPECT_EQ(acq->onEvent(SELECT), SELECT);
}

// The units chosen in the list on the shown screen: the limits re-derived,
// Y Min in Y Max's place and the Y fields on their watt functions; back in
// dBm the range opens 50 dB below the upper limit at 5 dB per division.
// A remote change of the units swaps the fields of the shown screen too.
TEST_F(TraceSetupForms, TheUnitsListSwapsTheReferenceAndDerivesTheScale) {
    channel(1);
    acq->showScreen();
    ASSERT_TRUE(shows(acq->traceMax));
    ASSERT_TRUE(acq->traceUnits.setFocus());
    acq->traceUnits.onSelectKeyPress();
    ASSERT_EQ(pCurrentEnumPopup.get(), &acq->traceUnits.dialog());
    acq->traceUnits.dialog().onNavUpKeyPress();
    acq->traceUnits.dialog().onSelectKeyPress();
    EXPECT_EQ(readEnum(IST_trac_unit, 1), Qzl_GenericEnum(TraceUnit::watts));
    EXPECT_EQ(readEnum(IST_trac_unit, 0), Qzl_GenericEnum(TraceUnit::dBm));
    EXPECT_EQ(pCurrentFormDisplay.get(), &acq->traceUnits) << "the list gave the focus back";
    EXPECT_TRUE(shows(acq->traceMin));
    EXPECT_FALSE(shows(acq->traceMax));
    EXPECT_EQ(readF64(IST_sens_trac_lim_low, 1), 0.0);
    EXPECT_NEAR(readF64(IST_sens_trac_lim_upp, 1), 0.1 - 1e-8, 1e-12);
    EXPECT_NEAR(readF64(IST_sense_traceYScaleDiv, 1), (0.1 - 1e-8) / 10, 1e-12);
    EXPECT_EQ(acqParams->traceMinParam.getFormatAfun(), &AFUN_traceMin_W);
    EXPECT_EQ(acqParams->yScaleDivParam.getFormatAfun(), &AFUN_traceYScaleDiv_W);
    keepPicture("acq_watts");
    ask("SENS2:TRAC:UNIT DBM");
    EXPECT_TRUE(shows(acq->traceMax));
    EXPECT_FALSE(shows(acq->traceMin));
    EXPECT_NEAR(cvtWattsToDbm(readF64(IST_sens_trac_lim_upp, 1)) - cvtWattsToDbm(readF64(IST_sens_trac_lim_low, 1)),
                50, 1e-6);
    EXPECT_NEAR(readF64(IST_sense_traceYScaleDiv, 1), 0.00316227766, 1e-9);
    EXPECT_EQ(acqParams->traceMaxParam.getFormatAfun(), &AFUN_traceMax_dBm);
    EXPECT_EQ(acq->getUnits(1), TraceUnit::dBm);
    EXPECT_EQ(acq->getUnits(2), TraceUnit::dBm) << "a channel without a trace";
}

// The units of a channel the command refuses (a CW head: kesto on B) are put
// back by the command and change no limit or scale on the way.
TEST_F(TraceSetupForms, RefusedUnitsChangeNoLimit) {
    channels[CHANNEL_B]->sensor->setType(channels[CHANNEL_B]->sensor, T_SERIES, KESTO, STD);
    channels[CHANNEL_B]->mode = CW_MODE;
    const double low = readF64(IST_sens_trac_lim_low, 1), up = readF64(IST_sens_trac_lim_upp, 1),
                 scale = readF64(IST_sense_traceYScaleDiv, 1);
    ask("SENS2:TRAC:UNIT W");
    EXPECT_FALSE(errors().empty());
    EXPECT_EQ(readEnum(IST_trac_unit, 1), Qzl_GenericEnum(TraceUnit::dBm));
    EXPECT_EQ(readF64(IST_sens_trac_lim_low, 1), low);
    EXPECT_EQ(readF64(IST_sens_trac_lim_upp, 1), up);
    EXPECT_EQ(readF64(IST_sense_traceYScaleDiv, 1), scale);
}

// The small form's collection: synch takes the lower window's feed; of its
// values a change of the X scale alone leaves the trace control window's
// scale line as it is, each other change refreshes it once.  (The
// acquisition collection, which rescales the same windows, is taken away.)
TEST_F(TraceSetupForms, TheSmallCollectionFollowsTheFeedAndRefreshesOnce) {
    made.emplace();
    acqTraceForm = nullptr;
    acq.reset();
    acqParams.reset();
    fpWindows.active_window = LOWER_BOTTOM_WINDOW;
    smallParams->synch();
    EXPECT_EQ(readI32(IST_ist_traceChannel), 1);
    EXPECT_EQ(smallParams->traceMaxParam.getFormatAfun(), &AFUN_traceMax_dBm);
    scaleRefreshes();
    struct Case {
        const Is_IdStruct* item;
        double value;
        int refreshes;
    };
    const Case cases[] = {
        {IST_sense_traceXScaleDiv, 2e-5, 0}, {IST_sense_traceStart, 1e-6, 1}, {IST_sens_trac_lim_upp, 0.05, 1},
        {IST_sens_trac_lim_low, 1e-7, 1},    {IST_sense_traceYScaleDiv, 0.004, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        writeF64(c.item, c.value, 1);
        EXPECT_EQ(scaleRefreshes(), c.refreshes);
    }
}

// A change of X start on B while the trace tags menu is shown: with B's
// trigger stopped both trace windows hear of it and DISP is asked to draw
// B's trace; with it running the scale lines (the full trace's here) alone
// follow.
TEST_F(TraceSetupForms, AStoppedTraceIsDrawnAgainAfterAChange) {
    made.emplace();
    channel(1);
    ScopedGlobal<TASK_ID> disp(display_process_pid, taskIdSelf());
    menuHandle->menu(menuHandle, MENU_TagsMenu);
    struct Case {
        trigger_state_t state;
        bool drawn;
    };
    const Case cases[] = {{TRIGGER_CONTINUOUS_STOPPED, true}, {TRIGGER_CONTINUOUS, false}};
    double start = 1e-6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        display->gtcsWnd->trigStopped = display->tagsWnd->trigStopped = false;
        channels[CHANNEL_B]->trigger->trigger_state = c.state;
        uint32_t flushed = 0;
        eventReceive(0xFFFFFFFF, EVENTS_WAIT_ANY, NO_WAIT, &flushed);
        callTrace_take();
        writeF64(IST_sense_traceStart, start += 1e-6, 1);
        uint32_t got = 0;
        eventReceive(0xFFFFFFFF, EVENTS_WAIT_ANY, NO_WAIT, &got);
        EXPECT_EQ(got, c.drawn ? TRACE_CHB_EVENT : 0u);
        EXPECT_EQ(display->gtcsWnd->trigStopped, c.drawn);
        EXPECT_EQ(display->tagsWnd->trigStopped, c.drawn);
        CursoredTraceWndInst_t* full = screenWnd_cursoredTrace(display->fullTraceWnd);
        ASSERT_NE(full, nullptr);
        std::lock_guard<std::mutex> lock(full->postedLock);
        EXPECT_TRUE(full->scalePosted) << "the full trace's scale line follows";
        EXPECT_EQ(full->scaleChannel, CHANNEL_B);
        full->scalePosted = false;
    }
    channels[CHANNEL_B]->trigger->trigger_state = TRIGGER_CONTINUOUS;
}

// A feed on channel C: the small form's fields are blank and take no focus,
// select edits nothing and no trace value is written.
TEST_F(TraceSetupForms, AFeedOnCHasNothingToEdit) {
    fpWindows.traceFeed[0] = TRACE_FEED_CHC;
    const auto before = groups();
    small->showScreen();
    EXPECT_EQ(readI32(IST_ist_traceChannel), 2);
    for (CScrollingTextualObjFormDisplay* f :
         {&small->traceStart, &small->xScaleDiv, &small->traceMin, &small->traceMax, &small->yScaleDiv}) {
        EXPECT_EQ(value(*f), " ");
        EXPECT_FALSE(f->setFocus());
    }
    EXPECT_EQ(smallParams->traceStartParam.getState(), STATE_na);
    const Fp2_MenuData* menu = top();
    pCurrentFormDisplay = &small->traceStart;
    EXPECT_EQ(small->onEvent(SELECT), 0);
    EXPECT_EQ(top(), menu);
    EXPECT_EQ(edited(), nullptr);
    Qzl_Int32 zero = 0;
    is->safeWrite(is, IST_ist_traceChannel, &zero, 0, QZL_TYPE_I32);
    EXPECT_EQ(groups(), before) << "nothing but the trace channel written";
}

// The entry pop-up's questions: which trace set-up screen is current and
// whether a trace scale per division is edited.
TEST_F(TraceSetupForms, ThePopUpsAskWhichFormIsCurrent) {
    EXPECT_EQ(display_currentTraceSetupScreen(), NO_TRACE_SETUP_SCREEN);
    small->showScreen();
    EXPECT_EQ(display_currentTraceSetupScreen(), SMALL_TRACE_SETUP_SCREEN);
    ASSERT_TRUE(small->yScaleDiv.setFocus());
    small->onEvent(SELECT);
    bool perDivision = false;
    EXPECT_TRUE(display_editingTraceScaling(&perDivision));
    EXPECT_TRUE(perDivision);
    afHandle->clearAFStack(afHandle);
    acq->showScreen();
    EXPECT_EQ(display_currentTraceSetupScreen(), ACQ_TRACE_SETUP_SCREEN);
    EXPECT_FALSE(display_editingTraceScaling(&perDivision));
    EXPECT_FALSE(perDivision);
}

// A second remote connection of its own: evaluator, units engine, language
// and parser over a stream in memory, reporting through the shared reporter.
class SecondConnection {
public:
    SecondConnection(MemoryHandle heap, Is_Handle is, HrScpiHandle* shr) {
        scum = scum_open(heap, inst_scum);
        scum->registerHandle(scum, "istate", is);
        scum->registerHandle(scum, "memmgr", heap);
        se = se_open(heap, &inst_semeval);
        lang = scpi_languageOpen(heap, inst_scpi, inst_ieee_common, 0);
        parser = scpi_open(heap, SCPI_WORK_AREA_SIZE);
        se->registerHandle(se, "istate", is);
        se->registerHandle(se, "savRcl", qzlManager->GetSavRclHandle());
        se->registerHandle(se, "rlock", qzlManager->GetRlockHandle());
        se->registerHandle(se, "memmgr", heap);
        se->registerHandle(se, "hapreporter", static_cast<HrHandle*>(shr));
        se->registerHandle(se, "scpiHr", shr);
        se->registerHandle(se, "scpi", parser);
        se->registerHandle(se, "mcat", qzlManager->GetMcatHandle());
        parser->registerHandle(parser, "languageHandle", lang);
        parser->registerHandle(parser, "semeval", se);
        parser->registerHandle(parser, "hapreporter", static_cast<HrHandle*>(shr));
        parser->registerHandle(parser, "scpiHapreporter", shr);
        parser->registerHandle(parser, "scum", scum);
        parser->registerHandle(parser, "inStream", &stream.head);
        parser->registerHandle(parser, "outStream", &stream.head);
    }
    ~SecondConnection() {
        parser->close(parser);
        lang->close(lang);
        se->close(se);
        scum->close(scum);
    }
    void send(const std::string& message) {
        stream.out.clear();
        stream.feed(message + "\n");
        void* result = nullptr;
        parser->parse(parser, &result);
    }

private:
    MemStream stream;
    Scum_Handle* scum = nullptr;
    Se_Handle se = nullptr;
    Scpi_LanguageHandle* lang = nullptr;
    Scpi_Handle* parser = nullptr;
};

// Two remote connections switch the trace units of A and B while the
// panel walks the shown acquisition screen and starts its edits and the
// display draws both forms again: each task on its own, the screens lock
// and the state's keeping them apart (run under ThreadSanitizer).
TEST_F(TraceSetupForms, RemoteUnitsWhileThePanelEditsAndTheDisplayDraws) {
    SecondConnection second(heap, is, shr);
    acq->showScreen();
    struct Run {
        std::function<void(const std::string&)> first;
        SecondConnection* second;
        AcqTraceSetupScreen* acq;
        SmallTraceSetupScreen* small;
        std::atomic<int> done{0};
    } run{[this](const std::string& m) { ask(m); }, &second, acq.get(), small.get()};
    constexpr int kRounds = 30;
    auto first = [](long a, long, long, long, long, long, long, long, long, long) -> int {
        auto* r = reinterpret_cast<Run*>(a);
        for (int i = 0; i < kRounds; ++i) {
            r->first(i % 2 ? "SENS1:TRAC:UNIT W" : "SENS1:TRAC:UNIT DBM");
            taskDelay(1);
        }
        ++r->done;
        return 0;
    };
    auto other = [](long a, long, long, long, long, long, long, long, long, long) -> int {
        auto* r = reinterpret_cast<Run*>(a);
        for (int i = 0; i < kRounds; ++i) {
            r->second->send(i % 2 ? "SENS2:TRAC:UNIT DBM" : "SENS2:TRAC:UNIT W");
            taskDelay(1);
        }
        ++r->done;
        return 0;
    };
    auto panel = [](long a, long, long, long, long, long, long, long, long, long) -> int {
        auto* r = reinterpret_cast<Run*>(a);
        const FormKey walk[] = {FormKey::Down, FormKey::Down, FormKey::Up, FormKey::Down, FormKey::Down};
        for (int i = 0; i < kRounds; ++i) {
            ScreenFocus& focus = widgetScreenFocus();
            focus.navigate(walk[i % 5]);
            if (i % 3 == 0 && focus.windowPassesSelect()) focus.select();
            if (i % 3 == 1 && focus.listOpen()) focus.closeList();
            if (afHandle != nullptr) afHandle->clearAFStack(afHandle);
            taskDelay(1);
        }
        ++r->done;
        return 0;
    };
    auto disp = [](long a, long, long, long, long, long, long, long, long, long) -> int {
        auto* r = reinterpret_cast<Run*>(a);
        for (int i = 0; i < kRounds; ++i) {
            r->acq->synchronizeScreen();
            r->small->synchronizeScreen();
            taskDelay(1);
        }
        ++r->done;
        return 0;
    };
    taskSpawn("tParse1", 130, 0, 60000, first, reinterpret_cast<long>(&run));
    taskSpawn("tParse2", 130, 0, 60000, other, reinterpret_cast<long>(&run));
    taskSpawn("tFpanWalk", 140, 0, 60000, panel, reinterpret_cast<long>(&run));
    taskSpawn("tDispDraw", 160, 0, 60000, disp, reinterpret_cast<long>(&run));
    while (run.done < 4) taskDelay(5);
    // Both end in watts on A and in dBm on B; the shown screen, drawn
    // again, shows A's Y Min.
    EXPECT_EQ(readEnum(IST_trac_unit, 0), Qzl_GenericEnum(TraceUnit::watts));
    EXPECT_EQ(readEnum(IST_trac_unit, 1), Qzl_GenericEnum(TraceUnit::dBm));
    acq->synchronizeScreen();
    EXPECT_TRUE(shows(acq->traceMin));
    EXPECT_EQ(readF64(IST_sens_trac_lim_low, 0), 0.0);
    EXPECT_NEAR(cvtWattsToDbm(readF64(IST_sens_trac_lim_upp, 1)) - cvtWattsToDbm(readF64(IST_sens_trac_lim_low, 1)),
                50, 1e-6);
}

}  // namespace
