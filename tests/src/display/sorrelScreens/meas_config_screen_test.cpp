// The measurement configuration screen on the real framework, engine and
// display core: the channel softkey toggles A and B with the collection's
// reference points stored, a remote change of the channel is followed
// without them, up and down wrap around the three fields, and a
// re-synchronisation that finds the channels agreeing leaves the next
// toggle its full path.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "sorrel/display/display_globals.h"
#include "src/display/sorrelScreens/meas_config_screen.h"
#include "src/fpanel/fpan_windows.h"
#include "src/meas/meas_state.h"
#include "tests/src/display/screen_layout.h"
#include "tests/src/display/widgets/framework_widgets_fixture.h"
#include "tests/support/scoped_global.h"

namespace {

// The collection's operations as the screen calls them.
class RecordingParams : public MeasConfigParameters {
public:
    using MeasConfigParameters::MeasConfigParameters;
    void storeCurrentRefPoints(int channel) override { stored.push_back(channel); }
    void setValuesWithinRange(int channel, int field) override { ranged.push_back(channel * 10 + field); }
    std::vector<int> stored, ranged;
};

class MeasConfig : public WidgetsOnFramework {
protected:
    void SetUp() override {
        WidgetsOnFramework::SetUp();
        if (HasFatalFailure()) return;
        window.emplace(measConfigWindow, createWindow(root, 1, 16, 236, 208));
        setAnchor(measConfigWindow, LEFT_TOP);
        params = std::make_unique<RecordingParams>();
        params->open();
        screen = std::make_unique<MeasConfigScreen>(params.get());
        instance.emplace(measConfigScreen, screen.get());
        screen->showScreen();
        params->stored.clear();
    }
    void TearDown() override {
        if (screen) screen->hideScreen();
        instance.reset();
        screen.reset();
        params.reset();
        window.reset();
        WidgetsOnFramework::TearDown();
    }
    int stateChannel() { return istReadI32(IST_ist_meas_channel, 0); }
    bool focused(CFormKeyHandler& f) { return pCurrentFormDisplay == &f; }

    std::optional<ScopedGlobal<DsWindow>> window;
    std::unique_ptr<RecordingParams> params;
    std::unique_ptr<MeasConfigScreen> screen;
    std::optional<ScopedGlobal<MeasConfigScreen*>> instance;
};

TEST_F(MeasConfig, TheSoftkeyTogglesTheChannelWithItsReferencePoints) {
    for (int to : {1, 0}) {
        SCOPED_TRACE(to);
        screen->meas_configref2.setFocus();
        screen->channelToggle().onSelectKeyPress();
        EXPECT_EQ(screen->shownChannel(), to);
        EXPECT_EQ(stateChannel(), to);
        EXPECT_EQ(params->stored, std::vector<int>{to});
        EXPECT_TRUE(focused(screen->meas_configref1));
        EXPECT_TRUE(screen->meas_configref1.inFocus());
        params->stored.clear();
    }
}

// A remote change of the channel toggles the screen to it, without storing
// the reference points; a later user toggle takes its full path again.
TEST_F(MeasConfig, ARemoteChannelChangeIsFollowedWithoutTheReferencePoints) {
    Qzl_Int32 b = 1;
    is->safeWrite(is, IST_ist_meas_channel, &b, 0, QZL_TYPE_I32);
    EXPECT_EQ(screen->shownChannel(), 1);
    EXPECT_TRUE(params->stored.empty());
    EXPECT_FALSE(screen->scpiUpdate());
    screen->channelToggle().onSelectKeyPress();
    EXPECT_EQ(params->stored, std::vector<int>{0}) << "the user's toggle stores them";
}

// A re-synchronisation with nothing to follow leaves no short path behind.
TEST_F(MeasConfig, ASynchronisationWithTheChannelsAgreeingLeavesTheFlagClear) {
    screen->synchronizeParameters();
    EXPECT_FALSE(screen->scpiUpdate());
    screen->channelToggle().onSelectKeyPress();
    EXPECT_EQ(params->stored, std::vector<int>{1});
    EXPECT_EQ(stateChannel(), 1);
}

TEST_F(MeasConfig, UpAndDownWrapLeftAndRightStay) {
    struct Case {
        tSorrelEvent key;
        int from, to;
    };
    CTextualObjFormDisplay* f[] = {&screen->meas_configref1, &screen->meas_configref2, &screen->meas_durref};
    const Case cases[] = {{FORM_EVENT_DOWN, 2, 0}, {FORM_EVENT_UP, 0, 2}, {FORM_EVENT_DOWN, 0, 1},
                          {FORM_EVENT_LEFT, 1, 1}, {FORM_EVENT_RIGHT, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " from " << c.from);
        f[c.from]->setFocus();
        callEventHandler(c.key);
        EXPECT_TRUE(focused(*f[c.to]));
    }
}

// Select on a field starts its percent entry on the channel shown; the
// range check names the focused field.
TEST_F(MeasConfig, SelectStartsPercentEntryOfTheFocusedReference) {
    screen->channelToggle().onSelectKeyPress();   // channel B
    screen->meas_configref2.setFocus();
    EXPECT_EQ(screen->onEvent(FORM_EVENT_SELECT), 0);
    EXPECT_EQ(menuHandle->getMenu(menuHandle), MENU_percentTerminationMenu);
    EXPECT_TRUE(afHandle->isAFActive(afHandle, AFUN_afun_meascfg_instref2, kScreenEditRoles));
    screen->setValueWithinRange();
    screen->meas_durref.setFocus();
    screen->setValueWithinRange();
    EXPECT_EQ(params->ranged, (std::vector<int>{12, 10}));
}

// Its texts fit their boxes and the three value boxes stand in one column.
TEST_F(MeasConfig, ItsTextsAndBoxesFit) {
    flushSync();
    const ScreenLayoutModel layout = screenLayout(tagToPtr(root));
    EXPECT_FALSE(layout.runs.empty());
    EXPECT_EQ(layoutFaults(layout), std::vector<std::string>{});
}

}  // namespace
