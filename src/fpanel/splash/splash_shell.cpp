// Shell command of the splash screen.
#include "src/fpanel/splash/Splash.h"
#include "src/main/main.h"

void TestDrawStr(const char* text) {
    if (splash != nullptr && text != nullptr) splash->UpdateStatusLine(text);
}
