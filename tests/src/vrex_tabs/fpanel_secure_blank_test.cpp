// The secure blank through the keys on the instrument's control table: the
// two password entries, the confirmation and the lock, the unlock attempt,
// and where the password's digits may be found afterwards (nowhere).

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "qzl/fpanel/fp2.h"
#include "src/display/display.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/scpi/panel_display.h"
#include "tests/src/vrex_tabs/panel_fixture.h"
#include "tests/support/popup_requests.h"

namespace {

// The keypad's keys for "123456" and "000000".
const std::initializer_list<LEX_CHAR> DIGITS_123456 = {87, 88, 89, 85, 84, 86};
const std::initializer_list<LEX_CHAR> DIGITS_000000 = {91, 91, 91, 91, 91, 91};

class SecureBlank : public Panel {
protected:
    void SetUp() override {
        Panel::SetUp();
        panelDisplayCreate(heap);
        display->keyboard->enable(display->keyboard);
        display->keyboard->enablePreset(display->keyboard);
    }
    void TearDown() override {
        panelDisplayDelete();
        Panel::TearDown();
    }
    // Display menu, Secure Blank, the password twice, Confirm.
    void lock() {
        menuHandle->menu(menuHandle, MENU_displayMenu);
        press({76});   // Secure Blank
        ASSERT_EQ(top(), MENU_secureBlankPasswordMenu);
        press(DIGITS_123456);
        press({74});   // Enter
        ASSERT_EQ(top(), MENU_secureBlankConfirmPasswordMenu);
        press(DIGITS_123456);
        press({74});   // Enter
        ASSERT_EQ(top(), MENU_secureBlankConfirmationMenu);
        press({74});   // Confirm
    }
    // Every file under the state folder that holds the text.
    std::vector<std::string> filesHolding(const std::string& text) {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::recursive_directory_iterator(stateDir)) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if (bytes.find(text) != std::string::npos) found.push_back(e.path().string());
        }
        return found;
    }
    // A key on the lock screen starts the unlock attempt; its entry pop-up
    // shows.
    void startUnlock() {
        press({77});
        ASSERT_EQ(top(), MENU_secureBlankDeactPasswordAttemptMenu);
        setPopUpShown(true);
    }
    std::string stringOf(const Is_IdStruct* item) {
        char text[64] = {};
        is->safeRead(is, item, text, 0, QZL_TYPE_STRING);
        return text;
    }
};

// Confirm puts up the lock window with no menu and no entry left.
TEST_F(SecureBlank, ConfirmLocksWithAnEmptyMenuStack) {
    lock();
    EXPECT_TRUE(display->sec_blank_scr_activated);
    EXPECT_EQ(top(), menuHandle->initialMenu);
    EXPECT_EQ(menuHandle->stack[1].menu, nullptr);
    EXPECT_EQ(afHandle->getAFPtr(afHandle, 1), nullptr);
}

// A wrong attempt leaves the screen locked; the right one unlocks it.  The
// entry's length mark goes with each check, so the next entry takes digits.
TEST_F(SecureBlank, OnlyThePasswordUnlocks) {
    lock();
    ASSERT_TRUE(display->sec_blank_scr_activated);
    startUnlock();
    press(DIGITS_000000);
    display->max_char_limit = true;   // as a full entry leaves it
    press({74});   // Enter
    EXPECT_FALSE(display->max_char_limit);
    EXPECT_TRUE(display->sec_blank_scr_activated);
    EXPECT_EQ(top(), MENU_secureBlankDeactPasswordAttemptMenu);
    press(DIGITS_123456);
    press({74});   // Enter
    EXPECT_FALSE(display->sec_blank_scr_activated);
}

// The key that starts the unlock attempt is consumed by the key callout,
// yet its entry pop-up is asked for at once: the digits that follow must
// find it up.
TEST_F(SecureBlank, TheUnlockKeyAsksForItsEntryAtOnce) {
    lock();
    setPopUpShown(false);
    popUpMgr->popUpRequested = false;   // as the display task leaves it
    takePopUpRequests();
    press({77});
    ASSERT_EQ(top(), MENU_secureBlankDeactPasswordAttemptMenu);
    const std::vector<std::string> asked = takePopUpShows();
    const std::string entry = "popup " + std::to_string(ENTRY_TITLE) + " ";
    EXPECT_TRUE(std::any_of(asked.begin(), asked.end(), [&](const std::string& r) { return r.starts_with(entry); }))
        << testing::PrintToString(asked);
}

// Cancel of the second entry returns to the display menu and takes the
// " Reconfirm Password " question down.
TEST_F(SecureBlank, CancelOfTheSecondEntryReturnsToTheDisplayMenu) {
    menuHandle->menu(menuHandle, MENU_displayMenu);
    press({76});
    press(DIGITS_123456);
    takePopUpRequests();
    press({74});   // Enter
    ASSERT_EQ(top(), MENU_secureBlankConfirmPasswordMenu);
    const std::vector<std::string> asked = takePopUpRequests();
    EXPECT_NE(std::find(asked.begin(), asked.end(), "popup " + std::to_string(ENTRY_TITLE) + "  Reconfirm Password "),
              asked.end());
    press({73});   // Cancel
    EXPECT_EQ(top(), MENU_displayMenu);
    const std::vector<std::string> after = takePopUpRequests();
    EXPECT_FALSE(after.empty());
    EXPECT_EQ(after.back(), "clear");
}

// After a lock and an unlock, the digits are in no state variable, no undo
// copy, no display copy, no learn string and no file of the state folder.
TEST_F(SecureBlank, ThePasswordIsKeptNowhereInClear) {
    lock();
    startUnlock();
    press(DIGITS_123456);
    press({74});
    ASSERT_FALSE(display->sec_blank_scr_activated);
    for (const Is_IdStruct* item : {IST_secure_blank_act_passwd, IST_secure_blank_act_confirm_passwd,
                                    IST_secure_blank_deact_attempt_passwd})
        EXPECT_EQ(stringOf(item), "") << item->idNumber;
    EXPECT_EQ(std::string(display->sec_blank_nondigit_passwd), "");
    EXPECT_EQ(ask("*LRN?").find("123456"), std::string::npos);
    EXPECT_EQ(ask("*SAV 1;*OPC?"), "+1");
    EXPECT_EQ(filesHolding("123456"), std::vector<std::string>{});
}

// The three entries live in the RAM group, outside what NV RAM, registers
// and learn strings keep; their old places in the battery-backed group stay
// in the layout, emptied.
TEST_F(SecureBlank, TheEntriesLiveInRamOnly) {
    for (const Is_IdStruct* item : {IST_secure_blank_act_passwd, IST_secure_blank_act_confirm_passwd,
                                    IST_secure_blank_deact_attempt_passwd})
        EXPECT_EQ(item->group, &GROUP_ramFPGroup) << item->idNumber;
    for (const Is_IdStruct* slot : {IST_secure_blank_act_passwd_nvslot, IST_secure_blank_act_confirm_passwd_nvslot,
                                    IST_secure_blank_deact_attempt_passwd_nvslot}) {
        EXPECT_EQ(slot->group, &GROUP_nvramFPGroup) << slot->idNumber;
        EXPECT_EQ(stringOf(slot), "") << slot->idNumber;
    }
}

}  // namespace
