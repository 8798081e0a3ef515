// The secure erase while the instrument runs (SERVice:SECure:ERASe) and at
// power-up: every step runs whatever fails before it, a failure is one
// -320 and a false result, the secure-blank lock is reset, the progress is
// drawn in the pop-up's message line.
#include <string>
#include <vector>

#include "bsp/nv_store.h"
#include "platform/tffs_fs.h"
#include "src/common/process_signals.h"
#include "src/display/display.h"
#include "src/display/secure_blank_password.h"
#include "src/display/velloch.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/src/scpi/panel_display.h"
#include "tests/src/scpi/service_boards.h"
#include "tests/support/popup_requests.h"

namespace {

class SecureErase : public Connection {
protected:
    void installBoards() override { serviceBoardsInstall(); }
    void removeBoards() override { serviceBoardsRemove(); }
    void SetUp() override {
        Connection::SetUp();
        if (HasFatalFailure()) return;
        panelDisplayCreate(heap);
        ensurePopUpManager();
        // A locked instrument with a password and two failed attempts.
        ASSERT_TRUE(secureBlank_storePassword("Kx7#q2"));
        const char on[1] = {'1'};
        kmcbNvSecureBlankStateWrite(on, 1);
        kmcbNvSecureBlankTimerStateWrite(on, 1);
        secureBlank_setFailedAttempts(2);
        display_activateSecureBlankScreen();
    }
    void TearDown() override {
        panelDisplayDelete();
        Connection::TearDown();
    }
    static std::string item(int (*read)(char*, int)) {
        char text[2] = {};
        read(text, 1);
        return text;
    }
    void expectLockReset(bool screenShown = false) {
        EXPECT_EQ(display->sec_blank_scr_activated, screenShown);
        EXPECT_EQ(item(kmcbNvSecureBlankStateRead), "0");
        EXPECT_EQ(item(kmcbNvSecureBlankTimerStateRead), "0");
        EXPECT_FALSE(secureBlank_passwordMatches("Kx7#q2"));
        EXPECT_EQ(secureBlank_failedAttempts(), 0);
    }
};

TEST_F(SecureErase, AFailingFlashStillErasesTheRestAndReportsOnce) {
    ask("SENS:FREQ 777MHZ");
    hostFsFlash().setStuckWord(3 * 0x10000 + 0x100, 0x5A5A);
    EXPECT_FALSE(SecureEraseRequest());
    const std::vector<QueueEntry> q = queue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].number, -320);
    EXPECT_NE(q[0].text.find("Secure Erase failed"), std::string::npos) << q[0].text;
    expectLockReset();
    EXPECT_EQ(ask("SENS:FREQ?"), "+5.00000000E+007");   // the NV RAM's state is gone
}

TEST_F(SecureErase, TheCommandErasesEverythingWithoutError) {
    ask("SERV:SEC:ERAS");
    EXPECT_TRUE(errors().empty());
    expectLockReset();
}

// The progress goes into the message line of the pop-up on the screen.
TEST_F(SecureErase, ProgressIsDrawnInThePopUpsMessageLine) {
    setPopUpShown(true);
    PopUpWndInst_t* popUp = popUpMgr->getActivePopUp(popUpMgr);
    ASSERT_NE(popUp, nullptr);
    SecureEraseProgressClbk("Erasing flash\n40 percent complete.\n");
    EXPECT_EQ(velloch_textOf(popUp->message), "Erasing flash\n40 percent complete.\n");
    setPopUpShown(false);
    SecureEraseProgressClbk("dropped");   // no pop-up: nothing to draw in
    EXPECT_EQ(velloch_textOf(popUp->message), "Erasing flash\n40 percent complete.\n");
}

TEST_F(SecureErase, TheBootEraseAsksForThePowerUpWindowDefaults) {
    memory_erase_pwrup = false;
    EXPECT_TRUE(SecureEraseBoot());
    EXPECT_TRUE(memory_erase_pwrup);
    expectLockReset(true);   // before the display is made: its screen is not touched
    memory_erase_pwrup = false;
}

}  // namespace
