// The display as start-up makes it (display_create) and the global that
// names it.  forget() frees the window objects it made and clears the
// global before the kernel ends; the record itself goes with the guard.
#pragma once

#include <memory>

#include "src/display/display.h"

class MadeDisplay {
public:
    MadeDisplay() : made_(display_create()) { display = made_.get(); }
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
