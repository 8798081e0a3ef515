// The frequency, channel offset and duty-cycle termination keys through the
// engine on the instrument's table: where the entry came from decides which
// screen shows it again, and a duty cycle warns for its channel.
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "tests/support/call_trace.h"
#include "src/display/display.h"
#include "src/fpanel/fpan_screens.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/scpi/panel_display.h"
#include "tests/src/vrex_tabs/menu_channels_fixture.h"
#include "tests/support/popup_requests.h"
#include "tests/support/scoped_global.h"
#include "tests/support/sorrel_displays_record.h"

namespace {

constexpr LEX_CHAR TERM_KEY1 = 74, TERM_KEY2 = 75;   // softkeys 1 and 2
constexpr Fp2_SopcType kUseSopc{FP2_USE_SOPC};

class PowerTerm : public MenuChannels {
protected:
    void SetUp() override {
        MenuChannels::SetUp();
        ensurePopUpManager();
        panelDisplayCreate(heap);
        fp2Handle->instPresetInitialize(fp2Handle);
        press({});   // the engine's stream is the fixture's from now on
        callTrace_take();
    }
    void TearDown() override {
        panelDisplayDelete();
        MenuChannels::TearDown();
    }
    // An entry of `afun` for channel ch (1-based sub-operation) with its
    // termination menu over `from`, whose cargo names where it started.
    void entry(Fp2_AFPtr afun, int ch, const Fp2_MenuData* from, const Fp2_MenuData* termination,
               const Fp2_MenuData* cargo) {
        menuHandle->menu(menuHandle, from);
        ASSERT_EQ(afHandle->activate(afHandle, afun, 7, &kUseSopc, Qzl_Int32(1), Qzl_Int32(ch)), hap_OK);
        menuHandle->menu(menuHandle, termination);
        menuHandle->setMenuCargo(menuHandle, termination, reinterpret_cast<std::ptrdiff_t>(cargo));
        callTrace_take();
    }
    static std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (const std::string& line : callTrace_take())
            if (line.rfind("show", 0) == 0 || line == "setValueWithinRange") out.push_back(line);
        return out;
    }

    SorrelDisplaysRecord screens;
    ScopedGlobal<SorrelDisplays*> screensMade{sorrelDisplays, &screens};
};

// GHz and MHz show the channel set-up screen again only when the entry
// started on it (either of its menus); the menu goes in every case.
TEST_F(PowerTerm, AFrequencyUnitShowsTheSetUpScreenOnlyForAnEntryMadeThere) {
    const struct {
        LEX_CHAR key;
        const Fp2_MenuData* const* cargo;
        std::vector<std::string> shown;
    } cases[] = {
        {TERM_KEY1, &MENU_sorrelInputSettingsMenu, {"showInputSettingsWindow"}},
        {TERM_KEY2, &MENU_sorrelInputSettingsUSBOptionMenu, {"showInputSettingsWindow"}},
        {TERM_KEY1, &MENU_System, {}},
        {TERM_KEY2, &MENU_initial_menu, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        entry(AFUN_freqChA_CED, 1, MENU_MeasSetupMenu, MENU_frequencyTerminationMenu, *c.cargo);
        press({c.key});
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(top(), MENU_MeasSetupMenu);
    }
}

// " dB" sets and shows a channel offset typed on the offsets screen; any
// other dB entry only leaves its menu.
TEST_F(PowerTerm, DbShowsTheOffsetsScreenForAnOffsetTypedThere) {
    const struct {
        Fp2_AFPtr const* afun;
        const Fp2_MenuData* const* cargo;
        std::vector<std::string> shown;
    } cases[] = {
        {&AFUN_offsetChA_CED_USB, &MENU_sorrelOffsetsMenu, {"showOffsetWindow"}},
        {&AFUN_offsetChD_CED_USB, &MENU_sorrelOffsetsMenu, {"showOffsetWindow"}},
        {&AFUN_offsetChB_CED_USB, &MENU_MeasSetupMenu, {}},
        {&AFUN_trigHysteresis, &MENU_sorrelOffsetsMenu, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        entry(*c.afun, 1, MENU_sorrelOffsetsMenu, MENU_dbTerminationMenu, *c.cargo);
        press({TERM_KEY1});
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(top(), MENU_sorrelOffsetsMenu);
    }
}

// " %" of a duty cycle warns for the set-up screen's channel (A's note for
// A, B's for B, C and D); the measurement configuration screen under the
// menu keeps its value within range.
TEST_F(PowerTerm, PercentOfADutyCycleWarnsForTheSetUpChannel) {
    sensors[CHANNEL_A].type = kKestoHead;
    sensors[CHANNEL_B].type = kKestoHead;
    for (int c = 0; c < 2; ++c) IstSafeWriteBool(IST_sense_corr_dcycle_state, 1, c);
    const struct {
        channel_t setup;
        const char* note;
    } cases[] = {{CHANNEL_A, "ChA Dty Cyc"}, {CHANNEL_B, "ChB Dty Cyc"}, {CHANNEL_C, "ChB Dty Cyc"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup);
        istWriteEnum(IST_inputSettingsChannel, 0, c.setup);
        errors();
        entry(AFUN_dutyCycle, 1, MENU_MeasConfigMenu, MENU_percentTerminationMenu, nullptr);
        press({TERM_KEY1});
        EXPECT_EQ(top(), MENU_MeasConfigMenu);
        EXPECT_EQ(shown(), (std::vector<std::string>{"setValueWithinRange"}));
        const std::string e = ask("SYST:ERR?");
        EXPECT_NE(e.find(c.note), std::string::npos) << e;
        EXPECT_TRUE(errors().empty());
        takePopUpRequests();
    }
}

}  // namespace
