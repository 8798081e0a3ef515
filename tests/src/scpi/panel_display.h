// The display with its keyboard as the front-panel task makes them, for the
// connection tests of keys and of the display's front-panel operations.
#pragma once

#include <vector>

#include "src/display/display.h"
#include "src/fpanel/fp2proc.h"

inline void panelDisplayCreate(MemoryHandle heap) {
    display = display_create();
    display->keyboard = keyboard_create(heap);
}

inline void panelDisplayDelete() {
    keyboard_delete(display->keyboard);
    display_deleteWindows(display);
    delete display;
    display = nullptr;
}

// The key codes waiting in the keyboard stream, taken out.
inline std::vector<int> keysStored() {
    std::vector<int> codes;
    fifo_buffer* fifo = display->keyboard->kbd->keycode_fifo;
    char c = 0;
    while (fifo->takeOut(fifo, &c) == 1) codes.push_back(uint8_t(c));
    return codes;
}
