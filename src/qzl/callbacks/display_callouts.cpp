// The drawing callouts of the front-panel engine: the softkey area (title,
// buttons, page item, the graphical screens' labels) and the active
// function's readout in its entry pop-up.  The menu callouts run under the
// menu module's lock in whichever task runs the menu update; the readout in
// the task that changed the active function.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/kernel.h"
#include "src/display/display.h"
#include "src/display/fixed_screen.h"
#include "src/display/lcd_driver.h"
#include "src/display/popupmgr.h"
#include "src/fpanel/fp2proc.h"
#include "src/fpanel/fpan_screens.h"
#include "src/qzl/callbacks/callout_services.h"
#include "src/qzl/callbacks/fp_callbacks.h"
#include "src/utils/logging.h"
#include "sorrel/display/display_globals.h"

namespace {

constexpr PenId TITLE_BACKGROUND = 17, TITLE_BORDER = 9, CANCEL_PEN = 16;
constexpr Qzl_Int32 HELD_DOWN = FP2_SPECIAL_HELD;
constexpr Qzl_Int8 KEYPAD = 7, KEYPAD_STACK = 1;
constexpr const char SECURE_READOUT[] = "                ";  // 16 spaces: the entry never shows
constexpr const char ENHANCE_ON[] = "\x1b&dB", ENHANCE_OFF[] = "\x1b&d@";

// The manager's flags are written by task DISP under its lock.
struct PopUpLock {
    explicit PopUpLock(PopUpMgrInst_t* m) : m_(m) { semTake(m_->synchSemaphore, WAIT_FOREVER); }
    ~PopUpLock() {
        KernelNoUnwindScope noUnwind;   // a destructor: an ending task unwinds at its next call
        semGive(m_->synchSemaphore);
    }
    PopUpLock(const PopUpLock&) = delete;
    PopUpLock& operator=(const PopUpLock&) = delete;
    PopUpMgrInst_t* m_;
};

PopUpWndInst_t* activePopUp() { return popUpMgr != nullptr ? popUpMgr->getActivePopUp(popUpMgr) : nullptr; }

// The graphical screen whose menu is on top, with the last position it labels.
struct ScreenLabels {
    ScreenWndInst_t* screen;
    int lastPosition;
};
ScreenLabels labelledScreen(const Fp2_MenuData* top, bool older) {
    if (display == nullptr) return {nullptr, 0};
    if (top == MENU_InputSettingsMenu) return {display->inputSettingsWnd, 21};
    if (top == MENU_GateMenu) return {display->gateWnd, 13};
    if (top == MENU_presetTerminationMenu) return {display->presetWnd, older ? 14 : 27};
    if (top == MENU_TraceSetupMenu) return {display->traceSetupWnd, 10};
    if (top == MENU_GtcsMenu) return {display->gtcsWnd, 9};
    return {nullptr, 0};
}

// The label of one item of the screen, but not under a wait pop-up.
void drawOnScreen(ScreenWndInst_t* screen, Qzl_Int16 position, Qzl_Int32 color, const char* label) {
    const PopUpWndInst_t* w = activePopUp();
    if (w != nullptr && w->id == WAIT_TITLE) return;
    // The pen of the item under a grid's cursor passes as it is: the screen highlights that item.
    const PenId pen = (color & 0xFFFF) == DE_PEN_CURSOR ? PenId(DE_PEN_CURSOR) : labelPen(color);
    screenWnd_drawActiveItem(screen, position - 6, pen, label != nullptr ? label : "");
}

// Positions 6 and above.  The menu callouts run with the menu module's lock
// held, so its top entry is read directly.  The engine calls for every
// position of the row and most menus label no screen: that answer costs the
// look-up alone, the drawing is apart.
void drawScreenLabel(Qzl_Int16 position, Qzl_Int32 color, const char* label, bool older) {
    const Fp2_MenuHandle m = menuHandle;
    const ScreenLabels s = labelledScreen(m != nullptr ? m->stack[0].menu : nullptr, older);
    if (s.screen != nullptr && position <= s.lastPosition) drawOnScreen(s.screen, position, color, label);
}

// The title area's background and border, set only when they change: every
// redraw of a menu asks for them, and setting the same background again takes
// the display-list lock for nothing.  Only this callout gives the title window
// a background, the title item in it takes the window's, and the border goes
// with the background (the area is made in its normal form): a window that
// has the background already has its border too.
void markTitleArea(PenId background, PenId border) {
    if (peekedBackground(fpWindows.menuTitleWindow) == background) return;
    velloch_background(fpWindows.menuTitleWindow, background);
    display_menuTitleBorderPen(border);
}

bool isSecureBlankAF(Fp2_AFPtr af) {
    return af != nullptr &&
           (af == AFUN_secureBlank || af == AFUN_secureBlankConfirmPasswd || af == AFUN_secureBlankDeactPasswdAttempt);
}

// The secure-blank entry handed to the display object.  A text that begins
// with a digit is the digit password the state variable holds; any other is
// kept here, at most 15 characters: a longer one is not kept.
void keepSecureBlankEntry(const char* text) {
    const std::size_t length = std::strlen(text);
    constexpr std::size_t KEPT = sizeof display->sec_blank_nondigit_passwd - 1;
    std::memset(display->sec_blank_nondigit_passwd, 0, sizeof display->sec_blank_nondigit_passwd);
    const bool digit = text[0] >= '0' && text[0] <= '9';
    display->sec_blank_is_nondigit_passwd = !digit && length <= KEPT;
    if (display->sec_blank_is_nondigit_passwd) std::memcpy(display->sec_blank_nondigit_passwd, text, length);
    display->max_char_limit = length > 14;
}

// The entry with the character under the cursor between the enhancement
// marks (none at the end of the text or without a cursor).
void markCursor(const char* text, Qzl_Int8 cursor, char* out, std::size_t size) {
    const std::size_t length = std::strlen(text);
    if (cursor == FP2_NO_CURSOR || cursor < 0 || std::size_t(cursor) >= length) {
        std::snprintf(out, size, "%s", text);
        return;
    }
    const int c = cursor;
    std::snprintf(out, size, "%.*s%s%c%s%s", c, text, ENHANCE_ON, text[c], ENHANCE_OFF, text + c + 1);
}

bool oneOf(Fp2_AFPtr af, std::initializer_list<Fp2_AFPtr> afs) {
    for (Fp2_AFPtr a : afs)
        if (a == af) return true;
    return false;
}

// The pop-up a readout is drawn into while none is active.
PopUpWndInst_t* readoutWindow(Fp2_AFPtr af) {
    CVellochBaseWindow* const small = sorrelDisplays != nullptr ? sorrelDisplays->smallTraceSetupScreen() : nullptr;
    const bool smallTraceScreen = small != nullptr && isCurrentWindow(small);
    PopUpWnd_t kind = POPUP_WND;
    if (smallTraceScreen) {
        if (oneOf(af, {AFUN_traceStart, AFUN_traceXScaleDiv, AFUN_traceMax_dBm, AFUN_traceMax_W, AFUN_traceMin_dBm,
                       AFUN_traceMin_W, AFUN_traceYScaleDiv_dB, AFUN_traceYScaleDiv_W}))
            kind = SMALL_EDIT_POPUP_WND;
    } else if (oneOf(af, {AFUN_editTableName, AFUN_editFileName})) {
        kind = EDIT_POPUP_WND;
    }
    return popUpMgr->getPopUp(popUpMgr, kind);
}

// The lock-out over: the softkeys and the keyboard back.
void endSecureBlankLockout() {
    if (!display->sec_blank_timer_activated || !display_secBlankCheckDeactTimer()) return;
    display->sec_blank_timer_activated = false;
    velloch_show(fpWindows.softkeysWindow);
    velloch_raise(fpWindows.softkeysWindow);
    if (fp_Keyboard* kb = display->keyboard) {
        kb->clearFifo(kb);
        kb->enable(kb);
        kb->enablePreset(kb);
    }
}

PopUpTitle_t entryTitle(Fp2_AFPtr af, bool older) {
    if (oneOf(af, {AFUN_recorderOutput, AFUN_filterMode, AFUN_sensorMode}) || (older && af == AFUN_getAddress))
        return ENTRY2_TITLE;
    if (oneOf(af, {AFUN_editTableName, AFUN_editFileName})) return EDIT_NAME;
    return ENTRY_TITLE;
}

// A pop-up asked for the entry unless one is up or asked for already.
void requestEntryPopUp(Fp2_AFPtr af, const char* title, bool older) {
    bool request = false;
    {
        PopUpLock lock(popUpMgr);
        request = !popUpMgr->popUpActive && !popUpMgr->popUpRequested;
        if (request) popUpMgr->popUpRequested = true;
    }
    if (request) requestPopUp(entryTitle(af, older), title);
}

bool entryPopUp(const PopUpWndInst_t* w) { return w->id == ENTRY_TITLE || w->id == ENTRY2_TITLE || w->id == EDIT_NAME; }

}  // namespace

PenId labelPen(Qzl_Int32 color) {
    const Qzl_Int32 pen = color & 0xFFFF;
    return pen < LCD_PALETTE_ENTRIES ? PenId(pen) : PenId(1);
}

void keyDisplayCallback(Qzl_Int16 position, Qzl_Int32 specialness, Qzl_Int32, Qzl_Int32 color, Qzl_Int32,
                        const char* label, void*) {
    if ((specialness & HELD_DOWN) != 0 && display != nullptr && display->animateKey != nullptr)
        display->animateKey(position);
    if (position > 5) {
        drawScreenLabel(position, color, label, false);
        return;
    }
    if (label == nullptr) label = "";
    const PenId pen = labelPen(color);
    if (position == 0) {
        const bool cancel = std::strcmp(label, "Cancel") == 0;
        markTitleArea(cancel ? CANCEL_PEN : TITLE_BACKGROUND, cancel ? CANCEL_PEN : TITLE_BORDER);
        if (cancel) velloch_reDrawText(fpWindows.menu_title, label);
    } else if (position <= 4) {
        button* b = getButton(position);
        if (b == nullptr) return;
        velloch_pen(b->label, pen);
        velloch_reDrawText(b->label, label);
        if (label[0] == 0) {
            b->displayed = 0;
            if (display != nullptr && display->removeKey != nullptr) display->removeKey(position);
        } else if (!b->displayed) {
            b->displayed = 1;
            if (display != nullptr && display->restoreKey != nullptr) display->restoreKey(position);
        }
    } else {
        velloch_show(fpWindows.menuFooterWindow);
        velloch_reDrawText(fpWindows.menu_page, label);
    }
}

void menuTitleCallback(const char* title, Qzl_Boolean menuChanged, void*) {
    if (menuChanged) velloch_reDrawText(fpWindows.menu_title, title != nullptr ? title : "");
}

void menuDoneCallback(void*) { fpWindows.updateSofties = 0; }

void reDrawAfReadout(const PopUpWndInst_t* w, const char* text) {
    velloch_font(w->editMessage, popUpWnd_editFont(w, text));
    velloch_reDrawText(w->editMessage, text);
}

void AFDisplayCallback(Fp2_AFHandle h, void*) {
    if (h == nullptr || display == nullptr || popUpMgr == nullptr) return;
    const Fp2_AFPtr af = h->getAFPtr(h, KEYPAD);
    if (af == nullptr) return;
    const char* title = h->getTitle(h, af);
    char entry[AF_READOUT_SIZE] = {};
    h->format(h, af, entry, sizeof entry, FP2_AFAREA_FORMAT, &fp2_useTables);
    Qzl_Int8 cursor = h->getDispCursor(h, KEYPAD_STACK);
    const bool secure = isSecureBlankAF(af);
    if (secure) {
        cursor = FP2_NO_CURSOR;
        keepSecureBlankEntry(entry);
    }
    char readout[AF_READOUT_SIZE + sizeof ENHANCE_ON + sizeof ENHANCE_OFF] = {};
    if (secure)
        std::snprintf(readout, sizeof readout, "%s", SECURE_READOUT);
    else
        markCursor(entry, cursor, readout, sizeof readout);

    if (PopUpWndInst_t* w = activePopUp()) {
        if (entryPopUp(w))
            reDrawAfReadout(w, readout);
        else if (secure)
            reDrawAfReadout(w, SECURE_READOUT);
    } else if (PopUpWndInst_t* w = readoutWindow(af)) {
        if (!display->sec_blank_scr_activated) {
            reDrawAfReadout(w, readout);
        } else {
            endSecureBlankLockout();
            reDrawAfReadout(w, SECURE_READOUT);
        }
    }
    requestEntryPopUp(af, title != nullptr ? title : "", false);
}

// ---- the older set ---------------------------------------------------------------------

void display_menuTitle(const char* title, Qzl_Boolean menuChanged, void* parm) {
    menuTitleCallback(title, menuChanged, parm);
}

void display_menuDone(void* parm) { menuDoneCallback(parm); }

void display_keyDisplay(Qzl_Int16 position, Qzl_Int32, Qzl_Int32, Qzl_Int32 color, Qzl_Int32, const char* label) {
    if (label == nullptr) label = "";
    const PenId pen = labelPen(color);
    if (position >= 1 && position <= 5) {
        display_drawPlainLabel(position, pen, label);
    } else if (position >= 6 && position <= 21) {
        drawScreenLabel(position, color, label, true);
    }
}

void display_afdisplay(Fp2_AFHandle h, void*) {
    pell_printf("Activating active function\n");
    if (h == nullptr || popUpMgr == nullptr) return;
    const Fp2_AFPtr af = h->getAFPtr(h, KEYPAD);
    if (af == nullptr) return;
    char entry[AF_READOUT_SIZE] = {};
    h->format(h, af, entry, sizeof entry, FP2_AFAREA_FORMAT, &fp2_useTables);
    char readout[AF_READOUT_SIZE + sizeof ENHANCE_ON + sizeof ENHANCE_OFF] = {};
    markCursor(entry, h->getDispCursor(h, KEYPAD_STACK), readout, sizeof readout);
    PopUpWndInst_t* w = activePopUp();
    if (w != nullptr && !entryPopUp(w)) w = nullptr;
    if (w == nullptr && activePopUp() == nullptr)
        w = popUpMgr->getPopUp(popUpMgr, oneOf(af, {AFUN_editTableName, AFUN_editFileName}) ? EDIT_POPUP_WND : POPUP_WND);
    if (w != nullptr) reDrawAfReadout(w, readout);
    const char* title = h->getTitle(h, af);
    requestEntryPopUp(af, title != nullptr ? title : "", true);
}
