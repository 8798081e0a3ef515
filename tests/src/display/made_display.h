// The display as start-up makes it (display_create) and the global that
// names it, with the front panel's services its data-entry windows ask.  forget() frees the window objects it made and clears the
// global before the kernel ends; the record itself goes with the guard.
#pragma once

#include <memory>

#include "src/display/display.h"
#include "src/fpanel/fpanel_dataentry.h"

class MadeDisplay {
public:
    MadeDisplay() : made_(display_create()) {
        display = made_.get();
        fpanel_handDownDataEntryServices(display_panelServices);
    }
    ~MadeDisplay() { forget(); }
    MadeDisplay(const MadeDisplay&) = delete;
    MadeDisplay& operator=(const MadeDisplay&) = delete;
    void forget() {
        display_deleteWindows(made_.get());
        display = nullptr;
    }

private:
    std::unique_ptr<DisplayInst_t> made_;
};
