// The settings screens' form globals as the menu actions use them: an open
// choice list, the small trace set-up screen's default field, and the text
// the name editor edits.
#include "sorrel/basic/simple_string_obj.h"
#include "sorrel/display/base_form_window.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/form_key_handler.h"
#include "src/fpanel/fpan_screens.h"
#include "src/qzl/callbacks/fp_callbacks.h"

bool closeOpenChoiceList() {
    if (pCurrentEnumPopup == nullptr) return false;
    if (pCurrentFormDisplay != nullptr) pCurrentFormDisplay->onNavHomeKeyPress();
    return true;
}

void focusSmallTraceSetupScreen() {
    if (pCurrentFormDisplay != nullptr || sorrelDisplays == nullptr) return;
    auto* form = dynamic_cast<CVellochBaseFormWindow*>(sorrelDisplays->smallTraceSetupScreen);
    if (form == nullptr) return;
    form->setDefaultFormObject();
    if (pCurrentFormDisplay != nullptr) pCurrentFormDisplay->onGetFocus();
}

void backSpaceCurrentString() {
    if (pCurrentStringObj != nullptr) pCurrentStringObj->backSpace();
}
