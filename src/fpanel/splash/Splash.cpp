// Splash: the start-up picture and its status lines.
#include "src/fpanel/splash/Splash.h"

#include "platform/display_hal.h"
#include "src/fpanel/splash/BMP.h"
#include "src/fpanel/splash_table.h"
#include "src/main/main.h"

Splash* splash = nullptr;

void showSplashWithStatus(const char* text) {
    if (splash == nullptr) return;
    splash->Show();
    splash->UpdateStatusLine(text);
}

namespace {

constexpr uint32_t STATUS_DRAW_COLOUR = 255;
constexpr uint32_t STATUS_ERASE_COLOUR = 2;
constexpr int32_t STATUS_LEFT = 117;
constexpr int32_t STATUS_TOP = 20;
constexpr int32_t STATUS_WIDTH = 198;

Splash::str_info_t statusLine(int32_t top) {
    const font_info_t* font = helvetica12BoldFont;
    return {nullptr, STATUS_LEFT, top, STATUS_DRAW_COLOUR, STATUS_ERASE_COLOUR, font,
            {{STATUS_LEFT, top}, font[0].height, STATUS_WIDTH}};
}

}  // namespace

Splash::Splash()
    : m_statusLine(statusLine(STATUS_TOP)),
      m_statusLine1(statusLine(STATUS_TOP + helvetica12BoldFont[0].height)),
      m_visible(false),
      m_guardSem(semBCreate(SEM_Q_FIFO, SEM_FULL)) {}

Splash::~Splash() { semDelete(m_guardSem); }

void Splash::Show() {
    semTake(m_guardSem, WAIT_FOREVER);
    BMP().Show(SplashBMP, 0, 0);
    m_visible = true;
    semGive(m_guardSem);
}

void Splash::Hide() {
    semTake(m_guardSem, WAIT_FOREVER);
    m_visible = false;
    semGive(m_guardSem);
}

void Splash::UpdateStatusLine(const char* text) { UpdateLine(m_statusLine, text); }
void Splash::UpdateStatusLine1(const char* text) { UpdateLine(m_statusLine1, text); }

void Splash::UpdateLine(str_info_t& line, const char* text) {
    semTake(m_guardSem, WAIT_FOREVER);
    if (m_visible) {
        dispHalSolidFill(line.r.top.x, line.r.top.y, line.r.width, line.r.height, line.eraseColour);
        line.x = line.r.top.x;
        line.y = line.r.top.y;
        line.pString = text;
        DrawString(line);
        line.pString = nullptr;   // the caller's text is not kept
    }
    semGive(m_guardSem);
}

void Splash::DrawString(str_info_t& line) {
    if (line.pString == nullptr) return;
    int32_t drawn = 0;
    for (const char* p = line.pString; *p != '\0'; ++p) {
        auto character = static_cast<unsigned char>(*p);
        // The font covers 0x20 to 0x7F; other characters are left out.
        if (character < FONT_FIRST_CHAR || character >= FONT_FIRST_CHAR + FONT_GLYPHS) continue;
        drawn += line.font[character - FONT_FIRST_CHAR].width;
        if (drawn > line.r.width) break;
        DrawChar(line, character);
    }
}

void Splash::DrawChar(str_info_t& line, unsigned char character) {
    const font_info_t& glyph = line.font[character - FONT_FIRST_CHAR];
    dispHalColourExpand(0, 0, line.x, line.y, glyph.width, glyph.height, line.drawColour, line.eraseColour,
                        DISP_BLT_OPAQUE, fontRowBytes(glyph.width), glyph.bit_map);
    line.x += glyph.width;
}
