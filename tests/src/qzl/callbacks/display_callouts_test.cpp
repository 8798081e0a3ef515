// The drawing callouts on the display as start-up makes it: the softkey
// column's title, buttons and page item, the graphical screens' labels, and
// the active function's readout in its pop-up.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "src/display/dataentry_windows.h"
#include "src/display/fixed_screen.h"
#include "src/display/lcd_driver.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "tests/src/qzl/callbacks/callout_fixture.h"
#include "tests/support/key_stream.h"
#include "tests/support/scoped_global.h"

#include "tests/support/screen_slot_spy.h"

namespace {

class KeyDisplay : public Callouts {
protected:
    static void key(Qzl_Int16 position, const char* label, Qzl_Int32 color = 1) {
        keyDisplayCallback(position, 0, 2, color, 0, label, nullptr);
    }
    static PenId background(DsObject tag) { return tagToPtr(tag)->bgpen; }
    static PenId pen(Item tag) { return peekPen(tagToPtr(tag)); }
    // A data-entry window's value text of an item.
    template <class W>
    static Item valueItem(ScreenWndInst_t* s, int item) {
        return static_cast<W*>(s)->activeItem[item];
    }
    static std::string gateValue(int item) { return velloch_textOf(valueItem<GateWnd_Tag>(display->gateWnd, item)); }
    static std::string presetValue(int item) {
        return velloch_textOf(valueItem<PresetWnd_Tag>(display->presetWnd, item));
    }
};

// "Cancel" at position 0 marks the title area until another label comes:
// its background and, where the title area has a border item, its pen.
TEST_F(KeyDisplay, CancelMarksTheTitleArea) {
    const DcUnits frame[] = {0, 0, 82, 0, 82, 29, 0, 29, 0, 0};
    ScopedGlobal border(fpWindows.menuTitleBorder, velloch_drawLines(fpWindows.menuTitleWindow, frame, 5));
    ASSERT_NE(fpWindows.menuTitleBorder, 0);
    key(0, "Cancel");
    EXPECT_EQ(background(fpWindows.menuTitleWindow), 16);
    EXPECT_EQ(velloch_textOf(fpWindows.menu_title), "Cancel");
    EXPECT_EQ(pen(fpWindows.menuTitleBorder), 16);
    key(0, "");
    EXPECT_EQ(background(fpWindows.menuTitleWindow), 17);
    EXPECT_EQ(velloch_textOf(fpWindows.menu_title), "Cancel");
    EXPECT_EQ(pen(fpWindows.menuTitleBorder), 9);
    // Redraws that keep the form leave the area as it is.
    velloch_pen(fpWindows.menuTitleBorder, 3);
    key(0, "Gate");
    EXPECT_EQ(background(fpWindows.menuTitleWindow), 17);
    EXPECT_EQ(pen(fpWindows.menuTitleBorder), 3);
    key(0, "Cancel");
    key(0, "Cancel");
    EXPECT_EQ(background(fpWindows.menuTitleWindow), 16);
    EXPECT_EQ(pen(fpWindows.menuTitleBorder), 16);
}

// The column as the display builds it has no border item: the title area
// changes all the same.
TEST_F(KeyDisplay, CancelWithoutABorderItem) {
    ASSERT_EQ(fpWindows.menuTitleBorder, 0);
    key(0, "Cancel");
    EXPECT_EQ(background(fpWindows.menuTitleWindow), 16);
    key(0, "Gate");
    EXPECT_EQ(background(fpWindows.menuTitleWindow), 17);
}

TEST_F(KeyDisplay, AnEmptyLabelRemovesTheButtonAndALabelRestoresIt) {
    for (Qzl_Int16 k = 1; k <= 4; ++k) {
        key(k, "Gate");
        ASSERT_FALSE(hidden(getButton(k)->buttonBox)) << k;
        EXPECT_EQ(velloch_textOf(getButton(k)->label), "Gate");
        key(k, "");
        EXPECT_TRUE(hidden(getButton(k)->buttonBox)) << k;
        EXPECT_EQ(getButton(k)->displayed, 0);
        key(k, " On ", 9);
        EXPECT_FALSE(hidden(getButton(k)->buttonBox)) << k;
        EXPECT_EQ(getButton(k)->displayed, 1);
        EXPECT_EQ(pen(getButton(k)->label), 9);
    }
}

// A pen outside the palette (the table's label records hold some) is pen 1.
TEST_F(KeyDisplay, APenOutsideThePaletteIsPenOne) {
    const struct {
        Qzl_Int32 color;
        PenId pen;
    } cases[] = {{1, 1}, {9, 9}, {LCD_PALETTE_ENTRIES - 1, LCD_PALETTE_ENTRIES - 1}, {LCD_PALETTE_ENTRIES, 1},
                 {5558608, 1}, {5642036, 1}, {0x10009, 9}, {-1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(labelPen(c.color), c.pen) << c.color;
        key(2, "Trig", c.color);
        EXPECT_EQ(pen(getButton(2)->label), c.pen) << c.color;
    }
}

TEST_F(KeyDisplay, ThePageKeyShowsTheFooter) {
    velloch_hide(fpWindows.menuFooterWindow);
    key(5, "1 of 2    ");
    EXPECT_FALSE(hidden(fpWindows.menuFooterWindow));
    EXPECT_EQ(velloch_textOf(fpWindows.menu_page), "1 of 2    ");
}

// Positions 6 and above label the open graphical screen, only those of its
// range, and nothing under a wait pop-up.
TEST_F(KeyDisplay, GraphicalScreenLabelsFollowTheMenuOnTop) {
    show(MENU_GateMenu);
    for (Qzl_Int16 p : {6, 13, 14, 21}) key(p, "Start", 3);
    for (int item = 0; item < 8; ++item)
        EXPECT_EQ(gateValue(item), item == 0 || item == 7 ? "Start" : "") << item;
    EXPECT_EQ(pen(valueItem<GateWnd_Tag>(display->gateWnd, 7)), 3);
    // The cursor's pen: the text in the normal pen, highlighted.
    key(8, "1 ms", DE_PEN_CURSOR);
    EXPECT_EQ(gateValue(2), "1 ms");
    EXPECT_EQ(pen(valueItem<GateWnd_Tag>(display->gateWnd, 2)), 1);
    ScreenSlotSpy::watch(display->gtcsWnd);
    show(MENU_GtcsMenu);
    key(9, "Scale");
    key(10, "Scale");
    EXPECT_EQ(recorded("item"), std::vector<std::string>{"gtcsWnd item 3 pen 1: Scale"});
    show(MENU_presetTerminationMenu);
    key(27, "DEFAULT");
    EXPECT_EQ(presetValue(21), "DEFAULT");
    show(MENU_initial_menu);
    key(6, "x");
    EXPECT_TRUE(recorded("item").empty());
    EXPECT_EQ(gateValue(0), "Start");
    EXPECT_EQ(presetValue(0), " DEFAULT ");

    show(MENU_GateMenu);
    PopUpWndInst_t* wait = popUpMgr->getPopUp(popUpMgr, POPUP_WND);
    wait->id = WAIT_TITLE;
    popUpMgr->push(popUpMgr, wait);
    key(6, "Stop");
    EXPECT_EQ(gateValue(0), "Start");
    wait->id = ATTENTION_TITLE;
    key(6, "Stop");
    EXPECT_EQ(gateValue(0), "Stop");
    EXPECT_EQ(pen(valueItem<GateWnd_Tag>(display->gateWnd, 0)), 1);
    setPopUpShown(false);
}

TEST_F(KeyDisplay, TitleWhenChangedAndDoneClearsTheUpdateFlag) {
    menuTitleCallback("Sys/Inputs", 1, nullptr);
    EXPECT_EQ(velloch_textOf(fpWindows.menu_title), "Sys/Inputs");
    menuTitleCallback("Other", 0, nullptr);
    EXPECT_EQ(velloch_textOf(fpWindows.menu_title), "Sys/Inputs");
    fpWindows.updateSofties = 1;
    menuDoneCallback(nullptr);
    EXPECT_EQ(fpWindows.updateSofties, 0);
}

// The older set draws the plain label items where they are made, no
// buttons, and the page item's text; the preset screen's labels end at 14
// there.
TEST_F(KeyDisplay, TheOlderSetDrawsThePlainItems) {
    const auto plain = [](DcUnits y) {
        return velloch_drawTextFont(fpWindows.softkeysWindow, 4, y, "", LEFT_TOP, LEFT_TOP, 2);
    };
    ScopedGlobal sky1(fpWindows.sky1, plain(40)), sky3(fpWindows.sky3, plain(128));
    display_keyDisplay(0, 0, 2, 1, 0, "Cancel");
    display_keyDisplay(3, 0, 2, 9, 0, "Trig");
    display_keyDisplay(1, 0, 2, 1, 0, "Gate");
    display_keyDisplay(2, 0, 2, 1, 0, "None");   // its item is not made: nothing drawn
    display_keyDisplay(5, 0, 2, 1, 0, "1 of 1    ");
    EXPECT_EQ(velloch_textOf(fpWindows.sky3), "Trig");
    EXPECT_EQ(pen(fpWindows.sky3), 9);
    EXPECT_EQ(velloch_textOf(fpWindows.sky1), "Gate");
    EXPECT_EQ(pen(fpWindows.sky1), 1);
    EXPECT_EQ(velloch_textOf(fpWindows.menu_page), "1 of 1    ");
    EXPECT_NE(velloch_textOf(fpWindows.menu_title), "Cancel");   // position 0 is not the older set's
    EXPECT_TRUE(hidden(getButton(3)->buttonBox));
    show(MENU_presetTerminationMenu);
    for (Qzl_Int16 p : {14, 15, 27}) display_keyDisplay(p, 0, 2, 1, 0, "DME");
    EXPECT_EQ(presetValue(8), "DME");
    EXPECT_EQ(presetValue(9), " 1xEV-DO ");
    EXPECT_EQ(presetValue(21), " DME-PRT ");
}

// ---- the active function's readout -------------------------------------------------------

// An active-function handle whose keypad entry the test sets.
struct Entry {
    Fp2_AFPtr af = nullptr;
    std::string text;
    Qzl_Int8 cursor = FP2_NO_CURSOR;
    std::size_t sizeGiven = 0;
};
Entry entry;

Fp2_AFPtr entryAF(Fp2_AFHandle, Qzl_Int8) { return entry.af; }
const char* entryTitle(Fp2_AFHandle, Fp2_AFPtr) { return " Entry Title "; }
Qzl_Happening entryFormat(Fp2_AFHandle, Fp2_AFPtr, char* buffer, std::size_t size, Fp2_Formats,
                          const Fp2_SopcType*, ...) {
    entry.sizeGiven = size;
    std::snprintf(buffer, size, "%s", entry.text.c_str());
    return hap_OK;
}
Qzl_Int8 entryCursor(Fp2_AFHandle, Qzl_Int8) { return entry.cursor; }

class Readout : public Callouts {
protected:
    void SetUp() override {
        Callouts::SetUp();
        handle_.getAFPtr = entryAF;
        handle_.getTitle = entryTitle;
        handle_.format = entryFormat;
        handle_.getDispCursor = entryCursor;
        entry = Entry{};
    }
    void draw(Fp2_AFPtr af, const std::string& text, Qzl_Int8 cursor = FP2_NO_CURSOR) {
        entry.af = af;
        entry.text = text;
        entry.cursor = cursor;
        AFDisplayCallback(&handle_, nullptr);
    }
    static std::string plainReadout() { return velloch_textOf(popUpMgr->getPopUp(popUpMgr, POPUP_WND)->editMessage); }
    Fp2_AFHandleRec handle_{};
};

TEST_F(Readout, NoEntryDrawsNothing) {
    draw(nullptr, "1.000");
    EXPECT_TRUE(takePopUpRequests().empty());
}

// The character under the cursor between the enhancement marks; none at
// the end of the text.  The format writes into the 33-byte readout.
TEST_F(Readout, TheCursorCharacterIsMarked) {
    draw(AFUN_Offset, "12.345 dB", 2);
    EXPECT_EQ(entry.sizeGiven, AF_READOUT_SIZE);
    EXPECT_EQ(plainReadout(), "12\x1b&dB.\x1b&d@345 dB");
    draw(AFUN_Offset, "12.345 dB", 9);
    EXPECT_EQ(plainReadout(), "12.345 dB");
    draw(AFUN_Offset, "12.345 dB");
    EXPECT_EQ(plainReadout(), "12.345 dB");
}

TEST_F(Readout, ThePopUpIsRequestedOnceWithTheEntrysTitle) {
    const struct {
        const Fp2_AF* const* af;
        int title;
    } cases[] = {{&AFUN_recorderOutput, ENTRY2_TITLE}, {&AFUN_filterMode, ENTRY2_TITLE},
                 {&AFUN_sensorMode, ENTRY2_TITLE},     {&AFUN_editTableName, EDIT_NAME},
                 {&AFUN_Offset, ENTRY_TITLE},          {&AFUN_getAddress, ENTRY_TITLE}};
    for (const auto& c : cases) {
        popUpMgr->popUpRequested = false;
        draw(*c.af, "1");
        draw(*c.af, "2");
        EXPECT_EQ(takePopUpRequests(), std::vector<std::string>{"popup " + std::to_string(c.title) + "  Entry Title "});
    }
    // A pop-up standing: drawn into when it is an entry pop-up, no request.
    popUpMgr->popUpRequested = false;
    PopUpWndInst_t* w = popUpMgr->getPopUp(popUpMgr, POPUP_WND);
    w->id = ENTRY_TITLE;
    popUpMgr->push(popUpMgr, w);
    draw(AFUN_Offset, "7.5");
    EXPECT_EQ(velloch_textOf(w->editMessage), "7.5");
    w->id = ATTENTION_TITLE;
    draw(AFUN_Offset, "8.5");
    EXPECT_EQ(velloch_textOf(w->editMessage), "7.5");
    EXPECT_TRUE(takePopUpRequests().empty());
    setPopUpShown(false);
}

// The secure-blank entries read 16 spaces; the text goes to the display
// object: at most 15 characters (the 16-byte buffer), a longer entry not.
TEST_F(Readout, SecureBlankEntriesRead16SpacesAndKeepAtMost15Characters) {
    const std::string spaces(16, ' ');
    const struct {
        std::string text;
        bool kept;
        bool limit;
    } cases[] = {{"abc", true, false},
                 {"abcdefghijklmn", true, false},
                 {"abcdefghijklmno", true, true},
                 {"abcdefghijklmnop", false, true},
                 {std::string(32, 'x'), false, true},
                 {"1abc", false, false}};
    for (const Fp2_AFPtr af : {AFUN_secureBlank, AFUN_secureBlankConfirmPasswd, AFUN_secureBlankDeactPasswdAttempt})
        for (const auto& c : cases) {
            std::memset(display->sec_blank_nondigit_passwd, 'z', sizeof display->sec_blank_nondigit_passwd);
            draw(af, c.text, 1);
            EXPECT_EQ(plainReadout(), spaces) << c.text;
            EXPECT_EQ(display->sec_blank_is_nondigit_passwd, c.kept) << c.text;
            EXPECT_EQ(std::string(display->sec_blank_nondigit_passwd), c.kept ? c.text : "") << c.text;
            EXPECT_EQ(display->max_char_limit, c.limit) << c.text;
        }
    // Under another pop-up the readout is still blanked.
    PopUpWndInst_t* w = popUpMgr->getPopUp(popUpMgr, POPUP_WND);
    w->id = ATTENTION_TITLE;
    popUpMgr->push(popUpMgr, w);
    velloch_reDrawText(w->editMessage, "secret");
    draw(AFUN_secureBlank, "secret");
    EXPECT_EQ(velloch_textOf(w->editMessage), spaces);
    setPopUpShown(false);
}

// A readout wider than its pop-up's edit box holds in the entry font (font
// 1), a clear pixel inside the frame, is drawn in the smaller font 2, so
// that it stays in the box; one that fits keeps font 1, also after a wide
// one.  The box of the edit pop-up (name entries) holds 209 columns, the
// message pop-up's 152.
TEST_F(Readout, AReadoutWiderThanItsBoxTakesTheSmallerFont) {
    const struct {
        Fp2_AFPtr af;
        PopUpWnd_t kind;
        std::string text;   // the cursor on its first character
        FontId font;
    } cases[] = {
        {AFUN_lanHostNameStr, POPUP_WND, "C-K2204A-00001", 1},          // 149 columns in font 1
        {AFUN_lanHostNameStr, POPUP_WND, "12345678901234", 2},          // 154
        {AFUN_lanHostNameStr, POPUP_WND, std::string(14, 'm'), 2},      // 224
        {AFUN_lanHostNameStr, POPUP_WND, "C-K2204A-00001", 1},
        {AFUN_editFileName, EDIT_POPUP_WND, std::string(13, 'M'), 1},   // 208
        {AFUN_editFileName, EDIT_POPUP_WND, std::string(14, 'M'), 2},   // 224
        {AFUN_editFileName, EDIT_POPUP_WND, "12345678State3", 1},
    };
    for (const auto& c : cases) {
        draw(c.af, c.text, 0);
        const PopUpWndInst_t* w = popUpMgr->getPopUp(popUpMgr, c.kind);
        EXPECT_EQ(velloch_textOf(w->editMessage), "\x1b&dB" + c.text.substr(0, 1) + "\x1b&d@" + c.text.substr(1));
        EXPECT_EQ(peekFont(tagToPtr(w->editMessage)), c.font) << c.text;
    }
}

TEST_F(Readout, NameEntriesUseTheEditPopUp) {
    draw(AFUN_editFileName, "File Name");
    EXPECT_EQ(velloch_textOf(popUpMgr->getPopUp(popUpMgr, EDIT_POPUP_WND)->editMessage), "File Name");
}

}  // namespace

namespace {

class Drawing : public Callouts {
protected:
    void press(std::initializer_list<LEX_CHAR> codes) {
        EXPECT_EQ(fp2Handle->parseInput(fp2Handle, keys_.with(codes)), hap_EOF);
    }
    KeyStream keys_;
};

// The System key through the engine: its menu's title and four labels in
// the display's items.
TEST_F(Drawing, TheSystemKeyDrawsItsMenu) {
    press({68});
    EXPECT_EQ(top(), MENU_System);
    EXPECT_EQ(velloch_textOf(fpWindows.menu_title), "Sys/Inputs");
    // The labels as the table gives them, font escapes included (the
    // display core's text drawing interprets them).
    const char* const labels[4] = {"Remote\\f7&\n\\f2Interfaces\\f7'", "Tables\\f7(", "Save/\\f7&\n\\f2Recall\\f7'",
                                   "Error\\f7&\n\\f2List\\f7'"};
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(velloch_textOf(getButton(k)->label), labels[k - 1]) << k;
        EXPECT_FALSE(hidden(getButton(k)->buttonBox)) << k;
    }
    EXPECT_EQ(velloch_textOf(fpWindows.menu_page), "1 of 2 \\f7( ");
    EXPECT_FALSE(hidden(fpWindows.menuFooterWindow));
}

}  // namespace
