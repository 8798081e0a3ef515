// The splash screen shown while the instrument starts.
#pragma once

#include "platform/kernel.h"

class Splash {
public:
    Splash();
    ~Splash();

private:
    SEM_ID m_guard;
};
