// The application's callouts until they are written (src/qzl/callbacks):
// keys pass (each logged), drawing does nothing.
#include "qzl/fpanel/fp2.h"
#include "src/utils/logging.h"

void AFDisplayCallback(Fp2_AFHandle, void*) {}
// Every key passes; the log line shows that the key loop took it.
Qzl_Boolean keyPressCallback(Qzl_Int16 keyCode, void*) {
    vantor1_printf(logLevelWarning, "keyPressCallback: key %d passed\n", int(keyCode));
    return 0;
}
void keyDisplayCallback(Qzl_Int16, Qzl_Int32, Qzl_Int32, Qzl_Int32, Qzl_Int32, const char*, void*) {}
void menuTitleCallback(const char*, Qzl_Boolean, void*) {}
void menuDoneCallback(void*) {}
void displayHIHRUpdate() {}
