// The happening pop-up of the human-interface reporter and the error-list
// screen, on the display as start-up makes it and the kernel's virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "qzl/core/hihr.h"
#include "qzl/core/mcat.h"
#include "qzl/core/scpi_status.h"
#include "src/display/list_windows.h"
#include "src/fpanel/error_list.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/hihr_table.h"
#include "src/vrex_tabs/mcat_table.h"
#include "src/vrex_tabs/status_table.h"
#include "tests/src/qzl/callbacks/callout_fixture.h"
#include "tests/support/output_capture.h"
#include "tests/support/scoped_global.h"

namespace {

class Happenings : public Callouts {
protected:
    void SetUp() override {
        Callouts::SetUp();
        capture_ = std::make_unique<OutputCapture>();
        hihr_ = hihr_open(mm_, inst_hihr, HIHR_NORMAL);
        ASSERT_NE(hihr_, nullptr);
        hihr_->registerHandle(hihr_, "mcatHandle", mcat_);
    }
    void TearDown() override {
        capture_.reset();
        if (hihr_ != nullptr) hihr_->close(hihr_);
        Callouts::TearDown();
    }
    // The update run by a reporting task of its own, as the reporter calls it.
    void updateInATask(const Hihr_QueueSemantics* queue) {
        queue_ = queue;
        taskSpawn("tReport", 100, 0, 20000, [](long self, long, long, long, long, long, long, long, long, long) {
            auto* t = reinterpret_cast<Happenings*>(self);
            displayHIHRUpdate(t->hihr_, t->queue_, nullptr);
            t->done_ = true;
            return 0;
        }, reinterpret_cast<long>(this));
        kernelAdvance(1);
    }
    std::unique_ptr<OutputCapture> capture_;
    Hihr_Handle* hihr_ = nullptr;
    const Hihr_QueueSemantics* queue_ = nullptr;
    bool done_ = false;
};

// Two reports read together: one attention pop-up for the later, held
// 15 x 250 ms before its area is restored; the queue is read empty.
TEST_F(Happenings, TwoOutOfRangeReportsGiveOnePopUpForTheLater) {
    hihr_->writeString(hihr_, hap_argOutOfRange, "%s", "first value");
    hihr_->writeString(hihr_, hap_argOutOfRange, "%s", "second value");
    updateInATask(QUE_error_q);
    EXPECT_EQ(takePopUpRequests(), std::vector<std::string>{"popup 6 second value"});
    const int holdTicks = 15 * sysClkRateGet() / 4;
    kernelAdvance(holdTicks - 2);
    EXPECT_FALSE(done_);
    EXPECT_TRUE(takePopUpRequests().empty());
    kernelAdvance(2);
    EXPECT_TRUE(done_);
    EXPECT_EQ(takePopUpRequests(), std::vector<std::string>{"clear"});
    Hihr_HapReadInfo info[4];
    char text[256];
    Hihr_QueSize n = 7;
    Hihr_DisplayStyle style = 0;
    hihr_debug_read(hihr_, info, text, sizeof text, 0, 4, QUE_error_q, &n, nullptr, &style);
    EXPECT_EQ(n, 0);
}

// Nothing read ends the update quietly, on either queue.
TEST_F(Happenings, AnEmptyQueueGivesNoPopUp) {
    for (const Hihr_QueueSemantics* q : {QUE_error_q, QUE_advisory_q}) {
        done_ = false;
        updateInATask(q);
        EXPECT_TRUE(done_);
    }
    EXPECT_TRUE(takePopUpRequests().empty());
}

TEST_F(Happenings, AnotherQueueIsOnlyLogged) {
    static const Hihr_QueueSemantics other{};
    capture_->log();
    displayHIHRUpdate(hihr_, &other, nullptr);
    EXPECT_EQ(capture_->log(), "displayHIHRUpdate: Unknown queue\n");
    EXPECT_TRUE(takePopUpRequests().empty());
}

// ---- the error list ----------------------------------------------------------------------

class ErrorList : public Callouts {
protected:
    void SetUp() override {
        Callouts::SetUp();
        shr_ = shr_open(mm_, inst_shr);
        ASSERT_NE(shr_, nullptr);
        hrScpiHandle = shr_;
    }
    void TearDown() override {
        hrScpiHandle = nullptr;
        if (shr_ != nullptr) shr_->close(shr_);
        Callouts::TearDown();
    }
    static std::vector<std::string> lines() {
        std::vector<std::string> got;
        for (Item m : listWindows.messages) got.push_back(velloch_textOf(m));
        return got;
    }
    static std::vector<std::string> wrapped(const char* text) {
        std::vector<std::string> got;
        std::size_t at = 0;
        char line[ERROR_LINE_WIDTH + 1];
        bool more = true;
        for (int i = 0; i < 20 && more; ++i) {
            more = getLine(text, &at, line, ERROR_LINE_WIDTH);
            got.push_back(line);
        }
        return got;
    }
    HrScpiHandle* shr_ = nullptr;
};

// Width 30, broken back from the 31st character at a space (skipped), a
// ";" (kept, the space after it skipped) or a ":" (it begins the next line).
TEST_F(ErrorList, LinesBreakAtASpaceSemicolonOrColon) {
    using L = std::vector<std::string>;
    EXPECT_EQ(wrapped("short text"), L{"short text"});
    EXPECT_EQ(wrapped("exactly thirty characters long"), L{"exactly thirty characters long"});
    EXPECT_EQ(wrapped("a text of more than thirty characters"), (L{"a text of more than thirty", "characters"}));
    // The nearest break from the 31st character back is taken, whichever.
    EXPECT_EQ(wrapped("first part of it; second part here"), (L{"first part of it; second part", "here"}));
    EXPECT_EQ(wrapped("aaaa bbbbbbbbbbbbbbbbbbbbbb;cccccccccccc dd"), (L{"aaaa bbbbbbbbbbbbbbbbbbbbbb;", "cccccccccccc dd"}));
    EXPECT_EQ(wrapped("aaaa bbbbbbbbbbbbbbbbbbbbbbb:cccccccccc"), (L{"aaaa bbbbbbbbbbbbbbbbbbbbbbb", ":cccccccccc"}));
    EXPECT_EQ(wrapped("abcdefghijklmnopqrstuvwxyzABCDEFGH"), (L{"abcdefghijklmnopqrstuvwxyzABCD", "EFGH"}));
    // A ";" 31st would make a line of 31: the break before it is taken.
    EXPECT_EQ(wrapped("abc defghijklmnopqrstuvwxyzABCD;E"), (L{"abc", "defghijklmnopqrstuvwxyzABCD;E"}));
    for (const std::string& line : wrapped("x;xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx; y:z"))
        EXPECT_LE(line.size(), ERROR_LINE_WIDTH) << line;
}

TEST_F(ErrorList, TheScreenShowsTheOldestErrorAndTakesItOff) {
    shr_->writeString(shr_, hap_argOutOfRange, "value out of the range the setting allows for this entry");
    shr_->writeString(shr_, hap_argOutOfRange, "second");
    velloch_hide(listWindows.errorListWindow);
    initErrorList();
    EXPECT_FALSE(hidden(listWindows.errorListWindow));
    EXPECT_EQ(prePresetState.fullScreen, listWindows.errorListWindow);
    EXPECT_EQ(lines(), (std::vector<std::string>{"-222: Data out of range;", "value out of the range the", "setting allows for this entry",
                                                 " ", " ", " ", " ", " "}));
    fetchErrorMessage();
    EXPECT_EQ(lines()[0], "-222: Data out of range;");
    EXPECT_EQ(lines()[1], "second");
    fetchErrorMessage();
    EXPECT_EQ(lines(), (std::vector<std::string>{"0: No error", " ", " ", " ", " ", " ", " ", " "}));
    errorListAllDone();
    EXPECT_TRUE(hidden(listWindows.errorListWindow));
    EXPECT_EQ(prePresetState.fullScreen, 0);
}

// Short words before long ones make short lines: the longest text the
// queue gives reaches line 7 and no line is wider than 30.
TEST_F(ErrorList, ALongTextReachesLine7WithinTheWidth) {
    std::string detail;
    for (int i = 0; i < 4; ++i) detail += "x " + std::string(29, char('a' + i)) + " ";
    shr_->writeString(shr_, hap_argOutOfRange, detail.c_str());
    fetchErrorMessage();
    const std::vector<std::string> got = lines();
    EXPECT_EQ(got[1], "x");
    EXPECT_EQ(got[2], std::string(29, 'a'));
    EXPECT_NE(got[7], " ");
    for (const std::string& line : got) EXPECT_LE(line.size(), ERROR_LINE_WIDTH) << line;
}

TEST_F(ErrorList, ClearingLeavesErrorZeroOnLineZero) {
    for (int i = 0; i < 3; ++i) shr_->writeString(shr_, hap_argOutOfRange, "x");
    clearErrorList();
    EXPECT_EQ(lines(), (std::vector<std::string>{"0: No error", " ", " ", " ", " ", " ", " ", " "}));
    Qzl_Int16 number = -1;
    char text[140];
    shr_->readString(shr_, sizeof text, &number, text);
    EXPECT_EQ(number, 0);
}

}  // namespace
