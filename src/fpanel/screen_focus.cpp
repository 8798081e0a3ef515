#include "src/fpanel/screen_focus.h"

ScreenFocus* screenFocus = nullptr;
