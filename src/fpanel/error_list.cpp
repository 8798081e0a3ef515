// The error-list screen: the SCPI error queue shown one error at a time over
// the measurement windows, its text wrapped into eight lines.  Each fetch
// takes one entry off the queue, as the remote error query does, so the
// screen shows the entry last fetched: an error queued while it is shown
// waits on the queue for Next (fetched on its own, it would be gone from
// the remote query).  Task FPAN (menu actions, the key-press callout);
// errorListAllDone also the task that removes every full screen (a preset's,
// the display's).
#include "src/fpanel/error_list.h"

#include <cstdio>
#include <cstring>

#include "qzl/core/scpi_status.h"
#include "src/display/display.h"
#include "src/display/list_windows.h"
#include "src/display/pre_preset_state.h"
#include "src/display/velloch.h"

namespace {

constexpr Qzl_UInt32 ERROR_TEXT_SIZE = 140;
// Bounds the emptying of the queue: far above what it holds.
constexpr int MAX_ENTRIES_CLEARED = 1000;

bool breaksLine(char c) { return c == ' ' || c == ';' || c == ':'; }

Qzl_Int16 readError(char* text) {
    Qzl_Int16 number = 0;
    text[0] = 0;
    if (hrScpiHandle != nullptr) hrScpiHandle->readString(hrScpiHandle, ERROR_TEXT_SIZE, &number, text);
    text[ERROR_TEXT_SIZE - 1] = 0;
    return number;
}

void drawLine(int line, const char* text) { velloch_reDrawText(listWindows.messages[line], text); }

}  // namespace

Qzl_Boolean getLine(const char* text, std::size_t* position, char* line, std::size_t width) {
    const std::size_t from = *position;
    const std::size_t left = std::strlen(text + from);
    if (left <= width) {
        std::memcpy(line, text + from, left + 1);
        *position = from + left;
        return 0;
    }
    // The nearest break at or before `width` places on; a ";" stays on this
    // line, so it may stand one place earlier at most.
    std::size_t at = from + width;
    while (at > from && !(breaksLine(text[at]) && (text[at] != ';' || at - from < width))) --at;
    std::size_t length = width, next = from + width;
    if (at > from) {
        length = text[at] == ';' ? at - from + 1 : at - from;
        next = text[at] == ':' ? at : at + 1;
        if (text[at] == ';' && text[next] == ' ') ++next;
    }
    std::memcpy(line, text + from, length);
    line[length] = 0;
    *position = next;
    return text[next] != 0;
}

void fetchErrorMessage() {
    for (int i = 0; i < ListWindows::ERROR_LINES; ++i) drawLine(i, " ");
    char text[ERROR_TEXT_SIZE];
    const Qzl_Int16 number = readError(text);
    const char* semicolon = std::strchr(text, ';');
    char first[ERROR_TEXT_SIZE + 16];
    const int head = semicolon != nullptr ? int(semicolon - text + 1) : int(std::strlen(text));
    std::snprintf(first, sizeof first, "%d: %.*s", int(number), head, text);
    drawLine(0, first);
    if (semicolon == nullptr) return;
    const char* rest = semicolon + 1;
    std::size_t position = 0;
    char line[ERROR_LINE_WIDTH + 1];
    bool more = rest[0] != 0;
    for (int i = 1; i < ListWindows::ERROR_LINES && more; ++i) {
        more = getLine(rest, &position, line, ERROR_LINE_WIDTH);
        drawLine(i, line);
    }
}

void initErrorList() {
    display_hideMeasurementWindows();
    prePresetState.fullScreen = listWindows.errorListWindow;
    velloch_show(listWindows.errorListWindow);
    fetchErrorMessage();
}

void clearErrorList() {
    if (hrScpiHandle != nullptr) hrScpiHandle->cls(hrScpiHandle);
    char text[ERROR_TEXT_SIZE];
    for (int i = 0; i < MAX_ENTRIES_CLEARED && readError(text) != 0; ++i) {
    }
    fetchErrorMessage();
}

void errorListAllDone() {
    velloch_hide(listWindows.errorListWindow);
    if (prePresetState.fullScreen == listWindows.errorListWindow) prePresetState.fullScreen = 0;
    display_restoreMeasurementWindows();
}
