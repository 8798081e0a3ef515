/*
 * Attaches to whichever monitors exist, using their event_masks, then sets the power-up values;
 * events that arrive are ignored.
 */
#include "src/main/pmmanager_standin.h"

#include "src/hardware/hardware_standin.h"
#include "src/main/main.h"

PMManager::PMManager() {
    if (battery != nullptr) battery->attach(batteryEvents->event_masks, this);
    if (temperature != nullptr) temperature->attach(temperatureEvents->event_masks, this);
    set_IStates_to_power_up_values();
}

void PMManager::eventOccurred(NotifierBase*) {}
