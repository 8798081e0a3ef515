// The SERVice identity, sensor and hardware commands through a connection on
// the motherboard model, with kesto heads on channels A and B.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bsp/nv_store.h"
#include "include/ist_safe_write.h"
#include "platform/motherboard.h"
#include "src/display/display.h"
#include "src/display/secure_blank_password.h"
#include "src/fpanel/fp2proc.h"
#include "src/hardware/hardware_manager.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/scpi/channels_fixture.h"
#include "tests/src/scpi/service_boards.h"
#include "tests/support/time_zone.h"

namespace {

// Drives the service commands through a connection and checks each answer against the state behind
// it: the EEPROM image of a head, the motherboard model, the display or the state items. The
// fixture adds the service boards and a display to the two-channel fixture and registers the
// hardware manager under the handle name "hwManager". Tests send text with ask() and then drain
// the error queue with errors() or expectQueued(). The next check sees just what came after, so
// the order of commands and checks matters.
class Service : public ChannelsAB {
protected:
    void SetUp() override {
        ChannelsAB::SetUp();
        ASSERT_NE(hwManager, nullptr);
        se->registerHandle(se, "hwManager", hwManager);
        // A display is made just when none exists, and ownDisplay records that, so TearDown
        // deletes only what this fixture created.
        if (display == nullptr) {
            display = display_create();
            ownDisplay = true;
        }
    }
    void installBoards() override { serviceBoardsInstall(); }
    void removeBoards() override { serviceBoardsRemove(); }
    void TearDown() override {
        // The windows go before the display object that holds them, and both go before the base
        // class takes its part down. The global is cleared so that the next SetUp makes a new
        // display.
        if (ownDisplay) {
            display_deleteWindows(display);
            delete display;
            display = nullptr;
        }
        ChannelsAB::TearDown();
    }
    // Wants exactly one entry, so an error left over from an earlier step fails here too. The
    // ASSERT leaves this helper only; the calling test runs on.
    void expectQueued(int number, const std::string& text) {
        const std::vector<QueueEntry> q = queue();
        ASSERT_EQ(q.size(), 1u) << text;
        EXPECT_EQ(q[0].number, number) << text;
        EXPECT_NE(q[0].text.find(text), std::string::npos) << q[0].text;
    }
    // Turns the sensor already on the channel into another series and type instead of attaching a
    // new one, and returns it so that a test can fill its EEPROM image.
    struct sensor* head(channel_t c, sensor_series_t series, sensor_type_t type) {
        struct sensor* s = channels[c]->sensor;
        s->setType(s, series, type, STD);
        return s;
    }
    bool ownDisplay = false;
};

TEST_F(Service, IdentityAndVersionLabels) {
    // Written as the assembly information writes them: zero-padded to 32 bytes.
    char serial[32] = "MY48151623", options[32] = "002,H01";
    ASSERT_EQ(kmcbNvProductSerialNumberWrite(serial, 32), 0);
    ASSERT_EQ(kmcbNvProductOptionStringWrite(options, 32), 0);
    EXPECT_EQ(ask("SERV:SNUM?"), "MY48151623");
    EXPECT_EQ(ask("*OPT?"), "\"002,H01\"");

    // A system label of "B2" is answered as "1" while "2.4" comes back as written; the processor
    // label does take "B7". The empty error list below shows that none of these writes queued
    // anything.
    ask("SERV:VERS:SYST \"B2\"");
    EXPECT_EQ(ask("SERV:VERS:SYST?"), "\"1\"");
    ask("SERV:VERS:SYST \"2.4\"");
    EXPECT_EQ(ask("SERV:VERS:SYST?"), "\"2.4\"");
    ask("SERV:VERS:PROC \"B7\"");
    EXPECT_EQ(ask("SERV:VERS:PROC?"), "\"B7\"");
    EXPECT_EQ(errors(), std::vector<int>{});

    // The table knows BOARd[1] and BOARd2 alone; the handler refuses any other board.
    ask("SERV:MET:BOAR3:SNUM?");
    EXPECT_EQ(errors(), std::vector<int>{-113});
    Qzl_IntAlignStruct board[2] = {};
    // The handler takes the board number from levelValues[0]. Calling it directly with 3 gets past
    // the command table, which would have stopped the header with -113.
    board[0].levelValues[0] = 3;
    Qzl_Block text{};
    EXPECT_EQ(serv_met_boar_snum(board, &text), HAP_HEADER_SUFFIX_OUT_OF_RANGE);
    board[0].levelValues[0] = 2;
    EXPECT_EQ(serv_met_boar_pnum(board, &text), hap_OK);
}

TEST_F(Service, SensorIdentityFromTheEepromImage) {
    struct sensor* s = head(CHANNEL_A, T_SERIES, KESTO);
    headerBlock_t& h = s->eepromRamImage.header;
    // The model number fills its 16 bytes, six characters and ten blanks, so the type answer below
    // is compared on its first six characters only.
    std::memcpy(h.modelNumber, "K2300A          ", 16);
    std::memcpy(h.serialNumber, "MY12345678", 10);   // fills its field: no terminator
    EXPECT_EQ(ask("SERV:SENS1:SNUM?"), "MY12345678");
    // The date is the meter's, whatever zone the host gives the process:
    // 23:00 UTC is the next day in Berlin.
    for (const char* name : {"UTC", "Europe/Berlin"}) {
        SCOPED_TRACE(name);
        ScopedTimeZone zone(name);
        // Eight digits are copied without a terminator. Both stamps must give the 10th in both
        // zones; a conversion through the process's local time would move one late in the UTC day
        // on to the 11th under Europe/Berlin.
        std::memcpy(h.calDate, "63396230", 8);
        EXPECT_EQ(ask("SERV:SENS:CDAT?"), "2009,12,10");
        std::memcpy(h.calDate, "63396252", 8);
        EXPECT_EQ(ask("SERV:SENS:CDAT?"), "2009,12,10");
    }
    EXPECT_EQ(ask("SERV:SENS1:TYPE?").substr(0, 6), "K2300A");
    head(CHANNEL_B, QV622X, B_TYPE);
    EXPECT_EQ(ask("SERV:SENS2:TYPE?"), "B");
    ask("SERV:SENS2:SNUM?");   // a 622X head has no EEPROM
    EXPECT_EQ(errors(), std::vector<int>{-241});

    // The flag decides, not the number: with it set, 18e9 is answered as +1.80000000E+010. With it
    // cleared the same 18e9 is still in the image, yet the query is refused with -241.
    s->eepromRamImage.basicParams.specified_in_eeprom = true;
    s->eepromRamImage.basicParams.max_frequency = 18e9;
    EXPECT_EQ(ask("SERV:SENS1:FREQ:MAX?"), "+1.80000000E+010");
    s->eepromRamImage.basicParams.specified_in_eeprom = false;
    ask("SERV:SENS1:FREQ:MAX?");
    expectQueued(-241, " Sensor connected does not contain this information");
}

// Commands a head cannot serve queue the detail and change nothing.
TEST_F(Service, SensorRefusalsNameWhatIsMissing) {
    // The same command can be refused for different reasons: CALF? names the sensor on a DORRIT
    // head but the series on a 622X head. In "#15abcde" the 1 says that one length digit follows,
    // the 5 is the length, and abcde are the data.
    struct Case {
        sensor_series_t series;
        sensor_type_t type;
        const char* command;
        int number;
        const char* text;
    } cases[] = {
        {T_SERIES, DORRIT, "SERV:SENS1:POW:SWIT?", -241, " Sensor connected has only one range"},
        {T_SERIES, VIRNA, "SERV:SENS1:PCAL?", -241, " Sensor connected is not T4120 series"},
        {T_SERIES, VIRNA, "SERV:SENS1:PCAL #15abcde", -241, " Sensor connected is not T4000-series"},
        {T_SERIES, DORRIT, "SERV:SENS1:CALF?", -241, " Sensor command not supported for this sensor"},
        {QV622X, A_TYPE, "SERV:SENS1:CALF?", -241, " Sensor connected is not T-series"},
        {NO_SENSOR, NOT_KNOWN, "SERV:SENS1:CORR:STAT OFF", -241, " No sensor connected"},
        {T_SERIES, KESTO, "SERV:SENS1:CORR:STAT OFF", -241, " Sensor connected is not T4120 series"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.command);
        head(CHANNEL_A, k.series, k.type);
        ask(k.command);
        expectQueued(k.number, k.text);
        // Checked after each case, because two of them try to switch the corrections off: a
        // refused OFF must leave the item at 1.
        EXPECT_EQ(istReadBool(IST_serv_V2P_corrections_stat, CHANNEL_A), 1);
    }
    // Continuous initiation holds the EEPROM: nothing is read or written.
    head(CHANNEL_A, T_SERIES, KESTO);
    // The head is a KESTO again, left idle until now. The single -221 also shows that INIT1:CONT
    // ON itself queued nothing.
    ask("INIT1:CONT ON");
    ask("SERV:SENS1:CALF #15abcde");
    EXPECT_EQ(errors(), std::vector<int>{-221});
}

// SENS2 and INIT2 both mean channel B. While it runs continuously, OFF is refused with -221 and
// the state still reads 1; once it is stopped, the same command is taken and reads 0.
TEST_F(Service, CorrectionStateOfAWexelNeedsAStoppedChannel) {
    head(CHANNEL_B, T_SERIES, WEXEL);
    ask("INIT2:CONT ON");
    ask("SERV:SENS2:CORR:STAT OFF");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    EXPECT_EQ(ask("SERV:SENS2:CORR:STAT?"), "1");
    ask("INIT2:CONT OFF");
    ask("SERV:SENS2:CORR:STAT OFF");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(ask("SERV:SENS2:CORR:STAT?"), "0");
}

// The potentiometer sequence reaches the wiper; a value beyond it writes nothing.
TEST_F(Service, CalibratorPotentiometersFollowTheRegisterSequence) {
    // The highest wiper position is 1023, so 1024 is one too far. No error is queued for it; the
    // wiper stays at its factory position, which reads as +512.
    ask("SERV:CAL:ADJ:FINE 1024");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(motherboardRefCalPot(1), mbreg::REF_CAL_POT_FACTORY);
    EXPECT_EQ(ask("SERV:CAL:ADJ:FINE?"), "+512");
    ask("SERV:CAL:ADJ:FINE 1023");
    ask("SERV:CAL:ADJ:COUR 500");
    EXPECT_EQ(errors(), std::vector<int>{});
    // Wiper 1 is the fine potentiometer and wiper 0 the coarse one.
    EXPECT_EQ(motherboardRefCalPot(1), 1023);
    EXPECT_EQ(motherboardRefCalPot(0), 500);
    EXPECT_EQ(ask("SERV:CAL:ADJ:FINE?"), "+1023");
    EXPECT_EQ(ask("SERV:CAL:ADJ:COUR?"), "+500");
    // Both steps count from position 512 around 1 mW: fine 1023 is 511 steps up, and coarse 500 is
    // 12 steps down.
    const double expected = 1e-3 * (1 + 511 * mbreg::REF_CAL_POT_FINE_STEP - 12 * mbreg::REF_CAL_POT_COARSE_STEP);
    EXPECT_NEAR(motherboardReferenceSource().watts, expected, 1e-12);
}

TEST_F(Service, BlankScreenAndBacklight) {
    // The counters are static because lambdas without captures, as plain function pointers need,
    // cannot reach ordinary locals. Statics outlive the test body, hence the reset.
    static int enabled, disabled;
    enabled = disabled = 0;
    fp_Keyboard keys{};
    keys.enable = [](fp_Keyboard*) { ++enabled; };
    keys.disable = [](fp_Keyboard*) { ++disabled; };
    display->keyboard = &keys;
    ask("SERV:DISP:BSCR 1");
    // Blanking a screen that is already blank must not enable the keyboard a second time, so the
    // count stays at 1.
    ask("SERV:DISP:BSCR 1");
    EXPECT_EQ(enabled, 1);
    EXPECT_TRUE(display->blank_scr_activated);
    ask("SERV:DISP:BSCR 0");
    EXPECT_EQ(disabled, 1);
    EXPECT_FALSE(display->blank_scr_activated);

    ask("SERV:BATT:TEMP?");   // the battery has not passed its self test
    ask("SERV:BACK:MODE 3");
    ask("SERV:BACK:MODE 1");  // off: no brightness
    ask("SERV:BACK:BRIG 50");
    // In order: -310 for the battery temperature, -222 for mode 3, nothing for mode 1, and -310
    // for a brightness while the backlight is off.
    EXPECT_EQ(errors(), (std::vector<int>{-310, -222, -310}));
    ask("SERV:BACK:MODE 0");
    // 14 is refused with -222 and 15 is taken, so 15 is the lowest brightness allowed.
    ask("SERV:BACK:BRIG 14");
    ask("SERV:BACK:BRIG 15");
    EXPECT_EQ(errors(), std::vector<int>{-222});
    EXPECT_EQ(ask("SERV:BACK:BRIG?"), "+15");
    // The keyboard is a local of this test. The display must let go of it before it goes out of
    // scope, because TearDown still works on the display.
    display->keyboard = nullptr;
}

// The password is kept as a salted digest: no state item, learn string or
// file holds it; three wrong unlocks queue -120, the fourth the lock-out.
TEST_F(Service, SecureBlankKeepsNoPasswordAndLocksOut) {
    ask("SERV:DISP:BSCR:SEC:ACT \"12345\"");
    expectQueued(-222, "password is not 6 digits;please try again");
    EXPECT_FALSE(display->sec_blank_scr_activated);

    // This password has letters and a sign in it and is accepted, so the rule is six characters,
    // whatever the message says about digits.
    ask("SERV:DISP:BSCR:SEC:ACT \"Kx7#q2\"");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_TRUE(display->sec_blank_scr_activated);
    // Activating again while the screen is locked is a conflict, even with the same password.
    ask("SERV:DISP:BSCR:SEC:ACT \"Kx7#q2\"");
    EXPECT_EQ(errors(), std::vector<int>{-221});

    char nv[NV_RAM_SIZE + 1] = {};
    ASSERT_EQ(sysNvRamGet(nv, NV_RAM_SIZE, 0), 0);
    // The string is built with its length, so the search goes on past zero bytes in the memory.
    EXPECT_EQ(std::string(nv, NV_RAM_SIZE).find("Kx7#q2"), std::string::npos);
    EXPECT_EQ(ask("*LRN?").find("Kx7#q2"), std::string::npos);
    // Saves a state first, so that the scan below has a state file to look through.
    ask("*SAV 1");
    for (const auto& f : std::filesystem::recursive_directory_iterator(stateDir)) {
        if (!f.is_regular_file()) continue;
        std::ifstream in(f.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find("Kx7#q2"), std::string::npos) << f.path();
    }

    for (int i = 0; i < 3; ++i) {
        ask("SERV:DISP:BSCR:SEC:DEAC \"Kx7#q3\"");
        expectQueued(-120, "password is incorrect;please try again");
    }
    // The password is right this time, but after three failures it is not accepted and the screen
    // stays locked.
    ask("SERV:DISP:BSCR:SEC:DEAC \"Kx7#q2\"");
    expectQueued(-310, "number of attempts exceeded; please try again later");
    EXPECT_TRUE(display->sec_blank_scr_activated);

    // The lock-out over, the right password unlocks.
    display->sec_blank_timer_activated = false;
    secureBlank_setFailedAttempts(0);
    ask("SERV:DISP:BSCR:SEC:DEAC \"Kx7#q2\"");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_FALSE(display->sec_blank_scr_activated);
    ask("SERV:DISP:BSCR:SEC:DEAC \"Kx7#q2\"");
    EXPECT_EQ(errors(), std::vector<int>{-221});
}

// The lock-out ends by itself for a remote client: two hours after the
// third failure the right password unlocks without a key on the panel.
TEST_F(Service, RemoteUnlockOnceTheLockOutHasRunOut) {
    ask("SERV:DISP:BSCR:SEC:ACT \"246810\"");
    for (int i = 0; i < 3; ++i) ask("SERV:DISP:BSCR:SEC:DEAC \"000000\"");
    // Drops the three entries of the wrong attempts, since expectQueued accepts exactly one.
    errors();
    ask("SERV:DISP:BSCR:SEC:DEAC \"246810\"");   // the fourth starts the lock-out
    expectQueued(-310, "number of attempts exceeded; please try again later");
    // Read after the refusal, so the lock-out began at this tick or slightly before it. Both waits
    // below are reckoned from here, and the time the commands take does not add up.
    const uint64_t start = tickGet64();
    const uint64_t rate = uint64_t(sysClkRateGet());
    // One second short of two hours, 7199 times the tick rate, the right password is still
    // refused. That attempt must not start the two hours anew, or the unlock at 7200 seconds would
    // fail.
    taskDelay(int(start + 7199 * rate - tickGet64()));
    ask("SERV:DISP:BSCR:SEC:DEAC \"246810\"");
    expectQueued(-310, "number of attempts exceeded; please try again later");
    EXPECT_TRUE(display->sec_blank_scr_activated);
    taskDelay(int(start + 7200 * rate - tickGet64()));
    ask("SERV:DISP:BSCR:SEC:DEAC \"246810\"");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_FALSE(display->sec_blank_scr_activated);
    EXPECT_FALSE(display->sec_blank_timer_activated);
}

}  // namespace
