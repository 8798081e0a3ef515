// The Save/Recall screen drawn into the register list: names and use of
// registers 1 to 10, the highlight moved without wrapping, a name checked
// as the register keeps it, and the list left with nothing highlighted.
#include <memory>

#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/display/pre_preset_state.h"
#include "src/saveRecall/save_recall.h"
#include "tests/src/saveRecall/screens_fixture.h"

namespace {

class RegisterScreen : public Screens {
protected:
    void SetUp() override {
        Screens::SetUp();
        kept_ = saveRecall;
        made_ = std::make_unique<SaveRecall>();
        saveRecall = made_.get();
    }
    void TearDown() override {
        saveRecall = kept_;
        made_.reset();
        Screens::TearDown();
    }
    static Item nameCell(int reg) { return listWindows.saveRecall_filenames[reg - 1]; }
    // The register highlighted on the screen, 0 for none, -1 for more than one.
    static int lit() {
        int found = 0;
        for (int reg = 1; reg <= ListWindows::REGISTER_ROWS; ++reg)
            if (inverse(nameCell(reg))) found = found == 0 ? reg : -1;
        return found;
    }
    std::unique_ptr<SaveRecall> made_;
    SaveRecall* kept_ = nullptr;
};

TEST_F(RegisterScreen, TheListAndItsHighlight) {
    ASSERT_EQ(saveRecall->saveState(4), hap_OK);
    ASSERT_EQ(saveRecall->changeName(7, "Bench"), 0);
    saveRecall->initDisplay();
    EXPECT_FALSE(hidden(listWindows.saveRecallWindow));
    EXPECT_EQ(prePresetState.fullScreen, listWindows.saveRecallWindow);
    for (int reg = 1; reg <= ListWindows::REGISTER_ROWS; ++reg) {
        SCOPED_TRACE(reg);
        EXPECT_EQ(cell(listWindows.saveRecall_regStatus[reg - 1]), reg == 4 ? "Used" : "Available");
    }
    EXPECT_EQ(cell(nameCell(7)), " Bench ");
    const struct {
        char key;
        int times;
        int reg;
    } moves[] = {
        {KEY_UP, 0, 1}, {KEY_UP, 1, 1}, {KEY_DOWN, 3, 4}, {KEY_LEFT, 1, 4}, {KEY_DOWN, 9, 10}, {KEY_UP, 1, 9},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(int(&m - moves));
        for (int i = 0; i < m.times; ++i) saveRecall->moveCursor(m.key);
        EXPECT_EQ(saveRecall->GetScreenFilePt(), m.reg);
        EXPECT_EQ(lit(), m.reg);
    }
    saveRecall->drawScreen();
    EXPECT_EQ(lit(), 9) << "a redraw keeps one highlight";
    saveRecall->allDone();
    EXPECT_EQ(lit(), 0);
    EXPECT_TRUE(hidden(listWindows.saveRecallWindow));
    EXPECT_FALSE(display_measWindowsHidden());
    EXPECT_EQ(prePresetState.fullScreen, 0);
}

// A name is checked as the register keeps it: its first 14 characters.
TEST_F(RegisterScreen, ANameIsCheckedAsItWillBeStored) {
    ASSERT_EQ(saveRecall->changeName(10, "ABCDEFGHIJKLMN"), 0);
    saveRecall->initDisplay();
    for (int i = 0; i < 3; ++i) saveRecall->moveCursor(KEY_DOWN);
    const struct {
        const char* typed;
        int16_t took;
        const char* kept;   // null: as before
    } cases[] = {
        {"ABCDEFGHIJKLMN", 0, nullptr},
        {"ABCDEFGHIJKLMNOPQRS", 0, nullptr},
        {"Bench", 1, "Bench"},
        {"Bench", 1, "Bench"},   // its own name again
        {"ABCDEFGHIJKLMX1234", 1, "ABCDEFGHIJKLMX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        uint8_t before[SaveRecall::NAME_LENGTH + 1] = {};
        saveRecall->getName(4, before);
        char text[32] = {};
        std::snprintf(text, sizeof text, "%s", c.typed);
        IstSafeWrite(IST_editFileName, text, 0, QZL_TYPE_STRING);
        EXPECT_EQ(saveRecall->editFileNameDone(), c.took);
        uint8_t after[SaveRecall::NAME_LENGTH + 1] = {};
        saveRecall->getName(4, after);
        EXPECT_STREQ(reinterpret_cast<char*>(after), c.kept != nullptr ? c.kept : reinterpret_cast<char*>(before));
    }
    saveRecall->drawScreen();
    EXPECT_EQ(cell(nameCell(4)), " ABCDEFGHIJKLMX ");
    EXPECT_EQ(lit(), 4);
    // The table on flash has the name too.
    SaveRecall again;
    uint8_t kept[SaveRecall::NAME_LENGTH + 1] = {};
    again.getName(4, kept);
    EXPECT_STREQ(reinterpret_cast<char*>(kept), "ABCDEFGHIJKLMX");
}

}  // namespace
