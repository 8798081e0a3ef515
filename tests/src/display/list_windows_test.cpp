// The list windows as the display's making leaves them: hidden, with their
// fixed headings and empty rows for their owners; the register numbers of
// the save and recall list; no prototype notice in a release build.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/lcd.h"
#include "src/display/display.h"
#include "src/display/list_windows.h"
#include "src/display/velloch/display.h"
#include "tests/src/display/made_display.h"
#include "tests/src/display/popup_fixture.h"

namespace {

class ListWindowsTest : public PopUps {
protected:
    void SetUp() override {
        PopUps::SetUp();
        made_.emplace();
        flushSync();
    }
    void TearDown() override {
        made_->forget();
        PopUps::TearDown();
        made_.reset();
    }
    static bool hidden(DsObject tag) { return (tagToPtr(tag)->flags & obDirectHide) != 0; }
    std::optional<MadeDisplay> made_;
};

TEST_F(ListWindowsTest, MadeHiddenWithTheirHeadings) {
    const ListWindows& l = listWindows;
    const struct {
        const char* name;
        DsWindow window;
        Item heading;
        size_t length;
    } cases[] = {
        {"save and recall", l.saveRecallWindow, l.saveRecallHeadr, 50},
        {"calibration tables", l.sensorCALWindow, l.sensorCalHeadr, 57},
        {"table editor", l.editCALWindow, l.editCalHeader, 27},
        {"error list", l.errorListWindow, l.errorListHeadr, 10},
        {"self test", l.selfTestWindow, SelfTestHeader, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.window, 0);
        EXPECT_TRUE(hidden(c.window));
        EXPECT_EQ(velloch_textOf(c.heading).size(), c.length);
    }
    EXPECT_EQ(velloch_textOf(l.errorListHeadr), "ERROR LIST");
    EXPECT_EQ(velloch_textOf(SelfTestHeader).substr(46), "    ");
    EXPECT_EQ(velloch_textOf(l.editCalRcfLabel), "Ref CF:");
    EXPECT_EQ(velloch_textOf(l.protoMsg1), "");
    EXPECT_EQ(velloch_textOf(l.protoMsg2), "");
}

TEST_F(ListWindowsTest, TheRowsAreEmptyButTheRegisterNumbers) {
    const ListWindows& l = listWindows;
    for (int i = 0; i < ListWindows::REGISTER_ROWS; ++i) {
        EXPECT_EQ(velloch_textOf(l.saveRecall_regNumber[i]), std::to_string(i + 1));
        EXPECT_EQ(velloch_textOf(l.saveRecall_filenames[i]), "");
        EXPECT_EQ(velloch_textOf(l.table_name[i]), "");
    }
    for (int i = 0; i < ListWindows::EDIT_ROWS; ++i) EXPECT_EQ(velloch_textOf(l.table_list_freq[i]), "");
    for (int i = 0; i < ListWindows::ERROR_LINES; ++i) EXPECT_EQ(velloch_textOf(l.messages[i]), "");
    for (int i = 0; i < ListWindows::SELF_TEST_ROWS; ++i) {
        EXPECT_NE(SelfTestName[i], 0);
        EXPECT_EQ(velloch_textOf(SelfTestResult[i]), "");
    }
}

// Shown, a window covers the measurement area; hidden again, the screen
// is as before.
TEST_F(ListWindowsTest, ShownAndHiddenAgain) {
    const std::vector<uint8_t> before = lcdVisibleImage();
    for (DsWindow w : {listWindows.saveRecallWindow, listWindows.selfTestWindow}) {
        velloch_show(w);
        flushSync();
        EXPECT_NE(lcdVisibleImage(), before);
        velloch_hide(w);
        flushSync();
        EXPECT_EQ(lcdVisibleImage(), before);
    }
}

// The measurement's start takes the notice items away; the window keeps its
// heading and rows, and a second call finds nothing to destroy.
TEST_F(ListWindowsTest, TheNoticesDestroyedTheRowsKept) {
    const Item notices[] = {listWindows.protoMsg1, listWindows.protoMsg2};
    for (Item n : notices) ASSERT_EQ(queryClass(n), TEXT_CLASS);
    display_destroySelfTestNotices();
    for (Item n : notices) EXPECT_EQ(queryClass(n), UNDEFINED_C);
    EXPECT_EQ(listWindows.protoMsg1, 0);
    EXPECT_EQ(listWindows.protoMsg2, 0);
    display_destroySelfTestNotices();
    EXPECT_EQ(queryClass(listWindows.selfTestWindow), WINDOW_CLASS);
    EXPECT_EQ(queryClass(SelfTestHeader), TEXT_CLASS);
    for (int i = 0; i < ListWindows::SELF_TEST_ROWS; ++i) EXPECT_EQ(queryClass(SelfTestResult[i]), TEXT_CLASS);
}

}  // namespace
