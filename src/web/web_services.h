// What the web pages need of the instrument above the web interface's own
// layer (the screen, the front-panel keys, the windows' readings, the
// identification indicator), handed over by start-up.  Before that each
// service does nothing and answers empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct WebInstrumentServices {
    // The whole screen as a BMP file of `size` bytes into `image`; false
    // when the display refuses (the buffer then holds what it holds).
    bool (*captureScreen)(uint8_t* image, std::size_t size) = nullptr;
    // Queues a front-panel key for the front-panel task, without waiting
    // (while the meter is remote only Local is taken).
    void (*queueKey)(char code) = nullptr;
    // Whether the meter is remote.
    bool (*remote)() = nullptr;
    // The reading of window 0-3 as text (value and unit) into `text`.
    void (*reading)(int window, char* text, std::size_t size) = nullptr;
    void (*identifyOn)() = nullptr;
    void (*identifyOff)() = nullptr;
    bool (*identifyState)() = nullptr;
    // The instrument's USB address (the VISA resource text; empty without it).
    std::string (*usbAddress)() = nullptr;
};
extern WebInstrumentServices webInstrument;

constexpr std::size_t WEB_SCREEN_BMP_BYTES = 77878;   // 320 x 240 at 8 bits with the 256-entry table
