// The pop-up manager: the windows that show short messages over the
// screen, the stack they are shown on (a newer pop-up covers an older one),
// and the fifo through which any task asks task DISP to show or remove one.
//
// Requesters touch only the fifo (requestPopUp, restorePopUpArea, each
// followed by POPUP_EVENT to DISP); DISP alone pops the fifo and pushes and
// pops windows (doPopUp, clearPopUp).  The fifo and the manager each have a
// lock of their own (synchSemaphore), never held together; other tasks read
// the manager through getActivePopUp and popUpActive and wait for an empty
// screen with waitAllPopUpsClear.
#pragma once

#include <cstdint>

#include "platform/kernel.h"
#include "src/display/velloch/display.h"

enum PopUpWnd_t { POPUP_WND = 0, EDIT_POPUP_WND = 1, SMALL_EDIT_POPUP_WND = 2 };

enum PopUpTitle_Tag {
    ERROR_TITLE = 0, CONFIRM_TITLE = 1, WAIT_TITLE = 2, RESULT_TITLE = 3, ENTRY_TITLE = 4, ENTRY2_TITLE = 5,
    ATTENTION_TITLE = 6, BATTERY_WARNING_ATTENTION_TITLE = 7, BATTERY_CAPACITY_INACCURATE_TITLE = 8, SENSOR_NOTE = 9,
    SET_BRIGHTNESS = 10, EDIT_NAME = 11
};
using PopUpTitle_t = PopUpTitle_Tag;

enum PopUpHeader_Tag : int { HDR_SHOW_POPUP = 0, HDR_CLEAR_POPUP = 1 };   // int: a fifo entry may hold any value
using PopUpHeader_t = PopUpHeader_Tag;

constexpr int POPUP_MESSAGE_SIZE = 96;       // 95 characters and the terminator
constexpr FontId POPUP_DEFAULT_FONT = 99;    // the message kind's own font
constexpr uint32_t POPUP_EVENT = 0x8;        // to task DISP: the fifo holds a request

struct PopUpData_Tag {
    PopUpTitle_t popUpTitle;
    char popUpMessage[POPUP_MESSAGE_SIZE];
    FontId popUpFont;
};
using PopUpData_t = PopUpData_Tag;

struct PopUpMsg_Tag {
    PopUpHeader_t header;
    PopUpData_t data;
};
using PopUpMsg_t = PopUpMsg_Tag;

struct PopUpWnd_Tag;
using PopUpWndInst_t = PopUpWnd_Tag;
struct PopUpWnd_Tag {
    PopUpWnd_t windowType;
    PopUpTitle_t id;   // the kind of message shown, set when pushed
    DsObject window, titleWnd, symbolWnd, editWnd, messageWnd;   // 0 where a kind has none
    Item title, symbol, message, editMessage;
    Item frame1, frame2;
    void (*initialise)(PopUpWndInst_t* w);
    void (*show)(PopUpWndInst_t* w);
    void (*hide)(PopUpWndInst_t* w);
};
using EditPopUpWnd_Tag = PopUpWnd_Tag;
using SmallEditPopUpWnd_Tag = PopUpWnd_Tag;

struct PopUpFifoInst_Tag;
using PopUpFifoInst_t = PopUpFifoInst_Tag;
struct PopUpFifoInst_Tag {
    PopUpMsg_t* buffer;
    PopUpMsg_t* ptrIn;
    PopUpMsg_t* ptrOut;
    uint16_t count, size;
    SEM_ID synchSemaphore;   // guards buffer, ptrIn, ptrOut and count
    void (*initialise)(PopUpFifoInst_t* f);
    void (*push)(PopUpFifoInst_t* f, const PopUpMsg_t* message);
    void (*pop)(PopUpFifoInst_t* f, PopUpMsg_t* message);
};

constexpr int POPUP_MESSAGE_WINDOWS = 4;
constexpr int POPUP_STACK_SIZE = 5;
constexpr uint16_t POPUP_FIFO_SIZE = 10;

struct PopUpMgr_Tag;
using PopUpMgrInst_t = PopUpMgr_Tag;
struct PopUpMgr_Tag {
    bool popUpRequested;   // cleared when a pop-up has been shown
    bool popUpActive;      // the stack holds a window
    bool dontClearPopUp;
    PopUpFifoInst_t* fifo;
    PopUpWndInst_t* popUp[POPUP_MESSAGE_WINDOWS];
    PopUpWndInst_t* editPopUp[1];
    PopUpWndInst_t* smallEditPopUp[1];
    PopUpWndInst_t* popUpStack[POPUP_STACK_SIZE];   // bottom first
    uint16_t popUpIdx, editPopUpIdx, smallEditPopUpIdx;   // windows of each kind on the stack
    uint16_t popUpStackIdx;
    SEM_ID synchSemaphore;            // guards everything above
    SEM_ID allPopUpsClearSemaphore;   // given when the stack empties while one waits
    bool signalAllPopUpsClear;        // one waits (under synchSemaphore)
    void (*initialise)(PopUpMgrInst_t* m);
    PopUpWndInst_t* (*getPopUp)(PopUpMgrInst_t* m, PopUpWnd_t kind);
    PopUpWndInst_t* (*getActivePopUp)(PopUpMgrInst_t* m);
    void (*push)(PopUpMgrInst_t* m, PopUpWndInst_t* w);
    void (*pop)(PopUpMgrInst_t* m);
    void (*waitAllPopUpsClear)(PopUpMgrInst_t* m);
};

// The one manager, made with the display (null before).
extern PopUpMgrInst_t* popUpMgr;

PopUpWndInst_t* popUpWnd_create();
void popUpWnd_delete(PopUpWndInst_t* w);
PopUpWndInst_t* editPopUpWnd_create();
void editPopUpWnd_delete(PopUpWndInst_t* w);
PopUpWndInst_t* smallEditPopUpWnd_create();
void smallEditPopUpWnd_delete(PopUpWndInst_t* w);
void popUpWnd_initialise(PopUpWndInst_t* w);
void editPopUpWnd_initialise(PopUpWndInst_t* w);
void smallEditPopUpWnd_initialise(PopUpWndInst_t* w);
// The font the window's edit box shows `text` in (enhancement marks and
// all): its own, or a smaller one when the text is wider than the box holds
// inside its frame with a clear pixel on each side, so that a long entry
// stays in its box.
FontId popUpWnd_editFont(const PopUpWndInst_t* w, const char* text);
void popUpWnd_show(PopUpWndInst_t* w);
void popUpWnd_hide(PopUpWndInst_t* w);

// Its windows in the root window fpWindows.rootWindow; null (all released)
// when a part cannot be made.
PopUpMgrInst_t* popUpMgr_create();
void popUpMgr_delete(PopUpMgrInst_t* m);

PopUpFifoInst_t* popUpFifo_create(uint16_t size);
void popUpFifo_delete(PopUpFifoInst_t* f);

// The requests of any task: a show request (the message cut to 95
// characters, the kind's default font), sent to DISP with POPUP_EVENT, and
// the clear request of the top pop-up (restorePopUpArea, display.h).
// Without a manager (before the display is made) a request is logged and
// dropped.
void requestPopUp(PopUpTitle_Tag title, const char* message);

// Task DISP's side: shows one request (doPopUp), removes the top pop-up
// and, once none is left, carries out the updates deferred while pop-ups
// covered the screen (clearPopUp).
void doPopUp(const PopUpData_t* data);
void clearPopUp();
// The updates DISP defers while a pop-up covers the screen (task DISP only).
struct PopUpDeferredUpdates {
    bool freqUpdateRequired_ChA = false, freqUpdateRequired_ChB = false, freqUpdateRequired_ChC = false,
         freqUpdateRequired_ChD = false;
    bool batteryUpdateRequired = false;
    // The frequency flag of channel c (0 A to 3 D).
    bool& freqUpdateRequired(int c);
};
PopUpDeferredUpdates& popUpDeferredUpdates();
// The messages the fifo holds now (under its lock).
uint16_t popUpFifo_count(PopUpFifoInst_t* f);
