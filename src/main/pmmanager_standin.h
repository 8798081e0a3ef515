// The power manager as far as start-up uses it, until the power manager arrives:
// it listens to the battery and temperature monitors and sets the power-up
// state values when it is built.
#pragma once

#include "src/common/notifier.h"

class PMManager : public ListenerBase {
public:
    PMManager();
    void eventOccurred(NotifierBase* notifier) override;
};
