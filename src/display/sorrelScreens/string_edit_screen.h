// The string edit screen: a name typed without a keyboard.  The name stands
// in an entry box with a block cursor behind its last character, under an
// on-screen keyboard of 37 character buttons (digits, A to Z and the hyphen)
// laid out as on a typewriter and walked with the arrow keys; selecting one
// appends its character, the front panel's back-space removes the last one.
// Beside it six softkey-style buttons (four shown) that only count their
// presses in the log.  Nothing in the instrument shows the screen yet.
#pragma once

#include <cstdint>
#include <memory>

#include "sorrel/basic/qzl_base_obj.h"
#include "sorrel/basic/simple_string_obj.h"
#include "sorrel/display/base_form_window.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/button_display.h"
#include "sorrel/display/frame_3d.h"
#include "sorrel/display/textual_obj_display.h"
#include "src/fpanel/fpan_screens.h"

class StringEditScreen : public CQzlBaseObj, public CVellochBaseFormWindow, public IStringEditScreen {
public:
    StringEditScreen();
    ~StringEditScreen() override;

    void setpData();
    void layout() override;
    void registerDisplays() override;
    void setDefaultFormObject() override { pCurrentFormDisplay = &button_Q; }
    void open() override { CVellochBaseFormWindow::open(); }
    void draw() override { CVellochBaseFormWindow::draw(); }
    void close() override { CVellochBaseFormWindow::close(); }
    bool setFocus() override { return CVellochBaseFormWindow::setFocus(); }
    tSorrelEvent onEvent(tSorrelEvent) override { return 1; }
    // The name changed: the cursor moves behind its last character.
    void update(ISubject* subject) override;

    // The callout of the softkey-style buttons, and their presses since the
    // screen was made.
    static void callback(CVellochButtonDisplay* button);
    static int32_t timesCalledCount();

    CTextualObjDisplay value;
    std::unique_ptr<CSimpleStringObj> name;  // the engine's back-space edits it
    CVellochAlphaButtonDisplay button_0, button_1, button_2, button_3, button_4, button_5, button_6, button_7,
        button_8, button_9;
    CVellochAlphaButtonDisplay button_A, button_B, button_C, button_D, button_E, button_F, button_G, button_H,
        button_I, button_J, button_K, button_L, button_M, button_N, button_O, button_P, button_Q, button_R,
        button_S, button_T, button_U, button_V, button_W, button_X, button_Y, button_Z;
    CVellochAlphaButtonDisplay button_hyphen;
    CVellochButtonDisplay buttonOne, buttonTwo, buttonThree, buttonFour, buttonFive, buttonSix;
    CVelloch3DFrame entryArea;
    CVelloch3DFrame cursor;

    // The character button of a character (null for any other).
    CVellochAlphaButtonDisplay* key(char c);
    // The six softkey-style buttons, from one.
    CVellochButtonDisplay* softkey(int n);

private:
    // The keyboard's rows, left to right.
    static const char* const kRows[4];
};
