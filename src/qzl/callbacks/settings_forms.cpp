// The settings screens' choice list, as their exit keys see it.
#include "sorrel/display/display_globals.h"
#include "sorrel/display/form_key_handler.h"
#include "src/qzl/callbacks/fp_callbacks.h"

bool closeOpenChoiceList() {
    if (pCurrentEnumPopup == nullptr) return false;
    if (pCurrentFormDisplay != nullptr) pCurrentFormDisplay->onNavHomeKeyPress();
    return true;
}
