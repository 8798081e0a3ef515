// The front-panel engine's handles that the framework manager publishes.
#include "qzl/fpanel/fp2.h"

Fp2_Handle fp2Handle = nullptr;
Fp2_MenuHandle menuHandle = nullptr;
Fp2_AFHandle afHandle = nullptr;
