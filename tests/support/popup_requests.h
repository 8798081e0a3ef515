// The pop-up manager as a test sees it while task DISP does not run: the
// requests waiting in its fifo as text ("popup <title> <message>" and
// "clear", in order), a pop-up standing on the screen, and the text its
// message item draws.
#pragma once

#include <string>
#include <vector>

#include "src/display/display.h"
#include "src/display/fonts/dsfonts.h"
#include "src/display/popupmgr.h"
#include "src/display/velloch.h"

// A manager made in an earlier kernel session (an earlier test of the same
// program) has lost its semaphores.
inline bool popUpManagerOfThisSession() {
    if (semTake(popUpMgr->synchSemaphore, NO_WAIT) == OK) return semGive(popUpMgr->synchSemaphore) == OK;
    return errnoGet() != S_objLib_OBJ_ID_ERROR;
}

// Makes the manager in a display tree of its own when the display has not
// made one in this session.
inline void ensurePopUpManager() {
    if (popUpMgr != nullptr && popUpManagerOfThisSession()) return;
    popUpMgr_delete(popUpMgr);
    display_cacheFonts(0);
    powerOnDisplay();
    fpWindows.rootWindow = resetDisplay(320, 240);
    popUpMgr = popUpMgr_create();
}

inline std::vector<std::string> takePopUpRequests() {
    std::vector<std::string> out;
    if (popUpMgr == nullptr) return out;
    for (int n = popUpFifo_count(popUpMgr->fifo); n > 0; --n) {
        PopUpMsg_t msg{};
        popUpMgr->fifo->pop(popUpMgr->fifo, &msg);
        out.push_back(msg.header == HDR_CLEAR_POPUP
                          ? std::string("clear")
                          : "popup " + std::to_string(msg.data.popUpTitle) + " " + msg.data.popUpMessage);
    }
    return out;
}

// The show requests alone ("popup <title> <message>"); the clears go too.
inline std::vector<std::string> takePopUpShows() {
    std::vector<std::string> out;
    for (const std::string& r : takePopUpRequests())
        if (r != "clear") out.push_back(r);
    return out;
}

// A message pop-up on the screen (on) or none (off).
inline void setPopUpShown(bool on) {
    ensurePopUpManager();
    while (popUpMgr->getActivePopUp(popUpMgr) != nullptr) popUpMgr->pop(popUpMgr);
    if (on) popUpMgr->push(popUpMgr, popUpMgr->getPopUp(popUpMgr, POPUP_WND));
}

// The characters a text item's segment draws, "\n" where a run starts
// lower than the one before.
inline std::string itemText(Item item) {
    const DsNode* n = tagToPtr(item);
    std::string s;
    if (n == nullptr || n->adr == nullptr) return s;
    int lastY = 0;
    bool first = true;
    for (int at = 9; at + 2 < n->size;) {
        const auto op = uint16_t(n->adr[at]);
        if (op == MOVE_DL) {
            if (!first && n->adr[at + 2] != lastY) s += '\n';
            lastY = n->adr[at + 2];
            first = false;
            at += 3;
        } else if (op == FONT_DL) {
            at += 2;
        } else if (op == DRAW_TEXT_DL) {
            for (int i = 0; i < n->adr[at + 1]; ++i) s += char(n->adr[at + 2 + i] & 0xFF);
            at += 2 + n->adr[at + 1];
        } else {
            break;
        }
    }
    return s;
}

// The message the top pop-up shows ("" when none).
inline std::string shownPopUpMessage() {
    PopUpWndInst_t* w = popUpMgr == nullptr ? nullptr : popUpMgr->getActivePopUp(popUpMgr);
    return w == nullptr ? "" : itemText(w->message);
}

// Task DISP's next pop-up cycle run here: the requests in the fifo carried
// out, then the message left on the screen ("" when none).
inline std::string popUpAfterCycle() {
    display_processEvents(POPUP_EVENT);
    return shownPopUpMessage();
}
