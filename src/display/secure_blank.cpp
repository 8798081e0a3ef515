/*
 * Runs the password dialogue of the secure blank: setting a password by entry and confirmation,
 * unlocking with it, and the lock-out after too many wrong attempts. The handlers take the typed
 * entry out of its state variable, act on it, and either reopen the entry with a notice or close
 * it. The first entry is held in memory between the first two handlers. The failed-attempt count,
 * the display's timer flag and the stored lock-out item must change together, and
 * display_initSecureBlank rebuilds them at power-up.
 */
#include "src/display/secure_blank.h"

#include <atomic>
#include <cstring>

#include "bsp/nv_store.h"
#include "include/ist_safe_write.h"
#include "platform/kernel.h"
#include "qzl/fpanel/fp2.h"
#include "src/common/language_state.h"
#include "src/display/display.h"
#include "src/display/panel_services.h"
#include "src/display/secure_blank_password.h"
#include "src/display/velloch.h"
#include "src/fpanel/fp2proc.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr int ENTRY_SIZE = 16;   // an entry's state variable, terminator included
constexpr int NOTICE_STEPS = 10, NOTICE_STEP_MS = 250;
constexpr Qzl_Int32 AF_STACK_MASK = 7;
constexpr FontId ENTRY_FONT = 1;

// The first entry of a new password until its confirmation (task FPAN only).
char firstEntry[ENTRY_SIZE] = {};
// Separates "no first entry" from an empty one: without it an empty confirmation would equal the
// zeroed firstEntry.
bool firstEntryHeld = false;

// The lock-out's start on the system clock; written by whichever task
// starts it (FPAN, a parser or start-up), read by the checks.
std::atomic<uint64_t> lockoutStart{0};

// The volatile pointer keeps the compiler from dropping the writes to a buffer that is not read
// again.
void wipe(char* text, size_t size) {
    volatile char* p = text;
    for (size_t i = 0; i < size; ++i) p[i] = 0;
}

// The entry the engine stored in `variable`, taken out of it at once; an
// entry that does not start with a digit comes from the callout's copy.
void takeEntry(const Is_IdStruct* variable, char (&entry)[ENTRY_SIZE]) {
    // Zeroed first, so without istateHandle the entry is an empty string, which the length check
    // rejects.
    wipe(entry, ENTRY_SIZE);
    if (istateHandle != nullptr) istateHandle->safeRead(istateHandle, variable, entry, 0, QZL_TYPE_STRING);
    entry[ENTRY_SIZE - 1] = 0;
    char empty[ENTRY_SIZE] = {};
    IstSafeWrite(variable, empty, 0, QZL_TYPE_STRING);
    // The flag is cleared and the copy wiped once used, so a later entry made of digits is not
    // replaced by this one.
    if (display != nullptr && display->sec_blank_is_nondigit_passwd) {
        std::memcpy(entry, display->sec_blank_nondigit_passwd, ENTRY_SIZE);
        entry[ENTRY_SIZE - 1] = 0;
        display->sec_blank_is_nondigit_passwd = false;
        wipe(display->sec_blank_nondigit_passwd, sizeof display->sec_blank_nondigit_passwd);
    }
}

fp_Keyboard* keys() { return display != nullptr ? display->keyboard : nullptr; }

void holdKeys() {
    if (fp_Keyboard* kb = keys()) kb->disable(kb);
}

// The fifo is cleared before the keyboard is enabled, so keys pressed during a notice are thrown
// away and not taken as the next entry.
void giveKeysBack() {
    if (fp_Keyboard* kb = keys()) {
        kb->clearFifo(kb);
        kb->enable(kb);
        kb->enablePreset(kb);
    }
}

void waitNotice() {
    // Rounded up to whole ticks: at 50 ticks a second, 250 ms is 12.5 ticks and gives 13. Ten
    // steps make a notice last about 2.5 seconds.
    const int ticks = (sysClkRateGet() * NOTICE_STEP_MS + 999) / 1000;
    for (int i = 0; i < NOTICE_STEPS; ++i) taskDelay(ticks);
}

// Blocks the calling task while the text is shown and leaves the pop-up on the stack; the caller
// removes it through reopenEntry or closeEntry.
void notice(const char* text) {
    requestPopUp(ATTENTION_TITLE, text);
    waitNotice();
}

PopUpWndInst_t* activePopUp() { return popUpMgr != nullptr ? popUpMgr->getActivePopUp(popUpMgr) : nullptr; }

void clearEntryLine(PopUpWndInst_t* popUp) {
    if (popUp == nullptr || popUp->editMessage == 0) return;
    // The font is set back first, because a long entry may have been drawn in a smaller one.
    velloch_font(popUp->editMessage, ENTRY_FONT);
    velloch_reDrawText(popUp->editMessage, "                ");
}

void clearActiveFunctions() {
    if (afHandle != nullptr) afHandle->clearAFStack(afHandle);
}

void closeEntry() {
    restorePopUpArea();
    clearActiveFunctions();
    DisplayClearMenuStack();
}

// Removes one pop-up, the top one: the notice if one was just shown, otherwise the entry's own.
// The current menu is popped before the new one is put up, so repeated attempts do not pile up
// menus.
void reopenEntry(Fp2_AFPtr entry, const Fp2_MenuData* menu) {
    restorePopUpArea();
    clearActiveFunctions();
    if (menuHandle != nullptr) {
        menuHandle->popMenu(menuHandle);
        menuHandle->menu(menuHandle, menu);
    }
    if (afHandle != nullptr) afHandle->activate(afHandle, entry, AF_STACK_MASK, &fp2_useTables);
}

void forgetFirstEntry() {
    wipe(firstEntry, ENTRY_SIZE);
    firstEntryHeld = false;
}

// While an emulation runs, its flag decides alone; without the interface hook the instrument
// counts as local.
bool instrumentLocal() {
    if (languageState().emulationRuns()) return languageState().Flcl_to_rmt == 0;
    return display_panelServices.interfaceRemote == nullptr || !display_panelServices.interfaceRemote();
}

void writeLockoutItem(char state) {
    const char item[1] = {state};
    kmcbNvSecureBlankTimerStateWrite(item, 1);
}

// An unlock ends a running lock-out, so that a later lock counts its own
// three attempts.
void endLockout() {
    if (display == nullptr || !display->sec_blank_timer_activated) return;
    display->sec_blank_timer_activated = false;
    writeLockoutItem('0');
}

void wrongAttempt(PopUpWndInst_t* popUp) {
    const int tries = secureBlank_failedAttempts();
    // The count stops at the limit. With a limit of three, the first two wrong entries reopen the
    // entry and the third goes on to the lock-out; a further one stays at three and takes the same
    // path.
    const int count = tries < SECURE_BLANK_MAX_TRIES ? tries + 1 : tries;
    secureBlank_setFailedAttempts(count);
    if (count < SECURE_BLANK_MAX_TRIES) {
        notice("Password entered is\nincorrect.\nPlease try again.");
        reopenEntry(AFUN_secureBlankDeactPasswdAttempt, MENU_secureBlankDeactPasswordAttemptMenu);
        clearEntryLine(popUp);
        giveKeysBack();
        return;
    }
    // Does nothing when a lock-out already runs, so its start is kept and the check below can find
    // it expired. In that case the count is back at zero, the flag is cleared here and the entry
    // is closed without a notice.
    display_secBlankStartLockout();
    if (display_secBlankCheckDeactTimer()) {
        display->sec_blank_timer_activated = false;
        closeEntry();
        giveKeysBack();
        clearEntryLine(popUp);
        return;
    }
    // The first call removes the entry's pop-up, the second the notice shown after it.
    closeEntry();
    notice("Password entered is\nincorrect.\nPlease try again later.");
    closeEntry();
}

// The entries once kept in the battery-backed group: their places hold
// zeros, whatever an older image left there.
void clearOldEntrySlots() {
    char empty[ENTRY_SIZE] = {};
    for (const Is_IdStruct* slot : {IST_secure_blank_act_passwd_nvslot, IST_secure_blank_act_confirm_passwd_nvslot,
                                    IST_secure_blank_deact_attempt_passwd_nvslot})
        IstSafeWrite(slot, empty, 0, QZL_TYPE_STRING);
}

}  // namespace

void display_secureBlankPasswordHandler(Is_Index, Is_Handle) {
    // Fetched before any notice is requested, because the notice would then be the active pop-up
    // and clearEntryLine would miss the entry's window.
    PopUpWndInst_t* popUp = activePopUp();
    char entry[ENTRY_SIZE];
    takeEntry(IST_secure_blank_act_passwd, entry);
    holdKeys();
    // A wrong length also forgets an earlier first entry, so a confirmation cannot match an old
    // one.
    if (std::strlen(entry) != SECURE_BLANK_PASSWORD_LENGTH) {
        forgetFirstEntry();
        notice("Password entered is\nnot 6 digits.\nPlease enter again.");
        reopenEntry(AFUN_secureBlank, MENU_secureBlankPasswordMenu);
        clearEntryLine(popUp);
    } else {
        std::memcpy(firstEntry, entry, ENTRY_SIZE);
        firstEntryHeld = true;
        reopenEntry(AFUN_secureBlankConfirmPasswd, MENU_secureBlankConfirmPasswordMenu);
    }
    wipe(entry, ENTRY_SIZE);
    giveKeysBack();
}

void display_secureBlankConfirmPasswordHandler(Is_Index, Is_Handle) {
    PopUpWndInst_t* popUp = activePopUp();
    char entry[ENTRY_SIZE];
    takeEntry(IST_secure_blank_act_confirm_passwd, entry);
    holdKeys();
    // Only an entry that passed the length check is ever held, so a matching confirmation has the
    // right length as well.
    const bool same = firstEntryHeld && std::strcmp(entry, firstEntry) == 0;
    const bool stored = same && secureBlank_storePassword(entry);
    if (same && !stored) vantor1_printf(logLevelFault, "secure blank: the password could not be stored\n");
    // A failed store is logged and then handled like a mismatch. The first entry stays held in
    // both cases, so the confirmation can be typed again.
    if (!stored) {
        notice("Password entered is\ndifferent.\nPlease enter again.");
        reopenEntry(AFUN_secureBlankConfirmPasswd, MENU_secureBlankConfirmPasswordMenu);
        clearEntryLine(popUp);
    } else {
        forgetFirstEntry();
        restorePopUpArea();
        clearActiveFunctions();
        if (afHandle != nullptr) afHandle->pushAFStack(afHandle);
        if (menuHandle != nullptr) menuHandle->menu(menuHandle, MENU_secureBlankConfirmationMenu);
    }
    wipe(entry, ENTRY_SIZE);
    giveKeysBack();
}

void display_secureBlankDeactPasswordAttemptHandler(Is_Index, Is_Handle) {
    PopUpWndInst_t* popUp = activePopUp();
    char entry[ENTRY_SIZE];
    takeEntry(IST_secure_blank_deact_attempt_passwd, entry);
    const bool right = secureBlank_passwordMatches(entry);
    // Wiped before the branch, so no copy stays on the stack while a notice is shown.
    wipe(entry, ENTRY_SIZE);
    if (!right) {
        wrongAttempt(popUp);
        return;
    }
    // The count and the lock-out are reset before the screen is unblanked, so the next lock starts
    // from zero attempts.
    secureBlank_setFailedAttempts(0);
    endLockout();
    restorePopUpArea();
    clearActiveFunctions();
    display_deactivateSecureBlankScreen();
    DisplayClearMenuStack();
    // The keys stay held while a blank-screen request is still set or the instrument is remote.
    if (display != nullptr && !display->sec_blank_scr_request && instrumentLocal()) giveKeysBack();
}

// Starting again while a lock-out runs has no effect, so further wrong entries do not lengthen it.
void display_secBlankStartLockout() {
    if (display == nullptr || display->sec_blank_timer_activated) return;
    lockoutStart = tickGet64();
    display->sec_blank_timer_activated = true;
    writeLockoutItem('1');
}

// Whole seconds are compared: with a two-hour limit of 7200, 7199.9 seconds still count as 7199
// and give false. On expiry the stored item and the attempts are reset here, but
// display->sec_blank_timer_activated is left for the caller to clear, as wrongAttempt does.
bool display_secBlankCheckDeactTimer() {
    const uint64_t seconds = (tickGet64() - lockoutStart.load()) / uint64_t(sysClkRateGet());
    if (seconds < uint64_t(SECURE_BLANK_LOCKOUT_SECONDS)) return false;
    writeLockoutItem('0');
    secureBlank_setFailedAttempts(0);
    return true;
}

// The lock and a running lock-out come back at power-up, the lock-out for a
// full two hours from now; the failed attempts are those counted before.
void display_initSecureBlank() {
    // These three steps come before the early return, so they also run when the instrument was not
    // locked.
    forgetFirstEntry();
    clearOldEntrySlots();
    secureBlank_restoreFailedAttempts();
    char state[2] = {};
    // A failed read counts as not locked, and the stored lock-out item is then not looked at.
    if (kmcbNvSecureBlankStateRead(state, 1) != 0 || state[0] != '1' || display == nullptr) return;
    char lockout[2] = {};
    if (kmcbNvSecureBlankTimerStateRead(lockout, 1) == 0 && lockout[0] == '1') {
        // Only the fact of a lock-out is stored, not its start, so the count has to begin again
        // from the present tick. The stored item is already '1' and needs no write.
        lockoutStart = tickGet64();
        display->sec_blank_timer_activated = true;
    }
    display_activateSecureBlankScreen();
    display->sec_blank_at_init = true;
}
