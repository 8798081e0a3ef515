// The secure blank's front-panel entries on the instrument's state and NV
// store: the password's two entries, the unlock attempts with the lock-out,
// the lock at start-up, and the one count of failed attempts that the
// SERVice commands share; no state variable ever holds a password.
#include <string>
#include <vector>

#include "bsp/nv_store.h"
#include "include/ist_safe_write.h"
#include "qzl/fpanel/fp2.h"
#include "src/display/display.h"
#include "src/display/secure_blank.h"
#include "src/display/secure_blank_password.h"
#include "src/fpanel/fp2proc.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/src/scpi/panel_display.h"
#include "tests/support/popup_requests.h"

namespace {

const Is_IdStruct* const ENTRIES[] = {IST_secure_blank_act_passwd, IST_secure_blank_act_confirm_passwd,
                                      IST_secure_blank_deact_attempt_passwd, IST_secure_blank_act_passwd_store,
                                      IST_secure_blank_act_confirm_passwd_store};
const char* const NOT_SIX = "Password entered is\nnot 6 digits.\nPlease enter again.";
const char* const DIFFERENT = "Password entered is\ndifferent.\nPlease enter again.";
const char* const INCORRECT = "Password entered is\nincorrect.\nPlease try again.";
const char* const LATER = "Password entered is\nincorrect.\nPlease try again later.";
const std::string MENU_QUESTIONS[] = {" Reconfirm Password ", " OK to blank screen? "};

class SecureBlankEntries : public Connection {
protected:
    void SetUp() override {
        Connection::SetUp();
        if (HasFatalFailure()) return;
        panelDisplayCreate(heap);
        ensurePopUpManager();
        secureBlank_clearPassword();
        secureBlank_setFailedAttempts(0);
        takePopUpShows();
    }
    void TearDown() override {
        panelDisplayDelete();
        Connection::TearDown();
    }
    // An entry as the engine stores it, then its handler; the notices shown.
    std::vector<std::string> enter(const Is_IdStruct* variable, const char* text,
                                   void (*handler)(Is_Index, Is_Handle)) {
        char value[16] = {};
        std::snprintf(value, sizeof value, "%s", text);
        if (text[0] < '0' || text[0] > '9') {   // as the entry callout copies it
            display->sec_blank_is_nondigit_passwd = true;
            std::snprintf(display->sec_blank_nondigit_passwd, sizeof display->sec_blank_nondigit_passwd, "%s", text);
            value[0] = 0;
        }
        IstSafeWrite(variable, value, 0, QZL_TYPE_STRING);
        handler(0, istateHandle);
        expectNoPasswordHeld(text);
        std::vector<std::string> notices;
        for (const std::string& shown : takePopUpShows()) {
            const std::string text = shown.substr(shown.find(' ', 6) + 1);
            // The questions of the menus a handler shows next are theirs, not
            // the handler's notices.
            if (text != MENU_QUESTIONS[0] && text != MENU_QUESTIONS[1]) notices.push_back(text);
        }
        return notices;
    }
    std::vector<std::string> first(const char* text) {
        return enter(IST_secure_blank_act_passwd, text, display_secureBlankPasswordHandler);
    }
    std::vector<std::string> confirm(const char* text) {
        return enter(IST_secure_blank_act_confirm_passwd, text, display_secureBlankConfirmPasswordHandler);
    }
    std::vector<std::string> attempt(const char* text) {
        return enter(IST_secure_blank_deact_attempt_passwd, text, display_secureBlankDeactPasswordAttemptHandler);
    }
    void expectNoPasswordHeld(const char* text) {
        for (const Is_IdStruct* id : ENTRIES) {
            char held[17] = {};
            istateHandle->safeRead(istateHandle, id, held, 0, QZL_TYPE_STRING);
            EXPECT_STREQ(held, "") << text;
        }
        EXPECT_FALSE(display->sec_blank_is_nondigit_passwd) << text;
        EXPECT_STREQ(display->sec_blank_nondigit_passwd, "") << text;
    }
    void lock(const char* password) {
        ASSERT_TRUE(first(password).empty());
        ASSERT_TRUE(confirm(password).empty());
        display_activateSecureBlankScreen();
    }
    static int tries() { return istRead<Qzl_UInt8>(IST_secure_blank_deact_passwd_num_of_tries, 0, QZL_TYPE_U8, 9); }
};

TEST_F(SecureBlankEntries, ANewPasswordNeedsSixCharactersTwice) {
    struct Case {
        const char* first;
        const char* confirmation;
        std::vector<std::string> firstNotices, confirmNotices;
        bool stored;
    };
    const Case cases[] = {
        {"12345", nullptr, {NOT_SIX}, {}, false},
        {"1234567", nullptr, {NOT_SIX}, {}, false},
        {"123456", "123457", {}, {DIFFERENT}, false},
        {"123456", "123456", {}, {}, true},
        {"Kx7#q2", "Kx7#q2", {}, {}, true},   // not starting with a digit
    };
    for (const Case& c : cases) {
        secureBlank_clearPassword();
        EXPECT_EQ(first(c.first), c.firstNotices) << c.first;
        Fp2_AFPtr next = c.firstNotices.empty() ? AFUN_secureBlankConfirmPasswd : AFUN_secureBlank;
        EXPECT_EQ(afHandle->getAFPtr(afHandle, FP2_ROLE_KEYPAD), next) << c.first;
        if (c.confirmation != nullptr) {
            EXPECT_EQ(confirm(c.confirmation), c.confirmNotices) << c.first;
        }
        EXPECT_EQ(secureBlank_passwordMatches(c.first), c.stored) << c.first;
        if (c.stored) {
            EXPECT_EQ(menuHandle->getMenu(menuHandle), MENU_secureBlankConfirmationMenu) << c.first;
        }
        EXPECT_FALSE(display->keyboard->disabled) << c.first;
    }
}

// A refused confirmation keeps the first entry: the right one is taken next.
TEST_F(SecureBlankEntries, AConfirmationIsAskedAgainUntilItMatches) {
    EXPECT_TRUE(first("246810").empty());
    EXPECT_EQ(confirm("246811"), std::vector<std::string>{DIFFERENT});
    EXPECT_EQ(afHandle->getAFPtr(afHandle, FP2_ROLE_KEYPAD), AFUN_secureBlankConfirmPasswd);
    EXPECT_TRUE(confirm("246810").empty());
    EXPECT_TRUE(secureBlank_passwordMatches("246810"));
}

TEST_F(SecureBlankEntries, TheThirdWrongAttemptLocksOutForTwoHours) {
    lock("Kx7#q2");
    EXPECT_EQ(attempt("Kx7#q3"), std::vector<std::string>{INCORRECT});
    EXPECT_EQ(afHandle->getAFPtr(afHandle, FP2_ROLE_KEYPAD), AFUN_secureBlankDeactPasswdAttempt);
    // The remote commands count on the same attempts.
    ask("SERV:DISP:BSCR:SEC:DEAC \"Kx7#q3\"");
    EXPECT_EQ(tries(), 2);
    const uint64_t start = tickGet64();
    EXPECT_EQ(attempt("Kx7#q3"), std::vector<std::string>{LATER});
    EXPECT_EQ(tries(), 3);
    EXPECT_TRUE(display->sec_blank_timer_activated);
    EXPECT_EQ(afHandle->getAFPtr(afHandle, FP2_ROLE_KEYPAD), nullptr);
    char item[2] = {};
    ASSERT_EQ(kmcbNvSecureBlankTimerStateRead(item, 1), 0);
    EXPECT_STREQ(item, "1");
    // Counted from the third attempt: 7199 s on it still runs, 7200 s ends it.
    const uint64_t rate = uint64_t(sysClkRateGet());
    taskDelay(int(start + 7199 * rate - tickGet64()));
    EXPECT_FALSE(display_secBlankCheckDeactTimer());
    EXPECT_EQ(attempt("Kx7#q2"), std::vector<std::string>{});   // the right one always unlocks
    EXPECT_FALSE(display->sec_blank_scr_activated);
    EXPECT_FALSE(display->sec_blank_timer_activated);
    EXPECT_EQ(tries(), 0);
    lock("Kx7#q2");
    for (int i = 0; i < 2; ++i) attempt("000000");
    EXPECT_EQ(attempt("000000"), std::vector<std::string>{LATER});
    const uint64_t second = tickGet64();
    taskDelay(int(second + 7200 * rate - tickGet64()));
    EXPECT_TRUE(display_secBlankCheckDeactTimer());
    EXPECT_EQ(tries(), 0);
    ASSERT_EQ(kmcbNvSecureBlankTimerStateRead(item, 1), 0);
    EXPECT_STREQ(item, "0");
}

// At power-up the lock, the running lock-out and the failed attempts come back.
TEST_F(SecureBlankEntries, TheLockAndTheCountSurviveAPowerCycle) {
    lock("135790");
    attempt("000000");
    attempt("000001");
    display_deactivateBlankScreen();
    display->sec_blank_scr_activated = false;   // as a new display finds it
    IstSafeWriteUint8(IST_secure_blank_deact_passwd_num_of_tries, 0, 0);
    char locked[1] = {'1'};
    kmcbNvSecureBlankStateWrite(locked, 1);
    display_initSecureBlank();
    EXPECT_TRUE(display->sec_blank_scr_activated);
    EXPECT_TRUE(display->sec_blank_at_init);
    EXPECT_EQ(tries(), 2);
    EXPECT_EQ(secureBlank_failedAttempts(), 2);
    EXPECT_EQ(attempt("000002"), std::vector<std::string>{LATER});
    EXPECT_TRUE(display->sec_blank_timer_activated);
}

// The lock is recorded on when it goes on, not when its password is
// confirmed: a power cycle in between comes up unlocked.
TEST_F(SecureBlankEntries, TheLockIsRecordedOnlyOnceItIsOn) {
    const char unlocked[1] = {'0'};
    kmcbNvSecureBlankStateWrite(unlocked, 1);
    EXPECT_TRUE(first("975310").empty());
    EXPECT_TRUE(confirm("975310").empty());
    char state[2] = {};
    ASSERT_EQ(kmcbNvSecureBlankStateRead(state, 1), 0);
    EXPECT_STREQ(state, "0");
    display_initSecureBlank();
    EXPECT_FALSE(display->sec_blank_scr_activated);
    display_activateSecureBlankScreen();
    ASSERT_EQ(kmcbNvSecureBlankStateRead(state, 1), 0);
    EXPECT_STREQ(state, "1");
}

}  // namespace
