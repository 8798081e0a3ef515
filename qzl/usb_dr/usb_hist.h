// The driver's trace history: a ring of 600 entries (599 kept) of a text
// that lives for the run, a value (0xDEADBEEF for none), the time base and
// the task, cheap enough for interrupt level.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int HIST_SLOTS = 600;
constexpr uint32_t HIST_NO_VALUE = 0xDEADBEEF;

struct HistItem {
    uint32_t timestamp_hi;
    uint32_t timestamp_lo;
    uint32_t taskId;
    const char* str;
    uint32_t data32;
};

void hist_init();
void hist_add(const char* s);
void hist_addx(const char* s, uint32_t data);
// Prints the ring on the console (the header through the log); with
// doNotReturn the task stays here with the link layer's interrupts off.
void hist_print(bool doNotReturn);
// The entries from the oldest on (tests and the print).
std::vector<HistItem> hist_entries();
// One entry as the print shows it, numbered n.
std::string hist_format(int n, const HistItem& item);
