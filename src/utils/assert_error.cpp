// The assertion report and its screen.
#include "src/utils/assert_error.h"

#include <cstdio>
#include <cstring>

#include "platform/iolib.h"
#include "platform/kernel.h"
#include "platform/lcd.h"
#include "src/utils/assert_font.h"
#include "src/utils/logging.h"

namespace {

constexpr int STD_ERR = 2;
constexpr uint8_t frameColour = 2, textColour = 1, backgroundColour = 8;
constexpr int textWidth = 290;

const font_info_t& glyphFor(char c) {
    int code = static_cast<unsigned char>(c);
    if (code < FONT_FIRST_CHAR || code >= FONT_FIRST_CHAR + FONT_GLYPHS) code = '?';  // no glyph of its own
    return helvetica12BoldFont[code - FONT_FIRST_CHAR];
}

const char* baseName(const char* path, const char* separators) {
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (std::strchr(separators, *p) != nullptr) base = p + 1;
    return base;
}

void drawFormatted(int x, int y, const char* format, const char* text, int number = 0) {
    char buffer[1024];
    if (text != nullptr) std::snprintf(buffer, sizeof buffer, format, text);
    else std::snprintf(buffer, sizeof buffer, format, number);
    DrawString(buffer, x, y, textWidth);
}

}  // namespace

void DrawString(const char* text, int x, int y, int maxWidth) {
    uint32_t frame = lcdStartAddress();
    int drawn = 0;
    for (const char* p = text; *p != '\0' && drawn <= maxWidth; ++p) {
        const font_info_t& glyph = glyphFor(*p);
        lcdColourExpand(frame, x + drawn, y, glyph.width, glyph.height, glyph.bit_map, fontRowBytes(glyph.width),
                        textColour, backgroundColour);
        drawn += glyph.width;
    }
}

void handle_assert_error(const char* expression, const char* file, int line) {
    TASK_ID self = taskIdSelf();
    const char* name = taskName(self);
    if (name == nullptr) name = "";
    stdPrintf(STD_ERR, "Assertion failed: %s\nTask: 0x%x (%s)\nFile: %s\nLine: %d\nTask suspended\a\n", expression,
                 static_cast<unsigned>(self), name, file, line);

    TASK_ID display = taskNameToId("DISP");
    if (display != ERROR && display != self) taskSuspend(display);

    uint32_t frame = lcdStartAddress();
    lcdSolidFill(frame, 2, 30, 316, 156, frameColour);
    lcdSolidFill(frame, 5, 33, 310, 150, backgroundColour);
    drawFormatted(8, 50, "Assertion failed: %s", expression);
    drawFormatted(8, 70, "Task: %s", name);
    drawFormatted(8, 90, "File: %s", baseName(file, "/"));
    drawFormatted(8, 110, "Line: %d", nullptr, line);
    DrawString("Note this problem and report it to", 50, 140, textWidth);
    DrawString("Corvane Technologies", 90, 158, textWidth);

    taskSuspend(0);
}

void assert_handle_test() { handle_assert_error("0", "src/display/AssertErrorReport", 147); }

void pell_assert(const char* expression, const char* file, int line) {
    char text[128];
    std::snprintf(text, sizeof text, "\n\nAssertion: \n\"%.34s\"\nfailed, in file \n%.38s, line %d\n", expression,
                  baseName(file, "/\\"), line);
    for (;;) {
        vantor1_printf(logLevelFatal, "%s", text);
        taskDelay(10);
    }
}

void wyn_debug_assert(const char* expression, const char* file, int line) { pell_assert(expression, file, line); }

void Exception_Handler(unsigned programCounter, unsigned vector, unsigned status, unsigned) {
    vantor1_printf(logLevelFatal, "Exception Vect Offset 0x%X,\nStatus 0x%X, \nPC  0x%X", vector & 0x1F,
                   status & 0xFFFF, programCounter);
}

void Spurious_Interrupt() {}
void Hardware_Interrupt() {}
