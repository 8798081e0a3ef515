// The trace history: the ring keeps 599 entries; how values print.
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel.h"
#include "qzl/usb_dr/usb_hist.h"
#include "qzl/usb_dr/usbll_sx2.h"

namespace {

// Fills the trace ring, reads it back with hist_entries and checks what is kept and how
// hist_format prints it, then that hist_print leaves the interrupt flag as it was.
const char* const kTexts[] = {"first", "second"};

TEST(UsbHist, KeepsTheNewest599) {
    hist_init();
    static char names[700][16];
    for (int i = 0; i < 700; ++i) {
        std::snprintf(names[i], sizeof names[i], "%d", i + 1);
        hist_add(names[i]);
    }
    std::vector<HistItem> h = hist_entries();
    ASSERT_EQ(h.size(), 599u);
    // Of 700 texts the first 101 are pushed out (700 - 599), so the oldest left is "102".
    EXPECT_STREQ(h.front().str, "102");
    EXPECT_STREQ(h.back().str, "700");
}

TEST(UsbHist, ValuesPrintInShortOrLongForm) {
    struct Case {
        uint32_t value;
        bool none;
        std::string tail;
    };
    const Case cases[] = {
        {9, false, "first: 0x9\n"},
        {10, false, "first: 0x0000000a (10)\n"},
        {0xFFFFFFFF, false, "first: 0xffffffff\n"},
        {0, true, "first\n"},
    };
    for (const Case& c : cases) {
        hist_init();
        if (c.none) hist_add(kTexts[0]);
        else hist_addx(kTexts[0], c.value);
        std::vector<HistItem> h = hist_entries();
        // hist_init leaves an entry of its own at index 0, so the one added here is at index 1.
        ASSERT_EQ(h.size(), 2u);
        std::string line = hist_format(1, h[1]);
        EXPECT_EQ(line.substr(line.size() - c.tail.size()), c.tail) << c.value;
    }
}

TEST(UsbHist, PrintReturnsWithTheInterruptsAsTheyWere) {
    int before = usbll.usbInterruptsEnabled;
    hist_print(false);
    EXPECT_EQ(usbll.usbInterruptsEnabled, before);
}

}  // namespace
