// What the callouts use of the display object and the graphical screens,
// until the display core and the screens have it: the flags are kept here,
// and each drawing on a screen that is not built yet is recorded (nothing
// is drawn).
#include <string>

#include "src/common/standin_trace.h"
#include "src/qzl/callbacks/callout_services.h"

bool updateSofties = false;

void display_menuTitleBorderPen(PenId pen) { standin_trace("title border pen " + std::to_string(pen)); }

void display_drawPlainLabel(int key, PenId pen, const char* text) {
    standin_trace((key == 5 ? std::string("menu_page") : "sky" + std::to_string(key)) + " pen " +
                  std::to_string(pen) + ": " + text);
}

