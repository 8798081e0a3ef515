// Splash: the start-up picture and its two status lines.  The start-up makes
// the one object (the global `splash`) before the hardware is initialised;
// the picture is shown when the hardware initialisation starts and hidden
// (left for the display to draw over) when the display objects are made.
// While it is shown, the start-up, the hardware initialisation and the file
// system's format write their progress on the status lines.
#pragma once

#include <cstdint>

#include "platform/kernel.h"
#include "src/utils/assert_font.h"

class Splash {
public:
    struct point_t {
        int32_t x, y;
    };
    struct rect_t {
        point_t top;   // top-left corner
        int32_t height, width;
    };
    struct str_info_t {
        const char* pString;          // text being drawn
        int32_t x, y;                 // drawing position
        uint32_t drawColour, eraseColour;   // palette indexes
        const font_info_t* font;
        rect_t r;                     // the line's area
    };

    Splash();
    ~Splash();
    Splash(const Splash&) = delete;
    Splash& operator=(const Splash&) = delete;

    // Draws the splash picture at (0, 0) and lets the status lines draw.
    void Show();
    // Stops the status lines drawing; the screen stays as it is.
    void Hide();
    // While the picture is shown: clears the line and writes the text on it,
    // cut after the last character that fits.  Otherwise nothing.
    void UpdateStatusLine(const char* text);
    void UpdateStatusLine1(const char* text);

private:
    void UpdateLine(str_info_t& line, const char* text);
    void DrawString(str_info_t& line);
    void DrawChar(str_info_t& line, unsigned char character);

    str_info_t m_statusLine;
    str_info_t m_statusLine1;
    bool m_visible;
    SEM_ID m_guardSem;   // the status lines, m_visible and the drawing (a binary semaphore used as a lock)
};

// Puts the global splash picture up with the text on its status line, as
// the hardware's start begins; nothing when there is none.
void showSplashWithStatus(const char* text);

// Shell command: writes the text on the first status line of the global splash.
void TestDrawStr(const char* text);
