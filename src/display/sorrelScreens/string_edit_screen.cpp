/*
 * Lets a name be typed by walking an on-screen keyboard with the arrow keys. The constructor
 * creates the name, makes it the library's current string object and binds the entry and the
 * character buttons to it. layout() then places the buttons and links each one to its neighbours,
 * and registerDisplays() adds them to the form. When the name changes, update() measures its text
 * again and moves the block cursor behind it.
 */
#include "src/display/sorrelScreens/string_edit_screen.h"

#include <cstring>

#include "sorrel/display/display_driver.h"
#include "src/fpanel/fpan_windows.h"
#include "src/qzl/qzl_manager.h"
#include "src/utils/logging.h"

// Rows of 10, 10, 9 and 8 characters, 37 in all. layout() dereferences key() for each of them, so
// a character may stand here only if key() has a button for it.
const char* const StringEditScreen::kRows[4] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM-"};

namespace {

int32_t timesCalled = 0;   // the softkey-style buttons' presses (the callout has no screen)

// The name: its label is its name ("Name: "), which the entry shows beside it.
class CNameStringObj : public CSimpleStringObj {
public:
    const char* getLabel() override { return getName(); }
};

// The characters the buttons show, one a button.
const char* const kCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-";
// Each row's y and the x of its first key; keys are 23 apart.
constexpr DcUnits kRowY[4] = {90, 110, 130, 150};
// The third and fourth rows are each set 12 further in, as on a typewriter. The widest rows end at
// 7 + 9 * 23 + 15 = 229, short of the softkey-style buttons at x 240.
constexpr DcUnits kRowX[4] = {7, 7, 19, 31};
constexpr DcUnits kKeyPitch = 23, kKeySize = 15;
// The cursor's place with an empty name.
constexpr DcUnits kCursorX = 59, kCursorY = 49;

}  // namespace

StringEditScreen::StringEditScreen() {
    setQzlHandles(qzlManager != nullptr ? qzlManager->getQzlHandles() : nullptr);
    timesCalled = 0;
    // The name has to exist before setpData(), which watches it and gives its address to the entry
    // and the buttons.
    name = std::make_unique<CNameStringObj>();
    name->setName("Name: ");
    pCurrentStringObj = name.get();
    setpData();
}

// The running instrument keeps the screen; a test that frees it frees the
// name with it, which the engine's back-space then no longer edits.
StringEditScreen::~StringEditScreen() {
    leaveCoupling();
    stopWatching();
    value.close();   // the name goes before the entry that watches it
    // The pointer is shared, so it is cleared only while it still refers to this screen's name; a
    // string object another screen has set since is left alone.
    if (pCurrentStringObj == name.get()) pCurrentStringObj = nullptr;
}

// Finds the button by the character's distance from '0' or 'A': 'C' - 'A' is 2, which picks
// button_C. Lower-case letters get null like any other unknown character. The tables hold
// addresses of this object's members, so they cannot be static.
CVellochAlphaButtonDisplay* StringEditScreen::key(char c) {
    CVellochAlphaButtonDisplay* const digits[] = {&button_0, &button_1, &button_2, &button_3, &button_4,
                                                  &button_5, &button_6, &button_7, &button_8, &button_9};
    CVellochAlphaButtonDisplay* const letters[] = {
        &button_A, &button_B, &button_C, &button_D, &button_E, &button_F, &button_G, &button_H, &button_I,
        &button_J, &button_K, &button_L, &button_M, &button_N, &button_O, &button_P, &button_Q, &button_R,
        &button_S, &button_T, &button_U, &button_V, &button_W, &button_X, &button_Y, &button_Z};
    if (c >= '0' && c <= '9') return digits[c - '0'];
    if (c >= 'A' && c <= 'Z') return letters[c - 'A'];
    return c == '-' ? &button_hyphen : nullptr;
}

// Counts from one, so 1 gives buttonOne and 6 buttonSix; 0, 7 and anything else outside the range
// give null.
CVellochButtonDisplay* StringEditScreen::softkey(int n) {
    CVellochButtonDisplay* const keys[] = {&buttonOne, &buttonTwo, &buttonThree, &buttonFour, &buttonFive, &buttonSix};
    return n >= 1 && n <= 6 ? keys[n - 1] : nullptr;
}

void StringEditScreen::setpData() {
    watch(name.get());
    value.setpData(name.get());
    static const char* const kSoftkeyTexts[] = {"Softkey 1", "Softkey 2", "Softkey 3",
                                                "Softkey 4", "Softkey 5", "Softkey 6"};
    for (int n = 1; n <= 6; ++n) softkey(n)->setpData(kSoftkeyTexts[n - 1], callback);
    // Each button's text is its character alone, pointed into kCharacters.
    static char texts[37][2];
    // The string holds 10 + 26 + 1 = 37 characters, exactly the rows of texts, so a longer one
    // needs a larger array. Index 10 is 'A', which makes texts[10] the string "A". The array is
    // static so that the texts outlast this call.
    for (int i = 0; kCharacters[i] != '\0'; ++i) {
        texts[i][0] = kCharacters[i];
        texts[i][1] = '\0';
        // The button gets the name's address along with its text, so replacing the name object
        // means running setpData() again.
        key(kCharacters[i])->setpData(texts[i], name.get());
    }
}

int32_t StringEditScreen::timesCalledCount() { return timesCalled; }

void StringEditScreen::callback(CVellochButtonDisplay*) {
    // Counted before it is logged, so the first press after the screen is made prints 1.
    ++timesCalled;
    vantor1_printf(logLevelInfo, "inside callback function %i \n", int(timesCalled));
}

void StringEditScreen::layout() {
    value.label.setPos(7, 50);
    value.label.setAnchors(LEFT_TOP, LEFT_TOP);
    value.label.setFont(2);
    value.value.setPos(57, 50);
    value.value.setAnchors(LEFT_TOP, LEFT_TOP);
    value.value.setFont(2);
    value.value.setBackground(PEN_WHITE);
    value.value.setTextColor(PEN_BLACK);
    entryArea.setFrameColors(PEN_BLACK, PEN_WHITE);
    entryArea.setBackground(PEN_WHITE);
    entryArea.setPos(56, 49);
    // From x 56 the box reaches 236, which keeps it left of the softkey-style buttons at 240.
    entryArea.setW(180);
    entryArea.setH(18);
    cursor.setFrameColors(PEN_BLACK, PEN_WHITE);
    cursor.setBackground(PEN_BLACK);
    cursor.setPos(56, 49);
    cursor.setW(15);
    cursor.setH(15);

    for (int r = 0; r < 4; ++r) {
        const char* row = kRows[r];
        const int n = int(std::strlen(row));
        for (int i = 0; i < n; ++i) {
            CVellochAlphaButtonDisplay& b = *key(row[i]);
            b.setDimensions(kKeySize, kKeySize);
            b.setFont(2);
            b.setAnchors(LEFT_TOP);
            b.setHighlightColors(PEN_LILAC, PEN_WHITE);
            // For example, E is index 2 in the second row: x is 7 + 23 * 2 = 53 and y is 110.
            b.setPosition(DcUnits(kRowX[r] + kKeyPitch * i), kRowY[r]);
            // Along the row, wrapping at its ends.
            b.setRightDisplay(key(row[(i + 1) % n]));
            // Adding n before taking 1 off keeps the index from going negative: for Q, i is 0 and
            // n is 10, so 9 % 10 picks P at the far end.
            b.setLeftDisplay(key(row[(i + n - 1) % n]));
        }
    }
    // Up and down to the key of the next row nearest in x.
    static const char* const kDown[4][2] = {{"1234567890", "QWERTYUIOP"},
                                            {"QWERTYUIOP", "ASDFGHJKLL"},
                                            {"ASDFGHJKL", "ZXCVBNM--"},
                                            {"ZXCVBNM", "2345678"}};
    // Characters at the same place in the two strings form a link. The links need not run both
    // ways: down from P goes to L, but up from L goes to O. The top row wraps to the bottom one,
    // so up from 1 goes to Z.
    static const char* const kUp[4][2] = {{"1234567890", "ZZXCVBNM--"},
                                          {"QWERTYUIOP", "1234567890"},
                                          {"ASDFGHJKL", "QWERTYUIO"},
                                          {"ZXCVBNM-", "ASDFGHJK"}};
    // The loop runs to the end of the first string only, so the second must be at least as long.
    // Shorter rows repeat their end key for this, as in the LL under O and P.
    for (const auto& d : kDown)
        for (int i = 0; d[0][i] != '\0'; ++i) key(d[0][i])->setDownDisplay(key(d[1][i]));
    for (const auto& u : kUp)
        for (int i = 0; u[0][i] != '\0'; ++i) key(u[0][i])->setUpDisplay(key(u[1][i]));
    // The hyphen is left out of the last kDown pair because its way down leads out of the
    // keyboard. It is the only link set here from a character button to the softkey-style ones.
    button_hyphen.setDownDisplay(&buttonOne);

    // Only the first four buttons have a place, so the n <= 4 test below also keeps the index
    // inside this array. The steps of 42 leave 7 between buttons 35 high.
    const DcUnits kSoftkeyY[4] = {45, 87, 129, 171};
    for (int n = 1; n <= 6; ++n) {
        CVellochButtonDisplay& b = *softkey(n);
        b.setColors(PEN_GREY, PEN_WHITE, PEN_BLACK, PEN_BLACK);
        b.setFont(2);
        b.setAnchors(LEFT_TOP);
        if (n <= 4) {
            b.setDimensions(74, 35);
            b.setPosition(240, kSoftkeyY[n - 1]);
            b.setTextPosition(243, DcUnits(kSoftkeyY[n - 1] + 3));
        } else {
            b.setDimensions(74, n == 5 ? 25 : 30);
        }
        b.setDownDisplay(n < 6 ? softkey(n + 1) : &button_9);
        b.setRightDisplay(&button_Z);
        b.setLeftDisplay(&button_M);
        b.setUpDisplay(&button_K);
    }
}

void StringEditScreen::registerDisplays() {
    setpParentWindow(&stringEditWindow);
    registerDisplay(&buttonOne);
    registerDisplay(&buttonTwo);
    registerDisplay(&buttonThree);
    registerDisplay(&buttonFour);
    registerDisplay(&entryArea);
    registerDisplay(&cursor);
    registerDisplay(&value);
    for (char c = 'A'; c <= 'Z'; ++c) registerDisplay(key(c));
    registerDisplay(&button_hyphen);
    for (char c = '0'; c <= '9'; ++c) registerDisplay(key(c));
    // Makes button_Q the current field, so the arrow keys start from there.
    setDefaultFormObject();
}

// Adds up the width of each character in font 2, the font layout() gives the value, so the two
// have to change together. If three characters were 8 wide each, the cursor would go to x 59 + 24
// = 83. A null or empty name leaves the width at 0 and the cursor at 59. The cast to uint8_t keeps
// character codes above 127 from turning negative.
void StringEditScreen::update(ISubject*) {
    int width = 0;
    for (const char* c = name->get(); c != nullptr && *c != '\0'; ++c)
        width += widgetDisplay().queryCharCellWidthDC(uint8_t(*c), 2);
    cursor.setPos(DcUnits(kCursorX + int16_t(width)), kCursorY);
    cursor.draw();
}
