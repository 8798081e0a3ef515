// Frames of text and pop-ups through the whole display core, against the
// committed pictures (looked at before they were committed): a text screen
// with line breaks, a font escape, justified words, tab columns,
// enhancements and a pen escape; each kind of pop-up; two stacked error
// pop-ups and the one left after a clear.
#include <string>

#include "qzl/core/memmgr.h"
#include "qzl/fpanel/fp2.h"
#include "src/display/display_task.h"
#include "src/display/panel_services.h"
#include "src/display/velloch.h"
#include "tests/src/display/golden_picture.h"
#include "tests/src/display/made_display.h"
#include "tests/src/display/popup_fixture.h"
#include "tests/support/installed_fpanel.h"

namespace {

class Pictures : public PopUps {
protected:
    static void show(PopUpTitle_t title, const char* text) {
        const PopUpData_t d = data(title, text);
        doPopUp(&d);
    }
};

TEST_F(Pictures, TextScreen) {
    const DsWindow w = velloch_createWindow(root_, 4, 4, 312, 232);
    velloch_background(w, 8);
    font(w, 12);
    velloch_pen(w, 1);
    velloch_drawText(w, 4, 4, "First line of text\nSecond, then \\f3Big\\f12 small\nThird line", LEFT_TOP, LEFT_TOP);
    velloch_drawText(w, 4, 4, "right\naligned", RIGHT_TOP, RIGHT_TOP);
    const Item justified = velloch_drawText(w, 4, 100, "", LEFT_TOP, LEFT_TOP);
    setTextFixedWidth(justified, 300);
    velloch_reDrawText(justified, "Words spread over the width");
    const Item tabs = velloch_drawText(w, 4, 120, "", LEFT_TOP, LEFT_TOP);
    setTextFixedWidth(tabs, 300);
    const TabSpecifier columns[] = {{'L', 100}, {'C', 100}, {'R', 100}};
    reDrawFormatText(tabs, "left|centre|right", columns, 3, '|');
    velloch_drawText(w, 4, 145, "plain \x0einverse\x0f \x10underlined\x0f \x1b&v3sgreen pen\x0f plain", LEFT_TOP, LEFT_TOP);
    const Item enhanced = velloch_drawTextFont(w, 4, 170, "-12.345 dBm", LEFT_TOP, LEFT_TOP, 3);
    velloch_inverseText(enhanced);
    velloch_drawTextFont(w, 4, 200, "0123", LEFT_TOP, LEFT_TOP, 13);
    expectPicture("text_screen");
}

TEST_F(Pictures, EachKindOfPopUp) {
    const struct {
        const char* name;
        PopUpTitle_t title;
        const char* text;
    } cases[] = {
        {"popup_error", ERROR_TITLE, "Sensor not found"},
        {"popup_wait", WAIT_TITLE, " Zeroing ChA "},
        {"popup_confirm", CONFIRM_TITLE, " Save state? "},
        {"popup_result", RESULT_TITLE, "Zeroing passed"},
        {"popup_attention", ATTENTION_TITLE, "Two lines\nof message"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.title, c.text);
        expectPicture(c.name);
        clearPopUp();
    }
    show(EDIT_NAME, "Channel name");
    velloch_reDrawText(popUpMgr->editPopUp[0]->editMessage, "Sensor A");
    expectPicture("popup_edit");
    clearPopUp();
    // The small edit window, as the small trace set-up screen shows it.
    PopUpWndInst_t* small = popUpMgr->smallEditPopUp[0];
    velloch_reDrawText(small->title, "X Scale/div");
    velloch_reDrawText(small->symbol, "&");
    velloch_reDrawText(small->editMessage, "10.00 us");
    popUpMgr->push(popUpMgr, small);
    expectPicture("popup_small_edit");
}

TEST_F(Pictures, TwoStackedErrorsAndTheOneLeft) {
    show(ERROR_TITLE, "First error");
    show(ERROR_TITLE, "Second error");
    expectPicture("popup_two_errors");
    clearPopUp();
    expectPicture("popup_first_error");
}

// The whole screen as the display's making leaves it, after the summary's
// first update with the USB-sensor option and no sensors: the status line
// with LCL, the bottom status line, the summary column with channels A to
// D, and the empty measurement windows.
TEST_F(Pictures, TheScreenAfterStartUp) {
    MemoryHandle mm = os_memMgrOpen(nullptr, nullptr, 0, 0);
    ASSERT_NE(mm, nullptr);
    Fp2_Handle engine = fp2_open(mm, installedFpanel(), 1, nullptr);
    ASSERT_NE(engine, nullptr);
    menuHandle = static_cast<Fp2_MenuHandle>(engine->getHandle(engine, "menuHandle"));
    display_panelServices.checkUSBOptionSupport = [] { return true; };
    {
        MadeDisplay made;
        display_doTopLevelSummaryUpdate();
        display_doTopLevelSummaryUpdate();
        expectPicture("startup_screen");
    }
    display_panelServices.checkUSBOptionSupport = nullptr;
    menuHandle = nullptr;
    engine->close(engine);
    mm->close(mm);
}

}  // namespace
