// The screens over the measurement windows freed (a display made more than
// once, in tests): a kind with a record of its own frees it.
#include "src/display/measwnd.h"

void screenWnd_delete(ScreenWndInst_t* s) {
    if (s == nullptr) return;
    if (s->destroy != nullptr) s->destroy(s);
    else delete s;
}
