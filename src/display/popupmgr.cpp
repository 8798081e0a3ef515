// The pop-up manager, its three window kinds and its fifo.
#include "src/display/popupmgr.h"

#include <cstdlib>
#include <cstring>

#include "src/display/display.h"
#include "src/display/display_lock.h"
#include "src/display/velloch.h"
#include "src/display/velloch/text.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"

// popUpMgr_create() does not set this; its caller has to store the result here. While it is null,
// requests are dropped and clearPopUp() does nothing.
PopUpMgrInst_t* popUpMgr = nullptr;

namespace {

// Pens and fonts of the pop-ups.
constexpr PenId TEXT_PEN = 1, WINDOW_BG = 8, TITLE_BG = 21, FRAME_PEN = 21, BORDER_LIGHT = 8, BORDER_DARK = 1;
constexpr FontId TITLE_FONT = 2, SYMBOL_FONT = 4, EDIT_FONT = 1, MESSAGE_FONT = 1;

// y counts up from the parent's bottom edge. The message window at y 44 and 110 high ends at 154,
// which on a screen of 240 rows is row 86 from the top; its title at y 89 and 20 high lies along
// its upper edge.
struct Box {
    DcUnits x, y, w, h;
};
// One kind's geometry and pens.
struct PopUpLayout {
    Box window, title, symbol, edit, message;   // a zero width: none
    // Pens of the edit box's frame: the first list, then the first three points of the second
    // list, then its next three.
    PenId editFrame[3];
    // Three x, y pairs each, in the window's own coordinates.
    DcUnits border1[6], border2[6];
};
// The message kind (chosen): from x 3 to 224 and y 86 to 195 of the screen,
// wider and taller than the settings screens' texts and lists (x 11 to
// 223, the rows from y 88), the trace windows' scale line and cursor panels
// (from x 4) and the rows of the gate screens (from y 99), so that it
// leaves no sliver of the texts beside, above and below it, and the
// symbol's window ending under the title band, whose bottom rows it
// painted white; its contents where they were on the screen.
const PopUpLayout MESSAGE_LAYOUT = {{3, 44, 222, 110}, {1, 89, 220, 20}, {10, 7, 50, 66}, {54, 28, 160, 27},
                                    {49, 9, 154, 61}, {21, 21, 21}, {-1, -1, -1, -110, 221, -110},
                                    {0, 1, 221, 1, 221, -110}};
// Has neither symbol nor message box, so initialiseLayout() leaves those handles 0. Edit names go
// to this window, and their row in KINDS has no symbol and shows the edit box.
const PopUpLayout EDIT_LAYOUT = {{10, 48, 225, 90}, {1, 69, 222, 20}, {0, 0, 0, 0}, {4, 24, 217, 27},
                                 {0, 0, 0, 0}, {9, 9, 16}, {-1, -1, -1, -90, 225, -90},
                                 {0, 1, 225, 1, 225, -90}};
// The small edit kind over the trace-control form (chosen): at (40, 19),
// not (30, 25), from y 160 below the scale line to y 221 and x 39 to 220,
// it covers the form's rows and the pulse panel's readings whole, past the
// labels' column, and leaves no sliver of them.
const PopUpLayout SMALL_EDIT_LAYOUT = {{40, 19, 180, 40}, {0, 40, 180, 20}, {5, -3, 40, 40}, {50, 7, 120, 27},
                                       {0, 0, 0, 0}, {21, 21, 21}, {-1, -1, -1, -60, 180, -60},
                                       {0, 1, 180, 1, 180, -60}};

// The layout of a window kind.
const PopUpLayout& layoutOf(PopUpWnd_t kind) {
    return kind == EDIT_POPUP_WND ? EDIT_LAYOUT : kind == SMALL_EDIT_POPUP_WND ? SMALL_EDIT_LAYOUT : MESSAGE_LAYOUT;
}
// The edit box's raised frame: three lines on each side.
constexpr DcUnits EDIT_FRAME_LINES = 3;
// A text the edit font cannot fit in the box (chosen): the lists' font.
constexpr FontId EDIT_NARROW_FONT = 2;

// Templates copied into each new record: kind, a starting title, the display handles at 0, then
// the methods. The handles stay 0 until initialise has run.
const PopUpWndInst_t rom_popUpWnd = {POPUP_WND, ERROR_TITLE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     popUpWnd_initialise, popUpWnd_show, popUpWnd_hide};
const PopUpWndInst_t rom_editPopUpWnd = {EDIT_POPUP_WND, ERROR_TITLE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         editPopUpWnd_initialise, popUpWnd_show, popUpWnd_hide};
const PopUpWndInst_t rom_smallEditPopUpWnd = {SMALL_EDIT_POPUP_WND, ERROR_TITLE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                              smallEditPopUpWnd_initialise, popUpWnd_show, popUpWnd_hide};

// The two lists of the raised frame of an sx x sy box.
void create_raised_frame(int16_t sx, int16_t sy, DcUnits kFrame1[18], DcUnits kFrame2[18]) {
    // Each list holds nine x, y pairs, three for each ring, going inwards. For a 160 x 27 box the
    // first list's outer ring is (0, 0), (0, -26), (159, -26), and the second list closes it with
    // (159, -26), (159, 0), (0, 0). Drawing the two lists in different pens gives the raised look.
    const DcUnits f1[18] = {0, 0, 0, DcUnits(1 - sy), DcUnits(sx - 1), DcUnits(1 - sy), DcUnits(sx - 2),
                            DcUnits(2 - sy), 1, DcUnits(2 - sy), 1, -1, 2, -2, 2, DcUnits(3 - sy), DcUnits(sx - 3),
                            DcUnits(3 - sy)};
    const DcUnits f2[18] = {DcUnits(sx - 1), DcUnits(1 - sy), DcUnits(sx - 1), 0, 0, 0, 1, -1, DcUnits(sx - 2), -1,
                            DcUnits(sx - 2), DcUnits(2 - sy), DcUnits(sx - 3), DcUnits(3 - sy), DcUnits(sx - 3), -2,
                            2, -2};
    std::memcpy(kFrame1, f1, sizeof f1);
    std::memcpy(kFrame2, f2, sizeof f2);
}

// count is in points, not values: three points take six entries of the list.
Item lines(DsWindow parent, const DcUnits* points, int16_t count, PenId pen) {
    const Item item = velloch_drawLines(parent, points, count);
    velloch_pen(item, pen);
    return item;
}

DsWindow child(DsWindow parent, const Box& b, PenId background) {
    const DsWindow w = velloch_createWindow(parent, b.x, b.y, b.w, b.h);
    velloch_background(w, background);
    return w;
}

// Tells centredText() to set no background of its own; it is never passed on as a pen.
constexpr PenId PARENTS_BACKGROUND = -1;

Item centredText(DsWindow parent, FontId font, PenId background) {
    // Created with an empty text, which is replaced later through the returned item.
    const Item t = velloch_drawTextFont(parent, 0, 0, "", CENTER_CENTER, CENTER_CENTER, font);
    if (background != PARENTS_BACKGROUND) velloch_background(t, background);
    velloch_pen(t, TEXT_PEN);
    return t;
}

// The display objects of one kind, in the order of its table.
void initialiseLayout(PopUpWndInst_t* w, const PopUpLayout& l) {
    w->window = child(fpWindows.rootWindow, l.window, WINDOW_BG);
    // Hidden before its children are made, so the pop-up is not seen while it is being built;
    // popUpWnd_show() brings it up.
    velloch_hide(w->window);
    w->titleWnd = child(w->window, l.title, TITLE_BG);
    velloch_pen(w->titleWnd, TEXT_PEN);
    w->title = centredText(w->titleWnd, TITLE_FONT, TITLE_BG);
    // A zero width means the kind lacks this part and its handles keep the template's 0. The
    // message layout has both an edit and a message box, so that one window can serve either use,
    // with fill() showing one and hiding the other.
    if (l.symbol.w != 0) {
        w->symbolWnd = velloch_createWindow(w->window, l.symbol.x, l.symbol.y, l.symbol.w, l.symbol.h);
        w->symbol = centredText(w->symbolWnd, SYMBOL_FONT, PARENTS_BACKGROUND);
    }
    w->editWnd = child(w->window, l.edit, WINDOW_BG);
    DcUnits k1[18], k2[18];
    create_raised_frame(l.edit.w, l.edit.h, k1, k2);
    lines(w->editWnd, k1, 6, l.editFrame[0]);
    lines(w->editWnd, k2, 3, l.editFrame[1]);
    // k2 + 6 skips three x, y pairs and so starts at the second ring, which can then have a pen of
    // its own.
    lines(w->editWnd, k2 + 6, 3, l.editFrame[2]);
    w->editMessage = centredText(w->editWnd, EDIT_FONT, WINDOW_BG);
    if (l.message.w != 0) {
        w->messageWnd = velloch_createWindow(w->window, l.message.x, l.message.y, l.message.w, l.message.h);
        w->message = centredText(w->messageWnd, MESSAGE_FONT, PARENTS_BACKGROUND);
    }
    create_raised_frame(l.window.w, l.window.h, k1, k2);
    // These two items are kept because fill() recolours them for each request; the borders below
    // keep their pens for good.
    w->frame1 = lines(w->window, k1, 6, FRAME_PEN);
    w->frame2 = lines(w->window, k2, 6, FRAME_PEN);
    lines(w->window, l.border1, 3, BORDER_LIGHT);
    lines(w->window, l.border2, 3, BORDER_DARK);
}

// Returns a record the caller owns and must free, or null after reporting the failed allocation.
// It holds no display objects yet.
PopUpWndInst_t* newWindow(const PopUpWndInst_t& rom) {
    auto* w = static_cast<PopUpWndInst_t*>(std::malloc(sizeof(PopUpWndInst_t)));
    if (w == nullptr) {
        handle_assert_error("this_inst != NULL", "src/display/popupmgr", __LINE__);
        return nullptr;
    }
    *w = rom;
    return w;
}

// An edit kind: made as a message window, copied whole into its own record.
PopUpWndInst_t* editKind(const PopUpWndInst_t& rom, PopUpWnd_t kind, void (*init)(PopUpWndInst_t*)) {
    PopUpWndInst_t* message = popUpWnd_create();
    if (message == nullptr) return nullptr;
    PopUpWndInst_t* w = newWindow(rom);
    // This overwrites the whole template, kind and initialise method included, so both must be set
    // again below. Without that the record would lay itself out, and be counted, as a message
    // window.
    if (w != nullptr) *w = *message;
    popUpWnd_delete(message);
    if (w == nullptr) return nullptr;
    w->windowType = kind;
    w->initialise = init;
    return w;
}

// Holds a semaphore for the length of a scope, so every return gives it back. The semaphores are
// counting ones created at 1, so a task that already holds one would block on taking it again: a
// method must not call another that takes the same one. The destructor is noexcept(false) so that
// an exception from semGive can pass through instead of ending the program.
class Locked {
public:
    explicit Locked(SEM_ID s) : s_(s) { semTake(s_, WAIT_FOREVER); }
    ~Locked() noexcept(false) { semGive(s_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    SEM_ID s_;
};

// Each counter is the number of windows of its kind now on the stack, and also the index of the
// next free one. As windows leave in the reverse of the order they came, the ones in use are
// always the first of their array.
uint16_t* kindIndex(PopUpMgrInst_t* m, PopUpWnd_t kind) {
    switch (kind) {
        case POPUP_WND: return &m->popUpIdx;
        case EDIT_POPUP_WND: return &m->editPopUpIdx;
        default: return &m->smallEditPopUpIdx;
    }
}

// Returns the next free window of the kind without reserving it: only push moves the counter on. A
// second call before the push gives the same window again.
PopUpWndInst_t* popUpMgr_getPopUp(PopUpMgrInst_t* m, PopUpWnd_t kind) {
    Locked g(m->synchSemaphore);
    switch (kind) {
        case POPUP_WND:
            if (m->popUpIdx <= POPUP_MESSAGE_WINDOWS - 1) return m->popUp[m->popUpIdx];
            pell_printf("popUpMgr_getPopUp(): Request ignored - NO MORE POPUP_WNDs!!!\n");
            return nullptr;
        case EDIT_POPUP_WND:
            if (m->editPopUpIdx == 0) return m->editPopUp[0];
            pell_printf("popUpMgr_getPopUp(): Request ignored - NO MORE EDIT_POPUP_WNDs!!!\n");
            return nullptr;
        case SMALL_EDIT_POPUP_WND:
            if (m->smallEditPopUpIdx == 0) return m->smallEditPopUp[0];
            pell_printf("popUpMgr_getPopUp(): Request ignored - NO MORE SMALL_EDIT_POPUP_WNDs!!!\n");
            return nullptr;
    }
    pell_printf("popUpMgr_getPopUp(): Request ignored - unknown type!!!\n");
    return nullptr;
}

// The window on top of the stack, or null when no pop-up is shown.
PopUpWndInst_t* popUpMgr_getActivePopUp(PopUpMgrInst_t* m) {
    Locked g(m->synchSemaphore);
    return m->popUpStackIdx == 0 ? nullptr : m->popUpStack[m->popUpStackIdx - 1];
}

// Shows the window and counts it twice, on the stack and for its kind; pop undoes both. With one
// message and one edit window up, the stack index is 2 and each kind's counter is 1. On a full
// stack the window is neither shown nor counted.
void popUpMgr_push(PopUpMgrInst_t* m, PopUpWndInst_t* w) {
    Locked g(m->synchSemaphore);
    if (m->popUpStackIdx > POPUP_STACK_SIZE - 1) {
        pell_printf("popUpMgr_push(): FULL !!!\n");
        return;
    }
    m->popUpStack[m->popUpStackIdx] = w;
    w->show(w);
    ++m->popUpStackIdx;
    ++*kindIndex(m, w->windowType);
    m->popUpActive = true;
}

void popUpMgr_pop(PopUpMgrInst_t* m) {
    // Taken by hand and not through Locked, because on the last path the semaphore must be given
    // back before taskUnlock(), not at the end of the scope.
    semTake(m->synchSemaphore, WAIT_FOREVER);
    if (m->popUpStackIdx == 0) {
        pell_printf("popUpMgr_pop(): EMPTY !!!\n");
        semGive(m->synchSemaphore);
        return;
    }
    PopUpWndInst_t* w = m->popUpStack[m->popUpStackIdx - 1];
    w->hide(w);
    --*kindIndex(m, w->windowType);
    --m->popUpStackIdx;
    if (m->popUpStackIdx != 0) {
        semGive(m->synchSemaphore);
        return;
    }
    m->popUpActive = false;
    // The clear semaphore is given only if a task asked for it, so ordinary pops do not pile up
    // counts on it.
    if (!m->signalAllPopUpsClear) {
        semGive(m->synchSemaphore);
        return;
    }
    // The waiter runs only once the manager is consistent and unlocked.
    taskLock();
    semGive(m->allPopUpsClearSemaphore);
    m->signalAllPopUpsClear = false;
    semGive(m->synchSemaphore);
    taskUnlock();
}

constexpr int FIRST_WAIT_TICKS = 500;
constexpr int RETRY_WAIT_TICKS = 800;
constexpr int RETRIES = 5;

// Blocks the calling task until the last pop-up is gone, for at most 500 + 5 * 800 = 4500 ticks.
// The task that carries out the clear requests must not call it: it would wait for pops that only
// it can make.
void popUpMgr_waitAllPopUpsClear(PopUpMgrInst_t* m) {
    bool wait = false;
    {
        Locked g(m->synchSemaphore);
        if (m->popUpStackIdx != 0) {
            m->signalAllPopUpsClear = true;
            // Counts left over, such as the 1 the semaphore is created with, would end the wait at
            // once. They are drained under the manager's lock, so that no pop can give the
            // semaphore between the draining and the check of the stack.
            while (semTake(m->allPopUpsClearSemaphore, NO_WAIT) == OK) {
            }
            wait = true;
        }
    }
    // The lock has been released by now; waiting with it held would keep pop from ever running.
    if (!wait) return;
    if (semTake(m->allPopUpsClearSemaphore, FIRST_WAIT_TICKS) == OK) return;
    for (int i = 0; i < RETRIES; ++i) {
        // Each retry asks for one more pop-up to be removed, so a stack of several can empty over
        // the rounds.
        restorePopUpArea();
        if (semTake(m->allPopUpsClearSemaphore, RETRY_WAIT_TICKS) == OK) return;
    }
    pell_printf("popUpMgr_waitAllPopUpsClear() failed !!!\n");
}

void popUpMgr_initialise(PopUpMgrInst_t* m) {
    // pop takes the lock itself, so it is not held here. The bound ends the loop after as many
    // pops as the stack can hold.
    for (int i = 0; i < POPUP_STACK_SIZE && m->popUpActive; ++i) m->pop(m);
    m->fifo->initialise(m->fifo);
}

const PopUpMgrInst_t rom_popUpMgr = {false, false, false, nullptr, {}, {}, {}, {}, 0, 0, 0, 0, nullptr, nullptr,
                                     false, popUpMgr_initialise, popUpMgr_getPopUp, popUpMgr_getActivePopUp,
                                     popUpMgr_push, popUpMgr_pop, popUpMgr_waitAllPopUpsClear};

// The next slot, going back to the start after the last: with a size of 4, buffer + 3 is followed
// by buffer.
PopUpMsg_t* advance(const PopUpFifoInst_t* f, PopUpMsg_t* p) { return p + 1 == f->buffer + f->size ? f->buffer : p + 1; }

// Drops whatever is queued without clearing the slots; the count alone says which of them are
// valid.
void popUpFifo_initialise(PopUpFifoInst_t* f) {
    Locked g(f->synchSemaphore);
    f->ptrIn = f->ptrOut = f->buffer;
    f->count = 0;
}

// Copies the message in, so the caller's record may go out of scope. ptrIn equals ptrOut both when
// empty and when full, so the count decides; a full fifo keeps its old messages and drops the new
// one.
void popUpFifo_push(PopUpFifoInst_t* f, const PopUpMsg_t* message) {
    Locked g(f->synchSemaphore);
    if (f->count >= f->size) {
        pell_printf("popUpFifo_push(): FIFO FULL !!!\n");
        return;
    }
    *f->ptrIn = *message;
    ++f->count;
    f->ptrIn = advance(f, f->ptrIn);
}

// Hands out the oldest message. On an empty fifo *message is left as the caller had it, so the
// count should be looked at first.
void popUpFifo_pop(PopUpFifoInst_t* f, PopUpMsg_t* message) {
    Locked g(f->synchSemaphore);
    if (f->count == 0) {
        pell_printf("popUpFifo_pop(): FIFO EMPTY !!!\n");
        return;
    }
    *message = *f->ptrOut;
    --f->count;
    f->ptrOut = advance(f, f->ptrOut);
}

const PopUpFifoInst_t rom_popUpFifo = {nullptr, nullptr, nullptr, 0, 0, nullptr,
                                       popUpFifo_initialise, popUpFifo_push, popUpFifo_pop};

// Makes and lays out all windows up front, so a later request allocates no window record. The root
// window must exist already. On false, the records made so far stay in the manager for
// popUpMgr_delete() to free.
bool makeWindows(PopUpMgrInst_t* m) {
    for (auto& w : m->popUp) {
        w = popUpWnd_create();
        if (w == nullptr) return false;
        w->initialise(w);
    }
    m->editPopUp[0] = editPopUpWnd_create();
    if (m->editPopUp[0] == nullptr) return false;
    m->editPopUp[0]->initialise(m->editPopUp[0]);
    m->smallEditPopUp[0] = smallEditPopUpWnd_create();
    if (m->smallEditPopUp[0] == nullptr) return false;
    m->smallEditPopUp[0]->initialise(m->smallEditPopUp[0]);
    return true;
}

}  // namespace

PopUpWndInst_t* popUpWnd_create() { return newWindow(rom_popUpWnd); }
void popUpWnd_delete(PopUpWndInst_t* w) { std::free(w); }
PopUpWndInst_t* editPopUpWnd_create() { return editKind(rom_editPopUpWnd, EDIT_POPUP_WND, editPopUpWnd_initialise); }
void editPopUpWnd_delete(PopUpWndInst_t* w) { std::free(w); }
PopUpWndInst_t* smallEditPopUpWnd_create() {
    return editKind(rom_smallEditPopUpWnd, SMALL_EDIT_POPUP_WND, smallEditPopUpWnd_initialise);
}
void smallEditPopUpWnd_delete(PopUpWndInst_t* w) { std::free(w); }

void popUpWnd_initialise(PopUpWndInst_t* w) { initialiseLayout(w, MESSAGE_LAYOUT); }
void editPopUpWnd_initialise(PopUpWndInst_t* w) { initialiseLayout(w, EDIT_LAYOUT); }
void smallEditPopUpWnd_initialise(PopUpWndInst_t* w) { initialiseLayout(w, SMALL_EDIT_LAYOUT); }

// Measures the text in the normal edit font, under the display-list lock, against the box width
// less 4 units on each side: 217 - 8 = 209 for the edit kind, 160 - 8 = 152 for the message kind,
// 120 - 8 = 112 for the small one. Wider texts get the narrow font.
FontId popUpWnd_editFont(const PopUpWndInst_t* w, const char* text) {
    const int inside = layoutOf(w->windowType).edit.w - 2 * (EDIT_FRAME_LINES + 1);
    DisplayListLock lock("popUpWnd_editFont");
    return buildLineList(EDIT_FONT, text).dx <= inside ? EDIT_FONT : EDIT_NARROW_FONT;
}

void popUpWnd_show(PopUpWndInst_t* w) {
    // Shown and then raised, so that it lies above a pop-up pushed earlier.
    velloch_show(w->window);
    velloch_raise(w->window);
}

void popUpWnd_hide(PopUpWndInst_t* w) {
    velloch_obscuring(w->window, 1);
    velloch_hide(w->window);
    velloch_lower(w->window);
    velloch_obscuring(w->window, 0);
    // Undoes the font that fill() chose for the last request.
    velloch_font(w->message, MESSAGE_FONT);
}

// Makes the record, the buffer and the lock together and, if one fails, releases the others and
// returns null. size is the number of messages held at once.
PopUpFifoInst_t* popUpFifo_create(uint16_t size) {
    auto* f = static_cast<PopUpFifoInst_t*>(std::malloc(sizeof(PopUpFifoInst_t)));
    auto* buffer = static_cast<PopUpMsg_t*>(std::calloc(size, sizeof(PopUpMsg_t)));
    SEM_ID lock = semCCreate(SEM_Q_FIFO, 1);
    if (f == nullptr || buffer == nullptr || lock == nullptr) {
        std::free(f);
        std::free(buffer);
        if (lock != nullptr) semDelete(lock);
        return nullptr;
    }
    *f = rom_popUpFifo;
    // Set after the template is copied in, which would otherwise reset them to null.
    f->buffer = f->ptrIn = f->ptrOut = buffer;
    f->size = size;
    f->synchSemaphore = lock;
    return f;
}

uint16_t popUpFifo_count(PopUpFifoInst_t* f) {
    Locked g(f->synchSemaphore);
    return f->count;
}

// Takes no lock, so no other task may still be using the fifo. Null is accepted, as
// popUpMgr_delete() needs for a manager whose fifo was never made.
void popUpFifo_delete(PopUpFifoInst_t* f) {
    if (f == nullptr) return;
    std::free(f->buffer);
    semDelete(f->synchSemaphore);
    std::free(f);
}

PopUpMgrInst_t* popUpMgr_create() {
    auto* m = static_cast<PopUpMgrInst_t*>(std::malloc(sizeof(PopUpMgrInst_t)));
    if (m == nullptr) {
        handle_assert_error("this_inst != NULL", "src/display/popupmgr", __LINE__);
        return nullptr;
    }
    *m = rom_popUpMgr;
    // The template just copied in has set every pointer to null, so whichever step fails from here
    // on, popUpMgr_delete() can tell what exists and free only that.
    m->fifo = popUpFifo_create(POPUP_FIFO_SIZE);
    m->synchSemaphore = semCCreate(SEM_Q_FIFO, 1);
    m->allPopUpsClearSemaphore = semCCreate(SEM_Q_FIFO, 1);
    if (m->fifo == nullptr || m->synchSemaphore == nullptr || m->allPopUpsClearSemaphore == nullptr ||
        !makeWindows(m)) {
        popUpMgr_delete(m);
        return nullptr;
    }
    return m;
}

void popUpMgr_delete(PopUpMgrInst_t* m) {
    if (m == nullptr) return;
    // Windows never made are null here, and std::free ignores null. The semaphores are tested one
    // by one before they are deleted.
    for (PopUpWndInst_t* w : m->popUp) popUpWnd_delete(w);
    editPopUpWnd_delete(m->editPopUp[0]);
    smallEditPopUpWnd_delete(m->smallEditPopUp[0]);
    popUpFifo_delete(m->fifo);
    if (m->synchSemaphore != nullptr) semDelete(m->synchSemaphore);
    if (m->allPopUpsClearSemaphore != nullptr) semDelete(m->allPopUpsClearSemaphore);
    std::free(m);
}
