// The application's callouts of the front-panel engine, registered by
// start-up once the framework manager has opened its modules
// (registerFrontPanelCallouts): the key-press callout ("keyPress"), the drawing callouts ("KeyDisplay",
// "MenuTitle", "MenuDone", "AFDisplay"), the names' entry room
// ("EntryRoom") and the human-interface reporter's update function.
#pragma once

#include <cstddef>

#include "qzl/fpanel/fp2.h"
#include "src/display/popupmgr.h"
#include "src/display/velloch.h"

class QzlManager;
struct Hihr_Handle;
struct Hihr_QueueSemantics;

// Registers the callouts below with the modules the manager opened, each
// under the name its module calls: "keyPress", "KeyDisplay" (the front
// panel and its soft-key menu), "MenuTitle", "MenuDone", "AFDisplay",
// "EntryRoom" and the human-interface reporter's "update".  Until then a
// key passes to the engine's own chain and nothing is drawn for the menus.
void registerFrontPanelCallouts(const QzlManager& manager);

// ---- key press (task FPAN) ----------------------------------------------------------
// The classes of key codes; any code not listed counts as a softkey.  (In a
// namespace: the system headers have a key_t of their own.)
namespace fpkeys {
enum key_t {
    SOFTKEY = 0,            // 73-78
    PRESET_KEY = 1,         // 98
    LOCAL_KEY = 2,          // 65
    HARD_MENU_KEY = 3,      // 68-72, 79, 80
    HARD_NON_MENU_KEY = 4,  // 66, 67
    CURSOR_KEY = 5,         // 93-97
    DUMMY_SKEY = 6,         // 115-130
};
}  // namespace fpkeys
using enum fpkeys::key_t;
fpkeys::key_t keyType(Qzl_Int16 keyCode);

// True consumes the key; false passes it to the engine, which runs its
// hard-key chain.
Qzl_Boolean keyPressCallback(Qzl_Int16 keyCode, void* parm);
// The three rules of the screens: softkeys (and cursor keys) pass, a Preset
// key passes (after hiding the screen a Preset leaves) or is consumed, every
// other key is consumed.
Qzl_Boolean SoftkeyOrCursorCallback(fpkeys::key_t key);
Qzl_Boolean PresetAndSoftkeyCallback(fpkeys::key_t key);
Qzl_Boolean PresetAndSoftkeyOrCursorCallback(fpkeys::key_t key);
// Registered nowhere: the engine keeps its own behaviour for them.
void helpCallback(const char* text, void* parm);
void menuEventCallback(Fp2_MenuHandle menu, Qzl_Boolean optimise, void* parm);
void menuChangedCallback(Fp2_MenuHandle menu, Fp2_MenuChanges change, void* parm);

// ---- drawing (the task that runs the menu update, under the menu lock) --------------
// One key of the softkey area: position 0 marks the title area for
// "Cancel", 1-4 are the buttons, 5 the page item, 6 and above the items of
// the graphical screen whose menu is on top.  The pen is the colour's low
// 16 bits; one outside the display's palette is drawn in pen 1.
void keyDisplayCallback(Qzl_Int16 position, Qzl_Int32 specialness, Qzl_Int32 font, Qzl_Int32 color, Qzl_Int32 display,
                        const char* label, void* parm);
void menuTitleCallback(const char* title, Qzl_Boolean menuChanged, void* parm);
void menuDoneCallback(void* parm);
// The active function's readout in its entry pop-up (requested when none is up).
void AFDisplayCallback(Fp2_AFHandle af, void* parm);
// The readout drawn into the pop-up's edit box, in the font that keeps it
// inside the box (popUpWnd_editFont).
void reDrawAfReadout(const PopUpWndInst_t* w, const char* text);
// "EntryRoom": the characters the entry of a name may hold, what its
// record or state item keeps (Save/Recall's register names, the tables'
// names, the LAN's host and domain names); 0, the entry's own, for any
// other active function.
Qzl_Int16 entryRoomCallback(Fp2_AFPtr af, void* parm);
// The readout buffer: 32 characters and the terminator.
constexpr std::size_t AF_READOUT_SIZE = 33;
// The pen a label is drawn in: the low 16 bits of its colour, pen 1 when
// that is no index of the palette.
PenId labelPen(Qzl_Int32 color);

// The older set the display object's slots held: the same drawing on the
// plain label items, without buttons or secure-blank handling.
void display_menuTitle(const char* title, Qzl_Boolean menuChanged, void* parm);
void display_keyDisplay(Qzl_Int16 position, Qzl_Int32 specialness, Qzl_Int32 font, Qzl_Int32 color,
                        Qzl_Int32 display, const char* label);
void display_menuDone(void* parm);
void display_afdisplay(Fp2_AFHandle af, void* parm);

// ---- happenings (the reporting task) --------------------------------------------------
// The last out-of-range report of the error queue as an attention pop-up,
// held 15 x 250 ms before the pop-up area is restored.
void displayHIHRUpdate(Hihr_Handle* hihr, const Hihr_QueueSemantics* queue, void* parm);
